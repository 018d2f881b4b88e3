#include "formatdetect.h"

#include <memory>

#include "libfmtasn/libasn/asnobjid.h"
#include "libfmtasn/libasn/asnoids.h"
#include "libut/Base64File.h"
#include "src/mime/smimemessagereader.h"
#include "src/src/pemanalyzer.h"

namespace {

constexpr int kReadInFile = 59;  // EMRV_RD_INFILE
constexpr int kBadFormat = 89;   // EMRV_BAD_FORMAT

// The outcome of the tests of one pass.
enum class Pass { Found, NotFound, Failed };

// The PDF and XML recognisers: 0 with `found` set, or an error code. Neither
// document kind is handled by this build, so neither is ever recognised.
int isPdfDocumentGF(GenericFile&, bool& found)
{
  found = false;
  return 0;
}

int isXmlDocumentGF(GenericFile&, bool& found)
{
  found = false;
  return 0;
}

// The content type of a ContentInfo at the start of `probe` (`n` bytes):
// true when an OBJECT IDENTIFIER follows the SEQUENCE header within the
// bytes read. A header whose length octets reach past them is no CMS.
bool leadingContentType(const unsigned char* probe, unsigned n, ASNobjectId& type)
{
  if (n < kFormatProbeBytes || probe[0] != 0x30)
    return false;
  unsigned skip = 2;
  if (probe[1] >= 0x80)
    skip += probe[1] & 0x7F;
  if (skip >= n)
    return false;
  return type.readFromBuff(reinterpret_cast<const char*>(probe + skip), static_cast<long>(n - skip), 0) > 0;
}

// One pass over `s` from its current position; `rc` carries a result other
// than success. `second` tells the Base64 pass, whose read failures mean
// that the text does not decode.
Pass runPass(GenericFile& s, bool second, SignatureFileFormat& format, int& rc)
{
  const std::int64_t q = s.get_pos();
  if (q < 0) {
    rc = kReadInFile;
    return Pass::Failed;
  }
  auto seekBack = [&]() {
    if (s.set_pos(q) == 0)
      return true;
    rc = kReadInFile;
    return false;
  };

  if (SMimeMessageReader::IsSmimeMsg(s, nullptr)) {
    format = SIG_SMIME;
    return Pass::Found;
  }

  if (!seekBack())
    return Pass::Failed;
  unsigned char probe[kFormatProbeBytes] = {};
  std::uint64_t got = 0;
  if (s.read(sizeof probe, probe, &got) != 0 || got > sizeof probe) {
    rc = second ? kBadFormat : kReadInFile;
    return Pass::Failed;
  }
  const unsigned n = static_cast<unsigned>(got);

  ASNobjectId type;
  if (leadingContentType(probe, n, type)) {
    if (type == OID_PKCS7_ENVELOPED_DATA)
      format = SIG_PKCS7_ENVELOPED_DATA;
    else if (type == OID_PKCS7_SIGNED_DATA)
      format = SIG_PKCS7_SIGNED_DATA;
    else {
      // A ContentInfo of another type: no further test, no Base64 pass.
      rc = kBadFormat;
      return Pass::Failed;
    }
    return Pass::Found;
  }

  if (!seekBack())
    return Pass::Failed;
  {
    PEManalyzer pem;
    if (pem.init(&s) == PEManalyzer::PEM_OK && pem.isDudMsg()) {
      format = SIG_DUD;
      return Pass::Found;
    }
  }

  bool found = false;
  if (!seekBack())
    return Pass::Failed;
  if ((rc = isPdfDocumentGF(s, found)) != 0)
    return Pass::Failed;
  if (found) {
    format = SIG_PDF;
    return Pass::Found;
  }
  if (!seekBack())
    return Pass::Failed;
  if ((rc = isXmlDocumentGF(s, found)) != 0)
    return Pass::Failed;
  if (found) {
    format = SIG_XML;
    return Pass::Found;
  }

  if (n > 2 && probe[0] == 'P' && probe[1] == 'K') {
    format = SIG_ASIC;
    return Pass::Found;
  }
  return Pass::NotFound;
}

}  // namespace

int getSignatureFormat(GenericFile* in, SignatureFileFormat* format, bool& isBase64)
{
  isBase64 = false;
  if (in == nullptr || format == nullptr)
    return 20;
  const std::int64_t p = in->get_pos();
  if (p < 0)
    return kReadInFile;

  SignatureFileFormat found = SIG_UNKNOWN;
  int rc = 0;
  Pass pass = runPass(*in, false, found, rc);
  // Every pass ends where it began, whatever it found.
  if (in->set_pos(p) != 0 && pass != Pass::Failed) {
    pass = Pass::Failed;
    rc = kReadInFile;
  }
  if (pass == Pass::NotFound) {
    isBase64 = true;
    std::unique_ptr<Base64File> text(new Base64File(in, 64, 0));
    pass = runPass(*text, true, found, rc);
    const bool rewound = text->set_pos(0) == 0;
    text.reset();
    if ((in->set_pos(p) != 0 || !rewound) && pass != Pass::Failed) {
      pass = Pass::Failed;
      rc = kReadInFile;
    }
    if (pass == Pass::NotFound)
      rc = kBadFormat;
  }
  if (pass != Pass::Found)
    return rc;
  *format = found;
  return 0;
}
