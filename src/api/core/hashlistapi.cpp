#include "src/api/messages/fileforms.h"
#include "src/api/core/hashlistapi.h"

#include <cctype>
#include <climits>
#include <memory>
#include <stdexcept>

#include "src/api/core/MrvApiException.h"
#include "src/api/core/callframe.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/netprefetch.h"
#include "src/api/cades/signatureverifier.h"
#include "src/pdf/pdfsigner.h"
#include "src/src/profiles/mrvprofile_int.h"

namespace {

constexpr int kListEnded = 206;  // EMRV_LIST_ENDED

// Cuts `text` into ';'-separated items: a ';' that ends the text starts no
// further item, two adjacent ones enclose an empty item.
class ItemReader {
public:
  explicit ItemReader(const std::string& text) : m_text(text) {}
  bool next(std::string& item)
  {
    if (m_pos >= m_text.size())
      return false;
    const std::size_t end = m_text.find(';', m_pos);
    const std::size_t stop = end == std::string::npos ? m_text.size() : end;
    item.assign(m_text, m_pos, stop - m_pos);
    m_pos = end == std::string::npos ? m_text.size() : end + 1;
    return true;
  }

private:
  const std::string& m_text;
  std::size_t m_pos = 0;
};

// Leading white space, one optional sign, then decimal digits up to the first
// other character; at least one digit and a value within a signed 32-bit
// integer.
int toInt32(const std::string& item)
{
  std::size_t i = 0;
  while (i < item.size() && std::isspace(static_cast<unsigned char>(item[i])))
    ++i;
  bool negative = false;
  if (i < item.size() && (item[i] == '+' || item[i] == '-'))
    negative = item[i++] == '-';
  const std::size_t first = i;
  long long v = 0;
  const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
  for (; i < item.size() && item[i] >= '0' && item[i] <= '9'; ++i) {
    v = v * 10 + (item[i] - '0');
    if (v > limit)
      throw std::invalid_argument("hash algorithm number out of range");
  }
  if (i == first)
    throw std::invalid_argument("hash algorithm number expected");
  return static_cast<int>(negative ? -v : v);
}

}  // namespace

void HashPairList::init(const std::string& keys, const std::string& values)
{
  m_pairs.clear();
  m_cursor = m_pairs.end();
  std::list<std::pair<HashAlgo, std::string>> pairs;
  ItemReader k(keys), v(values);
  std::string key, value;
  while (k.next(key) && v.next(value))
    pairs.emplace_back(static_cast<HashAlgo>(toInt32(key)), value);
  m_pairs.swap(pairs);
  m_cursor = m_pairs.begin();
}

void HashPairList::init(const std::list<std::pair<LvHashAlgo, std::string>>& pairs)
{
  std::list<std::pair<HashAlgo, std::string>> copy;
  for (const auto& p : pairs)
    copy.emplace_back(lvHashAlgo2hashAlgo(p.first), p.second);
  m_pairs.swap(copy);
  m_cursor = m_pairs.begin();
}

void HashPairList::init(const std::list<std::pair<HashAlgo, std::string>>& pairs)
{
  std::list<std::pair<HashAlgo, std::string>> copy(pairs);
  m_pairs.swap(copy);
  m_cursor = m_pairs.begin();
}

bool HashPairList::getNext(HashAlgo* algo, std::string& digest)
{
  if (algo == nullptr || m_cursor == m_pairs.end())
    return false;
  *algo = m_cursor->first;
  digest = m_cursor->second;
  ++m_cursor;
  return true;
}

void HashAlgoIterator::init(const std::list<LvHashAlgo>* algorithms)
{
  std::set<HashAlgo> set;
  if (algorithms != nullptr)
    for (LvHashAlgo a : *algorithms)
      set.insert(lvHashAlgo2hashAlgo(a));
  m_algorithms.swap(set);
  m_cursor = m_algorithms.begin();
}

bool HashAlgoIterator::getNext(HashAlgo* algo)
{
  if (algo == nullptr || m_cursor == m_algorithms.end())
    return false;
  *algo = *m_cursor++;
  return true;
}

int mrvCreateHashPairListAPI(const char* keys, const char* values, HashPairList** hashpairList)
{
  if (keys == nullptr || values == nullptr || hashpairList == nullptr)
    return mrvrc::kInvPar;
  // One mapping for every failure, a malformed number among them; no text is kept.
  try {
    std::unique_ptr<HashPairList> list(new HashPairList);
    list->init(std::string(keys), std::string(values));
    *hashpairList = list.release();
    return mrvrc::kOk;
  } catch (...) {
    return mrvrc::kUnknownException;
  }
}

int mrvGetNextHashAlgoAPI(HashAlgoIterator* hashAlgoIterator, HashAlgo* hashAlgo)
{
  // Another kind of live handle is no iterator either.
  if (mrvLiveAsInt<HashAlgoIterator>(hashAlgoIterator) == nullptr)
    return mrvrc::kInvPar;
  return hashAlgoIterator->getNext(hashAlgo) ? mrvrc::kOk : kListEnded;
}

int mrvVerifyCertAPI(MRVctx* mrvCtx, SignedCertificate* cert, CertInfo** certInfo)
{
  const int ctxRc = checkMRVctx(mrvCtx);
  if (ctxRc != 0)
    return ctxRc;
  if (cert == nullptr || certInfo == nullptr)
    return mrvrc::kInvPar;
  return mrvGuardBasic([&]() -> int {
    cache2Db(mrvCtx);
    resetApiCtx(mrvCtx);
    InfoFile::Level root(mrvCtx->report, "RaportOdbezpieczaniaWiadomości");
    std::unique_ptr<CertInfo> info(new CertInfo);
    try {
      SignatureVerifier verifier(mrvCtx);
      verifier.verifyCrtStatus(info.get(), cert, mrvCtx->verifyTime, mrvCtx->currentTime);
    } catch (const MrvApiException& e) {
      return e.getCode();
    }
    const int moved = mrvCtx->moveFromNetStoreToDB();
    if (moved > mrvrc::kWarning)
      return moved;
    *certInfo = info.release();
    return applyWarningRule(mrvCtx, mrvrc::kOk);
  });
}

int mrvHashAlgorithmsFromContentsAPI(MRVctx* mrvCtx, const char* contents, long contentsLen,
                                     HashAlgoIterator** iterator)
{
  const int ctxRc = checkMRVctx(mrvCtx);
  if (ctxRc != 0)
    return ctxRc;
  if (contents == nullptr || iterator == nullptr || contentsLen <= 0)
    return mrvrc::kInvPar;
  return mrvGuardBasic([&]() -> int {
    resetApiCtx(mrvCtx);
    InfoFile::Level root(mrvCtx->report, "RaportZabezpieczaniaWiadomości");
    reportFormProfile(mrvCtx);
    mrvCtx->warnings = 0;
    PdfSigner signer(mrvCtx);
    *iterator = new HashAlgoIterator;
    const int rc = signer.getHashAlgorithmsFromContents(contents, contentsLen, *iterator);
    if (rc > mrvrc::kWarning)
      return rc;
    return applyWarningRule(mrvCtx, mrvrc::kOk);
  });
}
