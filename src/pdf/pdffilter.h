// The Flate filter of PDF streams over zlib.
#ifndef MRVPDF_PDFFILTER_H
#define MRVPDF_PDFFILTER_H

#include <cstddef>
#include <string>

// Most bytes one stream may inflate to; more is a format error, not a cut.
constexpr std::size_t kPdfMaxInflatedSize = std::size_t(64) << 20;

// Deflates with the default level; throws PdfFmtException when zlib fails.
void compress(const char* data, unsigned long len, std::string& out);
void compress(const std::string& in, std::string& out);

// Inflates a zlib stream. Data that end before the stream's end give what
// they hold; empty input, corrupt data and output beyond kPdfMaxInflatedSize
// throw PdfFmtException.
void decompress(const char* data, unsigned long len, std::string& out);

#endif
