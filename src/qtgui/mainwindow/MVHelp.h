#pragma once
// The user guide: a PDF in the GUI language in the folder "doc" beside the
// program's folder, opened with the desktop's viewer.
#include <QObject>
#include <QString>

#include "mainwindow/MlLang.h"

class MVHelp : public QObject {
  Q_OBJECT

public:
  // The first existing file among the ';'-separated candidates (empty parts
  // skipped; relative ones taken next to the program); with no candidates,
  // the default guide of `lang`. Empty when none exists. With Shift and Ctrl
  // held, the places searched are shown first.
  static QString findHelpFile(const QString& paths, ml::Lang lang);
  // Finds the guide and opens it; a box says when there is none or the
  // desktop cannot open it. True only when no guide was found.
  static bool showHelp(const QString& paths, ml::Lang lang);
  static bool showHelp(ml::Lang lang);
  // The default place of the guide of `lang`, relative to the program's folder.
  static QString defaultHelpPath(ml::Lang lang);
};
