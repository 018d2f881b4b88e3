#pragma once
// ASiC-S containers: zip archives holding the signed data files and one
// signature entry, read through libzip over the suite's streams.
#include <cstdint>
#include <list>
#include <string>

#include "libut/GenericFile.h"

struct zip_file;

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
