// Qualifications of a trusted-list service: reading the qualification
// elements and their criteria, and deciding which apply to a certificate.
#include <libxml/tree.h>

#include <cstring>

#include "asnbitst.h"
#include "asnoids.h"
#include "certpol.h"
#include "src/api/core/MrvApiException.h"
#include "src/src/tsl/tsl.h"
#include "src/src/tsl/tslxml.h"
#include "x509ext.h"

namespace {

// Being noreturn lets callers use a value or pointer straight after a failed check, without a dead
// return to satisfy the compiler.
[[noreturn]] void fail(const std::string& text) { throw MrvApiException(170, text); }

// Accepts null, so the result of a child or sibling lookup can be passed in directly and a missing
// element fails like a misnamed one. Only the local name is compared, not the namespace.
bool named(const xmlNode* node, const char* name)
{
  return node != nullptr && node->name != nullptr && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

#define SVCINFOEXT "http://uri.etsi.org/TrstSvc/TrustedList/SvcInfoExt/"
// Maps a qualifier URI to its position in qualifierFlags. Several URIs may share one index:
// QCWithSSCD and QCWithQSCD both set flag 0.
struct QualifierFlag {
  const char* uri;
  std::size_t index;
};
constexpr QualifierFlag kQualifierFlagTable[] = {
    {SVCINFOEXT "QCWithSSCD", 0},   {SVCINFOEXT "QCWithQSCD", 0},       {SVCINFOEXT "QCNoSSCD", 1},
    {SVCINFOEXT "QCNoQSCD", 1},     {SVCINFOEXT "NotQualified", 2},     {SVCINFOEXT "QCStatement", 3},
    {SVCINFOEXT "QCForLegalPerson", 4}, {SVCINFOEXT "QCForESeal", 4}, {SVCINFOEXT "QCForESig", 5},
    {SVCINFOEXT "QCForWSA", 6},
};

// The order matters: a name's position here is its index in a pattern and also the bit number
// looked up in the certificate's key usage, so digitalSignature is 0 and decipherOnly is 8.
constexpr const char* kKeyUsageBits[] = {"digitalSignature", "nonRepudiation", "keyEncipherment",
                                         "dataEncipherment", "keyAgreement",   "keyCertSign",
                                         "crlSign",          "encipherOnly",   "decipherOnly"};

// Criteria that cannot be evaluated for a certificate (its extension is absent
// or unreadable) count neither way.
struct CertificateFacts {
  bool hasPolicies = false;
  CertificatePolicies policies;
  bool hasKeyUsage = false;
  ASNbitstr keyUsage;
  bool hasEku = false;
  ASNsequenceList<ASNobjectId> eku;

  // Decodes the three extensions once, so that a whole tree of nested lists can be tested without
  // parsing them again. Each has flag is set only when the extension exists and its content was
  // read.
  explicit CertificateFacts(const SignedCertificate& c)
  {
    const auto& exts = c.tbsCertificate.extensions.inner;
    if (const Extension* e = exts.findExtension(OID_CERTIFICATE_POLICIES))
      hasPolicies = policies.readFromOctStr(&e->extnValue, 0) > 0;
    if (const Extension* e = exts.findExtension(OID_KEY_USAGE))
      hasKeyUsage = keyUsage.readFromOctStr(&e->extnValue, 0) > 0;
    if (const Extension* e = exts.findExtension(OID_EXT_KEY_USAGE))
      hasEku = eku.readFromOctStr(&e->extnValue, 0) > 0;
  }
};

bool keyUsageBit(ASNbitstr& bits, std::size_t i)
{
  // DER drops trailing zero bits, so an index past the encoded length means a clear bit, not an
  // error. With two bits encoded, asking for bit 5 gives false, and a pattern wanting keyCertSign
  // false is satisfied.
  return static_cast<long>(i) < static_cast<long>(bits.getBitCount()) && bits[static_cast<long>(i)] != 0;
}

// -1 not evaluated, 0 not met, 1 met; evaluation stops where the assertion
// is decided.
bool criteriaMet(const TSL::CriteriaList& list, const SignedCertificate& cert, CertificateFacts& facts, int depth)
{
  // Nesting is bounded by the reader already; this is a second guard.
  if (depth > 64)
    return false;
  const int assertion = list.assertion;
  // Returns true when the outcome is decided by this criterion.
  bool decided = false;
  // The outcome if no criterion decides: true for 0 (all) and 2 (none), false for 1 (at least
  // one).
  bool result = assertion != 1;
  // Feeds one criterion into the assertion and says whether to stop. With assertion 0, met values
  // true, false stop at the second with result false; with assertion 1 the first true stops with
  // result true.
  const auto take = [&](bool met) {
    if (assertion == 0 && !met) {
      result = false;
      decided = true;
    } else if (assertion == 1 && met) {
      result = true;
      decided = true;
    } else if (assertion == 2 && met) {
      result = false;
      decided = true;
    }
    return decided;
  };
  // Each policy set is a criterion of its own, met when the certificate has every policy in it.
  // For sets {A, B} and {C}, a certificate with A and C fails the first and meets the second.
  if (facts.hasPolicies)
    for (const auto& set : list.policySets) {
      bool all = true;
      for (const std::string& id : set)
        if (facts.policies.findPolicy(id.c_str()) == nullptr) {
          all = false;
          break;
        }
      if (take(all))
        return result;
    }
  if (facts.hasKeyUsage)
    for (const auto& pattern : list.keyUsages) {
      bool met = true;
      // An entry of -1 places no demand on its bit. The pattern 1, 0, -1... needs digitalSignature
      // set and nonRepudiation clear, so a certificate with both set fails at index 1.
      for (std::size_t i = 0; i < pattern.size() && met; ++i)
        if (pattern[i] != -1 && (pattern[i] == 1) != keyUsageBit(facts.keyUsage, i))
          met = false;
      if (take(met))
        return result;
    }
  // All listed purposes form a single criterion, unlike the policy sets. An identifier that cannot
  // be built into an OID counts as not found.
  if (facts.hasEku && !list.extendedKeyUsages.empty()) {
    bool met = true;
    for (const std::string& id : list.extendedKeyUsages) {
      ASNobjectId oid(0);
      bool found = false;
      if (oid.build(id.c_str()) == 1)
        for (__ListPosition* p = facts.eku.GetHeadPosition(); p != nullptr && !found;)
          found = *facts.eku.GetNext(p) == oid;
      if (!found) {
        met = false;
        break;
      }
    }
    if (take(met))
      return result;
  }
  // The subject is not an extension, so no has flag guards this test. Only the presence of each
  // attribute matters; its value is not compared.
  if (!list.subjectAttributes.empty()) {
    bool met = true;
    for (const std::string& id : list.subjectAttributes) {
      ASNobjectId oid(0);
      if (oid.build(id.c_str()) != 1 || cert.tbsCertificate.subject.findAttribute(oid) == nullptr) {
        met = false;
        break;
      }
    }
    if (take(met))
      return result;
  }
  // A nested list's result counts as one criterion of this list, under this list's own assertion.
  for (const auto& nested : list.nestedLists)
    if (take(criteriaMet(nested, cert, facts, depth + 1)))
      return result;
  return result;
}

const int kMaxCriteriaDepth = 16;

}  // namespace

bool TSL::QualificationElement::isCriteriaMet(const CriteriaList& list, const SignedCertificate& certificate)
{
  CertificateFacts facts(certificate);
  return criteriaMet(list, certificate, facts, 0);
}

void TSL::TSPService::getQualifiers(std::vector<bool>& flags, const SignedCertificate& certificate) const
{
  // Flags are only ever switched on, so values the caller passes in survive and several matching
  // elements add up. A longer vector keeps its length.
  if (flags.size() < kQualifierFlags)
    flags.resize(kQualifierFlags, false);
  for (const QualificationElement& q : qualifications) {
    if (!QualificationElement::isCriteriaMet(q.criteria, certificate))
      continue;
    for (std::size_t i = 0; i < kQualifierFlags; ++i)
      if (q.qualifierFlags[i])
        flags[i] = true;
  }
}

void TSL::readQualifications(xmlNode* node, TSPService& service)
{
  xmlNode* e = getChildElementNode(node);
  if (e == nullptr)
    fail("Nie znaleziono QualificationElement");
  for (; e != nullptr; e = getNextElementNodeMrv(e)) {
    if (!named(e, "QualificationElement"))
      fail("Nie znaleziono QualificationElement");
    QualificationElement element;
    readQualificationElement(e, element);
    service.qualifications.push_back(element);
  }
}

void TSL::readQualificationElement(xmlNode* node, QualificationElement& element)
{
  // Position counts here: Qualifiers must be the first child element and CriteriaList the one
  // right after it.
  xmlNode* qualifiers = getChildElementNode(node);
  if (!named(qualifiers, "Qualifiers"))
    fail("Nie znaleziono Qualifiers");
  readQualifiers(qualifiers, element);
  xmlNode* criteria = getNextElementNodeMrv(qualifiers);
  if (!named(criteria, "CriteriaList"))
    fail("Nie znaleziono CriteriaList");
  readCriteriaList(criteria, element.criteria);
}

void TSL::readQualifiers(xmlNode* node, QualificationElement& element)
{
  xmlNode* q = getChildElementNode(node);
  if (!named(q, "Qualifier"))
    fail("Nie znaleziono Qualifier");
  for (; q != nullptr; q = getNextElementNodeMrv(q)) {
    std::string uri;
    if (!getAttrText(q, "uri", uri))
      fail("Nie znaleziono atrybutu uri w węźle Qualifier");
    // The URI is kept even when the table does not know it; such a qualifier just sets no flag.
    element.qualifierUris.push_back(uri);
    for (const QualifierFlag& f : kQualifierFlagTable)
      if (uri == f.uri)
        element.qualifierFlags[f.index] = true;
  }
}

namespace {
// The depth of the CriteriaList being read, for the nesting bound.
thread_local int t_criteriaDepth = 0;
// Counts nested readCriteriaList calls on this thread. When the constructor throws, the destructor
// does not run, so the count is taken back by hand first. The 17th level raises it to 17, restores
// 16 and throws, and unwinding the outer guards brings it to 0.
struct DepthGuard {
  DepthGuard()
  {
    if (++t_criteriaDepth > kMaxCriteriaDepth) {
      --t_criteriaDepth;
      fail("Zbyt głęboko zagnieżdżona CriteriaList");
    }
  }
  ~DepthGuard() { --t_criteriaDepth; }
};
}  // namespace

void TSL::readCriteriaList(xmlNode* node, CriteriaList& list)
{
  DepthGuard depth;
  std::string assertion;
  if (!getAttrText(node, "assert", assertion))
    fail("Nie znaleziono atrybutu assert w CriteriaList");
  if (assertion == "all")
    list.assertion = 0;
  else if (assertion == "atLeastOne")
    list.assertion = 1;
  else if (assertion == "none")
    list.assertion = 2;
  else
    fail("Nieznana wartość atrybutu assert w CriteriaList: " + assertion);
  xmlNode* c = getChildElementNode(node);
  if (c == nullptr)
    fail("Pusty element CriteriaList");
  for (; c != nullptr; c = getNextElementNodeMrv(c)) {
    if (named(c, "KeyUsage")) {
      std::vector<std::int32_t> pattern(9, -1);
      // A KeyUsage without children would give a pattern of nine -1 entries, met by any
      // certificate with a readable key usage, which would decide an atLeastOne or none list by
      // itself. It is therefore left out.
      if (getChildElementNode(c) == nullptr)
        continue;
      readKeyUsage(c, pattern);
      list.keyUsages.push_back(pattern);
    } else if (named(c, "PolicySet")) {
      std::set<std::string> set;
      readOidSet(c, "PolicyIdentifier", set);
      list.policySets.push_back(set);
    } else if (named(c, "OtherCriteria")) {
      readOtherCriteria(c, list);
    } else if (named(c, "CriteriaList")) {
      CriteriaList nested;
      readCriteriaList(c, nested);
      list.nestedLists.push_back(nested);
    }
  }
}

void TSL::readKeyUsage(xmlNode* node, std::vector<std::int32_t>& pattern)
{
  pattern.assign(9, -1);
  for (xmlNode* b = getChildElementNode(node); b != nullptr; b = getNextElementNodeMrv(b)) {
    if (!named(b, "KeyUsageBit"))
      fail("Nie znaleziono KeyUsageBit");
    std::string name, text;
    if (!getAttrText(b, "name", name))
      fail("Nie znaleziono atrybutu name w KeyUsageBit");
    if (!getNodeText(b, text))
      fail("Nie znaleziono wartości KeyUsageBit");
    std::int32_t value;
    if (text == "true")
      value = 1;
    else if (text == "false")
      value = 0;
    else
      fail("Nieznana wartość KeyUsageBit: " + text);
    std::size_t i = 0;
    // Ends with i at 9 when the name is unknown, which must be rejected before i indexes the
    // pattern.
    while (i < 9 && name != kKeyUsageBits[i])
      ++i;
    if (i == 9)
      fail("Nieznana wartość atrybutu name w KeyUsageBit: " + name);
    pattern[i] = value;
  }
}

void TSL::readOidSet(xmlNode* node, const char* name, std::set<std::string>& set)
{
  // Adds to the set without clearing it, so repeated ExtendedKeyUsage or CertSubjectDNAttribute
  // elements merge into one criterion and duplicates collapse.
  for (xmlNode* c = getChildElementNode(node); c != nullptr; c = getNextElementNodeMrv(c)) {
    if (!named(c, name))
      fail(std::string("Nie znaleziono węzła: ") + name);
    xmlNode* id = getChildElementNode(c);
    if (!named(id, "Identifier"))
      fail("Nie znaleziono węzła Identifier");
    std::string text;
    getNodeText(id, text);
    set.insert(text);
  }
}

void TSL::readOtherCriteria(xmlNode* node, CriteriaList& list)
{
  xmlNode* c = getChildElementNode(node);
  if (c == nullptr)
    fail("Pusty OtherCriteria");
  for (; c != nullptr; c = getNextElementNodeMrv(c)) {
    if (named(c, "ExtendedKeyUsage"))
      readOidSet(c, "KeyPurposeId", list.extendedKeyUsages);
    else if (named(c, "CertSubjectDNAttribute"))
      readOidSet(c, "AttributeOID", list.subjectAttributes);
  }
}
