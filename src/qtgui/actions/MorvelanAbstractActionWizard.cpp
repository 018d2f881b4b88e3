#include "actions/MorvelanAbstractActionWizard.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLocale>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "actions/MorvelanAbstractActionDialog.h"
#include "documents/QtGuiSignDialogButtonBox.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/WindowPlacement.h"

void Ui_MorvelanAbstractActionWizard::setupUi(QDialog* wizard)
{
  wizard->setObjectName(QStringLiteral("MorvelanAbstractActionWizard"));
  wizard->resize(820, 650);
  wizard->setMinimumSize(600, 550);
  wizard->setWindowIcon(QIcon(QStringLiteral(":/images/images/app_icon.png")));
  wizard->setLocale(QLocale(QLocale::Polish, QLocale::Poland));

  verticalLayout = new QVBoxLayout(wizard);
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  verticalLayout->setSpacing(0);
  verticalLayout->setContentsMargins(0, 0, 0, 0);

  logoWidget = new QWidget(wizard);
  logoWidget->setObjectName(QStringLiteral("logoWidget"));
  logoWidget->setFixedHeight(64);
  QPalette palette = logoWidget->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Base, Qt::white);
    palette.setColor(group, QPalette::Window, Qt::white);
  }
  logoWidget->setPalette(palette);
  logoWidget->setAutoFillBackground(true);
  horizontalLayout = new QHBoxLayout(logoWidget);
  horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  horizontalLayout->setSpacing(9);
  const QMargins margins = horizontalLayout->contentsMargins();
  horizontalLayout->setContentsMargins(18, margins.top(), 18, margins.bottom());

  iconLabel = new QLabel(logoWidget);
  iconLabel->setObjectName(QStringLiteral("iconLabel"));
  iconLabel->setFixedSize(48, 48);
  horizontalLayout->addWidget(iconLabel);

  textLabel = new QLabel(logoWidget);
  textLabel->setObjectName(QStringLiteral("textLabel"));
  QFont font = textLabel->font();
  font.setPointSize(13);
  font.setBold(true);
  font.setWeight(75);
  textLabel->setFont(font);
  horizontalLayout->addWidget(textLabel, 1);

  logoLabel = new QLabel(logoWidget);
  logoLabel->setObjectName(QStringLiteral("logoLabel"));
  logoLabel->setFixedSize(100, 29);
  logoLabel->setPixmap(QPixmap(QStringLiteral(":/images/images/novari-logo.png")));
  logoLabel->setScaledContents(true);
  horizontalLayout->addWidget(logoLabel);
  verticalLayout->addWidget(logoWidget);

  line = new QFrame(wizard);
  line->setObjectName(QStringLiteral("line"));
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  verticalLayout->addWidget(line);

  stackedWidget = new QStackedWidget(wizard);
  stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
  verticalLayout->addWidget(stackedWidget, 1);

  dynamicLayout = new QVBoxLayout();
  dynamicLayout->setObjectName(QStringLiteral("dynamicLayout"));
  verticalLayout->addLayout(dynamicLayout);

  verticalGroupBox = new QGroupBox(wizard);
  verticalGroupBox->setObjectName(QStringLiteral("verticalGroupBox"));
  verticalGroupBox->setFixedHeight(60);
  verticalGroupBox->setStyleSheet(
      QStringLiteral("QGroupBox{\n     border: 1px solid grey;\n     border-left:0px;\n     border-right:0px;\n"
                     "     border-bottom:0px;\n     border-radius: 0px;\n }"));
  verticalLayout_2 = new QVBoxLayout(verticalGroupBox);
  verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
  buttonBox = new QtGuiSignDialogButtonBox(verticalGroupBox);
  buttonBox->setObjectName(QStringLiteral("buttonBox"));
  buttonBox->setMinimumSize(380, 45);
  verticalLayout_2->addWidget(buttonBox);
  verticalLayout->addWidget(verticalGroupBox);

  retranslateUi(wizard);
}

void Ui_MorvelanAbstractActionWizard::retranslateUi(QDialog* wizard)
{
  wizard->setWindowTitle(QString());
  textLabel->setText(QCoreApplication::translate("MorvelanAbstractActionWizard", "Podpis elektroniczny"));
  verticalGroupBox->setTitle(QString());
}

MorvelanAbstractActionWizard::MorvelanAbstractActionWizard(QWidget* parent)
    : QDialog(parent), ui(new Ui_MorvelanAbstractActionWizard)
{
  ui->setupUi(this);
  setAttribute(Qt::WA_AlwaysShowToolTips);
  setWindowTitle(appDisplayName());
  // No dialog type hint: the wizard is a window of its own.
  setWindowFlags(Qt::WindowFlags());
  connect(ui->buttonBox->closeButton, &QPushButton::clicked, this, &MorvelanAbstractActionWizard::setRejected);
  connect(ui->buttonBox->cancelButton, &QPushButton::clicked, this, &MorvelanAbstractActionWizard::setRejected);
  connect(ui->stackedWidget, &QStackedWidget::currentChanged, this, &MorvelanAbstractActionWizard::initializeWizard);

  const QRect desktop = QApplication::desktop()->geometry();
  const int difference = desktop.bottom() - desktop.top();
  if (difference <= 898) {
    setMinimumHeight(difference - 119);
    adjustSize();
  }
  // Where the user left the last one; else centred at its first show, once
  // the wizard has its size (a page may widen it).
  if (MorvelanAbstractActionDialog::m_lastDialogLocation != QPoint(0, 0)) {
    move(MorvelanAbstractActionDialog::m_lastDialogLocation);
    setProperty(windowplacement::kPlacesItself, true);
  }
}

MorvelanAbstractActionWizard::~MorvelanAbstractActionWizard() = default;

bool MorvelanAbstractActionWizard::getVerifiedList(QStringList&) { return false; }

void MorvelanAbstractActionWizard::addFileList(const QStringList&) {}

QStackedWidget* MorvelanAbstractActionWizard::pages() const { return ui->stackedWidget; }
QtGuiSignDialogButtonBox* MorvelanAbstractActionWizard::buttonBox() const { return ui->buttonBox; }
QVBoxLayout* MorvelanAbstractActionWizard::dynamicLayout() const { return ui->dynamicLayout; }
QLabel* MorvelanAbstractActionWizard::iconLabel() const { return ui->iconLabel; }
QLabel* MorvelanAbstractActionWizard::textLabel() const { return ui->textLabel; }

void MorvelanAbstractActionWizard::setActionTitle(QString actionName) { ui->textLabel->setText(actionName); }

void MorvelanAbstractActionWizard::setActionIcon(QString iconPath)
{
  const QPixmap image(iconPath);
  ui->iconLabel->setPixmap(image.scaled(42, 42, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void MorvelanAbstractActionWizard::nextPage()
{
  QStackedWidget* stack = ui->stackedWidget;
  if (auto* current = qobject_cast<MorvelanAbstractActionWizardPage*>(stack->currentWidget()))
    (void)current->validate();
  const int next = stack->currentIndex() + 1;
  if (next >= stack->count())
    return;
  stack->setCurrentIndex(next);
  if (auto* page = qobject_cast<MorvelanAbstractActionWizardPage*>(stack->currentWidget()))
    page->initialize();
  initializePage(next);
}

void MorvelanAbstractActionWizard::initializeWizard(int idx)
{
  if (idx != 0)
    return;
  if (auto* page = qobject_cast<MorvelanAbstractActionWizardPage*>(ui->stackedWidget->currentWidget()))
    page->initialize();
  initializePage(0);
}

void MorvelanAbstractActionWizard::setAccepted() { done(1); }

void MorvelanAbstractActionWizard::setRejected() { done(0); }

void MorvelanAbstractActionWizard::initializePage(int) {}

void MorvelanAbstractActionWizard::hideEvent(QHideEvent* event)
{
  MorvelanAbstractActionDialog::m_lastDialogLocation = pos();
  QDialog::hideEvent(event);
}
