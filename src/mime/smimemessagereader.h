#pragma once
// SMimeMessageReader: the callbacks of the streaming MIME reader for the
// message context. From the message header it decides whether the message is
// decrypted, verified or passed on; it feeds the S/MIME body to the
// context's CMS pipes, hands a MIME message found inside the protected
// content to a nested reader of its own kind (so an enveloped message that
// holds a signed one is decrypted here and verified one level down), copies
// unprotected parts to the output, and, when an existing signed message is
// reprocessed, writes it again with a rewritten micalg list.
//
// The context's output file is its reprocessOutput; every callback returns
// an interface result code and the MIME reader stops at the first above 10.
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "GenericFile.h"
#include "LvHash.h"
#include "src/api/cms/mimemessagereader.h"

class InfoFile;

class SMimeMessageReader : public MimeMessageReader {
public:
  SMimeMessageReader(bool decryptOnly, InfoFile* report);
  ~SMimeMessageReader() override;

  // Whether `in` (at position 0) starts with the header of an S/MIME or a
  // text message: `kind` (may be null) receives 0 for text, 1 for an
  // enveloped (or untyped pkcs7-mime) message, 2 for a signed one. `in` is
  // rewound in every case.
  static bool IsSmimeMsg(GenericFile& in, int* kind);

  // Adds the micalg name of `algorithm` in front of the micalg list of the
  // raw message header (headerText) and to the parsed list; 0, or 89 after
  // reporting why the header cannot be rewritten.
  int AddMicalgToHeaderBuf(LvHashAlgo algorithm);

  // MSG_* flags of this message level.
  std::int32_t operationFlags = 0;
  // The reader of the MIME message inside the protected content.
  std::unique_ptr<SMimeMessageReader> nested;
  std::int32_t firstReprocessChunk = 1;
  bool decryptOnly = false;
  InfoFile* report = nullptr;

  // The micalg list of the message header as read.
  const std::list<LvHashAlgo>& micalgs() const { return header.micalgs; }
  const std::string& rawHeader() const { return headerText; }

protected:
  int OnHeaderReaded(mime::MIMEHeader& header) override;
  int OnStartReadingSignedMultipart() override;
  int OnStartReadingNote() override;
  int OnStepReadingNote(GenericFile& data) override;
  int OnFinishReadingNote(GenericFile& data) override;
  int OnStartReadingAttachment(mime::MIMEHeader& header) override;
  int OnStepReadingAttachment(GenericFile& data) override;
  int OnFinishReadingAttachment(GenericFile& data) override;
  int OnStartReadingMultipart(mime::MIMEHeader& header) override;
  int OnStepReadingMultipart(GenericFile& data) override;
  int OnFinishReadingMultipart(GenericFile& data) override;
  int OnMultipartSignatureHeaderReaded(mime::MIMEHeader& header) override;
  int OnAnalyzeMultipartSignature(GenericFile& data, bool last, bool& analysed) override;

private:
  // The key manager's session for `flags`, as an interface result.
  int openSession(int flags);
  // Copies what remains of `from` to the output: 0, 100 (read) or 62 (write).
  int copyToOutput(GenericFile& from);
  int writeOutput(const std::string& text);
  // "\r\n--boundary" and `tail` to the output; 62 when it cannot be written.
  int writeDelimiter(const char* tail);
  // The decrypt-only conflict, to the report; 113.
  int decryptOnlyConflict();
  void reportError(const char* text);
  // Creates and starts the reader of the protected content.
  int startNested();
  // Hands a piece of content that the pipes (or the MIME reader) yielded to
  // the nested reader, or to the output without one.
  int passOn(GenericFile& piece);
  int stepAttachment(GenericFile& data);
  GenericFile* output() const;
};
