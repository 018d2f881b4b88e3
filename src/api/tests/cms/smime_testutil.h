#pragma once
// Material of the message-engine tests: a CA with an RSA, an RSA-PSS and a
// P-256 user certificate made by the openssl command line, and a core context
// whose key manager holds one of the keys as a software key.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MemFile.h"
#include "signcert.h"
#include "src/api/core/mrvctx.h"
#include "src/api/cms/smimectx.h"
#include "suite_cli.h"

namespace smimetest {

using suitetest::Bytes;

class Material {
public:
  Material()
  {
    const std::vector<std::string> commands = {
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key -subj /CN=smime-ca "
        "-days 30 -out ca.crt",
        "printf 'keyUsage=digitalSignature,nonRepudiation,keyEncipherment\\n' > ext.cnf",
        "openssl req -new -newkey rsa:2048 -nodes -keyout rsa.key -subj /CN=rsa-user -out rsa.csr",
        "openssl x509 -req -in rsa.csr -CA ca.crt -CAkey ca.key -days 30 -extfile ext.cnf -out rsa.crt",
        "openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ec.key -subj /CN=ec-user "
        "-out ec.csr",
        "openssl x509 -req -in ec.csr -CA ca.crt -CAkey ca.key -days 30 -extfile ext.cnf -out ec.crt",
    };
    for (const std::string& c : commands) {
      std::string out;
      if (!suitetest::run(dir, c, out)) {
        failed = c + "\n" + out;
        return;
      }
    }
    for (const char* k : {"rsa", "ec"}) {
      std::string out;
      const std::string n(k);
      if (!suitetest::run(dir,
                          "openssl pkcs8 -topk8 -nocrypt -in " + n + ".key -outform DER -out " + n +
                              ".p8 && openssl x509 -in " + n + ".crt -outform DER -out " + n + ".der",
                          out))
        failed = out;
    }
  }
  suitetest::ScratchDir dir;
  std::string failed;
};

// A core context holding the software key `name` ("rsa" or "ec") of the
// material, with the signing options at their defaults.
class KeyCtx {
public:
  KeyCtx(const Material& m, const std::string& name)
  {
    const Bytes key = suitetest::readFile(m.dir.file(name + ".p8"));
    EXPECT_EQ(0, ctx.keyManager.loadSoftwareKey(key.data(), key.size()));
    const Bytes der = suitetest::readFile(m.dir.file(name + ".der"));
    auto cert = std::make_shared<SignedCertificate>();
    EXPECT_GT(cert->readFromBuff(reinterpret_cast<const char*>(der.data()), static_cast<long>(der.size()), 0), 0);
    ctx.keyManager.signCert = cert;
    ctx.keyManager.signKeyScheme = KeyManager::getKeyScheme(*cert);
    ctx.cfgManager.setIntOpt(52, 1, true);
    ctx.cfgManager.setIntOpt(2, 1, true);
    ctx.cfgManager.setIntOpt(28, 0, true);
  }
  MRVctx ctx;
};

class MemOut : public MemFile {
public:
  Bytes bytes() const
  {
    return len > 0 ? Bytes(pBuf, pBuf + len) : Bytes();
  }
  std::string text() const { return len > 0 ? std::string(reinterpret_cast<const char*>(pBuf), len) : ""; }
};

// Produces one message: `pieces` are handed to separate step calls.
inline int produce(SMIMEctx& s, std::uint32_t flags, const std::vector<std::string>& pieces, MemFile& out)
{
  int rc = s.processMsgInit(flags, &out);
  if (rc != 0)
    return rc;
  for (const std::string& p : pieces) {
    MemFile in(const_cast<char*>(p.data()), static_cast<long>(p.size()), 0, 0);
    if ((rc = s.processMsgStep(&in, &out)) != 0)
      return rc;
  }
  return s.processMsgFinish(&out);
}

inline std::string reportOf(const MRVctx& ctx)
{
  if (ctx.reportMem.pBuf == nullptr || ctx.reportMem.len <= 0)
    return std::string();
  return std::string(reinterpret_cast<const char*>(ctx.reportMem.pBuf), static_cast<std::size_t>(ctx.reportMem.len));
}

}  // namespace smimetest
