#include "cards/CardDiagnosticMainWindow.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <stdexcept>

#include "cards/ChangeTokenPinWindow.h"
#include "cards/Pkcs11Utils.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/ConfManager.h"

CardDiagnosticMainWindow::CardDiagnosticMainWindow(QMutex* mutex, QWidget* parent)
  : QMainWindow(parent), refreshMutex(mutex)
{
  setObjectName(QStringLiteral("CardDiagnosticMainWindow"));
  const QString module = cardwindows::checkedModulePath();
  int rc = 0;
  const std::vector<cardwindows::TokenEntry> tokens = cardwindows::listTokens(module, rc);
  if (rc != 0)
    throw std::runtime_error(Pkcs11Utils::getErrorText(rc).toStdString());

  setWindowTitle(tr("Diagnostyka"));
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  moduleLabel_ = new QLabel(module, central);
  moduleLabel_->setObjectName(QStringLiteral("moduleLabel"));
  moduleLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(moduleLabel_);
  tokenTree_ = new QTreeWidget(central);
  tokenTree_->setObjectName(QStringLiteral("tokenTree"));
  tokenTree_->setRootIsDecorated(false);
  tokenTree_->setHeaderLabels({tr("Etykieta"), tr("Numer seryjny")});
  for (const cardwindows::TokenEntry& t : tokens)
    tokenTree_->addTopLevelItem(new QTreeWidgetItem(QStringList{t.label, t.serial}));
  tokenTree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  layout->addWidget(tokenTree_);
  setCentralWidget(central);
  resize(520, 320);
}

CardDiagnosticMainWindow::~CardDiagnosticMainWindow()
{
  if (loggingOn_ && mrvGuiCtx != nullptr && mrvGuiCtx->settings != nullptr)
    mrvGuiCtx->settings->turnOffPkcs11Logging();
}

void CardDiagnosticMainWindow::showEvent(QShowEvent* event)
{
  if (!loggingOn_ && mrvGuiCtx != nullptr && mrvGuiCtx->settings != nullptr) {
    mrvGuiCtx->settings->turnOnPkcs11Logging();
    loggingOn_ = true;
  }
  QMainWindow::showEvent(event);
}

void CardDiagnosticMainWindow::closeEvent(QCloseEvent* event)
{
  if (loggingOn_ && mrvGuiCtx != nullptr && mrvGuiCtx->settings != nullptr)
    mrvGuiCtx->settings->turnOffPkcs11Logging();
  loggingOn_ = false;
  QMainWindow::closeEvent(event);
}
