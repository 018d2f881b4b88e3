#include "mainwindow/MVUpdateAccess.h"

#include <QPointer>
#include <QRunnable>

#include <functional>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <sys/socket.h>

#include "engine/MVSecret.h"
#include "engine/MVWorkerThreads.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/MVGuiUtils.h"
#include "src/api/core/mrvctx.h"
#include "src/src/tls/tls_socket.h"
#include "zudavaruvo/Abs_Socket.h"
#include "zudavaruvo/Http_Client.h"

using ZUDAVARUVO::Http_Client;
using ZUDAVARUVO::httpClientRet;

namespace {

// An update answer is a line of text; anything larger is refused.
const uint32_t kMaxAnswerBody = 1024u * 1024u;

struct Outcome {
  MVUpdateReply::NetworkError error = MVUpdateReply::NoError;
  QString errorText;
  int status = 0;
  QByteArray location;
  QList<QPair<QByteArray, QByteArray>> fields;
  QByteArray body;
};

QByteArray trimmedBlanks(const std::string& s, size_t from, size_t to)
{
  while (from < to && (s[from] == ' ' || s[from] == '\t'))
    ++from;
  while (to > from && (s[to - 1] == ' ' || s[to - 1] == '\t'))
    --to;
  return QByteArray(s.data() + from, static_cast<int>(to - from));
}

// The client keeps only the fields it knows; the head of the last answer is
// still at the front of its buffer, so every field is read from there, with
// its name as the server wrote it.
QList<QPair<QByteArray, QByteArray>> headFields(const ZUDAVARUVO::Http_Client_Connection& c)
{
  QList<QPair<QByteArray, QByteArray>> out;
  const size_t end = std::min<size_t>(c.headerBytes, c.buffer.size());
  size_t pos = c.buffer.find('\n');  // past the status line
  while (pos != std::string::npos && pos < end) {
    const size_t start = pos + 1;
    size_t lf = c.buffer.find('\n', start);
    if (lf == std::string::npos || lf > end)
      lf = end;
    size_t lineEnd = lf;
    if (lineEnd > start && c.buffer[lineEnd - 1] == '\r')
      --lineEnd;
    if (lineEnd == start)
      break;
    const size_t colon = c.buffer.find(':', start);
    if (colon != std::string::npos && colon < lineEnd && colon > start)
      out.append(qMakePair(QByteArray(c.buffer.data() + start, static_cast<int>(colon - start)),
                           trimmedBlanks(c.buffer, colon + 1, lineEnd)));
    pos = lf < end ? lf : std::string::npos;
  }
  return out;
}

MVUpdateReply::NetworkError statusError(int status)
{
  switch (status) {
  case 401: return MVUpdateReply::AuthenticationRequiredError;
  case 403: return MVUpdateReply::ContentAccessDenied;
  case 404: return MVUpdateReply::ContentNotFoundError;
  case 405: return MVUpdateReply::ContentOperationNotPermittedError;
  case 407: return MVUpdateReply::ProxyAuthenticationRequiredError;
  case 500: return MVUpdateReply::InternalServerError;
  case 501: return MVUpdateReply::OperationNotImplementedError;
  case 503: return MVUpdateReply::ServiceUnavailableError;
  default: break;
  }
  if (status >= 500)
    return MVUpdateReply::UnknownServerError;
  if (status >= 400)
    return MVUpdateReply::UnknownContentError;
  return MVUpdateReply::ProtocolUnknownError;
}

bool isRedirection(int status)
{
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A password as UTF-8 for the client; the conversion's own buffer is wiped.
std::string passwordUtf8(const QString& password)
{
  QByteArray bytes = password.toUtf8();
  std::string out(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  mvWipe(bytes);
  return out;
}

class UpdateRequest : public QRunnable {
public:
  UpdateRequest(std::unique_ptr<ZUDAVARUVO::Abs_Socket> s, std::string u, QByteArray b, QString ph, int pp,
                QString pu, QString pw, int connectMs, int totalMs, std::function<void(const Outcome&)> d)
      : socket(std::move(s)), url(std::move(u)), body(std::move(b)), proxyHost(ph.toStdString()), proxyPort(pp),
        proxyUser(pu.toStdString()), proxyPassword(passwordUtf8(pw)), connectMs(connectMs), totalMs(totalMs),
        deliver(std::move(d))
  {
  }
  ~UpdateRequest() override { std::fill(proxyPassword.begin(), proxyPassword.end(), '\0'); }

  void run() override
  {
    mvworkers::markThread();
    Outcome o;
    exchange(o);
    deliver(o);
  }

private:
  void exchange(Outcome& o)
  {
    if (!socket) {
      o.error = MVUpdateReply::SslHandshakeFailedError;
      o.errorText = QStringLiteral("SSL handshake failed");
      return;
    }
    Http_Client client;
    client.set(socket.get());
    client.connectTimeoutSeconds = std::max(1, connectMs / 1000);
    client.readTimeoutSeconds = std::max(1, totalMs / 1000);
    client.deadlineMs = Http_Client::steadyNowMs() + totalMs;
    client.maxBodySize = kMaxAnswerBody;
    if (!proxyHost.empty() && proxyPort != 0)
      client.setProxy(proxyHost.c_str(), proxyPort, proxyUser.c_str(), proxyPassword.c_str());
    client.addHeader(std::string("Content-Type"), std::string("application/x-www-form-urlencoded"));
    client.addHeader(std::string("Connection"), std::string("close"));
    const char* answer = nullptr;
    int length = 0;
    client.connection.statusCode = 0;
    const httpClientRet rc = client.post(url.c_str(), body.constData(), body.size(), &answer, length);
    const QString shown = QString::fromStdString(url);
    // The client refuses a declared empty body; for this check an answer of
    // status and headers only is a valid one.
    const bool emptyBody = rc == ZUDAVARUVO::HTTP_CLIENT_MALFORMED && client.connection.statusCode == 200 &&
                           client.connection.contentLengthKnown && client.connection.bodyLength == 0;
    if (emptyBody) {
      o.status = 200;
      o.fields = headFields(client.connection);
      return;
    }
    switch (rc) {
    case ZUDAVARUVO::HTTP_CLIENT_OK:
    case ZUDAVARUVO::HTTP_CLIENT_STATUS:
      o.status = client.connection.statusCode;
      o.fields = headFields(client.connection);
      if (rc == ZUDAVARUVO::HTTP_CLIENT_OK && o.status == 200) {
        if (answer != nullptr && length > 0)
          o.body = QByteArray(answer, length);
        break;
      }
      if (isRedirection(o.status)) {
        for (const auto& f : o.fields)
          if (f.first.toLower() == "location") {
            o.location = f.second;
            break;
          }
        if (!o.location.isEmpty())
          break;
      }
      o.error = statusError(o.status);
      o.errorText = QStringLiteral("Error transferring %1 - server replied: %2")
                        .arg(shown, QString::fromStdString(client.connection.reasonPhrase));
      break;
    case ZUDAVARUVO::HTTP_CLIENT_CONNECT_FAILED:
      if (socket->lastError == ECONNREFUSED) {
        o.error = MVUpdateReply::ConnectionRefusedError;
        o.errorText = QStringLiteral("Connection refused");
      } else if (client.lastError.find("adresu hosta") != std::string::npos) {
        o.error = MVUpdateReply::HostNotFoundError;
        o.errorText = QStringLiteral("Host %1 not found").arg(QString::fromStdString(client.host));
      } else if (socket->lastError == ETIMEDOUT) {
        o.error = MVUpdateReply::TimeoutError;
        o.errorText = QStringLiteral("Socket operation timed out");
      } else {
        o.error = MVUpdateReply::UnknownNetworkError;
        o.errorText = QStringLiteral("Network unreachable");
      }
      break;
    case ZUDAVARUVO::HTTP_CLIENT_TIMEOUT:
      o.error = MVUpdateReply::TimeoutError;
      o.errorText = QStringLiteral("Socket operation timed out");
      break;
    case ZUDAVARUVO::HTTP_CLIENT_CLOSED:
      o.error = MVUpdateReply::RemoteHostClosedError;
      o.errorText = QStringLiteral("Remote host closed connection");
      break;
    case ZUDAVARUVO::HTTP_CLIENT_TLS:
    case ZUDAVARUVO::HTTP_CLIENT_TLS_EXPECTED:
      o.error = MVUpdateReply::SslHandshakeFailedError;
      o.errorText = QStringLiteral("SSL handshake failed");
      break;
    case ZUDAVARUVO::HTTP_CLIENT_BAD_URL:
      o.error = MVUpdateReply::ProtocolUnknownError;
      o.errorText = QStringLiteral("Protocol \"%1\" is unknown").arg(QUrl(shown).scheme());
      break;
    case ZUDAVARUVO::HTTP_CLIENT_TOO_LARGE:
    case ZUDAVARUVO::HTTP_CLIENT_MALFORMED:
      o.error = MVUpdateReply::ProtocolFailure;
      o.errorText = QStringLiteral("Invalid HTTP response from %1").arg(shown);
      break;
    default:
      o.error = MVUpdateReply::UnknownNetworkError;
      o.errorText = QStringLiteral("Network error");
      break;
    }
  }

  std::unique_ptr<ZUDAVARUVO::Abs_Socket> socket;
  std::string url;
  QByteArray body;
  std::string proxyHost;
  int proxyPort;
  std::string proxyUser;
  std::string proxyPassword;
  int connectMs;
  int totalMs;
  std::function<void(const Outcome&)> deliver;
};

}  // namespace

MVUpdateAccessManager::MVUpdateAccessManager(QObject* parent) : QObject(parent)
{
  pool.setMaxThreadCount(1);
}

MVUpdateAccessManager::~MVUpdateAccessManager()
{
  pool.waitForDone();
  // In its own buffer: a non-const begin() would detach and fill a copy.
  mvWipeInPlace(proxyPasswordText);
}

void MVUpdateAccessManager::setProxy(const QString& host, int port, const QString& user, const QString& password)
{
  proxyHostName = host;
  proxyPortNumber = port;
  proxyUserName = user;
  mvWipe(proxyPasswordText);
  proxyPasswordText = password;
}

MVUpdateReply* MVUpdateAccessManager::post(const QUrl& url, const QByteArray& body, int redirects)
{
  auto* reply = new MVUpdateReply(url, redirects, this);
  const QString scheme = url.scheme().toLower();
  std::unique_ptr<ZUDAVARUVO::Abs_Socket> socket;
  if (scheme == QLatin1String("http")) {
    socket.reset(new ZUDAVARUVO::Abs_Socket(SOCK_STREAM));
  } else if (scheme == QLatin1String("https")) {
    // The core's client factory verifies the server's path and name.
    try {
      if (mrvGuiCtx != nullptr && mrvGuiCtx->ctx != nullptr)
        socket.reset(mrvGuiCtx->ctx->netManager.httpsSocketFactory()->getSocket());
    } catch (const std::exception&) {
      socket.reset();
    }
  }
  QPointer<MVUpdateReply> guard(reply);
  auto deliver = [this, guard](const Outcome& o) {
    Outcome copy = o;
    QMetaObject::invokeMethod(
        this,
        [this, guard, copy]() {
          if (guard.isNull())
            return;
          guard->failure = copy.error;
          guard->failureText = copy.errorText;
          guard->status = copy.status;
          guard->fields = copy.fields;
          guard->content = copy.body;
          if (!copy.location.isEmpty())
            guard->target = QUrl::fromEncoded(copy.location, QUrl::TolerantMode);
          guard->done = true;
          Q_EMIT finished(guard.data());
        },
        Qt::QueuedConnection);
  };
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
    Outcome o;
    o.error = MVUpdateReply::ProtocolUnknownError;
    o.errorText = QStringLiteral("Protocol \"%1\" is unknown").arg(url.scheme());
    deliver(o);
    return reply;
  }
  const std::string address = url.toString(QUrl::RemoveUserInfo | QUrl::RemoveFragment | QUrl::FullyEncoded)
                                  .toStdString();
  pool.start(new UpdateRequest(std::move(socket), address, body, proxyHostName, proxyPortNumber, proxyUserName,
                               proxyPasswordText, connectTimeoutMs, totalTimeoutMs, deliver));
  return reply;
}

bool mvStartupUpdateCheck(MVUpdateAccessManager* manager)
{
  if (mrvGuiCtx == nullptr || mrvGuiCtx->settings == nullptr || !mrvGuiCtx->settings->GuiCheckUpdate)
    return false;
  return MVGuiUtils::checkUpdate(manager, mrvGuiCtx->settings);
}
