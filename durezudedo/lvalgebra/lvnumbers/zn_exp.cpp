// LvZn: exponentiation by square-and-multiply and variable windows for public
// exponents, fixed windows with masked table reads and the CRT for secret ones.
#include <mutex>
#include <vector>

#include "LvException.h"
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

namespace {

// r = t mod m (c words, below m) for the tn words of t, any tn: from the top,
// one wide reduction (longModWideCt) of the remainder so far shifted up by the
// next block of at most c words, with the block below it. m is odd of c words
// (top word non-zero), rr = W^(2c) mod m. No branch and no memory index on t or
// m; the steps follow the lengths only.
void modWideCt(LvWord* r, const LvWord* t, LvWordLen tn, const LvWord* m, LvWord mp,
               const LvWord* rr, LvWordLen c) {
    LvWordMem mem(2 * c);
    LvWord* buf = mem.getWords();
    LvWordLen pos = tn > 2 * c ? tn - 2 * c : 0;
    longClear(buf, 2 * c);
    for (LvWordLen i = pos; i < tn; ++i) buf[i - pos] = t[i];
    longModWideCt(r, buf, m, mp, rr, c);
    while (pos > 0) {
        const LvWordLen take = pos < c ? pos : c;
        pos -= take;
        // buf = r·W^take + t[pos..pos + take), below W^(2c).
        longClear(buf, 2 * c);
        for (LvWordLen i = 0; i < take; ++i) buf[i] = t[pos + i];
        for (LvWordLen i = 0; i < c; ++i) buf[take + i] = r[i];
        longModWideCt(r, buf, m, mp, rr, c);
    }
}

// r = t mod m (c words) for the tn words of t and any m of c words (top word
// non-zero, even allowed), bit by bit from the top: double, add the bit, take m
// off under a mask when the value reached m. For the reduction of a secret
// exponent by p − 1; the steps follow the lengths only.
void modBitsCt(LvWord* r, const LvWord* t, LvWordLen tn, const LvWord* m, LvWordLen c) {
    LvWordMem mem(c);
    LvWord* d = mem.getWords();
    longClear(r, c);
    for (LvWordLen k = 64 * tn; k-- > 0;)
        lvw::shiftInMod(r, (t[k / 64] >> (k % 64)) & 1, d, m, c);
}

// r = t mod m (c words) for the tn words of t, with mu = floor(W^(2c)/m): from
// the top, one Barrett reduction of the remainder so far shifted up by the next
// block of at most c words, with the block below it (as modWideCt). The steps
// follow the lengths only.
void modBarrettCt(LvWord* r, const LvWord* t, LvWordLen tn, const LvWord* m, const LvWord* mu,
                  LvWordLen c) {
    LvWordMem mem(2 * c);
    LvWord* buf = mem.getWords();
    LvWordLen pos = tn > 2 * c ? tn - 2 * c : 0;
    longClear(buf, 2 * c);
    for (LvWordLen i = pos; i < tn; ++i) buf[i - pos] = t[i];
    longBarrettCt(r, buf, m, mu, c);
    while (pos > 0) {
        const LvWordLen take = pos < c ? pos : c;
        pos -= take;
        longClear(buf, 2 * c);
        for (LvWordLen i = 0; i < take; ++i) buf[i] = t[pos + i];
        for (LvWordLen i = 0; i < c; ++i) buf[take + i] = r[i];
        longBarrettCt(r, buf, m, mu, c);
    }
    lvw::wipe(buf, 2 * c);
}

// r = f − 1 in the c words of the odd prime f: its lowest bit cleared (no
// borrow to follow).
void minusOne(LvWord* r, const LvModulus& f) {
    longAssign(r, f.words(), f.digits());
    r[0] &= ~(LvWord)1;
}

// r = t mod (f − 1) (c words) for the tn words of t and the odd prime f of c
// words, in constant time: by Barrett's reduction where f has the reciprocal of
// f − 1 (taken here the first time), else bit by bit.
void modOrderCt(LvWord* r, const LvWord* t, LvWordLen tn, const LvModulus& f,
                LvOrderRecip* recip) {
    const LvWordLen c = f.digits();
    LvWordMem mem(c);
    LvWord* m = mem.getWords();
    minusOne(m, f);
    if (recip) {
        std::call_once(recip->once, [&] {
            // f − 1 = W^(c − 1) (f = 2 only, for a prime) has a reciprocal of
            // c + 2 words: its exponents keep the reduction bit by bit.
            LvWordMem mu(c + 1);
            bool fits = longReciprocalCt(mu.getWords(), m, c);
            LV_CT_PUBLIC(&fits, sizeof fits);
            if (fits) recip->words = mu;
        });
    }
    if (recip && recip->words.count() == c + 1)
        modBarrettCt(r, t, tn, m, recip->words.getWords(), c);
    else
        modBitsCt(r, t, tn, m, c);
    lvw::wipe(m, c);
}

// The c words of e as an exponent modulo the odd prime f: as they are (zero
// extended) when e has at most c words, else reduced by f − 1 in constant time.
void exponentWords(LvWord* r, const LvN& e, const LvModulus& f, LvOrderRecip* recip) {
    const LvWordLen c = f.digits();
    if (e.digits() <= c) {
        longvAssign(r, c, e.words(), e.digits());
        return;
    }
    modOrderCt(r, e.words(), e.digits(), f, recip);
}

}  // namespace

bool longReciprocalCt(LvWord* mu, const LvWord* m, LvWordLen c) {
    // The bits of W^(2c) above the c + 1 words of the quotient leave W^(c−1) as
    // the remainder, m itself taken off once when m = W^(c−1); the quotient's
    // bits follow one by one, each a doubling of the remainder and a masked
    // subtraction of m (a remainder below m doubles to below 2m).
    LvWordMem mem(2 * c);
    LvWord* rem = mem.getWords();
    LvWord* d = rem + c;
    longClear(rem, c);
    rem[c - 1] = 1;
    LvWord br = 0;
    for (LvWordLen i = 0; i < c; ++i) d[i] = lvw::subb(rem[i], m[i], br);
    const LvWord over = br ^ 1;  // 1: m = W^(c−1)
    for (LvWordLen i = 0; i < c; ++i) rem[i] ^= (rem[i] ^ d[i]) & (0 - over);
    longClear(mu, c + 1);
    for (unsigned int k = 64 * (c + 1); k-- > 0;) {
        LvWord out = 0;
        for (LvWordLen i = 0; i < c; ++i) {
            const LvWord v = rem[i];
            rem[i] = v << 1;
            rem[i] |= out;
            out = v >> 63;
        }
        br = 0;
        for (LvWordLen i = 0; i < c; ++i) d[i] = lvw::subb(rem[i], m[i], br);
        const LvWord bit = out | (br ^ 1);
        const LvWord keep = 0 - bit;
        for (LvWordLen i = 0; i < c; ++i) rem[i] ^= (rem[i] ^ d[i]) & keep;
        mu[k / 64] |= bit << (k % 64);
    }
    lvw::wipe(rem, 2 * c);
    return over == 0;
}

void longBarrettCt(LvWord* r, const LvWord* x, const LvWord* m, const LvWord* mu, LvWordLen c) {
    const LvWordLen c1 = c + 1;
    LvWordMem mem(2 * c1 + 2 * c1);
    LvWord* q2 = mem.getWords();  // 2(c + 1) words
    LvWord* v = q2 + 2 * c1;      // c + 1 words
    LvWord* d = v + c1;           // c + 1 words
    longClear(q2, 3 * c1);
    // q2 = floor(x / W^(c−1)) · mu; its words from c + 1 on are the estimate q3
    // of the quotient, at most 2 below it.
    for (LvWordLen i = 0; i < c1; ++i) {
        LvWord cy = 0;
        for (LvWordLen j = 0; j < c1; ++j)
            q2[i + j] = lvw::mac(x[c - 1 + i], mu[j], q2[i + j], cy, cy);
        q2[i + c1] = cy;
    }
    const LvWord* q3 = q2 + c1;
    // v = q3·m mod W^(c+1), then v = x − v mod W^(c+1): below 3m, which fits.
    for (LvWordLen i = 0; i < c1; ++i) {
        LvWord cy = 0;
        for (LvWordLen j = 0; j < c && i + j < c1; ++j)
            v[i + j] = lvw::mac(q3[i], m[j], v[i + j], cy, cy);
        if (i == 0) v[c] = cy;
    }
    LvWord br = 0;
    for (LvWordLen i = 0; i < c1; ++i) v[i] = lvw::subb(x[i], v[i], br);
    // Two masked subtractions of m bring it below m.
    for (int round = 0; round < 2; ++round) {
        br = 0;
        for (LvWordLen i = 0; i < c; ++i) d[i] = lvw::subb(v[i], m[i], br);
        d[c] = lvw::subb(v[c], 0, br);
        const LvWord keep = 0 - (br ^ 1);
        for (LvWordLen i = 0; i < c1; ++i) v[i] ^= (v[i] ^ d[i]) & keep;
    }
    longAssign(r, v, c);
    lvw::wipe(mem.getWords(), mem.count());
}

LvZn& LvZn::secretCrtExp(const LvN& dP, const LvN& dQ) {
    if (!n || !n->hasRsaData())
        LV_THROW(LvNotInitException, "The modulus has no CRT data.",
                 "LvZn& LvZn::secretCrtExp(const LvN&, const LvN&)");
    const LvModulus& p = *n->rsaP;
    const LvModulus& q = *n->rsaQ;
    LvWordMem ew(p.digits() + q.digits());
    LvWord* ep = ew.getWords();
    LvWord* eq = ep + p.digits();
    exponentWords(ep, dP, p, p.orderRecip.get());
    exponentWords(eq, dQ, q, q.orderRecip.get());
    crtPower(ep, eq);
    lvw::wipe(ew.getWords(), ew.count());
    return *this;
}

void LvZn::crtPower(const LvWord* ep, const LvWord* eq) {
    const LvModulus& p = *n->rsaP;
    const LvModulus& q = *n->rsaQ;
    const LvWordLen cn = n->digits();
    const LvWordLen cp = p.digits();
    const LvWordLen cq = q.digits();
    LvWordMem mem(cn + 5 * cp + 3 * cq + 1);
    LvWord* x = mem.getWords();
    LvWord* xp = x + cn;   // X mod p, then mp − mq mod p
    LvWord* xq = xp + cp;  // X mod q
    LvWord* rp = xq + cq;  // mp
    LvWord* rq = rp + cp;  // mq
    LvWord* t = rq + cq;   // qInv
    LvWord* h = t + cp;
    LvWord* out = h + cp;  // h·q + mq, cp + cq + 1 words
    {
        const LvN X = asLvN();
        longvAssign(x, cn, X.words(), X.digits());
    }
    // The bases, X below each prime: wide Montgomery reductions, not a division.
    modWideCt(xp, x, cn, p.words(), p.montFactor, p.montR2.getWords(), cp);
    modWideCt(xq, x, cn, q.words(), q.montFactor, q.montR2.getWords(), cq);
    // Each half over the bit length of its prime; both in one pass where a
    // kernel serves the pair.
    if (!(crtPairServes(*n) &&
          longMontExpFixedPair(rp, rq, xp, xq, ep, cp, p.bits(), eq, cq, q.bits(), p.words(),
                               p.montFactor, p.montR.getWords(), p.montR2.getWords(), q.words(),
                               q.montFactor, q.montR.getWords(), q.montR2.getWords(), cp))) {
        longMontExpFixed(rq, xq, eq, cq, q.bits(), q.words(), q.montFactor, q.montR.getWords(),
                         q.montR2.getWords(), cq);
        longMontExpFixed(rp, xp, ep, cp, p.bits(), p.words(), p.montFactor, p.montR.getWords(),
                         p.montR2.getWords(), cp);
    }
    // Garner: h = qInv·(mp − mq) mod p, with mq taken below p first and p added
    // back under the mask of the subtraction's borrow (no comparison).
    LvWord* diff = xp;
    modWideCt(diff, rq, cq, p.words(), p.montFactor, p.montR2.getWords(), cp);
    LvWord br = 0;
    for (LvWordLen i = 0; i < cp; ++i) diff[i] = lvw::subb(rp[i], diff[i], br);
    const LvWord back = 0 - br;
    LvWord cy = 0;
    for (LvWordLen i = 0; i < cp; ++i) diff[i] = lvw::addc(diff[i], p.words()[i] & back, cy);
    const LvN& coef = n->rsaCoefficient;
    modWideCt(t, coef.words(), coef.digits(), p.words(), p.montFactor, p.montR2.getWords(), cp);
    // diff·qInv·W^(−cp), then times W^(2cp): diff·qInv mod p.
    longMontMulCt(h, diff, t, p.words(), p.montFactor, cp);
    longMontMulCt(h, h, p.montR2.getWords(), p.words(), p.montFactor, cp);
    // m = mq + h·q, below (p − 1)·q + q = n: a product and a sum over the full
    // lengths, no division.
    longClear(out, cp + cq + 1);
    for (LvWordLen i = 0; i < cp; ++i) {
        LvWord c = 0;
        for (LvWordLen j = 0; j < cq; ++j) out[i + j] = lvw::mac(h[i], q.words()[j], out[i + j], c, c);
        out[i + cq] = c;
    }
    cy = 0;
    for (LvWordLen i = 0; i < cq; ++i) out[i] = lvw::addc(out[i], rq[i], cy);
    for (LvWordLen i = cq; i < cp + cq; ++i) out[i] = lvw::addc(out[i], 0, cy);
    // Into this residue's own form: the value is below n already.
    init(n);
    longvAssign(vw(), wordCount, out, cn);
    setReprezentation();
    lvw::wipe(mem.getWords(), mem.count());
}

LvZn& LvZn::secretExp(const LvN& e, unsigned int bits) {
    if (n->hasRsaData()) {
        // The CRT with e reduced by p − 1 and q − 1 in constant time (a private
        // key's operation passes its stored halves to secretCrtExp instead).
        const LvModulus& p = *n->rsaP;
        const LvModulus& q = *n->rsaQ;
        const LvWordLen cp = p.digits(), cq = q.digits();
        LvWordMem ew(cp + cq);
        LvWord* ep = ew.getWords();
        LvWord* eq = ep + cp;
        modOrderCt(ep, e.words(), e.digits(), p, p.orderRecip.get());
        modOrderCt(eq, e.words(), e.digits(), q, q.orderRecip.get());
        crtPower(ep, eq);
        lvw::wipe(ew.getWords(), ew.count());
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
