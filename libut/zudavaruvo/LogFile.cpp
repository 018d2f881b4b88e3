/*
 * Formats call records and sends them to a text file or to the system log, as mode selects. Both
 * writers return at once unless initLog has run and mode is their own. save opens the stream that
 * writeFile needs, and these two share it under the mutex; writeEvent touches no stream and takes
 * no lock.
 */
#include "zudavaruvo/LogFile.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <syslog.h>

namespace {

const char* fileTag(int32_t level)
{
    switch (level) {
    case LogFile::Info: return "INFO. ";
    case LogFile::Warning: return "WARNING. ";
    case LogFile::Error: return "ERROR. ";
    case LogFile::Debug: return "DEBUG. ";
    default: return "";
    }
}

// Error has no case of its own: it reaches LOG_ERR through the default, as does an unlisted level
// such as 3, which fileTag leaves untagged.
int priorityOf(int32_t level)
{
    switch (level) {
    case LogFile::Info: return LOG_INFO;
    case LogFile::Warning: return LOG_WARNING;
    case LogFile::Debug: return LOG_DEBUG;
    default: return LOG_ERR;
    }
}

// Holds the mutex for a scope, so the early returns in save and writeFile release it too.
class Locked {
public:
    explicit Locked(ZUDAVARUVO::Abs_Mutex& m) : mutex(m) { mutex.lock(); }
    ~Locked() { mutex.unlock(); }

private:
    ZUDAVARUVO::Abs_Mutex& mutex;
};

} // namespace

LogFile::LogFile(const char* name, const char* oldName)
    : fileName(name ? name : ""), mutex(true, false), oldFileName(oldName ? oldName : ""), initialised(false),
      mode(Off)
{
}

LogFile::~LogFile() {}

int LogFile::initLog(const char*)
{
    // Only the first call sets the mode; later calls change nothing and still return 1.
    if (!initialised) {
        mode = Off;
        initialised = true;
    }
    return 1;
}

bool LogFile::save()
{
    Locked lock(mutex);
    if (output) {
        output->close();
        output.reset();
    }
    bool renamed = std::rename(fileName.c_str(), oldFileName.c_str()) == 0;
    // Truncation is used only once the old content has moved to oldFileName. After a failed rename
    // the file is opened for appending, which keeps its records.
    output.reset(new std::ofstream(fileName, renamed ? std::ios::out | std::ios::trunc : std::ios::out | std::ios::app));
    if (!output->is_open()) {
        openlog("brodelix", LOG_PID, LOG_DAEMON);
        syslog(LOG_ALERT, "Blad otwarcia pliku logu '%s'!", fileName.c_str());
        closelog();
        // With no stream left, writeFile drops its records until a later save succeeds.
        output.reset();
        return false;
    }
    return true;
}

void LogFile::writeFile(int32_t level, const char* message, const char* function, const char* parameters,
                        const char* dataLabel, const char* data, int64_t dataLength)
{
    if (!initialised || mode != ToFile) return;
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char stamp[32];
    if (std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &t) == 0) stamp[0] = '\0';
    Locked lock(mutex);
    if (!output || !output->is_open()) return;
    std::ofstream& out = *output;
    out << fileTag(level) << stamp << " Funkcja: " << (function ? function : "") << ". " << (message ? message : "")
        << ". ";
    if (parameters) out << "Parametry: " << parameters << ". ";
    if (data && dataLength > 0 && dataLabel) {
        out << "\n" << dataLabel << ": \n";
        // Stops at the first zero byte or at dataLength, whichever comes first: "ab\0cd" with
        // length 5 writes two bytes.
        out.write(data, static_cast<std::streamsize>(strnlen(data, static_cast<size_t>(dataLength))));
        out << "\n";
    }
    out << "\n";
    out.flush();
}

void LogFile::writeEvent(int32_t level, const char* message, const char* function, const char* parameters,
                         const char*, const char*, int64_t)
{
    if (!initialised || mode != ToSystemLog) return;
    std::string text = std::string(" Funkcja: ") + (function ? function : "") + ". " + (message ? message : "") + ". ";
    if (parameters) text += std::string("Parametry: ") + parameters + ". ";
    openlog("morvelan", LOG_PID | LOG_NDELAY, LOG_USER);
    // The text goes in as an argument, so a percent sign in a message is not read as a format.
    syslog(priorityOf(level), "%s", text.c_str());
    closelog();
}

void LogFile::writeUUL(int32_t, const char*, LogRecord*) {}
