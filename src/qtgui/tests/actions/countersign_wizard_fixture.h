#pragma once
// The counter-signature wizard's end-to-end tests: an engine session over
// the openssl-made PKI's signer (the counter-signer), files signed by
// another of its signers, and the checks the peers make of the outputs:
// openssl prints the counter-signature, asn1crypto finds its digest over
// the parent's signature value, openssl and xmlsec1 verify.
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QThreadPool>

#include <memory>
#include <string>

#include "actions/ContrSignatureWizard.h"
#include "actions/MorvelanAbstractActionDialog.h"
#include "documents/QtGuiSelectedFilesTreeWidget.h"
#include "documents/QtGuiSignDialogButtonBox.h"
#include "engine/addsign_fixture.h"
#include "gui_support.h"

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
    MorvelanAbstractActionDialog::m_lastDialogLocation = QPoint(0, 0);
    EngineAddSign::TearDown();
  }

  QtGuiSignDialogButtonBox* box() const { return wizard->buttonBox(); }
  int page() const { return wizard->pages()->currentIndex(); }
  QString title(BasicTypeWizardPage* p) const { return p->groupBox()->title(); }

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

  // "Dalej>" on page 0 until the verification results show; the extracted
  // documents of an earlier verification are replaced when `overwrites`
  // is given (and counted there).
  void verify(guitest::StepShots& shots, int* overwrites = nullptr)
  {
    shots.shoot(wizard.get(), "files");
    EXPECT_EQ(QString::fromUtf8("Dalej>"), box()->verifyButton->text());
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

  std::unique_ptr<ContrSignatureWizard> wizard;
};

}  // namespace cswizardtest
