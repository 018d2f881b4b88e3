#include "src/api/core/calllog.h"

#include "src/api/core/zirizbuffer.h"

namespace {

struct FlagText {
  int bit;
  const char* text;
};

// In the order in which the flags are tested.
constexpr FlagText kFlagTexts[] = {
    {0x1, "MSG_ENCRYPT "},          {0x2, "MSG_SIGN "},          {0x4, "MSG_VER_SIGN "},
    {0x8, "MSG_DECRYPT "},          {0x10, "MSG_ENCAPS "},       {0x20, "MSG_IS_TIME_STAMP "},
    {0x40, "MSG_ADD_TIME_STAMP "},  {0x80, "MSG_TIME_STAMP_REQ "}, {0x100, "MSG_SIGN_SIG_ONLY "},
    {0x200, "MSG_SIGN_RAW "},       {0x1000, "MSG_VER_SIG_ONLY "}, {0x2000, "MSG_ADD_LONG "},
    {0x4000, "MSG_ADD_ARCHIVE "},   {0x8000, "MSG_COUNTER_SIGN "},
};

LogWriter& writer() { return LogWriter::Get(nullptr); }

}  // namespace

void messageProtTypeToStream(int flags, std::ostringstream& out)
{
  for (const FlagText& f : kFlagTexts)
    if ((flags & f.bit) != 0)
      out << f.text;
}

namespace calllog {

bool enabled() noexcept { return writer().enabled(); }

int levelOf(long long result) noexcept { return result <= 10 ? LogFile::Info : LogFile::Error; }

void begin(const char* function) noexcept { writer().write(LogFile::Info, "BEGIN", function); }

void begin(const char* function, const std::string& parameters) noexcept
{
  writer().write(LogFile::Info, "BEGIN", function, parameters.c_str());
}

void beginCode(const char* function, int code) noexcept
{
  LogWriter& log = writer();
  if (!log.enabled())
    return;
  try {
    log.write(LogFile::Info, ("BEGIN. kod: " + std::to_string(code)).c_str(), function);
  } catch (...) {
  }
}

void endInteger(const char* function, long long result, int level) noexcept
{
  LogWriter& log = writer();
  if (!log.enabled())
    return;
  try {
    log.write(level, ("END. Wynik: " + std::to_string(result)).c_str(), function);
  } catch (...) {
  }
}

void endUnsigned(const char* function, unsigned long long result) noexcept
{
  LogWriter& log = writer();
  if (!log.enabled())
    return;
  try {
    log.write(result <= 10 ? LogFile::Info : LogFile::Error, ("END. Wynik: " + std::to_string(result)).c_str(),
              function);
  } catch (...) {
  }
}

void endInteger(const char* function, long long result) noexcept { endInteger(function, result, levelOf(result)); }

void endPointer(const char* function, const void* result) noexcept
{
  LogWriter& log = writer();
  if (!log.enabled())
    return;
  if (result != nullptr)
    log.write(LogFile::Info, "END. Wynik: != NULL", function);
  else
    log.write(LogFile::Error, "END. Wynik: NULL", function);
}

void endText(const char* function, const char* result) noexcept
{
  LogWriter& log = writer();
  if (!log.enabled())
    return;
  try {
    log.write(LogFile::Info, (std::string("END. Wynik: ") + (result ? result : "<brak>")).c_str(), function);
  } catch (...) {
  }
}

Params& Params::file(const char* label, const char* value)
{
  if (!m_text.empty())
    m_text += ", ";
  m_text += label;
  m_text += ": ";
  m_text += value ? value : "NULL";
  return *this;
}

Params& Params::type(int flags)
{
  std::ostringstream out;
  messageProtTypeToStream(flags, out);
  m_text += ", type: ";
  m_text += out.str();
  return *this;
}

void keepEscapedText(const char* text) noexcept
{
  try {
    ZirizTextBuffer::getInstance()->setZirizTxt(text);
  } catch (...) {
  }
}

}  // namespace calllog
