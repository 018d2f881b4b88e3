#pragma once
// The questions a running worker asks through the engine (overwrite,
// rename, PIN, message), the dialog that comes up answered as a user would,
// and the answer the worker must read. Shared by the receivers' tests: an
// action dialog and a wizard page answer the same protocol.
#include <QCloseEvent>
#include <QCommandLinkButton>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "actions/OverwriteExtQuestionDialog.h"
#include "cards/PinDialog.h"
#include "documents/QuestionEvents.h"
#include "documents/RenameFileDialog.h"
#include "engine/MrvGuiCtx.h"
#include "gui_support.h"
#include "mainwindow/GuiConstants.h"
#include "tolvo/TolvoPinDialog.h"

namespace questiontest {

struct QuestionCase {
  const char* name;
  // Ends the dialog the question brought up; pictures of steps in between
  // go to the shots.
  std::function<void(QWidget*, guitest::StepShots&)> answer;
  // Asks on the pool thread about `file` (an existing file); returns what
  // the worker read, as text.
  std::function<QString(const QString& file)> ask;
  // "$DIR" stands for the folder of the asked file.
  QString expected;
};

inline void PrintTo(const QuestionCase& c, std::ostream* os) { *os << c.name; }

inline std::string caseName(const ::testing::TestParamInfo<QuestionCase>& info) { return info.param.name; }

// The window manager's close request, as the window's close button sends it.
inline void closeByWindowButton(QWidget* w)
{
  ASSERT_NE(nullptr, w->windowHandle());
  QCloseEvent close;
  QCoreApplication::sendEvent(w->windowHandle(), &close);
}

inline void clickOverwriteButton(QWidget* w, const char* object)
{
  ASSERT_NE(nullptr, qobject_cast<OverwriteExtQuestionDialog*>(w)) << w->metaObject()->className();
  auto* b = w->findChild<QCommandLinkButton*>(QString::fromLatin1(object));
  ASSERT_NE(nullptr, b) << object;
  ASSERT_TRUE(b->isVisible()) << object;
  QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
}

// The rename dialog's own push button of that text ("OK", "Anuluj").
inline QPushButton* renameButton(QWidget* w, const char* text)
{
  auto* box = w->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  if (box == nullptr)
    return nullptr;
  for (QAbstractButton* b : box->buttons())
    if (b->text() == QString::fromUtf8(text))
      return qobject_cast<QPushButton*>(b);
  return nullptr;
}

inline QString askOverwrite(int hidden, const QString& file)
{
  int answer = -5;
  const bool answered =
      mrvGuiCtx->sendEvent(new ShowOverwriteExtQuestionDialogEvent(QFileInfo(file), &answer, hidden));
  return QStringLiteral("%1:%2").arg(answered).arg(answer);
}

inline QString askRename(const QString& file)
{
  QString path = QStringLiteral("stare");
  const bool answered = mrvGuiCtx->sendEvent(new ShowRenameDialogEvent(QFileInfo(file), &path));
  return QStringLiteral("%1:%2").arg(answered).arg(path);
}

inline QString askPin(bool remote)
{
  int result = -5;
  QString pin;
  const bool answered =
      mrvGuiCtx->sendEvent(new ShowPinDialogEvent(mrvGuiCtx->profileType, 1, &result, &pin, remote));
  return QStringLiteral("%1:%2:%3").arg(answered).arg(result).arg(pin);
}

// The message the worker base shows after a refused PIN: critical, OK only.
inline QString askWrongPinMessage()
{
  int result = -5;
  const bool answered = mrvGuiCtx->sendEvent(new ShowMessageBoxEvent(
      QMessageBox::Critical, QString::fromUtf8(APP_DISPLAY_NAME), QString::fromUtf8("Błędny Pin!"), QMessageBox::Ok,
      &result));
  return QStringLiteral("%1:%2").arg(answered).arg(result);
}

// Types `pin` into the PIN dialog of the expected class and presses Return,
// or presses its Cancel button when `pin` is null.
template <class Dialog>
void answerPinDialog(QWidget* w, const char* pin)
{
  ASSERT_NE(nullptr, qobject_cast<Dialog*>(w)) << w->metaObject()->className();
  EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), w->windowTitle());
  // The remote-signing PIN dialog names its entry as its form does.
  const bool remote = std::is_same<Dialog, TolvoPinDialog>::value;
  auto* edit = w->findChild<QLineEdit*>(remote ? QStringLiteral("passwordLineEdit") : QStringLiteral("pinEdit"));
  ASSERT_NE(nullptr, edit);
  EXPECT_EQ(QLineEdit::Password, edit->echoMode());
  if (pin == nullptr) {
    QTest::keyClicks(edit, QStringLiteral("9999"));
    auto* box = w->findChild<QDialogButtonBox*>();
    ASSERT_NE(nullptr, box);
    QTest::mouseClick(box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    return;
  }
  QTest::keyClicks(edit, QString::fromLatin1(pin));
  QTest::keyClick(edit, Qt::Key_Return);
}

// The rename dialog offers the asked file's own path, which exists: OK is
// refused with the red error text and the dialog stays; a name already
// taken is refused the same way; a free name is then accepted.
inline void renameAfterRefusals(QWidget* w, guitest::StepShots& shots)
{
  ASSERT_NE(nullptr, qobject_cast<RenameFileDialog*>(w)) << w->metaObject()->className();
  auto* edit = w->findChild<QLineEdit*>(QStringLiteral("lineEditNewFileName"));
  auto* error = w->findChild<QLabel*>(QStringLiteral("labelErrorText"));
  auto* current = w->findChild<QLabel*>(QStringLiteral("actualFileName"));
  QPushButton* ok = renameButton(w, "OK");
  ASSERT_TRUE(edit != nullptr && error != nullptr && current != nullptr && ok != nullptr);
  const QString offered = edit->text();
  EXPECT_TRUE(QFileInfo(offered).isAbsolute()) << offered.toStdString();
  EXPECT_TRUE(QFileInfo::exists(offered)) << offered.toStdString();
  EXPECT_EQ(offered, current->text());
  EXPECT_TRUE(error->text().isEmpty());
  const QString refused = QString::fromUtf8("Wskazany plik już istnieje.\nPodaj nazwę jeszcze nie istniejącego pliku.");
  const QString dir = QFileInfo(offered).absolutePath();
  const QString taken = dir + QStringLiteral("/zajety.txt");
  QFile file(taken);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  for (const QString& name : {offered, taken}) {
    edit->setText(name);
    QTest::mouseClick(ok, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(refused, error->text()) << name.toStdString();
    EXPECT_TRUE(w->isVisible()) << name.toStdString();
    // Shown in red.
    EXPECT_EQ(QColor(0xc1, 0x02, 0x08), error->palette().color(QPalette::Active, QPalette::WindowText));
    shots.shoot(w, QStringLiteral("refused"));
  }
  edit->clear();
  QTest::keyClicks(edit, dir + QStringLiteral("/wolna nazwa.txt"));
  QTest::mouseClick(ok, Qt::LeftButton);
}

inline QuestionCase overwriteClick(const char* name, const char* object, int code)
{
  return {name, [object](QWidget* w, guitest::StepShots&) { clickOverwriteButton(w, object); },
          [](const QString& f) { return askOverwrite(0, f); }, QStringLiteral("1:%1").arg(code)};
}

inline std::vector<QuestionCase> questionCases()
{
  return {
      overwriteClick("OverwriteInterrupt", "buttonInterrupt", 0),
      overwriteClick("OverwriteReplace", "buttonReplace", 1),
      overwriteClick("OverwriteReplaceAll", "buttonReplaceAll", 2),
      overwriteClick("OverwriteLeave", "buttonLeave", 3),
      overwriteClick("OverwriteRename", "buttonRename", 4),
      {"OverwriteClosedByTheWindowButton", [](QWidget* w, guitest::StepShots&) { closeByWindowButton(w); },
       [](const QString& f) { return askOverwrite(0, f); }, QStringLiteral("1:0")},
      {"OverwriteHiddenReplaceAll",
       [](QWidget* w, guitest::StepShots&) {
         auto* all = w->findChild<QCommandLinkButton*>(QStringLiteral("buttonReplaceAll"));
         ASSERT_NE(nullptr, all);
         EXPECT_TRUE(all->isHidden());
         clickOverwriteButton(w, "buttonReplace");
       },
       [](const QString& f) {
         return askOverwrite(OverwriteExtQuestionDialog::hiddenBit(OverwriteExtQuestionDialog::ButtonReplaceAll), f);
       },
       QStringLiteral("1:1")},
      {"RenameToAFreeName",
       [](QWidget* w, guitest::StepShots&) {
         auto* edit = w->findChild<QLineEdit*>(QStringLiteral("lineEditNewFileName"));
         QPushButton* ok = renameButton(w, "OK");
         ASSERT_TRUE(edit != nullptr && ok != nullptr);
         EXPECT_TRUE(edit->text().endsWith(QStringLiteral("/q.txt"))) << edit->text().toStdString();
         edit->setText(QFileInfo(edit->text()).absolutePath() + QStringLiteral("/nowy.txt"));
         QTest::mouseClick(ok, Qt::LeftButton);
       },
       [](const QString& f) { return askRename(f); }, QStringLiteral("1:$DIR/nowy.txt")},
      {"RenameCancelled",
       [](QWidget* w, guitest::StepShots&) {
         QPushButton* cancel = renameButton(w, "Anuluj");
         ASSERT_NE(nullptr, cancel);
         QTest::mouseClick(cancel, Qt::LeftButton);
       },
       [](const QString& f) { return askRename(f); }, QStringLiteral("1:")},
      {"RenameToAnExistingNameIsRefused", renameAfterRefusals, [](const QString& f) { return askRename(f); },
       QStringLiteral("1:$DIR/wolna nazwa.txt")},
      {"Pin", [](QWidget* w, guitest::StepShots&) { answerPinDialog<PinDialog>(w, "4321"); }, [](const QString&) { return askPin(false); },
       QStringLiteral("1:1:4321")},
      {"PinCancelled", [](QWidget* w, guitest::StepShots&) { answerPinDialog<PinDialog>(w, nullptr); },
       [](const QString&) { return askPin(false); }, QStringLiteral("1:0:")},
      {"RemoteSigningPin", [](QWidget* w, guitest::StepShots&) { answerPinDialog<TolvoPinDialog>(w, "246810"); },
       [](const QString&) { return askPin(true); }, QStringLiteral("1:1:246810")},
      {"RemoteSigningPinCancelled", [](QWidget* w, guitest::StepShots&) { answerPinDialog<TolvoPinDialog>(w, nullptr); },
       [](const QString&) { return askPin(true); }, QStringLiteral("1:0:")},
      {"MessageBox",
       [](QWidget* w, guitest::StepShots&) {
         auto* box = qobject_cast<QMessageBox*>(w);
         ASSERT_NE(nullptr, box);
         EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), box->windowTitle());
         EXPECT_EQ(QStringLiteral("Czy kontynuować?"), box->text());
         box->button(QMessageBox::No)->click();
       },
       [](const QString&) {
         int result = -5;
         const bool answered = mrvGuiCtx->sendEvent(new ShowMessageBoxEvent(
             QMessageBox::Question, QStringLiteral("x"), QStringLiteral("Czy kontynuować?"),
             QMessageBox::Yes | QMessageBox::No, &result));
         return QStringLiteral("%1:%2").arg(answered).arg(result);
       },
       QStringLiteral("1:%1").arg(int(QMessageBox::No))},
      // Closing the box's window releases the worker; its only button is
      // the answer.
      {"MessageBoxClosedByTheWindowButton",
       [](QWidget* w, guitest::StepShots&) {
         auto* box = qobject_cast<QMessageBox*>(w);
         ASSERT_NE(nullptr, box);
         EXPECT_EQ(QMessageBox::Critical, box->icon());
         EXPECT_EQ(QString::fromUtf8("Błędny Pin!"), box->text());
         closeByWindowButton(w);
       },
       [](const QString&) { return askWrongPinMessage(); }, QStringLiteral("1:%1").arg(int(QMessageBox::Ok))},
  };
}

// One case of each question type, for a second receiver.
inline std::vector<QuestionCase> oneCasePerType()
{
  std::vector<QuestionCase> picked;
  for (const QuestionCase& c : questionCases())
    for (const char* name : {"OverwriteLeave", "RenameToAnExistingNameIsRefused", "RemoteSigningPin",
                             "MessageBoxClosedByTheWindowButton"})
      if (std::string(c.name) == name)
        picked.push_back(c);
  return picked;
}

// The worker's reading with "$DIR" replaced by the asked file's folder.
inline QString expectedFor(const QuestionCase& c, const QString& file)
{
  QString e = c.expected;
  return e.replace(QStringLiteral("$DIR"), QFileInfo(file).absolutePath());
}

}  // namespace questiontest
