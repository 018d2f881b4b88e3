// The MIME reader over hostile messages, fed at split points that the input
// chooses: its first two bytes give the piece length. Whatever the input,
// every call answers a code; a message read whole and in pieces gives the
// same result and the same delivered content.
#include <cstdint>
#include <string>

#include "MemFile.h"
#include "src/api/cms/mimemessagereader.h"
#include "tools/fuzz/roundtrip.h"

namespace {

class Sink : public MimeMessageReader {
public:
  std::string seen;

protected:
  int OnHeaderReaded(mime::MIMEHeader&) override { return 0; }
  int OnStartReadingSignedMultipart() override { return 0; }
  int OnStartReadingNote() override { return 0; }
  int OnStepReadingNote(GenericFile& d) override { return take(d); }
  int OnFinishReadingNote(GenericFile& d) override { return take(d); }
  int OnStartReadingAttachment(mime::MIMEHeader&) override { return 0; }
  int OnStepReadingAttachment(GenericFile& d) override { return take(d); }
  int OnFinishReadingAttachment(GenericFile& d) override { return take(d); }
  int OnStartReadingMultipart(mime::MIMEHeader&) override { return 0; }
  int OnStepReadingMultipart(GenericFile& d) override { return take(d); }
  int OnFinishReadingMultipart(GenericFile& d) override { return take(d); }
  int OnMultipartSignatureHeaderReaded(mime::MIMEHeader&) override { return 0; }
  int OnAnalyzeMultipartSignature(GenericFile& d, bool last, bool& analysed) override
  {
    take(d);
    if (last)
      analysed = true;
    return 0;
  }

private:
  int take(GenericFile& d)
  {
    char b[4096];
    for (;;) {
      std::uint64_t got = 0;
      if (d.read(sizeof b, b, &got) != 0 || got == 0)
        return 0;
      seen.append(b, static_cast<std::size_t>(got));
    }
  }
};

int readIn(Sink& r, const uint8_t* data, size_t size, size_t piece)
{
  int rc = r.startAnalyzeMsg();
  for (size_t at = 0; rc == 0 && at < size; at += piece) {
    const size_t n = size - at < piece ? size - at : piece;
    MemFile in(const_cast<uint8_t*>(data + at), static_cast<long>(n), 0, 0);
    rc = r.stepAnalyzeMsg(in);
  }
  return rc != 0 ? rc : r.finishAnalyzeMsg();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 2 || size > (1u << 20))
    return 0;
  const size_t piece = 1 + ((static_cast<size_t>(data[0]) << 8 | data[1]) % 4096);
  data += 2;
  size -= 2;
  Sink whole, split;
  const int a = readIn(whole, data, size, size == 0 ? 1 : size);
  const int b = readIn(split, data, size, piece);
  FUZZ_CHECK(a == 0 || a > 10);
  FUZZ_CHECK(a == b);
  if (a == 0)
    FUZZ_CHECK(whole.seen == split.seen);
  return 0;
}
