#pragma once
// One input file through one operation of the signing application, the
// record of a rejected input, and the operation codes. A task is made on the
// heap and always held by QSharedPointer: the dialog, the engine, the worker
// and the result views share it.
#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <utility>

#include <cstdint>

#include "actions/MVTaskResult.h"
#include "settings/SignatureFileExtProfile.h"
#include "src/api/messages/formatdetect.h"
#include "src/pdf/pdfappearance.h"

class MsgInfo;

// The operation of a run, also recorded in each task.
enum MrvOpType : std::int32_t {
  MRV_OP_SIGN = 0,
  MRV_OP_PROTECT = 1,
  MRV_OP_VERIFY = 2,
  MRV_OP_DECRYPT_VERIFY = 3,
  MRV_OP_MAIN_WINDOW = 4,
  MRV_OP_ADD_SIGNATURE = 5,
  MRV_OP_TIMESTAMP = 6,
  MRV_OP_COUNTERSIGN = 7,
  MRV_OP_ADD_LONG = 8,
  MRV_OP_ADD_ARCHIVE = 9,
  MRV_OP_SIGNATURE_INFO = 10,
  MRV_OP_DOCUMENT_VIEW = 11,
  MRV_OP_SEAL = 12,
};

class MVTaskParam {
public:
  explicit MVTaskParam(MrvOpType op = MRV_OP_SIGN) : opType(op) {}
  // Releases msgInfo through the C interface when it is set.
  ~MVTaskParam();
  MVTaskParam(const MVTaskParam&) = delete;
  MVTaskParam& operator=(const MVTaskParam&) = delete;

  MrvOpType opType;
  std::int32_t detached = 0;      // the signed documents lie in separate files
  std::int32_t replaceTarget = 0; // the result may take the place of an existing file
  std::int32_t viaTemporary = 0;  // the operation writes `temporary`, moved onto `output` afterwards
  std::int32_t outputExists = 0;  // `output` existed when the task was built
  std::int32_t fileOrder = -1;    // the file's place in the user's list of files, -1 none
  QString chosenInput;            // the user's path when the task works on a copy of it
  QString rejection;              // why the file was refused before any work, for its result line
  QString failureText;            // the failure's own text naming what it concerns, for its result line
  QString input;
  QString output;
  QString temporary;
  // The path the task's working file is named after ("doc.pdf" gives
  // "doc.pdf.Xy12Ab.rpr", a file made for the task alone when it begins);
  // until then `temporary` names no file.
  QString workingBase;
  // The working files this task made itself (its `temporary` and the files
  // an extension writes beside it): only these are removed after a failure
  // or a cancel, never a file found under a working file's name.
  QStringList ownFiles;
  // What the file the result replaces was when the task began: whether it
  // was there, its size, modification time (ns) and SHA-256. The result
  // takes its place only while it is still that file.
  bool targetSeen = false;
  bool targetPresent = false;
  std::int64_t targetSize = -1;
  std::int64_t targetMtimeNs = 0;
  QByteArray targetHash;
  QStringList containerDocuments; // document names inside an ASiC container
  // Local paths of the detached documents in the order of the references; an
  // entry whose status is -16 was not found, and for a name that leads out of
  // the signature's folder it is that name as the file gave it, never a path.
  QStringList detachedFiles;
  QList<int> detachedFileStatus;  // 0 found, -16 not found
  SignatureFileFormat protectionType = SIG_UNKNOWN;
  SgnFormatGui signatureFormat = SGN_FORMAT_NONE;
  SgnTypeGui signatureType = SGN_TYPE_NONE;
  std::int64_t signatureForm = 4;
  bool appearanceSet = false;
  PdfSigAppCtx appearance;
  bool overwrite = false;
  bool skip = false;
  bool sameDocumentReference = false;
  MsgInfo* msgInfo = nullptr;     // owned
  std::int32_t lowestStatus = 1;
  bool statusProvenByRevocation = false;
  QSharedPointer<QStringList> xmlAttachments;
  QString xmlSignaturePlacement;  // empty: "xpointer(/*)"
  bool useExtensionMapping = true;
  std::int32_t cmsExtension = 0;  // 0 ".sig", else ".p7m"
  // The task's results: entry 0 the overall result the worker puts in front
  // when the task ends, then the partial results of the operation in order.
  QList<MVTaskResult> taskResults;
};

// A rejected input and why: a code of the C interface or a negative code of
// the engine.
struct MVBadFileParam {
  MVBadFileParam() = default;
  MVBadFileParam(QString file, std::int32_t rc, QString why = QString())
      : path(std::move(file)), code(rc), cause(std::move(why)) {}
  QString path;
  std::int32_t code = 0;
  QString cause;  // what is wrong with the file itself; empty when the code says it
};

// The name a file gives for a document (a detached reference's URI, a
// document inside a container), resolved in `dir`: true, with `path` the
// document's path, only when the name is relative and stays inside `dir`
// (its sub-folders included) whatever its "." and ".." steps, names no URI
// scheme and holds no NUL; false otherwise, `path` then empty. Purely
// lexical: the file system is not asked.
bool resolveReferenceName(const QString& dir, const QString& name, QString& path);

// A task in a QVariant: the result tree items hold theirs under Qt::UserRole + 1.
Q_DECLARE_METATYPE(QSharedPointer<MVTaskParam>)
