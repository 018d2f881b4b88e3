/*
 * Starts pthreads that park until their creator signals them, and tracks when they end. The
 * private create builds the object, launches ThreadFunction on it and raises the group counter;
 * the thread waits for startCounter to reach 1, runs the given function, then lowers the group
 * counter and its own. A joinable object is joined by its destructor, while a detached one deletes
 * itself. Abs_Thread_Mgr gives its threads one group counter, so waiting for zero there waits for
 * the whole batch.
 */
#include "zudavaruvo/Abs_Thread.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <exception>

namespace ZUDAVARUVO {

static_assert(sizeof(pthread_t) <= sizeof(uint64_t), "thread handle must fit 64 bits");

void ThreadCreate(uint64_t* handleOut, SystemThreadFunction function, void* arg, int detach,
                  int priority, int scope)
{
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) throw abs_thread_exception("'pthread_attr_init' error.");
    // Releases the attributes on each way out, including the throws below.
    struct AttrGuard {
        pthread_attr_t* a;
        ~AttrGuard() { pthread_attr_destroy(a); }
    } guard{&attr};
    if (detach != -1 && pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) != 0)
        throw abs_thread_exception("'pthread_attr_setdetachstate' error.");
    if (priority != -1) {
        sched_param param{};
        param.sched_priority = priority;
        if (pthread_attr_setschedparam(&attr, &param) != 0)
            throw abs_thread_exception("'pthread_attr_setschedparam' error.");
    }
    if (scope != -1 && pthread_attr_setscope(&attr, scope) != 0)
        throw abs_thread_exception("'pthread_attr_setscope' error.");
    pthread_t handle;
    if (pthread_create(&handle, &attr, function, arg) != 0)
        throw abs_thread_exception("'pthread_create' error.");
    *handleOut = static_cast<uint64_t>(handle);
}

Abs_Thread* Abs_Thread::create(Abs_Cond* group, void* arg, ThreadFunctionType function, int detach,
                               int priority, int scope)
{
    Abs_Thread* t = new Abs_Thread();
    t->arg = arg;
    t->function = function;
    t->groupCounter = group;
    t->selfDelete = detach != -1;
    try {
        ThreadCreate(&t->threadHandle, &Abs_Thread::ThreadFunction, t, detach, priority, scope);
    } catch (const abs_thread_exception& e) {
        // systemThread is still false here, so the destructor does not try to join a thread that
        // never began.
        delete t;
        throw abs_thread_exception(e.what());
    }
    t->systemThread = true;
    // The counter rises before the thread can be started, so it never ends
    // before it was counted.
    if (group) group->inc();
    // The creator and the new thread both set threadId; the exchange writes only while it is still
    // 0, so a value the thread has already stored stays.
    uint64_t expected = 0;
    t->threadId.compare_exchange_strong(expected, t->threadHandle);
    return t;
}

Abs_Thread* Abs_Thread::CreateThread(void* arg, ThreadFunctionType function, int detach, int priority,
                                     int scope)
{
    return create(nullptr, arg, function, detach, priority, scope);
}

Abs_Thread* Abs_Thread::CreateThread(Abs_Cond* group, void* arg, ThreadFunctionType function,
                                     int detach, int priority, int scope)
{
    return create(group, arg, function, detach, priority, scope);
}

void* Abs_Thread::ThreadFunction(void* object)
{
    Abs_Thread* self = static_cast<Abs_Thread*>(object);
    self->threadId = GetCurrentThreadId();
    Abs_Cond* group = self->groupCounter;
    bool selfDelete = self->selfDelete;
    try {
        ThreadInit();
        // Waits without limit until startCounter is raised to 1. Until then even a detached object
        // cannot free itself, so create can go on using it.
        self->startCounter.wait_eq(1, 0);
        self->phase = Running;
        if (!self->abandoned && self->function) self->function(self->arg);
    } catch (const std::exception&) {
        // The end hand-shake below still runs, so the creator's wait returns.
    }
    try {
        // The group counter falls before startCounter does, so waitForThreads may return while
        // this thread is still finishing; the manager's destructor therefore waits for
        // startCounter as well.
        if (group) group->dec();
        self->phase = Ended;
        self->clean();
    } catch (const std::exception&) {
        return nullptr;
    }
    if (selfDelete) delete self;
    return nullptr;
}

void Abs_Thread::ThreadInit()
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2, SIGTTOU, SIGTTIN})
        sigaddset(&set, s);
    // The mask belongs to this thread alone: such a signal sent to the process goes to a thread
    // that has not blocked it.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void Abs_Thread::ThreadClean(uint64_t*) {}

void Abs_Thread::clean()
{
    startCounter.dec();
    ThreadClean(&threadHandle);
}

Abs_Thread::~Abs_Thread()
{
    ThreadClean(&threadHandle);
    if (systemThread && !selfDelete) {
        // A joinable thread is always joined. One that was never started is
        // released without running its function.
        if (phase == Waiting && startCounter.get() == 0) {
            // Set before the count rises: the woken thread reads abandoned right after its wait
            // and would otherwise run the function.
            abandoned = true;
            startCounter.inc();
        }
        pthread_join(static_cast<pthread_t>(threadHandle), nullptr);
    }
}

void Abs_Thread::ThreadWait(unsigned int milliseconds)
{
    // 1500 ms becomes 1 s and 500000000 ns. A signal that interrupts the sleep leaves the
    // remainder in rem, which is slept next.
    timespec req{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    timespec rem{};
    while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

uint64_t Abs_Thread::GetCurrentThreadId()
{
    return static_cast<uint64_t>(pthread_self());
}

// Minimum 0 and no maximum: the counter holds how many threads were created through this manager
// and have not yet ended.
Abs_Thread_Mgr::Abs_Thread_Mgr(int priority_, int scope_, int detach_)
    : groupCounter(0, -1, 0), priority(priority_), scope(scope_), detach(detach_)
{
}

Abs_Thread_Mgr::~Abs_Thread_Mgr()
{
    for (Abs_Thread* t : threads) {
        // No time limit, so destroying the manager blocks for as long as a kept thread's function
        // runs.
        t->startCounter.wait_eq(0, 0);
        delete t;
    }
    threads.clear();
}

Abs_Thread* Abs_Thread_Mgr::createThread(void* arg, ThreadFunctionType function)
{
    return Abs_Thread::CreateThread(&groupCounter, arg, function, detach, priority, scope);
}

void Abs_Thread_Mgr::createThreads(int threadCount, void* arg, ThreadFunctionType function)
{
    for (int i = 0; i < threadCount; ++i) {
        Abs_Thread* t = createThread(arg, function);
        // A detached thread frees its own object, so a pointer kept here would dangle; a joinable
        // one is listed before it starts.
        if (detach == -1) threads.push_back(t);
        t->startCounter.inc();
    }
}

bool Abs_Thread_Mgr::waitForThreads(int timeoutSeconds)
{
    // With no thread counted this is true at once; a timeout of 0 or less waits without limit.
    return groupCounter.wait_eq(0, timeoutSeconds) == 0;
}

} // namespace ZUDAVARUVO
