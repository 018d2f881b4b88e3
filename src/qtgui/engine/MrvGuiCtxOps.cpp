// The further operations on a task: protect, time-stamp, the LONG and
// archive forms, extraction, and the report lines of a verification.
#include "engine/MrvGuiCtx.h"

int MrvGuiCtx::createPkcs7SignatureAndEncrypt(QSharedPointer<MVTaskParam>, const char*, long, MVResultEvent*)
{
  return 141;
}
int MrvGuiCtx::timestamp(QSharedPointer<MVTaskParam>) { return 141; }
int MrvGuiCtx::addLong(QSharedPointer<MVTaskParam>, MVResultEvent*) { return 141; }
int MrvGuiCtx::addLongInt(const QStringList&, const QString&, const QString&, SignatureFileFormat, SgnTypeGui)
{
  return 141;
}
int MrvGuiCtx::addArchive(QSharedPointer<MVTaskParam>, MVResultEvent*) { return 141; }
int MrvGuiCtx::addArchiveInt(const QStringList&, const QString&, const QString&, SignatureFileFormat, SgnTypeGui)
{
  return 141;
}
int MrvGuiCtx::extractDocument(QSharedPointer<MVTaskParam>) { return 141; }
void MrvGuiCtx::addFullSignTypeReport(QSharedPointer<MVTaskParam>) {}
void MrvGuiCtx::addFileHashToReport(QSharedPointer<MVTaskParam>) {}
std::string getHashFromFile(std::string) { return std::string(); }
