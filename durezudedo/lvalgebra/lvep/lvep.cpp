// LvEp: construction from the domain parameters, copying and access.
#include "lvep/lvep.h"

#include "LvException.h"

namespace {

const unsigned long kCurveModulusOptions = LV_MODULUS_PRIME | LV_MODULUS_MONTGOMERY | LV_MODULUS_SPECIAL;

}  // namespace

LvEp::LvEp() : points(0, 1), aIsMinus3(false) {}

LvEp::LvEp(const LvN& p_) : points(0, 1), aIsMinus3(false) {
    setPrime(p_);
    setCoefficients(LvN(0, 1), LvN(0, 1));
}

LvEp::LvEp(const LvN& b_, const LvN& p_) : points(0, 1), aIsMinus3(false) { set(b_, p_); }

LvEp::LvEp(const LvN& a_, const LvN& b_, const LvN& p_) : points(0, 1), aIsMinus3(false) { set(a_, b_, p_); }

LvEp::LvEp(const char* a_, const char* b_, const char* p_) : points(0, 1), aIsMinus3(false) {
    setPrime(LvN(p_));
    a = LvZn(a_, &p);
    b = LvZn(b_, &p);
    aIsMinus3 = a.asLvN() == LvN(p) - 3u;
}

LvEp::LvEp(const unsigned char* a_, unsigned int aLen, const unsigned char* b_, unsigned int bLen,
           const unsigned char* p_, unsigned int pLen)
    : points(0, 1), aIsMinus3(false) {
    setPrime(LvN(p_, pLen, 0));
    setCoefficients(LvN(a_, aLen, 0), LvN(b_, bLen, 0));
    aIsMinus3 = a.asLvN() == LvN(p) - 3u;
}

LvEp::LvEp(const LvN& x, const LvN& y, const LvN& a_, const LvN& p_) : points(0, 1), aIsMinus3(false) {
    setPrime(p_);
    a = LvZn(a_, &p);
    // b := y^2 - x·(x^2 + a)
    const LvZn X(x, &p), Y(y, &p);
    LvZn t = X * X;
    t += a;
    t *= X;
    b = Y * Y;
    b -= t;
    aIsMinus3 = a_ == LvN(p) - 3u;
}

LvEp::LvEp(const LvEp& o) : LvAbelianGroup(o), points(0, 1), aIsMinus3(false) { *this = o; }

LvEp& LvEp::operator=(const LvEp& o) {
    if (this == &o) return *this;
    p = o.p;
    if (o.p.digits() == 0 || LvN(o.p) == 0u) {
        half = LvZn();
        a = LvZn();
        b = LvZn();
    } else {
        half = LvZn((LvN(p) + 1u) >> 1, &p);
        a = LvZn(o.a.asLvN(), &p);
        b = LvZn(o.b.asLvN(), &p);
    }
    points = o.points;
    aIsMinus3 = o.aIsMinus3;
    return *this;
}

LvEp::~LvEp() {}

// The field prime is checked before any arithmetic: odd, at least 5, and not
// longer than the curves of the system may be.
void LvEp::setPrime(const LvN& prime) {
    if (prime.bits() > LV_EP_MAX_BITS)
        LV_THROW(LvArgumentRangeException, "Prime of Elliptic Curve field is too large.",
                 "void LvEp::setPrime(const LvN &p)");
    if (prime < 5u || prime.isEven())
        LV_THROW(LvArgumentRangeException, "Wrong prime of Elliptic Curve field.",
                 "void LvEp::setPrime(const LvN &p)");
    p = LvModulus(prime, kCurveModulusOptions);
    half = LvZn((prime + 1u) >> 1, &p);
}

void LvEp::setCoefficients(const LvN& a_, const LvN& b_) {
    a = LvZn(a_, &p);
    b = LvZn(b_, &p);
}

void LvEp::set(const LvN& b_, const LvN& p_) {
    setPrime(p_);
    setCoefficients(LvN(0, 1), b_);
    points = 0u;
    aIsMinus3 = false;
}

void LvEp::set(const LvN& a_, const LvN& b_, const LvN& p_) {
    setPrime(p_);
    setCoefficients(a_, b_);
    points = 0u;
    aIsMinus3 = a_ == p_ - 3u;
}

void LvEp::set(const LvN& a_, const LvN& b_, const LvN& p_, const LvN& points_) {
    set(a_, b_, p_);
    points = points_;
}

unsigned int LvEp::getP(unsigned char* oct, unsigned int len) const { return p.asOctetString(oct, len, false); }

unsigned int LvEp::coefficient(const LvZn& c, unsigned char* oct, unsigned int len) const {
    const unsigned int n = fieldOctets();
    if (len < n)
        LV_THROW(LvArgumentRangeException, "Too small output buffer (LvOctet *oct).",
                 "unsigned int LvEp::getA(LvOctet *oct, unsigned int len) const");
    c.asLvN().asOctetString(oct, n, true);
    return n;
}

unsigned int LvEp::getA(unsigned char* oct, unsigned int len) const { return coefficient(a, oct, len); }

unsigned int LvEp::getB(unsigned char* oct, unsigned int len) const { return coefficient(b, oct, len); }

LvN LvEp::getScalarPeriod() const { return points; }

unsigned int LvEp::getScalarBits() const { return p.bits() + 1; }
