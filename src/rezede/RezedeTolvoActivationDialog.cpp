#include "rezede/RezedeTolvoActivationDialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "engine/MVSecret.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "mainwindow/SystemViewer.h"
#include "rezedeification/RezedeificationException.h"
#include "rezede/WizardLook.h"

namespace {

QToolButton* rowButton(QWidget* owner, const char* name)
{
  auto* b = new QToolButton(owner);
  b->setObjectName(QString::fromLatin1(name));
  b->setFont(wizardlook::font(14));
  b->setMinimumSize(200, 50);
  b->setMaximumHeight(50);
  return b;
}

QLabel* textLabel(QWidget* owner, const char* name)
{
  auto* l = new QLabel(owner);
  l->setObjectName(QString::fromLatin1(name));
  l->setFont(wizardlook::font(14));
  l->setWordWrap(true);
  l->setMaximumWidth(650);
  return l;
}

}  // namespace

void Ui_RezedeTolvoActivationDialog::setupUi(QDialog* dialog)
{
  dialog->setObjectName(QStringLiteral("RezedeTolvoActivationDialog"));
  dialog->setModal(true);
  dialog->setSizeGripEnabled(false);
  dialog->setWindowIcon(QIcon(QStringLiteral(":/images/images/app_icon.png")));
  dialog->setStyleSheet(QString::fromLatin1(wizardlook::kVerticalStyle));
  horizontalLayout = new QHBoxLayout(dialog);
  horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  label = new QLabel(dialog);
  label->setObjectName(QStringLiteral("label"));
  label->setMinimumSize(150, 220);
  label->setPixmap(QPixmap(QStringLiteral(":/images/images/tolvoLogoBiale.png")));
  label->setAlignment(Qt::AlignCenter);
  horizontalLayout->addWidget(label);
  verticalLayout = new QVBoxLayout;
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  installAppLabel = textLabel(dialog, "installAppLabel");
  verticalLayout->addWidget(installAppLabel);
  writeCodeLabel = textLabel(dialog, "writeCodeLabel");
  verticalLayout->addWidget(writeCodeLabel);
  installCodeLineEdit = new QLineEdit(dialog);
  installCodeLineEdit->setObjectName(QStringLiteral("installCodeLineEdit"));
  installCodeLineEdit->setFont(wizardlook::font(14, false));
  installCodeLineEdit->setMaximumWidth(300);
  verticalLayout->addWidget(installCodeLineEdit, 0, Qt::AlignHCenter);
  buttonLayout = new QHBoxLayout;
  buttonLayout->setObjectName(QStringLiteral("buttonLayout"));
  backButton = rowButton(dialog, "backButton");
  buttonLayout->addWidget(backButton);
  showContractButton = rowButton(dialog, "showContractButton");
  buttonLayout->addWidget(showContractButton);
  nextButton = rowButton(dialog, "nextButton");
  buttonLayout->addWidget(nextButton);
  verticalLayout->addLayout(buttonLayout);
  horizontalLayout->addLayout(verticalLayout);
  retranslateUi(dialog);
  QMetaObject::connectSlotsByName(dialog);
}

void Ui_RezedeTolvoActivationDialog::retranslateUi(QDialog* dialog)
{
  dialog->setWindowTitle(RezedeTolvoActivationDialog::tr("MORVELAN Odnowienie certyfikatu"));
  installAppLabel->setText(
      RezedeTolvoActivationDialog::tr("Zainstaluj aplikację „tolvo by Dalvon” na swoim telefonie z systemem Android "
                                      "lub iOS, a następnie wczytaj w tej aplikacji QR Kod zapisany we Wniosku "
                                      "(możesz go wyświetlić poniżej)."));
  writeCodeLabel->setText(
      RezedeTolvoActivationDialog::tr("Przepisz z Twojego telefonu kod instalacji, wyświetlany przez aplikację tolvo"));
  backButton->setText(RezedeTolvoActivationDialog::tr("Cofnij"));
  showContractButton->setText(RezedeTolvoActivationDialog::tr("Wyświetl Wniosek"));
  nextButton->setText(RezedeTolvoActivationDialog::tr("Dalej"));
  // Each button as wide as its text in this language, with room for the
  // hover frame.
  for (QToolButton* b : {backButton, showContractButton, nextButton})
    b->setMinimumWidth(std::max(200, b->fontMetrics().horizontalAdvance(b->text()) + 24));
}

RezedeTolvoActivationDialog::RezedeTolvoActivationDialog(const QString& path, QWidget* parent)
    : QDialog(parent), parentWidget_(parent)
{
  ui.setupUi(this);
  wizardlook::prepareWindow(this);
  changeView();
  applicationPath = path;
  ui.backButton->hide();
  wizardlook::centreOver(this, parent);
}

RezedeTolvoActivationDialog::~RezedeTolvoActivationDialog()
{
  // The install code's last holders here (the caller keeps a copy of its
  // own).
  mvWipeEntry(ui.installCodeLineEdit);
  mvWipeInPlace(installCode);
}

int RezedeTolvoActivationDialog::exec()
{
  cancelConfirmed = false;
  const int result = QDialog::exec();
  if (cancelConfirmed) {
    cancelConfirmed = false;
    throw RezedeificationException(tr("Anulowano operację."));
  }
  return result;
}

void RezedeTolvoActivationDialog::changeView()
{
  ui.installAppLabel->setVisible(view == 0);
  ui.showContractButton->show();
  ui.installCodeLineEdit->setVisible(view == 1);
  ui.writeCodeLabel->setVisible(view == 1);
  setGeometry(x(), y(), 100, 100);
  adjustSize();
  wizardlook::centreOver(this, parentWidget_);
}

void RezedeTolvoActivationDialog::on_nextButton_clicked()
{
  if (view == 0) {
    view = 1;
    ui.backButton->show();
    changeView();
    return;
  }
  const QString code = ui.installCodeLineEdit->text();
  if (code.isEmpty())
    return;
  bool isNumber = false;
  code.toInt(&isNumber, 10);
  if (code.size() == 6 && isNumber) {
    // Apart from the field's buffer.
    mvWipe(installCode);
    mvAppendCopy(installCode, code);
    accept();
    return;
  }
  QMessageBox::warning(nullptr, tr("MORVELAN Odnowienie certyfikatu"), tr("Błędny kod instalacji tolvo."),
                       QMessageBox::Ok);
}

void RezedeTolvoActivationDialog::on_backButton_clicked()
{
  if (view == 1)
    view = 0;
  changeView();
}

void RezedeTolvoActivationDialog::on_showContractButton_clicked()
{
  const auto failed = [] {
    MorvelanMessageBox box;
    box.setText(tr("Nie udało się otworzyć pliku PDF w zewnętrznym programie."));
    box.exec();
  };
  // The desktop's service answers before any program took the file: the
  // opener's own end says whether one did.
  if (applicationPath.isEmpty())
    failed();
  else
    SystemViewer::open(applicationPath, failed);
}

void RezedeTolvoActivationDialog::cancel()
{
  MorvelanMessageBox box(QMessageBox::Question, tr("MORVELAN Odnowienie certyfikatu"),
                         tr("Czy chcesz anulować recertyfikację?"), QMessageBox::Yes | QMessageBox::No);
  if (box.exec() != QMessageBox::Yes)
    return;
  // Ends the modal run; exec() turns this into the renewal's exception.
  cancelConfirmed = true;
  QDialog::reject();
}

void RezedeTolvoActivationDialog::reject()
{
  cancel();
}

void RezedeTolvoActivationDialog::keyPressEvent(QKeyEvent* event)
{
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
    on_nextButton_clicked();
  event->accept();
}

void RezedeTolvoActivationDialog::changeEvent(QEvent* event)
{
  if (event->type() == QEvent::LanguageChange)
    ui.retranslateUi(this);
  QDialog::changeEvent(event);
}
