// LvGF2n: construction and binding to a field.
#include "lvgf2n/lvgf2n.h"

// Constructors that set a value bind the field first: initField sizes and zeroes the n words that
// setPoly then fills, and setPoly may need the field's degree for masking.
LvGF2n::LvGF2n() : field(nullptr), n(0) {}

LvGF2n::LvGF2n(const LvGF2nField* f) : LvGF2n() { initField(f); }

LvGF2n::LvGF2n(const char* text, const LvGF2nField* f) : LvGF2n() {
    initField(f);
    setPoly(text);
}

LvGF2n::LvGF2n(const LvOctet* oct, unsigned len, const LvGF2nField* f) : LvGF2n() {
    initField(f);
    setPoly(oct, len);
}

LvGF2n::LvGF2n(const LvWord* w, unsigned count, const LvGF2nField* f) : LvGF2n() {
    initField(f);
    setPoly(w, count);
}

LvGF2n::~LvGF2n() {}
