// PKCS#12 key derivation and pkcs-12PbeParams.
#include "pbesha1.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <exception>
#include <vector>

#include "LvException.h"
#include "LvSha1.h"
#include "StrUtils.h"
#include "ZirizException.h"

namespace {

// A byte vector that is zeroed before its storage goes.
class WipedBytes {
public:
    explicit WipedBytes(std::size_t n) : v(n, 0) {}
    ~WipedBytes()
    {
        if (!v.empty())
            ZeroizeMemory(v.data(), v.size());
    }
    WipedBytes(const WipedBytes&) = delete;
    WipedBytes& operator=(const WipedBytes&) = delete;
    unsigned char* data() { return v.data(); }
    std::size_t size() const { return v.size(); }

private:
    std::vector<unsigned char> v;
};

// Number of octets of `n` rounded up to a multiple of `v`.
std::size_t roundUp(std::size_t n, std::size_t v) { return (n + v - 1) / v * v; }

// Fills dst with src repeated cyclically.
void repeatInto(unsigned char* dst, std::size_t dstLength, const unsigned char* src, std::size_t srcLength)
{
    for (std::size_t i = 0; i < dstLength; ++i)
        dst[i] = src[i % srcLength];
}

}  // namespace

void pkcs12DeriveKey(LvHash& hash, unsigned int v, unsigned char* out, unsigned int outLength, unsigned char id,
                     const unsigned char* password, std::size_t passwordLength, const unsigned char* salt,
                     std::size_t saltLength, int iterations)
{
    if (outLength == 0)
        return;
    const std::size_t u = hash.getHashOctets();
    const std::size_t sLen = roundUp(saltLength, v);
    const std::size_t pLen = roundUp(passwordLength, v);
    // D || I in one buffer: I = S || P follows the v diversifier octets.
    WipedBytes buf(v + sLen + pLen);
    unsigned char* d = buf.data();
    unsigned char* I = d + v;
    std::memset(d, id, v);
    if (saltLength > 0)
        repeatInto(I, sLen, salt, saltLength);
    if (passwordLength > 0)
        repeatInto(I + sLen, pLen, password, passwordLength);
    const std::size_t iLen = sLen + pLen;
    WipedBytes a(u);
    WipedBytes b(v);
    try {
        for (unsigned int done = 0; done < outLength;) {
            hash.process(buf.data(), static_cast<unsigned int>(buf.size()));
            hash.getHash(static_cast<unsigned int>(u), a.data());
            if (hash.getHashAlgo() == LV_HASH_DHF_ALGO_SHA1 && u == 20) {
                // The rounds of SHA-1, the store's usual hash, as bare compressions.
                LvSha1::iterateDigest(a.data(), iterations - 1);
            } else {
                for (int k = 1; k < iterations; ++k) {
                    hash.process(a.data(), static_cast<unsigned int>(u));
                    hash.getHash(static_cast<unsigned int>(u), a.data());
                }
            }
            const unsigned int n = outLength - done < u ? outLength - done : static_cast<unsigned int>(u);
            std::memcpy(out + done, a.data(), n);
            done += n;
            if (done >= outLength)
                break;
            // Every v-octet block of I becomes (I_j + B + 1) mod 2^(8v).
            repeatInto(b.data(), v, a.data(), u);
            for (std::size_t j = 0; j < iLen; j += v) {
                unsigned int carry = 1;
                for (std::size_t k = v; k-- > 0;) {
                    carry += static_cast<unsigned int>(I[j + k]) + b.data()[k];
                    I[j + k] = static_cast<unsigned char>(carry);
                    carry >>= 8;
                }
            }
        }
    } catch (const LvException& e) {
        throw ZirizException(e.what());
    }
}

void pbeWithSHA1(char* out, int outLength, char id, const char* password, int passwordLength, const char* salt,
                 int saltLength, int iterations)
{
    if (outLength <= 0)
        return;
    LvSha1 sha1;
    pkcs12DeriveKey(sha1, 64, reinterpret_cast<unsigned char*>(out), static_cast<unsigned int>(outLength),
                    static_cast<unsigned char>(id), reinterpret_cast<const unsigned char*>(password),
                    passwordLength > 0 ? static_cast<std::size_t>(passwordLength) : 0,
                    reinterpret_cast<const unsigned char*>(salt),
                    saltLength > 0 ? static_cast<std::size_t>(saltLength) : 0, iterations);
}

namespace {

std::atomic<unsigned long> g_maxIterations{PBE_DEFAULT_MAX_ITERATIONS};

// The setting, never above what the derivations take (an int).
unsigned long long iterationLimit()
{
    const unsigned long m = g_maxIterations.load(std::memory_order_relaxed);
    return m < static_cast<unsigned long>(INT_MAX) ? m : static_cast<unsigned long long>(INT_MAX);
}

}  // namespace

unsigned long pbeMaxIterations() { return g_maxIterations.load(std::memory_order_relaxed); }

void setPbeMaxIterations(unsigned long maxIterations)
{
    g_maxIterations.store(maxIterations, std::memory_order_relaxed);
}

bool pbeIterationsAboveLimit(long long iterations)
{
    return iterations > 0 && static_cast<unsigned long long>(iterations) > iterationLimit();
}

bool pbeIterationsFromAsn(const ASNinteger& value, int& iterations)
{
    const long n = value.getContentsLength();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(value.getMemory());
    if (n <= 0 || p == nullptr || (p[0] & 0x80) != 0)
        return false;
    const unsigned long long limit = iterationLimit();
    unsigned long long v = 0;
    for (long i = 0; i < n; ++i) {
        v = (v << 8) | p[i];
        if (v > limit)
            return false;
    }
    iterations = static_cast<int>(v);
    return true;
}

// ---------------------------------------------------------------------------

PbeParameters::PbeParameters(unsigned char t) : ASNsequenceF(t), salt(0), iterations(0) {}

PbeParameters::~PbeParameters() {}

PbeParameters& PbeParameters::operator=(const PbeParameters& other)
{
    if (this != &other) {
        salt = other.salt;
        iterations = other.iterations;
    }
    takeLengthForms(other);
    return *this;
}

void PbeParameters::clean()
{
    salt.clean();
    iterations.clean();
}

long PbeParameters::read_contents(GenericFile* file, long length)
{
    clean();
    const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
    long r = salt.read(file, length, f);
    if (r <= 0)
        return r;
    if (r >= length)
        return EASN_NOMATCH;
    long r2 = iterations.read(file, length - r, f);
    if (r2 <= 0)
        return r2;
    return r + r2 == length ? 1 : EASN_NOMATCH;
}

long PbeParameters::write_contents(GenericFile* file) const
{
    long r = salt.write(file);
    if (r <= 0)
        return r;
    r = iterations.write(file);
    return r <= 0 ? r : 1;
}

long PbeParameters::lenOfBody() const { return salt.getLength() + iterations.getLength(); }

void PbeParameters::digestOfBody(LvHash* hash) const
{
    salt.computeDigest(hash);
    iterations.computeDigest(hash);
}
