// An OPTIONAL element carried under a context tag, read with one element of
// look-ahead: an element that belongs to a later optional field waits in
// `pending` for that field instead of being read twice or lost.
#ifndef LIBASN_ASNOPT_H
#define LIBASN_ASNOPT_H

#if defined(SUITE_MODULE_BUILD)

#include <memory>

#include "asnany.h"

template <class T, unsigned char tagNumber, unsigned char tagBits>
class ASNopt {
public:
    static constexpr unsigned char kTag = static_cast<unsigned char>(tagBits | tagNumber);

    ASNopt() = default;
    ASNopt(const ASNopt&) = delete;
    ASNopt& operator=(const ASNopt&) = delete;

    // > 0: the element was there and decoded (its encoded length); 0: absent
    // (an element of another tag stays in or goes to `pending`); -1: a read or
    // decoding failure. A pending element of this tag that does not decode
    // stays pending.
    long readOptional(GenericFile* file, long remaining, std::unique_ptr<ASNany>& pending, unsigned char flags)
    {
        if (pending) {
            if (pending->tag != kTag)
                return 0;
            std::unique_ptr<T> v(new T(kTag));
            if (v->readAny(pending.get()) != 1)
                return -1;
            v->tag = pending->tag;
            long n = pending->getLength();
            value = std::move(v);
            pending.reset();
            return n;
        }
        if (remaining <= 0)
            return 0;
        std::unique_ptr<ASNany> any(new ASNany(TAG_ANY));
        long n = any->read(file, remaining, flags);
        if (n <= 0)
            return -1;
        if (any->tag != kTag) {
            pending = std::move(any);
            return 0;
        }
        std::unique_ptr<T> v(new T(kTag));
        if (v->readAny(any.get()) != 1)
            return -1;
        v->tag = any->tag;
        value = std::move(v);
        return n;
    }

    bool present() const { return value != nullptr; }
    T* get() const { return value.get(); }
    void reset() { value.reset(); }

    std::unique_ptr<T> value;
};

#endif
#endif
