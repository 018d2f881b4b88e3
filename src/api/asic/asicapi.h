#pragma once
// ASiC-S containers: zip archives holding the signed data files and one
// signature entry, read through libzip over the suite's streams.
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "libut/GenericFile.h"

struct zip_file;
struct zip;

// One entry of a container, in archive order.
struct ZipEntry {
  std::string name;
  zip_file* file = nullptr;  // the open entry; null in listings
  std::int32_t index = 0;
  bool signature = false;    // one of the two signature entries
};

// What the libzip source callback works on: the stream that holds the
// archive and the last error, which ZIP_SOURCE_ERROR hands out.
struct AsicSource {
  GenericFile* stream = nullptr;
  int zipError = 0;
  int sysError = 0;
};

// The libzip source callback over `userdata` (an AsicSource). A failed
// read, write, seek or tell answers -1 and records the error.
std::int64_t readDataCallback(void* userdata, void* data, std::uint64_t len, int cmd);

// Appends the data entries of the container in `in` to `entries`: 0, 59
// when no source can be made over the stream, 89 for no archive, an empty
// one or one without "mimetype" or "META-INF" entries (the data entries
// found stay appended).
int listAsicDetachedFiles(GenericFile* in, std::list<ZipEntry>& entries);

struct MRVctx;
class MsgInfo;
// One archive opened for reading over a stream. The entry streams handed to
// a signature context keep it alive; once the call that opened it ends, the
// stream is detached, so that a late read fails instead of touching a
// stream that may be gone.
struct AsicArchive {
  AsicSource src;
  struct zip* zip = nullptr;
  AsicArchive() = default;
  AsicArchive(const AsicArchive&) = delete;
  AsicArchive& operator=(const AsicArchive&) = delete;
  ~AsicArchive();
};


// The most a signature entry may hold once decompressed.
inline constexpr std::uint64_t kAsicMaxSignatureEntry = std::uint64_t(64) << 20;

// A read-only stream over one open entry of an archive, which it keeps alive.
// The entry is read once from its start; set_pos(0) starts it again (the
// entry is reopened), every other position fails. `limit` bounds what the
// entry may yield: reading past it fails.
class AsicZipFile : public GenericFile {
public:
  AsicZipFile(std::shared_ptr<AsicArchive> archive, std::int32_t index, zip_file* file,
              std::uint64_t limit = ~std::uint64_t(0));
  ~AsicZipFile() override;
  AsicZipFile(const AsicZipFile&) = delete;
  AsicZipFile& operator=(const AsicZipFile&) = delete;

  short read(std::uint64_t count, void* buff, std::uint64_t* readCount = nullptr) override;
  short write(std::uint64_t count, const void* buff) override;
  short set_pos(std::int64_t pos) override;
  std::int64_t get_pos() const override;
  std::int64_t length() const override;
  // Whether a read failed because the entry went past its limit.
  bool exceeded() const { return exceeded_; }

private:
  std::shared_ptr<AsicArchive> archive_;
  std::int32_t index_;
  zip_file* file_;
  std::uint64_t limit_;
  std::uint64_t pos_ = 0;
  bool exceeded_ = false;
};

// Verifies the container in `in` (XAdES "META-INF/signatures.xml" first,
// else CAdES "META-INF/signature.p7s") and, when the verification returned
// at most 10, writes its first data entry to `out`. The verification's
// result; 59 when no source can be made over `in`, an entry cannot be opened
// or the data entry cannot be read, 62 when it cannot be written, 89 for no
// archive, no entries, a "mimetype" entry that is not first, is compressed or
// names another type than the container's (ASiC-E with a manifest, else
// ASiC-S), no signature entry or a signature entry above
// kAsicMaxSignatureEntry.
int unzipAsicFile(MRVctx* mrvCtx, GenericFile* in, GenericFile* out, MsgInfo** msgInfo);

// Verify the signature entry of a listed container whose entries are open
// (each ZipEntry's `file`, taken over by these calls and set to null). The
// archive they belong to is `archive`.
int verifyXadesSig(MRVctx* mrvCtx, const std::shared_ptr<AsicArchive>& archive, std::list<ZipEntry>& entries,
                   MsgInfo** msgInfo);
int verifyCadesSig(MRVctx* mrvCtx, const std::shared_ptr<AsicArchive>& archive, std::list<ZipEntry>& entries,
                   MsgInfo** msgInfo);
