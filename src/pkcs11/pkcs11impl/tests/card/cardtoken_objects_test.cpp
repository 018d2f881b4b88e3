// The card token's object calls over a card holding a written PKCS#15
// application: which objects a search finds and for whom, what creation
// puts on the card (read back through a fresh view of the card), reading
// attributes with its answer rules, changing them under the per-class and
// template rules, destruction and the object checks of the module front.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "src/pkcs11/pkcs11impl/tests/card/caps_card.h"
#include "libpkcs15/scpkcs15pathobjectinfo.h"
#include "src/pkcs11/pkcs11impl/tests/card/objects_card.h"
#include "pkcs11karven.h"
#include "src/pkcs11/pkcs11impl/card/pkcs15token.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"
#include "suite_cli.h"

namespace {

using objcard::Bytes;
using Labels = std::set<std::string>;

// All bits set differs from CKU_SO, which is 0, and from CKU_USER, which is 1. Zero could not
// stand for a token without login, because that is the security officer.
constexpr CK_USER_TYPE kNobody = ~0UL;
// Passed to labels() of the fresh view, this asks for objects of every kind; the result is
// compared with sets that mix certificates, data objects and a key.
constexpr std::uint32_t kAnyObject = 0;
// The RSA private-key parts after the private exponent.
constexpr CK_ATTRIBUTE_TYPE kPrime1 = 0x124, kPrime2 = 0x125, kExponent1 = 0x126, kExponent2 = 0x127,
                            kCoefficient = 0x128;

// A template built attribute by attribute; the values live as long as it.
class Tmpl {
public:
  // The value is stored as the raw bytes of a CK_ULONG in host order. Cases that need a wrong
  // length go through bytes() instead, for example four bytes for CKA_CLASS where CK_ULONG has
  // eight.
  Tmpl& ulong(CK_ATTRIBUTE_TYPE t, CK_ULONG v)
  {
    Bytes b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return bytes(t, b);
  }
  // A CK_BBOOL is one byte, so the value has length 1. The tests of bad flags build two-byte
  // values with bytes().
  Tmpl& boolean(CK_ATTRIBUTE_TYPE t, bool v) { return bytes(t, Bytes{static_cast<unsigned char>(v ? 1 : 0)}); }
  Tmpl& str(CK_ATTRIBUTE_TYPE t, const std::string& s) { return bytes(t, Bytes(s.begin(), s.end())); }
  // m_types and m_values grow together and share their index, which get() relies on. The reference
  // returned allows chaining; a declaration such as "Tmpl t = Tmpl().ulong(...)" copies the
  // temporary before it dies.
  Tmpl& bytes(CK_ATTRIBUTE_TYPE t, const Bytes& b)
  {
    m_values.push_back(b);
    m_types.push_back(t);
    return *this;
  }
  // The array is rebuilt on each call, since a copied Tmpl carries m_attrs entries that still
  // point into the values of its source. Call it after the last attribute is added, and keep the
  // Tmpl alive while the array is in use. It changes m_attrs, which is why the case tables below
  // that hold a Tmpl are not const.
  CK_ATTRIBUTE* get()
  {
    m_attrs.clear();
    for (std::size_t i = 0; i < m_values.size(); ++i)
      m_attrs.push_back({m_types[i], m_values[i].empty() ? nullptr : m_values[i].data(),
                         static_cast<CK_ULONG>(m_values[i].size())});
    // An empty template gives a null pointer with count 0, the same pair the tests pass to find
    // everything.
    return m_attrs.empty() ? nullptr : m_attrs.data();
  }
  CK_ULONG count() const { return static_cast<CK_ULONG>(m_values.size()); }

private:
  std::vector<CK_ATTRIBUTE_TYPE> m_types;
  std::vector<Bytes> m_values;
  std::vector<CK_ATTRIBUTE> m_attrs;
};

// Two views of one card meet here: token is the object under test, while reread() from the base
// fixture opens the card anew. Object pointers belong to the view they came from, so a pointer
// found through one must not be handed to the other.
class CardTokenObjectsTest : public objcard::Fixture {
protected:
  // Call this before any other use of token. It returns void because ASSERT macros need that, and
  // a failed ASSERT leaves only this helper, not the test that called it.
  void start(const objcard::Contents& contents = objcard::Contents())
  {
    insert(contents);
    // Index 0 picks the first token of the reader's card. Setup alone does not show that a card is
    // there: it also answers 0 for a reader that does not exist, so the presence check follows.
    ASSERT_EQ(token.Setup(objcard::kReader, 0), 0);
    ASSERT_EQ(token.IsTokenPresent(), CKR_OK);
  }

  SCPkcs15App* app() { return token.GetPkcs15App(); }

  // The labels of the objects a search answers, read through the token's
  // own application.
  Labels labelsOf(const PointerList& found)
  {
    // A set drops order and duplicates: comparisons on it show which labels were found, not how
    // many objects carried them.
    Labels out;
    // GetNext returns the entry at p and moves p on to the following one, so the loop header has
    // no step of its own.
    for (__ListPosition* p = found.GetHeadPosition(); p;) {
      void* o = PointerList::GetNext(p);
      SCPkcs15ObjectAttribute a(SC_ATTR_LABEL);
      EXPECT_EQ(app()->GetObjectAttribute(o, &a), 0);
      // The length is passed explicitly, so the label needs no terminating zero.
      out.insert(std::string(reinterpret_cast<const char*>(a.GetData()), a.GetLength()));
    }
    return out;
  }

  // The handle of an object named by its label, given as the module front
  // gives handles to what a search found; 0 when the search misses it.
  CK_OBJECT_HANDLE handleOf(const std::string& label)
  {
    // The search runs as the user because private objects are hidden from others. The earlier
    // login state is kept and put back, so a test can fetch the handle of a private object and
    // still be logged out afterwards.
    const CK_USER_TYPE user = token.m_loggedInUser;
    token.m_loggedInUser = CKU_USER;
    Tmpl t;
    t.str(CKA_LABEL, label);
    PointerList found(4);
    const CK_RV rv = token.FindObjects(t.get(), t.count(), found, true);
    // Restored before the result is looked at; otherwise the early return below would leave the
    // token logged in.
    token.m_loggedInUser = user;
    // The label must be unique on the card. Two objects with the same label give 0, just like
    // none.
    if (rv != CKR_OK || found.GetCount() != 1) return 0;
    void* o = found.GetAt(found.GetHeadPosition());
    // An object that already has a handle keeps it, so asking twice for one label gives the same
    // number.
    CK_OBJECT_HANDLE h = token.GetHandleByPointer(o);
    if (h == 0) {
      // The counter is raised first, so the first handle given is 101. That keeps clear of the
      // small fixed handles such as 7 and 42 that tests choose for created objects.
      h = ++m_nextHandle;
      EXPECT_EQ(token.SetHandleForObject(o, h, false), CKR_OK);
    }
    return h;
  }

  // The label a handle's object reads with through the token, or the answer.
  std::string labelThroughToken(CK_OBJECT_HANDLE h, CK_RV* rv)
  {
    // Sixty-four bytes are enough for the labels used here. The text is cut by ulValueLen, as
    // PKCS#11 strings carry no terminator.
    char buffer[64];
    CK_ATTRIBUTE a{CKA_LABEL, buffer, sizeof buffer};
    *rv = token.GetObjectAttributes(h, &a, 1);
    return *rv == CKR_OK ? std::string(buffer, a.ulValueLen) : std::string();
  }

  // A fresh view is opened for each call, so the answer comes from what was written to the card
  // and not from what token remembers.
  Labels labelsOnCard(std::uint32_t type = kAnyObject)
  {
    const std::vector<std::string> l = reread()->labels(type);
    return Labels(l.begin(), l.end());
  }

  // gtest builds a new fixture for each test, so neither the handles nor the login state carry
  // over from one test to the next.
  CPkcs15Token token;
  CK_OBJECT_HANDLE m_nextHandle = 100;
};

// These two sets mirror the default card contents. An object added to the defaults has to be added
// here too, to both sets if it is public.
const Labels kPublic{"Public Cert", "Fixed Cert", "Public Note"};
const Labels kEverything{"Public Cert", "Fixed Cert", "Public Note", "Private Note", "Sign Key"};

// ---------------------------------------------------------------- search ---

TEST_F(CardTokenObjectsTest, PrivateObjectsAreFoundOnlyByTheUserAndTheAgent)
{
  start();
  struct Case {
    const char* name;
    CK_USER_TYPE user;
    Labels found;
  };
  // The security officer and the context-specific type see as little as nobody: being logged in is
  // not enough, the type has to be the user or the agent.
  const Case cases[] = {
      {"nobody", kNobody, kPublic},
      {"security officer", CKU_SO, kPublic},
      {"a context-specific PIN", 2, kPublic},
      {"user", CKU_USER, kEverything},
      {"personalisation agent", CKU_KARVEN_PERSONALIZATION_AGENT, kEverything},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The state is set directly and no PIN is presented, so the test covers what the token derives
    // from the user type alone.
    token.m_loggedInUser = c.user;
    PointerList found(8);
    ASSERT_EQ(token.FindObjects(nullptr, 0, found, true), CKR_OK);
    EXPECT_EQ(labelsOf(found), c.found);
    // The expected flag follows from the sizes: five labels found means private objects are
    // allowed, three means they are not.
    EXPECT_EQ(token.AllowPrivateObjects(), c.found.size() == kEverything.size());
  }
}

TEST_F(CardTokenObjectsTest, SearchTemplates)
{
  start();
  token.m_loggedInUser = CKU_USER;
  // Both certificates on the card hold this same DER value, which is why the search by value
  // expects two hits.
  const Bytes der = objcard::certificateDer();
  struct Case {
    const char* name;
    Tmpl tmpl;
    CK_RV rv;
    Labels found;
  };
  // Each row gives the answer and the labels. Classes and key types combine as conditions that
  // must all hold, so class private key with ID 11 leaves just Sign Key. Contradictions within the
  // template itself, such as two classes, are errors, while a label that no object has is a
  // successful search with no hits.
  Case cases[] = {
      {"certificates", Tmpl().ulong(CKA_CLASS, CKO_CERTIFICATE), CKR_OK, {"Public Cert", "Fixed Cert"}},
      {"X.509 certificates on the token",
       Tmpl().ulong(CKA_CLASS, CKO_CERTIFICATE).boolean(CKA_TOKEN, true).ulong(CKA_CERTIFICATE_TYPE, CKC_X_509),
       CKR_OK,
       {"Public Cert", "Fixed Cert"}},
      {"data objects", Tmpl().ulong(CKA_CLASS, CKO_DATA), CKR_OK, {"Public Note", "Private Note"}},
      {"private keys", Tmpl().ulong(CKA_CLASS, CKO_PRIVATE_KEY), CKR_OK, {"Sign Key"}},
      {"RSA keys of any class", Tmpl().ulong(CKA_KEY_TYPE, CKK_RSA), CKR_OK, {"Sign Key"}},
      {"a label", Tmpl().str(CKA_LABEL, "Fixed Cert"), CKR_OK, {"Fixed Cert"}},
      {"a key by its id", Tmpl().ulong(CKA_CLASS, CKO_PRIVATE_KEY).bytes(CKA_ID, Bytes{11}), CKR_OK, {"Sign Key"}},
      {"a certificate by its value", Tmpl().ulong(CKA_CLASS, CKO_CERTIFICATE).bytes(CKA_VALUE, der), CKR_OK,
       {"Public Cert", "Fixed Cert"}},
      {"private objects only", Tmpl().boolean(CKA_PRIVATE, true), CKR_OK, {"Private Note", "Sign Key"}},
      {"a label nobody has", Tmpl().str(CKA_LABEL, "Nothing"), CKR_OK, {}},
      // Unsupported and ignored attributes never fail a search.
      {"an unknown attribute is skipped", Tmpl().ulong(CKA_CLASS, CKO_DATA).ulong(CKA_VENDOR_DEFINED + 7, 1), CKR_OK,
       {"Public Note", "Private Note"}},
      {"a class with a short value", Tmpl().bytes(CKA_CLASS, Bytes{1, 0, 0, 0}), CKR_ATTRIBUTE_VALUE_INVALID, {}},
      {"key type and certificate type", Tmpl().ulong(CKA_KEY_TYPE, CKK_RSA).ulong(CKA_CERTIFICATE_TYPE, CKC_X_509),
       CKR_TEMPLATE_INCONSISTENT, {}},
      {"two different classes", Tmpl().ulong(CKA_CLASS, CKO_DATA).ulong(CKA_CLASS, CKO_CERTIFICATE),
       CKR_TEMPLATE_INCONSISTENT, {}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointerList found(8);
    EXPECT_EQ(token.FindObjects(c.tmpl.get(), c.tmpl.count(), found, true), c.rv);
    // The list starts empty, so for refused templates this also shows that nothing was added
    // before the refusal.
    EXPECT_EQ(labelsOf(found), c.found);
  }
}

// A private key without a public-key entry but with a certificate of its ID
// has the public-key object the token makes of it: public, found before
// login, read-only, with the certificate's public key (openssl's reading of
// the certificate) and the key's ID, label and usage. A key whose public
// values nothing knows has none.
TEST_F(CardTokenObjectsTest, DerivedPublicKeyOfAKeyWithACertificate)
{
  start();
  const CK_OBJECT_CLASS publicKey = CKO_PUBLIC_KEY;
  // The attribute is built inside the lambda and points to the constant outside it. CK_ATTRIBUTE
  // takes a non-const pointer, hence the cast; a search reads the value and does not write it.
  auto findPublic = [&](PointerList& found) {
    CK_ATTRIBUTE t = {CKA_CLASS, const_cast<CK_OBJECT_CLASS*>(&publicKey), sizeof publicKey};
    return token.FindObjects(&t, 1, found, true);
  };
  {
    SCOPED_TRACE("no certificate of the key");
    PointerList found(4);
    // Sign Key is on the card with ID 11, but no certificate has that ID yet, so there is nothing
    // to take public values from.
    ASSERT_EQ(findPublic(found), CKR_OK);
    EXPECT_EQ(found.GetCount(), 0);
  }
  // The certificate gets ID 11, the ID of Sign Key. That match is what makes the public-key object
  // appear in the next search. It is added through the token's own application, so the token sees
  // it without being set up again.
  certificate(app(), "Key Cert", Bytes{11}, false);
  Bytes modulus;
  {
    const Bytes& der = objcard::certificateDer();
    // d2i_X509 moves the pointer it is given past the bytes it read, so it gets a copy and
    // der.data() stays usable.
    const unsigned char* p = der.data();
    X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    ASSERT_NE(x, nullptr);
    // Starting from null makes EVP_PKEY_get_bn_param allocate the number, which the test then
    // frees. The key from X509_get0_pubkey is borrowed from x and must not be freed on its own.
    BIGNUM* n = nullptr;
    ASSERT_EQ(EVP_PKEY_get_bn_param(X509_get0_pubkey(x), "n", &n), 1);
    // BN_num_bytes counts without leading zeros or a sign byte, so the expected CKA_MODULUS is the
    // bare big-endian number.
    modulus.resize(static_cast<std::size_t>(BN_num_bytes(n)));
    BN_bn2bin(n, modulus.data());
    BN_free(n);
    X509_free(x);
  }
  // The search runs without login on purpose: the derived object has to be public although the key
  // it comes from is private.
  token.m_loggedInUser = kNobody;
  PointerList found(4);
  ASSERT_EQ(findPublic(found), CKR_OK);
  ASSERT_EQ(found.GetCount(), 1);
  void* object = found.GetAt(found.GetHeadPosition());
  // The handle is set by hand because handleOf() would fail here: the derived object shares the
  // label Sign Key with the private key, so a search by label as the user finds two.
  const CK_OBJECT_HANDLE h = ++m_nextHandle;
  ASSERT_EQ(token.SetHandleForObject(object, h, false), CKR_OK);

  struct Case {
    const char* name;
    CK_ATTRIBUTE_TYPE type;
    CK_RV rv;
    Bytes value;  // when rv is CKR_OK
  };
  const CK_BBOOL yes = CK_TRUE, no = CK_FALSE;
  // Expected CK_ULONG values are compared as raw bytes, in the same host order in which the token
  // writes them.
  auto ulongBytes = [](CK_ULONG v) {
    Bytes b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
  };
  // The flags come from the private key and the numbers from the certificate. The bit size is
  // worked out from the byte length, so 256 bytes give 2048; that holds because the top bit of the
  // modulus is set. The exponent 01 00 01 is 65537, without a leading zero.
  const Case cases[] = {
      {"class", CKA_CLASS, CKR_OK, ulongBytes(CKO_PUBLIC_KEY)},
      {"key type", CKA_KEY_TYPE, CKR_OK, ulongBytes(CKK_RSA)},
      {"on the token", CKA_TOKEN, CKR_OK, {yes}},
      {"public", CKA_PRIVATE, CKR_OK, {no}},
      {"not modifiable", CKA_MODIFIABLE, CKR_OK, {no}},
      {"the key's ID", CKA_ID, CKR_OK, {11}},
      {"the key's label", CKA_LABEL, CKR_OK, Bytes{'S', 'i', 'g', 'n', ' ', 'K', 'e', 'y'}},
      {"verifies as the key signs", CKA_VERIFY, CKR_OK, {yes}},
      {"encrypts as the key decrypts", CKA_ENCRYPT, CKR_OK, {no}},
      {"the certificate's modulus", CKA_MODULUS, CKR_OK, modulus},
      {"its size", CKA_MODULUS_BITS, CKR_OK, ulongBytes(modulus.size() * 8)},
      {"the exponent", CKA_PUBLIC_EXPONENT, CKR_OK, {0x01, 0x00, 0x01}},
      {"no private-key attribute", CKA_SIGN, CKR_ATTRIBUTE_TYPE_INVALID, {}},
      {"no private value", CKA_PRIVATE_EXPONENT, CKR_ATTRIBUTE_TYPE_INVALID, {}},
      {"no EC point", CKA_EC_POINT, CKR_ATTRIBUTE_TYPE_INVALID, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 512 bytes hold a modulus of up to 4096 bits. The buffer is larger than the values, so the
    // comparison depends on the length the token reports.
    Bytes value(512, 0);
    CK_ATTRIBUTE a = {c.type, value.data(), static_cast<CK_ULONG>(value.size())};
    EXPECT_EQ(token.GetObjectAttributes(h, &a, 1), c.rv);
    if (c.rv != CKR_OK) {
      // A refused attribute must also be marked in its length field, so a caller reading several
      // attributes can tell which one failed.
      EXPECT_EQ(a.ulValueLen, CK_UNAVAILABLE_INFORMATION);
      continue;
    }
    value.resize(a.ulValueLen);
    EXPECT_EQ(value, c.value);
  }

  // Searches: by what it holds, not by what only private keys hold.
  struct Search {
    const char* name;
    Tmpl tmpl;
    int count;  // derived public keys found
  };
  Search searches[] = {
      {"by ID", Tmpl().ulong(CKA_CLASS, CKO_PUBLIC_KEY).bytes(CKA_ID, Bytes{11}), 1},
      {"by another ID", Tmpl().ulong(CKA_CLASS, CKO_PUBLIC_KEY).bytes(CKA_ID, Bytes{12}), 0},
      {"by the modulus", Tmpl().bytes(CKA_MODULUS, modulus), 1},
      {"for verification", Tmpl().boolean(CKA_VERIFY, true).ulong(CKA_KEY_TYPE, CKK_RSA), 1},
      {"for signing", Tmpl().boolean(CKA_SIGN, true), 0},
      {"private keys", Tmpl().ulong(CKA_CLASS, CKO_PRIVATE_KEY), 0},
      {"an unknown attribute is skipped", Tmpl().ulong(CKA_CLASS, CKO_PUBLIC_KEY).ulong(CKA_VENDOR_DEFINED + 7, 1), 1},
  };
  for (Search& c : searches) {
    SCOPED_TRACE(c.name);
    PointerList hits(4);
    ASSERT_EQ(token.FindObjects(c.tmpl.get(), c.tmpl.count(), hits, true), CKR_OK);
    // Looking for the very pointer found before shows that later searches give the same object
    // again rather than building a new one. It also keeps other hits of a template from counting.
    EXPECT_EQ(hits.Find(object) != nullptr ? 1 : 0, c.count);
  }

  // The card's object: neither changed nor destroyed, and still there.
  token.m_loggedInUser = CKU_USER;
  char label[] = "Renamed";
  // The length leaves out the terminating zero of the array, since it is not part of a label.
  CK_ATTRIBUTE rename = {CKA_LABEL, label, sizeof label - 1};
  // Changing and destroying fail with different codes, and both are tried as the user, so a
  // missing login cannot be the reason.
  EXPECT_EQ(token.SetObjectAttributes(h, &rename, 1), CKR_ATTRIBUTE_READ_ONLY);
  EXPECT_EQ(token.DestroyObject(h), CKR_ACTION_PROHIBITED);
  EXPECT_EQ(token.IsValidObjectHandle(h), CKR_OK);
  CK_ULONG size = 0;
  // The call succeeds although no size is known: the unknown size is reported in the value, not in
  // the return code.
  EXPECT_EQ(token.GetObjectSize(h, &size), CKR_OK);
  EXPECT_EQ(size, CK_UNAVAILABLE_INFORMATION);
}

// A template no object can match answers at once, and one that does not
// convert is refused: what the caller had found before stays, even when it
// asked for the list to be emptied.
TEST_F(CardTokenObjectsTest, NothingCanMatchLeavesTheListAlone)
{
  start();
  // The address of this local serves as a list entry that is easy to recognise. It is no card
  // object, so it may be compared but not passed to labelsOf().
  int earlier = 0;
  struct Case {
    const char* name;
    Tmpl tmpl;
    bool clearFirst;
    CK_RV rv;
    int count;  // entries afterwards
  };
  // Count 1 with clearFirst set means the call ended before it emptied the list. DSA keys can
  // exist in principle, so that search runs: cleared it leaves 0, appended it leaves the one old
  // entry. Certificates appended give 1 + 2 = 3.
  Case cases[] = {
      {"hardware features", Tmpl().ulong(CKA_CLASS, CKO_HW_FEATURE), true, CKR_OK, 1},
      {"a certificate type there is none of", Tmpl().ulong(CKA_CERTIFICATE_TYPE, CKC_X_509_ATTR_CERT), true, CKR_OK,
       1},
      {"a key type that does not fit the class", Tmpl().ulong(CKA_CLASS, CKO_PRIVATE_KEY).ulong(CKA_KEY_TYPE, CKK_AES),
       true, CKR_OK, 1},
      {"a key type of four bytes", Tmpl().bytes(CKA_KEY_TYPE, Bytes{0, 0, 0, 0}), true, CKR_ATTRIBUTE_VALUE_INVALID,
       1},
      // A search that can match runs: cleared first, or appended to.
      {"DSA keys, cleared first", Tmpl().ulong(CKA_KEY_TYPE, CKK_DSA), true, CKR_OK, 0},
      {"DSA keys, appended", Tmpl().ulong(CKA_KEY_TYPE, CKK_DSA), false, CKR_OK, 1},
      {"certificates, appended", Tmpl().ulong(CKA_CLASS, CKO_CERTIFICATE), false, CKR_OK, 3},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointerList found(8);
    found.AddTail(&earlier);
    EXPECT_EQ(token.FindObjects(c.tmpl.get(), c.tmpl.count(), found, c.clearFirst), c.rv);
    EXPECT_EQ(found.GetCount(), c.count);
    // After a cleared search without hits there is no head entry to look at. Otherwise the old
    // entry must still be first, which shows that hits are added behind it.
    if (c.count > 0) {
      EXPECT_EQ(found.GetAt(found.GetHeadPosition()), &earlier);
    }
  }
}

TEST_F(CardTokenObjectsTest, SearchRefusals)
{
  PointerList found(4);
  int earlier = 0;
  found.AddTail(&earlier);
  CPkcs15Token unbound;
  // A token without Setup has nothing to search, and the answer differs from that of a token whose
  // card is missing.
  EXPECT_EQ(unbound.FindObjects(nullptr, 0, found, true), CKR_GENERAL_ERROR);
  // A null template with a count of 2 is refused even on the unbound token, so the arguments are
  // checked before the binding.
  EXPECT_EQ(unbound.FindObjects(nullptr, 2, found, true), CKR_ARGUMENTS_BAD);
  CPkcs15Token gone;
  // Setup accepts a reader name without looking for the reader; the missing card shows up only in
  // the call that needs it.
  ASSERT_EQ(gone.Setup("No Such Reader", 0), 0);
  EXPECT_EQ(gone.FindObjects(nullptr, 0, found, true), CKR_TOKEN_NOT_PRESENT);
  // All three calls asked for the list to be emptied, yet the entry is still there, so no refusal
  // touches the list.
  EXPECT_EQ(found.GetCount(), 1);
}

// A caller that hands a 256-byte buffer as CKA_ID still finds the
// certificate whose identifier is the buffer's first 20 bytes, but only
// with exactly these four attributes in this order.
TEST_F(CardTokenObjectsTest, PaddedIdentifierSearchRetriesWithTwentyBytes)
{
  start();
  Bytes padded = objcard::publicCertificateId();
  // The identifier has 20 bytes; resize keeps them and fills the other 236 with a visible pattern.
  padded.resize(256, 0x5A);
  Bytes short255 = padded;
  short255.resize(255);
  Bytes otherStart = padded;
  // Index 19 is the last byte of the identifier, so this differs from the stored one in a single
  // bit and checks that all 20 bytes are compared.
  otherStart[19] ^= 1;
  // The chain yields a reference into a temporary, but the deduced return type of the lambda is
  // Tmpl by value, so the caller gets a copy that stays valid.
  auto four = [](const Bytes& id) {
    return Tmpl().ulong(CKA_CLASS, CKO_CERTIFICATE).boolean(CKA_TOKEN, true).ulong(CKA_CERTIFICATE_TYPE, CKC_X_509)
        .bytes(CKA_ID, id);
  };
  struct Case {
    const char* name;
    Tmpl tmpl;
    Labels found;
  };
  // With 256 bytes the plain comparison finds nothing and the shortened one finds Public Cert.
  // With 255 bytes, or with the same attributes in another order, there is no second attempt and
  // the result stays empty.
  Case cases[] = {
      {"the four attributes", four(padded), {"Public Cert"}},
      {"the identifier itself", four(objcard::publicCertificateId()), {"Public Cert"}},
      {"255 bytes", four(short255), {}},
      {"first 20 bytes differ", four(otherStart), {}},
      {"another order",
       Tmpl().ulong(CKA_CLASS, CKO_CERTIFICATE).ulong(CKA_CERTIFICATE_TYPE, CKC_X_509).boolean(CKA_TOKEN, true)
           .bytes(CKA_ID, padded),
       {}},
      {"without the token attribute",
       Tmpl().ulong(CKA_CLASS, CKO_CERTIFICATE).ulong(CKA_CERTIFICATE_TYPE, CKC_X_509).bytes(CKA_ID, padded), {}},
      {"a fifth attribute", four(padded).str(CKA_LABEL, "Public Cert"), {}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointerList found(4);
    // A search without hits is a success, so the empty rows differ from the others in the labels
    // and not in the answer.
    EXPECT_EQ(token.FindObjects(c.tmpl.get(), c.tmpl.count(), found, true), CKR_OK);
    EXPECT_EQ(labelsOf(found), c.found);
  }
}

TEST_F(CardTokenObjectsTest, QualifiedObjectFilter)
{
  objcard::Contents contents;
  // Adds a third certificate to the card; the default contents have no qualified object, so the
  // TRUE rows would have nothing to find.
  contents.qualifiedCertificate = true;
  start(contents);
  struct Case {
    const char* name;
    Tmpl tmpl;
    Labels found;
  };
  // TRUE narrows the result to qualified objects, while FALSE does not ask for unqualified ones:
  // that row still expects Qualified Cert among the three.
  Case cases[] = {
      {"qualified certificates",
       Tmpl().ulong(CKA_CLASS, CKO_CERTIFICATE).boolean(CKA_KARVEN_QUALIFIED_OBJECT, true), {"Qualified Cert"}},
      {"qualified objects of any class", Tmpl().boolean(CKA_KARVEN_QUALIFIED_OBJECT, true), {"Qualified Cert"}},
      {"FALSE filters nothing", Tmpl().ulong(CKA_CLASS, CKO_CERTIFICATE).boolean(CKA_KARVEN_QUALIFIED_OBJECT, false),
       {"Public Cert", "Fixed Cert", "Qualified Cert"}},
      {"qualified data objects", Tmpl().ulong(CKA_CLASS, CKO_DATA).boolean(CKA_KARVEN_QUALIFIED_OBJECT, true), {}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointerList found(4);
    EXPECT_EQ(token.FindObjects(c.tmpl.get(), c.tmpl.count(), found, true), CKR_OK);
    EXPECT_EQ(labelsOf(found), c.found);
  }
  // The token answers the attribute itself for what it found.
  CK_BBOOL qualified = CK_FALSE;
  // The flag starts as FALSE, so the TRUE expected below must have been written by the token.
  CK_ATTRIBUTE a{CKA_KARVEN_QUALIFIED_OBJECT, &qualified, 1};
  EXPECT_EQ(token.GetObjectAttributes(handleOf("Qualified Cert"), &a, 1), CKR_OK);
  EXPECT_EQ(qualified, CK_TRUE);
}

// -------------------------------------------------------------- creation ---

TEST_F(CardTokenObjectsTest, CreatedObjectsLandOnTheCard)
{
  const Bytes der = objcard::certificateDer();
  struct Case {
    const char* name;
    Tmpl tmpl;
    std::uint32_t type;  // the type code the card holds the object under (searched by its family)
    SCPkcs15AttributeType valueId;
    Bytes value;
  };
  // The certificate rows expect the same type code with and without CKA_CERTIFICATE_TYPE, so a
  // missing type counts as X.509. A qualified mark of FALSE does not stop the creation, unlike
  // TRUE in the refusal test below.
  Case cases[] = {
      {"data object",
       Tmpl().ulong(CKA_CLASS, CKO_DATA).boolean(CKA_TOKEN, true).str(CKA_LABEL, "New").str(CKA_VALUE, "abc"), 0x1000600,
       SC_ATTR_DATA_VALUE, Bytes{'a', 'b', 'c'}},
      {"X.509 certificate",
       Tmpl().ulong(CKA_CLASS, CKO_CERTIFICATE).ulong(CKA_CERTIFICATE_TYPE, CKC_X_509).str(CKA_LABEL, "New")
           .bytes(CKA_ID, Bytes{0x77}).bytes(CKA_VALUE, der),
       0x1000200, SC_ATTR_X509_VALUE, der},
      {"certificate without a certificate type, qualified FALSE",
       Tmpl().ulong(CKA_CLASS, CKO_CERTIFICATE).str(CKA_LABEL, "New").boolean(CKA_KARVEN_QUALIFIED_OBJECT, false)
           .bytes(CKA_VALUE, der),
       0x1000200, SC_ATTR_X509_VALUE, der},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The card manager is one shared instance. Its connection to the previous card has to go
    // before insert() puts in the next one, so each row starts from the default contents.
    SCardManager::GetInstance().Release();
    CPkcs15Token t;
    insert();
    ASSERT_EQ(t.Setup(objcard::kReader, 0), 0);
    t.m_loggedInUser = CKU_USER;
    // The template is filled in by get() and 42 is the handle chosen for the new object. On
    // failure the card's command log is printed.
    ASSERT_EQ(t.CreateObject(c.tmpl.get(), c.tmpl.count(), 42), CKR_OK) << card->log();

    // A second read of the card finds the object with its value.
    auto again = reread();
    void* found = nullptr;
    // The mask turns 0x1000600 into 0x0600, the family code the search takes. Default objects of
    // the same family are on the card too, so the label picks out the new one, and the full code
    // is compared afterwards.
    for (void* o : again->find(c.type & 0xFFFFu))
      if (again->label(o) == "New") found = o;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(again->attribute(found, c.valueId), c.value);
    EXPECT_EQ(again->app->GetObjectType(found), static_cast<long>(c.type));

    // The handle the front chose names the new object.
    char label[16];
    CK_ATTRIBUTE a{CKA_LABEL, label, sizeof label};
    ASSERT_EQ(t.GetObjectAttributes(42, &a, 1), CKR_OK);
    EXPECT_EQ(std::string(label, a.ulValueLen), "New");
    // Ends the token's work with this card before the next round releases the manager and inserts
    // another.
    t.Cleanup();
  }
  // What openssl wrote is what the card holds, byte for byte.
  suitetest::ScratchDir dir;
  // The card is still the one of the last row, which created a certificate, so its list of
  // certificates cannot be empty.
  auto last = reread();
  const std::vector<void*> certs = last->find(0x1000200);
  ASSERT_FALSE(certs.empty());
  const Bytes onCard = last->attribute(certs.back(), SC_ATTR_X509_VALUE);
  suitetest::writeFile(dir.file("c.der"), onCard);
  std::string out;
  EXPECT_TRUE(suitetest::run(dir, "openssl x509 -inform DER -in c.der -noout -subject", out)) << out;
  // The subject is searched as openssl prints it, with blanks round the equals sign.
  EXPECT_NE(out.find("CN = Objects"), std::string::npos) << out;
}

// An RSA key from openssl's components: the card receives them as they
// are, and holds a private RSA key record with the template's label and id.
// Without a key type the key is an RSA key.
TEST_F(CardTokenObjectsTest, CreatedPrivateKeyReachesTheCard)
{
  EVP_PKEY* key = nullptr;
  // The key is generated once and its parts are reused in both rounds below, so the two imports
  // can be compared with the same numbers.
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
  ASSERT_NE(ctx, nullptr);
  ASSERT_EQ(EVP_PKEY_keygen_init(ctx), 1);
  ASSERT_EQ(EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, 1024), 1);
  ASSERT_EQ(EVP_PKEY_keygen(ctx, &key), 1);
  EVP_PKEY_CTX_free(ctx);
  // Returns one component as a big-endian number without leading zeros. The card's record is
  // compared byte for byte, so a padded form would fail. The number is allocated by openssl and
  // freed here.
  auto part = [&](const char* name) {
    BIGNUM* bn = nullptr;
    EXPECT_EQ(EVP_PKEY_get_bn_param(key, name, &bn), 1);
    Bytes b(static_cast<std::size_t>(BN_num_bytes(bn)));
    BN_bn2bin(bn, b.data());
    BN_free(bn);
    return b;
  };
  const Bytes n = part("n"), e = part("e"), d = part("d"), p = part("rsa-factor1"), q = part("rsa-factor2");
  const Bytes dp = part("rsa-exponent1"), dq = part("rsa-exponent2"), qi = part("rsa-coefficient1");
  // The parts are copies, so the key may go before they are used.
  EVP_PKEY_free(key);

  for (bool withKeyType : {true, false}) {
    SCOPED_TRACE(withKeyType ? "CKK_RSA" : "no key type");
    SCardManager::GetInstance().Release();
    CPkcs15Token t;
    insert();
    ASSERT_EQ(t.Setup(objcard::kReader, 0), 0);
    t.m_loggedInUser = CKU_USER;
    Tmpl tmpl = Tmpl().ulong(CKA_CLASS, CKO_PRIVATE_KEY);
    // The second round leaves the key type out and expects exactly the same card contents, type
    // code and answers as the first.
    if (withKeyType) tmpl.ulong(CKA_KEY_TYPE, CKK_RSA);
    tmpl.boolean(CKA_TOKEN, true).boolean(CKA_PRIVATE, true).str(CKA_LABEL, "Imported").bytes(CKA_ID, Bytes{0x45})
        .boolean(CKA_SIGN, true).bytes(CKA_MODULUS, n).bytes(CKA_PUBLIC_EXPONENT, e).bytes(CKA_PRIVATE_EXPONENT, d)
        .bytes(kPrime1, p).bytes(kPrime2, q).bytes(kExponent1, dp).bytes(kExponent2, dq).bytes(kCoefficient, qi);
    ASSERT_EQ(t.CreateObject(tmpl.get(), tmpl.count(), 9), CKR_OK) << card->log();
    // One import in either round: insert() brings a card whose list of imported keys is empty, and
    // creating a key sends it once.
    ASSERT_EQ(card->imported.size(), 1u);
    EXPECT_EQ(card->imported[0].n, n);
    EXPECT_EQ(card->imported[0].e, e);
    EXPECT_EQ(card->imported[0].d, d);
    EXPECT_EQ(card->imported[0].p, p);
    EXPECT_EQ(card->imported[0].q, q);

    auto again = reread();
    void* found = nullptr;
    // The search takes the code 0x10100, while the object reports 0x1010100, the same number with
    // 0x1000000 added.
    for (void* o : again->find(0x10100))
      if (again->label(o) == "Imported") found = o;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(again->app->GetObjectType(found), 0x1010100);
    EXPECT_EQ(again->attribute(found, SC_ATTR_KEY_ID), Bytes{0x45});

    // Read through the token: a private RSA key that signs.
    CK_KEY_TYPE type = 0;
    // The flag starts as FALSE, so it has to come from the key that was just created.
    CK_BBOOL sign = CK_FALSE;
    CK_ATTRIBUTE a[] = {{CKA_KEY_TYPE, &type, sizeof type}, {CKA_SIGN, &sign, 1}};
    EXPECT_EQ(t.GetObjectAttributes(9, a, 2), CKR_OK);
    EXPECT_EQ(type, CKK_RSA);
    EXPECT_EQ(sign, CK_TRUE);
    t.Cleanup();
  }
}

TEST_F(CardTokenObjectsTest, RefusedCreationWritesNothing)
{
  const Bytes der = objcard::certificateDer();
  struct Case {
    const char* name;
    Tmpl tmpl;
    CK_RV rv;
  };
  // Several bad lengths carry zero bytes on purpose. Zero is a valid value for CKO_DATA, CKC_X_509
  // and CKK_RSA, so the wrong length is the sole reason to refuse {0, 0, 0, 0}, {0} and {0, 0}.
  // Rows with a good label and value next to one bad attribute check that nothing is created from
  // the good part.
  Case cases[] = {
      {"no class", Tmpl().str(CKA_LABEL, "New"), CKR_TEMPLATE_INCOMPLETE},
      {"a class of four bytes", Tmpl().bytes(CKA_CLASS, Bytes{0, 0, 0, 0}), CKR_ATTRIBUTE_VALUE_INVALID},
      {"hardware feature", Tmpl().ulong(CKA_CLASS, CKO_HW_FEATURE), CKR_TEMPLATE_INCONSISTENT},
      {"domain parameters", Tmpl().ulong(CKA_CLASS, CKO_DOMAIN_PARAMETERS), CKR_TEMPLATE_INCONSISTENT},
      {"attribute certificate", Tmpl().ulong(CKA_CLASS, CKO_CERTIFICATE).ulong(CKA_CERTIFICATE_TYPE, CKC_X_509_ATTR_CERT),
       CKR_TEMPLATE_INCONSISTENT},
      {"certificate type of one byte", Tmpl().ulong(CKA_CLASS, CKO_CERTIFICATE).bytes(CKA_CERTIFICATE_TYPE, Bytes{0}),
       CKR_ATTRIBUTE_VALUE_INVALID},
      {"AES private key", Tmpl().ulong(CKA_CLASS, CKO_PRIVATE_KEY).ulong(CKA_KEY_TYPE, CKK_AES),
       CKR_TEMPLATE_INCONSISTENT},
      {"key type of two bytes", Tmpl().ulong(CKA_CLASS, CKO_PUBLIC_KEY).bytes(CKA_KEY_TYPE, Bytes{0, 0}),
       CKR_ATTRIBUTE_VALUE_INVALID},
      {"qualified certificate",
       Tmpl().ulong(CKA_CLASS, CKO_CERTIFICATE).str(CKA_LABEL, "New").boolean(CKA_KARVEN_QUALIFIED_OBJECT, true)
           .bytes(CKA_VALUE, der),
       CKR_ATTRIBUTE_VALUE_INVALID},
      {"qualified mark of eight bytes",
       Tmpl().ulong(CKA_CLASS, CKO_CERTIFICATE).ulong(CKA_KARVEN_QUALIFIED_OBJECT, 1).bytes(CKA_VALUE, der),
       CKR_ATTRIBUTE_VALUE_INVALID},
      // Every conversion error refuses the template as a whole.
      {"an attribute data objects do not have",
       Tmpl().ulong(CKA_CLASS, CKO_DATA).str(CKA_LABEL, "New").bytes(CKA_MODULUS, Bytes{1, 2}).str(CKA_VALUE, "abc"),
       CKR_ATTRIBUTE_TYPE_INVALID},
      {"two labels", Tmpl().ulong(CKA_CLASS, CKO_DATA).str(CKA_LABEL, "New").str(CKA_LABEL, "Old").str(CKA_VALUE, "x"),
       CKR_TEMPLATE_INCONSISTENT},
      {"a private flag of two bytes",
       Tmpl().ulong(CKA_CLASS, CKO_DATA).str(CKA_LABEL, "New").bytes(CKA_PRIVATE, Bytes{1, 1}).str(CKA_VALUE, "x"),
       CKR_ATTRIBUTE_VALUE_INVALID},
      {"a start date certificates do not have",
       Tmpl().ulong(CKA_CLASS, CKO_CERTIFICATE).str(CKA_LABEL, "New").str(CKA_START_DATE, "20261301")
           .bytes(CKA_VALUE, der),
       CKR_ATTRIBUTE_TYPE_INVALID},
      // The application makes no secret keys.
      {"secret key", Tmpl().ulong(CKA_CLASS, CKO_SECRET_KEY).str(CKA_LABEL, "New"), CKR_TEMPLATE_INCONSISTENT},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCardManager::GetInstance().Release();
    CPkcs15Token t;
    insert();
    ASSERT_EQ(t.Setup(objcard::kReader, 0), 0);
    t.m_loggedInUser = CKU_USER;
    EXPECT_EQ(t.CreateObject(c.tmpl.get(), c.tmpl.count(), 42), c.rv);
    // The log is not cleared after Setup, so this covers opening the card as well as the refused
    // creation.
    EXPECT_EQ(card->log().find("WRITE"), std::string::npos) << card->log();
    EXPECT_EQ(card->log().find("CREATE"), std::string::npos) << card->log();
    EXPECT_EQ(labelsOnCard(), kEverything);
    // The chosen handle must stay free after a refusal, or it would name an object that does not
    // exist.
    EXPECT_EQ(t.GetPointerByHandle(42), nullptr);
    t.Cleanup();
  }
}

TEST_F(CardTokenObjectsTest, CreationHandlesAndOpening)
{
  start();
  token.m_loggedInUser = CKU_USER;
  Tmpl note = Tmpl().ulong(CKA_CLASS, CKO_DATA).str(CKA_LABEL, "First").str(CKA_VALUE, "1");
  ASSERT_EQ(token.CreateObject(note.get(), note.count(), 7), CKR_OK);
  // The pointer is kept to check below that a refused second creation does not redirect handle 7
  // to something else.
  void* first = token.GetPointerByHandle(7);
  ASSERT_NE(first, nullptr);

  // A handle already given refuses before anything reaches the card.
  card->clearLog();
  Tmpl second = Tmpl().ulong(CKA_CLASS, CKO_DATA).str(CKA_LABEL, "Second").str(CKA_VALUE, "2");
  // The template itself is fine, since the same one succeeds below with handle 0. The handle in
  // use is the reason for the refusal.
  EXPECT_EQ(token.CreateObject(second.get(), second.count(), 7), CKR_OBJECT_HANDLE_INVALID);
  EXPECT_EQ(card->log().find("WRITE"), std::string::npos) << card->log();
  EXPECT_EQ(token.GetPointerByHandle(7), first);

  // Handle 0: created, and no handle recorded for it.
  const int entries = token.GetHandleMap().GetCount();
  EXPECT_EQ(token.CreateObject(second.get(), second.count(), 0), CKR_OK);
  // The map has the same number of entries as before, while the object is on the card: it can be
  // reached by a search but not by a handle.
  EXPECT_EQ(token.GetHandleMap().GetCount(), entries);
  // Second appears because of the creation with handle 0; the refused attempt with handle 7 left
  // no trace.
  const Labels data = labelsOnCard(0x600);
  EXPECT_EQ(data, (Labels{"Public Note", "Private Note", "First", "Second"}));

  // A null template with a count and a template with count 0 are both refused here, although a
  // search accepts null with 0.
  EXPECT_EQ(token.CreateObject(nullptr, 1, 8), CKR_ARGUMENTS_BAD);
  EXPECT_EQ(token.CreateObject(note.get(), 0, 8), CKR_ARGUMENTS_BAD);
  CPkcs15Token unbound;
  EXPECT_EQ(unbound.CreateObject(note.get(), note.count(), 8), CKR_GENERAL_ERROR);
  CPkcs15Token gone;
  ASSERT_EQ(gone.Setup("No Such Reader", 0), 0);
  EXPECT_EQ(gone.CreateObject(note.get(), note.count(), 8), CKR_TOKEN_NOT_PRESENT);
  CPkcs15Token secondApp;
  // The card has one application, so index 1 names no token. As with an unknown reader, Setup
  // succeeds and the creation reports it.
  ASSERT_EQ(secondApp.Setup(objcard::kReader, 1), 0);
  EXPECT_EQ(secondApp.CreateObject(note.get(), note.count(), 8), CKR_TOKEN_NOT_PRESENT);
}

// --------------------------------------------------------------- reading ---

TEST_F(CardTokenObjectsTest, PrivateObjectsDoNotExistBeforeLogin)
{
  start();
  // handleOf() logs in just for its search, so these handles exist while nobody is logged in.
  // Holding a handle must not be enough: the token has to check the user on each call.
  const CK_OBJECT_HANDLE note = handleOf("Private Note");
  const CK_OBJECT_HANDLE key = handleOf("Sign Key");
  const CK_OBJECT_HANDLE cert = handleOf("Public Cert");
  ASSERT_NE(note, 0u);
  ASSERT_NE(key, 0u);
  struct Case {
    CK_USER_TYPE user;
    CK_RV privateAnswer;
  };
  const Case cases[] = {
      {kNobody, CKR_OBJECT_HANDLE_INVALID},
      {CKU_SO, CKR_OBJECT_HANDLE_INVALID},
      {CKU_USER, CKR_OK},
      {CKU_KARVEN_PERSONALIZATION_AGENT, CKR_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    token.m_loggedInUser = c.user;
    CK_RV rv = 0;
    // labelThroughToken() returns an empty string for a refusal, so no part of the label may come
    // back with the error.
    EXPECT_EQ(labelThroughToken(note, &rv), c.privateAnswer == CKR_OK ? "Private Note" : "");
    EXPECT_EQ(rv, c.privateAnswer);
    EXPECT_EQ(labelThroughToken(key, &rv), c.privateAnswer == CKR_OK ? "Sign Key" : "");
    EXPECT_EQ(rv, c.privateAnswer);
    EXPECT_EQ(labelThroughToken(cert, &rv), "Public Cert");
    EXPECT_EQ(rv, CKR_OK);
    // The start value 5 is neither a real size nor the mark, so the check below shows that a
    // refusal writes the size too.
    CK_ULONG size = 5;
    // The size call has its own code for a hidden object, CKR_INFORMATION_SENSITIVE, where reading
    // attributes answers as if the handle did not exist.
    EXPECT_EQ(token.GetObjectSize(note, &size), c.privateAnswer == CKR_OK ? CKR_OK : CKR_INFORMATION_SENSITIVE);
    if (c.privateAnswer != CKR_OK) {
      EXPECT_EQ(size, CK_UNAVAILABLE_INFORMATION);
    }
    // Whether an object is private is a property of the object and does not change with the user;
    // only access does.
    EXPECT_EQ(token.IsPrivateObject(token.GetPointerByHandle(note)), true);
    EXPECT_EQ(token.IsPrivateObject(token.GetPointerByHandle(cert)), false);
  }
}

TEST_F(CardTokenObjectsTest, ReadingAnswers)
{
  start();
  token.m_loggedInUser = CKU_USER;
  const CK_OBJECT_HANDLE cert = handleOf("Public Cert");
  const CK_OBJECT_HANDLE key = handleOf("Sign Key");
  const Bytes der = objcard::certificateDer();

  // What the token answers for a certificate and a key, value by value.
  CK_OBJECT_CLASS cls = 0;
  // CKC_X_509 is 0, so a start value of 0 would hide a missing answer; 5 does not.
  CK_CERTIFICATE_TYPE certType = 5;
  CK_BBOOL onToken = CK_FALSE, modifiable = CK_FALSE;
  // Both buffers are longer than their values, so the comparisons below work only if the token
  // reports the true lengths.
  Bytes value(der.size() + 8), id(32);
  CK_ATTRIBUTE certAttrs[] = {
      {CKA_CLASS, &cls, sizeof cls},
      {CKA_CERTIFICATE_TYPE, &certType, sizeof certType},
      {CKA_TOKEN, &onToken, 1},
      {CKA_MODIFIABLE, &modifiable, 1},
      {CKA_VALUE, value.data(), static_cast<CK_ULONG>(value.size())},
      {CKA_ID, id.data(), static_cast<CK_ULONG>(id.size())},
  };
  ASSERT_EQ(token.GetObjectAttributes(cert, certAttrs, 6), CKR_OK);
  EXPECT_EQ(cls, CKO_CERTIFICATE);
  EXPECT_EQ(certType, CKC_X_509);
  EXPECT_EQ(onToken, CK_TRUE);
  EXPECT_EQ(modifiable, CK_TRUE);
  // Index 4 is CKA_VALUE and index 5 is CKA_ID in the list above; a change of its order has to be
  // followed here.
  value.resize(certAttrs[4].ulValueLen);
  EXPECT_EQ(value, der);
  id.resize(certAttrs[5].ulValueLen);
  EXPECT_EQ(id, objcard::publicCertificateId());

  CK_KEY_TYPE keyType = 0;
  CK_BBOOL sign = CK_FALSE, isPrivate = CK_FALSE;
  unsigned char keyId[8];
  CK_ATTRIBUTE keyAttrs[] = {
      {CKA_CLASS, &cls, sizeof cls},   {CKA_KEY_TYPE, &keyType, sizeof keyType}, {CKA_SIGN, &sign, 1},
      {CKA_PRIVATE, &isPrivate, 1}, {CKA_ID, keyId, sizeof keyId},
  };
  ASSERT_EQ(token.GetObjectAttributes(key, keyAttrs, 5), CKR_OK);
  EXPECT_EQ(cls, CKO_PRIVATE_KEY);
  EXPECT_EQ(keyType, CKK_RSA);
  EXPECT_EQ(sign, CK_TRUE);
  EXPECT_EQ(isPrivate, CK_TRUE);
  // CKA_ID is entry 4 of the key list. The reported length cuts the eight-byte buffer down to the
  // single byte 11.
  EXPECT_EQ(Bytes(keyId, keyId + keyAttrs[4].ulValueLen), Bytes{11});
}

// The first non-zero of: the unsupported marking, the token's own
// attributes, the template read-back, the request list; every attribute is
// still filled or marked.
TEST_F(CardTokenObjectsTest, AttributeReadingAnswerOrder)
{
  start();
  // The certificate is public, so no login is needed and none of the answers below can come from a
  // missing one.
  const CK_OBJECT_HANDLE cert = handleOf("Public Cert");
  constexpr CK_ULONG kMarked = CK_UNAVAILABLE_INFORMATION;
  struct Case {
    const char* name;
    std::vector<CK_ATTRIBUTE_TYPE> types;
    std::vector<CK_ULONG> room;  // bytes given per attribute
    CK_RV rv;
    std::vector<CK_ULONG> lengths;  // afterwards
  };
  // Public Cert has 11 characters and a class takes 8 bytes, which gives the lengths expected for
  // good buffers. An error in one entry leaves its neighbours filled: with a label in 4 bytes and
  // a class in 8, the label is marked and the class still answers 8.
  const Case cases[] = {
      {"an unknown attribute beside a label", {CKA_VENDOR_DEFINED + 3, CKA_LABEL}, {8, 32},
       CKR_ATTRIBUTE_TYPE_INVALID, {kMarked, 11}},
      {"a label too long for its buffer", {CKA_LABEL, CKA_CLASS}, {4, 8}, CKR_BUFFER_TOO_SMALL, {kMarked, 8}},
      {"unknown wins over a short buffer", {CKA_LABEL, CKA_VENDOR_DEFINED}, {4, 8}, CKR_ATTRIBUTE_TYPE_INVALID,
       {kMarked, kMarked}},
      // A key type is no certificate attribute: the token's own answer and
      // the request list both say so.
      {"a key type of a certificate", {CKA_KEY_TYPE, CKA_LABEL}, {8, 32}, CKR_ATTRIBUTE_TYPE_INVALID, {kMarked, 11}},
      {"a class buffer too small", {CKA_CLASS, CKA_LABEL}, {4, 32}, CKR_BUFFER_TOO_SMALL, {kMarked, 11}},
      {"a sign flag a certificate has not", {CKA_SIGN, CKA_LABEL}, {1, 32}, CKR_ATTRIBUTE_TYPE_INVALID,
       {kMarked, 11}},
      // The read-back and the request list refuse the sign flag; the token's
      // own answer for the class comes before them.
      {"the token's own answer before the read-back", {CKA_CLASS, CKA_SIGN}, {4, 1}, CKR_BUFFER_TOO_SMALL,
       {kMarked, kMarked}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Bytes> buffers;
    std::vector<CK_ATTRIBUTE> attrs;
    // All buffers are created first and own the memory; the attribute list only points into them
    // and must not outlive them.
    for (std::size_t i = 0; i < c.types.size(); ++i) buffers.emplace_back(c.room[i], 0xEE);
    for (std::size_t i = 0; i < c.types.size(); ++i) attrs.push_back({c.types[i], buffers[i].data(), c.room[i]});
    EXPECT_EQ(token.GetObjectAttributes(cert, attrs.data(), static_cast<CK_ULONG>(attrs.size())), c.rv);
    for (std::size_t i = 0; i < attrs.size(); ++i) EXPECT_EQ(attrs[i].ulValueLen, c.lengths[i]) << i;
  }
  CK_ATTRIBUTE a{CKA_LABEL, nullptr, 0};
  EXPECT_EQ(token.GetObjectAttributes(cert, nullptr, 1), CKR_ARGUMENTS_BAD);
  EXPECT_EQ(token.GetObjectAttributes(cert, &a, 0), CKR_ARGUMENTS_BAD);
  EXPECT_EQ(token.GetObjectAttributes(0, &a, 1), CKR_OBJECT_HANDLE_INVALID);
  // No handle this far above the first one was given, so it stands for an unknown number, while 0
  // is not a handle at all.
  EXPECT_EQ(token.GetObjectAttributes(cert + 1000, &a, 1), CKR_OBJECT_HANDLE_INVALID);
  // The length question of the two-call convention.
  EXPECT_EQ(token.GetObjectAttributes(cert, &a, 1), CKR_OK);
  // With a null buffer the token reports the length without copying, and the 11 characters of
  // Public Cert are the answer.
  EXPECT_EQ(a.ulValueLen, 11u);
}

// -------------------------------------------------------------- changing ---

TEST_F(CardTokenObjectsTest, AttributeChanges)
{
  const Bytes der = objcard::certificateDer();
  struct Case {
    const char* name;
    const char* object;
    Tmpl tmpl;
    CK_RV rv;
    const char* labelAfter;  // the object's label read back from the card
  };
  // Refusal depends on the attribute being present, not on a different value: the class, type and
  // token flag rows give what the certificate already has. Where a permitted label stands beside a
  // refused attribute, the label must not change either, so the template is applied as a whole or
  // not at all.
  Case cases[] = {
      {"certificate label", "Public Cert", Tmpl().str(CKA_LABEL, "Renamed"), CKR_OK, "Renamed"},
      {"certificate label and id", "Public Cert", Tmpl().str(CKA_LABEL, "Renamed").bytes(CKA_ID, Bytes{0x42}), CKR_OK,
       "Renamed"},
      {"certificate value", "Public Cert", Tmpl().bytes(CKA_VALUE, der), CKR_ATTRIBUTE_READ_ONLY, "Public Cert"},
      {"certificate subject", "Public Cert", Tmpl().str(CKA_LABEL, "Renamed").bytes(CKA_SUBJECT, Bytes{0x30, 0}),
       CKR_ATTRIBUTE_READ_ONLY, "Public Cert"},
      {"certificate class", "Public Cert", Tmpl().ulong(CKA_CLASS, CKO_CERTIFICATE), CKR_ATTRIBUTE_READ_ONLY,
       "Public Cert"},
      {"certificate token flag", "Public Cert", Tmpl().boolean(CKA_TOKEN, true), CKR_ATTRIBUTE_READ_ONLY, "Public Cert"},
      {"certificate modifiable flag", "Public Cert", Tmpl().boolean(CKA_MODIFIABLE, false), CKR_ATTRIBUTE_READ_ONLY,
       "Public Cert"},
      {"certificate type", "Public Cert", Tmpl().ulong(CKA_CERTIFICATE_TYPE, CKC_X_509), CKR_ATTRIBUTE_READ_ONLY,
       "Public Cert"},
      {"read-only certificate", "Fixed Cert", Tmpl().str(CKA_LABEL, "Renamed"), CKR_ATTRIBUTE_READ_ONLY, "Fixed Cert"},
      {"data label", "Public Note", Tmpl().str(CKA_LABEL, "Renamed"), CKR_OK, "Renamed"},
      {"data private flag", "Public Note", Tmpl().boolean(CKA_PRIVATE, true), CKR_ATTRIBUTE_READ_ONLY, "Public Note"},
      {"data token flag", "Public Note", Tmpl().str(CKA_LABEL, "Renamed").boolean(CKA_TOKEN, true),
       CKR_ATTRIBUTE_READ_ONLY, "Public Note"},
      {"key label", "Sign Key", Tmpl().str(CKA_LABEL, "Renamed"), CKR_OK, "Renamed"},
      // The key template check of the object layer refuses these.
      {"key modulus", "Sign Key", Tmpl().str(CKA_LABEL, "Renamed").bytes(CKA_MODULUS, Bytes{1, 2, 3}),
       CKR_ATTRIBUTE_READ_ONLY, "Sign Key"},
      {"key type", "Sign Key", Tmpl().ulong(CKA_KEY_TYPE, CKK_EC), CKR_TEMPLATE_INCONSISTENT, "Sign Key"},
      // Conversion errors refuse the whole change.
      {"two labels", "Public Cert", Tmpl().str(CKA_LABEL, "Renamed").str(CKA_LABEL, "Other"),
       CKR_TEMPLATE_INCONSISTENT, "Public Cert"},
      {"an attribute certificates do not have", "Public Cert",
       Tmpl().str(CKA_LABEL, "Renamed").bytes(CKA_APPLICATION, Bytes{'x'}), CKR_ATTRIBUTE_TYPE_INVALID, "Public Cert"},
      {"a trusted flag of two bytes", "Public Cert", Tmpl().str(CKA_LABEL, "Renamed").bytes(CKA_TRUSTED, Bytes{1, 1}),
       CKR_ATTRIBUTE_VALUE_INVALID, "Public Cert"},
      // Ignored attributes leave nothing to change.
      {"only an ignored attribute", "Public Cert", Tmpl().boolean(CKA_KARVEN_QUALIFIED_OBJECT, false), CKR_OK,
       "Public Cert"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCardManager::GetInstance().Release();
    // Unlike the creation tests this one reuses the fixture's token, so it has to let go of the
    // old card before Setup binds it to the new one.
    token.Cleanup();
    insert();
    ASSERT_EQ(token.Setup(objcard::kReader, 0), 0);
    // Cleanup ended the earlier binding, so the handle is fetched anew for each row.
    const CK_OBJECT_HANDLE h = handleOf(c.object);
    ASSERT_NE(h, 0u);
    token.m_loggedInUser = CKU_USER;
    // Clearing here leaves only the commands of the change itself in the log.
    card->clearLog();
    EXPECT_EQ(token.SetObjectAttributes(h, c.tmpl.get(), c.tmpl.count()), c.rv);
    if (c.rv != CKR_OK) {
      EXPECT_EQ(card->log().find("WRITE"), std::string::npos) << card->log();
    }
    // Start from all labels and swap one: Public Cert goes out and Renamed comes in. In the
    // refused rows both names are the same, so the set stays as it was, and the other objects are
    // checked along with it.
    Labels expected = kEverything;
    expected.erase(c.object);
    expected.insert(c.labelAfter);
    EXPECT_EQ(labelsOnCard(), expected);
  }
}

TEST_F(CardTokenObjectsTest, ChangingOnAWriteProtectedApplication)
{
  start();
  token.m_loggedInUser = CKU_USER;
  const CK_OBJECT_HANDLE cert = handleOf("Public Cert");
  const CK_OBJECT_HANDLE note = handleOf("Public Note");
  EXPECT_TRUE(token.IsModifiableObject(token.GetPointerByHandle(cert)));
  EXPECT_FALSE(token.IsModifiableObject(token.GetPointerByHandle(handleOf("Fixed Cert"))));
  int stranger = 0;
  // An object unknown to the token counts as modifiable and not private as long as the application
  // can be opened. HandleChecksAndSizes shows the opposite answer once the card is gone.
  EXPECT_TRUE(token.IsModifiableObject(&stranger));  // no list holds it
  EXPECT_FALSE(token.IsPrivateObject(&stranger));

  // Takes the writable flag from the application the token has open. The handles were fetched
  // before, and the token keeps the same application for the calls below.
  app()->SetOptionFlags(0, SCPkcs15App::FLAG_WRITABLE);
  card->clearLog();
  Tmpl label = Tmpl().str(CKA_LABEL, "Renamed");
  EXPECT_EQ(token.SetObjectAttributes(cert, label.get(), label.count()), CKR_TOKEN_WRITE_PROTECTED);
  // The writability comes first, before the read-only object.
  EXPECT_EQ(token.SetObjectAttributes(handleOf("Fixed Cert"), label.get(), label.count()), CKR_TOKEN_WRITE_PROTECTED);
  // Destroying is refused for the same reason as changing, although the user is logged in and the
  // note is modifiable.
  EXPECT_EQ(token.DestroyObject(note), CKR_TOKEN_WRITE_PROTECTED);
  EXPECT_EQ(card->log().find("WRITE"), std::string::npos) << card->log();
  EXPECT_EQ(labelsOnCard(), kEverything);

  // The application is still not writable here, so these answers show that the arguments and the
  // handle are checked before the write protection.
  EXPECT_EQ(token.SetObjectAttributes(cert, nullptr, 1), CKR_ARGUMENTS_BAD);
  EXPECT_EQ(token.SetObjectAttributes(cert, label.get(), 0), CKR_ARGUMENTS_BAD);
  EXPECT_EQ(token.SetObjectAttributes(0, label.get(), label.count()), CKR_OBJECT_HANDLE_INVALID);
}

// ------------------------------------------------------------ destruction ---

TEST_F(CardTokenObjectsTest, DestroyedObjectsLeaveTheCard)
{
  start();
  // The handles are taken without login; handleOf() acts as the user for its search and then
  // restores the state.
  const CK_OBJECT_HANDLE note = handleOf("Public Note");
  const CK_OBJECT_HANDLE cert = handleOf("Public Cert");
  const CK_OBJECT_HANDLE key = handleOf("Sign Key");

  // Nobody logged in: nothing is destroyed.
  EXPECT_EQ(token.DestroyObject(note), CKR_USER_NOT_LOGGED_IN);
  // The note is public and can be read by anyone, but destroying it still needs a login.
  EXPECT_EQ(labelsOnCard(), kEverything);

  token.m_loggedInUser = CKU_USER;
  EXPECT_EQ(token.DestroyObject(note), CKR_OK);
  EXPECT_EQ(token.DestroyObject(key), CKR_OK);
  EXPECT_EQ(labelsOnCard(), (Labels{"Public Cert", "Fixed Cert", "Private Note"}));
  // Destroying also drops the handle. A second attempt therefore fails as an unknown handle and
  // not as a card error.
  EXPECT_EQ(token.GetPointerByHandle(note), nullptr);
  EXPECT_EQ(token.IsValidObjectHandle(note), CKR_OBJECT_HANDLE_INVALID);
  EXPECT_EQ(token.DestroyObject(note), CKR_OBJECT_HANDLE_INVALID);
  EXPECT_EQ(token.IsValidObjectHandle(cert), CKR_OK);

  // The token still finds what is left.
  PointerList found(8);
  // Searching again shows that the token's own view was updated together with the card and needs
  // no new Setup.
  ASSERT_EQ(token.FindObjects(nullptr, 0, found, true), CKR_OK);
  EXPECT_EQ(labelsOf(found), (Labels{"Public Cert", "Fixed Cert", "Private Note"}));

  EXPECT_EQ(token.DestroyObject(0), CKR_OBJECT_HANDLE_INVALID);
  CPkcs15Token unbound;
  // The handle belongs to another token, but the missing binding is what this one reports.
  EXPECT_EQ(unbound.DestroyObject(cert), CKR_GENERAL_ERROR);
}

TEST_F(CardTokenObjectsTest, DestroyingACertificateRemovesItsValue)
{
  objcard::Contents contents;
  // Without the fixed certificate there is exactly one on the card, so the search by type must
  // give one hit before and none afterwards.
  contents.fixedCertificate = false;
  start(contents);
  // The security officer may destroy a public object, although that login does not show private
  // ones.
  token.m_loggedInUser = CKU_SO;
  const CK_OBJECT_HANDLE cert = handleOf("Public Cert");
  auto before = reread();
  const std::vector<void*> certs = before->find(0x1000200);
  ASSERT_EQ(certs.size(), 1u);
  EXPECT_EQ(before->attribute(certs.front(), SC_ATTR_X509_VALUE), objcard::certificateDer());
  card->clearLog();
  ASSERT_EQ(token.DestroyObject(cert), CKR_OK);
  // A DELETE command must reach the card; the check below then confirms that a fresh view lists no
  // certificate any more.
  EXPECT_NE(card->log().find("DELETE"), std::string::npos) << card->log();
  EXPECT_TRUE(reread()->find(0x1000200).empty());
}

// ----------------------------------------------------------------- checks ---

TEST_F(CardTokenObjectsTest, HandleChecksAndSizes)
{
  start();
  token.m_loggedInUser = CKU_USER;
  const CK_OBJECT_HANDLE cert = handleOf("Public Cert");
  EXPECT_EQ(token.IsValidObjectHandle(cert), CKR_OK);
  EXPECT_EQ(token.IsValidObjectHandle(0), CKR_OBJECT_HANDLE_INVALID);
  EXPECT_EQ(token.IsValidObjectHandle(cert + 50), CKR_OBJECT_HANDLE_INVALID);

  CK_ULONG size = 0;
  ASSERT_EQ(token.GetObjectSize(cert, &size), CKR_OK);
  const long listed = app()->GetObjectSize(token.GetPointerByHandle(cert));
  // The application reports an unknown size as -1, which the token has to turn into
  // CK_UNAVAILABLE_INFORMATION; other sizes pass unchanged.
  EXPECT_EQ(size, listed == -1 ? CK_UNAVAILABLE_INFORMATION : static_cast<CK_ULONG>(listed));
  // A null size pointer is accepted, so the call can serve as a plain check of the handle.
  EXPECT_EQ(token.GetObjectSize(cert, nullptr), CKR_OK);
  EXPECT_EQ(token.GetObjectSize(0, &size), CKR_OBJECT_HANDLE_INVALID);

  // A handle to something no list holds names no object.
  int stranger = 0;
  // The handle map takes the address without question. The calls below must therefore look the
  // pointer up in the application's lists, and being in the map is not enough.
  token.AddHandleForObject(&stranger, 500);
  EXPECT_EQ(token.IsValidObjectHandle(500), CKR_OBJECT_HANDLE_INVALID);
  EXPECT_EQ(token.GetObjectSize(500, &size), CKR_OBJECT_HANDLE_INVALID);

  // The card is gone: handles that were valid need the card.
  SCardManager::GetInstance().Release();
  // The handle was valid before, yet the answer is the missing token and not a bad handle, so the
  // front can tell a removed card from a wrong number.
  EXPECT_EQ(token.IsValidObjectHandle(cert), CKR_TOKEN_NOT_PRESENT);
  EXPECT_EQ(token.GetObjectSize(cert, &size), CKR_TOKEN_NOT_PRESENT);
  // The same address counted as modifiable while a writable application was open; without the card
  // the answer turns to false.
  EXPECT_FALSE(token.IsModifiableObject(&stranger));
}

// A card without a PKCS#15 application: its first token passes the card's
// state on to the module front, the others are not there.
class BlankCardObjectsTest : public capscard::Fixture {};

TEST_F(BlankCardObjectsTest, ObjectCallsAnswerTheCardState)
{
  insert(0, 0, 0, 0, 0);
  struct Case {
    int index;
    CK_RV rv;
  };
  // Both tokens face the same card. Index 0 reports that it is not initialised, index 1 that it
  // does not exist, and each call below has to pass that code on unchanged.
  const Case cases[] = {{0, CKR_INTERNAL_CARD_NOT_INITIALIZED}, {1, CKR_TOKEN_NOT_PRESENT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    CPkcs15Token t;
    ASSERT_EQ(t.Setup("Caps Reader", c.index), 0);
    t.m_loggedInUser = CKU_USER;
    int object = 0;
    // Handle 3 is entered first, so the calls that take it cannot fail because the number is
    // unknown.
    t.AddHandleForObject(&object, 3);
    PointerList found(2);
    EXPECT_EQ(t.FindObjects(nullptr, 0, found, true), c.rv);
    Tmpl note = Tmpl().ulong(CKA_CLASS, CKO_DATA).str(CKA_VALUE, "x");
    EXPECT_EQ(t.CreateObject(note.get(), note.count(), 4), c.rv);
    CK_ATTRIBUTE a{CKA_LABEL, nullptr, 0};
    EXPECT_EQ(t.GetObjectAttributes(3, &a, 1), c.rv);
    // The template contains a class, which is read-only on a real object, so the card's state has
    // to be checked before the template.
    EXPECT_EQ(t.SetObjectAttributes(3, note.get(), note.count()), c.rv);
    EXPECT_EQ(t.DestroyObject(3), c.rv);
    EXPECT_EQ(t.IsValidObjectHandle(3), c.rv);
    CK_ULONG size = 0;
    EXPECT_EQ(t.GetObjectSize(3, &size), c.rv);
    // These two answer with a plain bool and cannot pass on the card's state, so without an
    // application both say false.
    EXPECT_FALSE(t.IsPrivateObject(&object));
    EXPECT_FALSE(t.IsModifiableObject(&object));
  }
}

}  // namespace
