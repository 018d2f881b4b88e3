#pragma once
// The text layer of a visible signature: the lines the artwork shows (the
// signer's name among them) as real text over the picture, in rendering mode
// 3 (neither filled nor stroked). Readers find, select and extract the text;
// what is painted stays the artwork.
#include <memory>
#include <string>
#include <vector>

#include "pdfobject.h"

class PdfDocument;

namespace pdfappearance {

// At most this many lines of at most this many characters each; the rest is
// left out (the artwork is a stamp, not a page).
constexpr std::size_t kMaxTextLines = 16;
constexpr std::size_t kMaxLineChars = 256;

// The code points of UTF-8 `text`: a malformed sequence reads as U+FFFD,
// control characters are dropped; at most `limit` code points.
std::vector<char32_t> codePoints(const std::string& text, std::size_t limit);

struct TextLayer {
  std::string content;                     // operators for a form's content stream
  std::shared_ptr<PdfDictionary> fonts;    // the /Font resources the operators name
};

// The layer for `lines` laid out in the box (x, y, width, height) of a form's
// space, one line under the other from the top, each centred and sized to
// fit. Its fonts (Helvetica with a code of its own per character and a
// /ToUnicode map) are added to `doc` as new objects, encrypted when
// `encrypted`. No lines, or a box without area: an empty layer and no object.
TextLayer makeTextLayer(PdfDocument* doc, const std::vector<std::string>& lines, double x, double y, double width,
                        double height, bool encrypted);

}  // namespace pdfappearance
