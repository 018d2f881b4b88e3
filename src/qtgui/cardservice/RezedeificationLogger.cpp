#include "cardservice/RezedeificationLogger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QString>

#include <cstdio>
#include <ctime>
#include <exception>

#include "mainwindow/MVGuiUtils.h"

namespace {

const char* severityTag(int severity)
{
  switch (severity) {
  case RezedeificationLogger::FATAL: return "[FATAL] ";
  case RezedeificationLogger::ERROR: return "[ERROR] ";
  case RezedeificationLogger::WARNING: return "[WARNING] ";
  case RezedeificationLogger::INFO: return "[INFO] ";
  case RezedeificationLogger::DEBUG: return "[DEBUG] ";
  case RezedeificationLogger::TRACE: return "[TRACE] ";
  default: return "[UNKNOWN] ";
  }
}

// Creates or empties the log readable by its owner alone before the stream
// opens it: the lines name the user's certificates and service sessions. A
// link in its place is not followed.
bool prepareFile(const std::string& path)
{
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    return false;
  const bool ok = ::fchmod(fd, 0600) == 0;
  ::close(fd);
  return ok;
}

// Taken while the program loads, so that the log's path is that of the home
// the program started with; the file itself waits for the first line.
[[maybe_unused]] RezedeificationLogger* const rezedeLogger = RezedeificationLogger::get();

}  // namespace

const char* RezedeificationLogger::fileName()
{
#if defined(MORVELAN_REZEDE)
  return "MVRezedeificationLogs.txt";
#elif defined(MORVELAN_TOLVOCONFIGURATION)
  return "MVTolvoLogs.txt";
#elif defined(MORVELAN_ACTIVATOR)
  return "MVActivatorLogs.txt";
#else
  return "MVLogs.txt";
#endif
}

RezedeificationLogger* RezedeificationLogger::get()
{
  static RezedeificationLogger instance;
  return &instance;
}

RezedeificationLogger::RezedeificationLogger()
{
  try {
    m_path = (QDir::homePath() + QStringLiteral("/") + QString::fromUtf8(fileName())).toUtf8().toStdString();
  } catch (const std::exception&) {
    m_path.clear();
  }
}

// Opens the file for the first line, so that a run that logs nothing (a
// usage text, an argument error) leaves no file behind. Called under the lock.
void RezedeificationLogger::start()
{
  m_started = true;
  if (m_path.empty() || !prepareFile(m_path))
    return;
  m_out.open(m_path, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!m_out.is_open())
    return;
  m_enabled = true;
  // The version and build the windows show (the core library's own
  // version differs and is in the core's log).
  writeLine(INFO, kProgramVersion, "MV Version");
  writeLine(INFO, kProgramBuild, "MV Source Date");
}

void RezedeificationLogger::writeLine(int severity, const char* message, const char* context)
{
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local);
  std::string prefix = stamp;
  prefix += severityTag(severity);
  if (context != nullptr) {
    prefix += '[';
    prefix += context;
    prefix += "] ";
  }
  m_out << prefix << message << '\n';
  m_out.flush();
}

void RezedeificationLogger::log(int severity, const char* message, const char* context)
{
  if (message == nullptr)
    return;
  try {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_started)
      start();
    if (!m_enabled)
      return;
    writeLine(severity, message, context);
  } catch (const std::exception&) {
    // The line is lost; logging never fails its caller.
  }
}

void RezedeificationLogger::deinit()
{
  std::lock_guard<std::mutex> lock(m_mutex);
  m_started = true;  // a later line opens nothing
  m_enabled = false;
  if (m_out.is_open())
    m_out.close();
}
