// The operation report over arbitrary text. The input is a script of report
// statements: an operation byte, a length byte and that many bytes of text
// (captions, values, a DER name). Every element name must be a valid XML name
// that converts to itself, and the report written must parse as well-formed
// XML (libxml2, inside one root element).
#include <libxml/parser.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "dname.h"
#include "libut/MemFile.h"
#include "src/src/report/infofile.h"

namespace {

// Accepts a narrow ASCII subset of XML names: a letter or underscore first, then also digits and
// hyphens. "a-1" passes; "1a", "a.b" and any non-ASCII byte do not, although XML itself allows
// more.
bool isXmlName(const std::string& name)
{
    if (name.empty())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (!(letter || (i > 0 && ((c >= '0' && c <= '9') || c == '-'))))
            return false;
    }
    return true;
}

// Converts twice, because a name that is already a tag must come out unchanged. An empty caption
// must still give a usable name, since an empty result aborts.
void checkName(const std::string& caption)
{
    std::string name;
    InfoFile::convertToTag(name, caption.c_str());
    std::string again;
    InfoFile::convertToTag(again, name.c_str());
    if (!isXmlName(name) || again != name)
        std::abort();
}

void ignoreXmlError(void*, const char*, ...) {}

void checkWellFormed(const std::string& report)
{
    const std::string decl = "<?xml version=\"1.0\"?>";
    if (report.compare(0, decl.size(), decl) != 0)
        std::abort();
    // A declaration may stand only at the very start, so it is moved ahead of the added root. The
    // root lets several top-level elements or bare text parse: "<A/><B/>" becomes
    // "<R><A/><B/></R>".
    const std::string doc = decl + "<R>" + report.substr(decl.size()) + "</R>";
    xmlSetGenericErrorFunc(nullptr, ignoreXmlError);
    // Recovery is not requested, so a document that is not well-formed gives null.
    xmlDocPtr parsed = xmlReadMemory(doc.data(), static_cast<int>(doc.size()), "report.xml", nullptr,
                                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (parsed == nullptr)
        std::abort();
    xmlFreeDoc(parsed);
}

constexpr std::size_t kMaxLevels = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemFile out;
    {
        // This scope destroys the report before the buffer is read below.
        InfoFile report(&out);
        std::vector<std::unique_ptr<InfoFile::Level>> levels;
        std::size_t i = 0;
        // The written text must not depend on the debug switch being off.
        InfoFile::debugEnabled = size > 0 && (data[0] & 0x80) != 0;
        // A statement needs both header bytes; a lone last byte is ignored. This condition also
        // keeps the subtraction in the length clamp from wrapping.
        while (i + 2 <= size) {
            const unsigned op = data[i] & 0x0F;
            // A length byte of 200 with 5 bytes left gives 5. Zero is valid, and the index still
            // advances by two, so the loop ends.
            const std::size_t n = std::min<std::size_t>(data[i + 1], size - i - 2);
            const std::string text(reinterpret_cast<const char*>(data + i + 2), n);
            i += 2 + n;
            // A caption or text as the core passes it: up to its first NUL.
            const char* ctext = text.c_str();
            switch (op) {
            case 0:
                report << ctext;
                break;
            case 1:
                report << text;
                break;
            case 2:
                checkName(text);
                report << InfoFile::Tag(ctext) << ctext << text;
                break;
            case 3:
                checkName(text);
                report << InfoFile::Level(ctext) << InfoFile::Tag("Wartość") << ctext;
                break;
            case 4:
                for (char c : text)
                    report << c;
                break;
            case 5:
                // Held by pointer, a level stays open across later statements until it is popped.
                // At the cap the statement is consumed without effect.
                if (levels.size() < kMaxLevels)
                    levels.push_back(std::make_unique<InfoFile::Level>(report, ctext));
                break;
            case 6:
                if (!levels.empty())
                    levels.pop_back();
                break;
            case 7:
                report.writePureString(ctext);
                report << '\0';
                break;
            case 8:
                report.writeOpeningTag(text);
                report.writePureString(ctext);
                report.writeClosingTag(text);
                report << '\0';
                break;
            case 9: {
                unsigned long v = 0;
                // Unsigned arithmetic wraps on long text; "ab" gives 97 * 31 + 98 = 3105. A value
                // with the top bit set is written once as negative and once as positive.
                for (char c : text)
                    v = v * 31 + static_cast<unsigned char>(c);
                report << InfoFile::Tag("N") << static_cast<long>(v) << v;
                break;
            }
            case 10: {
                DistinguishedName name;
                MemFile in(const_cast<char*>(text.data()), static_cast<long>(text.size()), 0);
                if (name.read(&in, static_cast<long>(text.size()), 0) > 0)
                    report << InfoFile::Tag("Wystawca") << name;
                break;
            }
            case 11: {
                InfoFile::Tag tag(ctext);
                tag.msgClass = 2;
                report << tag << ctext << InfoFile::Tag("W") << text;
                break;
            }
            default:
                // Operations 12 to 15 give classes 2, 3, 4 and 0. Class 1 is put back afterwards
                // for the statements that follow.
                report.msgClass = static_cast<int>(op % 5);
                report << ctext;
                report.msgClass = 1;
                break;
            }
        }
        // Popping closes the innermost level first; the vector's own destructor promises no such
        // order.
        while (!levels.empty())
            levels.pop_back();
        report << '\0';
    }
    InfoFile::debugEnabled = false;
    // The explicit length keeps NUL bytes in the check. An input without statements also gets
    // here, so even that report must begin with the declaration.
    checkWellFormed(std::string(reinterpret_cast<const char*>(out.pBuf), static_cast<std::size_t>(out.len)));
    return 0;
}
