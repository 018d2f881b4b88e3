// [n] EXPLICIT T as a value of its own (ASNexpl<T>), and the pair of a field
// and its DEFAULT (ASNdefaultBase<T, D, n>). The wrapper's contents are the
// complete encoding of one embedded T; presence of an optional wrapper is
// recorded by its holder.
#ifndef LIBASN_ASNEXPL_H
#define LIBASN_ASNEXPL_H

#include "MemFile.h"
#include "asnany.h"
#include "asnbase.h"

// Raises the assertion exception of the wrapper unit for `expr` at `line`.
[[noreturn]] void asnExplAssertFailed(const char* expr, int line);
#define ASNEXPL_ASSERT(cond, text)               \
    do {                                         \
        if (!(cond))                             \
            asnExplAssertFailed(text, __LINE__); \
    } while (0)

// The embedded value of a wrapper, made with T's default value; a raw value
// accepts any identifier.
template <class T>
struct ASNexplInner {
    ASNexplInner() : inner() {}
    T inner;
};
template <>
struct ASNexplInner<ASNany> {
    ASNexplInner() : inner(TAG_ANY) {}
    ASNany inner;
};

template <class T>
class ASNexpl : public ASNobject, public ASNexplInner<T> {
public:
    using ASNexplInner<T>::inner;

    explicit ASNexpl(unsigned char tag) : ASNobject(tag)
    {
        flags |= ASN_FLAG_CONSTRUCTED | ASN_FLAG_TAGGED;
    }
    ~ASNexpl() override {}

    unsigned char getDefaultTag() const override { return TAG_ANY; }

    long lenOfBody() const override { return inner.getLength(); }

    long write_contents(GenericFile* file) const override
    {
        long r = inner.write(file);
        return r > 0 ? 1 : r;
    }

    void digestOfBody(LvHash* hash) const override { inner.computeDigest(hash); }

    long read_contents(GenericFile* file, long len) override
    {
        long r = inner.read(file, len, static_cast<unsigned char>(flags & ASN_FLAG_CONST));
        if (r <= 0)
            return r;
        return r == len ? 1 : EASN_NOMATCH;
    }

    long read_ndfl_contents(GenericFile* file, long limit) override
    {
        long r = inner.read(file, limit, 0);
        if (r <= 0)
            return r;
        if (limit > 0 && r + 1 >= limit)
            return EASN_NOMATCH;
        if (isNdefEnd(file) != 1)
            return EASN_NOMATCH;
        file->set_pos(file->get_pos() + 2);
        return 1;
    }

    // Decodes `inner` from the contents of a raw value, in place; the wrapper
    // keeps its own identifier.
    int readAny(const ASNany* any) override
    {
        ASNEXPL_ASSERT(!(flags & ASN_FLAG_CONST), "!( flags & ASN_FLAG_CONST )");
        long n = any->lenOfBody();
        MemFile view(const_cast<char*>(any->getMemory()), n, 0, 0);
        long r = inner.read(&view, n, 0);
        return r <= 0 ? static_cast<int>(r) : 1;
    }

    long doWriteContents(GenericFile* in, bool isLast, GenericFile* out) override
    {
        ASNEXPL_ASSERT(streamCtx != nullptr, "streamCtx != NULL");
        long r = inner.doWriteData(*in, isLast, out);
        if (r <= 0)
            return r;
        streamCtx->partsWritten = 1;
        streamCtx->bytesWritten += r;
        return 1;
    }

    long doReadContents(GenericFile* in, long len, GenericFile* out) override
    {
        ASNEXPL_ASSERT(streamCtx != nullptr, "streamCtx != NULL");
        if (streamCtx->stage != 0)
            return EASN_NOMATCH;
        long r = inner.doReadData(*in, false, *out);
        // 64-bit: an inner value above 2 GiB keeps its size.
        if (r <= 0)
            return r;
        streamCtx->consumed = r;
        streamCtx->stage = 1;
        return (len == -1 || len == r) ? 1 : EASN_NOMATCH;
    }
};

// A SEQUENCE field with its DEFAULT: the holder writes `value` only while it
// differs from `defaultValue`.
template <class T, class D, int n>
class ASNdefaultBase {
public:
    explicit ASNdefaultBase(const D& def) : value(static_cast<unsigned char>(n)), defaultValue()
    {
        value = def;
        defaultValue = def;
    }
    virtual ~ASNdefaultBase() {}

    bool isDefault() const { return value == defaultValue; }

    T value;
    D defaultValue;
};

#endif
