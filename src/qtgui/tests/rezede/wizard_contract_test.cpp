// The application document dialog in both modes: the suggested names in the
// home folder, the exact bytes saved, an unwritable target, a cancelled file
// dialog forgetting the name, the signed mode ending only after a save, and
// the desktop's viewer (the recording association) or its failure.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <deque>
#include <functional>
#include <string>

#include "documents/desktop_association.h"
#include "gui_support.h"
#include "mainwindow/MVGuiUtils.h"
#include "rezede/RezedeificationContractDialog.h"
#include "suite_cli.h"
#include "suite_env.h"
#include "wizard_support.h"

namespace {

using wiztest::child;

const char kSaveFailed[] = "Nie udało się zapisać Wniosku na dysku.";
const char kNoViewer[] = "Nie udało się otworzyć pliku PDF w zewnętrznym programie.";

class WizContract : public guitest::GuiTest {
protected:
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    pdf = QByteArray("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n", 36) + QByteArray(1, '\0') +
          QByteArray("\xff\n%%EOF\n");
  }
  // Runs the dialog: a step acts on it when it is active with nothing over
  // it, after its first show and after each step. A step's own windows (a
  // file dialog, a box it shows or waits for) are answered while it runs,
  // and the dialog's return from them is that step's, not the next one's: a
  // box that comes after the step that caused it is waited for by a step
  // of its own (shown()). File dialogs get `names` in turn (empty cancels);
  // message boxes are noted and accepted.
  int run(RezedeificationContractDialog& d, std::deque<std::function<void()>> steps, std::deque<QString> names)
  {
    // A step runs or is due: the dialog's activations are its own.
    bool busy = false;
    std::function<void()> due = [&] {
      busy = true;
      QTimer::singleShot(0, &d, [&] {
        if (steps.empty()) {
          ADD_FAILURE() << "the dialog is still open";
          d.done(7);
          return;
        }
        std::function<void()> step = steps.front();
        steps.pop_front();
        step();
        busy = false;
        if (d.isVisible() && QApplication::activeModalWidget() == &d)
          due();
      });
    };
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        shots.shoot(box, QStringLiteral("message"));
        boxes.push_back(box->text());
        box->accept();
        return;
      }
      if (auto* files = qobject_cast<QFileDialog*>(w)) {
        suggested.push_back(files->selectedFiles().value(0));
        caption = files->windowTitle();
        filters = files->nameFilters();
        wiztest::answerFileDialog(files, wiztest::takeFront(names));
        return;
      }
      ASSERT_EQ(&d, w);
      if (!busy)
        due();
    });
    return d.exec();
  }
  // A step that waits until a box told after the step before has been
  // answered and the dialog is active again.
  std::function<void()> shown(RezedeificationContractDialog& d)
  {
    return [this, &d] {
      EXPECT_TRUE(guitest::spinUntil(
          [this, &d] { return !boxes.isEmpty() && QApplication::activeModalWidget() == &d; }, 20000))
          << "no box was told";
    };
  }
  std::function<void()> click(RezedeificationContractDialog& d, const char* name)
  {
    return [this, &d, name] {
      shots.shoot(&d, QString::fromLatin1(name));
      child<QToolButton>(&d, name)->click();
    };
  }
  std::function<void()> escape(RezedeificationContractDialog& d)
  {
    return [&d] { QTest::keyClick(&d, Qt::Key_Escape); };
  }
  QString file(const char* name) const { return QString::fromStdString(files.file(name)); }
  QByteArray bytes(const QString& path) const
  {
    return QByteArray::fromStdString(suitetest::readFile<std::string>(path.toStdString()));
  }

  suitetest::ScratchDir files;
  QByteArray pdf;
  QStringList boxes, suggested, filters;
  QString caption;
  guitest::StepShots shots;
};

// The form in each mode and the name each mode suggests, in the home folder.
TEST_F(WizContract, ModesAndSuggestedNames)
{
  struct Case {
    bool isSigned;
    const char* name;
    bool nextShown;
    const char* text;
  } const cases[] = {
      {true, "wniosek-recertyfikacyjny-podpisany.pdf", false,
       "Zapisz teraz na dysk podpisany Wniosek o wystawienie certyfikatu. Zawiera on m.in. Twoje hasło do "
       "unieważnienia certyfikatu oraz informacje dotyczące przetwarzania przez nas Twoich danych osobowych.\n"},
      {false, "wniosek-recertyfikacyjny.pdf", true,
       "Możesz teraz wyświetlić Wniosek o wystawienie certyfikatu. Zawiera on m.in. Twoje hasło do unieważnienia "
       "certyfikatu oraz informacje dotyczące przetwarzania przez nas Twoich danych osobowych."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    suggested.clear();
    RezedeificationContractDialog d(pdf, c.isSigned, nullptr);
    EXPECT_EQ(!c.nextShown, child<QToolButton>(&d, "nextButton")->isHidden());
    EXPECT_EQ(QString::fromUtf8(c.text), child<QLabel>(&d, "signContractLabel")->text());
    EXPECT_FALSE(child<QLabel>(&d, "iconLabel")->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_FALSE(d.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(0, run(d, {click(d, "saveContractButton"), escape(d)}, {QString()}));
    EXPECT_EQ(QStringList{QDir::homePath() + QLatin1Char('/') + QString::fromLatin1(c.name)}, suggested);
    EXPECT_EQ(QStringLiteral("Zapisz podpisany wniosek recertyfikacyjny"), caption);
    EXPECT_EQ((QStringList{QStringLiteral("PDF (*.pdf)"), QStringLiteral("Wszystkie pliki (*.*)")}), filters);
    EXPECT_TRUE(boxes.isEmpty());
  }
}

// Not signed: "Dalej" at once; saving twice writes both names exactly and
// remembers the folder; a cancelled save forgets the name, so viewing asks
// again.
TEST_F(WizContract, UnsignedSavesAndForgets)
{
  RezedeificationContractDialog first(pdf, false, nullptr);
  EXPECT_EQ(1, run(first, {click(first, "nextButton")}, {}));
  EXPECT_TRUE(first.filePath.isEmpty());

  ASSERT_TRUE(suitetest::run(files, "mkdir sub"));
  RezedeificationContractDialog d(pdf, false, nullptr);
  EXPECT_EQ(1, run(d,
                   {click(d, "saveContractButton"), click(d, "saveContractButton"),
                    [&] {
                      EXPECT_EQ(file("sub/b.pdf"), d.filePath);
                      EXPECT_EQ(file("sub"), MVGuiUtils::getUserLastPath());
                      child<QToolButton>(&d, "saveContractButton")->click();
                    },
                    [&] {
                      EXPECT_TRUE(d.filePath.isEmpty()) << "a cancelled save forgets the name";
                      child<QToolButton>(&d, "nextButton")->click();
                    }},
                   {file("a.pdf"), file("sub/b.pdf"), QString()}));
  EXPECT_EQ(pdf, bytes(file("a.pdf")));
  EXPECT_EQ(pdf, bytes(file("sub/b.pdf")));
  EXPECT_EQ(3, suggested.size());
  EXPECT_TRUE(boxes.isEmpty());
}

// Targets that cannot be written, in both modes and from both buttons: the
// box, the name forgotten, the dialog open; signed, a later good save ends it.
TEST_F(WizContract, UnwritableTargets)
{
  const QString bad = file("brak/folderu/wniosek.pdf");
  struct Case {
    bool isSigned;
    const char* button;
  } const cases[] = {
      {true, "saveContractButton"}, {true, "showContractButton"}, {false, "saveContractButton"},
      {false, "showContractButton"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.button << (c.isSigned ? " signed" : " unsigned"));
    boxes.clear();
    suggested.clear();
    RezedeificationContractDialog d(pdf, c.isSigned, nullptr);
    EXPECT_EQ(0, run(d,
                     {click(d, c.button),
                      [&] {
                        EXPECT_TRUE(d.filePath.isEmpty());
                        EXPECT_TRUE(d.isVisible()) << "a failed save keeps it open";
                        QTest::keyClick(&d, Qt::Key_Escape);
                      }},
                     {bad}));
    EXPECT_EQ(QStringList{QString::fromUtf8(kSaveFailed)}, boxes);
    EXPECT_FALSE(QFile::exists(bad));
  }
  // Signed: after the failure the next attempt asks again and a good save ends it.
  boxes.clear();
  suggested.clear();
  RezedeificationContractDialog d(pdf, true, nullptr);
  EXPECT_EQ(1, run(d, {click(d, "saveContractButton"), click(d, "saveContractButton")}, {bad, file("ok.pdf")}));
  EXPECT_EQ(2, suggested.size());
  EXPECT_EQ(pdf, bytes(file("ok.pdf")));
  EXPECT_EQ(file("ok.pdf"), d.filePath);
}

// A viewer that cannot be started is told and the saved file stays. In a
// child of its own: Qt keeps the launcher it once found for the rest of the
// process.
TEST_F(WizContract, NoOpenerIsTold)
{
  std::string output;
  EXPECT_TRUE(wiztest::runChildTest(QStringLiteral("WizContractChild.DISABLED_NoOpener"), output)) << output;
}

class WizContractChild : public WizContract {};

TEST_F(WizContractChild, DISABLED_NoOpener)
{
  suitetest::ScratchDir empty;
  suitetest::EnvScope noPrograms("PATH", empty.path().c_str());
  // The opener is started and checked by the program itself: Qt's launcher
  // search, with its warning, is not used.
  RezedeificationContractDialog d(pdf, false, nullptr);
  // The opener's failure is told on this thread once its start has failed,
  // after the click has returned.
  EXPECT_EQ(1, run(d, {click(d, "showContractButton"), shown(d), click(d, "nextButton")}, {file("widok.pdf")}));
  EXPECT_EQ(QStringList{QString::fromUtf8(kNoViewer)}, boxes);
  EXPECT_EQ(file("widok.pdf"), d.filePath) << "the saved file stays";
  EXPECT_EQ(pdf, bytes(file("widok.pdf")));
}

// Viewing with the recording association: the saved file is opened, a second
// view does not ask again; signed, viewing saves and ends the dialog.
TEST_F(WizContract, ViewerOpensTheSavedFile)
{
  openertest::DesktopAssociation opener;
  boxes.clear();
  suggested.clear();
  RezedeificationContractDialog d(pdf, false, nullptr);
  // The second view opens no dialog of its own: "Dalej" follows in the same step.
  EXPECT_EQ(1, run(d,
                   {click(d, "showContractButton"),
                    [&] {
                      child<QToolButton>(&d, "showContractButton")->click();
                      child<QToolButton>(&d, "nextButton")->click();
                    }},
                   {file("pokaz.pdf")}));
  EXPECT_EQ(1, suggested.size()) << "the second view opens the saved file";
  EXPECT_TRUE(boxes.isEmpty());
  ASSERT_TRUE(opener.waitForCalls(2));
  EXPECT_EQ(QStringList{file("pokaz.pdf")}, opener.calls()[0]);
  EXPECT_EQ(QStringList{file("pokaz.pdf")}, opener.calls()[1]);
  EXPECT_EQ(pdf, bytes(file("pokaz.pdf")));

  RezedeificationContractDialog s(pdf, true, nullptr);
  EXPECT_EQ(1, run(s, {click(s, "showContractButton")}, {file("podpisany.pdf")}));
  EXPECT_EQ(pdf, bytes(file("podpisany.pdf")));
  ASSERT_TRUE(opener.waitForCalls(3));
  EXPECT_EQ(QStringList{file("podpisany.pdf")}, opener.calls()[2]);
}

}  // namespace
