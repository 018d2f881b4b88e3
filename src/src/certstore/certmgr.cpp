#include "src/src/certstore/certmgr.h"
#include "src/src/certstore/dsainherit.h"
#include "src/src/tsl/tslmanager.h"

#include <cstring>

#include "Dud.h"
#include "Logger.h"
#include "ZirizException.h"
#include "asnoids.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/crtapi_int.h"  // the logged mrvIsCAAutoCert
#include "src/api/cades/sigvalues.h"

std::vector<SignedCertificateWithDesc> CertificateManager::staticSystemCertList;
std::mutex CertificateManager::systemCertsMutex;
bool CertificateManager::systemCertsDownloaded = false;
std::atomic<long> CertificateManager::s_signatureChecks{0};
std::atomic<long> CertificateManager::s_systemCertLoads{0};

namespace {

const char* const kModule = "certmgr";

[[noreturn]] void internalError(const char* condition, int line)
{
  throw ZirizException(std::string("Assertion ") + condition + " failed in " + kModule, line);
}

InfoFile::Tag tagOf(const char* caption, int msgClass)
{
  InfoFile::Tag t(caption);
  t.msgClass = msgClass;
  return t;
}

// The key-usage bit a certificate issuer must assert.
const long kKeyCertSignBit = 5;

// A keyUsage present must assert keyCertSign for the certificate to issue
// certificates; an unreadable keyUsage does not.
bool mayIssueCertificates(const SignedCertificate& ca)
{
  const Extension* ext = ca.tbsCertificate.extensions.inner.findExtension(OID_KEY_USAGE);
  if (ext == nullptr)
    return true;
  ASNbitstr bits;
  if (bits.readFromOctStr(&ext->extnValue, 0) <= 0)
    return false;
  return bits.getBitCount() > kKeyCertSignBit && bits[kKeyCertSignBit] != 0;
}

bool sameIssuerAndSerial(const SignedCertificate& a, const SignedCertificate& b)
{
  // The serial numbers first: they tell most certificates apart at once.
  return a.tbsCertificate.serialNumber == b.tbsCertificate.serialNumber &&
         a.tbsCertificate.issuer == b.tbsCertificate.issuer;
}

std::string subjectText(const SignedCertificate& c)
{
  return c.tbsCertificate.subject.toString(DistinguishedName::RFC2253_FLAGS);
}

// A DSA key whose certificate carries no domain parameters: it takes those
// of the key that certified it.
bool lacksDsaParameters(const SignedCertificate& c)
{
  return dsainherit::lacksParameters(c.tbsCertificate.subjectPublicKeyInfo);
}

// Gives each DSA key without parameters in a built path those of the item
// above it (which may have inherited them in turn): the item gets a copy of
// its certificate that carries them. False when an item has nothing to
// inherit from (the top of the path, or a key above that is not DSA).
bool inheritDsaParameters(CertificatePath& path)
{
  for (int i = path.GetCount() - 1; i >= 0; --i) {
    if (!lacksDsaParameters(path.at(i)->certificate))
      continue;
    if (i + 1 >= path.GetCount())
      return false;
    auto copy = dsainherit::withIssuerParameters(std::make_shared<SignedCertificate>(path.at(i)->certificate),
                                                 path.at(i + 1)->certificate);
    if (!copy)
      return false;
    path.items[static_cast<std::size_t>(i)] = std::make_unique<CertificateItem>(copy);
  }
  return true;
}

}  // namespace

template <class T>
int findExtension(const ASNsequenceList<Extension>& extensions, const ASNobjectId& oid, T& out)
{
  const Extension* ext = Extension::findExtension(extensions, oid);
  if (ext == nullptr)
    return -1;
  const long r = out.readFromOctStr(&ext->extnValue, 0);
  if (r > 0)
    return 1;
  return r == -2 ? 0 : -2;
}

template int findExtension<AuthorityKeyIdentifier>(const ASNsequenceList<Extension>&, const ASNobjectId&,
                                                   AuthorityKeyIdentifier&);
template int findExtension<ASNsequenceList<AccessDescription>>(const ASNsequenceList<Extension>&,
                                                               const ASNobjectId&,
                                                               ASNsequenceList<AccessDescription>&);

// ------------------------------------------------------------------ lifecycle

void CertificateManager::init(MRVctx* ctx)
{
  m_ctx = ctx;
  m_crtDb.init(ctx);
  clean();
}

void CertificateManager::clone(MRVctx* ctx)
{
  m_ctx = ctx;
  m_crtDb.init(ctx);
  clean();
}

void CertificateManager::clean()
{
  m_tmpCount = 0;
  m_extraCount = 0;
  if (m_ctx != nullptr)
    m_extraStores[m_extraCount++] = &m_ctx->netStore;
}

void CertificateManager::addTmpStore(CertificateStore* store)
{
  ZIRIZ_ASSERT(m_tmpCount < kMaxStores);
  m_tmpStores[m_tmpCount++] = store;
}

void CertificateManager::addExtraStore(CertificateStore* store)
{
  if (store == nullptr || m_extraCount >= kMaxStores)
    return;
  for (int i = 0; i < m_extraCount; ++i)
    if (m_extraStores[i] == store)
      return;
  m_extraStores[m_extraCount++] = store;
}

void CertificateManager::removeTmpStore(CertificateStore* store)
{
  for (int i = m_tmpCount - 1; i >= 0; --i) {
    if (m_tmpStores[i] != store)
      continue;
    for (int j = i; j + 1 < m_tmpCount; ++j)
      m_tmpStores[j] = m_tmpStores[j + 1];
    --m_tmpCount;
    return;
  }
}

bool CertificateManager::rebuild(long unused, int* removed, int* kept)
{
  return m_crtDb.rebuild(unused, removed, kept) == 1;
}

int CertificateManager::insert(SignedCertificate& cert)
{
  const int r = m_crtDb.insert(cert);
  switch (r) {
  case 1: return CM_OK;
  case 5: return CM_ALREADY_STORED;
  case 0: return CM_DB_ERROR;
  default: internalError("0", __LINE__);
  }
}

bool CertificateManager::optionSet(int id) const
{
  return m_ctx != nullptr && m_ctx->cfgManager.getIntOpt(id) != 0;
}

bool CertificateManager::logs(int level)
{
  const Logger& l = Logger::get();
  const int severity = level == 0 ? ILogger::Debug : level == 1 ? ILogger::Info : level == 2 ? ILogger::Warning
                                                                                             : ILogger::Error;
  return l.enabled && l.level >= severity;
}

void CertificateManager::log(int level, const char* text) const
{
  // Literal lines: no string is built for a line the logger would drop.
  if (logs(level))
    log(level, std::string(text));
}

void CertificateManager::log(int level, const std::string& text) const
{
  if (!logs(level))
    return;
  Logger& l = Logger::get();
  switch (level) {
  case 0: l.debug(text.c_str(), kModule); break;
  case 1: l.info(text.c_str(), kModule); break;
  case 2: l.warning(text.c_str(), kModule); break;
  default: l.error(text.c_str(), kModule); break;
  }
}

// ------------------------------------------------------------------ lookups

int CertificateManager::findInStores(CertificateStore* const* stores, int count,
                                     ASNsequenceList<SignedCertificate>& out,
                                     int (*ask)(CertificateStore&, ASNsequenceList<SignedCertificate>&, const void*),
                                     const void* arg)
{
  for (int i = 0; i < count; ++i) {
    const int r = ask(*stores[i], out, arg);
    if (r != 0 && r != 14)
      return r;
  }
  return 0;
}

namespace {

struct SubjectArgs {
  const DistinguishedName* subject;
  int usage;
};
struct EmailArgs {
  const char* email;
  int usage;
};
struct KeyIdArgs {
  const DistinguishedName* subject;
  const ASNoctstr* keyId;
  int usage;
};

int askSubject(CertificateStore& s, ASNsequenceList<SignedCertificate>& out, const void* a)
{
  const auto* p = static_cast<const SubjectArgs*>(a);
  return static_cast<int>(s.find(out, *p->subject, p->usage));
}
int askEmail(CertificateStore& s, ASNsequenceList<SignedCertificate>& out, const void* a)
{
  const auto* p = static_cast<const EmailArgs*>(a);
  return static_cast<int>(s.find(out, p->email, p->usage));
}
int askKeyId(CertificateStore& s, ASNsequenceList<SignedCertificate>& out, const void* a)
{
  const auto* p = static_cast<const KeyIdArgs*>(a);
  return static_cast<int>(s.find(out, *p->subject, *p->keyId, p->usage));
}

}  // namespace

#define CM_LIST_LOOKUP(ASK, ARGS, DBCALL)                                      \
  do {                                                                         \
    int r = findInStores(m_tmpStores, m_tmpCount, out, ASK, &ARGS);            \
    if (r != 0)                                                                \
      return r;                                                                \
    if (!tmpOnly) {                                                            \
      const int d = DBCALL;                                                    \
      if (d == 0)                                                              \
        return CM_DB_ERROR;                                                    \
      if (d != 1 && d != 3)                                                    \
        internalError("0", __LINE__);                                          \
      r = findInStores(m_extraStores, m_extraCount, out, ASK, &ARGS);          \
      if (r != 0)                                                              \
        return r;                                                              \
    }                                                                          \
  } while (0)

int CertificateManager::find(ASNsequenceList<SignedCertificate>& out, const char* email, int usage, bool tmpOnly)
{
  EmailArgs a{email, usage};
  CM_LIST_LOOKUP(askEmail, a, m_crtDb.find(out, nullptr, email, usage));
  return out.GetCount() > 0 ? CM_OK : CM_NOT_FOUND;
}

int CertificateManager::find(ASNsequenceList<SignedCertificate>& out, const DistinguishedName& subject,
                             DistinguishedName* issuer, int usage, bool tmpOnly)
{
  SubjectArgs a{&subject, usage};
  CM_LIST_LOOKUP(askSubject, a, m_crtDb.find(out, nullptr, subject, usage));
  if (issuer != nullptr) {
    for (__ListPosition* p = out.GetHeadPosition(); p != nullptr;) {
      __ListPosition* here = p;
      SignedCertificate* c = out.GetNext(p);
      if (!(c->tbsCertificate.issuer == *issuer)) {
        out.RemoveAt(here);
        delete c;
      }
    }
  }
  return out.GetCount() > 0 ? CM_OK : CM_NOT_FOUND;
}

int CertificateManager::find(ASNsequenceList<SignedCertificate>& out, const DistinguishedName& subject,
                             const ASNoctstr& keyId, int usage, bool tmpOnly)
{
  KeyIdArgs a{&subject, &keyId, usage};
  CM_LIST_LOOKUP(askKeyId, a, m_crtDb.find(out, nullptr, subject, keyId, usage));
  return out.GetCount() > 0 ? CM_OK : CM_NOT_FOUND;
}

#undef CM_LIST_LOOKUP

int CertificateManager::find(SignedCertificate& out, const DistinguishedName& issuer, const ASNinteger& serial,
                             bool tmpOnly)
{
  for (int i = 0; i < m_tmpCount; ++i) {
    const int r = static_cast<int>(m_tmpStores[i]->find(out, issuer, serial));
    if (r != 14)
      return r;
  }
  if (tmpOnly)
    return CM_NOT_FOUND;
  for (int i = 0; i < m_extraCount; ++i) {
    const int r = static_cast<int>(m_extraStores[i]->find(out, issuer, serial));
    if (r != 14)
      return r;
  }
  const int d = m_crtDb.find(out, nullptr, issuer, serial);
  if (d == 1)
    return CM_OK;
  if (d == 3)
    return CM_NOT_FOUND;
  return CM_DB_ERROR;
}

namespace {

// Moves every certificate of `list` to the end of `out` as handles.
void takeAll(ASNsequenceList<SignedCertificate>& list, std::vector<std::shared_ptr<SignedCertificate>>& out)
{
  while (list.GetCount() > 0) {
    std::unique_ptr<SignedCertificate> c(static_cast<SignedCertificate*>(list.RemoveHead()));
    out.push_back(std::shared_ptr<SignedCertificate>(std::move(c)));
  }
}

int findSharedInStores(CertificateStore* const* stores, int count,
                       std::vector<std::shared_ptr<SignedCertificate>>& out, const DistinguishedName& subject)
{
  for (int i = 0; i < count; ++i) {
    const int r = static_cast<int>(stores[i]->findShared(out, subject, 0));
    if (r != 0 && r != 14)
      return r;
  }
  return 0;
}

}  // namespace

int CertificateManager::findShared(std::vector<std::shared_ptr<SignedCertificate>>& out,
                                   const DistinguishedName& subject, bool tmpOnly)
{
  const std::size_t before = out.size();
  int r = findSharedInStores(m_tmpStores, m_tmpCount, out, subject);
  if (r != 0)
    return r;
  if (!tmpOnly) {
    ASNsequenceList<SignedCertificate> fromDb;
    const int d = m_crtDb.find(fromDb, nullptr, subject, 0);
    if (d == 0)
      return CM_DB_ERROR;
    if (d != 1 && d != 3)
      internalError("0", __LINE__);
    takeAll(fromDb, out);
    r = findSharedInStores(m_extraStores, m_extraCount, out, subject);
    if (r != 0)
      return r;
  }
  return out.size() > before ? CM_OK : CM_NOT_FOUND;
}

int CertificateManager::findCaCerts(ASNsequenceList<SignedCertificate>& out)
{
  const int d = m_crtDb.findCaCerts(out);
  switch (d) {
  case 1: return CM_OK;
  case 3: return CM_NOT_FOUND;
  case 0: return CM_DB_ERROR;
  default: internalError("0", __LINE__);
  }
}

// ------------------------------------------------------------------ issuer tests

bool CertificateManager::isPointedBy(const SignedCertificate* ca, const AuthorityKeyIdentifier* aki)
{
  if (ca == nullptr)
    internalError("crt != NULL", __LINE__);
  if (aki == nullptr)
    internalError("authKeyId != NULL", __LINE__);
  if (aki->issuerAndSerialPresent && aki->authorityCertSerialNumber == ca->tbsCertificate.serialNumber) {
    for (__ListPosition* p = aki->authorityCertIssuer.GetHeadPosition(); p != nullptr;) {
      const GeneralName* g = aki->authorityCertIssuer.GetNext(p);
      if (g->getChosenType() == GeneralName::directoryName && g->directory.inner.dn.matches(ca->tbsCertificate.issuer))
        return true;
    }
  }
  if (!aki->keyIdentifierPresent)
    return false;
  const Extension* ext = ca->tbsCertificate.extensions.inner.findExtension(OID_SUBJECT_KEY_IDENTIFIER);
  if (ext != nullptr) {
    ASNoctstr ski;
    if (ski.readFromOctStr(&ext->extnValue, 0) > 0)
      return ski.getContentsLength() == aki->keyIdentifier.getContentsLength() &&
             std::memcmp(ski.getMemory(), aki->keyIdentifier.getMemory(),
                         static_cast<std::size_t>(ski.getContentsLength())) == 0;
  }
  const long len = aki->keyIdentifier.getContentsLength();
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(aki->keyIdentifier.getMemory());
  if (len == 20) {
    unsigned char h[20];
    return ca->tbsCertificate.subjectPublicKeyInfo.computeKeyIdentifierSha1Hash(h) && std::memcmp(h, bytes, 20) == 0;
  }
  if (len == 8 && (bytes[0] >> 4) == 4) {
    unsigned char h[8];
    return ca->tbsCertificate.subjectPublicKeyInfo.computeKeyIdentifierSha1Hash64(h) && std::memcmp(h, bytes, 8) == 0;
  }
  return false;
}

int CertificateManager::checkSignature(const SignedCertificate& issuer, const SignedCertificate& crt)
{
  ++s_signatureChecks;
  const int r = crt.verify(const_cast<SignedCertificate&>(issuer));
  // An unreadable signature value is a failed check, never a success.
  return r == 0 ? -1 : r;
}

int CertificateManager::checkSignatureOnce(const SignedCertificate& issuer, const SignedCertificate& crt)
{
  std::vector<char> signedDer;
  std::vector<char> keyDer;
  if (crt.writeToVector(signedDer) <= 0 || issuer.tbsCertificate.subjectPublicKeyInfo.writeToVector(keyDer) <= 0)
    return checkSignature(issuer, crt);
  std::string key(signedDer.begin(), signedDer.end());
  key.append(keyDer.begin(), keyDer.end());
  const auto it = m_signatureMemo.find(key);
  if (it != m_signatureMemo.end())
    return it->second;
  const int r = checkSignature(issuer, crt);
  remember(std::move(key), r);
  return r;
}

void CertificateManager::remember(std::string key, int result)
{
  // Verifications without a search in between keep adding: the memo is
  // bounded.
  if (m_signatureMemo.size() >= kMaxRemembered)
    m_signatureMemo.clear();
  m_signatureMemo.emplace(std::move(key), result);
}

int CertificateManager::rememberedCheck(std::string key, const std::function<int()>& check)
{
  if (outermost())
    return check();
  const auto it = m_signatureMemo.find(key);
  if (it != m_signatureMemo.end())
    return it->second;
  const int r = check();
  remember(std::move(key), r);
  return r;
}

bool CertificateManager::isCertVerifiedBy(const SignedCertificate& ca, const SignedCertificate& crt)
{
  if (!crt.tbsCertificate.issuer.matches(ca.tbsCertificate.subject))
    return false;
  AuthorityKeyIdentifier aki;
  if (findExtension(crt.tbsCertificate.extensions.inner, OID_AUTHORITY_KEY_IDENTIFIER, aki) == 1 &&
      !isPointedBy(&ca, &aki))
    return false;
  return checkSignature(ca, crt) == 1;
}

const SignedCertificate* CertificateManager::findIssuerInList(const SignedCertificate& crt,
                                                              const std::vector<SignedCertificateWithDesc>& list)
{
  for (const SignedCertificateWithDesc& d : list)
    if (d.cert != nullptr && isCertVerifiedBy(*d.cert, crt))
      return d.cert.get();
  return nullptr;
}

const SignedCertificate* CertificateManager::findIssuerInList(const SignedCertificate& crt,
                                                              const ASNsequenceList<SignedCertificate>& list)
{
  for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;) {
    const SignedCertificate* c = list.GetNext(p);
    if (isCertVerifiedBy(*c, crt))
      return c;
  }
  return nullptr;
}

int CertificateManager::findIssuer(const SignedCertificate& crt, SignedCertificate& out)
{
  if (const SignedCertificate* c = findIssuerInList(crt, m_ctx->keyManager.certsWithDesc)) {
    out = *c;
    return CM_OK;
  }
  {
    ASNsequenceList<SignedCertificate> cas;
    if (findCaCerts(cas) == CM_OK)
      if (const SignedCertificate* c = findIssuerInList(crt, cas)) {
        out = *c;
        return CM_OK;
      }
  }
  ASNsequenceList<SignedCertificate> net;
  if (m_ctx->netManager.queryForCertificates(crt.tbsCertificate.issuer, crt.tbsCertificate.issuer, net, 0) != 0)
    return CM_NOT_FOUND;
  if (const SignedCertificate* c = findIssuerInList(crt, net)) {
    out = *c;
    return CM_OK;
  }
  return CM_NOT_FOUND;
}

int CertificateManager::isVerifiedByRootCrt(const SignedCertificate& root, const SignedCertificate& crt,
                                            AuthorityKeyIdentifier* aki)
{
  if (!crt.tbsCertificate.issuer.matches(root.tbsCertificate.subject))
    return -3;
  if (aki != nullptr && !isPointedBy(&root, aki))
    return -3;
  return checkSignature(root, crt);
}

int CertificateManager::isVerifiedByRootCrt(CertificatePath& path, const SignedCertificate& root,
                                            const SignedCertificate& crt, AuthorityKeyIdentifier* aki)
{
  if (!crt.tbsCertificate.issuer.matches(root.tbsCertificate.subject) || (aki != nullptr && !isPointedBy(&root, aki)))
    return -3;
  const int r = checkSignatureOnce(root, crt);
  if (r == 1)
    addRootCertificateToPath(path, root);
  return r;
}

int CertificateManager::isVerifiedByRootCrt(CertificatePath& path, const std::shared_ptr<SignedCertificate>& root,
                                            const SignedCertificate& crt, AuthorityKeyIdentifier* aki)
{
  ZIRIZ_ASSERT(root != nullptr);
  if (!crt.tbsCertificate.issuer.matches(root->tbsCertificate.subject) || (aki != nullptr && !isPointedBy(root.get(), aki)))
    return -3;
  const int r = checkSignatureOnce(*root, crt);
  if (r == 1)
    addRootCertificateToPath(path, root);
  return r;
}

int CertificateManager::isVerifiedByRoot(CertificatePath& path, const std::vector<SignedCertificateWithDesc>& roots,
                                         const SignedCertificate& crt, AuthorityKeyIdentifier* aki)
{
  for (const SignedCertificateWithDesc& d : roots) {
    if (d.cert == nullptr)
      continue;
    const int r = isVerifiedByRootCrt(path, d.cert, crt, aki);
    if (r != -3)
      return r;
  }
  return -3;
}

void CertificateManager::addRootCertificateToPath(CertificatePath& path, const SignedCertificate& root)
{
  addRootCertificateToPath(path, std::make_shared<SignedCertificate>(root));
}

void CertificateManager::addRootCertificateToPath(CertificatePath& path, const std::shared_ptr<SignedCertificate>& root)
{
  ZIRIZ_ASSERT(root != nullptr);
  const CertificateItem* item = path.add(new CertificateItem(root));
  if (m_ctx != nullptr) {
    InfoFile::Level level(m_ctx->report, "Certyfikat został zweryfikowany przez punkt zaufania");
    m_ctx->report << item->certificate;
  }
}

const std::vector<SignedCertificateWithDesc>& CertificateManager::systemCertificates()
{
  std::lock_guard<std::mutex> guard(systemCertsMutex);
  if (!systemCertsDownloaded) {
    Logger::get().info("Downloading system certificates", kModule);
    ++s_systemCertLoads;
    staticSystemCertList.clear();
    for (const DerObject& der : getSystemCertificates()) {
      auto c = std::make_shared<SignedCertificate>();
      const std::vector<char> v(der.begin(), der.end());
      if (v.empty() || c->readFromVector(v, 0) != static_cast<long>(v.size()))
        continue;
      staticSystemCertList.push_back(SignedCertificateWithDesc{c, KeyManager::KML_ROOTS_STORE});
    }
    // The flag and the list are written and read under the mutex only,
    // which orders them for every caller.
    systemCertsDownloaded = true;
  }
  return staticSystemCertList;
}

// ------------------------------------------------------------------ path building

namespace {

// Maps an anchor check to the building result: 0 built, 1 out of memory, 10
// failed, -1 go on.
int anchorOutcome(int r)
{
  if (r == 1)
    return 0;
  if (r == 0)
    return 1;
  if (r == -4 || r == -2 || r == -1)
    return 10;
  return -1;
}

}  // namespace

int CertificateManager::buildPath(CertificatePath& path, CertificateItem* item,
                                  TypedPointerList<SignedCertificate>& onBranch,
                                  ASNsequenceList<SignedCertificate>& rejected, PATH_TYPE type, bool tmpOnly,
                                  const SignatureCrtRefs* refs, bool includeSystemCertificates)
{
  path.add(item);
  const SignedCertificate& c = item->certificate;
  if (logs(0))
    log(0, std::string("Run CertificateManager::buildPath (includeSystemCertificates=") +
               (includeSystemCertificates ? "true" : "false") + ")\ncert.subject: " + subjectText(c) +
               "\nPathType: " + std::to_string(static_cast<int>(type)));
  // Mathematics only: the path is the certificate alone. A DSA key without
  // domain parameters still needs those of its issuers to verify with.
  if (optionSet(37)) {
    if (lacksDsaParameters(c) && dsainherit::parametersOf(c.tbsCertificate.subjectPublicKeyInfo) == nullptr) {
      std::vector<std::shared_ptr<SignedCertificate>> tried;
      auto copy = withInheritedDsaParameters(c, tmpOnly, tried);
      // `c` is the item's certificate: not used after its item is replaced.
      if (copy)
        path.items.back() = std::make_unique<CertificateItem>(copy);
    }
    return CM_OK;
  }
  if (!hasValidExtensions(c, type)) {
    log(3, "CertificateManager::buildPath. Certificate has not valid extension");
    return CM_NO_PATH;
  }
  // The branch holds every certificate from the first one down to this one;
  // with the anchor the path may not exceed its item limit.
  if (onBranch.GetCount() >= kMaxPathItems) {
    log(2, "CertificateManager::buildPath. Path too long.");
    return CM_NO_PATH;
  }
  AuthorityKeyIdentifier akiValue;
  const bool useAki = findExtension(c.tbsCertificate.extensions.inner, OID_AUTHORITY_KEY_IDENTIFIER, akiValue) == 1;
  AuthorityKeyIdentifier* aki = useAki ? &akiValue : nullptr;
  if (refs != nullptr && !refs->designates(&c)) {
    log(2, "CertificateManager::buildPath. Certificate isn't on reference list.");
    return CM_NO_PATH;
  }
  if ((aki == nullptr || isPointedBy(&c, aki)) && c.tbsCertificate.issuer.matches(c.tbsCertificate.subject) &&
      checkSignatureOnce(c, c) == 1) {
    // No key device is attached in this build: its CA list is empty, so a
    // self-signed first certificate goes on to the anchors. Above the first
    // certificate (the branch holds more than this one) a self-signed
    // certificate that was not taken as an anchor ends the branch.
    if (path.GetCount() > 1 || onBranch.GetCount() > 1) {
      log(2, "CertificateManager::buildPath. Certificate is CA certificate.");
      return CM_NO_PATH;
    }
  }
  {
    // The trusted lists: time-stamping and OCSP certificates listed
    // themselves, then an issuer under a qualified, then any listed CA.
    TSLManager* tsl = TSLManager::getInstance();
    const int days = m_ctx->cfgManager.getIntOpt(39);
    const unsigned maxAge = days > 0 ? static_cast<unsigned>(days) : 0u;
    const char* direct = type == PATH_TYPE_TSA ? TSL::tslQSrvType_TSA
                         : type == PATH_TYPE_OCSP ? TSL::tslQSrvType_OCSP
                                                  : nullptr;
    if (direct != nullptr && path.GetCount() == 1 &&
        tsl->isVerifiedByTsl(c, aki, direct, maxAge, path, &m_ctx->report, m_ctx)) {
      log(0, "CertificateManager::buildPath. Certificate is on TSL.");
      return CM_OK;
    }
    if (tsl->isVerifiedByTsl(c, aki, TSL::tslQSrvType_CA, maxAge, path, &m_ctx->report, m_ctx)) {
      log(0, "CertificateManager::buildPath. Certificate is verified by qual TSL.");
      return CM_OK;
    }
    log(0, "CertificateManager::buildPath. Certificate isn't verified by qual TSL.");
    if (tsl->isVerifiedByTsl(c, aki, TSL::tslNQSrvType_CA, maxAge, path, &m_ctx->report, m_ctx)) {
      log(0, "CertificateManager::buildPath. Certificate is verified by nqual TSL.");
      return CM_OK;
    }
  }
  log(0, "CertificateManager::buildPath. Certificate isn't verified by nqual TSL.");

  // One list of anchors: CM_OK, CM_NO_MEMORY or CM_NO_PATH ends the build,
  // -1 goes on to the next source.
  const auto byAnchors = [&](const std::vector<SignedCertificateWithDesc>& anchors, const char* verified) {
    const int r = anchorOutcome(isVerifiedByRoot(path, anchors, c, aki));
    if (r == 0) {
      log(0, verified);
      return static_cast<int>(CM_OK);
    }
    if (r == 1) {
      log(3, "CertificateManager::buildPath. Memory error.");
      return static_cast<int>(CM_NO_MEMORY);
    }
    if (r == 10) {
      log(3, "CertificateManager::buildPath. There was a verification error.");
      return static_cast<int>(CM_NO_PATH);
    }
    return -1;
  };
  int anchored =
      byAnchors(m_ctx->keyManager.certsWithDesc, "CertificateManager::buildPath. Certificate is verified by root.");
  if (anchored >= 0)
    return anchored;
  log(0, "CertificateManager::buildPath. Certificate isn't verified by root.");

  if (includeSystemCertificates) {
    anchored =
        byAnchors(systemCertificates(), "CertificateManager::buildPath. Certificate is verified by system root.");
    if (anchored >= 0)
      return anchored;
    log(0, "CertificateManager::buildPath. Certificate isn't verified by system root.");
  }

  int result = CM_NOT_FOUND;
  {
    std::vector<std::shared_ptr<SignedCertificate>> candidates;
    const int f = findShared(candidates, c.tbsCertificate.issuer, tmpOnly);
    if (f == CM_OK) {
      result = buildPath(path, candidates, aki, false, onBranch, rejected, type, tmpOnly, refs,
                         includeSystemCertificates);
      if (result != CM_NO_PATH)
        goto done;
    } else if (f != CM_NOT_FOUND) {
      result = f;
      goto done;
    }
  }
  if (tmpOnly) {
    result = CM_NO_PATH;
    goto done;
  }
  // Certificate servers only when the network may be used for this issuer
  // (the network switch, the configured servers).
  if (m_ctx->netManager.isAvailable(SU_CRT, &c.tbsCertificate.issuer)) {
    ASNsequenceList<SignedCertificate> net;
    if (m_ctx->netManager.queryForCertificates(c.tbsCertificate.issuer, c.tbsCertificate.issuer, net, 0) == 0) {
      if (net.GetCount() == 0)
        m_ctx->report << "Nieznaleziono certyfikatów na serwerze sieciowym";
      result = buildPath(path, net, aki, true, onBranch, rejected, type, false, refs, includeSystemCertificates);
      if (result == CM_OK)
        goto done;
    }
  }
  {
    ASNsequenceList<AccessDescription> aia;
    if (findExtension(c.tbsCertificate.extensions.inner, OID_AUTHORITY_INFO_ACCESS, aia) == 1) {
      log(0, "CertificateManager::buildPath. AuthorityInformationAccess extension read " +
                 std::to_string(aia.GetCount()) + " elements");
      ASNsequenceList<SignedCertificate> downloaded;
      if (netGetCerts(aia, downloaded) && downloaded.GetCount() > 0)
        result = buildPath(path, downloaded, aki, true, onBranch, rejected, type, false, refs,
                           includeSystemCertificates);
    }
  }
done:
  if (logs(0))
    log(0, result == CM_OK ? std::string("CertificateManager::buildPath. Return OK")
                           : "CertificateManager::buildPath. Return " + std::to_string(result));
  return result;
}

int CertificateManager::buildPath(CertificatePath& path, ASNsequenceList<SignedCertificate>& candidates,
                                  AuthorityKeyIdentifier* aki, bool fromNetwork,
                                  TypedPointerList<SignedCertificate>& onBranch,
                                  ASNsequenceList<SignedCertificate>& rejected, PATH_TYPE type, bool tmpOnly,
                                  const SignatureCrtRefs* refs, bool includeSystemCertificates)
{
  std::vector<std::shared_ptr<SignedCertificate>> shared;
  shared.reserve(static_cast<std::size_t>(candidates.GetCount()));
  takeAll(candidates, shared);
  return buildPath(path, shared, aki, fromNetwork, onBranch, rejected, type, tmpOnly, refs,
                   includeSystemCertificates);
}

int CertificateManager::buildPath(CertificatePath& path, std::vector<std::shared_ptr<SignedCertificate>>& candidates,
                                  AuthorityKeyIdentifier* aki, bool fromNetwork,
                                  TypedPointerList<SignedCertificate>& onBranch,
                                  ASNsequenceList<SignedCertificate>& rejected, PATH_TYPE type, bool tmpOnly,
                                  const SignatureCrtRefs* refs, bool includeSystemCertificates)
{
  if (logs(0))
    log(0, std::string("Run CertificateManager::buildPath (includeSystemCertificates=") +
               (includeSystemCertificates ? "true" : "false") + ")\nPathType: " +
               std::to_string(static_cast<int>(type)));
  ZIRIZ_ASSERT(path.GetCount() > 0);
  const SignedCertificate& x = path.last()->certificate;
  // A private view of the branch (not owning: the certificates live in the
  // caller's lists); it also collects the candidates accepted at this level.
  TypedPointerList<SignedCertificate> branch(false, 8);
  for (__ListPosition* p = onBranch.GetHeadPosition(); p != nullptr;)
    branch.AddTail(TypedPointerList<SignedCertificate>::GetNext(p));

  int result = CM_NO_PATH;
  for (const std::shared_ptr<SignedCertificate>& held : candidates) {
    SignedCertificate* cand = held.get();
    if (cand == nullptr)
      continue;
    bool skip = false;
    for (__ListPosition* q = rejected.GetHeadPosition(); q != nullptr && !skip;)
      skip = *rejected.GetNext(q) == *cand;
    for (__ListPosition* q = onBranch.GetHeadPosition(); q != nullptr && !skip;)
      skip = sameIssuerAndSerial(*TypedPointerList<SignedCertificate>::GetNext(q), *cand);
    if (skip)
      continue;
    if (refs != nullptr && !refs->designates(cand))
      continue;
    if (!cand->isCaCrt() || !mayIssueCertificates(*cand))
      continue;
    if (aki != nullptr && !isPointedBy(cand, aki))
      continue;
    // A candidate whose DSA key takes its parameters from above is checked
    // once the path above it is known.
    const bool inherits = lacksDsaParameters(*cand);
    const int v = inherits ? 1 : checkSignatureOnce(*cand, x);
    if (v < -4 || v > 1)
      internalError("0", __LINE__);
    if (v != 1) {
      if (aki != nullptr) {
        log(3, "CertificateManager::buildPath return error");
        return CM_NO_PATH;
      }
      continue;
    }
    auto* item = new CertificateItem(held);
    branch.AddTail(cand);
    if (fromNetwork)
      m_ctx->addCertToNetStore(*cand);
    CertificatePath sub;
    result = buildPath(sub, item, branch, rejected, type, tmpOnly, refs, includeSystemCertificates);
    if (result == CM_OK && inherits &&
        (!inheritDsaParameters(sub) || checkSignature(sub.first()->certificate, x) != 1))
      result = CM_NO_PATH;
    if (result == CM_OK) {
      addCertificatesToPath(path, sub);
      return CM_OK;
    }
    if (result == CM_NO_PATH)
      rejected.AddTail(new SignedCertificate(*cand));
  }
  return result;
}

std::shared_ptr<SignedCertificate> CertificateManager::withInheritedDsaParameters(
    const SignedCertificate& crt, bool tmpOnly, std::vector<std::shared_ptr<SignedCertificate>>& tried)
{
  std::vector<std::shared_ptr<SignedCertificate>> candidates;
  if (findShared(candidates, crt.tbsCertificate.issuer, tmpOnly) != CM_OK)
    return nullptr;
  AuthorityKeyIdentifier akiValue;
  const bool useAki = findExtension(crt.tbsCertificate.extensions.inner, OID_AUTHORITY_KEY_IDENTIFIER, akiValue) == 1;
  for (const std::shared_ptr<SignedCertificate>& cand : candidates) {
    if (!cand || sameIssuerAndSerial(*cand, crt) || (useAki && !isPointedBy(cand.get(), &akiValue)))
      continue;
    std::shared_ptr<SignedCertificate> issuer = cand;
    if (lacksDsaParameters(*cand) && dsainherit::parametersOf(cand->tbsCertificate.subjectPublicKeyInfo) == nullptr) {
      // Every certificate is searched above once, and no more of them than
      // a path holds: names that issue each other end here.
      bool seen = false;
      for (const auto& t : tried)
        seen = seen || *t == *cand;
      if (seen || static_cast<int>(tried.size()) >= kMaxPathItems)
        continue;
      tried.push_back(cand);
      issuer = withInheritedDsaParameters(*cand, tmpOnly, tried);
    }
    if (!issuer)
      continue;
    auto copy = dsainherit::withIssuerParameters(std::make_shared<SignedCertificate>(crt), *issuer);
    // The issuer whose key verifies the certificate gave the right ones.
    if (copy && checkSignatureOnce(*issuer, crt) == 1)
      return copy;
  }
  return nullptr;
}

void CertificateManager::addCertificatesToPath(CertificatePath& to, CertificatePath& from)
{
  for (auto& it : from.items)
    to.items.push_back(std::move(it));
  from.items.clear();
  to.policyStatus = from.policyStatus;
  to.qualifiedService = from.qualifiedService;
  to.hasTslInfo = from.hasTslInfo;
  to.qualifiers = from.qualifiers;
}

int CertificateManager::vortaBuildPath(unsigned seqId, CertificatePath& path)
{
  if (m_ctx == nullptr || m_ctx->cfgManager.getDevType() != KDEV_VORTA)
    internalError("mrvCtx->cfgManager.getDevType() == KDEV_VORTA", __LINE__);
  if (path.GetCount() <= 0)
    internalError("path.GetCount() > 0", __LINE__);
  if (seqId == 0)
    internalError("vortaSeqId != 0", __LINE__);
  KeyManager& km = m_ctx->keyManager;
  const int last = path.GetCount() - 1;
  for (int i = last; i >= 0; --i) {
    SignedCertificate& cert = path.at(i)->certificate;
    if (cert.tbsCertificate.keyBytes() * 8 > km.getVortaMaxKeyLen())
      return 44;
    // The anchor certifies itself; every certificate below it is checked
    // against the key of the one above, which the device now holds.
    const int kind = i == last ? KeyManager::VVT_CA_AUTO : KeyManager::VVT_CA_RAM;
    switch (km.verifyCrtOnVorta(seqId, cert, kind)) {
    case 0: break;
    case 4: return CM_NO_MEMORY;
    case 20: return 9;
    default: internalError("0", __LINE__);
    }
  }
  return CM_OK;
}

namespace {

// Counts the nesting of path searches of one manager for the whole call.
struct DepthGuard {
  explicit DepthGuard(int& d) : depth(d) { ++depth; }
  ~DepthGuard() { --depth; }
  int& depth;
};

}  // namespace

int CertificateManager::findPath(CertificatePath& path, SignedCertificate& crt, PATH_TYPE type, bool tmpOnly,
                                 const SignatureCrtRefs* refs, bool includeSystemCertificates)
{
  if (outermost()) {
    m_aiaDownloads = 0;
    m_signatureMemo.clear();
  }
  DepthGuard depth(m_findDepth);
  InfoFile::Level level(m_ctx->report, "Budowanie ścieżki dla zadanego certyfikatu");
  m_ctx->report << crt;
  auto* item = new CertificateItem(crt);
  TypedPointerList<SignedCertificate> branch(false, 8);
  branch.AddTail(&item->certificate);
  ASNsequenceList<SignedCertificate> rejected;
  const int built = buildPath(path, item, branch, rejected, type, tmpOnly, refs, includeSystemCertificates);
  // The first certificate's DSA key may take its parameters from above.
  if (built == CM_OK)
    inheritDsaParameters(path);
  return built;
}

int CertificateManager::findPath(CertificatePath& path, const std::shared_ptr<SignedCertificate>& crt, PATH_TYPE type,
                                 bool tmpOnly, const SignatureCrtRefs* refs, bool includeSystemCertificates)
{
  if (!crt)
    return CM_NO_PATH;
  if (outermost()) {
    m_aiaDownloads = 0;
    m_signatureMemo.clear();
  }
  DepthGuard depth(m_findDepth);
  InfoFile::Level level(m_ctx->report, "Budowanie ścieżki dla zadanego certyfikatu");
  m_ctx->report << *crt;
  auto* item = new CertificateItem(crt);
  TypedPointerList<SignedCertificate> branch(false, 8);
  branch.AddTail(&item->certificate);
  ASNsequenceList<SignedCertificate> rejected;
  const int built = buildPath(path, item, branch, rejected, type, tmpOnly, refs, includeSystemCertificates);
  // The first certificate's DSA key may take its parameters from above.
  if (built == CM_OK)
    inheritDsaParameters(path);
  return built;
}

int CertificateManager::findPath(CertificatePath& path, const DistinguishedName& issuer, const ASNinteger& serial,
                                 PATH_TYPE type, bool tmpOnly, const SignatureCrtRefs* refs, bool& found)
{
  if (outermost()) {
    m_aiaDownloads = 0;
    m_signatureMemo.clear();
  }
  DepthGuard depth(m_findDepth);
  InfoFile::Level level(m_ctx->report,
                        "Budowanie ścieżki dla zadanego identyfikatora wyróżniającego wystawcy oraz numeru seryjnego.");
  m_ctx->report << InfoFile::Tag("Wystawca certyfikatu") << issuer;
  m_ctx->report << InfoFile::Tag("Numer seryjny") << serial;
  SignedCertificate crt;
  const int f = find(crt, issuer, serial, tmpOnly);
  if (f == CM_OK) {
    found = true;
    m_ctx->report << "Szukany certyfikat znaleziony w lokalnej bazie danych" << crt;
    if (m_ctx->serverMode)
      internalError("!mrvCtx->serverMode", __LINE__);
  } else if (f == CM_NOT_FOUND) {
    if (tmpOnly || !m_ctx->netManager.isAvailable(SU_CRT, &issuer))
      return CM_NO_PATH;
    m_ctx->report << "Lokalna baza danych nie zawiera szukanego certyfikatu.";
    InfoFile::Level net(m_ctx->report, "Pobieram certyfikat z sieci");
    ASNsequenceList<SignedCertificate> list;
    m_ctx->netManager.queryForCertificates(issuer, serial, list);
    if (list.GetCount() == 0) {
      m_ctx->report << "Nieznaleziono certyfikatu na serwerze sieciowym";
      return CM_NO_PATH;
    }
    found = true;
    m_ctx->report << "Certyfikat poprawnie pobrany.";
    crt = *list.GetAt(list.GetHeadPosition());
    m_ctx->addCertToNetStore(crt);
  } else if (f == CM_NO_MEMORY || f == CM_DB_ERROR) {
    return f;
  } else {
    return CM_NO_PATH;
  }
  auto* item = new CertificateItem(crt);
  TypedPointerList<SignedCertificate> branch(false, 8);
  branch.AddTail(&item->certificate);
  ASNsequenceList<SignedCertificate> rejected;
  const int built = buildPath(path, item, branch, rejected, type, tmpOnly, refs, false);
  // The first certificate's DSA key may take its parameters from above.
  if (built == CM_OK)
    inheritDsaParameters(path);
  return built;
}

int CertificateManager::findPath(CertificatePath& path, const DistinguishedName& issuer, AuthorityKeyIdentifier& aki,
                                 PATH_TYPE type, bool tmpOnly, bool& found)
{
  if (outermost()) {
    m_aiaDownloads = 0;
    m_signatureMemo.clear();
  }
  DepthGuard depth(m_findDepth);
  InfoFile::Level level(
      m_ctx->report,
      "Budowanie ścieżki dla zadanego identyfikatora wyróżniającego wystawcy oraz identyfikatora klucza.");
  m_ctx->report << InfoFile::Tag("Wystawca") << issuer;
  if (aki.keyIdentifierPresent) {
    static const char* const hex = "0123456789ABCDEF";
    std::string s;
    const auto* b = reinterpret_cast<const unsigned char*>(aki.keyIdentifier.getMemory());
    for (long i = 0; i < aki.keyIdentifier.getContentsLength(); ++i) {
      if (i > 0)
        s += ' ';
      s += hex[b[i] >> 4];
      s += hex[b[i] & 15];
    }
    m_ctx->report << InfoFile::Tag("Identyfikator Klucza") << s;
  }
  if (aki.issuerAndSerialPresent)
    m_ctx->report << InfoFile::Tag("Numer seryjny certyfikatu") << aki.authorityCertSerialNumber;
  std::vector<std::shared_ptr<SignedCertificate>> list;
  bool fromNetwork = false;
  const int f = findShared(list, issuer, tmpOnly);
  if (f == CM_OK) {
    found = true;
    m_ctx->report << tagOf("I", 1) << "Znaleziono " << static_cast<long>(list.size())
                  << " certyfikatów w lokalnej bazie danych";
  } else if (f == CM_NOT_FOUND) {
    m_ctx->report << "Lokalna baza danych nie zawiera szukanego certyfikatu.";
    if (tmpOnly)
      return CM_NO_PATH;
    InfoFile::Level net(m_ctx->report, "Pobieram certyfikat z sieci");
    ASNsequenceList<SignedCertificate> fetched;
    if (!m_ctx->netManager.isAvailable(SU_CRT, &issuer) ||
        m_ctx->netManager.queryForCertificates(issuer, issuer, fetched, 0) != 0) {
      m_ctx->report << "Nieznaleziono certyfikatu na serwerze sieciowym";
      return CM_NO_PATH;
    }
    takeAll(fetched, list);
    m_ctx->report << tagOf("I", 1) << "Znaleziono " << static_cast<long>(list.size())
                  << " certyfikatów na serwerach sieciowych";
    found = true;
    fromNetwork = true;
  } else if (f == CM_NO_MEMORY || f == CM_DB_ERROR) {
    return f;
  } else {
    return CM_NO_PATH;
  }
  ASNsequenceList<SignedCertificate> rejected;
  for (const std::shared_ptr<SignedCertificate>& held : list) {
    SignedCertificate* cand = held.get();
    if (cand == nullptr)
      continue;
    InfoFile::Level one(m_ctx->report, "Budowa ścieżki dla certyfikatu");
    m_ctx->report << *cand;
    if (!isPointedBy(cand, &aki))
      continue;
    if (fromNetwork)
      m_ctx->addCertToNetStore(*cand);
    auto* item = new CertificateItem(held);
    TypedPointerList<SignedCertificate> branch(false, 8);
    branch.AddTail(&item->certificate);
    CertificatePath sub;
    if (buildPath(sub, item, branch, rejected, type, tmpOnly, nullptr, false) == CM_OK) {
      addCertificatesToPath(path, sub);
      inheritDsaParameters(path);
      return CM_OK;
    }
  }
  return CM_NO_PATH;
}

// ------------------------------------------------------------------ network

bool CertificateManager::readURLFromAuthorityInformationAccess(const ASNsequenceList<AccessDescription>& aia,
                                                               std::list<std::string>& urls,
                                                               const ASNobjectId& method)
{
  bool any = false;
  for (__ListPosition* p = aia.GetHeadPosition(); p != nullptr;) {
    const AccessDescription* d = aia.GetNext(p);
    if (!(d->accessMethod == method) || d->accessLocation.getChosenType() != GeneralName::uniformResourceIdentifier)
      continue;
    urls.push_back(d->accessLocation.toSimpleString());
    any = true;
  }
  if (any)
    Logger::get().debug("CertificateManager::readURLFromAuthorityInformationAccess return true.", kModule);
  else
    Logger::get().warning("CertificateManager::readURLFromAuthorityInformationAccess return false.", kModule);
  return any;
}

bool CertificateManager::netGetCerts(const ASNsequenceList<AccessDescription>& aia,
                                     ASNsequenceList<SignedCertificate>& out)
{
  log(1, "Run CertificateManager::netGetCerts");
  if (optionSet(18)) {
    log(2, "CertificateManager::netGetCerts. The network is off. NetGetCerts return false.");
    return false;
  }
  std::list<std::string> urls;
  if (!readURLFromAuthorityInformationAccess(aia, urls, OID_ACCESS_DESCR_CA_ISSUER)) {
    log(1, "CertificateManager::netGetCerts return false.");
    return false;
  }
  out.Clean();
  for (const std::string& url : urls) {
    log(1, "CertificateManager::netGetCerts url: " + url);
    const ProtocolType proto = NetworkManager::GetProtocolTypeFromUrl(url.c_str());
    if (proto != PROTOCOL_HTTP && proto != PROTOCOL_HTTPS)
      continue;
    // A bounded number of downloads per outermost search: a chain of
    // authorityInfoAccess pointers cannot keep the search on the network.
    if (m_aiaDownloads >= kMaxAiaDownloads) {
      log(2, "CertificateManager::netGetCerts. Download limit reached.");
      break;
    }
    ++m_aiaDownloads;
    std::vector<char> body;
    if (m_ctx->netManager.httpGet(url.c_str(), body) != 0 || body.empty())
      continue;
    auto c = std::make_unique<SignedCertificate>();
    if (c->readFromVector(body, 0) != static_cast<long>(body.size()))
      continue;
    long selfSignedCa = 0;
    if (mrvIsCAAutoCert(c.get(), &selfSignedCa) != 0 || selfSignedCa != 0)
      continue;
    out.AddTail(c.release());
  }
  if (out.GetCount() == 0)
    return false;
  log(1, "CertificateManager::netGetCerts return: " + std::to_string(out.GetCount()) + " certificates.");
  return true;
}

bool CertificateManager::getCaCertificatesForCertificateFromNet(ASNsequenceList<SignedCertificate>& out,
                                                                SignedCertificate& crt)
{
  out.Clean();
  m_ctx->netManager.queryForCertificates(crt.tbsCertificate.issuer, crt.tbsCertificate.issuer, out, 0);
  ASNsequenceList<AccessDescription> aia;
  if (findExtension(crt.tbsCertificate.extensions.inner, OID_AUTHORITY_INFO_ACCESS, aia) != 1)
    return false;
  ASNsequenceList<SignedCertificate> downloaded;
  if (netGetCerts(aia, downloaded)) {
    while (downloaded.GetCount() > 0)
      out.AddTail(static_cast<SignedCertificate*>(downloaded.RemoveHead()));
    return true;
  }
  return out.GetCount() > 0;
}
