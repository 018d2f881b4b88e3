#pragma once
// Holders of what the core's C interface hands out (objects, texts) and the
// reading of a text attribute of a profile: shared by the programs' contexts.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "src/api/core/crtapi_int.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/profileapi_int.h"

namespace corehandles {

// Releases a profile, iterator or certificate handle of the interface when it
// goes.
struct ObjectRelease {
  void operator()(void* object) const
  {
    if (object != nullptr)
      mrvDeleteObject(object);
  }
};
using HandleHolder = std::unique_ptr<void, ObjectRelease>;

// A text output of the core, released when it goes.
class CoreText {
public:
  CoreText() = default;
  ~CoreText()
  {
    if (text_ != nullptr)
      mrvDeleteBuffer(text_, static_cast<long>(std::strlen(text_)) + 1);
  }
  CoreText(const CoreText&) = delete;
  CoreText& operator=(const CoreText&) = delete;
  char** out() { return &text_; }
  const char* get() const { return text_; }
  QString utf8() const { return QString::fromUtf8(text_ != nullptr ? text_ : ""); }

private:
  char* text_ = nullptr;
};

// A certificate read by the core from its text form (PEM, Base64) or DER;
// null when the bytes are none of these. Released with the holder.
class CoreCertificate {
public:
  CoreCertificate(const char* data, std::size_t size)
  {
    if (size == 0 || mrvAllocateCertFromMem(data, static_cast<long>(size), &cert_) != 0)
      release();
  }
  explicit CoreCertificate(const std::string& data) : CoreCertificate(data.data(), data.size()) {}
  ~CoreCertificate() { release(); }
  CoreCertificate(const CoreCertificate&) = delete;
  CoreCertificate& operator=(const CoreCertificate&) = delete;
  const SignedCertificate* get() const { return cert_; }

private:
  void release()
  {
    if (cert_ != nullptr)
      (void)mrvDeleteObject(cert_);
    cert_ = nullptr;
  }
  SignedCertificate* cert_ = nullptr;
};

// A text attribute by the two calls: its length, then the value into a
// zeroed buffer one byte longer. The core's code; `out` set on success.
inline int readTextAttr(MrvProfile* p, long id, std::string& out)
{
  long length = 0;
  int rc = mrvGetProfileAttr(p, id, nullptr, &length);
  if (rc > 10)
    return rc;
  std::vector<char> buffer(static_cast<std::size_t>(std::max(0L, length)) + 1, '\0');
  long got = static_cast<long>(buffer.size()) - 1;
  rc = mrvGetProfileAttr(p, id, buffer.data(), &got);
  if (rc > 10)
    return rc;
  // -1: a zero-terminated value; otherwise no more than the buffer holds.
  if (got < 0 || static_cast<std::size_t>(got) >= buffer.size())
    out.assign(buffer.data());
  else
    out.assign(buffer.data(), static_cast<std::size_t>(got));
  return rc;
}

}  // namespace corehandles
