#pragma once
// What the placement dialog's tests share: PDF documents made by the test,
// a private runtime folder (the image folder lies inside it), an engine for
// the options dialog, the parent window, and mouse events on the page view.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRubberBand>
#include <QSignalSpy>
#include <QStringList>
#include <QVector>
#include <QWheelEvent>

#include <memory>
#include <string>
#include <vector>

#include "actions/GraphicalSignature.h"
#include "actions/GraphicalSignatureOptions.h"
#include "actions/QLabelExtended.h"
#include "engine/MrvGuiCtx.h"
#include "gui_support.h"
#include "libut/SystemRoot.h"
#include "mainwindow/ConfManager.h"
#include "suite_cli.h"
#include "suite_env.h"
#include "suite_pdf.h"

namespace placementtest {

const std::string kRendererFile = suiteSystemPath("/opt/morvelan_signer/data/pdftopng/pdftopng");
const char* const kRenderer = kRendererFile.c_str();

struct Page {
  int width;
  int height;
  int rotate;
};

// A PDF of the given pages, each a white page with a blue rectangle 20 pt
// inside its edges (so a render is not white where a signature may go).
inline QByteArray makePdf(const std::vector<Page>& pages)
{
  std::vector<QByteArray> objects;
  QByteArray kids;
  for (std::size_t i = 0; i < pages.size(); ++i)
    kids += QByteArray::number(static_cast<int>(3 + 2 * i)) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(int(pages.size())) + " >>");
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const Page& p = pages[i];
    const QByteArray content = "0 0 1 rg 20 20 " + QByteArray::number(p.width - 40) + ' ' +
                               QByteArray::number(p.height - 40) + " re f";
    QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(p.width) + ' ' +
                      QByteArray::number(p.height) + ']';
    if (p.rotate != 0)
      page += " /Rotate " + QByteArray::number(p.rotate);
    page += " /Contents " + QByteArray::number(static_cast<int>(4 + 2 * i)) + " 0 R >>";
    objects.push_back(page);
    objects.push_back("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
                      "\nendstream");
  }
  std::vector<std::string> texts;
  for (const QByteArray& o : objects)
    texts.push_back(o.toStdString());
  return QByteArray::fromStdString(suitetest::pdfFromObjects(texts));
}

// The three-page document: a portrait page, one turned by /Rotate 90, and a
// landscape one.
inline std::vector<Page> threePages() { return {{300, 400, 0}, {300, 400, 90}, {500, 300, 0}}; }

inline std::vector<Page> portraitPages(int count) { return std::vector<Page>(count, Page{300, 400, 0}); }

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A mouse event as the window system delivers it to the view.
inline void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
  QMouseEvent event(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &event);
  QApplication::processEvents();
}

// A wheel turn over the view at `at` (view coordinates): the view takes no
// wheel events, so it reaches the dialog as the window system passes it on.
inline void wheel(QWidget* view, QWidget* dialog, QPoint at, int angle)
{
  const QPoint pos = view->mapTo(dialog, at);
  QWheelEvent event(QPointF(pos), QPointF(dialog->mapToGlobal(pos)), QPoint(), QPoint(0, angle), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(dialog, &event);
  QApplication::processEvents();
}

class PlacementFixture : public guitest::GuiTest {
protected:
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("pdftoppm", "poppler-utils");
    // Installed for the run by the CTest fixture qtgui_pdftopng.
    ASSERT_EQ(0, ::access(kRenderer, X_OK)) << kRenderer << " missing: run through ctest (fixture qtgui_pdftopng)";
    ASSERT_EQ(QString::fromLatin1(kRenderer), GraphicalSignature::renderProgram());
    runtime = QString::fromStdString(scratch.file("runtime"));
    ASSERT_EQ(0, ::mkdir(scratch.file("runtime").c_str(), 0700));
    ASSERT_EQ(0, ::mkdir(scratch.file("tmp").c_str(), 0700));
    runtimeEnv.reset(new suitetest::EnvScope("XDG_RUNTIME_DIR", scratch.file("runtime").c_str()));
    tmpEnv.reset(new suitetest::EnvScope("TMPDIR", scratch.file("tmp").c_str()));
    imageFolder = runtime + QStringLiteral("/MORVELAN/images");
    engine.settings->GuiLang = QStringLiteral("xx");
    previous = mrvGuiCtx;
    mrvGuiCtx = &engine;
    parent.setWindowTitle(QStringLiteral("Podpisywanie"));
    parent.setGeometry(40, 30, 900, 700);
    parent.show();
    ASSERT_TRUE(guitest::spinUntil([this] { return parent.isVisible(); }));
  }
  void TearDown() override
  {
    if (dialog)
      delete dialog.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    GraphicalSignature::setRenderProgram(QString::fromLatin1(kRenderer));
    GraphicalSignature::setRenderTimeLimit(40000);
    mrvGuiCtx = previous;
    tmpEnv.reset();
    runtimeEnv.reset();
    guitest::GuiTest::TearDown();
  }

  QString pdf(const QString& name, const std::vector<Page>& pages)
  {
    const QString path = QString::fromStdString(scratch.file(name.toStdString()));
    EXPECT_TRUE(writeFile(path, makePdf(pages))) << path.toStdString();
    return path;
  }

  // Builds the dialog (which opens the first file) and shows it window-modal;
  // its end is seen through `finished`.
  void open(const QStringList& files)
  {
    dialog = new GraphicalSignature(files, placements, QStringLiteral("Jan Kowalski"), false, &parent);
    QObject::connect(dialog.data(), &QDialog::finished, [this](int r) { result = r; });
    dialog->open();
    ASSERT_TRUE(guitest::spinUntil([this] { return dialog && dialog->isVisible() && view()->isVisible(); }));
    settle();
  }

  // Runs the event loop until the view's size and picture stay the same for
  // a while (the layout and the fit after the first show have settled).
  void settle()
  {
    QElapsedTimer clock;
    clock.start();
    QSize size;
    QSize picture;
    for (int same = 0; same < 4 && clock.elapsed() < 5000;) {
      QElapsedTimer step;
      step.start();
      while (step.elapsed() < 30)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
      const bool unchanged = view()->size() == size && shown() == picture;
      same = unchanged ? same + 1 : 0;
      size = view()->size();
      picture = shown();
    }
  }

  QLabelExtended* view() const { return dialog->findChild<QLabelExtended*>(QStringLiteral("labelImage")); }
  QPushButton* button(const char* name) const { return dialog->findChild<QPushButton*>(QString::fromLatin1(name)); }
  QString counter() const { return dialog->findChild<QLabel*>(QStringLiteral("pageLabel"))->text(); }
  QRect band() const { return view()->rubberBand->geometry(); }
  bool bandVisible() const { return view()->rubberBand->isVisible(); }

  // The shown part of the page image and where the label draws it.
  QSize shown() const { return view()->pixmap(Qt::ReturnByValue).size(); }
  QPoint shownAt() const
  {
    const QSize s = shown();
    return QPoint((view()->width() - s.width()) / 2, (view()->height() - s.height()) / 2);
  }

  // Draws a band with the left button from `from` to `to` (view
  // coordinates), through a point between them.
  void draw(QPoint from, QPoint to)
  {
    QLabelExtended* v = view();
    mouse(v, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    mouse(v, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    mouse(v, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    mouse(v, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  }

  // A band drawn at the fit level as fractions of the page from its
  // lower-left corner, as the user sees it: the band relative to the
  // page image on the screen.
  struct Fractions {
    double x, y, width, height;
  };
  Fractions drawnFractions(QRect r) const
  {
    const QSize s = shown();
    const QPoint at = shownAt();
    Fractions f;
    f.x = double(r.x() - at.x()) / s.width();
    f.width = double(r.width()) / s.width();
    f.height = double(r.height()) / s.height();
    f.y = 1 - double(r.y() - at.y()) / s.height() - f.height;
    return f;
  }

  QStringList images() const
  {
    QStringList names = QDir(imageFolder).entryList(QDir::Files | QDir::System | QDir::Hidden);
    names.sort();
    return names;
  }

  // Presses OK on the last file and confirms the options dialog.
  void okAndConfirmOptions()
  {
    guitest::ModalAnswerer answer([](QWidget* w) {
      if (auto* options = qobject_cast<GraphicalSignatureOptions*>(w))
        QMetaObject::invokeMethod(options, "ok", Qt::QueuedConnection);
    });
    button("OkButton")->click();
    ASSERT_TRUE(guitest::spinUntil([this] { return result >= 0; }));
  }

  // Answers every message box with `choice` and records it.
  static guitest::ModalAnswerer::Handler clickOnBoxes(QMessageBox::StandardButton choice)
  {
    return [choice](QWidget* w) {
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        if (QAbstractButton* b = box->button(choice))
          b->click();
        else
          box->accept();
      }
    };
  }

  suitetest::ScratchDir scratch;
  QString runtime;
  QString imageFolder;
  std::unique_ptr<suitetest::EnvScope> runtimeEnv;
  std::unique_ptr<suitetest::EnvScope> tmpEnv;
  MrvGuiCtx engine;
  MrvGuiCtx* previous = nullptr;
  QWidget parent;
  QPointer<GraphicalSignature> dialog;
  QVector<PdfSigAppCtx> placements;
  int result = -1;
};

}  // namespace placementtest
