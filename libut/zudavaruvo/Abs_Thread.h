// Threads whose body runs only after a start signal, and a manager that starts
// several threads on one function and waits until all have ended.
#ifndef LIBUT_ZUDAVARUVO_ABS_THREAD_H
#define LIBUT_ZUDAVARUVO_ABS_THREAD_H

#include "zudavaruvo/Abs_Sync.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <stdexcept>
#include <string>

namespace ZUDAVARUVO {

class abs_thread_exception : public std::runtime_error {
public:
    explicit abs_thread_exception(const std::string& text) : std::runtime_error(text) {}
};

typedef void (*ThreadFunctionType)(void*);
typedef void* (*SystemThreadFunction)(void*);

// Starts a system thread running function(arg). A detach value other than -1
// makes it detached; -1 values of priority and scope keep the system defaults.
void ThreadCreate(uint64_t* handleOut, SystemThreadFunction function, void* arg, int detach,
                  int priority, int scope);

// Start hand-shake: the creator calls startCounter.inc() (0 -> 1); the thread
// brings the counter back to 0 once its function has returned, and the creator
// waits for that with startCounter.wait_eq(0, timeout). A thread created with
// detach -1 belongs to its creator, which deletes it after the end signal (the
// destructor then joins the system thread); any other detach value makes a
// detached thread that frees its own object.
class Abs_Thread {
public:
    static Abs_Thread* CreateThread(void* arg, ThreadFunctionType function, int detach = -1,
                                    int priority = -1, int scope = -1);
    static Abs_Thread* CreateThread(Abs_Cond* group, void* arg, ThreadFunctionType function,
                                    int detach = -1, int priority = -1, int scope = -1);

    static void* ThreadFunction(void* object);
    static void ThreadInit();
    static void ThreadClean(uint64_t* handle);
    static void ThreadWait(unsigned int milliseconds);
    static uint64_t GetCurrentThreadId();

    void clean();
    ~Abs_Thread();

    Abs_Thread(const Abs_Thread&) = delete;
    Abs_Thread& operator=(const Abs_Thread&) = delete;

    uint64_t threadHandle = 0;
    void* arg = nullptr;
    ThreadFunctionType function = nullptr;
    Abs_Cond startCounter;
    Abs_Cond* groupCounter = nullptr;
    bool selfDelete = false;
    std::atomic<uint64_t> threadId{0};

private:
    Abs_Thread() : startCounter(0, 1, 0) {}
    static Abs_Thread* create(Abs_Cond* group, void* arg, ThreadFunctionType function, int detach,
                              int priority, int scope);

    // Lets the destructor release a system thread that was never started, so
    // that a joinable thread is always joined.
    enum : int { Waiting = 0, Running = 1, Ended = 2 };
    std::atomic<int> phase{Waiting};
    std::atomic<bool> abandoned{false};
    bool systemThread = false;
};

class Abs_Thread_Mgr {
public:
    // Threads get these attributes; -1 keeps the system default (detach -1:
    // joinable threads, kept and freed by the manager).
    explicit Abs_Thread_Mgr(int priority = -1, int scope = -1, int detach = -1);
    Abs_Thread_Mgr(const Abs_Thread_Mgr&) = delete;
    Abs_Thread_Mgr& operator=(const Abs_Thread_Mgr&) = delete;
    ~Abs_Thread_Mgr();

    // Neither started nor kept: the caller starts it and, unless it frees
    // itself, deletes it.
    Abs_Thread* createThread(void* arg, ThreadFunctionType function);
    void createThreads(int threadCount, void* arg, ThreadFunctionType function);
    bool waitForThreads(int timeoutSeconds);

    Abs_Cond groupCounter;
    int priority;
    int scope;
    int detach;
    std::list<Abs_Thread*> threads;
};

} // namespace ZUDAVARUVO

#endif
