// The module front with cloud slots: numbering after the card slots, the
// calls routed to the cloud manager, the front's own checks around login and
// signing, and the cloud vendor calls.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "src/pkcs11/pkcs11impl/front/app.h"
#include "src/pkcs11/pkcs11impl/tests/cloud/cloud_fixture.h"
#include "src/pkcs11/pkcs11impl/tests/cloud/soapdoubles/cloud_double_launcher.h"
#include "src/pkcs11/pkcs11impl/tests/front/scripted_slots.h"

using cloudtest::Certs;

namespace {

class CloudFront : public ::testing::Test {
protected:
  void SetUp() override
  {
    script() = SlotScript();  // two card slots
    app.reset(new CPkcs11App(&makeScriptedManager));
    ASSERT_EQ(app->Initialize(nullptr), CKR_OK);
    const Certs& c = Certs::get();
    suitetest::writeFile(path, cloudtest::commonSection() + cloudtest::signToken("dev-rsa", c.rsaB64, "RSA") +
                                 cloudtest::signToken("dev-ec", c.ecPem, "EC"));
    app->SetCloudConfigurationPath(path.c_str());
  }
  void TearDown() override { app->Finalize(nullptr); }
  std::vector<CK_SLOT_ID> list()
  {
    CK_ULONG n = 0;
    EXPECT_EQ(app->GetSlotList(CK_FALSE, nullptr, &n), CKR_OK);
    std::vector<CK_SLOT_ID> ids(n);
    EXPECT_EQ(app->GetSlotList(CK_FALSE, ids.data(), &n), CKR_OK);
    ids.resize(n);
    return ids;
  }
  CK_SESSION_HANDLE open(CK_SLOT_ID slot)
  {
    CK_SESSION_HANDLE h = 0;
    EXPECT_EQ(app->OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &h), CKR_OK);
    return h;
  }
  // The private key of the session's slot, after a login.
  CK_OBJECT_HANDLE privateKey(CK_SESSION_HANDLE h)
  {
    CK_OBJECT_CLASS cls = CKO_PRIVATE_KEY;
    CK_ATTRIBUTE t{CKA_CLASS, &cls, sizeof cls};
    EXPECT_EQ(app->FindObjectsInit(h, &t, 1), CKR_OK);
    CK_OBJECT_HANDLE o = 0;
    CK_ULONG n = 0;
    EXPECT_EQ(app->FindObjects(h, &o, 1, &n), CKR_OK);
    EXPECT_EQ(app->FindObjectsFinal(h), CKR_OK);
    EXPECT_EQ(n, 1u);
    return o;
  }

  suitetest::ScratchDir dir;
  std::string path = dir.file("cloud.ini");
  std::unique_ptr<CPkcs11App> app;
};

TEST_F(CloudFront, CloudSlotsFollowTheCardSlots)
{
  EXPECT_EQ(list(), (std::vector<CK_SLOT_ID>{0, 1, 2, 3}));
  CK_TOKEN_INFO ti;
  ASSERT_EQ(app->GetTokenInfo(2, &ti), CKR_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ti.label), 3), "RSA");
  CK_ULONG n = 0;
  EXPECT_EQ(app->GetMechanismList(2, nullptr, &n), CKR_OK);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(app->GetMechanismList(7, nullptr, &n), CKR_SLOT_ID_INVALID);
  // A configuration that no longer loads: no cloud slot is listed or reached.
  suitetest::writeFile(path, "[x\n");
  EXPECT_EQ(list(), (std::vector<CK_SLOT_ID>{0, 1}));
  CK_SLOT_INFO si;
  EXPECT_EQ(app->GetSlotInfo(2, &si), CKR_SLOT_ID_INVALID);
}

TEST_F(CloudFront, LoginAndSignThroughTheFront)
{
  list();
  const CK_SESSION_HANDLE rsa = open(2);
  const CK_SESSION_HANDLE ec = open(3);
  EXPECT_EQ(app->Login(rsa, CKU_SO, nullptr, 0), CKR_USER_TYPE_INVALID);
  EXPECT_EQ(app->Login(rsa, 7, nullptr, 0), CKR_USER_TYPE_INVALID);
  // Without signing rights: no service is asked.
  ASSERT_EQ(app->Login(rsa, CKU_USER, nullptr, 0), CKR_OK);
  ASSERT_EQ(app->Login(ec, CKU_USER, nullptr, 0), CKR_OK);
  CK_SESSION_INFO info;
  ASSERT_EQ(app->GetSessionInfo(rsa, &info), CKR_OK);
  EXPECT_EQ(info.state, CKS_RO_USER_FUNCTIONS);

  struct Case {
    CK_SESSION_HANDLE session;
    CK_MECHANISM_TYPE mechanism;
    CK_RV rv;
  } cases[] = {
    {rsa, CKM_RSA_PKCS, CKR_OK},
    {rsa, CKM_SHA256_RSA_PKCS, CKR_MECHANISM_INVALID},
    {rsa, CKM_ECDSA, CKR_MECHANISM_INVALID},
    {ec, CKM_ECDSA, CKR_OK},
    {ec, CKM_RSA_PKCS, CKR_MECHANISM_INVALID},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mechanism);
    const CK_OBJECT_HANDLE key = privateKey(c.session);
    CK_MECHANISM m{c.mechanism, nullptr, 0};
    ASSERT_EQ(app->SignInit(c.session, &m, key), c.rv);
    if (c.rv != CKR_OK) continue;
    EXPECT_EQ(app->SignInit(c.session, &m, key), CKR_OPERATION_ACTIVE);
    // No service client here: the signature fails and the operation ends.
    unsigned char data[20] = {}, sig[512];
    CK_ULONG len = sizeof sig;
    EXPECT_EQ(app->Sign(c.session, data, sizeof data, sig, &len), CKR_GENERAL_ERROR);
    EXPECT_EQ(app->Sign(c.session, data, sizeof data, sig, &len), CKR_OPERATION_NOT_INITIALIZED);
  }
}

// The cloud manager keeps the login state of cloud sessions: a private
// object there also needs a user first.
TEST_F(CloudFront, PrivateObjectsOnACloudSlotNeedALogin)
{
  list();
  CK_SESSION_HANDLE h = 0;
  ASSERT_EQ(app->OpenSession(2, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &h), CKR_OK);
  CK_OBJECT_CLASS data = CKO_DATA;
  CK_BBOOL yes = CK_TRUE;
  CK_ATTRIBUTE priv[] = {{CKA_CLASS, &data, sizeof data}, {CKA_PRIVATE, &yes, 1}};
  CK_ULONG bits = 2048;
  CK_ATTRIBUTE token[] = {{CKA_TOKEN, &yes, 1}};
  CK_ATTRIBUTE pub[] = {{CKA_TOKEN, &yes, 1}, {CKA_MODULUS_BITS, &bits, sizeof bits}};
  CK_MECHANISM gen{CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
  CK_OBJECT_HANDLE o = 0, o2 = 0;
  EXPECT_EQ(app->CreateObject(h, priv, 2, &o), CKR_USER_NOT_LOGGED_IN);
  EXPECT_EQ(app->GenerateKeyPair(h, &gen, pub, 2, token, 1, &o, &o2), CKR_USER_NOT_LOGGED_IN);
  ASSERT_EQ(app->Login(h, CKU_USER, nullptr, 0), CKR_OK);
  // Logged in, the cloud slot's own answer: it makes no keys.
  EXPECT_EQ(app->GenerateKeyPair(h, &gen, pub, 2, token, 1, &o, &o2), CKR_GENERAL_ERROR);
}

TEST_F(CloudFront, VendorCalls)
{
  list();
  EXPECT_EQ(app->KARVEN_PKCS_CLOUD_SetRemoteProxy("proxy", 5, 0, nullptr, 0, nullptr, 0), CKR_ATTRIBUTE_VALUE_INVALID);
  EXPECT_EQ(app->KARVEN_PKCS_CLOUD_SetRemoteProxy("proxy", 5, 3128, "u", 1, "p", 1), CKR_OK);
  EXPECT_EQ(app->GetCloudManager().proxy.host, "proxy");
  EXPECT_EQ(app->KARVEN_PKCS_CLOUD_GetLastError(), 0);
  // Outside dynamic mode the dynamic token is ignored.
  EXPECT_EQ(app->KARVEN_PKCS_CLOUD_SetTolvoParams("d", 1, nullptr, 0), CKR_OK);
  EXPECT_EQ(list().size(), 4u);
  const CK_SESSION_HANDLE h = open(2);
  CK_BYTE b = 0;
  CK_ULONG len = 0;
  EXPECT_EQ(app->KARVEN_PKCS11_GetTokenData(h, CKA_KARVEN_NOVARI_TOKEN, &b, &len), CKR_OK);
  EXPECT_EQ(b, 1);
  app->Finalize(nullptr);
  EXPECT_EQ(app->KARVEN_PKCS_CLOUD_SetTolvoParams("d", 1, nullptr, 0), CKR_CRYPTOKI_NOT_INITIALIZED);
  EXPECT_EQ(app->KARVEN_PKCS_CLOUD_SetRemoteProxy("p", 1, 1, nullptr, 0, nullptr, 0), CKR_CRYPTOKI_NOT_INITIALIZED);
}

#ifdef CLOUD_SERVICE_DOUBLE
// C_Finalize ends the login at the remote-signing service too: the service
// session is closed, and after C_Initialize the slot's sessions are public
// until a new login opens a new service session.
TEST(CloudFrontFinalize, EndsTheServiceLoginAndTheNextInitializeAsksAgain)
{
  tlspeer::SessionPki& pki = tlspeer::sessionPki();
  ASSERT_TRUE(pki.ok);
  CloudServiceDouble service({"--polls", "1", "--count", "100"});
  ASSERT_NE(service.port, 0);
  std::string crt = suitetest::runCommand("openssl base64 -A -in '" + pki.file("srv-rsa.der") + "'");
  while (!crt.empty() && crt.back() == '\n') crt.pop_back();
  suitetest::ScratchDir dir;
  const std::string path = dir.file("cloud.ini");
  suitetest::writeFile(path, "[KarvenCloud]\nNO_NET = 1\n[tolvo]\nURL = \"" + service.url("sign") +
                                 "\"\nTLS_CERT = \"" + pki.file("root.pem") + "\"\n" +
                                 cloudtest::signToken("accept", crt, "Remote"));
  script() = SlotScript();
  CPkcs11App app(&makeScriptedManager);
  ASSERT_EQ(app.Initialize(nullptr), CKR_OK);
  app.SetCloudConfigurationPath(path.c_str());
  auto count = [&](const std::string& what) {
    int n = 0;
    for (const std::string& line : service.lines()) n += line.compare(0, what.size(), what) == 0;
    return n;
  };
  auto state = [&](CK_SESSION_HANDLE h) {
    CK_SESSION_INFO info{};
    EXPECT_EQ(app.GetSessionInfo(h, &info), CKR_OK);
    return info.state;
  };
  CK_ULONG n = 0;
  ASSERT_EQ(app.GetSlotList(CK_FALSE, nullptr, &n), CKR_OK);
  ASSERT_EQ(n, 3u);  // two card slots, then the cloud slot
  CK_SESSION_HANDLE first = 0, second = 0;
  ASSERT_EQ(app.OpenSession(2, CKF_SERIAL_SESSION, nullptr, nullptr, &first), CKR_OK);
  CK_UTF8CHAR pin[] = "1234";
  ASSERT_EQ(app.Login(first, CKU_USER, pin, 4), CKR_OK) << suitetest::readFile<std::string>(service.log);
  EXPECT_EQ(count("openSignSession"), 1);
  ASSERT_EQ(app.OpenSession(2, CKF_SERIAL_SESSION, nullptr, nullptr, &second), CKR_OK);
  EXPECT_EQ(state(second), CKS_RO_USER_FUNCTIONS) << "a login holds for every session of the slot";

  ASSERT_EQ(app.Finalize(nullptr), CKR_OK);
  EXPECT_EQ(count("closeSignSession"), 1) << suitetest::readFile<std::string>(service.log);
  ASSERT_EQ(app.Initialize(nullptr), CKR_OK);
  ASSERT_EQ(app.GetSlotList(CK_FALSE, nullptr, &n), CKR_OK);
  CK_SESSION_HANDLE fresh = 0;
  ASSERT_EQ(app.OpenSession(2, CKF_SERIAL_SESSION, nullptr, nullptr, &fresh), CKR_OK);
  EXPECT_EQ(state(fresh), CKS_RO_PUBLIC_SESSION);
  CK_SESSION_INFO info;
  EXPECT_EQ(app.GetSessionInfo(first, &info), CKR_SESSION_HANDLE_INVALID);
  EXPECT_EQ(app.GetSessionInfo(second, &info), CKR_SESSION_HANDLE_INVALID);
  // The private key shows again only after a login, which asks the service.
  CK_OBJECT_CLASS cls = CKO_PRIVATE_KEY;
  CK_ATTRIBUTE t{CKA_CLASS, &cls, sizeof cls};
  ASSERT_EQ(app.FindObjectsInit(fresh, &t, 1), CKR_OK);
  CK_OBJECT_HANDLE key = 0;
  ASSERT_EQ(app.FindObjects(fresh, &key, 1, &n), CKR_OK);
  EXPECT_EQ(n, 0u);
  ASSERT_EQ(app.FindObjectsFinal(fresh), CKR_OK);
  ASSERT_EQ(app.Login(fresh, CKU_USER, pin, 4), CKR_OK);
  EXPECT_EQ(count("openSignSession"), 2);
  EXPECT_EQ(app.Finalize(nullptr), CKR_OK);
}

// C_Sign on the remote-signing and the remote-seal slot, for an RSA and a
// P-256 key at the service double, by the PKCS#11 length convention as the
// card slot answers it: the length query and a buffer one octet short answer
// the signature's exact length (the modulus; r and s of the curve's order)
// without asking the service and keep the operation; the call with room
// signs once and ends the operation; openssl verifies the signature with the
// slot's certificate.
TEST(CloudFrontSign, LengthConventionOnBothServices)
{
  tlspeer::SessionPki& pki = tlspeer::sessionPki();
  ASSERT_TRUE(pki.ok);
  struct Case {
    const char* leaf;
    bool seal;
    CK_MECHANISM_TYPE mechanism;
    CK_ULONG length;
  } const cases[] = {
      {"srv-rsa", false, CKM_RSA_PKCS, 256},
      {"srv-ec", false, CKM_ECDSA, 64},
      {"srv-rsa", true, CKM_RSA_PKCS, 256},
      {"srv-ec", true, CKM_ECDSA, 64},
  };
  // SHA-256 of "abc", and its DigestInfo for the RSA key.
  const std::string hashHex = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.leaf) + (c.seal ? " at the seal service" : " at the signing service"));
    CloudServiceDouble service({"--polls", "1", "--count", "100", "--key", pki.file(std::string(c.leaf) + ".key")});
    ASSERT_NE(service.port, 0);
    std::string crt = suitetest::runCommand("openssl base64 -A -in '" + pki.file(std::string(c.leaf) + ".der") + "'");
    while (!crt.empty() && crt.back() == '\n') crt.pop_back();
    suitetest::ScratchDir dir;
    const std::string path = dir.file("cloud.ini");
    const std::string pin = c.seal ? "2468" : "1234";
    std::string conf = "[KarvenCloud]\nNO_NET = 1\n[" + std::string(c.seal ? "vardo" : "tolvo") + "]\nURL = \"" +
                       service.url(c.seal ? "seal" : "sign") + "\"\nTLS_CERT = \"" + pki.file("root.pem") + "\"\n";
    if (c.seal) {
      suitetest::writeFile(dir.file("NovariCloudShered"), "c2VhbC10b2tlbg==");
      chmod(dir.file("NovariCloudShered").c_str(), 0600);
      novaricloud::CPkcs11ColudManager enc;
      const std::string pwd = enc.getSealPasswordEncrypted(reinterpret_cast<const unsigned char*>(pin.data()),
                                                           pin.size(), "00112233445566778899AABBCCDDEEFF");
      conf += cloudtest::sealToken("key1", crt, pwd, dir.path());
    } else {
      conf += cloudtest::signToken("accept", crt, "Remote");
    }
    suitetest::writeFile(path, conf);
    const std::string signRequest = c.seal ? "CSSignDigest " : "signNoVerify ";
    auto signatures = [&] {
      int n = 0;
      for (const std::string& line : service.lines()) n += line.compare(0, signRequest.size(), signRequest) == 0;
      return n;
    };

    script() = SlotScript();
    CPkcs11App app(&makeScriptedManager);
    ASSERT_EQ(app.Initialize(nullptr), CKR_OK);
    app.SetCloudConfigurationPath(path.c_str());
    CK_ULONG n = 0;
    ASSERT_EQ(app.GetSlotList(CK_FALSE, nullptr, &n), CKR_OK);
    ASSERT_EQ(n, 3u);
    CK_SESSION_HANDLE h = 0;
    ASSERT_EQ(app.OpenSession(2, CKF_SERIAL_SESSION, nullptr, nullptr, &h), CKR_OK);
    ASSERT_EQ(app.Login(h, CKU_USER, reinterpret_cast<CK_UTF8CHAR*>(const_cast<char*>(pin.data())), pin.size()),
              CKR_OK)
      << suitetest::readFile<std::string>(service.log);
    CK_OBJECT_CLASS cls = CKO_PRIVATE_KEY;
    CK_ATTRIBUTE t{CKA_CLASS, &cls, sizeof cls};
    ASSERT_EQ(app.FindObjectsInit(h, &t, 1), CKR_OK);
    CK_OBJECT_HANDLE key = 0;
    ASSERT_EQ(app.FindObjects(h, &key, 1, &n), CKR_OK);
    ASSERT_EQ(app.FindObjectsFinal(h), CKR_OK);
    ASSERT_EQ(n, 1u);
    CK_MECHANISM m{c.mechanism, nullptr, 0};
    ASSERT_EQ(app.SignInit(h, &m, key), CKR_OK);

    const std::string inHex = (c.mechanism == CKM_RSA_PKCS ? "3031300d060960864801650304020105000420" : "") + hashHex;
    std::vector<unsigned char> data;
    for (size_t i = 0; i + 1 < inHex.size(); i += 2) data.push_back(std::stoi(inHex.substr(i, 2), nullptr, 16));

    CK_ULONG len = 0;
    EXPECT_EQ(app.Sign(h, data.data(), data.size(), nullptr, &len), CKR_OK);
    EXPECT_EQ(len, c.length);
    std::vector<unsigned char> sig(c.length + 16, 0);
    CK_ULONG shortLen = c.length - 1;
    EXPECT_EQ(app.Sign(h, data.data(), data.size(), sig.data(), &shortLen), CKR_BUFFER_TOO_SMALL);
    EXPECT_EQ(shortLen, c.length);
    EXPECT_EQ(signatures(), 0) << "the service signed for a call that could not take the signature";
    CK_ULONG room = sig.size();
    ASSERT_EQ(app.Sign(h, data.data(), data.size(), sig.data(), &room), CKR_OK)
      << suitetest::readFile<std::string>(service.log);
    EXPECT_EQ(room, c.length);
    EXPECT_EQ(signatures(), 1);
    CK_ULONG again = sig.size();
    EXPECT_EQ(app.Sign(h, data.data(), data.size(), sig.data(), &again), CKR_OPERATION_NOT_INITIALIZED);
    EXPECT_EQ(signatures(), 1);
    EXPECT_EQ(app.Finalize(nullptr), CKR_OK);

    // openssl's verdict with the certificate's key: PKCS#1 v1.5 over the
    // DigestInfo, ECDSA over the hash (r and s made DER by openssl).
    sig.resize(room);
    suitetest::writeFile(dir.file("data.bin"), suitetest::Bytes(data.begin(), data.end()));
    std::string script = "openssl x509 -inform DER -in '" + pki.file(std::string(c.leaf) + ".der") +
                         "' -pubkey -noout > pub.pem && ";
    if (c.mechanism == CKM_RSA_PKCS) {
      suitetest::writeFile(dir.file("sig.bin"), suitetest::Bytes(sig.begin(), sig.end()));
      script += "openssl pkeyutl -verify -pubin -inkey pub.pem -pkeyopt rsa_padding_mode:pkcs1 -in data.bin "
                "-sigfile sig.bin";
    } else {
      static const char hex[] = "0123456789ABCDEF";
      std::string r, s;
      for (CK_ULONG i = 0; i < room; ++i) {
        std::string& half = i < room / 2 ? r : s;
        half += hex[sig[i] >> 4];
        half += hex[sig[i] & 15];
      }
      suitetest::writeFile(dir.file("sig.cnf"),
                           "asn1=SEQUENCE:sig\n[sig]\nr=INTEGER:0x" + r + "\ns=INTEGER:0x" + s + "\n");
      script += "openssl asn1parse -genconf sig.cnf -out sig.der -noout && "
                "openssl pkeyutl -verify -pubin -inkey pub.pem -in data.bin -sigfile sig.der";
    }
    std::string out;
    EXPECT_TRUE(suitetest::run(dir, script, out)) << out;
    EXPECT_NE(out.find("Signature Verified Successfully"), std::string::npos) << out;
  }
}
#endif

}  // namespace
