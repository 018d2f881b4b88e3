// The foreign-CA application dialog: "Dalej" takes the entry as typed and
// accepts only a path that exists (of any kind); picking a file fills the
// entry and remembers its folder; a cancelled pick changes nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <string>

#include "gui_support.h"
#include "mainwindow/MVGuiUtils.h"
#include "rezede/RezedeificationForeignCaDialog.h"
#include "suite_cli.h"
#include "wizard_support.h"

namespace {

using wiztest::child;

class WizForeign : public guitest::GuiTest {
protected:
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    suitetest::writeFile(files.file("wniosek.pdf"), std::string("%PDF-1.4\n%%EOF\n"));
    suitetest::writeFile(files.file("wniosek.txt"), std::string("nie PDF"));
    suitetest::writeFile(files.file(" spacja.pdf"), std::string("%PDF-1.4\n"));
  }
  QString file(const char* name) const { return QString::fromStdString(files.file(name)); }
  suitetest::ScratchDir files;
  guitest::StepShots shots;
};

// What "Dalej" does with the entry.
TEST_F(WizForeign, NextByEntryTable)
{
  struct Case {
    const char* name;
    QString typed;
    bool accepted;
    bool told;
  };
  const Case cases[] = {
      {"empty: nothing", QString(), false, false},
      {"missing file: told", QStringLiteral("/nie/ma/takiego.pdf"), false, true},
      {"existing PDF", QString::fromStdString(files.file("wniosek.pdf")), true, false},
      {"existing file that is no PDF", QString::fromStdString(files.file("wniosek.txt")), true, false},
      {"a folder exists too", QString::fromStdString(files.path()), true, false},
      {"leading space kept, no such name", QLatin1Char(' ') + QString::fromStdString(files.file("wniosek.pdf")), false,
       true},
      {"leading space kept, such a name", QString::fromStdString(files.path() + "/ spacja.pdf"), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RezedeificationForeignCaDialog d(nullptr);
    EXPECT_TRUE(d.filePath.isEmpty());
    const wiztest::Run run = wiztest::runModal(d, [&](QDialog* w) {
      child<QLineEdit>(w, "fileLineEdit")->setText(c.typed);
      shots.shoot(w, QStringLiteral("entry"));
      child<QToolButton>(w, "nextButton")->click();
    });
    EXPECT_EQ(c.accepted ? 1 : 0, run.result);
    EXPECT_EQ(!c.accepted, run.stayedOpen);
    EXPECT_EQ(c.typed, d.filePath) << "taken as typed";
    ASSERT_EQ(c.told ? 1u : 0u, run.boxes.size());
    if (c.told) {
      EXPECT_EQ(QStringLiteral("Nie znaleziono pliku"), run.boxes[0].text);
      EXPECT_EQ(QStringLiteral("MORVELAN Odnowienie certyfikatu"), run.boxes[0].title);
    }
  }
}

// Picking: the file dialog starts in the last folder with the PDF filter
// first; the pick fills the entry and becomes the last folder; a cancel
// leaves both.
TEST_F(WizForeign, PickingUpdatesTheLastFolder)
{
  ASSERT_TRUE(suitetest::run(files, "mkdir docs && cp wniosek.pdf docs/podpisany.pdf"));
  MVGuiUtils::setUserLastPath(QString::fromStdString(files.path()));
  RezedeificationForeignCaDialog d(nullptr);
  QStringList dirs, filters;
  QString caption;
  QString pick = file("docs/podpisany.pdf");
  int step = 0;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    if (auto* fd = qobject_cast<QFileDialog*>(w)) {
      dirs << fd->directory().absolutePath();
      filters = fd->nameFilters();
      caption = fd->windowTitle();
      wiztest::answerFileDialog(fd, pick);
      return;
    }
    ASSERT_EQ(&d, w);
    QTimer::singleShot(0, &d, [&] {
      auto* entry = child<QLineEdit>(&d, "fileLineEdit");
      switch (step++) {
      case 0:
        child<QToolButton>(&d, "selectButton")->click();
        break;
      case 1:
        EXPECT_EQ(file("docs/podpisany.pdf"), entry->text());
        EXPECT_EQ(file("docs"), MVGuiUtils::getUserLastPath());
        shots.shoot(&d, QStringLiteral("picked"));
        pick.clear();
        child<QToolButton>(&d, "selectButton")->click();
        break;
      default:
        EXPECT_EQ(file("docs/podpisany.pdf"), entry->text()) << "a cancel leaves the entry";
        EXPECT_EQ(file("docs"), MVGuiUtils::getUserLastPath());
        child<QToolButton>(&d, "nextButton")->click();
        break;
      }
    });
  });
  EXPECT_EQ(1, d.exec());
  EXPECT_EQ(file("docs/podpisany.pdf"), d.filePath);
  EXPECT_EQ((QStringList{QString::fromStdString(files.path()), file("docs")}), dirs);
  EXPECT_EQ((QStringList{QStringLiteral("PDF(*.pdf)"), QStringLiteral("Wszystkie (*.*)")}), filters);
  EXPECT_EQ(QStringLiteral("Wybierz podpisany wniosek"), caption);
}

// The frame: not modal by itself, not moved, the title and icon, Escape
// rejects.
TEST_F(WizForeign, FormAndEscape)
{
  RezedeificationForeignCaDialog d(nullptr);
  EXPECT_FALSE(d.isModal());
  EXPECT_EQ(QSize(717, 252), d.size());
  EXPECT_EQ(QStringLiteral("MORVELAN Odnowienie certyfikatu"), d.windowTitle());
  EXPECT_FALSE(d.windowIcon().isNull());
  EXPECT_EQ(QString::fromUtf8("Wskaż ścieżkę do podpisanego wniosku"), child<QLabel>(&d, "titleLabel")->text());
  const wiztest::Run run = wiztest::runModal(d, [](QDialog* w) { QTest::keyClick(w, Qt::Key_Escape); });
  EXPECT_EQ(0, run.result);
  EXPECT_FALSE(run.stayedOpen);
}

}  // namespace
