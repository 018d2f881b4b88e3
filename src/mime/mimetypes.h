#pragma once
// FileExtMimeTypeMap: the MIME type of a document from its file extension,
// for the DataObjectFormat of an XML signature and the signing application.
// One process-wide instance, built on first use and only read afterwards, so
// lookups from several threads need no lock.
#include <map>
#include <string>

namespace mime {

class FileExtMimeTypeMap {
public:
  static FileExtMimeTypeMap& getInstance();

  // The type registered for `extension` (lower case, without the dot,
  // compared exactly), else "application/octet-stream". The empty extension
  // gives the empty type.
  void getMimeType(std::string extension, std::string& mimeType) const;

  FileExtMimeTypeMap(const FileExtMimeTypeMap&) = delete;
  FileExtMimeTypeMap& operator=(const FileExtMimeTypeMap&) = delete;

private:
  FileExtMimeTypeMap();
  std::map<std::string, std::string> types_;
};

}  // namespace mime

// The MIME type of a file extension (without the dot) from the process-wide
// table; "application/octet-stream" for one it does not hold. Always true.
bool getMimeTypeForFileExtension(std::string extension, std::string& mimeType);
