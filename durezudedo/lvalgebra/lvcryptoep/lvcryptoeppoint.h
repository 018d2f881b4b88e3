// LvCryptoEpPoint: a point of an LvCryptoEp as one word array of seven slots
// (X, Y, Z and the scratch slots T3 to T6), optionally with the multiples 2^i·P.
#ifndef LVALGEBRA_LVCRYPTOEPPOINT_H
#define LVALGEBRA_LVCRYPTOEPPOINT_H

#include <atomic>

#include "lvcryptoep/lvcryptoep.h"

class LvCryptoEpPoint : public LvGroupElem {
public:
    LvCryptoEpPoint();
    explicit LvCryptoEpPoint(const LvCryptoEp* curve);
    LvCryptoEpPoint(const LvCryptoEpPoint& other);
    LvCryptoEpPoint(const LvN& x, const LvN& y, const LvCryptoEp* curve);
    LvCryptoEpPoint& operator=(const LvCryptoEpPoint& other);
    ~LvCryptoEpPoint() override;

    // Asks for the multiples 2^i·P used by the multiples of this point; they
    // are built at the first multiple taken (so the standard curves, made at
    // start-up, cost nothing until used). The standard generator of a curve
    // with a precomputed comb only marks itself, as the comb serves its
    // multiples.
    void asGenerator() override;
    void deleteMultiples();
    // Builds the multiples asked for, once, whichever thread comes first.
    void ensureMultiples() const;

    bool isCorrectPoint() const;
    void printTxt() const;
    bool isInfinity() const;

    const LvCryptoEp* getCurve() const { return curve; }
    unsigned long* coordinates() { return reinterpret_cast<unsigned long*>(coords.getWords()); }
    const unsigned long* coordinates() const { return reinterpret_cast<const unsigned long*>(coords.getWords()); }
    unsigned int getMultipleCount() const
    {
        ensureMultiples();
        return multipleCount;
    }
    // The affine coordinates; the point must be finite.
    void getAffine(LvN& x, LvN& y) const;

private:
    const LvCryptoEp* curve;  // not owned
    LvWordMem coords;
    LvCryptoEpPoint** multiples;
    uint32_t multipleCount;
    // Set by asGenerator for the standard generator of a curve with a comb.
    bool combBase = false;
    // Set by asGenerator for a point without a comb: its multiples are
    // built by ensureMultiples.
    bool multiplesWanted = false;
    mutable std::atomic<bool> multiplesBuilt{false};
    void buildMultiples();
    // Set by the multiples with public scalars: getAffine may then use the
    // variable-time inversion.
    bool publicValue = false;

    friend class LvCryptoEp;
};

#endif
