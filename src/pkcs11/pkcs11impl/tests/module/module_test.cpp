// The built module through dlopen: exports, start as a program, a
// conformance table, locking modes with threads, fork, and configuration
// and environment seen in the log.
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "module_harness.h"

namespace {

// Runs the command through a shell and returns what it wrote to standard output. Standard error is
// not collected, the exit status that pclose returns is dropped, and a popen that fails gives an
// empty string. A caller that needs the status has to print it from the command itself, as the
// version test does with "echo rc=$?".
std::string run(const std::string& command)
{
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// The names of the export map's global section.
std::set<std::string> mapGlobals(const std::string& path)
{
  // A small word scanner, not a full parser of linker scripts. It returns a sorted set, which the
  // set_difference calls in the export test rely on. A path that cannot be opened yields an empty
  // set, so the comparison with the expected names then fails.
  std::set<std::string> names;
  std::ifstream in(path);
  // Declared outside the line loop because a section runs over many lines. The state changes only
  // at the words that open or close a section.
  bool global = false;
  for (std::string line; std::getline(in, line);) {
    // The comment is cut off before the line is split into words, so that a name or a "global:"
    // inside a comment cannot be taken for an entry.
    const std::size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    for (std::string w; words >> w;) {
      if (w == "global:") {
        global = true;
      } else if (w == "local:" || w == "};") {
        // "};" has to be caught here, ahead of the name branch: it is two characters long and ends
        // in a semicolon, so inside a global section it would otherwise be stored as a name "}".
        global = false;
      } else if (global && w.size() > 1 && w.back() == ';') {
        // The closing semicolon is dropped: "C_Sign;" has 7 characters and is stored as the 6 of
        // "C_Sign". A lone ";" is kept out by the size test, and a name written apart from its
        // semicolon is not collected.
        names.insert(w.substr(0, w.size() - 1));
      }
    }
  }
  return names;
}

// Text for failure messages. Each name gets a leading blank, so the result can follow a colon
// directly, and an empty set is spelled out instead of leaving the message bare. The set's sorting
// keeps the text the same from run to run.
std::string listOf(const std::set<std::string>& names)
{
  std::string out;
  for (const std::string& n : names) out += " " + n;
  return out.empty() ? " (none)" : out;
}

// Two comparisons in a chain: the names known to this test against the export map, then the map
// against the dynamic symbols of the built module. A function added to the module's interface
// therefore has to appear in the map and in the expected names here, and the total below has to
// grow with it.
TEST(ModuleExports, ExactlyTheNamesOfTheExportMap)
{
  SUITE_NEED_PROGRAM("nm", "binutils");
  const std::set<std::string> want = mapGlobals(KARVENP11_MAP);
  // The map holds the PKCS#11 functions and the vendor calls, nothing else.
  std::set<std::string> expected = {"KARVEN_PKCS11_GetVersionString", "KARVEN_PKCS11_GetPinList",
                                    "KARVEN_PKCS11_GetPinInfo",       "KARVEN_PKCS11_GetPinStatus",
                                    "KARVEN_PKCS11_InitPin",          "KARVEN_PKCS11_ChangePin",
                                    "KARVEN_PKCS11_UnblockPin",       "KARVEN_PKCS11_GetTokenData",
                                    "KARVEN_PKCS11_SetTokenData",     "InitializeCard",
                                    "GetLastErrorString"};
// SUITE_P11_FUNCTIONS applies the macro it is given to each function of its list. Here the
// arguments are ignored and the name is turned into a string. The total of 79 below is made of the
// 11 names written out above and 68 from this list; a duplicate would be swallowed by the set and
// show up as a smaller total.
#define P11_NAME(name, args) expected.insert(#name);
  SUITE_P11_FUNCTIONS(P11_NAME)
#undef P11_NAME
  EXPECT_EQ(expected.size(), 79u);
  // Equality catches differences in both directions. The added text lists just the names that the
  // map has too many; a name that the map lacks has to be read from the two sets that the failed
  // comparison prints.
  EXPECT_EQ(want, expected) << "map beyond the functions:" << listOf([&] {
    std::set<std::string> d;
    std::set_difference(want.begin(), want.end(), expected.begin(), expected.end(), std::inserter(d, d.end()));
    return d;
  }());

  std::set<std::string> got;
  // Reads the dynamic symbol table, which is what a program using dlsym can reach, and leaves out
  // the symbols that the module itself imports.
  std::istringstream in(run(std::string("nm -D --defined-only ") + KARVENP11_PATH));
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t sp = line.rfind(' ');
    // The name is what follows the last blank: a line made of an address, "T" and "C_Sign" gives
    // "C_Sign". Lines without a blank carry no symbol and are passed over.
    if (sp != std::string::npos) got.insert(line.substr(sp + 1));
  }
  std::set<std::string> extra, missing;
  // The difference is taken once in each direction, so that a failure says whether a symbol leaked
  // out of the module or a promised one is absent. A single comparison of the sets would leave
  // that to the reader.
  std::set_difference(got.begin(), got.end(), want.begin(), want.end(), std::inserter(extra, extra.end()));
  std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::inserter(missing, missing.end()));
  EXPECT_TRUE(extra.empty()) << "exported beyond the map:" << listOf(extra);
  EXPECT_TRUE(missing.empty()) << "in the map, not exported:" << listOf(missing);
}

// The SOAP runtime is inside the module: no shared gSOAP library is loaded
// with it, whose callbacks the program's own serializers would answer.
TEST(ModuleExports, NeedsNoSharedSoapRuntime)
{
  SUITE_NEED_PROGRAM("readelf", "binutils");
  const std::string dynamic = run(std::string("readelf -d ") + KARVENP11_PATH);
  // Shows first that readelf delivered a dynamic section. Without this, an empty output, from a
  // wrong path for instance, would satisfy the check below, which looks for the absence of a name.
  ASSERT_NE(dynamic.find("(NEEDED)"), std::string::npos) << dynamic;
  EXPECT_EQ(dynamic.find("libgsoap"), std::string::npos) << dynamic;
}

// Built as the distribution builds its packages: read-only relocations bound
// at load, a stack protector and, in optimised trees without sanitizers,
// fortified C library calls; the module and the programs alike.
TEST(ModuleHardening, RelroBindNowStackProtectorAndFortify)
{
  SUITE_NEED_PROGRAM("readelf", "binutils");
  SUITE_NEED_PROGRAM("nm", "binutils");
  char self[4096];
  // readlink does not terminate the string. Asking for one byte less than the buffer holds leaves
  // room for the terminator set below, even when the path fills all 4095 bytes.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  // The running test program stands beside the module in this loop, so both files have to show the
  // same hardening. SCOPED_TRACE names the file in a failure.
  for (const std::string& path : {std::string(KARVENP11_PATH), std::string(self)}) {
    SCOPED_TRACE(path);
    const std::string dynamic = run("readelf -d '" + path + "'");
    // Binding at load can be recorded in two ways, as BIND_NOW or as NOW among the FLAGS_1
    // entries, and either is accepted. The blank in front of " NOW" keeps it from matching the
    // tail of "BIND_NOW".
    const bool now = dynamic.find("BIND_NOW") != std::string::npos ||
                     (dynamic.find("(FLAGS_1)") != std::string::npos && dynamic.find(" NOW") != std::string::npos);
    EXPECT_TRUE(now) << dynamic;
    // The RELRO segment by itself leaves the lazily bound part of the relocation table writable.
    // Together with the binding at load checked above, the whole table becomes read-only after
    // start-up.
    EXPECT_NE(run("readelf -lW '" + path + "'").find("GNU_RELRO"), std::string::npos);
    const std::string imports = run("nm -D --undefined-only '" + path + "'");
    // Functions compiled with a stack protector call __stack_chk_fail when the guard value was
    // changed, so its presence among the imports shows that the option was in effect.
    EXPECT_NE(imports.find("__stack_chk_fail"), std::string::npos) << "no stack protector";
    if (SUITE_FORTIFY_BUILD) {
      // Fortified calls are imported under names such as __memcpy_chk, followed by "@" and the
      // symbol version. The "@" in the pattern matters: __stack_chk_fail also contains "_chk" but
      // goes on with "_", so the stack protector cannot satisfy this check.
      EXPECT_NE(imports.find("_chk@"), std::string::npos) << "no fortified call:\n" << imports;
    }
  }
}

TEST(ModuleExports, StartedAsAProgramPrintsItsVersion)
{
  // The path of the shared object is used as a shell command, so the file has to be executable and
  // have an entry point of its own. The echo adds the exit status to the output, since run() does
  // not return it.
  const std::string out = run(std::string(KARVENP11_PATH) + "; echo rc=$?");
  // rfind with start position 0 can match only at the very beginning, so this is a test for a
  // prefix: text printed ahead of the version makes it fail.
  EXPECT_EQ(out.rfind("KARVEN PKCS#11/cloud 4.99", 0), 0u) << out;
  EXPECT_NE(out.find("\nrc=0\n"), std::string::npos) << out;
  // Two lines of version text, then the status.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3) << out;
}

// ---- conformance table --------------------------------------------------------------------

struct Ctx {
  // The function table of the library under test. The rows make their calls through this pointer
  // alone, which is what lets the same table run against the module and against SoftHSM.
  CK_FUNCTION_LIST* f;
  // Set by runRows to the first listed slot ahead of each initialised row. Rows that run before
  // C_Initialize pass constants instead, since no slot has been looked up for them.
  CK_SLOT_ID slot;
  // A read-only and a read/write session on the slot, for initialised rows.
  CK_SESSION_HANDLE ro = 0;
  // Both handles are opened anew for each initialised row and lose their meaning when runRows
  // finalises the library after it. A row must not keep them for later.
  CK_SESSION_HANDLE rw = 0;
};

// One check of the table: the state the library must be in, the call, and the return value wanted.
// The rows do not depend on each other, because runRows builds the state before a row and tears it
// down after it; they can be added or moved freely.
struct Row {
  const char* what;
  // True makes runRows initialise the library, pick a slot and open both sessions before the call.
  // False means that the call meets a library that is not initialised.
  bool initialised;
  CK_RV want;
  // PKCS#11 v2.40 fixes the answer (SoftHSM must give it too); otherwise
  // the module keeps its own.
  bool standard;
  // May make preparing calls of its own, but returns only the value that decides the row. A failed
  // preparation must not be returned as a value equal to the one wanted, or the row would pass
  // without testing anything.
  std::function<CK_RV(Ctx&)> call;
};

// PKCS#11 takes PINs through a pointer to non-const characters, so a string literal cannot be
// passed directly. The rows give the length 4 separately; the terminator is not part of the PIN.
CK_UTF8CHAR* pin()
{
  static CK_UTF8CHAR p[] = "1234";
  return p;
}

std::vector<Row> conformanceRows()
{
  // These output buffers are static because the lambdas run after this function has returned. A
  // static can be used without a capture, whereas a reference to an ordinary local would dangle by
  // then. Their contents are not examined.
  static CK_INFO info;
  static CK_SLOT_INFO si;
  static CK_SESSION_INFO sei;
  return {
      {"GetFunctionList(NULL)", false, CKR_ARGUMENTS_BAD, true, [](Ctx& c) { return c.f->C_GetFunctionList(nullptr); }},
      {"GetInfo before Initialize", false, CKR_CRYPTOKI_NOT_INITIALIZED, true,
       [](Ctx& c) { return c.f->C_GetInfo(&info); }},
      {"GetInfo(NULL)", true, CKR_ARGUMENTS_BAD, true, [](Ctx& c) { return c.f->C_GetInfo(nullptr); }},
      {"GetSlotList before Initialize", false, CKR_CRYPTOKI_NOT_INITIALIZED, true,
       [](Ctx& c) {
         CK_ULONG n;
         return c.f->C_GetSlotList(CK_FALSE, nullptr, &n);
       }},
      {"Finalize before Initialize", false, CKR_CRYPTOKI_NOT_INITIALIZED, true,
       [](Ctx& c) { return c.f->C_Finalize(nullptr); }},
      {"OpenSession before Initialize", false, CKR_CRYPTOKI_NOT_INITIALIZED, true,
       [](Ctx& c) {
         CK_SESSION_HANDLE h;
         return c.f->C_OpenSession(0, CKF_SERIAL_SESSION, nullptr, nullptr, &h);
       }},
      {"Initialize with two callbacks", false, CKR_ARGUMENTS_BAD, true,
       [](Ctx& c) {
         // The standard wants the four mutex callbacks given all together or not at all. The empty
         // braces set the remaining members to null, so exactly DestroyMutex and UnlockMutex are
         // absent here.
         CK_C_INITIALIZE_ARGS a{};
         a.CreateMutex = [](CK_VOID_PTR_PTR) -> CK_RV { return CKR_OK; };
         a.LockMutex = [](CK_VOID_PTR) -> CK_RV { return CKR_OK; };
         return c.f->C_Initialize(&a);
       }},
      {"second Initialize", true, CKR_CRYPTOKI_ALREADY_INITIALIZED, true,
       [](Ctx& c) { return c.f->C_Initialize(nullptr); }},
      {"Initialize with pReserved", false, CKR_ARGUMENTS_BAD, true,
       [](Ctx& c) {
         // Provides a valid non-null address for pReserved, which the standard requires to be
         // null. With OS locking requested, the rest of the structure is acceptable, so pReserved
         // is the one reason left for a refusal.
         static int x;
         CK_C_INITIALIZE_ARGS a{};
         a.flags = CKF_OS_LOCKING_OK;
         a.pReserved = &x;
         return c.f->C_Initialize(&a);
       }},
      {"GetSlotList(NULL count)", true, CKR_ARGUMENTS_BAD, true,
       [](Ctx& c) { return c.f->C_GetSlotList(CK_FALSE, nullptr, nullptr); }},
      {"GetSlotList short buffer", true, CKR_BUFFER_TOO_SMALL, true,
       [](Ctx& c) {
         CK_SLOT_ID ids[1];
         // A buffer that is not null with a count of 0 is not a size query but a buffer without
         // room. runRows has already made sure that there is at least one slot, so the list cannot
         // fit and the answer is determined.
         CK_ULONG n = 0;
         return c.f->C_GetSlotList(CK_FALSE, ids, &n);
       }},
      {"GetSlotInfo(NULL)", true, CKR_ARGUMENTS_BAD, true, [](Ctx& c) { return c.f->C_GetSlotInfo(c.slot, nullptr); }},
      {"GetSlotInfo unknown slot", true, CKR_SLOT_ID_INVALID, true,
       [](Ctx& c) { return c.f->C_GetSlotInfo(0x7777, &si); }},
      {"GetTokenInfo(NULL)", true, CKR_ARGUMENTS_BAD, true, [](Ctx& c) { return c.f->C_GetTokenInfo(c.slot, nullptr); }},
      {"GetMechanismList(NULL count)", true, CKR_ARGUMENTS_BAD, true,
       [](Ctx& c) { return c.f->C_GetMechanismList(c.slot, nullptr, nullptr); }},
      {"GetMechanismInfo(NULL)", true, CKR_ARGUMENTS_BAD, true,
       [](Ctx& c) { return c.f->C_GetMechanismInfo(c.slot, CKM_RSA_PKCS, nullptr); }},
      {"OpenSession without serial flag", true, CKR_SESSION_PARALLEL_NOT_SUPPORTED, true,
       [](Ctx& c) {
         CK_SESSION_HANDLE h;
         return c.f->C_OpenSession(c.slot, CKF_RW_SESSION, nullptr, nullptr, &h);
       }},
      {"OpenSession(NULL handle)", true, CKR_ARGUMENTS_BAD, true,
       [](Ctx& c) { return c.f->C_OpenSession(c.slot, CKF_SERIAL_SESSION, nullptr, nullptr, nullptr); }},
      {"OpenSession unknown slot", true, CKR_SLOT_ID_INVALID, true,
       [](Ctx& c) {
         CK_SESSION_HANDLE h;
         return c.f->C_OpenSession(0x7777, CKF_SERIAL_SESSION, nullptr, nullptr, &h);
       }},
      {"OpenSession with unknown flag", true, CKR_ARGUMENTS_BAD, false,
       [](Ctx& c) {
         CK_SESSION_HANDLE h;
         // The serial flag is present, so the refusal has to come from the extra bit 0x80, which
         // is neither the serial nor the read/write flag.
         return c.f->C_OpenSession(c.slot, CKF_SERIAL_SESSION | 0x80, nullptr, nullptr, &h);
       }},
      {"CloseSession(0)", true, CKR_SESSION_HANDLE_INVALID, true, [](Ctx& c) { return c.f->C_CloseSession(0); }},
      {"CloseSession unknown", true, CKR_SESSION_HANDLE_INVALID, true,
       [](Ctx& c) { return c.f->C_CloseSession(0x5151); }},
      {"GetSessionInfo unknown", true, CKR_SESSION_HANDLE_INVALID, true,
       [](Ctx& c) { return c.f->C_GetSessionInfo(0x5151, &sei); }},
      {"Finalize(non-null)", true, CKR_ARGUMENTS_BAD, true,
       [](Ctx& c) {
         // With the counter at one the argument is checked.
         static int x;
         return c.f->C_Finalize(&x);
       }},
      {"Digest is not offered", true, CKR_FUNCTION_NOT_SUPPORTED, false,
       [](Ctx& c) {
         CK_ULONG n = 0;
         return c.f->C_Digest(1, nullptr, 0, nullptr, &n);
       }},
      {"WaitForSlotEvent is not offered", false, CKR_FUNCTION_NOT_SUPPORTED, false,
       [](Ctx& c) { return c.f->C_WaitForSlotEvent(0, nullptr, nullptr); }},
      // ---- login, objects, search, signing, random numbers ----
      {"Login before Initialize", false, CKR_CRYPTOKI_NOT_INITIALIZED, true,
       [](Ctx& c) { return c.f->C_Login(1, CKU_USER, pin(), 4); }},
      {"Sign before Initialize", false, CKR_CRYPTOKI_NOT_INITIALIZED, true,
       [](Ctx& c) {
         CK_ULONG n = 0;
         return c.f->C_Sign(1, nullptr, 0, nullptr, &n);
       }},
      {"SignInit before Initialize", false, CKR_CRYPTOKI_NOT_INITIALIZED, true,
       [](Ctx& c) {
         // The mechanism is well formed and the handles 1 name nothing. The missing initialisation
         // has to be reported ahead of both handles.
         CK_MECHANISM m{CKM_RSA_PKCS, nullptr, 0};
         return c.f->C_SignInit(1, &m, 1);
       }},
      {"Login unknown session", true, CKR_SESSION_HANDLE_INVALID, true,
       [](Ctx& c) { return c.f->C_Login(0x5151, CKU_USER, pin(), 4); }},
      {"Login vendor PUK type", true, CKR_USER_TYPE_INVALID, true,
       [](Ctx& c) { return c.f->C_Login(c.rw, 0xABEC1002UL, pin(), 4); }},
      {"Logout with nobody logged in", true, CKR_USER_NOT_LOGGED_IN, false, [](Ctx& c) { return c.f->C_Logout(c.rw); }},
      {"Logout unknown session", true, CKR_SESSION_HANDLE_INVALID, true, [](Ctx& c) { return c.f->C_Logout(0); }},
      {"InitPIN outside an SO session", true, CKR_USER_NOT_LOGGED_IN, true,
       [](Ctx& c) { return c.f->C_InitPIN(c.rw, pin(), 4); }},
      {"SetPIN in a read-only session", true, CKR_SESSION_READ_ONLY, true,
       [](Ctx& c) { return c.f->C_SetPIN(c.ro, pin(), 4, pin(), 4); }},
      {"CreateObject(NULL template)", true, CKR_ARGUMENTS_BAD, true,
       [](Ctx& c) {
         // The contradiction is a count of 2 with no template behind it. The session is the
         // read/write one, so its kind gives no other ground for refusal.
         CK_OBJECT_HANDLE o;
         return c.f->C_CreateObject(c.rw, nullptr, 2, &o);
       }},
      {"CreateObject token object in a read-only session", true, CKR_SESSION_READ_ONLY, true,
       [](Ctx& c) {
         // CKA_TOKEN set to true asks for an object stored on the token. That, and not the
         // creation of an object as such, is what a read-only session has to refuse;
         // createSessionData further down creates a session object in a read-only session.
         CK_OBJECT_CLASS cls = CKO_DATA;
         CK_BBOOL t = CK_TRUE;
         CK_ATTRIBUTE a[] = {{CKA_CLASS, &cls, sizeof cls}, {CKA_TOKEN, &t, 1}};
         CK_OBJECT_HANDLE o;
         return c.f->C_CreateObject(c.ro, a, 2, &o);
       }},
      {"DestroyObject(0)", true, CKR_OBJECT_HANDLE_INVALID, true, [](Ctx& c) { return c.f->C_DestroyObject(c.rw, 0); }},
      {"GetAttributeValue unknown object", true, CKR_OBJECT_HANDLE_INVALID, true,
       [](Ctx& c) {
         CK_OBJECT_CLASS cls;
         // The attribute and its buffer are valid, so the made-up object handle 0x4242 is the one
         // thing wrong with the call.
         CK_ATTRIBUTE a{CKA_CLASS, &cls, sizeof cls};
         return c.f->C_GetAttributeValue(c.rw, 0x4242, &a, 1);
       }},
      {"GetAttributeValue(NULL template)", true, CKR_ARGUMENTS_BAD, true,
       [](Ctx& c) { return c.f->C_GetAttributeValue(c.rw, 1, nullptr, 1); }},
      {"GetObjectSize(NULL)", true, CKR_ARGUMENTS_BAD, true,
       [](Ctx& c) { return c.f->C_GetObjectSize(c.rw, 1, nullptr); }},
      {"FindObjectsInit(NULL template, 2)", true, CKR_ARGUMENTS_BAD, true,
       [](Ctx& c) { return c.f->C_FindObjectsInit(c.rw, nullptr, 2); }},
      {"FindObjects without init", true, CKR_OPERATION_NOT_INITIALIZED, true,
       [](Ctx& c) {
         CK_OBJECT_HANDLE o[2];
         CK_ULONG n;
         return c.f->C_FindObjects(c.rw, o, 2, &n);
       }},
      {"FindObjectsFinal without init", true, CKR_OPERATION_NOT_INITIALIZED, true,
       [](Ctx& c) { return c.f->C_FindObjectsFinal(c.rw); }},
      {"second FindObjectsInit", true, CKR_OPERATION_ACTIVE, true,
       [](Ctx& c) {
         // A null template with a count of 0 is a valid search for everything, unlike the row
         // above with a count of 2. This search is left open, so the next start must find it
         // active. No clean-up is needed here, since runRows finalises the library after the row.
         c.f->C_FindObjectsInit(c.rw, nullptr, 0);
         return c.f->C_FindObjectsInit(c.rw, nullptr, 0);
       }},
      {"FindObjects(NULL count)", true, CKR_ARGUMENTS_BAD, true,
       [](Ctx& c) {
         CK_OBJECT_HANDLE o[2];
         // The search has to be active first. Without it, the missing operation would be as good a
         // reason for an error as the null count, and the row would not tell the two apart.
         c.f->C_FindObjectsInit(c.rw, nullptr, 0);
         return c.f->C_FindObjects(c.rw, o, 2, nullptr);
       }},
      {"SignInit(NULL mechanism)", true, CKR_ARGUMENTS_BAD, true,
       [](Ctx& c) { return c.f->C_SignInit(c.rw, nullptr, 1); }},
      // v2.40 names CKR_KEY_HANDLE_INVALID; SoftHSM answers CKR_OBJECT_HANDLE_INVALID.
      {"SignInit unknown key", true, CKR_KEY_HANDLE_INVALID, false,
       [](Ctx& c) {
         // A valid mechanism leaves the unknown key as the reason for the refusal. The decryption
         // row below is built the same way.
         CK_MECHANISM m{CKM_RSA_PKCS, nullptr, 0};
         return c.f->C_SignInit(c.rw, &m, 0x4242);
       }},
      {"DecryptInit unknown key", true, CKR_KEY_HANDLE_INVALID, false,
       [](Ctx& c) {
         CK_MECHANISM m{CKM_RSA_PKCS, nullptr, 0};
         return c.f->C_DecryptInit(c.rw, &m, 0x4242);
       }},
      {"Sign without SignInit", true, CKR_OPERATION_NOT_INITIALIZED, true,
       [](Ctx& c) {
         CK_BYTE d[4] = {};
         // A null output buffer with a length pointer asks for the size of the signature. Even
         // this question needs a preceding C_SignInit.
         CK_ULONG n = 0;
         return c.f->C_Sign(c.rw, d, 4, nullptr, &n);
       }},
      {"Decrypt without DecryptInit", true, CKR_OPERATION_NOT_INITIALIZED, true,
       [](Ctx& c) {
         CK_BYTE d[4] = {};
         CK_ULONG n = 0;
         return c.f->C_Decrypt(c.rw, d, 4, nullptr, &n);
       }},
      {"Sign(NULL length)", true, CKR_ARGUMENTS_BAD, true,
       [](Ctx& c) {
         // No C_SignInit has been made here either, yet the answer wanted is the one for a bad
         // argument. Compared with the row "Sign without SignInit", this fixes the order: the null
         // length is checked before the state of the operation.
         CK_BYTE d[4] = {};
         return c.f->C_Sign(c.rw, d, 4, nullptr, nullptr);
       }},
      {"InitToken(NULL label)", true, CKR_ARGUMENTS_BAD, false,
       [](Ctx& c) { return c.f->C_InitToken(c.slot, pin(), 4, nullptr); }},
      {"GenerateRandom(NULL)", true, CKR_ARGUMENTS_BAD, true,
       [](Ctx& c) { return c.f->C_GenerateRandom(c.rw, nullptr, 8); }},
      {"GenerateRandom of no bytes", true, CKR_OK, true,
       [](Ctx& c) {
         // The byte is a marker. With a length of 0 the buffer must stay untouched, so a changed
         // byte is turned into CKR_GENERAL_ERROR and fails the row even if the call itself
         // returned CKR_OK.
         CK_BYTE b[1] = {0x5A};
         const CK_RV rv = c.f->C_GenerateRandom(c.rw, b, 0);
         return b[0] == 0x5A ? rv : CKR_GENERAL_ERROR;
       }},
      // v2.40 leaves the buffer of no bytes unread; SoftHSM refuses a null one.
      {"GenerateRandom of no bytes into NULL", true, CKR_OK, false,
       [](Ctx& c) { return c.f->C_GenerateRandom(c.rw, nullptr, 0); }},
      {"GenerateRandom of no bytes, unknown session", true, CKR_SESSION_HANDLE_INVALID, true,
       [](Ctx& c) {
         CK_BYTE b[1];
         // A length of 0 must not become a shortcut past the check of the session handle.
         return c.f->C_GenerateRandom(0x5151, b, 0);
       }},
      {"CreateObject private session object without login", true, CKR_USER_NOT_LOGGED_IN, true,
       [](Ctx& c) {
         // CKA_TOKEN is left out, which makes this a session object; CKA_PRIVATE is what calls for
         // a login. Nobody is logged in, because the library was initialised just for this row.
         CK_OBJECT_CLASS cls = CKO_DATA;
         CK_BBOOL t = CK_TRUE;
         CK_ATTRIBUTE a[] = {{CKA_CLASS, &cls, sizeof cls}, {CKA_PRIVATE, &t, 1}};
         CK_OBJECT_HANDLE o;
         return c.f->C_CreateObject(c.rw, a, 2, &o);
       }},
      {"CopyObject to a private copy without login", true, CKR_USER_NOT_LOGGED_IN, true,
       [](Ctx& c) {
         CK_OBJECT_CLASS cls = CKO_DATA;
         CK_BBOOL f = CK_FALSE, t = CK_TRUE;
         // The source is a public session object, which may be made without a login. Only the copy
         // changes CKA_PRIVATE to true, so the refusal belongs to C_CopyObject.
         CK_ATTRIBUTE a[] = {{CKA_CLASS, &cls, sizeof cls}, {CKA_TOKEN, &f, 1}, {CKA_PRIVATE, &f, 1}};
         CK_OBJECT_HANDLE o = 0, copy = 0;
         const CK_RV made = c.f->C_CreateObject(c.rw, a, 3, &o);
         // If the creation already failed with the value this row wants, returning it would pass
         // the row although the copy was never tried. That one value is replaced by
         // CKR_GENERAL_ERROR; other errors go through unchanged, so that the failure message shows
         // them.
         if (made != CKR_OK) return made == CKR_USER_NOT_LOGGED_IN ? CKR_GENERAL_ERROR : made;
         CK_ATTRIBUTE p[] = {{CKA_PRIVATE, &t, 1}};
         const CK_RV rv = c.f->C_CopyObject(c.rw, o, p, 1, &copy);
         // The result of the copy is saved before this clean-up, whose own return value does not
         // count.
         c.f->C_DestroyObject(c.rw, o);
         return rv;
       }},
      {"GenerateKey private secret key without login", true, CKR_USER_NOT_LOGGED_IN, true,
       [](Ctx& c) {
         CK_MECHANISM m{CKM_AES_KEY_GEN, nullptr, 0};
         CK_BBOOL f = CK_FALSE, t = CK_TRUE;
         // CKA_VALUE_LEN counts bytes, so 16 asks for a 128-bit AES key. The length is valid and
         // the key is a session object, which leaves the private flag without a login as the
         // reason to refuse.
         CK_ULONG len = 16;
         CK_ATTRIBUTE a[] = {{CKA_TOKEN, &f, 1}, {CKA_PRIVATE, &t, 1}, {CKA_VALUE_LEN, &len, sizeof len}};
         CK_OBJECT_HANDLE k;
         return c.f->C_GenerateKey(c.rw, &m, a, 3, &k);
       }},
      {"GenerateKeyPair without login", true, CKR_USER_NOT_LOGGED_IN, true,
       [](Ctx& c) {
         CK_MECHANISM m{CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
         CK_BBOOL t = CK_TRUE;
         // The modulus length is given in bits, unlike the byte length of the secret key above.
         // Both templates ask for token objects in the read/write session, so what is missing is
         // the login.
         CK_ULONG bits = 1024;
         CK_ATTRIBUTE pub[] = {{CKA_TOKEN, &t, 1}, {CKA_MODULUS_BITS, &bits, sizeof bits}};
         CK_ATTRIBUTE priv[] = {{CKA_TOKEN, &t, 1}};
         CK_OBJECT_HANDLE hPub, hPriv;
         return c.f->C_GenerateKeyPair(c.rw, &m, pub, 2, priv, 1, &hPub, &hPriv);
       }},
      {"SeedRandom(NULL)", true, CKR_ARGUMENTS_BAD, true, [](Ctx& c) { return c.f->C_SeedRandom(c.rw, nullptr, 8); }},
      {"GenerateKeyPair(NULL mechanism)", true, CKR_ARGUMENTS_BAD, true,
       [](Ctx& c) {
         CK_BBOOL t = CK_TRUE;
         // One attribute serves as both templates. It is valid for each, so the null mechanism is
         // the only bad argument.
         CK_ATTRIBUTE a{CKA_TOKEN, &t, 1};
         CK_OBJECT_HANDLE pub, priv;
         return c.f->C_GenerateKeyPair(c.rw, nullptr, &a, 1, &a, 1, &pub, &priv);
       }},
  };
}

// Runs every row (or the standard ones) against a loaded module.
int runRows(CK_FUNCTION_LIST* f, bool standardOnly)
{
  // The result is the number of rows that failed, or 90 to 93 when the state for a row could not
  // be set up; a count gathered before that is then lost. Both callers pass the result on as an
  // exit status. The table has 63 rows, so a count stays below the set-up codes.
  int failures = 0;
  Ctx c{f, 0};
  for (const Row& r : conformanceRows()) {
    if (standardOnly && !r.standard) continue;
    if (r.initialised) {
      // Each initialised row starts from its own C_Initialize, so no login, search or object left
      // by an earlier row can influence it.
      if (f->C_Initialize(nullptr) != CKR_OK) return 90;
      CK_SLOT_ID ids[8];
      CK_ULONG n = 8;
      // There is room for 8 slots. A library that lists more would answer CKR_BUFFER_TOO_SMALL and
      // end the run with 91, just as an empty list does.
      if (f->C_GetSlotList(CK_FALSE, ids, &n) != CKR_OK || n == 0) return 91;
      c.slot = ids[0];
      c.ro = c.rw = 0;
      // Both kinds of session are opened before the call even if the row uses neither. A library
      // that cannot open one on its first slot therefore ends the run with 92 or 93, and no later
      // row is tried.
      if (f->C_OpenSession(c.slot, CKF_SERIAL_SESSION, nullptr, nullptr, &c.ro) != CKR_OK) return 92;
      if (f->C_OpenSession(c.slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &c.rw) != CKR_OK) return 93;
    }
    const CK_RV rv = r.call(c);
    if (rv != r.want) {
      std::fprintf(stderr, "row '%s': 0x%lX, want 0x%lX\n", r.what, rv, r.want);
      ++failures;
    }
    // Back to the not-initialised state, however many times it was initialised.
    while (f->C_Finalize(nullptr) == CKR_OK) {
    }
  }
  return failures;
}

TEST(ModuleConformance, Table)
{
  ModuleHome home;
  home.writeConfig("", true);
  // The expected 0 also excludes failures outside the rows: 100 to 103 stand for a load that
  // failed in the harness, and 200 plus the signal number for a killed child, for example 214 when
  // the alarm (signal 14 on Linux) ended a call that hung.
  EXPECT_EQ(runInChild(home, {}, [](CK_FUNCTION_LIST* f, FakePcsc*) { return runRows(f, false); }), 0);
}

// Runs the rows marked standard against a second implementation. A row that the module passes and
// SoftHSM fails is then either wrongly marked or wrong in the answer it wants.
TEST(ModuleConformance, SoftHsmGivesTheStandardAnswers)
{
  SUITE_NEED(*SOFTHSM_PATH != '\0' && suitetest::havePath(SOFTHSM_PATH), "SoftHSM's module libsofthsm2.so", "softhsm2");
  SUITE_NEED_PROGRAM("softhsm2-util", "softhsm2");
  ModuleHome home;
  mkdir((home.root + "/tokens").c_str(), 0700);
  {
    // The block closes the stream at its end, so the configuration is on disk before softhsm2-util
    // reads it.
    std::ofstream conf(home.root + "/softhsm2.conf");
    conf << "directories.tokendir = " << home.root << "/tokens\nobjectstore.backend = file\n";
  }
  // The session rows need a token with PINs.
  ASSERT_EQ(std::system(("SOFTHSM2_CONF=" + home.root +
                         "/softhsm2.conf softhsm2-util --init-token --free --label rows --pin 1234 --so-pin 87654321 "
                         ">/dev/null")
                            .c_str()),
            0);
  // Forks by hand, because runInChild would load the KARVEN module and the simulated reader
  // library. The separate process still keeps SoftHSM and its environment variable out of the test
  // program.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    alarm(60);
    // Set in the child only and before the library is loaded, so that SoftHSM finds the token made
    // above and the parent's environment stays as it was.
    setenv("SOFTHSM2_CONF", (home.root + "/softhsm2.conf").c_str(), 1);
    void* h = dlopen(SOFTHSM_PATH, RTLD_NOW | RTLD_LOCAL);
    // The codes 101 and 102 have the same meaning as in runInChild: the library could not be
    // loaded, or its function list could not be had.
    if (!h) _exit(101);
    auto get = reinterpret_cast<CK_RV (*)(CK_FUNCTION_LIST_PTR_PTR)>(dlsym(h, "C_GetFunctionList"));
    CK_FUNCTION_LIST* f = nullptr;
    if (!get || get(&f) != CKR_OK) _exit(102);
    // _exit ends the child at this point. If it went on instead, it would run the rest of the test
    // as a second process and remove the directory that the parent still uses.
    _exit(runRows(f, true));
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A child ended by a signal, such as its 60-second alarm, has no exit status. It is reported
  // here, before WEXITSTATUS is used.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ModuleLifecycle, DisableLockingRefusesLockingRequests)
{
  ModuleHome home;
  home.writeConfig("DisableLocking = yes\n", true);
  EXPECT_EQ(runInChild(home, {},
                       [](CK_FUNCTION_LIST* f, FakePcsc*) {
                         int bad = 0;
                         CK_C_INITIALIZE_ARGS os{};
                         os.flags = CKF_OS_LOCKING_OK;
                         // The refused call must also leave the library uninitialised: the next
                         // C_Initialize is expected to succeed, not to report that it came second.
                         CHILD_EXPECT_RV(bad, f->C_Initialize(&os), CKR_CANT_LOCK);
                         // All members are zero: no callbacks and no OS locking. The caller
                         // thereby promises not to use the library from several threads at once,
                         // which is the one form that remains possible with locking disabled.
                         CK_C_INITIALIZE_ARGS none{};
                         CHILD_EXPECT_RV(bad, f->C_Initialize(&none), CKR_OK);
                         CHILD_EXPECT_RV(bad, f->C_Finalize(nullptr), CKR_OK);
                         return bad;
                       }),
            0);
  // The child has ended by now. The log file is what the parent can see of it besides the exit
  // status.
  EXPECT_NE(home.readLog().find("Locking disabled in configuration"), std::string::npos);
}

// ---- locking with threads --------------------------------------------------------------------

std::atomic<int> g_creates{0}, g_destroys{0}, g_locks{0}, g_unlocks{0};
// The four callbacks are backed by real mutexes, so the threads do exclude each other, and they
// count their calls. The counters live in the process that calls: the tests use the callbacks only
// in child processes, so each scenario starts from zero.
CK_RV cbCreate(CK_VOID_PTR_PTR m)
{
  ++g_creates;
  // The module holds the mutex through the pointer handed back to it, and owns it until it passes
  // that pointer to cbDestroy. Equal counts of creations and destructions therefore mean that none
  // leaked.
  auto* mutex = new pthread_mutex_t;
  pthread_mutex_init(mutex, nullptr);
  *m = mutex;
  return CKR_OK;
}
CK_RV cbDestroy(CK_VOID_PTR m)
{
  ++g_destroys;
  pthread_mutex_destroy(static_cast<pthread_mutex_t*>(m));
  // The cast restores the type that cbCreate allocated; delete through a void pointer would be
  // undefined.
  delete static_cast<pthread_mutex_t*>(m);
  return CKR_OK;
}
// Counts the call before it may block, so a waiting thread is already included. The numbers of
// locks and unlocks can be compared only once the threads have finished. The mutex is not
// recursive: a thread that took it twice would hang until the alarm ends the process.
CK_RV cbLock(CK_VOID_PTR m)
{
  ++g_locks;
  return pthread_mutex_lock(static_cast<pthread_mutex_t*>(m)) == 0 ? CKR_OK : CKR_CANT_LOCK;
}
// An unlock that fails is reported to the module as an error but is still counted, so the balance
// of the counters speaks about calls, not about their success.
CK_RV cbUnlock(CK_VOID_PTR m)
{
  ++g_unlocks;
  return pthread_mutex_unlock(static_cast<pthread_mutex_t*>(m)) == 0 ? CKR_OK : CKR_GENERAL_ERROR;
}

// 8 threads open, query and close sessions; `serialise` when the mode
// leaves serialising to the application.
int hammer(CK_FUNCTION_LIST* f, bool serialise)
{
  // Atomic because all eight threads add to it. The failures are returned as a number that the
  // caller adds to its own; with 25 rounds in each of 8 threads, 200 sessions are opened when all
  // goes well.
  std::atomic<int> bad{0};
  std::mutex appLock;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        // Created without locking and taken only on request. When it is taken it covers the whole
        // round, so the calls of two threads do not overlap, and its destructor releases it at the
        // end of the round, also when "continue" leaves it early.
        std::unique_lock<std::mutex> g(appLock, std::defer_lock);
        if (serialise) g.lock();
        CK_SESSION_HANDLE h = 0;
        CK_SESSION_INFO info;
        CK_ULONG n = 0;
        // A size query for slots with a token. The answer 1 depends on the caller having put a
        // card into the first reader, and on no other slot holding a token.
        if (f->C_GetSlotList(CK_TRUE, nullptr, &n) != CKR_OK || n != 1) ++bad;
        if (f->C_OpenSession(0, CKF_SERIAL_SESSION, nullptr, nullptr, &h) != CKR_OK) {
          ++bad;
          // Without a session the remaining calls have no handle to work on, so the round ends
          // with one failure instead of several that follow from it.
          continue;
        }
        if (f->C_GetSessionInfo(h, &info) != CKR_OK || info.slotID != 0) ++bad;
        CK_SLOT_INFO slot;
        CK_TOKEN_INFO token;
        if (f->C_GetSlotInfo(0, &slot) != CKR_OK || !(slot.flags & CKF_TOKEN_PRESENT)) ++bad;
        if (f->C_GetTokenInfo(0, &token) != CKR_OK) ++bad;
        if (f->C_CloseSession(h) != CKR_OK) ++bad;
      }
    });
  // The threads use the counter, the lock and the flag of this frame by reference, so they must
  // all have ended before the function returns.
  for (std::thread& t : threads) t.join();
  return bad;
}

// Goes through the ways an application can ask for locking. Each mode runs in a fresh child, so
// the module is loaded anew and the callback counters start at zero.
TEST(ModuleLocking, EightThreadsInEachMode)
{
  struct Mode {
    const char* what;
    int kind;  // 0 none, 1 OS locking, 2 counted callbacks, 3 callbacks and OS locking
    bool serialise;
    bool lockLog;  // the lock's own calls logged, with its state
  } modes[] = {{"no locking", 0, true, false},
               {"OS locking", 1, false, false},
               {"callbacks", 2, false, false},
               {"callbacks with OS locking", 3, false, false},
               {"OS locking, lock calls logged", 1, false, true},
               {"callbacks, lock calls logged", 2, false, true}};
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.what);
    ModuleHome home;
    home.writeConfig(m.lockLog ? "EnableLockLogging = yes\n" : "", true);
    // The lambda takes plain copies of the two values it needs from the mode.
    const int kind = m.kind;
    const bool serialise = m.serialise;
    EXPECT_EQ(runInChild(home, {},
                         [kind, serialise](CK_FUNCTION_LIST* f, FakePcsc* fake) {
                           int bad = 0;
                           // The simulated readers exist in the child only, so the card is
                           // inserted here, and before C_Initialize, so that it is there from the
                           // start.
                           fake->setCard(0, 1, 0);
                           CK_C_INITIALIZE_ARGS a{};
                           if (kind >= 2) {
                             a.CreateMutex = cbCreate;
                             a.DestroyMutex = cbDestroy;
                             a.LockMutex = cbLock;
                             a.UnlockMutex = cbUnlock;
                           }
                           // Mode 3 sets the flag in addition to the callbacks. The standard then
                           // leaves the choice to the library; the check further down settles that
                           // this module takes OS locking.
                           if (kind == 1 || kind == 3) a.flags = CKF_OS_LOCKING_OK;
                           // Mode 0 passes no arguments at all, which promises access by one
                           // thread at a time. That is why hammer is told to serialise in this
                           // mode alone.
                           CHILD_EXPECT_RV(bad, f->C_Initialize(kind == 0 ? nullptr : &a), CKR_OK);
                           bad += hammer(f, serialise);
                           CHILD_EXPECT_RV(bad, f->C_Finalize(nullptr), CKR_OK);
                           if (kind == 2) {
                             // One mutex for the global lock, one for the card layer's, one for
                             // the slot manager's.
                             CHILD_EXPECT(bad, g_creates == 3 && g_destroys == 3);
                             // Compared after C_Finalize, when no call is under way. The check for
                             // more than zero excludes a module that creates mutexes and does not
                             // use them.
                             CHILD_EXPECT(bad, g_locks > 0 && g_locks == g_unlocks);
                           } else {
                             // Holds for modes 0, 1 and 3. In mode 3 the callbacks were offered,
                             // so zero calls show that OS locking was preferred to them.
                             CHILD_EXPECT(bad, g_creates == 0 && g_locks == 0);
                           }
                           return bad;
                         }),
              0);
    if (m.lockLog) {
      EXPECT_NE(home.readLog().find("Pkcs11Lock::Lock"), std::string::npos);
    }
  }
}

// Threads that each initialise and finalise the library themselves, all
// starting each step at once, in rounds: the first C_Initialize of one races
// the refused ones of the others, and the racing C_Finalize calls end the
// library once. In every round exactly one C_Initialize and one C_Finalize
// succeed, and every call between them works.
TEST(ModuleLocking, ThreadsRaceToInitialiseAndFinalise)
{
  struct Mode {
    const char* what;
    bool callbacks;
  } modes[] = {{"OS locking", false}, {"callbacks", true}};
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.what);
    ModuleHome home;
    home.writeConfig("", true);
    const bool callbacks = m.callbacks;
    EXPECT_EQ(runInChild(home, {},
                         [callbacks](CK_FUNCTION_LIST* f, FakePcsc* fake) {
                           int bad = 0;
                           fake->setCard(0, 1, 0);
                           CK_C_INITIALIZE_ARGS a{};
                           if (callbacks) {
                             a.CreateMutex = cbCreate;
                             a.DestroyMutex = cbDestroy;
                             a.LockMutex = cbLock;
                             a.UnlockMutex = cbUnlock;
                           } else {
                             a.flags = CKF_OS_LOCKING_OK;
                           }
                           constexpr int kThreads = 8, kRounds = 10;
                           // All threads pass each step together.
                           struct Barrier {
                             // The number of threads that have reached the current step, and the
                             // number of steps completed. Waiting threads watch the phase and not
                             // the arrivals, because the arrivals go back to zero for the next
                             // step.
                             std::atomic<int> arrived{0}, phase{0};
                             void wait()
                             {
                               // The phase must be read before the thread reports its arrival.
                               // Read afterwards, it could already be the next one, advanced by
                               // the last thread, and this thread would wait for a change that
                               // needs its own arrival.
                               const int p = phase.load();
                               // fetch_add returns the value before the addition: the eighth
                               // thread gets 7, and 7 + 1 equals kThreads, so exactly one thread
                               // per step takes this branch.
                               if (arrived.fetch_add(1) + 1 == kThreads) {
                                 // Reset before the phase is advanced. In the other order a
                                 // released thread could arrive at the next step first and have
                                 // its arrival wiped out, and that step would not complete.
                                 arrived = 0;
                                 ++phase;
                               } else {
                                 while (phase.load() == p) std::this_thread::yield();
                               }
                             }
                           } step;
                           std::atomic<int> failed{0};
                           // Counted per round, because a total could hide two successes in one
                           // round behind none in another. The vector of threads is joined before
                           // the counts are read.
                           std::atomic<int> initialised[kRounds] = {}, finalised[kRounds] = {};
                           std::vector<std::thread> threads;
                           for (int t = 0; t < kThreads; ++t)
                             threads.emplace_back([&] {
                               for (int i = 0; i < kRounds; ++i) {
                                 // From the second round on, this step also waits for every
                                 // C_Finalize of the previous round. Without it, a late C_Finalize
                                 // could end the library that another thread has just initialised
                                 // for the new round.
                                 step.wait();
                                 CK_FUNCTION_LIST* own = nullptr;
                                 // Has to work whether or not the library is initialised at this
                                 // moment, and has to give the same table as the one obtained at
                                 // load.
                                 if (f->C_GetFunctionList(&own) != CKR_OK || own != f) ++failed;
                                 const CK_RV init = f->C_Initialize(&a);
                                 // One thread wins and the other seven must be told that the
                                 // library is already initialised. Any other answer, such as a
                                 // locking error caused by the race, counts as a failure.
                                 if (init == CKR_OK)
                                   ++initialised[i];
                                 else if (init != CKR_CRYPTOKI_ALREADY_INITIALIZED)
                                   ++failed;
                                 // No thread goes on until every C_Initialize has returned, so the
                                 // calls below may rely on an initialised library in the losing
                                 // threads too.
                                 step.wait();
                                 CK_INFO libraryInfo;
                                 if (f->C_GetInfo(&libraryInfo) != CKR_OK) ++failed;
                                 CK_ULONG n = 0;
                                 CK_SESSION_HANDLE h = 0;
                                 CK_SESSION_INFO info;
                                 if (f->C_GetSlotList(CK_TRUE, nullptr, &n) != CKR_OK || n != 1) ++failed;
                                 if (f->C_OpenSession(0, CKF_SERIAL_SESSION, nullptr, nullptr, &h) != CKR_OK) ++failed;
                                 if (f->C_GetSessionInfo(h, &info) != CKR_OK) ++failed;
                                 if (f->C_CloseSession(h) != CKR_OK) ++failed;
                                 // Holds back the first C_Finalize until the last thread has
                                 // closed its session; otherwise the library could end under calls
                                 // still running.
                                 step.wait();
                                 const CK_RV fin = f->C_Finalize(nullptr);
                                 if (fin == CKR_OK)
                                   ++finalised[i];
                                 else if (fin != CKR_CRYPTOKI_NOT_INITIALIZED)
                                   ++failed;
                               }
                             });
                           for (std::thread& t : threads) t.join();
                           CHILD_EXPECT(bad, failed == 0);
                           for (int i = 0; i < kRounds; ++i)
                             CHILD_EXPECT(bad, initialised[i] == 1 && finalised[i] == 1);
                           CK_ULONG n = 0;
                           // After the last round the library must be down, so no refused
                           // C_Initialize may have left it counted as in use.
                           CHILD_EXPECT_RV(bad, f->C_GetSlotList(CK_FALSE, nullptr, &n), CKR_CRYPTOKI_NOT_INITIALIZED);
                           // Every mutex made was destroyed by the C_Finalize of its round.
                           CHILD_EXPECT(bad, g_creates == g_destroys && g_locks == g_unlocks);
                           // With callbacks, 10 rounds need at least 20 mutexes, two for each
                           // round that initialises the library. This is a lower bound, whereas
                           // the test of the modes expects exactly three for one undisturbed
                           // cycle.
                           CHILD_EXPECT(bad, callbacks ? g_creates >= 2 * kRounds : g_creates == 0);
                           return bad;
                         }),
              0);
  }
}

// A first user initialises the module without arguments; other users of the
// same process (threads here, each of its own) try to initialise it again
// with OS locking, are refused, and call it at the same time as the first.
// Users cannot promise each other to call one at a time, so every call must
// work and, under the sanitiser, touch no card state that another call freed.
// The first user's C_Finalize alone ends the library.
TEST(ModuleLocking, UsersWithLockingBesideAFirstUserWithout)
{
  ModuleHome home;
  home.writeConfig("", true);
  EXPECT_EQ(runInChild(home, {},
                       [](CK_FUNCTION_LIST* f, FakePcsc* fake) {
                         int bad = 0;
                         fake->setCard(0, 1, 0);
                         CHILD_EXPECT_RV(bad, f->C_Initialize(nullptr), CKR_OK);
                         CK_C_INITIALIZE_ARGS os{};
                         os.flags = CKF_OS_LOCKING_OK;
                         // The gate opens at zero: four threads and the first user make five.
                         // Until the last of them has arrived the others spin, so that the calls
                         // really overlap.
                         std::atomic<int> failed{0}, waiting{5};
                         // Shared by the first user and the other threads, so it keeps its handles
                         // in locals and reports through the atomic counter. Nothing here
                         // serialises the calls; that is left to the module.
                         auto calls = [&] {
                           for (int i = 0; i < 25; ++i) {
                             CK_ULONG n = 0;
                             if (f->C_GetSlotList(CK_TRUE, nullptr, &n) != CKR_OK || n != 1) ++failed;
                             CK_SLOT_INFO slot;
                             if (f->C_GetSlotInfo(0, &slot) != CKR_OK || !(slot.flags & CKF_TOKEN_PRESENT)) ++failed;
                             CK_TOKEN_INFO token;
                             if (f->C_GetTokenInfo(0, &token) != CKR_OK) ++failed;
                             CK_SESSION_HANDLE h = 0;
                             if (f->C_OpenSession(0, CKF_SERIAL_SESSION, nullptr, nullptr, &h) != CKR_OK) {
                               ++failed;
                               continue;
                             }
                             if (f->C_CloseSession(h) != CKR_OK) ++failed;
                           }
                         };
                         std::vector<std::thread> users;
                         for (int t = 0; t < 4; ++t)
                           users.emplace_back([&] {
                             --waiting;
                             while (waiting > 0) std::this_thread::yield();
                             // The refusal is the expected answer, and the user goes on to call
                             // the library regardless. Any other answer ends this user, since the
                             // state of the library would then not be the one under test.
                             if (f->C_Initialize(&os) != CKR_CRYPTOKI_ALREADY_INITIALIZED) {
                               ++failed;
                               return;
                             }
                             calls();
                           });
                         --waiting;
                         while (waiting > 0) std::this_thread::yield();
                         calls();
                         // The other users must be done before the first one ends the library,
                         // because their calls would otherwise fail with
                         // CKR_CRYPTOKI_NOT_INITIALIZED.
                         for (std::thread& t : users) t.join();
                         CHILD_EXPECT(bad, failed == 0);
                         CHILD_EXPECT_RV(bad, f->C_Finalize(nullptr), CKR_OK);
                         CK_ULONG n = 0;
                         CHILD_EXPECT_RV(bad, f->C_GetSlotList(CK_FALSE, nullptr, &n), CKR_CRYPTOKI_NOT_INITIALIZED);
                         return bad;
                       }),
            0);
}

// A process forked while another thread is inside C_Initialize: the child
// must neither wait for that thread nor reuse the half-built state.
TEST(ModuleLocking, ForkWhileAnotherThreadInitialises)
{
  ModuleHome home;
  home.writeConfig("", true);
  EXPECT_EQ(runInChild(home, {},
                       [](CK_FUNCTION_LIST* f, FakePcsc* fake) {
                         int bad = 0;
                         fake->setCard(0, 1, 0);
                         // The first mutex the module asks for stalls its C_Initialize
                         // until the process has forked.
                         static std::atomic<int> stage{0};
                         CK_C_INITIALIZE_ARGS a{};
                         // A lambda without captures, as it has to convert to a plain function
                         // pointer. It can reach "stage" because that is static. The stages are 0
                         // for untouched, 1 for stalled inside C_Initialize and 2 for forked.
                         a.CreateMutex = [](CK_VOID_PTR_PTR m) -> CK_RV {
                           // The exchange succeeds only while the stage is 0, so one call alone
                           // stalls. Later requests for a mutex find 1 or 2 and go straight to
                           // cbCreate.
                           int expected = 0;
                           if (stage.compare_exchange_strong(expected, 1))
                             while (stage.load() != 2) std::this_thread::yield();
                           return cbCreate(m);
                         };
                         a.DestroyMutex = cbDestroy;
                         a.LockMutex = cbLock;
                         a.UnlockMutex = cbUnlock;
                         // Written by the thread and read after the join, so it needs no atomic.
                         // The starting value makes the check fail if the call did not deliver a
                         // result.
                         CK_RV initRv = CKR_GENERAL_ERROR;
                         std::thread initialiser([&] { initRv = f->C_Initialize(&a); });
                         while (stage.load() != 1) std::this_thread::yield();
                         // fork copies the calling thread alone. In the child the initialising
                         // thread does not exist, while whatever it had built or locked so far
                         // does, and the stage stays at 1 there for good.
                         const pid_t pid = fork();
                         if (pid == 0) {
                           alarm(20);
                           int cbad = 0;
                           CK_ULONG n = 0;
                           // Passes no arguments, so the stalling callback is not involved in the
                           // child. A module that waited for the vanished thread would be ended by
                           // the alarm, which the parent sees as a child that did not exit
                           // normally.
                           CHILD_EXPECT_RV(cbad, f->C_Initialize(nullptr), CKR_OK);
                           CHILD_EXPECT_RV(cbad, f->C_GetSlotList(CK_TRUE, nullptr, &n), CKR_OK);
                           CHILD_EXPECT(cbad, n == 1);
                           CHILD_EXPECT_RV(cbad, f->C_Finalize(nullptr), CKR_OK);
                           std::fflush(nullptr);
                           // The number of failed checks becomes the exit status. Returning
                           // instead would lead the child back into the harness and the rest of
                           // the parent's scenario.
                           _exit(cbad);
                         }
                         // The release comes after the fork, so that the copy taken by the child
                         // is certain to hold the half-built state.
                         stage = 2;
                         initialiser.join();
                         CHILD_EXPECT_RV(bad, initRv, CKR_OK);
                         int status = 0;
                         CHILD_EXPECT(bad, waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                                               WEXITSTATUS(status) == 0);
                         CK_ULONG n = 0;
                         // The interrupted initialisation must also be complete for the parent:
                         // the one card is listed although the child has set up and ended its own
                         // copy of the library.
                         CHILD_EXPECT_RV(bad, f->C_GetSlotList(CK_TRUE, nullptr, &n), CKR_OK);
                         CHILD_EXPECT_RV(bad, f->C_Finalize(nullptr), CKR_OK);
                         return bad;
                       }),
            0);
}

// ---- fork --------------------------------------------------------------------------------------

TEST(ModuleFork, ChildStartsAfreshAndTheParentKeepsItsSession)
{
  ModuleHome home;
  home.writeConfig("", true);
  EXPECT_EQ(runInChild(home, {},
                       [](CK_FUNCTION_LIST* f, FakePcsc* fake) {
                         int bad = 0;
                         fake->setCard(0, 1, 0);
                         CK_C_INITIALIZE_ARGS a{};
                         a.CreateMutex = cbCreate;
                         a.DestroyMutex = cbDestroy;
                         a.LockMutex = cbLock;
                         a.UnlockMutex = cbUnlock;
                         CHILD_EXPECT_RV(bad, f->C_Initialize(&a), CKR_OK);
                         CK_SESSION_HANDLE h = 0;
                         CHILD_EXPECT_RV(bad, f->C_OpenSession(0, CKF_SERIAL_SESSION, nullptr, nullptr, &h), CKR_OK);
                         // Hold the module's own mutexes across fork: the child must not wait for them.
                         std::vector<pthread_mutex_t*> held;
                         g_creates = 0;
                         const pid_t pid = fork();
                         if (pid == 0) {
                           alarm(20);
                           int cbad = 0;
                           CK_ULONG n = 0;
                           CK_SESSION_INFO info;
                           // The child has inherited a library that was initialised and a valid
                           // session. Each call tried before its own C_Initialize must
                           // nevertheless find the library not initialised, and C_Finalize must
                           // not try to tear down the parent's state.
                           CHILD_EXPECT_RV(cbad, f->C_GetSlotList(CK_FALSE, nullptr, &n), CKR_CRYPTOKI_NOT_INITIALIZED);
                           CHILD_EXPECT_RV(cbad, f->C_GetSessionInfo(h, &info), CKR_CRYPTOKI_NOT_INITIALIZED);
                           CHILD_EXPECT_RV(cbad, f->C_Finalize(nullptr), CKR_CRYPTOKI_NOT_INITIALIZED);
                           CK_INFO li;
                           CHILD_EXPECT_RV(cbad, f->C_GetInfo(&li), CKR_CRYPTOKI_NOT_INITIALIZED);
                           CK_C_INITIALIZE_ARGS os{};
                           // Uses another way of locking than the parent, which shows that the
                           // child is not tied to the callbacks it inherited.
                           os.flags = CKF_OS_LOCKING_OK;
                           CHILD_EXPECT_RV(cbad, f->C_Initialize(&os), CKR_OK);
                           // After its own initialisation the library is usable, so the old handle
                           // is now looked up and found unknown. Before it, the same call had to
                           // answer that the library is not initialised.
                           CHILD_EXPECT_RV(cbad, f->C_GetSessionInfo(h, &info), CKR_SESSION_HANDLE_INVALID);
                           CHILD_EXPECT_RV(cbad, f->C_GetSlotList(CK_FALSE, nullptr, &n), CKR_OK);
                           CHILD_EXPECT_RV(cbad, f->C_Finalize(nullptr), CKR_OK);
                           // One C_Finalize is enough. A count of initialisations inherited from
                           // the parent would make this second call succeed.
                           CHILD_EXPECT_RV(cbad, f->C_Finalize(nullptr), CKR_CRYPTOKI_NOT_INITIALIZED);
                           std::fflush(nullptr);
                           _exit(cbad);
                         }
                         int status = 0;
                         CHILD_EXPECT(bad, waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                                               WEXITSTATUS(status) == 0);
                         CK_SESSION_INFO info;
                         // The handle opened before the fork must still work here, although the
                         // child has initialised and finalised its copy in the meantime.
                         CHILD_EXPECT_RV(bad, f->C_GetSessionInfo(h, &info), CKR_OK);
                         CHILD_EXPECT_RV(bad, f->C_Finalize(nullptr), CKR_OK);
                         return bad;
                       }),
            0);
}

TEST(ModuleFork, LockHeldAtForkDoesNotBlockTheChild)
{
  ModuleHome home;
  home.writeConfig("", true);
  EXPECT_EQ(runInChild(home, {},
                       [](CK_FUNCTION_LIST* f, FakePcsc*) {
                         int bad = 0;
                         // Static so that the callback, which can capture nothing, is able to
                         // store into it.
                         static pthread_mutex_t* last = nullptr;
                         CK_C_INITIALIZE_ARGS a{};
                         a.CreateMutex = [](CK_VOID_PTR_PTR m) -> CK_RV {
                           const CK_RV rv = cbCreate(m);
                           // Runs for every mutex and overwrites the pointer each time, so after
                           // C_Initialize it holds the one made last. A change in the order in
                           // which the module makes its mutexes would make the test hold a
                           // different lock.
                           last = static_cast<pthread_mutex_t*>(*m);
                           return rv;
                         };
                         a.DestroyMutex = cbDestroy;
                         a.LockMutex = cbLock;
                         a.UnlockMutex = cbUnlock;
                         CHILD_EXPECT_RV(bad, f->C_Initialize(&a), CKR_OK);
                         // The global lock's mutex is the last one made; another thread of
                         // the parent holds it while the process forks.
                         pthread_mutex_lock(last);
                         const pid_t pid = fork();
                         if (pid == 0) {
                           alarm(20);
                           int cbad = 0;
                           // The child's copy of the mutex stays locked for ever, since nobody in
                           // the child will unlock it. The module must start with new locking; if
                           // it tried the old mutex, the alarm would end the child.
                           CHILD_EXPECT_RV(cbad, f->C_Initialize(nullptr), CKR_OK);
                           CK_ULONG n = 0;
                           CHILD_EXPECT_RV(cbad, f->C_GetSlotList(CK_FALSE, nullptr, &n), CKR_OK);
                           CHILD_EXPECT_RV(cbad, f->C_Finalize(nullptr), CKR_OK);
                           std::fflush(nullptr);
                           _exit(cbad);
                         }
                         // Released in the parent before its C_Finalize, which could otherwise
                         // block on the mutex this thread holds.
                         pthread_mutex_unlock(last);
                         int status = 0;
                         CHILD_EXPECT(bad, waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                                               WEXITSTATUS(status) == 0);
                         CHILD_EXPECT_RV(bad, f->C_Finalize(nullptr), CKR_OK);
                         return bad;
                       }),
            0);
}

// ---- card removal -----------------------------------------------------------------------------

TEST(ModuleCards, RemovedCardClosesSessionsAndHotplugGivesNewIds)
{
  ModuleHome home;
  home.writeConfig("", true);
  EXPECT_EQ(runInChild(home, {},
                       [](CK_FUNCTION_LIST* f, FakePcsc* fake) {
                         int bad = 0;
                         fake->setCard(0, 1, 0);
                         CHILD_EXPECT_RV(bad, f->C_Initialize(nullptr), CKR_OK);
                         CK_SESSION_HANDLE h = 0;
                         CHILD_EXPECT_RV(bad, f->C_OpenSession(0, CKF_SERIAL_SESSION, nullptr, nullptr, &h), CKR_OK);
                         CK_TOKEN_INFO ti;
                         CHILD_EXPECT_RV(bad, f->C_GetTokenInfo(0, &ti), CKR_OK);
                         // Token labels have a fixed width of 32 characters, filled with blanks
                         // and without a terminator, so the text is built with an explicit length:
                         // 6 letters and 26 blanks make 32.
                         CHILD_EXPECT(bad, std::string(reinterpret_cast<char*>(ti.label), 32) ==
                                               "KARVEN" + std::string(26, ' '));
                         CHILD_EXPECT(bad, (ti.flags & CKF_WRITE_PROTECTED) != 0);
                         // The card is taken away between two calls. The module learns of it
                         // during the next call that concerns the slot.
                         fake->setCard(0, 0, 0);
                         CK_SESSION_INFO info;
                         // The same call is made twice with two different answers wanted. The
                         // first reports that the session was closed and forgets the handle; for
                         // the second the handle is unknown. The order of the two checks must be
                         // kept.
                         CHILD_EXPECT_RV(bad, f->C_GetSessionInfo(h, &info), CKR_SESSION_CLOSED);
                         CHILD_EXPECT_RV(bad, f->C_GetSessionInfo(h, &info), CKR_SESSION_HANDLE_INVALID);
                         // The reader is still there and so is its slot. What is missing is the
                         // token, hence this answer and not the one for an invalid slot.
                         CHILD_EXPECT_RV(bad, f->C_OpenSession(0, CKF_SERIAL_SESSION, nullptr, nullptr, &h),
                                         CKR_TOKEN_NOT_PRESENT);
                         CK_ULONG n = 0;
                         CHILD_EXPECT_RV(bad, f->C_GetSlotList(CK_TRUE, nullptr, &n), CKR_OK);
                         CHILD_EXPECT(bad, n == 0);
                         // A second reader comes: with hotplug on, the size query shows its
                         // three slots after the first reader's three.
                         const char* names[] = {"Fake Reader 0", "Fake Reader 1"};
                         fake->setReaders(names, 2);
                         // The query without a buffer comes first, because it is the one that has
                         // to notice the new reader. The call with a buffer then returns the list.
                         CHILD_EXPECT_RV(bad, f->C_GetSlotList(CK_FALSE, nullptr, &n), CKR_OK);
                         CK_SLOT_ID ids[8] = {};
                         n = 8;
                         CHILD_EXPECT_RV(bad, f->C_GetSlotList(CK_FALSE, ids, &n), CKR_OK);
                         // Two readers with three slots each make six.
                         CHILD_EXPECT(bad, n == 6);
                         // The identifiers run from 0 to 5, with the first reader keeping 0 to 2.
                         // The second condition keeps the loop inside the array if the count is
                         // larger than expected.
                         for (CK_ULONG i = 0; i < n && i < 8; ++i) CHILD_EXPECT(bad, ids[i] == i);
                         CK_SLOT_INFO si;
                         // With three slots per reader, index 3 is the first slot of the second
                         // reader, so its description has to carry that reader's name. The
                         // comparison covers its 13 characters and leaves out the padding.
                         CHILD_EXPECT_RV(bad, f->C_GetSlotInfo(ids[3], &si), CKR_OK);
                         CHILD_EXPECT(bad, std::string(reinterpret_cast<char*>(si.slotDescription), 13) == "Fake Reader 1");
                         CHILD_EXPECT_RV(bad, f->C_Finalize(nullptr), CKR_OK);
                         return bad;
                       }),
            0);
}

// ---- object and session handles: card and cloud slots, C_Finalize ---------------------------

// The slot whose token carries this label; ~0 when none does.
CK_SLOT_ID slotLabelled(CK_FUNCTION_LIST* f, const std::string& label)
{
  CK_SLOT_ID ids[16];
  CK_ULONG n = 16;
  // There is room for 16 slots; with more, the call fails and the result is the same as when no
  // label matches.
  if (f->C_GetSlotList(CK_FALSE, ids, &n) != CKR_OK) return ~0UL;
  for (CK_ULONG i = 0; i < n; ++i) {
    CK_TOKEN_INFO ti;
    // A slot without a readable token is skipped. The label is compared as a prefix and must be
    // followed by a blank, so that "Cloud" would not match a token named "CloudHandles". The label
    // looked for must be shorter than 32 characters, as the character after it is read.
    if (f->C_GetTokenInfo(ids[i], &ti) == CKR_OK &&
        std::string(reinterpret_cast<char*>(ti.label), label.size()) == label && ti.label[label.size()] == ' ')
      return ids[i];
  }
  return ~0UL;
}

std::vector<CK_OBJECT_HANDLE> allObjects(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE s)
{
  std::vector<CK_OBJECT_HANDLE> out;
  // An empty template matches every object that the session can see. A search that cannot be
  // started gives an empty list, which the caller cannot tell from a slot without objects.
  if (f->C_FindObjectsInit(s, nullptr, 0) != CKR_OK) return out;
  // Handles are fetched 16 at a time until a call returns none: 20 objects arrive as 16, then 4,
  // then 0.
  CK_OBJECT_HANDLE found[16];
  CK_ULONG n = 0;
  while (f->C_FindObjects(s, found, 16, &n) == CKR_OK && n > 0) out.insert(out.end(), found, found + n);
  // Ends the search. Left open, it would make the next C_FindObjectsInit in this session answer
  // CKR_OPERATION_ACTIVE.
  f->C_FindObjectsFinal(s);
  return out;
}

CK_OBJECT_HANDLE createSessionData(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE s)
{
  CK_OBJECT_CLASS cls = CKO_DATA;
  char label[] = "card-session";
  // Without CKA_TOKEN the object lives in the session, so a read-only session may create it. The
  // size of the label leaves out the terminator: 13 bytes minus 1 give the 12 characters of
  // "card-session".
  CK_ATTRIBUTE t[] = {{CKA_CLASS, &cls, sizeof cls}, {CKA_LABEL, label, sizeof label - 1}};
  CK_OBJECT_HANDLE h = 0;
  // PKCS#11 reserves 0 as the invalid handle, so it can serve as the sign of a failure.
  return f->C_CreateObject(s, t, 2, &h) == CKR_OK ? h : 0;
}

// A card slot's session object and a cloud slot's objects at once: their
// handles are disjoint, and neither kind is reached through a session of the
// other slot. After C_Finalize and C_Initialize no old session or object
// handle names anything, and the cloud slot wants a login again.
// The module's configuration in `home` with the simulated readers and one
// cloud slot labelled `token`, whose login needs no service.
void writeCloudConfig(const ModuleHome& home, const std::string& token)
{
  const std::string dir = home.root;
  // Makes two self-signed certificates, one for the token and one for the CA entry, and encodes
  // both in base64. The option -A puts the text on a single line, as b64 below reads one line. A
  // failed ASSERT leaves only this function, which is why the callers wrap it in
  // ASSERT_NO_FATAL_FAILURE.
  ASSERT_EQ(std::system(("cd '" + dir + "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout k.pem -subj /CN=cloud "
                                        "-days 2 -outform DER -out c.der 2>/dev/null && openssl base64 -A -in c.der "
                                        "> c.b64 && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.pem "
                                        "-subj /CN=ca -days 2 -outform DER -out ca.der 2>/dev/null && "
                                        "openssl base64 -A -in ca.der > ca.b64")
                            .c_str()),
            0);
  auto b64 = [&](const char* name) {
    std::ifstream in(dir + "/" + name);
    std::string s;
    std::getline(in, s);
    return s;
  };
  {
    std::ofstream ini(dir + "/cloud.ini");
    // One tolvoToken section describes one cloud slot. TOKEN_NAME becomes the label of its token,
    // by which the tests find the slot through slotLabelled.
    ini << "[KarvenCloud]\nURL = \"https://no-path\"\nCA_CRT = \"" << b64("ca.b64") << "\"\n[[tolvoToken]]\n"
        << "DEV_ID = \"dev-handles\"\nCRT = \"" << b64("c.b64") << "\"\nTOKEN_NAME = \"" << token << "\"\n";
  }
  // The simulated readers stay enabled, so card slots and the cloud slot exist side by side in one
  // initialisation.
  home.writeConfig("CloudIniName = " + dir + "/cloud.ini\n", true);
}

TEST(ModuleHandles, CardAndCloudObjectsKeepApartAndFinalizeForgetsThem)
{
  SUITE_NEED_PROGRAM("openssl", "openssl");
  ModuleHome home;
  ASSERT_NO_FATAL_FAILURE(writeCloudConfig(home, "CloudHandles"));
  EXPECT_EQ(runInChild(home, {},
                       [](CK_FUNCTION_LIST* f, FakePcsc* fake) {
                         int bad = 0;
                         fake->setCard(0, 1, 0);
                         CHILD_EXPECT_RV(bad, f->C_Initialize(nullptr), CKR_OK);
                         // The slots are found by label, so the test does not depend on where the
                         // cloud slot comes in the list.
                         const CK_SLOT_ID cloud = slotLabelled(f, "CloudHandles");
                         const CK_SLOT_ID card = slotLabelled(f, "KARVEN");
                         CHILD_EXPECT(bad, cloud != ~0UL && card != ~0UL);
                         CK_SESSION_HANDLE cs = 0, ks = 0;
                         CHILD_EXPECT_RV(bad, f->C_OpenSession(card, CKF_SERIAL_SESSION, nullptr, nullptr, &ks),
                                         CKR_OK);
                         CHILD_EXPECT_RV(bad, f->C_OpenSession(cloud, CKF_SERIAL_SESSION, nullptr, nullptr, &cs),
                                         CKR_OK);
                         const CK_OBJECT_HANDLE cardObject = createSessionData(f, ks);
                         const std::vector<CK_OBJECT_HANDLE> cloudObjects = allObjects(f, cs);
                         CHILD_EXPECT(bad, cardObject != 0);
                         // Guards the loops over the cloud objects below: with an empty list they
                         // would check nothing and pass.
                         CHILD_EXPECT(bad, !cloudObjects.empty());
                         std::set<CK_OBJECT_HANDLE> seen(cloudObjects.begin(), cloudObjects.end());
                         // A set drops duplicates, so equal sizes mean that no handle was listed
                         // twice.
                         CHILD_EXPECT(bad, seen.size() == cloudObjects.size());
                         CHILD_EXPECT(bad, seen.count(cardObject) == 0);
                         // The card session's own search does not list the cloud's objects.
                         for (CK_OBJECT_HANDLE h : allObjects(f, ks)) CHILD_EXPECT(bad, seen.count(h) == 0);
                         CK_OBJECT_CLASS cls;
                         CK_ATTRIBUTE a{CKA_CLASS, &cls, sizeof cls};
                         CK_ULONG size = 0;
                         // The handle is valid, but belongs to the slot of the other session. The
                         // answer must be the one for an unknown object, not the attributes of the
                         // card's object.
                         CHILD_EXPECT_RV(bad, f->C_GetAttributeValue(cs, cardObject, &a, 1), CKR_OBJECT_HANDLE_INVALID);
                         CHILD_EXPECT_RV(bad, f->C_GetObjectSize(cs, cardObject, &size), CKR_OBJECT_HANDLE_INVALID);
                         for (CK_OBJECT_HANDLE h : cloudObjects) {
                           // Shows first that the handle works in its own session. The refusals
                           // that follow are then due to the session used and not to a bad handle.
                           // The attempt to destroy comes last, so an object lost to it could not
                           // disturb the checks before it.
                           CHILD_EXPECT_RV(bad, f->C_GetAttributeValue(cs, h, &a, 1), CKR_OK);
                           CHILD_EXPECT_RV(bad, f->C_GetAttributeValue(ks, h, &a, 1), CKR_OBJECT_HANDLE_INVALID);
                           CHILD_EXPECT_RV(bad, f->C_GetObjectSize(ks, h, &size), CKR_OBJECT_HANDLE_INVALID);
                           CHILD_EXPECT_RV(bad, f->C_DestroyObject(ks, h), CKR_OBJECT_HANDLE_INVALID);
                         }
                         // A login without signing rights needs no service.
                         CHILD_EXPECT_RV(bad, f->C_Login(cs, CKU_USER, nullptr, 0), CKR_OK);
                         CK_SESSION_INFO info;
                         CHILD_EXPECT_RV(bad, f->C_GetSessionInfo(cs, &info), CKR_OK);
                         // The session was opened without the read/write flag, so a login moves it
                         // to the read-only user state.
                         CHILD_EXPECT(bad, info.state == CKS_RO_USER_FUNCTIONS);

                         // Nothing is closed or logged out beforehand: the sessions, the login and
                         // the session object are all still there, and C_Finalize has to discard
                         // them.
                         CHILD_EXPECT_RV(bad, f->C_Finalize(nullptr), CKR_OK);
                         CHILD_EXPECT_RV(bad, f->C_Initialize(nullptr), CKR_OK);
                         // The cloud slot must come back under the same identifier. The test goes
                         // on to use both slot identifiers from before.
                         CHILD_EXPECT(bad, slotLabelled(f, "CloudHandles") == cloud);
                         CK_SESSION_HANDLE ks2 = 0, cs2 = 0;
                         CHILD_EXPECT_RV(bad, f->C_OpenSession(card, CKF_SERIAL_SESSION, nullptr, nullptr, &ks2),
                                         CKR_OK);
                         CHILD_EXPECT_RV(bad, f->C_OpenSession(cloud, CKF_SERIAL_SESSION, nullptr, nullptr, &cs2),
                                         CKR_OK);
                         for (CK_SESSION_HANDLE old : {ks, cs}) {
                           // New handles must differ from the old ones. If the numbering started
                           // again, a handle kept from before C_Finalize would silently name a new
                           // session.
                           CHILD_EXPECT(bad, old != ks2 && old != cs2);
                           CHILD_EXPECT_RV(bad, f->C_GetSessionInfo(old, &info), CKR_SESSION_HANDLE_INVALID);
                         }
                         CHILD_EXPECT_RV(bad, f->C_GetSessionInfo(cs2, &info), CKR_OK);
                         // The new session starts in the public state, so the earlier login did
                         // not survive C_Finalize.
                         CHILD_EXPECT(bad, info.state == CKS_RO_PUBLIC_SESSION);
                         const CK_OBJECT_HANDLE again = createSessionData(f, ks2);
                         const std::vector<CK_OBJECT_HANDLE> cloudAgain = allObjects(f, cs2);
                         // The object made anew needs a handle of its own, equal neither to the
                         // old card object nor to one of the old cloud objects.
                         CHILD_EXPECT(bad, again != 0 && again != cardObject && seen.count(again) == 0);
                         CHILD_EXPECT_RV(bad, f->C_GetAttributeValue(ks2, cardObject, &a, 1), CKR_OBJECT_HANDLE_INVALID);
                         for (CK_OBJECT_HANDLE h : cloudObjects) {
                           // The search of the new session may not bring back an old number, and
                           // using such a number directly must fail as well.
                           CHILD_EXPECT(bad, std::find(cloudAgain.begin(), cloudAgain.end(), h) == cloudAgain.end());
                           CHILD_EXPECT_RV(bad, f->C_GetAttributeValue(cs2, h, &a, 1), CKR_OBJECT_HANDLE_INVALID);
                         }
                         CHILD_EXPECT_RV(bad, f->C_Finalize(nullptr), CKR_OK);
                         return bad;
                       }),
            0);
}

// A C_Initialize refused because the library is initialised changes
// nothing: one C_Finalize after it ends the library with its logins, and the
// next C_Initialize starts afresh. Both refused forms (without arguments and
// with OS locking) are tried before the login.
TEST(ModuleLifecycle, RefusedInitializeChangesNothing)
{
  SUITE_NEED_PROGRAM("openssl", "openssl");
  ModuleHome home;
  ASSERT_NO_FATAL_FAILURE(writeCloudConfig(home, "CloudOnce"));
  EXPECT_EQ(runInChild(home, {},
                       [](CK_FUNCTION_LIST* f, FakePcsc*) {
                         int bad = 0;
                         CHILD_EXPECT_RV(bad, f->C_Initialize(nullptr), CKR_OK);
                         CK_C_INITIALIZE_ARGS os{};
                         os.flags = CKF_OS_LOCKING_OK;
                         CHILD_EXPECT_RV(bad, f->C_Initialize(nullptr), CKR_CRYPTOKI_ALREADY_INITIALIZED);
                         CHILD_EXPECT_RV(bad, f->C_Initialize(&os), CKR_CRYPTOKI_ALREADY_INITIALIZED);
                         // The token is looked up after the two refused calls, so the lookup also
                         // shows that they left the library usable.
                         const CK_SLOT_ID cloud = slotLabelled(f, "CloudOnce");
                         CHILD_EXPECT(bad, cloud != ~0UL);
                         CK_SESSION_HANDLE s = 0;
                         CHILD_EXPECT_RV(bad, f->C_OpenSession(cloud, CKF_SERIAL_SESSION, nullptr, nullptr, &s), CKR_OK);
                         CHILD_EXPECT_RV(bad, f->C_Login(s, CKU_USER, nullptr, 0), CKR_OK);
                         CK_SESSION_INFO info;
                         CHILD_EXPECT_RV(bad, f->C_GetSessionInfo(s, &info), CKR_OK);
                         CHILD_EXPECT(bad, info.state == CKS_RO_USER_FUNCTIONS);

                         // Three calls of C_Initialize were made, of which one was accepted. One
                         // C_Finalize must therefore be enough; the calls below would still work
                         // if the refused ones had been counted.
                         CHILD_EXPECT_RV(bad, f->C_Finalize(nullptr), CKR_OK);
                         CK_INFO libraryInfo;
                         CHILD_EXPECT_RV(bad, f->C_GetInfo(&libraryInfo), CKR_CRYPTOKI_NOT_INITIALIZED);
                         CK_ULONG n = 0;
                         CHILD_EXPECT_RV(bad, f->C_GetSlotList(CK_FALSE, nullptr, &n), CKR_CRYPTOKI_NOT_INITIALIZED);
                         CHILD_EXPECT_RV(bad, f->C_Finalize(nullptr), CKR_CRYPTOKI_NOT_INITIALIZED);

                         CHILD_EXPECT_RV(bad, f->C_Initialize(nullptr), CKR_OK);
                         CHILD_EXPECT(bad, slotLabelled(f, "CloudOnce") == cloud);
                         CHILD_EXPECT_RV(bad, f->C_GetSessionInfo(s, &info), CKR_SESSION_HANDLE_INVALID);
                         CK_SESSION_HANDLE again = 0;
                         CHILD_EXPECT_RV(bad, f->C_OpenSession(cloud, CKF_SERIAL_SESSION, nullptr, nullptr, &again),
                                         CKR_OK);
                         CHILD_EXPECT_RV(bad, f->C_GetSessionInfo(again, &info), CKR_OK);
                         // The public state shows that the login made before C_Finalize is gone.
                         CHILD_EXPECT(bad, info.state == CKS_RO_PUBLIC_SESSION);
                         CHILD_EXPECT_RV(bad, f->C_Finalize(nullptr), CKR_OK);
                         CHILD_EXPECT_RV(bad, f->C_GetInfo(&libraryInfo), CKR_CRYPTOKI_NOT_INITIALIZED);
                         return bad;
                       }),
            0);
  // The log covers both initialisations. It has to mention the refused calls, and must not contain
  // the message about a C_Finalize that left the library running.
  const std::string log = home.readLog();
  EXPECT_NE(log.find("Cryptoki was already initialized"), std::string::npos) << log;
  EXPECT_EQ(log.find("not really finalized"), std::string::npos) << log;
}

// ---- configuration and environment in the log ----------------------------------------------------

TEST(ModuleConfiguration, EnvironmentOverridesSeenInTheLog)
{
  ModuleHome home;
  // The file sets a valid value and the environment an invalid one for the same option. The
  // environment is to be ignored here, so the log must show both the rejected word and "full" from
  // the file.
  home.writeConfig("Hotplug = full\n", true);
  EXPECT_EQ(runInChild(home,
                       {{"KARVEN_PKCS11_HOTPLUG", "sideways"},
                        {"KARVEN_PKCS11_PKCS15_FLAGS", "0x3000"},
                        {"KARVEN_PKCS11_INIT_PROFILE", "qualified"}},
                       [](CK_FUNCTION_LIST* f, FakePcsc*) {
                         int bad = 0;
                         CHILD_EXPECT_RV(bad, f->C_Initialize(nullptr), CKR_OK);
                         CHILD_EXPECT_RV(bad, f->C_Finalize(nullptr), CKR_OK);
                         return bad;
                       }),
            0);
  // The other two variables are valid and must appear as taken over. For the flags the log gives
  // the text as written and, in brackets, the number read from it.
  const std::string log = home.readLog();
  EXPECT_NE(log.find("env(KARVEN_PKCS11_HOTPLUG)=sideways, ignored invalid"), std::string::npos) << log;
  EXPECT_NE(log.find("Hotplug: full"), std::string::npos) << log;
  EXPECT_NE(log.find("env(KARVEN_PKCS11_PKCS15_FLAGS)=0x3000 (0x3000)"), std::string::npos);
  EXPECT_NE(log.find("InitProfile: 'qualified'"), std::string::npos);
  EXPECT_NE(log.find("Reading options from  user config file: ~/.KARVEN/pkcs11.conf"), std::string::npos);
  EXPECT_NE(log.find("----- MARKER -----"), std::string::npos);
}

// The configuration file switches logging on in every row, so a missing log entry can be put down
// to the environment variable.
TEST(ModuleConfiguration, LoggingSwitchedOffByTheEnvironment)
{
  struct Row {
    const char* value;
    bool logged;
  } rows[] = {{"no", false}, {"OFF", false}, {"", true}, {"1", true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value);
    ModuleHome home;
    home.writeConfig("", true);
    EXPECT_EQ(runInChild(home, {{"KARVEN_PKCS11_ENABLE_LOGGING", r.value}},
                         [](CK_FUNCTION_LIST* f, FakePcsc*) {
                           CK_INFO info;
                           if (f->C_Initialize(nullptr) != CKR_OK) return 1;
                           const CK_RV rv = f->C_GetInfo(&info);
                           // C_Finalize stands first in the condition, so it is called even when
                           // C_GetInfo failed.
                           return f->C_Finalize(nullptr) == CKR_OK && rv == CKR_OK ? 0 : 1;
                         }),
              0);
    // The entry for C_GetInfo tells whether calls are logged. A log file that does not exist reads
    // as empty text and so counts as not logged.
    EXPECT_EQ(home.readLog().find("C_GetInfo()") != std::string::npos, r.logged);
  }
}

TEST(ModuleConfiguration, DelayedAndVerboseInitialisation)
{
  ModuleHome home;
  home.writeConfig("", true);
  // Lies in the temporary home and is therefore removed with it. The child sends its standard
  // error there; the content is not checked.
  const std::string err = home.root + "/stderr.txt";
  EXPECT_EQ(runInChild(home, {{"KARVEN_PKCS11_DELAYED_INIT", "1"}, {"KARVEN_PKCS11_VERBOSE_INIT", "yes"}},
                       [err](CK_FUNCTION_LIST* f, FakePcsc*) {
                         // The first C_GetFunctionList (in the harness) ran the delayed initialisation.
                         if (!std::freopen(err.c_str(), "w", stderr)) return 1;
                         CK_INFO info;
                         if (f->C_Initialize(nullptr) != CKR_OK) return 1;
                         const CK_RV rv = f->C_GetInfo(&info);
                         return f->C_Finalize(nullptr) == CKR_OK && rv == CKR_OK ? 0 : 1;
                       }),
            0);
  // The log has to name the program that loaded the module, which the first check looks for; the
  // second makes sure that the entry stops at the path.
  const std::string log = home.readLog();
  EXPECT_NE(log.find("Loading app: '"), std::string::npos);
  // The program's path only: its arguments could hold PINs.
  EXPECT_EQ(log.find("--gtest"), std::string::npos) << log;
}

}  // namespace
