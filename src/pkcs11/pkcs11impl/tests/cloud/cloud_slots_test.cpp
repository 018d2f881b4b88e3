// Cloud slots: numbering after the card slots, labels, dropped slots, state
// carried by device id, dynamic mode, slot, token and mechanism information,
// and the decoded certificate checked against openssl.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "src/pkcs11/pkcs11impl/tests/cloud/cloud_fixture.h"

using cloudtest::Certs;
using cloudtest::Manager;
using cloudtest::readAttr;
using novaricloud::CPkcs11ColudManager;

namespace {

// The order of the three sections fixes the slot ids the tests use: remote signing for dev-a in
// slot 2, dev-b with an EC certificate in slot 3, and the seal in slot 4. firstCrt goes into the
// configuration text as it is, so a caller can also pass text that is no certificate.
std::string threeTokens(const std::string& firstCrt)
{
  const Certs& c = Certs::get();
  return cloudtest::commonSection() + cloudtest::signToken("dev-a", firstCrt, "Named") +
         cloudtest::signToken("dev-b", c.ecPem) + cloudtest::sealToken("seal-a", c.rsaB64, "00");
}

// PKCS#11 text fields have a fixed width and no terminating zero, so the length must come from the
// caller; reading up to a zero would run into the next field.
std::string text(const CK_UTF8CHAR* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// Builds the blank-padded form of such a field: pad("tolvo", 16) adds 11 blanks. s must not be
// longer than n, or the unsigned subtraction wraps and the string constructor throws.
std::string pad(const std::string& s, size_t n) { return s + std::string(n - s.size(), ' '); }

// Three tokens after a first cloud id of 2 give the ids 2 to 4. A configured name becomes the
// label; the unnamed signing token and the seal get generated ones.
TEST(CloudSlots, NumberingAndLabels)
{
  Manager m(threeTokens(Certs::get().rsaB64));
  EXPECT_EQ(m.mgr.getSlotCount(), 3u);
  EXPECT_EQ(m.mgr.firstCloudSlotId(), 2u);
  struct Row {
    CK_SLOT_ID id;
    const char* label;
    const char* reader;
  } rows[] = {{2, "Named", "tolvo"}, {3, "KARVEN1", "tolvo"}, {4, "KARVEN", "vardo"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    CK_TOKEN_INFO ti;
    ASSERT_EQ(m.mgr.getTokenInfo(r.id, &ti), CKR_OK);
    EXPECT_EQ(text(ti.label, 32), pad(r.label, 32));
    EXPECT_EQ(text(ti.model, 16), pad(r.reader, 16));
    EXPECT_EQ(text(ti.manufacturerID, 32), pad("NOVARI", 32));
    // Cloud tokens report no serial number, so the field is all blanks rather than zero octets.
    EXPECT_EQ(text(ti.serialNumber, 16), std::string(16, ' '));
    EXPECT_EQ(ti.flags, 0x40DUL);
    EXPECT_EQ(ti.ulMaxSessionCount, 4u);
    EXPECT_EQ(ti.ulMaxPinLen, 40u);
    CK_SLOT_INFO si;
    ASSERT_EQ(m.mgr.getSlotInfo(r.id, &si), CKR_OK);
    EXPECT_EQ(text(si.slotDescription, 64), pad(r.reader, 64));
    EXPECT_EQ(si.flags, 7u);
    EXPECT_EQ(si.hardwareVersion.major, 1);
    EXPECT_EQ(si.hardwareVersion.minor, 1);
  }
  CK_SLOT_INFO si;
  // Id 5 lies just past the last cloud slot and id 1 just before the first; both ends of the range
  // are refused.
  EXPECT_EQ(m.mgr.getSlotInfo(5, &si), CKR_SLOT_ID_INVALID);
  CK_TOKEN_INFO ti;
  EXPECT_EQ(m.mgr.getTokenInfo(1, &ti), CKR_SLOT_ID_INVALID);
}

// A token whose certificate cannot be read still uses up its id. getSlotCount goes on counting
// three configured tokens while slots holds two, starting at id 3, so the ids of the healthy
// tokens do not shift. Code that loops over ids must therefore expect gaps.
TEST(CloudSlots, UnreadableCertificatesDropTheirSlotOnly)
{
  // In the last entry the doubled backslash puts a backslash and an n into the configuration text,
  // not a real line break, which keeps the value on one line.
  const char* const bad[] = {"not base64!", "QUJD", Certs::get().dsaB64.c_str(),
                             "-----BEGIN CERTIFICATE-----\\nQUJD\\n-----END CERTIFICATE-----\\n"};
  for (const char* crt : bad) {
    SCOPED_TRACE(crt);
    Manager m(threeTokens(crt));
    EXPECT_EQ(m.mgr.getSlotCount(), 3u);
    CK_SLOT_INFO si;
    EXPECT_EQ(m.mgr.getSlotInfo(2, &si), CKR_SLOT_ID_INVALID);
    EXPECT_EQ(m.mgr.getSlotInfo(3, &si), CKR_OK);
    EXPECT_EQ(m.mgr.getSlotInfo(4, &si), CKR_OK);
    ASSERT_EQ(m.mgr.slots.size(), 2u);
    EXPECT_EQ(m.mgr.slots.front().slotId, 3u);
  }
}

TEST(CloudSlots, LongTokenNameIsCut)
{
  // The label field holds 32 octets, so the last 8 of these 40 characters are lost and no
  // terminator is stored.
  const std::string name(40, 'n');
  Manager m(cloudtest::commonSection() + cloudtest::signToken("d", Certs::get().rsaB64, name));
  CK_TOKEN_INFO ti;
  ASSERT_EQ(m.mgr.getTokenInfo(2, &ti), CKR_OK);
  EXPECT_EQ(text(ti.label, 32), std::string(32, 'n'));
}

TEST(CloudSlots, ServiceStateFollowsTheDeviceIdAcrossRebuilds)
{
  Manager m(threeTokens(Certs::get().rsaB64));
  auto slot = m.mgr.getSlot(3);
  // getSlot answers an unknown id with the end iterator, which must not be dereferenced; hence a
  // fatal assertion before the fields are set.
  ASSERT_NE(slot, m.mgr.slots.end());
  slot->sessionId = "session-b";
  slot->sessionPin = "1234";
  slot->maxInactivity = 60;
  slot->inactivityExpiry = 1000;
  slot->validTo = 2000;
  // A card reader appeared: every cloud id grows by one.
  ASSERT_TRUE(m.relist(3));
  // The slot is looked up again instead of reusing the earlier iterator, because the rebuild
  // renews the list. dev-b had id 3 and now has id 4.
  auto moved = m.mgr.getSlot(4);
  ASSERT_NE(moved, m.mgr.slots.end());
  EXPECT_EQ(moved->devId, "dev-b");
  EXPECT_EQ(moved->sessionId, "session-b");
  EXPECT_EQ(moved->sessionPin, "1234");
  EXPECT_EQ(moved->maxInactivity, 60);
  EXPECT_EQ(moved->inactivityExpiry, 1000);
  EXPECT_EQ(moved->validTo, 2000);
  // Id 3 now belongs to dev-a. If state were carried by slot id, dev-a would take over dev-b's
  // service session and PIN here.
  EXPECT_TRUE(m.mgr.getSlot(3)->sessionId.empty());
  EXPECT_TRUE(m.mgr.getSlot(5)->sessionId.empty());
}

TEST(CloudSlots, FailedReloadEmptiesTheSlotList)
{
  Manager m(threeTokens(Certs::get().rsaB64));
  // The session has to be opened while the slot still exists; the rest of the test is about what
  // this handle can do once the slot is gone.
  const CK_SESSION_HANDLE h = m.open(3);
  // The section header lacks its closing bracket, so the whole file fails to load and not just one
  // token.
  suitetest::writeFile(m.path, "[broken\n");
  EXPECT_FALSE(m.relist());
  EXPECT_FALSE(m.mgr.isLoaded());
  EXPECT_TRUE(m.mgr.slots.empty());
  // The record stays but reaches no slot.
  EXPECT_EQ(m.mgr.login(h, CKU_USER, nullptr, 0), CKR_SESSION_HANDLE_INVALID);
  std::vector<CK_OBJECT_HANDLE> found;
  // Login, search and logout each answer as they would for an unknown handle, since they need the
  // slot behind the session and not only its record.
  EXPECT_EQ(m.mgr.findObjectsInit(h, nullptr, 0, found), CKR_SESSION_HANDLE_INVALID);
  EXPECT_EQ(m.mgr.logout(h), CKR_SESSION_HANDLE_INVALID);
}

// In dynamic mode the tokens listed in the file are ignored: the count is 0 despite the "listed"
// section. The one slot comes from SetTolvoParams, which takes a device id and a DER certificate.
TEST(CloudSlots, DynamicMode)
{
  const Certs& c = Certs::get();
  Manager m(cloudtest::commonSection("ONLY_DYNAMIC_DEV_ID = 1\n") + cloudtest::signToken("listed", c.rsaB64));
  EXPECT_EQ(m.mgr.getSlotCount(), 0u);
  EXPECT_TRUE(m.mgr.slots.empty());

  const std::string dev = "dynamic-1";
  ASSERT_EQ(m.mgr.SetTolvoParams(dev.data(), dev.size(), c.ecDer.data(), c.ecDer.size()), CKR_OK);
  // The count includes the new token right after the call; its id and contents are checked once
  // relist(2) has placed it behind two card slots.
  EXPECT_EQ(m.mgr.getSlotCount(), 1u);
  ASSERT_TRUE(m.relist(2));
  ASSERT_EQ(m.mgr.slots.size(), 1u);
  EXPECT_EQ(m.mgr.slots.front().slotId, 2u);
  EXPECT_EQ(m.mgr.slots.front().label, "KARVEN");
  EXPECT_EQ(m.mgr.slots.front().devId, dev);
  EXPECT_EQ(m.mgr.slots.front().certInfo.value, c.ecDer);

  // A new dynamic token refreshes the one slot at once.
  const std::string dev2 = "dynamic-2";
  // The slot exists by now, so this call has to replace its certificate and key type (EC before,
  // RSA now) without a relist in between.
  ASSERT_EQ(m.mgr.SetTolvoParams(dev2.data(), dev2.size(), c.rsaDer.data(), c.rsaDer.size()), CKR_OK);
  ASSERT_EQ(m.mgr.slots.size(), 1u);
  EXPECT_EQ(m.mgr.slots.front().certInfo.value, c.rsaDer);
  EXPECT_EQ(m.mgr.slots.front().certInfo.keyType, CKK_RSA);

  const unsigned char junk[] = {0x30, 0x03, 0x02, 0x01};
  // A certificate that cannot be decoded is refused, and the slot set up before stays.
  EXPECT_EQ(m.mgr.SetTolvoParams(dev2.data(), dev2.size(), junk, sizeof junk), CKR_ARGUMENTS_BAD);
  EXPECT_EQ(m.mgr.slots.size(), 1u);

  // No certificate: every cloud slot and the token go, and the slot's
  // sessions with them (PKCS#11: a token that leaves closes its sessions).
  const CK_SESSION_HANDLE ro = m.open(2);
  const CK_SESSION_HANDLE rw = m.open(2, true);
  EXPECT_EQ(m.mgr.sessions.size(), 2u);
  EXPECT_EQ(m.mgr.SetTolvoParams(dev2.data(), dev2.size(), nullptr, 0), CKR_OK);
  EXPECT_TRUE(m.mgr.slots.empty());
  EXPECT_EQ(m.mgr.getSlotCount(), 0u);
  EXPECT_EQ(m.mgr.sessions.count(ro), 0u);
  EXPECT_EQ(m.mgr.sessions.count(rw), 0u);
  EXPECT_EQ(m.mgr.sessionCount, 0u);
  EXPECT_EQ(m.mgr.rwSessionCount, 0u);
}

// Outside dynamic mode the call reports success but changes nothing: the configured slot survives
// a call that would remove the token in dynamic mode. A caller cannot tell the two cases apart by
// the return value.
TEST(CloudSlots, SetTolvoParamsIsOffOutsideDynamicMode)
{
  const Certs& c = Certs::get();
  Manager m(cloudtest::commonSection() + cloudtest::signToken("listed", c.rsaB64));
  const std::string dev = "x";
  EXPECT_EQ(m.mgr.SetTolvoParams(dev.data(), dev.size(), nullptr, 0), CKR_OK);
  EXPECT_EQ(m.mgr.slots.size(), 1u);
  EXPECT_FALSE(m.mgr.dynamicToken);
}

TEST(CloudSlots, TokenTimeAndSessionCounts)
{
  Manager m(threeTokens(Certs::get().rsaB64));
  auto slot = m.mgr.getSlot(2);
  // The expiry time of the service session: 2030-01-02 03:04:05 UTC.
  slot->inactivityExpiry = 1893553445;
  slot->maxInactivity = 30;
  slot->sessionId = "s";
  CK_TOKEN_INFO ti;
  ASSERT_EQ(m.mgr.getTokenInfo(2, &ti), CKR_OK);
  // The field has 16 characters: 14 for date and time, then "00".
  EXPECT_EQ(text(ti.utcTime, 16), "2030010203040500");
  // A slot without service state reports a maximum of 4 sessions; this one reports 0. The session
  // count of 1 comes from the service state as well, for the test has opened no session.
  EXPECT_EQ(ti.ulMaxSessionCount, 0u);
  EXPECT_EQ(ti.ulSessionCount, 1u);

  // Without an expiry: the current time.
  const time_t before = time(nullptr);
  ASSERT_EQ(m.mgr.getTokenInfo(3, &ti), CKR_OK);
  const time_t after = time(nullptr);
  // strptime sets only the fields it parses, so the rest must start at zero.
  struct tm t {};
  ASSERT_NE(strptime(text(ti.utcTime, 14).c_str(), "%Y%m%d%H%M%S", &t), nullptr);
  // The token time is UTC; mktime would read it as local time and shift it by the zone offset.
  const time_t shown = timegm(&t);
  EXPECT_GE(shown, before);
  EXPECT_LE(shown, after);
  EXPECT_EQ(text(ti.utcTime + 14, 2), "00");
  EXPECT_EQ(ti.ulSessionCount, 0u);
}

// The mechanism list follows the key type of the slot's certificate: the RSA slot 2 offers
// CKM_RSA_PKCS, the EC slot 3 offers none.
TEST(CloudSlots, Mechanisms)
{
  Manager m(threeTokens(Certs::get().rsaB64));
  CK_ULONG n = 0;
  EXPECT_EQ(m.mgr.GetMechanismList(2, nullptr, &n), CKR_OK);
  EXPECT_EQ(n, 1u);
  CK_MECHANISM_TYPE list[2] = {99, 99};
  n = 0;
  // With too little room the call still sets n to the number needed and leaves the buffer alone,
  // which is why list[0] keeps its 99.
  EXPECT_EQ(m.mgr.GetMechanismList(2, list, &n), CKR_BUFFER_TOO_SMALL);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(list[0], 99u);
  n = 2;
  EXPECT_EQ(m.mgr.GetMechanismList(2, list, &n), CKR_OK);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(list[0], CKM_RSA_PKCS);
  // A count too high on purpose: the call must overwrite it with 0 and not leave it standing for a
  // slot without mechanisms.
  n = 5;
  EXPECT_EQ(m.mgr.GetMechanismList(3, list, &n), CKR_OK);  // EC
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(m.mgr.GetMechanismList(9, list, &n), CKR_SLOT_ID_INVALID);
  EXPECT_EQ(m.mgr.GetMechanismList(~0UL, list, &n), CKR_SLOT_ID_INVALID);

  CK_MECHANISM_INFO mi{};
  // No slot id is passed, so this answer cannot differ between cloud slots. CKM_ECDSA fails here,
  // in line with the empty list of the EC slot.
  ASSERT_EQ(m.mgr.GetMechanismInfo(CKM_RSA_PKCS, &mi), CKR_OK);
  EXPECT_EQ(mi.ulMinKeySize, 1024u);
  EXPECT_EQ(mi.ulMaxKeySize, 4096u);
  EXPECT_EQ(mi.flags, 0x801u);
  EXPECT_EQ(m.mgr.GetMechanismInfo(CKM_ECDSA, &mi), CKR_GENERAL_ERROR);
}

TEST(CloudSlots, CertificateAndKeyAttributesMatchOpenssl)
{
  const Certs& c = Certs::get();
  Manager m(threeTokens(c.rsaB64));
  const CK_SESSION_HANDLE h = m.open(2);
  // The login must come before the search, since the private key is listed only after it. The
  // handles are then 1 for the certificate, 2 for the public key, 3 for the CA certificate and 4
  // for the private key.
  ASSERT_EQ(m.login(h, ""), CKR_OK);
  const std::vector<CK_OBJECT_HANDLE> all = m.find(h);
  ASSERT_EQ(all, (std::vector<CK_OBJECT_HANDLE>{1, 2, 3, 4}));  // no data object
  auto hex = [](const std::vector<unsigned char>& v) {
    static const char d[] = "0123456789ABCDEF";
    std::string s;
    // The braces matter: they build a string of two characters, while parentheses would take the
    // first as a repeat count. Octet 0x0A becomes "0A", upper case like openssl's output.
    for (unsigned char b : v) s += std::string{d[b >> 4], d[b & 15]};
    return s;
  };
  // Runs in the directory that holds rsa.der. Trailing line breaks are removed so that results can
  // be compared exactly; a failing command marks the test as failed but still returns its output.
  auto tool = [&](const std::string& cmd) {
    std::string out;
    EXPECT_TRUE(suitetest::run(c.dir, cmd, out)) << out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  };
  EXPECT_EQ(readAttr(m.mgr, h, 1, CKA_VALUE), c.rsaDer);
  EXPECT_EQ(readAttr(m.mgr, h, 3, CKA_VALUE), c.caDer);
  EXPECT_EQ(readAttr(m.mgr, h, 3, CKA_LABEL), (std::vector<unsigned char>{'c', 'a'}));
  // The key identifier: the subject key identifier openssl computed by the
  // same rule.
  const std::string ski = tool("openssl x509 -inform DER -in rsa.der -noout -ext subjectKeyIdentifier | tail -1 | "
                               "tr -d ' :'");
  EXPECT_EQ(hex(readAttr(m.mgr, h, 1, CKA_ID)), ski);
  EXPECT_EQ(hex(readAttr(m.mgr, h, 4, CKA_ID)), ski);
  // openssl prints the modulus without a leading zero octet, so equality also shows that the
  // attribute leaves out the sign octet of the DER integer.
  EXPECT_EQ("Modulus=" + hex(readAttr(m.mgr, h, 2, CKA_MODULUS)),
            tool("openssl x509 -inform DER -in rsa.der -noout -modulus"));
  EXPECT_EQ(hex(readAttr(m.mgr, h, 2, CKA_PUBLIC_EXPONENT)), "010001");
  const std::string serial = tool("openssl x509 -inform DER -in rsa.der -noout -serial | cut -d= -f2");
  const std::vector<unsigned char> der = readAttr(m.mgr, h, 1, CKA_SERIAL_NUMBER);
  ASSERT_GE(der.size(), 2u);
  EXPECT_EQ(der[0], 0x02);
  // The serial number is a whole DER integer; skipping two octets drops the tag and the length.
  const std::string body = hex(std::vector<unsigned char>(der.begin() + 2, der.end()));
  // Only the tail is compared: when the first octet is 0x80 or more, DER puts 00 before it, which
  // openssl does not print. A serial 8F12 would have the body 008F12.
  EXPECT_EQ(body.substr(body.size() - serial.size()), serial);
  // Label of the certificate: SHA-1 of the device id in blank-separated pairs.
  std::string label = tool("printf dev-a | openssl sha1 -r | cut -c1-40 | tr a-f A-F | sed 's/../& /g;s/ $//'");
  const std::vector<unsigned char> got = readAttr(m.mgr, h, 1, CKA_LABEL);
  // Twenty digest octets make 40 digits and 19 blanks, 59 characters in all. printf adds no line
  // break, so only the five characters of the id are hashed.
  EXPECT_EQ(std::string(got.begin(), got.end()), label);
  // The keys are labelled with the device id itself.
  const std::vector<unsigned char> keyLabel = readAttr(m.mgr, h, 4, CKA_LABEL);
  EXPECT_EQ(std::string(keyLabel.begin(), keyLabel.end()), "dev-a");
  // Subject and issuer of the self-signed certificate are one name, inside the DER.
  const std::vector<unsigned char> subject = readAttr(m.mgr, h, 1, CKA_SUBJECT);
  EXPECT_EQ(subject, readAttr(m.mgr, h, 1, CKA_ISSUER));
  EXPECT_NE(std::search(c.rsaDer.begin(), c.rsaDer.end(), subject.begin(), subject.end()), c.rsaDer.end());
  EXPECT_EQ(readAttr(m.mgr, h, 1, CKA_KARVEN_CLOUD_OBJECT), (std::vector<unsigned char>{1}));
  EXPECT_EQ(readAttr(m.mgr, h, 4, CKA_SIGN), (std::vector<unsigned char>{1}));
  EXPECT_EQ(readAttr(m.mgr, h, 4, CKA_PRIVATE), (std::vector<unsigned char>{1}));
}

TEST(CloudSlots, EcTokenKeysCanSignButHaveNoModulus)
{
  Manager m(threeTokens(Certs::get().rsaB64));
  const CK_SESSION_HANDLE h = m.open(3);
  ASSERT_EQ(m.login(h, ""), CKR_OK);
  ASSERT_EQ(m.find(h).size(), 4u);
  // The private key (4): what the module front checks before a signature,
  // and the id that ties it to the certificate.
  CK_OBJECT_CLASS cls = 0;
  // The starting values differ from the expected ones (0 is CKO_DATA as a class and CKK_RSA as a
  // key type), so a call that wrote nothing would be noticed.
  CK_BBOOL sign = 0;
  CK_KEY_TYPE kt = 0;
  unsigned char buf[4] = {7, 7, 7, 7};
  CK_ATTRIBUTE t[] = {{CKA_CLASS, &cls, sizeof cls}, {CKA_SIGN, &sign, 1}, {CKA_KEY_TYPE, &kt, sizeof kt},
                      {CKA_MODULUS, buf, sizeof buf}};
  // The modulus an EC key lacks answers for itself, the others beside it.
  EXPECT_EQ(m.mgr.getAttributeValue_unlocked(h, 4, t, 4), CKR_ATTRIBUTE_TYPE_INVALID);
  EXPECT_EQ(cls, CKO_PRIVATE_KEY);
  EXPECT_EQ(sign, 1);
  EXPECT_EQ(kt, CKK_EC);
  // The return code alone does not say which attribute failed; the caller finds it by this length.
  // The sevens in buf show that nothing was copied.
  EXPECT_EQ(t[3].ulValueLen, CK_UNAVAILABLE_INFORMATION);
  EXPECT_EQ(buf[0], 7);
  // The shared id is how an application finds the private key that belongs to a certificate.
  EXPECT_EQ(readAttr(m.mgr, h, 4, CKA_ID), readAttr(m.mgr, h, 1, CKA_ID));
  EXPECT_EQ(readAttr(m.mgr, h, 4, CKA_ID).size(), 20u);
}

// The manager has no configuration loaded, so these token attributes are answered without any
// cloud slot.
TEST(CloudSlots, TokenDataAttribute)
{
  CPkcs11ColudManager mgr;
  CK_BYTE b = 7;
  CK_ULONG len = 0;
  EXPECT_EQ(mgr.getTokenAttribute(1, CKA_KARVEN_NOVARI_TOKEN, &b, &len), CKR_OK);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(len, 1u);
  EXPECT_EQ(mgr.getTokenAttribute(1, CKA_KARVEN_SECURE_MESSAGING_AVAILABLE, &b, &len), CKR_OK);
  EXPECT_EQ(b, 0);
  // Reset so that the 1 expected below must come from the call with the null buffer, which asks
  // for the length only.
  len = 0;
  EXPECT_EQ(mgr.getTokenAttribute(1, CKA_KARVEN_NOVARI_TOKEN, nullptr, &len), CKR_OK);
  EXPECT_EQ(len, 1u);
}

TEST(CloudSlots, SessionIdMasking)
{
  struct Case {
    const char* id;
    // Up to three characters are shown unchanged. From four on, two are kept at each end with two
    // asterisks between them, whatever the length: "abcdefgh" loses "cdef".
    const char* shown;
  } cases[] = {{"", ""}, {"abc", "abc"}, {"abcd", "ab**cd"}, {"abcdefgh", "ab**gh"}};
  for (const Case& c : cases) EXPECT_EQ(novaricloud::getSessionIDRepresentation(c.id, 2), c.shown);
  // A number is masked by its decimal digits, so 1234567 loses 345.
  EXPECT_EQ(novaricloud::getSessionIDRepresentation(1234567LL, 2), "12**67");
}

// Address and port are both required, and the port must fit into 16 bits, so 70000 is refused. A
// user name without a password is no error, but then neither is stored.
TEST(CloudSlots, SetRemoteProxy)
{
  struct Case {
    const char* name;
    const char* url;
    CK_ULONG port;
    const char* user;
    const char* password;
    CK_RV rv;
    const char* host, *wantUser, *wantPassword;
    int wantPort;
  } cases[] = {
    {"Full", "proxy.local", 8080, "u", "p", CKR_OK, "proxy.local", "u", "p", 8080},
    {"UserWithoutPassword", "proxy.local", 3128, "u", nullptr, CKR_OK, "proxy.local", "", "", 3128},
    {"PortZero", "proxy.local", 0, "u", "p", CKR_ATTRIBUTE_VALUE_INVALID, "", "", "", 0},
    {"NoAddress", nullptr, 8080, "u", "p", CKR_ATTRIBUTE_VALUE_INVALID, "", "", "", 0},
    {"PortBeyondRange", "proxy.local", 70000, nullptr, nullptr, CKR_ATTRIBUTE_VALUE_INVALID, "", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPkcs11ColudManager mgr;
    // A proxy set before: a refused call leaves none.
    ASSERT_EQ(mgr.SetRemoteProxy("old", 3, 1, "x", 1, "y", 1), CKR_OK);
    // strlen must not be given a null pointer, so an absent text is passed with length 0.
    EXPECT_EQ(mgr.SetRemoteProxy(c.url, c.url ? std::strlen(c.url) : 0, c.port, c.user,
                                 c.user ? std::strlen(c.user) : 0, c.password, c.password ? std::strlen(c.password) : 0),
              c.rv);
    EXPECT_EQ(mgr.proxy.host, c.host);
    EXPECT_EQ(mgr.proxy.port, c.wantPort);
    EXPECT_EQ(mgr.proxy.user, c.wantUser);
    EXPECT_EQ(mgr.proxy.password, c.wantPassword);
  }
}

}  // namespace
