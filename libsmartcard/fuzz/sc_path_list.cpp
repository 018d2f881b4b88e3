// Fuzz target for card path lists: the input is a set of paths (a length byte,
// then that many big-endian identifiers) whose last record is the directory.
// The paths go into an owning list; FindSubPaths and GetList of every kind run
// over the directory and their answers are checked against each other.
#include "sc_path.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ZirizException.h"

namespace {

void check(bool ok)
{
  if (!ok) std::abort();
}

std::vector<std::vector<unsigned short>> records(const uint8_t* data, size_t size)
{
  std::vector<std::vector<unsigned short>> out;
  size_t i = 0;
  while (i < size && out.size() < 64) {
    const size_t n = data[i++] % 9;
    std::vector<unsigned short> ids;
    for (size_t k = 0; k < n && i + 1 < size; ++k, i += 2)
      ids.push_back(static_cast<unsigned short>(data[i] << 8 | data[i + 1]));
    out.push_back(ids);
  }
  return out;
}

// GetList with the size query first, then a buffer of that size; false when
// the list refused the directory.
bool listed(const SCPathList& list, const std::vector<unsigned short>& dir, SCPathList::ListFilesType type,
            std::vector<unsigned short>* ids)
{
  unsigned short count = 0;
  if (!list.GetList(dir.data(), static_cast<unsigned short>(dir.size()), type, nullptr, &count))
    return false;
  if (count > 0) {
    // One slot short is refused with the size.
    unsigned short shortCount = static_cast<unsigned short>(count - 1);
    std::vector<unsigned short> small(count);
    check(!list.GetList(dir.data(), static_cast<unsigned short>(dir.size()), type, small.data(), &shortCount));
    check(shortCount == count);
  }
  ids->assign(count + 1u, 0);
  unsigned short got = count;
  check(list.GetList(dir.data(), static_cast<unsigned short>(dir.size()), type, ids->data(), &got));
  check(got <= count);
  ids->resize(got);
  for (size_t a = 0; a < ids->size(); ++a)
    for (size_t b = a + 1; b < ids->size(); ++b)
      check((*ids)[a] != (*ids)[b]);
  return true;
}

bool contains(const std::vector<unsigned short>& v, unsigned short id)
{
  for (unsigned short x : v)
    if (x == id) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  std::vector<std::vector<unsigned short>> recs = records(data, size);
  if (recs.empty()) return 0;
  const std::vector<unsigned short> dir = recs.back();
  recs.pop_back();

  SCPathList list(true);
  for (const std::vector<unsigned short>& r : recs) {
    check(list.AddPathIfNotExist(r.data(), static_cast<unsigned short>(r.size())));
    check(list.FindPath(r.data(), static_cast<unsigned short>(r.size())) != nullptr);
  }
  check(list.GetCount() <= static_cast<int>(recs.size()));

  SCPathList sub(false);
  const bool absolute = SCPath::IsAbsolutePath(dir.data(), static_cast<unsigned short>(dir.size()));
  check(list.FindSubPaths(sub, dir.data(), static_cast<unsigned short>(dir.size())) == absolute);
  check(sub.GetCount() <= list.GetCount());

  try {
    std::vector<unsigned short> all, files, subdirs;
    const bool ok = listed(list, dir, SCPathList::LIST_ALL, &all);
    check(ok == absolute);
    if (!ok) return 0;
    check(listed(list, dir, SCPathList::LIST_FILES, &files));
    check(listed(list, dir, SCPathList::LIST_SUBDIRS, &subdirs));
    for (unsigned short id : files) check(contains(all, id));
    for (unsigned short id : subdirs) check(contains(all, id));
    for (unsigned short id : all) check(contains(files, id) || contains(subdirs, id));
  } catch (const ZirizException&) {
    // A listed remainder that is empty or starts at the master file: the
    // list's own consistency check.
  }
  // Removing every path empties the owning list.
  for (const std::vector<unsigned short>& r : recs)
    list.RemovePath(r.data(), static_cast<unsigned short>(r.size()));
  check(list.GetCount() == 0);
  return 0;
}
