// IAS-ECC security data objects on the card simulator: PUT DATA containers and
// their read-back, the PIN object with its block encrypted under the session's
// data-encryption key, security environments, policies and Diffie-Hellman
// parameters; and the log rule for class-0C commands at MAC-only level.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "cardsim_ias.h"
#include "sc_card_ias.h"
#include "scripted_ias.h"
#include "scripted_reader.h"

namespace {

using cardsim::IasCard;
using scripted::Bytes;
using scripted::hex;
using scripted::script;
using scripted::toHex;

// session() loads this key as the data-encryption key, and at level 3 as the message encryption
// key too. decrypt() uses it as well, so a value the driver encrypted can be opened and compared
// byte by byte.
const unsigned char kDek[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                                0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
const unsigned char kMacKey[16] = {0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47,
                                   0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F};
const unsigned char kZero[8] = {0};

class IasSdoCard : public scripted::IasSimFixture {
protected:
  // The base call goes straight to ReaderFixture::SetUp(), then the card is inserted. A test that
  // needs a session context calls session() itself, so the default is a card without one from this
  // fixture.
  void SetUp() override
  {
    ReaderFixture::SetUp();
    InsertIas();
  }
  // A session context, not active (commands stay plain), with or without a
  // data-encryption key (two-key triple DES, CBC, zero IV).
  void session(std::int32_t level, bool withDek)
  {
    // Setup() below works on the context made here, so the order is fixed. An ASSERT that fails in
    // this helper returns from the helper only; the calling test runs on.
    ASSERT_TRUE(card->CreateSMContext(SCSmCtx::mode_iso7816, static_cast<SCSmCtx::SMModeImpl>(0)));
    SCSmCtx* ctx = card->GetSMContext();
    // The two parameters steer separate keys. Message encryption is set only for level 3, while
    // the data-encryption key depends on withDek alone. So session(1, true) is a MAC-only channel
    // that can still encrypt a PIN or key value, and session(3, false) is the reverse.
    ASSERT_EQ(ctx->Setup(level, SC_MAC_ALGO_RETAIL, SC_BC_ALGO_DES, SC_PAD_ALGO_GUARDPAD, kMacKey, 16, kZero, 8,
                         kZero, 8, level == 3 ? SC_ENC_ALGO_CBC : SC_ENC_ALGO_NONE,
                         level == 3 ? SC_BC_ALGO_3DES112 : SC_BC_ALGO_NONE, SC_PAD_ALGO_GUARDPAD,
                         level == 3 ? kDek : nullptr, level == 3 ? 16 : 0, kZero, 8,
                         withDek ? SC_ENC_ALGO_CBC : SC_ENC_ALGO_NONE,
                         withDek ? SC_BC_ALGO_3DES112 : SC_BC_ALGO_NONE, SC_PAD_ALGO_NONE, withDek ? kDek : nullptr,
                         withDek ? 16 : 0, kZero, 8),
              SC_OK);
    // The driver can still read level and keys from the inactive context, but the commands reach
    // the simulator unwrapped, so their bodies can be compared directly.
    ctx->SetActive(false);
  }
  // Expects whole 8-byte blocks and returns them with the padding still in place, so that tests
  // can check the padding bytes too.
  static Bytes decrypt(const Bytes& in)
  {
    Bytes out(in.size() + 16);
    int n = 0, f = 0;
    EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(c, EVP_des_ede_cbc(), nullptr, kDek, kZero);
    // With padding left on, libcrypto would hold back the last block and check it for its own
    // padding scheme. Switched off, a PIN block such as 06 31 .. 36 80 comes out unchanged, and
    // the final call adds no bytes.
    EVP_CIPHER_CTX_set_padding(c, 0);
    EVP_DecryptUpdate(c, out.data(), &n, in.data(), static_cast<int>(in.size()));
    EVP_DecryptFinal_ex(c, out.data() + n, &f);
    EVP_CIPHER_CTX_free(c);
    out.resize(static_cast<size_t>(n + f));
    return out;
  }
};

TEST_F(IasSdoCard, PinObjectInClearOutsideState3)
{
  const unsigned char rules[4] = {0x8C, 0x02, 0x12, 0x34};
  // Reference 81 ends up in object BF8101: the local bit 80 is not part of the tag. The two
  // lengths of -1 make the driver measure the strings, giving 06 for the PIN and 08 for the label.
  ASSERT_EQ(card->PutDataSdoPin(0x81, 3, 3, 12, 4, rules, sizeof rules, "123456", -1, "User PIN", -1, 0, 0),
            SC_OK);
  // Two containers: control parameters, then usage parameters.
  ASSERT_EQ(sim->PutDataBodies().size(), 2u);
  // Lengths from the inside out: label 10 bytes, 9A and 9B 3 each and the rules 6 make 22 (16
  // hex). With the A0 header that is 24 (18), and with the three tag bytes and their length byte
  // 28 (1C).
  EXPECT_EQ(toHex(sim->PutDataBodies()[0]),
            "70 1C BF 81 01 18 A0 16 84 08 55 73 65 72 20 50 49 4E 9A 01 03 9B 01 03 A1 04 8C 02 12 34");
  // Maximum length 12 is stored as 0C under 80, minimum 4 under 81 and the PIN digits under 82.
  // These are 3 + 3 + 8 = 14 bytes (0E), and no session context exists, so the digits are plain.
  EXPECT_EQ(toHex(sim->PutDataBodies()[1]),
            "70 15 BF 81 01 11 7F 41 0E 80 01 0C 81 01 04 82 06 31 32 33 34 35 36");
  // Read back: both parts into one header.
  SCFileHeader_IAS h(0xBF8101);
  ASSERT_EQ(card->GetDataSdo(h, 0, false), SC_OK);
  unsigned int n = 0;
  const unsigned char* tries = h.GetSdoDocpDataObject(0x9A, &n);
  ASSERT_NE(tries, nullptr);
  EXPECT_EQ(toHex(tries, n), "03");
  const unsigned char* pin = h.GetSdoDoupDataObject(0x82, &n);
  ASSERT_NE(pin, nullptr);
  EXPECT_EQ(toHex(pin, n), "31 32 33 34 35 36");
}

TEST_F(IasSdoCard, PinBlockIsEncryptedInState3)
{
  // The data-encryption key must be in the context before the PIN is written. Level 1 shows that
  // the value is encrypted even though the messages would carry only a MAC.
  session(1, true);
  card->SetCardLifeCycleState(SCCard_IAS::STATE_SELECTABLE, 0xFFFF00FFu);
  ASSERT_EQ(card->PutDataSdoPin(0x01, 3, 3, 8, 4, nullptr, 0, "123456", -1, nullptr, 0, 0, 0), SC_OK);
  const std::map<unsigned int, Bytes> doup = sim->Components(0xBF8101, 0x7F41);
  ASSERT_EQ(doup.count(0x82), 1u);
  const Bytes& sent = doup.at(0x82);
  ASSERT_EQ(sent.size(), 8u);
  // One length byte, six digits and the marker 80 fill exactly one 8-byte block, so no zero bytes
  // follow the marker.
  EXPECT_EQ(toHex(decrypt(sent)), "06 31 32 33 34 35 36 80");
  EXPECT_EQ(card->PutDataSdoPin(0x01, 3, 3, 8, 4, nullptr, 0, std::string(127, '1').c_str(), -1, nullptr, 0, 0, 0),
            SC_E_BAD_PARAMS);
}

TEST_F(IasSdoCard, EncryptionWithoutADataKeyIsRefused)
{
  session(1, false);
  const unsigned char key[16] = {1};
  // The refusal must come before anything is sent; the check for an empty body list below proves
  // that no plain key reached the card.
  EXPECT_EQ(card->PutSdoComponent(0xBF8A01, 0xA2, 0x91, key, sizeof key, true), SC_E_BAD_USAGE);
  EXPECT_TRUE(sim->PutDataBodies().empty());
  // The identical call succeeds once the context holds a data-encryption key, so the missing key
  // alone caused the refusal.
  session(1, true);
  ASSERT_EQ(card->PutSdoComponent(0xBF8A01, 0xA2, 0x91, key, sizeof key, true), SC_OK);
  const std::map<unsigned int, Bytes> doup = sim->Components(0xBF8A01, 0xA2);
  ASSERT_EQ(doup.count(0x91), 1u);
  // The key fills two blocks and decrypts to exactly 16 bytes: unlike a PIN block, it gets neither
  // a length byte nor padding.
  EXPECT_EQ(toHex(decrypt(doup.at(0x91))), toHex(key, sizeof key));
}

// An environment SDO whose usage parameters hold the given A4 templates
// (each: key reference, usage qualifier), after the usual control parameters.
std::unique_ptr<SCFileHeader_IAS> environment(unsigned int tag,
                                              std::initializer_list<std::pair<unsigned char, unsigned char>> ats)
{
  Bytes doup;
  for (const auto& at : ats) {
    // Each template takes 11 bytes: the A4 header and 9 bytes holding 80, the reference in 83 and
    // the usage in 95.
    const Bytes t = {0xA4, 0x09, 0x80, 0x01, 0x00, 0x83, 0x01, at.first, 0x95, 0x01, at.second};
    doup.insert(doup.end(), t.begin(), t.end());
  }
  Bytes body = hex("A0 0B 80 02 00 01 A1 05 8C 03 85 12 34");
  body.push_back(0x7B);
  // A single length byte holds at most 127 in the short form, so up to 11 templates fit (121
  // bytes); a twelfth would need the long form. An empty list gives 7B 00.
  body.push_back(static_cast<unsigned char>(doup.size()));
  body.insert(body.end(), doup.begin(), doup.end());
  std::unique_ptr<SCFileHeader_IAS> h(new SCFileHeader_IAS(tag));
  // EXPECT rather than ASSERT, because a function that returns a value cannot use the fatal
  // macros. The tag goes in here, since the body starts at A0 and does not carry it.
  EXPECT_TRUE(h->SetHeaderType(tag));
  EXPECT_TRUE(h->SetHeaderData(body.data(), static_cast<unsigned int>(body.size())));
  return h;
}

TEST(IasPolicyLists, FilledFromEnvironmentHeader)
{
  // Environment 3: PINs 81 and 02, keys 11 (80) and 92 (C0); a template with
  // reference 0 and one with FF are not references; 40 is no listed usage.
  const auto se = environment(0xBFFB03, {{0x81, 0x08}, {0x00, 0x08}, {0x11, 0x80}, {0x02, 0x08},
                                         {0xFF, 0x08}, {0x92, 0xC0}, {0x33, 0x40}});
  // Local references have bit 80 set, so REF_LOCAL keeps 81 and 92 while REF_GLOBAL keeps 02 and
  // 11. The last case passes a value outside the three named types, which must act like REF_ALL.
  struct Case {
    SCCard_IAS::RefType type;
    bool pinResult;
    const char* pins;
    bool keyResult;
    const char* keys;
  } cases[] = {
      {SCCard_IAS::REF_ALL, true, "81 02 00 00", true, "11 92 00 00"},
      {SCCard_IAS::REF_LOCAL, true, "81 00 00 00", true, "92 00 00 00"},
      {SCCard_IAS::REF_GLOBAL, true, "02 00 00 00", true, "11 00 00 00"},
      {static_cast<SCCard_IAS::RefType>(7), true, "81 02 00 00", true, "11 92 00 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    unsigned char pins[56], keys[56];
    // The filler EE shows which bytes get written. It also proves that unused places are cleared:
    // an expected 81 02 00 00 can only appear if the function writes the two zeros itself.
    memset(pins, 0xEE, sizeof pins);
    memset(keys, 0xEE, sizeof keys);
    EXPECT_EQ(SCCard_IAS::SetSecurityPolicyPinListForSe(pins, *se, c.type), c.pinResult);
    EXPECT_EQ(SCCard_IAS::SetSecurityPolicyKeyListForSe(keys, *se, c.type), c.keyResult);
    // Only entry 3 (bytes 8..11) changes.
    EXPECT_EQ(toHex(pins + 8, 4), c.pins);
    EXPECT_EQ(toHex(keys + 8, 4), c.keys);
    // A list has 14 entries of 4 bytes, and environment n starts at (n - 1) * 4. For environment 3
    // the 8 bytes before and the 44 after must keep the filler.
    EXPECT_EQ(Bytes(pins, pins + 8), Bytes(8, 0xEE));
    EXPECT_EQ(Bytes(pins + 12, pins + 56), Bytes(44, 0xEE));
    EXPECT_EQ(Bytes(keys, keys + 8), Bytes(8, 0xEE));
    EXPECT_EQ(Bytes(keys + 12, keys + 56), Bytes(44, 0xEE));
  }
}

TEST(IasPolicyLists, EnvironmentHeaderEdges)
{
  // The environment written by the driver's own builder: one PIN, entry 14.
  SCFileHeaderList list;
  ASSERT_TRUE(SCFileHeader_IAS::AddPinToSecEnvList(list, 14, 0x85, 0x12, 0x34));
  __ListPosition* pos = list.GetHeadPosition();
  ASSERT_NE(pos, nullptr);
  // GetNext() yields the general header type, so the cast checks that the builder really made an
  // IAS header; it gives null otherwise.
  const SCFileHeader_IAS* built = dynamic_cast<const SCFileHeader_IAS*>(list.GetNext(pos));
  ASSERT_NE(built, nullptr);
  unsigned char buffer[56] = {};
  EXPECT_TRUE(SCCard_IAS::SetSecurityPolicyPinListForSe(buffer, *built, SCCard_IAS::REF_ALL));
  // Environment 14 starts at 13 * 4 = 52, so this is the last entry and ends exactly at byte 56.
  EXPECT_EQ(toHex(buffer + 52, 4), "85 00 00 00");
  // The builder added a PIN template only, so a search for keys finds nothing and reports false.
  EXPECT_FALSE(SCCard_IAS::SetSecurityPolicyKeyListForSe(buffer, *built, SCCard_IAS::REF_ALL));

  // Five PINs: the first four are kept, in order.
  const auto many = environment(0xBFFB01, {{1, 8}, {2, 8}, {3, 8}, {4, 8}, {5, 8}});
  memset(buffer, 0, sizeof buffer);
  EXPECT_TRUE(SCCard_IAS::SetSecurityPolicyPinListForSe(buffer, *many, SCCard_IAS::REF_ALL));
  // The fifth PIN must be dropped; the four zeros after the entry show that it did not spill into
  // environment 2.
  EXPECT_EQ(toHex(buffer, 8), "01 02 03 04 00 00 00 00");

  // Refused without touching the buffer: no environment tag, environment 0
  // or above 14, nothing of the wanted kind, no usage parameters at all.
  struct Case {
    // The unique_ptr member makes a case impossible to copy, so the loop below has to take the
    // cases by reference.
    const char* what;
    std::unique_ptr<SCFileHeader_IAS> se;
    SCCard_IAS::RefType type;
  } cases[] = {
      {"PIN object", environment(0xBF8101, {{1, 8}}), SCCard_IAS::REF_ALL},
      {"environment 0", environment(0xBFFB00, {{1, 8}}), SCCard_IAS::REF_ALL},
      {"environment 15", environment(0xBFFB0F, {{1, 8}}), SCCard_IAS::REF_ALL},
      {"above range", environment(0xBFFB80, {{1, 8}}), SCCard_IAS::REF_ALL},
      {"only local, none local", environment(0xBFFB02, {{1, 8}}), SCCard_IAS::REF_LOCAL},
      {"only global, none global", environment(0xBFFB02, {{0x81, 8}}), SCCard_IAS::REF_GLOBAL},
      {"no templates", environment(0xBFFB02, {}), SCCard_IAS::REF_ALL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unsigned char untouched[56];
    memset(untouched, 0xEE, sizeof untouched);
    EXPECT_FALSE(SCCard_IAS::SetSecurityPolicyPinListForSe(untouched, *c.se, c.type));
    EXPECT_EQ(Bytes(untouched, untouched + 56), Bytes(56, 0xEE));
  }
  // This header has a valid environment tag but no data at all, whereas the "no templates" case
  // above has an empty 7B.
  SCFileHeader_IAS bare(0xBFFB02);
  ASSERT_TRUE(bare.SetHeaderType(0xBFFB02));
  EXPECT_FALSE(SCCard_IAS::SetSecurityPolicyKeyListForSe(buffer, bare, SCCard_IAS::REF_ALL));

  // A truncated template ends the walk without reading past the data.
  const Bytes cut = hex("7B 0E A4 09 80 01 00 83 01 07 95 01 08 A4 0F 83");
  SCFileHeader_IAS truncated(0xBFFB02);
  ASSERT_TRUE(truncated.SetHeaderType(0xBFFB02));
  ASSERT_TRUE(truncated.SetHeaderData(cut.data(), static_cast<unsigned int>(cut.size())));
  memset(buffer, 0, sizeof buffer);
  SCCard_IAS::SetSecurityPolicyPinListForSe(buffer, truncated, SCCard_IAS::REF_ALL);
  // PIN 07 from the complete template is kept even though the walk stops at the next one. The
  // return value is left open here.
  EXPECT_EQ(toHex(buffer + 4, 4), "07 00 00 00");
}

TEST_F(IasSdoCard, SecurityEnvironmentAndPolicies)
{
  ASSERT_EQ(card->PutDataSdoSseAt(0x02, 0x81, 0x08, 0x00, 0x12, 0x34), SC_OK);
  ASSERT_EQ(sim->PutDataBodies().size(), 2u);
  // One call writes two containers under the same tag, control parameters in A0 first and then
  // usage parameters in 7B. Each holds 2 + 11 = 13 bytes (0D), and 17 (11) with tag and length.
  EXPECT_EQ(toHex(sim->PutDataBodies()[0]), "70 11 BF FB 02 0D A0 0B 80 02 00 01 A1 05 8C 03 85 12 34");
  EXPECT_EQ(toHex(sim->PutDataBodies()[1]), "70 11 BF FB 02 0D 7B 0B A4 09 80 01 00 83 01 81 95 01 08");

  unsigned char list[56] = {};
  // This overload takes the environment number and up to four references directly; 0 marks an
  // unused place.
  EXPECT_TRUE(SCCard_IAS::SetSecurityPolicyPinListForSe(list, 2, 0x81, 0x82, 0, 0));
  EXPECT_FALSE(SCCard_IAS::SetSecurityPolicyPinListForSe(list, 15, 1, 2, 3, 4));
  EXPECT_FALSE(SCCard_IAS::SetSecurityPolicyKeyListForSe(list, 0, 1, 2, 3, 4));
  // Checked after the two refused calls, so it also shows that environments 15 and 0 left the
  // entry for environment 2 (bytes 4 to 7) alone.
  EXPECT_EQ(toHex(list + 4, 4), "81 82 00 00");
  // The accepted length depends on the type: 56 bytes suit 0100 but not 0300, which takes 126.
  // Type 070E is accepted with 45 bytes, while 070F is refused with the same length.
  struct Case {
    unsigned int type;
    unsigned short length;
    long result;
  } cases[] = {{0x100, 56, SC_OK}, {0x300, 56, SC_E_BAD_PARAMS}, {0x300, 126, SC_OK}, {0x70E, 45, SC_OK},
               {0x70F, 45, SC_E_BAD_PARAMS}, {0x200, 55, SC_E_BAD_PARAMS}};
  // As long as the longest case, so no length in the table reaches past the buffer.
  const Bytes data(126, 0x01);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    script().sent.clear();
    EXPECT_EQ(card->PutDataSecurityPolicy(c.type, data.data(), c.length), c.result);
    if (c.result == SC_OK) {
      ASSERT_EQ(script().sent.size(), 1u);
      EXPECT_EQ(script().sent[0][1], 0xDA);
      // The type travels as P1 and P2: 0x70E is sent as 07 0E.
      EXPECT_EQ(script().sent[0][2] << 8 | script().sent[0][3], static_cast<int>(c.type));
    } else {
      EXPECT_TRUE(script().sent.empty());
    }
  }
}

TEST_F(IasSdoCard, DiffieHellmanParametersRoundTrip)
{
  // The leading zero in p is deliberate. It counts in the stored size, 00 09 under tag 80, but is
  // gone when the group is read.
  const Bytes p = hex("00 F1 F2 F3 F4 F5 F6 F7 F8"), q = hex("D1 D2 D3 D4"), g = hex("02");
  // Mind the argument order: writing takes g, p, q, while DhGroupRead() returns p, q, g. The label
  // length FFFF lets the driver measure the text, here 2 bytes.
  ASSERT_EQ(card->PutDataDhParameters(0x05, g.data(), 1, p.data(), 9, q.data(), 4, 0xFF, 0x11, 0x22, "DH", 0xFFFF,
                                      nullptr, 0),
            SC_OK);
  EXPECT_EQ(toHex(sim->PutDataBodies()[0]), "70 15 BF A1 05 11 A0 0F 80 02 00 09 84 02 44 48 A1 05 8C 03 83 11 22");
  unsigned char pp[16], qq[16], gg[16];
  // Each length goes in as the buffer's capacity and comes back as the number of bytes stored; pl
  // changes from 16 to 8.
  unsigned short pl = sizeof pp, ql = sizeof qq, gl = sizeof gg;
  // Preset to a value other than the expected 0, so the check below proves that DhGroupRead() set
  // it.
  SCHashAlgo hash = static_cast<SCHashAlgo>(7);
  ASSERT_EQ(card->DhGroupRead(pp, &pl, qq, &ql, gg, &gl, 0x05, &hash), SC_OK);
  EXPECT_EQ(toHex(pp, pl), "F1 F2 F3 F4 F5 F6 F7 F8");  // leading zero removed
  EXPECT_EQ(toHex(qq, ql), toHex(q));
  EXPECT_EQ(toHex(gg, gl), "02");
  EXPECT_EQ(static_cast<int>(hash), 0) << "no hash byte stored";
  EXPECT_EQ(card->DhGroupRead(pp, &pl, qq, &ql, gg, &gl, 0xFF, &hash), SC_E_BAD_PARAMS);
  EXPECT_EQ(card->PutDataDhParameters(0x05, nullptr, 0, nullptr, 0, nullptr, 0, 0xFF, 0, 0,
                                      "a label of more than sixteen", 0xFFFF, nullptr, 0),
            SC_E_BAD_PARAMS);
}

TEST_F(IasSdoCard, ClassZeroCommandsAreMaskedUnlessDataIsEncrypted)
{
  // Class 0C marks a command under secure messaging, and 20 is VERIFY, whose data is the PIN.
  const unsigned char verify[4] = {0x0C, 0x20, 0x00, 0x01};
  session(1, false);
  EXPECT_TRUE(card->IsCommandSensitive(verify, 4)) << "MAC-only: the PIN travels in clear inside 81";
  session(3, false);
  EXPECT_FALSE(card->IsCommandSensitive(verify, 4));
  const unsigned char plain[4] = {0x00, 0x20, 0x00, 0x01};
  // The context is still at level 3, but class 00 means this command is not wrapped, so its data
  // must be masked all the same.
  EXPECT_TRUE(card->IsCommandSensitive(plain, 4));
}

TEST_F(IasSdoCard, SymmetricKeyWithDefaultRules)
{
  startLog();
  card->SetLogFlags(1);
  const Bytes key = hex("0F 1E 2D 3C 4B 5A 69 78 87 96 A5 B4 C3 D2 E1 F0");
  // No rules are passed, so the driver supplies its own. The try limit 3 is given once, yet is
  // expected in both 9A and 9B.
  ASSERT_EQ(card->PutDataSdoSymKey(0xBF8A05, key.data(), 16, nullptr, 0, -1, 3, -1, 0, -1, nullptr, 0, nullptr, 0,
                                   nullptr, 0),
            SC_OK);
  const auto docp = sim->Components(0xBF8A05, 0xA0);
  EXPECT_EQ(toHex(docp.at(0x80)), "00 10");
  EXPECT_EQ(toHex(docp.at(0x9A)), "03");
  EXPECT_EQ(toHex(docp.at(0x9B)), "03");
  // The default is the same five-byte rule twice, under 8C for contact and 9C for contactless use.
  EXPECT_EQ(toHex(docp.at(0xA1)), "8C 05 AB 00 00 FF 00 9C 05 AB 00 00 FF 00");
  EXPECT_EQ(toHex(sim->Components(0xBF8A05, 0xA2).at(0x91)), toHex(key));
  std::string all;
  for (const std::string& l : logLines())
    all += l + "\n";
  EXPECT_EQ(all.find("4b 5a 69 78"), std::string::npos) << "the key in the log";
  // A value longer than the key size is refused.
  const Bytes longer(20, 1);
  // The object's key size is 16 bytes, so a 20-byte value must be refused, not cut.
  EXPECT_EQ(card->UpdateSdoSymKey(0xBF8A05, 16, longer.data(), 20, nullptr, 0, -1), SC_E_BAD_PARAMS);
  // The arguments match the accepted call except for the tag, so BF9005 alone causes the refusal.
  EXPECT_EQ(card->PutDataSdoSymKey(0xBF9005, key.data(), 16, nullptr, 0, -1, 3, -1, 0, -1, nullptr, 0, nullptr, 0,
                                   nullptr, 0),
            SC_E_BAD_PARAMS);
}

TEST_F(IasSdoCard, CardKeyAgreementValueIsReadBack)
{
  // Without the fallback to the simulator, the scripted answers below are what the driver gets.
  script().fallback = nullptr;
  // Leading zeros are stripped from the value in 91: 00 01 02 03 gives three bytes. 00 00 leaves
  // nothing and so counts as no data, like an empty A6. A card error is passed on as its status.
  struct Case {
    const char* answer;
    long result;
    const char* value;
  } cases[] = {
      {"A6 06 91 04 00 01 02 03 90 00", SC_OK, "01 02 03"},
      {"A6 04 91 02 00 00 90 00", SC_E_KEY_CONTAINS_NO_DATA, ""},
      {"A6 00 90 00", SC_E_KEY_CONTAINS_NO_DATA, ""},
      {"6A 88", SC_CardStatus(0x6A88), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // The 6 data bytes are a 4D list that asks for tag 91 inside A6; length 00 there requests the
    // whole value. The final 00 is Le.
    expect({{"00 CB 3F FF 06 4D 04 A6 02 91 00 00", c.answer}});
    unsigned char out[16];
    // Set again in each pass, because the call uses it as capacity and then overwrites it with the
    // result length.
    unsigned short n = sizeof out;
    EXPECT_EQ(card->DhGetPublicKey(out, &n, 0, nullptr), c.result);
    if (c.result == SC_OK) {
      EXPECT_EQ(toHex(out, n), c.value);
    }
    // Confirms that the scripted command was really sent, so an error returned without asking the
    // card would not pass.
    allUsed();
  }
}

}  // namespace
