#include "actions/MorvelanActionThreads.h"

#include <stdexcept>

#include "engine/MrvGuiCtx.h"

namespace {
MrvGuiCtx& engine()
{
  if (mrvGuiCtx == nullptr)
    throw std::runtime_error("no operation engine");
  return *mrvGuiCtx;
}
}  // namespace

int ActionThreadAddSignature::task(QSharedPointer<MVTaskParam> t, MVResultEvent* event)
{
  return engine().addSignature(t, event);
}

int ActionThreadTimestamp::task(QSharedPointer<MVTaskParam> t, MVResultEvent*) { return engine().timestamp(t); }

int ActionThreadContrSignature::task(QSharedPointer<MVTaskParam> t, MVResultEvent* event)
{
  return engine().countersign(t, event);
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
  return engine().createPkcs7SignatureAndEncrypt(t, addrList, addrListLength, event);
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

MorvelanAbstractActionQThread* MorvelanProtectThreadFactory::createQThread(QWidget* receiver)
{
  auto* worker = new ActionThreadProtect(receiver);
  worker->setAddrList(addrList, addrListLength);
  return worker;
}
