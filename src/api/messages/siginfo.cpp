/*
 * Reads signer details from an already filled SigInfo: names, serial number, signing time, time
 * stamps, and the limits and role that the signer's certificate declares. Certificate data comes
 * from the first item of the path, so the methods that return it directly answer 14 when the path
 * is empty. Limits and role take a longer way: analyzeQCSt feeds matching extensions to
 * readQcStatements, which walks the DER with DerCursor, and then stores the result in the object's
 * fields for the two getters that call it.
 */
#include "src/api/messages/siginfo.h"

#include <cstring>

#include "asnoids.h"
#include "signcert.h"
#include "src/misc/algnames.h"

namespace {

// One DER element inside a bounded view: identifier octet, contents and what
// follows it.
struct Tlv {
  // Contents points into the buffer being parsed, so an element is usable only while that buffer
  // lives.
  unsigned char tag = 0;
  const unsigned char* contents = nullptr;
  std::size_t length = 0;
};

// A cursor over bytes that never reads past its end.
class DerCursor {
public:
  DerCursor(const unsigned char* p, std::size_t n) : m_p(p), m_n(n) {}

  bool atEnd() const { return m_n == 0; }

  // The next element in low-tag-number form with a definite length that fits
  // what remains; false (and the cursor unmoved) otherwise.
  bool next(Tlv& out)
  {
    if (m_n < 2)
      return false;
    const unsigned char tag = m_p[0];
    // Tag numbers of 31 and above continue in further octets, which would be misread here as the
    // length.
    if ((tag & 0x1F) == 0x1F)
      return false;
    std::size_t pos = 1;
    std::size_t len = m_p[pos++];
    // Long form: the low seven bits count the length octets that follow. For 30 82 01 0A the count
    // is 2 and len becomes 0x010A, that is 266.
    if (len & 0x80) {
      const std::size_t count = len & 0x7F;
      // Indefinite lengths are no DER; more than four octets exceed 2^31 - 1.
      if (count == 0 || count > 4 || m_n - pos < count)
        return false;
      len = 0;
      for (std::size_t i = 0; i < count; ++i)
        len = (len << 8) | m_p[pos++];
      if (len > 0x7FFFFFFFu)
        return false;
    }
    // Comparing with the remainder, instead of adding pos and len, cannot wrap around. The cursor
    // moves only after this last check, which keeps it in place on failure.
    if (len > m_n - pos)
      return false;
    out.tag = tag;
    out.contents = m_p + pos;
    out.length = len;
    m_p += pos + len;
    m_n -= pos + len;
    return true;
  }

private:
  const unsigned char* m_p;
  std::size_t m_n;
};

// Contents octets of the two statement identifiers, as DER encodes them.
const unsigned char kQcLimitValue[] = {0x04, 0x00, 0x8E, 0x46, 0x01, 0x02};            // 0.4.0.1862.1.2
// Base-128 arcs: 84 68 is 4 * 128 + 104 = 616, and the leading 2A is 1 * 40 + 2.
const unsigned char kQcSignatureType[] = {0x2A, 0x84, 0x68, 0x01, 0x65, 0x03, 0x01, 0x01, 0x02};  // 1.2.616.1.101.3.1.1.2

template <std::size_t N>
bool isOid(const Tlv& t, const unsigned char (&oid)[N])
{
  return t.tag == 0x06 && t.length == N && std::memcmp(t.contents, oid, N) == 0;
}

// Two's-complement contents of at most 8 octets, sign-extended.
bool intValue(const Tlv& t, std::int64_t& out)
{
  if (t.length == 0 || t.length > 8)
    return false;
  // Seeding with the sign bit gives the extension: FF 38 starts from all ones and ends as -200.
  // With eight octets the seed is shifted out completely. The work is done unsigned so that the
  // shifts stay well defined.
  std::uint64_t v = (t.contents[0] & 0x80) ? ~std::uint64_t(0) : 0;
  for (std::size_t i = 0; i < t.length; ++i)
    v = (v << 8) | t.contents[i];
  out = static_cast<std::int64_t>(v);
  return true;
}

// MonetaryValue ::= SEQUENCE { currency CHOICE { PrintableString, INTEGER },
// amount INTEGER, exponent INTEGER }.
void readLimit(const Tlv& info, QcStatementValues& v)
{
  if (info.tag != 0x30)
    return;
  DerCursor c(info.contents, info.length);
  Tlv currency, amount, exponent;
  if (!c.next(currency) || !c.next(amount) || !c.next(exponent) || !c.atEnd())
    return;
  if ((currency.tag != 0x13 && currency.tag != 0x02) || amount.tag != 0x02 || exponent.tag != 0x02 ||
      amount.length == 0 || exponent.length == 0)
    return;
  // Tested after the shape checks, so a malformed value is ignored and does not count as an
  // overflow. The flag is sticky: once set, later limit statements in the same run are skipped.
  if (amount.length > 8 || exponent.length > 8) {
    v.limitOverflow = true;
    return;
  }
  if (v.limitOverflow)
    return;
  std::int64_t a = 0, e = 0;
  intValue(amount, a);
  intValue(exponent, e);
  v.limitAmount = static_cast<std::uint64_t>(a);
  v.limitExponent = static_cast<std::uint64_t>(e);
  if (currency.tag == 0x13) {
    // At most three characters are taken and no terminator is added; a shorter code leaves the
    // remaining bytes as they were.
    const std::size_t n = currency.length < 3 ? currency.length : 3;
    std::memcpy(v.limitCurrency, currency.contents, n);
  } else {
    std::int64_t code = 0;
    // A numeric code that does not fit 64 bits leaves the stored code alone, while amount and
    // exponent are still kept.
    if (intValue(currency, code))
      v.limitCurrencyCode = code;
  }
}

void readRole(const Tlv& info, QcStatementValues& v)
{
  std::int64_t role = 0;
  if (info.tag == 0x0A && intValue(info, role))
    v.senderRole = role;
}

// Splits one QCStatement into its identifier and optional information.
bool splitStatement(const Tlv& statement, Tlv& id, Tlv& info, bool& hasInfo)
{
  // Accepts an identifier followed by at most one element; anything after that fails the
  // statement. When hasInfo is false, info has not been filled.
  if (statement.tag != 0x30)
    return false;
  DerCursor c(statement.contents, statement.length);
  if (!c.next(id) || id.tag != 0x06)
    return false;
  hasInfo = !c.atEnd();
  if (hasInfo && !c.next(info))
    return false;
  return c.atEnd();
}

}  // namespace

bool readQcStatements(const unsigned char* der, std::size_t length, QcStatementValues& values)
{
  if (der == nullptr)
    return false;
  DerCursor outer(der, length);
  Tlv seq;
  if (!outer.next(seq) || seq.tag != 0x30 || !outer.atEnd())
    return false;
  // The whole value is checked first: an extension that does not decode
  // contributes nothing.
  {
    DerCursor c(seq.contents, seq.length);
    while (!c.atEnd()) {
      Tlv st, id, info;
      bool hasInfo = false;
      if (!c.next(st) || !splitStatement(st, id, info, hasInfo))
        return false;
    }
  }
  DerCursor c(seq.contents, seq.length);
  while (!c.atEnd()) {
    Tlv st, id, info;
    bool hasInfo = false;
    // The results can be ignored because the first pass has already split these same bytes
    // successfully. That pass checks only the framing, so a known statement with unexpected
    // information is skipped and the function still returns true.
    c.next(st);
    splitStatement(st, id, info, hasInfo);
    if (!hasInfo)
      continue;
    if (isOid(id, kQcLimitValue))
      readLimit(info, values);
    else if (isOid(id, kQcSignatureType))
      readRole(info, values);
  }
  return true;
}

// Returns 1 when a weighs more, -1 when b does: 9 against 10 is 60 against 40, so 1. A result of 0
// also covers a reason missing from the table, even against 15, so it does not mean that the
// reasons are equal.
int SigInfo::reasonCmp(long a, long b)
{
  struct Weight {
    long reason;
    int weight;
  };
  static constexpr Weight kWeights[] = {
      {15, 70},  // suspended certificate in the path
      {9, 60},   // no CRL or OCSP response
      {12, 50},  // no ARL or OCSP response
      {10, 40},  // outdated CRL or response
      {13, 30},  // outdated ARL or response
      {11, 20},  // CRL or response earlier than the signing time
      {14, 10},  // ARL or response earlier than the signing time
      {22, 5},   // no valid CRL for an expired signer certificate
  };
  const auto weight = [](long r) {
    for (const Weight& w : kWeights)
      if (w.reason == r)
        return w.weight;
    return 0;
  };
  const int wa = weight(a), wb = weight(b);
  if (wa == 0 || wb == 0)
    return 0;
  return wa > wb ? 1 : (wa < wb ? -1 : 0);
}

int SigInfo::getSenderCertificateSerial(char* buffer, long* length) const
{
  if (path.empty())
    return 14;
  std::vector<char> der;
  path.first()->certificate.tbsCertificate.serialNumber.writeToVector(der);
  DerCursor c(reinterpret_cast<const unsigned char*>(der.data()), der.size());
  Tlv t;
  // An encoding that cannot be read is reported as a serial number of length 0.
  if (!c.next(t))
    t.length = 0;
  // Only the contents octets count, without tag and length: 02 02 00 9C needs 2 bytes, the leading
  // 00 included. A null buffer asks for the size and gives 0; a short one gives 34, also with the
  // needed size.
  const long needed = static_cast<long>(t.length);
  if (buffer == nullptr) {
    *length = needed;
    return 0;
  }
  if (*length < needed) {
    *length = needed;
    return 34;
  }
  if (needed > 0)
    std::memcpy(buffer, t.contents, t.length);
  *length = needed;
  return 0;
}

int SigInfo::getSenderDN(DistinguishedName** dn) const
{
  if (path.empty()) {
    *dn = nullptr;
    return 14;
  }
  *dn = &path.first()->certificate.tbsCertificate.subject;
  return 0;
}

int SigInfo::getSenderCertificateIssuerDN(DistinguishedName** dn) const
{
  if (path.empty()) {
    *dn = nullptr;
    return 14;
  }
  *dn = &path.first()->certificate.tbsCertificate.issuer;
  return 0;
}

int SigInfo::getSenderCertificate(SignedCertificate** cert) const
{
  if (path.empty()) {
    *cert = nullptr;
    return 14;
  }
  *cert = &path.first()->certificate;
  return 0;
}

bool SigInfo::hasValidSignatureTimestamp() const
{
  for (const auto& t : signatureTimeStamps)
    if (t != nullptr && t->usedAsSignatureTime)
      return true;
  return false;
}

long SigInfo::getArchiveTimeStampsCount() const
{
  return properties != nullptr ? static_cast<long>(properties->getArchiveTimeStampTokens().size()) : 0;
}

std::shared_ptr<TimeStampToken> SigInfo::getArchiveTimeStampToken(int index) const
{
  if (properties == nullptr || index < 0)
    return nullptr;
  const auto& list = properties->getArchiveTimeStampTokens();
  if (static_cast<std::size_t>(index) >= list.size())
    return nullptr;
  auto it = list.begin();
  // The range check above must come first, since advancing past the end of the container is
  // undefined.
  std::advance(it, index);
  return *it;
}

void SigInfo::getSignatureTime(long* year, long* month, long* day, long* hour, long* minute, long* second,
                               long* index) const
{
  // The first time stamp flagged as the signature time wins. Its index is the position in
  // signatureTimeStamps, null entries counted; -1 tells the caller that the time came from
  // referenceTime.
  for (std::size_t i = 0; i < signatureTimeStamps.size(); ++i) {
    const auto& t = signatureTimeStamps[i];
    if (t != nullptr && t->usedAsSignatureTime) {
      t->getTime(year, month, day, hour, minute, second);
      if (index != nullptr)
        *index = static_cast<long>(i);
      return;
    }
  }
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  // A failed conversion yields six zeros, never a partly filled date.
  if (!referenceTime.copyTime(&y, &mo, &d, &h, &mi, &s, false))
    y = mo = d = h = mi = s = 0;
  *year = y;
  *month = mo;
  *day = d;
  *hour = h;
  *minute = mi;
  *second = s;
  if (index != nullptr)
    *index = -1;
}

std::string SigInfo::mrvGetSigHashAlgoName() const
{
  const LvHashAlgo algo = properties != nullptr ? properties->digestAlgorithm : static_cast<LvHashAlgo>(0);
  // The name falls back to the Polish word for "unknown" when there are no properties, the
  // algorithm is 0 or it has no name.
  const char* name = algo != 0 ? getHashAlgoName(algo) : nullptr;
  if (name == nullptr || *name == '\0')
    return "nieznana";
  return name;
}

void SigInfo::analyzeQCSt()
{
  // Starting from fresh values makes repeated calls give the same result, and an empty path resets
  // the fields to the defaults. Several matching extensions add to the same values.
  QcStatementValues v;
  if (!path.empty()) {
    const auto& extensions = path.first()->certificate.tbsCertificate.extensions.inner;
    for (__ListPosition* p = extensions.GetHeadPosition(); p != nullptr;) {
      // GetNext also advances p, so the continue statements below cannot stall the loop.
      const Extension* e = extensions.GetNext(p);
      if (e == nullptr || !(e->extnID == OID_QC_STATEMENTS))
        continue;
      const long n = e->extnValue.getContentsLength();
      if (n <= 0 || e->extnValue.getMemory() == nullptr)
        continue;
      readQcStatements(reinterpret_cast<const unsigned char*>(e->extnValue.getMemory()),
                       static_cast<std::size_t>(n), v);
    }
  }
  senderRole = v.senderRole;
  limitAmount = v.limitAmount;
  limitExponent = v.limitExponent;
  limitOverflow = v.limitOverflow;
  std::memcpy(limitCurrency, v.limitCurrency, sizeof limitCurrency);
  limitCurrencyCode = v.limitCurrencyCode;
}

long SigInfo::getSenderRole()
{
  analyzeQCSt();
  return static_cast<long>(senderRole);
}

int SigInfo::getSenderTransactionLimits(long* amount, long* exponent, char* currency, long* numericCurrency)
{
  analyzeQCSt();
  // On 136 no output is written. A certificate without a limit statement gives 0 with the default
  // values, so success alone does not show that a limit exists.
  if (limitOverflow)
    return 136;
  *amount = static_cast<long>(limitAmount);
  *exponent = static_cast<long>(limitExponent);
  // Exactly three bytes are copied, so the caller needs room for three and must not expect a
  // terminator from here.
  std::memcpy(currency, limitCurrency, 3);
  *numericCurrency = static_cast<long>(limitCurrencyCode);
  return 0;
}
