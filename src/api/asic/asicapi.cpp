// ASiC-S containers over libzip: the source callback over a GenericFile and
// the listing of a container's data entries.
#include "src/api/asic/asicapi.h"

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <utility>

#include "libut/MemFile.h"
#include "src/api/messages/detachedapi_int.h"
#include "src/api/messages/formatdetect.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/messages/msginfo.h"
#include "src/api/xml/mvxmlapi_int.h"
#include "src/api/core/optapi_int.h"

namespace {

constexpr int kReadInFile = 59;
constexpr int kBadFormat = 89;

std::int64_t fail(AsicSource& s, int zipError)
{
  s.zipError = zipError;
  s.sysError = 0;
  return -1;
}

struct ArchiveCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};

}  // namespace

std::int64_t readDataCallback(void* userdata, void* data, std::uint64_t len, int cmd)
{
  auto* src = static_cast<AsicSource*>(userdata);
  if (src == nullptr)
    return -1;
  if (src->stream == nullptr) {
    // A detached archive (its call has ended) is only closed and freed.
    if (cmd == ZIP_SOURCE_CLOSE || cmd == ZIP_SOURCE_FREE)
      return 0;
    if (cmd != ZIP_SOURCE_ERROR)
      return fail(*src, ZIP_ER_INTERNAL);
  }
  switch (static_cast<zip_source_cmd_t>(cmd)) {
  case ZIP_SOURCE_OPEN:
  case ZIP_SOURCE_CLOSE:
  case ZIP_SOURCE_FREE:
  case ZIP_SOURCE_BEGIN_WRITE:
  case ZIP_SOURCE_COMMIT_WRITE:
    return 0;
  case ZIP_SOURCE_READ: {
    GenericFile& f = *src->stream;
    std::uint64_t got = 0;
    if (f.read(len, data, &got) != 0 || got > len)
      return fail(*src, ZIP_ER_READ);
    return static_cast<std::int64_t>(got);
  }
  case ZIP_SOURCE_STAT: {
    GenericFile& f = *src->stream;
    if (len < sizeof(zip_stat_t))
      return fail(*src, ZIP_ER_INTERNAL);
    auto* st = static_cast<zip_stat_t*>(data);
    zip_stat_init(st);
    const std::int64_t size = f.length();
    if (size < 0)
      return fail(*src, ZIP_ER_READ);
    st->size = static_cast<zip_uint64_t>(size);
    st->mtime = std::time(nullptr);
    st->comp_method = ZIP_CM_STORE;
    st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
    return sizeof(zip_stat_t);
  }
  case ZIP_SOURCE_SEEK:
  case ZIP_SOURCE_SEEK_WRITE: {
    GenericFile& f = *src->stream;
    if (len < sizeof(zip_source_args_seek_t))
      return fail(*src, ZIP_ER_INVAL);
    const auto* args = static_cast<const zip_source_args_seek_t*>(data);
    std::int64_t base = 0;
    if (args->whence == SEEK_END)
      base = f.length();
    else if (args->whence == SEEK_CUR)
      base = f.get_pos();
    else if (args->whence != SEEK_SET)
      return fail(*src, ZIP_ER_INVAL);
    if (base < 0)
      return fail(*src, ZIP_ER_SEEK);
    const std::int64_t target = base + args->offset;
    if ((args->offset > 0 && target < base) || target < 0 || f.set_pos(target) != 0)
      return fail(*src, ZIP_ER_SEEK);
    return 0;
  }
  case ZIP_SOURCE_TELL:
  case ZIP_SOURCE_TELL_WRITE: {
    GenericFile& f = *src->stream;
    const std::int64_t pos = f.get_pos();
    if (pos < 0)
      return fail(*src, ZIP_ER_TELL);
    return pos;
  }
  case ZIP_SOURCE_WRITE:
    if (src->stream->write(len, data) != 0)
      return fail(*src, ZIP_ER_WRITE);
    return static_cast<std::int64_t>(len);
  case ZIP_SOURCE_SUPPORTS:
    return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_SEEK,
                                          ZIP_SOURCE_TELL, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_BEGIN_WRITE,
                                          ZIP_SOURCE_WRITE, ZIP_SOURCE_FREE, ZIP_SOURCE_COMMIT_WRITE,
                                          ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE,
                                          ZIP_SOURCE_REMOVE, -1);
  case ZIP_SOURCE_ERROR: {
    if (len < 2 * sizeof(int))
      return -1;
    int pair[2] = {src->zipError, src->sysError};
    std::memcpy(data, pair, sizeof pair);
    return sizeof pair;
  }
  default:
    return fail(*src, ZIP_ER_OPNOTSUPP);
  }
}

namespace {

zip_int64_t callback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
{
  return readDataCallback(userdata, data, len, static_cast<int>(cmd));
}

// Opens the archive in `in` for reading: 0, 59 or 89.
int openArchive(AsicSource& src, std::unique_ptr<zip_t, ArchiveCloser>& archive)
{
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_function_create(callback, &src, &error);
  if (source == nullptr) {
    zip_error_fini(&error);
    return kReadInFile;
  }
  zip_t* z = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  if (z == nullptr) {
    zip_source_free(source);
    return kBadFormat;
  }
  archive.reset(z);
  return 0;
}

}  // namespace

int listAsicDetachedFiles(GenericFile* in, std::list<ZipEntry>& entries)
{
  if (in == nullptr)
    return 20;
  AsicSource src;
  src.stream = in;
  std::unique_ptr<zip_t, ArchiveCloser> archive;
  int rc = openArchive(src, archive);
  if (rc != 0)
    return rc;
  const zip_int64_t count = zip_get_num_entries(archive.get(), ZIP_FL_UNCHANGED);
  if (count <= 0)
    return kBadFormat;
  bool container = false;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_UNCHANGED);
    if (name == nullptr || *name == '\0')
      continue;
    const std::string n(name);
    if (n == "mimetype" || n.find("META-INF") != std::string::npos) {
      container = true;
      continue;
    }
    ZipEntry e;
    e.name = n;
    e.index = static_cast<std::int32_t>(i);
    entries.push_back(e);
  }
  return container ? 0 : kBadFormat;
}

// ---------------------------------------------------------------- reading and verifying

AsicArchive::~AsicArchive()
{
  if (zip != nullptr)
    zip_discard(zip);
}

AsicZipFile::AsicZipFile(std::shared_ptr<AsicArchive> archive, std::int32_t index, zip_file* file,
                         std::uint64_t limit)
    : archive_(std::move(archive)), index_(index), file_(file), limit_(limit)
{
}

AsicZipFile::~AsicZipFile()
{
  if (file_ != nullptr)
    zip_fclose(file_);
}

short AsicZipFile::read(std::uint64_t count, void* buff, std::uint64_t* readCount)
{
  if (buff == nullptr && count != 0)
    return -1;
  if (file_ == nullptr) {
    // Opened on first use: a container may list many entries.
    if (!archive_ || archive_->zip == nullptr || archive_->src.stream == nullptr || pos_ != 0)
      return -1;
    file_ = zip_fopen_index(archive_->zip, static_cast<zip_uint64_t>(index_), 0);
    if (file_ == nullptr)
      return -1;
  }
  std::uint64_t want = count;
  // One byte beyond the limit is asked for, so that an entry of exactly the
  // limit passes and a longer one is seen.
  if (limit_ != ~std::uint64_t(0) && want > limit_ - pos_ + 1)
    want = limit_ - pos_ + 1;
  const zip_int64_t got = want == 0 ? 0 : zip_fread(file_, buff, want);
  if (got < 0 || static_cast<std::uint64_t>(got) > want)
    return -1;
  if (pos_ + static_cast<std::uint64_t>(got) > limit_) {
    exceeded_ = true;
    return -1;
  }
  pos_ += static_cast<std::uint64_t>(got);
  if (readCount != nullptr)
    *readCount = static_cast<std::uint64_t>(got);
  return 0;
}

short AsicZipFile::write(std::uint64_t, const void*)
{
  return -1;
}

short AsicZipFile::set_pos(std::int64_t pos)
{
  if (pos != 0)
    return -1;
  if (pos_ == 0)
    return 0;
  // Back to the start: the entry is opened afresh on the next read.
  if (file_ != nullptr)
    zip_fclose(file_);
  file_ = nullptr;
  pos_ = 0;
  return 0;
}

std::int64_t AsicZipFile::get_pos() const
{
  return static_cast<std::int64_t>(pos_);
}

std::int64_t AsicZipFile::length() const
{
  return 0;
}

namespace {

constexpr char kXadesEntry[] = "META-INF/signatures.xml";
constexpr char kCadesEntry[] = "META-INF/signature.p7s";
constexpr int kInvPar = 20;
constexpr int kOpenInFile = 56;
constexpr int kWriteOutFile = 62;
constexpr int kNotImplFormat = 203;
constexpr long kOptCheckX509Data = 29;

enum class EntryRole { Skip, Marker, Xades, Cades, Data };

EntryRole classify(const char* name)
{
  if (name == nullptr || *name == '\0')
    return EntryRole::Skip;
  const std::string n(name);
  if (n == kXadesEntry)
    return EntryRole::Xades;
  if (n == kCadesEntry)
    return EntryRole::Cades;
  if (n == "mimetype" || n.find("META-INF") != std::string::npos)
    return EntryRole::Marker;
  return EntryRole::Data;
}

int openShared(AsicArchive& a)
{
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_function_create(callback, &a.src, &error);
  if (source == nullptr) {
    zip_error_fini(&error);
    return kReadInFile;
  }
  a.zip = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  if (a.zip == nullptr) {
    zip_source_free(source);
    return kBadFormat;
  }
  return 0;
}

constexpr char kAsicSType[] = "application/vnd.etsi.asic-s+zip";
constexpr char kAsicEType[] = "application/vnd.etsi.asic-e+zip";

// The type the container's entries make it: ASiC-E carries a manifest
// (META-INF/manifest.xml, or an ASiCManifest of CAdES signatures), ASiC-S
// does not.
const char* containerType(zip_t* z, zip_int64_t count)
{
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
    if (name == nullptr)
      continue;
    const std::string n(name);
    if (n == "META-INF/manifest.xml" || n.compare(0, 21, "META-INF/ASiCManifest") == 0)
      return kAsicEType;
  }
  return kAsicSType;
}

// Only ASiC-S is supported: an ASiC-E container, told by its type or, where
// it names none, by its layout (a manifest, or more than one data object).
constexpr char kAsicENotSupported[] =
    "Nieobsługiwany rodzaj kontenera ASiC: kontener ASiC-E (obsługiwane są wyłącznie kontenery ASiC-S)";

bool asicELayout(zip_t* z, zip_int64_t count)
{
  if (containerType(z, count) == kAsicEType)
    return true;
  int data = 0;
  for (zip_int64_t i = 0; i < count && data < 2; ++i)
    data += classify(zip_get_name(z, static_cast<zip_uint64_t>(i), 0)) == EntryRole::Data;
  return data > 1;
}

int refuse(MRVctx* ctx, const std::string& text, int rc = kBadFormat)
{
  if (ctx != nullptr) {
    InfoFile::Tag tag("E");
    tag.msgClass = 2;
    ctx->report << tag << text;
  }
  return rc;
}

// The first octets of the entry at `index` (a little more than the longest
// type is enough to judge it): 0, or 59 when it cannot be read.
int readType(zip_t* z, zip_uint64_t index, std::string& type)
{
  char text[64];
  zip_int64_t got = 0;
  zip_file_t* f = zip_fopen_index(z, index, 0);
  if (f == nullptr)
    return kReadInFile;
  while (got < static_cast<zip_int64_t>(sizeof text)) {
    const zip_int64_t n = zip_fread(f, text + got, sizeof text - static_cast<std::size_t>(got));
    if (n < 0) {
      zip_fclose(f);
      return kReadInFile;
    }
    if (n == 0)
      break;
    got += n;
  }
  zip_fclose(f);
  type.assign(text, static_cast<std::size_t>(got));
  return 0;
}

// The container's "mimetype": its first entry, stored as it is, naming the
// container's own type. 0, 59 when it cannot be read, 203 for an ASiC-E
// container, else 89 with the report saying what is wrong.
int checkMimetype(MRVctx* ctx, zip_t* z, zip_int64_t count)
{
  zip_int64_t at = -1;
  for (zip_int64_t i = 0; i < count && at < 0; ++i) {
    const char* name = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
    if (name != nullptr && std::strcmp(name, "mimetype") == 0)
      at = i;
  }
  std::string type;
  if (at >= 0) {
    const int rc = readType(z, static_cast<zip_uint64_t>(at), type);
    if (rc != 0)
      return rc;
  }
  if (at >= 0 ? type == kAsicEType : asicELayout(z, count))
    return refuse(ctx, kAsicENotSupported, kNotImplFormat);
  const char* expected = containerType(z, count);
  if (at != 0)
    return refuse(ctx, "Niepoprawny kontener ASiC: pierwszym wpisem archiwum nie jest mimetype");
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(z, 0, 0, &st) != 0)
    return kReadInFile;
  if ((st.valid & ZIP_STAT_COMP_METHOD) == 0 || st.comp_method != ZIP_CM_STORE)
    return refuse(ctx, "Niepoprawny kontener ASiC: wpis mimetype jest skompresowany");
  if (type != expected)
    return refuse(ctx, std::string("Niepoprawny kontener ASiC: wpis mimetype nie podaje typu ") + expected);
  return 0;
}

// Ends the stream's use by the archive when the call returns.
struct Detach {
  AsicArchive& a;
  ~Detach() { a.src.stream = nullptr; }
};

struct XmlCtxFree {
  void operator()(MVxmlCtx* c) const { (void)mvXmlFreeCtx(c); }
};

}  // namespace

int verifyXadesSig(MRVctx* mrvCtx, const std::shared_ptr<AsicArchive>& archive, std::list<ZipEntry>& entries,
                   MsgInfo** msgInfo)
{
  if (!archive || msgInfo == nullptr)
    return kInvPar;
  long check = 0;
  int rc = mrvGetOptionInt(mrvCtx, kOptCheckX509Data, &check);
  if (rc != 0)
    return rc;
  MVxmlCtx* raw = nullptr;
  if ((rc = mvXmlCreateCtx(&raw)) != 0)
    return rc;
  std::unique_ptr<MVxmlCtx, XmlCtxFree> xml(raw);
  const long long stored = check;
  if ((rc = mvXmlSetOption(xml.get(), 5, &stored, sizeof stored)) != 0)
    return rc;
  // The result keeps the context, which owns the entry streams.
  const int owns = 1;
  if ((rc = mvXmlSetOption(xml.get(), 4, &owns, sizeof owns)) != 0)
    return rc;
  MVxmlDoc* signature = nullptr;
  AsicZipFile* signatureStream = nullptr;
  for (ZipEntry& e : entries) {
    if (e.file != nullptr) {
      zip_fclose(e.file);
      e.file = nullptr;
    }
    std::unique_ptr<AsicZipFile> stream(
        new AsicZipFile(archive, e.index, nullptr, e.signature ? kAsicMaxSignatureEntry : ~std::uint64_t(0)));
    MVxmlDoc* doc = nullptr;
    try {
      rc = mvXmlLoadDocGF(xml.get(), stream.get(), true, false, e.name.c_str(),
                          e.signature ? XML_DOC_XML : XML_DOC_BINARY, &doc);
    } catch (const std::bad_alloc&) {
      return 100;
    } catch (...) {
      return mrvrc::kInternalError;
    }
    if (rc != 0)
      return rc;
    AsicZipFile* kept = stream.release();
    if (e.signature) {
      signature = doc;
      signatureStream = kept;
    }
  }
  if (signature == nullptr)
    return kBadFormat;
  MsgInfo* result = nullptr;
  rc = mvXmlUnprotectInt(mrvCtx, xml.get(), signature, nullptr, &result, false);
  if (rc != 0)
    // A signature entry that turned out longer than it said it was.
    return signatureStream->exceeded() ? kBadFormat : rc;
  (void)xml.release();
  *msgInfo = result;
  return 0;
}

int verifyCadesSig(MRVctx* mrvCtx, const std::shared_ptr<AsicArchive>& archive, std::list<ZipEntry>& entries,
                   MsgInfo** msgInfo)
{
  if (!archive || msgInfo == nullptr)
    return kInvPar;
  MemFile signature;
  bool haveSignature = false;
  std::unique_ptr<AsicZipFile> data;
  for (ZipEntry& e : entries) {
    if (e.file != nullptr) {
      zip_fclose(e.file);
      e.file = nullptr;
    }
    if (e.signature) {
      if (haveSignature)
        continue;
      haveSignature = true;
      AsicZipFile entry(archive, e.index, nullptr, kAsicMaxSignatureEntry);
      const short copied = entry.copyTo(signature);
      if (copied != 0)
        return entry.exceeded() ? kBadFormat : copied == -2 ? 100 : kReadInFile;
    } else if (!data) {
      data.reset(new AsicZipFile(archive, e.index, nullptr));
    }
  }
  if (signature.length() <= 0)
    return kOpenInFile;
  if (signature.set_pos(0) != 0)
    return mrvrc::kInternalError;
  const int rc = mrvVerifyDetachedSignatureGF(mrvCtx, data.get(), nullptr, &signature, msgInfo);
  return rc;
}

int unzipAsicFile(MRVctx* mrvCtx, GenericFile* in, GenericFile* out, MsgInfo** msgInfo)
{
  if (in == nullptr || out == nullptr || msgInfo == nullptr)
    return kInvPar;
  *msgInfo = nullptr;
  auto archive = std::make_shared<AsicArchive>();
  archive->src.stream = in;
  Detach detach{*archive};
  int rc = openShared(*archive);
  if (rc != 0)
    return rc;
  const zip_int64_t count = zip_get_num_entries(archive->zip, 0);
  if (count <= 0)
    return kBadFormat;
  if ((rc = checkMimetype(mrvCtx, archive->zip, count)) != 0)
    return rc;
  std::list<ZipEntry> entries;
  bool xades = false;
  bool cades = false;
  std::int32_t firstData = -1;
  for (zip_int64_t i = 0; i < count && i <= INT32_MAX; ++i) {
    const char* name = zip_get_name(archive->zip, static_cast<zip_uint64_t>(i), 0);
    const EntryRole role = classify(name);
    if (role == EntryRole::Skip || role == EntryRole::Marker)
      continue;
    ZipEntry e;
    e.name = name;
    e.index = static_cast<std::int32_t>(i);
    e.signature = role == EntryRole::Xades || role == EntryRole::Cades;
    if (e.signature) {
      // The signature is read whole: its declared size is judged first.
      zip_stat_t st;
      zip_stat_init(&st);
      if (zip_stat_index(archive->zip, static_cast<zip_uint64_t>(i), 0, &st) != 0)
        return kReadInFile;
      if ((st.valid & ZIP_STAT_SIZE) != 0 && st.size > kAsicMaxSignatureEntry)
        return kBadFormat;
      xades = xades || role == EntryRole::Xades;
      cades = cades || role == EntryRole::Cades;
    } else if (firstData < 0) {
      firstData = e.index;
    }
    entries.push_back(e);
  }
  MsgInfo* result = nullptr;
  if (xades)
    rc = verifyXadesSig(mrvCtx, archive, entries, &result);
  else if (cades)
    rc = verifyCadesSig(mrvCtx, archive, entries, &result);
  else
    return kBadFormat;
  if (rc > 10) {
    (void)mrvDeleteObjectAPI(result);
    return rc;
  }
  if (firstData >= 0) {
    AsicZipFile data(archive, firstData, nullptr);
    const short copied = data.copyTo(*out);
    if (copied != 0) {
      (void)mrvDeleteObjectAPI(result);
      return copied == -2 ? kWriteOutFile : kReadInFile;
    }
  }
  // The result names the container as the format read, whichever
  // signature inside it was verified.
  if (result != nullptr)
    result->fileFormat = SIG_ASIC;
  *msgInfo = result;
  return rc;
}
