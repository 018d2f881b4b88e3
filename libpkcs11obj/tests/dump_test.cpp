// Log texts of values, templates and records, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "p11dump.h"
#include "p11names.h"

namespace {

// A value's text through the public writer, checking the need and that a
// buffer one byte short stays untouched.
std::string valueOf(CK_ATTRIBUTE_TYPE type, const void* value, CK_ULONG len)
{
  // The value in a buffer of exactly its length, so that ASan sees any read past it.
  std::unique_ptr<unsigned char[]> exact;
  if (value && len != ~0UL) {
    exact.reset(new unsigned char[len ? len : 1]);
    std::memcpy(exact.get(), value, len);
  }
  CK_ATTRIBUTE a = {type, value && len != ~0UL ? exact.get() : const_cast<void*>(value), len};
  const int need = GetPkcs11AttributeValueString(&a, nullptr, 0);
  std::vector<char> buf(static_cast<std::size_t>(need) + 1, 'Z');
  EXPECT_EQ(GetPkcs11AttributeValueString(&a, buf.data(), need - 1), need);
  EXPECT_EQ(buf[0], 'Z');
  EXPECT_EQ(GetPkcs11AttributeValueString(&a, buf.data(), need), need);
  EXPECT_EQ(std::strlen(buf.data()) + 1, static_cast<std::size_t>(need));
  return buf.data();
}

CK_ULONG ul(CK_ULONG v) { return v; }

TEST(P11Dump, ValuesByKind)
{
  const CK_ULONG cls = CKO_PRIVATE_KEY, key = CKK_EC, mech = CKM_ECDSA, bits = 2048, pinFlags = 0x30000;
  const CK_MECHANISM_TYPE mechs[] = {CKM_RSA_PKCS, CKM_SHA256_RSA_PKCS};
  const CK_BBOOL yes = 1, no = 0;
  const unsigned char two[2] = {1, 0};
  struct Row {
    const char* what;
    CK_ATTRIBUTE_TYPE type;
    const void* value;
    CK_ULONG len;
    std::string expect;
  };
  const Row rows[] = {
      {"label with a zero byte", CKA_LABEL, "ab\0c", 4, "ab (HEX: 61 62 00 63)"},
      {"plain label", CKA_LABEL, "Token", 5, "Token"},
      {"empty label", CKA_LABEL, "x", 0, ""},
      {"label unavailable", CKA_LABEL, "x", ~0UL, "<informaion unavailable>"},
      {"boolean", CKA_TOKEN, &yes, 1, "TRUE"},
      {"boolean false", CKA_TOKEN, &no, 1, "FALSE"},
      {"boolean of 2 bytes", CKA_TOKEN, two, 2, "01 00"},
      {"class", CKA_CLASS, &cls, 8, "CKO_PRIVATE_KEY"},
      {"class of 4 bytes", CKA_CLASS, &cls, 4, "03 00 00 00"},
      {"key type", CKA_KEY_TYPE, &key, 8, "CKK_EC"},
      {"mechanism", 0x166 /* CKA_KEY_GEN_MECHANISM */, &mech, 8, "CKM_ECDSA"},
      {"number", CKA_MODULUS_BITS, &bits, 8, "0x00000800"},
      {"auth pin flags", CKA_AUTH_PIN_FLAGS, &pinFlags, 8, "CKF_USER_PIN_COUNT_LOW, CKF_USER_PIN_FINAL_TRY"},
      {"date", CKA_START_DATE, "20250131", 8, "2025-01-31"},
      {"date and time", CKA_START_DATE, "20250131235959", 14, "2025-01-31 23:59:59."},
      {"date, time, fraction", CKA_END_DATE, "2025013123595912", 16, "2025-01-31 23:59:59.12"},
      {"date of other length", CKA_START_DATE, "2025013", 7, "32 30 32 35 30 31 33"},
      {"date-time with a letter", CKA_START_DATE, "2025013123595x", 14,
       "32 30 32 35 30 31 33 31 32 33 35 39 35 78"},
      {"mechanism list", CKA_ALLOWED_MECHANISMS, mechs, sizeof mechs, "CKM_RSA_PKCSCKM_SHA256_RSA_PKCS"},
      {"mechanism list, odd length", CKA_ALLOWED_MECHANISMS, mechs, 9,
       "01 00 00 00 00 00 00 00 40"},
      {"bytes", CKA_VALUE, "\x01\xAB", 2, "01 AB"},
      {"empty bytes", CKA_VALUE, "", 0, ""},
      {"null value", CKA_VALUE, nullptr, 3, ""},
      {"unknown attribute", 0x7777, "\xFF", 1, "FF"},
      {"vendor boolean", CKA_KARVEN_QUALIFIED_OBJECT, &yes, 1, "TRUE"},
  };
  for (const Row& r : rows) EXPECT_EQ(valueOf(r.type, r.value, r.len), r.expect) << r.what;
  (void)ul;
  EXPECT_EQ(GetPkcs11AttributeValueString(nullptr, nullptr, 0), 1);
}

TEST(P11Dump, SingleValueWriters)
{
  char buf[64];
  EXPECT_STREQ(GetPkcs11BooleanValueName(2), "TRUE");
  EXPECT_STREQ(GetPkcs11BooleanValueName(0), "FALSE");
  EXPECT_STREQ(GetPkcs11EmptyValueName(), "<pusty>");
  EXPECT_EQ(GetPkcs11StringValueName("abc", 2, buf, sizeof buf), 3);
  EXPECT_STREQ(buf, "ab");
  EXPECT_EQ(GetPkcs11StringValueName("abc", ~0UL, buf, sizeof buf), 25);
  EXPECT_STREQ(buf, "<informaion unavailable>");
  EXPECT_EQ(GetPkcs11StringValueName(nullptr, 5, buf, sizeof buf), 1);
  EXPECT_EQ(GetPkcs11ULongValueName(0x1f, buf, sizeof buf), 11);
  EXPECT_STREQ(buf, "0x0000001f");
  // A value beyond 32 bits: its real need, and no byte past a buffer of 11.
  std::memset(buf, 'Z', sizeof buf);
  EXPECT_EQ(GetPkcs11ULongValueName(~0UL, buf, 11), 19);
  EXPECT_EQ(buf[0], 'Z');
  EXPECT_EQ(GetPkcs11VaryingValueString("\x00\x10", 2, buf, sizeof buf), 6);
  EXPECT_STREQ(buf, "00 10");
  EXPECT_EQ(GetPkcs11VaryingValueString(nullptr, 2, buf, sizeof buf), 1);
  const CK_DATE d = {{'1', '9', '9', '9'}, {'1', '2'}, {'3', '1'}};
  EXPECT_EQ(GetPkcs11DateValueString(&d, buf, 10), 11);
  EXPECT_EQ(GetPkcs11DateValueString(&d, buf, 11), 11);
  EXPECT_STREQ(buf, "1999-12-31");
  EXPECT_EQ(GetPkcs11DateTimeValueString("20250131235959123", 17, buf, sizeof buf), 24);
  EXPECT_STREQ(buf, "2025-01-31 23:59:59.123");
  EXPECT_EQ(GetPkcs11DateTimeValueString("20250131", 8, buf, sizeof buf), 11);
  EXPECT_STREQ(buf, "2025-01-31");
}

TEST(P11Dump, Templates)
{
  const CK_ULONG cls = CKO_SECRET_KEY;
  const CK_BBOOL yes = 1;
  CK_ATTRIBUTE t[] = {{CKA_CLASS, nullptr, ~0UL},
                      {CKA_CLASS, const_cast<CK_ULONG*>(&cls), ~0UL},
                      {CKA_TOKEN, const_cast<CK_BBOOL*>(&yes), 1},
                      {CKA_LABEL, nullptr, 4},
                      {0xABECAD10, const_cast<CK_BBOOL*>(&yes), 1}};
  const std::string withValues =
      "CKA_CLASS: <null, informaion unavailable>|CKA_CLASS: <informaion unavailable>|CKA_TOKEN[len=1]: TRUE|"
      "CKA_LABEL[len=4]: <null>|CKA_VENDOR_ABECAD10 (CKA_KARVEN_QUALIFIED_OBJECT)[len=1]: TRUE";
  char buf[512];
  const int need = static_cast<int>(withValues.size() + 1);
  EXPECT_EQ(GetPkcs11TemplateDumpString(t, 5, nullptr, 0, true, "|"), need);
  std::memset(buf, 'Z', sizeof buf);
  EXPECT_EQ(GetPkcs11TemplateDumpString(t, 5, buf, need - 1, true, "|"), need);
  EXPECT_EQ(buf[0], 'Z');
  EXPECT_EQ(GetPkcs11TemplateDumpString(t, 5, buf, sizeof buf, true, "|"), need);
  EXPECT_EQ(buf, withValues);
  GetPkcs11TemplateDumpString(t + 2, 1, buf, sizeof buf, false, nullptr);
  EXPECT_STREQ(buf, "CKA_TOKEN[len=1]: ");
  GetPkcs11TemplateDumpString(t + 2, 2, buf, sizeof buf, true, nullptr);
  EXPECT_STREQ(buf, "CKA_TOKEN[len=1]: TRUE\nCKA_LABEL[len=4]: <null>");
  EXPECT_EQ(GetPkcs11TemplateDumpString(nullptr, 3, buf, sizeof buf, true, nullptr), 16);
  EXPECT_STREQ(buf, "<null template>");
  EXPECT_EQ(GetPkcs11TemplateDumpString(t, 0, buf, sizeof buf, true, nullptr), 1);
  EXPECT_STREQ(buf, "");
}

TEST(P11Dump, NestedTemplatesStopAtDepthSix)
{
  const CK_BBOOL yes = 1;
  CK_ATTRIBUTE inner[2] = {{CKA_TOKEN, const_cast<CK_BBOOL*>(&yes), 1}, {CKA_LABEL, const_cast<char*>("k"), 1}};
  CK_ATTRIBUTE wrap = {CKA_WRAP_TEMPLATE, inner, sizeof inner};
  char buf[4096];
  GetPkcs11AttributeValueString(&wrap, buf, sizeof buf);
  EXPECT_STREQ(buf, "Template:\n  CKA_TOKEN[len=1]: TRUE\n    CKA_LABEL[len=1]: k");
  CK_ATTRIBUTE outer = {CKA_UNWRAP_TEMPLATE, &wrap, sizeof wrap};
  GetPkcs11AttributeValueString(&outer, buf, sizeof buf);
  EXPECT_STREQ(buf, "Template:\n  CKA_WRAP_TEMPLATE[len=48]:  (Template:\n    CKA_TOKEN[len=1]: TRUE\n"
                    "      CKA_LABEL[len=1]: k)");
  // A chain of eight: six levels of text, then the raw entry in hexadecimal.
  CK_ATTRIBUTE chain[8];
  chain[7] = {CKA_TOKEN, const_cast<CK_BBOOL*>(&yes), 1};
  for (int i = 6; i >= 0; --i) chain[i] = {CKA_WRAP_TEMPLATE, &chain[i + 1], sizeof(CK_ATTRIBUTE)};
  GetPkcs11AttributeValueString(&chain[0], buf, sizeof buf);
  const std::string text = buf;
  std::size_t count = 0;
  for (std::size_t at = 0; (at = text.find("Template:", at)) != std::string::npos; ++at) ++count;
  EXPECT_EQ(count, 6u);
  EXPECT_EQ(text.find("TRUE"), std::string::npos);
  // A length that is no whole number of entries prints as bytes.
  CK_ATTRIBUTE odd = {CKA_WRAP_TEMPLATE, inner, 5};
  GetPkcs11AttributeValueString(&odd, buf, sizeof buf);
  EXPECT_EQ(std::strlen(buf), 14u);
}

TEST(P11Dump, Records)
{
  char buf[2048];
  CK_INFO info;
  std::memset(&info, ' ', sizeof info);
  std::memcpy(info.manufacturerID, "Maker", 5);
  std::memcpy(info.libraryDescription, "Module", 6);
  info.cryptokiVersion = {2, 20};
  info.libraryVersion = {1, 5};
  info.flags = 0;
  const CK_VERSION fl = {2, 40};
  GetPkcs11LibraryInfoDumpString(&info, &fl, buf, sizeof buf, "|");
  EXPECT_EQ(std::string(buf), "library desc: 'Module" + std::string(26, ' ') + "'|manufacturer: 'Maker" +
                                  std::string(27, ' ') + "'|library ver:  1.05|cryptoki ver: 2.20|funclist ver: 2.40|"
                                                        "flags:        0");
  EXPECT_EQ(GetPkcs11LibraryInfoDumpString(nullptr, nullptr, buf, sizeof buf, nullptr), 7);
  EXPECT_STREQ(buf, "<null>");

  CK_SLOT_INFO slot;
  std::memset(&slot, 0, sizeof slot);
  std::memcpy(slot.slotDescription, "Reader", 6);
  slot.flags = CKF_TOKEN_PRESENT | CKF_HW_SLOT;
  slot.hardwareVersion = {1, 2};
  GetPkcs11SlotInfoDumpString(&slot, buf, sizeof buf, "|");
  EXPECT_EQ(std::string(buf), "slot desc:    'Reader" + std::string(58, '?') + "'|manufacturer: '" +
                                  std::string(32, '?') +
                                  "'|hw version:   1.2|fw version:   0.0|flags:        CKF_TOKEN_PRESENT, CKF_HW_SLOT");

  CK_TOKEN_INFO tok;
  std::memset(&tok, ' ', sizeof tok);
  tok.flags = CKF_RNG;
  tok.ulMaxSessionCount = 0;
  tok.ulSessionCount = 2;
  tok.ulMaxRwSessionCount = ~0UL;
  tok.ulRwSessionCount = ~0UL;
  tok.ulMinPinLen = 4;
  tok.ulMaxPinLen = ~0UL;
  tok.ulTotalPublicMemory = 100;
  tok.ulFreePublicMemory = ~0UL;
  tok.ulTotalPrivateMemory = ~0UL;
  tok.ulFreePrivateMemory = 7;
  tok.hardwareVersion = {3, 1};
  tok.firmwareVersion = {0, 9};
  std::memcpy(tok.utcTime, "2025013123595900", 16);
  GetPkcs11TokenInfoDumpString(&tok, buf, sizeof buf, "|");
  const std::string b32(32, ' '), b16(16, ' ');
  EXPECT_EQ(std::string(buf), "label:           '" + b32 + "'|manufacturer:    '" + b32 + "'|model:           '" + b16 +
                                  "'|serial:          '" + b16 +
                                  "'|flags:            CKF_RNG|sessions/max:     2/<inifinite>|"
                                  "rw sessions/max:  <unavailable>/<unavailable>|min-max pin len:  4-<no limit>|"
                                  "public/free mem:  100/<unavailable>|private/free mem: <unavailable>/7|"
                                  "hw version:       3.1|fw version:       0.9|token date:       2025013123595900");

  CK_SESSION_INFO ses = {5, CKS_RW_USER_FUNCTIONS, CKF_RW_SESSION | CKF_SERIAL_SESSION, 0xAB};
  GetPkcs11SessionInfoDumpString(&ses, buf, sizeof buf, nullptr);
  EXPECT_STREQ(buf, "slot:      5\nstate:     CKS_RW_USER_FUNCTIONS\nflags:     CKF_RW_SESSION, CKF_SERIAL_SESSION\n"
                    "dev error: 000000AB");

  // Elliptic-curve mechanisms name the curve flags too.
  CK_MECHANISM_INFO mi = {256, 521, CKF_SIGN | 0x800000 /* EC_NAMEDCURVE */};
  GetPkcs11MechanismInfoDumpString(CKM_ECDSA, &mi, buf, sizeof buf, "|", true);
  EXPECT_STREQ(buf, "mechanism:   CKM_ECDSA|min keysize: 256|max keysize: 521|flags: CKF_SIGN, CKF_EC_NAMEDCURVE");
  GetPkcs11MechanismInfoDumpString(CKM_RSA_PKCS, &mi, buf, sizeof buf, "|", false);
  EXPECT_STREQ(buf, "min keysize: 256|max keysize: 521|flags: CKF_SIGN, CKF_UNKNOWN_00800000");

  // A cut record: what fits, terminated.
  char small[10];
  EXPECT_GT(GetPkcs11SessionInfoDumpString(&ses, small, sizeof small, nullptr), 10);
  EXPECT_STREQ(small, "slot:    ");
}

TEST(P11Dump, InitializeArgs)
{
  char buf[512];
  CK_C_INITIALIZE_ARGS args = {};
  args.flags = CKF_OS_LOCKING_OK;
  const int n = GetPkcs11InitializeArgsDumpString(&args, buf, sizeof buf, "|", true);
  const std::string expect = "create():  (nil)|destroy(): (nil)|lock():    (nil)|unlock():  (nil)|"
                             "flags:     CKF_OS_LOCKING_OK|pReserved: <null>";
  EXPECT_EQ(buf, expect);
  EXPECT_EQ(n, static_cast<int>(expect.size()));
  char text[] = "configdir='x'";
  args.pReserved = text;
  GetPkcs11InitializeArgsDumpString(&args, buf, sizeof buf, "|", true);
  // The library parameters show as a pointer: never read as text.
  EXPECT_EQ(std::string(buf).find("configdir"), std::string::npos);
  EXPECT_NE(std::string(buf).find("LibParams: 0x"), std::string::npos);
  GetPkcs11InitializeArgsDumpString(nullptr, buf, sizeof buf, "|", true);
  EXPECT_STREQ(buf, "<null>");
}

TEST(P11Dump, Mechanisms)
{
  char buf[512];
  unsigned char params[3] = {1, 2, 3};
  CK_MECHANISM m = {CKM_AES_CBC, params, 3};
  const std::string plain = "mechanism type: CKM_AES_CBC, params[len=3]: 01 02 03";
  EXPECT_EQ(GetPkcs11MechanismDumpString(&m, buf, sizeof buf, ", ", 0), static_cast<int>(plain.size()));
  EXPECT_EQ(buf, plain);
  EXPECT_EQ(GetPkcs11MechanismDumpString(&m, buf, 5, ", ", 0), static_cast<int>(plain.size() + 1));
  m.pParameter = nullptr;
  GetPkcs11MechanismDumpString(&m, buf, sizeof buf, "|", 1);
  EXPECT_STREQ(buf, "mechanism type: CKM_AES_CBC|params[len=3]: <null>");

  CK_ECDH1_DERIVE_PARAMS ecdh = {CKD_NULL, 0, nullptr, 0, nullptr};
  CK_MECHANISM e = {CKM_ECDH1_DERIVE, &ecdh, sizeof ecdh};
  GetPkcs11MechanismDumpString(&e, buf, sizeof buf, ", ", 1);
  std::string text = buf;
  EXPECT_EQ(text.substr(text.find("CK_ECDH1")), "CK_ECDH1_DERIVE_PARAMS:  ( kdf algo: CKD_NULL  )");
  // The decode flag alone (0x8000) decodes nothing; a short parameter is not read as a record.
  GetPkcs11MechanismDumpString(&e, buf, sizeof buf, ", ", 0x8000);
  EXPECT_EQ(std::string(buf).find("CK_ECDH1"), std::string::npos);
  e.ulParameterLen = 4;
  GetPkcs11MechanismDumpString(&e, buf, sizeof buf, ", ", 1);
  EXPECT_EQ(std::string(buf).find("CK_ECDH1"), std::string::npos);

  unsigned char iv[8] = {0xA0, 1, 2, 3, 4, 5, 6, 7};
  CK_PBE_PARAMS pbe = {iv, nullptr, 0, nullptr, 0, 1000};
  CK_MECHANISM p = {0x3A1 /* PBE_MD5_DES_CBC */, &pbe, sizeof pbe};
  GetPkcs11MechanismDumpString(&p, buf, sizeof buf, "|", 1);
  text = buf;
  EXPECT_EQ(text.substr(text.find("CK_PBE")), "CK_PBE_PARAMS:|( iv:  A0 01 02 03 04 05 06 07|)");
  p.mechanism = CKM_PBE_SHA1_RC4_40;
  GetPkcs11MechanismDumpString(&p, buf, sizeof buf, "|", 1);
  EXPECT_NE(std::string(buf).find("(ignored)"), std::string::npos);
  EXPECT_EQ(GetPkcs11MechanismDumpString(nullptr, buf, sizeof buf, "|", 1), 6);
}

TEST(P11Dump, PinInfo)
{
  CK_KARVEN_PIN_INFO pin;
  std::memset(&pin, ' ', sizeof pin);
  pin.ulStructSize = sizeof pin;
  pin.ulPinId = 2;
  pin.userType = CKU_USER;
  std::memcpy(pin.label, "PIN", 3);
  pin.ulMinLen = 4;
  pin.ulMaxLen = 255;
  pin.ulProtectingPinId = ~0UL;
  pin.flags = CKF_KARVEN_PIN_IS_USER_PIN | CKF_KARVEN_PIN_CAN_BE_UNBLOCKED;
  char buf[512];
  GetPkcs11KarvenPinInfoDumpString(&pin, buf, sizeof buf, "|");
  EXPECT_EQ(std::string(buf), "struct size:  " + std::to_string(sizeof pin) +
                                  "|pin id:       2|pin type:     CKU_USER|pin label:    'PIN" + std::string(61, ' ') +
                                  "'|min/max len:  4/<no limit>|protected by: CK_KARVEN_PIN_ID_NOT_PROTECTED|"
                                  "flags:        CKF_KARVEN_PIN_CAN_BE_UNBLOCKED, CKF_KARVEN_PIN_IS_USER_PIN");
  pin.ulProtectingPinId = 1;
  pin.userType = CKU_KARVEN_USER_PUK;
  GetPkcs11KarvenPinInfoDumpString(&pin, buf, sizeof buf, "|");
  EXPECT_NE(std::string(buf).find("pin type:     CKU_VENDOR_ABEC1002 (CKU_KARVEN_USER_PUK)|"), std::string::npos);
  EXPECT_NE(std::string(buf).find("protected by: 1|"), std::string::npos);
}

}  // namespace
