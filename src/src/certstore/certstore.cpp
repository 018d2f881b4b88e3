/*
 * Searches certificates held in memory and reports the outcome as a CommonError code. A find pairs
 * a walk over the store's own container with a filter, and the shared templates run the two
 * together, copy the hits and turn a failed allocation into a result code. The filters compare
 * names or an address and, when asked, require an encipherment bit in KeyUsage; a malformed
 * KeyUsage is a quiet rejection in the name filters but can raise an exception in the e-mail
 * filter. Handles are made from copies by default, while the sharing store gives out its own. The
 * walks refer to the live container, so it must not change while a find runs.
 */
#include "src/src/certstore/certstore.h"

#include <cstring>
#include <new>

#include "LvException.h"
#include "LvSha1.h"
#include "ZirizException.h"
#include "asnbitst.h"
#include "asnoids.h"
#include "x509ext.h"

namespace {

constexpr CommonError CE_FOUND = CE_OK;
// The same number as CertificateManager::CM_NOT_FOUND, so the two sets of codes agree on "nothing
// found".
constexpr CommonError CE_CRT_NOT_FOUND = static_cast<CommonError>(14);

// Bit numbers as X.509 defines KeyUsage, where bit 0 is the most significant bit of the first data
// octet.
constexpr long KU_KEY_ENCIPHERMENT = 2;
constexpr long KU_DATA_ENCIPHERMENT = 3;
constexpr long KEY_ID_LENGTH = 20;

// The result points into the certificate and is null when it has no KeyUsage, which both filters
// take as no restriction.
const Extension* keyUsageOf(const SignedCertificate& certificate)
{
  return certificate.tbsCertificate.extensions.inner.findExtension(OID_KEY_USAGE);
}

// The value's first octet is the universal BIT STRING tag.
bool isBitStringTag(const ASNoctstr& value)
{
  return value.lenOfBody() > 0 && value.getMemory() != nullptr &&
         static_cast<unsigned char>(value.getMemory()[0]) == 0x03;
}

bool grantsEncipherment(const ASNbitstr& usage)
{
  return usage[KU_KEY_ENCIPHERMENT] != 0 || usage[KU_DATA_ENCIPHERMENT] != 0;
}

// The key-usage test of the name filters: any value that does not decode
// rejects the certificate.
CommonError nameFilterKeyUsage(const SignedCertificate& certificate, int keyUsageCheck)
{
  // Nonzero r is the number of octets read and must cover the whole value. The octets 03 02 05 A0
  // give r = 4 with bits 0 and 2 set, so the certificate is accepted; 03 02 01 06 sets only bits 5
  // and 6 and gives 14; a fifth octet after the first example gives 14 as well, because 4 is not
  // 5.
  if (keyUsageCheck == 0)
    return CE_FOUND;
  const Extension* ext = keyUsageOf(certificate);
  if (ext == nullptr)
    return CE_FOUND;
  ASNbitstr usage;
  const long r = usage.readFromOctStr(&ext->extnValue, 0);
  // Tested ahead of the general check so that lack of memory is reported as 1 and does not pass
  // for a rejected certificate.
  if (r == EASN_MEM)
    return CE_MEM;
  if (r <= 0 || r != ext->extnValue.lenOfBody())
    return CE_CRT_NOT_FOUND;
  return grantsEncipherment(usage) ? CE_FOUND : CE_CRT_NOT_FOUND;
}

unsigned char asciiLower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// Compares an address held in a certificate with a whole address: the local
// part exactly, the rest from the last '@' of `email` on without regard to
// ASCII case (whatever the process locale).
bool sameAddress(const char* value, std::size_t valueLength, const char* email)
{
  // The certificate's value is handled by its length and needs no terminating zero. A value with a
  // zero octet inside cannot match, since no octet of the address before its end is zero.
  const std::size_t emailLength = std::strlen(email);
  if (valueLength != emailLength)
    return false;
  const char* at = std::strrchr(email, '@');
  const std::size_t local = at != nullptr ? static_cast<std::size_t>(at - email) : emailLength;
  if (std::memcmp(value, email, local) != 0)
    return false;
  for (std::size_t i = local; i < emailLength; ++i)
    if (asciiLower(static_cast<unsigned char>(value[i])) != asciiLower(static_cast<unsigned char>(email[i])))
      return false;
  return true;
}

// The SHA-1 of the subject key bits, after the unused-bit count octet.
void subjectKeyHash(const SignedCertificate& certificate, unsigned char out[KEY_ID_LENGTH])
{
  const ASNbitstr& bits = certificate.tbsCertificate.subjectPublicKeyInfo.subjectPublicKey;
  const long length = bits.getContentsLength();
  const unsigned char* data = reinterpret_cast<const unsigned char*>(bits.getMemory());
  // A digest failure leaves here as a ZirizException, so a key identifier search can end with an
  // exception and not only with a result code.
  try {
    LvSha1 sha1;
    sha1.init();
    // Octet 0 of the bit string's contents is the unused-bit count and is left out, as method 1
    // hashes the key bits alone. A key with nothing after that octet is hashed as empty input.
    if (length > 1 && data != nullptr)
      sha1.step(data + 1, static_cast<unsigned int>(length - 1));
    sha1.finish();
    sha1.getHash(KEY_ID_LENGTH, out);
  } catch (const LvException& e) {
    throw ZirizException(e.what());
  }
}

// The identifier is computed from the public key; the certificate's SubjectKeyIdentifier extension
// is not consulted. An identifier of another length matches nothing, and that is settled before
// any hashing.
bool keyIdMatches(const SignedCertificate& certificate, const ASNoctstr& keyId)
{
  if (keyId.getContentsLength() != KEY_ID_LENGTH || keyId.getMemory() == nullptr)
    return false;
  unsigned char hash[KEY_ID_LENGTH];
  subjectKeyHash(certificate, hash);
  return std::memcmp(hash, keyId.getMemory(), KEY_ID_LENGTH) == 0;
}

// The shared list find: `walk` calls its visitor on each certificate in store
// order until the visitor returns false; `filter` gives 0, 14 or 1.
template <class Walk, class Filter>
CommonError findAll(Walk walk, ASNsequenceList<SignedCertificate>& found, Filter filter)
{
  // Once a hit sets this to 0, later rejections do not set it back to 14. If the first certificate
  // matches, the second is rejected and copying the third runs out of memory, the result is 1 and
  // `found` still holds the first copy, so on 1 the caller may have a partial list.
  CommonError result = CE_CRT_NOT_FOUND;
  walk([&](SignedCertificate* certificate) {
    const CommonError r = filter(certificate);
    if (r == CE_CRT_NOT_FOUND)
      return true;
    if (r == CE_MEM) {
      result = CE_MEM;
      return false;
    }
    ZIRIZ_ASSERT(r == CE_FOUND);
    try {
      std::unique_ptr<SignedCertificate> copy(new SignedCertificate(*certificate));
      found.AddTail(copy.get());
      // Ownership is given up only after the list has taken the pointer; if AddTail throws
      // bad_alloc, the copy is still deleted.
      copy.release();
    } catch (const std::bad_alloc&) {
      result = CE_MEM;
      return false;
    }
    result = CE_FOUND;
    return true;
  });
  return result;
}

template <class Walk>
CommonError findByIssuerSerial(Walk walk, SignedCertificate& found, const DistinguishedName& issuer,
                               const ASNinteger& serial)
{
  // Points into the store during the walk; the copy is made once, afterwards. When nothing
  // matches, `found` keeps its former value.
  const SignedCertificate* hit = nullptr;
  walk([&](SignedCertificate* certificate) {
    const TBSCertificate& tbs = certificate->tbsCertificate;
    // Serial numbers compare by their content octets.
    if (tbs.issuer == issuer &&
        static_cast<const ASNoctstr&>(tbs.serialNumber) == static_cast<const ASNoctstr&>(serial)) {
      hit = certificate;
      return false;
    }
    return true;
  });
  if (hit == nullptr)
    return CE_CRT_NOT_FOUND;
  found = *hit;
  return CE_FOUND;
}

template <class Walk>
CommonError findByKeyId(Walk walk, ASNsequenceList<SignedCertificate>& found, const DistinguishedName& issuer,
                        const ASNoctstr& keyId, int keyUsageCheck)
{
  // The name and KeyUsage are tested first, so the key is hashed only for certificates that
  // already passed both.
  return findAll(walk, found, [&](SignedCertificate* certificate) {
    const CommonError r = CertificateStore::issuerDnFilter(certificate, issuer, keyUsageCheck);
    if (r != CE_FOUND)
      return r;
    return keyIdMatches(*certificate, keyId) ? CE_FOUND : CE_CRT_NOT_FOUND;
  });
}

} // namespace

// ---- CertificateStore ----

CertificateStore::~CertificateStore() {}

CommonError CertificateStore::emailFilter(SignedCertificate* certificate, const char* email, int keyUsageCheck)
{
  ZIRIZ_ASSERT(certificate != nullptr);
  ZIRIZ_ASSERT(email != nullptr);
  // KeyUsage is examined before the address, so a value that trips the assertion ends the whole
  // search even if that certificate's address would not have matched.
  if (keyUsageCheck != 0) {
    if (const Extension* ext = keyUsageOf(*certificate)) {
      ASNbitstr usage;
      const long r = usage.readFromOctStr(&ext->extnValue, 0);
      if (r == EASN_MEM)
        return CE_MEM;
      // A BIT STRING cut short grants no bit (the reader reports its missing
      // octets as a mismatch or the end of the data); a value of any other
      // type, or one with octets after it, is refused with the assertion.
      if (r <= 0 && (r == EASN_INCOMPLETE || isBitStringTag(ext->extnValue)))
        return CE_CRT_NOT_FOUND;
      ZIRIZ_ASSERT(r > 0 && r == ext->extnValue.lenOfBody());
      if (!grantsEncipherment(usage))
        return CE_CRT_NOT_FOUND;
    }
  }
  const DistinguishedName& subject = certificate->tbsCertificate.subject;
  const unsigned long n = subject.getNumFields();
  // A subject may hold several e-mail attributes, and one match is enough.
  for (unsigned long i = 0; i < n; ++i) {
    const AttributeValue* a = subject.getAttributeAtIndex(i);
    if (a == nullptr || a->type != OID_EMAIL_ADDRESS)
      continue;
    const long length = a->value.lenOfBody();
    const char* value = a->value.getMemory();
    // A negative length would become a huge size in the cast below, and a missing buffer must not
    // be read; such an attribute is skipped and the others still count.
    if (length < 0 || (length > 0 && value == nullptr))
      continue;
    if (sameAddress(value, static_cast<std::size_t>(length), email))
      return CE_FOUND;
  }
  return CE_CRT_NOT_FOUND;
}

CommonError CertificateStore::usrDnFilter(SignedCertificate* certificate, const DistinguishedName& name,
                                          int keyUsageCheck)
{
  ZIRIZ_ASSERT(certificate != nullptr);
  if (!(certificate->tbsCertificate.subject == name))
    return CE_CRT_NOT_FOUND;
  return nameFilterKeyUsage(*certificate, keyUsageCheck);
}

CommonError CertificateStore::issuerDnFilter(SignedCertificate* certificate, const DistinguishedName& name,
                                             int keyUsageCheck)
{
  ZIRIZ_ASSERT(certificate != nullptr);
  if (!(certificate->tbsCertificate.issuer == name))
    return CE_CRT_NOT_FOUND;
  return nameFilterKeyUsage(*certificate, keyUsageCheck);
}

CommonError CertificateStore::findShared(std::vector<std::shared_ptr<SignedCertificate>>& found,
                                         const DistinguishedName& subject, int keyUsageCheck)
{
  ASNsequenceList<SignedCertificate> copies;
  const CommonError r = find(copies, subject, keyUsageCheck);
  try {
    // Runs whatever code the find gave, so copies made before a memory failure are handed over
    // too. Taking from the head and appending keeps store order, and the unique_ptr holds the
    // certificate until the shared handle exists.
    while (copies.GetCount() > 0) {
      std::unique_ptr<SignedCertificate> c(static_cast<SignedCertificate*>(copies.RemoveHead()));
      found.push_back(std::shared_ptr<SignedCertificate>(std::move(c)));
    }
  } catch (const std::bad_alloc&) {
    return CE_MEM;
  }
  return r;
}

// ---- ListCertificateStore ----

namespace {

auto listWalk(ASNsetList<SignedCertificate>& list)
{
  // GetNext returns the element and also moves p on, which is why the loop has no step of its own.
  // The list is captured by reference, so the walk must not outlive it.
  return [&list](auto visit) {
    for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;)
      if (!visit(ASNsetList<SignedCertificate>::GetNext(p)))
        return;
  };
}

auto sharedWalk(std::list<std::shared_ptr<SignedCertificate>>& certificates)
{
  return [&certificates](auto visit) {
    // Null handles are skipped because `certificates` is a public member and can be filled without
    // addIfNotPresent.
    for (const std::shared_ptr<SignedCertificate>& c : certificates)
      if (c != nullptr && !visit(c.get()))
        return;
  };
}

} // namespace

// With false, the caller keeps ownership and must keep the certificates alive for as long as the
// store is searched.
ListCertificateStore::ListCertificateStore(bool ownsCertificates) : ASNsetList<SignedCertificate>(0)
{
  owns = ownsCertificates;
}

// Compares by value, so a separate object with equal content counts as held. It takes one
// comparison per certificate until a match.
bool ListCertificateStore::holds(const SignedCertificate& certificate)
{
  for (__ListPosition* p = GetHeadPosition(); p != nullptr;)
    if (*GetNext(p) == certificate)
      return true;
  return false;
}

ListCertificateStore::~ListCertificateStore() {}

CommonError ListCertificateStore::find(ASNsequenceList<SignedCertificate>& found, const char* email,
                                       int keyUsageCheck)
{
  // Checked here as well as in emailFilter, which is never reached when the store is empty.
  ZIRIZ_ASSERT(email != nullptr);
  return findAll(listWalk(*this), found,
                 [&](SignedCertificate* c) { return emailFilter(c, email, keyUsageCheck); });
}

CommonError ListCertificateStore::find(ASNsequenceList<SignedCertificate>& found, const DistinguishedName& subject,
                                       int keyUsageCheck)
{
  return findAll(listWalk(*this), found,
                 [&](SignedCertificate* c) { return usrDnFilter(c, subject, keyUsageCheck); });
}

CommonError ListCertificateStore::find(SignedCertificate& found, const DistinguishedName& issuer,
                                       const ASNinteger& serial)
{
  return findByIssuerSerial(listWalk(*this), found, issuer, serial);
}

CommonError ListCertificateStore::find(ASNsequenceList<SignedCertificate>& found, const DistinguishedName& issuer,
                                       const ASNoctstr& keyId, int keyUsageCheck)
{
  return findByKeyId(listWalk(*this), found, issuer, keyId, keyUsageCheck);
}

// ---- LCertificateStore ----

LCertificateStore::LCertificateStore() {}

LCertificateStore::~LCertificateStore() {}

// When an equal certificate is held, the earlier handle stays and the new one is dropped, so the
// store may share a different object from the one passed in.
void LCertificateStore::addIfNotPresent(std::shared_ptr<SignedCertificate> certificate)
{
  ZIRIZ_ASSERT(certificate != nullptr);
  for (const std::shared_ptr<SignedCertificate>& held : certificates)
    if (held != nullptr && *held == *certificate)
      return;
  certificates.push_back(std::move(certificate));
}

// Gives out copies although the store shares its certificates; findShared is the one that avoids
// copying.
CommonError LCertificateStore::find(ASNsequenceList<SignedCertificate>& found, const char* email, int keyUsageCheck)
{
  ZIRIZ_ASSERT(email != nullptr);
  return findAll(sharedWalk(certificates), found,
                 [&](SignedCertificate* c) { return emailFilter(c, email, keyUsageCheck); });
}

CommonError LCertificateStore::find(ASNsequenceList<SignedCertificate>& found, const DistinguishedName& subject,
                                    int keyUsageCheck)
{
  return findAll(sharedWalk(certificates), found,
                 [&](SignedCertificate* c) { return usrDnFilter(c, subject, keyUsageCheck); });
}

CommonError LCertificateStore::find(SignedCertificate& found, const DistinguishedName& issuer,
                                    const ASNinteger& serial)
{
  return findByIssuerSerial(sharedWalk(certificates), found, issuer, serial);
}

CommonError LCertificateStore::find(ASNsequenceList<SignedCertificate>& found, const DistinguishedName& issuer,
                                    const ASNoctstr& keyId, int keyUsageCheck)
{
  return findByKeyId(sharedWalk(certificates), found, issuer, keyId, keyUsageCheck);
}

// Chooses by matches(), whereas the subject find goes through usrDnFilter and its ==, so the two
// need not select the same certificates.
CommonError LCertificateStore::findShared(std::vector<std::shared_ptr<SignedCertificate>>& found,
                                          const DistinguishedName& subject, int keyUsageCheck)
{
  CommonError result = CE_CRT_NOT_FOUND;
  for (const std::shared_ptr<SignedCertificate>& c : certificates) {
    if (c == nullptr)
      continue;
    // Path building asks here for issuers: subjects match as names chain.
    if (!c->tbsCertificate.subject.matches(subject))
      continue;
    const CommonError r = nameFilterKeyUsage(*c, keyUsageCheck);
    if (r == CE_CRT_NOT_FOUND)
      continue;
    if (r == CE_MEM)
      return CE_MEM;
    ZIRIZ_ASSERT(r == CE_FOUND);
    try {
      // Copies the handle only, so the certificate stays alive for the receiver even after the
      // store is gone. Handles appended before a failure remain in `found`.
      found.push_back(c);
    } catch (const std::bad_alloc&) {
      return CE_MEM;
    }
    result = CE_FOUND;
  }
  return result;
}
