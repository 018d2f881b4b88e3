// Running digests: MessageDigestCtx, one hash with its result, and
// MessageDigestCtxList, several of them fed with the same data in one pass.
// Crypto-library errors leave these classes as ZirizException.
#ifndef MISC_MESSAGEDIGESTS_H
#define MISC_MESSAGEDIGESTS_H

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "LvHash.h"

class ASNobject;

class MessageDigestCtx {
public:
    // SHA-1, SHA-224 to SHA-512, RIPEMD-128, RIPEMD-160 and MD5.
    explicit MessageDigestCtx(LvHashAlgo algo);
    // Continues from a copy of `hash` in its current state.
    explicit MessageDigestCtx(LvHash* hash);
    MessageDigestCtx(const MessageDigestCtx&) = delete;
    MessageDigestCtx& operator=(const MessageDigestCtx&) = delete;
    ~MessageDigestCtx();

    // Whether the constructor accepts `algo`.
    static bool canDigest(LvHashAlgo algo);

    void init();
    // Same algorithm and hash state and count; not finished, no digest. The
    // clone of a finished context goes on from the state before the finish.
    MessageDigestCtx* clone() const;
    // The label names the data for the reader of the caller; it has no effect.
    void step(const unsigned char* data, unsigned long length, const char* label);
    void step(const ASNobject* object, const char* label);
    void finish();
    // Stores a digest computed elsewhere; 0 for more than 64 octets.
    int setHash(unsigned char* value, unsigned int length);
    int getHash(std::string& out) const;

    LvHashAlgo getAlgorithm() const { return algorithm; }
    bool isFinished() const { return finished != 0; }
    std::uint64_t getByteCount() const { return byteCount; }

private:
    LvHashAlgo algorithm;
    LvHash* hash;
    int finished;
    unsigned char digest[64];
    // The hash state the finish started from.
    std::unique_ptr<LvHash> running;
    std::uint32_t digestLength;
    std::uint64_t byteCount;
};

class MessageDigestCtxList {
public:
    MessageDigestCtxList();
    virtual ~MessageDigestCtxList();

    void addIfNotPresent(LvHashAlgo algo);
    // As addIfNotPresent, but the new context goes first in the list.
    void addFirstIfNotPresent(LvHashAlgo algo);
    // Drops the context of `algo`, if any: its data is no longer digested.
    void remove(LvHashAlgo algo);
    // Appends a copy of every context of `other`: an open one in the same
    // state, a finished one with its digest.
    void appendCopies(const MessageDigestCtxList& other);
    void init();
    void step(const unsigned char* data, unsigned long length, const char* label);
    void step(const ASNobject* object);
    void finish();
    int setHash(LvHashAlgo algo, unsigned char* value, unsigned int length);
    MessageDigestCtx* getHashCtx(LvHashAlgo algo);
    const MessageDigestCtx* getHashCtx(LvHashAlgo algo) const;
    int getHash(LvHashAlgo algo, std::string& out) const;
    LvHashAlgo getHashAlgo(int index) const;
    std::size_t size() const { return m_ptrList.size(); }
    // True once a context of the list was finished: it takes no more input.
    bool anyFinished() const;
    void clear();

private:
    std::list<std::unique_ptr<MessageDigestCtx>> m_ptrList;
};

#endif
