// Card file paths: a chain of 16-bit file identifiers from the master file,
// optionally with the application identifier it belongs to, and a list of
// such paths that answers what lies directly inside a directory.
#ifndef LIBSMARTCARD_SC_PATH_H
#define LIBSMARTCARD_SC_PATH_H

#include "PtrList.h"

constexpr unsigned short SC_FILE_ID_MASTER_FILE = 0x3F00;

class SCPath {
public:
  // Wraps the caller's array: with `own` the array (from new[]) belongs to the
  // path; otherwise it is borrowed, never written and never freed.
  SCPath(unsigned short* ids, unsigned short n, bool own);
  SCPath() : SCPath(nullptr, 0, false) {}
  // Copies the identifiers.
  SCPath(const unsigned short* ids, unsigned short n);
  // Copies the identifiers only: no AID, no absolute buffer.
  SCPath(const SCPath& other);
  SCPath& operator=(const SCPath& other);
  ~SCPath();

  bool Set(const unsigned short* ids, unsigned short n);
  bool Set(const SCPath& other) { return Set(other.ids, other.length); }
  bool Append(const unsigned short* ids, unsigned short n);
  bool Prepend(const unsigned short* ids, unsigned short n);
  // A relative step is appended; an absolute or empty path replaces this one.
  bool Change(const unsigned short* ids, unsigned short n);
  // Room for at least n identifiers; the caller then sets the length.
  unsigned short* GetBuffer(unsigned short n);
  void SetLength(unsigned short n) { length = n; }

  bool SetAid(const unsigned char* aid, unsigned short n);
  bool IsAidValid() const { return aidLength != 0; }
  const unsigned char* GetAid() const { return aid; }
  unsigned short GetAidLength() const { return aidLength; }

  const unsigned short* GetIds() const { return ids; }
  unsigned short GetLength() const { return length; }
  bool IsEmpty() const { return length == 0; }

  // The absolute form against the directory `base` (itself absolute); null
  // with *outLength 0 when the base is not absolute. The result is the path's
  // own buffer or the absolute buffer, valid until the next change.
  const unsigned short* GetAbsolute(const unsigned short* base, unsigned short baseLength,
                                    unsigned short* outLength);
  bool GetAbsolute(const SCPath& base, SCPath& out);
  bool SetAbsolute(const SCPath& base);
  bool SetAbsolute(const unsigned short* base, unsigned short n);

  // The part of the absolute `path` below the absolute directory `base`; null
  // when it does not lie there. *outLength is written only on success.
  static const unsigned short* GetRelative(const unsigned short* path, unsigned short n, const unsigned short* base,
                                           unsigned short baseLength, unsigned short* outLength);
  static bool IsAbsolutePath(const unsigned short* ids, unsigned short n);
  static bool IsRootPath(const unsigned short* ids, unsigned short n);
  static bool ComparePaths(const unsigned short* a, unsigned short na, const unsigned short* b, unsigned short nb);
  bool CompareTo(const SCPath& other) const { return ComparePaths(ids, length, other.ids, other.length); }
  bool CompareTo(const unsigned short* other, unsigned short n) const { return ComparePaths(ids, length, other, n); }
  bool IsAbsolute() const { return IsAbsolutePath(ids, length); }

private:
  void releaseIds();
  void releaseAbsolute();

  unsigned short* ids;
  unsigned short length;
  unsigned short capacity;
  unsigned char* aid;
  unsigned short aidLength;
  unsigned short* absIds;
  unsigned short absLength;
  unsigned short absCapacity;
};

class SCPathList : public TypedPointerList<SCPath> {
public:
  enum ListFilesType { LIST_ALL = 0, LIST_FILES = 1, LIST_SUBDIRS = 2 };

  explicit SCPathList(bool deleteOnDestroy);
  ~SCPathList() override;
  SCPathList(const SCPathList&) = delete;
  SCPathList& operator=(const SCPathList&) = delete;

  __ListPosition* FindPathPosition(const unsigned short* ids, unsigned short n) const;
  SCPath* FindPath(const unsigned short* ids, unsigned short n) const;
  bool RemovePath(const unsigned short* ids, unsigned short n);
  bool AddPath(const unsigned short* ids, unsigned short n);
  bool AddPath(const SCPath* path);
  bool AddPathIfNotExist(const unsigned short* ids, unsigned short n);
  bool AddPathIfNotExist(const SCPath* path);
  bool FindSubPaths(SCPathList& out, const unsigned short* dir, unsigned short dirLength) const;
  bool GetList(const unsigned short* dir, unsigned short dirLength, ListFilesType type, unsigned short* ids,
               unsigned short* count) const;
  bool OwnsEntries() const { return deleteOnDestroy; }

private:
  bool deleteOnDestroy;
};

#endif
