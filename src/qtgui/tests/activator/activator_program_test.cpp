// The card activation program run in process: its command line, its exit
// codes and the window it shows.
#include "activator_fixture.h"

#include <cstdio>

#include "activator/ActivatorEntry.h"
#include "catalogue_words.h"
#include "cardservice/RezedeificationLogger.h"

namespace {

using activatortest::ActivatorTest;

class ActivatorProgram : public ActivatorTest {
protected:
  // The program keeps its context for the dialogs it opens; the fixture's
  // context ends with the test.
  void TearDown() override
  {
    activatorGuiCtx = nullptr;
    ActivatorTest::TearDown();
  }
  int run(std::vector<std::string> args)
  {
    args.insert(args.begin(), "morvelan_activator");
    std::vector<char*> argv;
    for (std::string& a : args)
      argv.push_back(&a[0]);
    argv.push_back(nullptr);
    return runActivator(static_cast<int>(args.size()), argv.data(), *gui);
  }
  // Answers the window itself: `onWindow` runs once it is the modal one.
  guitest::ModalAnswerer::Handler program(const std::string& code, std::function<void(ActivateCardDialog*)> onWindow)
  {
    return [this, code, onWindow](QWidget* w) {
      if (auto* window = qobject_cast<ActivateCardDialog*>(w)) {
        windows.push_back(window->activationCodeFilePath.toStdString());
        onWindow(window);
        return;
      }
      answer(code)(w);
    };
  }
  std::vector<std::string> windows;
};

// The program logs to a file of its own in the home directory: a file the
// signer's or the renewal program's log shares would be emptied by whichever
// program starts last.
TEST(ActivatorLog, HasAFileOfItsOwn)
{
  const std::string name = RezedeificationLogger::fileName();
  EXPECT_EQ("MVActivatorLogs.txt", name);
  for (const char* other : {"MVLogs.txt", "MVRezedeificationLogs.txt", "MVTolvoLogs.txt"})
    EXPECT_NE(other, name);
  const std::string& path = RezedeificationLogger::get()->path();
  ASSERT_GT(path.size(), name.size());
  EXPECT_EQ("/" + name, path.substr(path.size() - name.size() - 1));
}

TEST_F(ActivatorProgram, TwoArgumentsPrintTheUsage)
{
  testing::internal::CaptureStdout();
  int rc = -1;
  {
    guitest::ModalAnswerer answerer(answer(std::string()));
    rc = run({"a", "b"});
  }
  EXPECT_EQ("Usage: morvelan_activator [activation code file path]\n", testing::internal::GetCapturedStdout());
  EXPECT_EQ(2, rc);
  EXPECT_TRUE(seen.empty()) << "no window";
}

// A missing file is the window's to tell: it opens with the path; closing it
// ends the program with 1.
TEST_F(ActivatorProgram, ClosedWindowExitsOne)
{
  const std::string path = dir.file("missing.cac");
  int rc = -1;
  {
    guitest::ModalAnswerer answerer(program(std::string(), [this](ActivateCardDialog* w) {
      // Closed once its refresh has asked for the code.
      if (seen.empty())
        return;
      QMetaObject::invokeMethod(w->form()->btnClose, "click", Qt::QueuedConnection);
    }));
    rc = run({path});
  }
  EXPECT_EQ(1, rc);
  ASSERT_FALSE(windows.empty());
  EXPECT_EQ(path, windows.front());
  EXPECT_EQ("ActivationCodeDialog", seen.front());
}

// The card activated from a ".cac" file: exit code 0.
TEST_F(ActivatorProgram, ActivatedCardExitsZero)
{
  ASSERT_NO_FATAL_FAILURE(card(CKS_KARVEN_PIN_NOT_INITIALIZED));
  const std::string code = codes({";AGENT;{iv};{cert:JanKowalski};fake token"}).front();
  const std::string path = dir.file("code.cac");
  suitetest::writeFile(path, code);
  guitest::StepShots shots;
  int rc = -1;
  {
    guitest::ModalAnswerer answerer(program(code, [&](ActivateCardDialog* w) {
      if (!w->inputAllowed)
        return;
      shots.shoot(w, QStringLiteral("01-window"));
      fillPairs(*w, QStringLiteral("5678"), QStringLiteral("24681357"));
      QMetaObject::invokeMethod(w->form()->btnActivate, "click", Qt::QueuedConnection);
    }));
    rc = run({path});
  }
  EXPECT_EQ(0, rc);
  EXPECT_EQ(path, windows.front());
  EXPECT_EQ(2, get("calls.init")) << "the PUK and the PIN";
  EXPECT_EQ("Karta aktywowana.", seen.back());
}

// The program opens in the home's language, the one all the programs share:
// the window, the code dialog and the boxes of an activation in English hold
// no Polish word of the catalogue, and in Polish no English one.
TEST_F(ActivatorProgram, OpensInTheHomesLanguage)
{
  const guitest::CatalogueWords words = guitest::catalogueWords();
  ASSERT_TRUE(words.error.isEmpty()) << words.error.toStdString();
  const std::string code = codes({";AGENT;{iv};{cert:JanKowalski};fake token"}).front();
  const std::string path = dir.file("code.cac");
  suitetest::writeFile(path, code);
  const struct {
    const char* language;
    const char* activated;  // the last box
  } rows[] = {{"en", "The card has been activated."}, {"pl", "Karta aktywowana."}};
  guitest::StepShots shots;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.language);
    ASSERT_NO_FATAL_FAILURE(card(CKS_KARVEN_PIN_NOT_INITIALIZED));
    ASSERT_TRUE(gui->setLanguageInSignerUserConfig(QString::fromLatin1(r.language)));
    seen.clear();
    windows.clear();
    QStringList texts;
    int rc = -1;
    {
      const guitest::ModalAnswerer::Handler window = program(code, [&](ActivateCardDialog* w) {
        if (!w->inputAllowed)
          return;
        texts << guitest::shownTexts(w);
        shots.shoot(w, QStringLiteral("window-") + QString::fromLatin1(r.language));
        fillPairs(*w, QStringLiteral("5678"), QStringLiteral("24681357"));
        QMetaObject::invokeMethod(w->form()->btnActivate, "click", Qt::QueuedConnection);
      });
      guitest::ModalAnswerer answerer([&](QWidget* w) {
        texts << guitest::shownTexts(w);
        if (auto* box = qobject_cast<QMessageBox*>(w))
          texts << box->text();
        window(w);
      });
      rc = run({path});
    }
    EXPECT_EQ(0, rc);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(r.activated, seen.back());
    ASSERT_FALSE(texts.isEmpty());
    // The reader's name is the test module's own.
    texts.removeAll(QStringLiteral("Fake reader"));
    const bool english = std::string(r.language) == "en";
    EXPECT_EQ(QStringList(), guitest::textsWithForeignWords(texts, english ? words.polish : words.english));
  }
}

}  // namespace
