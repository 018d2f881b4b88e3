#include "sc_path.h"

#include <cstring>
#include <new>

#include "ZirizException.h"

namespace {

unsigned short* newIds(unsigned short n) { return new unsigned short[n == 0 ? 1 : n]; }

}  // namespace

SCPath::SCPath(unsigned short* p, unsigned short n, bool own)
    : ids(p), length(p != nullptr ? n : 0), capacity(own && p != nullptr ? n : 0), aid(nullptr), aidLength(0),
      absIds(nullptr), absLength(0), absCapacity(0)
{
  if (p == nullptr)
    ids = nullptr;
}

SCPath::SCPath(const unsigned short* p, unsigned short n)
    : ids(nullptr), length(0), capacity(0), aid(nullptr), aidLength(0), absIds(nullptr), absLength(0), absCapacity(0)
{
  Set(p, n);
}

SCPath::SCPath(const SCPath& other)
    : ids(nullptr), length(0), capacity(0), aid(nullptr), aidLength(0), absIds(nullptr), absLength(0), absCapacity(0)
{
  Set(other.ids, other.length);
}

SCPath& SCPath::operator=(const SCPath& other)
{
  if (this != &other) {
    Set(other.ids, other.length);
    SetAid(other.aid, other.aidLength);
  }
  return *this;
}

SCPath::~SCPath()
{
  releaseIds();
  releaseAbsolute();
  delete[] aid;
}

void SCPath::releaseIds()
{
  if (capacity != 0)
    delete[] ids;
  ids = nullptr;
  length = 0;
  capacity = 0;
}

void SCPath::releaseAbsolute()
{
  delete[] absIds;
  absIds = nullptr;
  absLength = 0;
  absCapacity = 0;
}

bool SCPath::Set(const unsigned short* p, unsigned short n)
{
  if (p == nullptr || n == 0) {
    releaseIds();
    return true;
  }
  if (p == ids && n <= length) {
    length = n;
    return true;
  }
  if (capacity < n) {
    unsigned short* fresh = newIds(n);
    std::memcpy(fresh, p, n * sizeof(unsigned short));
    releaseIds();
    ids = fresh;
    capacity = n;
  } else {
    std::memmove(ids, p, n * sizeof(unsigned short));
  }
  length = n;
  return true;
}

bool SCPath::Append(const unsigned short* p, unsigned short n)
{
  if (p == nullptr || n == 0)
    return true;
  const unsigned int total = static_cast<unsigned int>(length) + n;
  if (total > 0xFFFF)
    throw std::bad_alloc();
  if (capacity >= total) {
    std::memmove(ids + length, p, n * sizeof(unsigned short));
  } else {
    unsigned short* fresh = newIds(static_cast<unsigned short>(total));
    if (length != 0)
      std::memcpy(fresh, ids, length * sizeof(unsigned short));
    std::memcpy(fresh + length, p, n * sizeof(unsigned short));
    if (capacity != 0)
      delete[] ids;
    ids = fresh;
    capacity = static_cast<unsigned short>(total);
  }
  length = static_cast<unsigned short>(total);
  return true;
}

bool SCPath::Prepend(const unsigned short* p, unsigned short n)
{
  if (p == nullptr || n == 0)
    return true;
  const unsigned int total = static_cast<unsigned int>(length) + n;
  if (total > 0xFFFF)
    throw std::bad_alloc();
  if (capacity >= total) {
    std::memmove(ids + n, ids, length * sizeof(unsigned short));
    std::memmove(ids, p, n * sizeof(unsigned short));
  } else {
    unsigned short* fresh = newIds(static_cast<unsigned short>(total));
    std::memcpy(fresh, p, n * sizeof(unsigned short));
    if (length != 0)
      std::memcpy(fresh + n, ids, length * sizeof(unsigned short));
    if (capacity != 0)
      delete[] ids;
    ids = fresh;
    capacity = static_cast<unsigned short>(total);
  }
  length = static_cast<unsigned short>(total);
  return true;
}

bool SCPath::Change(const unsigned short* p, unsigned short n)
{
  if (p != nullptr && n > 0 && p[0] != SC_FILE_ID_MASTER_FILE)
    return Append(p, n);
  return Set(p, n);
}

unsigned short* SCPath::GetBuffer(unsigned short n)
{
  if (ids != nullptr && capacity >= n && capacity != 0)
    return ids;
  unsigned short* fresh = newIds(n);
  const unsigned short keep = length < n ? length : n;
  if (keep != 0)
    std::memcpy(fresh, ids, keep * sizeof(unsigned short));
  if (capacity != 0)
    delete[] ids;
  ids = fresh;
  capacity = n;
  length = keep;
  return ids;
}

bool SCPath::SetAid(const unsigned char* a, unsigned short n)
{
  if (a == aid && n == aidLength)
    return true;
  unsigned char* fresh = nullptr;
  if (a != nullptr && n != 0) {
    fresh = new unsigned char[n];
    std::memcpy(fresh, a, n);
  }
  delete[] aid;
  aid = fresh;
  aidLength = fresh != nullptr ? n : 0;
  return true;
}

const unsigned short* SCPath::GetAbsolute(const unsigned short* base, unsigned short baseLength,
                                          unsigned short* outLength)
{
  const bool haveBase = base != nullptr && baseLength > 0;
  if (haveBase && base[0] != SC_FILE_ID_MASTER_FILE) {
    if (outLength != nullptr)
      *outLength = 0;
    return nullptr;
  }
  if (length > 0 && ids[0] == SC_FILE_ID_MASTER_FILE) {
    if (outLength != nullptr)
      *outLength = length;
    return ids;
  }
  static const unsigned short kRoot = SC_FILE_ID_MASTER_FILE;
  const unsigned short* prefix = haveBase ? base : &kRoot;
  const unsigned short prefixLength = haveBase ? baseLength : 1;
  const unsigned int total = static_cast<unsigned int>(prefixLength) + length;
  if (total > 0xFFFF)
    throw std::bad_alloc();
  if (absCapacity < total) {
    unsigned short* fresh = newIds(static_cast<unsigned short>(total));
    releaseAbsolute();
    absIds = fresh;
    absCapacity = static_cast<unsigned short>(total);
  }
  std::memmove(absIds, prefix, prefixLength * sizeof(unsigned short));
  if (length != 0)
    std::memcpy(absIds + prefixLength, ids, length * sizeof(unsigned short));
  absLength = static_cast<unsigned short>(total);
  if (outLength != nullptr)
    *outLength = absLength;
  return absIds;
}

bool SCPath::GetAbsolute(const SCPath& base, SCPath& out)
{
  unsigned short n = 0;
  const unsigned short* abs = GetAbsolute(base.ids, base.length, &n);
  if (abs == nullptr)
    return false;
  if (&out == this) {
    // Set copies before it frees: the source may be our own buffer.
    SCPath copy(abs, n);
    return Set(copy);
  }
  return out.Set(abs, n);
}

bool SCPath::SetAbsolute(const unsigned short* base, unsigned short n)
{
  unsigned short count = 0;
  const unsigned short* abs = GetAbsolute(base, n, &count);
  if (abs == nullptr)
    return false;
  if (abs != ids)
    Set(absIds, count);
  releaseAbsolute();
  return true;
}

bool SCPath::SetAbsolute(const SCPath& base) { return SetAbsolute(base.ids, base.length); }

const unsigned short* SCPath::GetRelative(const unsigned short* path, unsigned short n, const unsigned short* base,
                                          unsigned short baseLength, unsigned short* outLength)
{
  static const unsigned short kRoot = SC_FILE_ID_MASTER_FILE;
  if (path != nullptr && n > 0 && path[0] != SC_FILE_ID_MASTER_FILE)
    return nullptr;
  if (base == nullptr || baseLength == 0) {
    base = &kRoot;
    baseLength = 1;
  } else if (base[0] != SC_FILE_ID_MASTER_FILE) {
    return nullptr;
  }
  if (path == nullptr || n == 0) {
    path = &kRoot;
    n = 1;
  }
  if (n < baseLength)
    return nullptr;
  for (unsigned short i = 0; i < baseLength; ++i)
    if (path[i] != base[i])
      return nullptr;
  if (outLength != nullptr)
    *outLength = static_cast<unsigned short>(n - baseLength);
  return path + baseLength;
}

bool SCPath::IsAbsolutePath(const unsigned short* p, unsigned short n)
{
  return p == nullptr || n == 0 || p[0] == SC_FILE_ID_MASTER_FILE;
}

bool SCPath::IsRootPath(const unsigned short* p, unsigned short n)
{
  return p == nullptr || n == 0 || (n == 1 && p[0] == SC_FILE_ID_MASTER_FILE);
}

bool SCPath::ComparePaths(const unsigned short* a, unsigned short na, const unsigned short* b, unsigned short nb)
{
  if (IsRootPath(a, na) && IsRootPath(b, nb))
    return true;
  if (a == nullptr || b == nullptr || na != nb)
    return false;
  return std::memcmp(a, b, na * sizeof(unsigned short)) == 0;
}

// ---- SCPathList -------------------------------------------------------------------------

SCPathList::SCPathList(bool own) : TypedPointerList<SCPath>(own, 8), deleteOnDestroy(own) {}

SCPathList::~SCPathList()
{
  if (!deleteOnDestroy)
    RemoveAll();
  // An owning list is emptied tail first by the base.
}

__ListPosition* SCPathList::FindPathPosition(const unsigned short* ids, unsigned short n) const
{
  for (__ListPosition* p = GetHeadPosition(); p != nullptr; p = p->pNodeNext)
    if (GetAt(p)->CompareTo(ids, n))
      return p;
  return nullptr;
}

SCPath* SCPathList::FindPath(const unsigned short* ids, unsigned short n) const
{
  __ListPosition* p = FindPathPosition(ids, n);
  return p != nullptr ? GetAt(p) : nullptr;
}

bool SCPathList::RemovePath(const unsigned short* ids, unsigned short n)
{
  __ListPosition* p = FindPathPosition(ids, n);
  if (p == nullptr)
    return false;
  SCPath* entry = static_cast<SCPath*>(RemoveAt(p));
  if (deleteOnDestroy)
    delete entry;
  return true;
}

bool SCPathList::AddPath(const unsigned short* ids, unsigned short n)
{
  ZIRIZ_ASSERT(deleteOnDestroy);
  SCPath* copy = new SCPath(ids, n);
  __ListPosition* p = nullptr;
  try {
    p = AddTail(copy);
  } catch (...) {
    delete copy;
    throw;
  }
  if (p == nullptr) {
    delete copy;
    return false;
  }
  return true;
}

bool SCPathList::AddPath(const SCPath* path)
{
  if (path == nullptr)
    return false;
  if (deleteOnDestroy)
    return AddPath(path->GetIds(), path->GetLength());
  return AddTail(const_cast<SCPath*>(path)) != nullptr;
}

bool SCPathList::AddPathIfNotExist(const unsigned short* ids, unsigned short n)
{
  if (FindPath(ids, n) != nullptr)
    return true;
  return AddPath(ids, n);
}

bool SCPathList::AddPathIfNotExist(const SCPath* path)
{
  if (path == nullptr)
    return false;
  if (FindPath(path->GetIds(), path->GetLength()) != nullptr)
    return true;
  return AddPath(path);
}

bool SCPathList::FindSubPaths(SCPathList& out, const unsigned short* dir, unsigned short dirLength) const
{
  if (!SCPath::IsAbsolutePath(dir, dirLength))
    return false;
  for (__ListPosition* p = GetHeadPosition(); p != nullptr; p = p->pNodeNext) {
    const SCPath* entry = GetAt(p);
    if (!entry->IsAbsolute()) {
      if (out.FindPath(entry->GetIds(), entry->GetLength()) != nullptr)
        continue;
      if (!out.AddPath(entry))
        return false;
      continue;
    }
    unsigned short restLength = 0;
    const unsigned short* rest = SCPath::GetRelative(entry->GetIds(), entry->GetLength(), dir, dirLength, &restLength);
    if (rest == nullptr || restLength == 0)
      continue;
    if (out.FindPath(rest, restLength) != nullptr)
      continue;
    if (!out.AddPathIfNotExist(entry))
      return false;
  }
  return true;
}

bool SCPathList::GetList(const unsigned short* dir, unsigned short dirLength, ListFilesType type, unsigned short* out,
                         unsigned short* count) const
{
  SCPathList found(false);
  bool ok = FindSubPaths(found, dir, dirLength);
  if (!ok || count == nullptr)
    return ok;
  const int total = found.GetCount();
  if (out == nullptr) {
    *count = static_cast<unsigned short>(total);
    return true;
  }
  if (*count < total) {
    *count = static_cast<unsigned short>(total);
    return false;
  }
  *count = 0;
  for (__ListPosition* p = found.GetHeadPosition(); p != nullptr; p = p->pNodeNext) {
    const SCPath* entry = GetAt(p);
    const unsigned short* relpath = entry->GetIds();
    unsigned short relpathlen = entry->GetLength();
    if (entry->IsAbsolute())
      relpath = SCPath::GetRelative(entry->GetIds(), entry->GetLength(), dir, dirLength, &relpathlen);
    ZIRIZ_ASSERT(relpath && relpathlen);
    ZIRIZ_ASSERT(*relpath != SC_FILE_ID_MASTER_FILE);
    if (type == LIST_FILES && relpathlen != 1)
      continue;
    if (type == LIST_SUBDIRS && relpathlen <= 1)
      continue;
    bool seen = false;
    for (unsigned short i = 0; i < *count && !seen; ++i)
      seen = out[i] == relpath[0];
    if (!seen)
      out[(*count)++] = relpath[0];
  }
  return true;
}
