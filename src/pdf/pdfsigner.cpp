#include "pdfsigner.h"

#include <cctype>
#include <list>
#include <memory>
#include <string>

#include "MemFile.h"
#include "src/api/messages/cmssigapi_int.h"
#include "src/api/core/hashlistapi.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvctx.h"
#include "src/api/messages/msgctxapi_int.h"
#include "src/api/cms/smimectx.h"

namespace {

constexpr int kBadFormat = 89;

int hexValue(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// The octets of the hexadecimal text; white space between digits is skipped,
// an odd digit count reads as if a final 0 followed (as PDF strings do).
bool decodeHex(const char* text, long len, std::string& out)
{
  out.clear();
  out.reserve(static_cast<std::size_t>(len / 2));
  int high = -1;
  for (long i = 0; i < len; ++i) {
    const char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c)))
      continue;
    const int v = hexValue(c);
    if (v < 0)
      return false;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<char>(high << 4 | v));
      high = -1;
    }
  }
  if (high >= 0)
    out.push_back(static_cast<char>(high << 4));
  return true;
}

// The length of the DER SEQUENCE at the start of `der` (header included), 0
// when there is none or it runs past the end: the padding after the signature
// is not part of it.
std::size_t sequenceLength(const std::string& der)
{
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  const std::size_t n = der.size();
  if (n < 2 || p[0] != 0x30)
    return 0;
  std::size_t length = p[1];
  std::size_t header = 2;
  if (length & 0x80) {
    const std::size_t count = length & 0x7F;
    if (count == 0 || count > 4 || n < 2 + count)
      return 0;
    length = 0;
    for (std::size_t i = 0; i < count; ++i)
      length = length << 8 | p[2 + i];
    header += count;
  }
  return length > n - header ? 0 : header + length;
}

}  // namespace

int PdfSigner::getHashAlgorithmsFromContents(const char* contents, long len, HashAlgoIterator* iterator)
{
  if (contents == nullptr || len <= 0 || iterator == nullptr)
    return mrvrc::kInvPar;
  std::string der;
  if (!decodeHex(contents, len, der))
    return kBadFormat;
  const std::size_t used = sequenceLength(der);
  if (used == 0)
    return kBadFormat;
  der.resize(used);

  SMIMEctx* raw = nullptr;
  int rc = mrvCreateMsgCtxInt(&raw, ctx);
  if (rc > mrvrc::kWarning)
    return rc;
  std::unique_ptr<SMIMEctx> msgCtx(raw);
  MemFile in(reinterpret_cast<unsigned char*>(&der[0]), static_cast<long>(der.size()), 0);
  rc = mrvSetDigestAlgoFromMsgSignatureGF(msgCtx.get(), &in);
  std::list<LvHashAlgo> algorithms;
  const MessageDigestCtxList& list = msgCtx->getSignEnvMsgCtx()->digests;
  for (std::size_t i = 0; i < list.size(); ++i)
    algorithms.push_back(list.getHashAlgo(static_cast<int>(i)));
  iterator->init(&algorithms);
  return rc;
}
