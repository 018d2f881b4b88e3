#pragma once
// What the GUI tests share: the display need, a home of their own, and the
// answering of modal dialogs from a timer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cstring>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "suite_cli.h"
#include "suite_env.h"
#include "suite_need.h"

// Texts in test failures as text, not as arrays of characters.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace guitest {

// Qt warnings fail the running test: a warning from our code is a fault.
// One message handler for the whole test program (installed by its main
// before the application object exists); every message is still printed.
// Warnings and worse fail the test they come in, from whichever thread;
// outside a test they fail the program, and so do the style sheet faults Qt
// reports as debug messages. Only the Qt-internal warnings below pass, each
// for its reason.
struct QtWarningGate {
  // Messages of Qt's own that no code of ours causes or can avoid.
  static bool qtInternal(const QMessageLogContext& context, const QString& text)
  {
    // Xvfb runs without a window manager: when Qt gives the input focus to a
    // window the server has not mapped yet (a dialog shown and activated at
    // once), the server answers SetInputFocus (request 42) with BadMatch (8),
    // and Qt's xcb plugin logs that error. Nothing is lost: the focus follows
    // once the window is mapped.
    const bool xcb = context.category != nullptr && std::strcmp(context.category, "qt.qpa.xcb") == 0;
    if (xcb && text.startsWith(QLatin1String("QXcbConnection: XCB error: 8 (BadMatch)")) &&
        text.contains(QLatin1String("major code: 42 (SetInputFocus)")))
      return true;
    // Under a window manager, where a window's frame extents are not (or no
    // longer) set, Qt reads its frame from the window tree: the manager may
    // destroy the frame window (the window unmapped) between those requests,
    // and the server answers TranslateCoords (40) or GetGeometry (14) on it
    // with BadWindow (3). The frame is read again at the next change.
    if (xcb && text.startsWith(QLatin1String("QXcbConnection: XCB error: 3 (BadWindow)")) &&
        (text.contains(QLatin1String("major code: 40 (TranslateCoords)")) ||
         text.contains(QLatin1String("major code: 14 (GetGeometry)"))))
      return true;
    // The plug-in's own check of its record of a window's mapping, which a
    // window manager's map and unmap events can outrun (no request of ours
    // is refused).
    return xcb && text.contains(QLatin1String("setNetWmStateOnUnmappedWindow() called on mapped window"));
  }

  // Faults of ours that Qt reports below warning level: its style sheet
  // parser names an unknown property or a sheet it cannot parse as debug
  // messages.
  static bool ourFaultAsDebug(QtMsgType type, const QString& text)
  {
    return type == QtDebugMsg &&
           (text.startsWith(QLatin1String("Unknown property ")) || text.startsWith(QLatin1String("Could not parse ")));
  }

  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
  {
    if (previous() != nullptr)
      previous()(type, context, text);
    const bool warning =
        type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg || ourFaultAsDebug(type, text);
    if (!warning || qtInternal(context, text))
      return;
    if (expected().load() > 0 && text.contains(expectedText())) {
      expected().fetch_sub(1);
      return;
    }
    ADD_FAILURE() << "Qt warning" << (context.category != nullptr ? std::string(" [") + context.category + "]" : "")
                  << ": " << text.toStdString()
                  << (context.file != nullptr ? std::string(" (") + context.file + ":" + std::to_string(context.line) + ")"
                                              : std::string());
  }

  static void install() { previous() = qInstallMessageHandler(&QtWarningGate::handle); }

  static QtMessageHandler& previous()
  {
    static QtMessageHandler h = nullptr;
    return h;
  }
  static std::atomic<int>& expected()
  {
    static std::atomic<int> n{0};
    return n;
  }
  static QString& expectedText()
  {
    static QString t;
    return t;
  }
};

// A warning that a test brings about on purpose (a case of bad input that Qt
// itself reports): while this lives, the next `count` warnings that contain
// `text` pass; fewer than `count` fails the test.
class ExpectQtWarning {
public:
  explicit ExpectQtWarning(const QString& text, int count = 1)
  {
    QtWarningGate::expectedText() = text;
    QtWarningGate::expected().store(count);
  }
  ~ExpectQtWarning()
  {
    const int left = QtWarningGate::expected().exchange(0);
    EXPECT_EQ(0, left) << "expected Qt warning not seen: " << QtWarningGate::expectedText().toStdString();
    QtWarningGate::expectedText().clear();
  }
};

// A test with real X11 windows: Xvfb (through the test wrapper) must have
// given the program a display, and the test gets its own home directory.
class GuiTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    SUITE_NEED_PROGRAM("Xvfb", "xvfb");
    ASSERT_NE(nullptr, qApp) << "no QApplication: the program runs without an X display";
    ASSERT_EQ(QStringLiteral("xcb"), QGuiApplication::platformName());
    home_.reset(new suitetest::EnvScope("HOME", home.path().c_str()));
  }
  void TearDown() override { home_.reset(); }

  suitetest::ScratchDir home;

private:
  std::unique_ptr<suitetest::EnvScope> home_;
};

// Types `path` into a file dialog's name line, as the user does. selectFile
// leaves that line alone while it has the focus, which it gets once the
// dialog's window is active: an answer given after that would accept the
// old text and leave the dialog open.
inline void typeFileName(QFileDialog* dialog, const QString& path)
{
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(nullptr, name) << "the file dialog has no name line";
  name->setText(path);
}

// What a modal message box showed.
struct SeenBox {
  QString title;
  QString text;
};

// Answers modal dialogs while it lives: every few milliseconds a timer looks
// at QApplication::activeModalWidget() and hands each new one to the handler,
// which must close it. Message boxes are recorded and, by default, accepted.
class ModalAnswerer {
public:
  using Handler = std::function<void(QWidget*)>;
  explicit ModalAnswerer(Handler handler = Handler()) : handler_(std::move(handler))
  {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    timer_.start();
  }
  std::vector<SeenBox> boxes;
  int dialogs = 0;

private:
  void tick()
  {
    QWidget* w = QApplication::activeModalWidget();
    if (w != nullptr && w == last_.data() && since_.elapsed() > 10000) {
      // A dialog the handler left open would block the test for good.
      ADD_FAILURE() << "modal dialog left open: " << w->metaObject()->className();
      if (auto* d = qobject_cast<QDialog*>(w))
        d->reject();
      else
        w->close();
      return;
    }
    if (w == nullptr || w == last_.data() || !w->isVisible())
      return;
    last_ = w;
    since_.start();
    ++dialogs;
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      boxes.push_back({box->windowTitle(), box->text()});
      if (!handler_) {
        box->accept();
        return;
      }
    }
    if (handler_)
      handler_(w);
  }
  Handler handler_;
  QTimer timer_;
  QPointer<QWidget> last_;
  QElapsedTimer since_;
};

// Error output captured around a step, without the lines of Qt's X11
// plug-in about the test's X server (a focus request the server refuses for
// a window it has not mapped yet): what is left is what our code or the
// programs it starts printed.
inline std::string ownErrorOutput(const std::string& captured)
{
  std::string out;
  std::size_t at = 0;
  while (at < captured.size()) {
    std::size_t end = captured.find('\n', at);
    end = end == std::string::npos ? captured.size() : end + 1;
    const std::string line = captured.substr(at, end - at);
    if (line.rfind("qt.qpa.xcb: ", 0) != 0)
      out += line;
    at = end;
  }
  return out;
}

// Runs the GUI thread's event loop until `done` holds or `ms` pass.
inline bool spinUntil(const std::function<bool()>& done, int ms = 20000)
{
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms)
      return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// The names of this process's threads (/proc/self/task/*/comm, at most 15
// characters: Qt names a QThread after its class, a pool's thread "Thread
// (pooled)").
inline std::vector<std::string> threadNames()
{
  std::vector<std::string> out;
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(tasks.filePath(t) + QStringLiteral("/comm"));
    if (comm.open(QIODevice::ReadOnly))
      out.push_back(comm.readAll().trimmed().toStdString());
  }
  return out;
}

// The threads of the card work: the refresh workers' and the pools' (Qt's
// and the system libraries' own threads, started as they are needed, are
// not counted).
inline int cardThreadCount()
{
  int n = 0;
  for (const std::string& name : threadNames())
    n += name.rfind("RefreshPkcs11", 0) == 0 || name == "Thread (pooled)" ? 1 : 0;
  return n;
}

// Expects the card work's threads to be back to at most `before`: a thread
// that was waited for leaves the task list a moment after its wait returned.
inline void expectCardThreadsEnded(int before, const char* what)
{
  const bool ended = spinUntil([before] { return cardThreadCount() <= before; }, 5000);
  std::string names;
  for (const std::string& name : threadNames())
    names += " [" + name + "]";
  EXPECT_TRUE(ended) << what << ": " << cardThreadCount() << " card threads, " << before << " before; threads:" << names;
}

// The pictures of an end-to-end test: one PNG per step, saved as
// gui-artifacts/<Suite.Test>/NN-step.png beside the test program (the build
// tree), numbered in the order they are taken. A picture that is all one
// colour shows nothing of the window and fails the test.
class StepShots {
public:
  StepShots()
  {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QString name = info ? QString::fromUtf8(info->test_suite_name()) + '.' + QString::fromUtf8(info->name())
                        : QStringLiteral("unnamed");
    name.replace('/', '_');
    dir_ = QCoreApplication::applicationDirPath() + QStringLiteral("/gui-artifacts/") + name;
    QDir(dir_).removeRecursively();
    QDir().mkpath(dir_);
  }

  // Shoots `w` (null: the whole screen) after the pending paint events ran;
  // returns the file's path.
  QString shoot(QWidget* w, const QString& step)
  {
    for (int i = 0; i < 5; ++i)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    QImage image;
    if (w != nullptr) {
      image = w->grab().toImage();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
      // The screen shows a window only once its backing store was flushed,
      // which a loaded machine may do a little later: wait up to 3 s for it.
      QElapsedTimer t;
      t.start();
      image = screen->grabWindow(0).toImage();
      while (!image.isNull() && oneColour(image) && t.elapsed() < 3000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        image = screen->grabWindow(0).toImage();
      }
    }
    const QString path =
        QStringLiteral("%1/%2-%3.png").arg(dir_).arg(++count_, 2, 10, QLatin1Char('0')).arg(step);
    EXPECT_FALSE(image.isNull()) << "no picture of step " << step.toStdString();
    if (image.isNull())
      return path;
    EXPECT_FALSE(oneColour(image)) << "the picture of step " << step.toStdString() << " is all one colour";
    EXPECT_TRUE(image.save(path, "PNG")) << path.toStdString();
    return path;
  }

  const QString& dir() const { return dir_; }

  static bool oneColour(const QImage& image)
  {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const QRgb first = rgb.pixel(0, 0);
    for (int y = 0; y < rgb.height(); ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
      for (int x = 0; x < rgb.width(); ++x)
        if (line[x] != first)
          return false;
    }
    return true;
  }

private:
  QString dir_;
  int count_ = 0;
};

}  // namespace guitest
