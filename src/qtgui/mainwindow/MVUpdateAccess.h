#pragma once
// The transport of the update check: one form POST over the core's HTTP
// client, run on a thread of the manager's own so that the GUI thread never
// blocks, and answered through the manager's finished() signal on the thread
// that owns the manager. A reply carries what the check interprets: the error
// (numbered as the desktop programs' network errors have always been
// numbered), the status, every header field as received, the body, the
// redirection target and how many redirections led to it.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QThreadPool>
#include <QUrl>

class MVUpdateReply : public QObject {
  Q_OBJECT

public:
  // The numbers are those the check's error table uses.
  enum NetworkError {
    NoError = 0,
    ConnectionRefusedError = 1,
    RemoteHostClosedError = 2,
    HostNotFoundError = 3,
    TimeoutError = 4,
    OperationCanceledError = 5,
    SslHandshakeFailedError = 6,
    UnknownNetworkError = 99,
    ProxyAuthenticationRequiredError = 105,
    ContentAccessDenied = 201,
    ContentOperationNotPermittedError = 202,
    ContentNotFoundError = 203,
    AuthenticationRequiredError = 204,
    UnknownContentError = 299,
    ProtocolUnknownError = 301,
    ProtocolFailure = 399,
    InternalServerError = 401,
    OperationNotImplementedError = 402,
    ServiceUnavailableError = 403,
    UnknownServerError = 499,
  };
  Q_ENUM(NetworkError)

  explicit MVUpdateReply(const QUrl& url, int redirects, QObject* parent = nullptr)
      : QObject(parent), address(url), redirectsBefore(redirects)
  {
  }

  QUrl url() const { return address; }
  NetworkError error() const { return failure; }
  QString errorString() const { return failureText; }
  int statusCode() const { return status; }
  // The Location of a 301, 302, 303, 307 or 308 answer as sent (possibly
  // relative); invalid otherwise.
  QUrl redirectionTarget() const { return target; }
  // Redirections followed before this request was made.
  int redirectCount() const { return redirectsBefore; }
  const QList<QPair<QByteArray, QByteArray>>& rawHeaderPairs() const { return fields; }
  QByteArray readAll()
  {
    QByteArray out = content;
    content.clear();
    return out;
  }
  bool isFinished() const { return done; }

private:
  friend class MVUpdateAccessManager;
  QUrl address;
  int redirectsBefore = 0;
  NetworkError failure = NoError;
  QString failureText;
  int status = 0;
  QUrl target;
  QList<QPair<QByteArray, QByteArray>> fields;
  QByteArray content;
  bool done = false;
};

class MVUpdateAccessManager : public QObject {
  Q_OBJECT

public:
  explicit MVUpdateAccessManager(QObject* parent = nullptr);
  // Waits for requests still running (each is bounded in time).
  ~MVUpdateAccessManager() override;

  // Kept for every later request; an empty host or port 0 means none.
  void setProxy(const QString& host, int port, const QString& user, const QString& password);
  QString proxyHost() const { return proxyHostName; }
  int proxyPort() const { return proxyPortNumber; }

  // Starts one POST of `body` (Content-Type application/x-www-form-urlencoded)
  // to an http or https address; the reply belongs to the manager until it is
  // destroyed or the caller deletes it. `redirects` is recorded in the reply.
  MVUpdateReply* post(const QUrl& url, const QByteArray& body, int redirects = 0);

  // Limits of one request, in milliseconds.
  int connectTimeoutMs = 10000;
  int totalTimeoutMs = 30000;

Q_SIGNALS:
  void finished(MVUpdateReply* reply);

private:
  QThreadPool pool;
  QString proxyHostName;
  int proxyPortNumber = 0;
  QString proxyUserName;
  QString proxyPasswordText;
};

// The check a main window makes when it is built: only when the engine's
// setting GuiCheckUpdate is on; false when no request was sent.
bool mvStartupUpdateCheck(MVUpdateAccessManager* manager);
