// The token tree of the card diagnostics: SoftHSM with two tokens (one with
// two certificates) and its free slot, checked against `pkcs11-tool -L` and
// `-O`; the rewriting module over the same tokens for other readers and
// makers (merging, the remote-signing slot, IDPrime PIN names, the signature
// token's minimum PIN length) and for listings and readings that fail.
#include <QAbstractItemModelTester>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStringList>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cards/Pkcs11Utils.h"
#include "diag_module_fixture.h"
#include "documents/TokenTreeView.h"
#include "signcert.h"

namespace {

using cardtest::kSoftHsm;
using Model = QSharedPointer<QStandardItemModel>;

// A slot as `pkcs11-tool -L` lists it.
struct Listed {
  QString description, label;
};

std::vector<Listed> parseListing(const std::string& text)
{
  std::vector<Listed> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const QString l = QString::fromUtf8(line.c_str());
    if (l.startsWith(QLatin1String("Slot "))) {
      out.push_back({l.section(QStringLiteral("): "), 1).trimmed(), QString()});
    } else if (!out.empty() && l.trimmed().startsWith(QLatin1String("token label"))) {
      out.back().label = l.section(QLatin1Char(':'), 1).trimmed();
    }
  }
  return out;
}

// The labels of the certificate objects that `pkcs11-tool -O` lists.
QStringList parseCertificateLabels(const std::string& text)
{
  QStringList out;
  std::istringstream in(text);
  std::string line;
  bool inCertificate = false;
  while (std::getline(in, line)) {
    const QString l = QString::fromUtf8(line.c_str());
    if (!l.startsWith(QLatin1Char(' ')))
      inCertificate = l.startsWith(QLatin1String("Certificate Object"));
    else if (inCertificate && l.trimmed().startsWith(QLatin1String("label:")))
      out << l.section(QLatin1Char(':'), 1).trimmed();
  }
  return out;
}

QStringList topTexts(const Model& model)
{
  QStringList out;
  for (int r = 0; r < model->rowCount(); ++r)
    out << model->item(r)->text();
  return out;
}

QStringList childTexts(const QStandardItem* item)
{
  QStringList out;
  for (int r = 0; r < item->rowCount(); ++r)
    if (const QStandardItem* c = item->child(r))
      out << c->text();
  return out;
}

QSharedPointer<CK_TOKEN_INFO> tokenOf(const QStandardItem* item)
{
  return item->data(tokentree::TokenInfoRole).value<QSharedPointer<CK_TOKEN_INFO>>();
}

// A model that already holds one row, as a refresh of an earlier module
// leaves it.
Model earlierModel()
{
  Model model(new QStandardItemModel);
  model->appendRow(new QStandardItem(QStringLiteral("Earlier Reader")));
  return model;
}

// SoftHSM with "alpha" (two certificates), "beta" (none) and its free slot,
// in the order of pkcs11-tool's listing; the rewriting module built beside.
class DiagTokens : public cardtest::DiagModule {
protected:
  void SetUp() override
  {
    cardtest::DiagModule::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("openssl", "openssl");
    const std::string tool = std::string("pkcs11-tool --module ") + kSoftHsm;
    const std::string failed = suitetest::runAll(
        dir, {std::string("softhsm2-util --init-token --free --label alpha --so-pin ") + cardtest::kSoftHsmSoPin +
                  " --pin 123456",
              std::string("softhsm2-util --init-token --free --label beta --so-pin ") + cardtest::kSoftHsmSoPin +
                  " --pin 123456",
              "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout a.key -subj /CN=one "
              "-days 30 -outform DER -out one.der",
              "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout b.key -subj /CN=two "
              "-days 30 -outform DER -out two.der",
              tool + " --token-label alpha --login --pin 123456 --write-object one.der --type cert --label "
                     "'zweite żółw' --id 01",
              tool + " --token-label alpha --login --pin 123456 --write-object two.der --type cert --label first "
                     "--id 02"});
    ASSERT_TRUE(failed.empty()) << failed;
    std::string out;
    ASSERT_TRUE(tool_("-L", out)) << out;
    listed = parseListing(out);
    ASSERT_EQ(3u, listed.size()) << out;
  }
  bool tool_(const std::string& arguments, std::string& out) { return tool(arguments, out); }

  // Loads `module` and reads its tokens into `model`.
  Pkcs11Ret read(const QString& module, Model& model, bool tolvo = true, bool idPrimeNames = false)
  {
    EXPECT_EQ(Pkcs11Utils::P11R_OK, p11.initLibrary(module));
    return p11.readTokens(model, nullptr, tolvo, idPrimeNames);
  }

  // The position (in the slot listing) of the slot whose token has `label`.
  int positionOf(const QString& label) const
  {
    for (std::size_t i = 0; i < listed.size(); ++i)
      if (listed[i].label == label)
        return static_cast<int>(i);
    return -1;
  }

  std::vector<Listed> listed;
};

// One module: a reader row per slot description, sorted, each with its
// token; alpha's certificates are those pkcs11-tool lists, each holding the
// certificate that was written; the first row counts all slots and those
// with a token.
TEST_F(DiagTokens, OneModuleAsPkcs11ToolListsIt)
{
  Model model;
  ASSERT_EQ(Pkcs11Utils::P11R_OK, read(hsmPath, model));
  ASSERT_TRUE(model);
  QAbstractItemModelTester tester(model.data(), QAbstractItemModelTester::FailureReportingMode::Fatal);

  QStringList descriptions;
  for (const Listed& l : listed)
    descriptions << l.description;
  descriptions.sort();
  EXPECT_EQ(descriptions, topTexts(model));
  EXPECT_EQ(3, model->item(0)->data(Pkcs11Utils::SlotCountRole).toInt());
  EXPECT_EQ(3, model->item(0)->data(Pkcs11Utils::TokenSlotCountRole).toInt());

  for (const Listed& l : listed) {
    SCOPED_TRACE(l.description.toStdString());
    const QList<QStandardItem*> found = model->findItems(l.description);
    ASSERT_EQ(1, found.size());
    QStandardItem* reader = found.first();
    const auto slot = reader->data(tokentree::SlotInfoRole).value<QSharedPointer<CK_SLOT_INFO>>();
    ASSERT_TRUE(slot);
    EXPECT_EQ(l.description.toUtf8(),
              QByteArray(reinterpret_cast<const char*>(slot->slotDescription), 64).trimmed());
    ASSERT_EQ(1, reader->rowCount());
    QStandardItem* token = reader->child(0);
    // SoftHSM's free slot holds a token not initialised, without a label.
    EXPECT_EQ(QStringLiteral("Token: ") + (l.label.isEmpty() ? QString::fromUtf8("niezainicjowany") : l.label),
              token->text());
    ASSERT_TRUE(tokenOf(token));

    std::string objects;
    QStringList expected;
    if (!l.label.isEmpty()) {
      ASSERT_TRUE(tool_("--token-label " + l.label.toStdString() + " -O", objects)) << objects;
      for (const QString& c : parseCertificateLabels(objects))
        expected << QStringLiteral("Certyfikat : ") + c;
    }
    expected.sort();
    EXPECT_EQ(expected, childTexts(token)) << objects;
  }

  // The certificate rows hold what was written.
  QStandardItem* alpha = model->findItems(listed[static_cast<std::size_t>(positionOf(QStringLiteral("alpha")))]
                                              .description)
                             .first()
                             ->child(0);
  ASSERT_EQ(2, alpha->rowCount());
  const std::map<QString, std::string> files = {{QStringLiteral("Certyfikat : first"), "two.der"},
                                                {QString::fromUtf8("Certyfikat : zweite żółw"), "one.der"}};
  for (int r = 0; r < alpha->rowCount(); ++r) {
    const auto cert = alpha->child(r)->data(tokentree::CertificateRole).value<QSharedPointer<SignedCertificate>>();
    ASSERT_TRUE(cert);
    std::vector<char> der;
    ASSERT_GT(cert->writeToVector(der), 0);
    const auto file = suitetest::readFile(dir.file(files.at(alpha->child(r)->text())));
    EXPECT_EQ(std::string(file.begin(), file.end()), std::string(der.begin(), der.end()));
  }
}

// Two modules into one model: the rows of both, sorted by reader name; a
// reader seen by both is shown twice; within one module two slots of one
// reader share its row; the earlier rows keep their children.
TEST_F(DiagTokens, TwoModulesMergedAndSorted)
{
  const int alpha = positionOf(QStringLiteral("alpha"));
  const int beta = positionOf(QStringLiteral("beta"));
  set("desc." + std::to_string(alpha), "Shared Reader");
  set("desc." + std::to_string(beta), "Shared Reader");
  Model model;
  ASSERT_EQ(Pkcs11Utils::P11R_OK, read(hsmPath, model));
  ASSERT_EQ(Pkcs11Utils::P11R_OK, read(path(), model));
  QAbstractItemModelTester tester(model.data(), QAbstractItemModelTester::FailureReportingMode::Fatal);

  QStringList expected;
  for (const Listed& l : listed)
    expected << l.description;
  const QString freeSlot = listed[static_cast<std::size_t>(3 - alpha - beta)].description;
  expected << QStringLiteral("Shared Reader") << freeSlot;
  expected.sort();
  EXPECT_EQ(expected, topTexts(model));

  const QList<QStandardItem*> shared = model->findItems(QStringLiteral("Shared Reader"));
  ASSERT_EQ(1, shared.size());
  QStringList tokens = childTexts(shared.first());
  tokens.sort();
  EXPECT_EQ((QStringList{QStringLiteral("Token: alpha"), QStringLiteral("Token: beta")}), tokens);
  // Both copies of the free slot's reader, and SoftHSM's rows of alpha still
  // hold their certificates after the move.
  EXPECT_EQ(2, model->findItems(freeSlot).size());
  EXPECT_EQ(2, model->findItems(listed[static_cast<std::size_t>(alpha)].description).first()->child(0)->rowCount());
  EXPECT_EQ(3, model->item(0)->data(Pkcs11Utils::SlotCountRole).toInt());
  EXPECT_EQ(3, model->item(0)->data(Pkcs11Utils::TokenSlotCountRole).toInt());
}

// A module whose readers hold no card: the earlier rows stay and the first
// row counts the module's slots and no token.
TEST_F(DiagTokens, ReadersWithoutCardKeepEarlierRows)
{
  set("slots.nocard");
  Model model = earlierModel();
  ASSERT_EQ(Pkcs11Utils::P11R_OK, read(path(), model));
  EXPECT_EQ(QStringList{QStringLiteral("Earlier Reader")}, topTexts(model));
  EXPECT_EQ(3, model->item(0)->data(Pkcs11Utils::SlotCountRole).toInt());
  EXPECT_EQ(0, model->item(0)->data(Pkcs11Utils::TokenSlotCountRole).toInt());
}

// The remote-signing slot ("tolvo" anywhere in its description) is shown
// only when asked for.
TEST_F(DiagTokens, RemoteSigningSlotFilter)
{
  set("desc." + std::to_string(positionOf(QStringLiteral("beta"))), "tolvo");
  set("desc." + std::to_string(positionOf(QStringLiteral("alpha"))), "Reader tolvo 2");
  for (const bool include : {true, false}) {
    SCOPED_TRACE(include);
    Model model;
    ASSERT_EQ(Pkcs11Utils::P11R_OK, read(path(), model, include));
    const QStringList rows = topTexts(model);
    EXPECT_EQ(include, rows.contains(QStringLiteral("tolvo")));
    EXPECT_EQ(include, rows.contains(QStringLiteral("Reader tolvo 2")));
    EXPECT_EQ(include ? 3 : 1, rows.size());
  }
}

// IDPrime tokens: with the PIN names on, the signature-PIN token ("Digital"
// in its label) and the card's other token are named by their PIN; tokens
// without "ID Prime" keep the plain name. A Gemalto slot's "Digital" token
// reports 6 as its minimum PIN length whatever the module says, another
// maker's does not.
TEST_F(DiagTokens, IdPrimePinNamesAndSignatureMinimumPin)
{
  const std::string a = std::to_string(positionOf(QStringLiteral("alpha")));
  const std::string b = std::to_string(positionOf(QStringLiteral("beta")));
  const std::string f = std::to_string(3 - std::stoi(a) - std::stoi(b));
  for (const std::string& p : {a, b, f})
    set("minpin." + p, "4");
  set("desc." + a, "Card Reader A");
  set("maker." + a, "Gemalto SA");
  set("label." + a, "Jan (Digital Signature Pin)");
  set("model." + a, "ID Prime MD 840");
  set("desc." + b, "Card Reader B");
  set("maker." + b, "Gemalto SA");
  set("label." + b, "Jan");
  set("model." + b, "ID Prime MD 840");
  set("desc." + f, "Card Reader F");
  set("maker." + f, "Other Maker");
  set("label." + f, "Digital x");

  struct Case {
    bool names;
    const char* a;
    const char* b;
  } const cases[] = {
      {true, "PIN do podpisu dla tokenu: Jan (Digital Signature Pin)", "PIN do karty dla tokenu: Jan"},
      {false, "Token: Jan (Digital Signature Pin)", "Token: Jan"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names);
    Model model;
    ASSERT_EQ(Pkcs11Utils::P11R_OK, read(path(), model, true, c.names));
    ASSERT_EQ((QStringList{QStringLiteral("Card Reader A"), QStringLiteral("Card Reader B"),
                           QStringLiteral("Card Reader F")}),
              topTexts(model));
    EXPECT_EQ(QString::fromLatin1(c.a), model->item(0)->child(0)->text());
    EXPECT_EQ(QString::fromLatin1(c.b), model->item(1)->child(0)->text());
    EXPECT_EQ(QStringLiteral("Token: Digital x"), model->item(2)->child(0)->text());
    EXPECT_EQ(6u, tokenOf(model->item(0)->child(0))->ulMinPinLen);
    EXPECT_EQ(4u, tokenOf(model->item(1)->child(0))->ulMinPinLen);
    EXPECT_EQ(4u, tokenOf(model->item(2)->child(0))->ulMinPinLen);
  }
}

// Failures: no module; no slot (the model is cleared, 0); a failing first
// listing clears the model; a failing second listing or slot record leaves
// it as it was; a token that cannot be read is left out with its reader.
TEST_F(DiagTokens, ListingAndReadingFailures)
{
  {
    Model model = earlierModel();
    p11.deinitLibrary();
    EXPECT_EQ(Pkcs11Utils::P11R_GENERAL_ERROR, p11.readTokens(model, nullptr, true, false));
    EXPECT_EQ(QStringList{QStringLiteral("Earlier Reader")}, topTexts(model));
  }
  struct Case {
    const char* key;
    bool ok;
    bool cleared;
  } const cases[] = {
      {"slots.none", true, true},
      {"slots.fail", false, true},
      {"slots.tokenfail", false, false},
      {"slotfail.1", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    set(c.key);
    Model model = earlierModel();
    const QStandardItemModel* before = model.data();
    const Pkcs11Ret rc = read(path(), model);
    EXPECT_EQ(c.ok, rc == Pkcs11Utils::P11R_OK) << rc;
    EXPECT_EQ(before, model.data()) << "the model was replaced";
    EXPECT_EQ(c.cleared ? QStringList() : QStringList{QStringLiteral("Earlier Reader")}, topTexts(model));
    resetScript();
  }
}

// A token whose record cannot be read makes no row (its reader neither);
// memory sizes the module cannot tell travel unchanged in the token record.
TEST_F(DiagTokens, UnreadableTokenLeftOut)
{
  const int alpha = positionOf(QStringLiteral("alpha"));
  const int beta = positionOf(QStringLiteral("beta"));
  set("tokenfail." + std::to_string(alpha));
  set("mem." + std::to_string(beta));
  Model model;
  ASSERT_EQ(Pkcs11Utils::P11R_OK, read(path(), model));
  const QStringList rows = topTexts(model);
  EXPECT_FALSE(rows.contains(listed[static_cast<std::size_t>(alpha)].description));
  EXPECT_EQ(2, rows.size());
  const auto token = tokenOf(model->findItems(listed[static_cast<std::size_t>(beta)].description).first()->child(0));
  ASSERT_TRUE(token);
  EXPECT_EQ(CK_UNAVAILABLE_INFORMATION, token->ulTotalPublicMemory);
  EXPECT_EQ(CK_UNAVAILABLE_INFORMATION, token->ulFreePrivateMemory);
  EXPECT_EQ(3, model->item(0)->data(Pkcs11Utils::TokenSlotCountRole).toInt());
}

}  // namespace
