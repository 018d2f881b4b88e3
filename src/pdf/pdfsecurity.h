// The standard security handler for documents with an empty password: object
// keys, RC4 and AES-CBC for streams and strings, and the Flate filter with
// decryption in front. The file key itself is derived by
// PdfDocument::makeFileKey.
#ifndef MRVPDF_PDFSECURITY_H
#define MRVPDF_PDFSECURITY_H

#include "pdffilter.h"

#include <string>

class PdfDocument;

// The bytes of a literal string's content with its escapes undone (\n \r \t
// \b \f, \( \) \\, one to three octal digits, a backslash before a line end
// continues the line).
std::string stringFromEscaped(const std::string& text);
// The bytes of a string token as read: "(...)" or "<...>".
std::string pdfStringBytes(const std::string& token);

// AES-256-CBC decryption (zero IV, no padding) of the first 32 bytes of
// `value` with `key32` into `out32`. Throws PdfFmtException.
void symCrypt(const unsigned char* key32, const std::string& value, unsigned char* out32);

// The object key into `buffer` (at least fileKeyLength + 9 bytes, and 32).
void generateStreamKey(PdfDocument* doc, int objectNumber, int generation, unsigned char* buffer, int* keyLength);
bool decryptStream(PdfDocument* doc, const char* data, long len, std::string* out, int objectNumber, int generation);
bool encryptBuffer(PdfDocument* doc, const char* data, long len, std::string* out, int objectNumber, int generation);

// Decrypts (with a document) and inflates; "Cannot decrypt stream" when the
// data do not decrypt.
void decompress(const std::string& in, std::string& out, PdfDocument* doc, int objectNumber, int generation);

void rc4InitKey(const unsigned char* key, int keyLength, unsigned char* state256);
unsigned char rc4DecryptByte(unsigned char* state256, unsigned char* i, unsigned char* j, unsigned char byte);

#endif
