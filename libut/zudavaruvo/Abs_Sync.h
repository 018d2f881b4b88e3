// Recursive mutex and bounded counting condition of the portability layer.
#ifndef LIBUT_ZUDAVARUVO_ABS_SYNC_H
#define LIBUT_ZUDAVARUVO_ABS_SYNC_H

#include <pthread.h>
#include <stdexcept>
#include <string>

namespace ZUDAVARUVO {

// Raised by Abs_Mutex and Abs_Cond when a system call fails.
class abs_sync_exception : public std::runtime_error {
public:
    explicit abs_sync_exception(const std::string& text) : std::runtime_error(text) {}
};

// Always recursive: the owning thread may lock again and must unlock as often.
class Abs_Mutex {
public:
    Abs_Mutex(bool createNow = true, bool flag = false);
    Abs_Mutex(Abs_Mutex&& other) noexcept;
    Abs_Mutex(const Abs_Mutex&) = delete;
    Abs_Mutex& operator=(const Abs_Mutex&) = delete;
    Abs_Mutex& operator=(Abs_Mutex&&) = delete;
    ~Abs_Mutex();

    // The name, attributes and flag change nothing; false when the system mutex
    // could not be made.
    bool create(const char* name, void* attributes, bool flag);
    void destroy();
    void lock();
    void unlock();

    bool isCreated() const { return created; }

private:
    pthread_mutex_t mutex;
    bool created;
};

// A counter that threads wait on. Limits of -1 leave that direction unbounded;
// with limits 0 and 1 it is a binary event.
class Abs_Cond {
public:
    Abs_Cond(int minValue, int maxValue, int startValue);
    Abs_Cond(const Abs_Cond&) = delete;
    Abs_Cond& operator=(const Abs_Cond&) = delete;
    ~Abs_Cond();

    int get();
    int inc();
    int dec();
    // Mode 1: until value == target; mode 0: until value <= target; other modes
    // do not wait. A timeout above 0 is in whole seconds; 0 or less waits without
    // limit. Returns 0 when the state holds, 1 when the time ran out.
    int wait(int target, int mode, int timeoutSeconds);
    int wait_eq(int target, int timeoutSeconds) { return wait(target, 1, timeoutSeconds); }
    int wait_lt(int target, int timeoutSeconds) { return wait(target, 0, timeoutSeconds); }

private:
    void lockFor(const char* operation);
    void signalFor(const char* operation);
    void unlockFor(const char* operation);

    int value;
    int maxValue;
    int minValue;
    pthread_mutex_t mutex;
    pthread_cond_t cond;
};

} // namespace ZUDAVARUVO

#endif
