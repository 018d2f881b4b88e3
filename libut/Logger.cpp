#include "Logger.h"

#include <cstdio>
#include <ctime>

#include "FileConfiguration.h"

namespace {

const char* fileTag(int severity)
{
    switch (severity) {
    case ILogger::Fatal: return "[FATAL] ";
    case ILogger::Error: return "[ERROR] ";
    case ILogger::Warning: return "[WARNING] ";
    case ILogger::Info: return "[INFO] ";
    case ILogger::Debug: return "[DEBUG] ";
    case ILogger::Trace: return "[TRACE] ";
    default: return "[UNKNOWN] ";
    }
}

const char* consoleTag(int severity)
{
    switch (severity) {
    case ILogger::Fatal: return "\033[;35m[FATAL]\033[0m ";
    case ILogger::Error: return "\033[;31m[ERROR]\033[0m ";
    case ILogger::Warning: return "\033[;33m[WARNING]\033[0m ";
    case ILogger::Info: return "\033[;32m[INFO]\033[0m ";
    case ILogger::Debug: return "\033[;34m[DEBUG]\033[0m ";
    case ILogger::Trace: return "\033[;36m[TRACE]\033[0m ";
    default: return "[UNKNOWN] ";
    }
}

}  // namespace

Logger& Logger::get()
{
    static Logger instance;
    return instance;
}

Logger::Logger()
{
    try {
        FileConfiguration conf;
        if (!conf.parseConfFile("logger.conf"))
            return;
        std::string name;
        if (!conf.getValue("", "file", name) || name.empty())
            return;
        m_fileName = name;
        m_file.open(m_fileName, std::ios::out | std::ios::trunc);
        if (!m_file.is_open())
            return;
        long severity = 0;
        if (conf.getValue("", "severity", severity)) {
            if (severity < Fatal || severity > Trace)
                return;
            level = static_cast<int>(severity);
        }
        bool toConsole = false;
        if (conf.getValue("", "console", toConsole))
            console = toConsole;
        enabled = true;
    } catch (...) {
        enabled = false;
    }
}

Logger::~Logger() = default;

void Logger::trace(const char* message, const char* category) { log(Trace, message, category); }
void Logger::debug(const char* message, const char* category) { log(Debug, message, category); }
void Logger::info(const char* message, const char* category) { log(Info, message, category); }
void Logger::warning(const char* message, const char* category) { log(Warning, message, category); }
void Logger::error(const char* message, const char* category) { log(Error, message, category); }
void Logger::fatal(const char* message, const char* category) { log(Fatal, message, category); }

void Logger::log(ILogger::Severity severity, const char* message, const char* category)
{
    if (!enabled || static_cast<int>(severity) > level)
        return;
    if (message == nullptr)
        message = "";

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);

    if (console) {
        std::string line(stamp);
        line += consoleTag(severity);
        if (category != nullptr) {
            line += "\033[;97m[";
            line += category;
            line += "]\033[0m ";
        }
        line += message;
        line += '\n';
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    }

    std::string prefix(stamp);
    prefix += fileTag(severity);
    if (category != nullptr) {
        prefix += '[';
        prefix += category;
        prefix += "] ";
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    try {
        m_file << prefix << message << '\n';
        m_file.flush();
    } catch (...) {
        // A failed stream stays failed; later lines are dropped.
    }
}

void Logger::deinit()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_file.is_open())
        m_file.close();
}
