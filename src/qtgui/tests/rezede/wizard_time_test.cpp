// The validity start dialog: each large button records its choice and ends
// the dialog at once; Escape and the close button reject and keep the last
// choice; the calendar pictures and the window's flags.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <vector>

#include "gui_support.h"
#include "rezede/RezedeificationTimeDialog.h"
#include "wizard_support.h"

namespace {

using wiztest::child;
using Choice = RezedeificationParameters::DateChoice;

class WizTime : public guitest::GuiTest {};

// Runs of one object in turn, as the workflow does after a declined cancel:
// the choice follows the last button pressed and survives a rejection.
TEST_F(WizTime, ChoiceByButtonTable)
{
  enum Finish { NowButton, OldEndButton, EscapeKey, CloseWindow };
  struct Step {
    Finish finish;
    int result;
    Choice choice;
  };
  struct Row {
    const char* name;
    std::vector<Step> steps;
  };
  const Row rows[] = {
      {"now", {{NowButton, 1, Choice::NOW}}},
      {"end of the old certificate", {{OldEndButton, 1, Choice::AFTER_END_PREVIOUS}}},
      {"escape before any choice", {{EscapeKey, 0, Choice::NOW}}},
      {"closed before any choice", {{CloseWindow, 0, Choice::NOW}}},
      {"rejection keeps an earlier choice",
       {{OldEndButton, 1, Choice::AFTER_END_PREVIOUS}, {EscapeKey, 0, Choice::AFTER_END_PREVIOUS},
        {CloseWindow, 0, Choice::AFTER_END_PREVIOUS}}},
      {"a later choice replaces it", {{OldEndButton, 1, Choice::AFTER_END_PREVIOUS}, {NowButton, 1, Choice::NOW}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    RezedeificationTimeDialog d(nullptr);
    EXPECT_EQ(Choice::NOW, d.getDateChoice());
    for (const Step& s : r.steps) {
      const wiztest::Run run = wiztest::runModal(d, [&](QDialog* w) {
        switch (s.finish) {
        case NowButton:
          child<QToolButton>(w, "dateNowButton")->click();
          break;
        case OldEndButton:
          child<QToolButton>(w, "oldCertEndDateButton")->click();
          break;
        case EscapeKey:
          QTest::keyClick(w, Qt::Key_Escape);
          break;
        case CloseWindow:
          w->close();
          break;
        }
      });
      EXPECT_EQ(s.result, run.result);
      EXPECT_FALSE(run.stayedOpen) << "every way out ends the dialog at once";
      EXPECT_EQ(s.choice, d.getDateChoice());
    }
  }
}

// The form: texts, the two calendar pictures scaled into 150 x 150 as the
// buttons' icons, no checkable buttons, the tab order, no context help, and
// its place over the opener.
TEST_F(WizTime, FormAndPlacement)
{
  QWidget mainWindow;
  mainWindow.setGeometry(15, 25, 1111, 777);
  mainWindow.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
  // Where the opener stands once shown (it opens centred on the screen).
  const QRect p = mainWindow.geometry();
  RezedeificationTimeDialog d(&mainWindow);
  EXPECT_EQ(QSize(768, 310), d.size());
  EXPECT_EQ(QPoint(p.x() + (p.width() - 768) / 2, p.y() + (p.height() - 310) / 2), d.pos());
  EXPECT_FALSE(d.windowFlags() & Qt::WindowContextHelpButtonHint);
  EXPECT_TRUE(d.isModal());
  EXPECT_EQ(QStringLiteral("MORVELAN Odnowienie certyfikatu"), d.windowTitle());
  EXPECT_EQ(QString::fromUtf8("Od kiedy ma być ważny nowy certyfikat?"), child<QLabel>(&d, "label")->text());
  auto* now = child<QToolButton>(&d, "dateNowButton");
  auto* oldEnd = child<QToolButton>(&d, "oldCertEndDateButton");
  ASSERT_TRUE(now && oldEnd);
  EXPECT_EQ(QStringLiteral("Od chwili obecnej"), now->text());
  EXPECT_EQ(QString::fromUtf8("Od daty zakończenia \nstarego certyfikatu\n(aplikację trzeba będzie\n"
                              "uruchomić ponownie za jakiś czas)"),
            oldEnd->text());
  for (QToolButton* b : {now, oldEnd}) {
    SCOPED_TRACE(b->objectName().toStdString());
    EXPECT_FALSE(b->isCheckable());
    EXPECT_FALSE(b->icon().isNull());
    EXPECT_EQ(QSize(150, 150), b->iconSize()) << "square pictures fill the box";
    EXPECT_EQ(Qt::ToolButtonTextUnderIcon, b->toolButtonStyle());
  }
  EXPECT_GE(now->minimumWidth(), 348);
  EXPECT_EQ(oldEnd, now->nextInFocusChain()) << "tab goes from now to the end of the old certificate";

  guitest::StepShots shots;
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  shots.shoot(&d, QStringLiteral("validity-start"));
  d.close();
}

}  // namespace
