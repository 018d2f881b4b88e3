/*
 * Reads X.509 name constraints from DER and holds the names of certificates to them. take adds the
 * subtrees of one CA certificate to the state, and allows tests a later certificate against all
 * that was taken before it, so the order of calls follows the path downwards. Excluded subtrees
 * share one list in which a single match refuses; permitted ones stay in a set per CA, because a
 * name has to satisfy each CA separately. Input that does not decode gives false and is not
 * skipped.
 */
#include "src/src/validation/nameconstr.h"

#include <cstddef>

#include "asnoids.h"
#include "signcert.h"
#include "x509ext.h"

namespace {

// A bounded view of DER octets.
struct Der {
  // Points into octets owned elsewhere, usually an extension value, which must outlive the view.
  const unsigned char* p = nullptr;
  std::size_t n = 0;
};

// Takes the next element off `in`: its tag and contents. False when the
// element does not fit what remains (or uses a form DER does not).
bool next(Der& in, unsigned char& tag, Der& contents)
{
  if (in.n < 2)
    return false;
  tag = in.p[0];
  // Five set bits announce a tag number that runs on into further octets. GeneralName numbers end
  // at 8, so that form is refused.
  if ((tag & 0x1F) == 0x1F)
    return false;
  std::size_t len = in.p[1];
  std::size_t head = 2;
  // Long form: the low seven bits count the length octets. 82 01 0A gives k = 2, len = 266 and
  // head = 4. k = 0 is the indefinite length, which DER bars, and the limit of four keeps the
  // shifts below within 32 bits.
  if (len & 0x80) {
    const std::size_t k = len & 0x7F;
    if (k == 0 || k > 4 || in.n - 2 < k)
      return false;
    len = 0;
    for (std::size_t i = 0; i < k; ++i)
      len = (len << 8) | in.p[2 + i];
    head += k;
  }
  // head is at most in.n here, so the subtraction cannot wrap, whereas head + len could overflow.
  if (len > in.n - head)
    return false;
  contents.p = in.p + head;
  contents.n = len;
  in.p += head + len;
  in.n -= head + len;
  return true;
}

// One GeneralName element into a name; false when its shape is wrong for
// its form.
bool readName(unsigned char tag, const Der& contents, PathNameConstraints::Name& out)
{
  out.form = tag & 0x1F;
  out.text.assign(reinterpret_cast<const char*>(contents.p), contents.n);
  if (out.form == PathNameConstraints::kDirectory) {
    // A4 is context tag 4, constructed. Name is a CHOICE and so is tagged explicitly: the contents
    // are a whole Name encoding, which has to be used up to its last octet.
    if (tag != 0xA4)
      return false;
    const std::vector<char> der(contents.p, contents.p + contents.n);
    return !der.empty() && out.dn.readFromVector(der, 0) == static_cast<long>(der.size());
  }
  if (out.form > PathNameConstraints::kRegisteredId)
    return false;
  return true;
}

// The GeneralSubtree bases of a [0] or [1] list.
bool readSubtrees(Der list, std::vector<PathNameConstraints::Name>& out)
{
  while (list.n > 0) {
    unsigned char tag = 0;
    Der subtree;
    if (!next(list, tag, subtree) || tag != 0x30)
      return false;
    Der base;
    if (!next(subtree, tag, base))
      return false;
    PathNameConstraints::Name name;
    if (!readName(tag, base, name))
      return false;
    // minimum and maximum: RFC 5280 has them absent (minimum 0); other
    // values give a subtree we do not know how to bound.
    if (subtree.n > 0)
      return false;
    // A base carries address and mask together: 4 + 4 octets for IPv4, 16 + 16 for IPv6. An
    // address in a certificate has no mask and is not read through here.
    if (name.form == PathNameConstraints::kIp && name.text.size() != 8 && name.text.size() != 32)
      return false;
    out.push_back(std::move(name));
  }
  return true;
}

// Touches ASCII letters only, so the result does not depend on the locale.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string lower(const std::string& s)
{
  std::string out(s);
  for (char& c : out)
    c = lowerAscii(c);
  return out;
}

bool endsWith(const std::string& s, const std::string& tail)
{
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A host name within a DNS subtree: the name itself or a name below it,
// label by label; a base with a leading dot holds only the names below it.
bool hostWithin(const std::string& host, const std::string& base)
{
  const std::string h = lower(host);
  const std::string b = lower(base);
  if (b.empty())
    return true;
  // Base ".b.c" holds "a.b.c" but not "b.c": the host must be longer than the base.
  if (b[0] == '.')
    return h.size() > b.size() && endsWith(h, b);
  // The character before the tail must be a dot. Base "b.c" takes "b.c" and "a.b.c" but not
  // "xb.c".
  return h == b || (h.size() > b.size() && endsWith(h, b) && h[h.size() - b.size() - 1] == '.');
}

// The host of a URI: between "//" and the path, port, query or fragment,
// without user information. Empty when the URI names no host.
std::string uriHost(const std::string& uri)
{
  const std::size_t scheme = uri.find("://");
  if (scheme == std::string::npos)
    return std::string();
  std::string rest = uri.substr(scheme + 3);
  const std::size_t end = rest.find_first_of("/?#");
  if (end != std::string::npos)
    rest.resize(end);
  // User information is cut after the path and query are gone, so an @ in those is not mistaken
  // for its end.
  const std::size_t at = rest.rfind('@');
  if (at != std::string::npos)
    rest.erase(0, at + 1);
  // An IPv6 literal has colons of its own, so it is taken whole, brackets included, before the
  // port is cut at the first colon.
  if (!rest.empty() && rest[0] == '[') {
    const std::size_t close = rest.find(']');
    return close == std::string::npos ? std::string() : rest.substr(0, close + 1);
  }
  const std::size_t colon = rest.find(':');
  if (colon != std::string::npos)
    rest.resize(colon);
  return rest;
}

// The base has three shapes: a mailbox "u@h" (local part compared exactly, host without regard to
// case), ".h" for the hosts below h, and "h" for that host alone.
bool mailWithin(const std::string& mail, const std::string& base)
{
  const std::size_t at = mail.rfind('@');
  if (at == std::string::npos)
    return false;
  const std::string host = mail.substr(at + 1);
  const std::size_t baseAt = base.rfind('@');
  if (baseAt != std::string::npos)
    return mail.compare(0, at, base, 0, baseAt) == 0 && at == baseAt && lower(host) == lower(base.substr(baseAt + 1));
  if (!base.empty() && base[0] == '.')
    return hostWithin(host, base);
  return lower(host) == lower(base);
}

bool addressWithin(const std::string& address, const std::string& base)
{
  // The base is an address followed by its mask, so an IPv4 address (4 * 2 = 8) never matches an
  // IPv6 base of 32 octets.
  if (address.size() * 2 != base.size())
    return false;
  for (std::size_t i = 0; i < address.size(); ++i) {
    const unsigned char mask = static_cast<unsigned char>(base[address.size() + i]);
    // Only bits set in the mask count. With base octet 16 and mask 240, octet 20 is inside (20 ^
    // 16 = 4, 4 & 240 = 0) and 32 is outside (48 & 240 = 48).
    if (((static_cast<unsigned char>(address[i]) ^ static_cast<unsigned char>(base[i])) & mask) != 0)
      return false;
  }
  return true;
}

std::string shown(const PathNameConstraints::Name& n)
{
  static const char* const labels[] = {"otherName", "rfc822Name", "dNSName", "x400Address", "directoryName",
                                       "ediPartyName", "URI", "iPAddress", "registeredID"};
  // The labels stand in the order of the Form numbers, which index them; a Name never filled has
  // form -1 and shows as "?".
  std::string s = n.form >= 0 && n.form <= 8 ? labels[n.form] : "?";
  s += ' ';
  if (n.form == PathNameConstraints::kDirectory) {
    s += n.dn.toString(DistinguishedName::RFC2253_FLAGS);
  } else if (n.form == PathNameConstraints::kIp) {
    static const char* const hex = "0123456789abcdef";
    for (std::size_t i = 0; i < n.text.size(); ++i) {
      const unsigned char b = static_cast<unsigned char>(n.text[i]);
      if (i > 0)
        s += ':';
      s += hex[b >> 4];
      s += hex[b & 15];
    }
  } else if (n.form == PathNameConstraints::kRfc822 || n.form == PathNameConstraints::kDns ||
             n.form == PathNameConstraints::kUri) {
    s += n.text;
  }
  return s;
}

}  // namespace

// `out` is filled while reading and may hold part of the subtrees when the result is false, so a
// caller should drop it then.
bool PathNameConstraints::decode(const Extension& ext, Subtrees& out)
{
  Der all{reinterpret_cast<const unsigned char*>(ext.extnValue.getMemory()),
          static_cast<std::size_t>(ext.extnValue.getContentsLength() > 0 ? ext.extnValue.getContentsLength() : 0)};
  if (all.p == nullptr && all.n > 0)
    return false;
  unsigned char tag = 0;
  Der seq;
  // Octets left after the outer SEQUENCE make the value invalid.
  if (!next(all, tag, seq) || tag != 0x30 || all.n != 0)
    return false;
  bool sawPermitted = false;
  bool sawExcluded = false;
  while (seq.n > 0) {
    Der list;
    if (!next(seq, tag, list))
      return false;
    // [0] may come once and only before [1]; the two flags turn a repeat or a swapped order into a
    // refusal.
    if (tag == 0xA0 && !sawPermitted && !sawExcluded) {
      sawPermitted = true;
      if (!readSubtrees(list, out.permitted))
        return false;
    } else if (tag == 0xA1 && !sawExcluded) {
      sawExcluded = true;
      if (!readSubtrees(list, out.excluded))
        return false;
    } else {
      return false;
    }
  }
  return true;
}

// within answers false for these forms, so a caller that must not leave them undecided asks here.
// The permitted list is searched first.
const char* PathNameConstraints::uncheckedForm(const Subtrees& subtrees)
{
  for (const std::vector<Name>* list : {&subtrees.permitted, &subtrees.excluded})
    for (const Name& n : *list)
      switch (n.form) {
      case kOtherName: return "otherName";
      case kX400: return "x400Address";
      case kEdiParty: return "ediPartyName";
      case kRegisteredId: return "registeredID";
      default: break;
      }
  return nullptr;
}

// Decoding goes into a local, so a failed extension leaves the state as it was. A certificate
// without the extension adds nothing and succeeds.
bool PathNameConstraints::take(const SignedCertificate& ca)
{
  const Extension* ext = ca.tbsCertificate.extensions.inner.findExtension(OID_NAME_CONSTRAINTS);
  if (ext == nullptr)
    return true;
  Subtrees s;
  if (!decode(*ext, s))
    return false;
  // Kept as a set of its own: joined with another CA's set, a name inside either one would pass,
  // though it has to be inside both.
  if (!s.permitted.empty())
    m_permitted.push_back(std::move(s.permitted));
  for (Name& n : s.excluded)
    m_excluded.push_back(std::move(n));
  return true;
}

bool PathNameConstraints::within(const Name& name, const Name& base)
{
  if (name.form != base.form)
    return false;
  switch (name.form) {
  case kDirectory: return name.dn.isWithin(base.dn);
  case kRfc822: return mailWithin(name.text, base.text);
  case kDns: return hostWithin(name.text, base.text);
  case kUri: {
    const std::string host = uriHost(name.text);
    if (host.empty())
      return false;
    if (!base.text.empty() && base.text[0] == '.')
      return hostWithin(host, base.text);
    // Unlike a DNS base, a URI base without a leading dot means that very host, not the hosts
    // below it.
    return lower(host) == lower(base.text);
  }
  case kIp: return addressWithin(name.text, base.text);
  default: return false;
  }
}

bool PathNameConstraints::allows(const SignedCertificate& cert, std::string& why) const
{
  // Without constraints no name is read: nothing can refuse it.
  if (m_permitted.empty() && m_excluded.empty())
    return true;
  std::vector<Name> names;
  const DistinguishedName& subject = cert.tbsCertificate.subject;
  // An empty subject is no directory name to check; the alternative names then carry the identity.
  if (subject.GetCount() > 0) {
    Name n;
    n.form = kDirectory;
    n.dn = subject;
    names.push_back(std::move(n));
  }
  // E-mail addresses in the subject name are held to the rfc822Name
  // constraints as the alternative names are.
  for (const AttributeValue* a = subject.findAttribute(OID_EMAIL_ADDRESS); a != nullptr;
       a = subject.findAttribute(OID_EMAIL_ADDRESS, a)) {
    Name n;
    n.form = kRfc822;
    const long len = a->value.lenOfBody();
    // An empty value still goes on the list as an empty address, which lies in no subtree and so
    // fails where rfc822Name is permitted by list.
    if (len > 0 && a->value.getMemory() != nullptr)
      n.text.assign(a->value.getMemory(), static_cast<std::size_t>(len));
    names.push_back(std::move(n));
  }
  if (const Extension* ext = cert.tbsCertificate.extensions.inner.findExtension(OID_SUBJECT_ALT_NAME)) {
    Der all{reinterpret_cast<const unsigned char*>(ext->extnValue.getMemory()),
            static_cast<std::size_t>(ext->extnValue.getContentsLength() > 0 ? ext->extnValue.getContentsLength()
                                                                             : 0)};
    unsigned char tag = 0;
    Der seq;
    if (all.p == nullptr || !next(all, tag, seq) || tag != 0x30 || all.n != 0) {
      why = "subjectAltName does not read";
      return false;
    }
    while (seq.n > 0) {
      Der value;
      Name n;
      if (!next(seq, tag, value) || !readName(tag, value, n)) {
        why = "subjectAltName does not read";
        return false;
      }
      names.push_back(std::move(n));
    }
  }
  for (const Name& n : names) {
    // Exclusion is tested first, so it wins over a permitted subtree that holds the same name.
    for (const Name& e : m_excluded)
      if (within(n, e)) {
        why = shown(n) + " lies in the excluded subtree " + shown(e);
        return false;
      }
    for (const std::vector<Name>& set : m_permitted) {
      // A set without a base of the name's form puts no limit on it. Given the sets {DNS b.c, DNS
      // d.e} and {IP}, the host a.d.e passes: it is inside the second base of the first set, and
      // the other set does not constrain it.
      bool constrained = false;
      bool inside = false;
      for (const Name& p : set) {
        if (p.form != n.form)
          continue;
        constrained = true;
        inside = inside || within(n, p);
      }
      if (constrained && !inside) {
        why = shown(n) + " lies in no permitted subtree";
        return false;
      }
    }
  }
  return true;
}
