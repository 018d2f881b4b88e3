#include "rezede/RezedeificationTimeDialog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>

#include "rezede/WizardLook.h"

void Ui_RezedeificationTimeDialog::setupUi(QDialog* dialog)
{
  dialog->setObjectName(QStringLiteral("RezedeificationTimeDialog"));
  dialog->setModal(true);
  dialog->setSizeGripEnabled(false);
  dialog->resize(768, 310);
  dialog->setWindowIcon(QIcon(QStringLiteral(":/images/images/app_icon.png")));
  dialog->setStyleSheet(QString::fromLatin1(wizardlook::kVerticalStyle));
  gridLayout = new QGridLayout(dialog);
  gridLayout->setObjectName(QStringLiteral("gridLayout"));
  groupBox = new QGroupBox(dialog);
  groupBox->setObjectName(QStringLiteral("groupBox"));
  groupLayout = new QGridLayout(groupBox);
  groupLayout->setObjectName(QStringLiteral("gridLayout_2"));
  label = new QLabel(groupBox);
  label->setObjectName(QStringLiteral("label"));
  label->setFont(wizardlook::font(16));
  label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
  groupLayout->addWidget(label, 0, 0, 1, 2);
  dateNowButton = new QToolButton(groupBox);
  dateNowButton->setObjectName(QStringLiteral("dateNowButton"));
  dateNowButton->setFont(wizardlook::font(14));
  dateNowButton->setMinimumWidth(348);
  dateNowButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  groupLayout->addWidget(dateNowButton, 1, 0);
  oldCertEndDateButton = new QToolButton(groupBox);
  oldCertEndDateButton->setObjectName(QStringLiteral("oldCertEndDateButton"));
  oldCertEndDateButton->setFont(wizardlook::font(14));
  oldCertEndDateButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  groupLayout->addWidget(oldCertEndDateButton, 1, 1);
  gridLayout->addWidget(groupBox, 0, 0);
  QWidget::setTabOrder(dateNowButton, oldCertEndDateButton);
  retranslateUi(dialog);
  QMetaObject::connectSlotsByName(dialog);
}

void Ui_RezedeificationTimeDialog::retranslateUi(QDialog* dialog)
{
  dialog->setWindowTitle(RezedeificationTimeDialog::tr("MORVELAN Odnowienie certyfikatu"));
  label->setText(RezedeificationTimeDialog::tr("Od kiedy ma być ważny nowy certyfikat?"));
  dateNowButton->setText(RezedeificationTimeDialog::tr("Od chwili obecnej"));
  oldCertEndDateButton->setText(RezedeificationTimeDialog::tr(
      "Od daty zakończenia \nstarego certyfikatu\n(aplikację trzeba będzie\nuruchomić ponownie za jakiś czas)"));
}

namespace {

void setPicture(QToolButton* button, const char* resource)
{
  const QPixmap picture =
      QPixmap(QString::fromLatin1(resource)).scaled(150, 150, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  button->setIcon(QIcon(picture));
  button->setIconSize(picture.size());
}

}  // namespace

RezedeificationTimeDialog::RezedeificationTimeDialog(QWidget* parent) : QDialog(parent)
{
  ui.setupUi(this);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setPicture(ui.oldCertEndDateButton, ":/images/images/calendar2.png");
  setPicture(ui.dateNowButton, ":/images/images/calendar.png");
  wizardlook::centreOver(this, parent);
}

RezedeificationTimeDialog::~RezedeificationTimeDialog() = default;

void RezedeificationTimeDialog::on_dateNowButton_clicked()
{
  choice = RezedeificationParameters::NOW;
  accept();
}

void RezedeificationTimeDialog::on_oldCertEndDateButton_clicked()
{
  choice = RezedeificationParameters::AFTER_END_PREVIOUS;
  accept();
}

void RezedeificationTimeDialog::changeEvent(QEvent* event)
{
  if (event->type() == QEvent::LanguageChange)
    ui.retranslateUi(this);
  QDialog::changeEvent(event);
}
