#include "cfgfile.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

#include "File.h"
#include "StrUtils.h"
#include "wipestr.h"

namespace {

// Marks an enumeration cursor that has passed the last element, so that a
// finished walk does not start over from the head.
char g_cursorEnd;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

void trimBlanks(const char*& text, std::size_t& length)
{
  while (length && isBlank(*text)) {
    ++text;
    --length;
  }
  while (length && isBlank(text[length - 1])) --length;
}

// Index of the double quote that closes the run opened at `open`, or npos.
// Inside a run a backslash escapes the next character, so "a\\" is closed.
std::size_t quotedRunEnd(const char* text, std::size_t length, std::size_t open)
{
  for (std::size_t i = open + 1; i < length; ++i) {
    if (text[i] == '\\') {
      ++i;
      continue;
    }
    if (text[i] == '"') return i;
  }
  return std::string::npos;
}

int octalValue(char c) { return c >= '0' && c <= '7' ? c - '0' : -1; }

// Decodes the quoted run that opens at `open` into `out`; the index after
// the closing quote, or npos for an unterminated run or an escape that
// would put a zero byte into a text.
std::size_t decodeQuoted(const char* t, std::size_t length, std::size_t open, std::string& out)
{
  for (std::size_t i = open + 1; i < length; ++i) {
    const char c = t[i];
    if (c == '"') return i + 1;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= length) return std::string::npos;
    const char e = t[i];
    switch (e) {
    case 'a': out += '\a'; break;
    case 'b': out += '\b'; break;
    case 'f': out += '\f'; break;
    case 'n': out += '\n'; break;
    case 'r': out += '\r'; break;
    case 't': out += '\t'; break;
    case 'v': out += '\v'; break;
    case 'x': {
      int value = 0, digits = 0;
      while (digits < 2 && i + 1 < length && CfgFile::get_digit_value(t[i + 1]) >= 0) {
        value = value * 16 + CfgFile::get_digit_value(t[++i]);
        ++digits;
      }
      if (!digits) {
        out += 'x';
        break;
      }
      if (value == 0) return std::string::npos;
      out += static_cast<char>(value);
      break;
    }
    default:
      if (octalValue(e) >= 0) {
        int value = octalValue(e), digits = 1;
        while (digits < 3 && i + 1 < length && octalValue(t[i + 1]) >= 0) {
          value = value * 8 + octalValue(t[++i]);
          ++digits;
        }
        if (value == 0 || value > 0xFF) return std::string::npos;
        out += static_cast<char>(value);
      } else {
        out += e;  // also the quotes and the backslash
      }
    }
  }
  return std::string::npos;
}

std::string lowered(const std::string& text, bool ignoreCase)
{
  std::string out(text);
  if (ignoreCase)
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string systemText(int code)
{
  char buffer[256];
  return GetSystemErrorDescription(static_cast<std::uint64_t>(code), buffer, sizeof buffer);
}

}  // namespace

// ---- construction and paths ------------------------------------------------

CfgFile::CfgFile() : m_commentMarkers{"#"} {}

void CfgFile::SetParseFlag(bool on, std::uint64_t flags)
{
  if (on)
    m_parseFlags |= flags;
  else
    m_parseFlags &= ~flags;
}

const char* CfgFile::GetConfigFileBaseName() const
{
  const char* path = GetConfigString();
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

std::string& CfgFile::GetDirName(std::string& out, const char* path)
{
  const char* slash = path ? std::strrchr(path, '/') : nullptr;
  if (slash)
    out.assign(path, static_cast<std::size_t>(slash - path));
  else
    out.clear();
  return out;
}

bool CfgFile::IsDirectory(const char* path)
{
  struct stat st;
  return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool CfgFile::CreateDir(const char* path, bool recursive, unsigned mode)
{
  if (!path || !*path) return false;
  if (!recursive) return mkdir(path, static_cast<mode_t>(mode)) == 0;
  if (std::strlen(path) >= 1024) return false;
  if (mkdir(path, static_cast<mode_t>(mode)) == 0) return true;
  if (errno == EEXIST) return IsDirectory(path);
  if (errno != ENOENT && errno != ENOTDIR) return false;
  // Walk upward to the first ancestor that exists or can be made, then
  // create the cut levels downward.
  std::string work(path);
  std::vector<std::size_t> cuts;
  for (;;) {
    const std::size_t slash = work.rfind('/');
    if (slash == std::string::npos || slash == 0) return false;
    cuts.push_back(slash);
    work.resize(slash);
    if (mkdir(work.c_str(), static_cast<mode_t>(mode)) == 0) break;
    if (errno == EEXIST) {
      if (!IsDirectory(work.c_str())) return false;
      break;
    }
    if (errno != ENOENT && errno != ENOTDIR) return false;
  }
  std::string full(path);
  for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
    const std::size_t next = (it + 1 == cuts.rend()) ? full.size() : *(it + 1);
    const std::string level = full.substr(0, next);
    if (mkdir(level.c_str(), static_cast<mode_t>(mode)) != 0 && !(errno == EEXIST && IsDirectory(level.c_str())))
      return false;
  }
  return true;
}

bool CfgFile::RenameFile(const char* from, const char* to)
{
  return from && to && std::rename(from, to) == 0;
}

bool CfgFile::GetUserHomeDirectory(std::string& out)
{
  const char* home = std::getenv("HOME");
  if (!home || !*home) return false;
  out = home;
  return true;
}

bool CfgFile::ExpandDirectoryPath(std::string& out, const char* path)
{
  if (!path) return false;
  if (path[0] == '~' && path[1] == '/') {
    std::string home;
    if (!GetUserHomeDirectory(home)) home.clear();
    out = home + (path + 1);
  } else {
    out = path;
  }
  return true;
}

bool CfgFile::ReadLine(FILE* file, std::string& line, bool* tooLong)
{
  cfgWipe(line);
  if (tooLong) *tooLong = false;
  bool any = false;
  int c;
  while ((c = std::getc(file)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (line.size() < kMaxLineLength)
      cfgAppendWiping(line, static_cast<char>(c));
    else if (tooLong)
      *tooLong = true;
  }
  if (!line.empty() && line.back() == '\r' && c == '\n') line.pop_back();
  return any;
}

// ---- texts -----------------------------------------------------------------

int CfgFile::get_digit_value(char c)
{
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

char CfgFile::hex_digit_value(int value) { return "0123456789ABCDEF"[value & 0xF]; }

bool CfgFile::needquote(const char* text, std::size_t length)
{
  if (!text) return false;
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c > 0x7E || c == '"' || c == '\'' || c == '\\') return true;
  }
  return length && (text[0] == ' ' || text[length - 1] == ' ');
}

void CfgFile::quote(const char* text, std::size_t length, std::string& out)
{
  // At most four characters for each one and the two quotes: reserved once,
  // the quoted value does not grow and leave copies behind.
  cfgWipe(out);
  out.reserve(4 * length + 2);
  out += '"';
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    static const char kControl[] = "abtnvfr";  // 0x07 to 0x0D
    if (c >= 0x07 && c <= 0x0D) {
      out += '\\';
      out += kControl[c - 0x07];
    } else if (c == '"' || c == '\'' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x80) {
      out += "\\x";
      out += hex_digit_value(c >> 4);
      out += hex_digit_value(c);
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

bool CfgFile::dequote(const char* text, std::size_t length, std::string& out, bool valueMode)
{
  cfgWipe(out);
  if (!text) return length == 0;
  trimBlanks(text, length);
  if (!length) return true;
  // The decoded text is never longer than the quoted one: reserved once, it
  // does not grow and leave copies of a value behind.
  out.reserve(length);
  if (!valueMode) {
    if (text[0] != '"') {
      if (std::memchr(text, '"', length)) return false;
      out.assign(text, length);
      return true;
    }
    return decodeQuoted(text, length, 0, out) == length;
  }
  std::size_t i = 0;
  while (i < length) {
    if (text[i] == '"') {
      i = decodeQuoted(text, length, i, out);
      if (i == std::string::npos) return false;
    } else {
      out += text[i++];
    }
  }
  return true;
}

bool CfgFile::remove_spaces(const char* text, std::size_t length, std::string& out)
{
  out.clear();
  bool removed = false;
  for (std::size_t i = 0; text && i < length; ++i) {
    if (text[i] == ' ')
      removed = true;
    else
      out += text[i];
  }
  return removed;
}

std::size_t CfgFile::commentStart(const char* line, std::size_t length) const
{
  for (std::size_t i = 0; i < length; ++i) {
    if (line[i] == '"') {
      const std::size_t end = quotedRunEnd(line, length, i);
      if (end == std::string::npos) return length;
      i = end;
      continue;
    }
    for (const std::string& marker : m_commentMarkers)
      if (!marker.empty() && length - i >= marker.size() && std::memcmp(line + i, marker.data(), marker.size()) == 0)
        return i;
  }
  return length;
}

bool CfgFile::containsCommentMarker(const char* text, std::size_t length) const
{
  // Searched in place: the text may be a value such as a PIN.
  for (const std::string& marker : m_commentMarkers)
    if (!marker.empty() && memmem(text, length, marker.data(), marker.size())) return true;
  return false;
}

void CfgFile::RemoveComments(std::string& out, const char* line, std::size_t length, bool)
{
  out.assign(line, commentStart(line, length));
}

bool CfgFile::HasComments(const char* text, std::size_t length, const char** marker) const
{
  for (const std::string& m : m_commentMarkers)
    if (!m.empty() && length >= m.size() && std::memcmp(text, m.data(), m.size()) == 0) {
      if (marker) *marker = m.c_str();
      return true;
    }
  return false;
}

bool CfgFile::ReplaceSeparators(std::string& out, const char* name, bool toBackslash) const
{
  out = name ? name : "";
  if (m_separators.empty()) return out.find('\\') != std::string::npos;
  if (toBackslash) {
    std::size_t earliest = std::string::npos;
    const std::string* chosen = nullptr;
    for (const std::string& s : m_separators) {
      const std::size_t at = s.empty() ? std::string::npos : out.find(s);
      if (at < earliest) {
        earliest = at;
        chosen = &s;
      }
    }
    if (chosen && *chosen != "\\") {
      std::string replaced;
      for (std::size_t i = 0; i < out.size();) {
        if (out.compare(i, chosen->size(), *chosen) == 0) {
          replaced += '\\';
          i += chosen->size();
        } else {
          replaced += out[i++];
        }
      }
      out.swap(replaced);
    }
    return out.find('\\') != std::string::npos;
  }
  const bool level = out.find('\\') != std::string::npos;
  const std::string& first = m_separators.front();
  if (level && first != "\\") {
    std::string replaced;
    for (char c : out)
      if (c == '\\')
        replaced += first;
      else
        replaced += c;
    out.swap(replaced);
  }
  return level;
}

bool CfgFile::CommentString(std::string& out, const char* text, std::size_t length) const
{
  out.clear();
  if (m_commentMarkers.empty()) return false;
  const std::string& marker = m_commentMarkers.front();
  if (!text || !length) {
    out = marker + "\n";
    return true;
  }
  std::size_t start = 0;
  while (start <= length) {
    const char* nl = static_cast<const char*>(std::memchr(text + start, '\n', length - start));
    const std::size_t end = nl ? static_cast<std::size_t>(nl - text) : length;
    out += marker;
    if (end > start) {
      out += ' ';
      out.append(text + start, end - start);
    }
    out += '\n';
    if (!nl || end + 1 == length) break;
    start = end + 1;
  }
  return true;
}

bool CfgFile::UncommentString(std::string& out, const char* text, std::size_t length) const
{
  out.clear();
  if (!text) return false;
  std::size_t start = 0;
  while (start < length) {
    const char* nl = static_cast<const char*>(std::memchr(text + start, '\n', length - start));
    const std::size_t end = nl ? static_cast<std::size_t>(nl - text) : length;
    const char* line = text + start;
    std::size_t n = end - start;
    trimBlanks(line, n);
    const char* marker = nullptr;
    if (HasComments(line, n, &marker)) {
      const std::size_t m = std::strlen(marker);
      line += m;
      n -= m;
      trimBlanks(line, n);
    }
    out.append(line, n);
    if (nl) out += '\n';
    start = end + 1;
  }
  return true;
}

void CfgFile::GetFileHeaderForWrite(std::string& out)
{
  std::string text;
  AssignFmt(text,
            tr("%s: configuration file generated automatically.\nAny changes made to this file will be "
               "overwritten next\ntime this config will be written"),
            GetConfigFileBaseName());
  CommentString(out, text.data(), text.size());
}

// ---- parsing ---------------------------------------------------------------

int CfgFile::ParseLine(std::string& name, std::string& value, std::string& section, const char* line,
                       std::size_t length)
{
  name.clear();
  cfgWipe(value);
  section.clear();
  std::string text;
  CfgWipeGuard wipeText(text);
  RemoveComments(text, line, length, false);
  const char* p = text.data();
  std::size_t n = text.size();
  trimBlanks(p, n);
  if (!n) return 1;
  int result = 1;
  if (p[n - 1] == '\\') {
    --n;
    while (n && isBlank(p[n - 1])) --n;
    if (!n) return 1;
    result = 2;
  }
  std::size_t sep = std::string::npos;
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] == '"') {
      const std::size_t end = quotedRunEnd(p, n, i);
      if (end == std::string::npos) {
        AppendErrorFmt("%s(%u): No closing \" character in line", GetConfigString(), m_lineNumber);
        return 0;
      }
      i = end;
      continue;
    }
    if (p[i] == m_separator) {
      sep = i;
      break;
    }
  }
  if (sep == std::string::npos) {
    AppendErrorFmt(tr("%s(%u): No option-value separator ('%c' character) in line"), GetConfigString(),
                   m_lineNumber, m_separator);
    return 0;
  }
  std::string rawName;
  if (!dequote(p, sep, rawName, false)) {
    AppendErrorFmt(tr("%s(%u): Invalid quoted option name"), GetConfigString(), m_lineNumber);
    return 0;
  }
  std::string full;
  ReplaceSeparators(full, rawName.c_str(), true);
  // Names end at their first zero byte in the model; such a name is refused.
  if (full.find('\0') != std::string::npos) {
    AppendErrorFmt(tr("%s(%u): Invalid quoted option name"), GetConfigString(), m_lineNumber);
    return 0;
  }
  const std::size_t last = full.rfind('\\');
  m_nameHadLevel = last != std::string::npos;
  if (last != std::string::npos) {
    section = full.substr(0, last);
    name = full.substr(last + 1);
  } else {
    name = full;
  }
  std::string stripped;
  if (m_parseFlags & RemoveOptionSpaces) {
    remove_spaces(name.data(), name.size(), stripped);
    name.swap(stripped);
  }
  if (m_parseFlags & RemoveSectionSpaces) {
    remove_spaces(section.data(), section.size(), stripped);
    section.swap(stripped);
  }
  if (name.empty()) {
    AppendErrorFmt(tr("%s(%u): Empty option name"), GetConfigString(), m_lineNumber);
    return 0;
  }
  std::size_t v = sep + 1;
  while (v < n && isBlank(p[v])) ++v;
  if (!dequote(p + v, n - v, value, true)) {
    AppendErrorFmt(tr("%s(%u): Invalid quoted option value"), GetConfigString(), m_lineNumber);
    name.clear();
    cfgWipe(value);
    section.clear();
    return 0;
  }
  return result;
}

int CfgFile::ContinueParseValue(std::string& value, const char* line, std::size_t length)
{
  std::string text;
  CfgWipeGuard wipeText(text);
  RemoveComments(text, line, length, true);
  const char* p = text.data();
  std::size_t n = text.size();
  trimBlanks(p, n);
  if (!n) return 1;
  int result = 1;
  if (p[n - 1] == '\\') {
    --n;
    while (n && isBlank(p[n - 1])) --n;
    result = 2;
  }
  if (!n) return result;
  if (p[0] == '"') {
    std::string piece;
    CfgWipeGuard wipePiece(piece);
    if (!dequote(p, n, piece, true)) {
      AppendErrorFmt(tr("%s(%u): Invalid quoted (continued) option value"), GetConfigString(), m_lineNumber);
      return 0;
    }
    cfgAppendWiping(value, piece.data(), piece.size());
  } else {
    if (!value.empty() && value.back() != ' ') cfgAppendWiping(value, ' ');
    cfgAppendWiping(value, p, n);
  }
  return result;
}

int CfgIniFile::ParseLine(std::string& name, std::string& value, std::string& section, const char* line,
                          std::size_t length)
{
  name.clear();
  cfgWipe(value);
  section.clear();
  const char* p = line;
  std::size_t n = length;
  trimBlanks(p, n);
  if (n && p[0] == '[') {
    std::size_t close = std::string::npos;
    for (std::size_t i = 1; i < n; ++i) {
      if (p[i] == '"') {
        const std::size_t end = quotedRunEnd(p, n, i);
        if (end == std::string::npos) {
          AppendErrorFmt("%s(%u): No closing \" character", GetConfigString(), m_lineNumber);
          return 0;
        }
        i = end;
        continue;
      }
      if (p[i] == ']') {
        close = i;
        break;
      }
    }
    if (close == std::string::npos) {
      AppendErrorFmt(tr("%s(%u): No matching closing section character ']' in line"), GetConfigString(),
                     m_lineNumber);
      return 0;
    }
    std::string header;
    if (!dequote(p + 1, close - 1, header, false) || header.find('\0') != std::string::npos) {
      AppendErrorFmt(tr("%s(%u): Invalid quoted section name"), GetConfigString(), m_lineNumber);
      return 0;
    }
    if (m_parseFlags & RemoveSectionSpaces) {
      std::string stripped;
      remove_spaces(header.data(), header.size(), stripped);
      header.swap(stripped);
    }
    m_currentSection.swap(header);
    return 1;
  }
  std::string levels;
  m_nameHadLevel = false;
  const int result = CfgFile::ParseLine(name, value, levels, line, length);
  if (result == 0 || name.empty()) return result;
  if (m_nameHadLevel && (levels.empty() || levels.front() == '\\' || levels.back() == '\\' ||
                         levels.find("\\\\") != std::string::npos)) {
    // An empty level ('\.C', 'A\\B.C') names no section that a file can
    // hold: written back, the option would read as another one.
    AppendErrorFmt(tr("%s(%u): Empty section level in option name"), GetConfigString(), m_lineNumber);
    name.clear();
    cfgWipe(value);
    return 0;
  }
  if (levels.empty()) {
    section = m_currentSection;
  } else if (m_parseFlags & LevelsInOptionNames) {
    section = m_currentSection.empty() ? levels : m_currentSection + "\\" + levels;
  } else {
    AppendErrorFmt(tr("%s(%u): Can't specify sections as option names (%s%s%s)"), GetConfigString(),
                   m_lineNumber, levels.c_str(), m_separators.empty() ? "\\" : m_separators.front().c_str(),
                   name.c_str());
    name.clear();
    cfgWipe(value);
    return 0;
  }
  return result;
}

bool CfgFile::ParseFile()
{
  m_sections.Clean();
  m_lineNumber = 0;
  m_readState = 0;
  std::string path;
  ExpandDirectoryPath(path, GetConfigString());
  // Non-blocking open, so that a FIFO in place of the file cannot stall us.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    AppendErrorFmt(tr("%s: Can't open config file for reading: %s"), GetConfigString(), systemText(errno).c_str());
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int code = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    close(fd);
    AppendErrorFmt(tr("%s: Can't open config file for reading: %s"), GetConfigString(), systemText(code).c_str());
    return false;
  }
  if (static_cast<unsigned long long>(st.st_size) > kMaxFileSize) {
    close(fd);
    AppendErrorFmt(tr("%s: Config file is too large (more than %zu bytes)"), GetConfigString(), kMaxFileSize);
    return false;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* file = fdopen(fd, "r");
  if (!file) {
    const int code = errno;
    close(fd);
    AppendErrorFmt(tr("%s: Can't open config file for reading: %s"), GetConfigString(), systemText(code).c_str());
    return false;
  }
  // The stream reads into a buffer of ours, wiped once the file is closed:
  // the one it would allocate itself goes back to the heap with the file's
  // bytes, PINs included.
  char streamBuffer[BUFSIZ];
  setvbuf(file, streamBuffer, _IOFBF, sizeof streamBuffer);

  const bool icSections = !(m_parseFlags & SectionCaseSensitive);
  const bool icOptions = !(m_parseFlags & OptionCaseSensitive);
  bool ok = true;
  try {
    // Indexes of what this parse has stored, so that large files parse in
    // linear time.
    std::unordered_map<std::string, CfgSection*> sections;
    std::unordered_set<std::string> options;
    std::string line, name, value, section;
    CfgWipeGuard wipeLine(line), wipeValue(value);
    std::size_t total = 0;
    bool tooLong = false;
    // A line that cannot be taken: its message, and the parse goes on.
    auto lineRefused = [&]() -> bool {
      total += line.size() + 1;
      if (total > kMaxFileSize) return true;
      if (tooLong) {
        AppendErrorFmt(tr("%s(%u): Line too long (more than %zu characters)"), GetConfigString(), m_lineNumber,
                       kMaxLineLength);
        return true;
      }
      if (line.find('\0') != std::string::npos) {
        AppendErrorFmt(tr("%s(%u): Invalid character (zero byte) in line"), GetConfigString(), m_lineNumber);
        return true;
      }
      return false;
    };
    while (ReadLine(file, line, &tooLong)) {
      ++m_lineNumber;
      int r = lineRefused() ? 0 : ParseLine(name, value, section, line.data(), line.size());
      while (r == 2 && total <= kMaxFileSize) {
        if (!ReadLine(file, line, &tooLong)) {
          r = 1;
          break;
        }
        ++m_lineNumber;
        r = lineRefused() ? 0 : ContinueParseValue(value, line.data(), line.size());
      }
      if (total > kMaxFileSize) {
        // The file grew while it was read.
        AppendErrorFmt(tr("%s: Config file is too large (more than %zu bytes)"), GetConfigString(), kMaxFileSize);
        ok = false;
        break;
      }
      if (r == 0) {
        AppendErrorFmt(tr("%s(%u): Bad syntax - line ignored"), GetConfigString(), m_lineNumber);
        continue;
      }
      if (name.empty()) continue;
      const std::string sectionKey = lowered(section, icSections);
      CfgSection*& target = sections[sectionKey];
      if (!target) {
        target = m_sections.AddOrGetSection(section.c_str(), icSections);
        if (!target) throw std::bad_alloc();
        target->SetConfig(this);
      }
      std::string optionKey = sectionKey;
      optionKey += '\0';
      optionKey += lowered(name, icOptions);
      if (!options.insert(optionKey).second) {
        if (section.empty())
          AppendErrorFmt(tr("%s(%u): Warning: Duplicate option: %s %c %s ignored"), GetConfigString(), m_lineNumber,
                         name.c_str(), m_separator, cfgShownValue(name.c_str(), value.c_str()));
        else
          AppendErrorFmt(tr("%s(%u): Warning: [Section %s] Duplicate option: %s %c %s ignored"), GetConfigString(),
                         m_lineNumber, section.c_str(), name.c_str(), m_separator,
                         cfgShownValue(name.c_str(), value.c_str()));
        continue;
      }
      CfgParamAndValue* option = target->AddOption(name.c_str(), CfgString, false);
      if (!option || !option->SetStringValue(value.c_str())) throw std::bad_alloc();
      option->SetFlag(false, CfgParamAndValue::Modified);
      option->SetConfig(this);
    }
    if (ok && std::ferror(file)) {
      AppendErrorFmt(tr("%s(%u): Error reading config file: %s"), GetConfigString(), m_lineNumber,
                     systemText(errno).c_str());
      ok = false;
    }
  } catch (const std::bad_alloc&) {
    AppendErrorFmt(tr("%s(%u): Out of memory !!!"), GetConfigString(), m_lineNumber);
    ok = false;
  }
  std::fclose(file);
  ZeroizeMemory(streamBuffer, sizeof streamBuffer);
  if (!ok) {
    // A file read only in part is not used.
    m_sections.Clean();
    return false;
  }
  m_lineNumber = 0;
  m_readState = 1;
  return true;
}

// ---- reading and writing the model -----------------------------------------

bool CfgFile::PrepareReading()
{
  CfgBase::PrepareReading();
  const bool result = m_readState == -1 ? ParseFile() : m_readState == 1;
  m_readState = -1;
  return result;
}

std::string CfgFile::ReadOptionString(const char* section, const char* name, const char* defaultValue, bool* found)
{
  const CfgSection* s = m_sections.FindSection(section ? section : "", !(m_parseFlags & SectionCaseSensitive));
  const CfgParamAndValue* option = s && name ? s->FindOption(name, !(m_parseFlags & OptionCaseSensitive)) : nullptr;
  const char* text = nullptr;
  if (option && option->GetStringValue(text)) {
    if (found) *found = true;
    return text;
  }
  if (found) *found = false;
  return defaultValue ? defaultValue : "";
}

bool CfgFile::WriteOptionString(const char* section, const char* name, const char* value)
{
  CfgSection* s = m_sections.AddOrGetSection(section ? section : "", !(m_parseFlags & SectionCaseSensitive));
  if (!s) return false;
  CfgParamAndValue* option = s->AddOrGetOption(name, CfgString, false, !(m_parseFlags & OptionCaseSensitive));
  if (!option) return false;
  const char* old = nullptr;
  if (option->GetStringValue(old) && std::strcmp(old, value ? value : "") == 0) return true;
  if (!option->SetStringValue(value)) return false;
  SetSourceFlag(true, ModifiedSource);
  return true;
}

bool CfgFile::Flush()
{
  if (!GetSourceFlag(ModifiedSource)) return true;
  if (!UnparseFile()) return false;
  SetSourceFlag(false, ModifiedSource);
  return true;
}

int CfgFile::EnumSection(const char* parent, void*& cursor, std::string& name)
{
  // The names of the next level below `parent`, each once, in file order:
  // 'A\B\C' names B below A even when the file has no section A\B of its own.
  const bool ignoreCase = !(m_parseFlags & SectionCaseSensitive);
  std::string key = parent ? parent : "";
  if (ignoreCase)
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!cursor) {
    std::vector<std::string> levels;
    std::unordered_set<std::string> seen;
    for (__ListPosition* p = m_sections.GetHeadPosition(); p;) {
      const char* full = CfgSectionList::GetNext(p)->GetName();
      if (!CfgSectionList::IsDescendant(full, parent, ignoreCase)) continue;
      const char* rest = parent && *parent ? full + std::strlen(parent) + 1 : full;
      const char* stop = std::strchr(rest, '\\');
      std::string level(rest, stop ? static_cast<std::size_t>(stop - rest) : std::strlen(rest));
      if (level.empty()) continue;
      std::string folded = level;
      if (ignoreCase)
        for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (seen.insert(folded).second) levels.push_back(level);
    }
    m_enumLevels[key] = std::move(levels);
  }
  auto it = m_enumLevels.find(key);
  const std::size_t index = reinterpret_cast<std::uintptr_t>(cursor);
  if (it == m_enumLevels.end() || index >= it->second.size()) {
    cursor = nullptr;
    if (it != m_enumLevels.end()) m_enumLevels.erase(it);
    return 1;
  }
  name = it->second[index];
  cursor = reinterpret_cast<void*>(static_cast<std::uintptr_t>(index + 1));
  return 0;
}

int CfgFile::EnumOption(const char* section, void*& cursor, std::string& name, CfgValueType& type)
{
  const CfgSection* s = m_sections.FindSection(section ? section : "", !(m_parseFlags & SectionCaseSensitive));
  if (!s) {
    cursor = nullptr;
    return 2;
  }
  __ListPosition* position =
      cursor == &g_cursorEnd ? nullptr : cursor ? static_cast<__ListPosition*>(cursor) : s->GetHeadPosition();
  if (!position) {
    cursor = nullptr;
    return 1;
  }
  const CfgParamAndValue* option = CfgParamAndValueList::GetNext(position);
  cursor = position ? static_cast<void*>(position) : &g_cursorEnd;
  name = option->GetName();
  const char* text = nullptr;
  long number = 0;
  if (!option->GetStringValue(text))
    type = option->GetType();
  else if (std::strncmp(text, "int:", 4) == 0)
    type = CfgInteger;
  else if (std::strncmp(text, "bool:", 5) == 0)
    type = CfgBoolean;
  else if (std::strncmp(text, "hex:", 4) == 0)
    type = CfgBinary;
  else if (ParseLongString(text, number))
    type = CfgInteger;
  else
    type = CfgString;
  return 0;
}

bool CfgFile::DeleteOption(const char* section, const char* name)
{
  CfgSection* s = m_sections.FindSection(section ? section : "", !(m_parseFlags & SectionCaseSensitive));
  if (!s) return false;
  if (!name || !*name)
    s->Clean();
  else
    s->DelOption(name, !(m_parseFlags & OptionCaseSensitive));
  SetSourceFlag(true, ModifiedSource);
  return true;
}

bool CfgFile::DeleteSection(const char* section, bool recursive)
{
  const bool ic = !(m_parseFlags & SectionCaseSensitive);
  if (!section) section = "";
  CfgSection* s = m_sections.FindSection(section, ic);
  if (!s) return false;
  SetSourceFlag(true, ModifiedSource);
  if (recursive) {
    for (__ListPosition* p = m_sections.GetHeadPosition(); p;) {
      __ListPosition* here = p;
      CfgSection* d = CfgSectionList::GetNext(p);
      if (CfgSectionList::IsDescendant(d->GetName(), section, ic) && *section) {
        m_sections.RemoveAt(here);
        delete d;
      }
    }
    m_sections.DelSection(section, ic);
    return true;
  }
  s->Clean();
  if (m_sections.GetSubsectionCount(section, ic) == 0) m_sections.DelSection(section, ic);
  return true;
}

// ---- writing the file ------------------------------------------------------

std::string CfgFile::writeName(const std::string& name) const
{
  // A name that holds the separator or could read as a section header is
  // quoted too, so that the written file reads back to the same model.
  if (needquote(name.data(), name.size()) || containsCommentMarker(name.data(), name.size()) ||
      name.find(m_separator) != std::string::npos || (!name.empty() && name[0] == '[')) {
    std::string out;
    quote(name.data(), name.size(), out);
    return out;
  }
  return name;
}

std::string CfgFile::writeValue(const char* value) const
{
  const std::size_t n = std::strlen(value);
  if (needquote(value, n) || containsCommentMarker(value, n)) {
    std::string out;
    quote(value, n, out);
    return out;
  }
  return value;
}

void CfgFile::appendOptionLine(std::string& out, const std::string& name, const char* value) const
{
  std::string written = writeValue(value);
  CfgWipeGuard wipeWritten(written);
  cfgAppendWiping(out, name.data(), name.size());
  cfgAppendWiping(out, " = ", 3);
  cfgAppendWiping(out, written.data(), written.size());
  cfgAppendWiping(out, '\n');
}

bool CfgFile::buildText(std::string& out)
{
  cfgWipe(out);
  if (!m_commentMarkers.empty()) {
    GetFileHeaderForWrite(out);
    out += '\n';
  }
  auto writeOptions = [&](const CfgSection& s, const std::string& prefix) {
    for (__ListPosition* p = s.GetHeadPosition(); p;) {
      const CfgParamAndValue* option = CfgParamAndValueList::GetNext(p);
      std::string name;
      ReplaceSeparators(name, (prefix + option->GetName()).c_str(), false);
      const char* value = nullptr;
      if (!option->GetStringValue(value)) value = "";
      appendOptionLine(out, writeName(name), value);
    }
  };
  if (const CfgSection* top = m_sections.FindSection("", false)) writeOptions(*top, "");
  for (__ListPosition* p = m_sections.GetHeadPosition(); p;) {
    const CfgSection* s = CfgSectionList::GetNext(p);
    if (*s->GetName()) writeOptions(*s, std::string(s->GetName()) + "\\");
  }
  return true;
}

bool CfgIniFile::holdsDottedName(const CfgSection& section) const
{
  if (!(m_parseFlags & LevelsInOptionNames)) return false;
  for (__ListPosition* p = section.GetHeadPosition(); p;) {
    const std::string name = CfgParamAndValueList::GetNext(p)->GetName();
    for (const std::string& separator : m_separators)
      if (separator != "\\" && !separator.empty() && name.find(separator) != std::string::npos) return true;
  }
  return false;
}

bool CfgIniFile::hasPlainLevel(const std::string& level) const
{
  for (const std::string& separator : m_separators)
    if (separator != "\\" && !separator.empty() && level.find(separator) != std::string::npos) return false;
  return true;
}

bool CfgIniFile::splitForDottedNames(const std::string& name, std::string& parent, std::string& rest) const
{
  // The last level free of other separators starts the part written in the
  // option names; what comes before it is the header.
  for (std::size_t end = name.size();;) {
    const std::size_t cut = end == 0 ? std::string::npos : name.rfind('\\', end - 1);
    const std::size_t start = cut == std::string::npos ? 0 : cut + 1;
    if (end > start && hasPlainLevel(name.substr(start, end - start))) {
      parent = cut == std::string::npos ? std::string() : name.substr(0, cut);
      rest = name.substr(start);
      return true;
    }
    if (cut == std::string::npos) return false;
    end = cut;
  }
}

std::string CfgIniFile::sectionHeaderName(const std::string& name) const
{
  if (!needquote(name.data(), name.size()) && name.find(']') == std::string::npos) return name;
  std::string quoted;
  quote(name.data(), name.size(), quoted);
  return quoted;
}

bool CfgIniFile::buildText(std::string& out)
{
  cfgWipe(out);
  if (!m_commentMarkers.empty()) {
    GetFileHeaderForWrite(out);
    out += '\n';
  }
  auto writeOptions = [&](const CfgSection& s) {
    for (__ListPosition* p = s.GetHeadPosition(); p;) {
      const CfgParamAndValue* option = CfgParamAndValueList::GetNext(p);
      const char* value = nullptr;
      if (!option->GetStringValue(value)) value = "";
      appendOptionLine(out, writeName(option->GetName()), value);
    }
  };
  if (const CfgSection* top = m_sections.FindSection("", false)) writeOptions(*top);
  for (__ListPosition* p = m_sections.GetHeadPosition(); p;) {
    const CfgSection* s = CfgSectionList::GetNext(p);
    const std::string name = s->GetName();
    if (name.empty()) continue;
    std::string parent, rest;
    if (holdsDottedName(*s) && splitForDottedNames(name, parent, rest)) {
      // Under its own header such a name would read as a deeper level. From
      // a parent header, with a level before it whose backslash is the
      // earliest separator, it reads back as the same option of the same
      // section.
      const std::string header = "\n[" + sectionHeaderName(parent) + "]\n";
      cfgAppendWiping(out, header.data(), header.size());
      for (__ListPosition* q = s->GetHeadPosition(); q;) {
        const CfgParamAndValue* option = CfgParamAndValueList::GetNext(q);
        const char* value = nullptr;
        if (!option->GetStringValue(value)) value = "";
        appendOptionLine(out, writeName(rest + "\\" + option->GetName()), value);
      }
      continue;
    }
    const std::string header = "\n[" + sectionHeaderName(name) + "]\n";
    cfgAppendWiping(out, header.data(), header.size());
    writeOptions(*s);
  }
  return true;
}

// The new text goes to a fresh temporary file beside the target (never
// through a link, readable only as the old file was, else by the owner),
// is synced and then renamed over it; on any failure the temporary file is
// removed and the old file is left as it was.
bool CfgFile::writeFile(const std::string& text, const char* renameFailure)
{
  // Never write what the reader would refuse: the quoted form of a long
  // value can be several times the size it was read from.
  std::size_t longest = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    if (nl - at > longest) longest = nl - at;
    at = nl + 1;
  }
  if (text.size() > kMaxFileSize || longest > kMaxLineLength) {
    AppendErrorFmt(tr("%s: Configuration is too large to write (more than %zu bytes or a line of more than %zu)"),
                   GetConfigString(), kMaxFileSize, kMaxLineLength);
    return false;
  }
  std::string path;
  ExpandDirectoryPath(path, GetConfigString());
  const std::string temp = path + "-" + std::to_string(static_cast<long>(getpid()));
  struct stat st;
  const mode_t mode = stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0600;
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = open(temp.c_str(), flags, mode);
  if (fd < 0 && errno == EEXIST) {
    // Left behind by an earlier writer of this process id.
    unlink(temp.c_str());
    fd = open(temp.c_str(), flags, mode);
  }
  if (fd < 0 && errno == ENOENT) {
    std::string dir;
    GetDirName(dir, path.c_str());
    if (!dir.empty() && !IsDirectory(dir.c_str())) {
      if (!CreateDir(dir.c_str(), true, 0777)) {
        const int code = errno;
        ensureLineFeed();
        m_errors += tr("Can't create directory for configuration file");
        m_errors += systemText(code);
        m_errors += '\n';
        return false;
      }
    }
    fd = open(temp.c_str(), flags, mode);
  }
  if (fd < 0) {
    AppendErrorFmt(tr("%s: Can't open temporary file %s for writing configuration"), GetConfigString(),
                   temp.c_str());
    return false;
  }
  bool ok = fchmod(fd, mode) == 0;
  for (std::size_t done = 0; ok && done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (ok && fsync(fd) != 0) ok = false;
  const int code = ok ? 0 : errno;
  if (close(fd) != 0 && ok) ok = false;
  if (!ok) {
    AppendErrorFmt(tr("%s: Can't write temporary file %s: %s"), GetConfigString(), temp.c_str(),
                   systemText(code ? code : errno).c_str());
    unlink(temp.c_str());
    return false;
  }
  if (!RenameFile(temp.c_str(), path.c_str())) {
    AppendErrorFmt(renameFailure, GetConfigString(), temp.c_str());
    unlink(temp.c_str());
    return false;
  }
  std::string dir;
  GetDirName(dir, path.c_str());
  const int dfd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}

bool CfgFile::UnparseFile()
{
  ClearErrorList();
  std::string text;
  CfgWipeGuard wipeText(text);
  try {
    buildText(text);
  } catch (const std::bad_alloc&) {
    AppendErrorFmt(tr("%s: Out of memory !!!"), GetConfigString());
    return false;
  }
  return writeFile(text, tr("%s: Cannot rename from temporary config file %s. File was not deleted and changed "
                            "configuration was not written"));
}

// ---- CfgIniFile ------------------------------------------------------------

CfgIniFile::CfgIniFile(bool levelsInOptionNames)
{
  SetParseFlag(levelsInOptionNames, LevelsInOptionNames);
  m_commentMarkers = {"#", ";"};
  m_separators = {"\\", "."};
}

bool CfgIniFile::InitializeConfig(const char* text)
{
  m_currentSection.clear();
  return CfgFile::InitializeConfig(text);
}

void CfgIniFile::DeinitializeConfig()
{
  m_currentSection.clear();
  CfgFile::DeinitializeConfig();
}

bool CfgIniFile::ParseFile()
{
  m_currentSection.clear();
  return CfgFile::ParseFile();
}

bool CfgIniFile::UnparseFile()
{
  ClearErrorList();
  std::string text;
  CfgWipeGuard wipeText(text);
  try {
    buildText(text);
  } catch (const std::bad_alloc&) {
    AppendErrorFmt(tr("%s: Out of memory !!!"), GetConfigString());
    return false;
  }
  return writeFile(text, tr("%s: Cannot rename from temporary config file %s. Temp file was not deleted"));
}
