// Writing a changed counter-signer back into the signer it countersigns. A
// counter-signature is a SignerInfo held as the single value of a
// counterSignature attribute; the message context changes one level of the
// tree and calls these operations level by level from the inside out, each
// replacing the attribute that holds the same counter-signer.
//
// A counter-signer is recognised by its content without its unsigned
// attributes, so a counter-signer that gained time stamps or counter-
// signatures of its own is still the same one.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "LvSha1.h"
#include "ZirizException.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/cades/signaturepropertiespkcs7.h"

namespace {

const char kOidCounterSignature[] = "1.2.840.113549.1.9.6";

[[noreturn]] void internal(const char* expr)
{
  throw ZirizException((std::string("Assertion ") + expr + " failed in src/api/cmscountersign.cpp").c_str());
}

// Clears the unsigned attributes' presence mark for as long as it lives.
class WithoutUnsigned {
public:
  explicit WithoutUnsigned(SignerInfo& si) : m_si(si), m_saved(si.unsignedAttrsPresent) { si.unsignedAttrsPresent = 0; }
  ~WithoutUnsigned() { m_si.unsignedAttrsPresent = m_saved; }
  WithoutUnsigned(const WithoutUnsigned&) = delete;
  WithoutUnsigned& operator=(const WithoutUnsigned&) = delete;

private:
  SignerInfo& m_si;
  std::int32_t m_saved;
};

void identityDigest(SignerInfo& si, unsigned char out[20])
{
  std::vector<char> der;
  {
    WithoutUnsigned guard(si);
    if (si.writeToVector(der) <= 0)
      internal("signerInfo->writeToVector( der ) > 0");
  }
  LvSha1 h;
  h.process(reinterpret_cast<const unsigned char*>(der.data()), static_cast<unsigned>(der.size()));
  h.getHash(20, out);
}

bool isCounterSignature(const Attribute& a) { return a.attrType == kOidCounterSignature; }

// The single value of a counterSignature attribute, decoded.
std::unique_ptr<SignerInfo> decodeCounterSigner(const Attribute& a)
{
  if (a.attrValues.GetCount() != 1)
    internal("0");
  const ASNany* v = ASNsetList<ASNany>::GetAt(a.attrValues.GetHeadPosition());
  std::unique_ptr<SignerInfo> si(new SignerInfo());
  if (v == nullptr || (*si << *v) != 1)
    internal("0");
  return si;
}

// Swaps the attribute at `here` for a new counterSignature attribute holding
// `signer`; the set is written in DER order afterwards.
void replaceAt(ASNsetList<Attribute>& attrs, __ListPosition* here, const SignerInfo& signer)
{
  std::unique_ptr<Attribute> fresh(new Attribute());
  if (!fresh->build(kOidCounterSignature, signer))
    throw MrvApiException(100);
  Attribute* old = ASNsetList<Attribute>::GetAt(here);
  attrs.RemoveAt(here);
  delete old;
  attrs.keepReadOrder = false;
  if (attrs.Add(fresh.get()) != 1)
    throw MrvApiException(100);
  fresh.release();
}

}  // namespace

bool SignaturePropertiesPkcs7::hasAttributeTheSameSignerInfo(SignerInfo* a, SignerInfo* b)
{
  if (a == nullptr || b == nullptr)
    internal("signerInfo != NULL");
  unsigned char da[20], db[20];
  identityDigest(*a, da);
  identityDigest(*b, db);
  return std::memcmp(da, db, sizeof da) == 0;
}

void SignaturePropertiesPkcs7::replaceCounterSignature(const ASNsetList<Attribute>& newAttrs,
                                                       ASNsetList<Attribute>& attrs, SignerInfo* csSignerInfo)
{
  if (csSignerInfo == nullptr)
    internal("csSignerInfo != NULL");
  // The counter-signers among the new attributes, decoded once.
  std::vector<std::unique_ptr<SignerInfo>> incoming;
  bool incomingRead = false;

  // Attributes added below go to the tail: the walk ends at the last one present now.
  __ListPosition* last = attrs.GetTailPosition();
  for (__ListPosition* p = attrs.GetHeadPosition(); p != nullptr;) {
    __ListPosition* here = p;
    const bool atLast = here == last;
    Attribute* a = ASNsetList<Attribute>::GetNext(p);
    if (isCounterSignature(*a)) {
      std::unique_ptr<SignerInfo> stored = decodeCounterSigner(*a);
      if (hasAttributeTheSameSignerInfo(stored.get(), csSignerInfo)) {
        if (!incomingRead) {
          for (__ListPosition* q = newAttrs.GetHeadPosition(); q != nullptr;) {
            const Attribute* c = ASNsetList<Attribute>::GetNext(q);
            if (isCounterSignature(*c))
              incoming.push_back(decodeCounterSigner(*c));
          }
          incomingRead = true;
        }
        // A nested counter-signer that comes again with the new attributes is
        // held once, in the form they give it.
        ASNsetList<Attribute>& nested = stored->unsignedAttrs;
        for (__ListPosition* q = nested.GetHeadPosition(); q != nullptr;) {
          __ListPosition* at = q;
          Attribute* b = ASNsetList<Attribute>::GetNext(q);
          if (!isCounterSignature(*b))
            continue;
          std::unique_ptr<SignerInfo> t = decodeCounterSigner(*b);
          bool renewed = false;
          for (const std::unique_ptr<SignerInfo>& u : incoming)
            if (hasAttributeTheSameSignerInfo(u.get(), t.get()))
              renewed = true;
          if (renewed) {
            nested.RemoveAt(at);
            delete b;
            nested.keepReadOrder = false;
          }
        }
        for (__ListPosition* q = newAttrs.GetHeadPosition(); q != nullptr;) {
          std::unique_ptr<Attribute> copy(new Attribute());
          *copy = *ASNsetList<Attribute>::GetNext(q);
          if (nested.Add(copy.get()) != 1)
            throw MrvApiException(100);
          copy.release();
        }
        stored->unsignedAttrsPresent = 1;
        replaceAt(attrs, here, *stored);
      }
    }
    if (atLast)
      break;
  }
}

void SignaturePropertiesPkcs7::replaceCounterSignature(SignerInfo* csSignerInfo, ASNsetList<Attribute>& attrs)
{
  if (csSignerInfo == nullptr)
    internal("csSignerInfo != NULL");
  __ListPosition* last = attrs.GetTailPosition();
  for (__ListPosition* p = attrs.GetHeadPosition(); p != nullptr;) {
    __ListPosition* here = p;
    const bool atLast = here == last;
    Attribute* a = ASNsetList<Attribute>::GetNext(p);
    if (isCounterSignature(*a)) {
      std::unique_ptr<SignerInfo> stored = decodeCounterSigner(*a);
      if (hasAttributeTheSameSignerInfo(stored.get(), csSignerInfo))
        replaceAt(attrs, here, *csSignerInfo);
    }
    if (atLast)
      break;
  }
}
