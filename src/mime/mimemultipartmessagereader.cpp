// The part saver: notes and attachments of a multipart message as files
// below the output directory.
#include "src/mime/mimemultipartmessagereader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "OutputFile.h"
#include "src/api/cms/smimectx.h"

namespace {

// Each part passes through a start, a step and a finish call: start opens the target, step drains
// the given stream into it, and finish drains a last stream and closes it. A note is written
// through an OutputFile and takes its place on commit, while an attachment goes straight to the
// descriptor in fd_. noteOpen_ and attachmentOpen_ keep the two kinds apart, so neither can start
// while the other is open. Results are numeric codes, with 0 for success.
constexpr std::size_t kMaxFileName = 255;

bool endsWithSeparator(const std::string& s) { return !s.empty() && (s.back() == '/' || s.back() == '\\'); }

std::string joined(const std::string& dir, const std::string& name)
{
  return endsWithSeparator(dir) ? dir + name : dir + "/" + name;
}

// One write may take fewer bytes than asked: with n = 8192 and a first result of 5000, p moves on
// by 5000 and 3192 bytes remain. A call interrupted by a signal is repeated; a result of 0 counts
// as failure, so the loop cannot spin without progress.
int writeAll(int fd, const char* p, std::size_t n)
{
  while (n > 0) {
    const ssize_t k = ::write(fd, p, n);
    if (k < 0 && errno == EINTR)
      continue;
    if (k <= 0)
      return -1;
    p += k;
    n -= static_cast<std::size_t>(k);
  }
  return 0;
}

}  // namespace

MimeMultipartMessageReader::MimeMultipartMessageReader() = default;

MimeMultipartMessageReader::~MimeMultipartMessageReader() { closeFile(); }

const char* MimeMultipartMessageReader::directory() const
{
  // A dir that is set but empty still wins over the context's directory, and the start calls then
  // answer 58.
  if (dir != nullptr)
    return dir;
  return owner != nullptr ? owner->outputDir : nullptr;
}

void MimeMultipartMessageReader::closeFile()
{
  if (fd_ >= 0)
    (void)::close(fd_);
  fd_ = -1;
  // A note not complete is dropped; the file of the one before stays.
  note_.reset();
}

std::string MimeMultipartMessageReader::fileNameOf(const std::string& name)
{
  // The limit applies to the whole name before it is cut, so a long path with a short last
  // component is refused too.
  if (name.size() > kMaxFileName)
    return std::string();
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F)
      return std::string();
  // Both separators count on every platform: "a\b/c.txt" gives "c.txt", and "a/" leaves an empty
  // component, refused below.
  const std::size_t cut = name.find_last_of("/\\");
  const std::string last = cut == std::string::npos ? name : name.substr(cut + 1);
  if (last.empty() || last == "." || last == "..")
    return std::string();
  return last;
}

int MimeMultipartMessageReader::OnStartReadingNote()
{
  if (attachmentOpen_)
    return 20;
  const char* d = directory();
  if (d == nullptr || *d == '\0')
    return 58;
  closeFile();
  noteOpen_ = false;
  const std::string path = joined(d, "wiadomosc.txt");
  // Anything in its place but a plain file (a link, a FIFO, a folder) is
  // refused; the note goes to a new file beside it that replaces it whole.
  struct stat st {};
  // lstat examines a link itself, not its target. When it fails, only ENOENT (nothing there yet)
  // lets the note go on.
  if (::lstat(path.c_str(), &st) == 0 ? !S_ISREG(st.st_mode) : errno != ENOENT)
    return 58;
  auto note = std::make_unique<OutputFile>(false);
  if (note->fopen(path.c_str(), "wb") != 1 || note->direct())
    return 58;
  note_ = std::move(note);
  noteOpen_ = true;
  return 0;
}

int MimeMultipartMessageReader::OnStartReadingAttachment(mime::MIMEHeader& h)
{
  if (noteOpen_)
    return 20;
  const char* d = directory();
  if (d == nullptr || *d == '\0')
    return 58;
  closeFile();
  attachmentOpen_ = false;
  // A refused name creates nothing.
  const std::string raw = h.nameLength > 0 ? std::string(h.name, static_cast<std::size_t>(h.nameLength))
                                           : std::string(h.filename, static_cast<std::size_t>(h.filenameLength));
  const std::string name = fileNameOf(raw);
  if (name.empty())
    return 58;
  const std::string folder = joined(d, std::to_string(attachmentsSaved));
  if (::mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST)
    return 57;
  // An existing entry must be a directory of its own, not a link to one.
  const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dfd < 0)
    return 57;
  // Opening relative to dfd ties the file to the directory just checked, even if the path is
  // changed meanwhile. O_EXCL makes an existing file an error (58) instead of overwriting it.
  const int fd = ::openat(dfd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  (void)::close(dfd);
  if (fd < 0)
    return 58;
  fd_ = fd;
  savedFiles.push_back(joined(folder, name));
  attachmentOpen_ = true;
  return 0;
}

int MimeMultipartMessageReader::append(GenericFile& data)
{
  char chunk[8192];
  for (;;) {
    std::uint64_t got = 0;
    if (data.read(sizeof chunk, chunk, &got) != 0)
      return 100;
    if (got == 0)
      return 0;
    if (writeAll(fd_, chunk, static_cast<std::size_t>(got)) != 0)
      return 62;
  }
}

int MimeMultipartMessageReader::OnStepReadingNote(GenericFile& data)
{
  if (!noteOpen_ || !note_)
    return 20;
  char chunk[8192];
  for (;;) {
    std::uint64_t got = 0;
    if (data.read(sizeof chunk, chunk, &got) != 0)
      return 100;
    if (got == 0)
      return 0;
    if (note_->write(got, chunk) != 0)
      return 62;
  }
}

int MimeMultipartMessageReader::OnStepReadingAttachment(GenericFile& data)
{
  if (!attachmentOpen_ || fd_ < 0)
    return 20;
  return append(data);
}

int MimeMultipartMessageReader::OnFinishReadingNote(GenericFile& data)
{
  const int rc = OnStepReadingNote(data);
  // After a failed step the note stays open and uncommitted until another note starts or the
  // reader is destroyed.
  if (rc != 0)
    return rc;
  // The commit runs only after a successful close, so a note that could not be closed does not
  // replace the earlier file.
  const bool stored = note_->fclose() == 1 && note_->commit() == 0;
  note_.reset();
  noteOpen_ = false;
  return stored ? 0 : 62;
}

int MimeMultipartMessageReader::OnFinishReadingAttachment(GenericFile& data)
{
  const int rc = OnStepReadingAttachment(data);
  if (rc != 0)
    return rc;
  // A delayed write error may show only at close, hence the 62. The descriptor is given up either
  // way, so closeFile cannot close it twice.
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  attachmentOpen_ = false;
  // The folder number moves on only here. An attachment abandoned midway leaves its number to the
  // next one, whose mkdir then meets EEXIST and accepts it.
  ++attachmentsSaved;
  return closed ? 0 : 62;
}
