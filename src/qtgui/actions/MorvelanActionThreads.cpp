#include "actions/MorvelanActionThreads.h"

#include <QDateTime>
#include <QIcon>
#include <QObject>
#include <QTreeWidgetItem>

#include <stdexcept>

#include "libut/Logger.h"
#include "cards/Pkcs11Utils.h"
#include "actions/MVResultEvent.h"
#include "engine/MrvGuiCtx.h"
#include "engine/ResultTree.h"
#include "src/api/core/mrvlog_int.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/pinapi_int.h"

namespace {
MrvGuiCtx& engine()
{
  if (mrvGuiCtx == nullptr)
    throw std::runtime_error("no operation engine");
  return *mrvGuiCtx;
}
}  // namespace

int ActionThreadSignature::task(QSharedPointer<MVTaskParam> t, MVResultEvent* event)
{
  MrvGuiCtx& e = engine();
  int code = 0;
  switch (t->opType) {
    case MRV_OP_ADD_SIGNATURE:
      code = e.addSignature(t, event);
      break;
    case MRV_OP_SEAL:
      code = e.seal(t, event);
      break;
    default:
      code = e.sign(t, event);
      break;
  }
  bool remote = false;
  if (mrvSignTokenIsTolvo(e.ctx, &remote) != 0 || !remote || e.profileType != MRVPROFILE_TYPE_PKCS11 ||
      t->opType == MRV_OP_SEAL)
    return code;
  QString validTo;
  if (Pkcs11Utils::Instance().getTokenValidityTime(validTo, QStringLiteral("tolvo")) != 0)
    Logger::get().info("ActionThreadSignature::task could not get token validity time");
  const QString limit = QDateTime::currentDateTimeUtc().addSecs(10).toString(QStringLiteral("yyyyMMddHHmmss"));
  if (validTo.isEmpty() || validTo < limit) {
    e.clearPinInt();
    (void)mrvLogoutDevice(e.ctx);
    (void)mrvCleanPIN(e.ctx, 1);
  }
  return code;
}

int ActionThreadAddSignature::task(QSharedPointer<MVTaskParam> t, MVResultEvent* event)
{
  return engine().addSignature(t, event);
}

int ActionThreadTimestamp::task(QSharedPointer<MVTaskParam> t, MVResultEvent*) { return engine().timestamp(t); }

int ActionThreadContrSignature::task(QSharedPointer<MVTaskParam> t, MVResultEvent* event)
{
  const int code = engine().countersign(t, event);
  // The verified signatures the counter-signature was made over are of no
  // further use; the task record lives on in the result views.
  if (t->msgInfo != nullptr) {
    (void)mrvDeleteObject(t->msgInfo);
    t->msgInfo = nullptr;
  }
  return code;
}

int ActionThreadConvertToLong::task(QSharedPointer<MVTaskParam> t, MVResultEvent* event)
{
  return engine().addLong(t, event);
}

int ActionThreadAddArchiveForm::task(QSharedPointer<MVTaskParam> t, MVResultEvent* event)
{
  return engine().addArchive(t, event);
}

int ActionThreadProtect::task(QSharedPointer<MVTaskParam> t, MVResultEvent* event)
{
  return engine().createPkcs7SignatureAndEncrypt(t, getAddrList(), getAddrListLength(), event);
}

int ActionThreadVerify::task(QSharedPointer<MVTaskParam> t, MVResultEvent* event)
{
  MrvGuiCtx& e = engine();
  const int code = e.verifySignature(t, event);
  if (code > 10 && event != nullptr && event->treeItem != nullptr) {
    auto* error = new QTreeWidgetItem(0);
    // A file the engine could not read or parse is named with its own fault
    // (empty, damaged), which the code alone does not tell.
    const QString cause = MrvGuiCtx::unreadableFileCause(t->input, t->protectionType == SIG_PDF);
    error->setText(0, QObject::tr("Błąd weryfikacji podpisu: ") +
                          e.verifyFailureText(t->input, static_cast<MrvError>(code), cause));
    // The reports of the file name the same cause, read while it is the
    // file's own.
    event->treeItem->setData(0, resulttree::FailureCauseRole,
                             e.verifyFailureCause(static_cast<MrvError>(code), cause));
    event->treeItem->setIcon(0, QIcon(QStringLiteral(":/images/images/doc_red.png")));
    event->treeItem->addChild(error);
  }
  return code;
}

MorvelanAbstractActionQThread* MorvelanSignatureThreadFactory::createQThread(QWidget* receiver)
{
  return new ActionThreadSignature(receiver);
}

MorvelanAbstractActionQThread* MorvelanAddSignatureThreadFactory::createQThread(QWidget* receiver)
{
  return new ActionThreadAddSignature(receiver);
}

MorvelanAbstractActionQThread* MorvelanTimestampThreadFactory::createQThread(QWidget* receiver)
{
  return new ActionThreadTimestamp(receiver);
}

MorvelanAbstractActionQThread* MorvelanContrSignatureThreadFactory::createQThread(QWidget* receiver)
{
  return new ActionThreadContrSignature(receiver);
}

MorvelanAbstractActionQThread* MorvelanConvertToLongThreadFactory::createQThread(QWidget* receiver)
{
  return new ActionThreadConvertToLong(receiver);
}

MorvelanAbstractActionQThread* ActionThreadAddArchiveFormFactory::createQThread(QWidget* receiver)
{
  return new ActionThreadAddArchiveForm(receiver);
}

void MorvelanProtectThreadFactory::setAddrList(const char* list, long length)
{
  if (list == nullptr || length <= 0) {
    addrList.reset();
    return;
  }
  addrList = std::make_shared<const std::vector<char>>(list, list + length);
}

MorvelanAbstractActionQThread* MorvelanProtectThreadFactory::createQThread(QWidget* receiver)
{
  auto* worker = new ActionThreadProtect(receiver);
  worker->setAddrList(addrList);
  return worker;
}

MorvelanAbstractActionQThread* MorvelanVerifyThreadFactory::createQThread(QWidget* receiver)
{
  return new ActionThreadVerify(receiver);
}
