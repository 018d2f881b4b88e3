#pragma once
// What the diagnostics window's tests share: an answerer for the dialogs the
// window opens over itself (the window is application-modal, so it is the
// active modal widget while nothing else is open), and waiting for refresh
// results.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <vector>

#include "cards/CardDiagnosticMainWindow.h"
#include "cardservice/PleaseWaitDialog.h"
#include "gui_support.h"

namespace diagtest {

// Answers every dialog but the window and its wait dialog: message boxes are
// recorded and accepted (a question gets `overwrite`), a file dialog gets
// `saveAs` (empty: cancelled).
class Answerer {
public:
  Answerer()
  {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    timer_.start();
  }
  std::vector<guitest::SeenBox> boxes;
  QString saveAs;
  bool overwrite = true;
  int fileDialogs = 0;

  QStringList texts() const
  {
    QStringList out;
    for (const guitest::SeenBox& b : boxes)
      out << b.text;
    return out;
  }

private:
  void tick()
  {
    QWidget* w = QApplication::activeModalWidget();
    if (w != nullptr && w == last_.data() && w->isVisible() && since_.elapsed() > 10000) {
      // A dialog its answer left open would block the test for good.
      ADD_FAILURE() << "dialog left open: " << w->metaObject()->className();
      w->close();
      return;
    }
    if (w == nullptr || w == last_.data() || !w->isVisible() || qobject_cast<CardDiagnosticMainWindow*>(w) != nullptr ||
        qobject_cast<PleaseWaitDialog*>(w) != nullptr)
      return;
    last_ = w;
    since_.start();
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      boxes.push_back({box->windowTitle(), box->text()});
      if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
        (overwrite ? yes : box->button(QMessageBox::No))->click();
        return;
      }
      box->accept();
      return;
    }
    if (auto* files = qobject_cast<QFileDialog*>(w)) {
      ++fileDialogs;
      if (saveAs.isEmpty()) {
        files->reject();
        return;
      }
      guitest::typeFileName(files, saveAs);
      static_cast<QDialog*>(files)->accept();  // the dialog's own accept, as its button
      return;
    }
    ADD_FAILURE() << "unexpected dialog " << w->metaObject()->className();
    w->close();
  }
  QTimer timer_;
  QPointer<QWidget> last_;
  QElapsedTimer since_;
};

// The window's refresh results as they are applied (or dropped): its
// hideWait signal ends each.
class Results {
public:
  explicit Results(CardDiagnosticMainWindow* window) : spy_(window, &CardDiagnosticMainWindow::hideWait) {}
  // Waits for `n` more results than seen so far and for the wait dialog to go.
  bool waitFor(int n = 1, int ms = 60000)
  {
    const int want = seen_ + n;
    const bool ok = guitest::spinUntil([&] { return spy_.count() >= want && !waitDialogShown(); }, ms);
    seen_ = spy_.count();
    return ok;
  }
  int count() const { return spy_.count(); }

  static bool waitDialogShown()
  {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<PleaseWaitDialog*>(w) != nullptr && w->isVisible())
        return true;
    return false;
  }

private:
  QSignalSpy spy_;
  int seen_ = 0;
};

template <typename T>
T* child(QWidget* window, const char* name)
{
  T* w = window->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(nullptr, w) << name;
  return w;
}

inline QString currentPage(QWidget* window)
{
  auto* panel = child<QStackedWidget>(window, "stackedWidget_2");
  return panel != nullptr && panel->currentWidget() != nullptr ? panel->currentWidget()->objectName() : QString();
}

// Selects the row as the user does, which makes the tree announce it.
inline void select(QTreeView* tree, const QModelIndex& index)
{
  tree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  QApplication::processEvents();
}

}  // namespace diagtest
