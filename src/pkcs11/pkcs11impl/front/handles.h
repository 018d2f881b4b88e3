// Object handles: the card token's map between its objects and their
// handles, and the list of found handles that waits for C_FindObjects.
#ifndef PKCS11IMPL_HANDLES_H
#define PKCS11IMPL_HANDLES_H

#include "IntegerNumberList.h"
#include "p11types.h"

class CPkcs11ObjectHandleMap {
public:
  struct MapElement {
    void* object;
    CK_OBJECT_HANDLE handle;
  };

  CPkcs11ObjectHandleMap() = default;
  CPkcs11ObjectHandleMap(const CPkcs11ObjectHandleMap& other);
  CPkcs11ObjectHandleMap& operator=(const CPkcs11ObjectHandleMap& other);
  ~CPkcs11ObjectHandleMap();

  MapElement* Add(void* p, CK_OBJECT_HANDLE h);
  bool Remove(void* p, MapElement* after = nullptr);
  bool Remove(CK_OBJECT_HANDLE h, MapElement* after = nullptr);
  bool Remove(const MapElement* e);
  bool RemoveAll(void* p);
  bool RemoveAll(CK_OBJECT_HANDLE h);
  MapElement* Find(void* p, const MapElement* after = nullptr) const;
  MapElement* Find(CK_OBJECT_HANDLE h, const MapElement* after = nullptr) const;
  void* GetPointerByHandle(CK_OBJECT_HANDLE h, const MapElement* after = nullptr) const;
  CK_OBJECT_HANDLE GetHandleByPointer(void* p, const MapElement* after = nullptr) const;
  void* SetPointerForHandle(CK_OBJECT_HANDLE h, void* p);
  CK_OBJECT_HANDLE SetHandleForPointer(void* p, CK_OBJECT_HANDLE h);

  int GetCount() const { return m_used; }
  int GetAllocCount() const { return m_alloc; }
  int GetIndex(const MapElement* e) const;
  MapElement* GetAtIndex(int index) const;
  void Clean();
  void FreeMemory();
  bool ReAllocateMemory(int n);
  void UpdateCount();
  MapElement* FindUnusedEntry() const;

private:
  static bool isFree(const MapElement& e) { return e.object == nullptr && e.handle == 0; }
  // The first index after `after` (0 for null); -1 when `after` lies outside.
  int startIndex(const MapElement* after) const;

  MapElement* m_entries = nullptr;
  int m_used = 0;
  int m_alloc = 0;
};

class CPkcs11ObjectHandleList : public IntegerNumberList {
public:
  CPkcs11ObjectHandleList() = default;

  void Add(CK_OBJECT_HANDLE h) { AddTail(h); }
  CK_ULONG CopyToTable(CK_OBJECT_HANDLE* table, CK_ULONG n) const;
  CK_ULONG MoveToTable(CK_OBJECT_HANDLE* table, CK_ULONG n);
};

#endif
