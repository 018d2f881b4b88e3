// Sessions on cloud slots, the slot's session at its service, logging out,
// and the objects of a cloud slot: searches, sizes, attribute reads and
// changes, object creation and the building of the attribute lists.
#include <cstring>

#include "src/pkcs11/pkcs11impl/cloud/cloudmgr.h"
#include "p11attr.h"
#include "signcert.h"
#include "src/pkcs11/pkcs11impl/cloud/tolvoconnector.h"
#include "src/pkcs11/pkcs11impl/cloud/vardoconnector.h"

namespace novaricloud {

// ---- sessions --------------------------------------------------------------------------

void CPkcs11ColudManager::addSession(const CK_SESSION_HANDLE& handle, CK_SLOT_ID slotId, CK_STATE& state,
                                     const CK_FLAGS& flags, const CK_ULONG& deviceError)
{
  logger.LogEntry("addSession", StateDebug, CKR_OK, "handle=%lu, slotID=%lu, flags=%lu, ulDeviceError=%lu", handle,
                  slotId, flags, deviceError);
  CK_USER_TYPE userType = ~0UL;
  std::string pin;
  WipeOnExit wipePin{pin};
  for (const auto& r : sessions) {
    if (r.second.slotId != slotId) continue;
    userType = r.second.userType;
    wipeString(pin);
    pin = r.second.pin;
  }
  if (!(flags & CKF_RW_SESSION)) {
    state = userType == CKU_USER ? CKS_RO_USER_FUNCTIONS : CKS_RO_PUBLIC_SESSION;
    ++sessionCount;
  } else {
    if (userType == CKU_USER)
      state = CKS_RW_USER_FUNCTIONS;
    else if (userType == CKU_SO)
      state = CKS_RW_SO_FUNCTIONS;
    else if (userType == CKU_KARVEN_PERSONALIZATION_AGENT)
      state = CKS_KARVEN_PERSONALIZATION_AGENT;
    ++rwSessionCount;
  }
  auto slot = getSlot(slotId);
  if (slot != slots.end() && !slot->sessionId.empty()) state = CKS_RO_USER_FUNCTIONS;
  Session& s = sessions[handle];
  wipeString(s.pin);
  s = Session();
  s.pin = pin;
  s.userType = userType;
  s.slotId = slotId;
  s.state = state;
  s.flags = flags;
  s.deviceError = deviceError;
  logger.LogEntry("addSession", StateDebug, CKR_OK, "END state=%lu, sessionCount=%lu, rwSessionCount=%lu", state,
                  sessionCount, rwSessionCount);
}

CK_RV CPkcs11ColudManager::getSession(CK_SESSION_HANDLE handle, CK_SESSION_INFO* info)
{
  logger.LogEntry("getSession", StateDebug, CKR_OK, "handle=%lu", handle);
  auto it = sessions.find(handle);
  if (it == sessions.end()) {
    logger.LogEntry("getSession", StateError, CKR_SESSION_HANDLE_INVALID, "Session %lu not found", handle);
    logger.LogEntry("getSession", StateDebug, CKR_OK, "END");
    return CKR_SESSION_HANDLE_INVALID;
  }
  const Session& s = it->second;
  info->slotID = s.slotId;
  info->state = s.state;
  info->flags = s.flags;
  info->ulDeviceError = s.deviceError;
  logger.LogEntry("getSession", StateDebug, CKR_OK, "slotID=%lu, flags=%lu, state=%lu, ulDeviceError=%lu", s.slotId,
                  s.flags, s.state, s.deviceError);
  logger.LogEntry("getSession", StateDebug, CKR_OK, "END");
  return CKR_OK;
}

CK_RV CPkcs11ColudManager::closeSession(CK_SESSION_HANDLE handle)
{
  logger.LogEntry("closeSession", StateDebug, CKR_OK, "hSession = %ld", static_cast<long>(handle));
  // A login of this session that waits for the phone's approval ends.
  cancelLoginWaits([handle](const LoginWait& w) { return w.session == handle; });
  auto it = sessions.find(handle);
  if (it == sessions.end()) {
    logger.LogEntry("closeSession", StateError, CKR_SESSION_HANDLE_INVALID, "Session handle invalid");
    return CKR_SESSION_HANDLE_INVALID;
  }
  auto slot = slotOf(it->second);
  if (slot == slots.end()) {
    // Nothing may reach through the record any more.
    sessions.erase(it);
    logger.LogEntry("closeSession", StateError, CKR_SESSION_HANDLE_INVALID, "Session slot not found");
    return CKR_SESSION_HANDLE_INVALID;
  }
  if (getOpenSessionCount(slot->slotId) == 1)
    logger.LogEntry("closeSession", StateWarning, CKR_OK, "all session closed");
  // A remote-signing record stays, so that its login passes to the next
  // session of the slot.
  if (slot->kind == SEAL) sessions.erase(it);
  logger.LogEntry("closeSession", StateDebug, CKR_OK, "END");
  return CKR_OK;
}

void CPkcs11ColudManager::endAllSessions()
{
  logger.LogEntry("endAllSessions", StateDebug, CKR_OK, "sessions=%lu", static_cast<unsigned long>(sessions.size()));
  // A remote-signing session at its service ends as well: nobody is logged
  // in once the module is finalised.
  cancelLoginWaits([](const LoginWait&) { return true; });
  // The services are called without the module's lock: the slots' sessions
  // there are closed when the services are released.
  for (CloudSlot& slot : slots)
    if (!slot.sessionId.empty()) (slot.kind == SIGN ? signSessionsToClose : sealSessionsToClose).push_back(slot.sessionId);
  sessions.clear();
  // The slots stay as listed, without what a login left in them.
  for (CloudSlot& slot : slots) {
    wipeString(slot.sessionPin);
    slot.sessionId.clear();
    slot.maxInactivity = 0;
    slot.inactivityExpiry = 0;
    slot.validTo = 0;
  }
  wipeString(lastSignPin);
  sessionCount = 0;
  rwSessionCount = 0;
  logger.LogEntry("endAllSessions", StateDebug, CKR_OK, "END");
}

CK_RV CPkcs11ColudManager::closeAllSession(CK_SLOT_ID slotId, const LoginLockHandover* handover)
{
  logger.LogEntry("closeAllSession", StateDebug, CKR_OK, "slotId=%lu", slotId);
  cancelLoginWaits([slotId](const LoginWait& w) { return w.slot == slotId; });
  // The records go before the service call, which may run without the lock:
  // a session opened on the slot meanwhile is not one of those closed here.
  for (auto it = sessions.begin(); it != sessions.end();) {
    if (it->second.slotId != slotId) {
      ++it;
      continue;
    }
    CK_ULONG& counter = (it->second.flags & CKF_RW_SESSION) ? rwSessionCount : sessionCount;
    if (counter) --counter;
    it = sessions.erase(it);
  }
  bool lockLost = false;
  if (!closeSlotServerSession(slotId, forceSignLogout, handover, lockLost)) {
    if (lockLost) return CKR_CANT_LOCK;
    logger.LogEntry("closeAllSession", StateWarning, CKR_SESSION_HANDLE_INVALID, "Unable to close sign server sessions");
  }
  logger.LogEntry("closeAllSession", StateDebug, CKR_OK, "END");
  return CKR_OK;
}

CK_ULONG CPkcs11ColudManager::getOpenSessionCount(const CK_SLOT_ID& slotId) const
{
  CK_ULONG n = 0;
  for (const auto& r : sessions)
    if (r.second.slotId == slotId) ++n;
  return n;
}

bool CPkcs11ColudManager::closeSlotServerSession(const CK_SLOT_ID& slotId)
{
  bool lockLost = false;
  return closeSlotServerSession(slotId, forceSignLogout, nullptr, lockLost);
}

bool CPkcs11ColudManager::closeSlotServerSession(CK_SLOT_ID slotId, bool force, const LoginLockHandover* handover,
                                                 bool& lockLost)
{
  lockLost = false;
  auto slot = getSlot(slotId);
  if (slot == slots.end()) return false;
  logger.LogEntry("closeSlotServerSession", StateInfo, CKR_OK, "close only seal session");
  if (slot->kind == SIGN && !force) return true;
  logger.LogEntry("closeSlotServerSession", StateInfo, CKR_OK, " slot[%ld] ", static_cast<long>(slotId));
  slot->maxInactivity = 0;
  slot->inactivityExpiry = 0;
  if (slot->sessionId.empty()) return true;
  bool result = true;
  std::string text;
  // The slot lets the session go before the call, which may run without the
  // lock: nothing signs in it meanwhile. The password that opened it goes
  // with it.
  std::string id = slot->sessionId;
  WipeOnExit wipeId{id};
  slot->sessionId.clear();
  wipeString(slot->sessionPin);
  if (slot->kind == SEAL) {
    int rc = 0;
    const CallEnd end = callSealService(handover, [&](connector::VardoServiceManager& c) {
      rc = c.closeSession(id, &text);
    });
    if (end == CallEnd::LockLost) {
      lockLost = true;
      return false;
    }
    if (end == CallEnd::Done && rc != 0) {
      logger.LogEntry("closeSlotServerSession", StateError, CKR_GENERAL_ERROR,
                      "sealServer closeSession error = %s. Clear the seal session ID", text.c_str());
      result = false;
    }
    return result;
  }
  int rc = 0;
  const CallEnd end = callSignService(nullptr, handover, [&](connector::TolvoServiceManager& c) {
    rc = c.closeSignSession(id, text);
  });
  if (end == CallEnd::LockLost) {
    lockLost = true;
    return false;
  }
  if (end == CallEnd::Done && rc != 0) {
    logger.LogEntry("closeSlotServerSession", StateError, CKR_GENERAL_ERROR,
                    "signServer closeSession error = %s. Clear the session ID", text.c_str());
    result = false;
  }
  return result;
}

CK_RV CPkcs11ColudManager::logout(CK_SESSION_HANDLE handle, const LoginLockHandover* handover)
{
  return logoutSession(handle, forceSignLogout, handover);
}

CK_RV CPkcs11ColudManager::logoutSession(CK_SESSION_HANDLE handle, bool force, const LoginLockHandover* handover)
{
  logger.LogEntry("logout", StateInfo, CKR_OK, "hSession=%lu", handle);
  auto it = sessions.find(handle);
  if (it == sessions.end()) {
    logger.LogEntry("logout", StateError, CKR_SESSION_HANDLE_INVALID, "Session not found");
    return CKR_SESSION_HANDLE_INVALID;
  }
  auto slot = slotOf(it->second);
  if (slot == slots.end()) {
    logger.LogEntry("logout", StateError, CKR_SESSION_HANDLE_INVALID, "Session slot not found");
    return CKR_SESSION_HANDLE_INVALID;
  }
  const CloudType kind = slot->kind;
  bool lockLost = false;
  if (!closeSlotServerSession(slot->slotId, force, handover, lockLost)) {
    if (lockLost) return CKR_CANT_LOCK;
    logger.LogEntry("logout", StateWarning, CKR_SESSION_HANDLE_INVALID, "Unable to close sign server sessions");
  }
  if (kind == SEAL || force) {
    for (auto& r : sessions) {
      r.second.userType = ~0UL;
      wipeString(r.second.pin);
      r.second.state = (r.second.flags & CKF_RW_SESSION) ? CKS_RW_PUBLIC_SESSION : CKS_RO_PUBLIC_SESSION;
    }
  }
  logger.LogEntry("logout", StateInfo, CKR_OK, "END");
  return CKR_OK;
}

// ---- objects ----------------------------------------------------------------------------

const CK_ATTRIBUTE* CPkcs11ColudManager::objectAttributes(CardObject kind, const CloudSlot& slot,
                                                          CK_ULONG& count) const
{
  switch (kind) {
    case PRIVATE_KEY:
      count = slot.privateKeyCount;
      return slot.privateKeyAttributes;
    case CERTIFICATE:
      count = slot.certCount;
      return slot.certAttributes;
    case CA_CERTIFICATE:
      count = slot.caCount;
      return slot.caAttributes;
    case PUBLIC_KEY:
      count = slot.publicKeyCount;
      return slot.publicKeyAttributes;
    default:
      count = 0;
      return nullptr;
  }
}

CK_ULONG CPkcs11ColudManager::getObjectAtr(CardObject kind, const CloudSlot& slot) const
{
  if (kind == DATA_OBJECT) return static_cast<CK_ULONG>(slot.addData.size());
  CK_ULONG count = 0;
  objectAttributes(kind, slot, count);
  return count;
}

void CPkcs11ColudManager::addFoundObject(CardObject kind, Session& session)
{
  CK_OBJECT_HANDLE h = 0;
  for (size_t i = 0; i < session.objects.size(); ++i)
    if (session.objects[i] == kind) h = session.handles[i];
  if (h == 0) {
    h = newObjectHandle ? newObjectHandle() : session.objects.size() + 1;
    session.objects.push_back(kind);
    session.handles.push_back(h);
  }
  session.found.push_back(h);
}

bool CPkcs11ColudManager::objectOf(const Session& session, CK_OBJECT_HANDLE object, CardObject& kind)
{
  for (size_t i = 0; object != 0 && i < session.handles.size(); ++i)
    if (session.handles[i] == object) {
      kind = session.objects[i];
      return true;
    }
  return false;
}

bool CPkcs11ColudManager::holdsObjectHandle(CK_OBJECT_HANDLE object) const
{
  CardObject kind;
  for (const auto& r : sessions)
    if (objectOf(r.second, object, kind)) return true;
  return false;
}

namespace {

std::vector<CK_ATTRIBUTE> dataAttributes(const std::map<CK_ATTRIBUTE_TYPE, std::vector<unsigned char>>& data)
{
  std::vector<CK_ATTRIBUTE> out;
  for (const auto& e : data)
    out.push_back({e.first, const_cast<unsigned char*>(e.second.data()), static_cast<CK_ULONG>(e.second.size())});
  return out;
}

}  // namespace

CK_RV CPkcs11ColudManager::findObjectsInit(CK_SESSION_HANDLE handle, CK_ATTRIBUTE* templ, CK_ULONG count,
                                           std::vector<CK_OBJECT_HANDLE>& found)
{
  auto it = sessions.find(handle);
  if (it == sessions.end()) {
    logger.LogEntry("findObjectsInit", StateError, CKR_SESSION_HANDLE_INVALID, "Session not found");
    return CKR_SESSION_HANDLE_INVALID;
  }
  Session& s = it->second;
  s.found.clear();
  auto slot = slotOf(s);
  if (slot == slots.end()) {
    logger.LogEntry("findObjectsInit", StateError, CKR_SESSION_HANDLE_INVALID, "Session slot not found");
    return CKR_SESSION_HANDLE_INVALID;
  }
  auto tryObject = [&](CardObject kind) {
    CK_ULONG n = 0;
    const CK_ATTRIBUTE* list = objectAttributes(kind, *slot, n);
    if (n == 0) return;
    if (P11SearchInTemplate(list, n, templ, count)) addFoundObject(kind, s);
  };
  tryObject(CERTIFICATE);
  tryObject(PUBLIC_KEY);
  if (!slot->caInfo.value.empty()) tryObject(CA_CERTIFICATE);
  if (!P11IsPrivate(slot->privateKeyAttributes, slot->privateKeyCount) || s.userType == CKU_USER) tryObject(PRIVATE_KEY);
  if (!slot->addData.empty()) {
    const std::vector<CK_ATTRIBUTE> data = dataAttributes(slot->addData);
    if (P11SearchInTemplate(data.data(), static_cast<CK_ULONG>(data.size()), templ, count))
      addFoundObject(DATA_OBJECT, s);
  }
  found = s.found;
  return CKR_OK;
}

CK_RV CPkcs11ColudManager::findObjects(CK_SESSION_HANDLE handle, CK_OBJECT_HANDLE* list, CK_ULONG max,
                                       CK_ULONG* count)
{
  auto it = sessions.find(handle);
  if (it == sessions.end()) {
    logger.LogEntry("findObjects", StateError, CKR_SESSION_HANDLE_INVALID, "Session not found");
    return CKR_SESSION_HANDLE_INVALID;
  }
  std::vector<CK_OBJECT_HANDLE>& found = it->second.found;
  const CK_ULONG n = std::min<CK_ULONG>(max, found.size());
  if (list) {
    std::copy(found.begin(), found.begin() + static_cast<long>(n), list);
    found.erase(found.begin(), found.begin() + static_cast<long>(n));
  }
  *count = n;
  return CKR_OK;
}

CK_RV CPkcs11ColudManager::findObjectsFinal(CK_SESSION_HANDLE handle)
{
  auto it = sessions.find(handle);
  if (it == sessions.end()) {
    logger.LogEntry("findObjectsFinal", StateError, CKR_SESSION_HANDLE_INVALID, "Session not found");
    return CKR_SESSION_HANDLE_INVALID;
  }
  it->second.found.clear();
  return CKR_OK;
}

CK_RV CPkcs11ColudManager::isValidObjectHandle(CK_SESSION_HANDLE handle, CK_OBJECT_HANDLE object) const
{
  auto it = sessions.find(handle);
  if (it == sessions.end()) {
    logger.LogEntry("isValidObjectHandle", StateError, CKR_SESSION_HANDLE_INVALID, "Session not found");
    return CKR_SESSION_HANDLE_INVALID;
  }
  CardObject kind;
  if (objectOf(it->second, object, kind)) return CKR_OK;
  logger.LogEntry("isValidObjectHandle", StateError, CKR_OBJECT_HANDLE_INVALID, "Object not Found");
  return CKR_OBJECT_HANDLE_INVALID;
}

CK_RV CPkcs11ColudManager::getObjectSize(CK_SESSION_HANDLE handle, CK_OBJECT_HANDLE object, CK_ULONG* size)
{
  auto it = sessions.find(handle);
  if (it == sessions.end()) {
    logger.LogEntry("getObjectSize", StateError, CKR_SESSION_HANDLE_INVALID, "Session not found");
    return CKR_SESSION_HANDLE_INVALID;
  }
  auto slot = slotOf(it->second);
  if (slot == slots.end()) {
    logger.LogEntry("getObjectSize", StateError, CKR_SESSION_HANDLE_INVALID, "Session slot not found");
    return CKR_SESSION_HANDLE_INVALID;
  }
  CardObject kind;
  if (!objectOf(it->second, object, kind)) {
    logger.LogEntry("getObjectSize", StateError, CKR_OBJECT_HANDLE_INVALID, "Object not Found");
    return CKR_OBJECT_HANDLE_INVALID;
  }
  if (kind == DATA_OBJECT) {
    CK_ULONG total = 0;
    for (const auto& e : slot->addData) total += e.second.size();
    *size = total;
  } else {
    CK_ULONG n = 0;
    const CK_ATTRIBUTE* list = objectAttributes(kind, *slot, n);
    *size = P11TemplateSize(list, n);
  }
  return CKR_OK;
}

CK_RV CPkcs11ColudManager::getAttributeValue_unlocked(CK_SESSION_HANDLE handle, CK_OBJECT_HANDLE object,
                                                      CK_ATTRIBUTE* templ, CK_ULONG count)
{
  auto it = sessions.find(handle);
  if (it == sessions.end()) {
    logger.LogEntry("getAttributeValue_unlocked", StateError, CKR_SESSION_HANDLE_INVALID, "Session not found");
    return CKR_SESSION_HANDLE_INVALID;
  }
  auto slot = slotOf(it->second);
  if (slot == slots.end()) {
    logger.LogEntry("getObjectSize", StateError, CKR_SESSION_HANDLE_INVALID, "Session slot not found");
    return CKR_SESSION_HANDLE_INVALID;
  }
  CardObject kind;
  if (!objectOf(it->second, object, kind)) {
    logger.LogEntry("getObjectSize", StateError, CKR_OBJECT_HANDLE_INVALID, "Incorrect index. Index=%lu", object - 1);
    return CKR_OBJECT_HANDLE_INVALID;
  }
  if (kind == DATA_OBJECT) return copyAddData(templ, count, slot);
  CK_ULONG n = 0;
  const CK_ATTRIBUTE* list = objectAttributes(kind, *slot, n);
  return answerAttributes(templ, count, [list, n](CK_ATTRIBUTE_TYPE type) -> const CK_ATTRIBUTE* {
    for (CK_ULONG i = 0; list && i < n; ++i)
      if (list[i].type == type) return &list[i];
    return nullptr;
  });
}

CK_RV CPkcs11ColudManager::answerAttributes(CK_ATTRIBUTE* templ, CK_ULONG count,
                                            const std::function<const CK_ATTRIBUTE*(CK_ATTRIBUTE_TYPE)>& find)
{
  // Every attribute is answered for itself: its value, or its length where
  // no buffer is given; CK_UNAVAILABLE_INFORMATION where the object has no
  // such attribute or the buffer is too short for it.
  CK_RV rv = CKR_OK;
  for (CK_ULONG i = 0; i < count; ++i) {
    CK_ATTRIBUTE& a = templ[i];
    const CK_ATTRIBUTE* have = find(a.type);
    if (!have) {
      logger.LogEntry("answerAttributes", StateError, CKR_ATTRIBUTE_TYPE_INVALID, "missing type  = %ld",
                      static_cast<long>(a.type));
      a.ulValueLen = CK_UNAVAILABLE_INFORMATION;
      rv = CKR_ATTRIBUTE_TYPE_INVALID;
    } else if (!a.pValue) {
      a.ulValueLen = have->ulValueLen;
    } else if (a.ulValueLen < have->ulValueLen) {
      a.ulValueLen = CK_UNAVAILABLE_INFORMATION;
      if (rv == CKR_OK) rv = CKR_BUFFER_TOO_SMALL;
    } else {
      if (have->ulValueLen && have->pValue) std::memcpy(a.pValue, have->pValue, have->ulValueLen);
      a.ulValueLen = have->ulValueLen;
    }
  }
  return rv;
}

CK_RV CPkcs11ColudManager::copyAddData(CK_ATTRIBUTE* templ, CK_ULONG count, std::list<CloudSlot>::iterator slot)
{
  CK_ATTRIBUTE have{};
  return answerAttributes(templ, count, [&slot, &have](CK_ATTRIBUTE_TYPE type) -> const CK_ATTRIBUTE* {
    auto e = slot->addData.find(type);
    if (e == slot->addData.end()) return nullptr;
    have = CK_ATTRIBUTE{e->first, e->second.data(), static_cast<CK_ULONG>(e->second.size())};
    return &have;
  });
}

CK_RV CPkcs11ColudManager::SetAttributeValue(CK_SESSION_HANDLE handle, CK_OBJECT_HANDLE object, CK_ATTRIBUTE* templ,
                                             CK_ULONG count)
{
  auto it = sessions.find(handle);
  if (it == sessions.end()) {
    logger.LogEntry("SetAttributeValue", StateError, CKR_SESSION_HANDLE_INVALID, "Session not found");
    return CKR_SESSION_HANDLE_INVALID;
  }
  auto slot = slotOf(it->second);
  if (slot == slots.end()) {
    logger.LogEntry("login tolvo ", StateError, CKR_SESSION_HANDLE_INVALID, "Session slot not found");
    return CKR_SESSION_HANDLE_INVALID;
  }
  CardObject kind;
  if (!objectOf(it->second, object, kind)) {
    logger.LogEntry("getObjectSize", StateError, CKR_OBJECT_HANDLE_INVALID, "Incorrect index. Index=%lu", object - 1);
    return CKR_OBJECT_HANDLE_INVALID;
  }
  for (CK_ULONG i = 0; i < count; ++i) {
    const CK_ATTRIBUTE& a = templ[i];
    if (!a.pValue && a.ulValueLen) return CKR_ARGUMENTS_BAD;
    const char* value = static_cast<const char*>(a.pValue);
    if (a.type == CKA_KARVEN_OBJECT_DESCRIPTION) {
      it->second.description.assign(value ? value : "", a.ulValueLen);
      continue;
    }
    if (kind != DATA_OBJECT) {
      logger.LogEntry("SetAttributeValue", StateError, CKR_FUNCTION_NOT_SUPPORTED,
                      "only CKA_KARVEN_OBJECT_DESCRIPTION can be set");
      return CKR_FUNCTION_NOT_SUPPORTED;
    }
    std::string text;
    bool ok;
    try {
      ok = config.updateObject(slot->devId, value, a.ulValueLen, a.type, text);
    } catch (const std::exception& e) {
      text = e.what();
      ok = false;
    }
    if (!ok) {
      logger.LogEntry("SetAttributeValue", StateError, CKR_GENERAL_ERROR, "saveObject error = %s", text.c_str());
      return CKR_GENERAL_ERROR;
    }
  }
  return CKR_OK;
}

CK_RV CPkcs11ColudManager::CreateObject(CK_SESSION_HANDLE handle, CK_ATTRIBUTE* templ, CK_ULONG count,
                                        CK_OBJECT_HANDLE* object)
{
  auto it = sessions.find(handle);
  if (it == sessions.end()) return CKR_SESSION_HANDLE_INVALID;
  auto slot = slotOf(it->second);
  if (slot == slots.end()) {
    logger.LogEntry("login tolvo ", StateError, CKR_SESSION_HANDLE_INVALID, "Session slot not found");
    return CKR_SESSION_HANDLE_INVALID;
  }
  bool hasClass = false;
  CK_OBJECT_CLASS cls = 0;
  for (CK_ULONG i = 0; i < count; ++i) {
    if (templ[i].type != CKA_CLASS) continue;
    if (!templ[i].pValue || templ[i].ulValueLen != sizeof(CK_OBJECT_CLASS)) return CKR_ATTRIBUTE_VALUE_INVALID;
    std::memcpy(&cls, templ[i].pValue, sizeof cls);
    hasClass = true;
  }
  // The service holds its own keys; a key given here would only be written
  // into the configuration file as a data object, its value in the clear.
  // Only data objects and certificates are kept: an object of another class
  // would come back as a data object, not as what was asked for.
  if (hasClass && cls != CKO_DATA && cls != CKO_CERTIFICATE) return CKR_TEMPLATE_INCONSISTENT;
  std::string text;
  auto saveFailed = [&]() {
    logger.LogEntry("CreateObject", StateError, CKR_GENERAL_ERROR, "saveObject error = %s", text.c_str());
    return CKR_GENERAL_ERROR;
  };
  if (hasClass && cls == CKO_CERTIFICATE) {
    // Every value is decoded before the file is touched.
    std::list<SignedCertificate> certs;
    for (CK_ULONG i = 0; i < count; ++i) {
      if (templ[i].type != CKA_VALUE) continue;
      certs.emplace_back();
      const long n = static_cast<long>(templ[i].ulValueLen);
      if (!templ[i].pValue || n <= 0 ||
          certs.back().readFromBuff(static_cast<const char*>(templ[i].pValue), n, 0) != n)
        return CKR_ATTRIBUTE_TYPE_INVALID;
    }
    bool ok;
    try {
      ok = config.saveCaCert(slot->devId, slot->kind, templ, count, text);
    } catch (const std::exception& e) {
      text = e.what();
      ok = false;
    }
    if (!ok) return saveFailed();
    for (SignedCertificate& c : certs) setCertInfo(*slot, CA_CERT, &c);
    addFoundObject(CA_CERTIFICATE, it->second);
  } else {
    bool ok;
    try {
      ok = config.saveObject(slot->devId, templ, count, text);
    } catch (const std::exception& e) {
      text = e.what();
      ok = false;
    }
    if (!ok) return saveFailed();
    addFoundObject(DATA_OBJECT, it->second);
  }
  if (object) *object = it->second.found.back();
  return CKR_OK;
}

// ---- attribute lists ------------------------------------------------------------------------

bool CPkcs11ColudManager::setcertAtr(CK_ATTRIBUTE* a, CardObjectInfo& info)
{
  auto vec = [](const std::vector<unsigned char>& v) { return static_cast<CK_ULONG>(v.size()); };
  addAttribute(a, 0, CKA_CLASS, &info.objectClass, sizeof info.objectClass);
  addAttribute(a, 1, CKA_TOKEN, &info.trueValue, 1);
  addAttribute(a, 2, CKA_PRIVATE, &info.falseValue, 1);
  addAttribute(a, 3, CKA_MODIFIABLE, &info.falseValue, 1);
  addAttribute(a, 4, CKA_LABEL, info.label.data(), vec(info.label));
  addAttribute(a, 5, CKA_CERTIFICATE_TYPE, &info.certificateType, sizeof info.certificateType);
  addAttribute(a, 6, CKA_TRUSTED, &info.falseValue, 1);
  addAttribute(a, 7, CKA_SUBJECT, info.subject.data(), vec(info.subject));
  addAttribute(a, 8, CKA_ID, info.id.data(), vec(info.id));
  addAttribute(a, 9, CKA_ISSUER, info.issuer.data(), vec(info.issuer));
  addAttribute(a, 10, CKA_SERIAL_NUMBER, info.serialNumber.data(), vec(info.serialNumber));
  addAttribute(a, 11, CKA_VALUE, info.value.data(), vec(info.value));
  addAttribute(a, 12, CKA_KARVEN_QUALIFIED_OBJECT, &info.falseValue, 1);
  addAttribute(a, 13, CKA_KARVEN_CLOUD_OBJECT, &info.trueValue, 1);
  return true;
}

namespace {

// The key lists of both kinds. An EC key has no modulus and exponent; it
// keeps the rest, so that it can be matched to its certificate and used to
// sign.
void keyAttributes(CK_ATTRIBUTE* a, CloudSlot& slot, bool isPrivate, CK_ULONG& count)
{
  CardObjectInfo& info = slot.certInfo;
  auto vec = [](const std::vector<unsigned char>& v) { return static_cast<CK_ULONG>(v.size()); };
  CK_ULONG n = 0;
  auto add = [&](CK_ATTRIBUTE_TYPE type, const void* value, CK_ULONG length) { addAttribute(a, n++, type, value, length); };
  if (isPrivate)
    add(CKA_CLASS, &info.privateKeyClass, sizeof info.privateKeyClass);
  else
    add(CKA_CLASS, &info.publicKeyClass, sizeof info.publicKeyClass);
  add(CKA_TOKEN, &info.trueValue, 1);
  add(CKA_PRIVATE, isPrivate ? &info.trueValue : &info.falseValue, 1);
  add(CKA_MODIFIABLE, &info.falseValue, 1);
  add(CKA_LABEL, slot.devId.data(), static_cast<CK_ULONG>(slot.devId.size()));
  add(CKA_KEY_TYPE, &info.keyType, sizeof info.keyType);
  if (info.keyType == CKK_RSA) {
    add(CKA_MODULUS, info.modulus.data(), vec(info.modulus));
    add(CKA_PUBLIC_EXPONENT, info.publicExponent.data(), vec(info.publicExponent));
  }
  add(CKA_ID, info.id.data(), vec(info.id));
  add(CKA_DERIVE, &info.falseValue, 1);
  add(CKA_ALWAYS_SENSITIVE, &info.falseValue, 1);
  add(CKA_SUBJECT, info.subject.data(), vec(info.subject));
  add(CKA_SENSITIVE, &info.trueValue, 1);
  add(CKA_DECRYPT, &info.falseValue, 1);
  add(CKA_SIGN, &info.trueValue, 1);
  add(CKA_SIGN_RECOVER, &info.falseValue, 1);
  add(CKA_UNWRAP, &info.falseValue, 1);
  add(CKA_EXTRACTABLE, &info.falseValue, 1);
  add(CKA_NEVER_EXTRACTABLE, &info.trueValue, 1);
  add(CKA_LOCAL, &info.trueValue, 1);
  add(CKA_CLOUD_WRAP_WITH_TRUSTED, &info.falseValue, 1);
  add(CKA_ALWAYS_AUTHENTICATE, &info.falseValue, 1);
  add(CKA_KARVEN_QUALIFIED_OBJECT, &info.falseValue, 1);
  add(CKA_KARVEN_CLOUD_OBJECT, &info.trueValue, 1);
  count = n;
}

}  // namespace

bool CPkcs11ColudManager::setprvKeyAtr(CloudSlot& slot)
{
  keyAttributes(slot.privateKeyAttributes, slot, true, slot.privateKeyCount);
  return true;
}

bool CPkcs11ColudManager::setpublKeyAtr(CloudSlot& slot)
{
  keyAttributes(slot.publicKeyAttributes, slot, false, slot.publicKeyCount);
  return true;
}

void CPkcs11ColudManager::setAddData(CloudSlot& slot)
{
  slot.addData.clear();
  if (!slot.token) return;
  try {
    config.getObject(slot.devId, slot.addData);
  } catch (const std::exception& e) {
    slot.addData.clear();
    logger.LogEntry("setAddData", StateError, CKR_GENERAL_ERROR, "%s", e.what());
  }
}

}  // namespace novaricloud
