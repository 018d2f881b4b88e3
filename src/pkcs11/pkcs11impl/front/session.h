// A session of the module: its slot, flags and state, the session objects
// created in it, the handles its object search found and the state of its
// signing or decryption operation. Callers hold the global lock.
#ifndef PKCS11IMPL_SESSION_H
#define PKCS11IMPL_SESSION_H

#include <unordered_map>

#include "PtrList.h"
#include <vector>

#include "src/pkcs11/pkcs11impl/front/handles.h"
#include "p11object.h"
#include "p11types.h"

class CPkcs11OperationState {
public:
  enum OperationType { OperationDecrypt = 0x200, OperationSign = 0x800, OperationVerify = 0x2000 };

  explicit CPkcs11OperationState(int op) : operation(op) {}
  virtual ~CPkcs11OperationState();
  virtual CK_RV Save(CK_BYTE* state, CK_ULONG** len);
  virtual CK_RV Restore(CK_BYTE* state, CK_ULONG len);

  int operation;
  CK_MECHANISM_TYPE mechanism = ~0UL;
  CK_OBJECT_HANDLE signingKey = 0;
  CK_OBJECT_HANDLE decryptionKey = 0;
  CK_STATE sessionStateAtStart = 0;
  int contextLoginState = 0;
  // A verification: the public key's modulus and exponent, read at the start.
  std::vector<unsigned char> verifyModulus, verifyExponent;
};

class CPkcs11Session {
public:
  explicit CPkcs11Session(CK_SESSION_HANDLE h) : m_handle(h) {}
  virtual ~CPkcs11Session();
  CPkcs11Session(const CPkcs11Session&) = delete;
  CPkcs11Session& operator=(const CPkcs11Session&) = delete;

  static bool IsSessionRW(CK_STATE state);
  static bool IsSessionLoggedIn(CK_STATE state);

  CK_RV CreateObject(CK_ATTRIBUTE* tmpl, CK_ULONG count, CK_OBJECT_HANDLE h);
  CK_RV SetObjectAttributes(CK_OBJECT_HANDLE h, CK_ATTRIBUTE* tmpl, CK_ULONG count);
  CK_RV GetObjectAttributes(CK_OBJECT_HANDLE h, CK_ATTRIBUTE* tmpl, CK_ULONG count);
  CK_RV DestroyObject(CK_OBJECT_HANDLE h);
  CK_RV DestroyAllPrivateObjects();
  void DestroyAllObjects();
  bool IsValidObjectHandle(CK_OBJECT_HANDLE h) const;
  CPkcs11Object* GetObjectByHandle(CK_OBJECT_HANDLE h) const;
  CK_RV SetHandleForObject(void* obj, CK_OBJECT_HANDLE h, bool overwrite);
  CK_RV GetHandleForObject(void* obj, CK_OBJECT_HANDLE* h) const;
  CK_RV FindObjects(CK_ATTRIBUTE* tmpl, CK_ULONG count, PointerList& found, bool clear);

  void AddFoundObject(CK_OBJECT_HANDLE h) { m_found.Add(h); }
  CK_ULONG CopyFoundObjects(CK_OBJECT_HANDLE* table, CK_ULONG n) const { return m_found.CopyToTable(table, n); }
  CK_ULONG MoveFoundObjects(CK_OBJECT_HANDLE* table, CK_ULONG n) { return m_found.MoveToTable(table, n); }
  void CleanFoundObjects();
  void CleanOperationState();
  void Clean();

  CK_SESSION_HANDLE GetHandle() const { return m_handle; }
  int GetObjectCount() const { return m_objects.GetCount(); }

  CPkcs11OperationState* m_pOperationState = nullptr;
  CPkcs11ObjectHandleList m_found;
  bool m_bFindActive = false;
  CK_ULONG m_lastTokenCheckHigh = 0;
  CK_ULONG m_lastTokenCheckLow = 0;
  TypedPointerList<CPkcs11Object> m_objects{true};
  // Handle -> object of m_objects, so that a read does not walk every session
  // object; kept in step wherever an object gets a handle or goes.
  std::unordered_map<CK_OBJECT_HANDLE, CPkcs11Object*> m_byHandle;
  CK_FLAGS m_flags = 0;
  CK_STATE m_state = 0;
  CK_SLOT_ID m_slotId = 0;
  CK_ULONG m_deviceError = 0;

private:
  __ListPosition* findObject(const void* obj) const;
  void forgetHandle(const CPkcs11Object* o);
  CK_SESSION_HANDLE m_handle;
};

#endif
