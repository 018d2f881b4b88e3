#pragma once
// DecodeQuotedPrintable: the streaming decoder of quoted-printable bodies.
// Input lines end in CR LF and hold at most 76 characters; escapes are "="
// and two upper-case hexadecimal digits; a "=" ending a line is a soft line
// break. Decoded lines end in CR LF.
#include "Base64.h"
#include "GenericFile.h"
#include "src/mime/mimeerr.h"

namespace mime {

class DecodeQuotedPrintable : public DecodeBase {
public:
  static constexpr int kMaxLine = 76;

  DecodeQuotedPrintable();
  ~DecodeQuotedPrintable() override;
  void clean() override;
  // Decodes what `in` still holds into `out`. Without `final` an unfinished
  // line is kept for the next call and the result is MIME_NEED_MORE; with
  // it the unfinished last line is decoded too. 102 a failed read, 103 a
  // failed write, 107 malformed input.
  int doData(GenericFile& in, bool final, GenericFile& out) override;
  // Decodes the buffered line; `lineBreak` tells that a line break ended it
  // (false for the unfinished last line: then no CR LF is written and a
  // trailing "=" is malformed).
  int decode(bool lineBreak, GenericFile& out);

private:
  char line_[kMaxLine];
  int lineLength_;
  bool crSeen_;
};

}  // namespace mime
