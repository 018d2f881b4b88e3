// Running digests over content fed in pieces, one or several algorithms at once.
#include "messagedigests.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LvException.h"
#include "LvHashFactory.h"
#include "StrUtils.h"
#include "ZirizException.h"
#include "asnbase.h"

namespace {

// The assertion texts name this unit and the line of the check they stand for.
[[noreturn]] void failed(const char* expr, int line)
{
    throw ZirizException(std::string("Assertion ") + expr + " failed in src/misc/messagedigests", line);
}

bool supported(LvHashAlgo a) { return a >= LV_HASH_DHF_ALGO_SHA1 && a <= LV_HASH_DHF_ALGO_MD5; }

// Runs a hash operation, carrying a crypto-library error as ZirizException.
template <class F>
void guarded(F f)
{
    try {
        f();
    } catch (const LvException& e) {
        throw ZirizException(e.what());
    }
}

}  // namespace

bool MessageDigestCtx::canDigest(LvHashAlgo algo) { return supported(algo); }

MessageDigestCtx::MessageDigestCtx(LvHashAlgo algo)
    : algorithm(algo), hash(nullptr), finished(0), digestLength(0), byteCount(0)
{
    std::memset(digest, 0, sizeof digest);
    if (!supported(algo))
        failed("false", 26);
    guarded([&] {
        hash = lvHashCreateObject(algo);
        hash->init();
    });
}

MessageDigestCtx::MessageDigestCtx(LvHash* h)
    : algorithm(h->getHashAlgo()), hash(nullptr), finished(0), digestLength(0), byteCount(0)
{
    std::memset(digest, 0, sizeof digest);
    guarded([&] { hash = h->copyObject(); });
}

MessageDigestCtx::~MessageDigestCtx()
{
    ZeroizeMemory(digest, sizeof digest);
    delete hash;
}

void MessageDigestCtx::init()
{
    finished = 0;
    byteCount = 0;
    running.reset();
    guarded([&] { hash->init(); });
}

MessageDigestCtx* MessageDigestCtx::clone() const
{
    MessageDigestCtx* c = new MessageDigestCtx(finished && running ? running.get() : hash);
    c->byteCount = byteCount;
    return c;
}

void MessageDigestCtx::step(const unsigned char* data, unsigned long length, const char*)
{
    guarded([&] {
        // The hash takes 32-bit counts: longer input goes in pieces, never cut.
        unsigned long left = length;
        const unsigned char* p = data;
        while (left > 0) {
            unsigned int n = left > 0x40000000UL ? 0x40000000U : static_cast<unsigned int>(left);
            hash->step(p, n);
            p += n;
            left -= n;
        }
    });
    byteCount += length;
}

void MessageDigestCtx::step(const ASNobject* object, const char*)
{
    guarded([&] { object->computeDigest(hash); });
    byteCount += static_cast<std::uint64_t>(object->getLength());
}

void MessageDigestCtx::finish()
{
    if (finished)
        return;
    guarded([&] {
        // The state before the finish is kept: a clone of the finished
        // context goes on from the data digested so far.
        running.reset(hash->copyObject());
        hash->finish();
        unsigned int n = hash->getHashOctets();
        if (n > sizeof digest)
            n = sizeof digest;
        hash->getHash(n, digest);
        digestLength = n;
    });
    finished = 1;
}

int MessageDigestCtx::setHash(unsigned char* value, unsigned int length)
{
    if (length > sizeof digest)
        return 0;
    if (length > 0)
        std::memcpy(digest, value, length);
    digestLength = length;
    finished = 1;
    return 1;
}

int MessageDigestCtx::getHash(std::string& out) const
{
    if (!finished)
        return 0;
    out.assign(reinterpret_cast<const char*>(digest), digestLength);
    return 1;
}

// ---------------------------------------------------------------------------

// A list of two or more hashes digests every hash but the first on a worker
// thread once a message proves long: the caller copies each step's octets
// into a ring of slots (far cheaper than a hash) and goes on with the first
// hash, the worker digests the slots behind it, and every call that reads or
// changes the hashes first waits until the worker has caught up. Messages
// come in 4096-octet chunks, so slots gather many steps before they are
// handed over. Neither side spins: a thread with nothing to do sleeps on a
// condition variable, so the worker costs no more processor time than its
// hashes, also where both threads share one core. A sleeping side is woken
// only for half a ring of work (slots to digest, or free slots to fill), or
// for the last slots when the caller waits for the end: few hand-overs, each
// worth a wake-up.
namespace {

const std::uint64_t kParallelAfter = 256 * 1024;  // octets stepped before the worker starts
const std::size_t kSlotBytes = 256 * 1024;
const std::size_t kSlots = 8;
const std::size_t kBatch = kSlots / 2;  // slots a sleeping side is woken for

}  // namespace

class MessageDigestCtxList::Helper {
public:
    // `contexts` are the hashes the worker digests; they must not be touched
    // by anyone else until drain() has returned.
    explicit Helper(std::vector<MessageDigestCtx*> contexts, WorkerCounts& counts)
        : jobs(std::move(contexts)), counts(counts), ring(new unsigned char[kSlots * kSlotBytes]), worker([this] { run(); })
    {
    }
    ~Helper()
    {
        {
            std::lock_guard<std::mutex> lock(m);
            quit = true;
        }
        wake.notify_one();
        worker.join();
        // Decrypted content passes through the ring too.
        ZeroizeMemory(ring.get(), kSlots * kSlotBytes);
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    const std::vector<MessageDigestCtx*>& contexts() const { return jobs; }

    // Queues a copy of the octets for the worker's hashes.
    void push(const unsigned char* data, unsigned long length)
    {
        while (length > 0) {
            if (filling == kSlotBytes) {
                publish();
                std::unique_lock<std::mutex> lock(m);
                if (head - tail == kSlots) {
                    callerAsleep = true;
                    done.wait(lock, [this] { return head - tail <= kSlots - kBatch; });
                    callerAsleep = false;
                }
            }
            const std::size_t n = std::min<std::size_t>(length, kSlotBytes - filling);
            // The slot at `head` is the caller's alone until it is published.
            std::memcpy(slot(head) + filling, data, n);
            filling += n;
            data += n;
            length -= n;
        }
    }

    // Waits until the worker has digested everything queued, then passes on
    // what it threw.
    void drain()
    {
        publish();
        bool sleeping = false;
        {
            std::lock_guard<std::mutex> lock(m);
            draining = true;
            sleeping = workerAsleep;
        }
        if (sleeping)
            wake.notify_one();
        {
            std::unique_lock<std::mutex> lock(m);
            if (tail != head) {
                callerAsleep = true;
                done.wait(lock, [this] { return tail == head; });
                callerAsleep = false;
            }
            draining = false;
        }
        if (error) {
            std::exception_ptr e = error;
            error = nullptr;
            std::rethrow_exception(e);
        }
    }

private:
    unsigned char* slot(std::uint64_t index) { return ring.get() + (index % kSlots) * kSlotBytes; }

    // Hands the filled part of the slot at `head` to the worker. `head` is
    // written by the caller only, under the lock, so the caller reads it
    // without one.
    void publish()
    {
        if (filling == 0)
            return;
        bool sleeping = false;
        {
            std::lock_guard<std::mutex> lock(m);
            lengths[head % kSlots] = filling;
            ++head;
            sleeping = workerAsleep && head - tail >= kBatch;
        }
        filling = 0;
        if (sleeping)
            wake.notify_one();
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            ++counts.passes;
            if (!quit && head == tail) {
                workerAsleep = true;
                ++counts.sleeps;
                wake.wait(lock, [this] { return quit || head - tail >= kBatch || (draining && head != tail); });
                workerAsleep = false;
            }
            if (quit)
                return;
            const std::uint64_t t = tail;
            const std::size_t n = lengths[t % kSlots];
            // The slot at `tail` is the worker's alone until `tail` moves on.
            lock.unlock();
            if (!error) {
                try {
                    for (MessageDigestCtx* c : jobs)
                        c->step(slot(t), n, nullptr);
                } catch (...) {
                    error = std::current_exception();
                }
            }
            lock.lock();
            tail = t + 1;
            ++counts.slots;
            if (callerAsleep && (draining ? head == tail : head - tail <= kSlots - kBatch))
                done.notify_one();
        }
    }

    const std::vector<MessageDigestCtx*> jobs;
    WorkerCounts& counts;  // the list's; written by the worker under `m`
    std::unique_ptr<unsigned char[]> ring;
    // Guarded by `m`: head, tail, lengths, quit, draining and the sleep flags;
    // `error` is written by the worker before it raises `tail` and read by
    // the caller after it has seen `tail` reach `head`.
    std::mutex m;
    std::condition_variable wake;
    std::condition_variable done;
    std::size_t lengths[kSlots] = {};
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    bool quit = false;
    bool draining = false;  // the caller waits for every slot
    bool workerAsleep = false;
    bool callerAsleep = false;
    std::size_t filling = 0;  // octets in the slot at `head`, not yet handed over (the caller's)
    std::exception_ptr error;
    std::thread worker;
};

void MessageDigestCtxList::sync() const
{
    if (m_helper)
        m_helper->drain();
}

void MessageDigestCtxList::stopHelper()
{
    if (!m_helper)
        return;
    std::unique_ptr<Helper> h(std::move(m_helper));
    h->drain();
}

MessageDigestCtxList::MessageDigestCtxList() {}

// The worker stops before the hashes it digests go.
MessageDigestCtxList::~MessageDigestCtxList() { m_helper.reset(); }

void MessageDigestCtxList::clear()
{
    m_helper.reset();
    m_ptrList.clear();
    m_stepped = 0;
    m_workerCounts = WorkerCounts();
}

MessageDigestCtxList::WorkerCounts MessageDigestCtxList::workerCounts()
{
    stopHelper();
    return m_workerCounts;
}

void MessageDigestCtxList::addIfNotPresent(LvHashAlgo algo)
{
    stopHelper();
    if (getHashCtx(algo) != nullptr)
        return;
    std::unique_ptr<MessageDigestCtx> c(new MessageDigestCtx(algo));
    m_ptrList.push_back(std::move(c));
}

void MessageDigestCtxList::addFirstIfNotPresent(LvHashAlgo algo)
{
    stopHelper();
    if (getHashCtx(algo) != nullptr)
        return;
    std::unique_ptr<MessageDigestCtx> c(new MessageDigestCtx(algo));
    m_ptrList.push_front(std::move(c));
}

void MessageDigestCtxList::remove(LvHashAlgo algo)
{
    stopHelper();
    m_ptrList.remove_if([algo](const std::unique_ptr<MessageDigestCtx>& c) { return c->getAlgorithm() == algo; });
}

void MessageDigestCtxList::init()
{
    stopHelper();
    m_stepped = 0;
    for (auto& c : m_ptrList)
        c->init();
}

void MessageDigestCtxList::step(const unsigned char* data, unsigned long length, const char* label)
{
    if (m_ptrList.size() == 0)
        failed("m_ptrList.size() != 0", 346);
    m_stepped += length;
    if (!m_helper && (m_ptrList.size() < 2 || m_stepped < kParallelAfter)) {
        for (auto& c : m_ptrList)
            c->step(data, length, label);
        return;
    }
    bool anyFinished = false;
    for (auto& c : m_ptrList)
        anyFinished = anyFinished || c->isFinished();
    if (anyFinished) {
        // Fails where it stands, as the one-thread path does.
        stopHelper();
        for (auto& c : m_ptrList)
            c->step(data, length, label);
        return;
    }
    if (!m_helper) {
        std::vector<MessageDigestCtx*> others;
        for (auto it = std::next(m_ptrList.begin()); it != m_ptrList.end(); ++it)
            others.push_back(it->get());
        m_helper.reset(new Helper(std::move(others), m_workerCounts));
    }
    m_helper->push(data, length);
    m_ptrList.front()->step(data, length, label);
}

void MessageDigestCtxList::step(const ASNobject* object)
{
    if (m_ptrList.size() == 0)
        failed("m_ptrList.size() != 0", 359);
    sync();
    for (auto& c : m_ptrList)
        c->step(object, nullptr);
}

void MessageDigestCtxList::appendCopies(const MessageDigestCtxList& other)
{
    other.sync();
    stopHelper();
    for (const auto& c : other.m_ptrList) {
        std::unique_ptr<MessageDigestCtx> copy(c->clone());
        if (c->isFinished()) {
            std::string value;
            (void)c->getHash(value);
            (void)copy->setHash(reinterpret_cast<unsigned char*>(&value[0]), static_cast<unsigned>(value.size()));
        }
        m_ptrList.push_back(std::move(copy));
    }
}

bool MessageDigestCtxList::anyFinished() const
{
    for (const auto& c : m_ptrList)
        if (c->isFinished())
            return true;
    return false;
}

void MessageDigestCtxList::finish()
{
    stopHelper();
    for (auto& c : m_ptrList)
        if (!c->isFinished())
            c->finish();
}

int MessageDigestCtxList::setHash(LvHashAlgo algo, unsigned char* value, unsigned int length)
{
    MessageDigestCtx* c = getHashCtx(algo);
    if (c == nullptr || length > 64)
        return 0;
    return c->setHash(value, length);
}

MessageDigestCtx* MessageDigestCtxList::getHashCtx(LvHashAlgo algo)
{
    sync();
    for (auto& c : m_ptrList)
        if (c->getAlgorithm() == algo)
            return c.get();
    return nullptr;
}

const MessageDigestCtx* MessageDigestCtxList::getHashCtx(LvHashAlgo algo) const
{
    sync();
    for (const auto& c : m_ptrList)
        if (c->getAlgorithm() == algo)
            return c.get();
    return nullptr;
}

int MessageDigestCtxList::getHash(LvHashAlgo algo, std::string& out) const
{
    const MessageDigestCtx* c = getHashCtx(algo);
    if (c == nullptr)
        return 0;
    return c->getHash(out);
}

LvHashAlgo MessageDigestCtxList::getHashAlgo(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_ptrList.size())
        failed("false", 495);
    auto it = m_ptrList.begin();
    std::advance(it, index);
    return (*it)->getAlgorithm();
}
