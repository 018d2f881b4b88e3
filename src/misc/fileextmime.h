// The MIME type of a document from its file extension: one process-wide,
// read-only table of office, OpenDocument and XML types.
#ifndef MISC_FILEEXTMIME_H
#define MISC_FILEEXTMIME_H

#include <map>
#include <string>

class FileExtMimeTypeMap {
public:
  // The one instance, built on first use (thread-safe) and kept until exit.
  static FileExtMimeTypeMap& getInstance();

  // The type of `extension` (without the dot, case matters), or
  // "application/octet-stream" for an extension not in the table.
  void getMimeType(std::string extension, std::string& mimeType) const;

  FileExtMimeTypeMap(const FileExtMimeTypeMap&) = delete;
  FileExtMimeTypeMap& operator=(const FileExtMimeTypeMap&) = delete;

private:
  FileExtMimeTypeMap();
  std::map<std::string, std::string> m_types;
};

#endif
