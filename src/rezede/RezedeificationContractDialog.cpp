#include "rezede/RezedeificationContractDialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "mainwindow/MVGuiUtils.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "mainwindow/SystemViewer.h"
#include "rezede/RezedeificationManager.h"
#include "rezede/WizardLook.h"

namespace {

QToolButton* bigButton(QWidget* owner, const char* name)
{
  auto* b = new QToolButton(owner);
  b->setObjectName(QString::fromLatin1(name));
  b->setFont(wizardlook::font(14));
  return b;
}

QPixmap picture(const char* resource, const char* fallback)
{
  QPixmap p(QString::fromLatin1(resource));
  if (p.isNull())
    p = QPixmap(QString::fromLatin1(fallback));
  return p.scaled(240, 300, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

void Ui_RezedeificationContractDialog::setupUi(QDialog* dialog)
{
  dialog->setObjectName(QStringLiteral("RezedeificationContractDialog"));
  dialog->resize(974, 427);
  dialog->setWindowIcon(QIcon(QStringLiteral(":/images/images/app_icon.png")));
  dialog->setStyleSheet(QString::fromLatin1(wizardlook::kVerticalStyle));
  gridLayout_2 = new QGridLayout(dialog);
  gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
  verticalLayout = new QVBoxLayout;
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  titleLabel = new QLabel(dialog);
  titleLabel->setObjectName(QStringLiteral("titleLabel"));
  titleLabel->setFont(wizardlook::font(16));
  titleLabel->setAlignment(Qt::AlignCenter);
  titleLabel->setMaximumHeight(80);
  verticalLayout->addWidget(titleLabel);
  horizontalLayout_2 = new QHBoxLayout;
  horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
  gridLayout = new QGridLayout;
  gridLayout->setObjectName(QStringLiteral("gridLayout"));
  signContractLabel = new QLabel(dialog);
  signContractLabel->setObjectName(QStringLiteral("signContractLabel"));
  signContractLabel->setFont(wizardlook::font(14));
  signContractLabel->setWordWrap(true);
  signContractLabel->setMinimumHeight(110);
  signContractLabel->setMaximumWidth(700);
  gridLayout->addWidget(signContractLabel, 0, 0);
  adobeLabel = new QLabel(dialog);
  adobeLabel->setObjectName(QStringLiteral("adobeLabel"));
  adobeLabel->setFont(wizardlook::font(12));
  adobeLabel->setWordWrap(true);
  gridLayout->addWidget(adobeLabel, 1, 0);
  horizontalLayout_2->addLayout(gridLayout, 7);
  iconLabel = new QLabel(dialog);
  iconLabel->setObjectName(QStringLiteral("iconLabel"));
  iconLabel->setMinimumSize(100, 150);
  iconLabel->setAlignment(Qt::AlignCenter);
  horizontalLayout_2->addWidget(iconLabel, 3);
  verticalLayout->addLayout(horizontalLayout_2);
  horizontalLayout_3 = new QHBoxLayout;
  horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
  horizontalLayout = new QHBoxLayout;
  horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  showContractButton = bigButton(dialog, "showContractButton");
  showContractButton->setMinimumHeight(50);
  showContractButton->setIconSize(QSize(128, 128));
  showContractButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  horizontalLayout->addWidget(showContractButton);
  saveContractButton = bigButton(dialog, "saveContractButton");
  saveContractButton->setIconSize(QSize(140, 140));
  horizontalLayout->addWidget(saveContractButton);
  nextButton = bigButton(dialog, "nextButton");
  horizontalLayout->addWidget(nextButton);
  horizontalLayout_3->addLayout(horizontalLayout);
  verticalLayout->addLayout(horizontalLayout_3);
  gridLayout_2->addLayout(verticalLayout, 0, 0);
  retranslateUi(dialog);
  QMetaObject::connectSlotsByName(dialog);
}

void Ui_RezedeificationContractDialog::retranslateUi(QDialog* dialog)
{
  dialog->setWindowTitle(RezedeificationContractDialog::tr("MORVELAN Odnowienie certyfikatu"));
  titleLabel->setText(RezedeificationContractDialog::tr("Wniosek o wystawienie certyfikatu"));
  signContractLabel->setText(
      RezedeificationContractDialog::tr("Możesz teraz wyświetlić Wniosek o wystawienie certyfikatu. Zawiera on m.in. "
                                        "Twoje hasło do unieważnienia certyfikatu oraz informacje dotyczące "
                                        "przetwarzania przez nas Twoich danych osobowych."));
  adobeLabel->setText(RezedeificationContractDialog::tr("Przy wyświetlaniu wniosku PDF aplikacja Acrobat może "
                                                        "zgłaszać problem z niektórymi podpisami. Jest to sytuacja "
                                                        "normalna."));
  showContractButton->setText(RezedeificationContractDialog::tr("Wyświetl wniosek"));
  saveContractButton->setText(RezedeificationContractDialog::tr("Zapisz wniosek"));
  nextButton->setText(RezedeificationContractDialog::tr("Dalej"));
}

RezedeificationContractDialog::RezedeificationContractDialog(QByteArray const& data, bool signedMode,
                                                             QWidget* parent)
    : QDialog(parent), contract(data), isSigned(signedMode)
{
  ui.setupUi(this);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  if (isSigned) {
    ui.nextButton->hide();
    ui.signContractLabel->setText(
        QObject::tr("Zapisz teraz na dysk podpisany Wniosek o wystawienie certyfikatu. Zawiera on m.in. Twoje "
                    "hasło do unieważnienia certyfikatu oraz informacje dotyczące przetwarzania przez nas Twoich "
                    "danych osobowych.") +
        QLatin1Char('\n'));
    ui.iconLabel->setPixmap(picture(":/images/images/documentSign.png", ":/images/images/document-48.png"));
  } else {
    ui.nextButton->show();
    ui.iconLabel->setPixmap(picture(":/images/images/document.png", ":/images/images/document-48.png"));
  }
  wizardlook::centreOver(this, parent);
}

RezedeificationContractDialog::~RezedeificationContractDialog() = default;

QString RezedeificationContractDialog::getContractSaveFilepath(ContractFiletype type)
{
  // The home folder itself: a "~" would reach the file dialog as a folder
  // of that name.
  const QString suggested = QDir::homePath() + QDir::separator() + QStringLiteral("wniosek-recertyfikacyjny") +
                            (type == SIGNED ? QStringLiteral("-podpisany") : QString()) + QStringLiteral(".pdf");
  const QString filters = tr("PDF (*.pdf)") + QStringLiteral(";;") + tr("Wszystkie pliki (*.*)");
  return QFileDialog::getSaveFileName(this, tr("Zapisz podpisany wniosek recertyfikacyjny"), suggested, filters,
                                      nullptr, wizardlook::fileDialogOptions());
}

void RezedeificationContractDialog::openPdf(QString const& path)
{
  // The desktop's service answers before any program took the file: the
  // opener's own end says whether one did.
  SystemViewer::open(path, [] {
    MorvelanMessageBox box;
    box.setText(tr("Nie udało się otworzyć pliku PDF w zewnętrznym programie."));
    box.exec();
  });
}

bool RezedeificationContractDialog::save()
{
  try {
    RezedeificationManager::saveFile(filePath, contract);
    return true;
  } catch (...) {
    QMessageBox::critical(nullptr, windowTitle(), QObject::tr("Nie udało się zapisać Wniosku na dysku."));
    filePath.clear();
    return false;
  }
}

void RezedeificationContractDialog::on_saveContractButton_clicked()
{
  filePath = getContractSaveFilepath(isSigned ? SIGNED : UNSIGNED);
  if (filePath.isEmpty())
    return;
  MVGuiUtils::setUserLastPath(QFileInfo(filePath).absolutePath());
  if (!save())
    return;
  if (isSigned) {
    accept();
    return;
  }
  ui.nextButton->setEnabled(true);
  ui.nextButton->show();
}

void RezedeificationContractDialog::on_showContractButton_clicked()
{
  if (!filePath.isEmpty()) {
    openPdf(filePath);
  } else {
    filePath = getContractSaveFilepath(isSigned ? SIGNED : UNSIGNED);
    if (filePath.isEmpty())
      return;
    if (save())
      ui.nextButton->show();
    if (!filePath.isEmpty())
      openPdf(filePath);
  }
  // Signed, the document must have been saved before the dialog may end: a
  // failed save keeps it open.
  if (isSigned && !filePath.isEmpty())
    accept();
}

void RezedeificationContractDialog::on_nextButton_clicked()
{
  accept();
}
