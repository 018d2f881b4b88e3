#pragma once
// What the file and memory forms of the message operations share: opening
// the streams with their report entries, the run of a stream core between
// the network-cache flush and the hand-over of fetched certificates and CRLs,
// and the key session an operation opens with the mapping of the key
// manager's answer to a result code.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "libut/File.h"
#include "libut/OutputFile.h"
#include "libut/ZirizException.h"
#include "src/api/core/callframe.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/netprefetch.h"

// The report roots of the message operations.
inline constexpr const char* kRootProtect = "RaportZabezpieczaniaWiadomości";
inline constexpr const char* kRootUnprotect = "RaportOdbezpieczaniaWiadomości";
inline constexpr const char* kRootProcess = "RaportPrzetwarzaniaWiadomości";

// Adds an error element "E" with `text` to the context's report.
void reportFormError(MRVctx* ctx, const std::string& text);
// Adds the element "UżytyProfil" holding the profile's name (empty without a
// profile) to the context's report.
void reportFormProfile(MRVctx* ctx);

// Opens the input file in mode "rb": 0, or 56 after reporting the path.
int openFormInput(MRVctx* ctx, File& file, const char* path);
// Opens the output of a file form (see OutputFile: the caller's file is
// replaced only when the output is kept, never removed; the temporary file
// of output that may hold decrypted content is overwritten before removal):
// 0, or 57 after reporting the path. With `modeOf`, the file a signed output
// is made from, a new output takes that file's permission bits (an existing
// one keeps its own either way).
int openFormOutput(MRVctx* ctx, OutputFile& file, const char* path, const char* mode,
                   const char* modeOf = nullptr);
// Whether two paths name the same existing file (same device and inode):
// an output must never be opened over an input of the same call.
bool sameFilePaths(const char* a, const char* b);
// Keeps an output file: it is put in place of the caller's file. A failure
// throws ZirizException (the form's result becomes 141 with the text).
void keepFormOutput(OutputFile& file);

// A buffering front over a form's opened file. The message engine reads and
// writes in pieces of a few kilobytes (an octet-string header of four octets
// is one write of its own); one system call per piece costs more than the
// copy through one block. Reads are served from a read-ahead block and
// writes gathered in it; a change of direction, a seek, the position and the
// length see the stream exactly as the file alone would show it. A request
// is filled unless the file has ended, so a short count still means the end.
// Pending writes reach the file through flush() or the next read, write past
// the block or seek, never from the destructor: a form flushes before it
// closes the file and so learns of a failed write. After a failed write
// every operation fails. The block is cleared when it is freed. With
// `cancel` (a context's callsCancelled), a read that needs the file fails
// once the flag is set: a long operation over the file stops at the next
// block.
class BufferedFormFile : public GenericFile {
public:
  static constexpr std::size_t kBlock = 256 * 1024;

  explicit BufferedFormFile(GenericFile& file, const std::atomic<bool>* cancel = nullptr);
  ~BufferedFormFile() override;
  BufferedFormFile(const BufferedFormFile&) = delete;
  BufferedFormFile& operator=(const BufferedFormFile&) = delete;

  short read(std::uint64_t count, void* buff, std::uint64_t* readCount = nullptr) override;
  short write(std::uint64_t count, const void* buff) override;
  short set_pos(std::int64_t pos) override;
  std::int64_t get_pos() const override;
  std::int64_t length() const override;

  // Writes what is pending to the file: 0, or -1 (also after any earlier
  // failed write).
  short flush();

private:
  // Gives back the read-ahead octets not yet delivered: the file is put at
  // the stream's position again. 0 or -1.
  short dropReadAhead();

  GenericFile& m_file;
  const std::atomic<bool>* m_cancel;
  std::unique_ptr<unsigned char[]> m_block;
  // Read-ahead octets not delivered yet: [m_begin, m_end) of the block.
  std::size_t m_begin = 0;
  std::size_t m_end = 0;
  // Octets written to the block and not to the file.
  std::size_t m_pending = 0;
  bool m_failed = false;
};

// The result of an operation for the key manager's answer to openSession: 0
// to go on; 13 clears the context's stored PINs. `decryptOnly` marks the
// operations that need only the decryption PIN (49 gives 36 instead of 35).
// An answer outside the table is an internal error (ZirizException).
int mapOpenSession(MRVctx* ctx, int answer, bool decryptOnly = false);

// Closes the key session at the end of an operation, unless the profile
// keeps sessions open or the PIN is entered outside the program.
class SessionGuard {
public:
  explicit SessionGuard(KeyManager& km) : km_(km) {}
  ~SessionGuard()
  {
    if (!km_.keepsSessionOpen() && !km_.isPinExternal())
      (void)km_.closeSession();
  }
  SessionGuard(const SessionGuard&) = delete;
  SessionGuard& operator=(const SessionGuard&) = delete;

private:
  KeyManager& km_;
};

// Opens the key session for `flags` (the operation's MSG_* flags) behind a
// guard (none while the profile keeps sessions open): the code of
// mapOpenSession.
int openKeySession(MRVctx* ctx, int flags, std::unique_ptr<SessionGuard>& guard, bool decryptOnly = false);

// The run of a file or memory form after its argument checks: the context
// check (20, 21), the network cache moved into the context, the reset, the
// report root, `core` (returning a result code), and after a result of at
// most 10 the move of the net store into the databases, whose failure
// becomes the result; then `handOver` runs, and the result is 10 when the
// core gave 10 or a warning is set, else 0. Exceptions give 141 (text kept)
// and 161; with `memIs100` lack of memory gives 100.
template <class Core, class HandOver>
int mrvRunForm(MRVctx* ctx, const char* root, Core&& core, HandOver&& handOver, bool memIs100 = false) noexcept
{
  const int checked = checkMRVctx(ctx);
  if (checked != 0)
    return checked;
  auto body = [&]() -> int {
    cache2Db(ctx);
    resetApiCtx(ctx);
    int rc = 0;
    {
      InfoFile::Level level(ctx->report, root);
      rc = std::forward<Core>(core)();
    }
    if (rc > mrvrc::kWarning)
      return rc;
    const int moved = ctx->moveFromNetStoreToDB();
    if (moved > mrvrc::kWarning)
      return moved;
    std::forward<HandOver>(handOver)();
    // A core's own warning stands even where it set no warning bit.
    return rc == mrvrc::kWarning || ctx->warnings != 0 ? mrvrc::kWarning : mrvrc::kOk;
  };
  try {
    // A call that failed while the context's calls were cancelled answers
    // 165, as the other calls do.
    return applyCancelRule(ctx, body());
  } catch (const ZirizException& e) {
    mrvframe::keepText(e.what());
    return mrvrc::kInternalError;
  } catch (const std::bad_alloc& e) {
    if (!memIs100)
      return mrvrc::kUnknownException;
    mrvframe::keepText(e.what());
    return mrvrc::kMem;
  } catch (...) {
    return mrvrc::kUnknownException;
  }
}
