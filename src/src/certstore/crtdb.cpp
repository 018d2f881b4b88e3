/*
 * Stores certificates through the context's database manager, and finds, reads and deletes them
 * there. Inserting derives hashes and name fields from a certificate and hands them over with its
 * encoding as search keys. A search asks the manager for records by one such key, then decodes
 * them and checks the certificates themselves before handing them out. Deletion works on the
 * manager's current record instead, which top, next and setCrtId move, so it changes the position
 * other callers see. Results are 1 for success and 0 for failure; searches give 3 when nothing
 * fits, and cursor moves give -1 at the end.
 */
#include "src/src/certstore/crtdb.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>

#include "LvHashFactory.h"
#include "ZirizException.h"
#include "asnbitst.h"
#include "src/src/names/dnutils.h"
#include "gennames.h"
#include "oidtbl.h"
#include "src/api/core/mrvctx.h"
#include "x509ext.h"

namespace {

const char kOidSubjectAltName[] = "2.5.29.17";
const char kOidKeyUsage[] = "2.5.29.15";
const char kOidEmailAddress[] = "1.2.840.113549.1.9.1";

// The size of a SHA-1 value in octets. It sizes the digest buffers and is also the number of
// octets compared in the search by certificate hash.
constexpr long kDigestLen = 20;
// Buffer a subject attribute value is converted into; longer values get no field.
constexpr unsigned long kFieldBuffer = 512;
// The store keeps at most this many bytes of a name-field value.
constexpr size_t kStoredFieldValue = 128;

// Hashes plain octets, for the key identifier, whose input is only part of an ASN.1 element. Whole
// objects go through digestOf.
std::vector<char> sha1(const unsigned char* data, size_t length)
{
  std::unique_ptr<LvHash> h(lvHashCreateObject(LV_HASH_DHF_ALGO_SHA1));
  h->init();
  h->step(data, static_cast<unsigned int>(length));
  h->finish();
  std::vector<char> out(h->getHashOctets());
  h->getHash(static_cast<unsigned int>(out.size()), reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

// The digest can throw, and the callers here turn that into a failed operation or a certificate
// that does not match.
std::vector<char> digestOf(const ASNobject& o)
{
  std::vector<char> out(kDigestLen);
  o.computeDigest(LV_HASH_DHF_ALGO_SHA1, reinterpret_cast<unsigned char*>(out.data()), kDigestLen);
  return out;
}

// Works on a copy because normalize changes the name it is called on. Inserting and searching by
// subject must both come through here, or the stored and the wanted hash would differ.
std::vector<char> sbjDnHashOf(const DistinguishedName& name)
{
  DistinguishedName copy(name);
  copy.normalize();
  return digestOf(copy);
}

bool sameContent(const ASNoctstr& a, const ASNoctstr& b)
{
  const long n = a.getContentsLength();
  if (n != b.getContentsLength())
    return false;
  // Two empty values are equal without reaching memcmp, so their pointers, which may be null, are
  // not used.
  return n == 0 || std::memcmp(a.getMemory(), b.getMemory(), static_cast<size_t>(n)) == 0;
}

// The attribute value as UTF-8; false when it does not convert within the buffer.
bool valueToUtf8(const AttributeValue& attr, std::string& text, long* code)
{
  char buffer[kFieldBuffer];
  // Goes in as the capacity of the buffer and comes back as the number of octets used, so the text
  // is built by count and needs no terminator.
  unsigned long length = sizeof buffer;
  long letter = 0;
  if (attrValueToUtf8(attr, &letter, buffer, &length, nullptr) != DNU_OK)
    return false;
  text.assign(buffer, length);
  if (code)
    *code = letter;
  return true;
}

std::string upper(const char* value)
{
  std::string text(value ? value : "");
  toUpperUtf8(text);
  return text;
}

}  // namespace

// Compares the content octets, not the numeric value: 05 and 00 05 count as different serial
// numbers.
bool checkSerNumInCert(SignedCertificate& cert, const ASNinteger& serial, int, int)
{
  return sameContent(cert.tbsCertificate.serialNumber, serial);
}

bool checkCaCert(SignedCertificate& cert, int, int, int) { return cert.isCaCrt(); }

// With restrict set, only certificates whose key may encrypt pass. One without the extension is
// not limited and passes too.
bool checkKeyUsage(SignedCertificate& cert, int restrict)
{
  if (restrict == 0)
    return true;
  const Extension* ext = cert.tbsCertificate.extensions.inner.findExtension(kOidKeyUsage);
  if (ext == nullptr)
    return true;
  ASNbitstr bits;
  const long r = bits.readFromOctStr(&ext->extnValue, 0);
  if (r == -2)
    return false;
  if (r == -1 || r == 0)
    return true;
  // Bits count from the most significant one: 2 is keyEncipherment and 3 is dataEncipherment. A
  // usage octet of 0x20 (0010 0000) sets bit 2 and passes; 0x80 alone, digitalSignature, does not.
  return bits[2] != 0 || bits[3] != 0;
}

// Demands the name exactly as given. Names that differ only in spelling are left to the fallback
// in the search by subject.
bool checkDnInCert(SignedCertificate& cert, const DistinguishedName& subject, int restrict, int)
{
  return cert.tbsCertificate.subject == subject && checkKeyUsage(cert, restrict);
}

// Confirms a record that the store picked by its field key. The length of the upper-cased value
// chooses the way: up to 128 octets the raw attribute octets are compared first, from 129 on each
// attribute is converted to UTF-8 and compared whole.
bool checkDnFldInCert(SignedCertificate& cert, ASNobjectId& type, const char* value, int restrict)
{
  const std::string wanted = upper(value);
  const DistinguishedName& subject = cert.tbsCertificate.subject;
  const unsigned long n = subject.getNumFields();

  // The store keys only a prefix of a long value: the index cannot vouch for
  // the rest, so one attribute must hold the whole value.
  if (wanted.size() > kStoredFieldValue) {
    for (unsigned long i = 0; i < n; ++i) {
      const AttributeValue* a = subject.getAttributeAtIndex(i);
      std::string text;
      if (a != nullptr && a->type == type && valueToUtf8(*a, text, nullptr)) {
        toUpperUtf8(text);
        if (text == wanted)
          return checkKeyUsage(cert, restrict);
      }
    }
    return false;
  }

  bool found = false;
  for (unsigned long i = 0; i < n && !found; ++i) {
    const AttributeValue* a = subject.getAttributeAtIndex(i);
    // The equal length is needed before the next step, which takes wanted.size() octets from the
    // value and would otherwise read past its end.
    if (a == nullptr || !(a->type == type) || a->value.lenOfBody() != static_cast<long>(wanted.size()))
      continue;
    std::string raw(a->value.getMemory() ? a->value.getMemory() : "", wanted.size());
    toUpperUtf8(raw);
    found = raw == wanted;
  }
  // An e-mail address may stand outside the subject, since computeKeys also takes addresses from
  // subjectAltName, so the whole certificate is asked before refusing. For other types a miss
  // above does not refuse: the store's key was made from the converted value, while the loop
  // compares raw octets.
  if (!found && type == kOidEmailAddress && !isEmailInCrt(cert, value, false))
    return false;
  return checkKeyUsage(cert, restrict);
}

// Keeps a pointer into the context, which must therefore outlive this object. A null context
// unbinds it.
void CrtDb::init(MRVctx* ctx) { m_mgr = ctx ? &ctx->dbManager : nullptr; }

// Without a bound manager there is no database: every operation fails (0).
int CrtDb::top() { return m_mgr ? m_mgr->top() : 0; }
int CrtDb::next() { return m_mgr ? m_mgr->next() : 0; }
int CrtDb::prev() { return m_mgr ? m_mgr->prev() : 0; }

int CrtDb::getCrtId(int& id)
{
  if (m_mgr == nullptr)
    return 0;
  int32_t value = 0;
  const int r = m_mgr->getCrtId(value);
  id = value;
  return r;
}

int CrtDb::setCrtId(int id) { return m_mgr ? m_mgr->setCrtId(id) : 0; }
int CrtDb::deleteCert() { return m_mgr ? m_mgr->deleteCert() : 0; }

namespace {

// Decodes into a fresh certificate and assigns it only on success, so that a
// record that does not decode leaves the caller's certificate as it was.
bool decodeInto(SignedCertificate& cert, const std::vector<char>& bytes)
{
  SignedCertificate fresh;
  if (fresh.readFromBuff(bytes.data(), static_cast<long>(bytes.size()), 0) <= 0)
    return false;
  cert = fresh;
  return true;
}

}  // namespace

// Reads the record the cursor stands on, without moving it. An empty record counts as a failure.
int CrtDb::readCurrent(SignedCertificate& cert)
{
  std::vector<char> bytes;
  if (m_mgr == nullptr || m_mgr->get(bytes) != 1 || bytes.empty())
    return 0;
  return decodeInto(cert, bytes) ? 1 : 0;
}

// Fills info only after the certificate has been decoded and assigned, so a 0 from one of the
// later steps can leave cert already changed.
int CrtDb::get(SignedCertificate& cert, CertificateInfo* info)
{
  std::vector<char> bytes;
  if (m_mgr == nullptr || m_mgr->get(bytes) != 1 || bytes.empty())
    return 0;
  if (!decodeInto(cert, bytes))
    return 0;
  if (info == nullptr)
    return 1;

  // Takes the octets as stored instead of encoding the certificate again.
  if (info->encoding.write(bytes.size(), bytes.data()) != 0)
    return 0;
  info->serialNumber = cert.tbsCertificate.serialNumber;
  try {
    cert.tbsCertificate.subject.computeDigest(LV_HASH_DHF_ALGO_MD5, info->sbjDnDigest, sizeof info->sbjDnDigest);
  } catch (const std::exception&) {
    return 0;
  }

  const Extension* ext = cert.tbsCertificate.extensions.inner.findExtension(kOidKeyUsage);
  if (ext == nullptr) {
    // A certificate without the key usage extension is not limited, so its key may encrypt.
    info->encryptionUsage = 1;
  } else {
    ASNbitstr bits;
    const long r = bits.readFromOctStr(&ext->extnValue, 0);
    if (r == -2)
      return 0;
    if (r != -1 && r != 0 && (bits[2] != 0 || bits[3] != 0))
      info->encryptionUsage = 1;
  }

  // Emptied first, so a certificate with no address, or with one that is too long, gives an empty
  // string.
  info->email[0] = 0;
  TextStringList addresses;
  getEmail(cert, addresses, false);
  __ListPosition* p = addresses.GetHeadPosition();
  if (p != nullptr) {
    const char* first = addresses.GetNext(p);
    const size_t n = std::strlen(first);
    // A longer address would not fit the field: better none than a cut one.
    if (n <= 128)
      std::memcpy(info->email, first, n + 1);
  }
  return 1;
}

// The first content octet of a BIT STRING counts its unused bits and is not part of the key, so
// hashing starts after it: 271 content octets give 270 hashed ones. This is the usual way to form
// a subject key identifier from SHA-1. A certificate without a key throws, which the callers here
// catch.
std::vector<char> CrtDb::keyIdOf(const SignedCertificate& cert)
{
  const ASNbitstr& key = cert.tbsCertificate.subjectPublicKeyInfo.subjectPublicKey;
  const long n = key.getContentsLength();
  if (n < 1 || key.getMemory() == nullptr)
    throw ZirizException("CrtDb: brak klucza publicznego w certyfikacie");
  return sha1(reinterpret_cast<const unsigned char*>(key.getMemory()) + 1, static_cast<size_t>(n - 1));
}

// Derives everything the store is searched by. A failure in the hashes or the encoding gives false
// and stops the insert; a name field that cannot be converted is merely left out.
bool CrtDb::computeKeys(SignedCertificate& cert, CrtDbKeys& keys)
{
  try {
    keys.serNumHash = digestOf(cert.tbsCertificate.serialNumber);
    keys.sbjDnHash = sbjDnHashOf(cert.tbsCertificate.subject);
    keys.keyId = keyIdOf(cert);
    keys.crtHash = digestOf(cert);
    keys.encoding.clear();
    const long written = cert.writeToVector(keys.encoding);
    // The octets written, the length the certificate reports and the size of the buffer must all
    // agree, so that no partial encoding is stored.
    if (written <= 0 || written != cert.getLength() || keys.encoding.size() != static_cast<size_t>(written))
      return false;
  } catch (const std::exception&) {
    return false;
  }

  keys.fields.clear();
  keys.email.clear();
  const DistinguishedName& subject = cert.tbsCertificate.subject;
  const unsigned long n = subject.getNumFields();
  for (unsigned long i = 0; i < n; ++i) {
    const AttributeValue* a = subject.getAttributeAtIndex(i);
    std::string text;
    long code = 0;
    // A code of 0 means the attribute type has no field letter, so the store gets no key for it.
    if (a != nullptr && valueToUtf8(*a, text, &code) && code != 0)
      addToListNoRepeat(keys.fields, static_cast<char>(code), text.data(), text.size(), keys.email);
  }

  const Extension* ext = cert.tbsCertificate.extensions.inner.findExtension(kOidSubjectAltName);
  if (ext != nullptr) {
    ASNsequenceList<GeneralName> names;
    // The names are used only when they fill the whole extension value. Otherwise the certificate
    // is still stored, just without these addresses.
    if (names.readFromOctStr(&ext->extnValue, 0) == ext->extnValue.getContentsLength()) {
      for (__ListPosition* p = names.GetHeadPosition(); p != nullptr;) {
        const GeneralName* gn = names.GetNext(p);
        // Addresses from subjectAltName join the field list under 'e', so a certificate can be
        // found by an address its subject does not contain.
        if (gn->getChosenType() == GeneralName::rfc822Name && gn->rfc822.getMemory() != nullptr)
          addToListNoRepeat(keys.fields, 'e', gn->rfc822.getMemory(),
                            static_cast<size_t>(gn->rfc822.getContentsLength()), keys.email);
      }
    }
  }
  keys.isCa = cert.isCaCrt();
  return true;
}

int CrtDb::insert(SignedCertificate& cert)
{
  if (m_mgr == nullptr)
    return 0;
  CrtDbKeys k;
  if (!computeKeys(cert, k))
    return 0;
  return m_mgr->insertCert(k.serNumHash, k.sbjDnHash, k.crtHash, k.keyId, k.email, k.encoding, k.fields, k.isCa);
}

// Decodes the manager's records in order and keeps those that accept approves. One empty or
// undecodable record fails the whole call, though certificates added before it stay in out. The
// final test counts the entire list, so out must be empty on entry for 3 to mean that nothing was
// found. When ids is given, it grows in step with out.
template <class Pred>
int CrtDb::collect(int managerResult, std::list<CrtItem>& items, ASNsequenceList<SignedCertificate>& out,
                   std::list<int>* ids, Pred accept)
{
  if (managerResult != 1)
    return 0;
  for (const CrtItem& item : items) {
    // The pointer frees a rejected certificate at the end of its turn; release hands an accepted
    // one over to the list.
    auto cert = std::make_unique<SignedCertificate>();
    if (item.certificate.empty() ||
        cert->readFromBuff(item.certificate.data(), static_cast<long>(item.certificate.size()), 0) < 1)
      return 0;
    if (!accept(*cert))
      continue;
    out.AddTail(cert.release());
    if (ids)
      ids->push_back(item.crtId);
  }
  return out.GetCount() > 0 ? 1 : 3;
}

// The flag stored with the record only preselects; each certificate is asked again whether it is a
// CA.
int CrtDb::findCaCerts(ASNsequenceList<SignedCertificate>& out)
{
  std::list<CrtItem> items;
  const int r = m_mgr == nullptr ? 0 : m_mgr->findCaCerts(items);
  return collect(r, items, out, nullptr, [](SignedCertificate& c) { return checkCaCert(c, 0, 0, 0); });
}

// The size check also protects the comparison below, which reads 20 octets from crtHash. The
// digest is computed anew from each decoded certificate, so a record filed under a wrong hash is
// not returned.
int CrtDb::find(ASNsequenceList<SignedCertificate>& out, std::list<int>* ids, const std::vector<char>& crtHash,
                int restrict)
{
  // Callers pass SHA-1 values; anything shorter cannot name a certificate.
  if (crtHash.size() < static_cast<size_t>(kDigestLen))
    return 0;
  std::list<CrtItem> items;
  const int r = m_mgr == nullptr ? 0 : m_mgr->findCertsByCrtHash(items, crtHash);
  return collect(r, items, out, ids, [&](SignedCertificate& c) {
    std::vector<char> h;
    try {
      h = digestOf(c);
    } catch (const std::exception&) {
      return false;
    }
    return std::memcmp(h.data(), crtHash.data(), kDigestLen) == 0 && checkKeyUsage(c, restrict);
  });
}

// The hash of the serial number is only the search key; the serial numbers themselves are compared
// afterwards.
int CrtDb::find(ASNsequenceList<SignedCertificate>& out, std::list<int>* ids, const ASNinteger& serial)
{
  std::vector<char> hash;
  try {
    hash = digestOf(serial);
  } catch (const std::exception&) {
    return 0;
  }
  std::list<CrtItem> items;
  const int r = m_mgr == nullptr ? 0 : m_mgr->findCertsBySerNumHash(items, hash);
  return collect(r, items, out, ids, [&](SignedCertificate& c) { return checkSerNumInCert(c, serial, 0, 0); });
}

// Serial numbers are unique only within one issuer, so the search by serial may give several
// certificates and the issuer decides. An issuer written exactly as asked wins over one that
// merely matches, even if it stands later in the list.
int CrtDb::find(SignedCertificate& out, long* id, const DistinguishedName& issuer, const ASNinteger& serial)
{
  ASNsequenceList<SignedCertificate> list;
  std::list<int> ids;
  const int r = find(list, &ids, serial);
  if (r != 1)
    return r;
  // The issuer as stored first, then one that matches as names do (case,
  // insignificant spaces, string type).
  for (const bool exact : {true, false}) {
    // Steps together with the list: both started empty and the search filled them in pairs, so the
    // n-th id belongs to the n-th certificate.
    auto idIt = ids.begin();
    for (__ListPosition* p = list.GetHeadPosition(); p != nullptr; ++idIt) {
      SignedCertificate* c = list.GetNext(p);
      if (exact ? c->tbsCertificate.issuer == issuer : c->tbsCertificate.issuer.matches(issuer)) {
        out = *c;
        if (id)
          *id = *idIt;
        return 1;
      }
    }
  }
  return 3;
}

int CrtDb::find(ASNsequenceList<SignedCertificate>& out, std::list<int>* ids, const DistinguishedName& issuer,
                const ASNoctstr& keyId, int restrict)
{
  const char* mem = keyId.getMemory();
  // A key identifier without memory becomes an empty vector, as the end is then null plus 0.
  const std::vector<char> key(mem, mem + (mem ? keyId.getContentsLength() : 0));
  std::list<CrtItem> items;
  const int r = m_mgr == nullptr ? 0 : m_mgr->findCertsByKeyIdHash(items, key);
  return collect(r, items, out, ids, [&](SignedCertificate& c) {
    if (!c.tbsCertificate.issuer.matches(issuer))
      return false;
    std::vector<char> own;
    try {
      own = keyIdOf(c);
    } catch (const std::exception&) {
      return false;
    }
    // The identifier is computed from the certificate's public key, not taken from an extension,
    // so a search value formed in another way finds nothing.
    return own == key && checkKeyUsage(c, restrict);
  });
}

int CrtDb::find(ASNsequenceList<SignedCertificate>& out, std::list<int>* ids, const DistinguishedName& subject,
                int restrict)
{
  std::vector<char> hash;
  try {
    hash = sbjDnHashOf(subject);
  } catch (const std::exception&) {
    return 0;
  }
  std::list<CrtItem> items;
  const int r = m_mgr == nullptr ? 0 : m_mgr->findCertsBySbjDnHash(items, hash);
  const int found =
      collect(r, items, out, ids, [&](SignedCertificate& c) { return checkDnInCert(c, subject, restrict, 0); });
  // Only 3 goes on to the slower search. Without a manager the result was 0 and has been returned
  // here, which is why the lines below use m_mgr unchecked.
  if (found != 3)
    return found;
  // The subject key is the hash of the name as written: a name that differs
  // only in case, insignificant spaces or string type hashes apart. Such a
  // name is matched as names match then: among the CA certificates first (the
  // issuers that paths look for, a short list), then among all the others.
  auto sameName = [&](SignedCertificate& cert) {
    return cert.tbsCertificate.subject.matches(subject) && checkKeyUsage(cert, restrict);
  };
  std::list<CrtItem> cas;
  // The manager fills cas while the arguments are evaluated; collect takes it by reference and so
  // sees the records.
  if (collect(m_mgr->findCaCerts(cas), cas, out, ids, sameName) == 1)
    return 1;
  std::list<CrtItem> all;
  if (m_mgr->listCerts(all) != 1)
    return 0;
  // The CA certificates have just been tried. Dropping them by id saves decoding them twice; cas
  // must therefore still hold its records.
  all.remove_if([&](const CrtItem& item) {
    return std::any_of(cas.begin(), cas.end(), [&](const CrtItem& ca) { return ca.crtId == item.crtId; });
  });
  return collect(1, all, out, ids, sameName) == 1 ? 1 : 3;
}

// The value is upper-cased here and again in checkDnFldInCert, so the store and the check look for
// the same text. A type without a field letter cannot be searched.
int CrtDb::find(ASNsequenceList<SignedCertificate>& out, std::list<int>* ids, ASNobjectId& type, const char* value,
                int restrict)
{
  const char letter = objidToCharType(type);
  if (letter == 0 || value == nullptr)
    return 0;
  std::list<CrtItem> items;
  const int r = m_mgr == nullptr ? 0 : m_mgr->findCertsBySbjDnFld(items, letter, upper(value));
  return collect(r, items, out, ids,
                 [&](SignedCertificate& c) { return checkDnFldInCert(c, type, value, restrict); });
}

int CrtDb::find(ASNsequenceList<SignedCertificate>& out, std::list<int>* ids, const char* email, int restrict)
{
  ASNobjectId type(kOidEmailAddress);
  return find(out, ids, type, email, restrict);
}

// Finds the successor before deleting, because the cursor's place after a deletion is not relied
// on. With records 4, 7 and 9 and the cursor on 4: next gives 7, the cursor returns to 4, 4 is
// deleted, and the cursor is set to 7 with more true. After the last record more is false and the
// caller must stop. The value of more counts only when the result is 1.
int CrtDb::deleteCurrent(bool& more)
{
  int current = 0;
  if (getCrtId(current) != 1)
    return 0;
  const int n = next();
  int following = 0;
  if (n == 0)
    return 0;
  if (n == 1) {
    if (getCrtId(following) != 1)
      return 0;
    more = true;
  } else {
    ZIRIZ_ASSERT(n == -1);
    more = false;
  }
  // Looking ahead moved the cursor; without this step deleteCert would remove the following
  // record.
  if (setCrtId(current) != 1)
    return 0;
  const int d = deleteCert();
  if (d == 0 || d == -1)
    return 0;
  ZIRIZ_ASSERT(d == 1);
  if (more)
    return setCrtId(following) == 1 ? 1 : 0;
  return 1;
}

// Walks the store from the top and deletes the first certificate with the same serial number and
// the identical issuer. An empty store gives 3.
int CrtDb::removeCert(SignedCertificate& cert)
{
  int r = top();
  if (r == -1)
    return 3;
  if (r == 0)
    return 0;
  ZIRIZ_ASSERT(r == 1);
  for (;;) {
    SignedCertificate current;
    if (readCurrent(current) != 1)
      return 0;
    if (checkSerNumInCert(current, cert.tbsCertificate.serialNumber, 0, 0) &&
        current.tbsCertificate.issuer == cert.tbsCertificate.issuer) {
      bool more = false;
      return deleteCurrent(more);
    }
    r = next();
    if (r == 0)
      return 0;
    if (r == -1)
      return 1;
    ZIRIZ_ASSERT(r == 1);
  }
}

// Deletes each certificate for which timeVerify gives 1 at the given time. An empty store is a
// success. A failure ends the walk at once, and deletions made before it remain.
int CrtDb::removeCertsOverTime(long time, int* removed, int* kept)
{
  if (removed)
    *removed = 0;
  int r = top();
  if (r == -1)
    return 1;
  if (r == 0)
    return 0;
  ZIRIZ_ASSERT(r == 1);
  for (;;) {
    SignedCertificate current;
    if (readCurrent(current) != 1)
      return 0;
    if (current.tbsCertificate.timeVerify(time) == 1) {
      bool more = false;
      if (deleteCurrent(more) != 1)
        return 0;
      if (removed)
        ++*removed;
      if (!more)
        return 1;
      // The cursor already stands on the following record, so calling next here would skip one
      // unexamined.
      continue;
    }
    if (kept)
      ++*kept;
    r = next();
    if (r == -1)
      return 1;
    if (r == 0)
      return 0;
    ZIRIZ_ASSERT(r == 1);
  }
}

int CrtDb::rebuild(long, int* removed, int* kept)
{
  // The clock is read once, so the whole walk judges the certificates by the same moment.
  return removeCertsOverTime(static_cast<long>(::time(nullptr)), removed, kept);
}
