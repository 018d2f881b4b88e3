// The module's call texts in its log, with no secret in them, and the card
// initialisation entry points with their error text, through dlopen.
#include <cstring>

#include "module_harness.h"

namespace {

using InitializeCardFn = CK_BBOOL (*)(unsigned char*, const char*);
using GetLastErrorStringFn = CK_BBOOL (*)(char*, CK_ULONG*);
using GetPinListFn = CK_RV (*)(CK_SESSION_HANDLE, CK_OBJECT_HANDLE*, CK_ULONG*);
using GetPinStatusFn = CK_RV (*)(CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ULONG*);

template <class Fn>
Fn vendor(const char* name)
{
  void* h = dlopen(KARVENP11_PATH, RTLD_NOW | RTLD_NOLOAD);
  return h ? reinterpret_cast<Fn>(dlsym(h, name)) : nullptr;
}

CK_UTF8CHAR* u(const char* s) { return reinterpret_cast<CK_UTF8CHAR*>(const_cast<char*>(s)); }

// Secrets handed to the calls below; none may reach the log, in clear or in hex.
const char kPin[] = "PinSecret77";
const char kData[] = "TopSecretValue";
const unsigned char kSeed[] = {0xDE, 0xAD, 0xBE, 0xEF, 0x5E, 0xED};

TEST(ModuleCallTexts, EntriesAsTheLogShowsThem)
{
  ModuleHome home;
  home.writeConfig("", true);
  ASSERT_EQ(runInChild(home, {},
                       [](CK_FUNCTION_LIST* f, FakePcsc*) {
                         int bad = 0;
                         CHILD_EXPECT_RV(bad, f->C_Initialize(nullptr), CKR_OK);
                         CK_SESSION_HANDLE rw = 0;
                         CHILD_EXPECT_RV(bad, f->C_OpenSession(0, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &rw),
                                         CKR_OK);
                         f->C_Login(rw, CKU_USER, u(kPin), std::strlen(kPin));
                         f->C_SetPIN(rw, u(kPin), std::strlen(kPin), u(kPin), std::strlen(kPin));
                         CK_OBJECT_CLASS cls = CKO_DATA;
                         CK_BBOOL no = CK_FALSE;
                         CK_ATTRIBUTE t[] = {{CKA_CLASS, &cls, sizeof cls},
                                             {CKA_TOKEN, &no, 1},
                                             {CKA_VALUE, const_cast<char*>(kData), std::strlen(kData)}};
                         CK_OBJECT_HANDLE obj = 0;
                         CHILD_EXPECT_RV(bad, f->C_CreateObject(rw, t, 3, &obj), CKR_OK);
                         char back[32];
                         CK_ATTRIBUTE read{CKA_VALUE, back, sizeof back};
                         CHILD_EXPECT_RV(bad, f->C_GetAttributeValue(rw, obj, &read, 1), CKR_OK);
                         CHILD_EXPECT_RV(bad, f->C_GetObjectSize(rw, obj, nullptr), CKR_ARGUMENTS_BAD);
                         CHILD_EXPECT_RV(bad, f->C_SetAttributeValue(rw, 0x4242, t, 1), CKR_OBJECT_HANDLE_INVALID);
                         CHILD_EXPECT_RV(bad, f->C_FindObjectsInit(rw, t, 1), CKR_OK);
                         CK_OBJECT_HANDLE found[4];
                         CK_ULONG n = 0;
                         CHILD_EXPECT_RV(bad, f->C_FindObjects(rw, found, 4, &n), CKR_OK);
                         CHILD_EXPECT(bad, n == 1 && found[0] == obj);
                         f->C_FindObjectsFinal(rw);
                         CK_MECHANISM m{CKM_RSA_PKCS, nullptr, 0};
                         CHILD_EXPECT_RV(bad, f->C_DecryptInit(rw, &m, 0x4242), CKR_KEY_HANDLE_INVALID);
                         f->C_SeedRandom(rw, const_cast<unsigned char*>(kSeed), sizeof kSeed);
                         CK_ULONG pins = 0;
                         auto list = vendor<GetPinListFn>("KARVEN_PKCS11_GetPinList");
                         CHILD_EXPECT(bad, list != nullptr);
                         if (list) list(rw, nullptr, &pins);
                         CHILD_EXPECT_RV(bad, f->C_CloseAllSessions(0x7777), CKR_SLOT_ID_INVALID);
                         unsigned char enc[16];
                         CK_ULONG encLen = sizeof enc;
                         CHILD_EXPECT_RV(bad,
                                         f->C_Encrypt(rw, reinterpret_cast<CK_BYTE*>(const_cast<char*>(kData)),
                                                      std::strlen(kData), enc, &encLen),
                                         CKR_FUNCTION_NOT_SUPPORTED);
                         CHILD_EXPECT_RV(bad, f->C_WaitForSlotEvent(0, nullptr, nullptr), CKR_FUNCTION_NOT_SUPPORTED);
                         CHILD_EXPECT_RV(bad, f->C_Finalize(nullptr), CKR_OK);
                         return bad;
                       }),
            0);
  const std::string log = home.readLog();
  struct Want {
    const char* what;
    const char* text;
  };
  const Want wants[] = {
      {"login start", "userType: CKU_USER, pin: 0x"},
      {"set PIN start", ", oldLen: 11, newpin: 0x"},
      {"created object", "New object: 00000001"},
      {"object size with a null pointer", "C_GetObjectSize() [error]    <CKR_ARGUMENTS_BAD> Object size: <null>"},
      {"attribute read", "Template returned:"},
      {"set attribute logs complete on failure", "C_SetAttributeValue() [complete] <CKR_OBJECT_HANDLE_INVALID>"},
      {"decrypt init logs complete on failure", "C_DecryptInit() [complete] <CKR_KEY_HANDLE_INVALID>"},
      {"close all logs complete on failure", "C_CloseAllSessions() [complete] <CKR_SLOT_ID_INVALID>"},
      {"found objects", "Objects returned 1: (00000001)"},
      {"seed by length", "seed len: 6"},
      {"PIN list start", "pPinList: <null>, pulCount: 0"},
      {"unsupported call with an output length", "C_Encrypt() [error]    <CKR_FUNCTION_NOT_SUPPORTED> len: 16"},
      {"encrypt start shows the length only", "data len: 14, out: 0x"},
      {"slot event", "C_WaitForSlotEvent() [error]    <CKR_FUNCTION_NOT_SUPPORTED> slot: <null>"},
  };
  for (const Want& w : wants) EXPECT_NE(log.find(w.text), std::string::npos) << w.what << "\n" << log;
  // No secret, neither as text nor as the hex of the dumps.
  for (const char* secret : {kPin, kData, "54 6F 70 53", "DE AD BE EF", "50 69 6E 53"})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << "\n" << log;
}

TEST(ModuleInitializeCard, LeavesTheModuleAsFoundAndKeepsItsErrorText)
{
  ModuleHome home;
  home.writeConfig("", true);
  ASSERT_EQ(runInChild(home, {},
                       [](CK_FUNCTION_LIST* f, FakePcsc*) {
                         int bad = 0;
                         auto init = vendor<InitializeCardFn>("InitializeCard");
                         auto last = vendor<GetLastErrorStringFn>("GetLastErrorString");
                         if (!init || !last) return 50;
                         const std::string want = "Reader named 'No Such Reader' not found";
                         // Not initialised before: not initialised after, the text kept.
                         CHILD_EXPECT(bad, init(u("No Such Reader"), "profile") == CK_FALSE);
                         CK_ULONG count = 0;
                         CHILD_EXPECT_RV(bad, f->C_GetSlotList(CK_FALSE, nullptr, &count), CKR_CRYPTOKI_NOT_INITIALIZED);
                         CK_ULONG n = 0;
                         CHILD_EXPECT(bad, last(nullptr, &n) == CK_TRUE && n == want.size() + 1);
                         std::string buf(n, '?');
                         CHILD_EXPECT(bad, last(&buf[0], &n) == CK_TRUE && buf.c_str() == want);
                         // No room for the terminator: all but the last character.
                         CK_ULONG exact = want.size();
                         std::string cut(exact, '?');
                         CHILD_EXPECT(bad, last(&cut[0], &exact) == CK_FALSE && exact == want.size() + 1);
                         CHILD_EXPECT(bad, std::strcmp(cut.c_str(), want.substr(0, want.size() - 1).c_str()) == 0);
                         CHILD_EXPECT(bad, last(&cut[0], nullptr) == CK_FALSE);
                         // Initialised before: still initialised and usable after.
                         CHILD_EXPECT_RV(bad, f->C_Initialize(nullptr), CKR_OK);
                         CK_SESSION_HANDLE h = 0;
                         CHILD_EXPECT_RV(bad, f->C_OpenSession(0, CKF_SERIAL_SESSION, nullptr, nullptr, &h), CKR_OK);
                         CHILD_EXPECT(bad, init(u("No Such Reader"), "profile") == CK_FALSE);
                         CK_SESSION_INFO info;
                         CHILD_EXPECT_RV(bad, f->C_GetSessionInfo(h, &info), CKR_OK);
                         // C_Finalize clears the text.
                         CHILD_EXPECT_RV(bad, f->C_Finalize(nullptr), CKR_OK);
                         n = 0;
                         CHILD_EXPECT(bad, last(nullptr, &n) == CK_TRUE && n == 1);
                         return bad;
                       }),
            0);
  const std::string log = home.readLog();
  EXPECT_NE(log.find("InitializeCard() [starting] <CKR_OK> readerName: No Such Reader, profileName: profile"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Cause: Reader named 'No Such Reader' not found"), std::string::npos) << log;
  EXPECT_NE(log.find("pcbBuffLen: 40, ErrorDescription: Reader named"), std::string::npos) << log;
}

}  // namespace
