// URI, date and text formatting helpers.
#include "urifmt.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "LvConv.h"
#include "LvException.h"
#include "lvnumbers/lvn.h"
#include "src/src/report/infofile.h"

namespace {

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char kHex[] = "0123456789ABCDEF";

}  // namespace

bool analyseURI(const char* uri, std::string& scheme, std::string& host, bool& hasPort, unsigned int& port,
                std::string& path, bool& hasUser, std::string& user, std::string& password, InfoFile* report)
{
    const std::string u = uri != nullptr ? uri : "";
    const std::size_t sep = u.find("://");
    if (sep == std::string::npos) {
        if (report != nullptr)
            *report << "analyseURI: niepoprawny format URI";
        return false;
    }
    scheme = u.substr(0, sep);
    const std::string rest = u.substr(sep + 3);
    const std::size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    path = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
    const std::size_t at = authority.find('@');
    if (at != std::string::npos) {
        hasUser = true;
        const std::string userPart = authority.substr(0, at);
        const std::size_t colon = userPart.find(':');
        if (colon != std::string::npos) {
            user = userPart.substr(0, colon);
            password = userPart.substr(colon + 1);
        } else {
            user = userPart;
            password.clear();
        }
        authority = authority.substr(at + 1);
    } else {
        hasUser = false;
        user.clear();
        password.clear();
    }
    const std::size_t colon = authority.find(':');
    if (colon == std::string::npos) {
        host = authority;
        hasPort = false;
        port = 0;
        return true;
    }
    const std::string portText = authority.substr(colon + 1);
    std::istringstream in(portText);
    long long value = 0;
    if (!(in >> value)) {
        host = authority;
        if (report != nullptr)
            *report << "analyseURI: niepoprawny format URI - nieparsowalny port serwera: " << portText.c_str();
        return false;
    }
    hasPort = true;
    port = static_cast<unsigned int>(static_cast<unsigned long long>(value) & 0xFFFFFFFFull);
    host = authority.substr(0, colon);
    return true;
}

int normalizeURI(const char* uri, std::string& out, const char* defaultScheme)
{
    const std::string u = uri != nullptr ? uri : "";
    std::size_t sep = u.find("://");
    if (sep == std::string::npos)
        sep = u.find(":\\\\");
    std::string scheme, rest;
    if (sep != std::string::npos) {
        scheme = u.substr(0, sep);
        rest = u.substr(sep + 3);
    } else {
        if (defaultScheme == nullptr) {
            out.clear();
            return 1;
        }
        scheme = defaultScheme;
        rest = u;
    }
    const std::size_t bs = rest.find('\\');
    if (bs != std::string::npos && bs < rest.find('/'))
        rest[bs] = '/';
    out = scheme + "://" + rest;
    return 1;
}

void DateToLogString(tm* time, std::string& out)
{
    char buf[64];
    const int mon = time->tm_mon >= 0 && time->tm_mon < 12 ? time->tm_mon : 0;
    std::snprintf(buf, sizeof buf, "%02d/%s/%04d:%02d:%02d:%02d", time->tm_mday, kMonths[mon], time->tm_year + 1900,
                  time->tm_hour, time->tm_min, time->tm_sec);
    out = buf;
}

int DateToHttpString(std::string& out)
{
    const time_t now = ::time(nullptr);
    tm t;
    if (gmtime_r(&now, &t) == nullptr)
        return 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[t.tm_wday % 7], t.tm_mday,
                  kMonths[t.tm_mon % 12], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    out = buf;
    return 1;
}

void Bin2HexString(const char* data, unsigned long length, std::string& out)
{
    if (length == 0)
        return;
    out.clear();
    out.reserve(2 * length);
    for (unsigned long i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
}

std::string vectorChar2HexString(const std::vector<char>& bytes)
{
    std::string out;
    Bin2HexString(bytes.data(), bytes.size(), out);
    return out;
}

void QuotedPrintableCode(const std::string& in, std::string& out)
{
    if (in.empty())
        return;
    out.clear();
    for (unsigned char c : in) {
        if ((c >= 0x21 && c <= 0x3C) || (c >= 0x3E && c <= 0x7E)) {
            out += static_cast<char>(c);
        } else {
            out += '=';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
}

void MakeSystemPath(std::string& path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
}

void TrimRight(std::string& text)
{
    while (text.size() > 1 && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
}

void CorrectSystemPath(std::string& path)
{
    TrimRight(path);
    if (!path.empty() && path.back() != '/')
        path += '/';
}

int hexToDec(unsigned char* number, long count, char* out, long size)
{
    if (number == nullptr || out == nullptr || count <= 0 || size <= 0)
        return 1;
    LvN n;
    try {
        if (static_cast<unsigned long>(count) > 0xFFFFFFFFul)
            return 1;
        n.set(number, static_cast<unsigned int>(count));
    } catch (const LvException&) {
        return 1;
    }
    LvConvASCII text;
    try {
        text = static_cast<LvConvASCII>(n);
    } catch (const LvException&) {
        return 2;
    }
    const unsigned int len = text.count();
    if (static_cast<unsigned long>(size) < len || len == 0)
        return 1;
    std::memcpy(out, static_cast<const char*>(text), len - 1);
    out[len - 1] = '\0';
    return 0;
}
