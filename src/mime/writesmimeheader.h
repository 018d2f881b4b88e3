#pragma once
// SMIMEHeaderWriter: every piece of MIME text the message engine writes
// around CMS data: the header of an enveloped or encapsulating signed entity
// ("smime.p7m"), the multipart/signed header with its micalg parameter and a
// fresh boundary, the header of the detached signature part ("smime.p7s"),
// the closing delimiter, and the inner header put in front of the protected
// data (a text note or an attachment). Lines end in CR LF.
#include <cstdint>
#include <list>

#include "GenericFile.h"
#include "LvHash.h"
#include "src/api/core/mrvrbg.h"

class SMIMEHeaderWriter {
public:
  // Characters of a boundary: two hyphens and 38 capital letters.
  static constexpr int kBoundaryLength = 40;

  SMIMEHeaderWriter();
  virtual ~SMIMEHeaderWriter();
  SMIMEHeaderWriter(const SMIMEHeaderWriter&) = delete;
  SMIMEHeaderWriter& operator=(const SMIMEHeaderWriter&) = delete;

  // Back to the constructed state: no inner header written, no boundary.
  void clean();

  // Results of every writer: 0, 62 when the output cannot be written, 120
  // when a caller's buffer is too small. `base64` chooses the transfer
  // encoding word ("base64" when non-zero, else "binary").
  int writeEncMIMEHeader(GenericFile* out, int base64);
  int writeSignSinglePartMIMEHeader(GenericFile* out, int base64);
  // Makes a new boundary, writes the header and the first delimiter line:
  // the signed data follows directly. An algorithm without a micalg name is
  // an internal error.
  int writeSignMultiPartMIMEHeader(GenericFile* out, std::list<LvHashAlgo> algorithms);
  // The delimiter and header of the signature part.
  int writeSignMIMESignature(GenericFile* out, int base64);
  int writeSignMIMEendboundary(GenericFile* out);
  // The inner headers into `buffer`; `size` gives its capacity and receives
  // the length written. Once an inner header was produced for this message,
  // both return 0 and write nothing.
  int writeMIMENoteHeader(char* buffer, int& size);
  int writeMIMEAttachHeader(char* buffer, int& size, int base64, const char* name);

  // The micalg name of a hash ("sha256"); null when it has none.
  static const char* micalgName(LvHashAlgo algo);
  // The generator the boundaries are drawn from; a writer without one uses
  // its own, seeded from the system on first use.
  void setGenerator(MrvRbg* generator) { rbg_ = generator; }

  bool innerHeaderWritten;
  char boundary[100];
  std::int32_t boundaryLength;

private:
  // Draws a fresh boundary into `boundary`.
  void makeBoundary();
  MrvRbg ownRbg_;
  MrvRbg* rbg_ = nullptr;
};
