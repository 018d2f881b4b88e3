// The in-memory PDF object family: every object knows its kind, copies itself
// deeply and writes its exact PDF text to a GenericFile. The written forms are
// fixed byte for byte, since signatures are computed over the file.
#ifndef MRVPDF_PDFOBJECT_H
#define MRVPDF_PDFOBJECT_H

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

class GenericFile;

// Kind codes; callers compare them directly, so the numbers are fixed.
enum PdfObjectType {
  PDF_TYPE_KEYWORD = 1,
  PDF_TYPE_STRING = 2,
  PDF_TYPE_ARRAY = 3,
  PDF_TYPE_NAME = 4,
  PDF_TYPE_DICTIONARY = 5,
  PDF_TYPE_BOOLEAN = 6,
  PDF_TYPE_INTEGER = 7,
  PDF_TYPE_INDIRECT_REFERENCE = 8,
  PDF_TYPE_REAL = 9,
  PDF_TYPE_INDIRECT_OBJECT = 10,
  PDF_TYPE_STREAM = 11,
};

class PdfIoException : public std::runtime_error {
public:
  explicit PdfIoException(const std::string& text) : std::runtime_error(text) {}
};

// A read or a positioning of the input failed.
class PdfReadException : public PdfIoException {
public:
  explicit PdfReadException(const std::string& text = std::string()) : PdfIoException(text) {}
};

// A write to the output failed, or an object cannot be written.
class PdfWriteException : public PdfIoException {
public:
  explicit PdfWriteException(const std::string& text = std::string()) : PdfIoException(text) {}
};

// The result codes a refusal of a document carries (PdfFmtException::code);
// 0 stands for a damaged document (233 at the interface).
constexpr int kPdfEncryptedCode = 180;    // encrypted; the text says whether a password opens it
constexpr int kPdfCertifiedCode = 244;    // certified without permission for any change
constexpr int kPdfUnsupportedCode = 245;  // a feature the reader does not have, named in the text

// Malformed PDF syntax or structure.
class PdfFmtException : public std::runtime_error {
public:
  explicit PdfFmtException(const std::string& text = std::string(), int errorCode = 0)
      : std::runtime_error(text), code(errorCode) {}
  int code;
};

class PdfObject {
public:
  // A keyword object: "null", or a closing marker the parser hands back.
  explicit PdfObject(const std::string& keywordText);
  virtual ~PdfObject();
  virtual PdfObject* clone() const;
  virtual void write(GenericFile* out);

  int type;
  std::string keyword;

  // The end of line of every written form: one LF.
  static std::string EndOfLineMarker;

protected:
  explicit PdfObject(int kind) : type(kind) {}
  PdfObject(const PdfObject&) = default;
  PdfObject& operator=(const PdfObject&) = default;
};

// An object whose written form is its token text, kept as read.
class PdfValue : public PdfObject {
public:
  PdfValue(int kind, const std::string& text) : PdfObject(kind), value(text) {}
  PdfObject* clone() const override;
  void write(GenericFile* out) override;

  std::string value;
};

// A string as written ("(abc)", "<616263>"). With a reservation the value holds
// only hexadecimal digits, and the written form is zero-padded to the width.
class PdfString : public PdfValue {
public:
  explicit PdfString(const std::string& text) : PdfValue(PDF_TYPE_STRING, text) {}
  explicit PdfString(const char* text) : PdfValue(PDF_TYPE_STRING, text) {}
  PdfObject* clone() const override;
  void write(GenericFile* out) override;

  std::int64_t reservedWidth = 0;
  std::int64_t startOffset = 0;
  std::int64_t endOffset = 0;
};

// A name: the value is the slash followed by the name's bytes with their #xx
// escapes undone; writing escapes whatever cannot stand for itself.
class PdfName : public PdfValue {
public:
  explicit PdfName(const std::string& text) : PdfValue(PDF_TYPE_NAME, text) {}
  PdfObject* clone() const override;
  void write(GenericFile* out) override;
};

class PdfArray : public PdfObject {
public:
  PdfArray() : PdfObject(PDF_TYPE_ARRAY) {}
  explicit PdfArray(const std::vector<int>& values);
  explicit PdfArray(const std::vector<double>& values);
  explicit PdfArray(const std::vector<std::string>& values);
  PdfArray(const PdfArray& other);
  PdfArray& operator=(const PdfArray&) = delete;
  PdfObject* clone() const override;
  void write(GenericFile* out) override;

  // Throws std::invalid_argument("too large idx") beyond the end.
  std::shared_ptr<PdfObject> get(unsigned index) const;
  // Overwrites the values of an all-integer array of the same size; nothing
  // changes when the sizes differ or an element is not an integer.
  void update(const std::vector<std::int64_t>& values);

  std::vector<std::shared_ptr<PdfObject>> items;
  // Minimum width of the written form, filled with blanks (0: none).
  std::int64_t reservedWidth = 0;
  // Where "[" stood at the last write.
  std::int64_t startOffset = 0;
};

class PdfStream;

class PdfDictionary : public PdfObject {
public:
  PdfDictionary() : PdfObject(PDF_TYPE_DICTIONARY) {}
  PdfDictionary(const PdfDictionary& other);
  PdfDictionary& operator=(const PdfDictionary&) = delete;
  PdfObject* clone() const override;
  // Sets /Length to the size of an attached stream's data before writing.
  void write(GenericFile* out) override;

  // The stored value, never resolved; empty when the key is absent.
  std::shared_ptr<PdfObject> get(const std::string& key) const;
  // Inserts or replaces; an empty pointer removes the key.
  void set(const std::string& key, const std::shared_ptr<PdfObject>& value);
  void del(const std::string& key);
  void getKeys(std::list<std::string>& keys) const;
  std::set<std::string> getKeys() const;

  // Keys with their slash, in byte-wise order.
  std::map<std::string, std::shared_ptr<PdfObject>> entries;
  std::shared_ptr<PdfStream> stream;
};

class PdfBoolean : public PdfObject {
public:
  explicit PdfBoolean(bool v) : PdfObject(PDF_TYPE_BOOLEAN), value(v) {}
  PdfObject* clone() const override;
  void write(GenericFile* out) override;

  bool value;
};

class PdfInteger : public PdfObject {
public:
  // Integers are read in 64 bits; a user of the value checks the range it
  // needs (a /Length, an offset, a 32-bit flag word).
  explicit PdfInteger(std::int64_t v) : PdfObject(PDF_TYPE_INTEGER), value(v) {}
  PdfObject* clone() const override;
  void write(GenericFile* out) override;

  std::int64_t value;
};

class PdfIndirectReference : public PdfObject {
public:
  PdfIndirectReference(int number, int gen)
      : PdfObject(PDF_TYPE_INDIRECT_REFERENCE), objectNumber(number), generation(gen) {}
  PdfObject* clone() const override;
  void write(GenericFile* out) override;

  int objectNumber;
  int generation;
};

class PdfReal : public PdfObject {
public:
  explicit PdfReal(double v) : PdfObject(PDF_TYPE_REAL), value(v) {}
  // A number as read: written back with its text.
  PdfReal(const std::string& text, double v) : PdfObject(PDF_TYPE_REAL), sourceText(text), value(v) {}
  PdfObject* clone() const override;
  void write(GenericFile* out) override;

  std::string sourceText;
  double value;
};

class PdfIndirectObject : public PdfObject {
public:
  explicit PdfIndirectObject(const std::shared_ptr<PdfIndirectReference>& ref)
      : PdfObject(PDF_TYPE_INDIRECT_OBJECT), reference(ref) {}
  PdfIndirectObject(const PdfIndirectObject& other);
  PdfIndirectObject& operator=(const PdfIndirectObject&) = delete;
  PdfObject* clone() const override;
  void write(GenericFile* out) override;

  std::shared_ptr<PdfIndirectReference> reference;
  std::shared_ptr<PdfObject> object;
};

// The raw bytes between "stream" and "endstream", still filter-encoded.
class PdfStream : public PdfObject {
public:
  PdfStream(const void* bytes, std::size_t length)
      : PdfObject(PDF_TYPE_STREAM), data(static_cast<const char*>(bytes), length) {}
  PdfObject* clone() const override;
  void write(GenericFile* out) override;

  // The data; with a non-zero expected length, a stray CR one byte beyond it
  // (left by a CR LF before "endstream") is dropped for good.
  std::string& getData(int expectedLength);

  std::string data;
};

#endif
