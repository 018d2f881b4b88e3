// Owning octet buffer that zeroes its storage before giving it back.
#ifndef LV_OCT_MEM_H
#define LV_OCT_MEM_H

#include "LvTypes.h"

// Manages a heap block of octets that may be larger than its content: nUsed says how many octets
// count, nAlloc how many the block holds. The indexing and offset operators give access to one
// position, while the pointer conversions hand out the block itself, so the object stays the owner
// and a caller must not free it or use it after the object is gone.
class LvOctMem {
public:
    LvOctMem();
    explicit LvOctMem(unsigned int n);
    explicit LvOctMem(const char *hex);
    LvOctMem(const LvOctet *src, unsigned int n, bool sameOrder);
    LvOctMem(const LvOctMem &other);
    ~LvOctMem();
    LvOctMem &operator=(const LvOctMem &other);

    void reallocate(unsigned int n);
    void clear();

    unsigned int count() const { return nUsed; }
    unsigned int length() const { return nUsed; }
    unsigned int getOctets() const { return nUsed; }
    unsigned int capacity() const { return nAlloc; }

    bool operator==(const LvOctMem &other) const;
    bool operator!=(const LvOctMem &other) const { return !(*this == other); }

    LvOctet &operator[](int i);
    LvOctet &operator[](unsigned int i);
    const LvOctet &operator[](int i) const;
    const LvOctet &operator[](unsigned int i) const;
    LvOctet *operator+(unsigned int offset);
    LvOctet *operator+(int offset);

    operator void *() { return octets; }
    operator char *() { return reinterpret_cast<char *>(octets); }
    operator unsigned char *() { return octets; }
    operator const void *() const { return octets; }
    operator const char *() const { return reinterpret_cast<const char *>(octets); }
    operator const unsigned char *() const { return octets; }

    // Writes nothing but a 0 return when dstLen is too small, such as 3 for four octets; with -1
    // the four are copied, so dst must have room for count() octets.
    unsigned int asOctetString(LvOctet *dst, int dstLen, bool sameOrder) const;

private:
    LvOctet *octets;
    uint32_t nAlloc;  // capacity
    uint32_t nUsed;   // count
};

#endif
