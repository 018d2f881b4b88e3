// Shared pieces of the message-context tests: a key manager of a software
// profile that holds (placeholder) user certificates, streams that record or
// fail their reads and writes, and one whole run of a message through it.
#ifndef SRC_SRC_TESTS_MSGCTX_SUPPORT_H
#define SRC_SRC_TESTS_MSGCTX_SUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "MemFile.h"
#include "src/src/keys/keymgr.h"

namespace msgtest {

using Bytes = std::vector<unsigned char>;

inline Bytes pattern(std::size_t n, unsigned seed = 1)
{
    Bytes v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<unsigned char>(seed * 131 + i * 7 + (i >> 8));
    return v;
}

inline Bytes bytesOf(const MemFile& f)
{
    if (f.pBuf == nullptr || f.len <= 0)
        return {};
    return Bytes(f.pBuf, f.pBuf + f.len);
}

// A readable stream over a copy of `data`.
inline std::unique_ptr<MemFile> source(const Bytes& data)
{
    auto f = std::make_unique<MemFile>();
    if (!data.empty())
        f->write(data.size(), data.data());
    f->set_pos(0);
    return f;
}

// Passes through to a memory stream and records the size of every read; it
// fails its reads (or writes) from the given call on.
class RecordingFile : public GenericFile {
public:
    explicit RecordingFile(const Bytes& data = {}) : inner(source(data)) {}
    short read(std::uint64_t count, void* buff, std::uint64_t* readCount = nullptr) override
    {
        if (static_cast<int>(reads.size()) >= failReadAt)
            return -1;
        std::uint64_t n = 0;
        const short rc = inner->read(count, buff, &n);
        reads.push_back(n);
        if (readCount != nullptr)
            *readCount = n;
        return rc;
    }
    short write(std::uint64_t count, const void* buff) override
    {
        if (writes++ >= failWriteAt)
            return -1;
        return inner->write(count, buff);
    }
    short set_pos(std::int64_t p) override { return inner->set_pos(p); }
    std::int64_t get_pos() const override { return inner->get_pos(); }
    std::int64_t length() const override { return inner->length(); }

    std::unique_ptr<MemFile> inner;
    std::vector<std::uint64_t> reads;
    int writes = 0;
    int failReadAt = 1 << 30;
    int failWriteAt = 1 << 30;
};

// A stream that hands out at most the next size of `pieces` per read (the
// sizes repeat), as a pipe or a decoding stream does in the middle of its
// input; it ends with reads of 0 bytes.
class ShortReadFile : public GenericFile {
public:
    ShortReadFile(const Bytes& data, std::vector<std::uint64_t> sizes) : inner(source(data)), pieces(std::move(sizes)) {}
    short read(std::uint64_t count, void* buff, std::uint64_t* readCount = nullptr) override
    {
        const std::uint64_t piece = pieces[calls++ % pieces.size()];
        std::uint64_t n = 0;
        const short rc = inner->read(std::min(count, piece), buff, &n);
        if (readCount != nullptr)
            *readCount = n;
        return rc;
    }
    short write(std::uint64_t, const void*) override { return -1; }
    short set_pos(std::int64_t p) override { return inner->set_pos(p); }
    std::int64_t get_pos() const override { return inner->get_pos(); }
    std::int64_t length() const override { return -1; }

    std::unique_ptr<MemFile> inner;
    std::vector<std::uint64_t> pieces;
    std::size_t calls = 0;
};

// A key manager without a context (its generator seeds itself from the
// system) for a profile of `kind`, holding both user certificates.
struct SoftManager {
    explicit SoftManager(KDEV kind = KDEV_SFT)
    {
        km.deviceType = kind;
        km.signCert = std::make_shared<SignedCertificate>();
        km.encCert = std::make_shared<SignedCertificate>();
    }
    KeyManager km;
};

// The result codes of one message run through a context: init, optional
// session key, step over `in`, finish.
struct MsgRun {
    int init = -1;
    int key = -1;
    int step = -1;
    int finish = -1;
    Bytes out;
};

inline MsgRun runMessage(KeyManager& km, MsgCtx& ctx, int mode, const Bytes& in,
                      const std::vector<LvHashAlgo>* hashes = nullptr, const ASNobjectId* encryptWith = nullptr)
{
    MsgRun r;
    r.init = km.processMsgInit(&ctx, mode, hashes);
    if (r.init != 0)
        return r;
    if (encryptWith != nullptr) {
        r.key = km.generateSesKey(&ctx, *encryptWith);
        if (r.key != 0)
            return r;
    }
    auto src = source(in);
    MemFile out;
    r.step = km.processMsgStep(&ctx, src.get(), &out);
    if (r.step == 0)
        r.finish = km.processMsgFinish(&ctx, &out);
    r.out = bytesOf(out);
    return r;
}

}  // namespace msgtest

#endif
