// The text layer of a visible signature (see pdfappearancetext.h).
#include "pdfappearancetext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include "pdfdocument.h"
#include "pdffilter.h"
#include "pdfsecurity.h"
#include "pdfsignint.h"

namespace pdfappearance {

namespace {

// Helvetica's advance widths (1/1000 of the size) of U+0020..U+007E; any
// other character counts as a lower-case letter.
constexpr short kAsciiWidths[95] = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,   // space .. /
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,   // 0 .. ?
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,  // @ .. O
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,   // P .. _
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,   // ` .. o
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584};       // p .. ~
constexpr int kOtherWidth = 556;
// One simple font holds 255 characters (code 0 is left unused).
constexpr int kCodesPerFont = 255;

// Both the fitting of a line in makeTextLayer and the font's /Widths array take their numbers from
// here, so the size chosen for a line agrees with the advances a reader applies. For 'A' (0x41)
// the index is 33 and the width 667.
int widthOf(char32_t c)
{
  return c >= 0x20 && c <= 0x7E ? kAsciiWidths[c - 0x20] : kOtherWidth;
}

std::string num(double v)
{
  // An infinity or a NaN would print as a word, which is no PDF number and would break the
  // operators around it.
  if (!std::isfinite(v))
    v = 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  std::string s(buf);
  // The decimal point stops this loop, so zeros of the integer part survive: "100.000" becomes
  // "100." here and "100" after the next step.
  while (s.back() == '0')
    s.pop_back();
  if (s.back() == '.')
    s.pop_back();
  // A tiny negative such as -0.0004 prints as "-0.000" and is trimmed to "-0".
  if (s == "-0")
    s = "0";
  return s;
}

// Two digits for each code keep the strings shown by Tj aligned, since every byte there is one
// character.
std::string hex2(unsigned v)
{
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X", v & 0xFFu);
  return buf;
}

// The UTF-16BE of `c` in hexadecimal, as a /ToUnicode map writes it.
std::string utf16Hex(char32_t c)
{
  char buf[16];
  if (c < 0x10000) {
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(c));
  } else {
    // Above U+FFFF the character needs a surrogate pair. For U+1F600, v is 0xF600, which gives
    // D83D and DE00.
    const unsigned v = static_cast<unsigned>(c) - 0x10000;
    std::snprintf(buf, sizeof buf, "%04X%04X", 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
  }
  return buf;
}

// The slash is part of the value, as in the other names built here: 'A' becomes /uni0041 and
// U+1F600 becomes /u01F600.
std::string glyphName(char32_t c)
{
  char buf[16];
  if (c < 0x10000)
    std::snprintf(buf, sizeof buf, "/uni%04X", static_cast<unsigned>(c));
  else
    std::snprintf(buf, sizeof buf, "/u%06X", static_cast<unsigned>(c));
  return buf;
}

std::shared_ptr<PdfName> name(const std::string& n)
{
  return std::make_shared<PdfName>(n.c_str());
}

// Returns the bytes to store in the stream of object `ref`. Encryption depends on the object's
// number and generation, so `ref` must be the reference the object is later added under, and
// /Length has to be taken from the result rather than from the input.
std::string sealed(PdfDocument* doc, std::string data, bool encrypted, const PdfIndirectReference& ref)
{
  if (!encrypted)
    return data;
  std::string cipher;
  if (!encryptBuffer(doc, data.data(), static_cast<long>(data.size()), &cipher, ref.objectNumber, ref.generation))
    throw PdfWriteException("Cannot encrypt PDF stream");
  return cipher;
}

// The /ToUnicode map of one font: code i + 1 stands for chars[i].
std::string toUnicodeMap(const std::vector<char32_t>& chars)
{
  std::string m =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n";
  // At most 100 entries a block.
  for (std::size_t from = 0; from < chars.size(); from += 100) {
    // A full font of 255 characters gives blocks of 100, 100 and 55 entries.
    const std::size_t to = std::min(chars.size(), from + 100);
    m += std::to_string(to - from) + " beginbfchar\n";
    for (std::size_t i = from; i < to; ++i)
      m += "<" + hex2(static_cast<unsigned>(i + 1)) + "> <" + utf16Hex(chars[i]) + ">\n";
    m += "endbfchar\n";
  }
  m += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return m;
}

}  // namespace

// Each pass reads one sequence and moves on by at least one byte, so the loop ends for any input.
// The limit counts the code points kept; dropped control characters do not use it up.
std::vector<char32_t> codePoints(const std::string& text, std::size_t limit)
{
  std::vector<char32_t> out;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n && out.size() < limit) {
    const unsigned char b = p[i];
    char32_t c = 0xFFFD;
    // These defaults, one byte read as U+FFFD, stand for a byte that cannot begin a sequence: a
    // stray continuation byte, 0xC0, 0xC1 or anything above 0xF4.
    std::size_t len = 1;
    if (b < 0x80) {
      c = b;
    } else if (b >= 0xC2 && b <= 0xF4) {
      const std::size_t need = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      char32_t v = b & (need == 2 ? 0x1F : need == 3 ? 0x0F : 0x07);
      std::size_t k = 1;
      // Stops at the end of the text or at the first byte that is no continuation byte. E2 82 AC
      // runs through 0x2 and 0x82 to 0x20AC, the euro sign.
      for (; k < need && i + k < n && (p[i + k] & 0xC0) == 0x80; ++k)
        v = v << 6 | (p[i + k] & 0x3F);
      if (k == need) {
        // Overlong forms, surrogates and values past U+10FFFF stay U+FFFD.
        const char32_t least = need == 2 ? 0x80 : need == 3 ? 0x800 : 0x10000;
        if (v >= least && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF))
          c = v;
        len = need;
      } else {
        // Only the bytes that fitted are skipped, so the byte that broke the sequence is read
        // again as a start: E2 82 41 gives U+FFFD and then 'A'.
        len = k;
      }
    }
    i += len;
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0))
      continue;
    out.push_back(c);
  }
  return out;
}

// Works in two halves: first the characters get codes and the operators are written with them,
// then one font object and one map object are made for each group of up to 255 characters. Both
// halves rely on the same numbering of fonts and codes.
TextLayer makeTextLayer(PdfDocument* doc, const std::vector<std::string>& lines, double x, double y, double width,
                        double height, bool encrypted)
{
  TextLayer layer;
  std::vector<std::vector<char32_t>> text;
  for (const std::string& line : lines) {
    if (text.size() == kMaxTextLines)
      break;
    text.push_back(codePoints(line, kMaxLineChars));
  }
  // Empty lines at the end would only shrink the others. Empty lines before the last text keep
  // their slot, so the layout still follows the artwork's lines.
  while (!text.empty() && text.back().empty())
    text.pop_back();
  // The negated comparisons also catch a NaN, and the sum turns non-finite when any of the four
  // numbers is. The returned layer has a null `fonts`, which callers must expect.
  if (text.empty() || !(width > 0) || !(height > 0) || !std::isfinite(x + y + width + height))
    return layer;

  // Every character its font and code, in the order of first use.
  std::map<char32_t, std::pair<std::size_t, unsigned>> codes;
  std::vector<std::vector<char32_t>> fontChars;
  for (const auto& line : text)
    for (char32_t c : line) {
      if (codes.count(c) != 0)
        continue;
      if (fontChars.empty() || fontChars.back().size() == static_cast<std::size_t>(kCodesPerFont))
        fontChars.emplace_back();
      fontChars.back().push_back(c);
      // The code is the size after the push, so codes run from 1 to 255. The 256th distinct
      // character opens font 1 and gets code 1 there.
      codes[c] = {fontChars.size() - 1, static_cast<unsigned>(fontChars.back().size())};
    }

  const double pitch = height / static_cast<double>(text.size());
  std::string c = "q\nBT\n3 Tr\n";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto& line = text[i];
    if (line.empty())
      continue;
    long units = 0;
    for (char32_t ch : line)
      units += widthOf(ch);
    // The size is 80% of the slot, reduced when the line would be wider than the box. With a pitch
    // of 20 and a width of 100, "Ala" has 1445 units: 16 is below the limit of 69.2, so the line
    // is 23.12 wide and starts 38.44 from the left.
    double size = pitch * 0.8;
    if (units > 0)
      size = std::min(size, width * 1000.0 / static_cast<double>(units));
    const double lineWidth = size * static_cast<double>(units) / 1000.0;
    // The y axis points up: the first two terms with the pitch give the bottom of the slot, and a
    // quarter of the pitch leaves room for descenders. In a box of height 40 at y = 0 with two
    // lines, the baselines are 25 and 5.
    const double baseline = y + height - static_cast<double>(i + 1) * pitch + pitch * 0.25;
    c += "1 0 0 1 " + num(x + (width - lineWidth) / 2) + " " + num(baseline) + " Tm\n";
    // One show per run of characters of the same font.
    std::size_t font = fontChars.size();
    std::string run;
    for (char32_t ch : line) {
      const auto& code = codes.at(ch);
      if (code.first != font) {
        if (!run.empty())
          c += "<" + run + "> Tj\n";
        run.clear();
        font = code.first;
        c += "/T" + std::to_string(font) + " " + num(size) + " Tf\n";
      }
      run += hex2(code.second);
    }
    if (!run.empty())
      c += "<" + run + "> Tj\n";
  }
  c += "ET\nQ\n";
  layer.content = c;

  layer.fonts = std::make_shared<PdfDictionary>();
  for (std::size_t f = 0; f < fontChars.size(); ++f) {
    const auto& chars = fontChars[f];
    // The number is reserved before the stream is built because the encryption below needs it.
    auto mapRef = doc->getNewIndirectReference();
    std::string packed;
    compress(toUnicodeMap(chars), packed);
    const std::string data = sealed(doc, packed, encrypted, *mapRef);
    auto map = std::make_shared<PdfDictionary>();
    map->set("/Filter", name("/FlateDecode"));
    // The length of the stored bytes, after compression and encryption.
    map->set("/Length", std::make_shared<PdfInteger>(static_cast<int>(data.size())));
    map->stream = std::make_shared<PdfStream>(data.data(), data.size());
    doc->addObject(pdfsign::holding(*mapRef, map), false, 0);

    auto differences = std::make_shared<PdfArray>();
    // The first code the names apply to; the names after it take codes 1, 2, 3 and so on, in the
    // order of `chars`.
    differences->items.push_back(std::make_shared<PdfInteger>(1));
    std::vector<int> widths;
    for (char32_t ch : chars) {
      differences->items.push_back(name(glyphName(ch)));
      widths.push_back(widthOf(ch));
    }
    auto encoding = std::make_shared<PdfDictionary>();
    encoding->set("/Type", name("/Encoding"));
    encoding->set("/Differences", differences);

    auto font = std::make_shared<PdfDictionary>();
    font->set("/Type", name("/Font"));
    font->set("/Subtype", name("/Type1"));
    font->set("/BaseFont", name("/Helvetica"));
    font->set("/Encoding", encoding);
    font->set("/FirstChar", std::make_shared<PdfInteger>(1));
    font->set("/LastChar", std::make_shared<PdfInteger>(static_cast<int>(chars.size())));
    font->set("/Widths", std::make_shared<PdfArray>(widths));
    font->set("/ToUnicode", pdfsign::copyRef(*mapRef));
    auto fontRef = doc->getNewIndirectReference();
    doc->addObject(pdfsign::holding(*fontRef, font), false, 0);
    // The key must match the /T names written into the content above.
    layer.fonts->set("/T" + std::to_string(f), pdfsign::copyRef(*fontRef));
  }
  return layer;
}

}  // namespace pdfappearance
