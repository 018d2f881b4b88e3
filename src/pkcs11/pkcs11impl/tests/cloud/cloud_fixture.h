// Shared material of the cloud-manager tests: certificates made by openssl
// (RSA, EC, a CA and one with a DSA key), configuration files written from
// them, and a manager with its slots numbered.
#ifndef PKCS11IMPL_TESTS_CLOUD_FIXTURE_H
#define PKCS11IMPL_TESTS_CLOUD_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/pkcs11/pkcs11impl/cloud/cloudmgr.h"
#include "suite_cli.h"

namespace cloudtest {

// One set of certificates for the whole test program.
struct Certs {
  suitetest::ScratchDir dir;
  std::string rsaB64, ecPem, caB64, dsaB64;
  std::vector<unsigned char> rsaDer, ecDer, caDer;

  // The set is built on the first call, so the openssl script runs once per process. The object is
  // never deleted, so references to it stay valid until the process ends.
  static const Certs& get()
  {
    static Certs* c = new Certs();
    return *c;
  }

private:
  Certs()
  {
    // `-nodes` leaves the keys unencrypted, so openssl asks for no passphrase. The `&&` chain
    // stops at the first command that fails, and the files of later steps are then not made.
    const char* script =
      "openssl req -x509 -newkey rsa:2048 -nodes -keyout rsa.key -subj /CN=rsa-user -days 30 -outform DER "
      "-addext subjectKeyIdentifier=hash -out rsa.der && "
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ec.key -subj /CN=ec-user "
      "-days 30 -out ec.pem && openssl x509 -in ec.pem -outform DER -out ec.der && "
      "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -subj /CN=cloud-ca -days 30 -outform DER "
      "-out ca.der && "
      "openssl dsaparam -out dsa.prm 1024 2>/dev/null && "
      "openssl req -x509 -newkey dsa:dsa.prm -nodes -keyout dsa.key -subj /CN=dsa -days 30 -outform DER "
      "-out dsa.der";
    std::string out;
    // A fatal gtest assertion cannot be used in a constructor, so the failure is recorded with
    // openssl's output and the reads below still run.
    if (!suitetest::run(dir, script, out)) ADD_FAILURE() << out;
    rsaDer = suitetest::readFile<std::vector<unsigned char>>(dir.file("rsa.der"));
    ecDer = suitetest::readFile<std::vector<unsigned char>>(dir.file("ec.der"));
    caDer = suitetest::readFile<std::vector<unsigned char>>(dir.file("ca.der"));
    rsaB64 = b64(dir.file("rsa.der"));
    caB64 = b64(dir.file("ca.der"));
    dsaB64 = b64(dir.file("dsa.der"));
    // The PEM text with its line breaks as TOML escapes.
    for (char c : suitetest::readFile<std::string>(dir.file("ec.pem"))) {
      // A basic TOML string may not span lines, so each line break becomes the two characters
      // backslash and n.
      if (c == '\n')
        ecPem += "\\n";
      else
        ecPem += c;
    }
  }
  // `-A` puts the base64 on one line, as a quoted TOML value needs. The path stands in single
  // quotes and must not contain one.
  static std::string b64(const std::string& path)
  {
    std::string s = suitetest::runCommand("openssl base64 -A -in '" + path + "'");
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }
};

// Values go in unescaped, which is why `ecPem` carries its own escapes. The double brackets append
// to an array of tables, so several results can be joined into one text.
inline std::string signToken(const std::string& devId, const std::string& crt, const std::string& name = "")
{
  std::string t = "[[tolvoToken]]\nDEV_ID = \"" + devId + "\"\nCRT = \"" + crt + "\"\n";
  if (!name.empty()) t += "TOKEN_NAME = \"" + name + "\"\n";
  return t;
}

inline std::string sealToken(const std::string& devId, const std::string& crt, const std::string& pwd,
                             const std::string& folder = "")
{
  std::string t = "[[vardoToken]]\nDEV_ID = \"" + devId + "\"\nCRT = \"" + crt + "\"\nPWD = \"" + pwd + "\"\n";
  if (!folder.empty()) t += "AUTH_TOKEN_FOLDER = \"" + folder + "\"\n";
  return t;
}

// An address the clients refuse: the manager then works without them.
inline std::string commonSection(const std::string& extra = "")
{
  // `extra` lands inside the `[KarvenCloud]` table, so plain keys must come before any new table
  // header in it, each ending with a line break.
  return "[KarvenCloud]\nURL = \"https://no-path\"\nCA_CRT = \"" + Certs::get().caB64 + "\"\n" + extra;
}

// A manager over a configuration file of its own, numbered after `cards`
// card slots.
struct Manager {
  suitetest::ScratchDir dir;
  // Initialised from `dir`, which therefore has to be declared first.
  std::string path = dir.file("novariCloud.ini");
  novaricloud::CPkcs11ColudManager mgr;

  // With the default of 2 card slots, 0 and 1 are the cards' and the first cloud token is slot 2.
  explicit Manager(const std::string& text, CK_SLOT_ID cards = 2) { load(text, cards); }
  ~Manager() { mgr.releaseServices(); }
  void load(const std::string& text, CK_SLOT_ID cards = 2)
  {
    suitetest::writeFile(path, text);
    relist(cards);
  }
  // What the module front does on C_GetSlotList.
  bool relist(CK_SLOT_ID cards = 2)
  {
    mgr.reload(path);
    // A file that did not load leaves the slots unnumbered.
    if (!mgr.isLoaded()) return false;
    mgr.setSlotNumbers(cards);
    return true;
  }
  CK_SESSION_HANDLE open(CK_SLOT_ID slot, bool rw = false, CK_STATE* stateOut = nullptr)
  {
    // Shared by all managers, so no handle repeats within the process; the first one is 101.
    static CK_SESSION_HANDLE next = 100;
    const CK_SESSION_HANDLE h = ++next;
    const CK_FLAGS flags = CKF_SERIAL_SESSION | (rw ? CKF_RW_SESSION : 0);
    CK_STATE state = rw ? CKS_RW_PUBLIC_SESSION : CKS_RO_PUBLIC_SESSION;
    mgr.addSession(h, slot, state, flags, 0);
    if (stateOut) *stateOut = state;
    return h;
  }
  CK_STATE state(CK_SESSION_HANDLE h)
  {
    // Zeroed because a failed call would otherwise return an undefined state; zero reads as
    // CKS_RO_PUBLIC_SESSION.
    CK_SESSION_INFO info{};
    EXPECT_EQ(mgr.getSession(h, &info), CKR_OK);
    return info.state;
  }
  std::vector<CK_OBJECT_HANDLE> find(CK_SESSION_HANDLE h, std::vector<CK_ATTRIBUTE> templ = {})
  {
    std::vector<CK_OBJECT_HANDLE> found;
    EXPECT_EQ(mgr.findObjectsInit(h, templ.data(), templ.size(), found), CKR_OK);
    return found;
  }
  CK_RV login(CK_SESSION_HANDLE h, const std::string& pin, CK_USER_TYPE user = CKU_USER)
  {
    return mgr.login(h, user, reinterpret_cast<CK_UTF8CHAR*>(const_cast<char*>(pin.data())), pin.size());
  }
};

inline std::vector<unsigned char> readAttr(novaricloud::CPkcs11ColudManager& mgr, CK_SESSION_HANDLE h,
                                           CK_OBJECT_HANDLE o, CK_ATTRIBUTE_TYPE type, CK_RV* rvOut = nullptr)
{
  // The null buffer makes the first call a length query; the second call fills a buffer of that
  // length.
  CK_ATTRIBUTE a{type, nullptr, 0};
  CK_RV rv = mgr.getAttributeValue_unlocked(h, o, &a, 1);
  std::vector<unsigned char> v;
  // CK_UNAVAILABLE_INFORMATION is the largest CK_ULONG, no size to allocate. The result then stays
  // empty, as it does for a zero length or a failed query; `rvOut` tells the failure apart.
  if (rv == CKR_OK && a.ulValueLen != CK_UNAVAILABLE_INFORMATION) {
    v.resize(a.ulValueLen);
    a.pValue = v.data();
    rv = mgr.getAttributeValue_unlocked(h, o, &a, 1);
  }
  if (rvOut) *rvOut = rv;
  return v;
}

}  // namespace cloudtest

#endif
