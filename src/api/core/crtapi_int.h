#pragma once
// The C++ side of src/api/core/crtapi.h: working functions and helpers of the interface code.
#include "src/api/core/crtapi.h"
// Certificate objects of the C interface: reading certificates, names and
// lists of certificates from memory and files, copies, comparisons, validity
// and the extensions that callers show or test (key usage, extended key usage,
// subject alternative names, subject key identifier). These functions take no
// context: argument checks give 20, an assertion failure below gives 141 with
// its text kept, any other exception 161.
// Objects handed out are owned by the caller; buffers are new[] arrays that
// the caller releases with mrvDeleteBufferAPI.
#include "libfmtasn/libasn/asnseql.h"
#include "libfmtasn/libx509/dname.h"
#include "libfmtasn/libx509/signcert.h"
#include "libut/File.h"
#include "libut/GenericFile.h"
#include "libut/MemFile.h"

#include <cstdint>
#include <vector>

// Certificates one after another; the list owns them.
class CertificateList : public ASNsequenceList<SignedCertificate> {
public:
  CertificateList() = default;
  ~CertificateList() override = default;
};

// 1: certificates one after another, each DER or a DUD block.


// Calls `reader` with the octets of the open file `f` read into memory with
// one read, or with `f` itself where it is empty, above 64 MiB or changes
// while read. The readers of certificates and CRLs take tags and lengths a
// few octets at a time and look back behind each object: on the file itself
// each was a system call.
template <class Reader>
int withFileInMemory(File& f, Reader&& reader)
{
  constexpr std::int64_t kBound = std::int64_t(64) << 20;
  const std::int64_t size = f.length();
  if (size <= 0 || size > kBound)
    return reader(static_cast<GenericFile*>(&f));
  // One octet more than the size: a read that fills it tells a file grown.
  std::vector<unsigned char> data(static_cast<std::size_t>(size) + 1);
  std::uint64_t got = 0;
  if (f.read(data.size(), data.data(), &got) != 0 || got != static_cast<std::uint64_t>(size)) {
    // Read from its start as a file: the readers tell what they find.
    (void)f.set_pos(0);
    return reader(static_cast<GenericFile*>(&f));
  }
  MemFile in(data.data(), static_cast<long>(size), 0, 0);
  return reader(static_cast<GenericFile*>(&in));
}

// Readers shared by the memory and file forms: 100 out of memory, 73 for data
// that is not the object asked for; nothing is handed out on failure.
template <class T>
int mrvAllocateFromGF(GenericFile* in, T** out);
int mrvAllocateCertsFromGF(GenericFile* in, CertListFormat format, CertificateList** out);

int mrvAllocateCertFromMemAPI(const void* data, long size, SignedCertificate** out);
int mrvAllocateCertFromFileAPI(const char* path, SignedCertificate** out);
int mrvAllocateDnFromMemAPI(const void* data, long size, DistinguishedName** out);
int mrvAllocateCertsFromMemAPI(const void* data, long size, CertListFormat format, CertificateList** out);
int mrvAllocateCertsFromFileAPI(const char* path, CertListFormat format, CertificateList** out);
int mrvNofCertsOnListAPI(const CertificateList* list, long* count);
int mrvGetCopyOfCertFromListAPI(const CertificateList* list, long index, SignedCertificate** out);
int mrvGetCopyOfIssuerDnAPI(const SignedCertificate* cert, DistinguishedName** out);
int mrvGetCopyOfSubjectDnAPI(const SignedCertificate* cert, DistinguishedName** out);
// Wipes the first `len` bytes, then releases the new[] array.
int mrvDeleteBufferAPI(void* buf, long len);

int mrvAreZedesEqualAPI(const SignedCertificate* a, const SignedCertificate* b, long* out);
int mrvAreDNsEqualAPI(const DistinguishedName* a, const DistinguishedName* b, long* out);
// 1 when `cert` was issued by `issuer`: its issuer name is the issuer's
// subject, its authority key identifier (when present) points to the issuer,
// and its signature verifies with the issuer's key.
int mrvIsCertVerifiedByAPI(const SignedCertificate* issuer, const SignedCertificate* cert, long* out);
// 1 for a self-signed CA certificate whose signature verifies with its own key.
int mrvIsCAAutoCertAPI(const SignedCertificate* cert, long* out);
// -1 before notBefore, 1 after notAfter, 0 within (both ends included).
int mrvCertIsInValidityPeriodAPI(const SignedCertificate* cert, long year, long month, long day, long hour,
                                 long minute, long second, long* out);
// notAfter when `which` is not 0, else notBefore.
int mrvGetCertValidityTimeAPI(const SignedCertificate* cert, unsigned long which, long* year, long* month,
                              long* day, long* hour, long* minute, long* second);
int mrvCompareValidityTimesAPI(const SignedCertificate* a, const SignedCertificate* b, bool notAfter, long* out);

// The sum of the values (1 << bit number) of the key-usage bits set.
int mrvCertGetKeyUsageAPI(const SignedCertificate* cert, unsigned long* bits);
// A key-usage requirement word: per key-usage value v, bit v is the wanted state and
// bit v << 16 says it matters; states 1 required, 2 forbidden, 3 either.
int mrvSetKeyUsageInSpecAPI(unsigned long* usageWord, long bit, int state);
int mrvGetKeyUsageFromSpecAPI(unsigned long usageWord, long bit, int* state);
int mrvCertGetExtKeyUsageCountAPI(const SignedCertificate* cert, unsigned long* count);
// The dotted identifier at `index` with its zero; `*len` is the size of `buf`
// and receives the size used, or minus the size needed (null `buf`: 0, too
// small: 120).
int mrvCertGetExtKeyUsageAPI(const SignedCertificate* cert, long index, char* buf, long* len);
int mrvCertGetSubjectAltNameCountAPI(const SignedCertificate* cert, long* count);
// The type code and (when `text` is not null) a new zero-terminated text.
int mrvCertGetSubjectAltNameAPI(const SignedCertificate* cert, int index, GeneralNameTypes* type, char** text);
// A new 20-byte buffer: SHA-1 of the subject public key's bits.
int mrvGetSubjKeyIdAPI(const SignedCertificate* cert, void** out, long* len);

// The name in the string form of XML signatures (most specific RDN first) as a
// new zero-terminated buffer; `len` (may be null) gets its length without the zero.
int mrvDnToXmlStringAPI(DistinguishedName* dn, void** out, long* len);
// A new name parsed from that string form. `*out` receives the name before
// the text is parsed, so after a failure it holds what was read so far, for
// the caller to release.
int mrvXmlStringToDnAPI(const char* text, DistinguishedName** out);

struct MRVctx;
// Forgets the user's selected certificate and keys: for signing when `signing`
// is true or one certificate serves both, else for decryption. 22 before the
// context is authenticated.
int mrvClearSetUserCrtAndKeysAPI(MRVctx* ctx, bool signing);

