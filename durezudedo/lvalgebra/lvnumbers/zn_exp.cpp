// LvZn: exponentiation by square-and-multiply and variable windows for public
// exponents, fixed windows with masked table reads and the CRT for secret ones.
#include <vector>

#include "lvctcheck.h"
#include "lvmontexp.h"
#include "lvwordops.h"
#include "lvzn.h"

LvZn& LvZn::operator^=(unsigned int e) {
    if (representation == 1 && e != 0) {
        // Left to right on the words (the public exponents of RSA): one squaring
        // per bit below the top one and one product per further set bit, in the
        // object's own scratch, with no conversion of 1 into Montgomery form.
        const unsigned int c = wordCount;
        scratch.reallocate(3 * c);
        LvWord* s = scratch.getWords();
        LvWord* b = s + 2 * c;
        longAssign(b, vw(), c);
        int bit = 31;
        while (!((e >> bit) & 1u)) --bit;
        while (bit-- > 0) {
            n->montSqr(s, vw(), mw(), n->montFactor, c);
            longAssign(vw(), s, c);
            if ((e >> bit) & 1u) {
                n->montMul(s, vw(), b, mw(), n->montFactor, c);
                longAssign(vw(), s, c);
            }
        }
        return *this;
    }
    LvZn b(*this);
    *this = LvZn(1, n);
    while (e) {
        if (e & 1) *this *= b;
        e >>= 1;
        if (e) b *= b;
    }
    return *this;
}

LvZn& LvZn::windowExp(const LvN& e) {
    // Sliding windows over the odd powers: for public exponents only; the time
    // follows e. A window starts and ends on a set bit, so a b-bit exponent
    // costs about b squarings, b/(w + 1) products and 2^(w−1) products for the table.
    const unsigned int b = e.bits();
    const unsigned int w = b > 671 ? 6 : b > 239 ? 5 : b > 79 ? 4 : b > 23 ? 3 : 1;
    std::vector<LvZn> table(1u << (w - 1));
    table[0] = *this;
    if (w > 1) {
        LvZn sq(*this);
        sq *= sq;
        for (size_t j = 1; j < table.size(); ++j) {
            table[j] = table[j - 1];
            table[j] *= sq;
        }
    }
    // The power starts at the first window's entry; an exponent of 0 has none and
    // gives 1.
    bool started = false;
    for (int i = (int)b - 1; i >= 0;) {
        if (!e((unsigned int)i)) {
            if (started) *this *= *this;
            --i;
            continue;
        }
        // The window e[i..j] with e(j) set, at most w bits.
        int j = i + 1 >= (int)w ? i + 1 - (int)w : 0;
        while (!e((unsigned int)j)) ++j;
        unsigned int d = 0;
        for (int k = i; k >= j; --k) d = (d << 1) | (e((unsigned int)k) ? 1u : 0u);
        if (started) {
            for (int k = i; k >= j; --k) *this *= *this;
            *this *= table[d >> 1];
        } else {
            *this = table[d >> 1];
            started = true;
        }
        i = j - 1;
    }
    if (!started) *this = LvZn(1, n);
    return *this;
}

LvZn& LvZn::secretExp(const LvWord* e, unsigned int eWords, unsigned int bits) {
    // An exponent beyond the bound (a private key above the group order, where
    // the caller allows one) is read at its whole word length instead: only that
    // fact shows, never the exponent's own length.
    if (64ull * eWords > bits) {
        const unsigned int from = bits / 64;
        LvWord over = e[from] >> (bits % 64);
        for (unsigned int i = from + 1; i < eWords; ++i) over |= e[i];
        LvWord above = (over | (0 - over)) >> 63;
        LV_CT_PUBLIC(&above, sizeof above);
        if (above) bits = 64 * eWords;
    }
    const unsigned int c = n->digits();
    LvWordMem out(c);
    switch (representation) {
        case 1:
            // The Montgomery form is the base as it is (rr = one); the plain power
            // goes back into that form by one product with R^2.
            longMontExpFixed(out.getWords(), vw(), e, eWords, bits, mw(), n->montFactor,
                             n->montR.getWords(), n->montR.getWords(), c);
            longMontMulCt(vw(), out.getWords(), n->montR2.getWords(), mw(), n->montFactor, c);
            return *this;
        case 2: {
            // The RSA kind serves the CRT halves: its values (below 2n in c + 1
            // words) are converted through the general path; their bases are the
            // masked input of the private operation.
            const LvN x = asLvN();
            LvWordMem xw(c);
            longvAssign(xw.getWords(), c, x.words(), x.digits());
            longMontExpFixed(out.getWords(), xw.getWords(), e, eWords, bits, n->words(),
                             n->montFactor, n->montR.getWords(), n->montR2.getWords(), c);
            setValue(LvN(out.getWords(), c));
            return *this;
        }
        default:
            break;
    }
    if (n->isEven()) {
        // No Montgomery form exists (no key of the library has an even modulus):
        // the variable windows.
        return windowExp(LvN(e, eWords));
    }
    // Plain residues of an odd modulus: the same windows over the Montgomery data
    // of a copy of the modulus.
    const LvModulus m(*n, LV_MODULUS_MONTGOMERY);
    longMontExpFixed(out.getWords(), vw(), e, eWords, bits, m.words(), m.montFactor,
                     m.montR.getWords(), m.montR2.getWords(), c);
    longAssign(vw(), out.getWords(), c);
    return *this;
}

bool LvZn::crtPairServes(const LvModulus& m) {
    if (!m.hasRsaData()) return false;
    const LvModulus& p = *m.rsaP;
    const LvModulus& q = *m.rsaQ;
    const unsigned int c = p.digits();
    const auto montgomery = [c](const LvModulus& f) {
        return (f.reductionKind == 1 || f.reductionKind == 2) && f.montR.count() == c &&
               f.montR2.count() == c;
    };
    return q.digits() == c && montgomery(p) && montgomery(q) &&
           longMontExpPairServes(p.words(), q.words(), c);
}

LvZn& LvZn::secretExp(const LvN& e, unsigned int bits) {
    if (n->hasRsaData()) {
        // The CRT: each half over the bit length of its prime.
        const LvModulus& p = *n->rsaP;
        const LvModulus& q = *n->rsaQ;
        const LvN X = asLvN();
        const LvN eq = e % (LvN(q) - 1u), ep = e % (LvN(p) - 1u);
        LvN mq, mp;
        // Both halves in one pass where a kernel serves the pair.
        const auto pair = [&]() {
            if (!crtPairServes(*n)) return false;
            const unsigned int c = p.digits();
            const LvN xp = X % p, xq = X % q;
            LvWordMem mem(4 * c);
            LvWord* xpw = mem.getWords();
            LvWord* xqw = xpw + c;
            LvWord* rp = xqw + c;
            LvWord* rq = rp + c;
            longvAssign(xpw, c, xp.words(), xp.digits());
            longvAssign(xqw, c, xq.words(), xq.digits());
            if (!longMontExpFixedPair(rp, rq, xpw, xqw, ep.words(), ep.digits(), p.bits(),
                                      eq.words(), eq.digits(), q.bits(), p.words(), p.montFactor,
                                      p.montR.getWords(), p.montR2.getWords(), q.words(),
                                      q.montFactor, q.montR.getWords(), q.montR2.getWords(), c))
                return false;
            mp = LvN(rp, c);
            mq = LvN(rq, c);
            return true;
        };
        if (!pair()) {
            LvZn yq(X % q, &q);
            yq.secretExp(eq, q.bits());
            mq = yq.asLvN();
            LvZn yp(X % p, &p);
            yp.secretExp(ep, p.bits());
            mp = yp.asLvN();
        }
        if (mp < mq) mp += LvN(p) + (mq / p) * p;
        LvN h = ((mp - mq) * n->rsaCoefficient) % p;
        h *= q;
        *this = LvZn(mq + h, n);
        return *this;
    }
    if ((n->factorState & 0x6) == 0x6 && n->factorCount > 0) {
        const LvN X = asLvN();
        std::vector<LvModulus> mods;
        mods.reserve(n->factorCount);
        std::vector<LvZn> ys;
        ys.reserve(n->factorCount);
        for (unsigned int i = 0; i < n->factorCount; ++i) {
            const unsigned int k = (unsigned int)n->factorExponents[i];
            mods.emplace_back(n->factors[i] ^ k, LV_MODULUS_MONTGOMERY);
        }
        for (unsigned int i = 0; i < n->factorCount; ++i) {
            const LvN& f = n->factors[i];
            const unsigned int k = (unsigned int)n->factorExponents[i];
            // A multiple of the group order of the factor's power.
            const LvN fk = f ^ k;
            const LvN M = (k == 1) ? f - 1u : (fk - 1u) * (fk ^ (k - 1));
            ys.emplace_back(X % mods[i], &mods[i]);
            ys.back().secretExp(e % M, M.bits());
        }
        *this = LvZn(crt(ys.data(), (unsigned int)ys.size()), n);
        return *this;
    }
    return secretExp(e.words(), e.digits(), bits);
}

LvZn& LvZn::operator^=(const LvN& e) {
    if (e.bits() < 33) return *this ^= (unsigned int)e.asUI();
    // A modulus that knows its factorisation belongs to a private key: the power
    // runs by the CRT as a secret one.
    if (n->hasRsaData() || ((n->factorState & 0x6) == 0x6 && n->factorCount > 0))
        return secretExp(e, n->bits());
    return windowExp(e);
}
