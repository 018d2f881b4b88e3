// The output file an operation writes at a path its caller names. The
// caller's file is never destroyed by a failed operation:
// - a missing or regular target is written to a new temporary file beside it
//   (created exclusively, mode 0600) that replaces the target only on
//   commit(); a symbolic link is followed to the file it names, so the link
//   stays and its target is replaced;
// - any other target (a character device such as /dev/null, a FIFO) is
//   never truncated, removed or renamed over: a device that can seek is
//   written directly; a FIFO or a terminal gets the output spooled in
//   a private temporary file and copied to it on commit(), so that its
//   reader never sees the output of a failed operation;
// - without commit() only the temporary file is removed (overwritten first
//   when it may hold decrypted content); a path the object did not create is
//   never unlinked.
// What is written is gathered in memory and reaches the file in blocks of
// kBlock octets (a larger write goes through at once), so that a format
// written a few octets at a time costs a few system calls; positioning
// inside what is gathered patches it there. A failed write of a block is
// reported by fclose() and commit().
#ifndef LIBUT_OUTPUTFILE_H
#define LIBUT_OUTPUTFILE_H

#include "File.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class OutputFile : public File {
public:
  // `wipe`: the temporary file is overwritten before it is removed.
  explicit OutputFile(bool wipe = false);
  ~OutputFile() override;

  // Opens the output for `target`; `mode` as for File::open ("w", "w+",
  // "b"; a '+' also allows reading back what was written). 1 on success,
  // else 0 with errno set; nothing is created or changed then.
  int fopen(const char* target, const char* mode);
  // Closes the file (synced to disk when it is a temporary one); the output
  // stays pending. 1 when closing succeeded, else 0.
  int fclose();
  // Closes the file after writing what is gathered, so that a close before
  // commit() loses nothing; 0, or -1 (errno set) when either failed, and a
  // failed write fails commit() too. File::close is not virtual: a caller
  // that closes through the File it was handed skips this, and commit()
  // then writes the gathered octets to the temporary file itself.
  short close();
  // Writes what is gathered to the file; false (errno set) when that failed,
  // and from then on fclose() and commit() fail too.
  bool flush();

  short read(std::uint64_t count, void* buff, std::uint64_t* readCount = nullptr) override;
  short write(std::uint64_t count, const void* buff) override;
  short set_pos(std::int64_t pos) override;
  std::int64_t get_pos() const override;
  std::int64_t length() const override;

  static const std::size_t kBlock = 64 * 1024;
  // Puts the output in place: the file is closed and the temporary file
  // renamed over the target, which keeps its permission bits (and its owner
  // and group where the process may give them); a new target gets 0600, or
  // 0666 less the process's umask (as open(2) would give it) in a process
  // that asked for it (useUmaskForNewFiles). 0, or -1
  // (the temporary file is removed then and the target left as it was).
  // Without an open output there is nothing to do: 0.
  short commit();

  // The permission bits a target that does not exist yet gets on commit,
  // instead of the umask's (for content that is its owner's alone); an
  // existing target keeps its own. The temporary file takes them at once,
  // or, without `atOnce` (bits wider than its own), only at the commit, so
  // that it stays private while it is written. 1, or 0 with errno set.
  int setNewFileMode(unsigned mode, bool atOnce = true);
  // For the whole process: new targets take the umask's mode instead of
  // 0600 (the desktop programs, whose outputs are the user's documents).
  static void useUmaskForNewFiles(bool on);

  // Whether the target is written directly (not a regular file).
  bool direct() const { return m_direct; }
  // The temporary file's path while one exists (also the spool of a FIFO),
  // else empty.
  const std::string& tempPath() const { return m_temp; }
  // The path the output replaces on commit (absolute, with its folder and a
  // symbolic link resolved); the path as given for a direct target.
  const std::string& targetPath() const { return m_target; }
  // Whether both outputs would replace the same file: the second commit
  // would destroy what the first put in place.
  bool sameTarget(const OutputFile& other) const
  {
    return !m_direct && !other.m_direct && !m_target.empty() && m_target == other.m_target;
  }

private:
  // Removes the temporary file, overwritten first with `m_wipe`.
  void discard();
  // A private temporary file in the system's temporary folder for a target
  // that cannot seek.
  bool spool();
  // Copies the spooled output to the target.
  bool copySpoolToTarget();
  // Whether the temporary path still names the file this object created.
  bool ownsTemp() const;
  // Forgets the gathered octets (cleared first with `m_wipe`).
  void dropGathered();

  // The gathered octets stand at m_gatheredAt of the file; m_pos is the
  // caller's position, m_filePos the descriptor's own offset.
  std::unique_ptr<unsigned char[]> m_gathered;
  std::size_t m_gatheredLen = 0;
  std::int64_t m_gatheredAt = 0;
  std::int64_t m_pos = 0;
  std::int64_t m_filePos = 0;
  bool m_writeFailed = false;

  bool m_wipe;
  bool m_direct = false;
  bool m_spooled = false;
  bool m_hadTarget = false;
  // A new target's mode is the umask's, read at the commit.
  bool m_umaskModePending = false;
  unsigned m_targetMode = 0;
  unsigned m_targetUid = 0;
  unsigned m_targetGid = 0;
  unsigned long long m_dev = 0;
  unsigned long long m_ino = 0;
  std::string m_temp;
  std::string m_target;
};

#endif
