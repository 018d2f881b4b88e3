// Recipient lookup for encryption (see recipients.h). The binary address list
// carries its own lengths; every read is checked against what the caller lets
// us read, an entry that cannot be used is still stepped over by its declared
// size, and an entry whose size is unknown ends the walk, so that no list can
// keep the walk on one place or send it into the middle of an entry.
#include "src/src/keys/recipients.h"

#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "ZirizException.h"
#include "src/src/names/conv_xml.h"
#include "src/src/names/dnutils.h"
#include "src/src/net/netmgr_internal.h"
#include "no_oop.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvctx.h"

using namespace netmgr_detail;

namespace {

// Result codes of the interface used here.
constexpr int kOk = 0;
// The dividing line between results: up to 10 a list walk goes on, above 10 it stops unless the
// caller's rule lets that failure pass.
constexpr int kWarnings = 10;
constexpr int kInvPar = 20;
constexpr int kDevice = 39;
constexpr int kCantFindDn = 91;
constexpr int kMem = 100;
constexpr int kDb = 158;

// Profile options read here.
constexpr int kOptEncCrtFromNet = 6;
constexpr int kOptNoNet = 18;
constexpr int kOptNoEmailCheck = 22;
// When not 0, a recipient that fails is passed over and the list as a whole ends with kWarnings
// instead of that recipient's code.
constexpr int kOptIgnoreRecipientErrors = 30;
// In seconds. At 0 or below the age check is off: a valid local result needs no network look-up,
// and no look-up time is recorded.
constexpr int kOptNetCertTimeout = 32;
constexpr int kOptSystemCerts = 54;

// The selection of CertificateManager::find that keeps encryption certificates.
constexpr int kEncryptionUsage = 1;
// Bound of the walk over the configured certificate servers.
constexpr int kMaxServers = 4096;

// Texts for the report. Those ending in a colon or a space are completed by the code that uses
// them, with an address, a name or a result code.
const char* const kLookingForAddress = "Szukam certyfikatu klucza szyfrującego dla adresu sieciowego: ";
const char* const kLookingForSubject = "Szukam certyfikatu klucza szyfrującego dla użytkownika:";
const char* const kNoValidForAddress = "Nie znaleziono ważnego certyfikatu klucza szyfrującego dla adresu sieciowego ";
const char* const kNoValidForSubject = "Nie znaleziono ważnego certyfikatu klucza szyfrującego dla użytkownika";
const char* const kTextItemTooLong = "Zbyt długi adres sieciowy na liście adresatów";
const char* const kBadEntry = "Błędny wpis na liście adresatów";
const char* const kPathError = "Błąd funkcji buildRecipientPath: ";
const char* const kNoTrustPoint = "Certyfikat korespondenta nie znaleziony w punktach zaufania";
const char* const kRecipientValid = "Certyfikat korespondenta jest ważny";
const char* const kRecipientInvalid = "Certyfikat korespondenta jest nieważny: ";

// Ends the call with an exception for states the code holds to be impossible. Being [[noreturn]],
// it can close a switch default in a function that would otherwise have to return a value there.
[[noreturn]] void assertionFailed(const char* what)
{
  throw ZirizException((std::string("Assertion ") + what + " failed in src/src/recipients.cpp").c_str());
}

int optionOf(MRVctx* ctx, int id) { return ctx->cfgManager.getIntOpt(id); }

// The length is taken in the machine's own byte order. It is copied out because an entry can start
// at any offset, so the pointer need not be aligned for a 64-bit read.
std::uint64_t readLength(const char* p)
{
  std::uint64_t v = 0;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Compares one by one and stops at the first match; an empty list gives false.
bool sameAsOneOf(const SignedCertificate& cert, const ASNsequenceList<SignedCertificate>& list)
{
  for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;)
    if (*ASNsequenceList<SignedCertificate>::GetNext(p) == cert)
      return true;
  return false;
}

void writeSubjectElement(MRVctx* ctx, const DistinguishedName& subject)
{
  ctx->report << InfoFile::Tag(kLookingForSubject) << subject;
}

// What an entry names once read and decoded.
struct Recipient {
  bool text = false;
  std::string address;  // text item; also the key of the network-time record
  // 0 for a text item, otherwise the type byte of the binary entry, 2 to 6 once it has been read
  // successfully.
  int type = 0;
  DistinguishedName subject;
  // Filled for type 5 alone, where it narrows the local search to one issuer.
  DistinguishedName issuer;
  std::unique_ptr<SignedCertificate> certificate;  // type 4
};

// Reads a text item or the binary entry at `address`: 0, 20, 100. `consumed`
// as readEntry leaves it.
int identify(const char* address, std::size_t avail, Recipient& r, std::size_t& consumed)
{
  // Stays 0 for a text item, whose end the caller knows already. For a binary entry it can be
  // above 0 even when the result is an error, which lets the walk step over an entry it cannot
  // use.
  consumed = 0;
  if (address[0] != '\0') {
    r.text = true;
    const std::size_t n = strnlen(address, avail);
    // r.text is set before this check, so the caller can tell an over-long address from a bad
    // binary entry although both answer 20.
    if (n > adrlist::kTextItemMax)
      return kInvPar;
    // One byte more than the longest item, all zero, so the copied text is terminated whatever its
    // length.
    char item[adrlist::kTextItemMax + 1] = {};
    std::memcpy(item, address, n);
    removeSpaces(item);
    r.address = item;
    return kOk;
  }
  adrlist::Entry e;
  const int rc = adrlist::readEntry(address, avail, e, consumed);
  if (rc != adrlist::ENTRY_OK)
    return kInvPar;
  r.type = e.type;
  if (e.type == 4) {
    r.certificate.reset(new SignedCertificate());
    return adrlist::decodeCertificate(e, *r.certificate);
  }
  return adrlist::decodeNames(e, r.subject, r.issuer);
}

// The local candidates of a named recipient: the CertificateManager code.
int findLocally(MRVctx* ctx, Recipient& r, ASNsequenceList<SignedCertificate>& out)
{
  if (r.text)
    return ctx->certManager.find(out, r.address.c_str(), kEncryptionUsage, false);
  return ctx->certManager.find(out, r.subject, r.type == 5 ? &r.issuer : nullptr, kEncryptionUsage, false);
}

// Whether the last network look-up of the address is recent enough that a
// valid local result needs no new one.
bool netLookupFresh(MRVctx* ctx, const std::string& key)
{
  const int timeout = optionOf(ctx, kOptNetCertTimeout);
  // No limit on the age: a valid local result then always suffices.
  if (timeout <= 0)
    return true;
  // With a timeout of 3600 and a last look-up at 10000, the result counts as fresh up to and
  // including 13600; at 13601 the network is asked again.
  const std::int64_t last = ctx->dbManager.getNetCertTime(key.c_str());
  return last + timeout >= static_cast<std::int64_t>(std::time(nullptr));
}

// Records the time that netLookupFresh compares later, under the same key. Nothing is stored when
// the network is switched off or the age check is not in use.
void recordNetLookup(MRVctx* ctx, const std::string& key)
{
  if (optionOf(ctx, kOptNoNet) == 0 && optionOf(ctx, kOptNetCertTimeout) > 0)
    ctx->dbManager.setNetCertTime(key.c_str());
}

// The error code of a path that did not verify, or 0 when the candidate is
// dropped as structurally broken.
int invalidPathCode(const CertificatePath& path)
{
  // The first item that is not valid decides, starting at item 0. If item 0 is valid, item 1 is
  // expired and item 2 is revoked, the result is 64, not 68.
  for (int i = 0; i < path.GetCount(); ++i) {
    switch (path.at(i)->certStatus) {
    case CRT_STATUS_VALID: continue;
    case CRT_STATUS_EXPIRED: return 64;
    case CRT_STATUS_NOT_YET_VALID: return 65;
    case CRT_STATUS_SUSPENDED: return 69;
    case CRT_STATUS_UNKNOWN:
    case CRT_STATUS_REVOKED: return 68;
    default: assertionFailed("certStatus <= 5");
    }
  }
  // Reached when every item is valid by itself, so the policy status has to explain why the path
  // was refused.
  switch (path.policyStatus) {
  case 1: return 71;
  case 2: return 0;
  default: assertionFailed("policyStatus");
  }
}

}  // namespace

// ------------------------------------------------------------------ the address list

namespace adrlist {

// Parses one entry without decoding it. `consumed` is above 0 once the size of the entry is known,
// even if the content is unusable, and 0 when the walk cannot go on. For types 3 and 4 `out.der`
// points into the caller's list, so the entry must not outlive that list.
int readEntry(const char* p, std::size_t avail, Entry& out, std::size_t& consumed)
{
  // Set before the first check, so that each early return leaves "size unknown".
  consumed = 0;
  out = Entry();
  if (avail < 2 || p[0] != '\0')
    return ENTRY_BAD;
  out.type = static_cast<unsigned char>(p[1]);
  // From here on pos never exceeds avail, so `avail - pos` cannot wrap. The size checks compare
  // against that difference instead of adding a 64-bit length to pos, which could overflow.
  std::size_t pos = 2;
  // A declared part of `n` bytes at `pos`: false when it does not fit.
  auto part = [&](std::uint64_t n) { return n <= kPartMax && n <= avail - pos; };
  // Reads the 8-byte length at pos and moves past it; the value itself is not judged until part()
  // is asked.
  auto lengthAt = [&](std::uint64_t& n) {
    if (avail - pos < 8)
      return false;
    n = readLength(p + pos);
    pos += 8;
    return true;
  };
  switch (out.type) {
  case 2: {
    bool tooLong = false;
    // Each field is a code byte, a length byte and the value: a value of 3 bytes moves pos by 5. A
    // NUL in place of a code ends the entry.
    while (pos < avail && p[pos] != '\0') {
      if (avail - pos < 2)
        return ENTRY_BAD;
      const char code = p[pos];
      const std::size_t n = static_cast<unsigned char>(p[pos + 1]);
      pos += 2;
      if (n > avail - pos)
        return ENTRY_BAD;
      if (n > kFieldValueMax) {
        // An over-long value spoils the entry but not its size, so the loop goes on to find where
        // the next entry starts.
        tooLong = true;
      } else {
        Field f;
        f.code = code;
        // The value is cut at its first NUL, while pos below still moves by the declared length.
        f.value.assign(p + pos, strnlen(p + pos, n));
        out.fields.push_back(std::move(f));
      }
      pos += n;
    }
    // The entry ends at the NUL that starts the next one.
    if (pos >= avail)
      return ENTRY_BAD;
    // The closing NUL is not counted as consumed, since it is also the first byte of the next
    // entry or of the list's terminator.
    consumed = pos;
    return tooLong || out.fields.empty() ? ENTRY_BAD : ENTRY_OK;
  }
  case 3:
  case 4:
  case 6: {
    std::uint64_t n = 0;
    if (!lengthAt(n) || !part(n))
      return ENTRY_BAD;
    if (out.type == 6)
      out.subjectText.assign(p + pos, static_cast<std::size_t>(n));
    else {
      out.der = p + pos;
      out.derLength = static_cast<std::size_t>(n);
    }
    // Two bytes of head, eight of length and the content: a certificate of 500 bytes gives 510.
    consumed = pos + static_cast<std::size_t>(n);
    return ENTRY_OK;
  }
  case 5: {
    std::uint64_t a = 0, b = 0;
    // Both lengths stand ahead of both texts. With 10 for the issuer and 20 for the subject, the
    // texts start at 18 and 28 and the entry ends at 48. The second length is checked after pos
    // has passed the issuer, against what is then left.
    if (!lengthAt(a) || !lengthAt(b) || !part(a))
      return ENTRY_BAD;
    out.issuerText.assign(p + pos, static_cast<std::size_t>(a));
    pos += static_cast<std::size_t>(a);
    if (!part(b))
      return ENTRY_BAD;
    out.subjectText.assign(p + pos, static_cast<std::size_t>(b));
    consumed = pos + static_cast<std::size_t>(b);
    return ENTRY_OK;
  }
  default:
    return ENTRY_BAD;
  }
}

namespace {

// The name of an XML text: 0, 20 when it does not parse to a name, 100.
int xmlName(const std::string& text, DistinguishedName& dn)
{
  // The text form ends at its first NUL.
  const std::string t(text.c_str());
  try {
    XmlStringToDn(t, dn);
  } catch (const MrvApiException& e) {
    // Running out of memory stays distinct from a text that does not parse, because callers treat
    // only the latter as a bad entry.
    return e.getCode() == kMem ? kMem : kInvPar;
  }
  // A text that parses but yields no name part is refused too; an empty name identifies nobody.
  return dn.GetCount() == 0 ? kInvPar : kOk;
}

}  // namespace

// Fills `subject`, and `issuer` for type 5 alone. A failure can leave parts already added in
// either name, so they are meaningful just when the result is 0.
int decodeNames(const Entry& entry, DistinguishedName& subject, DistinguishedName& issuer)
{
  try {
    switch (entry.type) {
    case 2:
      for (const Field& f : entry.fields) {
        const int rc = addFieldToDN(subject, f.code, f.value.c_str(), static_cast<long>(f.value.size()), 1, 0);
        if (rc != DNU_FIELD_ADDED)
          return kInvPar;
      }
      return subject.GetCount() == 0 ? kInvPar : kOk;
    case 3: {
      if (entry.der == nullptr || entry.derLength == 0)
        return kInvPar;
      const long n = subject.readFromBuff(entry.der, static_cast<long>(entry.derLength), 0);
      // The encoding has to fill its declared length exactly; trailing bytes make the entry bad.
      return n == static_cast<long>(entry.derLength) ? kOk : kInvPar;
    }
    case 5: {
      const int rc = xmlName(entry.issuerText, issuer);
      return rc != kOk ? rc : xmlName(entry.subjectText, subject);
    }
    case 6:
      return xmlName(entry.subjectText, subject);
    default:
      return kInvPar;
    }
  } catch (const std::bad_alloc&) {
    return kMem;
  }
}

int decodeCertificate(const Entry& entry, SignedCertificate& out)
{
  if (entry.type != 4 || entry.der == nullptr || entry.derLength == 0)
    return kInvPar;
  try {
    const long n = out.readFromBuff(entry.der, static_cast<long>(entry.derLength), 0);
    // As for names, a certificate followed by further bytes within its declared length is refused.
    return n == static_cast<long>(entry.derLength) ? kOk : kInvPar;
  } catch (const std::bad_alloc&) {
    return kMem;
  }
}

// Splits at commas into two parallel vectors, where tooLong[i] belongs to items[i]. Pieces that
// are empty once removeSpaces has run are dropped, so "a, ,b" gives two items.
void splitTextList(const char* list, std::vector<std::string>& items, std::vector<bool>& tooLong)
{
  const char* p = list;
  for (;;) {
    const char* end = std::strchr(p, ',');
    const std::size_t n = end != nullptr ? static_cast<std::size_t>(end - p) : std::strlen(p);
    // Measured before spaces are removed. An over-long piece is kept as it stands, so that the
    // look-up can reject and report it instead of it vanishing from the list.
    if (n > kTextItemMax) {
      items.emplace_back(p, n);
      tooLong.push_back(true);
    } else {
      char item[kTextItemMax + 1] = {};
      std::memcpy(item, p, n);
      removeSpaces(item);
      if (item[0] != '\0') {
        items.emplace_back(item);
        tooLong.push_back(false);
      }
    }
    // Tested after the piece has been handled, so the last one, which no comma follows, is not
    // lost.
    if (end == nullptr)
      break;
    p = end + 1;
  }
}

}  // namespace adrlist

// ------------------------------------------------------------------ the lookup

int addRecipientIfValid(MRVctx* ctx, RecipientPaths& paths, ASNsequenceList<SignedCertificate>& candidates)
{
  // One usable candidate is enough for success, but the loop still goes through the rest: each
  // that passes adds a path of its own.
  bool appended = false;
  const bool systemCerts = optionOf(ctx, kOptSystemCerts) != 0;
  for (__ListPosition* pos = candidates.GetHeadPosition(); pos != nullptr;) {
    SignedCertificate* cert = ASNsequenceList<SignedCertificate>::GetNext(pos);
    std::unique_ptr<CertificatePath> path(new CertificatePath());
    // In server mode neither findPath nor verifyPath runs here. The candidate becomes a path of
    // one item with its status set, so later code finds the same structure as after a real
    // verification.
    if (ctx->serverMode) {
      CertificateItem* item = path->add(new CertificateItem());
      item->certificate = *cert;
      item->certStatus = CRT_STATUS_VALID;
      item->revocationCheck = REV_OK;
      reportLine(ctx, kRecipientValid);
      paths.AddTail(path.release());
      appended = true;
      continue;
    }
    // Kept in an optional so that it can be ended before the outcome is reported; a return or an
    // exception ends it as well.
    std::optional<InfoFile::Level> level;
    level.emplace(ctx->report, "Budowa ścieżki certyfikacji dla certyfikatu:");
    const int built =
        ctx->certManager.findPath(*path, *cert, PATH_TYPE_CERTIFICATE, false, nullptr, systemCerts);
    switch (built) {
    case CertificateManager::CM_OK: break;
    case CertificateManager::CM_NO_MEMORY:
    // These are failures of the key manager, not of the candidate, so the whole look-up stops.
    // Paths appended before remain in `paths`.
    case CertificateManager::CM_DB_ERROR: {
      const int code = built == CertificateManager::CM_NO_MEMORY ? kMem : kDb;
      level.reset();
      reportError(ctx, kPathError + std::to_string(code));
      return code;
    }
    // An issuer found nowhere leaves the candidate without a trust point too.
    case CertificateManager::CM_NO_PATH:
    case CertificateManager::CM_NOT_FOUND:
      level.reset();
      reportWarning(ctx, kNoTrustPoint);
      continue;
    default: assertionFailed("findPath");
    }
    const int verified = ctx->certManager.verifyPath(*path, nullptr, nullptr, false, PATH_TYPE_CERTIFICATE, nullptr,
                                                     nullptr, false, nullptr, &ctx->report, nullptr);
    // Memory, database and device failures also end the look-up, as 100, 158 and 39; a refused
    // certificate merely drops that candidate.
    if (verified == 1 || verified == 2 || verified == 9) {
      const int code = verified == 1 ? kMem : verified == 2 ? kDb : kDevice;
      level.reset();
      reportError(ctx, kPathError + std::to_string(code));
      return code;
    }
    if (verified == CertificateManager::CM_NOT_VALID) {
      const int code = invalidPathCode(*path);
      level.reset();
      // 0 is no success here: it marks a candidate without a usable path, which gets the
      // trust-point warning in place of a numbered reason.
      if (code == 0)
        reportWarning(ctx, kNoTrustPoint);
      else
        reportWarning(ctx, kRecipientInvalid + std::to_string(code));
      continue;
    }
    level.reset();
    // Only a path that verified is kept; any other answer of the
    // verification drops the candidate.
    if (verified != CertificateManager::CM_OK) {
      reportWarning(ctx, kRecipientInvalid + std::to_string(verified));
      continue;
    }
    reportLine(ctx, kRecipientValid);
    // The list takes the path over; the continue branches above leave it to the unique_ptr, which
    // deletes it.
    paths.AddTail(path.release());
    appended = true;
  }
  return appended ? kOk : kCantFindDn;
}

// Asks each configured issuer's database and appends what is new to `found`. The result is kOk
// even if nothing came back, so callers look at the list. An empty `address` selects the search by
// `subject`.
int getCertFromNetwork(MRVctx* ctx, const char* address, DistinguishedName& subject,
                       ASNsequenceList<SignedCertificate>& found)
{
  if (address == nullptr)
    assertionFailed("address != NULL");
  InfoFile::Level level(ctx->report, "Szukam certyfikatów na serwerze sieciowym");
  std::vector<DistinguishedName> cas;
  {
    // The cursor lives just for this walk: the issuers are gathered first, and the queries start
    // after it is gone.
    SrvSeekCtx cursor;
    SrvDsc server;
    int rc = ctx->cfgManager.getFirstSrv(&cursor, SU_CRT, nullptr, server);
    for (int n = 0; rc == 0 && n < kMaxServers; ++n) {
      // Servers without an issuer name count as known and are skipped; an issuer served by several
      // servers is kept once, so it is queried once.
      bool known = server.caDnDer.empty();
      for (const DistinguishedName& dn : cas)
        known = known || dn == server.caDn;
      if (!known)
        cas.push_back(server.caDn);
      rc = ctx->cfgManager.getNextSrv(&cursor, server);
    }
  }
  if (!cas.empty())
    ctx->report << (std::string("Liczba zdefiniowanych serwerów certyfikatów: ") + std::to_string(cas.size())).c_str();
  const bool text = address[0] != '\0';
  for (DistinguishedName& ca : cas) {
    ctx->report << InfoFile::Tag("Szukam certyfikatu w sieciowej bazie danych:") << ca;
    ASNsequenceList<SignedCertificate> answer;
    const CommonError rc =
        text ? ctx->netManager.queryForCertificates(ca, address, answer, 1, optionOf(ctx, kOptNoEmailCheck))
             : ctx->netManager.queryForCertificates(ca, subject, answer, 1);
    // An issuer whose query fails does not stop the others.
    if (rc != 0)
      continue;
    ctx->report << (std::string("Certyfikaty pobrane. Liczba: ") + std::to_string(answer.GetCount())).c_str();
    for (__ListPosition* p = answer.GetHeadPosition(); p != nullptr;) {
      SignedCertificate* c = ASNsequenceList<SignedCertificate>::GetNext(p);
      // Compared with all of `found`, including certificates the caller put there earlier, so the
      // list gets no duplicates from here.
      if (sameAsOneOf(*c, found)) {
        ctx->report << classTag("I", 1) << "Pobrany certyfikat jest już na liście. Numer seryjny: "
                    << c->tbsCertificate.serialNumber;
        continue;
      }
      // A copy goes into `found`, because `answer` ends with this round of the loop.
      found.AddTail(new SignedCertificate(*c));
    }
  }
  return kOk;
}

// Resolves one recipient to verified paths: a certificate in the entry is used directly; a name or
// address is sought locally first and then, if the options allow it, in the network. At least one
// valid path from either source gives kOk.
int addRecipientBounded(RecipientPaths& paths, const char* address, std::size_t avail, MRVctx* ctx,
                        long* bytesRead)
{
  if (address == nullptr || avail == 0)
    return kInvPar;
  // A text item has no size to report, so asking for one is a misuse by the caller.
  if (address[0] != '\0' && bytesRead != nullptr)
    assertionFailed("!(address[0] != 0 && bytesRead != NULL)");
  Recipient r;
  std::size_t consumed = 0;
  const int identified = identify(address, avail, r, consumed);
  // Set before the result is judged, so that a list walk can step over an entry that failed to
  // decode.
  if (bytesRead != nullptr)
    *bytesRead = static_cast<long>(consumed);
  if (identified != kOk) {
    if (identified == kInvPar)
      reportError(ctx, r.text ? kTextItemTooLong : kBadEntry);
    return identified;
  }

  bool valid = false;
  ASNsequenceList<SignedCertificate> local;
  bool toNetwork = false;
  if (r.type == 4) {
    // The entry brings its own certificate, so no store is searched and toNetwork stays false; if
    // it does not verify, the recipient fails.
    local.AddTail(r.certificate.release());
    valid = addRecipientIfValid(ctx, paths, local) == kOk;
  } else {
    if (r.text) {
      reportInfo(ctx, kLookingForAddress + r.address);
    } else {
      writeSubjectElement(ctx, r.subject);
    }
    const int found = findLocally(ctx, r, local);
    if (r.text)
      reportInfo(ctx, "Liczba certyfikatów znaleziona w lokalnej bazie danych: " + std::to_string(local.GetCount()));
    // 1 and 2 are the store's memory and database failures. They end the look-up, whereas "not
    // found" leads on to the network if that is enabled.
    switch (found) {
    case 1: return kMem;
    case 2: return kDb;
    case CertificateManager::CM_NOT_FOUND:
      toNetwork = optionOf(ctx, kOptEncCrtFromNet) != 0;
      break;
    case CertificateManager::CM_OK: {
      valid = addRecipientIfValid(ctx, paths, local) == kOk;
      // A valid local path ends the search while the last network look-up is recent. Otherwise the
      // network may add further certificates, but `valid` stays true, so an empty answer does not
      // undo the local success.
      const bool fresh = valid && netLookupFresh(ctx, r.text ? r.address : std::string());
      if (fresh)
        return kOk;
      toNetwork = optionOf(ctx, kOptEncCrtFromNet) != 0;
      break;
    }
    default: assertionFailed("find");
    }
  }

  if (toNetwork) {
    ASNsequenceList<SignedCertificate> net;
    getCertFromNetwork(ctx, r.text ? r.address.c_str() : "", r.subject, net);
    recordNetLookup(ctx, r.text ? r.address : std::string());
    if (!net.IsEmpty()) {
      for (__ListPosition* p = net.GetHeadPosition(); p != nullptr;) {
        // The position is saved because GetNext moves p on to the following element, and RemoveAt
        // needs the current one.
        __ListPosition* at = p;
        SignedCertificate* c = ASNsequenceList<SignedCertificate>::GetNext(p);
        // Certificates already in `local` have been through addRecipientIfValid; trying them again
        // could append a second path for the same certificate. RemoveAt takes just the list's
        // entry out, hence the delete.
        if (sameAsOneOf(*c, local)) {
          net.RemoveAt(at);
          delete c;
          continue;
        }
        if (r.type != 5 || c->tbsCertificate.issuer == r.issuer)
          ctx->addCertToNetStore(*c);
      }
      reportLine(ctx, "Certyfikaty poprawnie pobrane");
      if (addRecipientIfValid(ctx, paths, net) == kOk)
        valid = true;
    }
  }

  if (valid)
    return kOk;
  if (r.text)
    reportError(ctx, kNoValidForAddress + r.address);
  else
    reportError(ctx, kNoValidForSubject);
  return kCantFindDn;
}

int addRecipient(RecipientPaths& paths, const char* address, MRVctx* ctx, long* bytesRead)
{
  return addRecipientBounded(paths, address, SIZE_MAX, ctx, bytesRead);
}

namespace {

// The warning of a path item whose revocation evidence is missing or old.
void warnAboutEvidence(MRVctx* ctx, const CertificatePath& path)
{
  for (int i = 0; i < path.GetCount(); ++i) {
    unsigned long bit = 0;
    switch (path.at(i)->revocationCheck) {
    // Item 0 is the recipient's certificate and is covered by a CRL; the items after it are
    // authorities, covered by an ARL, and have warning bits of their own.
    case REV_NO_EVIDENCE: bit = i == 0 ? WARN_NO_CRL_FOR_ENCR : WARN_NO_ARL_FOR_ENCR; break;
    case REV_EVIDENCE_EXPIRED:
    case REV_EVIDENCE_TOO_OLD_AND_EXPIRED:
      bit = i == 0 ? WARN_CRL_EXPIRED_FOR_ENCR : WARN_ARL_EXPIRED_FOR_ENCR;
      break;
    default: continue;
    }
    ctx->warnings |= bit;
    const char* text = "";
    // The table ends at the row without text. A bit that is not listed leaves the text empty, but
    // the warning is still recorded in ctx->warnings.
    for (const mrvcodes::WarnRow* w = mrvcodes::warn; w->text != nullptr; ++w)
      if (w->bit == bit)
        text = w->text;
    ctx->report << (std::string(text) + " - ostrzeżenie o ścieżce zbudowanej dla: ").c_str()
                << path.first()->certificate.tbsCertificate.subject;
  }
}

// The walk over both forms. `step` handles one recipient and answers its code;
// for a binary entry it sets the bytes consumed. The walk stops at the first
// result above 10 unless `goOn` says otherwise for that result; an entry whose
// size is unknown always stops it.
template <class Step, class GoOn>
int walkList(const char* list, std::size_t avail, Step step, GoOn goOn, int& last)
{
  last = kOk;
  if (avail == 0)
    return kOk;
  // The first byte tells the two forms apart: a binary entry starts with NUL, a text list does
  // not.
  if (list[0] != '\0') {
    const std::size_t n = strnlen(list, avail);
    const std::string text(list, n);
    std::vector<std::string> items;
    std::vector<bool> tooLong;
    adrlist::splitTextList(text.c_str(), items, tooLong);
    for (std::size_t i = 0; i < items.size(); ++i) {
      // The size includes the terminating NUL of the item. No size is asked for, as
      // addRecipientBounded does not allow that for text.
      const int rc = step(items[i].c_str(), items[i].size() + 1, nullptr);
      last = rc;
      if (rc > kWarnings && !goOn(rc))
        return rc;
    }
    return kOk;
  }
  std::size_t pos = 0;
  // A zero type byte ends the list. For 00 04, a length of 500, 500 bytes and then 00 00, the
  // first round moves pos to 510; the byte at 511 is zero and the walk ends with kOk.
  while (avail - pos >= 2 && list[pos + 1] != '\0') {
    long consumed = 0;
    const int rc = step(list + pos, avail - pos, &consumed);
    last = rc;
    // Without a usable size the next entry cannot be found, so goOn is not asked here, and a step
    // that claimed success still ends as kInvPar.
    if (consumed <= 0 || static_cast<std::size_t>(consumed) > avail - pos)
      return rc > kWarnings ? rc : kInvPar;
    // Advanced before the result is judged, so a failure that goOn lets pass continues at the next
    // entry and not at the same one.
    pos += static_cast<std::size_t>(consumed);
    if (rc > kWarnings && !goOn(rc))
      return rc;
  }
  // A list cut off before its terminator cannot be read to its end.
  return avail - pos >= 2 ? kOk : kInvPar;
}

}  // namespace

int prepareRecipientsListBounded(RecipientPaths& paths, const char* addressList, std::size_t avail, MRVctx* ctx)
{
  if (addressList == nullptr)
    return kCantFindDn;
  const bool ignoreErrors = optionOf(ctx, kOptIgnoreRecipientErrors) != 0;
  bool passed = false;
  auto step = [&](const char* address, std::size_t room, long* bytesRead) {
    // addRecipientBounded can return before it sets the size; 0 then tells the walk that the size
    // is unknown.
    if (bytesRead != nullptr)
      *bytesRead = 0;
    return addRecipientBounded(paths, address, room, ctx, bytesRead);
  };
  // Called by the walk for failures above kWarnings alone, so setting the warning bit here marks
  // exactly the recipients passed over.
  auto goOn = [&](int) {
    if (!ignoreErrors)
      return false;
    ctx->warnings |= WARN_ENCR_RECIP_FAIL;
    passed = true;
    return true;
  };
  int last = kOk;
  const int rc = walkList(addressList, avail, step, goOn, last);
  if (rc > kWarnings)
    return rc;
  // Ignoring errors does not allow an encryption for nobody: if every recipient was passed over,
  // the result is still 91.
  if (paths.IsEmpty())
    return kCantFindDn;
  // Runs after the whole list has been walked, so evidence warnings are not raised for a list that
  // is refused.
  for (__ListPosition* p = paths.GetHeadPosition(); p != nullptr;)
    warnAboutEvidence(ctx, *RecipientPaths::GetNext(p));
  return passed ? kWarnings : kOk;
}

int prepareRecipientsList(RecipientPaths& paths, const char* addressList, MRVctx* ctx)
{
  // SIZE_MAX stands for "no known limit": the list's own lengths and its terminator alone end the
  // walk, so the caller must pass a complete list.
  return prepareRecipientsListBounded(paths, addressList, SIZE_MAX, ctx);
}

// ------------------------------------------------------------------ without paths

namespace {

// Collects certificates without building or verifying a path; whoever uses `found` gets
// candidates, not checked recipients.
int addRecipientNoPathBounded(ASNsequenceList<SignedCertificate>& found, const char* address, std::size_t avail,
                              MRVctx* ctx, long* bytesRead)
{
  if (address == nullptr || avail == 0)
    return kInvPar;
  if (address[0] != '\0' && bytesRead != nullptr)
    assertionFailed("!(address[0] != 0 && bytesRead != NULL)");
  Recipient r;
  std::size_t consumed = 0;
  const int identified = identify(address, avail, r, consumed);
  if (bytesRead != nullptr)
    *bytesRead = static_cast<long>(consumed);
  if (identified != kOk)
    return identified;
  if (r.type == 4) {
    found.AddTail(r.certificate.release());
    return kOk;
  }
  if (r.text)
    reportWarning(ctx, kLookingForAddress + r.address);
  else
    writeSubjectElement(ctx, r.subject);
  // A list of its own: the look-up judges "found" by the list it fills.
  ASNsequenceList<SignedCertificate> local;
  const int rc = findLocally(ctx, r, local);
  switch (rc) {
  case CertificateManager::CM_OK:
    // Moves the certificates over one by one; after RemoveHead the new list is their owner, so
    // nothing is copied or deleted.
    while (!local.IsEmpty())
      found.AddTail(static_cast<SignedCertificate*>(local.RemoveHead()));
    return kOk;
  case 1: return kMem;
  case 2: return kDb;
  case CertificateManager::CM_NOT_FOUND:
    if (optionOf(ctx, kOptEncCrtFromNet) != 0) {
      // The network is asked just when the local store has nothing, unlike in addRecipientBounded,
      // where an old look-up also leads there. An empty answer still ends in kOk, so the caller
      // has to check whether `found` grew.
      getCertFromNetwork(ctx, r.text ? r.address.c_str() : "", r.subject, found);
      recordNetLookup(ctx, r.text ? r.address : std::string());
    }
    return kOk;
  default: assertionFailed("find");
  }
}

}  // namespace

int addRecipientNoPath(ASNsequenceList<SignedCertificate>& found, const char* address, MRVctx* ctx, long* bytesRead)
{
  return addRecipientNoPathBounded(found, address, SIZE_MAX, ctx, bytesRead);
}

int prepareRecipientsListNoPath(ASNsequenceList<SignedCertificate>& found, const char* addressList, MRVctx* ctx)
{
  if (addressList == nullptr)
    return kCantFindDn;
  auto step = [&](const char* address, std::size_t room, long* bytesRead) {
    if (bytesRead != nullptr)
      *bytesRead = 0;
    return addRecipientNoPathBounded(found, address, room, ctx, bytesRead);
  };
  int last = kOk;
  // No failure is passed over in this form: the first result above 10 ends the walk, and what was
  // collected before it stays in `found`.
  const int rc = walkList(addressList, SIZE_MAX, step, [](int) { return false; }, last);
  return rc > kWarnings ? rc : last;
}

void logMrvError(MRVctx* ctx, int code)
{
  // A code without a row in the table writes nothing to the report.
  if (const mrvcodes::ErrRow* row = mrvcodes::findErr(code))
    ctx->report << row->text;
}
