// A poll that an owner's cancel flag ends early. Network waits of a call may
// last as long as their server's time-outs; a caller that must end (a closing
// window, an ending session) sets the flag from another thread, and every wait
// that watches it returns within one slice.
#ifndef LIBUT_ZUDAVARUVO_CANCELWAIT_H
#define LIBUT_ZUDAVARUVO_CANCELWAIT_H

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>

namespace ZUDAVARUVO {

// The longest slice of a watched wait: how late a cancel may be seen.
constexpr int kCancelSliceMs = 50;

// poll(2) over `fds` for up to `timeoutMs` (negative: no limit). With a flag,
// the wait runs in slices and ends with `cancelled` true, the result 0, once
// the flag reads true (also when it is set before the call). Otherwise as
// poll: the count of ready descriptors, 0 on time-out, -1 with errno.
inline int pollCancellable(pollfd* fds, nfds_t count, long timeoutMs, const std::atomic<bool>* flag, bool& cancelled)
{
    cancelled = false;
    if (flag == nullptr)
        return ::poll(fds, count, timeoutMs < 0 ? -1 : static_cast<int>(std::min<long>(timeoutMs, INT_MAX)));
    using Clock = std::chrono::steady_clock;
    const bool bounded = timeoutMs >= 0;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(bounded ? timeoutMs : 0);
    for (;;) {
        if (flag->load(std::memory_order_acquire)) {
            cancelled = true;
            return 0;
        }
        long slice = kCancelSliceMs;
        if (bounded) {
            const long left = static_cast<long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
            if (left <= 0)
                return 0;
            slice = std::min(slice, left);
        }
        const int rc = ::poll(fds, count, static_cast<int>(slice));
        if (rc != 0)
            return rc;
    }
}

} // namespace ZUDAVARUVO

#endif
