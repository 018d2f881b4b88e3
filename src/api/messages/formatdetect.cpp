#include "src/api/messages/formatdetect.h"

#include <libxml/globals.h>
#include <libxml/xmlerror.h>

#include <cstring>
#include <memory>
#include <string>

#include "libfmtasn/libasn/asnobjid.h"
#include "libfmtasn/libasn/asnoids.h"
#include "libut/Base64File.h"
#include "libut/Dud.h"
#include "libut/MemFile.h"
#include "src/mime/smimemessagereader.h"
#include "src/pdf/pdfsigner.h"
#include "src/src/pem/pemanalyzer.h"
#include "src/xml/libxmlsignature/xmlsignature.h"

namespace {

constexpr int kReadInFile = 59;  // EMRV_RD_INFILE
constexpr int kBadFormat = 89;   // EMRV_BAD_FORMAT

// The outcome of the tests of one pass.
enum class Pass { Found, NotFound, Failed };

int isPdfDocumentGF(GenericFile& s, bool second, bool& found)
{
  const int rc = isPdfDocumentHead(&s, &found);
  return rc == kReadInFile && second ? kBadFormat : rc;
}

void ignoreXmlError(void*, xmlError*) {}

// The XML test; a probe that fails to parse is an answer, not a fault, so
// the parser's messages are kept off the standard error stream meanwhile.
int isXmlDocumentGF(GenericFile& s, bool& found)
{
  struct Quiet {
    xmlStructuredErrorFunc handler = xmlStructuredError;
    void* context = xmlStructuredErrorContext;
    Quiet() { xmlSetStructuredErrorFunc(nullptr, &ignoreXmlError); }
    ~Quiet() { xmlSetStructuredErrorFunc(context, handler); }
  } quiet;
  found = XmlReader::isXml(&s);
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
  if ((rc = isPdfDocumentGF(s, second, found)) != 0)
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

int isPdfDocumentHead(GenericFile* in, bool* isPdf)
{
  *isPdf = false;
  unsigned char head[kPdfProbeBytes];
  std::uint64_t got = 0;
  if (in->read(sizeof head, head, &got) != 0 || got > sizeof head)
    return kReadInFile;
  MemFile view(head, static_cast<long>(got), 0);
  return PdfSigner::isPdfDocument(&view, isPdf);
}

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

int cmsArmourToDer(GenericFile* in, MemFile& der)
{
  if (in == nullptr)
    return 20;
  const std::int64_t p = in->get_pos();
  if (p < 0)
    return kReadInFile;
  static const char* const kLabels[] = {"-----BEGIN CMS-----", "-----BEGIN PKCS7-----"};
  char head[256];
  std::uint64_t got = 0;
  if (in->read(sizeof head, head, &got) != 0 || got > sizeof head || in->set_pos(p) != 0)
    return kReadInFile;
  std::size_t at = 0;
  while (at < got && (head[at] == ' ' || head[at] == '\t' || head[at] == '\r' || head[at] == '\n'))
    ++at;
  bool armoured = false;
  for (const char* label : kLabels) {
    const std::size_t n = std::strlen(label);
    armoured = armoured || (got - at >= n && std::memcmp(head + at, label, n) == 0);
  }
  if (!armoured)
    return 0;
  const std::int64_t total = in->length();
  if (total < p)
    return kReadInFile;
  // The text is Base64 of the DER: a third larger, so the whole of it is
  // held while it is decoded.
  std::string text(static_cast<std::size_t>(total - p), '\0');
  got = 0;
  const bool read = text.empty() || (in->read(text.size(), &text[0], &got) == 0 && got == text.size());
  if (in->set_pos(p) != 0 || !read)
    return kReadInFile;
  const DerObject bytes = ZUDAVARUVO::dudToDer(text);
  if (bytes.empty())
    return kBadFormat;
  der.free_mem();
  if (der.write(bytes.size(), bytes.data()) != 0 || der.set_pos(0) != 0)
    return kReadInFile;
  return 1;
}
