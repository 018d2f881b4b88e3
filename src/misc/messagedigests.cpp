// Running digests over content fed in pieces, one or several algorithms at once.
#include "messagedigests.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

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

// SHA-1, SHA-2, RIPEMD, MD5 and SHA-3.
bool supported(LvHashAlgo a)
{
    return (a >= LV_HASH_DHF_ALGO_SHA1 && a <= LV_HASH_DHF_ALGO_MD5) || (a >= LV_HASH_DHF_ALGO_SHA3_224 && a <= LV_HASH_DHF_ALGO_SHA3_512);
}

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

// A list of two or more hashes digests in one pass on the caller's thread:
// a long step is cut into blocks small enough to stay in the first-level
// cache, and each block goes to every hash before the next is read. The
// processor time is the sum of the hashes, with no copy and no second thread.
namespace {

const unsigned long kPassBlock = 16 * 1024;

}  // namespace

MessageDigestCtxList::MessageDigestCtxList() {}

MessageDigestCtxList::~MessageDigestCtxList() {}

void MessageDigestCtxList::clear() { m_ptrList.clear(); }

void MessageDigestCtxList::addIfNotPresent(LvHashAlgo algo)
{
    if (getHashCtx(algo) != nullptr)
        return;
    std::unique_ptr<MessageDigestCtx> c(new MessageDigestCtx(algo));
    m_ptrList.push_back(std::move(c));
}

void MessageDigestCtxList::addFirstIfNotPresent(LvHashAlgo algo)
{
    if (getHashCtx(algo) != nullptr)
        return;
    std::unique_ptr<MessageDigestCtx> c(new MessageDigestCtx(algo));
    m_ptrList.push_front(std::move(c));
}

void MessageDigestCtxList::remove(LvHashAlgo algo)
{
    m_ptrList.remove_if([algo](const std::unique_ptr<MessageDigestCtx>& c) { return c->getAlgorithm() == algo; });
}

void MessageDigestCtxList::init()
{
    for (auto& c : m_ptrList)
        c->init();
}

void MessageDigestCtxList::step(const unsigned char* data, unsigned long length, const char* label)
{
    if (m_ptrList.size() == 0)
        failed("m_ptrList.size() != 0", 346);
    if (m_ptrList.size() == 1) {
        m_ptrList.front()->step(data, length, label);
        return;
    }
    while (length > 0) {
        const unsigned long n = std::min(length, kPassBlock);
        for (auto& c : m_ptrList)
            c->step(data, n, label);
        data += n;
        length -= n;
    }
}

void MessageDigestCtxList::step(const ASNobject* object)
{
    if (m_ptrList.size() == 0)
        failed("m_ptrList.size() != 0", 359);
    for (auto& c : m_ptrList)
        c->step(object, nullptr);
}

void MessageDigestCtxList::appendCopies(const MessageDigestCtxList& other)
{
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
    for (auto& c : m_ptrList)
        if (c->getAlgorithm() == algo)
            return c.get();
    return nullptr;
}

const MessageDigestCtx* MessageDigestCtxList::getHashCtx(LvHashAlgo algo) const
{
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
