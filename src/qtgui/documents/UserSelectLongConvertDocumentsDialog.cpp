#include "documents/UserSelectLongConvertDocumentsDialog.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

#include "documents/DialogParts.h"
#include "documents/UserSelectLongConvertDocumentsTreeWidget.h"
#include "mainwindow/GuiConstants.h"

UserSelectLongConvertDocumentsDialog::UserSelectLongConvertDocumentsDialog(QWidget* parent)
    : QDialog(parent), labelTitle_(nullptr), label_(nullptr), treeWidget_(nullptr), buttonBox_(nullptr)
{
  setObjectName(QStringLiteral("UserSelectLongConvertDocumentsDialog"));
  resize(636, 629);
  setWindowTitle(appDisplayName());

  auto* layout = new QVBoxLayout(this);
  QHBoxLayout* band = nullptr;
  auto* header = dialogparts::whiteBand(this, band);
  auto* icon = new QLabel(header);
  icon->setObjectName(QStringLiteral("labelIcon"));
  icon->setFixedSize(48, 64);
  icon->setStyleSheet(
      QStringLiteral("padding-left: 4px;\npadding-top: 8px;\npadding-bottom: 8px;\npadding-right: 0px;"));
  icon->setPixmap(QPixmap(QStringLiteral(":/images/images/long.png")));
  band->addWidget(icon);
  labelTitle_ = new QLabel(header);
  labelTitle_->setObjectName(QStringLiteral("labelTitle"));
  QFont bold = labelTitle_->font();
  bold.setBold(true);
  labelTitle_->setFont(bold);
  band->addWidget(labelTitle_, 1);
  layout->addWidget(header);

  layout->addWidget(dialogparts::greyLine(this, "line"));
  label_ = new QLabel(this);
  label_->setObjectName(QStringLiteral("label"));
  label_->setWordWrap(true);
  layout->addWidget(label_);
  treeWidget_ = new UserSelectLongConvertDocumentsTreeWidget(this);
  treeWidget_->setObjectName(QStringLiteral("treeWidget"));
  treeWidget_->setColumnCount(2);
  layout->addWidget(treeWidget_);
  layout->addWidget(dialogparts::greyLine(this, "line_2"));
  buttonBox_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttonBox_->setObjectName(QStringLiteral("buttonBox"));
  buttonBox_->setMinimumHeight(50);
  layout->addWidget(buttonBox_);

  retranslateUi();
  QMetaObject::connectSlotsByName(this);
}

void UserSelectLongConvertDocumentsDialog::retranslateUi()
{
  labelTitle_->setText(tr("Przekształcanie do postaci LONG"));
  label_->setText(tr("Lista dokumentów zweryfikowanych poprawnie."));
  treeWidget_->setHeaderLabels({QString(), tr("Plik")});
}

void UserSelectLongConvertDocumentsDialog::changeEvent(QEvent* event)
{
  if (event->type() == QEvent::LanguageChange)
    retranslateUi();
  QDialog::changeEvent(event);
}

void UserSelectLongConvertDocumentsDialog::fillView(QStringList& files) { treeWidget_->addFiles(files); }

void UserSelectLongConvertDocumentsDialog::on_buttonBox_accepted()
{
  userList_ = treeWidget_->checkedFiles();
  if (userList_.isEmpty()) {
    QMessageBox::information(nullptr, appDisplayName(), tr("Nie wybrano żadnego dokumentu."));
    return;
  }
  // No flow converts from here: the choice is kept, the box says so.
  QMessageBox::critical(nullptr, appDisplayName(),
                        tr("Debug Message : To wywołanie nie powinno sie zdarzyc!"));
  accept();
}

void UserSelectLongConvertDocumentsDialog::on_buttonBox_rejected() { reject(); }
