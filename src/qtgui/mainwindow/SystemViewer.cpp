#include "mainwindow/SystemViewer.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QPushButton>

#include "mainwindow/MorvelanMessageBox.h"

namespace {

// Holds the openers still running. At the application's end each one gets a
// moment to end and is then ended, silently: none is destroyed running.
class Openers : public QObject {
public:
  using QObject::QObject;
  ~Openers() override
  {
    for (QProcess* p : findChildren<QProcess*>()) {
      p->disconnect();
      if (p->state() != QProcess::NotRunning && !p->waitForFinished(500)) {
        p->kill();
        p->waitForFinished(1000);
      }
    }
  }
};

QObject* openers()
{
  static QPointer<Openers> held;
  if (held.isNull())
    held = new Openers(QCoreApplication::instance());
  return held.data();
}

// How long a click waits for the opener to start (a fork and an exec).
constexpr int kOpenerStartMs = 5000;

}  // namespace

void SystemViewer::open(const QString& path)
{
  open(path, [path] { tellNotOpened(path); });
}

void SystemViewer::open(const QString& path, std::function<void()> failed)
{
  // The desktop's own service hands the file to xdg-open and reports only
  // that it started it: run here, its end says whether a program took it.
  auto* opener = new QProcess(openers());
  opener->setProgram(QStringLiteral("xdg-open"));
  // Absolute, so that the opener never takes the path for an option or a URL.
  opener->setArguments({QDir::isAbsolutePath(path) ? path : QFileInfo(path).absoluteFilePath()});
  opener->setStandardInputFile(QProcess::nullDevice());
  opener->setStandardOutputFile(QProcess::nullDevice());
  // Its complaints are for a terminal the user does not see: the box says it.
  opener->setStandardErrorFile(QProcess::nullDevice());
  QObject::connect(opener, &QProcess::errorOccurred, opener, [opener, failed](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart)
      return;
    opener->deleteLater();
    failed();
  });
  QObject::connect(opener, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), opener,
                   [opener, failed](int code, QProcess::ExitStatus status) {
                     opener->deleteLater();
                     if (status != QProcess::NormalExit || code != 0)
                       failed();
                   });
  opener->start();
  // A program that cannot start is told while the click is answered, as the
  // desktop's service answered before: otherwise the event loop reports the
  // failed start later, after the window may have gone on.
  (void)opener->waitForStarted(kOpenerStartMs);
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
