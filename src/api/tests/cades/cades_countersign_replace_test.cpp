// Rewriting counter-signers in the signer tree: a chain of counter-signatures
// three levels below an `openssl cms -sign -cades` signer (each one a
// signature over the signature value above it, made by openssl), changed at
// the bottom and written back level by level. The result still passes
// `openssl cms -verify`, the analysis finds every level, and each
// counter-signature still verifies with libcrypto over its parent's value.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ZirizException.h"
#include "src/api/messages/siginfo.h"
#include "src/api/tests/cades/cades_forms_support.h"

using namespace formstest;

namespace {

const char kCounter[] = "1.2.840.113549.1.9.6";
const char kSigningTime[] = "1.2.840.113549.1.9.5";

std::unique_ptr<Attribute> counterAttribute(const SignerInfo& si)
{
  std::unique_ptr<Attribute> a(new Attribute());
  EXPECT_TRUE(a->build(kCounter, si));
  return a;
}

void addTo(ASNsetList<Attribute>& set, std::unique_ptr<Attribute> a)
{
  ASSERT_EQ(set.Add(a.get()), 1);
  a.release();
}

void addCounter(SignerInfo& parent, const SignerInfo& child)
{
  addTo(parent.unsignedAttrs, counterAttribute(child));
  parent.unsignedAttrsPresent = 1;
}

// An unrelated unsigned attribute (a signing time), to change a signer
// without changing its identity.
std::unique_ptr<Attribute> otherAttribute()
{
  std::unique_ptr<Attribute> a(new Attribute());
  a->attrType = kSigningTime;
  ASNany v(TAG_ANY);
  EXPECT_TRUE(readDer(v, std::string("\x17\x0d" "270101000000Z", 15)));
  EXPECT_TRUE(a->addValue(v));
  return a;
}

// The counter-signers held in `set`, decoded.
using Signers = std::vector<std::unique_ptr<SignerInfo>>;

Signers countersIn(const ASNsetList<Attribute>& set)
{
  Signers out;
  for (const Attribute* a : attributesOf(set, kCounter)) {
    std::unique_ptr<SignerInfo> si(new SignerInfo());
    EXPECT_TRUE(a->getValueCount() == 1 && a->getValue(*si, 0));
    out.push_back(std::move(si));
  }
  return out;
}

std::unique_ptr<SignerInfo> copyOf(const SignerInfo& si)
{
  std::unique_ptr<SignerInfo> c(new SignerInfo());
  *c = si;
  return c;
}

// libcrypto: `child` is a signature of `signer` over `parentValue`: its
// message digest is that of the value and its signature verifies over its
// signed attributes.
bool verifiesOver(const Pki& pki, const std::string& signer, const SignerInfo& child, const std::string& parentValue)
{
  const auto md = attributesOf(child.signedAttrs, "1.2.840.113549.1.9.4");
  ASNoctstr digest;
  if (!child.signedAttrsPresent || md.size() != 1 || !md[0]->getValue(digest, 0) ||
      octetsOf(digest) != sha256(parentValue))
    return false;
  ASNsetList<Attribute> signedSet(0x31);
  signedSet = child.signedAttrs;
  const std::string signedDer = derOf(signedSet);
  FILE* f = std::fopen(pki.dir.file(signer + ".pem").c_str(), "r");
  if (f == nullptr)
    return false;
  X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  if (cert == nullptr)
    return false;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  const std::string sig = octetsOf(child.signature);
  const bool ok = ctx != nullptr &&
                  EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, X509_get0_pubkey(cert)) == 1 &&
                  EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                                   reinterpret_cast<const unsigned char*>(signedDer.data()), signedDer.size()) == 1;
  EVP_MD_CTX_free(ctx);
  X509_free(cert);
  return ok;
}

class CadesCounterReplace : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(pki.ok);
    top.reset(new SignerUnderTest(pki.signBes()));
    ASSERT_TRUE(top->ok);
    ASSERT_TRUE(pki.counterSigner("cs1", octetsOf(top->signer().signature), cs1));
    ASSERT_TRUE(pki.counterSigner("cs2", octetsOf(cs1.signature), cs2));
    ASSERT_TRUE(pki.counterSigner("cs3", octetsOf(cs2.signature), cs3));
    ASSERT_TRUE(pki.counterSigner("cs4", octetsOf(cs3.signature), cs4));
  }

  // Writes the chain top <- cs1 <- cs2 <- cs3 into the message.
  void buildChain()
  {
    auto two = copyOf(cs2), one = copyOf(cs1);
    addCounter(*two, cs3);
    addCounter(*one, *two);
    addCounter(top->signer(), *one);
  }

  // The chain read back from the message: cs1, cs2 and cs3 as stored.
  Signers chain()
  {
    Signers out;
    const ASNsetList<Attribute>* set = &top->signer().unsignedAttrs;
    for (int level = 0; level < 3; ++level) {
      Signers here = countersIn(*set);
      EXPECT_EQ(here.size(), 1u) << "level " << level + 1;
      if (here.size() != 1)
        break;
      out.push_back(std::move(here[0]));
      set = &out.back()->unsignedAttrs;
    }
    return out;
  }

  const Pki& pki = Pki::get();
  std::unique_ptr<SignerUnderTest> top;
  SignerInfo cs1, cs2, cs3, cs4;
};

TEST_F(CadesCounterReplace, IdentityIgnoresUnsignedAttributes)
{
  SignerInfo extended, changed;
  extended = cs3;
  addCounter(extended, cs4);
  addTo(extended.unsignedAttrs, otherAttribute());
  changed = cs3;
  std::string flipped = octetsOf(cs3.signature);
  flipped[0] = static_cast<char>(flipped[0] ^ 0x01);  // always differs (a fixed byte can equal the old one)
  changed.signature = flipped;
  struct Case {
    const char* name;
    SignerInfo* a;
    SignerInfo* b;
    bool same;
  };
  const Case cases[] = {
      {"new unsigned attributes", &cs3, &extended, true},
      {"another counter-signer", &cs3, &cs2, false},
      {"another signature value", &cs3, &changed, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = derOf(*c.b);
    EXPECT_EQ(SignaturePropertiesPkcs7::hasAttributeTheSameSignerInfo(c.a, c.b), c.same);
    // The presence mark comes back.
    EXPECT_EQ(derOf(*c.b), before);
  }
}

TEST_F(CadesCounterReplace, ThreeLevelsDeepIsWrittenBackLevelByLevel)
{
  buildChain();
  Signers held = chain();
  ASSERT_EQ(held.size(), 3u);

  // A counter-signature added below cs3, then each level from the inside
  // out, as the message context does: cs3 into cs2 with the new attributes,
  // then the changed cs2 into cs1 and the changed cs1 into the top signer.
  ASNsetList<Attribute> newAttrs;
  addTo(newAttrs, counterAttribute(cs4));
  SignerInfo& two = *held[1];
  SignaturePropertiesPkcs7::replaceCounterSignature(newAttrs, two.unsignedAttrs, held[2].get());
  SignerInfo& one = *held[0];
  SignaturePropertiesPkcs7::replaceCounterSignature(&two, one.unsignedAttrs);
  SignaturePropertiesPkcs7::replaceCounterSignature(&one, top->signer().unsignedAttrs);

  const std::string der = top->der();
  std::string log;
  EXPECT_TRUE(pki.opensslVerifies(der, &log)) << log;

  SignerUnderTest back(der);
  ASSERT_TRUE(back.ok);
  ASSERT_EQ(back.analyze(), 0) << reportOf(back.ctx);
  // The analysis finds every level.
  SignatureProperties* level = back.props.get();
  for (int depth = 1; depth <= 4; ++depth) {
    ASSERT_EQ(level->getCounterSignatureCount(), 1u) << "level " << depth;
    SigInfo* info = level->getCounterSignature(0);
    ASSERT_NE(info, nullptr);
    level = info->properties;
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->nestingLevel, depth + 1);
    ASSERT_EQ(static_cast<SignaturePropertiesPkcs7*>(level)->analyze(ml::EN), 0);
  }
  EXPECT_EQ(level->getCounterSignatureCount(), 0u);

  // Each counter-signature still signs its parent's value.
  top.reset(new SignerUnderTest(der));
  Signers now = chain();
  ASSERT_EQ(now.size(), 3u);
  const Signers four = countersIn(now[2]->unsignedAttrs);
  ASSERT_EQ(four.size(), 1u);
  EXPECT_TRUE(verifiesOver(pki, "cs1", *now[0], octetsOf(top->signer().signature)));
  EXPECT_TRUE(verifiesOver(pki, "cs2", *now[1], octetsOf(now[0]->signature)));
  EXPECT_TRUE(verifiesOver(pki, "cs3", *now[2], octetsOf(now[1]->signature)));
  EXPECT_TRUE(verifiesOver(pki, "cs4", *four[0], octetsOf(now[2]->signature)));
  EXPECT_EQ(derOf(*four[0]), derOf(cs4));
}

TEST_F(CadesCounterReplace, NestedCounterSignerGivenAgainIsHeldOnceInItsNewForm)
{
  // cs2 holds cs3, which already holds cs4; cs4 comes again with a new
  // unsigned attribute, and with another attribute for cs3.
  SignerInfo three, two, cs4New;
  three = cs3;
  addCounter(three, cs4);
  two = cs2;
  addCounter(two, three);
  cs4New = cs4;
  addTo(cs4New.unsignedAttrs, otherAttribute());
  cs4New.unsignedAttrsPresent = 1;
  ASNsetList<Attribute> newAttrs;
  addTo(newAttrs, counterAttribute(cs4New));
  addTo(newAttrs, otherAttribute());

  SignaturePropertiesPkcs7::replaceCounterSignature(newAttrs, two.unsignedAttrs, &cs3);
  const Signers threes = countersIn(two.unsignedAttrs);
  ASSERT_EQ(threes.size(), 1u);
  const Signers fours = countersIn(threes[0]->unsignedAttrs);
  ASSERT_EQ(fours.size(), 1u);
  EXPECT_EQ(derOf(*fours[0]), derOf(cs4New));
  EXPECT_EQ(attributesOf(threes[0]->unsignedAttrs, kSigningTime).size(), 1u);
}

TEST_F(CadesCounterReplace, SetsWithoutTheCounterSignerStayAndChangedSetsAreInDerOrder)
{
  struct Case {
    const char* name;
    bool holdsCs3;
    bool changed;
  };
  const Case cases[] = {
      {"no counter-signature", false, false},
      {"another counter-signer only", false, false},
      {"the counter-signer among other attributes", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SignerInfo parent;
    parent = cs2;
    // Written in the order given, not in DER order.
    addTo(parent.unsignedAttrs, otherAttribute());
    if (std::string(c.name) != "no counter-signature")
      addCounter(parent, c.holdsCs3 ? cs3 : cs4);
    addTo(parent.unsignedAttrs, otherAttribute());
    parent.unsignedAttrsPresent = 1;
    parent.unsignedAttrs.keepReadOrder = true;
    SignerInfo reread;
    ASSERT_TRUE(readDer(reread, derOf(parent)));
    const std::string before = derOf(reread);
    if (c.changed) {
      ASSERT_FALSE(writtenInDerOrder(reread.unsignedAttrs));
    }

    SignerInfo extended;
    extended = cs3;
    addCounter(extended, cs4);
    SignaturePropertiesPkcs7::replaceCounterSignature(&extended, reread.unsignedAttrs);
    if (!c.changed) {
      EXPECT_EQ(derOf(reread), before);
      continue;
    }
    EXPECT_TRUE(writtenInDerOrder(reread.unsignedAttrs));
    const Signers held = countersIn(reread.unsignedAttrs);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(derOf(*held[0]), derOf(extended));
    EXPECT_EQ(attributesOf(reread.unsignedAttrs, kSigningTime).size(), 2u);
  }
}

TEST_F(CadesCounterReplace, MalformedCounterSignatureAttributesAreInternalErrors)
{
  struct Case {
    const char* name;
    std::vector<std::string> values;
  };
  const std::string cs1Der = derOf(cs1);
  const Case cases[] = {
      {"no value", {}},
      {"two values", {cs1Der, derOf(cs2)}},
      {"not a SignerInfo", {std::string("\x04\x01\x00", 3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASNsetList<Attribute> attrs;
    std::unique_ptr<Attribute> a(new Attribute());
    a->attrType = kCounter;
    for (const std::string& v : c.values) {
      ASNany any(TAG_ANY);
      ASSERT_TRUE(readDer(any, v));
      ASSERT_TRUE(a->addValue(any));
    }
    addTo(attrs, std::move(a));
    ASNsetList<Attribute> none;
    EXPECT_THROW(SignaturePropertiesPkcs7::replaceCounterSignature(&cs1, attrs), ZirizException);
    EXPECT_THROW(SignaturePropertiesPkcs7::replaceCounterSignature(none, attrs, &cs1), ZirizException);
  }
}

}  // namespace
