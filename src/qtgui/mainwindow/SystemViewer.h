// Opens a file the programs wrote or ship (a report, the user guide) in the
// program the desktop gives for its type, and says so when there is none.
#ifndef QTGUI_MAINWINDOW_SYSTEMVIEWER_H
#define QTGUI_MAINWINDOW_SYSTEMVIEWER_H

#include <QCoreApplication>
#include <QString>

#include <functional>

class SystemViewer {
  Q_DECLARE_TR_FUNCTIONS(SystemViewer)

public:
  // Starts `xdg-open` on `path` on the openers' own thread, without waiting
  // for it. When it cannot be started, or ends with a failure (no program for
  // the type), a box names the file and offers to copy its path or to open
  // its folder. The opener lives as long as the application, whatever window
  // asked for it.
  static void open(const QString& path);
  // The same, calling `failed` on the GUI thread instead of showing the box.
  static void open(const QString& path, std::function<void()> failed);
  // Opens a folder in the desktop's file manager; a box says when none took it.
  static void openFolder(const QString& folder);
  // The box of a file that could not be opened (shown on the GUI thread).
  static void tellNotOpened(const QString& path);
};

#endif
