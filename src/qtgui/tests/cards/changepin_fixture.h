#pragma once
// What the tests of the change-PIN dialog and the token PIN window share: an
// engine whose signing profile lists the modules under test, and ways to
// reach the dialog's fields and to answer it.
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cards/ChangePinDialog.h"
#include "cardservice/PleaseWaitDialog.h"
#include "engine/MrvGuiCtx.h"
#include "gui_support.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/profileapi_int.h"

namespace changepintest {

// The engine of the program with a PKCS#11 profile of its own.
class ProfileEngine {
public:
  ProfileEngine() : engine(new MrvGuiCtx)
  {
    engine->profile = mrvCreateProfile(MRVPROFILE_TYPE_PKCS11);
  }
  ~ProfileEngine()
  {
    if (engine->profile != nullptr)
      mrvDeleteObject(engine->profile);
    engine->profile = nullptr;
  }
  // The profile's module list, as the settings store keeps it.
  ::testing::AssertionResult setModules(const std::string& list)
  {
    if (engine->profile == nullptr ||
        mrvSetProfileAttr(engine->profile, MRVPROFILE_ATTR_PKCS11_LIB_LIST, list.data(),
                          static_cast<long>(list.size())) != 0)
      return ::testing::AssertionFailure() << "the module list was not stored";
    return ::testing::AssertionSuccess();
  }
  std::unique_ptr<MrvGuiCtx> engine;
};

// A message box as the user saw it.
struct Box {
  std::string text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  bool morvelan = false;  // the application's own box
  std::string title;
};

inline Box seen(QMessageBox* box)
{
  return {box->text().toStdString(), box->icon(), qobject_cast<MorvelanMessageBox*>(box) != nullptr,
          box->windowTitle().toStdString()};
}

inline QLineEdit* field(QWidget* dialog, const char* name)
{
  return dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
}
inline QLabel* label(QWidget* dialog, const char* name)
{
  return dialog->findChild<QLabel*>(QString::fromLatin1(name));
}
inline QPushButton* okButton(QWidget* dialog)
{
  auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  return box != nullptr ? box->button(QDialogButtonBox::Ok) : nullptr;
}

// The three PIN fields: current (or PUK), new, repeated.
inline void type(QWidget* dialog, const QString& current, const QString& next, const QString& repeated)
{
  field(dialog, "actualCodeLineEdit")->setText(current);
  field(dialog, "newCodeConfirmLineEdit")->setText(repeated);
  // Set last: its change runs the check that enables OK.
  field(dialog, "newCodeLineEdit")->setText(next);
}

inline bool fieldsEmpty(QWidget* dialog)
{
  for (const char* name : {"actualCodeLineEdit", "newCodeLineEdit", "newCodeConfirmLineEdit"})
    if (!field(dialog, name)->text().isEmpty())
      return false;
  return true;
}

// Answers every message box with its default and records it.
inline guitest::ModalAnswerer::Handler recordBoxes(std::vector<Box>& boxes)
{
  return [&boxes](QWidget* w) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      boxes.push_back(seen(box));
      box->accept();
      return;
    }
    // A wait dialog goes by itself.
    if (qobject_cast<PleaseWaitDialog*>(w) != nullptr)
      return;
    ADD_FAILURE() << "unexpected window " << w->metaObject()->className();
    w->close();
  };
}

// The slot id ("0x...") that `pkcs11-tool -L` lists for the token of exactly
// that label; empty when none has it.
inline std::string slotOfLabel(const std::string& listing, const std::string& tokenLabel)
{
  std::istringstream lines(listing);
  std::string slot;
  const std::string key = "token label        : ";
  for (std::string line; std::getline(lines, line);) {
    if (line.compare(0, 5, "Slot ") == 0) {
      const std::size_t open = line.find("(0x"), close = line.find(')', open);
      slot = open != std::string::npos && close != std::string::npos ? line.substr(open + 1, close - open - 1)
                                                                      : std::string();
      continue;
    }
    const std::size_t at = line.find(key);
    if (at == std::string::npos)
      continue;
    std::string value = line.substr(at + key.size());
    while (!value.empty() && value.back() == ' ')
      value.pop_back();
    if (value == tokenLabel)
      return slot;
  }
  return std::string();
}

// Presses OK; the boxes it opens run their own event loops, in which a live
// answerer answers them.
inline void pressOk(QWidget* dialog) { okButton(dialog)->click(); }

}  // namespace changepintest
