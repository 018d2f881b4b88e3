// LvEp: the group primitives, the two doublings and point creation.
#include <memory>

#include "LvException.h"
#include "lvep/lveppoint.h"

void LvEp::assign(LvGroupElem* g, const LvGroupElem* h) const {
    LvEpPoint* p = static_cast<LvEpPoint*>(g);
    if (h)
        *p = *static_cast<const LvEpPoint*>(h);
    else
        p->set(this);
}

void LvEp::assign(LvGroupElem* g, const unsigned char* oct, unsigned int len) const {
    std::unique_ptr<LvGroupElem> t(createNew(oct, len));
    assign(g, t.get());
}

LvGroupElem* LvEp::createNew(const LvGroupElem* h) const {
    if (h) return new LvEpPoint(*static_cast<const LvEpPoint*>(h));
    return new LvEpPoint(this);
}

void LvEp::add(LvGroupElem* g) const {
    LvEpPoint* p = static_cast<LvEpPoint*>(g);
    if (p->Z == 0) return;
    if (aIsMinus3)
        pointDoublingType1(g);
    else
        pointDoublingType0(g);
}

void LvEp::add(LvGroupElem* g, const LvGroupElem* h) const {
    if (g == h) {
        add(g);
        return;
    }
    static_cast<LvEpPoint*>(g)->addPoint(*static_cast<const LvEpPoint*>(h), false);
}

void LvEp::sub(LvGroupElem* g, const LvGroupElem* h) const {
    LvEpPoint* p = static_cast<LvEpPoint*>(g);
    if (g == h) {
        p->setInfinity();
        return;
    }
    p->addPoint(*static_cast<const LvEpPoint*>(h), true);
}

void LvEp::rev(LvGroupElem* g) const {
    LvEpPoint* p = static_cast<LvEpPoint*>(g);
    p->T0 = p->Y;
    p->T0 -= p->Y;
    p->T0 -= p->Y;
    p->Y = p->T0;
}

bool LvEp::eq(const LvGroupElem* g, const LvGroupElem* h) const {
    if (g == h) return true;
    return *static_cast<const LvEpPoint*>(g) == *static_cast<const LvEpPoint*>(h);
}

bool LvEp::isMember(const LvGroupElem* g) const {
    const LvEpPoint* p = static_cast<const LvEpPoint*>(g);
    return p->curve == this && p->isCorrectPoint();
}

namespace {

// The common tail of both doublings (IEEE 1363 A.10.4), with M in T4.
void doublingTail(LvZn& T0, LvZn& T1, LvZn& T2, LvZn& T3, LvZn& T4, LvZn& T5) {
    T3 *= T2;  // Z3 = 2·Y·Z
    T3 += T3;
    T2 *= T2;  // Y^2
    T5 = T1;
    T5 *= T2;  // S = 4·X·Y^2
    T5 += T5;
    T5 += T5;
    T1 = T4;  // X3 = M^2 - 2S
    T1 *= T4;
    T1 -= T5;
    T1 -= T5;
    T2 *= T2;  // 8·Y^4
    T2 += T2;
    T2 += T2;
    T2 += T2;
    T5 -= T1;  // Y3 = M·(S - X3) - 8·Y^4
    T5 *= T4;
    T0 = T5;
    T0 -= T2;
    T2 = T0;
}

}  // namespace

void LvEp::pointDoublingType0(LvGroupElem* g) const {
    LvEpPoint* P = static_cast<LvEpPoint*>(g);
    P->T1 = P->X;
    P->T2 = P->Y;
    P->T3 = P->Z;
    if (P->T2 == 0 || P->T3 == 0) {
        P->setInfinity();
        return;
    }
    // M = 3·X^2 + a·Z^4
    P->T4 = a;
    P->T5 = P->T3;
    P->T5 *= P->T3;
    P->T5 *= P->T5;
    P->T5 *= P->T4;
    P->T4 = P->T1;
    P->T4 *= P->T1;
    P->T0 = P->T4;
    P->T4 += P->T0;
    P->T4 += P->T0;
    P->T4 += P->T5;
    doublingTail(P->T0, P->T1, P->T2, P->T3, P->T4, P->T5);
    P->X = P->T1;
    P->Y = P->T2;
    P->Z = P->T3;
}

void LvEp::pointDoublingType1(LvGroupElem* g) const {
    LvEpPoint* P = static_cast<LvEpPoint*>(g);
    P->T1 = P->X;
    P->T2 = P->Y;
    P->T3 = P->Z;
    if (P->T2 == 0 || P->T3 == 0) {
        P->setInfinity();
        return;
    }
    // M = 3·(X - Z^2)·(X + Z^2)
    P->T4 = P->T3;
    P->T4 *= P->T3;
    P->T5 = P->T1;
    P->T5 -= P->T4;
    P->T4 += P->T1;
    P->T5 *= P->T4;
    P->T4 = P->T5;
    P->T4 += P->T5;
    P->T4 += P->T5;
    doublingTail(P->T0, P->T1, P->T2, P->T3, P->T4, P->T5);
    P->X = P->T1;
    P->Y = P->T2;
    P->Z = P->T3;
}
