// The XML text forms over arbitrary text. The first byte chooses the reader:
// 0 a name, 1 an xsd:dateTime, 2 a decimal integer. A name that reads must be
// written and read back into an equal name with the same text; a date-time
// that reads must be written and read back into the same fields.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "src/src/names/conv_xml.h"
#include "src/api/core/MrvApiException.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& text)
{
    std::fprintf(stderr, "%s: %s\n", what, text.c_str());
    std::abort();
}

void name(const std::string& text)
{
    DistinguishedName dn;
    try {
        XmlStringToDn(text, dn);
    } catch (const MrvApiException& e) {
        if (e.getCode() != 89 || dn.GetCount() != 0)
            fail("a refused name changed the result", text);
        return;
    }
    std::string written;
    DnToXmlString(&dn, written);
    DistinguishedName back;
    try {
        XmlStringToDn(written, back);
    } catch (const MrvApiException&) {
        fail("a written name does not read back", written);
    }
    std::string again;
    DnToXmlString(&back, again);
    if (!(back == dn) || again != written)
        fail("a written name reads back differently", written);
}

void dateTime(const std::string& text)
{
    int f[6];
    try {
        XmlDateTimeToTime(text, f[0], f[1], f[2], f[3], f[4], f[5]);
    } catch (const MrvApiException&) {
        return;
    }
    if (f[1] < 1 || f[1] > 12 || f[2] < 1 || f[2] > 31 || f[3] < 0 || f[3] > 23 || f[4] < 0 || f[4] > 59)
        fail("a date-time out of range", text);
    // The time types read years below 1000 as two-digit years.
    if (f[0] < 1000 || f[0] > 9999)
        return;
    ASNgenTime g;
    g.build(f[0], f[1], f[2], f[3], f[4], f[5], 0, 0);
    std::string written;
    TimeToXmlDateTime(&g, written);
    int b[6];
    XmlDateTimeToTime(written, b[0], b[1], b[2], b[3], b[4], b[5]);
    for (int i = 0; i < 6; ++i)
        if (b[i] != f[i])
            fail("a written date-time reads back differently", written);
}

void integer(const std::string& text)
{
    if (text.size() > 4096)
        return;
    ASNinteger i;
    try {
        XmlStringToASNpositiveInteger(text, i);
    } catch (const MrvApiException&) {
        return;
    }
    std::string written;
    ASNintegerToXmlString(&i, written);
    const std::size_t nz = text.find_first_not_of('0');
    if (written != (nz == std::string::npos ? std::string("0") : text.substr(nz)))
        fail("an integer reads back differently", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        name(text);
        break;
    case 1:
        dateTime(text);
        break;
    default:
        integer(text);
        break;
    }
    return 0;
}
