#include "src/api/messages/addrlist_int.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "libfmtasn/libasn/asnbase.h"
#include "libfmtasn/libx509/signcert.h"
#include "libut/File.h"
#include "libut/MemFile.h"
#include "libut/ZirizException.h"
#include "src/api/core/callframe.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/mrvobject_int.h"
#include "src/misc/oidtbl.h"
#include "src/src/names/dnutils.h"
#include "src/src/keys/recipients.h"

namespace {

using mrvrc::kInvPar;
using mrvrc::kMem;
using mrvrc::kOk;
using mrvrc::kOpenInFile;

constexpr int kCantFindDn = 91;  // EMRV_CANT_FIND_DN

// The smallest buffer an appender looks at: one entry header with its length.
constexpr std::size_t kAppendMinSize = 10;

std::uint64_t readLe64(const char* p)
{
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i)
    v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

void writeLe64(char* p, std::uint64_t v)
{
  for (int i = 0; i < 8; ++i)
    p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The bytes of the entry an appender adds: its kind, one or two parts.
struct NewEntry {
  unsigned char kind = 0;
  const char* first = nullptr;
  std::uint64_t firstLength = 0;
  const char* second = nullptr;  // kind 5 only
  std::uint64_t secondLength = 0;
};

// Size of the length fields that follow the kind byte.
std::size_t lengthFields(unsigned char kind) { return kind == ADRLIST_ISSUER_SUBJECT ? 16 : 8; }

// Where the kind byte of a new entry of `kind` goes: the offset of the list's
// final 0 kind byte, after every entry was checked to lie inside the buffer
// and to be of the same kind. 0 for a list that cannot take the entry.
// Every length read from the list is compared against what remains, so that
// no sum of hostile lengths can wrap.
std::size_t findAppendPoint(const char* list, std::size_t size, unsigned char kind)
{
  if (list[0] != 0)
    return 0;
  const unsigned char first = static_cast<unsigned char>(list[1]);
  if (first == ADRLIST_END)
    return 1;
  if (first != kind)
    return 0;
  const std::size_t header = 2 + lengthFields(kind);
  std::size_t pos = 0;
  // Each pass advances by at least `header` bytes, so the walk ends.
  for (;;) {
    // The entry's header and the two bytes that must follow the entry.
    if (size - pos < header + 2)
      return 0;
    std::uint64_t room = size - pos - header - 2;
    std::uint64_t body = readLe64(list + pos + 2);
    if (body > room)
      return 0;
    if (kind == ADRLIST_ISSUER_SUBJECT) {
      const std::uint64_t subject = readLe64(list + pos + 10);
      if (subject > room - body)
        return 0;
      body += subject;
    }
    const std::size_t next = pos + header + static_cast<std::size_t>(body);
    if (list[next] != 0)
      return 0;
    const unsigned char following = static_cast<unsigned char>(list[next + 1]);
    if (following == ADRLIST_END)
      return next + 1;
    if (following != kind)
      return 0;
    pos = next;
  }
}

// Appends `e` to the list: 0, or 20 with the list unchanged.
int appendEntry(char* list, std::size_t size, const NewEntry& e)
{
  if (list == nullptr || size < kAppendMinSize)
    return kInvPar;
  const std::size_t b = findAppendPoint(list, size, e.kind);
  if (b == 0)
    return kInvPar;
  // The kind byte, the lengths, the data and the closing 00 00.
  const std::size_t fixed = 1 + lengthFields(e.kind) + 2;
  if (size - b < fixed)
    return kInvPar;
  const std::uint64_t room = size - b - fixed;
  if (e.firstLength > room || e.secondLength > room - e.firstLength)
    return kInvPar;

  char* p = list + b;
  *p++ = static_cast<char>(e.kind);
  writeLe64(p, e.firstLength);
  p += 8;
  if (e.kind == ADRLIST_ISSUER_SUBJECT) {
    writeLe64(p, e.secondLength);
    p += 8;
  }
  if (e.firstLength != 0)
    std::memcpy(p, e.first, static_cast<std::size_t>(e.firstLength));
  p += e.firstLength;
  if (e.secondLength != 0)
    std::memcpy(p, e.second, static_cast<std::size_t>(e.secondLength));
  p += e.secondLength;
  p[0] = 0;
  p[1] = 0;
  return kOk;
}

int appendDer(char* list, std::size_t size, unsigned char kind, const ASNobject& object)
{
  std::vector<char> der;
  if (object.writeToVector(der) <= 0 || der.empty())
    return kInvPar;
  NewEntry e;
  e.kind = kind;
  e.first = der.data();
  e.firstLength = der.size();
  return appendEntry(list, size, e);
}

// The guard of the list functions that read objects: an assertion keeps its
// text and gives 141, lack of memory 100, anything else 161.
template <class Work>
int listGuard(Work&& work) noexcept
{
  try {
    return work();
  } catch (const ZirizException& e) {
    mrvframe::keepText(e.what());
    return mrvrc::kInternalError;
  } catch (const std::bad_alloc&) {
    return kMem;
  } catch (...) {
    return mrvrc::kUnknownException;
  }
}

// Reads the name from the rest of the stream (`length` bytes, all of them)
// and appends it: 100 out of memory, 20 for anything that is not exactly one
// DER name.
int addDnFromGF(char* list, std::size_t size, GenericFile& in, long length)
{
  DistinguishedName dn;
  const long r = dn.read(&in, length, 0);
  if (r == EASN_MEM)
    return kMem;
  if (r <= 0 || r != length)
    return kInvPar;
  return addDnToAdrList(list, static_cast<unsigned>(size), dn);
}

long restOf(GenericFile& in)
{
  const std::int64_t total = in.length();
  const std::int64_t pos = in.get_pos();
  if (total < 0 || pos < 0 || total < pos || total - pos > 0x7FFFFFFF)
    return -1;
  return static_cast<long>(total - pos);
}

std::size_t boundedSize(int size) { return size < 0 ? 0 : static_cast<std::size_t>(size); }

}  // namespace

int initAdrList(char* list, unsigned size)
{
  if (list == nullptr || size < 2)
    return kInvPar;
  list[0] = 0;
  list[1] = 0;
  return kOk;
}

int mrvInitAdrListAPI(char* list, int size)
{
  if (size < 2)
    return kInvPar;
  return initAdrList(list, static_cast<unsigned>(size));
}

int mrvAllocateAdrListAPI(char** list, int size)
{
  if (list == nullptr || size <= 0)
    return kInvPar;
  return mrvGuardBasic([&] {
    *list = new char[static_cast<std::size_t>(size)]();
    return kOk;
  });
}

int mrvBuildDnAdrListAPI(char* list, int size, int code, const char* value)
{
  if (list == nullptr || size < 4)
    return kInvPar;
  const std::size_t n = value == nullptr ? 0 : strnlen(value, kAdrListItemMax + 1);
  if (n > kAdrListItemMax)
    return kInvPar;
  if (code == 0)
    return initAdrList(list, static_cast<unsigned>(size));
  if (value == nullptr && code != 1)
    return kInvPar;
  // A list of another kind; a text-form list is not one the builder makes.
  const unsigned char first = static_cast<unsigned char>(list[1]);
  if (list[0] != 0 || (first != ADRLIST_END && first != ADRLIST_DN_ITEMS))
    return kInvPar;

  // Item codes and values hold no zero byte, so the first zero byte followed
  // by 0 or 1 is the end of the list or the open marker.
  const std::size_t total = static_cast<std::size_t>(size);
  std::size_t at = total;
  for (std::size_t i = 0; i + 1 < total; ++i) {
    if (list[i] == 0 && (list[i + 1] == ADRLIST_END || list[i + 1] == ADRLIST_OPEN_DN)) {
      at = i;
      break;
    }
  }
  if (at == total)
    return kInvPar;
  const bool open = list[at + 1] == ADRLIST_OPEN_DN;

  if (code == 1) {
    list[at + 1] = 0;
    return kOk;
  }

  // A code must be an attribute of the table (one byte, never 0 or 1), and
  // a value must not be empty: its length byte 0 would read as a marker.
  ASNobjectId type;
  if (code < 2 || code > 0xFF || charTypeToObjId(static_cast<char>(code), type) == 0 || n == 0)
    return kInvPar;
  const std::size_t item = open ? at : at + 2;
  if (item > total || total - item < n + 4)
    return kInvPar;
  if (!open)
    list[at + 1] = static_cast<char>(ADRLIST_DN_ITEMS);
  list[item] = static_cast<char>(code);
  list[item + 1] = static_cast<char>(n);
  std::memcpy(list + item + 2, value, n);
  list[item + 2 + n] = 0;
  list[item + 3 + n] = static_cast<char>(ADRLIST_OPEN_DN);
  return kOk;
}

int addDnToAdrList(char* list, unsigned size, DistinguishedName& name)
{
  return appendDer(list, size, ADRLIST_DN_DER, name);
}

int mrvAddDnToAdrListMemAPI(char* list, int size, const void* der, long derLength)
{
  if (list == nullptr || der == nullptr || derLength <= 0 || size < static_cast<int>(kAppendMinSize))
    return kInvPar;
  return listGuard([&] {
    MemFile in(const_cast<void*>(der), derLength, 0, 0);
    return addDnFromGF(list, boundedSize(size), in, derLength);
  });
}

int mrvAddDnToAdrListFileAPI(char* list, int size, const char* dnFile)
{
  if (list == nullptr || dnFile == nullptr || size < static_cast<int>(kAppendMinSize))
    return kInvPar;
  return listGuard([&] {
    File f;
    if (f.open(dnFile, "rb") != 0)
      return kOpenInFile;
    const long length = restOf(f);
    if (length <= 0)
      return kInvPar;
    return addDnFromGF(list, boundedSize(size), f, length);
  });
}

int mrvAddCertToAdrListGF(char* list, unsigned size, GenericFile* in)
{
  if (list == nullptr || in == nullptr)
    return kInvPar;
  const long length = restOf(*in);
  if (length <= 0)
    return kInvPar;
  const std::int64_t start = in->get_pos();
  if (start < 0)
    return kInvPar;
  // The input is DER when it starts with a certificate: a SEQUENCE whose
  // length fits in the input and whose contents read as one. DER must fill
  // the input. Anything else is DUD text, whose explanatory text may start
  // with any character ("0" included) and which may have text after its end
  // line.
  SignedCertificate cert;
  long r = cert.readDer(in, length, 0);
  if (r == EASN_MEM)
    return kMem;
  if (r > 0)
    return r == length ? appendDer(list, size, ADRLIST_CERT, cert) : kInvPar;
  if (in->set_pos(start) != 0)
    return kInvPar;
  r = SignedCertificate::readBinAndB64Callback(&cert, in, length, 0);
  if (r == EASN_MEM)
    return kMem;
  if (r <= 0)
    return kInvPar;
  return appendDer(list, size, ADRLIST_CERT, cert);
}

int mrvAddCertToAdrListMemAPI(char* list, int size, const void* certificate, long certificateLength)
{
  if (list == nullptr || certificate == nullptr || certificateLength <= 0 ||
      size < static_cast<int>(kAppendMinSize))
    return kInvPar;
  return listGuard([&] {
    MemFile in(const_cast<void*>(certificate), certificateLength, 0, 0);
    return mrvAddCertToAdrListGF(list, static_cast<unsigned>(size), &in);
  });
}

int mrvAddCertToAdrListFileAPI(char* list, int size, const char* crtFile)
{
  if (list == nullptr || crtFile == nullptr || size < static_cast<int>(kAppendMinSize))
    return kInvPar;
  return listGuard([&] {
    File f;
    if (f.open(crtFile, "rb") != 0)
      return kOpenInFile;
    return mrvAddCertToAdrListGF(list, static_cast<unsigned>(size), &f);
  });
}

int mrvAddIssuerSubjectToAdrListAPI(char* list, int size, const char* issuer, const char* subject)
{
  if (list == nullptr || issuer == nullptr || subject == nullptr)
    return kInvPar;
  NewEntry e;
  e.kind = ADRLIST_ISSUER_SUBJECT;
  e.first = issuer;
  e.firstLength = std::strlen(issuer);
  e.second = subject;
  e.secondLength = std::strlen(subject);
  return appendEntry(list, boundedSize(size), e);
}

int mrvAddSubjectToAdrListAPI(char* list, int size, const char* subject)
{
  if (list == nullptr || subject == nullptr)
    return kInvPar;
  NewEntry e;
  e.kind = ADRLIST_SUBJECT;
  e.first = subject;
  e.firstLength = std::strlen(subject);
  return appendEntry(list, boundedSize(size), e);
}

int mrvGetRecipientCertificatesAPI(MRVctx* ctx, const char* list, CertificateList** certificates)
{
  return mrvApiCallBasic(
      ctx,
      [&]() -> int {
        if (certificates == nullptr)
          return kInvPar;
        if (list == nullptr)
          return kCantFindDn;
        std::unique_ptr<CertificateList> found(new CertificateList);
        const int rc = prepareRecipientsListNoPath(*found, list, ctx);
        if (rc > mrvrc::kWarning)
          return rc;
        *certificates = found.release();
        return mrvHandOutInt(kOk, certificates);
      },
      false);
}

int mrvBuildDnInitAPI(DistinguishedName** name)
{
  if (name == nullptr)
    return kInvPar;
  return mrvGuardBasic([&] {
    *name = new DistinguishedName;
    return mrvHandOutInt(kOk, name);
  });
}

int mrvBuildDnAPI(DistinguishedName* name, int code, const char* value, long length)
{
  if (name == nullptr || value == nullptr || length <= 0)
    return kInvPar;
  return mrvGuardBasic([&] {
    switch (addFieldToDN(*name, static_cast<char>(code), value, length, 1, 0)) {
    case DNU_FIELD_ADDED: return kOk;
    case DNU_FIELD_NOT_BUILT: return kMem;
    default: return kInvPar;
    }
  });
}
