#pragma once
// The fixture of the engine's file operations: an engine with an open session
// over a key file of the openssl-made PKI's signer, that PKI's root trusted
// and its CRL known, and the HTTP double as its time-stamp server (one per
// test, so that a test can stop it). Helpers make signed files with openssl
// and with the core, read a signature's form back through the C interface,
// and check time-stamp tokens with openssl.
#include <sys/stat.h>

#include <QFile>
#include <QSharedPointer>
#include <QString>

#include <cstdlib>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/MVTaskParam.h"
#include "engine/MrvGuiCtx.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/mrvlog_int.h"
#include "src/api/core/optapi_int.h"
#include "src/api/messages/detachedapi_int.h"
#include "src/api/messages/msginfo.h"
#include "src/api/protect/protectapi_int.h"
#include "src/api/tests/cades/cades_forms_support.h"
#include "src/api/xml/mvxmlapi_int.h"
#include "src/src/tests/net/netmgr_double.h"
#include "auth_fixture.h"

namespace opstest {

// Whether Debian's python3 imports `module`.
inline bool havePythonModule(const std::string& module)
{
  return std::system(("/usr/bin/python3 -c 'import " + module + "' >/dev/null 2>&1").c_str()) == 0;
}

inline constexpr const char* kTimeStampOid = "1.2.840.113549.1.9.16.2.14";

// The PKI's signer packed in a key file under the test password, once.
inline const std::string& signerKeyFile()
{
  static const std::string path = [] {
    const formstest::Pki& pki = formstest::Pki::get();
    std::string log;
    const std::string file = pki.dir.file("gui-signer.p12");
    if (!suitetest::run(pki.dir,
                        std::string("openssl pkcs12 -export -legacy -in leaf.pem -inkey leaf.key -certfile ca.pem "
                                    "-passout pass:") +
                            authtest::kFilePass + " -out gui-signer.p12",
                        log)) {
      ADD_FAILURE() << log;
      return std::string();
    }
    return file;
  }();
  return path;
}

// A kind-4 address list naming one certificate.
inline std::string certificateList(const std::string& der)
{
  std::string list("\0\4", 2);
  std::uint64_t n = der.size();
  for (int i = 0; i < 8; ++i)
    list.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  list += der;
  list.append("\0\0", 2);
  return list;
}

class EngineOps : public authtest::EngineAuth {
protected:
  void SetUp() override
  {
    authtest::EngineAuth::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("python3", "python3");
    SUITE_NEED(havePythonModule("asn1crypto"), "no python3 module asn1crypto", "python3-asn1crypto");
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
    // The test's files.
    suitetest::writeFile(work.file("doc.txt"), content);
  }
  void TearDown() override
  {
    tsa.reset();
    authtest::EngineAuth::TearDown();
  }

  // The PKI's root trusted, its CRL known, the double as time-stamp server,
  // and the settings under which the forms of a fresh signature are made.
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
  // Runs a command in the test's folder; true when it succeeded.
  bool sh(const std::string& command, std::string* log = nullptr) const
  {
    std::string out;
    const bool ok = suitetest::run(work, command, out);
    if (log != nullptr)
      *log = out;
    return ok;
  }
  std::string ca() const { return pki.dir.file("ca.pem"); }
  // A recipient of the PKI with an encryption key.
  void makeRecipient()
  {
    std::string log;
    ASSERT_TRUE(sh("printf 'basicConstraints=CA:FALSE\\nkeyUsage=critical,keyEncipherment,dataEncipherment\\n' > "
                   "rcpt.cnf && openssl req -new -newkey rsa:2048 -nodes -keyout rcpt.key "
                   "-subj '/C=PL/O=Forms CA/CN=Forms recipient' -out rcpt.csr && openssl x509 -req -in rcpt.csr -CA " +
                       ca() + " -CAkey " + pki.dir.file("ca.key") +
                       " -set_serial 0x5151 -days 30 -extfile rcpt.cnf -out rcpt.pem && "
                       "openssl x509 -in rcpt.pem -outform DER -out rcpt.der",
                   &log))
        << log;
  }
  std::string report() const
  {
    const char* r = mrvReportText(engine->ctx);
    return r != nullptr ? r : "";
  }

  // The core's report buffer whole: mrvReportText ends it with a NUL, after
  // which later report lines follow unseen by a C string.
  std::string coreReport() const
  {
    const MemFile& b = engine->ctx->reportBuf;
    return b.pBuf != nullptr && b.len > 0 ? std::string(reinterpret_cast<const char*>(b.pBuf),
                                                        static_cast<std::size_t>(b.len))
                                          : std::string();
  }

  QSharedPointer<MVTaskParam> task(MrvOpType op, const std::string& input, const std::string& temporary) const
  {
    QSharedPointer<MVTaskParam> t(new MVTaskParam(op));
    t->input = qfile(input);
    t->temporary = qfile(temporary);
    t->output = t->temporary;
    return t;
  }

  // Signatures made by openssl over doc.txt by `signer` of the PKI: attached
  // or detached CAdES-BES, DER.
  void opensslSign(const std::string& out, bool detached, const std::string& signer = "leaf") const
  {
    std::string log;
    ASSERT_TRUE(sh("openssl cms -sign -cades -binary -md sha256 " + std::string(detached ? "" : "-nodetach ") +
                       "-in doc.txt -signer " + pki.dir.file(signer + ".pem") + " -inkey " +
                       pki.dir.file(signer + ".key") +
                       " -certfile " + ca() + " -outform DER -out " + out,
                   &log))
        << log;
  }

  // An enveloped XAdES signature of xml made by the core.
  void coreSignXml(const std::string& xml, const std::string& out)
  {
    MVxmlCtx* raw = nullptr;
    ASSERT_EQ(0, mvXmlCreateCtx(&raw));
    std::unique_ptr<MVxmlCtx, int (*)(MVxmlCtx*) noexcept> x(raw, &mvXmlFreeCtx);
    const long xades = 1;
    ASSERT_EQ(0, mvXmlSetOption(x.get(), 0, &xades, sizeof xades));
    MVxmlDoc* doc = nullptr;
    ASSERT_EQ(0, mvXmlLoadDocFile(x.get(), file(xml).c_str(), XML_DOC_XML, &doc));
    MVxmlRef* ref = nullptr;
    ASSERT_EQ(0, mvXmlAddEnvelopedRef(doc, "", &ref));
    ASSERT_EQ(0, mvXmlAddTransform(ref, 11, nullptr, 0));
    const int rc = mvXmlSign(engine->ctx, x.get(), doc, "xpointer(/*)", 0);
    ASSERT_LE(rc, 10) << report();
    ASSERT_EQ(0, mvXmlSaveFile(x.get(), file(out).c_str()));
  }

  // The form of the first signature of `name` as the core reads it back
  // (with `data` for a detached signature); -1 when it does not open.
  long formOf(const std::string& name, const std::string& data = "")
  {
    MsgInfo* info = nullptr;
    (void)::remove(file("formof.out").c_str());
    const int rc = data.empty()
                       ? mrvUnprotectMessageFile(engine->ctx, file(name).c_str(), file("formof.out").c_str(), &info)
                       : mrvVerifyDetachedSignatureFile(engine->ctx, file(data).c_str(), file(name).c_str(), &info);
    long form = -1;
    SigInfo* sig = nullptr;
    SignatureForm f{};
    if (rc <= 10 && info != nullptr && mrvGetMessageSignature(info, 0, &sig) <= 10 &&
        mrvGetSignatureForm(sig, &f) <= 10)
      form = static_cast<long>(f);
    else
      ADD_FAILURE() << name << ": " << rc << "\n" << report();
    if (info != nullptr)
      (void)mrvDeleteObject(info);
    return form;
  }

  // The DER of a CMS file written as DER, PEM or bare Base64.
  std::string derOfCms(const std::string& name) const
  {
    std::string log;
    if (sh("openssl cms -cmsout -inform DER -in " + name + " -outform DER -out " + name + ".der", &log) ||
        sh("openssl cms -cmsout -inform PEM -in " + name + " -outform DER -out " + name + ".der", &log) ||
        sh("openssl base64 -d -in " + name + " -out " + name + ".b && openssl cms -cmsout -inform DER -in " + name +
               ".b -outform DER -out " + name + ".der",
           &log))
      return name + ".der";
    ADD_FAILURE() << name << " is no CMS: " << log;
    return std::string();
  }

  // The signature time-stamps of the first signer of the CMS file `name`
  // that pass `openssl ts -verify` over its signature value (also in the
  // extended forms, whose other unsigned attributes are not decoded here);
  // -1 when the file does not read.
  int verifiedSignatureTimeStamps(const std::string& name) const
  {
    const std::string der = derOfCms(name);
    if (der.empty())
      return -1;
    std::string log;
    if (!sh("/usr/bin/python3 -c \"\n"
            "from asn1crypto import cms\n"
            "ci = cms.ContentInfo.load(open('" + der + "','rb').read())\n"
            "si = ci['content']['signer_infos'][0]\n"
            "open('value.bin','wb').write(si['signature'].native)\n"
            "n = 0\n"
            "ua = si['unsigned_attrs']\n"
            "for a in (ua if isinstance(ua, cms.CMSAttributes) else []):\n"
            "  if a['type'].dotted == '" + std::string(kTimeStampOid) + "':\n"
            "    for v in a['values']:\n"
            "      n += 1\n"
            "      open('token%d.der' % n,'wb').write(v.dump())\n"
            "print(n)\n\"",
            &log)) {
      ADD_FAILURE() << log;
      return -1;
    }
    const int n = std::atoi(log.c_str());
    int verified = 0;
    for (int i = 1; i <= n; ++i) {
      std::string out;
      if (sh("openssl ts -verify -token_in -in token" + std::to_string(i) + ".der -data value.bin -CAfile " + ca() +
                 " -untrusted " + pki.dir.file("tsa.pem") + " 2>&1",
             &out))
        ++verified;
      else
        ADD_FAILURE() << out;
    }
    return verified;
  }

  const formstest::Pki& pki = formstest::Pki::get();
  std::unique_ptr<nettest::HttpDouble> tsa;
  suitetest::ScratchDir work;
  const std::string content = "Zażółć gęślą jaźń: the document of the operation tests\n";
};

}  // namespace opstest
