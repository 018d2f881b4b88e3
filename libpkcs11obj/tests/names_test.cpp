// Names of PKCS#11 constants: every table against p11-kit's header, the
// naming rules for unknown and vendor values, flag lists and PIN-status texts.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "p11kit_reference.h"
#include "suite_need.h"
#include "p11names.h"
#include "pkcs11karven.h"

namespace {

// A row name without its " [int]", " [nss]" or " (removed for v2.0)" note.
std::string plainName(const char* name)
{
  // Cuts at the first space, so "CKR_FLAGS_INVALID (removed for v2.0)" becomes
  // "CKR_FLAGS_INVALID", while a name without a note is returned whole. The argument must not be
  // null.
  std::string n = name;
  const std::size_t space = n.find(' ');
  return space == std::string::npos ? n : n.substr(0, space);
}

// A view of one table with its row type erased, so that tables of 16, 24, 32 and 40-byte rows can
// be walked by the same loop. It borrows the rows and does not own them.
struct Table {
  const void* rows;
  std::size_t count;
  // Must be the size of the real row type; a wrong one makes row() read from the middle of an
  // entry.
  std::size_t rowSize;
};

// Our tables by the prefix of the names they hold.
std::vector<std::pair<std::string, Table>> tablesByPrefix()
{
  // The order matters, because the reference test takes the first prefix that fits. "CK_OTP_" also
  // begins the names of the format and parameter tables, so it has to come after them. The CKF_
  // names are left out: their tables have another row type and go through flagRows.
  return {
      {"CKR_", {pkcs11ErrorDescriptions, pkcs11ErrorDescriptionCount, sizeof(Pkcs11ErrorDescription)}},
      {"CKM_", {pkcs11MechanismDescriptions, pkcs11MechanismDescriptionCount, sizeof(Pkcs11MechanismDescription)}},
      {"CKA_", {pkcs11AttributeDescriptions, pkcs11AttributeDescriptionCount, sizeof(Pkcs11AttributeDescription)}},
      {"CKO_", {pkcs11ObjectTypeDescriptions, pkcs11ObjectTypeDescriptionCount, sizeof(Pkcs11UlongNameMap)}},
      {"CKK_", {pkcs11KeyTypeDescriptions, pkcs11KeyTypeDescriptionCount, sizeof(Pkcs11UlongNameMap)}},
      {"CKC_", {pkcs11CertTypeDescriptions, pkcs11CertTypeDescriptionCount, sizeof(Pkcs11UlongNameMap)}},
      {"CKH_", {pkcs11HwTypeDescriptions, pkcs11HwTypeDescriptionCount, sizeof(Pkcs11UlongNameMap)}},
      {"CKS_", {pkcs11SessionStateDescriptions, pkcs11SessionStateDescriptionCount, sizeof(Pkcs11UlongNameMap)}},
      {"CKU_", {pkcs11UserTypeDescriptions, pkcs11UserTypeDescriptionCount, sizeof(Pkcs11UlongNameMap)}},
      {"CKG_", {pkcs11MgfDescriptions, pkcs11MgfDescriptionCount, sizeof(Pkcs11UlongNameMap)}},
      {"CKD_", {pkcs11KdfDescriptions, pkcs11KdfDescriptionCount, sizeof(Pkcs11UlongNameMap)}},
      {"CKZ_", {pkcs11RsaOaepSourceTypeDescriptions, pkcs11RsaOaepSourceTypeDescriptionCount,
                sizeof(Pkcs11UlongNameMap)}},
      {"CKN_", {pkcs11NotificationDescriptions, pkcs11NotificationDescriptionCount, sizeof(Pkcs11UlongNameMap)}},
      {"CK_OTP_FORMAT_", {pkcs11OtpFormatDescriptions, pkcs11OtpFormatDescriptionCount, sizeof(Pkcs11UlongNameMap)}},
      {"CK_OTP_PARAM_", {pkcs11OtpParamRequirementDescriptions, pkcs11OtpParamRequirementDescriptionCount,
                         sizeof(Pkcs11UlongNameMap)}},
      {"CK_OTP_", {pkcs11OtpParamDescriptions, pkcs11OtpParamDescriptionCount, sizeof(Pkcs11OtpParamDescription)}},
  };
}

// Steps in bytes by the table's own row size and reads just the leading value and name, so each
// row type has to begin with those two fields in that order. For mechanisms, row 2 starts 80 bytes
// in. The index is not checked against the count.
const Pkcs11UlongNameMap* row(const Table& t, std::size_t i)
{
  return reinterpret_cast<const Pkcs11UlongNameMap*>(static_cast<const unsigned char*>(t.rows) + i * t.rowSize);
}

// Every flag table's rows by name.
std::multimap<std::string, unsigned long> flagRows()
{
  // The tables are paired with their counts as int, because the flag tables count that way. A new
  // flag table must be added here to be covered by the reference test.
  const std::pair<const Pkcs11FlagDescription*, int> tables[] = {
      {pkcs11AppInitFlagDescriptions, pkcs11AppInitFlagDescriptionCount},
      {pkcs11SlotFlagDescriptions, pkcs11SlotFlagDescriptionCount},
      {pkcs11TokenFlagDescriptions, pkcs11TokenFlagDescriptionCount},
      {pkcs11SessionFlagDescriptions, pkcs11SessionFlagDescriptionCount},
      {pkcs11MechanismFlagDescriptions, pkcs11MechanismFlagDescriptionCount},
      {pkcs11SecondaryAuthFlagDescriptions, pkcs11SecondaryAuthFlagDescriptionCount},
      {pkcs11KarvenPinFlagDescriptions, pkcs11KarvenPinFlagDescriptionCount},
      {pkcs11KarvenQualifiedPartStatusFlagDescriptions, pkcs11KarvenQualifiedPartStatusFlagDescriptionCount},
      {pkcs11OtpFlagDescriptions, pkcs11OtpFlagDescriptionCount},
  };
  std::multimap<std::string, unsigned long> out;
  for (const auto& t : tables) {
    // The count leaves out the closing row, so that row does not enter the map; its null name
    // could not be made into a string.
    for (int i = 0; i < t.second; ++i) out.emplace(t.first[i].name, t.first[i].value);
    // Reading at index count is intended: lookups with a count of -1 have nothing but this row to
    // stop at.
    EXPECT_EQ(t.first[t.second].value, 0u);  // the zero row ends each table
    EXPECT_EQ(t.first[t.second].name, nullptr);
  }
  return out;
}

// Names p11-kit's header has and our tables do not: later versions of the
// standard, aliases, and constants that no table of ours names.
const std::set<std::string> kOnlyInReference = {
    "CKF_ARRAY_ATTRIBUTE", "CKK_EC_EDWARDS", "CKC_OPENPGP", "CKA_PUBLIC_KEY_INFO", "CKA_SUB_PRIME_BITS",
    "CKA_DESTROYABLE", "CKA_ECDSA_PARAMS", "CKA_DERIVE_TEMPLATE", "CKM_DSA_SHA224", "CKM_DSA_SHA256",
    "CKM_DSA_SHA384", "CKM_DSA_SHA512", "CKM_SHA512_224", "CKM_SHA512_224_HMAC", "CKM_SHA512_224_HMAC_GENERAL",
    "CKM_SHA512_224_KEY_DERIVATION", "CKM_SHA512_256", "CKM_SHA512_256_HMAC", "CKM_SHA512_256_HMAC_GENERAL",
    "CKM_SHA512_256_KEY_DERIVATION", "CKM_SHA512_T", "CKM_SHA512_T_HMAC", "CKM_SHA512_T_HMAC_GENERAL",
    "CKM_SHA512_T_KEY_DERIVATION", "CKM_DES3_CMAC_GENERAL", "CKM_DES3_CMAC", "CKM_CAST5_KEY_GEN", "CKM_CAST5_ECB",
    "CKM_CAST5_CBC", "CKM_CAST5_MAC", "CKM_CAST5_MAC_GENERAL", "CKM_CAST5_CBC_PAD", "CKM_PBE_MD5_CAST5_CBC",
    "CKM_PBE_SHA1_CAST5_CBC", "CKM_TLS10_MAC_SERVER", "CKM_TLS10_MAC_CLIENT", "CKM_TLS12_MAC", "CKM_TLS12_KDF",
    "CKM_TLS12_MASTER_KEY_DERIVE", "CKM_TLS12_KEY_AND_MAC_DERIVE", "CKM_TLS12_MASTER_KEY_DERIVE_DH",
    "CKM_TLS12_KEY_SAFE_DERIVE", "CKM_TLS_MAC", "CKM_TLS_KDF", "CKM_ECDSA_KEY_PAIR_GEN", "CKM_ECDSA_SHA224",
    "CKM_ECDSA_SHA256", "CKM_ECDSA_SHA384", "CKM_ECDSA_SHA512", "CKM_ECDH_AES_KEY_WRAP", "CKM_RSA_AES_KEY_WRAP",
    "CKM_AES_CMAC", "CKM_AES_CMAC_GENERAL", "CKM_AES_XCBC_MAC", "CKM_AES_XCBC_MAC_96", "CKM_AES_GMAC",
    "CKM_DSA_PROBABLISTIC_PARAMETER_GEN", "CKM_DSA_SHAWE_TAYLOR_PARAMETER_GEN", "CKM_AES_CFB1",
    "CKM_EC_EDWARDS_KEY_PAIR_GEN", "CKM_EDDSA", "CK_OTP_FORMAT", "CKF_DONT_BLOCK", "CKR_ACTION_PROHIBITED",
    "CKR_CURVE_NOT_SUPPORTED", "CKR_EXCEEDED_MAX_ITERATIONS", "CKR_FIPS_SELF_TEST_FAILED",
    "CKR_LIBRARY_LOAD_FAILED", "CKR_PIN_TOO_WEAK", "CKR_PUBLIC_KEY_INVALID"
};
// Rows only our tables have: vendor and internal values, NSS, removed codes
// and the names of the PKCS#11 versions our tables follow.
const std::set<std::string> kOnlyOurs = {
    "CKR_FLAGS_INVALID", "CKR_KEY_SENSITIVE", "CKR_OBJECT_CLASS_INCONSISTENT", "CKR_OBJECT_CLASS_INVALID",
    "CKR_COPY_PROHIBITED", "CKR_KARVEN_MASTER_CARD_NOT_FOUND", "CKR_KARVEN_MASTER_CARD_AUTH_FAILED",
    "CKR_KARVEN_QUALIFIED_TOKEN_NOT_INITIATED", "CKR_KARVEN_QUALIFIED_OBJECT_INITIATED", "CKR_NSS",
    "CKR_NSS_CERTDB_FAILED", "CKR_NSS_KEYDB_FAILED", "CKR_ATTRIBUTE_DIFFERENT", "CKR_ATTRIBUTE_TYPE_UNSUPPORTED",
    "CKR_ATTRIBUTE_NOT_FOUND", "CKR_UNKNOWN", "CKM_NSS", "CKM_NSS_AES_KEY_WRAP", "CKM_NSS_AES_KEY_WRAP_PAD",
    "CKM_NSS_HKDF_SHA1", "CKM_NSS_HKDF_SHA256", "CKM_NSS_HKDF_SHA384", "CKM_NSS_HKDF_SHA512",
    "CKM_NSS_JPAKE_ROUND1_SHA1", "CKM_NSS_JPAKE_ROUND1_SHA256", "CKM_NSS_JPAKE_ROUND1_SHA384",
    "CKM_NSS_JPAKE_ROUND1_SHA512", "CKM_NSS_JPAKE_ROUND2_SHA1", "CKM_NSS_JPAKE_ROUND2_SHA256",
    "CKM_NSS_JPAKE_ROUND2_SHA384", "CKM_NSS_JPAKE_ROUND2_SHA512", "CKM_NSS_JPAKE_FINAL_SHA1",
    "CKM_NSS_JPAKE_FINAL_SHA256", "CKM_NSS_JPAKE_FINAL_SHA384", "CKM_NSS_JPAKE_FINAL_SHA512",
    "CKM_NETSCAPE_PBE_SHA1_DES_CBC", "CKM_NETSCAPE_PBE_SHA1_TRIPLE_DES_CBC", "CKM_NETSCAPE_PBE_SHA1_40_BIT_RC2_CBC",
    "CKM_NETSCAPE_PBE_SHA1_128_BIT_RC2_CBC", "CKM_NETSCAPE_PBE_SHA1_40_BIT_RC4",
    "CKM_NETSCAPE_PBE_SHA1_128_BIT_RC4", "CKM_NETSCAPE_PBE_SHA1_FAULTY_3DES_CBC",
    "CKM_NETSCAPE_PBE_SHA1_HMAC_KEY_GEN", "CKM_NETSCAPE_PBE_MD5_HMAC_KEY_GEN", "CKM_NETSCAPE_PBE_MD2_HMAC_KEY_GEN",
    "CKM_TLS_PRF_GENERAL", "CKM_NSS_HMAC_CONSTANT_TIME", "CKM_NSS_SSL3_MAC_CONSTANT_TIME", "CKM_UNKNOWN",
    "CKA_SUBPRIME_BITS", "CKA_KARVEN", "CKA_KARVEN_NOT_ACTIVATED", "CKA_KARVEN_SYSAUTH_KEY",
    "CKA_KARVEN_SYSAUTH_KEY_DERIVATION_DATA", "CKA_KARVEN_SYSAUTH_KEY_DERIVATION_TYPE",
    "CKA_KARVEN_AGENT_AUTHENTICATED", "CKA_KARVEN_NOVARI_TOKEN", "CKA_KARVEN_ACTIVATE_FOLLOWS_INITIALIZE",
    "CKA_KARVEN_SECURE_MESSAGING_AVAILABLE", "CKA_KARVEN_SECURE_MESSAGING_ENABLED", "CKA_KARVEN_QUALIFIED_OBJECT",
    "CKA_VORTA", "CKA_VORTA_CARD_1_ID", "CKA_VORTA_CARD_2_ID", "CKA_VORTA_USER_1_ID", "CKA_VORTA_USER_2_ID",
    "CKA_VORTA_GENERATION_DATE", "CKA_NSS", "CKA_NSS_URL", "CKA_NSS_EMAIL", "CKA_NSS_SMIME_INFO",
    "CKA_NSS_SMIME_TIMESTAMP", "CKA_NSS_PKCS8_SALT", "CKA_NSS_PASSWORD_CHECK", "CKA_NSS_EXPIRES", "CKA_NSS_KRL",
    "CKA_NSS_PQG_COUNTER", "CKA_NSS_PQG_SEED", "CKA_NSS_PQG_H", "CKA_NSS_PQG_SEED_BITS", "CKA_NSS_MODULE_SPEC",
    "CKA_NSS_OVERRIDE_EXTENSIONS", "CKA_NSS_JPAKE_SIGNERID", "CKA_NSS_JPAKE_PEERID", "CKA_NSS_JPAKE_GX1",
    "CKA_NSS_JPAKE_GX2", "CKA_NSS_JPAKE_GX3", "CKA_NSS_JPAKE_GX4", "CKA_NSS_JPAKE_X2", "CKA_NSS_JPAKE_X2S",
    "CKA_TRUST", "CKA_TRUST_DIGITAL_SIGNATURE", "CKA_TRUST_NON_REPUDIATION", "CKA_TRUST_KEY_ENCIPHERMENT",
    "CKA_TRUST_DATA_ENCIPHERMENT", "CKA_TRUST_KEY_AGREEMENT", "CKA_TRUST_KEY_CERT_SIGN", "CKA_TRUST_CRL_SIGN",
    "CKA_TRUST_SERVER_AUTH", "CKA_TRUST_CLIENT_AUTH", "CKA_TRUST_CODE_SIGNING", "CKA_TRUST_EMAIL_PROTECTION",
    "CKA_TRUST_IPSEC_END_SYSTEM", "CKA_TRUST_IPSEC_TUNNEL", "CKA_TRUST_IPSEC_USER", "CKA_TRUST_TIME_STAMPING",
    "CKA_TRUST_STEP_UP_APPROVED", "CKA_CERT_SHA1_HASH", "CKA_CERT_MD5_HASH", "CKA_DIGEST", "CKA_NETSCAPE_DB",
    "CKA_NETSCAPE_TRUST", "CKA_UNKNOWN", "CKO_NSS", "CKO_NSS_CRL", "CKO_NSS_SMIME", "CKO_NSS_TRUST",
    "CKO_NSS_BUILTIN_ROOT_LIST", "CKO_NSS_NEWSLOT", "CKO_NSS_DELSLOT", "CKO_UNKNOWN", "CKK_CAST5", "CKK_ANY",
    "CKK_ANY_ASSYMETRIC", "CKK_ANY_SECRET", "CKK_ANY_DES", "CKK_ANY_3DES", "CKK_ANY_OTP", "CKK_ANY_DSA_OR_KEA",
    "CKK_ANY_SKIPJACK_BATON_JUNIPER", "CKK_GENERIC_OR_GOST28147", "CKK_UNKNOWN", "CKC_UNKNOWN", "CKH_KARVEN",
    "CKH_KARVEN_TOKEN_INFO", "CKH_UNKNOWN", "CKS_KARVEN", "CKS_KARVEN_PERSONALIZATION_AGENT", "CKS_KARVEN_USER_PUK",
    "CKS_KARVEN_SO_PUK", "CKS_VENDOR_DEFINED", "CKS_UNKNOWN", "CKU_KARVEN", "CKU_KARVEN_PERSONALIZATION_AGENT",
    "CKU_KARVEN_USER_PUK", "CKU_KARVEN_SO_PUK", "CKU_VENDOR_DEFINED", "CKU_UNKNOWN", "CKG_VENDOR_DEFINED",
    "CKG_UNKNOWN", "CKD_VENDOR_DEFINED", "CKD_UNKNOWN", "CKZ_VENDOR_DEFINED", "CKZ_UNKNOWN", "CKN_VENDOR_DEFINED",
    "CKN_UNKNOWN", "CK_OTP_FORMAT_VENDOR_DEFINED", "CK_OTP_FORMAT_UNKNOWN", "CK_OTP_VENDOR_DEFINED",
    "CK_OTP_UNKNOWN", "CK_OTP_OUTPUT_FORMAT", "CKF_EC_ECPARAMETERS", "CKF_EC_F_2M", "CKF_ERROR_STATE",
    "CKF_KARVEN_PIN_CAN_BE_UNBLOCKED", "CKF_KARVEN_PIN_FOR_SIGNING_ONLY", "CKF_KARVEN_PIN_GLOBAL",
    "CKF_KARVEN_PIN_INIT_REQUIRE_RANDOM_PUK", "CKF_KARVEN_PIN_IS_SO_PIN", "CKF_KARVEN_PIN_IS_USER_PIN",
    "CKF_KARVEN_PIN_PROTECTS_FOR_INIT_ONLY", "CKF_KARVEN_PIN_QUALIFIED_SIGN_PIN", "CKF_KARVEN_PIN_USED_FOR_LOG_IN",
    "CKF_KARVEN_QUAL_ROOTPUBKEY_ACTIVATED", "CKF_KARVEN_QUAL_ROOTPUBKEY_INITIATED",
    "CKF_KARVEN_QUAL_ROOTPUBKEY_PRESENT", "CKF_KARVEN_QUAL_ROOTPUBKEY_VISIBLE", "CKF_KARVEN_QUAL_SIGGDIR_ACTIVATED",
    "CKF_KARVEN_QUAL_SIGGDIR_PRESENT", "CKF_KARVEN_QUAL_SIGGDIR_VISIBLE", "CKF_KARVEN_QUAL_USERCERT_ACTIVATED",
    "CKF_KARVEN_QUAL_USERCERT_INITIATED", "CKF_KARVEN_QUAL_USERCERT_PRESENT", "CKF_KARVEN_QUAL_USERCERT_VISIBLE",
    "CKF_KARVEN_QUAL_USERPRVKEY_ACTIVATED", "CKF_KARVEN_QUAL_USERPRVKEY_INITIATED",
    "CKF_KARVEN_QUAL_USERPRVKEY_PRESENT", "CKF_KARVEN_QUAL_USERPRVKEY_VISIBLE"
};

TEST(Pkcs11Names, EveryReferenceConstantAgainstOurRows)
{
  // Stays in use for both directions of the comparison and for the aliases, so the reference has
  // to be checked for null before the first loop.
  std::size_t n = 0;
  const P11KitConstant* ref = P11KitConstants(&n);
  SUITE_NEED(ref != nullptr, "p11-kit's pkcs11.h was not found when the tests were built", "libp11-kit-dev");
  const auto tables = tablesByPrefix();
  const auto flags = flagRows();
  // Filled during the first pass and used in the second, where our rows are looked up in it. Each
  // name is inserted before any continue, since a name left out would make our row look like an
  // extra one.
  std::set<std::string> referenceNames;
  // Names are gathered into one string and compared with the empty string at the end, so a single
  // failure lists them together.
  std::string missing;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string name = ref[i].name;
    referenceNames.insert(name);
    // Flags are settled here and never reach the prefix search, as their rows are found by name in
    // the multimap.
    if (name.compare(0, 4, "CKF_") == 0) {
      auto range = flags.equal_range(name);
      if (range.first == range.second) {
        // The exception set excuses only an absent row. If a listed name does have a row, its
        // value is still compared.
        if (!kOnlyInReference.count(name)) missing += name + " ";
        continue;
      }
      // The same flag may stand in several tables, and each copy has to carry the reference value.
      for (auto it = range.first; it != range.second; ++it) EXPECT_EQ(it->second, ref[i].value) << name;
      continue;
    }
    const Table* table = nullptr;
    for (const auto& t : tables)
      if (name.compare(0, t.first.size(), t.first) == 0) {
        table = &t.second;
        break;
      }
    // A reference constant whose prefix belongs to none of the tables is skipped and not reported,
    // so the check covers only the families listed in tablesByPrefix.
    if (!table) continue;
    bool found = false;
    for (std::size_t r = 0; r < table->count; ++r) {
      // Notes such as " [int]" are cut off first, as the reference has plain names. The loop goes
      // on after a match, so a second row of the same name would be compared too.
      if (plainName(row(*table, r)->name) != name) continue;
      found = true;
      EXPECT_EQ(row(*table, r)->value, ref[i].value) << name;
    }
    if (!found && !kOnlyInReference.count(name)) missing += name + " ";
  }
  EXPECT_EQ(missing, "") << "reference constants without a row of ours";

  // The opposite direction: a row of ours has to be in the reference or in kOnlyOurs. A new vendor
  // constant therefore needs an entry there as well as a row in its table.
  std::string extra;
  for (const auto& t : tables)
    for (std::size_t r = 0; r < t.second.count; ++r) {
      const std::string name = plainName(row(t.second, r)->name);
      if (!referenceNames.count(name) && !kOnlyOurs.count(name)) extra += name + " ";
    }
  // Flag names are compared as they stand, without plainName, so a note added to a flag row would
  // turn up here as an extra name.
  for (const auto& f : flags)
    if (!referenceNames.count(f.first) && !kOnlyOurs.count(f.first)) extra += f.first + " ";
  EXPECT_EQ(extra, "") << "rows of ours the reference does not name";

  // Our names for what the reference spells otherwise carry its values.
  const std::pair<const char*, const char*> aliases[] = {
      {"CKA_SUBPRIME_BITS", "CKA_SUB_PRIME_BITS"},
      {"CK_OTP_OUTPUT_FORMAT", "CK_OTP_FORMAT"},
  };
  // Both spellings are in the exception sets, so the two passes above accept them without
  // comparing their values. CKA_SUBPRIME_BITS, for example, is excused as ours and
  // CKA_SUB_PRIME_BITS as the reference's. This loop makes that comparison.
  for (const auto& a : aliases) {
    unsigned long refValue = 0;
    bool found = false;
    for (std::size_t i = 0; i < n; ++i)
      if (std::string(ref[i].name) == a.second) {
        refValue = ref[i].value;
        found = true;
      }
    // Stops the test when the reference lacks the name, because refValue would still be 0 and the
    // comparison below would mean nothing.
    ASSERT_TRUE(found) << a.second;
    // Without this flag a row that had disappeared would pass, since the comparison inside the
    // loop would simply not run.
    bool ours = false;
    for (const auto& t : tables)
      for (std::size_t r = 0; r < t.second.count; ++r)
        if (plainName(row(t.second, r)->name) == a.first) {
          ours = true;
          EXPECT_EQ(row(t.second, r)->value, refValue) << a.first;
        }
    EXPECT_TRUE(ours) << a.first;
  }
}

TEST(Pkcs11Names, TableSizesAndMendedValues)
{
  // The counts are fixed numbers, so adding or removing a row in one of these tables means
  // changing its number here too.
  EXPECT_EQ(pkcs11ErrorDescriptionCount, 104u);
  EXPECT_EQ(pkcs11MechanismDescriptionCount, 314u);
  EXPECT_EQ(pkcs11AttributeDescriptionCount, 166u);
  EXPECT_EQ(pkcs11KeyTypeDescriptionCount, 54u);
  EXPECT_EQ(pkcs11ObjectTypeDescriptionCount, 18u);
  // Reused by the calls below; each result may point into it and is compared before the next call
  // overwrites it.
  char buf[64];
  // The PKCS#11 v2.40 values: 0x1090/0x1091 are Blowfish, ARIA and SEED have their own.
  EXPECT_STREQ(GetPkcs11MechanismName(0x2109, buf, sizeof buf), "CKM_AES_KEY_WRAP");
  EXPECT_STREQ(GetPkcs11MechanismName(0x210A, buf, sizeof buf), "CKM_AES_KEY_WRAP_PAD");
  EXPECT_STREQ(GetPkcs11MechanismName(0x1090, buf, sizeof buf), "CKM_BLOWFISH_KEY_GEN");
  EXPECT_STREQ(GetPkcs11MechanismName(0x1091, buf, sizeof buf), "CKM_BLOWFISH_CBC");
  EXPECT_STREQ(GetPkcs11KeyTypeName(0x24, buf, sizeof buf), "CKK_ACTI");
  EXPECT_STREQ(GetPkcs11KeyTypeName(0x26, buf, sizeof buf), "CKK_ARIA");
  EXPECT_STREQ(GetPkcs11KeyTypeName(0x2F, buf, sizeof buf), "CKK_SEED");
  // Row layouts the generic lookup steps over.
  EXPECT_EQ(sizeof(Pkcs11ErrorDescription), 32u);
  // These sizes hold for 8-byte longs and pointers. The plain map row is 8 bytes of value and 8 of
  // name pointer, giving 16; the other rows carry more fields behind those.
  EXPECT_EQ(sizeof(Pkcs11MechanismDescription), 40u);
  EXPECT_EQ(sizeof(Pkcs11AttributeDescription), 24u);
  EXPECT_EQ(sizeof(Pkcs11UlongNameMap), 16u);
}

// The naming rule: known names, unknown and vendor values, and what a
// buffer of each size receives.
TEST(Pkcs11Names, NamingRule)
{
  // Selects the function under test in the switch below, so a new entry needs a case there;
  // otherwise got stays null and the assertion stops the test.
  enum Which { Error, Mechanism, Attribute, KeyType, OtpParam, Class, CertType };
  struct Row {
    Which table;
    unsigned long value;
    // Must stay below 256, because the overrun check reads buf at this index. Size 0 differs from
    // -1 in that a real pointer is passed.
    int size;  // -1: no buffer
    const char* expect;
  };
  // The longest form that fits is chosen. "CKR_UNKNOWN_00000123" has 20 characters, so size 21
  // holds it; sizes 20 down to 9 leave room for the eight digits and their terminator, and 8 gives
  // the constant name. Vendor values, with bit 0x80000000 set, first drop the name in parentheses:
  // "CKA_VENDOR_ABECAD10" needs 20 bytes. All ones has its own row and is named CKR_UNKNOWN
  // without digits.
  const Row rows[] = {
      {Error, 0x150, 64, "CKR_BUFFER_TOO_SMALL"},
      {Error, 0x150, -1, "CKR_BUFFER_TOO_SMALL"},
      {Error, 0x123, 64, "CKR_UNKNOWN_00000123"},
      {Error, 0x123, -1, "CKR_UNKNOWN"},
      {Error, 0x123, 0, "CKR_UNKNOWN"},
      {Error, 0x123, 21, "CKR_UNKNOWN_00000123"},
      {Error, 0x123, 20, "00000123"},
      {Error, 0x123, 9, "00000123"},
      {Error, 0x123, 8, "CKR_UNKNOWN"},
      {Error, 0xABEC1000, 128, "CKR_VENDOR_ABEC1000 (CKR_KARVEN_MASTER_CARD_NOT_FOUND)"},
      {Error, 0xABEC1000, -1, "CKR_KARVEN_MASTER_CARD_NOT_FOUND"},
      {Error, 0xABEC1099, 128, "CKR_VENDOR_ABEC1099"},
      {Error, 0xABEC1099, -1, "CKR_VENDOR_DEFINED"},
      {Error, 0xFFFFFFF2, 128, "CKR_VENDOR_FFFFFFF2 (CKR_ATTRIBUTE_NOT_FOUND [int])"},
      {Error, ~0UL, 64, "CKR_UNKNOWN"},
      {Error, 0x4, 64, "CKR_FLAGS_INVALID (removed for v2.0)"},
      {Attribute, 0xABECAD10, 128, "CKA_VENDOR_ABECAD10 (CKA_KARVEN_QUALIFIED_OBJECT)"},
      {Attribute, 0xABECAD10, 20, "CKA_VENDOR_ABECAD10"},
      {Attribute, 0xABECAD10, 9, "ABECAD10"},
      {Attribute, 0xABECAD10, 8, "CKA_KARVEN_QUALIFIED_OBJECT"},
      {Attribute, 0xABECAD10, -1, "CKA_KARVEN_QUALIFIED_OBJECT"},
      {Attribute, 0x7777, 64, "CKA_UNKNOWN_00007777"},
      {KeyType, 3, 64, "CKK_EC"},  // the first of CKK_EC and CKK_ECDSA
      {KeyType, 0x18, 64, "CKK_CAST128"},
      {KeyType, 0x99, -1, "CKK_UNKNOWN"},
      {OtpParam, 9, 64, "CK_OTP_UNKNOWN_00000009"},
      {OtpParam, 7, 64, "CK_OTP_OUTPUT_FORMAT"},
      {Mechanism, 0x80000000, 64, "CKM_VENDOR_80000000 (CKM_VENDOR_DEFINED)"},
      {Mechanism, 0xCE534351, 64, "CKM_VENDOR_CE534351 (CKM_NSS_AES_KEY_WRAP)"},
      {Mechanism, 0x5555, 64, "CKM_UNKNOWN_00005555"},
      {Class, 0x9, 64, "CKO_UNKNOWN_00000009"},
      // The first certificate row is CKC_UNKNOWN: its prefix is "CKC_".
      {CertType, 0x7, 64, "CKC_UNKNOWN_00000007"},
      {CertType, ~0UL, 64, "CKC_UNKNOWN"},
  };
  for (const Row& r : rows) {
    char buf[256];
    // The fill gives each byte a known value, so that a write past the stated size can be seen
    // afterwards.
    std::memset(buf, 'Z', sizeof buf);
    // Size -1 becomes a null pointer with length 0; the negative number must not reach the cast to
    // size_t, where it would turn into a huge size.
    char* b = r.size < 0 ? nullptr : buf;
    const std::size_t size = r.size < 0 ? 0 : static_cast<std::size_t>(r.size);
    const char* got = nullptr;
    // The result may point into buf or to a constant text, so only the characters are compared and
    // not the address.
    switch (r.table) {
    case Error: got = GetPkcs11ErrorName(r.value, b, size); break;
    case Mechanism: got = GetPkcs11MechanismName(r.value, b, size); break;
    case Attribute: got = GetPkcs11AttributeName(r.value, b, size); break;
    case KeyType: got = GetPkcs11KeyTypeName(r.value, b, size); break;
    case OtpParam: got = GetPkcs11OtpParamName(r.value, b, size); break;
    case Class: got = GetPkcs11ClassName(r.value, b, size); break;
    case CertType: got = GetPkcs11CertTypeName(r.value, b, size); break;
    }
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got, r.expect) << std::hex << r.value << " size " << r.size;
    // Nothing is written past the size given.
    if (r.size >= 0) {
      // Looks at the first byte beyond the allowed size. For size 21 that is buf[21], just after
      // the terminator; for size 0 it is buf[0], so nothing at all may be written.
      EXPECT_EQ(buf[r.size], 'Z') << std::hex << r.value << " size " << r.size;
    }
  }
}

TEST(Pkcs11Names, GenericLookups)
{
  // Value 3 belongs to two rows, CKK_EC and CKK_ECDSA, which makes the search direction visible:
  // forward returns the first and reverse the last.
  const Pkcs11UlongNameMap* first =
      LookupPkcs11UlongNameMap(3, pkcs11KeyTypeDescriptions, pkcs11KeyTypeDescriptionCount, 16);
  const Pkcs11UlongNameMap* last =
      LookupPkcs11UlongNameMapReverse(3, pkcs11KeyTypeDescriptions, pkcs11KeyTypeDescriptionCount, 16);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(last, nullptr);
  EXPECT_STREQ(first->name, "CKK_EC");
  EXPECT_STREQ(last->name, "CKK_ECDSA");
  // The count of 5 claims rows that a null table does not have, so the pointer must be checked
  // before any row is read.
  EXPECT_EQ(LookupPkcs11UlongNameMap(3, nullptr, 5, 16), nullptr);
  // Rows of 40 bytes are stepped over whole.
  const auto* m = LookupPkcs11UlongNameMap(0x1050, pkcs11MechanismDescriptions, pkcs11MechanismDescriptionCount,
                                           sizeof(Pkcs11MechanismDescription));
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->name, "CKM_ECDH1_DERIVE");
  // A row size below 16 still steps 16 bytes.
  EXPECT_STREQ(LookupPkcs11UlongNameMap(0x2, pkcs11UserTypeDescriptions, pkcs11UserTypeDescriptionCount, 4)->name,
               "CKU_CONTEXT_SPECIFIC");
  EXPECT_STREQ(LookupPkcs11AttributeDescription(0x11)->name, "CKA_VALUE");
  // The attribute lookup returns the whole row, so fields beyond value and name, such as the kind
  // of value, can be read from it.
  EXPECT_EQ(LookupPkcs11AttributeDescription(0x11)->valueType, P11_AVT_BYTES);
  // The row lookups return null for an unknown value, unlike the name functions, which still
  // answer with a text. Callers of a lookup have to check.
  EXPECT_EQ(LookupPkcs11ErrorDescription(0x999), nullptr);
}

TEST(Pkcs11Names, FlagLists)
{
  struct Row {
    // Returns the length needed with the terminator when the list was written, and the same number
    // negated when the buffer was null or too small.
    int (*fn)(CK_FLAGS, char*, std::size_t);
    CK_FLAGS flags;
    const char* expect;
  };
  // Names are joined with a comma and a space, and the bits without a row follow as one unknown
  // entry. In 0x102 the bit 0x2 is CKF_RW_SESSION and 0x100 is left over. The leftover takes at
  // least eight digits and grows to sixteen when a bit above the low 32 is set, as in
  // 0x8000000000000000.
  const Row rows[] = {
      {GetPkcs11SessionFlagsNames, 6, "CKF_RW_SESSION, CKF_SERIAL_SESSION"},
      {GetPkcs11SessionFlagsNames, 0x102, "CKF_RW_SESSION, CKF_UNKNOWN_00000100"},
      {GetPkcs11SessionFlagsNames, 0x100, "CKF_UNKNOWN_00000100"},
      {GetPkcs11SessionFlagsNames, 0, "0"},
      {GetPkcs11SlotFlagsNames, 0x7, "CKF_TOKEN_PRESENT, CKF_REMOVABLE_DEVICE, CKF_HW_SLOT"},
      {GetPkcs11AppInitFlagsNames, 0x3, "CKF_LIBRARY_CANT_CREATE_OS_THREADS, CKF_OS_LOCKING_OK"},
      {GetPkcs11TokenFlagsNames, 0x1000405, "CKF_RNG, CKF_LOGIN_REQUIRED, CKF_TOKEN_INITIALIZED, CKF_ERROR_STATE"},
      {GetPkcs11MechanismFlagsNames, 0x80000000UL | 0x2000000 | 0x800,
       "CKF_SIGN, CKF_EC_COMPRESS, CKF_EXTENSION"},
      {GetPkcs11MechanismFlagsNames, 0x8000000000000001UL, "CKF_HW, CKF_UNKNOWN_8000000000000000"},
      {GetPkcs11SecondaryAuthFlagsNames, 0x90000, "CKF_USER_PIN_COUNT_LOW, CKF_USER_PIN_TO_BE_CHANGED"},
      {GetPkcs11KarvenPinFlagsNames, 0x8011, "CKF_KARVEN_PIN_CAN_BE_UNBLOCKED, CKF_KARVEN_PIN_IS_USER_PIN, "
                                             "CKF_KARVEN_PIN_GLOBAL"},
      {GetPkcs1OtpFlagsNames, 0x21, "CKF_NEXT_OTP, CKF_USER_FRIENDLY_OTP"},
  };
  for (const Row& r : rows) {
    char buf[256];
    // One more than the visible characters, because the functions count the terminator in what
    // they return.
    const int need = static_cast<int>(std::strlen(r.expect)) + 1;
    EXPECT_EQ(r.fn(r.flags, buf, sizeof buf), need) << r.expect;
    EXPECT_STREQ(buf, r.expect);
    // Too small by one: nothing written, the negated need.
    std::memset(buf, 'Z', sizeof buf);
    // Zero flags are left out, as that case returns its need without a minus sign even when the
    // buffer is too small; it is tried separately after the loop.
    if (r.flags) {
      EXPECT_EQ(r.fn(r.flags, buf, need - 1), -need);
      // The buffer gets the whole list or nothing. A cut-off list would have changed the first
      // byte.
      EXPECT_EQ(buf[0], 'Z');
      EXPECT_EQ(r.fn(r.flags, nullptr, 0), -need);
    }
  }
  // A null buffer counts as too small whatever size is claimed with it. The two names have 14 and
  // 18 characters, the separator 2 and the terminator 1, which makes 35.
  EXPECT_EQ(GetPkcs11SessionFlagsNames(6, nullptr, 100), -35);
  char one[1] = {'Z'};
  // "0" needs two bytes, and one is offered. The result is still the positive 2, so for zero flags
  // the sign does not tell whether the text was written; the caller must compare the result with
  // the size.
  EXPECT_EQ(GetPkcs11SessionFlagsNames(0, one, 1), 2);
  EXPECT_EQ(one[0], 'Z');

  // A count of -1 means that the table is searched up to its closing zero row.
  EXPECT_STREQ(LookupPkcs11FlagDescription(0x4, pkcs11SlotFlagDescriptions, -1)->name, "CKF_HW_SLOT");
  // Searching for 0 without a count meets the closing row itself, at index 3 behind the three slot
  // flags. The result is not null but has a null name.
  EXPECT_EQ(LookupPkcs11FlagDescription(0, pkcs11SlotFlagDescriptions, -1), &pkcs11SlotFlagDescriptions[3]);
  // With the count given, the closing row lies outside the range, so 0 is not found.
  EXPECT_EQ(LookupPkcs11FlagDescription(0, pkcs11SlotFlagDescriptions, 3), nullptr);
  // An unknown flag ends at the zero row and gives null, so the unbounded search does not run past
  // the table.
  EXPECT_EQ(LookupPkcs11FlagDescription(0x8, pkcs11SlotFlagDescriptions, -1), nullptr);
}

TEST(Pkcs11Names, QualifiedPartPrefixes)
{
  struct Row {
    CK_FLAGS flags;
    const char* expect;
  };
  // The prefix sums up the pattern of bits and the plain list follows it. 0x1119 has the three
  // directory and key bits 0x1, 0x8 and 0x10 plus 0x100 and 0x1000, and counts as empty. 0x0FFD
  // sets the low twelve bits except 0x2, which has no name, and is ready but for the root key.
  // 0x11 fits no pattern and gets no prefix.
  const Row rows[] = {
      {0, "CKF_KARVEN_QUAL_PART_ABSENT: 0"},
      {0x2, "CKF_KARVEN_QUAL_PART_ABSENT: CKF_UNKNOWN_00000002"},
      {0x1119, "CKF_KARVEN_QUAL_PART_EMPTY: CKF_KARVEN_QUAL_SIGGDIR_PRESENT, CKF_KARVEN_QUAL_SIGGDIR_VISIBLE, "
               "CKF_KARVEN_QUAL_USERPRVKEY_PRESENT, CKF_KARVEN_QUAL_USERCERT_PRESENT, "
               "CKF_KARVEN_QUAL_ROOTPUBKEY_PRESENT"},
      {0x0FFD, "CKF_KARVEN_QUAL_PART_READY_FOR_USE_NO_ROOTPUBKEY: CKF_KARVEN_QUAL_SIGGDIR_PRESENT, "
               "CKF_KARVEN_QUAL_SIGGDIR_ACTIVATED, CKF_KARVEN_QUAL_SIGGDIR_VISIBLE, "
               "CKF_KARVEN_QUAL_USERPRVKEY_PRESENT, CKF_KARVEN_QUAL_USERPRVKEY_INITIATED, "
               "CKF_KARVEN_QUAL_USERPRVKEY_ACTIVATED, CKF_KARVEN_QUAL_USERPRVKEY_VISIBLE, "
               "CKF_KARVEN_QUAL_USERCERT_PRESENT, CKF_KARVEN_QUAL_USERCERT_INITIATED, "
               "CKF_KARVEN_QUAL_USERCERT_ACTIVATED, CKF_KARVEN_QUAL_USERCERT_VISIBLE"},
      {0x11, "CKF_KARVEN_QUAL_SIGGDIR_PRESENT, CKF_KARVEN_QUAL_USERPRVKEY_PRESENT"},
  };
  for (const Row& r : rows) {
    char buf[1024];
    const int need = static_cast<int>(std::strlen(r.expect)) + 1;
    // A null buffer with size 0 is a size query here and gives the positive need, while the
    // functions in FlagLists negate it in that case.
    EXPECT_EQ(GetPkcs11KarvenQualifiedPartStatusFlagsNames(r.flags, nullptr, 0), need);
    // With a real buffer that is one byte short the need is negated, as for the other flag
    // functions.
    EXPECT_EQ(GetPkcs11KarvenQualifiedPartStatusFlagsNames(r.flags, buf, need - 1), -need);
    EXPECT_EQ(GetPkcs11KarvenQualifiedPartStatusFlagsNames(r.flags, buf, sizeof buf), need);
    EXPECT_STREQ(buf, r.expect);
  }
  char buf[1024];
  // Adding 0xF000 to the earlier 0x0FFD brings in the root key bits, and with them the prefix
  // loses its NO_ROOTPUBKEY ending.
  GetPkcs11KarvenQualifiedPartStatusFlagsNames(0xFFFD, buf, sizeof buf);
  // Searching backwards from position 0 can match only at the very start, so this tests the
  // beginning of the text without spelling out the whole list.
  EXPECT_EQ(std::string(buf).rfind("CKF_KARVEN_QUAL_PART_READY_FOR_USE: CKF_KARVEN_QUAL_SIGGDIR_PRESENT", 0), 0u);
}

TEST(Pkcs11Names, PinStatusTexts)
{
  struct Row {
    // Signed, because negative values are states and values from 0 upwards are read as good, with
    // the tries left where there are any to count.
    long status;
    const char* name;
    const char* en;
    // Compared byte for byte, so the accented letters need the same encoding here as in the
    // library's texts.
    const char* pl;
  };
  // The Polish wording follows the number. Endings 2 to 4 take "pozostały" and "próby", as in 22
  // and 104, but 12 to 14 take "pozostało" and "prób", also after a hundred: 112 goes with 12 and
  // not with 2. Status 1 has its own text. Values below -3 are unknown and shown as 64-bit hex, so
  // -4 ends in FC.
  const Row rows[] = {
      {-3, "CKS_KARVEN_PIN_BLOCKED", "blocked", "zablokowany"},
      {-2, "CKS_KARVEN_PIN_NOT_INITIALIZED", "uninitialized", "niezainicjowany"},
      {-1, "CKS_KARVEN_PIN_STATUS_UNAVAILABLE", "unavailable", "niedostępny"},
      {0, "CKS_KARVEN_PIN_STATUS_OK", "good", "dobry"},
      {1, "CKS_KARVEN_PIN_LAST_TRY", "last try left", "pozostała ostatnia próba"},
      {2, "CKS_KARVEN_PIN_2_TRIES", "2 tries left", "pozostały 2 próby"},
      {4, "CKS_KARVEN_PIN_4_TRIES", "4 tries left", "pozostały 4 próby"},
      {5, "CKS_KARVEN_PIN_5_TRIES", "5 tries left", "pozostało 5 prób"},
      {12, "CKS_KARVEN_PIN_12_TRIES", "12 tries left", "pozostało 12 prób"},
      {14, "CKS_KARVEN_PIN_14_TRIES", "14 tries left", "pozostało 14 prób"},
      {22, "CKS_KARVEN_PIN_22_TRIES", "22 tries left", "pozostały 22 próby"},
      {25, "CKS_KARVEN_PIN_25_TRIES", "25 tries left", "pozostało 25 prób"},
      {104, "CKS_KARVEN_PIN_104_TRIES", "104 tries left", "pozostały 104 próby"},
      {112, "CKS_KARVEN_PIN_112_TRIES", "112 tries left", "pozostało 112 prób"},
      {-4, "CKS_KARVEN_UNKNOWN_FFFFFFFFFFFFFFFC", "unknown status 0xfffffffffffffffc",
       "nieznany status 0xfffffffffffffffc"},
  };
  for (const Row& r : rows) {
    // Shared by the three calls below, each of which is compared before the next one writes to it.
    char buf[128];
    EXPECT_STREQ(GetPkcs11KarvenPinStatusName(r.status, buf, sizeof buf), r.name) << r.status;
    EXPECT_STREQ(GetPkcs11KarvenPinStatusText(r.status, buf, sizeof buf), r.en) << r.status;
    EXPECT_STREQ(GetPkcs11KarvenPinStatusTextPl(r.status, buf, sizeof buf), r.pl) << r.status;
  }
  // Without a buffer, or one too small, the constant fallbacks.
  char small[4];
  // The fallback depends only on the sign: 9 counts as an available status and -9 as unknown. The
  // number itself is lost, since a constant text has no place for it.
  EXPECT_STREQ(GetPkcs11KarvenPinStatusName(9, nullptr, 0), "good (status available)");
  EXPECT_STREQ(GetPkcs11KarvenPinStatusName(-9, small, sizeof small), "unknown pin status");
  // Four bytes cannot hold the text with its number, and the result is the fallback instead of a
  // shortened text.
  EXPECT_STREQ(GetPkcs11KarvenPinStatusText(9, small, sizeof small), "good (status available)");
  EXPECT_STREQ(GetPkcs11KarvenPinStatusText(-9, nullptr, 0), "unknown pin status");
  EXPECT_STREQ(GetPkcs11KarvenPinStatusTextPl(9, small, sizeof small), "dobry (status dostępny)");
  EXPECT_STREQ(GetPkcs11KarvenPinStatusTextPl(-9, nullptr, 0), "nieznany kod status");
  // A text that exactly fills the buffer does not fit: it needs its terminator.
  char exact[16];
  // "10 tries left" has 13 characters, so 14 bytes are just enough and 13 are not. The size
  // argument decides and not the array, which has 16 bytes in both calls.
  EXPECT_STREQ(GetPkcs11KarvenPinStatusText(10, exact, 14), "10 tries left");
  EXPECT_STREQ(GetPkcs11KarvenPinStatusText(10, exact, 13), "good (status available)");
}

TEST(Pkcs11Names, NssTrust)
{
  char buf[64];
  EXPECT_STREQ(GetPkcs11NssTrustName(0xCE534351, buf, sizeof buf), "CKT_NSS_TRUSTED");
  // A note that is part of the row's name is returned along with it, as for the removed error code
  // in NamingRule.
  EXPECT_STREQ(GetPkcs11NssTrustName(4, buf, sizeof buf), "CKT_NSS_MUST_VERIFY [obsolete]");
  // The base value and the all-ones row are never found.
  EXPECT_STREQ(GetPkcs11NssTrustName(0xCE534350, buf, sizeof buf), "CKT_NSS_UNKNOWN_CE534350");
  // Without a buffer there is no place for digits, so the constant name comes back, and never null
  // for this value.
  EXPECT_STREQ(GetPkcs11NssTrustName(~0UL, nullptr, 0), "CKT_NSS_UNKNOWN");
  // The row for the base value does exist and the plain lookup finds it; it is the name function
  // that passes over it. The two therefore disagree on this value.
  EXPECT_STREQ(LookupPkcs11NssTrustDescription(0xCE534350)->name, "CKT_NSS");
}

}  // namespace
