#include "actions/OverwriteExtQuestionDialog.h"

#include "documents/QuestionEvents.h"
#include "mainwindow/GuiConstants.h"
#include "ui_OverwriteExtQuestionDialog.h"

OverwriteExtQuestionDialog::OverwriteExtQuestionDialog(const QFileInfo& f, QWidget* parent)
    : QDialog(parent), ui(new Ui_OverwriteExtQuestionDialog), file(f)
{
  ui->setupUi(this);
  setWindowTitle(appDisplayName());
  ui->messageLabel->setText(QObject::tr("Plik o nazwie: ") + file.fileName() + QObject::tr(" już istnieje.\n") +
                            QObject::tr("Czy chcesz go zastapić nowym plikiem?"));
  ui->messageLabel->setToolTip(QObject::tr("Położenie pliku : ") + file.absoluteFilePath());
  adjustSize();
}

OverwriteExtQuestionDialog::~OverwriteExtQuestionDialog() = default;

void OverwriteExtQuestionDialog::setButtonVisible(Buttons button, bool visible)
{
  QWidget* w = nullptr;
  switch (button) {
    case ButtonReplace: w = ui->buttonReplace; break;
    case ButtonReplaceAll: w = ui->buttonReplaceAll; break;
    case ButtonLeave: w = ui->buttonLeave; break;
    case ButtonInterrupt: w = ui->buttonInterrupt; break;
    case ButtonRename: w = ui->buttonRename; break;
  }
  if (w != nullptr)
    w->setVisible(visible);
}

int OverwriteExtQuestionDialog::answer(ShowOverwriteExtQuestionDialogEvent* event)
{
  if (event == nullptr)
    return 0;
  int code = 0;
  {
    OverwriteExtQuestionDialog dialog(event->file, nullptr);
    for (Buttons b : {ButtonReplace, ButtonReplaceAll, ButtonLeave, ButtonInterrupt, ButtonRename})
      if (event->hiddenButtons & hiddenBit(b))
        dialog.setButtonVisible(b, false);
    if (!event->leaveDescription.isEmpty()) {
      dialog.ui->buttonLeave->setDescription(event->leaveDescription);
      dialog.ui->buttonLeave->setAccessibleDescription(event->leaveDescription);
      dialog.adjustSize();
    }
    code = dialog.exec();
  }
  if (event->answer != nullptr)
    *event->answer = code;
  event->setAnswered();
  return code;
}

void OverwriteExtQuestionDialog::on_buttonReplace_clicked() { done(1); }
void OverwriteExtQuestionDialog::on_buttonReplaceAll_clicked() { done(2); }
void OverwriteExtQuestionDialog::on_buttonLeave_clicked() { done(3); }
void OverwriteExtQuestionDialog::on_buttonRename_clicked() { done(4); }
void OverwriteExtQuestionDialog::on_buttonInterrupt_clicked() { done(0); }
