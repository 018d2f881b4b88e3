// LvEp's secret multiples for the word counts with fixed-size Montgomery
// routines (every brainpool field among them): the point kernel of
// ep_secret_impl.h with direct calls into mont_fixed.cpp, chosen by a switch
// on the public routine number (not through a function pointer), so that the
// binary constant-time check can follow every instruction the kernel runs.
#include "lvep/ep_secret_impl.h"

namespace lvepk {

void multipleFixed(LvWord* acc, const EpCurve* c, const LvWord* G, const LvWord* e, unsigned eWords,
                   unsigned bits, LvWord* scratch) {
    multiple<FixedMont>(acc, c, G, e, eWords, bits, scratch);
}

}  // namespace lvepk
