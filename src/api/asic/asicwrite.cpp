// The ASiC-S writer; see the header. The archive is built in a libzip memory
// buffer and copied into the output stream once it is complete.
#include "src/api/asic/asicwrite.h"

#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "File.h"
#include "GenericFile.h"

namespace {

const char kMimeType[] = "application/vnd.etsi.asic-s+zip";
constexpr int kInvPar = 20;
constexpr int kOpenInFile = 56;
constexpr int kOpenOutFile = 57;
constexpr int kWriteOutFile = 62;
constexpr int kBadFormat = 89;
// Reading a stream stops at this size: a container holds documents a
// signature context loaded, never more than this.
constexpr std::uint64_t kMaxEntry = std::uint64_t(1) << 32;

// The whole of a stream from its start; false when it cannot be read.
bool readAll(GenericFile& f, std::string& out)
{
  out.clear();
  if (f.set_pos(0) != 0)
    return false;
  char buf[65536];
  for (;;) {
    std::uint64_t got = 0;
    if (f.read(sizeof buf, buf, &got) != 0 || got > sizeof buf)
      return false;
    if (got == 0)
      return true;
    out.append(buf, static_cast<std::size_t>(got));
    if (out.size() > kMaxEntry)
      return false;
  }
}

// Adds `data` (copied by libzip's buffer source, freed by it) as `name`.
bool addEntry(zip_t* z, const char* name, const std::string& data, bool stored)
{
  void* copy = nullptr;
  if (!data.empty()) {
    copy = std::malloc(data.size());
    if (copy == nullptr)
      return false;
    std::memcpy(copy, data.data(), data.size());
  }
  zip_source_t* s = zip_source_buffer(z, copy, data.size(), 1);
  if (s == nullptr) {
    std::free(copy);
    return false;
  }
  const zip_int64_t index = zip_file_add(z, name, s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (index < 0) {
    zip_source_free(s);
    return false;
  }
  return !stored || zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) == 0;
}

struct SourceRelease {
  void operator()(zip_source_t* s) const { zip_source_free(s); }
};

}  // namespace

int zipXadesSignature(GenericFile* out, const std::string& signaturePath, MVxmlDocs& docs)
{
  if (out == nullptr)
    return kInvPar;
  std::string signature;
  {
    File f;
    if (f.open(signaturePath.c_str(), "rb") != 0 || !readAll(f, signature))
      return kOpenInFile;
  }

  zip_error_t error;
  zip_error_init(&error);
  std::unique_ptr<zip_source_t, SourceRelease> buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
  if (!buffer) {
    zip_error_fini(&error);
    return kOpenOutFile;
  }
  // The buffer outlives the archive: the archive's close writes into it.
  zip_source_keep(buffer.get());
  zip_t* z = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error);
  zip_error_fini(&error);
  if (z == nullptr) {
    zip_source_free(buffer.get());  // the reference the archive did not take
    return kBadFormat;
  }

  int rc = 0;
  if (!addEntry(z, "mimetype", std::string(kMimeType, sizeof kMimeType - 1), true))
    rc = kWriteOutFile;
  for (MVxmlDoc* d : docs) {
    if (rc != 0)
      break;
    if (d == nullptr || d->source == nullptr || d->name.empty())
      continue;
    std::string data;
    if (!readAll(*d->source, data)) {
      rc = kOpenOutFile;
      break;
    }
    d->source->set_pos(0);
    if (!addEntry(z, d->name.c_str(), data, false))
      rc = kOpenOutFile;
  }
  if (rc == 0 && zip_dir_add(z, "META-INF/", ZIP_FL_ENC_UTF_8) < 0)
    rc = kWriteOutFile;
  if (rc == 0 && !addEntry(z, "META-INF/signatures.xml", signature, false))
    rc = kWriteOutFile;
  if (rc != 0) {
    zip_discard(z);
    return rc;
  }
  if (zip_close(z) != 0) {
    zip_discard(z);
    return kWriteOutFile;
  }

  // Copy the finished archive into the output stream.
  if (zip_source_open(buffer.get()) != 0)
    return kWriteOutFile;
  char chunk[65536];
  for (;;) {
    const zip_int64_t n = zip_source_read(buffer.get(), chunk, sizeof chunk);
    if (n < 0) {
      zip_source_close(buffer.get());
      return kWriteOutFile;
    }
    if (n == 0)
      break;
    if (out->write(static_cast<std::uint64_t>(n), chunk) != 0) {
      zip_source_close(buffer.get());
      return kWriteOutFile;
    }
  }
  zip_source_close(buffer.get());
  return 0;
}
