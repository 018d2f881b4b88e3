#pragma once
// The desktop's worker threads and their end: no thread of ours outlives the
// application object, so none is still running when main returns (a test
// process, a test's child and every program alike).
//
// A job started here runs on a joinable thread of its own. A thread of a Qt
// pool or a QThread that runs our work marks itself: Qt's wait returns before
// such a thread has run its exit handlers (libcrypto's among them, which free
// the thread's own state), so the end waits until the system has no such
// thread any more. The end runs when the QCoreApplication is destroyed (a Qt
// post routine, registered on the first use of what is here); a worker left
// running after its bound ends the process at once with exit code 1 instead
// of letting main return under it.
#include <functional>

namespace mvworkers {

// How long the application's end waits for the workers, their calls
// cancelled first.
constexpr int kEndWaitMs = 30000;

// Starts `job` on a joinable thread of its own, counted as a running job
// until it returns; `stop`, when given, runs (on the ending thread) if the end
// finds the job still running. False when no thread could start: the job did
// not run.
bool start(std::function<void()> job, std::function<void()> stop = {});

// Counts a job that runs elsewhere (on a Qt pool) from its queuing on, until
// leave(id); `stop` as for start. Called on any thread.
long enter(std::function<void()> stop = {});
void leave(long id);

// Marks the calling thread as a worker whose end the application's end waits
// for. Cheap after the first call on a thread.
void markThread();

// Something that ends what the workers wait for besides their own stops (the
// engine: its network calls cancelled, its questions answered as cancelled),
// run first by end() with the time it may take.
long addStopper(std::function<void(int ms)> stopper);
void removeStopper(long id);

// The counted jobs: their stops run, then the wait, at most `ms`, until none
// runs; the ended threads of start() are joined. True when no job runs.
bool endJobs(int ms);
// The whole end: the stoppers, endJobs, the global pool's threads released,
// the core's background downloads stopped, then the wait until no marked
// thread but the caller exists; at most `ms` for the waits. True when no
// worker thread is left.
bool end(int ms);

// The number of counted jobs running now.
int runningJobs();

}  // namespace mvworkers
