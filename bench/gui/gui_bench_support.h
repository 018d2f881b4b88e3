// Material of the desktop engine's benchmarks: the program's own X server
// when it has no display, the 1 GiB content, an RSA-2048 key file and its CA
// made once with the openssl command line in a temporary directory (also the
// home and runtime directory of the run), and an engine with an open,
// authenticated session over that key file, as the signing dialog finds it.
// For the signing dialog's batch: key material of its own (no content), the
// global engine with the key file's profile on disk, a timer that answers
// the dialog's PIN question, and the check of a detached signature by
// libcrypto.
#ifndef BENCH_GUI_GUI_BENCH_SUPPORT_H
#define BENCH_GUI_GUI_BENCH_SUPPORT_H

#include <benchmark/benchmark.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QCoreApplication>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../bench_content.h"
#include "../bench_keys.h"
#include "../bench_rss.h"
#include "../bench_smoke.h"
#include "cards/PinDialog.h"
#include "engine/MVSecret.h"
#include "engine/MVTaskParam.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/ConfManager.h"
#include "signcert.h"
#include "src/api/core/crlapi_int.h"
#include "src/api/core/ctxapi_int.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/core/profileapi_int.h"
#include "src/pkcs11/pkcs11dev.h"
#include "src/src/tsl/tslmanager.h"
#include "suite_env.h"

namespace guibench {

// 1 GiB; 4 MiB in the smoke run.
inline const std::int64_t kContentBytes =
    benchsmoke::size<std::int64_t>(std::int64_t(1) << 30, std::int64_t(4) << 20);
constexpr std::size_t kBlock = 64 * 1024;
constexpr const char* kKeyPass = "gb-4471";
// SHA-256 as the settings name the hash of signatures.
constexpr long kSettingsSha256 = 4;

// Set in the environment of the program started under xvfb-run, so that it
// never starts another.
constexpr const char* kUnderXvfb = "GUI_BENCH_UNDER_XVFB";

inline bool emptyEnv(const char* name)
{
  const char* v = std::getenv(name);
  return v == nullptr || *v == '\0';
}

// Whether the Qt platform chosen through QT_QPA_PLATFORM draws without any
// display ("offscreen", "minimal", with or without options).
inline bool platformWithoutDisplay()
{
  const char* p = std::getenv("QT_QPA_PLATFORM");
  if (p == nullptr)
    return false;
  for (const char* name : {"offscreen", "minimal"}) {
    const std::size_t n = std::strlen(name);
    if (std::strncmp(p, name, n) == 0 && (p[n] == '\0' || p[n] == ':'))
      return true;
  }
  return false;
}

// Whether the program can make its QApplication as it is.
inline bool haveDisplay() { return !emptyEnv("DISPLAY") || platformWithoutDisplay(); }

// Whether the program must get an X server first: no display, no platform
// that needs none, not started under xvfb-run already, and not only listing
// its benchmarks (which needs no display).
inline bool needsXServer(int argc, char** argv)
{
  if (haveDisplay() || !emptyEnv(kUnderXvfb))
    return false;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--benchmark_list_tests", 22) == 0)
      return false;
  return true;
}

// Runs the program again under `xvfb-run -a` with the same arguments; returns
// only when that cannot be done.
inline void reexecUnderXvfb(int argc, char** argv)
{
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0)
    return;
  self[n] = '\0';
  setenv(kUnderXvfb, "1", 1);
  // Neither a session bus nor OpenGL is needed on the private server.
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
  setenv("QT_XCB_GL_INTEGRATION", "none", 0);
  std::vector<char*> args;
  static char xvfbRun[] = "xvfb-run";
  static char autoNumber[] = "-a";
  static char serverArgs[] = "-s";
  static char screen[] = "-screen 0 1280x1024x24";
  for (char* a : {xvfbRun, autoNumber, serverArgs, screen, self})
    args.push_back(a);
  for (int i = 1; i < argc; ++i)
    args.push_back(argv[i]);
  args.push_back(nullptr);
  std::fflush(nullptr);
  ::execvp(args[0], args.data());
  std::fprintf(stderr, "gui_bench: cannot start xvfb-run: %s\n", std::strerror(errno));
}

// One 64 KiB block of pseudo-random octets; the content is this block
// repeated.
inline const std::vector<unsigned char>& contentBlock()
{
  static const std::vector<unsigned char> block = benchcontent::patternBlock(kBlock, 0x2545f491u);
  return block;
}

inline bool writeContentFile(const std::string& path)
{
  return benchcontent::writeRepeated(path.c_str(), contentBlock(), kContentBytes);
}

using benchkeys::readAll;

inline bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

inline constexpr const char* kSoftHsm = "/usr/lib/softhsm/libsofthsm2.so";

// A SoftHSM store of its own in a new temporary directory named after
// `prefix` (its tokens under "tokens"); `dir` is the directory, `conf` its
// configuration file. The failure text, empty when all went well.
inline std::string softHsmStore(const char* prefix, std::string& dir, std::string& conf)
{
  std::string tmpl = std::string("/tmp/") + prefix + "_XXXXXX";
  if (mkdtemp(&tmpl[0]) == nullptr)
    return "no temporary directory";
  dir = tmpl;
  if (!exists(kSoftHsm))
    return "SoftHSM (softhsm2) is not installed";
  conf = dir + "/softhsm2.conf";
  std::FILE* f = std::fopen(conf.c_str(), "w");
  if (f == nullptr)
    return "the SoftHSM configuration could not be written";
  std::fprintf(f, "directories.tokendir = %s/tokens\nobjectstore.backend = file\nlog.level = ERROR\n", dir.c_str());
  std::fclose(f);
  return std::string();
}

// One store's configuration as the process's (SOFTHSM2_CONF) while the
// object lives. SoftHSM reads its configuration when it is initialised, and
// the suite's devices keep one initialisation per module and process, shared
// by every client: the modules are finalised on entry and on exit, so that
// the benchmark's first load reads this store and the next benchmark, which
// may use another store or call SoftHSM directly, finds it uninitialised.
class SoftHsmScope {
public:
  explicit SoftHsmScope(const std::string& conf) : conf_("SOFTHSM2_CONF", conf.c_str())
  {
    PKCS11Device::unloadHandles();
  }
  ~SoftHsmScope() { PKCS11Device::unloadHandles(); }
  SoftHsmScope(const SoftHsmScope&) = delete;
  SoftHsmScope& operator=(const SoftHsmScope&) = delete;

private:
  suitetest::EnvScope conf_;
};

// A SoftHSM store of its own (see softHsmStore), filled by a benchmark's
// script and removed with its directory at the end; `failed` tells why it is
// not usable. A benchmark selects it for its run with a SoftHsmScope over
// `conf`.
class SoftHsmMaterial {
public:
  explicit SoftHsmMaterial(const char* prefix) : name_(prefix) { failed = softHsmStore(prefix, dir, conf); }
  ~SoftHsmMaterial()
  {
    if (!dir.empty() && std::system(("rm -rf '" + dir + "'").c_str()) != 0)
      std::fprintf(stderr, "%s: %s was not removed\n", name_, dir.c_str());
  }
  SoftHsmMaterial(const SoftHsmMaterial&) = delete;
  SoftHsmMaterial& operator=(const SoftHsmMaterial&) = delete;

  // Runs `script` in the store's directory, with the store selected, once
  // its token folder exists, its output silenced; `tools` name what it
  // runs, for the failure text.
  void fill(const std::string& script, const char* tools)
  {
    if (!failed.empty())
      return;
    SoftHsmScope selected(conf);
    if (std::system(("( cd '" + dir + "' && mkdir -p tokens && " + script + " ) >/dev/null 2>&1").c_str()) != 0)
      failed = std::string("the tokens could not be made (") + tools + ")";
  }

  std::string dir;
  std::string conf;
  std::string failed;

private:
  const char* name_;
};

// The temporary directory with the key material and the content; `failed`
// tells why it is not usable.
struct Material : benchkeys::KeyFiles {
  Material()
      : KeyFiles({"gui_bench", "/CN=gui-bench-ca", "/CN=Jan Nowak/GN=Jan/SN=Nowak",
                  "keyUsage=digitalSignature,nonRepudiation\\nbasicConstraints=CA:FALSE\\n", kKeyPass, true})
  {
    if (!failed.empty())
      return;
    content = dir + "/content.bin";
    if (!writeContentFile(content))
      failed = "the content file could not be written";
  }
  Material(const Material&) = delete;
  Material& operator=(const Material&) = delete;

  std::string file(const std::string& name) const { return dir + "/" + name; }

  std::string content;
};

inline Material& material()
{
  static Material m;
  return m;
}

inline void setText(MrvProfile* p, long id, const std::string& v)
{
  (void)mrvSetProfileAttr(p, id, v.data(), static_cast<long>(v.size()));
}

// Ends an engine of a benchmark: its PIN timer, its session and the main
// context, and the kept certificate.
inline void endEngine(std::unique_ptr<MrvGuiCtx>& engine)
{
    if (!engine)
      return;
    engine->clearPinTimerInt();
    engine->deinit(false);
    if (engine->mainCtx != nullptr)
      (void)mrvDeinit(engine->mainCtx);
    engine->mainCtx = nullptr;
    if (engine->userSigCert != nullptr)
      mrvDeleteObject(engine->userSigCert);
    engine->userSigCert = nullptr;
}

// The material of a benchmark of the desktop code, made once by `make`; null,
// with the benchmark skipped and the reason given, without a QApplication
// (no X display) or when the material could not be made.
template <class M>
M* readyMaterial(benchmark::State& state, M& (*make)())
{
  if (QCoreApplication::instance() == nullptr) {
    state.SkipWithError("no X display: the desktop code needs a QApplication");
    return nullptr;
  }
  M& m = make();
  if (!m.failed.empty()) {
    state.SkipWithError(m.failed.c_str());
    return nullptr;
  }
  return &m;
}

// The engine of a signing run: a session over the key file opened as the
// program opens it (profile, init), the key file's password stored and the
// session authenticated, the CA trusted, no network, the settings' hash
// (SHA-256 by default; the benchmark checks the signature for it), the basic
// level, and every file extension mapped to detached CMS. `failed` tells why
// it is not usable.
class Engine {
public:
  explicit Engine(const Material& m)
  {
    TSLManager::getInstance()->setEuListUrl(std::string());
    engine_.reset(new MrvGuiCtx);
    MrvProfile* p = mrvCreateProfile(MRVPROFILE_TYPE_PKCS12);
    if (p == nullptr) {
      failed = "no profile";
      return;
    }
    setText(p, MRVPROFILE_ATTR_NAME, "GUI_BENCH_FILE");
    setText(p, MRVPROFILE_ATTR_PKCS12_FILE, m.file("signer.p12"));
    setText(p, MRVPROFILE_ATTR_DB_TYPE, "w pamieci");
    engine_->profile = p;
    engine_->profileType = MRVPROFILE_TYPE_PKCS12;
    engine_->profileName = QStringLiteral("GUI_BENCH");
    engine_->profileCfgFileName = QString::fromStdString(m.file("profiles.cfg"));
    engine_->settings->GuiPinQueryType = ConfManager::PinKeepForDocuments;
    engine_->settings->GuiHash = kSettingsSha256;
    engine_->settings->Timestamp = 4;
    engine_->settings->signatureExtensions.insert({"*.*", SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED});
    if (!engine_->init() || engine_->ctx == nullptr) {
      failed = "the engine's session did not open";
      return;
    }
    engine_->opType = MRV_OP_SIGN;
    MRVctx* ctx = engine_->ctx;
    if (mrvStorePIN(ctx, 1, kKeyPass) != 0 || mrvAuthenticateEx(ctx, 0) != 0) {
      failed = "the key file did not open";
      return;
    }
    ctx->cfgManager.setIntOpt(18, 1, true);
    auto root = std::make_shared<SignedCertificate>();
    if (root->readFromBuff(reinterpret_cast<const char*>(m.caDer.data()), static_cast<long>(m.caDer.size()), 0) <=
        0) {
      failed = "the CA certificate did not read";
      return;
    }
    ctx->keyManager.certsWithDesc.push_back({root, KeyManager::KML_USER_LIST});
  }
  ~Engine() { endEngine(engine_); }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  MrvGuiCtx& operator*() const { return *engine_; }
  MrvGuiCtx* operator->() const { return engine_.get(); }

  // One file's task as the signing dialog makes it (the level and CMS
  // extension from the settings, the format and packaging the user chose),
  // built by the engine; null when the engine refused it.
  QSharedPointer<MVTaskParam> signingTask(const std::string& input, SgnFormatGui format, SgnTypeGui type) const
  {
    QSharedPointer<MVTaskParam> t(new MVTaskParam(MRV_OP_SIGN));
    t->input = QString::fromStdString(input);
    t->xmlAttachments.reset(new QStringList);
    t->signatureForm = engine_->settings->Timestamp;
    t->cmsExtension = static_cast<std::int32_t>(engine_->settings->GuiCadesExtenstion);
    t->signatureFormat = format;
    t->signatureType = type;
    t->useExtensionMapping = false;
    std::list<QSharedPointer<MVTaskParam>> tasks;
    std::list<MVBadFileParam> bad;
    if (!engine_->buildSignatureTaskList({t}, tasks, bad, false) || !bad.empty() || tasks.size() != 1)
      return QSharedPointer<MVTaskParam>();
    return tasks.front();
  }

  std::string failed;

private:
  std::unique_ptr<MrvGuiCtx> engine_;
};

// The SHA-256 of a file, read in blocks; empty when it cannot be read.
inline std::string sha256File(const std::string& path)
{
  std::FILE* f = std::fopen(path.c_str(), "rb");
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  bool ok = f != nullptr && md != nullptr && EVP_DigestInit_ex(md, EVP_sha256(), nullptr) == 1;
  std::vector<unsigned char> buf(kBlock);
  for (std::size_t n = 0; ok && (n = std::fread(buf.data(), 1, buf.size(), f)) > 0;)
    ok = EVP_DigestUpdate(md, buf.data(), n) == 1;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  ok = ok && f != nullptr && std::ferror(f) == 0 && EVP_DigestFinal_ex(md, digest, &length) == 1;
  EVP_MD_CTX_free(md);
  if (f != nullptr)
    std::fclose(f);
  return ok ? std::string(reinterpret_cast<const char*>(digest), length) : std::string();
}

// A CRL of the CA without revoked certificates, issued now for 30 days,
// made with `openssl ca` in the material's directory: its DER file's path,
// empty when it could not be made.
inline std::string makeCaCrl(const Material& m)
{
  const std::string script =
      "cd '" + m.dir + "' && mkdir -p crlca && cd crlca && : > index.txt && echo 01 > crlnumber && "
      "printf '[ca]\\ndefault_ca=d\\n[d]\\ndatabase=index.txt\\ncrlnumber=crlnumber\\n"
      "default_md=sha256\\ndefault_crl_days=30\\n' > ca.cnf && "
      "openssl ca -config ca.cnf -gencrl -keyfile ../ca.key -cert ../ca.crt -out crl.pem && "
      "openssl crl -in crl.pem -outform DER -out ../ca.crl";
  const std::string quiet = "( " + script + " ) >/dev/null 2>&1";
  return std::system(quiet.c_str()) == 0 && exists(m.file("ca.crl")) ? m.file("ca.crl") : std::string();
}

// Turns a signing engine into the verification dialog's: the verification
// operation, and the CRL file `crl` known to the core (read through the C
// interface, listed as not yet verified, as a downloaded CRL is). False
// with the reason in `why` when the CRL does not read.
inline bool prepareVerification(MrvGuiCtx& engine, const std::string& crl, std::string& why)
{
  engine.opType = MRV_OP_VERIFY;
  SignedCertRevList* list = nullptr;
  if (mrvAllocateCrlFromFile(crl.c_str(), &list) != 0 || list == nullptr) {
    why = "the CRL does not read";
    return false;
  }
  RevocationManager& revocation = engine.ctx->revManager;
  revocation.clean();
  if (revocation.insertNonVer(list) == 0)
    (void)mrvDeleteObject(list);
  return true;
}

// The growth of the peak resident set since `baseKiB` as the rss_mib counter,
// and the bytes of content signed.
inline void finish(benchmark::State& state, long baseKiB)
{
  state.SetBytesProcessed(state.iterations() * kContentBytes);
  const long grown = benchrss::rssKiB("VmHWM") - baseKiB;
  state.counters["rss_mib"] = static_cast<double>(grown > 0 ? grown : 0) / 1024.0;
}

// ---------------------------------------------------------------- the signing dialog's batch

// Key material of the dialog benchmarks, without the 1 GiB content: the same
// recipe as Material's in a directory of its own, which the benchmark makes
// its HOME while it runs (the profile store and the settings follow HOME).
struct DialogMaterial : benchkeys::KeyFiles {
  DialogMaterial()
      : KeyFiles({"gui_bench_dialog", "/CN=gui-bench-ca", "/CN=Jan Nowak/GN=Jan/SN=Nowak",
                  "keyUsage=digitalSignature,nonRepudiation\\nbasicConstraints=CA:FALSE\\n", kKeyPass, true})
  {
  }
  std::string file(const std::string& name) const { return dir + "/" + name; }
};

inline DialogMaterial& dialogMaterial()
{
  static DialogMaterial m;
  return m;
}

// Sets HOME for the lifetime of the object and restores it afterwards.
class HomeScope {
public:
  explicit HomeScope(const std::string& home)
  {
    const char* old = std::getenv("HOME");
    had_ = old != nullptr;
    if (had_)
      old_ = old;
    setenv("HOME", home.c_str(), 1);
  }
  ~HomeScope()
  {
    if (had_)
      setenv("HOME", old_.c_str(), 1);
    else
      unsetenv("HOME");
  }
  HomeScope(const HomeScope&) = delete;
  HomeScope& operator=(const HomeScope&) = delete;

private:
  bool had_ = false;
  std::string old_;
};

// The global engine as the signing program holds it before its signing
// dialog opens: the key file's profile `kDialogProfile` in the user's
// profile store under HOME (the dialog reads it again when it is built and
// opens its own session), nothing authenticated (the dialog's start asks the
// key file's password), the PIN kept for the documents of one run, SHA-256,
// the basic level, no check of the signing certificate (the benchmark's CA
// is in no trusted list), every file mapped to detached CAdES. `failed`
// tells why it is not usable.
class DialogEngine {
public:
  static constexpr const char* kDialogProfile = "GUI_BENCH_DIALOG";

  explicit DialogEngine(const DialogMaterial& m)
  {
    TSLManager::getInstance()->setEuListUrl(std::string());
    // First the engine: its settings name the program's profile store.
    engine_.reset(new MrvGuiCtx);
    if (mrvGuiCtx != engine_.get()) {
      failed = "another engine is the global one";
      return;
    }
    MrvProfile* p = mrvCreateProfile(MRVPROFILE_TYPE_PKCS12);
    if (p == nullptr) {
      failed = "no profile";
      return;
    }
    setText(p, MRVPROFILE_ATTR_NAME, kDialogProfile);
    setText(p, MRVPROFILE_ATTR_PKCS12_FILE, m.file("signer.p12"));
    setText(p, MRVPROFILE_ATTR_DB_TYPE, "w pamieci");
    const int rc = mrvWriteProfile(p, PROFILE_MEDIA_USER, nullptr);
    mrvDeleteObject(p);
    if (rc != 0) {
      failed = "the profile was not written: " + std::to_string(rc);
      return;
    }
    engine_->profileName = QString::fromLatin1(kDialogProfile);
    engine_->profileType = MRVPROFILE_TYPE_PKCS12;
    ConfManager* s = engine_->settings;
    s->GuiPinQueryType = ConfManager::PinKeepForDocuments;
    s->GuiHash = kSettingsSha256;
    s->Timestamp = 4;
    s->GuiCheckSgnCert = false;
    s->signatureExtensions.clear();
    s->signatureExtensions.insert({"*.*", SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED});
  }
  ~DialogEngine() { endEngine(engine_); }
  DialogEngine(const DialogEngine&) = delete;
  DialogEngine& operator=(const DialogEngine&) = delete;

  MrvGuiCtx* operator->() const { return engine_.get(); }

  std::string failed;

private:
  std::unique_ptr<MrvGuiCtx> engine_;
};

// Answers the modal dialogs of a dialog's run from a timer of the GUI
// thread: a PIN dialog gets `pin` typed and is accepted; any other modal
// window is a failure of the run (its text kept in `unexpected`) and is
// closed, so that the run ends instead of waiting for a person.
class PinAnswerer {
public:
  explicit PinAnswerer(QString pin) : pin_(std::move(pin))
  {
    QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
    timer_.start(2);
  }
  ~PinAnswerer() { mvWipeInPlace(pin_); }
  PinAnswerer(const PinAnswerer&) = delete;
  PinAnswerer& operator=(const PinAnswerer&) = delete;

  int pinDialogs = 0;
  QString unexpected;

private:
  void answer()
  {
    QWidget* w = QApplication::activeModalWidget();
    if (w == nullptr)
      return;
    if (auto* dialog = qobject_cast<PinDialog*>(w)) {
      if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("pinEdit"))) {
        ++pinDialogs;
        edit->setText(pin_);
        dialog->accept();
        return;
      }
    }
    auto* box = qobject_cast<QMessageBox*>(w);
    if (unexpected.isEmpty())
      unexpected = QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(": ") +
                   (box != nullptr ? box->text() : w->windowTitle());
    if (auto* d = qobject_cast<QDialog*>(w))
      d->done(QDialog::Rejected);
    else
      w->close();
  }

  QString pin_;
  QTimer timer_;
};

// Empty when `sig` is a detached CMS signature of `content` by the key
// file's signer over SHA-256 that libcrypto verifies up to the CA `ca`; else
// why not.
inline std::string checkDetachedCms(X509* ca, const std::string& sig, const std::string& content)
{
  BIO* in = BIO_new_file(sig.c_str(), "rb");
  BIO* data = BIO_new_file(content.c_str(), "rb");
  CMS_ContentInfo* cms = in != nullptr ? d2i_CMS_bio(in, nullptr) : nullptr;
  X509_STORE* store = X509_STORE_new();
  std::string why;
  if (cms == nullptr || data == nullptr || store == nullptr || X509_STORE_add_cert(store, ca) != 1) {
    why = "the signature does not read as CMS";
  } else if (CMS_is_detached(cms) != 1) {
    why = "the signature carries the content";
  } else {
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms);
    X509_ALGOR* digest = nullptr;
    if (sk_CMS_SignerInfo_num(signers) != 1) {
      why = "not one signer";
    } else {
      CMS_SignerInfo_get0_algs(sk_CMS_SignerInfo_value(signers, 0), nullptr, nullptr, &digest, nullptr);
      if (digest == nullptr || OBJ_obj2nid(digest->algorithm) != NID_sha256)
        why = "the digest is not SHA-256";
      else if (CMS_verify(cms, nullptr, store, data, nullptr, CMS_BINARY) != 1)
        why = "libcrypto does not verify the signature";
    }
  }
  X509_STORE_free(store);
  CMS_ContentInfo_free(cms);
  BIO_free(data);
  BIO_free(in);
  return why;
}

}  // namespace guibench

#endif
