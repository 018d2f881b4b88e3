// The card manager: result-code mapping, its own codes' names and texts,
// secure-messaging configuration, reader admission, its log line, the start
// of the reader back ends, and the reader and card records.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "src/pkcs11/pkcs11impl/card/cardrecord.h"
#include "libpkcs15/scpkcs15err.h"
#include "libsmartcard/logapi.h"
#include "libsmartcard/sc_fileheader.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"

namespace {

TEST(MapToPkcs11Error, NamedCodes)
{
  struct Row {
    long code;
    CK_RV rv;
  };
  const Row rows[] = {
      {SC_E_NO_MEMORY, CKR_HOST_MEMORY},
      {SC_E_NO_READER_SUBSYSTEM, CKR_FUNCTION_FAILED},
      {SC_E_READER_SUBSYSTEM_NOT_RUNNING, CKR_FUNCTION_FAILED},
      {SC_E_PKCS15_FILE, CKR_FUNCTION_FAILED},
      {SC_E_PKCS15_NEED_CREATE_THREADS, CKR_NEED_TO_CREATE_THREADS},
      {SC_E_PKCS15_CANT_LOCK, CKR_CANT_LOCK},
      {SC_E_PKCS15_ATTRIBUTE_READ_ONLY, CKR_ATTRIBUTE_READ_ONLY},
      {SC_E_PKCS15_OBJECT_READ_ONLY, CKR_ATTRIBUTE_READ_ONLY},
      {SC_E_PKCS15_ATTR_UNEXTRACTABLE, CKR_ATTRIBUTE_SENSITIVE},
      {SC_E_PKCS15_INVALID_ATTR, CKR_ATTRIBUTE_TYPE_INVALID},
      {SC_E_PKCS15_UNSUPPORTED_ATTR, CKR_ATTRIBUTE_TYPE_INVALID},
      {SC_E_INVALID_EXPONENT, CKR_ATTRIBUTE_VALUE_INVALID},
      {SC_E_INVALID_KEY, CKR_ATTRIBUTE_VALUE_INVALID},
      {SC_E_INVALID_DATA_VALUE, CKR_ATTRIBUTE_VALUE_INVALID},
      {SC_E_INVALID_DATA_LENGTH, CKR_ATTRIBUTE_VALUE_INVALID},
      {SC_E_PKCS15_INVALID_ATTR_VALUE, CKR_ATTRIBUTE_VALUE_INVALID},
      {SC_E_TRANSMISSION_FAILED, CKR_DEVICE_ERROR},
      {SC_E_COMM_FAILED, CKR_DEVICE_ERROR},
      {SC_E_TOO_MUCH_DATA, CKR_DEVICE_ERROR},
      {SC_E_NOT_DIR, CKR_DEVICE_ERROR},
      {SC_E_NOT_FILE, CKR_DEVICE_ERROR},
      {SC_E_ALREADY_INITIALIZED, CKR_DEVICE_ERROR},
      {SC_E_AID_TOO_LONG, CKR_DEVICE_ERROR},
      {SC_E_FILE_STATUS_UNKNOWN, CKR_DEVICE_ERROR},
      {SC_E_INVALID_FILE_TYPE, CKR_DEVICE_ERROR},
      {SC_E_UNKNOWN_AC_TEMPLATE, CKR_DEVICE_ERROR},
      {SC_E_LIFE_STATUS_CHANGE, CKR_DEVICE_ERROR},
      {SC_E_FILE_DEACTIVATED, CKR_DEVICE_ERROR},
      {SC_E_UNSUPPORTED_FEATURE, CKR_DEVICE_ERROR},
      {SC_E_PIN_ALREADY_INITIALIZED, CKR_DEVICE_ERROR},
      {SC_E_INVALID_KEY_LENGTH, CKR_DEVICE_ERROR},
      {SC_E_KEY_ALREADY_INITIALIZED, CKR_DEVICE_ERROR},
      {SC_E_KEY_CONTAINS_NO_DATA, CKR_DEVICE_ERROR},
      {SC_E_CARDS_MISMATCH, CKR_DEVICE_ERROR},
      {SC_E_CARD_INCORRECTLY_INITIALIZED, CKR_DEVICE_ERROR},
      {SC_E_INVALID_FILE_OFFSET, CKR_DEVICE_ERROR},
      {SC_E_INVALID_DATA_FORMAT, CKR_DEVICE_ERROR},
      {SC_E_MISMATCHED_HEADER, CKR_DEVICE_ERROR},
      {SC_E_FILE_NOT_FOUND, CKR_DEVICE_ERROR},
      {SC_E_NO_REFERENCED_DATA, CKR_DEVICE_ERROR},
      {SC_E_AUTH_FAILED, CKR_DEVICE_ERROR},
      {SC_W_INVALID_FILEHDR_FORMAT, CKR_DEVICE_ERROR},
      {SC_W_UNKNOWN_DATA_OBJECT, CKR_DEVICE_ERROR},
      {SC_W_FEATURE_NOT_REQUIRED, CKR_DEVICE_ERROR},
      {SC_E_ALREADY_EXISTS, CKR_DEVICE_ERROR},
      {SC_E_CARD_WAS_RESET, CKR_DEVICE_ERROR},
      {SC_E_DIR_NOT_EMPTY, CKR_DEVICE_ERROR},
      {SC_E_CSE_NOT_SET, CKR_DEVICE_ERROR},
      {SC_E_SECURE_MESSAGING_CORRUPTED, CKR_DEVICE_ERROR},
      {SC_E_SECURE_MESSAGING_TOO_LONG, CKR_DEVICE_ERROR},
      {SC_E_SECURE_CHANNEL_CLOSED, CKR_DEVICE_ERROR},
      {SC_E_PIN_NOT_BLOCKED, CKR_FUNCTION_FAILED},
      {SC_E_FILE_TOO_SMALL, CKR_DEVICE_MEMORY},
      {SC_E_NO_SPACE_ON_CARD, CKR_DEVICE_MEMORY},
      {SC_E_CRYPT_ERROR, CKR_ENCRYPTED_DATA_INVALID},
      {SC_E_PKCS15_WRONG_HANDLE_TYPE, CKR_KEY_HANDLE_INVALID},
      {SC_E_PKCS15_KEY_UNSUPPORTED, CKR_KEY_HANDLE_INVALID},
      {SC_E_PKCS15_INVALID_HANDLE, CKR_OBJECT_HANDLE_INVALID},
      {SC_E_VERIFY_FAILED, CKR_PIN_INCORRECT},
      {SC_E_PIN_TOO_SHORT, CKR_PIN_LEN_RANGE},
      {SC_E_PUK_TOO_SHORT, CKR_PIN_LEN_RANGE},
      {SC_E_PIN_BLOCKED, CKR_PIN_LOCKED},
      {SC_E_PKCS15_TEMPLATE_INCOMPLETE, CKR_TEMPLATE_INCOMPLETE},
      {SC_E_UNSUPPORTED_KEY_LENGTH, CKR_TEMPLATE_INCONSISTENT},
      {SC_E_UNSUPPORTED_EXPONENT, CKR_TEMPLATE_INCONSISTENT},
      {SC_E_UNSUPPORTED_RSA_ALGO, CKR_TEMPLATE_INCONSISTENT},
      {SC_E_UNSUPPORTED_HASH_ALGO, CKR_TEMPLATE_INCONSISTENT},
      {SC_E_INSUFFICIENT_DATA, CKR_TEMPLATE_INCONSISTENT},
      {SC_E_INCONSISTENT_DATA, CKR_TEMPLATE_INCONSISTENT},
      {SC_E_PKCS15_TEMPLATE_INCONSISTENT, CKR_TEMPLATE_INCONSISTENT},
      {SC_E_PKCS15_UNSUPPORTED_TYPE, CKR_TEMPLATE_INCONSISTENT},
      {SC_E_PKCS15_UNSUPPORTED_CURVE, CKR_CURVE_NOT_SUPPORTED},
      {SC_E_PKCS15_NO_APPLICATION, CKR_TOKEN_NOT_PRESENT},
      {SC_E_CARD_UNSUPPORTED, CKR_TOKEN_NOT_RECOGNIZED},
      {SC_E_CARD_IS_USED, CKR_TOKEN_NOT_RECOGNIZED},
      {SC_E_CARD_PROTO_MISMATCH, CKR_TOKEN_NOT_RECOGNIZED},
      {SC_E_ASN_UNIMPLEMENTED, CKR_TOKEN_NOT_RECOGNIZED},
      {SC_E_PKCS15_NO_PROFILES, CKR_TOKEN_NOT_RECOGNIZED},
      {SC_E_PKCS15_UNSUPPORTED_PROFILE, CKR_TOKEN_NOT_RECOGNIZED},
      {SC_E_PKCS15_UNSUPPORTED_OBJECT, CKR_TOKEN_NOT_RECOGNIZED},
      {SC_E_PKCS15_PIN_UNKNOWN, CKR_TOKEN_NOT_RECOGNIZED},
      {SC_E_WRITE_PROTECTED, CKR_TOKEN_WRITE_PROTECTED},
      {SC_E_ACCESS_DENIED, CKR_USER_NOT_LOGGED_IN},
      {SC_E_PKCS15_NOT_LOGGED_IN, CKR_USER_NOT_LOGGED_IN},
      {SC_E_PIN_NOT_INITIALIZED, CKR_USER_PIN_NOT_INITIALIZED},
      {SC_E_PKCS15_PIN_NOT_FOUND, CKR_USER_PIN_NOT_INITIALIZED},
      {SC_E_INSUFFICIENT_BUFFER, CKR_BUFFER_TOO_SMALL},
      {SC_E_PKCS15_LIB_NOT_INITIATED, CKR_CRYPTOKI_NOT_INITIALIZED},
      {SC_E_PKCS15_CARD_NOT_INITIALIZED, 0x80002002UL},
      {SC_E_PKCS15_CARD_NOT_ACTIVATED, 0x80002003UL},
      {SC_E_READER_SUBSYSTEM_RESTARTED, CKR_GENERAL_ERROR},
      {SC_E_CARD_NEEDED_REINIT, CKR_GENERAL_ERROR},
      {SC_E_TIMEOUT, CKR_GENERAL_ERROR},
      {SC_E_SYSTEM_ERROR, CKR_GENERAL_ERROR},
      {SC_E_UNIMPLEMENTED_FEATURE, CKR_GENERAL_ERROR},
      {SC_E_BAD_USAGE, CKR_GENERAL_ERROR},
      {SC_E_BAD_PARAMS, CKR_GENERAL_ERROR},
      {SC_E_CARD_DATA_CHECK_FAILED, CKR_GENERAL_ERROR},
      {SC_E_SHARED_MEM_CORRUPTED, CKR_GENERAL_ERROR},
      {SC_E_SHARED_MEM_UNKNOWN_VERSION, CKR_GENERAL_ERROR},
      {SC_E_SHARED_MEM_ACCESS, CKR_GENERAL_ERROR},
      {SC_F_INTERNAL_ERROR, CKR_GENERAL_ERROR},
      {SC_E_PKCS15_DIFFERENT, CKR_GENERAL_ERROR},
      {SC_E_PKCS15_ATTR_NOT_FOUND, CKR_GENERAL_ERROR},
      {SC_W_PKCS15_OPERATION_NOT_RELIABLE, CKR_GENERAL_ERROR},
      {SC_E_PKCS15_BAD_READER_SUBSYSTEM, CKR_GENERAL_ERROR},
      {SC_E_PKCS15_IGNORE_READER, CKR_GENERAL_ERROR},
      {SC_E_PKCS15_BAD_CONFIG, CKR_GENERAL_ERROR},
      {SC_E_PKCS15_GENERAL_WARNING, CKR_GENERAL_ERROR},
      // Not named: a status word, a PKCS#15 code, a plain card-layer code.
      {SC_CardStatus(0x6A80), CKR_DEVICE_ERROR},
      {SC_CardStatus(0x6F00), CKR_DEVICE_ERROR},
      {SC_E_PKCS15_UNSUPPORTED_CURVE + 1, CKR_GENERAL_ERROR},
      {sc_detail::code(0xE000000000000099ULL), CKR_GENERAL_ERROR},
      // Success of any size.
      {0, CKR_OK},
      {1, CKR_OK},
      {0x7FFFFFFFL, CKR_OK},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(SCardManager::MapToPkcs11Error(r.code, true), r.rv) << std::hex << r.code;
    EXPECT_EQ(SCardManager::MapToPkcs11Error(r.code, false), r.rv) << std::hex << r.code;
  }
}

TEST(MapToPkcs11Error, RemovedTokenCodesFollowTheArgument)
{
  const long codes[] = {SC_E_READER_NOT_FOUND, SC_E_READER_NOT_AVAILABLE, SC_E_NO_SMARTCARD, SC_E_CARD_REMOVED,
                        SC_E_CARD_NOT_CONNECTED};
  for (long c : codes) {
    EXPECT_EQ(SCardManager::MapToPkcs11Error(c, true), CKR_TOKEN_NOT_PRESENT) << std::hex << c;
    EXPECT_EQ(SCardManager::MapToPkcs11Error(c, false), CKR_DEVICE_REMOVED) << std::hex << c;
  }
}

TEST(CardManagerCodes, OwnNamesAndTextsElseThePkcs15Layer)
{
  char buf[256];
  EXPECT_STREQ(SCardManager::GetSymbolicErrorCode(SC_E_PKCS15_IGNORE_READER, buf, sizeof buf),
               "SC_E_PKCS15_IGNORE_READER");
  EXPECT_STREQ(SCardManager::GetErrorDescription(SC_E_PKCS15_CARD_NOT_ACTIVATED, buf, sizeof buf),
               "Karta nie jest aktywowana");
  EXPECT_STREQ(SCardManager::GetErrorDescription(SC_E_PKCS15_GENERAL_WARNING, buf, sizeof buf),
               "Są ostrzeżenia dotyczące ostatniego przetwarzania");
  // A small buffer gets a cut, terminated copy.
  char small[8];
  EXPECT_STREQ(SCardManager::GetSymbolicErrorCode(SC_E_PKCS15_BAD_CONFIG, small, sizeof small), "SC_E_PK");
  // Other codes: whatever the PKCS#15 layer says for them.
  char mine[256];
  char theirs[256];
  for (long c : {SC_E_PKCS15_FILE, SC_E_NO_SMARTCARD, SC_CardStatus(0x6A80)}) {
    const char* a = SCardManager::GetSymbolicErrorCode(c, mine, sizeof mine);
    const char* b = SCPkcs15_GetSymbolicErrorCode(c, theirs, sizeof theirs);
    ASSERT_TRUE(a && b);
    EXPECT_STREQ(a, b);
  }
  EXPECT_STREQ(SCardManager::GetSymbolicErrorCode(SC_E_NO_SMARTCARD, buf, sizeof buf), "SC_E_NO_SMARTCARD");
}

// Restores the card manager's settings after a test.
class CardManagerTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    SCardManager& m = mgr();
    savedFlags = m.GetPkcs15ConfigFlags();
    savedSm = m.GetSmConfigFlags();
    m.ClearAllowedReaderList();
    m.CleanReaderOptions();
  }
  void TearDown() override
  {
    SCardManager& m = mgr();
    m.SetAllPkcs15ConfigFlags(savedFlags);
    m.SetSmConfigFlags(savedSm, 0);
    m.ClearAllowedReaderList();
    m.CleanReaderOptions();
    m.SetNolbexLibraryPath(nullptr);
    m.SetEnabledReaderSubsystems(nullptr);
    m.Release();
    SCReader::SetDriverSubsystemList(nullptr);
    logDelFileLog();
    if (!logPath.empty()) std::remove(logPath.c_str());
  }
  static SCardManager& mgr() { return SCardManager::GetInstance(); }

  void openLog()
  {
    char tmpl[] = "/tmp/cardmgr_log_XXXXXX";
    const int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    logPath = tmpl;
    ASSERT_EQ(logAddFileLog(logPath.c_str()), 0);
  }
  std::string readLog() const
  {
    std::ifstream in(logPath);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  unsigned savedFlags = 0;
  unsigned savedSm = 0;
  std::string logPath;
};

TEST_F(CardManagerTest, SecureMessagingWord)
{
  SCardManager& m = mgr();
  m.SetSmConfigFlags(0, 0);
  EXPECT_EQ(m.GetSmConfigReference(), 255);
  EXPECT_FALSE(m.IsSmConfigReferenceValid());
  m.SetSmConfigReference(0x12);
  EXPECT_EQ(m.GetSmConfigReference(), 0x12);
  EXPECT_EQ(m.GetSmConfigFlags(), 0x01000012u);
  m.SetSmConfigReference(0);
  EXPECT_EQ(m.GetSmConfigReference(), 0);
  EXPECT_TRUE(m.IsSmConfigReferenceValid());
  m.SetSmConfigReference(255);
  EXPECT_EQ(m.GetSmConfigFlags(), 0u);

  // Read and create flags stay in their bytes; a mask outside them means the whole byte.
  m.SetSmConfigReadFlags(0xFFFFFFFFu, 0x0F000000u);
  EXPECT_EQ(m.GetSmConfigFlags(), 0x0000FF00u);
  m.SetSmConfigReadFlags(0x200u, 0xF00u);  // the mode nibble alone
  EXPECT_EQ(m.GetSmConfigReadFlags(), 0xF200u);
  EXPECT_EQ(m.GetSmConfigReadFlags(0xF00u), 0x200u);
  m.SetSmConfigCreateFlags(0xFFFFFFFFu, 0);
  EXPECT_EQ(m.GetSmConfigFlags(), 0x00FFF200u);
  EXPECT_EQ(m.GetSmConfigCreateFlags(0x10000u), 0x10000u);
  m.SetSmConfigFlags(0x0A000000u, 0x0E000000u);
  EXPECT_EQ(m.GetSmConfigFlags(0x0E000000u), 0x0A000000u);
  EXPECT_EQ(m.GetSmConfigReadFlags(), 0xF200u);
}

TEST_F(CardManagerTest, FlagSettersTouchOneBitEach)
{
  SCardManager& m = mgr();
  m.SetAllPkcs15ConfigFlags(0);
  struct Row {
    void (SCardManager::*set)(bool);
    unsigned bit;
  };
  const Row rows[] = {
      {&SCardManager::SetForceConnectShared, 0x1},         {&SCardManager::SetForceConnectExclusive, 0x2},
      {&SCardManager::SetRecognizeOtherCards, 0x8},        {&SCardManager::SetReturnErrorOnReaderSubsystemInitError, 0x40},
      {&SCardManager::SetEnablePkcs15InitLogging, 0x200},  {&SCardManager::SetEnablePkcs15Logging, 0x400},
      {&SCardManager::SetEnableSmSetupLogging, 0x800},     {&SCardManager::SetEnableSendCmdLogging, 0x1000},
      {&SCardManager::SetEnableSecureMessagingCmdLogging, 0x2000},
      {&SCardManager::SetEnableCardTransitionLogging, 0x4000},
      {&SCardManager::SetEnableCardTransactionsLogging, 0x8000},
      {&SCardManager::SetEnablePCSCLogging, 0x10000},      {&SCardManager::SetEnableNolbexLogging, 0x20000},
      {&SCardManager::SetSkipCardmanagerSecuring, 0x100000},
      {&SCardManager::SetEnableReaderChangeTracking, 0x08000000},
      {&SCardManager::SetUseGlobalCache, 0x20000000},
  };
  for (const Row& r : rows) {
    (m.*r.set)(true);
    EXPECT_EQ(m.GetPkcs15ConfigFlags(), r.bit) << std::hex << r.bit;
    (m.*r.set)(false);
    EXPECT_EQ(m.GetPkcs15ConfigFlags(), 0u) << std::hex << r.bit;
  }
}

TEST_F(CardManagerTest, AdmissionByAllowedListAndReaderOptions)
{
  const char* reader = "ACS ACR 38U-CCID";
  struct Row {
    const char* name;
    const char* allowed;   // "|"-separated, null: no list
    const char* options;   // pattern of an option set, null: none
    bool disabled;         // the set's Disabled
    bool admitted;
  };
  const Row rows[] = {
      {"no list, no options", nullptr, nullptr, false, true},
      {"no list, disabled set", nullptr, "ACS*", true, false},
      {"no list, enabled set", nullptr, "ACS*", false, true},
      {"listed by a star, disabled set", "*", "ACS*", true, false},
      {"listed literally, disabled set", reader, "ACS*", true, true},
      {"listed by a prefix, disabled set", "ACS*", "*", true, true},
      {"not listed", "Gemalto*|OMNIKEY*", nullptr, false, false},
      {"second pattern lists it", "Gemalto*|*CCID", nullptr, false, true},
      {"list compares case exactly", "acs acr 38u-ccid", nullptr, false, false},
      {"disabled set of another reader", nullptr, "Gemalto*", true, true},
  };
  for (const Row& r : rows) {
    SCardManager& m = mgr();
    m.ClearAllowedReaderList();
    m.CleanReaderOptions();
    if (r.allowed) {
      std::string all = r.allowed;
      std::size_t start = 0;
      while (true) {
        const std::size_t bar = all.find('|', start);
        m.GetAllowedReaderList().AddTail(all.substr(start, bar - start).c_str());
        if (bar == std::string::npos) break;
        start = bar + 1;
      }
    }
    if (r.options) m.AddReaderOptions(r.options, false)->flags2 = r.disabled ? 1u : 0u;
    EXPECT_EQ(m.IsReaderAllowed(reader), r.admitted) << r.name;
  }
}

TEST_F(CardManagerTest, ReaderOptionsLookup)
{
  SCardManager& m = mgr();
  SCReaderConfig* star = m.AddReaderOptions("*", false);
  SCReaderConfig* acs = m.AddReaderOptions("ACS*", false);
  SCReaderConfig* exact = m.AddReaderOptions("acs acr 38u-ccid", true);
  SCReaderConfig* acs2 = m.AddReaderOptions("ACS*", false);
  EXPECT_EQ(m.MatchReaderOptions("ACS ACR 38U-CCID"), exact);  // 32 beats 6 and 0
  EXPECT_EQ(m.MatchReaderOptions("ACS other"), acs);          // equal scores: the earlier set
  EXPECT_EQ(m.MatchReaderOptions("Gemalto"), star);
  EXPECT_EQ(m.FindReaderOptions("ACS*"), acs);
  EXPECT_EQ(m.FindReaderOptions("acs*"), nullptr);
  EXPECT_TRUE(m.DeleteReaderOptions("ACS*"));
  EXPECT_EQ(m.FindReaderOptions("ACS*"), acs2);
  EXPECT_FALSE(m.DeleteReaderOptions("nothing"));
  EXPECT_EQ(m.GetReaderOptionsCount(), 3);
}

TEST_F(CardManagerTest, LogEntryOnlyWithItsFlag)
{
  openLog();
  SCardManager& m = mgr();
  m.SetAllPkcs15ConfigFlags(0);
  m.LogEntry(SC_E_NO_SMARTCARD, "%s: quiet %d", "Fn", 1);
  EXPECT_EQ(readLog(), "");
  m.SetEnablePkcs15Logging(true);
  m.LogEntry(SC_E_NO_SMARTCARD, "%s: loud %d", "Fn", 2);
  m.LogEntry(SC_E_PKCS15_IGNORE_READER, "%s: reader %s", "Fn", "100%s");
  const std::string log = readLog();
  EXPECT_NE(log.find("PKCS#15: Fn: loud 2 (SC_E_NO_SMARTCARD)"), std::string::npos) << log;
  EXPECT_NE(log.find("PKCS#15: Fn: reader 100%s (SC_E_PKCS15_IGNORE_READER)"), std::string::npos) << log;
  EXPECT_EQ(log.find("quiet"), std::string::npos);
  // An overlong format goes out as it is, without prefix and name.
  const std::string longFormat(1190, 'x');
  m.LogEntry(0, "%s", longFormat.c_str());
  const std::string after = readLog();
  EXPECT_NE(after.find(longFormat), std::string::npos);
}

TEST_F(CardManagerTest, BackEndStart)
{
  openLog();
  SCardManager& m = mgr();
  m.SetAllPkcs15ConfigFlags(SCardManager::CF_PKCS15_LOGGING | SCardManager::CF_NOLBEX_LOGGING);
  m.SetEnabledReaderSubsystems("No Such Back End");
  EXPECT_EQ(m.Initialize(), SC_E_PKCS15_BAD_READER_SUBSYSTEM);
  EXPECT_FALSE(m.IsInitialized());
  EXPECT_NE(readLog().find("niepoprawnie ustawiona lista aktywnych podsystemów czytników kart: No Such Back End"),
            std::string::npos);

  // The simulated-reader setting splits at its last ';'; a library that does
  // not load is only logged unless flag 0x40 asks for the error.
  struct Row {
    const char* setting;
    const char* path;
    const char* prefix;
  };
  const Row rows[] = {
      {"/nonexistent/libsim.so;Pfx", "/nonexistent/libsim.so", "Pfx"},
      {"/nonexistent/a;b.so;Q", "/nonexistent/a;b.so", "Q"},
      {"/nonexistent/plain.so", "/nonexistent/plain.so", "<default>"},
  };
  for (const Row& r : rows) {
    m.Release();
    m.SetAllPkcs15ConfigFlags(SCardManager::CF_PKCS15_LOGGING | SCardManager::CF_NOLBEX_LOGGING);
    m.SetEnabledReaderSubsystems("VORTA-SECK");
    m.SetNolbexLibraryPath(r.setting);
    EXPECT_EQ(m.Initialize(), 0) << r.setting;
    EXPECT_TRUE(m.IsInitialized());
    const std::string log = readLog();
    const std::string want = std::string("Biblioteka: ") + r.path + ", Prefiks: '" + r.prefix + "'";
    EXPECT_NE(log.find(want), std::string::npos) << want << "\n" << log;
    EXPECT_NE(log.find(std::string("Błąd przy wczytywaniu biblioteki Nolbex '") + r.setting + "'"),
              std::string::npos);
    m.Release();
    m.SetReturnErrorOnReaderSubsystemInitError(true);
    EXPECT_EQ(m.Initialize(), SC_E_NO_READER_SUBSYSTEM) << r.setting;
    EXPECT_FALSE(m.IsInitialized());
  }
}

TEST_F(CardManagerTest, RefusedKeySetFileStopsTheStart)
{
  openLog();
  SCardManager& m = mgr();
  m.SetAllPkcs15ConfigFlags(SCardManager::CF_PKCS15_LOGGING);
  char tmpl[] = "/tmp/cardmgr_keys_XXXXXX";
  const int fd = mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  const std::string keys =
      "AES 7 00112233445566778899AABBCCDDEEFF 00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF\n";
  ASSERT_EQ(write(fd, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  close(fd);
  ASSERT_EQ(chmod(tmpl, 0644), 0);
  m.SetSmKeySetFile(tmpl);
  EXPECT_EQ(m.Initialize(), SC_E_PKCS15_BAD_CONFIG);
  EXPECT_FALSE(m.IsInitialized());
  const std::string log = readLog();
  EXPECT_NE(log.find("refused: the key-set file may be read or written by others"), std::string::npos) << log;
  EXPECT_EQ(log.find("00112233"), std::string::npos) << "key bytes in the log";
  // Readable by its owner only: accepted.
  ASSERT_EQ(chmod(tmpl, 0600), 0);
  EXPECT_EQ(m.Initialize(), 0);
  m.SetSmKeySetFile(nullptr);
  std::remove(tmpl);
}

// ---- records ----

TEST(ReaderRecords, ErrorCodesPerEntryAndReader)
{
  SCReaderInfo info("Reader A");
  ASSERT_NE(info.AddAppInfo(nullptr), nullptr);
  ASSERT_NE(info.AddAppInfo(nullptr), nullptr);
  EXPECT_EQ(info.GetErrorCode(2), SC_E_BAD_USAGE);
  EXPECT_EQ(info.GetErrorCode(-1), 0);
  EXPECT_TRUE(info.SetErrorCode(SC_E_NO_SMARTCARD, -1));
  EXPECT_EQ(info.GetErrorCode(-1), SC_E_NO_SMARTCARD);
  EXPECT_EQ(info.GetErrorCode(0), SC_E_NO_SMARTCARD);
  EXPECT_EQ(info.GetErrorCode(1), SC_E_NO_SMARTCARD);
  EXPECT_TRUE(info.SetErrorCode(SC_E_CARD_REMOVED, 0));
  EXPECT_EQ(info.GetErrorCode(0), SC_E_CARD_REMOVED);
  EXPECT_EQ(info.GetErrorCode(-1), SC_E_NO_SMARTCARD);
  EXPECT_FALSE(info.SetErrorCode(SC_E_CARD_REMOVED, 5));

  info.SetErrorDescription("first", -1, false);
  info.SetErrorDescription(" second", 1, true);
  EXPECT_STREQ(info.GetErrorDescription(-1), "first");
  EXPECT_STREQ(info.GetErrorDescription(0), "first");
  EXPECT_STREQ(info.GetErrorDescription(1), "first second");
  EXPECT_EQ(info.GetErrorDescription(7), nullptr);

  info.DiscardCardStateInfo(false);
  EXPECT_EQ(info.GetAppInfoCount(), 0);
  EXPECT_EQ(info.GetErrorCode(-1), 0);
  EXPECT_EQ(info.GetErrorDescription(-1), nullptr);
}

TEST(ReaderRecords, HeaderAndSerialMarkers)
{
  SCReaderInfo info("Reader B");
  EXPECT_EQ(info.GetMfHeader(), nullptr);
  EXPECT_FALSE(info.IsMfHeaderAbsent());
  info.SetMfHeaderAbsent();
  EXPECT_EQ(info.GetMfHeader(), nullptr);
  EXPECT_TRUE(info.IsMfHeaderAbsent());
  SCFileHeader* h = new SCFileHeader(1);
  info.SetMfHeader(h);
  EXPECT_EQ(info.GetMfHeader(), h);
  EXPECT_FALSE(info.IsMfHeaderAbsent());

  info.SetSerialNumber(SCSerialNumber::NotPresent());
  EXPECT_TRUE(SCSerialNumber::IsNotPresent(info.GetSerialNumber()));
  const unsigned char sn[] = {1, 2, 3};
  info.SetSerialNumber(sn, 3);  // a fresh record, the marker untouched
  ASSERT_NE(info.GetSerialNumber(), nullptr);
  EXPECT_FALSE(SCSerialNumber::IsNotPresent(info.GetSerialNumber()));
  EXPECT_EQ(info.GetSerialNumber()->Length(), 3u);
  EXPECT_EQ(SCSerialNumber::NotPresent()->Length(), 0u);
  info.SetSerialNumber(nullptr, 0);
  EXPECT_EQ(info.GetSerialNumber()->Length(), 0u);

  info.SetMfHeaderAbsent();
  info.SetSerialNumber(SCSerialNumber::NotPresent());
  info.DiscardCardStateInfo(true);
  EXPECT_EQ(info.GetMfHeader(), nullptr);
  EXPECT_FALSE(info.IsMfHeaderAbsent());
  EXPECT_EQ(info.GetSerialNumber(), nullptr);
}

TEST(ReaderRecords, FlagsAndListLookup)
{
  SCReaderInfoList list;
  SCReaderInfo* a = list.AddCardInfo("A");
  SCReaderInfo* b = list.AddCardInfo("B");
  a->SetFlag(true, READER_FLAG_DISABLED | READER_FLAG_CARD_REINSERTED);
  EXPECT_EQ(a->GetFlags(READER_FLAG_DISABLED), READER_FLAG_DISABLED);
  EXPECT_TRUE(a->GetFlag(0));
  a->SetFlags(READER_FLAG_IGNORED, READER_FLAG_IGNORED | READER_FLAG_DISABLED);
  EXPECT_EQ(a->GetFlags(), READER_FLAG_IGNORED | READER_FLAG_CARD_REINSERTED);
  a->SetFlag(true, 0);
  EXPECT_EQ(a->GetFlags(), 0u);
  EXPECT_EQ(list.FindReaderInfoByName("B"), b);
  EXPECT_EQ(list.FindReaderInfoByName("b"), nullptr);
  EXPECT_EQ(list.FindReaderInfoByName(nullptr), nullptr);
  EXPECT_EQ(list.FindReaderInfoByIndex(1), b);
  EXPECT_EQ(list.FindReaderInfoByIndex(2), nullptr);
  EXPECT_EQ(list.FindReaderInfoByCard(nullptr), nullptr);
  int index = 5;
  EXPECT_EQ(list.FindReaderInfoByPkcs15App(nullptr, &index), nullptr);
  EXPECT_EQ(index, -1);
  b->AddAppInfo(nullptr);
  EXPECT_NE(list.FindCardAppInfo("B", 0), nullptr);
  EXPECT_EQ(list.FindCardAppInfo("B", 1), nullptr);
  EXPECT_EQ(b->FindAppInfoIndex(b->GetAppInfoByIndex(0)), 0);
  EXPECT_EQ(b->FindAppInfoIndex(nullptr), -1);
}

}  // namespace
