#include "rezede/RezedeificationCodeDialog.h"

#include <QEvent>
#include <QKeyEvent>

#include "engine/MVSecret.h"

RezedeificationCodeDialog::RezedeificationCodeDialog(QWidget* parent_) : QDialog(parent_), parent(parent_)
{
  ui.setupUi(this);
  wizardlook::prepareWindow(this);
  wizardlook::centreOver(this, parent);
}

RezedeificationCodeDialog::~RezedeificationCodeDialog()
{
  // The code opens a renewal session: neither the field nor the dialog keeps
  // it (whoever took it holds a copy of its own).
  mvWipeEntry(ui.textEditRezedeificationCode);
  mvWipeInPlace(code);
  ui.textEditPok->clear();
}

void RezedeificationCodeDialog::setPokVisibility(bool visible)
{
  pokVisible = visible;
  ui.pokLabel->setVisible(visible);
  ui.textEditPok->setVisible(visible);
  if (parent != nullptr) {
    // Shrink to the contents; the top-left corner stays.
    const QPoint corner = geometry().topLeft();
    setGeometry(QRect(corner, QSize(100, 100)));
    adjustSize();
    setGeometry(QRect(corner, size()));
  }
}

void RezedeificationCodeDialog::recertificationCode_edited()
{
  setPokVisibility(!ui.textEditRezedeificationCode->text().startsWith(QLatin1String("UNQUAL")));
}

bool RezedeificationCodeDialog::checkInput()
{
  QString typed = ui.textEditRezedeificationCode->text().trimmed();
  if (typed.isEmpty()) {
    ui.textEditRezedeificationCode->clear();
    return false;
  }
  // A buffer of the dialog's own, apart from the field's.
  mvWipe(code);
  mvAppendCopy(code, typed);
  mvWipe(typed);
  pokCode = ui.textEditPok->text().trimmed();
  return true;
}

void RezedeificationCodeDialog::on_continueButton_clicked()
{
  if (checkInput())
    accept();
}

void RezedeificationCodeDialog::on_cancelButton_clicked() { reject(); }

void RezedeificationCodeDialog::keyPressEvent(QKeyEvent* event)
{
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
    on_continueButton_clicked();
  event->accept();
}

void RezedeificationCodeDialog::changeEvent(QEvent* event)
{
  if (event->type() == QEvent::LanguageChange)
    ui.retranslateUi(this);
  QDialog::changeEvent(event);
}
