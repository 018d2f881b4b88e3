// The verification wizard's file and result pages end to end: the status
// icon of each verified file, the warning about signatures without a
// time-stamp, the result page's tools, the buttons per page of both
// operation types, files refused before verification, a basic PDF signature
// offered only the archive form (pdfsig judges the output), and the
// counter-signing started from the result page: after a refused
// authentication each file is counter-signed once, and a cancel after the
// first of five files leaves complete files and no working file.
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTreeWidgetItem>

#include "actions/ContrSignResultWizardPage.h"
#include "actions/ConvertLongEndWizardPage.h"
#include "countersign_wizard_fixture.h"
#include "documents/QtGuiProgressDialog.h"
#include "documents/SelectFilesWizardPage.h"
#include "documents/VerifyResultWizardPage.h"
#include "engine/sign_fixture.h"
#include "engine/task_fixture.h"
#include "src/api/core/pinapi_int.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "test_pictures.h"

namespace {

using cswizardtest::counterSignatureScript;
using cswizardtest::settle;
using cswizardtest::visibleButtons;
using Tree = QtGuiSelectedFilesTreeWidget;

// The document pictures in colours of their own, so that a row's icon is
// told by its colour (and a screenshot shows green for a good signature).
const picturetest::Pictures& docPictures()
{
  static const picturetest::Pictures pictures = {{"doc_green.png", QColor(0, 170, 0)},
                                                 {"doc_yellow.png", QColor(235, 190, 0)},
                                                 {"doc_red.png", QColor(210, 0, 0)},
                                                 {"warning.png", QColor(250, 140, 0)}};
  return pictures;
}

QSharedPointer<MVTaskParam> rowTask(const QTreeWidgetItem* row)
{
  return row->data(0, Tree::TaskParamRole).value<QSharedPointer<MVTaskParam>>();
}

// The files of a folder whose names end in one of the working files'
// suffixes.
QStringList workingFiles(const std::string& dir)
{
  return QDir(QString::fromStdString(dir))
      .entryList({QStringLiteral("*.rpr"), QStringLiteral("*.001"), QStringLiteral("*.rpm"), QStringLiteral("*.tmp")},
                 QDir::Files);
}

class VerifyWizardE2E : public cswizardtest::WizardE2E {
protected:
  void SetUp() override
  {
    WizardE2E::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    static suitetest::ScratchDir pictureDir;
    static const std::string registered = picturetest::registerPictures(pictureDir, "verifydocs", docPictures(), 16);
    ASSERT_EQ("", registered);
  }

  // A basic PAdES signature by the core over a one-page PDF, as `name`.
  void corePdf(const std::string& name)
  {
    suitetest::writeFile(file(name + ".src.pdf"), tasktest::onePagePdf("0 0 595 842", "BT 72 720 Td ET    "));
    QSharedPointer<MVTaskParam> t(new MVTaskParam(MRV_OP_SIGN));
    t->input = qfile(name + ".src.pdf");
    t->xmlAttachments.reset(new QStringList);
    t->signatureFormat = SGN_FORMAT_PADES;
    t->signatureType = SGN_TYPE_ENVELOPING;
    t->signatureForm = 4;
    t->useExtensionMapping = false;
    std::list<QSharedPointer<MVTaskParam>> tasks;
    std::list<MVBadFileParam> bad;
    const MrvOpType before = engine->opType;
    engine->opType = MRV_OP_SIGN;
    // The task names its format; the engine still wants the extension known.
    engine->settings->signatureExtensions.insert({"*.PDF", SGN_FORMAT_PADES, SGN_TYPE_ENVELOPING});
    ASSERT_TRUE(engine->buildSignatureTaskList({t}, tasks, bad, false));
    for (const MVBadFileParam& b : bad)
      ADD_FAILURE() << b.path.toStdString() << ": " << b.code << " " << engine->getErrorText(b.code).toStdString();
    ASSERT_EQ(1u, tasks.size());
    // Signed alone, read under this name.
    tasks.front()->temporary = tasks.front()->workingBase + QStringLiteral(".rpr");
    MVResultEvent signing;
    signing.task = tasks.front();
    const int rc = engine->sign(tasks.front(), &signing);
    engine->opType = before;
    delete signing.treeItem;
    signing.treeItem = nullptr;
    ASSERT_LE(rc, 10) << report();
    ASSERT_TRUE(QFile::rename(tasks.front()->temporary, qfile(name)));
    ASSERT_EQ(0, ::remove(file(name + ".src.pdf").c_str()));
  }

  // An NSS database "nss" trusting the PKI's root, for pdfsig.
  void nssTrust()
  {
    std::string log;
    ASSERT_TRUE(sh("rm -rf nss && mkdir nss && certutil -N -d sql:nss --empty-password && "
                   "certutil -A -d sql:nss -n ca -t CT,C,C -i " + ca(),
                   &log))
        << log;
  }

  // A PDF signed by pdfsig with the PKI's signer imported into the NSS
  // database "nss" (nssTrust() first), as `name`.
  void popplerPdf(const std::string& name)
  {
    suitetest::writeFile(file(name + ".src.pdf"), tasktest::onePagePdf("0 0 595 842", "BT 72 720 Td ET    "));
    std::string log;
    ASSERT_TRUE(sh("pk12util -i " + opstest::signerKeyFile() + " -d sql:nss -W '" + authtest::kFilePass +
                       "' -K '' 2>&1",
                   &log))
        << log;
    std::string nicks;
    ASSERT_TRUE(sh("certutil -L -d sql:nss | awk 'NR > 4 && $NF ~ /u,u,u/ { $NF = \"\"; sub(/ +$/, \"\"); print }'",
                   &nicks))
        << nicks;
    const std::string nick = nicks.substr(0, nicks.find('\n'));
    ASSERT_FALSE(nick.empty()) << "no key in the NSS database";
    ASSERT_TRUE(sh("pdfsig -nssdir sql:nss -add-signature -nick '" + nick + "' " + name + ".src.pdf " + name + " 2>&1",
                   &log))
        << log;
    ASSERT_EQ(0, ::remove(file(name + ".src.pdf").c_str()));
  }

  // Shoots each run's progress dialog when its first file starts.
  QMetaObject::Connection shootProgress(BasicTypeWizardPage* p, guitest::StepShots& shots, const char* step)
  {
    return QObject::connect(p, &BasicTypeWizardPage::processedFileName, p, [p, &shots, step] {
      if (QtGuiProgressDialog* progress = p->runProgressDialog())
        if (progress->isVisible())
          shots.shoot(progress, QString::fromLatin1(step));
    });
  }

  std::string iconOf(QTreeWidgetItem* row) const { return picturetest::pictureOf(row->icon(0), docPictures(), 16); }
};

}  // namespace

// The authentication of a verification per profile type and settings: the
// card is looked for first only on a card profile that asks for it or its
// PIN; the PIN is asked for a key file until the session has opened it (its
// configuration record checked), for a card when the settings or the caller
// (decrypt and verify) want it.
TEST(VerifyWizardAuthSteps, CardCheckAndPinQuestionPerProfileAndSettings)
{
  struct Case {
    int profile;
    bool verifyAskPin, askForCard, forced, opened;
    bool checkCard, askPin;
  };
  const int file = MRVPROFILE_TYPE_PKCS12, card = MRVPROFILE_TYPE_PKCS11;
  const Case cases[] = {
      {file, false, false, false, false, false, true}, {file, true, true, false, false, false, true},
      {file, false, false, true, false, false, true},  {file, false, false, false, true, false, false},
      {file, true, true, false, true, false, false},   {file, false, false, true, true, false, true},
      {card, false, false, false, false, false, false}, {card, true, false, false, false, true, true},
      {card, false, true, false, false, true, false},  {card, true, true, false, false, true, true},
      {card, false, false, true, false, true, true},   {card, false, true, true, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "profile " << c.profile << " askPin " << c.verifyAskPin << " card "
                                      << c.askForCard << " forced " << c.forced << " opened " << c.opened);
    const SelectFilesWizardPage::VerifyAuthSteps steps =
        SelectFilesWizardPage::verifyAuthSteps(c.profile, c.verifyAskPin, c.askForCard, c.forced, c.opened);
    EXPECT_EQ(c.checkCard, steps.checkCard);
    EXPECT_EQ(c.askPin, steps.askPin);
  }
}

// The verification on a SoftHSM card profile whose module list names a module
// that does not load before SoftHSM: the card check shows that module's box
// and goes on to SoftHSM's token; the PIN question comes when the settings or
// the caller want it; the file is verified on the result page in every case.
class VerifyWizardCard : public VerifyWizardE2E {
protected:
  static void SetUpTestSuite()
  {
    VerifyWizardE2E::SetUpTestSuite();
    const formstest::Pki& pki = formstest::Pki::get();
    if (material_ == nullptr || !material_->failed.empty() || !pki.ok)
      return;
    tokenFailed_ = signtest::writePkiToken(material_->dir, pki);
  }

  // The engine on the token profile, its module list `missing;SoftHSM` on
  // disk and in the session, with the two settings.
  void openCard(const std::string& missing, bool verifyAskPin, bool askForCard)
  {
    ASSERT_TRUE(tokenFailed_.empty()) << tokenFailed_;
    const std::string list = missing + ";" + authtest::kModule;
    MrvProfile* p = mrvCreateProfile(MRVPROFILE_TYPE_PKCS11);
    ASSERT_NE(nullptr, p);
    setText(p, MRVPROFILE_ATTR_NAME, "GUI_AUTH_TOKEN");
    setText(p, MRVPROFILE_ATTR_PKCS11_LIB, authtest::kModule);
    setText(p, MRVPROFILE_ATTR_PKCS11_LIB_LIST, list);
    setText(p, MRVPROFILE_ATTR_SKEY_TOKEN, signtest::kPkiToken);
    setText(p, MRVPROFILE_ATTR_SKEY_ID, std::string(1, '\x01'));
    // The card's decryption key: the PIN that a verification (and a
    // decryption) of this profile needs.
    setText(p, MRVPROFILE_ATTR_DKEY_TOKEN, signtest::kPkiToken);
    setText(p, MRVPROFILE_ATTR_DKEY_ID, std::string(1, '\x01'));
    setText(p, MRVPROFILE_ATTR_DB_TYPE, "w pamieci");
    const int rc = mrvWriteProfile(p, PROFILE_MEDIA_USER, nullptr);
    mrvDeleteObject(p);
    ASSERT_EQ(0, rc);
    closeEngine();
    engine.reset(new MrvGuiCtx);
    openToken(signtest::kPkiToken, 0, 0);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(nullptr, engine->ctx);
    ASSERT_EQ(MRVPROFILE_TYPE_PKCS11, engine->profileType);
    setText(engine->profile, MRVPROFILE_ATTR_PKCS11_LIB_LIST, list);
    for (MrvProfile* q : {engine->profile, mrvGetProfileFromCtx(engine->ctx)}) {
      setText(q, MRVPROFILE_ATTR_DKEY_TOKEN, signtest::kPkiToken);
      setText(q, MRVPROFILE_ATTR_DKEY_ID, std::string(1, '\x01'));
    }
    trust(engine->ctx);
    engine->profileName = QStringLiteral("GUI_AUTH_TOKEN");
    engine->settings->GuiVerifyAskPin = verifyAskPin ? 1 : 0;
    engine->settings->GuiAllwaysAskForCard = askForCard ? 1 : 0;
    ASSERT_NO_FATAL_FAILURE(freshCrl());
    useFreshCrl(engine->ctx);
  }

  static inline std::string tokenFailed_;
};

TEST_F(VerifyWizardCard, CardCheckAndPinQuestionAsTheSettingsSay)
{
  struct Case {
    bool verifyAskPin, askForCard, forced;
    bool checkCard, askPin;
  };
  const Case cases[] = {{false, false, false, false, false}, {true, false, false, true, true},
                        {false, true, false, true, false},   {true, true, false, true, true},
                        {false, false, true, true, true},    {false, true, true, true, true}};
  const std::string missing = file("no-such-module.so");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "askPin " << c.verifyAskPin << " card " << c.askForCard << " forced "
                                      << c.forced);
    const std::string name = "card" + std::to_string(++n) + ".sig";
    opensslSign(name, false);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(openCard(missing, c.verifyAskPin, c.askForCard));
    verifyWizard.reset(new VerifySignatureWizard(MRV_OP_VERIFY, nullptr));
    verifyWizard->setForceVerifyAskPin(c.forced);
    verifyWizard->addFileList({qfile(name)});
    verifyWizard->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(verifyWizard.get()));

    guitest::StepShots shots;
    QStringList boxes;
    int pins = 0;
    {
      guitest::ModalAnswerer answerer([&](QWidget* w) {
        if (auto* message = qobject_cast<QMessageBox*>(w)) {
          boxes << message->text();
          message->accept();
          return;
        }
        if (auto* pin = qobject_cast<PinDialog*>(w)) {
          ++pins;
          shots.shoot(pin, "card-pin");
          auto* edit = pin->findChild<QLineEdit*>("pinEdit");
          QTest::keyClicks(edit, QString::fromLatin1(authtest::kPinMain));
          QTest::keyClick(edit, Qt::Key_Return);
          return;
        }
        ADD_FAILURE() << "unexpected dialog " << w->metaObject()->className();
        w->close();
      });
      QTest::mouseClick(box()->verifyButton, Qt::LeftButton);
      ASSERT_TRUE(guitest::spinUntil([&] { return page() == 1; }, 60000)) << "the verification did not end";
      settle();
    }
    shots.shoot(vwiz(), "card-verified");
    if (c.checkCard) {
      ASSERT_EQ(1, boxes.size()) << boxes.join(QLatin1Char('|')).toStdString();
      EXPECT_TRUE(boxes[0].startsWith(QString::fromUtf8("Dla biblioteki: ") + QString::fromStdString(missing)))
          << boxes[0].toStdString();
    } else {
      EXPECT_EQ(QStringList(), boxes);
    }
    EXPECT_EQ(c.askPin ? 1 : 0, pins);
    QtGuiSelectedFilesTreeWidget* tree = vwiz()->verifyPage()->filesTree();
    ASSERT_EQ(1, tree->topLevelItemCount());
    EXPECT_EQ("doc_green.png", iconOf(tree->topLevelItem(0)));
    QTest::mouseClick(box()->closeButton, Qt::LeftButton);
    settle();
    verifyWizard.reset();
  }
}

// Good signatures get green rows, a file that is no signature a red one;
// a correct signature without a time-stamp brings the warning, once; the
// result page offers its tools and context menu.
TEST_F(VerifyWizardE2E, GoodSignaturesShowGreenRows)
{
  struct Case {
    const char* name;
    bool withBes;  // an openssl signature without a time-stamp beside the T one
    bool warned;
  };
  const Case cases[] = {{"timestamped-only", false, false}, {"with-basic", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    guitest::StepShots shots;
    const std::string prefix = std::string(c.name) + "-";
    std::vector<std::string> names = {prefix + "t.sig", prefix + "junk.sig"};
    ASSERT_NO_FATAL_FAILURE(timestamped(names[0]));
    suitetest::writeFile(file(names[1]), "nothing signed\n");
    if (c.withBes) {
      names.push_back(prefix + "bes.sig");
      opensslSign(names.back(), false);
      ASSERT_FALSE(HasFatalFailure());
    }
    ASSERT_NO_FATAL_FAILURE(openVerify(names));
    const QMetaObject::Connection hook = shootProgress(vwiz()->selectFilesPage(), shots, "verifying");
    int pins = 0;
    ASSERT_NO_FATAL_FAILURE(verifyAll(shots, pins));
    QObject::disconnect(hook);

    VerifyResultWizardPage* results = vwiz()->verifyPage();
    QtGuiSelectedFilesTreeWidget* tree = results->filesTree();
    ASSERT_EQ(static_cast<int>(names.size()), tree->topLevelItemCount());
    int green = 0;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      QTreeWidgetItem* row = tree->topLevelItem(i);
      SCOPED_TRACE(row->text(0).toStdString());
      const QSharedPointer<MVTaskParam> task = rowTask(row);
      if (row->text(0) == qfile(names[1])) {
        // Refused: no record, the red picture, the engine's reason.
        EXPECT_TRUE(task.isNull());
        EXPECT_EQ("doc_red.png", iconOf(row));
        ASSERT_EQ(1, row->childCount());
        EXPECT_EQ(QString::fromUtf8("Nie można zweryfikować pliku ") + row->text(0) + ": " +
                      MrvGuiCtx::afterColon(engine->getErrorText(row->data(0, Tree::ResultCodeRole).toInt())) + ".",
                  row->child(0)->text(0));
        continue;
      }
      ASSERT_FALSE(task.isNull());
      EXPECT_EQ(4, task->lowestStatus);
      EXPECT_EQ("doc_green.png", iconOf(row));
      green += iconOf(row) == "doc_green.png";
      EXPECT_TRUE(row->isExpanded());
      EXPECT_LE(row->data(0, Tree::ResultCodeRole).toInt(), 10);
    }
    EXPECT_EQ(static_cast<int>(names.size()) - 1, green);
    // The first row is selected for the tools.
    EXPECT_EQ(tree->topLevelItem(0), tree->currentItem());
    shots.shoot(vwiz(), "green-rows");

    QWidget* warning = results->untimestampedWarning();
    EXPECT_EQ(c.warned, warning != nullptr);
    if (warning != nullptr) {
      EXPECT_TRUE(warning->isVisible());
      auto* title = warning->findChild<QLabel*>(QStringLiteral("warningLabel"));
      auto* text = warning->findChild<QLabel*>(QStringLiteral("verificationWarningLabel"));
      ASSERT_NE(nullptr, title);
      ASSERT_NE(nullptr, text);
      EXPECT_NE(-1, title->text().indexOf(QString::fromUtf8("Uwaga!!!")));
      EXPECT_TRUE(text->wordWrap());
      EXPECT_NE(-1, text->text().indexOf(QString::fromUtf8(
                        "Co najmniej jeden z weryfikowanych podpisów nie został oznakowany czasem.")));
      // Becoming current again adds no second panel.
      results->initializePage();
      EXPECT_EQ(warning, results->untimestampedWarning());
      EXPECT_EQ(1, results->findChildren<QLabel*>(QStringLiteral("warningLabel")).size());
    }

    // The tools on the selected row, the context menu's entries.
    MVToolBar* bar = results->toolBar();
    EXPECT_TRUE(bar->isVisibleTo(vwiz()));
    for (MVToolBar::ToolButtonType t : {MVToolBar::DocumentView, MVToolBar::OpenDirectory,
                                        MVToolBar::SignatureAttributesView, MVToolBar::CertificateView,
                                        MVToolBar::RaportView, MVToolBar::ViewPdfRaport, MVToolBar::Help})
      EXPECT_TRUE(bar->toolButtonVisible(t)) << t;
    EXPECT_FALSE(bar->toolButtonVisible(MVToolBar::AddFiles));
    EXPECT_EQ((QList<Tree::ContextMenuItem>{Tree::PresentDoc, Tree::ShowCrt, Tree::SigAttr, Tree::Separator,
                                            Tree::ShowRaport}),
              tree->getContextMenuItems());
    EXPECT_FALSE(tree->acceptDrops());
    EXPECT_FALSE(results->optionsTab()->isVisibleTo(vwiz()));

    settle();
    verifyWizard.reset();
    openFileAt(opstest::signerKeyFile(), 0, 0);
    ASSERT_EQ(0, mrvStorePIN(engine->ctx, 1, authtest::kFilePass));
    ASSERT_EQ(0, mrvAuthenticateEx(engine->ctx, 0)) << report();
    trust(engine->ctx);
  }
}

// The buttons of pages 0 and 1 for verify (2) and decrypt and verify (3),
// and the PIN question on a key-file profile that the session has opened
// already: none before a verification, one before a decryption (its key).
TEST_F(VerifyWizardE2E, ButtonsPerPageForBothOperationTypes)
{
  struct Case {
    const char* name;
    MrvOpType op;
    const char* page0;
    const char* page1;
  };
  const Case cases[] = {{"verify", MRV_OP_VERIFY, "CV", "NZV"}, {"decrypt-verify", MRV_OP_DECRYPT_VERIFY, "CV", "Z"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    guitest::StepShots shots;
    const std::string name = std::string(c.name) + ".sig";
    ASSERT_NO_FATAL_FAILURE(timestamped(name));
    ASSERT_NO_FATAL_FAILURE(openVerify({name}, c.op, c.op == MRV_OP_DECRYPT_VERIFY));
    EXPECT_EQ(c.page0, visibleButtons(box()));
    EXPECT_EQ(QString::fromUtf8("&Weryfikuj"), box()->verifyButton->text());
    // The file page offers an output folder and its file tools.
    SelectFilesWizardPage* files = vwiz()->selectFilesPage();
    EXPECT_TRUE(files->optionsTab()->isVisibleTo(vwiz()));
    for (MVToolBar::ToolButtonType t : {MVToolBar::AddFiles, MVToolBar::AddFolder, MVToolBar::RemoveFile,
                                        MVToolBar::RemoveAll, MVToolBar::DocumentView, MVToolBar::Help})
      EXPECT_TRUE(files->toolBar()->toolButtonVisible(t)) << t;
    int pins = 0;
    ASSERT_TRUE(mrvKeyFileOpenedInt(engine->ctx));
    ASSERT_NO_FATAL_FAILURE(verifyAll(shots, pins));
    EXPECT_EQ(c.op == MRV_OP_DECRYPT_VERIFY ? 1 : 0, pins);
    EXPECT_EQ(c.page1, visibleButtons(box()));
    const bool extendable = c.op == MRV_OP_VERIFY;
    EXPECT_EQ(extendable, box()->verifyButton->isEnabled());
    EXPECT_EQ(extendable, box()->nextButton->isEnabled());
    ASSERT_NO_FATAL_FAILURE(closeRejected());
    ASSERT_NO_FATAL_FAILURE(reopenKeyFileSession());
  }
}

// Every file refused before verification: the result page at once, a red
// row per file with the engine's reason, no progress dialog, no conversion.
TEST_F(VerifyWizardE2E, AllFilesRejectedShowTheResultPageWithoutProgress)
{
  guitest::StepShots shots;
  suitetest::writeFile(file("one.sig"), "nothing signed\n");
  suitetest::writeFile(file("two.p7s"), "no signature either\n");
  ASSERT_NO_FATAL_FAILURE(openVerify({"one.sig", "two.p7s"}));
  int pins = 0;
  ASSERT_NO_FATAL_FAILURE(verifyAll(shots, pins));
  EXPECT_EQ(nullptr, vwiz()->selectFilesPage()->runProgressDialog());
  EXPECT_EQ(0, vwiz()->selectFilesPage()->startedTasks());
  QtGuiSelectedFilesTreeWidget* tree = vwiz()->verifyPage()->filesTree();
  ASSERT_EQ(2, tree->topLevelItemCount());
  for (int i = 0; i < 2; ++i) {
    QTreeWidgetItem* row = tree->topLevelItem(i);
    SCOPED_TRACE(row->text(0).toStdString());
    EXPECT_EQ("doc_red.png", iconOf(row));
    ASSERT_EQ(1, row->childCount());
    const int code = row->data(0, Tree::ResultCodeRole).toInt();
    EXPECT_GT(code, 10);
    EXPECT_EQ(QString::fromUtf8("Nie można zweryfikować pliku ") + row->text(0) + ": " +
                  MrvGuiCtx::afterColon(engine->getErrorText(code)) + ".",
              row->child(0)->text(0));
  }
  EXPECT_EQ((QStringList{qfile("one.sig"), qfile("two.p7s")}),
            (QStringList{tree->topLevelItem(0)->text(0), tree->topLevelItem(1)->text(0)}));
  EXPECT_FALSE(box()->verifyButton->isEnabled());
  EXPECT_FALSE(box()->nextButton->isEnabled());
  QStringList verified{QStringLiteral("stale")};
  vwiz()->verifyPage()->getVerifiedFilesList(verified);
  EXPECT_TRUE(verified.isEmpty());
  // Outside the counter-signature wizard the counter-signing only lets the
  // records go.
  QSignalSpy released(vwiz()->verifyPage(), &BasicTypeWizardPage::userDataDelete);
  vwiz()->verifyPage()->startCountersing();
  EXPECT_EQ(1, released.count());
  EXPECT_EQ(0u, vwiz()->verifyPage()->queuedTasks());
}

// Basic PDF signatures made by the core and by pdfsig: the archive form is
// offered, the LONG form is not; the archive outputs still pass pdfsig.
TEST_F(VerifyWizardE2E, BasicPdfSignaturesEnableOnlyTheArchiveButton)
{
  SUITE_NEED_PROGRAM("pdfsig", "poppler-utils");
  SUITE_NEED_PROGRAM("certutil", "libnss3-tools");
  SUITE_NEED_PROGRAM("pk12util", "libnss3-tools");
  ASSERT_NO_FATAL_FAILURE(nssTrust());
  guitest::StepShots shots;
  ASSERT_NO_FATAL_FAILURE(corePdf("core.pdf"));
  ASSERT_NO_FATAL_FAILURE(popplerPdf("poppler.pdf"));
  for (const char* made : {"core.pdf", "poppler.pdf"}) {
    std::string log;
    sh(std::string("pdfsig -nssdir sql:nss ") + made + " 2>&1", &log);
    ASSERT_NE(std::string::npos, log.find("Signature is Valid")) << made << "\n" << log;
  }
  ASSERT_NO_FATAL_FAILURE(openVerify({"core.pdf", "poppler.pdf"}));
  int pins = 0;
  const QMetaObject::Connection hook = shootProgress(vwiz()->selectFilesPage(), shots, "verifying");
  ASSERT_NO_FATAL_FAILURE(verifyAll(shots, pins));
  QObject::disconnect(hook);
  QtGuiSelectedFilesTreeWidget* tree = vwiz()->verifyPage()->filesTree();
  ASSERT_EQ(2, tree->topLevelItemCount());
  for (int i = 0; i < 2; ++i) {
    QTreeWidgetItem* row = tree->topLevelItem(i);
    SCOPED_TRACE(row->text(0).toStdString());
    const QSharedPointer<MVTaskParam> task = rowTask(row);
    ASSERT_FALSE(task.isNull());
    EXPECT_EQ(SIG_PDF, task->protectionType);
    EXPECT_EQ(4, task->signatureForm);
    EXPECT_EQ(4, task->lowestStatus);
    EXPECT_EQ("doc_green.png", iconOf(row));
  }
  EXPECT_EQ("NZV", visibleButtons(box()));
  EXPECT_FALSE(box()->verifyButton->isEnabled());
  EXPECT_TRUE(box()->nextButton->isEnabled());

  ASSERT_NO_FATAL_FAILURE(choose(shots, true));
  ASSERT_EQ(2, vwiz()->convertStartPage()->filesTree()->topLevelItemCount());
  int convertPins = 0;
  QStringList boxes;
  const QMetaObject::Connection converting = shootProgress(vwiz()->convertStartPage(), shots, "converting");
  ASSERT_NO_FATAL_FAILURE(convert(shots, convertPins, boxes));
  QObject::disconnect(converting);
  EXPECT_EQ(QStringList(), boxes);
  QtGuiSelectedFilesTreeWidget* end = vwiz()->convertEndPage()->filesTree();
  ASSERT_EQ(2, end->topLevelItemCount());
  for (int i = 0; i < 2; ++i) {
    QTreeWidgetItem* row = end->topLevelItem(i);
    SCOPED_TRACE(row->text(0).toStdString());
    ASSERT_GE(row->childCount(), 1);
    const QString line = row->child(0)->text(0);
    ASSERT_TRUE(line.startsWith(QString::fromUtf8("Postać archiwalna została zapisana w pliku: \n"))) << line.toStdString();
    const std::string out = outputOf(line);
    ASSERT_FALSE(out.empty());
    std::string log;
    sh("pdfsig -nssdir sql:nss '" + out + "' 2>&1", &log);
    EXPECT_NE(std::string::npos, log.find("Signature #1:")) << log;
    EXPECT_NE(std::string::npos, log.find("Signature is Valid")) << log;
    EXPECT_EQ(std::string::npos, log.find("Signature is Invalid")) << log;
  }
}

// Counter-signing from the result page: the first start ends at the
// cancelled PIN question and keeps the wizard on its page; the second
// counter-signs each file once (one counter-signature per file for openssl and asn1crypto).
TEST_F(VerifyWizardE2E, RetryAfterARefusedAuthenticationCounterSignsEachFileOnce)
{
  guitest::StepShots shots;
  const std::vector<std::string> names = {"one.sig", "two.sig"};
  for (const std::string& n : names) {
    opensslSign(n, false);
    ASSERT_FALSE(HasFatalFailure());
  }
  ASSERT_NO_FATAL_FAILURE(open(names));
  ASSERT_NO_FATAL_FAILURE(verify(shots));
  VerifyResultWizardPage* results = wizard->verifyPage();
  ASSERT_EQ(2, results->verifiedFiles().size());

  int refusedPins = 0;
  {
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      if (auto* message = qobject_cast<QMessageBox*>(w)) {
        message->accept();
        return;
      }
      if (auto* pin = qobject_cast<PinDialog*>(w)) {
        ++refusedPins;
        shots.shoot(pin, "pin-refused");
        pin->reject();
        return;
      }
      ADD_FAILURE() << "unexpected dialog " << w->metaObject()->className();
      w->close();
    });
    QTest::mouseClick(box()->verifyButton, Qt::LeftButton);
    settle();
  }
  EXPECT_EQ(1, refusedPins);
  EXPECT_EQ(1, page());
  EXPECT_EQ(nullptr, results->runProgressDialog());
  // The refused start keeps its tasks; the next start does not add to them.
  EXPECT_EQ(2u, results->queuedTasks());
  EXPECT_EQ(2, results->verifiedFiles().size());

  const QMetaObject::Connection hook = shootProgress(results, shots, "countersigning");
  int pins = 0;
  ASSERT_NO_FATAL_FAILURE(countersign(shots, pins));
  QObject::disconnect(hook);
  EXPECT_EQ(1, pins);
  EXPECT_EQ(2, results->startedTasks());
  EXPECT_EQ(0u, results->queuedTasks());
  QtGuiSelectedFilesTreeWidget* done = wizard->resultPage()->filesTree();
  ASSERT_EQ(2, done->topLevelItemCount());
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(1, done->topLevelItem(i)->childCount()) << i;
  EXPECT_EQ(QStringList(), workingFiles(work.path()));
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    const std::string der = derOfCms(n);
    ASSERT_FALSE(der.empty());
    std::string printed;
    ASSERT_TRUE(sh("openssl cms -cmsout -print -inform DER -in " + der, &printed)) << printed;
    EXPECT_NE(std::string::npos, printed.find("countersignature (1.2.840.113549.1.9.6)")) << printed;
    EXPECT_EQ("1 1\n", python(counterSignatureScript(der)));
    EXPECT_EQ("", opensslVerifyLog(der, false));
  }
}

// A cancel while the first of five files is counter-signed: that file is
// complete (or untouched), the four others untouched, and no working file
// is left in the folder; the wizard stays on the result page.
TEST_F(VerifyWizardE2E, CancelAfterTheFirstOfFiveLeavesOnlyCompleteFiles)
{
  guitest::StepShots shots;
  std::vector<std::string> names;
  std::vector<std::string> before;
  for (int i = 1; i <= 5; ++i) {
    names.push_back("f" + std::to_string(i) + ".sig");
    opensslSign(names.back(), false);
    ASSERT_FALSE(HasFatalFailure());
    before.push_back(bytes(names.back()));
  }
  ASSERT_NO_FATAL_FAILURE(open(names));
  ASSERT_NO_FATAL_FAILURE(verify(shots));
  VerifyResultWizardPage* results = wizard->verifyPage();
  ASSERT_EQ(5, results->verifiedFiles().size());

  bool cancelled = false;
  QMetaObject::Connection once = QObject::connect(results, &BasicTypeWizardPage::processedFileName, [&] {
    if (cancelled)
      return;
    cancelled = true;
    QtGuiProgressDialog* progress = results->runProgressDialog();
    ASSERT_NE(nullptr, progress);
    shots.shoot(progress, "countersigning");
    QPushButton* cancel = progress->findChild<QPushButton*>();
    ASSERT_NE(nullptr, cancel);
    cancel->click();
  });
  int pins = 0;
  {
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      if (auto* pin = qobject_cast<PinDialog*>(w)) {
        ++pins;
        auto* edit = pin->findChild<QLineEdit*>("pinEdit");
        QTest::keyClicks(edit, QString::fromLatin1(authtest::kFilePass));
        QTest::keyClick(edit, Qt::Key_Return);
        return;
      }
      if (auto* message = qobject_cast<QMessageBox*>(w)) {
        ADD_FAILURE() << message->text().toStdString();
        message->accept();
        return;
      }
      ADD_FAILURE() << "unexpected dialog " << w->metaObject()->className();
      w->close();
    });
    QTest::mouseClick(box()->verifyButton, Qt::LeftButton);
    ASSERT_TRUE(cancelled);
    ASSERT_TRUE(guitest::spinUntil([&] { return !results->isRunning(); }, 60000)) << "the progress dialog stayed";
    settle();
  }
  QObject::disconnect(once);
  shots.shoot(wizard.get(), "cancelled");
  EXPECT_EQ(1, pins);
  EXPECT_EQ(1, page());
  EXPECT_EQ(1, results->startedTasks());
  EXPECT_TRUE(results->isCancelled());
  EXPECT_EQ(QStringList(), workingFiles(work.path()));
  for (std::size_t i = 1; i < names.size(); ++i)
    EXPECT_EQ(before[i], bytes(names[i])) << names[i];
  if (bytes(names[0]) != before[0]) {
    const std::string der = derOfCms(names[0]);
    ASSERT_FALSE(der.empty());
    EXPECT_EQ("1 1\n", python(counterSignatureScript(der)));
    EXPECT_EQ("", opensslVerifyLog(der, false));
  }
}
