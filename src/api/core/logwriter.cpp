#include "src/api/core/logwriter.h"

#include "src/src/config/pcfgfile.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Makes `in[0..length)` printable on one line: control octets and DEL become
// "\xNN", a backslash is doubled; at most `limit` input octets are taken, and a
// cut value ends in "...(N bytes)".
void appendPrintable(std::string& out, const char* in, std::size_t length, std::size_t limit)
{
  const std::size_t n = length < limit ? length : limit;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(in[i]);
    if (c < 0x20 || c == 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += static_cast<char>(c);
    }
  }
  if (n < length)
    out += "...(" + std::to_string(length) + " bytes)";
}

std::string printable(const char* in, std::size_t limit = static_cast<std::size_t>(-1))
{
  std::string out;
  if (in != nullptr)
    appendPrintable(out, in, std::strlen(in), limit);
  return out;
}

bool endsWithNoCase(const std::string& text, const char* suffix)
{
  const std::size_t n = std::strlen(suffix);
  if (text.size() < n)
    return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != suffix[i])
      return false;
  return true;
}

const char kMasked[] = "***";

// A raw parameter text "label: value, label: value": from the first item whose
// label names a secret, the rest of the text is replaced by "***", since a value
// may itself hold ", " and where it ends cannot be told.
std::string maskRawParameters(const std::string& text)
{
  std::size_t itemStart = 0;
  for (;;) {
    const std::size_t colon = text.find(": ", itemStart);
    if (colon == std::string::npos)
      return text;
    std::string label = text.substr(itemStart, colon - itemStart);
    const std::size_t lastSep = label.rfind(", ");
    if (lastSep != std::string::npos)
      label.erase(0, lastSep + 2);
    if (LogParams::isSecretName(label.c_str()))
      return text.substr(0, colon + 2) + kMasked;
    itemStart = colon + 2;
  }
}

long threadId() { return static_cast<long>(::syscall(SYS_gettid)); }

}  // namespace

bool LogParams::isSecretName(const char* name)
{
  if (name == nullptr)
    return false;
  const std::string n(name);
  return endsWithNoCase(n, "pass") || endsWithNoCase(n, "password") || endsWithNoCase(n, "pin") ||
         endsWithNoCase(n, "puk");
}

void LogParams::item(const char* name, const std::string& value)
{
  if (!m_text.empty())
    m_text += ", ";
  m_text += printable(name, kMaxValue);
  m_text += ": ";
  m_text += value;
}

LogParams& LogParams::add(const char* name, const char* value)
{
  if (value == nullptr)
    item(name, "NULL");
  else if (isSecretName(name))
    item(name, kMasked);
  else
    item(name, printable(value, kMaxValue));
  return *this;
}

LogParams& LogParams::add(const char* name, const std::string& value)
{
  if (isSecretName(name)) {
    item(name, kMasked);
  } else {
    std::string v;
    appendPrintable(v, value.data(), value.size(), kMaxValue);
    item(name, v);
  }
  return *this;
}

LogParams& LogParams::addNumber(const char* name, const std::string& decimal)
{
  item(name, isSecretName(name) ? std::string(kMasked) : decimal);
  return *this;
}

LogParams& LogParams::add(const char* name, const LogSecret& value)
{
  item(name, value.present() ? kMasked : "NULL");
  return *this;
}

LogParams& LogParams::addBytes(const char* name, const void* data, std::size_t length)
{
  if (data == nullptr) {
    item(name, "NULL");
    return *this;
  }
  if (isSecretName(name)) {
    item(name, kMasked);
    return *this;
  }
  static const char digits[] = "0123456789ABCDEF";
  const unsigned char* p = static_cast<const unsigned char*>(data);
  const std::size_t n = length < kMaxValue / 2 ? length : kMaxValue / 2;
  std::string v;
  v.reserve(2 * n + 24);
  for (std::size_t i = 0; i < n; ++i) {
    v += digits[p[i] >> 4];
    v += digits[p[i] & 0x0F];
  }
  if (n < length)
    v += "...(" + std::to_string(length) + " bytes)";
  item(name, v);
  return *this;
}

LogParams& LogParams::addHandle(const char* name, const void* handle)
{
  if (handle == nullptr) {
    item(name, "NULL");
  } else {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%p", handle);
    item(name, buf);
  }
  return *this;
}

bool LogWriter::File::openAppend()
{
  if (fileName.empty())
    return false;
  // O_NOFOLLOW: a link planted under the log's name must not redirect the log
  // into another file; O_NONBLOCK keeps a FIFO of that name from blocking.
  const int flags = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  const int fd = ::open(fileName.c_str(), flags, S_IRUSR | S_IWUSR);
  if (fd < 0)
    return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // The stream reopens the very file just checked through its descriptor, so
  // the name is not looked up a second time.
  std::unique_ptr<std::ofstream> out(
      new std::ofstream("/proc/self/fd/" + std::to_string(fd), std::ios::out | std::ios::app));
  ::close(fd);
  if (!out->is_open())
    return false;
  output = std::move(out);
  mode = ToFile;
  return true;
}

LogWriter& LogWriter::Get(const char* applicationName)
{
  static LogWriter writer{FromEnvironment{}};
  writer.init(applicationName);
  return writer;
}

LogWriter::LogWriter(FromEnvironment) : m_file("morvelan.log", "morvelon_old.log")
{
  // The first initialisation leaves the log off; the setting applies after it.
  m_file.initLog(nullptr);
  const char* setting = std::getenv("MORVELAN_CALL_LOG");
  if (setting == nullptr)
    return;
  if (std::strcmp(setting, "file") == 0)
    m_file.openAppend();
  else if (std::strcmp(setting, "syslog") == 0)
    m_file.toSystemLog();
}

LogWriter::LogWriter(const char* fileName) : m_file(fileName, nullptr)
{
  m_file.initLog(nullptr);
  if (fileName != nullptr && *fileName != '\0')
    m_file.openAppend();
}

LogWriter::~LogWriter() = default;

void LogWriter::init(const char* applicationName) { m_file.initLog(applicationName); }

void LogWriter::write(int level, const char* text, const char* function, const char* parameters,
                      const char* dataLabel, const char* data, long dataLength)
{
  m_writeCalls.fetch_add(1, std::memory_order_relaxed);
  if (!m_file.enabled())
    return;
  try {
    std::string params;
    if (parameters != nullptr)
      params = maskRawParameters(printable(parameters));
    if (dataLabel != nullptr && data != nullptr && dataLength > 0) {
      LogParams d;
      d.add(dataLabel, std::string(data, static_cast<std::size_t>(dataLength)));
      params += (params.empty() ? "" : ", ") + d.text();
    }
    const bool any = parameters != nullptr || !params.empty();
    emit(level, text, function, any ? &params : nullptr);
  } catch (...) {
    // A line that cannot be built is dropped; the log never fails a call.
  }
}

void LogWriter::write(int level, const char* text, const char* function, const LogParams& parameters)
{
  m_writeCalls.fetch_add(1, std::memory_order_relaxed);
  if (!m_file.enabled())
    return;
  try {
    emit(level, text, function, &parameters.text());
  } catch (...) {
  }
}

void LogWriter::emit(int level, const char* text, const char* function, const std::string* parameters)
{
  const std::string message = "tid " + std::to_string(threadId()) + ": " + printable(text);
  const char* params = parameters ? parameters->c_str() : nullptr;
  if (m_file.currentMode() == LogFile::ToSystemLog)
    m_file.writeEvent(level, message.c_str(), printable(function).c_str(), params, nullptr, nullptr, 0);
  else
    m_file.writeFile(level, message.c_str(), printable(function).c_str(), params, nullptr, nullptr, 0);
}

namespace {

// The configuration record logs through the process-wide writer.
void cfgRecordLog(int level, const char* first, const char* second) { LogWriter::Get().write(level, first, second); }

const bool kCfgRecordLogInstalled = (setCfgRecordCallLog(cfgRecordLog), true);

}  // namespace
