#include "src/api/messages/resultapi_int.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "libut/MemFile.h"
#include "src/api/core/callframe.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/mrvobject_int.h"
#include "src/src/certstore/certmgr.h"
#include "src/src/names/conv_xml.h"
#include "src/src/names/dnutils.h"

namespace {

using mrvrc::kBuffTooShort;
using mrvrc::kInternalError;
using mrvrc::kInvPar;
using mrvrc::kMem;
using mrvrc::kOk;
constexpr int kNoSenderCert = 122;  // EMRV_NO_SENDR_CRT
constexpr int kDnNotPresent = 123;  // EMRV_DN_NOT_PRESENT
constexpr int kPathVerErr = 155;    // EMRV_PATH_VER_ERR

// The live result object of type T behind a handle, or null: a released or
// foreign handle is refused without being read.
template <class T>
T* live(const void* handle)
{
  if (handle == nullptr)
    return nullptr;
  MRVObject* o = MRVObject::liveObject(handle);
  T* t = o != nullptr ? dynamic_cast<T*>(o) : nullptr;
  return t != nullptr && static_cast<const void*>(t) == handle ? t : nullptr;
}

// A new zero-terminated copy of `text` for mrvDeleteBuffer.
char* newText(const std::string& text)
{
  char* out = new char[text.size() + 1];
  std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

// A new buffer holding `bytes`; 100 when there are none.
int handOutBytes(const std::vector<char>& bytes, void** out, long* outLen)
{
  if (bytes.empty())
    return kMem;
  char* buf = new char[bytes.size()];
  std::memcpy(buf, bytes.data(), bytes.size());
  *out = buf;
  *outLen = static_cast<long>(bytes.size());
  return kOk;
}

int derOf(const ASNobject& object, void** out, long* outLen)
{
  std::vector<char> der;
  if (object.writeToVector(der) <= 0)
    return kMem;
  return handOutBytes(der, out, outLen);
}

// Status of a path item from its validity verdict; -1 for a verdict without one.
long itemStatus(std::uint32_t wwc)
{
  switch (wwc) {
  case CRT_STATUS_UNKNOWN:
    return 0;
  case CRT_STATUS_VALID:
    return 1;
  case CRT_STATUS_SUSPENDED:
    return 2;
  case CRT_STATUS_REVOKED:
    return 3;
  case CRT_STATUS_EXPIRED:
  case CRT_STATUS_NOT_YET_VALID:
    return 4;
  default:
    return -1;
  }
}

// The revocation state as the callers number it; -1 for a state without a
// value (a failed download, or an unknown one).
long revocationState(int state)
{
  switch (state) {
  case REV_NOT_CHECKED:
  case REV_OK:
  case REV_NO_EVIDENCE:
  case REV_EVIDENCE_EXPIRED:
  case REV_EVIDENCE_TOO_OLD:
    return state;
  case REV_EVIDENCE_TOO_OLD_AND_EXPIRED:
    return REV_EVIDENCE_EXPIRED;
  default:
    return -1;
  }
}

// The item at `idx` of the reported part of the path (all but the last item).
const CertificateItem* reportedItem(const CertificatePath* path, long idx)
{
  const long count = path->GetCount();
  const unsigned long reported = count > 1 ? static_cast<unsigned long>(count - 1) : 0;
  if (static_cast<unsigned long>(idx) >= reported)
    return nullptr;
  return path->at(static_cast<int>(idx));
}

void timeParts(const X509time& t, long* yyyy, long* mm, long* dd, long* hh, long* m, long* s)
{
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
  if (!t.copyTime(&y, &mo, &d, &h, &mi, &se, false))
    y = mo = d = h = mi = se = 0;
  *yyyy = y;
  *mm = mo;
  *dd = d;
  *hh = h;
  *m = mi;
  *s = se;
}

void zero(std::initializer_list<long*> outs)
{
  for (long* p : outs)
    *p = 0;
}

bool hasPathVerdict(long long status) { return status == 2 || status == 3 || status == 4; }

}  // namespace

// ---------------------------------------------------------------- signatures

int mrvSignatureStatusAPI(const SigInfo* sigInfo, long* status, long* qual, long* reason)
{
  const SigInfo* si = live<const SigInfo>(sigInfo);
  if (si == nullptr || status == nullptr || qual == nullptr || reason == nullptr)
    return kInvPar;
  *status = static_cast<long>(si->status);
  *qual = static_cast<long>(si->signatureType);
  *reason = static_cast<long>(si->reason);
  return kOk;
}

int mrvGetSenderDNAPI(const SigInfo* sigInfo, DistinguishedName** dn)
{
  const SigInfo* si = live<const SigInfo>(sigInfo);
  if (si == nullptr || dn == nullptr)
    return kInvPar;
  return si->getSenderDN(dn) == 0 ? kOk : kDnNotPresent;
}

int mrvGetSenderCertificateIssuerDNAPI(const SigInfo* sigInfo, DistinguishedName** dn)
{
  const SigInfo* si = live<const SigInfo>(sigInfo);
  if (si == nullptr || dn == nullptr)
    return kInvPar;
  return si->getSenderCertificateIssuerDN(dn) == 0 ? kOk : kDnNotPresent;
}

int mrvGetSenderCertificateAPI(const SigInfo* sigInfo, SignedCertificate** cert)
{
  const SigInfo* si = live<const SigInfo>(sigInfo);
  if (si == nullptr || cert == nullptr)
    return kInvPar;
  return si->getSenderCertificate(cert) == 0 ? kOk : kNoSenderCert;
}

int mrvGetSenderCertificateSerialAPI(const SigInfo* sigInfo, char* buff, long* len)
{
  const SigInfo* si = live<const SigInfo>(sigInfo);
  if (si == nullptr || len == nullptr)
    return kInvPar;
  return mrvGuardBasic([&] {
    switch (si->getSenderCertificateSerial(buff, len)) {
    case 0:
      return kOk;
    case 14:
      return kNoSenderCert;
    case 34:
      return kBuffTooShort;
    default:
      return kInternalError;
    }
  });
}

int mrvGetSigHashAlgoNameAPI(const SigInfo* sigInfo, char** sigHashAlgoName)
{
  const SigInfo* si = live<const SigInfo>(sigInfo);
  if (si == nullptr || sigHashAlgoName == nullptr)
    return kInvPar;
  return mrvGuardBasic([&] {
    *sigHashAlgoName = newText(si->mrvGetSigHashAlgoName());
    return kOk;
  });
}

int mrvGetDocHashAlgoNamesAPI(const SigInfo* sigInfo, char** hashAlgoName)
{
  const SigInfo* si = live<const SigInfo>(sigInfo);
  if (si == nullptr)
    return kInvPar;
  return mrvGuardBasic([&] {
    if (hashAlgoName != nullptr)
      *hashAlgoName = si->properties != nullptr ? si->properties->getDocHashAlgoNames() : newText("nieznana");
    return kOk;
  });
}

int mrvGetSenderTransactionLimitsAPI(SigInfo* sigInfo, long* amount, long* exp, char* alphCurrency,
                                     long* numCurrency)
{
  SigInfo* si = live<SigInfo>(sigInfo);
  if (si == nullptr || amount == nullptr || exp == nullptr || alphCurrency == nullptr || numCurrency == nullptr)
    return kInvPar;
  return mrvGuardBasic([&] { return si->getSenderTransactionLimits(amount, exp, alphCurrency, numCurrency); });
}

int mrvGetSenderRoleAPI(const SigInfo* sigInfo, long* role)
{
  // The QC cache is the one state an accessor rewrites.
  SigInfo* si = live<SigInfo>(sigInfo);
  if (si == nullptr || role == nullptr)
    return kInvPar;
  return mrvGuardBasic([&] {
    *role = si->getSenderRole();
    return kOk;
  });
}

int mrvGetSignatureTimeAPI(SigInfo* sigInfo, long* yyyy, long* mm, long* dd, long* hh, long* m, long* s,
                           long* tsIndex)
{
  const SigInfo* si = live<const SigInfo>(sigInfo);
  if (si == nullptr || yyyy == nullptr || mm == nullptr || dd == nullptr || hh == nullptr || m == nullptr ||
      s == nullptr || tsIndex == nullptr)
    return kInvPar;
  return mrvGuardBasic([&] {
    si->getSignatureTime(yyyy, mm, dd, hh, m, s, tsIndex);
    return kOk;
  });
}

int mrvGetSignatureFormAPI(SigInfo* sigInfo, SignatureForm* signatureForm)
{
  const SigInfo* si = live<const SigInfo>(sigInfo);
  if (si == nullptr || signatureForm == nullptr)
    return kInvPar;
  *signatureForm = si->form;
  return kOk;
}

int mrvGetSignatureTimeStampCountAPI(const SigInfo* sigInfo, long* count)
{
  const SigInfo* si = live<const SigInfo>(sigInfo);
  if (si == nullptr || count == nullptr)
    return kInvPar;
  *count = static_cast<long>(si->signatureTimeStamps.size());
  return kOk;
}

int mrvGetSignatureTimeStampAPI(const SigInfo* sigInfo, long idx, TimeStampToken** timeStampToken)
{
  const SigInfo* si = live<const SigInfo>(sigInfo);
  if (si == nullptr || timeStampToken == nullptr || idx < 0 ||
      static_cast<unsigned long>(idx) >= si->signatureTimeStamps.size())
    return kInvPar;
  *timeStampToken = si->signatureTimeStamps[static_cast<std::size_t>(idx)].get();
  return kOk;
}

int mrvGetSignatureArchiveTimeStampCountAPI(SigInfo* sigInfo, long* count)
{
  const SigInfo* si = live<const SigInfo>(sigInfo);
  if (si == nullptr || count == nullptr)
    return kInvPar;
  return mrvGuardBasic([&] {
    *count = si->getArchiveTimeStampsCount();
    return kOk;
  });
}

int mrvGetSignatureArchiveTimeStampAPI(SigInfo* sigInfo, long idx, TimeStampToken** timeStampToken)
{
  const SigInfo* si = live<const SigInfo>(sigInfo);
  if (si == nullptr || timeStampToken == nullptr || idx < 0)
    return kInvPar;
  return mrvGuardBasic([&] {
    if (idx >= si->getArchiveTimeStampsCount())
      return kInvPar;
    // A view: the token stays held by the signature's properties.
    *timeStampToken = si->getArchiveTimeStampToken(static_cast<int>(idx)).get();
    return kOk;
  });
}

int mrvGetSignatureSignedAttributesCountAPI(SigInfo* sigInfo, long* count)
{
  const SigInfo* si = live<const SigInfo>(sigInfo);
  if (si == nullptr || count == nullptr)
    return kInvPar;
  return mrvGuardBasic([&] {
    SignedAttributes* attrs =
        si->form >= 4 && si->properties != nullptr ? si->properties->getSignedAttributes() : nullptr;
    *count = attrs != nullptr ? attrs->getAttributesCount() : 0;
    return kOk;
  });
}

int mrvGetSignatureSignedAttributeAPI(SigInfo* sigInfo, long idx, SignedAttributeType* type, long lang,
                                      void** value, long* valueLen)
{
  const SigInfo* si = live<const SigInfo>(sigInfo);
  if (si == nullptr || type == nullptr || value == nullptr || valueLen == nullptr || idx < 0 || lang < 0 ||
      lang > 3)
    return kInvPar;
  return mrvGuardBasic([&] {
    if (si->form < 4 || si->properties == nullptr)
      return kInvPar;
    SignedAttributes* attrs = si->properties->getSignedAttributes();
    if (attrs == nullptr || idx >= attrs->getAttributesCount())
      return kInvPar;
    SignedAttributeType t = SIGATTR_UNKNOWN;
    void* buf = nullptr;
    long n = 0;
    const int rc = attrs->getAttribute(idx, &t, &buf, &n, static_cast<ml::Lang>(lang));
    if (rc != 0)
      return rc;
    *type = t;
    *value = buf;
    *valueLen = n;
    return kOk;
  });
}

int mrvGetSignaturePathAPI(SigInfo* sigInfo, CertificatePath** path)
{
  SigInfo* si = live<SigInfo>(sigInfo);
  if (si == nullptr || path == nullptr || !hasPathVerdict(si->status))
    return kInvPar;
  *path = &si->path;
  return kOk;
}

// ---------------------------------------------------------------- messages

int mrvGetSignatureFileFormat(MsgInfo* msgInfo, SignatureFileFormat* format) noexcept
{
  const MsgInfo* mi = live<const MsgInfo>(msgInfo);
  if (mi == nullptr || format == nullptr)
    return kInvPar;
  *format = static_cast<SignatureFileFormat>(mi->fileFormat);
  return kOk;
}

int mrvGetMessageSignatureCountAPI(const MsgInfo* msgInfo, long* count)
{
  const MsgInfo* mi = live<const MsgInfo>(msgInfo);
  if (mi == nullptr || count == nullptr)
    return kInvPar;
  *count = mi->GetCount();
  return kOk;
}

int mrvGetMessageSignatureAPI(MsgInfo* msgInfo, long idx, SigInfo** sigInfo)
{
  MsgInfo* mi = live<MsgInfo>(msgInfo);
  if (mi == nullptr || sigInfo == nullptr || idx < 0 || idx >= mi->GetCount())
    return kInvPar;
  return mrvGuardBasic([&] {
    __ListPosition* p = mi->FindIndex(static_cast<int>(idx));
    SigInfo* s = p != nullptr ? MsgInfo::GetAt(p) : nullptr;
    if (s == nullptr)
      return kInvPar;
    *sigInfo = s;
    return kOk;
  });
}

int mrvMsgStatusAPI(MsgInfo* msgInfo, long* status)
{
  const MsgInfo* mi = live<const MsgInfo>(msgInfo);
  if (mi == nullptr || status == nullptr)
    return kInvPar;
  *status = static_cast<long>(mi->status);
  return kOk;
}

int mrvMsgTypeAPI(MsgInfo* msgInfo, long* type)
{
  const MsgInfo* mi = live<const MsgInfo>(msgInfo);
  if (mi == nullptr || type == nullptr)
    return kInvPar;
  *type = static_cast<long>(mi->messageType);
  return kOk;
}

int mrvMsgType30API(MsgInfo* msgInfo, long* type)
{
  const MsgInfo* mi = live<const MsgInfo>(msgInfo);
  if (mi == nullptr || type == nullptr)
    return kInvPar;
  *type = static_cast<long>(mi->messageType30);
  return kOk;
}

// ---------------------------------------------------------------- certificates and paths

int mrvCertStatusAPI(const CertInfo* certInfo, long* status, long* qual, long* reason)
{
  const CertInfo* ci = live<const CertInfo>(certInfo);
  if (ci == nullptr || status == nullptr || qual == nullptr || reason == nullptr)
    return kInvPar;
  *status = ci->status;
  *qual = ci->signatureType & 1;
  *reason = ci->reason;
  return kOk;
}

int mrvGetCertificatePathAPI(CertInfo* certInfo, CertificatePath** path)
{
  CertInfo* ci = live<CertInfo>(certInfo);
  if (ci == nullptr || path == nullptr || !hasPathVerdict(ci->status))
    return kInvPar;
  *path = &ci->path;
  return kOk;
}

int mrvGetPathLenAPI(const CertificatePath* path, long* length)
{
  if (path == nullptr || length == nullptr)
    return kInvPar;
  const long n = path->GetCount();
  *length = n > 1 ? n - 1 : 0;
  return kOk;
}

int mrvGetPathItemAPI(const CertificatePath* path, long idx, SignedCertificate** cert, long* certStatus,
                      long* revocationStatus, long* revocationSource)
{
  if (path == nullptr || cert == nullptr || certStatus == nullptr || revocationStatus == nullptr ||
      revocationSource == nullptr)
    return kInvPar;
  const CertificateItem* item = reportedItem(path, idx);
  if (item == nullptr)
    return kInvPar;
  const long st = itemStatus(item->certStatus);
  const long rev = revocationState(item->revocationCheck);
  if (st < 0 || rev < 0)
    return kInvPar;
  return mrvGuardBasic([&] {
    std::unique_ptr<SignedCertificate> copy(new SignedCertificate(item->certificate));
    *certStatus = st;
    *revocationStatus = rev;
    *revocationSource = static_cast<long>(item->evidenceKind);
    *cert = copy.release();
    return mrvHandOutInt(kOk, cert);
  });
}

int mrvGetPathCrlLastUpdateAPI(CertificatePath* path, long idx, long* yyyy, long* mm, long* dd, long* hh, long* m,
                               long* s)
{
  if (path == nullptr || yyyy == nullptr || mm == nullptr || dd == nullptr || hh == nullptr || m == nullptr ||
      s == nullptr)
    return kInvPar;
  const CertificateItem* item = reportedItem(path, idx);
  if (item == nullptr)
    return kInvPar;
  return mrvGuardBasic([&] {
    timeParts(item->evidenceTime, yyyy, mm, dd, hh, m, s);
    return kOk;
  });
}

int mrvGetRevocationInfoAPI(MRVctx* mrvCtx, SignedCertificate* cert, long* revocationStatus, long* revocationSource,
                            long* yyyy, long* mm, long* dd, long* hh, long* m, long* s)
{
  const int ctxRc = checkMRVctx(mrvCtx);
  if (ctxRc != 0)
    return ctxRc;
  if (cert == nullptr || revocationStatus == nullptr || revocationSource == nullptr || yyyy == nullptr ||
      mm == nullptr || dd == nullptr || hh == nullptr || m == nullptr || s == nullptr)
    return kInvPar;
  resetApiCtx(mrvCtx);
  return mrvGuardBasic([&] {
    CertificateItem item(*cert);
    std::unique_ptr<CertificateItem> issuerItem;
    {
      SignedCertificate issuer;
      if (mrvCtx->certManager.findIssuer(*cert, issuer) == 0)
        issuerItem.reset(new CertificateItem(issuer));
    }
    ASNgenTime* evidenceTime = nullptr;
    const int rc = mrvCtx->certManager.verifyOneCertificate(&item, issuerItem.get(), nullptr, nullptr, false,
                                                            PATH_TYPE_CERTIFICATE, nullptr, nullptr, false, nullptr,
                                                            nullptr, &evidenceTime, nullptr);
    std::unique_ptr<ASNgenTime> timeOwner(evidenceTime);
    if (rc != 0) {
      // A check that could not be made states nothing.
      zero({revocationStatus, revocationSource, yyyy, mm, dd, hh, m, s});
      return kPathVerErr;
    }
    if (item.revocationCheck == REV_EVIDENCE_TOO_OLD)
      return kInternalError;
    const long rev = revocationState(item.revocationCheck);
    if (rev < 0)
      return kInvPar;
    *revocationStatus = rev;
    *revocationSource = static_cast<long>(item.evidenceKind);
    if (evidenceTime != nullptr) {
      *yyyy = evidenceTime->year;
      *mm = evidenceTime->month;
      *dd = evidenceTime->day;
      *hh = evidenceTime->hour;
      *m = evidenceTime->minute;
      *s = evidenceTime->second;
    } else {
      zero({yyyy, mm, dd, hh, m, s});
    }
    return kOk;
  });
}

// ---------------------------------------------------------------- references

int mrvGetReferenceCountAPI(ReferenceList* refList, long* count)
{
  const ReferenceList* rl = live<const ReferenceList>(refList);
  if (rl == nullptr || count == nullptr)
    return kInvPar;
  *count = static_cast<long>(rl->GetCount());
  return kOk;
}

int mrvGetReferenceAPI(ReferenceList* refList, long idx, Reference** ref)
{
  ReferenceList* rl = live<ReferenceList>(refList);
  if (rl == nullptr || ref == nullptr || idx < 0 || static_cast<unsigned long>(idx) >= rl->GetCount())
    return kInvPar;
  auto it = rl->begin();
  std::advance(it, idx);
  *ref = *it;
  return kOk;
}

int mrvGetReferenceTypeAPI(Reference* ref, long* type)
{
  if (ref == nullptr || type == nullptr)
    return kInvPar;
  *type = ref->type;
  return kOk;
}

int mrvGetReferenceUriTypeAPI(Reference* ref, long* type)
{
  if (ref == nullptr || type == nullptr)
    return kInvPar;
  *type = ref->uriType;
  return kOk;
}

int mrvGetReferenceUriAPI(Reference* ref, char** uri, long* uriLen)
{
  if (ref == nullptr || uri == nullptr || uriLen == nullptr)
    return kInvPar;
  return mrvGuardBasic([&] {
    *uri = newText(ref->uri);
    *uriLen = static_cast<long>(ref->uri.size());
    return kOk;
  });
}

// ---------------------------------------------------------------- names and encodings

int mrvGetDNItemCountAPI(const DistinguishedName* dn, long* count)
{
  if (dn == nullptr || count == nullptr)
    return kInvPar;
  *count = static_cast<long>(dn->getNumFields());
  return kOk;
}

int mrvGetDNItemAPI(MRVctx* mrvCtx, const DistinguishedName* dn, int index, long* type, char* buff, long* len)
{
  if (mrvCtx == nullptr || dn == nullptr || type == nullptr || len == nullptr)
    return kInvPar;
  const int ctxRc = checkMRVctx(mrvCtx);
  if (ctxRc != 0)
    return ctxRc;
  mrvCtx->warnings = 0;
  return mrvGuardBasic([&] {
    if (index < 0 || static_cast<unsigned long>(index) >= dn->getNumFields())
      return kInvPar;
    const AttributeValue* attr = dn->getAttributeAtIndex(static_cast<unsigned long>(index));
    if (attr == nullptr)
      return kInvPar;
    if (buff != nullptr && *len < 0)
      return kInvPar;
    unsigned long n = buff != nullptr ? static_cast<unsigned long>(*len) : 0;
    long code = 0;
    const int rc = attrValueToUtf8(*attr, &code, buff, &n, &mrvCtx->warnings);
    *type = code;
    switch (rc) {
    case DNU_OK:
    case DNU_HEX:
    case DNU_UNKNOWN_TYPE:
      *len = static_cast<long>(n);
      break;
    case DNU_UNDECODABLE:
      return kInvPar;
    case DNU_BUFFER_TOO_SMALL:
      *len = static_cast<long>(n);
      return kBuffTooShort;
    default:
      return kInternalError;
    }
    return mrvCtx->warnings != 0 ? mrvrc::kWarning : kOk;
  });
}

int mrvGetDNMemRaw(const DistinguishedName* dn, void** outMem, long* outMemLen)
{
  if (dn == nullptr || outMem == nullptr || outMemLen == nullptr)
    return kInvPar;
  // No exception may leave a C call, an allocation failure included.
  return mrvGuardBasic([&] { return derOf(*dn, outMem, outMemLen); });
}

int mrvGetDNMemAPI(const DistinguishedName* dn, void** outMem, long* outMemLen)
{
  if (dn == nullptr || outMem == nullptr || outMemLen == nullptr)
    return kInvPar;
  return mrvGuardBasic([&] { return derOf(*dn, outMem, outMemLen); });
}

int mrvGetCrtMemAPI(const SignedCertificate* crt, void** outMem, long* outMemLen)
{
  if (crt == nullptr || outMem == nullptr || outMemLen == nullptr)
    return kInvPar;
  return mrvGuardBasic([&] { return derOf(*crt, outMem, outMemLen); });
}

int mrvGetDNMemExAPI(const DistinguishedName* dn, void** outMem, long* outMemLen, long fmtSpec)
{
  if (dn == nullptr || outMem == nullptr || outMemLen == nullptr)
    return kInvPar;
  if (fmtSpec < 1 || fmtSpec > 7)
    return kInvPar;
  return mrvGuardBasic([&]() -> int {
    switch (fmtSpec) {
    case 1:
      return derOf(*dn, outMem, outMemLen);
    case 2: {
      DistinguishedName copy(*dn);
      if (!copy.normalize())
        return kMem;
      return derOf(copy, outMem, outMemLen);
    }
    case 7: {
      std::string text;
      DnToXmlString(dn, text);
      // Exactly the text, without a terminating zero.
      char* buf = new char[text.empty() ? 1 : text.size()];
      if (!text.empty())
        std::memcpy(buf, text.data(), text.size());
      *outMem = buf;
      *outMemLen = static_cast<long>(text.size());
      return kOk;
    }
    default: {
      const bool crlf = fmtSpec == 4 || fmtSpec == 6;
      const bool shortLabel = fmtSpec == 3 || fmtSpec == 4;
      const auto accepted = [](int r) { return r == DNU_OK || r == DNU_HEX || r == DNU_UNKNOWN_TYPE; };
      unsigned long size = 0;
      int r = dnToUtf8(*dn, nullptr, &size, crlf, shortLabel, ';');
      if (r == 1)
        return kMem;
      if (!accepted(r) || size == 0)
        return kInternalError;
      std::unique_ptr<char[]> buf(new char[size]);
      unsigned long n = size;
      r = dnToUtf8(*dn, buf.get(), &n, crlf, shortLabel, ';');
      if (r == 1)
        return kMem;
      if (!accepted(r))
        return kInternalError;
      *outMem = buf.release();
      *outMemLen = static_cast<long>(n);
      return kOk;
    }
    }
  });
}
