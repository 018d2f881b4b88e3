// LvAbelianGroup: the base of every concrete group of the library; the sum of
// two multiples uses one joint table for both scalars.
#ifndef LVALGEBRA_LVABELIANGROUP_H
#define LVALGEBRA_LVABELIANGROUP_H

#include "lvgroup.h"

class LvAbelianGroup : public LvGroup {
public:
    ~LvAbelianGroup() override;
    void assignScalarProduct(LvGroupElem* r, const LvN& k1, const LvGroupElem* g1, const LvN& k2,
                             const LvGroupElem* g2) const override;
};

#endif
