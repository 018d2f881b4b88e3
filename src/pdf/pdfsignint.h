#pragma once
// Helpers shared by the signer's units; not part of its interface.
#include <memory>
#include <string>

#include "pdfobject.h"

class PdfDocument;

namespace pdfsign {

// A string token of `bytes`: a literal with its specials escaped, or, when
// `encrypt`, the hexadecimal form of the bytes encrypted with the key of
// object number/generation (hex keeps every encrypted byte safe to read).
std::string stringToken(PdfDocument* doc, const std::string& bytes, bool encrypt, int number, int generation);

// Every string of the direct object graph below `o` encrypted with the key
// of number/generation (for objects moved out of an object stream, whose
// strings were stored plain).
void encryptDirectStrings(PdfDocument* doc, PdfObject& o, int number, int generation);

std::shared_ptr<PdfString> token(const std::string& text);
std::shared_ptr<PdfArray> intArray(std::initializer_list<int> values);

// The document uses the standard security handler.
bool encrypted(const PdfDocument* doc);

}  // namespace pdfsign
