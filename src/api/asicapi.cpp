// ASiC-S containers over libzip: the source callback over a GenericFile and
// the listing of a container's data entries.
#include "src/api/asicapi.h"

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

// Lists the data entries of a zip container held in a stream, by letting libzip read that stream
// through a callback. listAsicDetachedFiles wraps the stream in an AsicSource, openArchive builds
// a libzip source over it, and libzip's requests reach readDataCallback through a thin adapter
// that only converts types. Failures meet in the AsicSource: a failing command stores its code
// there, and a later ZIP_SOURCE_ERROR hands it to libzip.
constexpr int kReadInFile = 59;
constexpr int kBadFormat = 89;

std::int64_t fail(AsicSource& s, int zipError)
{
  s.zipError = zipError;
  s.sysError = 0;
  return -1;
}

// zip_discard drops the handle without writing anything back, which is enough for an archive
// opened read-only.
struct ArchiveCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};

}  // namespace

std::int64_t readDataCallback(void* userdata, void* data, std::uint64_t len, int cmd)
{
  auto* src = static_cast<AsicSource*>(userdata);
  if (src == nullptr || src->stream == nullptr)
    return -1;
  GenericFile& f = *src->stream;
  switch (static_cast<zip_source_cmd_t>(cmd)) {
  // These leave the stream alone: it belongs to the caller and stays usable after libzip frees the
  // source.
  case ZIP_SOURCE_OPEN:
  case ZIP_SOURCE_CLOSE:
  case ZIP_SOURCE_FREE:
  case ZIP_SOURCE_BEGIN_WRITE:
  case ZIP_SOURCE_COMMIT_WRITE:
    return 0;
  case ZIP_SOURCE_READ: {
    std::uint64_t got = 0;
    // A short count is a valid answer and 0 means the end; a count above len would claim more
    // bytes than the buffer holds, so it is an error.
    if (f.read(len, data, &got) != 0 || got > len)
      return fail(*src, ZIP_ER_READ);
    return static_cast<std::int64_t>(got);
  }
  case ZIP_SOURCE_STAT: {
    // A buffer smaller than the structure would be overrun by zip_stat_init.
    if (len < sizeof(zip_stat_t))
      return fail(*src, ZIP_ER_INTERNAL);
    auto* st = static_cast<zip_stat_t*>(data);
    zip_stat_init(st);
    const std::int64_t size = f.length();
    if (size < 0)
      return fail(*src, ZIP_ER_READ);
    st->size = static_cast<zip_uint64_t>(size);
    st->mtime = std::time(nullptr);
    st->comp_method = ZIP_CM_STORE;
    st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
    return sizeof(zip_stat_t);
  }
  case ZIP_SOURCE_SEEK:
  case ZIP_SOURCE_SEEK_WRITE: {
    if (len < sizeof(zip_source_args_seek_t))
      return fail(*src, ZIP_ER_INVAL);
    const auto* args = static_cast<const zip_source_args_seek_t*>(data);
    // The target is counted from base: with SEEK_CUR, position 100 and offset -30 it is 70, while
    // offset -130 gives -30 and is refused.
    std::int64_t base = 0;
    if (args->whence == SEEK_END)
      base = f.length();
    else if (args->whence == SEEK_CUR)
      base = f.get_pos();
    else if (args->whence != SEEK_SET)
      return fail(*src, ZIP_ER_INVAL);
    if (base < 0)
      return fail(*src, ZIP_ER_SEEK);
    const std::int64_t target = base + args->offset;
    if ((args->offset > 0 && target < base) || target < 0 || f.set_pos(target) != 0)
      return fail(*src, ZIP_ER_SEEK);
    return 0;
  }
  case ZIP_SOURCE_TELL:
  case ZIP_SOURCE_TELL_WRITE: {
    const std::int64_t pos = f.get_pos();
    if (pos < 0)
      return fail(*src, ZIP_ER_TELL);
    return pos;
  }
  case ZIP_SOURCE_WRITE:
    if (f.write(len, data) != 0)
      return fail(*src, ZIP_ER_WRITE);
    return static_cast<std::int64_t>(len);
  case ZIP_SOURCE_SUPPORTS:
    return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_SEEK,
                                          ZIP_SOURCE_TELL, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_BEGIN_WRITE,
                                          ZIP_SOURCE_WRITE, ZIP_SOURCE_FREE, ZIP_SOURCE_COMMIT_WRITE,
                                          ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE,
                                          ZIP_SOURCE_REMOVE, -1);
  case ZIP_SOURCE_ERROR: {
    if (len < 2 * sizeof(int))
      return -1;
    int pair[2] = {src->zipError, src->sysError};
    std::memcpy(data, pair, sizeof pair);
    return sizeof pair;
  }
  default:
    return fail(*src, ZIP_ER_OPNOTSUPP);
  }
}

namespace {

zip_int64_t callback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
{
  return readDataCallback(userdata, data, len, static_cast<int>(cmd));
}

// Opens the archive in `in` for reading: 0, 59 or 89.
int openArchive(AsicSource& src, std::unique_ptr<zip_t, ArchiveCloser>& archive)
{
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_function_create(callback, &src, &error);
  if (source == nullptr) {
    zip_error_fini(&error);
    return kReadInFile;
  }
  // On success the archive takes over source, so it is freed here only when opening fails; freeing
  // it after a success would free it twice.
  zip_t* z = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  if (z == nullptr) {
    zip_source_free(source);
    return kBadFormat;
  }
  archive.reset(z);
  return 0;
}

}  // namespace

int listAsicDetachedFiles(GenericFile* in, std::list<ZipEntry>& entries)
{
  if (in == nullptr)
    return 20;
  AsicSource src;
  src.stream = in;
  // Declared after src so that it is destroyed first: discarding the archive still calls back with
  // src.
  std::unique_ptr<zip_t, ArchiveCloser> archive;
  int rc = openArchive(src, archive);
  if (rc != 0)
    return rc;
  const zip_int64_t count = zip_get_num_entries(archive.get(), ZIP_FL_UNCHANGED);
  if (count <= 0)
    return kBadFormat;
  bool container = false;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_UNCHANGED);
    if (name == nullptr || *name == '\0')
      continue;
    const std::string n(name);
    if (n == "mimetype" || n.find("META-INF") != std::string::npos) {
      container = true;
      continue;
    }
    ZipEntry e;
    e.name = n;
    // The index is the place in the archive, not in the list: with mimetype, a.txt and META-INF/x
    // the one listed entry is a.txt with index 1.
    e.index = static_cast<std::int32_t>(i);
    entries.push_back(e);
  }
  return container ? 0 : kBadFormat;
}
