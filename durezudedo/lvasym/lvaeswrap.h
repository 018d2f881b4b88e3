// LvAesWrap: the AES key wrap of RFC 3394 under a key-encryption key that the
// caller keeps alive. Results are return codes: 0 success, 15 integrity check
// failed, 16 bad length.
#ifndef LVASYM_LVAESWRAP_H
#define LVASYM_LVAESWRAP_H

#include "LvOctMem.h"

enum {
    LV_AES_WRAP_OK = 0,
    LV_AES_WRAP_INTEGRITY_FAILED = 15,
    LV_AES_WRAP_BAD_LENGTH = 16
};

class LvAesWrap {
public:
    LvAesWrap(const unsigned char* kek, unsigned long kekLen);

    // out receives plainLen + 8 octets; plain may lie at out + 8.
    unsigned wrap(unsigned char* plain, unsigned long plainLen, unsigned char* out, unsigned long outLen);
    // plain receives wrappedLen - 8 octets, also when the check fails (15); it is
    // cleared in that case.
    unsigned unwrap(unsigned char* plain, unsigned long plainLen, const unsigned char* wrapped,
                    unsigned long wrappedLen);
    // Unwrapping without the check: the final integrity register goes to a[0..7].
    unsigned unwrapRaw(LvOctMem* a, const unsigned char* wrapped, unsigned long wrappedLen, unsigned char* plain,
                       unsigned long plainLen);

    static const char* const defaultIV;

private:
    LvOctMem iv;
    const unsigned char* kek;  // not owned
    unsigned long kekLen;
};

#endif
