// The output-folder page and the PIN page of the settings dialog on real X11
// windows: rows shown from the store, folders trimmed, created with their
// parents or switched off, a failing row that stops the save, Escape and the
// folder dialog; the PIN policies shown and saved, the PIN timer kept only
// for the same minutes, the cached PIN forgotten for "ask every time", the
// policy written at once and the minutes only with the full save.
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <memory>
#include <string>

#include "engine/PinTimer.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MVGuiUtils.h"
#include "settings/SettingsFilesWidget.h"
#include "settings/SettingsPinWidget.h"
#include "settings_files_fixture.h"

namespace {

// A miss is recorded with the widget's name and null is returned, so a call chained to the result
// needs a name that exists.
template <class T>
T* childOf(QWidget* page, const char* name)
{
  T* w = page->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(nullptr, w) << name;
  return w;
}

// The three rows of the files page by their widgets' names.
struct RowNames {
  // The index of a row in kRows is the one that on() and folder() use: 0 for protected, 1 for
  // unprotected and 2 for sealed files. A change of order must be made in all three places.
  const char* check;
  const char* line;
  const char* button;
};
// Names are matched with case, so they must be written exactly as in the form, such as
// "unprotectPathlineEdit" with its small l beside the capital L of the other two.
constexpr RowNames kRows[] = {{"protPathCheckBox", "protectPathLineEdit", "protectPathPushButton"},
                              {"unprotPathCheckBox", "unprotectPathlineEdit", "unprotectPathPushButton"},
                              {"sealPathCheckBox", "sealPathLineEdit", "sealPathPushButton"}};

// Fixture for the folder page. Tests put values into the engine's store through on() and folder(),
// then call make, because the page takes its rows from the store when it is built. acceptSettings
// brings the edited rows back into the same fields.
class SettingsFilesPage : public settingstest::SettingsStore {
protected:
  void TearDown() override
  {
    // Must come before the base TearDown, which destroys the engine whose store the page works on.
    page.reset();
    SettingsStore::TearDown();
  }
  void make()
  {
    page.reset(new SettingsFilesWidget);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
  }
  QCheckBox* check(int r) { return childOf<QCheckBox>(page.get(), kRows[r].check); }
  QLineEdit* line(int r) { return childOf<QLineEdit>(page.get(), kRows[r].line); }
  QPushButton* button(int r) { return childOf<QPushButton>(page.get(), kRows[r].button); }
  // The store's fields of a row.
  bool& on(int r)
  {
    // Returns a reference into the live store, so the same helper serves to prepare a test and to
    // check it. Any index other than 0 and 1 means the seal row.
    ConfManager* s = engine->settings;
    return r == 0 ? s->ProtFilesOutDirectoryOn : r == 1 ? s->UnprotFilesOutDirectoryOn : s->SealFilesOutDirectoryOn;
  }
  QString& folder(int r)
  {
    ConfManager* s = engine->settings;
    return r == 0 ? s->ProtFilesOutDirectory : r == 1 ? s->UnprotFilesOutDirectory : s->SealFilesOutDirectory;
  }
  QString scratchPath(const std::string& rel) const { return QString::fromStdString(home.path() + "/" + rel); }

  std::unique_ptr<SettingsFilesWidget> page;
};

TEST_F(SettingsFilesPage, RowsShowTheStoreAndFollowTheirCheckBoxes)
{
  on(0) = true;
  folder(0) = scratchPath("out/signed");
  on(1) = false;
  folder(1) = scratchPath("out/verified");  // switched off: not shown
  on(2) = true;
  folder(2) = scratchPath("out/sealed");
  make();
  const bool expectOn[] = {true, false, true};
  for (int r = 0; r < 3; ++r) {
    SCOPED_TRACE(kRows[r].check);
    EXPECT_EQ(expectOn[r], check(r)->isChecked());
    EXPECT_EQ(!expectOn[r], line(r)->isReadOnly());
    EXPECT_EQ(expectOn[r], button(r)->isEnabled());
    // A row that is off shows an empty field even though its folder is still in the store: row 1
    // holds "out/verified" but displays nothing.
    EXPECT_EQ(expectOn[r] ? QDir::toNativeSeparators(folder(r)) : QString(), line(r)->text());
  }
  // Unchecking keeps the text but locks the field and its button.
  check(0)->setChecked(false);
  EXPECT_TRUE(line(0)->isReadOnly());
  EXPECT_FALSE(button(0)->isEnabled());
  EXPECT_EQ(QDir::toNativeSeparators(folder(0)), line(0)->text());
  check(1)->setChecked(true);
  EXPECT_FALSE(line(1)->isReadOnly());
  EXPECT_TRUE(button(1)->isEnabled());
}

TEST_F(SettingsFilesPage, AcceptTrimsCreatesOrSwitchesOff)
{
  struct Row {
    bool checked;
    std::string typed;  // "~" stands for the home directory
  };
  // In the first case "  ~/a/b/c  " must be stored as "~/a/b/c" with all three levels created, and
  // the unchecked row must stay off. In the second, "   " and "" count as no folder, so both rows
  // end switched off although they were checked, and saving still succeeds.
  struct Case {
    const char* name;
    Row rows[3];
    bool on[3];
    std::string stored[3];  // the store's folder afterwards ("=" the folder as it was)
  } cases[] = {
      {"missing folder created with its parents, blanks trimmed",
       {{true, "  ~/a/b/c  "}, {true, "~/v"}, {false, "~/never"}},
       {true, true, false},
       {"~/a/b/c", "~/v", "="}},
      {"checked but blank: switched off, folder text kept",
       {{true, "   "}, {true, ""}, {true, "~/s"}},
       {false, false, true},
       {"=", "=", "~/s"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString before = scratchPath("before");
    // All rows start off with the folder "before", so "=" in the table can be checked against a
    // known value, and a row that ends up on was switched on by this save.
    for (int r = 0; r < 3; ++r) {
      on(r) = false;
      folder(r) = before;
    }
    make();
    for (int r = 0; r < 3; ++r) {
      check(r)->setChecked(c.rows[r].checked);
      line(r)->setText(QString::fromStdString(c.rows[r].typed).replace('~', QString::fromStdString(home.path())));
    }
    ASSERT_TRUE(page->acceptSettings());
    for (int r = 0; r < 3; ++r) {
      SCOPED_TRACE(r);
      EXPECT_EQ(c.on[r], on(r));
      const QString homePath = QString::fromStdString(home.path());
      const QString expected =
          c.stored[r] == "=" ? before : QString::fromStdString(c.stored[r]).replace('~', homePath);
      EXPECT_EQ(expected, folder(r));
      // The field itself must show the trimmed text too, not just the store.
      EXPECT_EQ(line(r)->text(), line(r)->text().trimmed());
      if (c.on[r]) {
        EXPECT_TRUE(QDir(folder(r)).exists());
      }
    }
    // The unchecked row had this folder typed in; saving must not create it.
    EXPECT_FALSE(QFileInfo::exists(scratchPath("never")));
  }
}

TEST_F(SettingsFilesPage, FailingFirstRowLeavesTheOthersUntouched)
{
  // A regular file where a parent folder should be: the folder cannot be made.
  suitetest::writeFile(home.file("plain"), "x");
  on(1) = false;
  folder(1) = scratchPath("old-verified");
  on(2) = true;
  folder(2) = scratchPath("old-sealed");
  make();
  check(0)->setChecked(true);
  // The blanks around the path show that trimming happens before the attempt to create the folder,
  // as the field is compared with the trimmed path at the end.
  line(0)->setText(QStringLiteral(" ") + scratchPath("plain/sub") + QStringLiteral(" "));
  check(1)->setChecked(true);
  line(1)->setText(scratchPath("new-verified"));
  check(2)->setChecked(false);
  guitest::ModalAnswerer boxes;
  // Rows are saved in order and the first failure ends the save. Row 1 therefore isn't switched
  // on, row 2 isn't switched off, and the folder "new-verified" isn't created. The page reports
  // the failure only by returning false, without a message box.
  EXPECT_FALSE(page->acceptSettings());
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_FALSE(on(0));
  EXPECT_FALSE(on(1));
  EXPECT_EQ(scratchPath("old-verified"), folder(1));
  EXPECT_TRUE(on(2));
  EXPECT_EQ(scratchPath("old-sealed"), folder(2));
  EXPECT_FALSE(QFileInfo::exists(scratchPath("new-verified")));
  // The user sees the trimmed text.
  EXPECT_EQ(scratchPath("plain/sub"), line(0)->text());
}

TEST_F(SettingsFilesPage, EscapeEmptiesEvenAReadOnlyField)
{
  on(0) = true;
  folder(0) = scratchPath("x");
  make();
  // setText works on a read-only field, as that state blocks only the user's editing. This gives
  // Escape something to clear in a locked row.
  line(1)->setText(QStringLiteral("kept"));  // unchecked: read-only
  ASSERT_TRUE(line(1)->isReadOnly());
  for (int r : {0, 1}) {
    line(r)->setFocus();
    QTest::keyClick(line(r), Qt::Key_Escape);
    EXPECT_EQ(QString(), line(r)->text()) << r;
  }
  // Escape must be used up by the field and not close the page.
  EXPECT_TRUE(page->isVisible());
}

TEST_F(SettingsFilesPage, FolderButtonAsksForADirectory)
{
  const QString target = scratchPath("chosen");
  ASSERT_TRUE(QDir().mkpath(target));
  on(2) = true;
  folder(2) = scratchPath("first");
  make();
  // Cancelling comes first: it must leave "first" in the field, which could no longer be checked
  // once a folder had been picked.
  for (bool pick : {false, true}) {
    SCOPED_TRACE(pick ? "picked" : "cancelled");
    QString title;
    guitest::ModalAnswerer answer([&](QWidget* w) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      // Any other modal window is closed, so that the click can return; the count of dialogs and
      // the title then show the mismatch.
      if (dialog == nullptr) {
        w->close();
        return;
      }
      title = dialog->windowTitle();
      if (!pick) {
        dialog->reject();
        return;
      }
      dialog->setDirectory(target);
      dialog->selectFile(target);
      static_cast<QDialog*>(dialog)->accept();
    });
    QTest::mouseClick(button(2), Qt::LeftButton);
    EXPECT_EQ(1, answer.dialogs);
    EXPECT_EQ(QStringLiteral("Wybierz katalog"), title);
    EXPECT_EQ(pick ? QDir::toNativeSeparators(target) : QDir::toNativeSeparators(scratchPath("first")),
              line(2)->text());
  }
  // Both sides go through QDir, so a difference in spelling such as a trailing slash doesn't
  // matter.
  EXPECT_EQ(QDir(target).absolutePath(), QDir(MVGuiUtils::getUserLastPath()).absolutePath());
}

TEST_F(SettingsFilesPage, SwitchedOffFolderIsNotWritten)
{
  // Gives the test a settings file with known content before the page is built.
  ASSERT_NO_FATAL_FAILURE(loadSettingsFile(0, 0));
  make();
  check(0)->setChecked(true);
  line(0)->setText(QStringLiteral("  "));
  check(1)->setChecked(true);
  line(1)->setText(scratchPath("kept"));
  check(2)->setChecked(false);
  line(2)->setText(scratchPath("typed-but-off"));
  ASSERT_TRUE(page->acceptSettings());
  // acceptSettings changes only the store in memory here; the folder entries reach the file with
  // this call, so it must come before the reads below.
  ASSERT_TRUE(engine->saveSettings());
  EXPECT_EQ(1, fileLong("ProcessToDirectories"));
  // fileText gives "<absent>" for a missing entry, so the empty string shows that the entry is
  // there without a folder. This covers both ways of being off: checked but blank in row 0, and
  // typed but unchecked in row 2.
  EXPECT_EQ(std::string(), fileText("ProtFilesOutDirectory"));
  EXPECT_EQ(std::string(), fileText("SealFilesOutDirectory"));
  // Read back, the one folder is on again.
  ConfManager reread;
  reread.loadConfiguration(PROFILE_MEDIA_USER, std::string(), false);
  EXPECT_FALSE(reread.ProtFilesOutDirectoryOn);
  EXPECT_TRUE(reread.UnprotFilesOutDirectoryOn);
  EXPECT_EQ(scratchPath("kept"), reread.UnprotFilesOutDirectory);
  EXPECT_FALSE(reread.SealFilesOutDirectoryOn);
}

// ---------------------------------------------------------------- PIN page

class SettingsPinPage : public settingstest::SettingsStore {
protected:
  void TearDown() override
  {
    // The page goes first, since the base TearDown destroys the engine.
    page.reset();
    SettingsStore::TearDown();
  }
  void make()
  {
    page.reset(new SettingsPinWidget);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
  }
  QRadioButton* radio(const char* name) { return childOf<QRadioButton>(page.get(), name); }
  QSpinBox* spin() { return childOf<QSpinBox>(page.get(), "keepPinTimeSpinBox"); }
  // A cached PIN and a running keep timer, as after a signature.
  void primeCache()
  {
    // Gives the page something to forget or keep. It is called after make, so that building the
    // page can't affect the PIN or the timer, and again before each further save.
    engine->cachedPin = QStringLiteral("246810");
    // The timer is created once for an engine and reused by later calls, with its pointer back to
    // that engine.
    if (engine->pinTimer == nullptr) {
      engine->pinTimer = new PinTimer;
      engine->pinTimer->engine = engine.get();
    }
    // The interval is much longer than a test takes, so an inactive timer afterwards was stopped
    // by the page and did not run out.
    engine->pinTimer->start(600000);
  }

  std::unique_ptr<SettingsPinWidget> page;
};

TEST_F(SettingsPinPage, StoredPolicyChoosesTheRadioButton)
{
  // Seconds are shown as whole minutes: 659 / 60 gives 10, and 0 is raised to 1. The first case
  // has 0 seconds too but shows 5, so the stored time is not what the box shows under that policy.
  // Policy 7 is treated like 0.
  struct Case {
    long policy;
    long seconds;
    const char* checked;
    bool spinEnabled;
    int spinValue;
  } cases[] = {
      {1, 0, "askPinRadioButton", false, 5},
      {2, 600, "keepPinTimeRadioButton", true, 10},
      {2, 659, "keepPinTimeRadioButton", true, 10},  // minutes rounded down
      {2, 0, "keepPinTimeRadioButton", true, 1},     // 0 shows as 1
      {0, 300, "keepPinAttemptRadioButton", false, 5},
      {7, 300, "keepPinAttemptRadioButton", false, 5},  // unknown policy
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.policy) + "/" + std::to_string(c.seconds));
    engine->settings->GuiPinQueryType = c.policy;
    engine->settings->GuiKeepPinMinutes = c.seconds;
    make();
    EXPECT_TRUE(radio(c.checked)->isChecked());
    EXPECT_EQ(c.spinEnabled, spin()->isEnabled());
    EXPECT_EQ(c.spinValue, spin()->value());
  }
  // The spin box follows its radio button.
  radio("keepPinAttemptRadioButton")->setChecked(true);
  EXPECT_FALSE(spin()->isEnabled());
  radio("keepPinTimeRadioButton")->setChecked(true);
  EXPECT_TRUE(spin()->isEnabled());
}

TEST_F(SettingsPinPage, AcceptSetsPolicyAndKeepsTimerOnlyForSameMinutes)
{
  // 300 seconds are 5 minutes. The timer survives only if the time policy was already on and the
  // minutes are equal; choosing 5 anew from policy 0 still stops it. 6 minutes are stored as 360
  // seconds. The other policies leave the stored 300 alone, and only "ask every time" also empties
  // the cached PIN.
  struct Case {
    const char* name;
    long policy;
    long seconds;
    const char* choose;
    int minutes;  // typed when the time is chosen
    long policyAfter;
    long secondsAfter;
    bool timerRuns;
    bool pinKept;
  } cases[] = {
      {"same minutes keep the timer", 2, 300, "keepPinTimeRadioButton", 5, 2, 300, true, true},
      {"other minutes restart it", 2, 300, "keepPinTimeRadioButton", 6, 2, 360, false, true},
      {"time chosen anew", 0, 300, "keepPinTimeRadioButton", 5, 2, 300, false, true},
      {"ask every time forgets the PIN", 2, 300, "askPinRadioButton", 0, 1, 300, false, false},
      {"keep for the documents", 2, 300, "keepPinAttemptRadioButton", 0, 0, 300, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(loadSettingsFile(c.policy, c.seconds));
    // Built after the settings are loaded, since the page compares with the policy and minutes it
    // was opened with.
    make();
    primeCache();
    radio(c.choose)->setChecked(true);
    // Zero marks the policies without a time, where the box is disabled and left alone.
    if (c.minutes > 0)
      spin()->setValue(c.minutes);
    EXPECT_TRUE(page->acceptSettings());
    EXPECT_EQ(c.policyAfter, engine->settings->GuiPinQueryType);
    EXPECT_EQ(c.secondsAfter, engine->settings->GuiKeepPinMinutes);
    EXPECT_EQ(c.timerRuns, engine->pinTimer->isActive());
    EXPECT_EQ(c.pinKept, !engine->cachedPin.isEmpty());
    // The policy is in the file at once.
    EXPECT_EQ(c.policyAfter, fileLong("GuiPinQueryType"));
  }
}

// Saving twice from one page: the comparison uses the minutes from when the page was opened, not
// those saved last.
TEST_F(SettingsPinPage, SecondSaveComparesWithTheOpeningMinutes)
{
  ASSERT_NO_FATAL_FAILURE(loadSettingsFile(2, 300));
  make();
  spin()->setValue(6);
  primeCache();
  ASSERT_TRUE(page->acceptSettings());
  EXPECT_FALSE(engine->pinTimer->isActive());
  // Back to the minutes the dialog was opened with: the timer goes on.
  spin()->setValue(5);
  // The first save stopped the timer, so it is started again; otherwise it couldn't be seen
  // whether the second save keeps it.
  primeCache();
  ASSERT_TRUE(page->acceptSettings());
  // The store held 6 minutes after the first save, so a comparison with the last saved value would
  // have stopped the timer here.
  EXPECT_TRUE(engine->pinTimer->isActive());
  EXPECT_EQ(300, engine->settings->GuiKeepPinMinutes);
}

TEST_F(SettingsPinPage, MinutesReachTheFileOnlyWithTheFullSave)
{
  ASSERT_NO_FATAL_FAILURE(loadSettingsFile(0, 300));
  make();
  radio("keepPinTimeRadioButton")->setChecked(true);
  spin()->setValue(7);
  ASSERT_TRUE(page->acceptSettings());
  EXPECT_EQ(2, fileLong("GuiPinQueryType"));
  // The file counts in minutes and the store in seconds: the 300 loaded above is 5 in the file,
  // and it stays so after acceptSettings although 7 was typed.
  EXPECT_EQ(5, fileLong("GuiKeepPinMinutes"));
  ASSERT_TRUE(engine->saveSettings());
  EXPECT_EQ(7, fileLong("GuiKeepPinMinutes"));
}

TEST_F(SettingsPinPage, OutOfRangeMinutesFallBackToTheStoredTime)
{
  // A wrong entry is replaced by the stored time, itself held within 1 to 60: 3660 seconds are 61
  // minutes and show as 60, 30 seconds are 0 minutes and show as 1, and 600 seconds show as 10.
  // The message depends on the side that was crossed. The valid 30 stays, whatever is stored.
  struct Case {
    int typed;
    long seconds;
    int shown;
    const char* message;  // empty: no message
  } cases[] = {
      {0, 3660, 60, "Minimalna wartość to 1"}, {0, 0, 1, "Minimalna wartość to 1"},
      {-3, 600, 10, "Minimalna wartość to 1"}, {61, 30, 1, "Maksymalna wartość to 60"},
      {61, 7200, 60, "Maksymalna wartość to 60"}, {99, 600, 10, "Maksymalna wartość to 60"},
      {30, 600, 30, ""},
  };
  engine->settings->GuiPinQueryType = 2;
  make();
  // The form keeps the box within 1 to 60; wider bounds let the page's own
  // correction show.
  spin()->setRange(-10, 100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // The page isn't rebuilt for each case, so the stored time must be read when the entry is
    // corrected and not when the page is made.
    engine->settings->GuiKeepPinMinutes = c.seconds;
    spin()->setValue(c.typed);
    guitest::ModalAnswerer boxes;
    // Called directly, so the test doesn't depend on focus changes to end the editing.
    page->keepPinTimeSpinBoxEditingFinished();
    EXPECT_EQ(c.shown, spin()->value());
    if (*c.message == '\0') {
      EXPECT_TRUE(boxes.boxes.empty());
    } else {
      ASSERT_EQ(1u, boxes.boxes.size());
      EXPECT_EQ(QString::fromUtf8(c.message), boxes.boxes[0].text);
      EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), boxes.boxes[0].title);
    }
  }
}

}  // namespace
