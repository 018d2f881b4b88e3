// Owning array of 64-bit words (a number, word 0 least significant) that
// zeroes its storage before giving it back.
#ifndef LV_WORD_MEM_H
#define LV_WORD_MEM_H

#include "LvTypes.h"

// Stores a multi-word number whose size is a single count, with no spare capacity kept apart from
// it. The octet constructor and asOctetString convert to and from byte strings, operator+ gives
// checked access to a word, and getWords() gives the unchecked block, which reallocate or an
// assignment may replace.
class LvWordMem {
public:
    LvWordMem();
    explicit LvWordMem(unsigned int n);
    LvWordMem(const LvWord *src, unsigned int n, bool reverse);
    LvWordMem(const LvOctet *src, unsigned int n, bool bigEndian);
    LvWordMem(const LvWordMem &other);
    ~LvWordMem();
    LvWordMem &operator=(const LvWordMem &other);

    void reallocate(unsigned int n);

    LvWord *operator+(unsigned int offset);
    const LvWord *operator+(unsigned int offset) const;
    bool operator==(const LvWordMem &other) const;
    bool operator!=(const LvWordMem &other) const { return !(*this == other); }

    unsigned int asOctetString(LvOctet *dst, unsigned int dstLen, bool bigEndian) const;

    unsigned int count() const { return nWords; }
    LvWord *getWords() { return words; }
    const LvWord *getWords() const { return words; }

private:
    LvWord *words;
    uint32_t nWords;
};

// Throws if src has fewer than n words. A dst longer than n keeps its count and its words from n
// on.
void copy(LvWordMem &dst, const LvWordMem &src, unsigned int n);

#endif
