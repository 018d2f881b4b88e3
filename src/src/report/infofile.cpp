// The writers of the operation report that need the certificate layer: times,
// integers, public keys, names, certificates, CRLs and OCSP responses.
#include "infofile.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "algnames.h"
#include "asnint.h"
#include "asngent.h"
#include "asnoids.h"
#include "crl.h"
#include "src/src/certstore/crldb.h"
#include "dname.h"
#include "src/src/names/dnutils.h"
#include "ocspresp.h"
#include "oidtbl.h"
#include "signcert.h"
#include "subpubki.h"
#include "x509ext.h"
#include "x509time.h"

namespace {

// Runs `body` between the opening and the closing tag of `caption`. The element
// is closed also when `body` throws, so that a failing writer leaves the
// report well-formed; the exception passes on.
template <class Body>
void element(InfoFile& w, const char* caption, Body body)
{
    // The name is converted once for both tags.
    const InfoFile::Tag tag(caption);
    // Both tags and whatever the body writes go in before the report's single insertion point, so
    // call order alone puts the content between the tags.
    w.writeOpeningTag(tag);
    try {
        body();
    } catch (...) {
        w.writeClosingTag(tag);
        throw;
    }
    w.writeClosingTag(tag);
}

// Makes the writer bare for the duration of `body` and clears the flag at the
// end (also when `body` throws).
template <class Body>
void bareWhile(InfoFile& w, Body body)
{
    // The flag ends as false, not at its earlier value, so a nested call would end the outer
    // call's bareness too early.
    w.bare = true;
    try {
        body();
    } catch (...) {
        w.bare = false;
        throw;
    }
    w.bare = false;
}

// The array reference fixes the buffer at 96 bytes. Even six 11-character integers with five
// separators and the NUL take 72, so the formatter below cannot truncate.
void formatTime(char (&text)[96], int year, int month, int day, int hour, int minute, int second)
{
    const int two[] = {month, day, hour, minute, second};
    // The digit arithmetic further down yields one character per digit only within these ranges;
    // year 999 or a negative field takes the formatter instead. This is no calendar check: month
    // 13 passes and is printed as 13.
    bool plain = year >= 1000 && year <= 9999;
    for (int v : two)
        plain = plain && v >= 0 && v <= 99;
    if (!plain) {
        // The two-digit padding matches the fast path, while the year is printed unpadded, so year
        // 999 gives "999.03.07 ...".
        std::snprintf(text, sizeof text, "%d.%2.2d.%2.2d %2.2d:%2.2d:%2.2d", year, month, day, hour, minute,
                      second);
        return;
    }
    // The common case without the formatter: "YYYY.MM.DD hh:mm:ss".
    char* p = text;
    *p++ = static_cast<char>('0' + year / 1000);
    *p++ = static_cast<char>('0' + year / 100 % 10);
    *p++ = static_cast<char>('0' + year / 10 % 10);
    *p++ = static_cast<char>('0' + year % 10);
    // Each separator goes in front of its value. For 2024, 3, 7, 9, 5, 0 the loop adds ".03",
    // ".07", " 09", ":05" and ":00" after "2024".
    const char separators[] = {'.', '.', ' ', ':', ':'};
    for (int i = 0; i < 5; ++i) {
        *p++ = separators[i];
        *p++ = static_cast<char>('0' + two[i] / 10);
        *p++ = static_cast<char>('0' + two[i] % 10);
    }
    *p = '\0';
}

// The text goes through the character-pointer writer, so a writer that is not bare adds its class
// wrapper, such as <I>...</I> for class 1. The append functions below add no wrapper.
void writeTime(InfoFile& w, int year, int month, int day, int hour, int minute, int second)
{
    char text[96];
    formatTime(text, year, month, day, hour, minute, second);
    w.write(text);
}

// The writers below build a whole certificate, CRL or name as one piece of
// markup and hand it to the report at once: the same text as element by
// element, without a piece (and its tag conversions) per field.
void openTag(std::string& s, const InfoFile::Tag& t)
{
    // The name goes in unescaped because the Tag constructor has already passed it through
    // convertToTag, which keeps only letters, digits, "-" and "_".
    s += '<';
    s += t.name;
    s += '>';
}

void closeTag(std::string& s, const InfoFile::Tag& t)
{
    s += "</";
    s += t.name;
    s += '>';
}

// The bare text of a value (the writer of a whole element is bare).
void appendText(std::string& s, const char* text, std::size_t n) { report_xml::appendXmlText(s, text, n); }

void appendTime(std::string& s, const X509time& t)
{
    char text[96];
    formatTime(text, t.year, t.month, t.day, t.hour, t.minute, t.second);
    appendText(s, text, std::strlen(text));
}

// Values of up to four bytes are shown in decimal and in hex padded to at least four digits: 255
// becomes "255 (HEX: 00FF)" and 0 becomes "0 (HEX: 0000)". Longer ones, such as many serial
// numbers, are shown in hex alone.
void appendInteger(std::string& s, const ASNinteger& v)
{
    const long length = v.getContentsLength();
    std::size_t rest = 0;
    const unsigned char* p = NormalizeInt(reinterpret_cast<const unsigned char*>(v.getMemory()),
                                          length > 0 ? static_cast<std::size_t>(length) : 0, &rest);
    // Four bytes are the limit because unsigned long is only guaranteed to hold 32 bits. An empty
    // value counts as 0 without calling the converter.
    if (rest <= 4) {
        const unsigned long value = static_cast<unsigned long>(rest == 0 ? 0 : Bytes2Dword(p, static_cast<int>(rest)));
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%lu (HEX: %04lX)", value, value);
        appendText(s, buffer, std::strlen(buffer));
    } else {
        std::string hex;
        ZUDAVARUVO::cs_Bin2Hex(p, static_cast<int>(rest), "", hex);
        const std::string text = "HEX: " + hex;
        appendText(s, text.data(), text.size());
    }
}

// The element name for each one-letter type code; null where the code has
// no caption.
const std::string* captionTag(char code)
{
    // Built on the first call and kept until the program ends, so the returned pointers stay
    // valid. Entry 0 is left without a caption.
    static const std::vector<std::pair<bool, std::string>> tags = [] {
        std::vector<std::pair<bool, std::string>> t(256);
        for (int c = 1; c < 256; ++c) {
            const char* caption = charTypeToDescr(static_cast<char>(c));
            if (caption != nullptr) {
                t[static_cast<std::size_t>(c)].first = true;
                InfoFile::convertToTag(t[static_cast<std::size_t>(c)].second, caption);
            }
        }
        return t;
    }();
    // The cast matters where char is signed: a code above 127 would otherwise become a negative
    // index.
    const auto& e = tags[static_cast<unsigned char>(code)];
    return e.first ? &e.second : nullptr;
}

void appendName(std::string& s, const DistinguishedName& name)
{
    const unsigned long count = name.getNumFields();
    for (unsigned long i = 0; i < count; ++i) {
        const AttributeValue* attr = name.getAttributeAtIndex(i);
        if (attr == nullptr)
            continue;
        // The length goes in as the buffer's capacity and is read again after the call. The test
        // below accepts it only if it still fits, which keeps the copy inside the buffer.
        char buffer[512];
        unsigned long length = sizeof buffer;
        long code = 0;
        const int r = attrValueToUtf8(*attr, &code, buffer, &length, nullptr);

        // The element name of a known type comes from a table built once;
        // an unknown type is named by its dotted identifier.
        const std::string* known = code != 0 ? captionTag(static_cast<char>(code)) : nullptr;
        // Declared outside the branch because the tag name may refer to it until the closing tag
        // is written.
        std::string own;
        if (known == nullptr) {
            std::string dotted;
            attr->type.convToString(dotted, nullptr);
            InfoFile::convertToTag(own, dotted.c_str());
            known = &own;
        }
        const std::string& tag = *known;

        s += '<';
        s += tag;
        s += '>';
        // A failed conversion puts a fixed message in the element instead of the value, and the
        // loop goes on with the remaining attributes. That message needs no escaping as it has no
        // markup characters.
        if (r == 0 && length <= sizeof buffer)
            report_xml::appendXmlText(s, buffer, length);
        else
            s += "Error encoding DN field string to UTF-8";
        s += "</";
        s += tag;
        s += '>';
    }
}

}  // namespace

void InfoFile::write(const X509time& t) { writeTime(*this, t.year, t.month, t.day, t.hour, t.minute, t.second); }

void InfoFile::write(const ASNgenTime& t) { writeTime(*this, t.year, t.month, t.day, t.hour, t.minute, t.second); }

// The number is already character data, so it goes in as markup. Unlike the times, it gets no
// class wrapper even when the writer is not bare.
void InfoFile::write(const ASNinteger& v)
{
    std::string text;
    appendInteger(text, v);
    insertMarkup(std::move(text));
}

void InfoFile::write(const SubPubKeyInfo& key)
{
    element(*this, "Algorytm", [&] {
        std::string description;
        if (buildPublicKeyAlgoDescription(description, key.algorithm, true))
            write(description.c_str());
        // The space separates the description from the key size and is written even when there is
        // no description.
        write(' ');
        const int bits = key.keyBits();
        // A negative size would turn into a huge unsigned number, so it is reported as 0. The cast
        // also selects the overload, since a plain int would be ambiguous.
        write(static_cast<unsigned long>(bits > 0 ? bits : 0));
    });
    element(*this, "Wartość klucza", [&] {
        const long length = key.subjectPublicKey.getContentsLength();
        const char* bytes = key.subjectPublicKey.getMemory();
        // The first content byte of a BIT STRING holds the number of unused bits and is not part
        // of the key, so it is skipped: 66 content bytes give the hex of 65. With nothing after
        // that byte the element stays empty.
        if (bytes != nullptr && length > 1) {
            std::string hex;
            ZUDAVARUVO::cs_Bin2Hex(reinterpret_cast<const unsigned char*>(bytes) + 1, static_cast<int>(length - 1), "",
                                   hex);
            write(hex.c_str());
        }
    });
}

void InfoFile::write(const DistinguishedName& name)
{
    std::string piece;
    appendName(piece, name);
    // A name without attributes adds no piece and does not mark the report as having pending
    // output.
    if (!piece.empty())
        insertMarkup(std::move(piece));
}

namespace {

// Held as a function-local static, so the captions are converted once and not for each
// certificate. "Ważny od", for instance, becomes "WaznyOd".
struct CertNames {
    InfoFile::Tag cert{"Certyfikat"}, version{"Wersja"}, serial{"Numer seryjny"},
        issuer{"Identyfikator wyróżniający wystawcy certyfikatu"},
        subject{"Identyfikator wyróżniający właściciela certyfikatu"}, notBefore{"Ważny od"}, notAfter{"Ważny do"},
        key{"Klucz publiczny"}, algorithm{"Algorytm podpisu"};
};

// Parentheses are dropped in the conversion, so "Ostatnia aktualizacja (UTC)" yields
// "OstatniaAktualizacjaUTC".
struct CrlNames {
    InfoFile::Tag crl{"ListaCRL"}, issuer{"Wystawca"}, thisUpdate{"Ostatnia aktualizacja (UTC)"},
        nextUpdate{"Następna aktualizacja (UTC)"}, scope{"Zawartość"}, number{"Numer listy"};
};

}  // namespace

void InfoFile::write(const SignedCertificate& cert)
{
    static const CertNames names;
    const TBSCertificate& tbs = cert.tbsCertificate;
    std::string s;
    s.reserve(1024);
    openTag(s, names.cert);
    openTag(s, names.version);
    // X.509 encodes the version counting from zero, so a stored 2 is reported as 3.
    s += std::to_string(static_cast<long>(tbs.getVersion() + 1));
    closeTag(s, names.version);
    openTag(s, names.serial);
    appendInteger(s, tbs.serialNumber);
    closeTag(s, names.serial);
    openTag(s, names.issuer);
    appendName(s, tbs.issuer);
    closeTag(s, names.issuer);
    openTag(s, names.subject);
    appendName(s, tbs.subject);
    closeTag(s, names.subject);
    openTag(s, names.notBefore);
    appendTime(s, tbs.validity.notBefore);
    closeTag(s, names.notBefore);
    openTag(s, names.notAfter);
    appendTime(s, tbs.validity.notAfter);
    closeTag(s, names.notAfter);
    if (debugEnabled) {
        // The key writer inserts its own pieces straight into the report, so the text built so far
        // must go in first or the key would come before it. The clear gives the moved-from string
        // a known state before it is used for the rest.
        insertMarkup(std::move(s));
        s.clear();
        // Bare, because the key's description and hex would otherwise carry class wrappers, unlike
        // the rest of the certificate.
        bareWhile(*this, [&] { element(*this, "Klucz publiczny", [&] { write(tbs.subjectPublicKeyInfo); }); });
    }
    std::string algorithm;
    // The element is left out altogether when the algorithm has no description.
    if (buildSignatureAlgoDescription(algorithm, cert.signatureAlgorithm, true) && !algorithm.empty()) {
        openTag(s, names.algorithm);
        appendText(s, algorithm.data(), algorithm.size());
        closeTag(s, names.algorithm);
    }
    closeTag(s, names.cert);
    insertMarkup(std::move(s));
}

void InfoFile::write(const SignedCertRevList& crl)
{
    static const CrlNames names;
    const TBSCertRevList& tbs = crl.tbsCertList;
    std::string s;
    s.reserve(512);
    openTag(s, names.crl);
    openTag(s, names.issuer);
    appendName(s, tbs.issuer);
    closeTag(s, names.issuer);
    openTag(s, names.thisUpdate);
    appendTime(s, tbs.thisUpdate);
    closeTag(s, names.thisUpdate);
    if (tbs.nextUpdatePresent) {
        openTag(s, names.nextUpdate);
        appendTime(s, tbs.nextUpdate);
        closeTag(s, names.nextUpdate);
    }
    openTag(s, names.scope);
    // A scope other than 0, 1 or 2 leaves the element present but empty.
    int scope = -1;
    try {
        scope = getCrlScope(tbs.crlExtensions.inner);
    } catch (...) {
        // What was written stays, its elements closed; the failure passes on.
        closeTag(s, names.scope);
        closeTag(s, names.crl);
        insertMarkup(std::move(s));
        throw;
    }
    const char* text = nullptr;
    switch (scope) {
    case 0: text = "Unieważnienia wszystkich certyfikatów"; break;
    case 1: text = "Unieważnienia tylko certyfikatów urzędów"; break;
    case 2: text = "Unieważnienia tylko certyfikatów użytkowników"; break;
    default: break;
    }
    if (text != nullptr)
        appendText(s, text, std::strlen(text));
    closeTag(s, names.scope);
    const Extension* number = tbs.crlExtensions.inner.findExtension(OID_CRL_NUMBER);
    if (number != nullptr) {
        ASNinteger value;
        // The extension value is an octet string that wraps the encoded integer. If no integer can
        // be read from it, the number is omitted and the rest of the list is still written.
        if (value.readFromOctStr(&number->extnValue, 0) > 0) {
            openTag(s, names.number);
            appendInteger(s, value);
            closeTag(s, names.number);
        }
    }
    closeTag(s, names.crl);
    insertMarkup(std::move(s));
}

// Unlike the certificate and CRL writers, this one inserts piece by piece through the nested
// writers. The whole body runs bare because the time writer would otherwise wrap each time in
// class tags.
void InfoFile::write(const BasicOCSPResponse& response)
{
    const ResponseData& data = response.tbsResponseData;
    bareWhile(*this, [&] {
        // Choice 0 is the responder given by name; for another choice no issuer element is
        // written.
        if (data.responderID.getChosenIndex() == 0)
            element(*this, "Wystawca", [&] { write(data.responderID.byName.inner); });
        element(*this, "Utworzona (UTC)", [&] { write(data.producedAt); });
        // GetNext also moves the position on, which is why the loop has no step of its own.
        for (__ListPosition* p = data.responses.GetHeadPosition(); p != nullptr;) {
            const SingleResponse* single = data.responses.GetNext(p);
            char hex[99] = "";
            single->certID.serialNumber.getHex(hex, sizeof hex, true);
            // The serial number becomes part of the element name, and the conversion drops the
            // colon: "0A1B" gives "NumerSeryjny0A1B".
            const std::string caption = std::string("NumerSeryjny:") + hex;
            element(*this, caption.c_str(), [&] {
                element(*this, "Ważna od (UTC)", [&] { write(single->thisUpdate); });
                if (single->nextUpdatePresent)
                    element(*this, "Ważna do (UTC)", [&] { write(single->nextUpdate.inner); });
            });
        }
    });
}

// The append operators of the writers above: the left writer's class filters,
// and the writer returned is of class 1 and not bare.
#define INFOFILE_APPEND(T)                      \
    InfoFile InfoFile::operator<<(const T& v)   \
    {                                           \
        if (passes())                           \
            write(v);                           \
        else                                    \
            activate();                         \
        return handle(false);                   \
    }

// A value filtered out still activates the report, so the flush at the end of the statement takes
// place. As each append returns a new writer, a debug class or the bareness set by a Tag covers
// only the next value in the chain.
INFOFILE_APPEND(X509time)
INFOFILE_APPEND(ASNgenTime)
INFOFILE_APPEND(ASNinteger)
INFOFILE_APPEND(SubPubKeyInfo)
INFOFILE_APPEND(DistinguishedName)
INFOFILE_APPEND(SignedCertificate)
INFOFILE_APPEND(SignedCertRevList)
INFOFILE_APPEND(BasicOCSPResponse)

#undef INFOFILE_APPEND
