#include "rezede/RezedeificationForeignCaDialog.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

#include "mainwindow/GuiConstants.h"
#include "mainwindow/MVGuiUtils.h"
#include "rezedeification/GuiCtx.h"
#include "rezede/WizardLook.h"

void Ui_RezedeificationForeignCaDialog::setupUi(QDialog* dialog)
{
  dialog->setObjectName(QStringLiteral("RezedeificationForeignCaDialog"));
  dialog->resize(717, 252);
  dialog->setFont(wizardlook::font(12, false));
  dialog->setSizeGripEnabled(false);
  dialog->setModal(false);
  dialog->setWindowIcon(QIcon(QStringLiteral(":/images/images/app_icon.png")));
  dialog->setStyleSheet(QString::fromLatin1(wizardlook::kHorizontalStyle));
  horizontalLayout = new QHBoxLayout(dialog);
  horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  label = new QLabel(dialog);
  label->setObjectName(QStringLiteral("label"));
  label->setPixmap(QPixmap(QStringLiteral(":/images/images/open-contract.png"))
                       .scaled(200, 230, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  horizontalLayout->addWidget(label);
  verticalLayout = new QVBoxLayout;
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  verticalLayout->setSpacing(20);
  verticalLayout->setContentsMargins(15, 15, 15, 15);
  titleLabel = new QLabel(dialog);
  titleLabel->setObjectName(QStringLiteral("titleLabel"));
  titleLabel->setFont(wizardlook::font(14));
  titleLabel->setAlignment(Qt::AlignCenter);
  verticalLayout->addWidget(titleLabel);
  fileLayout = new QHBoxLayout;
  fileLayout->setObjectName(QStringLiteral("fileLayout"));
  fileLineEdit = new QLineEdit(dialog);
  fileLineEdit->setObjectName(QStringLiteral("fileLineEdit"));
  fileLineEdit->setMinimumWidth(350);
  fileLineEdit->setFont(wizardlook::font(12, false));
  fileLayout->addWidget(fileLineEdit, 5);
  selectButton = new QToolButton(dialog);
  selectButton->setObjectName(QStringLiteral("selectButton"));
  selectButton->setFont(wizardlook::font(12));
  fileLayout->addWidget(selectButton, 2);
  verticalLayout->addLayout(fileLayout);
  nextLayout = new QHBoxLayout;
  nextLayout->setObjectName(QStringLiteral("nextLayout"));
  nextLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  nextLayout->setStretch(0, 5);
  nextButton = new QToolButton(dialog);
  nextButton->setObjectName(QStringLiteral("nextButton"));
  nextButton->setMinimumHeight(50);
  nextButton->setFont(wizardlook::font(12));
  nextButton->setLayoutDirection(Qt::RightToLeft);
  nextLayout->addWidget(nextButton, 2);
  verticalLayout->addLayout(nextLayout);
  horizontalLayout->addLayout(verticalLayout);
  retranslateUi(dialog);
  QObject::connect(nextButton, SIGNAL(clicked()), dialog, SLOT(onNextButtonClicked()));
  QObject::connect(selectButton, SIGNAL(clicked()), dialog, SLOT(onSelectButtonClicked()));
}

void Ui_RezedeificationForeignCaDialog::retranslateUi(QDialog* dialog)
{
  dialog->setWindowTitle(RezedeificationForeignCaDialog::tr("MORVELAN Odnowienie certyfikatu"));
  titleLabel->setText(RezedeificationForeignCaDialog::tr("Wskaż ścieżkę do podpisanego wniosku"));
  selectButton->setText(RezedeificationForeignCaDialog::tr("Wskaż..."));
  nextButton->setText(RezedeificationForeignCaDialog::tr("Dalej"));
}

RezedeificationForeignCaDialog::RezedeificationForeignCaDialog(QWidget* parent) : QDialog(parent)
{
  ui.setupUi(this);
}

RezedeificationForeignCaDialog::~RezedeificationForeignCaDialog() = default;

void RezedeificationForeignCaDialog::onSelectButtonClicked()
{
  const QString filters = QStringLiteral("PDF(*.pdf);;") + tr("Wszystkie (*.*)");
  QFileDialog::Options options;
  const GuiCtx* g = GuiCtx::current();
  if (g != nullptr && g->confManager() != nullptr && g->confManager()->DontUseNativeFileDialogs)
    options |= QFileDialog::DontUseNativeDialog;
  const QString chosen = QFileDialog::getOpenFileName(this, tr("Wybierz podpisany wniosek"),
                                                      MVGuiUtils::getUserLastPath(), filters, nullptr, options);
  if (chosen.isEmpty())
    return;
  MVGuiUtils::setUserLastPath(QFileInfo(chosen).absolutePath());
  ui.fileLineEdit->setText(QDir::toNativeSeparators(chosen));
}

void RezedeificationForeignCaDialog::onNextButtonClicked()
{
  filePath = ui.fileLineEdit->text();
  if (filePath.isEmpty())
    return;
  if (QFileInfo::exists(filePath)) {
    accept();
    return;
  }
  QMessageBox::information(nullptr, appDisplayName(), tr("Nie znaleziono pliku"), QMessageBox::Ok);
}

void RezedeificationForeignCaDialog::changeEvent(QEvent* event)
{
  if (event->type() == QEvent::LanguageChange)
    ui.retranslateUi(this);
  QDialog::changeEvent(event);
}
