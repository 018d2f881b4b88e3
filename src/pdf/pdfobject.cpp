/*
 * Turns the in-memory PDF objects into file bytes and makes deep copies of them. Output passes
 * through the put helpers, which turn a failed write into PdfWriteException, and containers
 * recurse into their children through putValue. Writing also changes objects: arrays and strings
 * with a reservation record their offsets, and a dictionary with a stream corrects its /Length. An
 * exception in the middle leaves the bytes already sent in the output.
 */
#include "pdfobject.h"

#include "GenericFile.h"
#include "StrUtils.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

std::string PdfObject::EndOfLineMarker("\n");

namespace {

void put(GenericFile* out, const char* bytes, std::size_t n)
{
  if (out == nullptr) throw PdfWriteException();
  if (n != 0 && out->write(n, bytes) != 0) throw PdfWriteException();
}

void put(GenericFile* out, const std::string& s)
{
  put(out, s.data(), s.size());
}

// Array items and dictionary values may be empty pointers in memory, and cloneShared keeps them
// so; they are refused here because they have no written form.
void putValue(GenericFile* out, const std::shared_ptr<PdfObject>& o)
{
  if (!o) throw PdfWriteException("PDF object without a value");
  o->write(out);
}

std::int64_t position(GenericFile* out)
{
  if (out == nullptr) throw PdfWriteException();
  return out->get_pos();
}

// A name's written form: the slash, then every byte that cannot stand for
// itself (outside 0x21-0x7E, delimiters and the escape mark) as #xx, so that
// the text reads back as the same name.
void putName(GenericFile* out, const std::string& value)
{
  static const char kHex[] = "0123456789ABCDEF";
  std::string text("/");
  text.reserve(value.size() + 1);
  // One leading slash is skipped because the text already starts with one, so "/A B" and "A B"
  // both give "/A#20B". A slash further in is a delimiter and becomes #2F.
  for (std::size_t i = (!value.empty() && value[0] == '/') ? 1 : 0; i < value.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    // "#00" is no name a reader accepts; the reader refuses such a name.
    if (c == 0) throw PdfWriteException("NUL character in a PDF name");
    // The unsigned value matters here, since a byte such as 0xE9 must compare above 0x7E and index
    // kHex with 14 and 9. NUL has to be excluded first because strchr would match the terminator
    // of the list.
    if (c < 0x21 || c > 0x7E || std::strchr("()<>[]{}/%#", c) != nullptr) {
      text.push_back('#');
      text.push_back(kHex[c >> 4]);
      text.push_back(kHex[c & 15]);
    } else {
      text.push_back(static_cast<char>(c));
    }
  }
  put(out, text);
}

std::shared_ptr<PdfObject> cloneShared(const std::shared_ptr<PdfObject>& o)
{
  return o ? std::shared_ptr<PdfObject>(o->clone()) : std::shared_ptr<PdfObject>();
}

}  // namespace

// ---- keyword -----------------------------------------------------------------

PdfObject::PdfObject(const std::string& keywordText) : type(PDF_TYPE_KEYWORD), keyword(keywordText) {}

PdfObject::~PdfObject() = default;

PdfObject* PdfObject::clone() const
{
  return new PdfObject(*this);
}

void PdfObject::write(GenericFile* out)
{
  // Only "null" is an object; the closing markers exist for the parser alone.
  if (keyword != "null") throw PdfWriteException();
  put(out, keyword);
}

// ---- values ------------------------------------------------------------------

PdfObject* PdfValue::clone() const
{
  return new PdfValue(*this);
}

void PdfValue::write(GenericFile* out)
{
  put(out, value);
}

PdfObject* PdfName::clone() const
{
  return new PdfName(*this);
}

void PdfName::write(GenericFile* out)
{
  putName(out, value);
}

PdfObject* PdfString::clone() const
{
  return new PdfString(*this);
}

void PdfString::write(GenericFile* out)
{
  if (reservedWidth <= 0) {
    put(out, value);
    return;
  }
  startOffset = position(out);
  put(out, "<", 1);
  put(out, value);
  endOffset = position(out);
  const std::int64_t used = endOffset - startOffset;
  // The padding leaves one byte for the closing bracket. With a width of 10 and the value "ABCD",
  // used is 5, four zeros follow and ">" completes the 10 bytes. A value too long for the width is
  // written in full and exceeds it.
  if (used < reservedWidth && reservedWidth - used > 1) {
    const std::string zeros(static_cast<std::size_t>(reservedWidth - used - 1), '0');
    put(out, zeros);
  }
  put(out, ">", 1);
  endOffset = position(out);
}

PdfObject* PdfBoolean::clone() const
{
  return new PdfBoolean(*this);
}

void PdfBoolean::write(GenericFile* out)
{
  put(out, value ? "true" : "false");
}

PdfObject* PdfInteger::clone() const
{
  return new PdfInteger(*this);
}

void PdfInteger::write(GenericFile* out)
{
  put(out, std::to_string(value));
}

PdfObject* PdfIndirectReference::clone() const
{
  return new PdfIndirectReference(*this);
}

void PdfIndirectReference::write(GenericFile* out)
{
  put(out, std::to_string(objectNumber) + " " + std::to_string(generation) + " R");
}

PdfObject* PdfReal::clone() const
{
  return new PdfReal(*this);
}

void PdfReal::write(GenericFile* out)
{
  // The text as read wins over the number, so changing value alone does not alter the output while
  // sourceText is set.
  if (!sourceText.empty()) {
    put(out, sourceText);
    return;
  }
  // Fixed point with three decimals; magnitudes whose text would not fit the
  // buffer (and infinities or NaN) have no PDF form.
  if (!std::isfinite(value) || std::fabs(value) >= 1e200) throw PdfWriteException("PDF real out of range");
  char buf[256] = {};
  const int n = std::snprintf(buf, sizeof buf, "%15.3f", value);
  if (n < 0 || n >= static_cast<int>(sizeof buf)) throw PdfWriteException("PDF real out of range");
  std::string text(buf, static_cast<std::size_t>(n));
  // snprintf takes the decimal separator from the C locale, which may be a comma, while PDF knows
  // only the point. The trimming then removes the padding of the 15-column format, so 1.5 becomes
  // "1.500".
  for (char& c : text)
    if (c == ',') c = '.';
  ZUDAVARUVO::trimStr(text);
  put(out, text);
}

// ---- array -------------------------------------------------------------------

PdfArray::PdfArray(const std::vector<int>& values) : PdfObject(PDF_TYPE_ARRAY)
{
  for (int v : values) items.push_back(std::make_shared<PdfInteger>(v));
}

PdfArray::PdfArray(const std::vector<double>& values) : PdfObject(PDF_TYPE_ARRAY)
{
  for (double v : values) items.push_back(std::make_shared<PdfReal>(v));
}

PdfArray::PdfArray(const std::vector<std::string>& values) : PdfObject(PDF_TYPE_ARRAY)
{
  for (const std::string& v : values) items.push_back(std::make_shared<PdfString>(v));
}

PdfArray::PdfArray(const PdfArray& other)
    : PdfObject(other), reservedWidth(other.reservedWidth), startOffset(other.startOffset)
{
  // The items are cloned one by one; copying the vector would leave both arrays sharing the same
  // elements, and update() on one would change the other.
  items.reserve(other.items.size());
  for (const auto& o : other.items) items.push_back(cloneShared(o));
}

PdfObject* PdfArray::clone() const
{
  return new PdfArray(*this);
}

void PdfArray::write(GenericFile* out)
{
  startOffset = position(out);
  put(out, "[", 1);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) put(out, " ", 1);
    putValue(out, items[i]);
  }
  put(out, "]", 1);
  // Blanks behind the bracket fill the reservation: "[0 10 30 5]" takes 11 bytes, so a width of 20
  // adds 9. A longer array is written in full and exceeds the width.
  if (reservedWidth != 0) {
    const std::int64_t used = position(out) - startOffset;
    if (used < reservedWidth) put(out, std::string(static_cast<std::size_t>(reservedWidth - used), ' '));
  }
}

std::shared_ptr<PdfObject> PdfArray::get(unsigned index) const
{
  if (index >= items.size()) throw std::invalid_argument("too large idx");
  return items[index];
}

void PdfArray::update(const std::vector<std::int64_t>& values)
{
  if (values.size() != items.size()) throw std::invalid_argument("");
  for (const auto& o : items)
    if (!o || o->type != PDF_TYPE_INTEGER) throw std::invalid_argument("");
  for (std::size_t i = 0; i < values.size(); ++i) static_cast<PdfInteger&>(*items[i]).value = values[i];
}

// ---- dictionary --------------------------------------------------------------

PdfDictionary::PdfDictionary(const PdfDictionary& other) : PdfObject(other)
{
  for (const auto& e : other.entries) entries.emplace(e.first, cloneShared(e.second));
  if (other.stream) stream = std::make_shared<PdfStream>(*other.stream);
}

PdfObject* PdfDictionary::clone() const
{
  return new PdfDictionary(*this);
}

void PdfDictionary::write(GenericFile* out)
{
  if (stream) {
    // The data decide the length; an indirect /Length becomes a direct number.
    const std::size_t n = stream->data.size();
    const auto it = entries.find("/Length");
    const bool same = it != entries.end() && it->second && it->second->type == PDF_TYPE_INTEGER &&
                      static_cast<const PdfInteger&>(*it->second).value == static_cast<std::int64_t>(n);
    // A new integer takes the slot rather than the old one being edited, since that object may be
    // shared with another holder.
    if (!same) entries["/Length"] = std::make_shared<PdfInteger>(static_cast<std::int64_t>(n));
  }
  put(out, "<<", 2);
  // The map order makes the output repeatable. No separator follows a value because the next key
  // starts with a slash, as in "<</Length 5/Type /X>>".
  for (const auto& e : entries) {
    putName(out, e.first);
    put(out, " ", 1);
    putValue(out, e.second);
  }
  put(out, ">>", 2);
  if (stream) {
    put(out, EndOfLineMarker);
    stream->write(out);
  }
}

std::shared_ptr<PdfObject> PdfDictionary::get(const std::string& key) const
{
  const auto it = entries.find(key);
  return it == entries.end() ? std::shared_ptr<PdfObject>() : it->second;
}

void PdfDictionary::set(const std::string& key, const std::shared_ptr<PdfObject>& value)
{
  if (!value) {
    entries.erase(key);
    return;
  }
  entries[key] = value;
}

void PdfDictionary::del(const std::string& key)
{
  entries.erase(key);
}

void PdfDictionary::getKeys(std::list<std::string>& keys) const
{
  for (const auto& e : entries) keys.push_back(e.first);
}

std::set<std::string> PdfDictionary::getKeys() const
{
  std::set<std::string> keys;
  for (const auto& e : entries) keys.insert(e.first);
  return keys;
}

// ---- indirect object and stream ---------------------------------------------

PdfIndirectObject::PdfIndirectObject(const PdfIndirectObject& other) : PdfObject(other)
{
  // The reference is rebuilt from its two numbers, so renumbering the copy leaves the original
  // alone.
  if (other.reference)
    reference = std::make_shared<PdfIndirectReference>(other.reference->objectNumber, other.reference->generation);
  object = cloneShared(other.object);
}

PdfObject* PdfIndirectObject::clone() const
{
  return new PdfIndirectObject(*this);
}

void PdfIndirectObject::write(GenericFile* out)
{
  if (!reference || !object) throw PdfWriteException("PDF indirect object without contents");
  put(out, std::to_string(reference->objectNumber) + " " + std::to_string(reference->generation) + " obj");
  put(out, EndOfLineMarker);
  object->write(out);
  put(out, EndOfLineMarker);
  put(out, "endobj");
  put(out, EndOfLineMarker);
}

PdfObject* PdfStream::clone() const
{
  return new PdfStream(*this);
}

void PdfStream::write(GenericFile* out)
{
  put(out, "stream");
  put(out, EndOfLineMarker);
  put(out, data);
  // This line end is not part of the data and not counted in /Length.
  put(out, EndOfLineMarker);
  put(out, "endstream");
}

std::string& PdfStream::getData(int expectedLength)
{
  // The parser's search for "endstream" strips a single LF, so data ended by CR LF keep the CR.
  // With an expected length of 10, 11 bytes ending in CR shrink to 10; other sizes stay as they
  // are.
  if (expectedLength > 0 && data.size() == static_cast<std::size_t>(expectedLength) + 1 && data.back() == '\r')
    data.pop_back();
  return data;
}
