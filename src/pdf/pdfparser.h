// Tokenizer and object parser over the text of a PDF file. Lines are cut into
// tokens kept in a queue; references ("12 0 R") and object headers
// ("12 0 obj") become single tokens and a stream's data travels as one token
// that begins with "stream ". getPdfObject builds one complete object from
// wherever the input stands.
#ifndef MRVPDF_PDFPARSER_H
#define MRVPDF_PDFPARSER_H

#include "pdfobject.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

class GenericFile;

// Reads one line without its terminator (CR, LF or CR LF). Returns 0 when a
// line end was met, 1 at the end of the file. A leading LF is taken as the
// second half of a CR LF pair and skipped.
int getLineFromGF(GenericFile* file, std::string& line);

std::vector<std::string> split(const std::string& text, char delimiter);
std::vector<std::string>& split(const std::string& text, char delimiter, std::vector<std::string>& pieces);
bool stringStartsWith(const std::string& text, const char* prefix);
bool stringEndsWith(const std::string& text, const char* suffix);

class PdfParser {
public:
  // Nesting of arrays and dictionaries a parsed object may have.
  static constexpr int kMaxDepth = 64;

  // Reading starts at the file's current position; the file is not owned.
  explicit PdfParser(GenericFile* input);

  // Queue operations.
  void pushToken(const std::string& token);    // drops "" and " "
  void returnToken(const std::string& token);  // appends unconditionally
  std::string popToken();                      // last token, "" when empty
  std::string dequeueToken();                  // first token, "" when empty

  // Cuts the next piece off the front of the line, queues its tokens and
  // returns the rest; may read further lines (strings) or bytes (streams).
  std::string parseLine(std::string& line);
  // The next token, "" at the end of the input.
  std::string nextToken();
  // The tokens already queued, or those of the next non-blank line. Returns
  // the end-of-file flag of the last line read.
  int getLineTokens(std::vector<std::string>& out);

  // One complete object; never empty. Throws PdfFmtException on bad syntax.
  std::shared_ptr<PdfObject> getPdfObject();
  std::shared_ptr<PdfIndirectReference> parsePdfIndirectReference(const std::string& token);
  std::shared_ptr<PdfIndirectObject> parsePdfIndirectObject(const std::string& token);
  static std::unique_ptr<PdfObject> getNumber(const std::string& token);

  GenericFile* file;
  std::list<std::string> tokens;
  // Resolves an indirect /Length (object number, generation) to the length of
  // a stream's data, -1 when unknown; the file position is restored after.
  std::function<std::int64_t(int, int)> resolveLength;

private:
  enum class Eol { None, Cr, Lf };

  int readLine(std::string& line);
  bool readByte(unsigned char& c);
  void join(const std::string& keyword);
  // Cuts one piece off `line` at `pos`; returns where the rest begins. Strings
  // that go on over lines replace `line` by the line they end on.
  std::size_t scan(std::string& line, std::size_t pos);
  std::size_t readHexString(std::string& line, std::size_t at);
  std::size_t readLiteralString(std::string& line, std::size_t at);
  void resolvePendingStream(std::int64_t lengthHint);
  std::string readStreamData(std::int64_t lengthHint);
  bool streamEndsAt(std::int64_t dataStart, std::int64_t length);
  std::string scanStreamData();
  void tokenizeLine(std::string line);

  std::shared_ptr<PdfObject> parseObject(int depth);
  std::shared_ptr<PdfObject> parseDictionary(int depth);
  std::shared_ptr<PdfObject> parseArray(int depth);
  std::shared_ptr<PdfIndirectObject> parseIndirect(const std::string& token, int depth);

  // How the last line ended: a CR may be followed by the LF of its pair.
  Eol lastEol_ = Eol::Cr;
  // The back of the queue is a stream whose data are read only when the
  // token is taken, so that a direct /Length of its dictionary can place the
  // end of the data.
  bool streamPending_ = false;
  std::int64_t streamLengthHint_ = -1;
};

#endif
