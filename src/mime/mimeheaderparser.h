#pragma once
// MIMEHeaderParser: finds, reads and rewrites one parameter of the
// Content-Type field inside a stored header text (used to rewrite the micalg
// list of a message being signed again). It keeps its own in-memory copy of
// the text; every lookup starts again from the beginning of that copy and
// reads it with the line-end and folding rules of MIMEHeader::doData.
#include <string>

#include "GenericFile.h"
#include "MemFile.h"
#include "src/mime/mimeerr.h"
#include "src/mime/mimeheader.h"

namespace mime {

class MIMEHeaderParser {
public:
  MIMEHeaderParser();
  ~MIMEHeaderParser();
  MIMEHeaderParser(const MIMEHeaderParser&) = delete;
  MIMEHeaderParser& operator=(const MIMEHeaderParser&) = delete;

  // Rewinds `in` to position 0 and copies all of it into the parser's copy.
  bool parse(GenericFile& in);
  // The value of the Content-Type parameter `name` (one token or quoted
  // string, without its quotes).
  bool getContentTypeParameterValue(const char* name, std::string& value);
  // Replaces that value in the copy. A quoted old value stays quoted; a new
  // value that is not a single token is written quoted. Refused, with the
  // copy unchanged, when the result would not read back as `value`.
  bool setContentTypeParameterValue(const char* name, const char* value);
  // Copies the whole copy, from its start, to `out`.
  bool writeParsed(GenericFile& out);

  // The lookup behind the parameter operations: `offset` receives the
  // position in the stored text of the first character of the value (its
  // opening quote when quoted), -1 when the parameter does not occur. A line
  // whose name is not followed by ":" is MIME_ERR_SYNTAX; the text must hold
  // the empty line that ends the header (else MIME_NEED_MORE).
  static MIMEErrorCode findContentTypeParameterInFile(MIMEHeader& header, GenericFile& in, const char* name,
                                                      long& offset);
  // One logical line: `offset` receives the position of the value counted
  // from the start of `lineBuf`, -1 when the line does not hold it.
  static MIMEErrorCode findContentTypeParameterInLine(MIMEHeader& header, const char* lineBuf,
                                                      const char* parameterName, long& offset);

private:
  MemFile copy_;
};

}  // namespace mime
