#pragma once
// The fixture of counter-signing and added signatures through the engine: an
// engine with an open session over a key file of the openssl-made PKI's
// signer, that PKI's root trusted and its CRL known, and the HTTP double as
// its time-stamp server. Helpers make the signed files (openssl, the core),
// verify them through the core for a task's msgInfo, and run the peers.
#include <sys/stat.h>

#include <QSharedPointer>
#include <QString>

#include <cstdlib>
#include <memory>
#include <string>

#include "actions/MVResultEvent.h"
#include "engine/MVTaskParam.h"
#include "engine/MrvGuiCtx.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/mrvlog.h"
#include "src/api/messages/detachedapi.h"
#include "src/api/messages/msginfo.h"
#include "src/api/messages/resultapi.h"
#include "src/api/protect/protectapi.h"
#include "src/api/tests/cades/cades_forms_support.h"
#include "src/api/xml/mvxmlapi.h"
#include "src/src/tests/net/netmgr_double.h"
#include "auth_fixture.h"

namespace addsigntest {

// The PKI's signer packed in a key file under the test password, once.
inline const std::string& signerKeyFile()
{
  static const std::string path = [] {
    const formstest::Pki& pki = formstest::Pki::get();
    std::string log;
    if (!suitetest::run(pki.dir,
                        std::string("openssl pkcs12 -export -legacy -in leaf.pem -inkey leaf.key -certfile ca.pem "
                                    "-passout pass:") +
                            authtest::kFilePass + " -out addsign-signer.p12",
                        log)) {
      ADD_FAILURE() << log;
      return std::string();
    }
    return pki.dir.file("addsign-signer.p12");
  }();
  return path;
}

// A one-page PDF with a classic cross-reference table.
inline std::string plainPdf()
{
  const std::string objects[] = {
      "<</Type /Catalog/Pages 2 0 R>>",
      "<</Type /Pages/Count 1/Kids [3 0 R]>>",
      "<</Type /Page/Parent 2 0 R/MediaBox [0 0 595 842]/Contents 4 0 R/Resources <<>>>>",
      "<</Length 20>>\nstream\nBT 72 720 Td ET    \nendstream",
  };
  std::string text = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
  std::string table = "xref\n0 5\n0000000000 65535 f \n";
  for (int i = 0; i < 4; ++i) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", text.size());
    table += line;
    text += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t at = text.size();
  text += table + "trailer\n<</Size 5/Root 1 0 R>>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
  return text;
}

class EngineAddSign : public authtest::EngineAuth {
protected:
  void SetUp() override
  {
    authtest::EngineAuth::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("python3", "python3");
    SUITE_NEED(std::system("/usr/bin/python3 -c 'import asn1crypto' >/dev/null 2>&1") == 0,
               "the python3 module asn1crypto", "python3-asn1crypto");
    ASSERT_TRUE(pki.ok);
    ASSERT_FALSE(signerKeyFile().empty());
    tsa.reset(new nettest::HttpDouble(pki.dir.path()));
    ASSERT_NE(0, tsa->port());
    openFileAt(signerKeyFile(), 0, 0);
    ASSERT_FALSE(HasFatalFailure());
    MRVctx* ctx = engine->ctx;
    ASSERT_NE(nullptr, ctx);
    ASSERT_EQ(0, mrvStorePIN(ctx, 1, authtest::kFilePass));
    ASSERT_EQ(0, mrvAuthenticateEx(ctx, 0)) << formstest::reportOf(*ctx);
    trust(ctx);
    engine->settings->Timestamp = 0;
    suitetest::writeFile(work.file("doc.txt"), content);
  }
  void TearDown() override
  {
    delete event.treeItem;
    event.treeItem = nullptr;
    tsa.reset();
    authtest::EngineAuth::TearDown();
  }

  // The PKI's root trusted, its CRL known, the double as time-stamp server.
  void trust(MRVctx* ctx)
  {
    ctx->keyManager.certsWithDesc.push_back({pki.cert(pki.caDer), KeyManager::KML_USER_LIST});
    SignedCertRevList* crl = new SignedCertRevList();
    *crl = *pki.crl();
    if (ctx->revManager.insertNonVer(crl) == 0)
      delete crl;
    SrvParams s;
    s.name = "tsa";
    s.usage = SU_DAT;
    s.url = tsa->url("/tsa");
    ctx->profile->addSrv(s);
    ctx->netManager.timeoutMs = 3000;
    ctx->cfgManager.setIntOpt(3, 0, true);
    ctx->cfgManager.setIntOpt(52, 1, true);
    ctx->cfgManager.setIntOpt(2, 1, true);
    ctx->cfgManager.setIntOpt(28, 0, true);
    // The PKI's CRL is older than every new signature.
    ctx->cfgManager.setIntOpt(35, 0, true);
    ctx->cfgManager.setHashAlgo(LV_HASH_DHF_ALGO_SHA256, true, false);
  }

  std::string file(const std::string& name) const { return work.file(name); }
  QString qfile(const std::string& name) const { return QString::fromStdString(work.file(name)); }
  std::string bytes(const std::string& name) const { return suitetest::readFile<std::string>(work.file(name)); }
  bool exists(const std::string& name) const
  {
    struct stat st;
    return ::stat(work.file(name).c_str(), &st) == 0;
  }
  bool sh(const std::string& command, std::string* log = nullptr) const
  {
    std::string out;
    const bool ok = suitetest::run(work, command, out);
    if (log != nullptr)
      *log = out;
    return ok;
  }
  std::string ca() const { return pki.dir.file("ca.pem"); }
  std::string report() const
  {
    const char* r = mrvReportText(engine->ctx);
    return r != nullptr ? r : "";
  }

  // A task over `input`; the event carries it.
  QSharedPointer<MVTaskParam> task(MrvOpType op, const std::string& input)
  {
    QSharedPointer<MVTaskParam> t(new MVTaskParam(op));
    t->input = qfile(input);
    t->output = t->input;
    t->temporary = t->input + QStringLiteral(".rpr");
    t->replaceTarget = 1;
    t->viaTemporary = 1;
    event.task = t;
    return t;
  }

  // A CAdES-BES signature of doc.txt by `signer` of the PKI (DER).
  void opensslSign(const std::string& out, bool detached, const std::string& signer = "cs1") const
  {
    std::string log;
    ASSERT_TRUE(sh("openssl cms -sign -cades -binary -md sha256 " + std::string(detached ? "" : "-nodetach ") +
                       "-in doc.txt -signer " + pki.dir.file(signer + ".pem") + " -inkey " +
                       pki.dir.file(signer + ".key") + " -certfile " + ca() + " -outform DER -out " + out,
                   &log))
        << log;
  }

  // An enveloped XAdES signature of `xml` made by the core with the
  // transform that leaves out every signature.
  void coreSignXml(const std::string& xml, const std::string& out)
  {
    MVxmlCtx* raw = nullptr;
    ASSERT_EQ(0, mvXmlCreateCtx(&raw));
    std::unique_ptr<MVxmlCtx, int (*)(MVxmlCtx*) noexcept> x(raw, &mvXmlFreeCtx);
    MVxmlDoc* doc = nullptr;
    ASSERT_EQ(0, mvXmlLoadDocFile(x.get(), file(xml).c_str(), XML_DOC_XML, &doc));
    MVxmlRef* ref = nullptr;
    ASSERT_EQ(0, mvXmlAddEnvelopedRef(doc, "", &ref));
    ASSERT_EQ(0, mvXmlAddTransform(ref, 11, nullptr, 0));
    const int rc = mvXmlSign(engine->ctx, x.get(), doc, "xpointer(/*)", 0);
    ASSERT_LE(rc, 10) << report();
    ASSERT_EQ(0, mvXmlSaveFile(x.get(), file(out).c_str()));
  }

  // The core's verification result of a signature file (with `data` for a
  // detached one), as the verification that precedes countersigning gives it.
  MsgInfo* verified(const std::string& name, const std::string& data = "")
  {
    MsgInfo* info = nullptr;
    (void)::remove(file("verified.out").c_str());
    const int rc = data.empty()
                       ? mrvUnprotectMessageFile(engine->ctx, file(name).c_str(), file("verified.out").c_str(), &info)
                       : mrvVerifyDetachedSignatureFile(engine->ctx, file(data).c_str(), file(name).c_str(), &info);
    EXPECT_LE(rc, 10) << name << "\n" << report();
    return info;
  }

  // The number of signatures the core finds in a file; each must verify
  // (status 4 positive, or 3 when only its revocation stays unsettled). -1
  // when the file does not open.
  long validSignatures(const std::string& name, const std::string& data = "")
  {
    MsgInfo* info = verified(name, data);
    if (info == nullptr)
      return -1;
    long count = 0;
    long valid = 0;
    EXPECT_EQ(0, mrvGetMessageSignatureCount(info, &count));
    for (long i = 0; i < count; ++i) {
      SigInfo* sig = nullptr;
      long status = 0, qual = 0, reason = 0;
      if (mrvGetMessageSignature(info, i, &sig) <= 10 && mrvSignatureStatus(sig, &status, &qual, &reason) <= 10 &&
          status >= 3)
        ++valid;
    }
    (void)mrvDeleteObject(info);
    EXPECT_EQ(count, valid) << name << ": not every signature is valid\n" << report();
    return count;
  }

  // The DER of a CMS file written as DER or PEM.
  std::string derOfCms(const std::string& name) const
  {
    std::string log;
    if (sh("openssl cms -cmsout -inform DER -in " + name + " -outform DER -out " + name + ".der", &log) ||
        sh("openssl cms -cmsout -inform PEM -in " + name + " -outform DER -out " + name + ".der", &log))
      return name + ".der";
    ADD_FAILURE() << name << " is no CMS: " << log;
    return std::string();
  }

  // Runs a python3 script (asn1crypto available) in the test's folder; its
  // standard output, or "FAILED" with the log.
  std::string python(const std::string& script) const
  {
    suitetest::writeFile(work.file("script.py"), script);
    std::string log;
    if (!sh("/usr/bin/python3 script.py 2>&1", &log))
      return "FAILED " + log;
    return log;
  }

  const formstest::Pki& pki = formstest::Pki::get();
  std::unique_ptr<nettest::HttpDouble> tsa;
  suitetest::ScratchDir work;
  MVResultEvent event;
  const std::string content = "Zażółć gęślą jaźń: the document of the added-signature tests\n";
};

}  // namespace addsigntest
