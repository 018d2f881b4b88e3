// The update check of the graphical programs: the version texts, the form,
// sending it to the configured server and reading the server's answer.
#include "mainwindow/MVGuiUtils.h"

#if !defined(MORVELAN_ACTIVATOR)

#include <QCoreApplication>
#include <QRegExp>
#include <QTextCodec>
#include <QUrl>
#include <QVariant>

#include "src/misc/copyrigh.h"
#include "engine/MVSecret.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/MVUpdateAccess.h"

namespace {

// The values the update server is told, whatever the core reports of itself.
const char* const kUpdateVersion = kProgramVersion;
const char* const kUpdateBuild = kProgramBuild;
const char kUpdateOs[] = "linux";
const char kUpdateOsVersion[] = "linux_x64";
// The maker's download page named in the newer-release message.
const char kDownloadPage[] = "http://www.morvelan.example/Oprogramowanie%20MORVELAN";
// Redirections followed in one check; the next one ends it.
const int kMaxUpdateRedirects = 5;

QString productName()
{
  try {
    return QString::fromUtf8(Copyright()[1]);
  } catch (...) {
    return QStringLiteral("MORVELAN");
  }
}

QString cantCheck() { return QObject::tr("Nie można pobrać informacji o dostępnej aktualizacji oprogramowania.\n"); }

QString tryLater() { return cantCheck() + QObject::tr("Proszę spróbować później."); }

QString errorOwnText(int error)
{
  switch (error) {
  case MVUpdateReply::ConnectionRefusedError: return QObject::tr("Serwer odrzucił połączenie.");
  case MVUpdateReply::RemoteHostClosedError: return QObject::tr("Serwer zamknął połączenie.");
  case MVUpdateReply::HostNotFoundError: return QObject::tr("Host nie został znaleziony.");
  case MVUpdateReply::OperationCanceledError: return QObject::tr("Żądanie zostało anulowane.");
  case MVUpdateReply::ProxyAuthenticationRequiredError: return QObject::tr("Proxy wymaga uwierzytelnienia.");
  case MVUpdateReply::AuthenticationRequiredError: return QObject::tr("Serwer wymaga uwierzytelnienia.");
  default: return QString();
  }
}

}  // namespace

QString MVGuiUtils::getVersionString()
{
  return productName() + QLatin1Char(' ') + QLatin1String(kUpdateVersion) + QLatin1Char(' ') +
         QLatin1String(kUpdateBuild);
}

QString MVGuiUtils::prepareCheckUpadteSearchString()
{
  const auto enc = [](const QString& v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); };
  return QStringLiteral("progname=") + enc(productName()) + QStringLiteral("&progvers=") +
         enc(QLatin1String(kUpdateVersion)) + QStringLiteral("&progcomp=") + enc(QLatin1String(kUpdateBuild)) +
         QStringLiteral("&progos=") + enc(QLatin1String(kUpdateOs)) + QStringLiteral("&progosversion=") +
         enc(QLatin1String(kUpdateOsVersion));
}

bool MVGuiUtils::checkUpdate(MVUpdateAccessManager* manager, ConfManager* settings)
{
#if defined(MORVELAN_REZEDE)
  // The renewal program has no engine: its own settings store is passed in.
  const ConfManager* s = settings;
#else
  // The program's own settings, those the engine holds.
  (void)settings;
  const ConfManager* s = mrvGuiCtx != nullptr ? mrvGuiCtx->settings : nullptr;
#endif
  if (manager == nullptr || s == nullptr || s->GuiUpdateHost.empty())
    return false;
#if !defined(MORVELAN_REZEDE)
  if (s->GuiUpdateDoc.empty())
    return false;
#endif
  QUrl url(QStringLiteral("http://") + QString::fromStdString(s->GuiUpdateHost) + QLatin1Char('/'),
           QUrl::TolerantMode);
  url.setPath(QString::fromStdString(s->GuiUpdateDoc), QUrl::DecodedMode);
  if (!url.isValid() || url.host().isEmpty())
    return false;
  return checkUpdate(manager, url, prepareCheckUpadteSearchString());
}

namespace {

void sendForm(MVUpdateAccessManager* manager, const QUrl& url, const QString& form, int redirects)
{
  QString host, user, password;
  int port = 0;
  if (MVGuiUtils::getProxyForUrl(url.toString(), host, &port, user, password) && !host.isEmpty())
    manager->setProxy(host, port, user, password);
  mvWipe(password);
  manager->post(url, form.toLocal8Bit(), redirects);
}

}  // namespace

bool MVGuiUtils::checkUpdate(MVUpdateAccessManager* manager, const QUrl& url, const QString& form)
{
  if (manager != nullptr)
    sendForm(manager, url, form, 0);
  return true;
}

void MVGuiUtils::analyzeUpdateResponse(MVUpdateAccessManager* manager, MVUpdateReply* reply, QString& message,
                                       QVariant& upToDate)
{
  if (reply == nullptr)
    return;
  const QUrl redirect = reply->redirectionTarget();
  if (redirect.isValid()) {
    const QUrl next = reply->url().resolved(redirect);
    const int followed = reply->redirectCount();
    reply->deleteLater();
    const QString scheme = next.scheme().toLower();
    // A bounded chain of http or https addresses only.
    if (followed < kMaxUpdateRedirects && manager != nullptr &&
        (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !next.host().isEmpty()) {
      sendForm(manager, next, prepareCheckUpadteSearchString(), followed + 1);
      return;
    }
    upToDate = QVariant(false);
    message = tryLater();
    return;
  }

  upToDate = QVariant(false);
  if (reply->error() != MVUpdateReply::NoError) {
    message = cantCheck() + QObject::tr("Błąd połączenia z serwerem.\n");
    const QString own = errorOwnText(reply->error());
    if (!own.isEmpty())
      message += own + QLatin1Char('\n');
    message += QLatin1Char('\n') + QObject::tr("Oryginalna treść błędu zwrócona przez bibliotekę Qt :") +
               QStringLiteral("\n- ") + reply->errorString();
    return;
  }

  const QByteArray statusName("dalvonresponsestatus");
  const QByteArray* status = nullptr;
  for (const auto& field : reply->rawHeaderPairs())
    if (field.first.toLower() == statusName) {
      status = &field.second;
      break;
    }
  if (status == nullptr) {
    message = cantCheck() + QObject::tr("Odpowiedź otrzymana z serwera nie jest prawidłowa. Brak statusu w odpowiedzi.");
    return;
  }

  QByteArray charset("UTF-8");
  bool charsetFound = false;
  for (const auto& field : reply->rawHeaderPairs()) {
    if (field.first != "Content-Type" || charsetFound)
      continue;
    QByteArray value = field.second;
    value = QString::fromLatin1(value).remove(QRegExp(QStringLiteral("\\s"))).toLatin1();
    for (const QByteArray& part : value.split(';')) {
      if (part.isEmpty())
        continue;
      if (part.left(8).toLower() == "charset=") {
        charset = part.mid(8).toUpper();
        charsetFound = true;
        break;
      }
    }
  }
  QTextCodec* codec = QTextCodec::codecForName(charset);
  if (codec == nullptr)
    codec = QTextCodec::codecForName("UTF-8");
  const QString body = codec->toUnicode(reply->readAll());
  const QString statusText = QString::fromUtf8(status->constData());

  if (!body.isEmpty() && body.compare(QStringLiteral("Oprogramowanie aktualne"), Qt::CaseInsensitive) == 0) {
    upToDate = QVariant(true);
    message = QObject::tr("Oprogramowanie aktualne");
    return;
  }
  if (statusText.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0) {
    const QString page = QString::fromLatin1(kDownloadPage);
    QString shown = page;
    shown.replace(QStringLiteral("%20"), QStringLiteral(" "));
    message = QObject::tr("Istnieje już nowsza wersja oprogramowania MORVELAN Signer, można ją pobrać pod adresem") +
              QStringLiteral(" <a href=\"") + page + QStringLiteral("\">") + shown + QStringLiteral("</a>.<br>") +
              QObject::tr("Wszystkim użytkownikom certyfikatów Dalvon zalecamy pobranie i instalację najnowszej "
                          "wersji oprogramowania, ponieważ zawiera ona najlepsze dostępne rozwiązania "
                          "funkcjonalne.");
    return;
  }
  message = tryLater();
}

#endif
