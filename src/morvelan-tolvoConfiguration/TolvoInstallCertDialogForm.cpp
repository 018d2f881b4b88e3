/*
 * Builds the widgets of the certificate installation dialog and gives them their texts. setupUi
 * creates each widget with a Qt parent, the dialog or the group box, which then owns it, and ends
 * in retranslateUi, which sets every visible text. Inside the group box positions are fixed
 * pixels, so moving or widening one widget means checking its neighbours by hand.
 */
#include "TolvoInstallCertDialogForm.h"

#include <QCoreApplication>
#include <QIcon>

namespace {

// The first selector matches by object name, so the gradient appears only while setupUi names the
// dialog TolvoInstallCertDialog. The other rules match by widget type; QLineEdit has none here.
const char kStyle[] =
    "QDialog#TolvoInstallCertDialog { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
    "stop:0 #004f87, stop:1 #709ccf); border: none; }\n"
    "QGroupBox, QGridLayout { background: transparent; border: none; }\n"
    "QLabel, QToolButton { background: transparent; border: none; border-image: none; color: white; "
    "font-weight: bold; margin: 0px; }\n"
    "QToolButton:hover { border: 1px solid #004080; border-radius: 6px; background: #004f87; }\n";

// Works on a copy of the widget's own font, so the family and other attributes stay and only size
// and weight change.
QFont sized(QFont f, int points, bool bold)
{
  f.setPointSize(points);
  f.setBold(bold);
  return f;
}

}  // namespace

void Ui_TolvoInstallCertDialog::setupUi(QDialog* dialog)
{
  dialog->setObjectName(QStringLiteral("TolvoInstallCertDialog"));
  dialog->resize(660, 303);
  dialog->setMinimumSize(660, 303);
  // Minimum and maximum height are both 303, so the dialog can grow wider but not taller.
  dialog->setMaximumSize(QWIDGETSIZE_MAX, 303);
  dialog->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
  dialog->setWindowIcon(QIcon(QStringLiteral(":/images/images/app_icon.png")));
  dialog->setModal(true);
  dialog->setSizeGripEnabled(false);
  dialog->setAutoFillBackground(false);
  dialog->setStyleSheet(QString::fromLatin1(kStyle));

  gridLayout = new QGridLayout(dialog);
  gridLayout->setObjectName(QStringLiteral("gridLayout"));
  gridLayout->setSpacing(6);
  gridLayout->setContentsMargins(6, 6, 6, 6);
  label = new QLabel(dialog);
  label->setObjectName(QStringLiteral("label"));
  label->setFont(sized(label->font(), 14, true));
  label->setAlignment(Qt::AlignCenter);
  label->setMargin(0);
  label->setMinimumWidth(650);
  label->setFixedHeight(100);
  label->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
  gridLayout->addWidget(label, 0, 0);

  groupBox_2 = new QGroupBox(dialog);
  groupBox_2->setObjectName(QStringLiteral("groupBox_2"));
  groupBox_2->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  gridLayout->addWidget(groupBox_2, 1, 0, Qt::AlignCenter);
  // No layout manages the children of the group box, so its size does not follow from them. The
  // minimum makes room: the cancel button ends at 460 + 160 = 620 across and 120 + 40 = 160 down,
  // within 630 by 170.
  groupBox_2->setMinimumSize(630, 170);

  identifierLabel = new QLabel(groupBox_2);
  identifierLabel->setObjectName(QStringLiteral("identifierLabel"));
  // As high as the field beside it, the whole height for the text: the gap
  // to the field is left beside the label, not as a margin round the text.
  identifierLabel->setGeometry(-1, 20, 206, 30);
  identifierLabel->setMinimumSize(170, 30);
  identifierLabel->setFont(sized(identifierLabel->font(), 12, true));
  identifierLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  tolvoKeyIdLineEdit = new QLineEdit(groupBox_2);
  tolvoKeyIdLineEdit->setObjectName(QStringLiteral("tolvoKeyIdLineEdit"));
  // The label ends at -1 + 206 = 205, which leaves 5 pixels before the field.
  tolvoKeyIdLineEdit->setGeometry(210, 20, 350, 30);
  tolvoKeyIdLineEdit->setFixedSize(350, 30);
  tolvoKeyIdLineEdit->setFont(sized(tolvoKeyIdLineEdit->font(), 13, false));
  installButton = new QToolButton(groupBox_2);
  installButton->setObjectName(QStringLiteral("installButton"));
  // Ends at 249 + 201 = 450, 10 pixels before the cancel button.
  installButton->setGeometry(249, 120, 201, 40);
  installButton->setMinimumSize(160, 40);
  installButton->setFont(sized(installButton->font(), 12, true));
  cancelButton = new QToolButton(groupBox_2);
  cancelButton->setObjectName(QStringLiteral("cancelButton"));
  cancelButton->setGeometry(460, 120, 160, 40);
  cancelButton->setFixedSize(160, 40);
  cancelButton->setFont(sized(cancelButton->font(), 12, true));

  retranslateUi(dialog);
}

// Touches texts only, so it can run again after a language change; setupUi must have run first, as
// the widget pointers are null until then.
void Ui_TolvoInstallCertDialog::retranslateUi(QDialog* dialog)
{
  dialog->setWindowTitle(QCoreApplication::translate("TolvoInstallCertDialog", "MORVELAN Konfiguracja tolvo"));
  label->setText(QCoreApplication::translate("TolvoInstallCertDialog",
                                             "Instalacja certyfikatu odnowionego na innym komputerze"));
  identifierLabel->setText(QCoreApplication::translate("TolvoInstallCertDialog", "Identyfikator klucza"));
  installButton->setText(QCoreApplication::translate("TolvoInstallCertDialog", "Pobierz i zainstaluj"));
  cancelButton->setText(QCoreApplication::translate("TolvoInstallCertDialog", "Anuluj"));
}
