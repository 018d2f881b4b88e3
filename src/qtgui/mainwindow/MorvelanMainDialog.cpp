/*
 * Runs the main window as a hub between the form, the button panel, the settings dialog and the
 * update check. A view button first switches the panel and then the label, and currentView_ keeps
 * the choice so that a language change can restore the label. Signals from the panel hide and show
 * the window, while a language change is only passed on. Leaving by the close button or by a close
 * event saves the settings before the PKCS#11 module is unloaded. The destructor nulls ui, which
 * the handlers that may run late test before touching the form.
 */
#include "mainwindow/MorvelanMainDialog.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QVariant>

#include "cards/Pkcs11Utils.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MVGuiUtils.h"
#include "mainwindow/MVUpdateAccess.h"
#include "mainwindow/MorvelanMainGBox.h"
#include "settings/SettingsDialog.h"
#include "ui_MorvelanMainWindow.h"

namespace {

const char* const kVersion = kProgramVersion;

// The views as the panel numbers them.
enum View { AdvancedView = 0, BasicView = 1, CardsView = 2 };

}  // namespace

MorvelanMainDialog::MorvelanMainDialog(QWidget* parent) : QMainWindow(parent), ui(new Ui_MorvelanMainWindow)
{
  ui->setupUi(this);

  QScreen* screen = QGuiApplication::primaryScreen();
  // Keeps the window at least 50 pixels lower than the screen: on a screen 768 high, a height of
  // 719 or more becomes 718.
  if (screen != nullptr && height() >= screen->geometry().height() - 49)
    resize(width(), screen->geometry().height() - 50);

  setWindowTitle(appDisplayName());
  setAttribute(Qt::WA_AlwaysShowToolTips);
  setWindowFlags(Qt::WindowFlags());

  networkManager = new MVUpdateAccessManager(this);
  // Connected before the check below is started, so that its answer has a receiver.
  connect(networkManager, &MVUpdateAccessManager::finished, this, &MorvelanMainDialog::on_httpDone);

  connect(ui->closeButton, &QPushButton::clicked, this, &MorvelanMainDialog::closingDialog);
  connect(ui->settingsButton, &QPushButton::clicked, this, &MorvelanMainDialog::show_settings);
  connect(ui->buttonsWidget, &MorvelanMainGBox::mainWindowVisibleRequest, this,
          &MorvelanMainDialog::setMainWindowVisible);

  // Sends nothing unless GuiCheckUpdate is on.
  mvStartupUpdateCheck(networkManager);

  setCurrentMenuLabel(BasicView);

  const QFont font(QStringLiteral("Ubuntu"), 10);
  for (QWidget* w : {static_cast<QWidget*>(ui->currentMenuLabel), static_cast<QWidget*>(ui->normalViewButton),
                     static_cast<QWidget*>(ui->advancedViewButton), static_cast<QWidget*>(ui->cardsOperationsButton)})
    w->setFont(font);

  retranslate();
}

MorvelanMainDialog::~MorvelanMainDialog()
{
  Pkcs11Utils::Instance().deinitLibrary();
  delete ui;
  ui = nullptr;
  // Replies still on their way must not reach a window without its form.
  if (networkManager != nullptr) {
    networkManager->disconnect(this);
    // Deleted by hand although it is a child: its destructor waits for running requests, and as it
    // leaves the parent's child list, QObject does not delete it again.
    delete networkManager;
    networkManager = nullptr;
  }
}

void MorvelanMainDialog::setApp(QObject* application)
{
  app = application;
  ui->buttonsWidget->setApp(application);
}

void MorvelanMainDialog::setCurrentMenuLabel(int view)
{
  currentView_ = view;
  switch (view) {
    case BasicView: ui->currentMenuLabel->setText(tr("Funkcje podstawowe")); break;
    case AdvancedView: ui->currentMenuLabel->setText(tr("Funkcje zaawansowane")); break;
    case CardsView: ui->currentMenuLabel->setText(tr("Karta")); break;
    default: break;
  }
}

void MorvelanMainDialog::on_normalViewButton_clicked()
{
  ui->buttonsWidget->showView(BasicView);
  setCurrentMenuLabel(BasicView);
}

void MorvelanMainDialog::on_advancedViewButton_clicked()
{
  ui->buttonsWidget->showView(AdvancedView);
  setCurrentMenuLabel(AdvancedView);
}

void MorvelanMainDialog::on_cardsOperationsButton_clicked()
{
  ui->buttonsWidget->showView(CardsView);
  setCurrentMenuLabel(CardsView);
}

void MorvelanMainDialog::setMainWindowVisible(bool visible)
{
  if (!visible) {
    // Only the top edge is kept; the left edge and the size are read back from the hidden window.
    // savedTop is 0 until the first hide, so a show is expected to follow a hide.
    savedTop = geometry().y();
    hide();
    return;
  }
  const QRect now = geometry();
  setGeometry(now.x(), savedTop, now.width(), now.height());
  show();
}

void MorvelanMainDialog::show_settings()
{
  setCursor(Qt::WaitCursor);
  {
    // The inner block destroys the dialog before the normal cursor returns.
    SettingsDialog dialog(nullptr);
    connect(&dialog, &SettingsDialog::languageChanged, this, &MorvelanMainDialog::onLanguageChanged);
    dialog.execDialog();
  }
  setCursor(Qt::ArrowCursor);
}

void MorvelanMainDialog::onLanguageChanged(QString code)
{
  Q_EMIT languageChanged(code);
}

void MorvelanMainDialog::saveSettingsAndDeinitPkcs11()
{
  // A failed save is reported but does not stop the unloading. The close button, a close event and
  // the destructor can each reach deinitLibrary(), so it may run more than once for one window.
  if (mrvGuiCtx != nullptr && !mrvGuiCtx->saveSettings())
    QMessageBox::critical(nullptr, appDisplayName(),
                          tr("Nie udało się zapisać ustawień.\n%1").arg(mrvGuiCtx->saveSettingsError()),
                          QMessageBox::Ok);
  Pkcs11Utils::Instance().deinitLibrary();
}

void MorvelanMainDialog::closingDialog()
{
  saveSettingsAndDeinitPkcs11();
  Q_EMIT dialogFinished();
}

void MorvelanMainDialog::closeEvent(QCloseEvent* event)
{
  saveSettingsAndDeinitPkcs11();
  QMainWindow::closeEvent(event);
}

void MorvelanMainDialog::changeEvent(QEvent* event)
{
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::LanguageChange || ui == nullptr)
    return;
  // The form's own texts come back in the basic view's wording; the stored
  // view then puts its own name back.
  ui->retranslateUi(this);
  setWindowTitle(appDisplayName());
  retranslate();
  setCurrentMenuLabel(currentView_);
}

void MorvelanMainDialog::retranslate()
{
  ui->closeButton->setText(tr("Zamknij"));
  ui->settingsButton->setText(tr("Ustawienia..."));
  ui->versionLabel_3->setText(tr("Wersja: ") + QLatin1String(kVersion));
}

void MorvelanMainDialog::on_httpDone(MVUpdateReply* reply)
{
  if (ui == nullptr)
    return;
  QString message;
  QVariant upToDate;
  MVGuiUtils::analyzeUpdateResponse(networkManager, reply, message, upToDate);
  if (!upToDate.isValid())
    return;  // unset: a redirection is followed, nothing to tell yet
  // Released with deleteLater() and not at once, as this slot may still be running inside the
  // manager's emission of the reply.
  if (reply != nullptr)
    reply->deleteLater();
  // An unset result has returned above and true means there is nothing to report; any other value,
  // false included, shows the message.
  if (upToDate.type() == QVariant::Bool && upToDate.toBool())
    return;
  QMessageBox box(QMessageBox::Information, appDisplayName(), message, QMessageBox::Ok, this);
  box.exec();
}
