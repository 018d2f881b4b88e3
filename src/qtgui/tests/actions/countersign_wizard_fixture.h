#pragma once
// The end-to-end tests of the counter-signature and verification wizards:
// an engine session over the openssl-made PKI's signer (the counter-signer),
// files signed by another of its signers, and the checks the peers make of
// the outputs: openssl prints the counter-signature and the long-term
// attributes, asn1crypto finds the counter-signature's digest over the
// parent's signature value, openssl and xmlsec1 verify.
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QThreadPool>

#include <cstdlib>
#include <memory>
#include <string>

#include "actions/ContrSignatureWizard.h"
#include "actions/ConvertLongStartWizardPage.h"
#include "actions/MorvelanAbstractActionDialog.h"
#include "documents/VerifySignatureWizard.h"
#include "cards/PinDialog.h"
#include "documents/QtGuiSelectedFilesTreeWidget.h"
#include "documents/QtGuiSignDialogButtonBox.h"
#include "engine/addsign_fixture.h"
#include "gui_support.h"
#include "mainwindow/MorvelanMainDialog.h"
#include "mainwindow/signer_e2e_support.h"
#include "src/api/messages/tsapi.h"

namespace cswizardtest {

inline void settle()
{
  QThreadPool::globalInstance()->waitForDone();
  for (int i = 0; i < 5; ++i)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Which of the five buttons show, as "OCNZV" letters (Options, Cancel,
// Next, Close "Zamknij", Verify).
inline std::string visibleButtons(const QtGuiSignDialogButtonBox* box)
{
  std::string v;
  const std::pair<QPushButton*, char> buttons[] = {{box->optionsButton, 'O'}, {box->cancelButton, 'C'},
                                                   {box->nextButton, 'N'},    {box->closeButton, 'Z'},
                                                   {box->verifyButton, 'V'}};
  for (const auto& b : buttons)
    if (b.first != nullptr && b.first->isVisible())
      v += b.second;
  return v;
}

// The counter-signatures asn1crypto finds under the first signer of a DER
// CMS file, and whether each one's message digest is the SHA-256 of the
// parent's signature value: "count ok...".
inline std::string counterSignatureScript(const std::string& der)
{
  return "import hashlib\n"
         "from asn1crypto import cms\n"
         "ci = cms.ContentInfo.load(open('" + der + "','rb').read())\n"
         "si = ci['content']['signer_infos'][0]\n"
         "parent = si['signature'].native\n"
         "out = []\n"
         "ua = si['unsigned_attrs']\n"
         "for a in (ua if ua.native else []):\n"
         "  if a['type'].dotted != '1.2.840.113549.1.9.6':\n"
         "    continue\n"
         "  for cs in a['values']:\n"
         "    md = [x['values'][0].native for x in cs['signed_attrs'] if x['type'].native == 'message_digest']\n"
         "    out.append('1' if md == [hashlib.sha256(parent).digest()] else '0')\n"
         "print(len(out), ' '.join(out))\n";
}

// The id-aa-ets time-stamp attributes of an archive form (v1, v2, v3).
inline constexpr const char* kArchiveOids = "('1.2.840.113549.1.9.16.2.27', '1.2.840.113549.1.9.16.2.48', '0.4.0.1733.2.4')";

class WizardE2E : public addsigntest::EngineAddSign {
protected:
  void SetUp() override
  {
    EngineAddSign::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    ASSERT_EQ(engine.get(), mrvGuiCtx);
    MorvelanAbstractActionDialog::m_lastDialogLocation = QPoint(0, 0);
  }
  void TearDown() override
  {
    settle();
    wizard.reset();
    verifyWizard.reset();
    MorvelanAbstractActionDialog::m_lastDialogLocation = QPoint(0, 0);
    EngineAddSign::TearDown();
  }

  // The open wizard: the counter-signature one, else the verification one.
  MorvelanAbstractActionWizard* frame() const
  {
    return wizard != nullptr ? static_cast<MorvelanAbstractActionWizard*>(wizard.get()) : verifyWizard.get();
  }
  QtGuiSignDialogButtonBox* box() const { return frame()->buttonBox(); }
  int page() const { return frame()->pages()->currentIndex(); }
  QString title(BasicTypeWizardPage* p) const { return p->groupBox()->title(); }

  // "Zamknij" ends the wizard, rejected.
  void closeRejected()
  {
    QSignalSpy finished(frame(), &QDialog::finished);
    QTest::mouseClick(box()->closeButton, Qt::LeftButton);
    ASSERT_EQ(1, finished.count());
    EXPECT_EQ(0, finished.at(0).at(0).toInt());
  }

  // The verification wizard ended the session: the next one starts on a
  // fresh one over the signer's key file, authenticated.
  void reopenKeyFileSession()
  {
    settle();
    verifyWizard.reset();
    openFileAt(opstest::signerKeyFile(), 0, 0);
    ASSERT_EQ(0, mrvStorePIN(engine->ctx, 1, authtest::kFilePass));
    ASSERT_EQ(0, mrvAuthenticateEx(engine->ctx, 0)) << report();
    trust(engine->ctx);
  }

  // A wizard over `names` of the test's folder, shown.
  void open(const std::vector<std::string>& names)
  {
    wizard.reset(new ContrSignatureWizard(nullptr));
    QStringList paths;
    for (const std::string& n : names)
      paths << qfile(n);
    wizard->addFileList(paths);
    wizard->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
  }

  // "&Dalej >", the default button, on page 0 until the verification results show; the extracted
  // documents of an earlier verification are replaced when `overwrites`
  // is given (and counted there).
  void verify(guitest::StepShots& shots, int* overwrites = nullptr)
  {
    shots.shoot(wizard.get(), "files");
    EXPECT_EQ(QString::fromUtf8("&Dalej >"), box()->verifyButton->text());
    EXPECT_TRUE(box()->verifyButton->isDefault()) << "Enter verifies, never cancels";
    EXPECT_EQ("CV", visibleButtons(box()));
    // The verification asks nothing but, when allowed, an overwrite.
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      QPushButton* replaceAll = w->findChild<QPushButton*>("buttonReplaceAll");
      if (overwrites != nullptr && qobject_cast<QDialog*>(w) != nullptr &&
          QString::fromLatin1(w->metaObject()->className()) == QStringLiteral("OverwriteExtQuestionDialog") &&
          replaceAll != nullptr) {
        ++*overwrites;
        shots.shoot(w, "overwrite");
        replaceAll->click();
        return;
      }
      ADD_FAILURE() << "unexpected dialog " << w->metaObject()->className();
      if (auto* d = qobject_cast<QDialog*>(w))
        d->reject();
      else
        w->close();
    });
    QTest::mouseClick(box()->verifyButton, Qt::LeftButton);
    ASSERT_TRUE(guitest::spinUntil([&] { return page() == 1; }, 60000)) << "the verification did not end";
    settle();
    shots.shoot(wizard.get(), "verified");
    EXPECT_EQ(QString::fromUtf8("Dodaj kontrasygnatę"), box()->verifyButton->text());
    EXPECT_EQ("OZV", visibleButtons(box()));
  }

  // "Dodaj kontrasygnatę" with the PIN typed, until the result page shows.
  void countersign(guitest::StepShots& shots, int& pins)
  {
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      if (auto* message = qobject_cast<QMessageBox*>(w)) {
        ADD_FAILURE() << message->text().toStdString();
        message->accept();
        return;
      }
      auto* edit = w->findChild<QLineEdit*>("pinEdit");
      if (edit == nullptr) {
        ADD_FAILURE() << "unexpected dialog " << w->metaObject()->className();
        w->close();
        return;
      }
      ++pins;
      shots.shoot(w, "pin");
      QTest::keyClicks(edit, QString::fromLatin1(authtest::kFilePass));
      QTest::keyClick(edit, Qt::Key_Return);
    });
    QTest::mouseClick(box()->verifyButton, Qt::LeftButton);
    ASSERT_TRUE(guitest::spinUntil([&] { return page() == 2; }, 60000)) << "the counter-signing did not end";
    settle();
    QTest::qWait(300);
    shots.shoot(wizard.get(), "countersigned");
    EXPECT_EQ("Z", visibleButtons(box()));
  }

  // ---- the verification wizard

  // A CAdES-T signature: openssl's BES time-stamped by the core.
  void timestamped(const std::string& name)
  {
    opensslSign(name + ".bes", false);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_LE(mrvTimeStampMessageFile(engine->ctx, nullptr, file(name + ".bes").c_str(), file(name).c_str()), 10)
        << report();
    ASSERT_EQ(5, formOf(name));
  }

  // A CRL of the PKI issued after every signature made so far, the only one
  // `ctx` knows (with the rest of the test's trust): so the signatures
  // verify correctly, not only incompletely.
  void freshCrl()
  {
    std::string log;
    const std::string caFiles = "-keyfile " + pki.dir.file("ca.key") + " -cert " + ca();
    ASSERT_TRUE(sh("sleep 1 && rm -rf crlca && mkdir crlca && cp " + pki.dir.file("ca.cnf") + " " +
                       pki.dir.file("index.txt") + " " + pki.dir.file("crlnumber") +
                       " crlca/ && cd crlca && openssl ca -config ca.cnf -gencrl " + caFiles +
                       " -out crl.pem && openssl crl -in crl.pem -outform DER -out ../fresh.der",
                   &log))
        << log;
    freshCrlDer = bytes("fresh.der");
  }
  void trustFresh(MRVctx* ctx)
  {
    trust(ctx);
    useFreshCrl(ctx);
  }
  void useFreshCrl(MRVctx* ctx)
  {
    if (freshCrlDer.empty())
      return;
    RevocationManager& revocation = ctx->revManager;
    revocation.clean();
    auto* crl = new SignedCertRevList();
    ASSERT_TRUE(formstest::readDer(*crl, freshCrlDer));
    if (revocation.insertNonVer(crl) == 0)
      delete crl;
  }

  VerifySignatureWizard* vwiz() const { return verifyWizard.get(); }

  // Answers the PIN questions with the key file's password (counted) and
  // records message boxes; any other dialog fails the test.
  std::unique_ptr<guitest::ModalAnswerer> answering(guitest::StepShots& shots, int& pins, QStringList& boxes)
  {
    return std::unique_ptr<guitest::ModalAnswerer>(new guitest::ModalAnswerer([s = &shots, p = &pins, b = &boxes](QWidget* d) {
      if (auto* message = qobject_cast<QMessageBox*>(d)) {
        *b << message->text();
        s->shoot(message, "message");
        message->accept();
        return;
      }
      if (auto* pin = qobject_cast<PinDialog*>(d)) {
        ++*p;
        s->shoot(pin, "pin");
        auto* edit = pin->findChild<QLineEdit*>("pinEdit");
        QTest::keyClicks(edit, QString::fromLatin1(authtest::kFilePass));
        QTest::keyClick(edit, Qt::Key_Return);
        return;
      }
      ADD_FAILURE() << "unexpected dialog " << d->metaObject()->className();
      if (auto* dialog = qobject_cast<QDialog*>(d))
        dialog->reject();
      else
        d->close();
    }));
  }

  // "Weryfikuj" on page 0 until the results show; the PIN questions counted.
  void verifyAll(guitest::StepShots& shots, int& pins)
  {
    shots.shoot(vwiz(), "files");
    EXPECT_EQ("CV", visibleButtons(box()));
    QStringList boxes;
    auto answerer = answering(shots, pins, boxes);
    QTest::mouseClick(box()->verifyButton, Qt::LeftButton);
    ASSERT_TRUE(guitest::spinUntil([&] { return page() == 1; }, 60000)) << "the verification did not end";
    settle();
    EXPECT_EQ(QStringList(), boxes);
    shots.shoot(vwiz(), "verified");
  }

  // One of the conversion buttons of page 1, then page 2 with its list.
  void choose(guitest::StepShots& shots, bool archive)
  {
    QPushButton* button = archive ? box()->nextButton : box()->verifyButton;
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(2, page());
    settle();
    shots.shoot(vwiz(), "offered");
    EXPECT_EQ(archive, vwiz()->isArchiveMode());
    EXPECT_EQ(archive, vwiz()->convertStartPage()->archiveForm);
    EXPECT_EQ(archive ? MRV_OP_ADD_ARCHIVE : MRV_OP_ADD_LONG, engine->opType);
    EXPECT_EQ(archive ? QString::fromUtf8("Dodawanie postaci archiwalnej")
                      : QString::fromUtf8("Przekształcanie do postaci LONG"),
              vwiz()->textLabel()->text());
    EXPECT_EQ(QString::fromUtf8("Lista plików z podpisami"), title(vwiz()->convertStartPage()));
    // Only the chosen button stays, and it starts the conversion now.
    EXPECT_EQ(archive ? "NZ" : "ZV", visibleButtons(box()));
  }

  // The start button of page 2 until page 3 shows; `pins` counts the PIN
  // questions, `authPins` those asked before the first file started (by the
  // authentication of the run). The conversion's own session gets the
  // test's trust (root, CRL, time-stamp server) before its first worker runs.
  void convert(guitest::StepShots& shots, int& pins, QStringList& boxes, int* authPins = nullptr)
  {
    ConvertLongStartWizardPage* start = vwiz()->convertStartPage();
    MRVctx* trusted = engine->ctx;
    bool started = false;
    QMetaObject::Connection hook = QObject::connect(start, &BasicTypeWizardPage::processedFileName, [&] {
      if (!started && authPins != nullptr)
        *authPins = pins;
      started = true;
      if (engine->ctx != trusted) {
        trusted = engine->ctx;
        trustFresh(engine->ctx);
      }
    });
    auto answerer = answering(shots, pins, boxes);
    QPushButton* button = vwiz()->isArchiveMode() ? box()->nextButton : box()->verifyButton;
    QTest::mouseClick(button, Qt::LeftButton);
    const bool ended = guitest::spinUntil([&] { return page() == 3; }, 90000);
    QObject::disconnect(hook);
    if (!started && authPins != nullptr)
      *authPins = pins;
    ASSERT_TRUE(ended) << "the conversion did not end";
    settle();
    QTest::qWait(200);
    shots.shoot(vwiz(), "converted");
    EXPECT_EQ("Z", visibleButtons(box()));
  }

  // The output of a success line "PREFIX: \nPATH".
  static std::string outputOf(const QString& line)
  {
    const int at = line.indexOf(QStringLiteral(": \n"));
    return at < 0 ? std::string() : line.mid(at + 3).toStdString();
  }

  // The archive time-stamp tokens of the first signer of a DER CMS file
  // that `openssl ts -verify` accepts under the PKI's root; -1 when the
  // file does not read.
  int verifiedArchiveTokens(const std::string& der)
  {
    std::string log;
    if (!sh("/usr/bin/python3 -c \"\n"
            "from asn1crypto import cms, tsp\n"
            "ci = cms.ContentInfo.load(open('" + der + "','rb').read())\n"
            "si = ci['content']['signer_infos'][0]\n"
            "n = 0\n"
            "for a in si['unsigned_attrs']:\n"
            "  if a['type'].dotted in " + cswizardtest::kArchiveOids + ":\n"
            "    for v in a['values']:\n"
            "      n += 1\n"
            "      tok = cms.ContentInfo.load(v.dump())\n"
            "      open('atoken%d.der' % n,'wb').write(tok.dump())\n"
            "      info = tsp.TSTInfo.load(tok['content']['encap_content_info']['content'].contents)\n"
            "      open('adigest%d.txt' % n,'w').write(info['message_imprint']['hashed_message'].native.hex())\n"
            "print(n)\n\"",
            &log)) {
      ADD_FAILURE() << log;
      return -1;
    }
    const int n = std::atoi(log.c_str());
    int verified = 0;
    for (int i = 1; i <= n; ++i) {
      std::string out;
      const std::string k = std::to_string(i);
      if (sh("openssl ts -verify -token_in -in atoken" + k + ".der -digest $(cat adigest" + k + ".txt) -CAfile " +
                 ca() + " -untrusted " + pki.dir.file("tsa.pem") + " 2>&1",
             &out))
        ++verified;
      else
        ADD_FAILURE() << out;
    }
    return verified;
  }

  // A verification wizard of `op` over `names` of the test's folder, shown.
  // Its conversion pages start a session of their own on the profile the
  // engine reads from disk, which is written here.
  void openVerify(const std::vector<std::string>& names, MrvOpType op = MRV_OP_VERIFY, bool forcePin = false)
  {
    MrvProfile* p = mrvCreateProfile(MRVPROFILE_TYPE_PKCS12);
    ASSERT_NE(nullptr, p);
    setText(p, MRVPROFILE_ATTR_NAME, "GUI_AUTH_FILE");
    setText(p, MRVPROFILE_ATTR_PKCS12_FILE, opstest::signerKeyFile());
    setText(p, MRVPROFILE_ATTR_DB_TYPE, "w pamieci");
    const int rc = mrvWriteProfile(p, PROFILE_MEDIA_USER, nullptr);
    mrvDeleteObject(p);
    ASSERT_EQ(0, rc);
    engine->profileName = QStringLiteral("GUI_AUTH_FILE");
    ASSERT_NO_FATAL_FAILURE(freshCrl());
    useFreshCrl(engine->ctx);
    verifyWizard.reset(new VerifySignatureWizard(op, nullptr));
    if (forcePin)
      verifyWizard->setForceVerifyAskPin(true);
    QStringList paths;
    for (const std::string& n : names)
      paths << qfile(n);
    verifyWizard->addFileList(paths);
    verifyWizard->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(verifyWizard.get()));
  }

  std::unique_ptr<ContrSignatureWizard> wizard;
  std::unique_ptr<VerifySignatureWizard> verifyWizard;
  std::string freshCrlDer;
};

// The child half's start of a wizard of class W: the program's first window;
// from the main window the panel's `button` is pressed (reported as
// "button"); then the wizard once it shows, reported as "wizard"; null when
// none showed within 10 seconds.
template <class W>
W* startWizardFromProgram(signere2e::Session& s, const char* button)
{
  using signere2e::ChildProgram;
  const bool shown = s.program.app->showGui();
  ChildProgram::report(QStringLiteral("shown"), QString::number(shown));
  if (MorvelanMainDialog* main = s.program.app->mainDialog()) {
    guitest::spinUntil([&] { return main->isVisible(); }, 5000);
    s.shots.shoot(main, QStringLiteral("main"));
    auto* b = main->findChild<QPushButton*>(QString::fromLatin1(button));
    ChildProgram::report(QStringLiteral("button"), QString::number(b != nullptr));
    if (b != nullptr)
      b->click();
  }
  W* w = nullptr;
  guitest::spinUntil(
      [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
          if (auto* wizard = qobject_cast<W*>(top))
            if (wizard->isVisible())
              w = wizard;
        return w != nullptr;
      },
      10000);
  ChildProgram::report(QStringLiteral("wizard"), QString::number(w != nullptr));
  return w;
}

}  // namespace cswizardtest
