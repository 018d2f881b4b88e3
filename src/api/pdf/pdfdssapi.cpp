/*
 * Fills an OCSPPdfDssMap for one PDF signature and hands its contents out piece by piece.
 * mrvGetLongForSigFromPdfAPI builds the map; the accessors then look it up by key, and the key
 * list tells a caller which keys exist. Text results come as new char buffers with a separate
 * length and no terminating zero. Certificates go through an iterator that holds its own copies
 * and gives them away one at a time, so its position also marks who owns what.
 */
#include "src/api/pdf/pdfdssapi.h"

#include <cstring>

#include "src/api/core/base64api.h"
#include "src/api/core/callframe.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/messages/fileforms.h"
#include "src/api/core/hashlistapi.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/profileapi_int.h"
#include "src/pdf/pdfsigner.h"

namespace {

constexpr int kInvPar = 20;

// A new buffer of exactly the text's length (allocated even when empty).
void handOut(const std::string& text, char** out, long* length)
{
  *out = new char[text.size() > 0 ? text.size() : 1];
  if (!text.empty())
    std::memcpy(*out, text.data(), text.size());
  *length = static_cast<long>(text.size());
}

// Shared body of the CRL and OCSP accessors; `crls` picks the list. When the list gives no text,
// only the length is set to 0 and *outText stays as the caller left it, so the length must be read
// before the pointer.
int listForKey(const OCSPPdfDssMap* map, const char* key, long keyLength, char** outText, long* outLength,
               bool crls)
{
  if (map == nullptr || key == nullptr || outText == nullptr || outLength == nullptr || keyLength <= 0)
    return kInvPar;
  return mrvGuardBasic([&]() -> int {
    const std::string k(key, static_cast<std::size_t>(keyLength));
    const std::string text = listToStringOfHex(crls ? map->getCrls(k) : map->getOCSP(k));
    *outLength = 0;
    if (!text.empty())
      handOut(text, outText, outLength);
    return 0;
  });
}

}  // namespace

// Entries below m_next already belong to callers and must not be deleted here. With five
// certificates and two taken, indexes 2 to 4 are freed.
MrvCertificatesIterator::~MrvCertificatesIterator()
{
  for (std::size_t i = static_cast<std::size_t>(m_next); i < m_certificates.size(); ++i)
    delete m_certificates[i];
}

void MrvCertificatesIterator::init(const std::vector<std::shared_ptr<SignedCertificate>>& certificates)
{
  // A second init first frees what was not handed out, by the same rule as the destructor;
  // clearing the vector alone would leak those raw pointers.
  for (std::size_t i = static_cast<std::size_t>(m_next); i < m_certificates.size(); ++i)
    delete m_certificates[i];
  m_certificates.clear();
  m_next = 0;
  // Each certificate is copied, so the ones handed out stay valid after the map is gone. Null
  // entries are skipped, which lets getNext use null purely as its end mark.
  for (const auto& c : certificates)
    if (c)
      m_certificates.push_back(new SignedCertificate(*c));
}

SignedCertificate* MrvCertificatesIterator::getNext()
{
  if (static_cast<std::size_t>(m_next) >= m_certificates.size())
    return nullptr;
  return m_certificates[static_cast<std::size_t>(m_next++)];
}

std::string listToStringOfHex(const std::list<std::string>& values)
{
  std::string out;
  // A flag rather than out.empty() decides the separator: if the first value encodes to nothing,
  // the second must still be preceded by ";" to keep its position.
  bool first = true;
  for (const std::string& v : values) {
    char* text = nullptr;
    long length = 0;
    if (mrvBase64EncodeMem(v.data(), static_cast<long>(v.size()), &text, &length, 0) != 0)
      throw ZirizException("Assertion base64 != NULL failed in src/api/pdfdssapi");
    if (!first)
      out += ";";
    first = false;
    if (text != nullptr) {
      out.append(text, static_cast<std::size_t>(length));
      mrvDeleteBuffer(text, length);
    }
  }
  return out;
}

int mrvGetLongForSigFromPdfAPI(MRVctx* ctx, const char* contents, long contentsLen, const HashPairList* hashPairList,
                               const CertificateList* crtList, OCSPPdfDssMap** pdfDssMapOut)
{
  const int checked = checkMRVctx(ctx);
  if (checked != 0)
    return checked;
  if (contents == nullptr || contentsLen == 0 || hashPairList == nullptr || pdfDssMapOut == nullptr)
    return kInvPar;
  ctx->reportMem.free_mem();
  const int rc = mrvGuardBasic([&]() -> int {
    InfoFile::Level root(ctx->report, kRootProcess);
    reportFormProfile(ctx);
    // Cleared so that the closing test of the warnings speaks for this call alone.
    ctx->warnings = 0;
    // The map stays owned here until the engine has succeeded; on a failure it is freed and
    // *pdfDssMapOut is not written.
    std::unique_ptr<OCSPPdfDssMap> map(new OCSPPdfDssMap());
    PdfSigner signer(ctx);
    int r;
    // PDF exceptions become result codes here, inside the guard, and then pass the same threshold
    // as an ordinary result.
    try {
      r = signer.getLongForContents(contents, contentsLen, hashPairList, crtList, map.get());
    } catch (const PdfFmtException& e) {
      r = pdfExceptionCode(e);
    } catch (const PdfIoException& e) {
      r = pdfExceptionCode(e);
    }
    // Codes up to 10 count as success, with or without warnings, and hand the map out. The code
    // returned after that comes from ctx->warnings, not from r.
    if (r > 10)
      return r;
    *pdfDssMapOut = map.release();
    return ctx->warnings != 0 ? 10 : 0;
  });
  return rc;
}

int mrvGetAllKeysFromDSSAPI(const OCSPPdfDssMap* map, char** outText, long* outLength)
{
  if (map == nullptr || outText == nullptr || outLength == nullptr)
    return kInvPar;
  return mrvGuardBasic([&]() -> int {
    std::string text;
    for (const std::string& k : map->getKeys())
      text += (text.empty() ? "" : ";") + k;
    *outLength = 0;
    if (!text.empty())
      handOut(text, outText, outLength);
    return 0;
  });
}

// Unlike the list accessors, this one hands out a buffer even for an empty text: length 0 with a
// one-byte allocation that the caller still has to release.
int mrvGetTimeFromDSSForKeyAPI(const OCSPPdfDssMap* map, const char* key, long keyLength, char** outText,
                               long* outLength)
{
  if (map == nullptr || key == nullptr || outText == nullptr || outLength == nullptr || keyLength <= 0)
    return kInvPar;
  return mrvGuardBasic([&]() -> int {
    handOut(map->getTu(std::string(key, static_cast<std::size_t>(keyLength))), outText, outLength);
    return 0;
  });
}

int mrvGetCRLsFromDSSForKeyAPI(const OCSPPdfDssMap* map, const char* key, long keyLength, char** outText,
                               long* outLength)
{
  return listForKey(map, key, keyLength, outText, outLength, true);
}

int mrvGetOCSPsFromDSSForKeyAPI(const OCSPPdfDssMap* map, const char* key, long keyLength, char** outText,
                                long* outLength)
{
  return listForKey(map, key, keyLength, outText, outLength, false);
}

// A key length of 0 is accepted here and looks up the empty key, whereas the text accessors refuse
// it.
int mrvGetCertificatesFromDSSForKeyAPI(const OCSPPdfDssMap* map, const char* key, long keyLength, long* outCount,
                                       MrvCertificatesIterator** outIterator)
{
  // Every output is needed: a null count or iterator is refused as well.
  if (map == nullptr || key == nullptr || keyLength < 0 || outCount == nullptr || outIterator == nullptr)
    return kInvPar;
  return mrvGuardBasic([&]() -> int {
    const auto certificates = map->getCertificates(std::string(key, static_cast<std::size_t>(keyLength)));
    std::unique_ptr<MrvCertificatesIterator> it(new MrvCertificatesIterator());
    it->init(certificates);
    *outCount = static_cast<long>(certificates.size());
    *outIterator = it.release();
    return 0;
  });
}

// The end of the iteration is reported as 141, the same code as for a null output pointer, and
// *outCertificate is then left untouched. A certificate that is handed out is the caller's to
// release.
int mrvGetNextCertificateAPI(MrvCertificatesIterator* iterator, SignedCertificate** outCertificate)
{
  if (iterator == nullptr)
    return kInvPar;
  if (outCertificate == nullptr)
    return 141;
  SignedCertificate* c = iterator->getNext();
  if (c == nullptr)
    return 141;
  *outCertificate = c;
  return mrvHandOutInt(0, outCertificate);
}
