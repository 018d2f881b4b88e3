#include "src/pkcs11/pkcs11impl/front/handles.h"

#include <cstring>
#include <new>

namespace {
constexpr int kBlock = 8;
int roundUp(int n) { return (n + kBlock - 1) / kBlock * kBlock; }
}  // namespace

CPkcs11ObjectHandleMap::CPkcs11ObjectHandleMap(const CPkcs11ObjectHandleMap& other) { *this = other; }

CPkcs11ObjectHandleMap& CPkcs11ObjectHandleMap::operator=(const CPkcs11ObjectHandleMap& other)
{
  if (this == &other) return *this;
  FreeMemory();
  if (other.m_alloc > 0) {
    const int n = roundUp(other.m_alloc);
    m_entries = new MapElement[n]();
    std::memcpy(m_entries, other.m_entries, sizeof(MapElement) * other.m_alloc);
    m_alloc = n;
    m_used = other.m_used;
  }
  return *this;
}

CPkcs11ObjectHandleMap::~CPkcs11ObjectHandleMap() { FreeMemory(); }

bool CPkcs11ObjectHandleMap::ReAllocateMemory(int n)
{
  if (n <= m_alloc) return true;
  const int size = roundUp(n);
  MapElement* fresh = new (std::nothrow) MapElement[size]();
  if (!fresh) return false;
  if (m_entries) {
    std::memcpy(fresh, m_entries, sizeof(MapElement) * m_alloc);
    std::memset(static_cast<void*>(m_entries), 0, sizeof(MapElement) * m_alloc);
    delete[] m_entries;
  }
  m_entries = fresh;
  m_alloc = size;
  return true;
}

CPkcs11ObjectHandleMap::MapElement* CPkcs11ObjectHandleMap::Add(void* p, CK_OBJECT_HANDLE h)
{
  MapElement* e = nullptr;
  if (m_used < m_alloc && (p || h)) e = FindUnusedEntry();
  if (!e) {
    const int old = m_alloc;
    if (!ReAllocateMemory(m_alloc + 1)) return nullptr;
    e = &m_entries[old];
  }
  e->object = p;
  e->handle = h;
  ++m_used;
  return e;
}

int CPkcs11ObjectHandleMap::startIndex(const MapElement* after) const
{
  if (!after) return 0;
  const int i = GetIndex(after);
  return i < 0 ? -1 : i + 1;
}

CPkcs11ObjectHandleMap::MapElement* CPkcs11ObjectHandleMap::Find(void* p, const MapElement* after) const
{
  const int start = startIndex(after);
  if (start < 0) return nullptr;
  for (int i = start; i < m_alloc; ++i)
    if (m_entries[i].object == p && !isFree(m_entries[i])) return &m_entries[i];
  return nullptr;
}

CPkcs11ObjectHandleMap::MapElement* CPkcs11ObjectHandleMap::Find(CK_OBJECT_HANDLE h, const MapElement* after) const
{
  const int start = startIndex(after);
  if (start < 0) return nullptr;
  for (int i = start; i < m_alloc; ++i)
    if (m_entries[i].handle == h && !isFree(m_entries[i])) return &m_entries[i];
  return nullptr;
}

bool CPkcs11ObjectHandleMap::Remove(const MapElement* e)
{
  const int i = GetIndex(e);
  if (i < 0) return false;
  if (!isFree(m_entries[i]) && m_used > 0) --m_used;
  m_entries[i] = MapElement{nullptr, 0};
  return true;
}

bool CPkcs11ObjectHandleMap::Remove(void* p, MapElement* after) { return Remove(Find(p, after)); }
bool CPkcs11ObjectHandleMap::Remove(CK_OBJECT_HANDLE h, MapElement* after) { return Remove(Find(h, after)); }

bool CPkcs11ObjectHandleMap::RemoveAll(void* p)
{
  if (!p) return false;
  bool any = false;
  while (MapElement* e = Find(p)) any = Remove(e) || any;
  return any;
}

bool CPkcs11ObjectHandleMap::RemoveAll(CK_OBJECT_HANDLE h)
{
  if (h == 0) return false;
  bool any = false;
  while (MapElement* e = Find(h)) any = Remove(e) || any;
  return any;
}

void* CPkcs11ObjectHandleMap::GetPointerByHandle(CK_OBJECT_HANDLE h, const MapElement* after) const
{
  MapElement* e = Find(h, after);
  return e ? e->object : nullptr;
}

CK_OBJECT_HANDLE CPkcs11ObjectHandleMap::GetHandleByPointer(void* p, const MapElement* after) const
{
  MapElement* e = Find(p, after);
  return e ? e->handle : 0;
}

void* CPkcs11ObjectHandleMap::SetPointerForHandle(CK_OBJECT_HANDLE h, void* p)
{
  MapElement* e = Find(h);
  if (!e) return nullptr;
  void* old = e->object;
  e->object = p;
  return old;
}

CK_OBJECT_HANDLE CPkcs11ObjectHandleMap::SetHandleForPointer(void* p, CK_OBJECT_HANDLE h)
{
  MapElement* e = Find(p);
  if (!e) return 0;
  const CK_OBJECT_HANDLE old = e->handle;
  e->handle = h;
  return old;
}

int CPkcs11ObjectHandleMap::GetIndex(const MapElement* e) const
{
  if (!e || !m_entries || e < m_entries || e >= m_entries + m_alloc) return -1;
  return static_cast<int>(e - m_entries);
}

CPkcs11ObjectHandleMap::MapElement* CPkcs11ObjectHandleMap::GetAtIndex(int index) const
{
  if (index < 0 || index >= m_alloc) return nullptr;
  return &m_entries[index];
}

void CPkcs11ObjectHandleMap::Clean()
{
  if (m_entries) std::memset(static_cast<void*>(m_entries), 0, sizeof(MapElement) * m_alloc);
  m_used = 0;
}

void CPkcs11ObjectHandleMap::FreeMemory()
{
  Clean();
  delete[] m_entries;
  m_entries = nullptr;
  m_alloc = 0;
}

void CPkcs11ObjectHandleMap::UpdateCount()
{
  m_used = 0;
  for (int i = 0; i < m_alloc; ++i)
    if (!isFree(m_entries[i])) ++m_used;
}

CPkcs11ObjectHandleMap::MapElement* CPkcs11ObjectHandleMap::FindUnusedEntry() const
{
  for (int i = 0; i < m_alloc; ++i)
    if (isFree(m_entries[i])) return &m_entries[i];
  return nullptr;
}

CK_ULONG CPkcs11ObjectHandleList::CopyToTable(CK_OBJECT_HANDLE* table, CK_ULONG n) const
{
  if (!table) return static_cast<CK_ULONG>(GetCount());
  CK_ULONG done = 0;
  for (__ListPosition* p = GetHeadPosition(); p && done < n;) table[done++] = GetNext(p);
  return done;
}

CK_ULONG CPkcs11ObjectHandleList::MoveToTable(CK_OBJECT_HANDLE* table, CK_ULONG n)
{
  if (!table) return static_cast<CK_ULONG>(GetCount());
  CK_ULONG done = 0;
  while (done < n && !IsEmpty()) table[done++] = RemoveHead();
  return done;
}
