#pragma once
// The folder the suite is installed in (bin/, KARVEN/, etc/): the build's
// install prefix unless the caller moves it, as a tree laid out as installed
// elsewhere does.
#include <QString>

QString tolvoInstallPrefix();
void setTolvoInstallPrefix(const QString& prefix);
// The system template of the module's per-user configuration.
QString tolvoModuleConfTemplate();
