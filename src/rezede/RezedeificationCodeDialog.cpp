#include "rezede/RezedeificationCodeDialog.h"

#include <QEvent>
#include <QKeyEvent>

RezedeificationCodeDialog::RezedeificationCodeDialog(QWidget* parent_) : QDialog(parent_), parent(parent_)
{
  ui.setupUi(this);
  wizardlook::prepareWindow(this);
  wizardlook::centreOver(this, parent);
}

RezedeificationCodeDialog::~RezedeificationCodeDialog()
{
  // The code opens a renewal session: the fields do not keep it.
  ui.textEditRezedeificationCode->clear();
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
  const QString typed = ui.textEditRezedeificationCode->text().trimmed();
  if (typed.isEmpty()) {
    ui.textEditRezedeificationCode->clear();
    return false;
  }
  code = typed;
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
