#pragma once
// MimeMultipartMessageReader: the part saver. The parts of a multipart
// message are written as files below the context's output directory: every
// note to "wiadomosc.txt" (replaced whole once the note is complete, so a
// failed read leaves the one before), attachment n to
// "<n>/<name>". A part name is one path component of a directory the caller
// chose; nothing is ever created outside it: names are cut to their last
// component, names that cannot be one ("", ".", "..", control characters,
// more than 255 octets) are refused, and no symbolic link is followed.
// Files are created for their owner only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "GenericFile.h"
#include "src/api/cms/mimemessagereader.h"

class OutputFile;

class MimeMultipartMessageReader : public MimeMessageReader {
public:
  MimeMultipartMessageReader();
  ~MimeMultipartMessageReader() override;

  // The file name an attachment named `name` is saved under, or "" when the
  // name is refused.
  static std::string fileNameOf(const std::string& name);

  // Results: 0, 20 (no such file open, or another one open), 57 (attachment
  // directory), 58 (no directory, refused name, file not created), 62 (write
  // failure), 100 (read failure).
  int OnStartReadingNote() override;
  int OnStepReadingNote(GenericFile& data) override;
  int OnFinishReadingNote(GenericFile& data) override;
  int OnStartReadingAttachment(mime::MIMEHeader& header) override;
  int OnStepReadingAttachment(GenericFile& data) override;
  int OnFinishReadingAttachment(GenericFile& data) override;

  // The directory written into; null takes the context's output directory.
  const char* dir = nullptr;
  std::int32_t attachmentsSaved = 0;
  // Full paths of the attachments saved, in order.
  std::vector<std::string> savedFiles;

protected:
  int OnHeaderReaded(mime::MIMEHeader&) override { return 0; }
  int OnStartReadingSignedMultipart() override { return 89; }
  int OnStartReadingMultipart(mime::MIMEHeader&) override { return 0; }
  int OnStepReadingMultipart(GenericFile&) override { return 0; }
  int OnFinishReadingMultipart(GenericFile&) override { return 0; }
  int OnMultipartSignatureHeaderReaded(mime::MIMEHeader&) override { return 89; }
  int OnAnalyzeMultipartSignature(GenericFile&, bool, bool&) override { return 89; }

private:
  const char* directory() const;
  int append(GenericFile& data);
  void closeFile();
  int fd_ = -1;
  // The note being read, committed when it is complete.
  std::unique_ptr<OutputFile> note_;
  bool noteOpen_ = false;
  bool attachmentOpen_ = false;
};
