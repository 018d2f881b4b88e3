#pragma once
// Telling the input formats of the verifying cores apart: S/MIME, CMS
// (ContentInfo in DER or Base64), RFC 1421 messages, PDF, XML and zip
// (ASiC) containers.
#include <cstdint>

#include "libut/GenericFile.h"

// The format a detection reports (and a message's information records).
enum SignatureFileFormat : std::int32_t {
  SIG_UNKNOWN = -1,
  SIG_SMIME = 0,
  SIG_PKCS7_ENVELOPED_DATA = 1,
  SIG_PKCS7_SIGNED_DATA = 2,
  SIG_XML = 4,
  SIG_DUD = 5,
  SIG_PDF = 6,
  SIG_ASIC = 7,
};

// The number of leading bytes the detection reads of its own.
inline constexpr unsigned kFormatProbeBytes = 102;
// The most bytes the PDF test looks at for the "%PDF-" header line.
inline constexpr unsigned kPdfProbeBytes = 1024;

// Whether the stream's first line (within kPdfProbeBytes) holds "%PDF-": 0
// with `*isPdf` set, 59 when the read fails. The signer's own test reads the
// line byte by byte to its end, which on large input without a line break
// would read all of it. The stream is left after the bytes read.
int isPdfDocumentHead(GenericFile* in, bool* isPdf);

// Detects the format of a readable, seekable stream from its current
// position P: 0 with `*format` set, 59 when a seek (or a read of the first
// pass) fails, 89 for no recognised format or a ContentInfo of another content
// type, or the code of a recogniser. `isBase64` is true when the input is
// Base64 text of the format found; the caller then reads it through a
// Base64File of line width 64. The stream is back at P in every case.
int getSignatureFormat(GenericFile* in, SignatureFileFormat* format, bool& isBase64);

class MemFile;
// CMS in a text envelope ("-----BEGIN CMS-----", "-----BEGIN PKCS7-----"):
// from the current position P, after leading white space. 1 with the DER
// octets of the block in `der`, 0 when the input is no such envelope, 89 when
// the envelope is there but does not decode to DER, 59 when reading fails.
// The stream is back at P in every case.
int cmsArmourToDer(GenericFile* in, MemFile& der);
