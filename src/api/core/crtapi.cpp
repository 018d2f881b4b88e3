#include "src/api/core/crtapi_int.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "LvSha1.h"
#include "libfmtasn/libasn/asnoids.h"
#include "libfmtasn/libx509/crl.h"
#include "libfmtasn/libx509/gennames.h"
#include "libfmtasn/libx509/x509ext.h"
#include "libut/File.h"
#include "libut/MemFile.h"
#include "libut/ZirizException.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/callframe.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/zirizbuffer.h"
#include "src/src/certstore/certmgr.h"
#include "src/src/names/conv_xml.h"
#include "src/src/names/dnutils.h"

namespace {

using mrvrc::kOk;
using mrvrc::kInvPar;
using mrvrc::kNotInited;
using mrvrc::kOpenInFile;
using mrvrc::kInvCrtFmt;
using mrvrc::kMem;
using mrvrc::kBuffTooShort;
constexpr int kInternal = mrvrc::kInternalError;
constexpr int kUnknownExc = mrvrc::kUnknownException;

// The context-free frame: the body's own result, 141 with the assertion text
// kept, 100 for memory exhaustion, 161 for any other exception.
template <class Fn>
int guarded(Fn&& body, bool passApiCodes = false)
{
  try {
    return body();
  } catch (const ZirizException& e) {
    ZirizTextBuffer::getInstance()->setZirizTxt(e.what());
    return kInternal;
  } catch (const MrvApiException& e) {
    return passApiCodes ? e.getCode() : kUnknownExc;
  } catch (const std::bad_alloc&) {
    return kMem;
  } catch (...) {
    return kUnknownExc;
  }
}

long readObject(SignedCertificate* cert, GenericFile* in, long limit)
{
  // DER, or else the first DUD block of the data.
  return SignedCertificate::readBinAndB64Callback(cert, in, limit, 0);
}

long streamLimit(GenericFile* in)
{
  const std::int64_t total = in->length();
  const std::int64_t pos = in->get_pos();
  if (total < 0 || pos < 0 || total < pos)
    return -1;
  const std::int64_t left = total - pos;
  return left > 0x7fffffff ? 0x7fffffff : static_cast<long>(left);
}

// True when the rest of the stream holds only line breaks, blanks and tabs
// (the end of a text file after its last end line).
bool onlyWhitespaceLeft(GenericFile* in)
{
  for (;;) {
    unsigned char buf[256];
    std::uint64_t got = 0;
    if (in->read(sizeof buf, buf, &got) != 0)
      return false;
    if (got == 0)
      return true;
    for (std::uint64_t i = 0; i < got; ++i)
      if (buf[i] != '\r' && buf[i] != '\n' && buf[i] != ' ' && buf[i] != '\t')
        return false;
  }
}

int openForReading(File& f, const char* path) { return f.open(path, "rb") == 0 ? kOk : kOpenInFile; }

std::string upperHex(const unsigned char* p, long n)
{
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  s.reserve(static_cast<std::size_t>(n) * 2);
  for (long i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

std::string dotted(const ASNobjectId& oid)
{
  std::string s;
  if (!oid.convToString(s))
    throw MrvApiException(kInvCrtFmt);
  return s;
}

// The encoding of a value as it would be written.
std::string derOf(const ASNobject& o)
{
  MemFile m;
  if (o.write(&m) <= 0 || m.len <= 0)
    throw MrvApiException(kInvCrtFmt);
  return std::string(reinterpret_cast<const char*>(m.pBuf), static_cast<std::size_t>(m.len));
}

// RFC 5952 text of a 16-octet address: lower-case groups without leading
// zeros, the first longest run of two or more zero groups as "::".
std::string ipv6Text(const unsigned char* a)
{
  unsigned g[8];
  for (int i = 0; i < 8; ++i)
    g[i] = (unsigned(a[2 * i]) << 8) | a[2 * i + 1];
  int bestStart = -1, bestLen = 1;
  for (int i = 0; i < 8;) {
    if (g[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && g[j] == 0)
      ++j;
    if (j - i > bestLen) {
      bestStart = i;
      bestLen = j - i;
    }
    i = j;
  }
  std::string s;
  char part[8];
  for (int i = 0; i < 8; ++i) {
    if (i == bestStart) {
      s += "::";
      i += bestLen - 1;
      continue;
    }
    if (!s.empty() && s.back() != ':')
      s += ':';
    std::snprintf(part, sizeof part, "%x", g[i]);
    s += part;
  }
  return s;
}

// The content octets of a captured DER value (tag and length skipped).
bool derContents(const unsigned char* p, long n, const unsigned char** body, long* bodyLen)
{
  if (p == nullptr || n < 2 || (p[0] & 0x1f) == 0x1f)
    return false;
  long i = 1;
  unsigned long len = p[i++];
  if (len & 0x80) {
    const int k = static_cast<int>(len & 0x7f);
    if (k == 0 || k > 4 || i + k > n)
      return false;
    len = 0;
    for (int j = 0; j < k; ++j)
      len = (len << 8) | p[i++];
  }
  if (len > static_cast<unsigned long>(n - i))
    return false;
  *body = p + i;
  *bodyLen = static_cast<long>(len);
  return true;
}

template <class T>
char* newText(const T& s)
{
  char* out = new char[s.size() + 1];
  std::memcpy(out, s.data(), s.size());
  out[s.size()] = 0;
  return out;
}

const Extensions& extensionsOf(const SignedCertificate& c) { return c.tbsCertificate.extensions.inner; }

// Every extKeyUsage identifier of the certificate, extensions in order; one
// that does not decode is passed over.
void collectEku(const SignedCertificate& cert, std::vector<std::string>& out)
{
  const Extensions& exts = extensionsOf(cert);
  for (__ListPosition* p = exts.GetHeadPosition(); p != nullptr;) {
    const Extension* e = exts.GetNext(p);
    if (e == nullptr || e->extnID != OID_EXT_KEY_USAGE)
      continue;
    ASNsequenceList<ASNobjectId> purposes;
    const long r = purposes.readFromOctStr(&e->extnValue, 0);
    if (r <= 0 || r != e->extnValue.lenOfBody())
      continue;
    std::vector<std::string> mine;
    bool ok = true;
    for (__ListPosition* q = purposes.GetHeadPosition(); q != nullptr && ok;) {
      std::string s;
      const ASNobjectId* oid = purposes.GetNext(q);
      ok = oid != nullptr && oid->convToString(s);
      mine.push_back(s);
    }
    if (ok)
      out.insert(out.end(), mine.begin(), mine.end());
  }
}

// The subjectAltName decoded; false when the certificate has none; 73 when
// it does not decode.
bool readSan(const SignedCertificate& cert, ASNsequenceList<GeneralName>& names)
{
  const Extension* e = extensionsOf(cert).findExtension(OID_SUBJECT_ALT_NAME);
  if (e == nullptr)
    return false;
  const long r = names.readFromOctStr(&e->extnValue, 0);
  if (r == EASN_MEM)
    throw std::bad_alloc();
  if (r <= 0 || r != e->extnValue.lenOfBody())
    throw MrvApiException(kInvCrtFmt);
  return true;
}

bool validKuBit(long bit)
{
  return bit > 0 && bit <= 256 && (bit & (bit - 1)) == 0;
}

void copyParts(const X509time& t, long* year, long* month, long* day, long* hour, long* minute, long* second)
{
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (!t.copyTime(&y, &mo, &d, &h, &mi, &s, false))
    throw MrvApiException(kInvCrtFmt);
  *year = y;
  *month = mo;
  *day = d;
  *hour = h;
  *minute = mi;
  *second = s;
}

}  // namespace

// ---- readers ----

template <class T>
int mrvAllocateFromGF(GenericFile* in, T** out)
{
  if (in == nullptr || out == nullptr)
    return kInvPar;
  return guarded([&] {
    std::unique_ptr<T> obj(new T);
    const long r = T::readBinAndB64Callback(obj.get(), in, streamLimit(in), 0);
    if (r == EASN_MEM)
      return kMem;
    if (r <= 0)
      return kInvCrtFmt;
    *out = obj.release();
    return kOk;
  });
}

template int mrvAllocateFromGF<SignedCertificate>(GenericFile*, SignedCertificate**);
template int mrvAllocateFromGF<SignedCertRevList>(GenericFile*, SignedCertRevList**);

int mrvAllocateCertsFromGF(GenericFile* in, CertListFormat format, CertificateList** out)
{
  if (out == nullptr || in == nullptr)
    return kInvPar;
  *out = nullptr;
  if (format != 1)
    return kInvPar;
  return guarded([&] {
    std::unique_ptr<CertificateList> list(new CertificateList);
    for (;;) {
      std::unique_ptr<SignedCertificate> cert(new SignedCertificate);
      const long r = readObject(cert.get(), in, streamLimit(in));
      if (r == EASN_MEM)
        return kMem;
      if (r <= 0)
        return kInvCrtFmt;
      list->AddTail(cert.release());
      const std::int64_t pos = in->get_pos();
      if (pos == in->length() || onlyWhitespaceLeft(in)) {
        *out = list.release();
        return kOk;
      }
      // Not only line breaks: read on from just behind the certificate.
      if (in->set_pos(pos) != 0)
        return kInvCrtFmt;
    }
  });
}

int mrvAllocateCertFromMemAPI(const void* data, long size, SignedCertificate** out)
{
  if (data == nullptr || out == nullptr || size <= 0)
    return kInvPar;
  MemFile in(const_cast<void*>(data), size, 0, 0);
  return mrvHandOutInt(mrvAllocateFromGF(&in, out), out);
}

int mrvAllocateCertFromFileAPI(const char* path, SignedCertificate** out)
{
  if (path == nullptr || out == nullptr)
    return kInvPar;
  File f;
  if (openForReading(f, path) != kOk)
    return kOpenInFile;
  return withFileInMemory(f, [&](GenericFile* in) { return mrvHandOutInt(mrvAllocateFromGF(in, out), out); });
}

int mrvAllocateDnFromMemAPI(const void* data, long size, DistinguishedName** out)
{
  if (data == nullptr || out == nullptr || size <= 0)
    return kInvPar;
  return guarded([&] {
    MemFile in(const_cast<void*>(data), size, 0, 0);
    std::unique_ptr<DistinguishedName> dn(new DistinguishedName);
    const long r = dn->read(&in, size, 0);
    if (r == EASN_MEM)
      return kMem;
    if (r <= 0)
      return kInvCrtFmt;
    *out = dn.release();
    return mrvHandOutInt(kOk, out);
  });
}

int mrvAllocateCertsFromMemAPI(const void* data, long size, CertListFormat format, CertificateList** out)
{
  if (data == nullptr || out == nullptr || size <= 0)
    return kInvPar;
  MemFile in(const_cast<void*>(data), size, 0, 0);
  return mrvHandOutInt(mrvAllocateCertsFromGF(&in, format, out), out);
}

int mrvAllocateCertsFromFileAPI(const char* path, CertListFormat format, CertificateList** out)
{
  if (path == nullptr || out == nullptr)
    return kInvPar;
  File f;
  if (openForReading(f, path) != kOk)
    return kOpenInFile;
  return withFileInMemory(f,
                          [&](GenericFile* in) { return mrvHandOutInt(mrvAllocateCertsFromGF(in, format, out), out); });
}

int mrvNofCertsOnListAPI(const CertificateList* list, long* count)
{
  if (list == nullptr || count == nullptr)
    return kInvPar;
  *count = list->GetCount();
  return kOk;
}

int mrvGetCopyOfCertFromListAPI(const CertificateList* list, long index, SignedCertificate** out)
{
  if (list == nullptr || out == nullptr || index < 0 || index >= list->GetCount())
    return kInvPar;
  return guarded([&] {
    const SignedCertificate* c = CertificateList::GetAt(list->FindIndex(static_cast<int>(index)));
    if (c == nullptr)
      return kInvPar;
    *out = new SignedCertificate(*c);
    return mrvHandOutInt(kOk, out);
  });
}

static int copyDn(const DistinguishedName& dn, DistinguishedName** out)
{
  return guarded([&] {
    std::unique_ptr<DistinguishedName> copy(new DistinguishedName);
    *copy = dn;
    *out = copy.release();
    return mrvHandOutInt(kOk, out);
  });
}

int mrvGetCopyOfIssuerDnAPI(const SignedCertificate* cert, DistinguishedName** out)
{
  if (cert == nullptr || out == nullptr)
    return kInvPar;
  return copyDn(cert->tbsCertificate.issuer, out);
}

int mrvGetCopyOfSubjectDnAPI(const SignedCertificate* cert, DistinguishedName** out)
{
  if (cert == nullptr || out == nullptr)
    return kInvPar;
  return copyDn(cert->tbsCertificate.subject, out);
}

int mrvDeleteBufferAPI(void* buf, long len)
{
  if (buf == nullptr || len < 0)
    return kInvPar;
  // A handle of any kind is no buffer of the interface's.
  if (MRVObject::kindOf(buf) != nullptr)
    return kInvPar;
  if (len > 0) {
    volatile unsigned char* p = static_cast<unsigned char*>(buf);
    for (long i = 0; i < len; ++i)
      p[i] = 0;
  }
  delete[] static_cast<char*>(buf);
  return kOk;
}

// ---- comparisons and validity ----

int mrvAreZedesEqualAPI(const SignedCertificate* a, const SignedCertificate* b, long* out)
{
  if (a == nullptr || b == nullptr || out == nullptr)
    return kInvPar;
  return guarded([&] {
    *out = *a == *b ? 1 : 0;
    return kOk;
  });
}

int mrvAreDNsEqualAPI(const DistinguishedName* a, const DistinguishedName* b, long* out)
{
  if (a == nullptr || b == nullptr || out == nullptr)
    return kInvPar;
  return guarded([&] {
    *out = *a == *b ? 1 : 0;
    return kOk;
  });
}

int mrvIsCertVerifiedByAPI(const SignedCertificate* issuer, const SignedCertificate* cert, long* out)
{
  if (issuer == nullptr || cert == nullptr || out == nullptr)
    return kInvPar;
  return guarded([&] {
    *out = CertificateManager::isCertVerifiedBy(*issuer, *cert) ? 1 : 0;
    return kOk;
  });
}

int mrvIsCAAutoCertAPI(const SignedCertificate* cert, long* out)
{
  if (cert == nullptr || out == nullptr)
    return kInvPar;
  *out = 0;
  return guarded([&] {
    const TBSCertificate& tbs = cert->tbsCertificate;
    if (!(tbs.issuer == tbs.subject))
      return kOk;
    const long long version = tbs.getVersion();
    if (version < 0 || version > 2)
      return kInvCrtFmt;
    if (version == 2) {
      const Extension* e = tbs.extensions.inner.findExtension(OID_BASIC_CONSTRAINTS);
      if (e == nullptr)
        return kOk;
      BasicConstraints bc;
      const long r = bc.readFromOctStr(&e->extnValue, 0);
      if (r <= 0 || r != e->extnValue.lenOfBody() || static_cast<int>(bc.cA) == 0)
        return kOk;
    }
    // autoVerify is not const; verify a copy so that the caller's object stays untouched.
    SignedCertificate copy(*cert);
    *out = copy.autoVerify() == 1 ? 1 : 0;
    return kOk;
  });
}

int mrvCertIsInValidityPeriodAPI(const SignedCertificate* cert, long year, long month, long day, long hour,
                                 long minute, long second, long* out)
{
  if (cert == nullptr || out == nullptr)
    return kInvPar;
  if (year < 0 || year > 9999 || month < 0 || month > 12 || day < 0 || day > 31 || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 59)
    return kInvPar;
  if (!X509time::isTimeValid(year, static_cast<int>(month), static_cast<int>(day), static_cast<int>(hour),
                             static_cast<int>(minute), static_cast<int>(second), true))
    return kInvPar;
  return guarded([&] {
    X509time t;
    t.build(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day), static_cast<int>(hour),
            static_cast<int>(minute), static_cast<int>(second), 0, true);
    const Validity& v = cert->tbsCertificate.validity;
    if (X509time::compare_times(v.notBefore, t, false) > 0)
      *out = -1;
    else if (X509time::compare_times(v.notAfter, t, false) < 0)
      *out = 1;
    else
      *out = 0;
    return kOk;
  });
}

int mrvGetCertValidityTimeAPI(const SignedCertificate* cert, unsigned long which, long* year, long* month,
                              long* day, long* hour, long* minute, long* second)
{
  if (cert == nullptr || year == nullptr || month == nullptr || day == nullptr || hour == nullptr ||
      minute == nullptr || second == nullptr)
    return kInvPar;
  return guarded([&] {
    const Validity& v = cert->tbsCertificate.validity;
    copyParts(which != 0 ? v.notAfter : v.notBefore, year, month, day, hour, minute, second);
    return kOk;
  }, true);
}

int mrvCompareValidityTimesAPI(const SignedCertificate* a, const SignedCertificate* b, bool notAfter, long* out)
{
  if (a == nullptr || b == nullptr || out == nullptr)
    return kInvPar;
  return guarded([&] {
    const Validity& va = a->tbsCertificate.validity;
    const Validity& vb = b->tbsCertificate.validity;
    const int c = X509time::compare_times(notAfter ? va.notAfter : va.notBefore,
                                          notAfter ? vb.notAfter : vb.notBefore, false);
    *out = c < 0 ? -1 : (c > 0 ? 1 : 0);
    return kOk;
  });
}

// ---- extensions ----

int mrvCertGetKeyUsageAPI(const SignedCertificate* cert, unsigned long* bits)
{
  if (cert == nullptr || bits == nullptr)
    return kInvPar;
  *bits = 0;
  return guarded([&] {
    const Extension* e = extensionsOf(*cert).findExtension(OID_KEY_USAGE);
    if (e == nullptr)
      return kOk;
    const ASNoctstr& value = e->extnValue;
    if (value.lenOfBody() <= 0 || value.getMemory() == nullptr ||
        static_cast<unsigned char>(value.getMemory()[0]) != 0x03)
      return kInvCrtFmt;
    ASNbitstr ku;
    const long r = ku.readFromOctStr(&value, 0);
    if (r == EASN_MEM)
      return kMem;
    if (r <= 0 || r != value.lenOfBody())
      return kInvCrtFmt;
    unsigned long sum = 0;
    const long n = ku.getBitCount();
    for (long i = 0; i < 9 && i < n; ++i)
      if (ku[i] != 0)
        sum |= 1UL << i;
    *bits = sum;
    return kOk;
  });
}

int mrvSetKeyUsageInSpecAPI(unsigned long* usageWord, long bit, int state)
{
  if (usageWord == nullptr || !validKuBit(bit) || state < 1 || state > 3)
    return kInvPar;
  const unsigned long v = static_cast<unsigned long>(bit);
  *usageWord &= ~(v | (v << 16));
  if (state == 1)
    *usageWord |= v | (v << 16);
  else if (state == 2)
    *usageWord |= v << 16;
  return kOk;
}

int mrvGetKeyUsageFromSpecAPI(unsigned long usageWord, long bit, int* state)
{
  if (state == nullptr || !validKuBit(bit))
    return kInvPar;
  const unsigned long v = static_cast<unsigned long>(bit);
  if ((usageWord & (v << 16)) == 0)
    *state = 3;
  else
    *state = (usageWord & v) != 0 ? 1 : 2;
  return kOk;
}

int mrvCertGetExtKeyUsageCountAPI(const SignedCertificate* cert, unsigned long* count)
{
  if (cert == nullptr || count == nullptr)
    return kInvPar;
  *count = 0;
  return guarded([&] {
    std::vector<std::string> ids;
    collectEku(*cert, ids);
    *count = ids.size();
    return kOk;
  });
}

int mrvCertGetExtKeyUsageAPI(const SignedCertificate* cert, long index, char* buf, long* len)
{
  if (cert == nullptr || len == nullptr)
    return kInvPar;
  return guarded([&] {
    if (extensionsOf(*cert).GetCount() == 0)
      return kInvPar;
    std::vector<std::string> ids;
    collectEku(*cert, ids);
    if (index < 0 || static_cast<unsigned long>(index) >= ids.size())
      return kInvPar;
    const std::string& s = ids[static_cast<std::size_t>(index)];
    const long n = static_cast<long>(s.size()) + 1;
    if (buf == nullptr) {
      *len = -n;
      return kOk;
    }
    if (*len < n) {
      *len = -n;
      return kBuffTooShort;
    }
    std::memcpy(buf, s.c_str(), static_cast<std::size_t>(n));
    *len = n;
    return kOk;
  });
}

int mrvCertGetSubjectAltNameCountAPI(const SignedCertificate* cert, long* count)
{
  if (cert == nullptr || count == nullptr)
    return kInvPar;
  *count = 0;
  return guarded([&] {
    ASNsequenceList<GeneralName> names;
    if (readSan(*cert, names))
      *count = names.GetCount();
    return kOk;
  }, true);
}

int mrvCertGetSubjectAltNameAPI(const SignedCertificate* cert, int index, GeneralNameTypes* type, char** text)
{
  if (cert == nullptr || type == nullptr)
    return kInvPar;
  return guarded([&] {
    ASNsequenceList<GeneralName> names;
    if (!readSan(*cert, names))
      return kOk;
    if (index < 0)
      throw ZirizException("Assertion index >= 0 failed in src/api/crtapi.cpp");
    if (index >= names.GetCount())
      return kInvPar;
    const GeneralName* g = ASNsequenceList<GeneralName>::GetAt(names.FindIndex(index));
    if (g == nullptr)
      return kInvCrtFmt;
    const int choice = g->getChosenType();
    std::string s;
    GeneralNameTypes t;
    switch (choice) {
    case GeneralName::otherName: {
      t = GNT_OTHER;
      const unsigned char* body = nullptr;
      long n = 0;
      const std::string der = derOf(g->other.value.inner);
      if (!derContents(reinterpret_cast<const unsigned char*>(der.data()), static_cast<long>(der.size()), &body,
                       &n))
        return kInvCrtFmt;
      if (g->other.typeId == OID_ALT_NAME_OTHER_NAME_DOMAIN_CONTR_GUID) {
        if (n != 16)
          return kInvCrtFmt;
        char out[64];
        const unsigned long d1 = body[0] | (unsigned long)body[1] << 8 | (unsigned long)body[2] << 16 |
                                 (unsigned long)body[3] << 24;
        std::snprintf(out, sizeof out, "%08lx-%04x-%04x-%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x", d1,
                      unsigned(body[4] | body[5] << 8), unsigned(body[6] | body[7] << 8), body[8], body[9],
                      body[10], body[11], body[12], body[13], body[14], body[15]);
        s = out;
      } else if (g->other.typeId == OID_ALT_NAME_OTHER_NAME_PRINCIPAL_NAME) {
        t = GNT_UPN;
        s.assign(reinterpret_cast<const char*>(body), static_cast<std::size_t>(n));
      } else {
        s = dotted(g->other.typeId) + " - " + upperHex(body, n);
      }
      break;
    }
    case GeneralName::rfc822Name:
    case GeneralName::dNSName:
    case GeneralName::uniformResourceIdentifier:
      t = static_cast<GeneralNameTypes>(choice);
      s = g->toSimpleString();
      break;
    case GeneralName::x400Address: {
      t = GNT_X400;
      const std::string der = derOf(g->x400);
      s = upperHex(reinterpret_cast<const unsigned char*>(der.data()), static_cast<long>(der.size()));
      break;
    }
    case GeneralName::ediPartyName: {
      t = GNT_EDI_PARTY;
      const std::string der = derOf(g->edi);
      s = upperHex(reinterpret_cast<const unsigned char*>(der.data()), static_cast<long>(der.size()));
      break;
    }
    case GeneralName::directoryName:
      t = GNT_DIRECTORY;
      s = dnToUtf8String(g->directory.inner.dn, false, true, ',');
      break;
    case GeneralName::iPAddress: {
      t = GNT_IP;
      const unsigned char* ip = reinterpret_cast<const unsigned char*>(g->ip.getMemory());
      const long n = g->ip.lenOfBody();
      if (ip == nullptr || n < 4)
        return kInvCrtFmt;
      if (n == 16) {
        s = ipv6Text(ip);
      } else {
        char out[20];
        std::snprintf(out, sizeof out, "%u.%u.%u.%u", ip[0], ip[1], ip[2], ip[3]);
        s = out;
      }
      break;
    }
    case GeneralName::registeredID:
      t = GNT_REGISTERED_ID;
      s = dotted(g->registered);
      break;
    default:
      return kInvCrtFmt;
    }
    char* made = text != nullptr ? newText(s) : nullptr;
    *type = t;
    if (text != nullptr)
      *text = made;
    return kOk;
  }, true);
}

int mrvGetSubjKeyIdAPI(const SignedCertificate* cert, void** out, long* len)
{
  if (cert == nullptr || out == nullptr || len == nullptr)
    return kInvPar;
  return guarded([&] {
    const ASNbitstr& bits = cert->tbsCertificate.subjectPublicKeyInfo.subjectPublicKey;
    const long n = bits.getContentsLength();
    const unsigned char* data = reinterpret_cast<const unsigned char*>(bits.getMemory());
    std::unique_ptr<unsigned char[]> id(new unsigned char[20]);
    try {
      LvSha1 sha1;
      sha1.init();
      if (n > 1 && data != nullptr)
        sha1.step(data + 1, static_cast<unsigned int>(n - 1));
      sha1.finish();
      sha1.getHash(20, id.get());
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      throw ZirizException(e.what());
    }
    *out = id.release();
    *len = 20;
    return kOk;
  });
}

// ---- names as text ----

int mrvDnToXmlStringAPI(DistinguishedName* dn, void** out, long* len)
{
  if (dn == nullptr || out == nullptr)
    return kInvPar;
  return guarded([&] {
    std::string s;
    DnToXmlString(dn, s);
    *out = newText(s);
    if (len != nullptr)
      *len = static_cast<long>(s.size());
    return kOk;
  });
}

int mrvXmlStringToDnAPI(const char* text, DistinguishedName** out)
{
  if (text == nullptr || out == nullptr)
    return kInvPar;
  return guarded([&] {
    *out = new DistinguishedName;
    mrvHandOutInt(kOk, out);
    XmlStringToDn(text, **out);
    return kOk;
  });
}

// ---- the user's selection ----

int mrvClearSetUserCrtAndKeysAPI(MRVctx* ctx, bool signing)
{
  const int rc = checkMRVctx(ctx);
  if (rc != 0)
    return rc;
  resetApiCtx(ctx);
  return mrvGuardBasic([&] {
    if (ctx->authDone == 0)
      return kNotInited;
    KeyManager& km = ctx->keyManager;
    if (km.isSignEncryptCrt() || signing) {
      km.signCert.reset();
      km.clearSelectedKeys(true);
    } else {
      km.encCert.reset();
      km.encKeyIds.clear();
      km.clearSelectedKeys(false);
    }
    return kOk;
  });
}
