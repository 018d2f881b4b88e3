#include "src/api/messages/formatdetect.h"

#include <libxml/globals.h>
#include <libxml/xmlerror.h>

#include <strings.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "libfmtasn/libasn/asnobjid.h"
#include "libfmtasn/libasn/asnoids.h"
#include "libut/Base64File.h"
#include "libut/Dud.h"
#include "libut/MemFile.h"
#include "src/mime/smimemessagereader.h"
#include "src/pdf/pdfsigner.h"
#include "src/src/pem/pemanalyzer.h"
#include "src/xml/libxmlsignature/xmlsignature.h"
#include "Base64Digit.h"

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

  // Formats told by their first bytes come before the RFC 1421 test, whose
  // boundary may stand anywhere in the input and is looked for through all
  // of it: a PDF header line, a zip local file header. Neither begins an RFC
  // 1421 message, nor the text in front of one.
  bool found = false;
  if (!seekBack())
    return Pass::Failed;
  if ((rc = isPdfDocumentGF(s, second, found)) != 0)
    return Pass::Failed;
  if (found) {
    format = SIG_PDF;
    return Pass::Found;
  }
  if (n >= 4 && std::memcmp(probe, "PK\x03\x04", 4) == 0) {
    format = SIG_ASIC;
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
  // As the PDF reader opens a file: the header may follow other text
  // anywhere in the first kPdfProbeBytes.
  const std::string_view seen(reinterpret_cast<const char*>(head), static_cast<std::size_t>(got));
  *isPdf = seen.find("%PDF-") != std::string_view::npos;
  return 0;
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

namespace {

// The label of a BEGIN line of a CMS envelope (its line end and trailing
// white space left off), kNone for any other line.
CmsArmour beginLabel(const std::string& line)
{
  std::size_t end = line.size();
  while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\r'))
    --end;
  const std::string l = line.substr(0, end);
  if (l == "-----BEGIN CMS-----")
    return CmsArmour::kCms;
  if (l == "-----BEGIN PKCS7-----")
    return CmsArmour::kPkcs7;
  return CmsArmour::kNone;
}

// Bytes that explanatory text may hold: printable characters, tabs, line
// ends, form feeds and the bytes of UTF-8 sequences. DER, a zip or a PDF's
// binary streams show other control bytes early.
bool isTextByte(unsigned char c)
{
  return c >= 0x80 || (c >= 0x20 && c != 0x7F) || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Where the first line of `in` that begins a CMS envelope starts, from `p`,
// when only explanatory text comes before it (RFC 7468: text lines, any
// other envelope among them); -1 when there is none. A MIME message is not
// explanatory text: a "Content-Type:" line before the envelope ends the
// search, so an envelope quoted in a mail part is never taken for the mail.
// The input is read once in pieces, and of each line only as much as a
// BEGIN line can be long is kept.
std::int64_t explainedArmourAt(GenericFile* in, std::int64_t p, CmsArmour& label, int& rc)
{
  constexpr std::size_t kChunk = 64 * 1024;
  constexpr std::size_t kLineKept = 80;
  rc = 0;
  if (in->set_pos(p) != 0) {
    rc = kReadInFile;
    return -1;
  }
  std::unique_ptr<char[]> chunk(new char[kChunk]);
  std::string line;
  std::int64_t lineStart = p, at = p;
  for (;;) {
    std::uint64_t got = 0;
    if (in->read(kChunk, chunk.get(), &got) != 0 || got > kChunk) {
      rc = kReadInFile;
      return -1;
    }
    if (got == 0)
      return -1;
    for (std::uint64_t i = 0; i < got; ++i, ++at) {
      const unsigned char c = static_cast<unsigned char>(chunk[i]);
      if (!isTextByte(c))
        return -1;
      if (c != '\n') {
        if (line.size() < kLineKept)
          line.push_back(static_cast<char>(c));
        continue;
      }
      label = beginLabel(line);
      if (label != CmsArmour::kNone)
        return lineStart;
      if (line.size() >= 13 && strncasecmp(line.c_str(), "content-type:", 13) == 0)
        return -1;
      line.clear();
      lineStart = at + 1;
    }
  }
}

}  // namespace

int cmsArmourToDer(GenericFile* in, MemFile& der, CmsArmour* label)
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
  CmsArmour found = CmsArmour::kNone;
  for (std::size_t i = 0; i < sizeof kLabels / sizeof kLabels[0] && found == CmsArmour::kNone; ++i) {
    const std::size_t n = std::strlen(kLabels[i]);
    if (got - at >= n && std::memcmp(head + at, kLabels[i], n) == 0)
      found = i == 0 ? CmsArmour::kCms : CmsArmour::kPkcs7;
  }
  std::int64_t from = p + static_cast<std::int64_t>(at);
  if (found == CmsArmour::kNone) {
    // Explanatory text before the envelope, as certificates and CRLs may
    // have it; never in front of an XML document or a PDF, which are told
    // by their first byte.
    if (at == got || !isTextByte(static_cast<unsigned char>(head[at])) || head[at] == '<' || head[at] == '%')
      return 0;
    int rc = 0;
    from = explainedArmourAt(in, p, found, rc);
    if (in->set_pos(p) != 0)
      return kReadInFile;
    if (rc != 0)
      return rc;
    if (from < 0)
      return 0;
  }
  const std::int64_t total = in->length();
  if (total < from)
    return kReadInFile;
  // The text is Base64 of the DER: a third larger, so the whole of it is
  // held while it is decoded.
  std::string text(static_cast<std::size_t>(total - from), '\0');
  got = 0;
  const bool read = in->set_pos(from) == 0 &&
                    (text.empty() || (in->read(text.size(), &text[0], &got) == 0 && got == text.size()));
  if (in->set_pos(p) != 0 || !read)
    return kReadInFile;
  // The first envelope is the one taken: it ends with the first END line,
  // and whatever follows that line (more text, another envelope) is no part
  // of it. The streaming decoder's rules hold within it: the END line names
  // the BEGIN line's label.
  const std::size_t endLine = text.find("\n-----END ");
  if (endLine != std::string::npos) {
    const std::size_t lineEnd = text.find('\n', endLine + 1);
    if (lineEnd != std::string::npos)
      text.resize(lineEnd + 1);
  }
  CmsArmourDecoder decoder;
  std::vector<unsigned char> bytes;
  if (decoder.feed(reinterpret_cast<const unsigned char*>(text.data()), text.size(), bytes) != 0 ||
      decoder.finish() != 0 || bytes.empty())
    return kBadFormat;
  der.free_mem();
  if (der.write(bytes.size(), bytes.data()) != 0 || der.set_pos(0) != 0)
    return kReadInFile;
  if (label != nullptr)
    *label = found;
  return 1;
}

int derToCmsArmour(MemFile& der, CmsArmour label, GenericFile* out)
{
  if (out == nullptr || label == CmsArmour::kNone)
    return 20;
  constexpr int kWrite = 62;
  const char* const header = label == CmsArmour::kCms ? "-----BEGIN CMS-----\r\n" : "-----BEGIN PKCS7-----\r\n";
  const char* const footer = label == CmsArmour::kCms ? "-----END CMS-----\r\n" : "-----END PKCS7-----\r\n";
  if (out->write(std::strlen(header), header) != 0 || der.set_pos(0) != 0)
    return kWrite;
  // A batch of whole lines at a time through the suite's envelope writer,
  // which joins the lines of one batch and gets the batch's last line end as
  // its footer: the text never has to be held whole.
  constexpr std::size_t kLines = 256;
  unsigned char bytes[48 * kLines];
  char text[66 * kLines + 3];
  for (;;) {
    std::uint64_t got = 0;
    if (der.read(sizeof bytes, bytes, &got) != 0 || got > sizeof bytes)
      return kWrite;
    if (got == 0)
      break;
    const int n = addB64Envelop(text, sizeof text, "", bytes, static_cast<int>(got), "\r\n");
    if (n < 0 || out->write(static_cast<std::uint64_t>(n), text) != 0)
      return kWrite;
  }
  return out->write(std::strlen(footer), footer) == 0 ? 0 : kWrite;
}

namespace {

// The longest BEGIN or END line taken, trailing white space included; the
// labels read are far shorter.
constexpr std::size_t kArmourLine = 80;
// The most white space held in front of the first byte.
constexpr std::size_t kArmourLead = 256;

bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string trimmedLine(const std::string& line)
{
  std::size_t end = line.size();
  while (end > 0 && isSpace(static_cast<unsigned char>(line[end - 1])))
    --end;
  return line.substr(0, end);
}

}  // namespace

int CmsArmourDecoder::endOfFooter()
{
  const std::string want =
      std::string("-----END ") + (label_ == CmsArmour::kCms ? "CMS" : "PKCS7") + "-----";
  if (trimmedLine(held_) != want)
    return fail();
  held_.clear();
  state_ = State::kDone;
  return 0;
}

int CmsArmourDecoder::feed(const unsigned char* p, std::size_t n, std::vector<unsigned char>& der)
{
  der.clear();
  if (n > 0 && p == nullptr)
    return fail();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = p[i];
    switch (state_) {
    case State::kFailed:
      return 89;
    case State::kProbe:
      if (isSpace(c) && held_.size() < kArmourLead) {
        held_.push_back(static_cast<char>(c));
        break;
      }
      if (c != '-') {
        // No envelope: what was held and all that follows is the input.
        state_ = State::kRaw;
        der.assign(held_.begin(), held_.end());
        held_.clear();
        der.insert(der.end(), p + i, p + n);
        return 0;
      }
      held_.assign(1, '-');
      state_ = State::kHeader;
      break;
    case State::kRaw:
      der.insert(der.end(), p + i, p + n);
      return 0;
    case State::kHeader:
      if (c != '\n') {
        if (held_.size() >= kArmourLine)
          return fail();
        held_.push_back(static_cast<char>(c));
        break;
      }
      {
        const std::string line = trimmedLine(held_);
        if (line == "-----BEGIN CMS-----")
          label_ = CmsArmour::kCms;
        else if (line == "-----BEGIN PKCS7-----")
          label_ = CmsArmour::kPkcs7;
        else
          return fail();
      }
      held_.clear();
      state_ = State::kBody;
      break;
    case State::kBody: {
      if (isSpace(c))
        break;
      if (c == '-') {
        if (quadFill_ != 0)
          return fail();
        held_.assign(1, '-');
        state_ = State::kFooter;
        break;
      }
      if (c == '=') {
        if (quadFill_ < 2)
          return fail();
        ++padding_;
        quad_[quadFill_++] = 0;
      } else {
        const int v = base64DigitValue(c);
        if (v < 0 || padding_ > 0 || ended_)
          return fail();
        quad_[quadFill_++] = static_cast<unsigned char>(v);
      }
      if (quadFill_ == 4) {
        const unsigned char bytes[3] = {static_cast<unsigned char>((quad_[0] << 2) | (quad_[1] >> 4)),
                                        static_cast<unsigned char>((quad_[1] << 4) | (quad_[2] >> 2)),
                                        static_cast<unsigned char>((quad_[2] << 6) | quad_[3])};
        der.insert(der.end(), bytes, bytes + (3 - padding_));
        ended_ = padding_ > 0;
        quadFill_ = 0;
        padding_ = 0;
      }
      break;
    }
    case State::kFooter:
      if (c == '\n') {
        if (endOfFooter() != 0)
          return 89;
        break;
      }
      if (held_.size() >= kArmourLine)
        return fail();
      held_.push_back(static_cast<char>(c));
      break;
    case State::kDone:
      if (!isSpace(c))
        return fail();
      break;
    }
  }
  return 0;
}

int CmsArmourDecoder::finish(std::vector<unsigned char>& rest)
{
  rest.clear();
  if (state_ == State::kProbe) {
    rest.assign(held_.begin(), held_.end());
    held_.clear();
    state_ = State::kRaw;
  }
  return finish();
}

int CmsArmourDecoder::finish()
{
  switch (state_) {
  case State::kProbe:
  case State::kRaw:
  case State::kDone:
    return 0;
  case State::kFooter:
    // An END line without a line break after it ends the input.
    return endOfFooter();
  default:
    return fail();
  }
}

CmsArmourScope::CmsArmourScope() = default;
CmsArmourScope::~CmsArmourScope() = default;

int CmsArmourScope::open(GenericFile*& in, GenericFile** out)
{
  std::unique_ptr<MemFile> der(new MemFile);
  CmsArmour label = CmsArmour::kNone;
  const int rc = cmsArmourToDer(in, *der, &label);
  if (rc != 1)
    return rc;
  label_ = label;
  der_ = std::move(der);
  in = der_.get();
  if (out != nullptr && *out != nullptr) {
    target_ = *out;
    result_.reset(new MemFile);
    *out = result_.get();
  }
  return 0;
}

int CmsArmourScope::finish(int coreResult)
{
  if (coreResult > 10 || target_ == nullptr)
    return coreResult;
  return derToCmsArmour(*result_, label_, target_) == 0 ? coreResult : 62;
}
