#pragma once
// The message-context material plus what a verification needs to come out
// whole: the CA trusted by the context and a current CRL of it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "crl.h"
#include "src/api/tests/messages/msgctx_testutil.h"
#include "signcert.h"

namespace protecttest {

using suitetest::Bytes;

class TrustedBase : public msgctxtest::MsgCtxBase {
protected:
  static void SetUpTestSuite()
  {
    MsgCtxBase::SetUpTestSuite();
    if (!material_->failed.empty())
      return;
    const std::vector<std::string> commands = {
        "mkdir -p cadb && : > cadb/index.txt && echo 01 > cadb/crlnumber",
        "printf '[ca]\\ndefault_ca=d\\n[d]\\ndatabase=cadb/index.txt\\ncrlnumber=cadb/crlnumber\\n"
        "default_md=sha256\\ndefault_crl_days=30\\n' > ca.cnf",
        "openssl x509 -in ca.crt -outform DER -out ca.der",
        "openssl ca -config ca.cnf -gencrl -keyfile ca.key -cert ca.crt -out fresh.pem",
        "openssl crl -in fresh.pem -outform DER -out fresh.crl",
    };
    for (const std::string& c : commands) {
      std::string out;
      if (!suitetest::run(material_->dir, c, out)) {
        material_->failed = c + "\n" + out;
        return;
      }
    }
  }

  // `ctx` trusts the material's CA, holds its CRL and stays off the network.
  void trust(MRVctx* ctx) { trustFrom(ctx, materialFile("ca.der"), materialFile("fresh.crl")); }
  // The same with the CA and CRL of other material (a child process's
  // parent's).
  void trustFrom(MRVctx* ctx, const std::string& caDer, const std::string& crlDer)
  {
    ctx->cfgManager.setIntOpt(18, 1, true);
    const Bytes ca = suitetest::readFile(caDer);
    auto root = std::make_shared<SignedCertificate>();
    ASSERT_GT(root->readFromBuff(reinterpret_cast<const char*>(ca.data()), static_cast<long>(ca.size()), 0), 0);
    ctx->keyManager.certsWithDesc.push_back({root, KeyManager::KML_USER_LIST});
    const Bytes der = suitetest::readFile(crlDer);
    auto* crl = new SignedCertRevList();
    ASSERT_GT(crl->readFromBuff(reinterpret_cast<const char*>(der.data()), static_cast<long>(der.size()), 0), 0);
    if (ctx->revManager.insertNonVer(crl) == 0)
      delete crl;
  }

  MRVctx* keyFile()
  {
    MRVctx* c = authenticated(fileProfile());
    if (c != nullptr)
      trust(c);
    return c;
  }
  MRVctx* token()
  {
    MRVctx* c = authenticated(tokenProfile(ctxtest::kModule, "main"));
    if (c != nullptr)
      trust(c);
    return c;
  }
  // The context of carol, whose certificate also enciphers keys.
  MRVctx* carol()
  {
    MRVctx* c = authenticated(encProfile());
    if (c != nullptr)
      trust(c);
    return c;
  }
};

}  // namespace protecttest
