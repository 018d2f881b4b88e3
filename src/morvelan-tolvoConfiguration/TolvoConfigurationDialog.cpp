#include "TolvoConfigurationDialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QProcess>
#include <QScreen>
#include <QStandardItemModel>

#include <exception>
#include <memory>

#include "ModuleConfPointer.h"
#include "TolvoActivationDialog.h"
#include "TolvoInstallCertDialog.h"
#include "TolvoInstallPrefix.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/MVGuiUtils.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "settings/Languages.h"
#include "tolvo/TolvoDeleteTokenMainWindow.h"

namespace {

void critical(const QString& text)
{
  MorvelanMessageBox box(QMessageBox::Critical, QString(), text, QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace

TolvoConfigurationDialog::TolvoConfigurationDialog(QWidget* parent, const QByteArray& configPathIn,
                                                   const QByteArray& tlsCertPathIn, const QByteArray& subCaPathIn,
                                                   const QByteArray& language)
    : QMainWindow(parent)
{
  form.setupUi(this);
  configPath = configPathIn;
  tlsCertPath = tlsCertPathIn;
  subCaPath = subCaPathIn;

  auto* model = new QStandardItemModel(form.languageComboBox);
  Languages::prepareModel(model);
  form.languageComboBox->setModel(model);
  Languages::fitList(form.languageComboBox);
  setLanguage(MVGuiUtils::startLanguage(QString::fromUtf8(language)));
  const int index = mrvGuiCtx != nullptr ? Languages::getIndexOfLang(mrvGuiCtx->getLanguage()) : -1;
  if (index >= 0)
    form.languageComboBox->setCurrentIndex(index);
  // Connected after the first choice, so that building the window stores no
  // language of its own.
  connect(form.activateButton, &QToolButton::clicked, this, &TolvoConfigurationDialog::activateBtn_clicked);
  connect(form.installCertButton, &QToolButton::clicked, this, &TolvoConfigurationDialog::installCertBtn_clicked);
  connect(form.deleteTokenButton, &QToolButton::clicked, this, &TolvoConfigurationDialog::deleteTokenBtn_clicked);
  connect(form.rezedeButton, &QToolButton::clicked, this, &TolvoConfigurationDialog::rezedeBtn_clicked);
  connect(form.languageComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &TolvoConfigurationDialog::setLanguage_clicked);

  if (configPath.isEmpty())
    configPath = (QDir::homePath() + QStringLiteral("/.novariCloud.ini")).toUtf8();
  // Failures are not reported: the window opens in any case.
  moduleconf::pointModuleConfig(QDir::homePath(), tolvoModuleConfTemplate(),
                                configPath);
}

TolvoConfigurationDialog::~TolvoConfigurationDialog() = default;

void TolvoConfigurationDialog::setLanguage(const QString& language)
{
  MVGuiUtils::applyLanguage(language);
  form.retranslateUi(this);
  showNotice();
  if (mrvGuiCtx != nullptr && mrvGuiCtx->settings != nullptr) {
    mrvGuiCtx->settings->GuiLang = language;
    if (!mrvGuiCtx->settings->saveLanguageToSignerUserConfig(language)) {
      MorvelanMessageBox box(QMessageBox::Critical, QString(),
                             tr("Nie udało się zapisać ustawień.\n%1").arg(mrvGuiCtx->settings->lastSaveError));
      box.exec();
    }
  }
}

void TolvoConfigurationDialog::setLanguage_clicked(int index) { setLanguage(Languages::getLangAtIndex(index)); }

void TolvoConfigurationDialog::changeEvent(QEvent* event)
{
  if (event->type() == QEvent::LanguageChange) {
    form.retranslateUi(this);
    showNotice();
  }
  QMainWindow::changeEvent(event);
}

bool TolvoConfigurationDialog::initTolvoManager()
{
  if (configPath.isEmpty() ||
      !tolvoManager.reloadConfig(configPath.toStdString(), tlsCertPath.toStdString(), subCaPath.toStdString(),
                                 std::string())) {
    // Still no file: neither the user's nor an installed template. That is
    // no read error but the first start, which the window itself explains.
    configMissing = !configPath.isEmpty() && !QFileInfo::exists(QString::fromUtf8(configPath));
    showNotice();
    if (!configMissing)
      critical(tr("Wystąpił błąd odczytu konfiguracji!!! ") + QString::fromUtf8(configPath));
    return false;
  }
  configMissing = false;
  showNotice();
  try {
    tolvoManager.init();
  } catch (const std::exception& e) {
    critical(QString::fromUtf8(e.what()));
    return false;
  }
  return true;
}

void TolvoConfigurationDialog::showNotice()
{
  QLabel* notice = form.noticeLabel;
  if (notice == nullptr)
    return;
  const bool wasVisible = !notice->isHidden();
  notice->setText(configMissing ? tr("Nie ma jeszcze pliku konfiguracji usługi podpisu zdalnego %1: zainstaluj "
                                     "pakiet usługi, który umieszcza wzór tego pliku w katalogu etc programu, "
                                     "albo zapisz tam plik otrzymany od dostawcy usługi.")
                                      .arg(QString::fromUtf8(configPath))
                                : QString());
  notice->setVisible(configMissing);
  if (!configMissing && !wasVisible)
    return;
  // The window keeps its fixed size; the notice's lines are added below (a
  // little narrower than the grid leaves it, so that no line is cut).
  const QMargins m = form.grid->contentsMargins();
  const int lineWidth = 580 - m.left() - m.right() - 8;
  const int lines = configMissing ? notice->heightForWidth(lineWidth) : 0;
  notice->setMinimumHeight(lines);
  const int extra = configMissing ? lines + form.grid->verticalSpacing() : 0;
  setFixedSize(580, 320 + extra);
}

void TolvoConfigurationDialog::activateBtn_clicked()
{
  if (!(tolvoManager.activatorServerInited() && tolvoManager.keyIdServerInited()) && !initTolvoManager())
    return;
  std::unique_ptr<TolvoActivationDialog> dialog(new TolvoActivationDialog(this, &tolvoManager));
  activationDialog = dialog.get();
  dialog->show();
  dialog->setAttribute(Qt::WA_QuitOnClose, false);
  dialog->exec();
  activationDialog = nullptr;
}

void TolvoConfigurationDialog::installCertBtn_clicked()
{
  if (!(tolvoManager.activatorServerInited() && tolvoManager.keyIdServerInited()) && !initTolvoManager())
    return;
  std::unique_ptr<TolvoInstallCertDialog> dialog(new TolvoInstallCertDialog(this, &tolvoManager));
  dialog->setAttribute(Qt::WA_QuitOnClose, false);
  dialog->exec();
}

void TolvoConfigurationDialog::deleteTokenBtn_clicked()
{
  try {
    auto* w = new TolvoDeleteTokenMainWindow(this, configPath);
    // Closing ends the window, its model and its refresh lock; each click
    // gets a fresh one.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowModality(Qt::ApplicationModal);
    w->show();
  } catch (...) {
    // The deletion window has told the user what failed.
  }
}

void TolvoConfigurationDialog::rezedeBtn_clicked()
{
  // Started without a shell and without waiting: the fixed program beside
  // this one or of the installation, so no path or argument is ever
  // interpreted. A failure names every path tried.
  const QStringList paths = tolvoCompanionPaths(QStringLiteral("morvelan_rezede"),
                                                QCoreApplication::applicationDirPath(), tolvoInstallPrefix());
  const QString program = findTolvoCompanion(paths);
  if (program.isEmpty() || !QProcess::startDetached(program, QStringList()))
    critical(tr("Wystąpił błąd podczas uruchamiania MORVELAN Odnowienie certyfikatu!!!") + QLatin1Char('\n') +
             (program.isEmpty() ? paths : QStringList{program}).join(QLatin1Char('\n')));
}

void TolvoConfigurationDialog::closeEvent(QCloseEvent* event)
{
  Q_EMIT closed();
  QMainWindow::closeEvent(event);
}
