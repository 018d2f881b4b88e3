#include "actions/MVQuestionAnswer.h"

#include <QEvent>
#include <QMessageBox>

#include "actions/OverwriteExtQuestionDialog.h"
#include "cards/PinDialog.h"
#include "documents/QuestionEvents.h"
#include "documents/RenameFileDialog.h"
#include "engine/MVSecret.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "tolvo/TolvoPinDialog.h"

void mvAnswerQuestion(QEvent* event)
{
  if (auto* overwrite = dynamic_cast<ShowOverwriteExtQuestionDialogEvent*>(event)) {
    // Stores the code and wakes the worker itself.
    OverwriteExtQuestionDialog::answer(overwrite);
    return;
  }
  auto* question = static_cast<MVQuestionEvent*>(event);
  if (auto* rename = dynamic_cast<ShowRenameDialogEvent*>(event)) {
    QString name;
    {
      RenameFileDialog dialog(nullptr);
      const QString current = rename->file.absoluteFilePath();
      dialog.setNewFileName(current);
      dialog.setActualFileName(current);
      if (dialog.exec() != 0)
        name = dialog.getNewFileName();
    }
    if (rename->newPath != nullptr)
      *rename->newPath = name;
  } else if (auto* pin = dynamic_cast<ShowPinDialogEvent*>(event)) {
    // The typed text is copied out while its dialog lives: the dialog wipes
    // its entry, and every buffer shared with it, when it ends.
    int result = 0;
    QString typed;
    if (pin->remoteToken) {
      TolvoPinDialog dialog(nullptr);
      result = dialog.exec();
      if (result != 0)
        mvAppendCopy(typed, dialog.getPassword());
    } else {
      PinDialog dialog(pin->profileType, pin->pinKinds, nullptr, false, appDisplayName());
      result = dialog.exec();
      if (result != 0)
        mvAppendCopy(typed, dialog.getPassword());
    }
    if (pin->result != nullptr)
      *pin->result = result;
    if (result != 0 && pin->pin != nullptr)
      mvAppendCopy(*pin->pin, typed);
    mvWipe(typed);
  } else if (auto* message = dynamic_cast<ShowMessageBoxEvent*>(event)) {
    MorvelanMessageBox box(static_cast<QMessageBox::Icon>(message->icon), message->title, message->text,
                           static_cast<QMessageBox::StandardButtons>(message->buttons));
    const int pressed = box.exec();
    if (message->result != nullptr)
      *message->result = pressed;
  }
  // Takes the engine's mutex and wakes the waiting worker.
  question->setAnswered();
}
