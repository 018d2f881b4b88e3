// Where the desktop programs find what is installed with them (the page
// renderer, the default logos, the companion programs): under the install
// prefix compiled in, else in the tree around the running program, laid out
// as installed (`<program folder>/../data/...`), so that a build tree or a
// copy of the installed tree in another folder works as well.
#ifndef QTGUI_MAINWINDOW_INSTALLPATHS_H
#define QTGUI_MAINWINDOW_INSTALLPATHS_H

#include <QString>

namespace installpaths {

// The install prefix of the build (CMake's CMAKE_INSTALL_PREFIX; a test tree
// has it under its SUITE_SYSTEM_ROOT), without a closing '/'.
QString prefix();

// The folder above the running program's folder ("" before the application
// object exists).
QString programTree();

// The path of `relative` ("data/pdftopng/pdftopng") under the prefix when it
// exists there, else under the program's tree when it exists there, else
// under the prefix (the path an error names).
QString find(const QString& relative);

// The same choice between the folders `prefix` and `tree` given.
QString findIn(const QString& relative, const QString& prefix, const QString& tree);

// The installation's lib/ for a program in `programFolder` (its bin/):
// under the prefix when it exists there, else in the tree above the
// program's folder when it exists there, else "".
QString libraryFolder(const QString& programFolder);

// The installation's file `base` of etc/ (a settings store, a template):
// under the prefix when it exists there, else in the program's tree, else in
// the system's folder `system` (with its closing '/'), else the prefix's path
// (the one an error names and an administrator writes).
QString findConfig(const QString& base, const QString& system);

// The same choice between the folders given.
QString findConfigIn(const QString& base, const QString& prefix, const QString& tree, const QString& system);

}  // namespace installpaths

#endif
