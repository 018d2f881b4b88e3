/*
 * Builds a message dialog from a generated form and turns its two buttons into the dialog's
 * result. Both constructors first run setUpForm, which creates the widgets that setNextCaption and
 * setIcon then fill in. The plain form afterwards fits its size to the contents and centres
 * itself. Pictures come from a table searched by icon value. Return, Enter and the next button end
 * in accept, the break button in reject.
 */
#include "cardservice/InformationDialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPixmap>

#include <algorithm>

#include "cardservice/BlueDialogStyle.h"
#include "mainwindow/GuiConstants.h"
#include "ui_InformationDialog.h"

namespace {

// The picture of each icon and how it is scaled.
struct IconPicture {
  InformationDialog::IconType icon;
  const char* path;
  int width;
  int height;
  Qt::AspectRatioMode aspect;
};

constexpr IconPicture kIconPictures[] = {
    {InformationDialog::IconCard, ":/images/images/card.png", 130, 130, Qt::IgnoreAspectRatio},
    {InformationDialog::IconDocumentSign, ":/images/images/documentSign.png", 150, 150, Qt::KeepAspectRatio},
    {InformationDialog::IconOk, ":/images/images/ok.png", 130, 130, Qt::KeepAspectRatio},
    {InformationDialog::IconCertificate, ":/images/images/certificate.png", 150, 150, Qt::KeepAspectRatio},
    {InformationDialog::IconWarning, ":/images/images/warningWhite.png", 150, 150, Qt::KeepAspectRatio},
    {InformationDialog::IconTolvoLogo, ":/images/images/tolvoLogoBiale.png", 150, 300, Qt::KeepAspectRatio},
};

void centreOn(QWidget* dialog, const QWidget* parent)
{
  if (parent == nullptr)
    return;
  const QRect over = parent->geometry();
  // With a centre at (500, 400), a 400 x 200 dialog gets its top left corner at (300, 300).
  dialog->move(over.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
}

}  // namespace

InformationDialog::InformationDialog(const QString& title, const QString& text, ButtonType button, IconType icon,
                                     QWidget* parent, bool showBreak)
  : QDialog(parent), ui(new Ui::InformationDialog)
{
  setUpForm(title);
  ui->informationLabel->setText(text);
  QFont font = ui->informationLabel->font();
  font.setPointSize(12);
  ui->informationLabel->setFont(font);
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  ui->titleLabel->hide();
  // A value outside the enumeration, say 7, also gets false but keeps the button visible with the
  // form's own caption.
  if (!setNextCaption(button) && button == ButtonNone)
    ui->nextButton->hide();
  setIcon(icon);
  ui->breakButton->setVisible(showBreak);
  // Must follow the text, picture and button changes, which alter the size needed, and precede
  // centreOn, which halves the final width and height.
  adjustSize();
  centreOn(this, parent);
}

InformationDialog::InformationDialog(const QString& title, const QString& heading, const QString& text,
                                     ButtonType button, IconType icon, QWidget* parent, bool showBreak)
  : QDialog(parent), ui(new Ui::InformationDialog)
{
  setUpForm(title);
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  ui->informationLabel->setText(text);
  ui->titleLabel->setText(heading);
  ui->breakButton->setVisible(showBreak);
  setNextCaption(button);
  setIcon(icon);
}

// Defined here, where Ui::InformationDialog is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
InformationDialog::~InformationDialog() = default;

void InformationDialog::setUpForm(const QString& title)
{
  // Creates the widgets behind ui, so nothing may touch them earlier; it also connects the
  // on_..._clicked slots by name, so renaming a slot or button breaks that link.
  ui->setupUi(this);
  setStyleSheet(QString::fromUtf8(kBlueDialogStyle));
  if (title != appDisplayName())
    setWindowTitle(title);
}

bool InformationDialog::setNextCaption(ButtonType button)
{
  switch (button) {
  case ButtonNext: ui->nextButton->setText(tr("Dalej")); return true;
  case ButtonOk: ui->nextButton->setText(tr("Ok")); return true;
  case ButtonFinish: ui->nextButton->setText(tr("Zakończ")); return true;
  case ButtonRetry: ui->nextButton->setText(tr("Spróbuj ponownie")); return true;
  default: return false;
  }
}

void InformationDialog::setIcon(IconType icon)
{
  if (icon == IconNone) {
    ui->IconLabel->hide();
    ui->horizontalLayout_3->setContentsMargins(20, 0, 10, 0);
    return;
  }
  for (const IconPicture& p : kIconPictures) {
    if (p.icon != icon)
      continue;
    const QPixmap picture(QString::fromLatin1(p.path));
    // Width and height are a bounding box when the aspect is kept: a square picture in 150 x 300
    // becomes 150 x 150.
    ui->IconLabel->setPixmap(picture.scaled(p.width, p.height, p.aspect, Qt::SmoothTransformation));
    ui->IconLabel->show();
    if (icon == IconCard)
      ui->horizontalLayout_3->setContentsMargins(20, 0, 10, 0);
    else if (icon == IconOk)
      ui->horizontalLayout_3->setStretchFactor(ui->IconLabel, 1);
    else if (icon == IconTolvoLogo)
      setMinimumWidth(std::max(minimumWidth(), 800));
    return;
  }
}

void InformationDialog::keyPressEvent(QKeyEvent* event)
{
  // Only forward: the dialog is never left by a key other than Return.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
    on_nextButton_clicked();
  // QDialog's own handler is not called, since it would reject the dialog on Escape.
  event->accept();
}

void InformationDialog::on_nextButton_clicked() { accept(); }

void InformationDialog::on_breakButton_clicked() { reject(); }
