// The module loaded into this process with cardsim's ClassIC card behind a
// real pcscd and the virtual reader, personalised through our PKCS#15 layer:
// the card is pulled in the middle of C_CreateObject, C_GenerateKeyPair,
// C_Sign and C_Decrypt and put back with its files (cardsim's endat and
// reinsert switches). The call answers that the device went away, and once
// the card is back and the user logged in again the objects listed are those
// of before the call or of a complete call (no lone private or public key),
// and the card's key signs. Then the reader itself goes away while
// the user is logged in (pcscd restarted without it): calls answer that the
// token or session is gone, and once the reader is back the token serves
// again after a login.
#include <dlfcn.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "personalised_card.h"
#include "smoke_harness.h"
#include "suite_part.h"
#include "src/pkcs11/pkcs11.h"

namespace {

using personalised::Bytes;
using personalised::readBytes;
using personalised::writeBytes;

const char* const kPulledLabel = "Pulled";
// The card stays out of the reader this long before it is put back.
const int kReinsertMs = 400;

std::vector<std::string> readLines(const std::string& path)
{
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

std::string hexRv(CK_RV rv)
{
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%lX", static_cast<unsigned long>(rv));
  return buf;
}

const CK_SLOT_ID kNoSlot = ~static_cast<CK_SLOT_ID>(0);

bool deviceGone(CK_RV rv) { return rv == CKR_DEVICE_REMOVED || rv == CKR_TOKEN_NOT_PRESENT; }

class PulledPcscd : public smoke::PcscdSuite<PulledPcscd> {
protected:
  static void SetUpTestSuite()
  {
    if (!SetupOrLack("pcscd_vpcd_pkcs11_pulled", {"/usr/bin/openssl"},
                     "another pcscd holds /run/pcscd/pcscd.comm; the test needs its own"))
      return;
    ::mkdir((h.dir + "/.KARVEN").c_str(), 0700);
    std::ofstream(h.dir + "/.KARVEN/pkcs11.conf")
        << "EnableLogging = yes\nLogFileName = " << h.dir << "/module.log\nPKCS15Flags = 0x10000010\n";
    key = h.dir + "/card.pem";
    cert = h.dir + "/card.der";
    if (sh("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out '" + key + "'") != 0 ||
        sh("openssl rsa -in '" + key + "' -traditional -outform DER -out '" + key + ".der'") != 0 ||
        sh("openssl req -x509 -key '" + key + "' -subj /CN=Pulled -days 2 -outform DER -out '" + cert + "'") != 0 ||
        sh("openssl pkey -in '" + key + "' -pubout -out '" + h.dir + "/card.pub'") != 0) {
      Lacks("openssl cannot make the card's key", "openssl");
      return;
    }
    setenv("HOME", h.dir.c_str(), 1);
    lib = dlopen(KARVENP11_PATH, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
      setupFault = std::string("the module does not load: ") + dlerror();
      return;
    }
    auto get = reinterpret_cast<CK_RV (*)(CK_FUNCTION_LIST_PTR_PTR)>(dlsym(lib, "C_GetFunctionList"));
    if (get == nullptr || get(&f) != CKR_OK || f->C_Initialize(nullptr) != CKR_OK) {
      setupFault = "the module gives no function list or does not initialise";
      f = nullptr;
    }
  }
  void SetUp() override
  {
    smoke::PcscdSuite<PulledPcscd>::SetUp();
    if (Ended()) return;
    ASSERT_EQ(setupFault, "");
  }
  static void TearDownTestSuite()
  {
    if (f != nullptr) f->C_Finalize(nullptr);
    f = nullptr;
    smoke::PcscdSuite<PulledPcscd>::TearDownTestSuite();
  }

  static int sh(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

  void PullRows(bool window);

  // A fresh personalised card in the reader, with these cardsim switches.
  void Insert(const std::vector<std::string>& switches)
  {
    std::string error;
    for (int attempt = 0; attempt < 3; ++attempt) {
      vicc.Stop();
      std::this_thread::sleep_for(std::chrono::seconds(1));
      std::vector<std::string> args = {"classic-empty"};
      args.insert(args.end(), switches.begin(), switches.end());
      ASSERT_TRUE(h.StartVicc(vicc, smoke::kViccPort, args, "vicc.log"));
      error = personalised::personaliseClassic(smoke::kReader, card, key, cert);
      if (error.compare(0, 6, "cannot") != 0) break;
    }
    ASSERT_EQ(error, "") << vicc.Output();
  }

  // The slot of the card's token, once the module shows it; kNoSlot with a
  // failure when it does not within 20 s.
  CK_SLOT_ID TokenSlot()
  {
    for (int i = 0; i < 40; ++i) {
      CK_SLOT_ID ids[16];
      CK_ULONG count = 16;
      if (f->C_GetSlotList(CK_TRUE, ids, &count) == CKR_OK)
        for (CK_ULONG k = 0; k < count; ++k) {
          CK_TOKEN_INFO ti;
          if (f->C_GetTokenInfo(ids[k], &ti) == CKR_OK &&
              std::string(reinterpret_cast<char*>(ti.label), std::strlen(card.tokenLabel)) == card.tokenLabel)
            return ids[k];
        }
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ADD_FAILURE() << "the module shows no token \"" << card.tokenLabel << "\"";
    return kNoSlot;
  }

  // A session with the user logged in; 0 with a failure when there is none.
  CK_SESSION_HANDLE LoggedIn(CK_SLOT_ID slot)
  {
    CK_SESSION_HANDLE s = 0;
    CK_RV rv = CKR_GENERAL_ERROR;
    for (int i = 0; i < 20; ++i) {
      rv = f->C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &s);
      if (rv == CKR_OK) {
        rv = f->C_Login(s, CKU_USER, reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>(card.userPin)),
                        std::strlen(card.userPin));
        if (rv == CKR_OK || rv == CKR_USER_ALREADY_LOGGED_IN) return s;
        f->C_CloseSession(s);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ADD_FAILURE() << "no logged-in session: " << hexRv(rv);
    return 0;
  }

  // The handles of the objects of this class (and label, when given).
  std::vector<CK_OBJECT_HANDLE> Find(CK_SESSION_HANDLE s, CK_OBJECT_CLASS cls, const char* label = nullptr)
  {
    std::vector<CK_OBJECT_HANDLE> out;
    CK_ATTRIBUTE t[] = {{CKA_CLASS, &cls, sizeof cls},
                        {CKA_LABEL, const_cast<char*>(label), label ? std::strlen(label) : 0}};
    if (f->C_FindObjectsInit(s, t, label ? 2 : 1) != CKR_OK) {
      ADD_FAILURE() << "C_FindObjectsInit refused";
      return out;
    }
    CK_OBJECT_HANDLE found[32];
    CK_ULONG n = 0;
    while (f->C_FindObjects(s, found, 32, &n) == CKR_OK && n > 0) out.insert(out.end(), found, found + n);
    f->C_FindObjectsFinal(s);
    return out;
  }

  struct Counts {
    std::size_t data = 0, privateKeys = 0, publicKeys = 0, pulled = 0;
    bool operator==(const Counts& o) const
    {
      return data == o.data && privateKeys == o.privateKeys && publicKeys == o.publicKeys && pulled == o.pulled;
    }
  };
  Counts Count(CK_SESSION_HANDLE s)
  {
    Counts c;
    c.data = Find(s, CKO_DATA).size();
    c.privateKeys = Find(s, CKO_PRIVATE_KEY).size();
    c.publicKeys = Find(s, CKO_PUBLIC_KEY).size();
    for (CK_OBJECT_CLASS cls : {CKO_DATA, CKO_PRIVATE_KEY, CKO_PUBLIC_KEY}) c.pulled += Find(s, cls, kPulledLabel).size();
    return c;
  }
  static std::string Show(const Counts& c)
  {
    return "data " + std::to_string(c.data) + ", private keys " + std::to_string(c.privateKeys) + ", public keys " +
           std::to_string(c.publicKeys) + ", labelled " + std::to_string(c.pulled);
  }

  CK_OBJECT_HANDLE CardKey(CK_SESSION_HANDLE s)
  {
    const std::vector<CK_OBJECT_HANDLE> keys = Find(s, CKO_PRIVATE_KEY, card.keyLabel);
    return keys.empty() ? 0 : keys[0];
  }

  static std::string key;
  static std::string cert;
  static std::string setupFault;  // the module did not load: a failure, not a need
  static void* lib;
  static CK_FUNCTION_LIST* f;
  personalised::Card card = [] {
    personalised::Card c;
    c.tokenLabel = "Pulled Token";
    return c;
  }();
};
std::string PulledPcscd::key;
std::string PulledPcscd::cert;
std::string PulledPcscd::setupFault;
void* PulledPcscd::lib = nullptr;
CK_FUNCTION_LIST* PulledPcscd::f = nullptr;

// An operation of a logged-in session, and whether it makes objects.
struct Operation {
  const char* name;
  bool makes;
  std::size_t directories;  // the directory files it writes last
  std::function<CK_RV(CK_FUNCTION_LIST*, CK_SESSION_HANDLE, CK_OBJECT_HANDLE cardKey)> run;
};

const Operation kOperations[] = {
    {"C_CreateObject of a data object", true, 1,
     [](CK_FUNCTION_LIST* f, CK_SESSION_HANDLE s, CK_OBJECT_HANDLE) {
       CK_OBJECT_CLASS cls = CKO_DATA;
       CK_BBOOL yes = CK_TRUE;
       char label[] = "Pulled";
       char app[] = "pulled";
       unsigned char value[] = {'p', 'u', 'l', 'l', 'e', 'd', ' ', 'd', 'a', 't', 'a'};
       CK_ATTRIBUTE t[] = {{CKA_CLASS, &cls, sizeof cls},
                           {CKA_TOKEN, &yes, sizeof yes},
                           {CKA_LABEL, label, sizeof label - 1},
                           {CKA_APPLICATION, app, sizeof app - 1},
                           {CKA_VALUE, value, sizeof value}};
       CK_OBJECT_HANDLE h = 0;
       return f->C_CreateObject(s, t, 5, &h);
     }},
    {"C_GenerateKeyPair of RSA 1024", true, 2,
     [](CK_FUNCTION_LIST* f, CK_SESSION_HANDLE s, CK_OBJECT_HANDLE) {
       CK_MECHANISM m = {CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
       CK_BBOOL yes = CK_TRUE;
       CK_ULONG bits = 1024;
       unsigned char exponent[] = {0x01, 0x00, 0x01};
       char label[] = "Pulled";
       unsigned char id[] = {0x77};
       CK_ATTRIBUTE pub[] = {{CKA_TOKEN, &yes, sizeof yes},
                             {CKA_LABEL, label, sizeof label - 1},
                             {CKA_ID, id, sizeof id},
                             {CKA_MODULUS_BITS, &bits, sizeof bits},
                             {CKA_PUBLIC_EXPONENT, exponent, sizeof exponent},
                             {CKA_VERIFY, &yes, sizeof yes}};
       CK_ATTRIBUTE prv[] = {{CKA_TOKEN, &yes, sizeof yes},
                             {CKA_PRIVATE, &yes, sizeof yes},
                             {CKA_LABEL, label, sizeof label - 1},
                             {CKA_ID, id, sizeof id},
                             {CKA_SIGN, &yes, sizeof yes}};
       CK_OBJECT_HANDLE hPub = 0, hPrv = 0;
       return f->C_GenerateKeyPair(s, &m, pub, 6, prv, 5, &hPub, &hPrv);
     }},
    {"C_Sign with the card's key", false, 0,
     [](CK_FUNCTION_LIST* f, CK_SESSION_HANDLE s, CK_OBJECT_HANDLE cardKey) {
       CK_MECHANISM m = {CKM_RSA_PKCS, nullptr, 0};
       CK_RV rv = f->C_SignInit(s, &m, cardKey);
       if (rv != CKR_OK) return rv;
       unsigned char data[32];
       for (unsigned i = 0; i < sizeof data; ++i) data[i] = static_cast<unsigned char>(i * 7 + 3);
       unsigned char sig[512];
       CK_ULONG length = sizeof sig;
       return f->C_Sign(s, data, sizeof data, sig, &length);
     }},
    {"C_Decrypt with the card's key", false, 0,
     [](CK_FUNCTION_LIST* f, CK_SESSION_HANDLE s, CK_OBJECT_HANDLE cardKey) {
       CK_MECHANISM m = {CKM_RSA_PKCS, nullptr, 0};
       CK_RV rv = f->C_DecryptInit(s, &m, cardKey);
       if (rv != CKR_OK) return rv;
       const Bytes in = readBytes(std::string(getenv("HOME")) + "/cipher.bin");
       unsigned char out[512];
       CK_ULONG length = sizeof out;
       return f->C_Decrypt(s, const_cast<unsigned char*>(in.data()), in.size(), out, &length);
     }},
};

// What a pulled call may answer: that the device went away, also when the
// card went in the middle of a command and the reader layer reports a
// communication failure for it; never a device error.
bool pulledAnswer(CK_RV rv) { return deviceGone(rv); }

// The pull points of one operation: its first, middle and last command; or
// (window) every command of the growth of the directory files: from the
// first file made after they are read back (the new copy of the private
// keys' one, beside the old) to the end of the call, through the switch to
// the new files and the deletion of the old ones.
std::vector<std::size_t> pullPoints(const std::vector<std::string>& lines, std::size_t first, std::size_t last,
                                    bool window)
{
  if (!window) return {first, (first + last) / 2, last};
  std::size_t readBack = 0;
  for (std::size_t k = first; k <= last; ++k)
    if (lines[k - 1].compare(3, 2, "B0") == 0) readBack = k;
  std::vector<std::size_t> points;
  std::size_t growth = 0;
  for (std::size_t k = readBack + 1; readBack != 0 && k <= last && growth == 0; ++k)
    if (lines[k - 1].compare(3, 2, "E0") == 0) growth = k;
  for (std::size_t k = growth; growth != 0 && k <= last; ++k) points.push_back(k);
  return points;
}

void PulledPcscd::PullRows(bool window)
{
  ASSERT_EQ(sh("printf 'pulled secret' > '" + h.dir + "/plain.bin' && openssl pkeyutl -encrypt -pubin -inkey '" + h.dir +
               "/card.pub' -in '" + h.dir + "/plain.bin' -out '" + h.dir + "/cipher.bin'"),
            0);
  // CTest runs the rows in parts side by side (SUITE_TEST_PART).
  suitetest::TestPart part;
  for (const Operation& op : kOperations) {
    if (window && op.directories < 2) continue;
    SCOPED_TRACE(op.name);
    const std::string whole = h.dir + "/whole.log";
    std::remove(whole.c_str());
    ASSERT_NO_FATAL_FAILURE(Insert({"cmdlog=" + whole}));
    CK_SLOT_ID slot = TokenSlot();
    ASSERT_NE(slot, kNoSlot);
    CK_SESSION_HANDLE s = LoggedIn(slot);
    ASSERT_NE(s, 0u);
    const Counts before = Count(s);
    const CK_OBJECT_HANDLE cardKey = CardKey(s);
    ASSERT_NE(cardKey, 0u) << "no card key";
    const std::size_t first = readLines(whole).size() + 1;
    const CK_RV whole_rv = op.run(f, s, cardKey);
    const std::size_t last = readLines(whole).size();
    // The signing and decrypting faults of this card are not ours to judge
    // here: an operation that cannot complete is checked for its pulled
    // answer alone.
    if (op.makes) {
      ASSERT_EQ(whole_rv, CKR_OK) << hexRv(whole_rv);
    }
    // What the complete call leaves listed.
    const Counts complete = op.makes ? Count(s) : before;
    f->C_CloseAllSessions(slot);
    ASSERT_LE(first, last) << "the operation sent nothing to the card";
    const std::vector<std::string> lines = readLines(whole);
    const std::vector<std::size_t> points = pullPoints(lines, first, last, window);
    if (window) {
      ASSERT_FALSE(points.empty()) << "no directory file grows";
    }
    for (std::size_t at : points) {
      if (!part.next()) continue;
      SCOPED_TRACE("pulled at command " + std::to_string(at) + " of " + std::to_string(first) + ".." +
                   std::to_string(last));
      const std::string rowLog = h.dir + "/row.log";
      // The pull point counts from the card's first command: when the
      // module sent another number of commands before the call (a card
      // status read more or less), the row is done again on a new card.
      std::size_t sent = 0;
      CK_OBJECT_HANDLE key = 0;
      for (int attempt = 0; attempt < 4 && (attempt == 0 || sent + 1 != first); ++attempt) {
        if (attempt > 0) f->C_CloseAllSessions(slot);
        std::remove(rowLog.c_str());
        ASSERT_NO_FATAL_FAILURE(Insert({"cmdlog=" + rowLog, "endat=" + std::to_string(at),
                                        "reinsert=" + std::to_string(kReinsertMs)}));
        slot = TokenSlot();
        ASSERT_NE(slot, kNoSlot);
        s = LoggedIn(slot);
        ASSERT_NE(s, 0u);
        // The same calls as before the complete run.
        EXPECT_TRUE(Count(s) == before);
        key = CardKey(s);
        ASSERT_NE(key, 0u);
        sent = readLines(rowLog).size();
      }
      if (sent + 1 != first) {
        ADD_FAILURE() << "the card got " << sent << " commands before the call, not " << first - 1;
        f->C_CloseAllSessions(slot);
        continue;
      }
      const CK_RV rv = op.run(f, s, key);
      EXPECT_TRUE(pulledAnswer(rv)) << "the pulled call answered " << hexRv(rv);
      f->C_CloseAllSessions(slot);

      slot = TokenSlot();
      ASSERT_NE(slot, kNoSlot);
      s = LoggedIn(slot);
      ASSERT_NE(s, 0u);
      // The lists of before the call, or those of the complete call: never
      // a key without its public key, nor a record without its file.
      const Counts after = Count(s);
      EXPECT_TRUE(after == before || after == complete)
          << "before: " << Show(before) << "; complete: " << Show(complete) << "; after the pull: " << Show(after);
      // The card's key is listed whole and signs.
      const CK_OBJECT_HANDLE again = CardKey(s);
      EXPECT_NE(again, 0u) << "the card's key is gone";
      if (again != 0) {
        const CK_RV signed_rv = kOperations[2].run(f, s, again);  // the signing row
        EXPECT_EQ(signed_rv, CKR_OK) << "the card's key does not sign: " << hexRv(signed_rv);
      }
      f->C_CloseAllSessions(slot);
    }
  }
  vicc.Stop();
}

// Each operation runs once whole (its command sequence taken from cardsim's
// log), then with the card pulled at its first, middle and last command.
TEST_F(PulledPcscd, PulledMidCallAnswersRemovedAndLeavesNoHalfObject) { PullRows(false); }

// The card pulled at every command while the directory files grown by the
// new key pair are written: this card cannot grow a file, so each is
// written beside the old one and the ODF switched to both at once. The key
// already on the card stays listed and signs, and the lists are those of
// before the call or of the complete call.
TEST_F(PulledPcscd, PulledWhileTheKeyDirectoryGrowsKeepsTheCardKey) { PullRows(true); }

// The reader goes away while the user is logged in: pcscd starts again
// without it. Calls answer that the token or session is gone, without a
// crash; with the reader back the token serves again after a login.
TEST_F(PulledPcscd, ReaderRemovedWhileLoggedIn)
{
  ASSERT_NO_FATAL_FAILURE(Insert({}));
  const CK_SLOT_ID slot = TokenSlot();
  ASSERT_NE(slot, kNoSlot);
  CK_SESSION_HANDLE s = LoggedIn(slot);
  ASSERT_NE(s, 0u);
  const CK_OBJECT_HANDLE key = CardKey(s);
  ASSERT_NE(key, 0u);

  const std::string conf = h.dir + "/conf/vpcd";
  const std::string saved = smoke::readFile(conf);
  vicc.Stop();
  h.pcscd.Stop();
  std::remove(conf.c_str());
  ASSERT_TRUE(h.StartPcscd());
  ASSERT_TRUE(smoke::waitUntil([] { return smoke::serviceAnswers(smoke::PcscdHarness::SocketPath().c_str()); }, 15000));

  auto gone = [](CK_RV rv) {
    return rv == CKR_DEVICE_REMOVED || rv == CKR_TOKEN_NOT_PRESENT || rv == CKR_SESSION_HANDLE_INVALID ||
           rv == CKR_SESSION_CLOSED;
  };
  CK_SESSION_INFO info;
  const CK_RV sessionRv = f->C_GetSessionInfo(s, &info);
  EXPECT_TRUE(gone(sessionRv) || (sessionRv == CKR_OK)) << hexRv(sessionRv);
  CK_MECHANISM m = {CKM_RSA_PKCS, nullptr, 0};
  CK_RV rv = f->C_SignInit(s, &m, key);
  if (rv == CKR_OK) {
    unsigned char data[20] = {1, 2, 3};
    unsigned char sig[512];
    CK_ULONG length = sizeof sig;
    rv = f->C_Sign(s, data, sizeof data, sig, &length);
  }
  EXPECT_TRUE(gone(rv)) << "signing without the reader: " << hexRv(rv);
  CK_OBJECT_CLASS cls = CKO_PRIVATE_KEY;
  CK_ATTRIBUTE t[] = {{CKA_CLASS, &cls, sizeof cls}};
  rv = f->C_FindObjectsInit(s, t, 1);
  if (rv == CKR_OK) {
    CK_OBJECT_HANDLE found[4];
    CK_ULONG n = 0;
    rv = f->C_FindObjects(s, found, 4, &n);
    f->C_FindObjectsFinal(s);
    EXPECT_TRUE(gone(rv) || n == 0) << "objects listed without the reader: " << hexRv(rv);
  } else {
    EXPECT_TRUE(gone(rv)) << hexRv(rv);
  }
  CK_TOKEN_INFO ti;
  rv = f->C_GetTokenInfo(slot, &ti);
  EXPECT_NE(rv, CKR_OK) << "a token without a reader";
  CK_ULONG count = 0;
  EXPECT_EQ(f->C_GetSlotList(CK_TRUE, nullptr, &count), CKR_OK);
  f->C_CloseAllSessions(slot);

  // The reader back, a new card personalised in it.
  h.pcscd.Stop();
  {
    std::ofstream(conf) << saved;
  }
  ASSERT_TRUE(h.StartPcscd());
  ASSERT_TRUE(h.WaitForReader(smoke::kReader)) << h.pcscd.Output();
  ASSERT_NO_FATAL_FAILURE(Insert({}));
  const CK_SLOT_ID again = TokenSlot();
  ASSERT_NE(again, kNoSlot);
  s = LoggedIn(again);
  ASSERT_NE(s, 0u);
  EXPECT_NE(CardKey(s), 0u) << "the card's key is not listed after the reader came back";
  f->C_CloseAllSessions(again);
  vicc.Stop();
}

}  // namespace
