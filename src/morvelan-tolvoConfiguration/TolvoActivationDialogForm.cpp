#include "TolvoActivationDialogForm.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>

namespace {

const char kStyle[] =
    "QDialog#TolvoActivationDialogClass { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
    "stop:0 #004f87, stop:1 #709ccf); }\n"
    "QGroupBox { background: transparent; border: none; }\n"
    "QLabel, QToolButton { background: transparent; color: white; font-weight: bold; }\n"
    "QToolButton { border: none; }\n"
    "QToolButton:hover { border: 1px solid #004080; border-radius: 6px; background: #004f87; }\n";

QLabel* rowLabel(QWidget* parent, const char* name)
{
  auto* l = new QLabel(parent);
  l->setObjectName(QString::fromLatin1(name));
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  l->setFixedWidth(235);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return l;
}

template <class W>
W* input(QWidget* parent, const char* name, int height)
{
  auto* w = new W(parent);
  w->setObjectName(QString::fromLatin1(name));
  QFont f = w->font();
  f.setPointSize(12);
  w->setFont(f);
  w->setFixedSize(300, height);
  return w;
}

QToolButton* button(QWidget* parent, const char* name)
{
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  QFont f = b->font();
  f.setPointSize(13);
  f.setBold(true);
  b->setFont(f);
  b->setFixedSize(150, 40);
  return b;
}

}  // namespace

void Ui_TolvoActivationDialogClass::setupUi(QDialog* dialog)
{
  dialog->setObjectName(QStringLiteral("TolvoActivationDialogClass"));
  dialog->resize(602, 300);
  dialog->setMinimumSize(550, 300);
  dialog->setMaximumSize(602, 300);
  dialog->setModal(true);
  dialog->setSizeGripEnabled(false);
  dialog->setWindowIcon(QIcon(QStringLiteral(":/images/images/app_icon.png")));
  dialog->setStyleSheet(QString::fromLatin1(kStyle));
  grid = new QGridLayout(dialog);

  label_8 = rowLabel(dialog, "label_8");
  friendlyComputerNameLineEdit = input<QLineEdit>(dialog, "friendlyComputerNameLineEdit", 30);
  grid->addWidget(label_8, 0, 0);
  grid->addWidget(friendlyComputerNameLineEdit, 0, 1);
  identifierLabel = rowLabel(dialog, "identifierLabel");
  tolvoKeyIdLineEdit = input<QLineEdit>(dialog, "tolvoKeyIdLineEdit", 30);
  grid->addWidget(identifierLabel, 2, 0);
  grid->addWidget(tolvoKeyIdLineEdit, 2, 1);
  label = rowLabel(dialog, "label");
  descriptionTextEdit = input<QTextEdit>(dialog, "descriptionTextEdit", 60);
  descriptionTextEdit->viewport()->setCursor(Qt::IBeamCursor);
  descriptionTextEdit->setMouseTracking(true);
  grid->addWidget(label, 3, 0);
  grid->addWidget(descriptionTextEdit, 3, 1);

  groupBox = new QGroupBox(dialog);
  groupBox->setObjectName(QStringLiteral("groupBox"));
  groupBox->setFixedSize(330, 40);
  auto* row = new QHBoxLayout(groupBox);
  row->setContentsMargins(0, 0, 0, 0);
  activateButton = button(groupBox, "activateButton");
  cancelButton = button(groupBox, "cancelButton");
  row->addWidget(activateButton);
  row->addWidget(cancelButton);
  grid->addWidget(groupBox, 4, 1);

  QWidget::setTabOrder(friendlyComputerNameLineEdit, tolvoKeyIdLineEdit);
  QWidget::setTabOrder(tolvoKeyIdLineEdit, descriptionTextEdit);
  retranslateUi(dialog);
}

void Ui_TolvoActivationDialogClass::retranslateUi(QDialog* dialog)
{
  dialog->setWindowTitle(QCoreApplication::translate("TolvoActivationDialogClass", "MORVELAN Aktywacja tolvo"));
  label_8->setText(QCoreApplication::translate("TolvoActivationDialogClass", "Przyjazna nazwa komputera"));
  identifierLabel->setText(QCoreApplication::translate("TolvoActivationDialogClass",
                                                       "Identyfikator klucza tolvo \n (z telefonu komórkowego) "));
  label->setText(QCoreApplication::translate("TolvoActivationDialogClass", "Opis "));
  activateButton->setText(QCoreApplication::translate("TolvoActivationDialogClass", "Aktywuj"));
  cancelButton->setText(QCoreApplication::translate("TolvoActivationDialogClass", "Anuluj"));
}
