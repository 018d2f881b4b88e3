#include "cards/KarvenLoggingSwitch.h"

#include <QAction>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include "mainwindow/AtomicFileWriter.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/InstallPaths.h"

#ifndef KARVEN_CONF_TEMPLATE
#define KARVEN_CONF_TEMPLATE "/opt/morvelan_signer/KARVEN/pkcs11.conf"
#endif

namespace {

const char kUserDir[] = "/.KARVEN";
const char kUserFile[] = "/.KARVEN/pkcs11.conf";

// The option texts, matched case-sensitively with this exact spacing anywhere
// in the file; a semicolon in front comments an option out.
const QByteArray kOn = QByteArrayLiteral("EnableLogging = true");
const QByteArray kOnCommented = QByteArrayLiteral(";EnableLogging = true");
const QByteArray kOff = QByteArrayLiteral("EnableLogging = false");

QString text(const char* source)
{
  return QCoreApplication::translate("KarvenLoggingSwitch", source);
}

void critical(const QString& message)
{
  QMessageBox::critical(nullptr, appDisplayName(), message);
}

bool switchesOn(const QByteArray& content)
{
  return content.contains(kOn) && !content.contains(kOnCommented);
}

}  // namespace

namespace {

QString& namedTemplate()
{
  static QString path = QString::fromUtf8(KARVEN_CONF_TEMPLATE);
  return path;
}

}  // namespace

void setKarvenConfigurationTemplate(const QString& path)
{
  namedTemplate() = path.isEmpty() ? QString::fromUtf8(KARVEN_CONF_TEMPLATE) : path;
}

QString karvenConfigurationTemplate()
{
  // The template under the install prefix (or the one set), else in the tree
  // around the program, laid out as installed.
  const QString named = namedTemplate();
  if (QFileInfo::exists(named))
    return named;
  const QString tree = installpaths::programTree();
  const QString beside = tree + QStringLiteral("/KARVEN/pkcs11.conf");
  return !tree.isEmpty() && QFileInfo::exists(beside) ? beside : named;
}

QString copyKarvenConfigutation()
{
  const QString home = QDir::homePath();
  const QString path = home + QLatin1String(kUserFile);
  if (QFile::exists(path))
    return path;
  const QString dir = home + QLatin1String(kUserDir);
  if (!QFileInfo::exists(dir))
    QDir().mkdir(dir);
  const QString source = karvenConfigurationTemplate();
  if (!QFile::exists(source))
    return path;
  if (QFile::copy(source, path))
    return path;
  critical(text(QT_TRANSLATE_NOOP("KarvenLoggingSwitch", "Wystąpił błąd podczas włączania logowania")));
  return QString();
}

KarvenLoggingSwitch::KarvenLoggingSwitch(QAction* action, QObject* parent)
  : QObject(parent), loggingAction(action)
{
}

bool KarvenLoggingSwitch::getLoggingForKarven()
{
  const QString path = copyKarvenConfigutation();
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
    critical(tr("Wystąpił błąd podczas czytania konfiguracji biblioteki KARVEN"));
    if (loggingAction != nullptr)
      loggingAction->setEnabled(false);
    return false;
  }
  return switchesOn(file.readAll());
}

void KarvenLoggingSwitch::readState()
{
  loggingEnabled = getLoggingForKarven();
  if (loggingAction == nullptr)
    return;
  loggingAction->setCheckable(true);
  loggingAction->setChecked(loggingEnabled);
  loggingAction->setToolTip(loggingEnabled ? tr("Wyłącz logowanie") : tr("Włącz logowanie"));
}

void KarvenLoggingSwitch::setLoggingForKarven()
{
  const QString failed = tr("Wystąpił błąd podczas włączania logowania");
  const QString path = copyKarvenConfigutation();
  if (path.isEmpty()) {
    critical(failed);
    return;
  }
  // The file's bytes stay as they are except for the replaced option texts: no
  // decoding, no change of line ends. A missing file starts empty.
  QByteArray content;
  QFile in(path);
  if (in.exists() || QFileInfo(path).isSymLink()) {
    if (!in.open(QIODevice::ReadOnly)) {
      critical(failed);
      return;
    }
    content = in.readAll();
    in.close();
  }
  if (loggingEnabled) {
    content.replace(kOn, kOff);
  } else {
    // The log-file line is uncommented too and stays so when switched off.
    content.replace(";LogFileName", "LogFileName");
    content.replace(";EnableLogging", "EnableLogging");
    content.replace("; EnableLogging", "EnableLogging");
    content.replace(kOff, kOn);
  }
  // Replaced as a whole, so that a module loading at this moment in another
  // process reads either the old file or the new one, never a part of it.
  if (!AtomicFileWriter::writeFile(path, content)) {
    critical(failed);
    return;
  }
  loggingEnabled = !loggingEnabled;
  if (loggingAction != nullptr) {
    loggingAction->setChecked(loggingEnabled);
    loggingAction->setToolTip(loggingEnabled ? tr("Wyłącz logowanie") : tr("Włącz logowanie"));
  }
  const QString restart = tr("Proszę ponownie uruchomić program");
  const QString message =
      loggingEnabled
          ? tr("Logowanie dla biblioteki Karven zostało włączone i logi będą tworzyły się w katalogu domowym "
               "użytkownika.") + QLatin1Char('\n') + restart + QLatin1Char('.')
          : tr("Logowanie dla biblioteki Karven zostało wyłączone") + QLatin1Char('.') + QLatin1Char('\n') + restart +
                QLatin1Char('.');
  QMessageBox::information(nullptr, appDisplayName(), message);
}
