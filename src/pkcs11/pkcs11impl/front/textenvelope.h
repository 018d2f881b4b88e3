// Base64 data in text envelopes: begin marker, optional "name: value" header
// lines, the Base64 body and an end marker. Markers are found exactly or
// loosely (ignoring the dashes and line breaks around a marker's words);
// bodies are decoded into a stream, a buffer or an ASN.1 object.
#ifndef PKCS11IMPL_TEXTENVELOPE_H
#define PKCS11IMPL_TEXTENVELOPE_H

#include <string>

#include "PtrList.h"

// Declares functions that take text as a pointer and length, or as a file path, and hand the
// decoded result to a sink chosen by overload: a GenericFile, an ASNobject or, for files, a buffer
// with its length. The forms that read headers also take a NameAndValueList by reference for the
// name and value pairs. saveTxtToFile goes the other way, from an object or bytes to a file.
// PtrGuard keeps a heap object owned until release() passes it on.
class GenericFile;
class ASNobject;

typedef unsigned char uchar;
typedef unsigned long ulong;

// Envelope flags.
constexpr int TXT_ENVELOPE_LOOSE = 1;
constexpr int TXT_ENVELOPE_MIME = 2;  // not implemented
// The flags are single bits and combine with OR: loose markers with lenient headers is 1 | 4 = 5.
constexpr int TXT_ENVELOPE_LENIENT_HEADERS = 4;

class NameAndValue {
public:
  NameAndValue() = default;
  NameAndValue(const char* name, const char* value);
  ~NameAndValue();
  // Copying is deleted because a member-wise copy would share the raw name and value pointers with
  // its source.
  NameAndValue(const NameAndValue&) = delete;
  NameAndValue& operator=(const NameAndValue&) = delete;

  // Inside this class, unqualified strdup and free mean these two members, not the C library
  // functions.
  static char* strdup(const char* p);
  static void free(char* p);

  void setName(const char* p);
  void setValue(const char* p);
  void set(const char* n, const char* v)
  {
    setName(n);
    setValue(v);
  }
  // Goes through both setters with null, so they must keep accepting null.
  void clear() { set(nullptr, nullptr); }
  void clearValue() { setValue(nullptr); }

  char* name = nullptr;
  char* value = nullptr;
};

class NameAndValueList : public TypedPointerList<NameAndValue> {
public:
  NameAndValueList() : TypedPointerList<NameAndValue>(true, 8) {}

  NameAndValue* Find(const char* name, bool ignoreCase) const;
  const char* FindValue(const char* name, bool ignoreCase) const;
  // This overload would hide the base class's Clean, which the using-declaration below brings
  // back.
  bool Clean(const char* name, bool ignoreCase);
  NameAndValue* SetOrAdd(const char* name, const char* value, bool ignoreCase);
  NameAndValue* Add(const char* name, const char* value);
  using TypedPointerList<NameAndValue>::Clean;
};

// Deletes the element it still holds when it goes out of scope.
template <class T>
class PtrGuard {
public:
  explicit PtrGuard(T* p = nullptr) : m_p(p) {}
  // T must be a complete type here; for GenericFile or ASNobject the forward declarations above
  // are not enough.
  ~PtrGuard() { delete m_p; }
  PtrGuard(const PtrGuard&) = delete;
  PtrGuard& operator=(const PtrGuard&) = delete;
  T* get() const { return m_p; }
  // Clears m_p first, so the destructor then deletes null, which does nothing, and the caller owns
  // the object.
  T* release()
  {
    T* p = m_p;
    m_p = nullptr;
    return p;
  }

private:
  T* m_p;
};

int findmarker(const uchar* text, ulong n, const char* marker, int flags, int* end);

// A literal nullptr for the output is ambiguous between this overload and the ASNobject one; pass
// a typed pointer.
int removeBase64Envelope(const uchar* data, ulong n, GenericFile* out, const char* begin, const char* endMarker,
                         int flags, int* start, int* end);
int removeBase64Envelope(const uchar* data, ulong n, ASNobject* obj, const char* begin, const char* endMarker,
                         int flags, int* start, int* end);
int removeBase64EnvelopeWithHeaders(const uchar* data, ulong n, NameAndValueList& list, GenericFile* out,
                                    const char* begin, const char* endMarker, int flags, int* start, int* end,
                                    int separator);
int removeBase64EnvelopeWithHeaders(const uchar* data, ulong n, NameAndValueList& list, ASNobject* obj,
                                    const char* begin, const char* endMarker, int flags, int* start, int* end,
                                    int separator);
long decodeBase64ObjectWithHeaders(const uchar* data, ulong n, NameAndValueList& list, GenericFile* out,
                                   int separator, bool strict);
ulong decodeHeaders(const uchar* data, ulong n, NameAndValueList& list, int separator, bool strict);
bool splitNameAndValue(const uchar* text, ulong len, std::string& name, std::string& value, int separator);

int loadTxtFile(const char* path, GenericFile* out, const char* begin, const char* endMarker, int flags, int* start,
                int* end);
int loadTxtFile(const char* path, uchar* buf, ulong* len, const char* begin, const char* endMarker, int flags,
                int* start, int* end);
int loadTxtFile(const char* path, ASNobject* obj, const char* begin, const char* endMarker, int flags, int* start,
                int* end);
int saveTxtToFile(const char* path, const ASNobject* obj, const char* header, const char* footer, bool append);
int saveTxtToFile(const char* path, const uchar* data, ulong len, const char* header, const char* footer,
                  bool append);

#endif
