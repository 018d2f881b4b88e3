#include "mainwindow/SystemViewer.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QThread>

#include <chrono>
#include <future>
#include <memory>

#include "engine/ThreadHandoff.h"
#include "mainwindow/MorvelanMessageBox.h"

namespace {

// How long the opener thread waits for an opener to start (a fork and an
// exec).
constexpr int kOpenerStartMs = 5000;
// How long the application's end waits for the openers to be ended.
constexpr int kEndWaitS = 10;

// The openers' own thread: each opener (a QProcess) is made, started and
// watched there, so that its fork, its exec and the wait for its start never
// hold up the GUI thread. Its end, when no program took the file, is told on
// the GUI thread. At the application's end each opener still running gets a
// moment to end and is then ended, silently: none is destroyed running
// (this object is deleted then, see endOpeners()).
class Openers : public QObject {
public:
  explicit Openers(QObject* parent) : QObject(parent)
  {
    thread_.setObjectName(QStringLiteral("opener"));
    home_ = new QObject;
    home_->moveToThread(&thread_);
    thread_.start();
  }
  ~Openers() override
  {
    // On the openers' thread, waited for here (not through a blocking call,
    // which would hold the hand-over's gate while that thread waits for it).
    QObject* home = home_;
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> done = ended->get_future();
    {
      threadhandoff::Sending sending;
      QMetaObject::invokeMethod(
          home,
          [home, ended] {
            threadhandoff::received();
            for (QProcess* p : home->findChildren<QProcess*>()) {
              p->disconnect();
              if (p->state() != QProcess::NotRunning && !p->waitForFinished(500)) {
                p->kill();
                p->waitForFinished(1000);
              }
            }
            ended->set_value();
          },
          Qt::QueuedConnection);
    }
    (void)done.wait_for(std::chrono::seconds(kEndWaitS));
    // Deleted on its thread as the thread ends, with the openers it holds.
    home->deleteLater();
    thread_.quit();
    thread_.wait();
  }

  // Starts the opener on its thread; `failed` runs on the GUI thread.
  void start(const QString& file, std::function<void()> failed)
  {
    QObject* home = home_;
    threadhandoff::Sending sending;
    QMetaObject::invokeMethod(
        home,
        [home, file, failed] {
          threadhandoff::received();
          startHere(home, file, failed);
        },
        Qt::QueuedConnection);
  }

private:
  static void tell(const std::function<void()>& failed)
  {
    if (QCoreApplication::instance() == nullptr)
      return;
    threadhandoff::Sending sending;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [failed] {
          threadhandoff::received();
          failed();
        },
        Qt::QueuedConnection);
  }

  static void startHere(QObject* home, const QString& file, const std::function<void()>& failed)
  {
    auto* opener = new QProcess(home);
    opener->setProgram(QStringLiteral("xdg-open"));
    opener->setArguments({file});
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    // Its complaints are for a terminal the user does not see: the box says it.
    opener->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(opener, &QProcess::errorOccurred, opener, [opener, failed](QProcess::ProcessError error) {
      if (error != QProcess::FailedToStart)
        return;
      opener->deleteLater();
      tell(failed);
    });
    QObject::connect(opener, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), opener,
                     [opener, failed](int code, QProcess::ExitStatus status) {
                       opener->deleteLater();
                       if (status != QProcess::NormalExit || code != 0)
                         tell(failed);
                     });
    opener->start();
    // A program that cannot start is told at once, not whenever the
    // thread's event loop next looks at the start.
    (void)opener->waitForStarted(kOpenerStartMs);
  }

  QThread thread_;
  QObject* home_ = nullptr;
};

QPointer<Openers>& heldOpeners()
{
  static QPointer<Openers> held;
  return held;
}

// Ends the openers as the application ends, while its objects still get
// their events (a routine the application runs before it goes).
void endOpeners() { delete heldOpeners().data(); }

Openers* openers()
{
  QPointer<Openers>& held = heldOpeners();
  if (held.isNull()) {
    held = new Openers(nullptr);
    qAddPostRoutine(&endOpeners);
  }
  return held.data();
}

}  // namespace

void SystemViewer::open(const QString& path)
{
  open(path, [path] { tellNotOpened(path); });
}

void SystemViewer::open(const QString& path, std::function<void()> failed)
{
  // The desktop's own service hands the file to xdg-open and reports only
  // that it started it: run here, its end says whether a program took it.
  // Absolute, so that the opener never takes the path for an option or a URL.
  openers()->start(QDir::isAbsolutePath(path) ? path : QFileInfo(path).absoluteFilePath(), std::move(failed));
}

void SystemViewer::openFolder(const QString& folder)
{
  open(folder, [folder] {
    MorvelanMessageBox box(QMessageBox::Warning, QString(),
                           tr("Nie znaleziono programu, który otworzy folder:\n%1").arg(QDir::toNativeSeparators(folder)),
                           QMessageBox::Close);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
  });
}

void SystemViewer::tellNotOpened(const QString& path)
{
  const QString file = QDir::isAbsolutePath(path) ? path : QFileInfo(path).absoluteFilePath();
  MorvelanMessageBox box(QMessageBox::Warning, QString(),
                         tr("Nie znaleziono programu, który otworzy plik:\n%1").arg(QDir::toNativeSeparators(file)),
                         QMessageBox::Close);
  QPushButton* copy = box.addButton(tr("Kopiuj ścieżkę"), QMessageBox::ActionRole);
  QPushButton* folder = box.addButton(tr("Otwórz folder"), QMessageBox::ActionRole);
  copy->setObjectName(QStringLiteral("copyPathButton"));
  folder->setObjectName(QStringLiteral("openFolderButton"));
  box.setTextInteractionFlags(Qt::TextSelectableByMouse);
  box.exec();
  if (box.clickedButton() == copy)
    QApplication::clipboard()->setText(file);
  else if (box.clickedButton() == folder)
    openFolder(QFileInfo(file).absolutePath());
}
