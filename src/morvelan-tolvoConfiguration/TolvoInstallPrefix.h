#pragma once
// The folder the suite is installed in (bin/, KARVEN/, etc/): the build's
// install prefix unless the caller moves it, as a tree laid out as installed
// elsewhere does.
#include <QString>
#include <QStringList>

QString tolvoInstallPrefix();
void setTolvoInstallPrefix(const QString& prefix);
// Where a companion program of the suite (`name`, "morvelan_rezede") is
// looked for, in order: beside the running program (`programFolder`), then
// in bin/ under `prefix`.
QStringList tolvoCompanionPaths(const QString& name, const QString& programFolder, const QString& prefix);
// The first of those paths that is an executable file; "" when none is.
QString findTolvoCompanion(const QStringList& paths);
// The system template of the module's per-user configuration.
QString tolvoModuleConfTemplate();
