// Time-stamping authorities under a test root that differ only in the
// extendedKeyUsage of their certificates, and tokens from each: `openssl ts
// -reply` issues the token with the one authority it accepts, and `openssl
// cms -sign` signs the same TSTInfo again with the authority a test names
// (the command-line authority refuses to sign with a certificate of the
// wrong purpose). `openssl ts -verify` judges each token as an oracle.
#ifndef TSA_USAGE_SUPPORT_H
#define TSA_USAGE_SUPPORT_H

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "src/api/cades/signatureverifier.h"
#include "src/src/net/timestamptoken.h"
#include "src/src/tests/validation/certpath_support.h"

namespace tsausage {

using certpath_test::Cert;
using certpath_test::Key;

// One authority: its certificate's extendedKeyUsage (openssl syntax, empty:
// none), whether a verification takes its tokens, the words the report gives
// for a refusal, and whether the path check already refuses the certificate
// (a critical purpose it does not accept, where no profile accepts e-mail
// protection).
struct Authority {
  const char* name;
  const char* usage;
  bool accepted;
  const char* refusal;
  bool pathRefuses;
};

constexpr char kPathRefusal[] =
    "Nieobsługiwana wartość krytycznego rozszerzenia certyfikatu ExtendedKeyUsage: 1.3.6.1.5.5.7.3.4";

constexpr char kUsageMissing[] = "certyfikat serwera znacznika czasu nie zawiera rozszerzenia ExtendedKeyUsage";
constexpr char kUsageNotCritical[] =
    "rozszerzenie ExtendedKeyUsage certyfikatu serwera znacznika czasu nie jest krytyczne";
constexpr char kUsageNotSole[] =
    "rozszerzenie ExtendedKeyUsage certyfikatu serwera znacznika czasu nie wskazuje wyłącznie znakowania czasu";

constexpr Authority kAuthorities[] = {
    {"no-eku", "", false, kUsageMissing, false},
    {"eku-not-critical", "timeStamping", false, kUsageNotCritical, false},
    {"eku-second-purpose", "timeStamping,emailProtection", false, kUsageNotCritical, false},
    {"eku-critical-second-purpose", "critical,timeStamping,emailProtection", false, kUsageNotSole, true},
    {"eku-right", "critical,timeStamping", true, nullptr, false},
};

inline std::string hexOf(const std::string& s)
{
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

inline std::string readFile(const std::string& path)
{
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline bool shell(const std::string& command) { return std::system(command.c_str()) == 0; }

class Authorities {
public:
  // Every authority of kAuthorities under `root`, in a directory of its own.
  Authorities(const Cert& root, const Key& rootKey) : m_root(root)
  {
    using namespace certpath_test;
    appendPem(file("root.pem"), root);
    long serial = 40;
    for (const Authority& a : kAuthorities) {
      const Key key = ecKey();
      CertSpec s = plan(std::string("Stamp ") + a.name, serial++, false);
      s.notBeforeDays = -40;
      s.extra = {{NID_key_usage, "critical,digitalSignature"}};
      if (*a.usage != '\0')
        s.extra.push_back({NID_ext_key_usage, a.usage});
      appendPem(file(std::string(a.name) + ".pem"), makeCert(s, key, root, rootKey));
      writeKey(file(std::string(a.name) + ".key"), key);
    }
    std::ofstream(file("ts.cnf")) << "[ tsa ]\ndefault_tsa = t\n[ t ]\nserial = " << file("serial")
                                  << "\nsigner_digest = sha256\ndefault_policy = 1.3.6.1.4.1.32473.1.1\n"
                                     "digests = sha256\ness_cert_id_alg = sha256\n";
    std::ofstream(file("serial")) << "01\n";
  }

  std::string file(const std::string& name) const { return m_dir.path + "/" + name; }

  // The DER of a token over the SHA-256 `digest` signed by `authority`; empty
  // when openssl fails.
  std::string tokenDer(const std::string& authority, const std::string& digest) const
  {
    const std::string d = "'" + m_dir.path + "'";
    const std::string made = file(authority + ".tst");
    const std::string cmd = "cd " + d + " && openssl ts -query -sha256 -digest " + hexOf(digest) +
                            " -cert -no_nonce -out q.tsq && openssl ts -reply -config ts.cnf -queryfile q.tsq"
                            " -signer eku-right.pem -inkey eku-right.key -token_out -out good.tst"
                            " && openssl cms -verify -noverify -binary -inform DER -in good.tst -out tstinfo.der"
                            " && openssl cms -sign -binary -nodetach -nosmimecap -cades -md sha256"
                            " -econtent_type 1.2.840.113549.1.9.16.1.4 -signer " +
                            authority + ".pem -inkey " + authority + ".key -in tstinfo.der -outform DER -out '" +
                            made + "'";
    if (!shell("(" + cmd + ") > /dev/null 2>&1"))
      return std::string();
    return readFile(made);
  }

  // The token of tokenDer, read and recognised; null when any step fails.
  std::shared_ptr<TimeStampToken> token(const std::string& authority, const std::string& digest) const
  {
    const std::string der = tokenDer(authority, digest);
    if (der.empty())
      return nullptr;
    auto t = std::make_shared<TimeStampToken>();
    if (t->contentInfo.readFromVector(std::vector<char>(der.begin(), der.end()), 0) != static_cast<long>(der.size()))
      return nullptr;
    if (!SignatureVerifier::checkTimeStamp(&t->contentInfo, &t->tstInfo, &t->imprintAlgo))
      return nullptr;
    return t;
  }

  // Whether `openssl ts -verify` accepts the last token of `authority` over
  // `digest`, trusting the root.
  bool opensslAccepts(const std::string& authority, const std::string& digest) const
  {
    return shell("openssl ts -verify -token_in -in '" + file(authority + ".tst") + "' -digest " + hexOf(digest) +
                 " -CAfile '" + file("root.pem") + "' > /dev/null 2>&1");
  }

private:
  static void writeKey(const std::string& path, const Key& k)
  {
    FILE* f = std::fopen(path.c_str(), "w");
    PEM_write_PrivateKey(f, k.get(), nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
  }

  certpath_test::TempDir m_dir;
  Cert m_root;
};

}  // namespace tsausage

#endif
