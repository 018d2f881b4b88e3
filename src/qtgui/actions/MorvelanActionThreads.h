#pragma once
// The workers of the operations and their factories. Each worker differs
// from the base only in the engine operation its task() calls; each factory
// creates its worker for the widget that receives the worker's events.
#include <memory>
#include <vector>

#include "actions/MorvelanAbstractActionQThread.h"

// Signs or seals a file (signing dialog): operation 5 adds a signature,
// 12 seals, any other signs. After a signature on a remote-signing token
// whose validity ends within 10 seconds (or cannot be read), the cached PINs
// are forgotten and the device logged out, so that the next task asks again.
class ActionThreadSignature : public MorvelanAbstractActionQThread {
public:
  explicit ActionThreadSignature(QWidget* receiver) : MorvelanAbstractActionQThread(receiver) {}
  int task(QSharedPointer<MVTaskParam> task, MVResultEvent* event) override;
};

// Adds a signature to a signed file (add-signature dialog).
class ActionThreadAddSignature : public MorvelanAbstractActionQThread {
public:
  explicit ActionThreadAddSignature(QWidget* receiver) : MorvelanAbstractActionQThread(receiver) {}
  int task(QSharedPointer<MVTaskParam> task, MVResultEvent* event) override;
};

// Time-stamps a signature (time-stamp dialog); the event is not passed on.
class ActionThreadTimestamp : public MorvelanAbstractActionQThread {
public:
  explicit ActionThreadTimestamp(QWidget* receiver) : MorvelanAbstractActionQThread(receiver) {}
  int task(QSharedPointer<MVTaskParam> task, MVResultEvent* event) override;
};

// Countersigns the signatures of a verified file, then releases the task's
// verified signatures (msgInfo).
class ActionThreadContrSignature : public MorvelanAbstractActionQThread {
public:
  explicit ActionThreadContrSignature(QWidget* receiver) : MorvelanAbstractActionQThread(receiver) {}
  int task(QSharedPointer<MVTaskParam> task, MVResultEvent* event) override;
};

// Raises a signature to the LONG form.
class ActionThreadConvertToLong : public MorvelanAbstractActionQThread {
public:
  explicit ActionThreadConvertToLong(QWidget* receiver) : MorvelanAbstractActionQThread(receiver) {}
  int task(QSharedPointer<MVTaskParam> task, MVResultEvent* event) override;
};

// Raises a signature to the archive form.
class ActionThreadAddArchiveForm : public MorvelanAbstractActionQThread {
public:
  explicit ActionThreadAddArchiveForm(QWidget* receiver) : MorvelanAbstractActionQThread(receiver) {}
  int task(QSharedPointer<MVTaskParam> task, MVResultEvent* event) override;
};

// The byte-form address list of a protection run. The page that builds it
// and every worker of the run share it, so that a worker still running when
// the page is gone (or a later run has built another list) reads the list
// of its own run.
using MVAddressList = std::shared_ptr<const std::vector<char>>;

// Signs and encrypts a file for the recipients of an address list.
class ActionThreadProtect : public MorvelanAbstractActionQThread {
public:
  explicit ActionThreadProtect(QWidget* receiver) : MorvelanAbstractActionQThread(receiver) {}
  // The recipient address list, shared; none (or an empty one) signs only.
  void setAddrList(MVAddressList list) { addrList = std::move(list); }
  const char* getAddrList() const { return addrList && !addrList->empty() ? addrList->data() : nullptr; }
  long getAddrListLength() const { return addrList ? static_cast<long>(addrList->size()) : 0; }
  int task(QSharedPointer<MVTaskParam> task, MVResultEvent* event) override;

private:
  MVAddressList addrList;
};

// Verifies a signed file (verification wizard). A failed verification adds
// the error line under the file's result tree.
class ActionThreadVerify : public MorvelanAbstractActionQThread {
public:
  explicit ActionThreadVerify(QWidget* receiver) : MorvelanAbstractActionQThread(receiver) {}
  int task(QSharedPointer<MVTaskParam> task, MVResultEvent* event) override;
};

class MorvelanSignatureThreadFactory : public MorvelanAbstractActionQThreadFactory {
public:
  MorvelanAbstractActionQThread* createQThread(QWidget* receiver) override;
};

class MorvelanAddSignatureThreadFactory : public MorvelanAbstractActionQThreadFactory {
public:
  MorvelanAbstractActionQThread* createQThread(QWidget* receiver) override;
};

class MorvelanTimestampThreadFactory : public MorvelanAbstractActionQThreadFactory {
public:
  MorvelanAbstractActionQThread* createQThread(QWidget* receiver) override;
};

class MorvelanContrSignatureThreadFactory : public MorvelanAbstractActionQThreadFactory {
public:
  MorvelanAbstractActionQThread* createQThread(QWidget* receiver) override;
};

class MorvelanConvertToLongThreadFactory : public MorvelanAbstractActionQThreadFactory {
public:
  MorvelanAbstractActionQThread* createQThread(QWidget* receiver) override;
};

class ActionThreadAddArchiveFormFactory : public MorvelanAbstractActionQThreadFactory {
public:
  MorvelanAbstractActionQThread* createQThread(QWidget* receiver) override;
};

class MorvelanVerifyThreadFactory : public MorvelanAbstractActionQThreadFactory {
public:
  MorvelanAbstractActionQThread* createQThread(QWidget* receiver) override;
};

// Hands its address list (set by the page that owns the factory) to every
// worker it creates, which shares it.
class MorvelanProtectThreadFactory : public MorvelanAbstractActionQThreadFactory {
public:
  void setAddrList(MVAddressList list) { addrList = std::move(list); }
  // A copy of the `length` bytes at `list` (none for a null list).
  void setAddrList(const char* list, long length);
  const MVAddressList& getAddrList() const { return addrList; }
  MorvelanAbstractActionQThread* createQThread(QWidget* receiver) override;

private:
  MVAddressList addrList;
};
