// Sessions and objects of cloud slots: open states, object handles per
// session, the private key behind the login, attribute reads in two calls,
// the description attribute, data objects and created certificates, closing
// and logging out per token kind.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "src/pkcs11/pkcs11impl/tests/cloud/cloud_fixture.h"

using cloudtest::Certs;
using cloudtest::Manager;
using cloudtest::readAttr;

namespace {

// Slot 2: remote signing (RSA) with a data object; slot 3: remote seal.
std::string config()
{
  const Certs& c = Certs::get();
  return cloudtest::commonSection() + cloudtest::signToken("dev-a", c.rsaB64) +
         cloudtest::sealToken("seal-a", c.rsaB64, "00") + "[dev-a]\n3 = \"4142\"\n11 = \"0102\"\n";
}

TEST(CloudSessions, OpenStateFollowsTheSlotsLogin)
{
  Manager m(config());
  CK_STATE s;
  const CK_SESSION_HANDLE first = m.open(2, false, &s);
  EXPECT_EQ(s, CKS_RO_PUBLIC_SESSION);
  // A login without signing rights (no service call) logs the slot in.
  ASSERT_EQ(m.login(first, "274905"), CKR_OK);
  EXPECT_EQ(m.state(first), CKS_RO_USER_FUNCTIONS);
  m.open(2, false, &s);
  EXPECT_EQ(s, CKS_RO_USER_FUNCTIONS);
  m.open(2, true, &s);
  EXPECT_EQ(s, CKS_RW_USER_FUNCTIONS);
  // The other slot is not touched.
  m.open(3, true, &s);
  EXPECT_EQ(s, CKS_RW_PUBLIC_SESSION);
  // While the slot holds a service session every session opens read-only.
  m.mgr.getSlot(3)->sessionId = "sid";
  m.open(3, true, &s);
  EXPECT_EQ(s, CKS_RO_USER_FUNCTIONS);
  EXPECT_EQ(m.mgr.sessionCount, 2u);
  EXPECT_EQ(m.mgr.rwSessionCount, 3u);
}

TEST(CloudSessions, LoginUserTypesAndUnknownSessions)
{
  Manager m(config());
  const CK_SESSION_HANDLE h = m.open(2);
  for (CK_USER_TYPE t : {CKU_SO, CKU_CONTEXT_SPECIFIC, CKU_KARVEN_PERSONALIZATION_AGENT})
    EXPECT_EQ(m.login(h, "", t), CKR_USER_TYPE_INVALID);
  EXPECT_EQ(m.login(999, ""), CKR_SESSION_HANDLE_INVALID);
  CK_MECHANISM mech{CKM_RSA_PKCS, nullptr, 0};
  EXPECT_EQ(m.mgr.signInit(999, &mech, 1), CKR_SESSION_HANDLE_INVALID);
  CK_ULONG len = 0;
  EXPECT_EQ(m.mgr.sign(999, nullptr, 0, nullptr, &len), CKR_SESSION_HANDLE_INVALID);
  EXPECT_EQ(m.mgr.signInit(h, &mech, 1), CKR_USER_NOT_LOGGED_IN);
}

TEST(CloudSessions, HandlesBelongToTheirSession)
{
  Manager m(config());
  const CK_SESSION_HANDLE a = m.open(2);
  CK_OBJECT_CLASS cert = CKO_CERTIFICATE;
  // The two certificates match the class, and so does the data object,
  // which has no class attribute.
  EXPECT_EQ(m.find(a, {{CKA_CLASS, &cert, sizeof cert}}), (std::vector<CK_OBJECT_HANDLE>{1, 2, 3}));
  // Not logged in: never the private key. The public key is new: 4.
  EXPECT_EQ(m.find(a), (std::vector<CK_OBJECT_HANDLE>{1, 4, 2, 3}));
  ASSERT_EQ(m.login(a, ""), CKR_OK);
  // The private key takes the next handle.
  EXPECT_EQ(m.find(a), (std::vector<CK_OBJECT_HANDLE>{1, 4, 2, 5, 3}));

  // A session of its own numbers from 1 again, in its own order.
  const CK_SESSION_HANDLE b = m.open(2);
  const char ab[] = "AB";
  EXPECT_EQ(m.find(b, {{CKA_LABEL, const_cast<char*>(ab), 2}}), (std::vector<CK_OBJECT_HANDLE>{1}));
  EXPECT_EQ(readAttr(m.mgr, b, 1, CKA_VALUE), (std::vector<unsigned char>{0x01, 0x02}));
  EXPECT_EQ(m.mgr.isValidObjectHandle(b, 1), CKR_OK);
  EXPECT_EQ(m.mgr.isValidObjectHandle(b, 0), CKR_OBJECT_HANDLE_INVALID);
  EXPECT_EQ(m.mgr.isValidObjectHandle(b, 2), CKR_OBJECT_HANDLE_INVALID);
  EXPECT_EQ(m.mgr.isValidObjectHandle(a, 5), CKR_OK);
  CK_ULONG size = 0;
  EXPECT_EQ(m.mgr.getObjectSize(b, 2, &size), CKR_OBJECT_HANDLE_INVALID);
  EXPECT_EQ(m.mgr.getObjectSize(b, 1, &size), CKR_OK);
  EXPECT_EQ(size, 4u);
  CK_ATTRIBUTE a1{CKA_LABEL, nullptr, 0};
  EXPECT_EQ(m.mgr.getAttributeValue_unlocked(b, 2, &a1, 1), CKR_OBJECT_HANDLE_INVALID);
}

TEST(CloudSessions, FindObjectsHandsOutOneByOne)
{
  Manager m(config());
  const CK_SESSION_HANDLE h = m.open(2);
  ASSERT_EQ(m.find(h).size(), 4u);
  CK_ULONG n = 9;
  EXPECT_EQ(m.mgr.findObjects(h, nullptr, 2, &n), CKR_OK);  // counts, moves none
  EXPECT_EQ(n, 2u);
  std::vector<CK_OBJECT_HANDLE> got;
  for (int i = 0; i < 6; ++i) {
    CK_OBJECT_HANDLE o = 0;
    ASSERT_EQ(m.mgr.findObjects(h, &o, 1, &n), CKR_OK);
    if (n == 0) break;
    got.push_back(o);
  }
  EXPECT_EQ(got, (std::vector<CK_OBJECT_HANDLE>{1, 2, 3, 4}));
  ASSERT_EQ(m.find(h).size(), 4u);
  EXPECT_EQ(m.mgr.findObjectsFinal(h), CKR_OK);
  CK_OBJECT_HANDLE o;
  EXPECT_EQ(m.mgr.findObjects(h, &o, 1, &n), CKR_OK);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(m.mgr.findObjects(998, &o, 1, &n), CKR_SESSION_HANDLE_INVALID);
}

TEST(CloudSessions, AttributeReadsInTwoCalls)
{
  const Certs& c = Certs::get();
  Manager m(config());
  const CK_SESSION_HANDLE h = m.open(2);
  ASSERT_EQ(m.find(h).front(), 1u);
  CK_ATTRIBUTE a{CKA_VALUE, nullptr, 0};
  ASSERT_EQ(m.mgr.getAttributeValue_unlocked(h, 1, &a, 1), CKR_OK);
  EXPECT_EQ(a.ulValueLen, c.rsaDer.size());
  std::vector<unsigned char> buf(c.rsaDer.size() - 1);
  a.pValue = buf.data();
  a.ulValueLen = buf.size();
  EXPECT_EQ(m.mgr.getAttributeValue_unlocked(h, 1, &a, 1), CKR_BUFFER_TOO_SMALL);
  buf.resize(c.rsaDer.size() + 10);
  a.pValue = buf.data();
  a.ulValueLen = buf.size();
  ASSERT_EQ(m.mgr.getAttributeValue_unlocked(h, 1, &a, 1), CKR_OK);
  EXPECT_EQ(a.ulValueLen, c.rsaDer.size());
  EXPECT_TRUE(std::equal(c.rsaDer.begin(), c.rsaDer.end(), buf.begin()));

  // The data object: a missing type stops the copy after the entries before it.
  unsigned char label[8];
  CK_ATTRIBUTE two[] = {{CKA_LABEL, label, sizeof label}, {CKA_APPLICATION, nullptr, 0}};
  EXPECT_EQ(m.mgr.getAttributeValue_unlocked(h, 4, two, 2), CKR_ATTRIBUTE_TYPE_INVALID);
  EXPECT_EQ(two[0].ulValueLen, 2u);
  EXPECT_EQ(std::memcmp(label, "AB", 2), 0);
}

// C_GetAttributeValue answers each attribute of a template for itself: its
// value or length, or CK_UNAVAILABLE_INFORMATION where the object lacks it
// (CKR_ATTRIBUTE_TYPE_INVALID) or its buffer is too short
// (CKR_BUFFER_TOO_SMALL), the other attributes answered beside it, on the
// certificate (object 1) and on the data object (4: label "AB", value 01 02).
TEST(CloudSessions, AttributeAnswersEachAttribute)
{
  const Certs& c = Certs::get();
  Manager m(config());
  const CK_SESSION_HANDLE h = m.open(2);
  ASSERT_EQ(m.find(h).size(), 4u);
  const CK_ULONG none = CK_UNAVAILABLE_INFORMATION, der = c.rsaDer.size();
  // An attribute asked with `room` octets (-1: no buffer), and the length
  // it must answer.
  struct Ask {
    CK_ATTRIBUTE_TYPE type;
    long room;
    CK_ULONG length;
  };
  struct Row {
    const char* what;
    CK_OBJECT_HANDLE object;
    std::vector<Ask> asks;
    CK_RV rv;
  } const rows[] = {
      {"a certificate's length", 1, {{CKA_VALUE, -1, der}}, CKR_OK},
      {"a certificate into too little room beside its class", 1, {{CKA_VALUE, 8, none}, {CKA_CLASS, 8, 8}},
       CKR_BUFFER_TOO_SMALL},
      {"a certificate into no room", 1, {{CKA_VALUE, 0, none}}, CKR_BUFFER_TOO_SMALL},
      {"a modulus a certificate lacks beside its class and length", 1,
       {{CKA_MODULUS, 256, none}, {CKA_CLASS, 8, 8}, {CKA_VALUE, -1, der}}, CKR_ATTRIBUTE_TYPE_INVALID},
      {"an application a data object lacks before its label", 4, {{CKA_APPLICATION, 8, none}, {CKA_LABEL, 8, 2}},
       CKR_ATTRIBUTE_TYPE_INVALID},
      {"a data object's value into one octet beside its label", 4, {{CKA_VALUE, 1, none}, {CKA_LABEL, 8, 2}},
       CKR_BUFFER_TOO_SMALL},
      {"a data object's value and label", 4, {{CKA_VALUE, 2, 2}, {CKA_LABEL, -1, 2}}, CKR_OK},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<std::vector<unsigned char>> room;
    std::vector<CK_ATTRIBUTE> t;
    for (const Ask& a : row.asks) room.emplace_back(a.room > 0 ? static_cast<std::size_t>(a.room) : 1, 0);
    for (std::size_t i = 0; i < row.asks.size(); ++i)
      t.push_back({row.asks[i].type, row.asks[i].room >= 0 ? room[i].data() : nullptr,
                   row.asks[i].room > 0 ? static_cast<CK_ULONG>(row.asks[i].room) : 0});
    EXPECT_EQ(m.mgr.getAttributeValue_unlocked(h, row.object, t.data(), t.size()), row.rv);
    for (std::size_t i = 0; i < t.size(); ++i) EXPECT_EQ(t[i].ulValueLen, row.asks[i].length) << "attribute " << i;
  }
}

TEST(CloudSessions, SetAttributeValue)
{
  Manager m(config());
  const CK_SESSION_HANDLE h = m.open(2);
  ASSERT_EQ(m.find(h).size(), 4u);
  const char desc[] = "faktura 7";
  CK_ATTRIBUTE d{CKA_KARVEN_OBJECT_DESCRIPTION, const_cast<char*>(desc), 9};
  EXPECT_EQ(m.mgr.SetAttributeValue(h, 1, &d, 1), CKR_OK);
  EXPECT_EQ(m.mgr.sessions[h].description, "faktura 7");
  CK_ATTRIBUTE l{CKA_LABEL, const_cast<char*>(desc), 3};
  EXPECT_EQ(m.mgr.SetAttributeValue(h, 1, &l, 1), CKR_FUNCTION_NOT_SUPPORTED);
  // On the data object the value goes to the file and shows after the next rebuild.
  EXPECT_EQ(m.mgr.SetAttributeValue(h, 4, &l, 1), CKR_OK);
  EXPECT_EQ(readAttr(m.mgr, h, 4, CKA_LABEL), (std::vector<unsigned char>{'A', 'B'}));
  ASSERT_TRUE(m.relist());
  EXPECT_EQ(readAttr(m.mgr, h, 4, CKA_LABEL), (std::vector<unsigned char>{'f', 'a', 'k'}));
  EXPECT_EQ(m.mgr.SetAttributeValue(h, 9, &l, 1), CKR_OBJECT_HANDLE_INVALID);
}

TEST(CloudSessions, CreatedDataObjectShowsAfterTheNextListing)
{
  const Certs& c = Certs::get();
  Manager m(cloudtest::commonSection() + cloudtest::signToken("dev-a", c.rsaB64));
  const CK_SESSION_HANDLE h = m.open(2, true);
  ASSERT_EQ(m.find(h).size(), 3u);
  CK_OBJECT_CLASS cls = CKO_DATA;
  const char lbl[] = "notatka";
  CK_ATTRIBUTE t[] = {{CKA_CLASS, &cls, sizeof cls}, {CKA_LABEL, const_cast<char*>(lbl), 7}};
  CK_OBJECT_HANDLE o = 0;
  ASSERT_EQ(m.mgr.CreateObject(h, t, 2, &o), CKR_OK);
  EXPECT_EQ(o, 4u);
  CK_RV rv;
  readAttr(m.mgr, h, o, CKA_LABEL, &rv);
  EXPECT_EQ(rv, CKR_ATTRIBUTE_TYPE_INVALID);
  ASSERT_TRUE(m.relist());
  EXPECT_EQ(readAttr(m.mgr, h, o, CKA_LABEL), std::vector<unsigned char>(lbl, lbl + 7));
  // A later session finds it by itself.
  const CK_SESSION_HANDLE other = m.open(2);
  EXPECT_EQ(m.find(other, {{CKA_CLASS, &cls, sizeof cls}}), (std::vector<CK_OBJECT_HANDLE>{1}));
}

// The service keeps its own keys: a private or secret key given to the
// remote-signing token is refused, with nothing written and no object made;
// so is every class the token cannot give back as itself.
TEST(CloudSessions, KeysGivenToTheTokenAreRefusedAndNothingIsWritten)
{
  const Certs& c = Certs::get();
  Manager m(cloudtest::commonSection() + cloudtest::signToken("dev-a", c.rsaB64));
  const CK_SESSION_HANDLE h = m.open(2, true);
  const std::vector<CK_OBJECT_HANDLE> objects = m.find(h);
  const std::string before = suitetest::readFile<std::string>(m.path);
  const unsigned char value[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  CK_BBOOL yes = CK_TRUE;
  for (CK_OBJECT_CLASS cls : {CKO_PRIVATE_KEY, CKO_SECRET_KEY, CKO_PUBLIC_KEY, CKO_DOMAIN_PARAMETERS,
                              CKO_VENDOR_DEFINED}) {
    SCOPED_TRACE(cls);
    CK_ATTRIBUTE t[] = {{CKA_CLASS, &cls, sizeof cls},
                        {CKA_TOKEN, &yes, 1},
                        {CKA_VALUE, const_cast<unsigned char*>(value), sizeof value}};
    CK_OBJECT_HANDLE o = 0;
    EXPECT_EQ(m.mgr.CreateObject(h, t, 3, &o), CKR_TEMPLATE_INCONSISTENT);
    EXPECT_EQ(o, 0u);
    EXPECT_EQ(suitetest::readFile<std::string>(m.path), before);
    EXPECT_EQ(m.find(h), objects);
  }
  ASSERT_TRUE(m.relist());
  EXPECT_EQ(m.find(h), objects);
}

TEST(CloudSessions, CreatedCertificateIsDecodedBeforeTheFileIsWritten)
{
  const Certs& c = Certs::get();
  // No CA certificate configured for remote signing.
  Manager m("[KarvenCloud]\nURL = \"https://no-path\"\n" + cloudtest::signToken("dev-a", c.rsaB64));
  const CK_SESSION_HANDLE h = m.open(2, true);
  ASSERT_EQ(m.find(h).size(), 2u);
  const std::string before = suitetest::readFile<std::string>(m.path);
  CK_OBJECT_CLASS cls = CKO_CERTIFICATE;
  const unsigned char junk[] = {0x30, 0x03, 0x01, 0x01, 0xff};
  CK_ATTRIBUTE bad[] = {{CKA_CLASS, &cls, sizeof cls},
                        {CKA_VALUE, const_cast<unsigned char*>(c.caDer.data()), c.caDer.size()},
                        {CKA_VALUE, const_cast<unsigned char*>(junk), sizeof junk}};
  CK_OBJECT_HANDLE o = 0;
  EXPECT_EQ(m.mgr.CreateObject(h, bad, 3, &o), CKR_ATTRIBUTE_TYPE_INVALID);
  EXPECT_EQ(suitetest::readFile<std::string>(m.path), before);
  EXPECT_TRUE(m.mgr.getSlot(2)->caInfo.value.empty());

  ASSERT_EQ(m.mgr.CreateObject(h, bad, 2, &o), CKR_OK);
  EXPECT_EQ(o, 3u);
  EXPECT_EQ(readAttr(m.mgr, h, o, CKA_VALUE), c.caDer);
  ASSERT_TRUE(m.relist());
  EXPECT_EQ(m.mgr.getSlot(2)->caInfo.value, c.caDer);
}

TEST(CloudSessions, CloseSessionPerTokenKind)
{
  Manager m(config());
  const CK_SESSION_HANDLE sign = m.open(2);
  ASSERT_EQ(m.login(sign, ""), CKR_OK);
  EXPECT_EQ(m.mgr.closeSession(sign), CKR_OK);
  // The remote-signing record stays: the next session starts logged in.
  CK_SESSION_INFO info;
  EXPECT_EQ(m.mgr.getSession(sign, &info), CKR_OK);
  CK_STATE s;
  m.open(2, false, &s);
  EXPECT_EQ(s, CKS_RO_USER_FUNCTIONS);

  const CK_SESSION_HANDLE seal = m.open(3);
  EXPECT_EQ(m.mgr.closeSession(seal), CKR_OK);
  EXPECT_EQ(m.mgr.getSession(seal, &info), CKR_SESSION_HANDLE_INVALID);
  EXPECT_EQ(m.mgr.closeSession(seal), CKR_SESSION_HANDLE_INVALID);

  EXPECT_EQ(m.mgr.closeAllSession(2), CKR_OK);
  EXPECT_EQ(m.mgr.getOpenSessionCount(2), 0u);
  EXPECT_EQ(m.mgr.sessionCount, 1u);
}

TEST(CloudSessions, LogoutPerTokenKind)
{
  Manager m(config());
  const CK_SESSION_HANDLE sign = m.open(2);
  const CK_SESSION_HANDLE seal = m.open(3, true);
  ASSERT_EQ(m.login(sign, ""), CKR_OK);
  m.mgr.getSlot(2)->sessionId = "sign-session";
  // Remote signing: the login and the service session outlive C_Logout.
  EXPECT_EQ(m.mgr.logout(sign), CKR_OK);
  EXPECT_EQ(m.state(sign), CKS_RO_USER_FUNCTIONS);
  EXPECT_EQ(m.mgr.getSlot(2)->sessionId, "sign-session");
  // Remote seal: every cloud session is logged out.
  m.mgr.getSlot(3)->sessionId = "seal-session";
  EXPECT_EQ(m.mgr.logout(seal), CKR_OK);
  EXPECT_EQ(m.state(sign), CKS_RO_PUBLIC_SESSION);
  EXPECT_EQ(m.state(seal), CKS_RW_PUBLIC_SESSION);
  EXPECT_TRUE(m.mgr.getSlot(3)->sessionId.empty());
  EXPECT_EQ(m.mgr.logout(12345), CKR_SESSION_HANDLE_INVALID);
}

}  // namespace
