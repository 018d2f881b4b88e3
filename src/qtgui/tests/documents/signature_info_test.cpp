// The signature information window over files of the peers: a CAdES file
// openssl signed for two of the PKI's signers shows the file's row, the two
// signatures and each signer (the names openssl prints, the count asn1crypto
// reads) in an expanded, read-only tree under QAbstractItemModelTester;
// hostile files give the engine's error row and nothing else; an engine
// that cannot be prepared leaves the tree empty. Pictures per step.
#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>

#include <memory>
#include <string>

#include "documents/SignatureInfoDialog.h"
#include "engine/addsign_fixture.h"
#include "gui_support.h"
#include "documents/widgets_fixture.h"
#include "mainwindow/GuiConstants.h"

namespace {

// Every row text below `parent` of `model`, depth first, indented by level.
QStringList rowTexts(const QAbstractItemModel* model, const QModelIndex& parent = QModelIndex(), int level = 0)
{
  QStringList out;
  for (int r = 0; r < model->rowCount(parent); ++r) {
    const QModelIndex i = model->index(r, 0, parent);
    out << QString(2 * level, QLatin1Char(' ')) + i.data().toString();
    out += rowTexts(model, i, level + 1);
  }
  return out;
}

// Whether every row below `parent` is expanded in `view`.
bool allExpanded(const QTreeView* view, const QModelIndex& parent = QModelIndex())
{
  const QAbstractItemModel* m = view->model();
  for (int r = 0; r < m->rowCount(parent); ++r) {
    const QModelIndex i = m->index(r, 0, parent);
    if (m->rowCount(i) > 0 && (!view->isExpanded(i) || !allExpanded(view, i)))
      return false;
  }
  return true;
}

class SignatureInfoWindow : public addsigntest::EngineAddSign {
protected:
  void SetUp() override
  {
    EngineAddSign::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    ASSERT_EQ(engine.get(), mrvGuiCtx);
    engine->settings->GuiLang = "pl";
  }
  void TearDown() override
  {
    dialog.reset();
    EngineAddSign::TearDown();
  }

  // The window over `path`, built and shown as the program does.
  QTreeView* open(const QString& path)
  {
    dialog.reset(new SignatureInfoDialog(nullptr));
    dialog->buildView(path);
    dialog->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    EXPECT_NE(nullptr, view);
    return view;
  }

  std::unique_ptr<SignatureInfoDialog> dialog;
};

// Two signers of one attached CAdES file: the file's row names the path,
// the format and the packaging; one "Podpis" row per signer info that
// asn1crypto counts, each with the signer whose name openssl prints.
TEST_F(SignatureInfoWindow, CadesFileShowsItsSignaturesAndSigners)
{
  guitest::StepShots shots;
  std::string log;
  ASSERT_TRUE(sh("openssl cms -sign -cades -binary -md sha256 -nodetach -in doc.txt -signer " +
                     pki.dir.file("leaf.pem") + " -inkey " + pki.dir.file("leaf.key") + " -signer " +
                     pki.dir.file("cs1.pem") + " -inkey " + pki.dir.file("cs1.key") + " -certfile " + ca() +
                     " -outform DER -out two.sig",
                 &log))
      << log;
  EXPECT_EQ("2\n", python("from asn1crypto import cms\n"
                          "ci = cms.ContentInfo.load(open('two.sig','rb').read())\n"
                          "print(len(ci['content']['signer_infos']))\n"));
  std::string subjects;
  for (const char* signer : {"leaf", "cs1"}) {
    ASSERT_TRUE(sh(std::string("openssl x509 -noout -subject -nameopt multiline -in ") + pki.dir.file(signer) +
                       ".pem | sed -n 's/^ *commonName *= *//p'",
                   &log))
        << log;
    subjects += log;
  }
  EXPECT_EQ("Forms leaf\nForms cs1\n", subjects);

  QTreeView* view = open(qfile("two.sig"));
  ASSERT_NE(nullptr, view);
  ASSERT_NE(nullptr, view->model());
  QAbstractItemModelTester tester(view->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  shots.shoot(dialog.get(), QStringLiteral("structure"));

  EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), dialog->windowTitle());
  EXPECT_TRUE(dialog->isModal());
  EXPECT_TRUE(view->isHeaderHidden());
  EXPECT_EQ(QAbstractItemView::NoEditTriggers, view->editTriggers());
  EXPECT_EQ(QAbstractItemView::ScrollPerPixel, view->verticalScrollMode());
  EXPECT_EQ(QHeaderView::Stretch, view->header()->sectionResizeMode(0));
  EXPECT_TRUE(allExpanded(view));
  // One root row: the file.
  ASSERT_EQ(1, view->model()->rowCount());
  const QStringList rows = rowTexts(view->model());
  ASSERT_GE(rows.size(), 4);
  EXPECT_EQ(QStringLiteral("Dokument"), rows[0]);
  EXPECT_EQ(QStringLiteral("     Plik z podpisem:   ") + qfile("two.sig"), rows[1]);
  EXPECT_TRUE(rows.contains(QStringLiteral("     Format podpisu:   CAdES, CMS"))) << rows.join('\n').toStdString();
  EXPECT_TRUE(rows.contains(QString::fromUtf8("     Typ podpisu:   podpis otaczający")))
      << rows.join('\n').toStdString();
  EXPECT_EQ(2, rows.count(QStringLiteral("  Podpis")));
  // Each signature's signer, in the order of the signer infos.
  QStringList signers;
  for (int i = 0; i + 1 < rows.size(); ++i)
    if (rows[i] == QString::fromUtf8("    Certyfikat podpisującego"))
      signers << rows[i + 1];
  ASSERT_EQ(2, signers.size()) << rows.join('\n').toStdString();
  EXPECT_TRUE(signers[0].contains(QStringLiteral("Forms leaf"))) << signers[0].toStdString();
  EXPECT_TRUE(signers[1].contains(QStringLiteral("Forms cs1"))) << signers[1].toStdString();

  // "Zamknij" ends the window with 0.
  int result = -1;
  QObject::connect(dialog.get(), &QDialog::finished, [&](int r) { result = r; });
  dialog->findChild<QPushButton*>(QStringLiteral("buttonCloseDialog"))->click();
  EXPECT_EQ(0, result);
  EXPECT_FALSE(dialog->isVisible());
}

struct HostileCase {
  const char* name;
  const char* file;  // made in the test's folder by `make`, or missing
  std::string (*make)(const std::string& signedFile);
  bool errorRow;  // the engine's error line follows the file's row
};
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class SignatureInfoHostile : public SignatureInfoWindow, public ::testing::WithParamInterface<HostileCase> {};

// A file that is no signature, or a broken one, gives the file's row with
// the engine's error line and no signature row; the window still opens and
// closes.
TEST_P(SignatureInfoHostile, GivesTheErrorRowOnly)
{
  const HostileCase& c = GetParam();
  guitest::StepShots shots;
  opstest::EngineOps::opensslSign("good.sig", false);
  ASSERT_FALSE(HasFatalFailure());
  if (c.make != nullptr)
    suitetest::writeFile(file(c.file), c.make(bytes("good.sig")));
  guitest::ModalAnswerer answerer;
  QTreeView* view = open(qfile(c.file));
  ASSERT_NE(nullptr, view);
  ASSERT_NE(nullptr, view->model());
  QAbstractItemModelTester tester(view->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  shots.shoot(dialog.get(), QStringLiteral("error"));
  const QStringList rows = rowTexts(view->model());
  ASSERT_GE(rows.size(), 3) << rows.join('\n').toStdString();
  EXPECT_EQ(QStringLiteral("Dokument"), rows[0]);
  const QStringList errors = {QStringLiteral("  \tPlik nie zawiera poprawnego podpisu."),
                              QString::fromUtf8("  \tBłąd podczas analizy pliku z podpisem.")};
  if (c.errorRow) {
    EXPECT_TRUE(errors.contains(rows[2])) << rows.join('\n').toStdString();
  }
  EXPECT_FALSE(rows.contains(QStringLiteral("  Podpis"))) << rows.join('\n').toStdString();
  EXPECT_TRUE(answerer.boxes.empty());
  dialog->onCloseButtonClicked();
  EXPECT_FALSE(dialog->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    SignatureInfoWindow, SignatureInfoHostile,
    ::testing::Values(
        HostileCase{"Missing", "missing.sig", nullptr, true},
        HostileCase{"Empty", "empty.sig", [](const std::string&) { return std::string(); }, true},
        HostileCase{"PlainText", "plain.sig", [](const std::string&) { return std::string("nothing signed here\n"); }, true},
        // Still read as CMS by its start, but nothing in it verifies.
        HostileCase{"Truncated", "cut.sig", [](const std::string& s) { return s.substr(0, s.size() / 2); }, false},
        HostileCase{"LengthBeyondTheFile", "long.sig",
                    [](const std::string& s) {
                      std::string out = s;
                      // The outer SEQUENCE claims far more than the file holds.
                      out[1] = static_cast<char>(0x84);
                      out.insert(2, std::string("\x7f\xff\xff", 3));
                      return out;
                    },
                    true},
        HostileCase{"DeepNesting", "deep.sig",
                    [](const std::string&) {
                      std::string out;
                      for (int i = 0; i < 5000; ++i)
                        out += std::string("\x30\x80", 2);
                      return out;
                    },
                    true}),
    [](const ::testing::TestParamInfo<HostileCase>& i) { return std::string(i.param.name); });

// An engine whose profile cannot be read: the engine says so in its own
// box, and the window opens with an empty tree.
class SignatureInfoUnprepared : public UnpreparedEngineTest {};

TEST_F(SignatureInfoUnprepared, OpensWithAnEmptyTree)
{
  guitest::StepShots shots;
  suitetest::writeFile(home.file("doc.sig"), "whatever\n");
  guitest::ModalAnswerer answerer;
  SignatureInfoDialog dialog(nullptr);
  dialog.buildView(QString::fromStdString(home.file("doc.sig")));
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  shots.shoot(&dialog, QStringLiteral("empty"));
  auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  ASSERT_NE(nullptr, view);
  EXPECT_TRUE(view->model() == nullptr || view->model()->rowCount() == 0);
  EXPECT_EQ(nullptr, engine->ctx);
  ASSERT_EQ(1u, answerer.boxes.size());
  EXPECT_EQ(QString::fromUtf8("Błąd!"), answerer.boxes[0].title);
}

}  // namespace
