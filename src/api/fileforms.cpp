/*
 * Opens input and output files and key sessions, turning failures into API result codes. The two
 * file openers also write an error line to the context's report, whereas a failed session yields
 * only a code, translated by mapOpenSession.
 */
#include "fileforms.h"

#include <sys/stat.h>

#include <string>

void reportFormError(MRVctx* ctx, const std::string& text)
{
  InfoFile::Tag tag("E");
  tag.msgClass = 2;
  ctx->report << tag << text;
}

void reportFormProfile(MRVctx* ctx)
{
  InfoFile::Level level(ctx->report, "UżytyProfil");
  // Through a chain writer, so that the name lands inside the element.
  ctx->report << (ctx->profile != nullptr ? ctx->profile->getName() : std::string());
}

// Compares device and inode after following symbolic links, so two spellings or hard links of one
// file match. False also covers a null or a path that stat cannot reach, such as an output not yet
// created.
bool sameFilePaths(const char* a, const char* b)
{
  struct stat sa;
  struct stat sb;
  if (a == nullptr || b == nullptr || ::stat(a, &sa) != 0 || ::stat(b, &sb) != 0)
    return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int openFormInput(MRVctx* ctx, File& file, const char* path)
{
  if (path != nullptr && file.open(path, "rb") == 0)
    return mrvrc::kOk;
  reportFormError(ctx, std::string("Nie można otworzyć pliku do odczytu: ") + (path != nullptr ? path : ""));
  return mrvrc::kOpenInFile;
}

// Success is 1 here, but 0 for the open call in openFormInput.
int openFormOutput(MRVctx* ctx, SafeFile& file, const char* path, const char* mode)
{
  // The guard learns the path only once the file is open, so a path that
  // could not be opened is left alone.
  if (path != nullptr && file.fopen(path, mode) == 1)
    return mrvrc::kOk;
  reportFormError(ctx, std::string("Nie można otworzyć pliku do zapisu; ") + (path != nullptr ? path : ""));
  return 57;
}

int mapOpenSession(MRVctx* ctx, int answer, bool decryptOnly)
{
  switch (answer) {
  case 0: return 0;
  case 13:
    ctx->removePINs();
    return 46;
  case 23: return 40;
  case 24: return 43;
  case 25: return 44;
  case 31:
  case 36: return 42;
  case 37: return 131;
  case 48: return 35;
  // Answer 49 becomes 36 when only decrypting, otherwise 35, the same code as answer 48.
  case 49: return decryptOnly ? 36 : 35;
  case 50: return 144;
  case 60: return 165;
  default: throw ZirizException("Assertion openSession failed in src/api/fileforms");
  }
}

// The guard is set before opening, so it exists even when an error code returns; it stays
// untouched if the manager keeps sessions open.
int openKeySession(MRVctx* ctx, int flags, std::unique_ptr<SessionGuard>& guard, bool decryptOnly)
{
  KeyManager& km = ctx->keyManager;
  if (!km.keepsSessionOpen())
    guard.reset(new SessionGuard(km));
  return mapOpenSession(ctx, km.openSession(flags), decryptOnly);
}
