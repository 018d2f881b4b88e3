// The signing program opens in the home's language, the one all the programs
// share: started as main() starts it (a child half of this test program) in
// a home set to English, every text it shows (the boxes and the profile
// question of the engine's load, the main window and its views, a command
// line's dialog) holds no Polish word of the catalogue, and in a home set to
// Polish no English one.
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

#include <string>

#include "catalogue_words.h"
#include "mainwindow/MorvelanMainDialog.h"
#include "signer_fixture.h"

// The child half: showGui as the program calls it, every modal window and
// box it raises answered (a box accepted, a dialog accepted), then the first
// window's texts in each view of the main window's side bar. Reports
// "text TEXT" (line feeds as spaces) and "modal CLASS" for what it saw.
TEST(SignerHomeLanguageChild, DISABLED_Start)
{
  ASSERT_NE(nullptr, std::getenv("SIGNER_CHILD_OUT")) << "a SignerHomeLanguage test starts this one";
  ASSERT_EQ(nullptr, qApp);
  signertest::ChildProgram program;
  QStringList texts;
  QStringList modals;
  {
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      modals << QString::fromLatin1(w->metaObject()->className());
      texts << guitest::shownTexts(w);
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        texts << box->text();
        box->accept();
      } else if (auto* d = qobject_cast<QDialog*>(w)) {
        d->accept();
      } else {
        w->close();
      }
    });
    const bool shown = program.app->showGui();
    signertest::ChildProgram::report(QStringLiteral("shown"), QString::number(shown));
    guitest::spinUntil([] { return false; }, 300);
  }
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || w->inherits("QMenu"))
      continue;
    texts << guitest::shownTexts(w);
    if (auto* main = qobject_cast<MorvelanMainDialog*>(w)) {
      for (const char* view : {"advancedViewButton", "cardsOperationsButton"})
        if (auto* b = main->findChild<QPushButton*>(QString::fromLatin1(view))) {
          b->click();
          QApplication::processEvents();
          texts << guitest::shownTexts(main);
        }
    }
  }
  for (const QString& m : modals)
    signertest::ChildProgram::report(QStringLiteral("modal"), m);
  for (QString t : texts)
    signertest::ChildProgram::report(QStringLiteral("text"), t.replace(QLatin1Char('\n'), QLatin1Char(' ')));
}

namespace {

class SignerHomeLanguage : public guitest::GuiTest {
protected:
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("openssl", "openssl");
    const std::string failed = signertest::makeKeyFile(material);
    ASSERT_TRUE(failed.empty()) << failed;
  }
  suitetest::ScratchDir material;
  suitetest::ScratchDir work;
};

TEST_F(SignerHomeLanguage, OpensInTheHomesLanguage)
{
  const guitest::CatalogueWords words = guitest::catalogueWords();
  ASSERT_TRUE(words.error.isEmpty()) << words.error.toStdString();
  const std::string document = work.file("umowa.pdf.xades");
  suitetest::writeFile(document, "<a/>");
  struct Case {
    const char* what;
    const char* language;
    const char* defaultProfile;  // the settings' default, "" for the one written
    QStringList args;
    bool shown;
    const char* modal;  // a window the start raised, "" for none
  };
  const Case cases[] = {
      {"main window, English", "en", "", {}, true, ""},
      {"main window, Polish", "pl", "", {}, true, ""},
      {"verification of a file, English", "en", "", {QStringLiteral("-d"), QString::fromStdString(document)}, true,
       ""},
      {"verification of a file, Polish", "pl", "", {QStringLiteral("-d"), QString::fromStdString(document)}, true,
       ""},
      // The engine's load names a default profile that is not there: its box
      // comes before any window.
      {"the load's box, English", "en", "BRAK", {}, false, "QMessageBox"},
      {"the load's box, Polish", "pl", "BRAK", {}, false, "QMessageBox"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(
        signertest::writeKeyFileProfile(home.path(), "ENTRY_FILE", material.file("user.p12"), c.language));
    if (*c.defaultProfile != '\0') {
      const std::string file = ConfManager::getSignerCfgFileName(PROFILE_MEDIA_USER, QString()).toLocal8Bit().constData();
      UniversalConfMgr settings;
      settings.loadFromFile(file.c_str());
      settings.setData("\\GuiSigProfile", c.defaultProfile);
      settings.seveToFile(file.c_str());
    }
    const signertest::ChildRun run = signertest::runChildHalf("SignerHomeLanguageChild.DISABLED_Start", c.args,
                                                              work.file("out"));
    ASSERT_EQ(0, run.exitCode) << run.output.toStdString();
    EXPECT_EQ(QString::number(c.shown), run.value(QStringLiteral("shown")));
    if (*c.modal != '\0')
      EXPECT_TRUE(run.values(QStringLiteral("modal")).contains(QString::fromLatin1(c.modal)))
          << run.values(QStringLiteral("modal")).join(QLatin1Char(',')).toStdString();
    QStringList texts = run.values(QStringLiteral("text"));
    texts.removeAll(QString());
    ASSERT_FALSE(texts.isEmpty()) << run.output.toStdString();
    // What the test's own data names: the profile, the key's holder, the file.
    for (const QString& own : {QStringLiteral("ENTRY_FILE"), QStringLiteral("BRAK"), QStringLiteral("Jan Nowak")})
      texts.replaceInStrings(own, QString());
    const bool english = std::string(c.language) == "en";
    EXPECT_EQ(QStringList(), guitest::textsWithForeignWords(texts, english ? words.polish : words.english));
  }
}

}  // namespace
