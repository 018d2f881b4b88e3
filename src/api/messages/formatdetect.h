#pragma once
// Telling the input formats of the verifying cores apart: S/MIME, CMS
// (ContentInfo in DER or Base64), RFC 1421 messages, PDF, XML and zip
// (ASiC) containers.
#include <cstdint>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "libut/GenericFile.h"
#include "src/api/core/mrvenums.h"

// The number of leading bytes the detection reads of its own.
inline constexpr unsigned kFormatProbeBytes = 102;
// The most bytes the PDF test looks at for the "%PDF-" header line.
inline constexpr unsigned kPdfProbeBytes = 1024;

// Whether the stream's first kPdfProbeBytes hold "%PDF-", the same bytes
// the PDF reader looks for its header in (text may come before it): 0 with
// `*isPdf` set, 59 when the read fails. The stream is left after the bytes
// read.
int isPdfDocumentHead(GenericFile* in, bool* isPdf);

// Detects the format of a readable, seekable stream from its current
// position P: 0 with `*format` set, 59 when a seek (or a read of the first
// pass) fails, 89 for no recognised format or a ContentInfo of another content
// type, or the code of a recogniser. `isBase64` is true when the input is
// Base64 text of the format found; the caller then reads it through a
// Base64File of line width 64. The stream is back at P in every case.
int getSignatureFormat(GenericFile* in, SignatureFileFormat* format, bool& isBase64);

class MemFile;
// The label of a CMS text envelope.
enum class CmsArmour { kNone, kCms, kPkcs7 };

// CMS in a text envelope ("-----BEGIN CMS-----", "-----BEGIN PKCS7-----"):
// from the current position P, after leading white space or explanatory text
// (text lines, other envelopes among them, but no MIME header); the first
// envelope of these labels is taken and what follows its END line is no part
// of it. 1 with the DER octets of the block in `der` (and its label in
// `*label` when given), 0 when the input is no such envelope, 89 when the
// envelope is there but does not decode to DER, 59 when reading fails. The
// stream is back at P in every case.
int cmsArmourToDer(GenericFile* in, MemFile& der, CmsArmour* label = nullptr);

// Writes the DER octets of `der` (all of them, from its start) to `out` as a
// text envelope of `label`: Base64 lines of 64 characters, CR LF line ends.
// 0, 20 for kNone, or 62 when writing fails.
int derToCmsArmour(MemFile& der, CmsArmour label, GenericFile* out);

// CMS in a text envelope decoded as it streams, in bounded memory: the text
// arrives in pieces of any size and the DER of each piece comes out as its
// Base64 is read; no more than one line of the envelope and one Base64
// quantum are held. Input whose first byte after white space is not '-'
// passes through unchanged, so DER goes through the same decoder.
class CmsArmourDecoder {
public:
  // Appends the DER of the next `n` bytes of input to `der` (left empty by a
  // piece that holds no Base64). 0, or 89 when the text is no CMS envelope:
  // a first line other than "-----BEGIN CMS-----" or "-----BEGIN PKCS7-----",
  // a line longer than an envelope line may be, a character outside Base64,
  // an END line of another label, or anything but white space after it.
  int feed(const unsigned char* p, std::size_t n, std::vector<unsigned char>& der);
  // At the end of the input: 0 when no envelope was begun or it ended with
  // its END line, 89 when it stopped short. Asking again gives the same answer.
  // Input of white space alone is still held then: the second form hands it
  // out in `rest`, so that such input too passes through unchanged.
  int finish();
  int finish(std::vector<unsigned char>& rest);
  bool armoured() const { return label_ != CmsArmour::kNone; }
  // The input has shown itself to be no envelope: every later piece is its
  // own DER, and feed would only copy it.
  bool passingThrough() const { return state_ == State::kRaw; }
  // Back to the state before the first piece.
  void reset() { *this = CmsArmourDecoder(); }

private:
  enum class State { kProbe, kRaw, kHeader, kBody, kFooter, kDone, kFailed };
  int fail()
  {
    state_ = State::kFailed;
    return 89;
  }
  int endOfFooter();

  State state_ = State::kProbe;
  CmsArmour label_ = CmsArmour::kNone;
  std::string held_;  // white space in front of the first byte, or the current BEGIN/END line
  unsigned char quad_[4] = {0, 0, 0, 0};
  unsigned quadFill_ = 0;
  unsigned padding_ = 0;  // '=' seen in the current quantum
  bool ended_ = false;    // a padded quantum was complete: no more Base64 may follow
};

// A core that reads a CMS structure and writes it back changed, run on input
// in a text envelope: the input is read as its DER, and what the core writes
// goes to a buffer that finish() puts into the caller's output in the same
// envelope. Without an envelope the streams stay the caller's and finish()
// writes nothing.
class CmsArmourScope {
public:
  CmsArmourScope();
  ~CmsArmourScope();
  CmsArmourScope(const CmsArmourScope&) = delete;
  CmsArmourScope& operator=(const CmsArmourScope&) = delete;

  // Looks at `in` from its current position; when it holds an envelope, `in`
  // is pointed at the DER and `*out` (when `out` is given) at the buffer. 0,
  // or 89/59 as cmsArmourToDer.
  int open(GenericFile*& in, GenericFile** out);
  bool armoured() const { return label_ != CmsArmour::kNone; }
  // Given the core's result: a result above 10 is passed on and nothing is
  // written; otherwise the buffer goes out in the envelope read, and the
  // result is the core's, or 62 when writing fails.
  int finish(int coreResult);

private:
  CmsArmour label_ = CmsArmour::kNone;
  GenericFile* target_ = nullptr;
  std::unique_ptr<MemFile> der_;
  std::unique_ptr<MemFile> result_;
};

// Runs `core(in, out)` on the DER of CMS in a text envelope, its output put
// back into the envelope (CmsArmourScope); other input goes to the core as
// it is. Null streams and a failing seek are the core's to answer.
template <class Core>
int throughCmsArmour(GenericFile* in, GenericFile* out, Core&& core)
{
  if (in == nullptr || out == nullptr || in->set_pos(0) != 0)
    return core(in, out);
  CmsArmourScope armour;
  const int rc = armour.open(in, &out);
  if (rc != 0)
    return rc;
  return armour.finish(core(in, out));
}
