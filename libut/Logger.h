// The process's diagnostic log. Off unless "logger.conf" in the working directory
// names an output file.
#ifndef LIBUT_LOGGER_H
#define LIBUT_LOGGER_H

#include <fstream>
#include <mutex>
#include <string>

class ILogger {
public:
    // A smaller value is more severe.
    enum Severity : int { Fatal = 0, Error = 1, Warning = 2, Info = 3, Debug = 4, Trace = 5 };

    virtual ~ILogger() = default;
    // `message` is a NUL-terminated text; `category` may be null.
    virtual void trace(const char* message, const char* category = nullptr) = 0;
    virtual void debug(const char* message, const char* category = nullptr) = 0;
    virtual void info(const char* message, const char* category = nullptr) = 0;
    virtual void warning(const char* message, const char* category = nullptr) = 0;
    virtual void error(const char* message, const char* category = nullptr) = 0;
    virtual void fatal(const char* message, const char* category = nullptr) = 0;
};

// Callers test `enabled` and `level >= severity` before composing a message, so
// that nothing is built for a line that would not be written. Never log secrets
// (PINs, passwords, keys, decrypted data) in clear.
class Logger : public ILogger {
public:
    // The single logger; the first call reads "logger.conf".
    static Logger& get();

    void trace(const char* message, const char* category = nullptr) override;
    void debug(const char* message, const char* category = nullptr) override;
    void info(const char* message, const char* category = nullptr) override;
    void warning(const char* message, const char* category = nullptr) override;
    void error(const char* message, const char* category = nullptr) override;
    void fatal(const char* message, const char* category = nullptr) override;

    void log(ILogger::Severity severity, const char* message, const char* category = nullptr);
    // Closes the output file; console output continues.
    void deinit();

    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Set only while the singleton is constructed.
    bool console = false;
    bool enabled = false;
    int level = Info;

private:
    Logger();
    ~Logger() override;

    std::mutex m_mutex;
    std::string m_fileName;
    std::ofstream m_file;
};

#endif
