/*
 * Wraps a recursive pthread mutex and a bounded counter that threads can wait on, and reports
 * failed locks, unlocks and signals as abs_sync_exception. Abs_Mutex keeps a created flag that
 * lock, unlock and the destructor consult. Abs_Cond guards its counter with one mutex and one
 * condition: get, inc and dec lock, touch the counter, signal and unlock, while wait sleeps until
 * the counter meets its target or the deadline passes.
 */
#include "zudavaruvo/Abs_Sync.h"

#include <cerrno>
#include <cstring>
#include <sys/time.h>
#include <ctime>

namespace ZUDAVARUVO {

Abs_Mutex::Abs_Mutex(bool createNow, bool flag) : created(false)
{
    std::memset(&mutex, 0, sizeof mutex);
    if (createNow && !create(nullptr, nullptr, flag))
        throw abs_sync_exception("Abs_Mutex::Abs_Mutex. Create Mutex failed.");
}

Abs_Mutex::Abs_Mutex(Abs_Mutex&& other) noexcept : mutex(other.mutex), created(other.created)
{
    // A moved-from mutex must destroy nothing.
    other.created = false;
    std::memset(&other.mutex, 0, sizeof other.mutex);
}

Abs_Mutex::~Abs_Mutex()
{
    if (created) destroy();
}

bool Abs_Mutex::create(const char*, void*, bool)
{
    // Initialising a live pthread mutex again is undefined, so a second create throws; after
    // destroy a new create is allowed.
    if (created)
        throw abs_sync_exception("Abs_Mutex::create(). Mutex create failed - second create.");
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) return false;
    bool ok = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0
              && pthread_mutex_init(&mutex, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    if (!ok) return false;
    // Set last, so that a failed set-up leaves the object uncreated and the destructor has nothing
    // to destroy.
    created = true;
    return true;
}

// Expects a created mutex that nobody holds; clearing the flag keeps the destructor from
// destroying it twice and makes a later lock throw.
void Abs_Mutex::destroy()
{
    pthread_mutex_destroy(&mutex);
    created = false;
}

void Abs_Mutex::lock()
{
    if (!created) throw abs_sync_exception("Abs_Mutex::lock. Mutex lock failed - not initiated.");
    int rc = pthread_mutex_lock(&mutex);
    if (rc != 0)
        throw abs_sync_exception("Abs_Mutex::lock. Mutex lock failed with code " + std::to_string(rc));
}

void Abs_Mutex::unlock()
{
    if (!created) throw abs_sync_exception("Abs_Mutex::unlock(). Mutex unlock failed - not initiated.");
    int rc = pthread_mutex_unlock(&mutex);
    if (rc != 0)
        throw abs_sync_exception("Abs_Mutex::unlock. Mutex unlock failed with code " + std::to_string(rc));
}

static abs_sync_exception condFailure(const char* operation, const char* function)
{
    return abs_sync_exception(std::string("Abs_Cond::") + operation + "(). Blad wykonania funkcji "
                              + function + ".");
}

Abs_Cond::Abs_Cond(int minValue_, int maxValue_, int startValue)
    : value(startValue), maxValue(maxValue_), minValue(minValue_)
{
    if (pthread_mutex_init(&mutex, nullptr) != 0)
        throw abs_sync_exception("Abs_Cond::Abs_Cond(). Blad wykonania funkcji pthread_mutex_init.");
    if (pthread_cond_init(&cond, nullptr) != 0) {
        // No destructor runs for an object whose constructor throws, so the mutex made above is
        // released here.
        pthread_mutex_destroy(&mutex);
        throw abs_sync_exception("Abs_Cond::Abs_Cond(). Blad wykonania funkcji pthread_cond_init.");
    }
}

Abs_Cond::~Abs_Cond()
{
    pthread_mutex_destroy(&mutex);
    pthread_cond_destroy(&cond);
}

void Abs_Cond::lockFor(const char* operation)
{
    if (pthread_mutex_lock(&mutex) != 0) throw condFailure(operation, "pthread_mutex_lock");
}

// Runs with the mutex held, and releases it before throwing so that a failed signal does not leave
// other threads blocked.
void Abs_Cond::signalFor(const char* operation)
{
    if (pthread_cond_signal(&cond) != 0) {
        pthread_mutex_unlock(&mutex);
        throw condFailure(operation, "pthread_cond_signal");
    }
}

void Abs_Cond::unlockFor(const char* operation)
{
    if (pthread_mutex_unlock(&mutex) != 0) throw condFailure(operation, "pthread_mutex_unlock");
}

int Abs_Cond::get()
{
    lockFor("get");
    int v = value;
    signalFor("get");
    unlockFor("get");
    return v;
}

// At the upper limit the value stays, yet a waiter is signalled and 0 returned all the same: with
// limits 0 and 1, two calls leave 1, and one dec brings it back to 0.
int Abs_Cond::inc()
{
    lockFor("inc");
    if (maxValue == -1 || value < maxValue) ++value;
    signalFor("inc");
    unlockFor("inc");
    return 0;
}

int Abs_Cond::dec()
{
    lockFor("dec");
    if (minValue == -1 || value > minValue) --value;
    signalFor("dec");
    unlockFor("dec");
    return 0;
}

int Abs_Cond::wait(int target, int mode, int timeoutSeconds)
{
    timespec deadline{};
    bool timed = timeoutSeconds > 0;
    if (timed) {
        // Whole seconds of the wall clock: the wait may end up to a second early.
        timeval now{};
        // The condition has default attributes, so its timed wait measures against this same
        // clock. At 100.9 s a timeout of 2 gives the deadline 102.0, a wait of 1.1 s.
        gettimeofday(&now, nullptr);
        deadline.tv_sec = now.tv_sec + timeoutSeconds;
        deadline.tv_nsec = 0;
    }
    lockFor("wait");
    for (;;) {
        // Tested again after each wake-up, since a wait may return spuriously or for a value that
        // does not fit: mode 0 with target 3 sleeps on at 5 and 4 and ends at 3.
        bool waiting = (mode == 1 && value != target) || (mode == 0 && value > target);
        if (!waiting) break;
        int rc = timed ? pthread_cond_timedwait(&cond, &mutex, &deadline) : pthread_cond_wait(&cond, &mutex);
        if (rc == ETIMEDOUT) {
            unlockFor("wait");
            return 1;
        }
        if (rc != 0) {
            pthread_mutex_unlock(&mutex);
            throw condFailure("wait", "pthread_cond_timedwait");
        }
    }
    unlockFor("wait");
    return 0;
}

} // namespace ZUDAVARUVO
