// File operations around a task: checks before the operation, the move of the
// working file into place after it, and the engine's small file utilities.
#include "engine/MrvGuiCtx.h"

int MrvGuiCtx::fileOperationsBegin(QSharedPointer<MVTaskParam>) { return 0; }
int MrvGuiCtx::fileOperationsEnd(QSharedPointer<MVTaskParam>) { return 0; }
void MrvGuiCtx::removeWorkingFiles(QSharedPointer<MVTaskParam>) {}
bool MrvGuiCtx::copyFileWithQuestion(QString&, QString&) { return false; }
std::list<std::pair<QString, QString>> MrvGuiCtx::copyFileListWithQuestion(const QStringList&) { return {}; }
void MrvGuiCtx::removeFiles(const QString&, const QString&) {}
bool MrvGuiCtx::removeDir(const QString&) { return false; }
std::vector<std::string> splitString(const std::string&, const std::string&) { return {}; }
