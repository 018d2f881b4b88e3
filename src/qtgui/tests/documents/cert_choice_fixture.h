#pragma once
// Tokens for the choice of the signing certificate, beside the tokens of the
// engine's PIN tests: "choice" with certificates of every kind the search
// judges (key usages, validity periods, two under one key identifier),
// "lone" with a single one, "exp1", "exp15", "exp16" whose certificates
// end in that many days, "oddku" with an undecodable key usage beside a
// good one, and "bounds" with one certificate valid through 2030. The certificates that can be chosen for signing
// have their private keys on the token under the same identifier, but for
// "nonrep" and the second of the twins.
#include <QAbstractItemModelTester>
#include <QRegularExpression>

#include <map>
#include <string>
#include <vector>

#include "../engine/auth_fixture.h"

namespace choicetest {

using authtest::kModule;
using authtest::kPinSpare;

// One certificate of the material: where it goes and what the search sees.
struct CertKind {
  const char* token;
  const char* id;  // CKA_ID in hex
  const char* subject;
  const char* keyUsage;  // the extension line, empty for none
  const char* dates;     // "-days N" or openssl ca's "-startdate A -enddate B"
  bool sign;             // digitalSignature or nonRepudiation, or no key usage
  bool valid;            // valid now
  bool key;              // its private key on the token too
};

inline const std::vector<CertKind>& certKinds()
{
  static const std::vector<CertKind> all = {
      {"choice", "11", "/CN=sign-a", "keyUsage=digitalSignature,nonRepudiation", "-days 30", true, true, true},
      {"choice", "12", "/CN=nonrep", "keyUsage=nonRepudiation", "-days 30", true, true, false},
      {"choice", "13", "/CN=noku", "", "-days 30", true, true, true},
      {"choice", "14", "/CN=kenc", "keyUsage=keyEncipherment", "-days 30", false, true, false},
      {"choice", "15", "/CN=expired", "keyUsage=digitalSignature",
       "-startdate 20200101000000Z -enddate 20210101000000Z", true, false, false},
      {"choice", "16", "/CN=future", "keyUsage=digitalSignature",
       "-startdate 20400101000000Z -enddate 20410101000000Z", true, false, false},
      {"choice", "17", "/CN=twin-one", "keyUsage=digitalSignature", "-days 30", true, true, true},
      {"choice", "17", "/CN=twin-two", "keyUsage=digitalSignature", "-days 30", true, true, false},
      {"lone", "21", "/CN=lone", "keyUsage=digitalSignature", "-days 30", true, true, true},
      {"exp1", "31", "/CN=ends-in-1", "keyUsage=digitalSignature", "-days 1", true, true, true},
      {"exp15", "32", "/CN=ends-in-15", "keyUsage=digitalSignature", "-days 15", true, true, true},
      {"exp16", "33", "/CN=ends-in-16", "keyUsage=digitalSignature", "-days 16", true, true, true},
      // A key usage whose value is no BIT STRING (a UTF8String "a").
      {"oddku", "41", "/CN=badku", "keyUsage=DER:0C0161", "-days 30", false, true, false},
      {"oddku", "42", "/CN=dsig", "keyUsage=digitalSignature", "-days 30", true, true, false},
      // Valid through 2030, judged by a child under a fixed clock.
      {"bounds", "51", "/CN=bounded", "keyUsage=digitalSignature",
       "-startdate 20300101000000Z -enddate 20310101000000Z", true, false, false},
  };
  return all;
}

inline std::string pad(const std::string& s, std::size_t n)
{
  std::string out = s;
  out.resize(n, ' ');
  return out;
}

inline std::string trimmed(std::string s)
{
  while (!s.empty() && s.back() == ' ')
    s.pop_back();
  return s;
}

inline std::string unhex(const std::string& hex)
{
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Makes the tokens in the directory of the engine's material (whose SoftHSM
// configuration is in force); `failed` holds the first command that failed.
class ChoiceTokens {
public:
  explicit ChoiceTokens(const suitetest::ScratchDir& dir) : dir_(dir)
  {
    suitetest::writeFile(dir.file("choice-ca.cnf"),
                         "[ca]\ndefault_ca = c\n[c]\ndatabase = choice-index.txt\nnew_certs_dir = .\n"
                         "serial = choice-serial\ndefault_md = sha256\npolicy = p\nunique_subject = no\n"
                         "[p]\ncommonName = supplied\n");
    suitetest::writeFile(dir.file("choice-index.txt"), "");
    suitetest::writeFile(dir.file("choice-serial"), "1000\n");
    std::vector<std::string> commands;
    std::map<std::string, bool> made;
    int n = 0;
    for (const CertKind& c : certKinds()) {
      const std::string t = c.token;
      const std::string tool = std::string("pkcs11-tool --module ") + kModule + " --login --pin " + kPinSpare +
                               " --token-label " + t + " ";
      if (!made[t]) {
        made[t] = true;
        commands.push_back("softhsm2-util --init-token --free --label " + t + " --so-pin 12345678 --pin " +
                           kPinSpare);
      }
      const std::string f = "choice-" + std::to_string(++n);
      suitetest::writeFile(dir.file(f + ".ext"), std::string("basicConstraints=CA:FALSE\n") + c.keyUsage + "\n");
      commands.push_back("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + f +
                         ".key -subj /CN=x -out " + f + ".csr");
      const std::string dates = c.dates;
      if (dates.rfind("-days", 0) == 0)
        commands.push_back("openssl x509 -req -in " + f + ".csr -CA ca.crt -CAkey ca.key " + dates + " -subj " +
                           c.subject + " -extfile " + f + ".ext -out " + f + ".pem");
      else
        commands.push_back("openssl ca -batch -notext -config choice-ca.cnf -cert ca.crt -keyfile ca.key -in " + f +
                           ".csr -subj " + c.subject + " " + dates + " -extfile " + f + ".ext -out " + f + ".pem");
      commands.push_back("openssl x509 -in " + f + ".pem -outform DER -out " + f + ".der");
      commands.push_back(tool + "--write-object " + f + ".der --type cert --id " + c.id);
      if (c.key)
        commands.push_back(tool + "--write-object " + f + ".key --type privkey --id " + c.id);
      files_.push_back(f);
    }
    failed = suitetest::runAll(dir, commands);
    PKCS11Device::unloadHandles();
  }

  // The DER of the material's certificate with that subject.
  QByteArray der(const std::string& subject) const
  {
    for (std::size_t i = 0; i < certKinds().size(); ++i)
      if (subject == certKinds()[i].subject)
        return bytes(files_[i] + ".der");
    return QByteArray();
  }
  // The material's certificate whose DER this is; empty for none.
  std::string subjectOf(const QByteArray& der) const
  {
    for (std::size_t i = 0; i < certKinds().size(); ++i)
      if (der == bytes(files_[i] + ".der"))
        return certKinds()[i].subject;
    return std::string();
  }
  // The certificates of a token in the order the module lists them, as
  // pkcs11-tool shows them: subject, key identifier and DER (read by
  // pkcs11-tool where the identifier is the object's alone).
  struct Listed {
    std::string subject;  // "/CN=..."
    std::string keyId;
    QByteArray der;
  };
  std::vector<Listed> listed(const std::string& token) const
  {
    std::string out;
    suitetest::run(dir_,
                   std::string("pkcs11-tool --module ") + kModule + " --token-label " + token +
                       " --list-objects --type cert",
                   out);
    std::vector<Listed> result;
    const QRegularExpression subjectLine(QStringLiteral("^\\s*subject:\\s*DN:\\s*CN=(\\S+)\\s*$"));
    const QRegularExpression idLine(QStringLiteral("^\\s*ID:\\s*([0-9a-fA-F]+)\\s*$"));
    std::string subject;
    for (const QString& line : QString::fromStdString(out).split('\n')) {
      const QRegularExpressionMatch s = subjectLine.match(line);
      if (s.hasMatch())
        subject = "/CN=" + s.captured(1).toStdString();
      const QRegularExpressionMatch i = idLine.match(line);
      if (i.hasMatch()) {
        result.push_back({subject, unhex(i.captured(1).toStdString()), QByteArray()});
        subject.clear();
      }
    }
    for (Listed& l : result) {
      int same = 0;
      for (const Listed& o : result)
        same += o.keyId == l.keyId;
      if (same != 1)
        continue;
      const std::string file = dir_.file("choice-read.der");
      suitetest::run(dir_,
                     std::string("pkcs11-tool --module ") + kModule + " --token-label " + token +
                         " --read-object --type cert --id " + hexOf(l.keyId) + " -o " + file,
                     out);
      l.der = bytes("choice-read.der");
    }
    return result;
  }
  // The slot listing of pkcs11-tool.
  std::string slots() const
  {
    std::string out;
    suitetest::run(dir_, std::string("pkcs11-tool --module ") + kModule + " -L", out);
    return out;
  }
  static const CertKind* kindOf(const std::string& subject)
  {
    for (const CertKind& c : certKinds())
      if (subject == c.subject)
        return &c;
    return nullptr;
  }
  static std::string hexOf(const std::string& bytes)
  {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
      out.push_back(digits[b >> 4]);
      out.push_back(digits[b & 15]);
    }
    return out;
  }

  std::string failed;

private:
  QByteArray bytes(const std::string& name) const
  {
    QFile f(QString::fromStdString(dir_.file(name)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  const suitetest::ScratchDir& dir_;
  std::vector<std::string> files_;
};

// The engine's fixture over these tokens: a profile of SoftHSM with a token
// label and, unless told, no certificate of its own (attribute 7 unset).
class CertChoice : public authtest::EngineAuth {
protected:
  static void SetUpTestSuite()
  {
    authtest::EngineAuth::SetUpTestSuite();
    tokens_ = new ChoiceTokens(material_->dir);
  }
  static void TearDownTestSuite()
  {
    delete tokens_;
    tokens_ = nullptr;
    authtest::EngineAuth::TearDownTestSuite();
  }
  void SetUp() override
  {
    authtest::EngineAuth::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    ASSERT_TRUE(tokens_->failed.empty()) << tokens_->failed;
  }
  void openChoice(const std::string& label, const std::string& keyId = std::string())
  {
    MrvProfile* p = mrvCreateProfile(MRVPROFILE_TYPE_PKCS11);
    ASSERT_NE(nullptr, p);
    setText(p, MRVPROFILE_ATTR_NAME, "GUI_CHOICE");
    setText(p, MRVPROFILE_ATTR_PKCS11_LIB, kModule);
    setText(p, MRVPROFILE_ATTR_KEEP_SESSION_OPEN, authtest::le8(0));
    if (!label.empty())
      setText(p, MRVPROFILE_ATTR_SKEY_TOKEN, label);
    if (!keyId.empty())
      setText(p, MRVPROFILE_ATTR_SKEY_ID, keyId);
    setText(p, MRVPROFILE_ATTR_DB_TYPE, "w pamieci");
    open(p, MRVPROFILE_TYPE_PKCS11, 0, 0);
    engine->pkcs11LibraryPath = QString::fromLatin1(kModule);
  }
  // A profile attribute as bytes; empty when it is not set.
  static std::string attr(MrvProfile* p, long id)
  {
    long length = 0;
    if (mrvGetProfileAttr(p, id, nullptr, &length) > 10 || length <= 0)
      return std::string();
    std::string value(static_cast<std::size_t>(length) + 1, '\0');
    length = static_cast<long>(value.size());
    if (mrvGetProfileAttr(p, id, &value[0], &length) > 10)
      return std::string();
    value.resize(static_cast<std::size_t>(length));
    return value;
  }

  static inline ChoiceTokens* tokens_ = nullptr;
};

// Reports what QAbstractItemModelTester finds while it lives.
class ModelWarnings {
public:
  ModelWarnings()
  {
    seen().clear();
    previous() = qInstallMessageHandler(&ModelWarnings::handle);
  }
  ~ModelWarnings() { qInstallMessageHandler(previous()); }
  static QStringList& seen()
  {
    static QStringList list;
    return list;
  }

private:
  static QtMessageHandler& previous()
  {
    static QtMessageHandler h = nullptr;
    return h;
  }
  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
  {
    if (context.category != nullptr && QLatin1String(context.category).startsWith(QLatin1String("qt.modeltest")))
      seen().append(text);
    else if (previous() != nullptr)
      previous()(type, context, text);
  }
};

}  // namespace choicetest
