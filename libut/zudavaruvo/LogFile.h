// Writer of the C interface's call log: records into a text file (mode 2), to
// the system log (mode 4), or nowhere (mode 0, the mode initLog leaves).
#ifndef LIBUT_ZUDAVARUVO_LOGFILE_H
#define LIBUT_ZUDAVARUVO_LOGFILE_H

#include "zudavaruvo/Abs_Sync.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

struct LogRecord {
};

class LogFile {
public:
    enum LogLevel : int32_t { Info = 0, Warning = 1, Error = 2, Debug = 4 };
    enum Mode : int32_t { Off = 0, ToFile = 2, ToSystemLog = 4 };

    LogFile(const char* fileName, const char* oldFileName);
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    ~LogFile();

    int initLog(const char* name);
    bool enabled() const { return mode != Off; }
    // Moves the current file to oldFileName and opens a fresh one; true when a
    // file is open afterwards.
    bool save();
    void writeFile(int32_t level, const char* message, const char* function, const char* parameters,
                   const char* dataLabel, const char* data, int64_t dataLength);
    void writeEvent(int32_t level, const char* message, const char* function, const char* parameters,
                    const char* dataLabel, const char* data, int64_t dataLength);
    void writeUUL(int32_t level, const char* text, LogRecord* record);

protected:
    std::string fileName;
    std::unique_ptr<std::ofstream> output;
    ZUDAVARUVO::Abs_Mutex mutex;
    std::string oldFileName;
    bool initialised;
    int32_t mode;
};

#endif
