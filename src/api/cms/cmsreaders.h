#pragma once
// Readers of an existing CMS SignedData or EnvelopedData, given either bare or
// wrapped in a ContentInfo. What is written back after a change keeps the
// form that was read. readCmsWithBase64Retry runs a reader once more over a
// Base64 view when the octets do not read as DER.
#include <cstdint>

#include "GenericFile.h"
#include "continfo/continfo.h"
#include "envdata.h"
#include "signeddata.h"
#include "src/api/messages/formatdetect.h"

class SignedDataReader : public SignedData {
public:
  SignedDataReader() : SignedData(0x30), wrappedData(0) {}
  SignedDataReader(const SignedDataReader&) = delete;
  SignedDataReader& operator=(const SignedDataReader&) = delete;
  // The value's own reading and writing stay reachable beside the forms below.
  using SignedData::read;
  using SignedData::write;

  // Reads `in` from position 0 over its whole length: a ContentInfo of
  // content type id-signedData, else a bare SignedData. 0, 89 for anything
  // else (trailing octets included), 100 when memory runs out.
  int read(GenericFile& in);
  // Writes the structure in the form it was read; 0, or 62 when writing fails.
  int write(GenericFile& out) const;

  // The structure read; null before a successful read.
  SignedData* current = nullptr;
  bool wrapped = false;
  ContentInfo<SignedData> wrappedData;
};

class EnvelopedDataReader : public EnvelopedData {
public:
  EnvelopedDataReader() : EnvelopedData(0x30), wrappedData(0) {}
  EnvelopedDataReader(const EnvelopedDataReader&) = delete;
  EnvelopedDataReader& operator=(const EnvelopedDataReader&) = delete;
  using EnvelopedData::read;
  using EnvelopedData::write;

  // As SignedDataReader::read for id-envelopedData; the first attempt starts
  // at the stream's current position.
  int read(GenericFile& in);
  int write(GenericFile& out) const;

  EnvelopedData* current = nullptr;
  bool wrapped = false;
  ContentInfo<EnvelopedData> wrappedData;
};

// Runs `reader` on `in`; when it answers above 10 the input goes back to where
// it was and the reader runs once more over a Base64 view of it (line width
// 64). `*base64` tells whether the second attempt was the one that read.
// The result of the last attempt. Input in a CMS text envelope ("BEGIN CMS",
// "BEGIN PKCS7") is read once, as its DER, and `*armour` (when given) names
// its label (kNone otherwise); a broken envelope gives 89.
template <class Reader>
int readCmsWithBase64Retry(Reader& reader, GenericFile& in, bool* base64, CmsArmour* armour = nullptr);

// Whether the SignedData at position 0 of `in` (bare or in a ContentInfo)
// carries encapsulated content, told from the headers in front of it alone:
// the content is never read, so an attached signature can be refused before
// its content would be brought into memory. `base64` reads `in` through a
// Base64 view of line width 64. 1 content present, 0 absent, -1 the headers
// do not read as a SignedData (the full reader gives the answer then). The
// stream is left after the octets read.
int signedDataCarriesContent(GenericFile& in, bool base64);

// Whether the BER value at position 0 of `in` reads whole: a constructed
// element whose elements, at every level (at most 64 deep), fill their
// containers exactly. Content is skipped, never kept, so a signature can be
// told malformed before it is refused for what it carries. `base64` as above.
bool berValueComplete(GenericFile& in, bool base64);

// Writes `reader`'s structure in its form, through a Base64 encoding of line
// width 64 when `base64` is set, in the text envelope `armour` when that is
// not kNone. 0, or 62 when writing fails.
template <class Reader>
int writeCmsInForm(const Reader& reader, GenericFile& out, bool base64, CmsArmour armour = CmsArmour::kNone);
