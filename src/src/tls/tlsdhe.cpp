/*
 * Carries out the finite-field Diffie-Hellman exchange for either end of a TLS handshake. A server
 * calls generateExchangeKey to make its key pair and fill in p, g and Ys, then
 * setDHClientPublicKey with the client's value, then generatePreMasterSecret. A client's
 * generateExchangeKey instead checks the received p, g and Ys and makes its own pair, after which
 * the secret can be derived at once. The flags ownKeyReady and peerReady record which steps
 * succeeded and guard the last one. Each LvException caught here is turned into an IOStatus.
 */
#include "src/src/tls/tlsdhe.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "LvException.h"

namespace TLSAPI {

namespace {

// RFC 5114, section 2.3: 2048-bit MODP group with a 256-bit prime order subgroup.
const char* const kRfc5114P =
    "87a8e61db4b6663cffbbd19c651959998ceef608660dd0f25d2ceed4435e3b00e00df8f1d61957d4faf7df4561b2aa30"
    "16c3d91134096faa3bf4296d830e9a7c209e0c6497517abd5a8a9d306bcf67ed91f9e6725b4758c022e0b1ef4275bf7b"
    "6c5bfc11d45f9088b941f54eb1e59bb8bc39a0bf12307f5c4fdb70c581b23f76b63acae1caa6b7902d52526735488a0e"
    "f13c6d9a51bfa4ab3ad8347796524d8ef6a167b5a41825d967e144e5140564251ccacb83e6b486f6b3ca3f7971506026"
    "c0b857f689962856ded4010abd0be621c3a3960a54e710c375f26375d7014103a4b54330c198af126116d2276e11715f"
    "693877fad7ef09cadb094ae91e1a1597";
// Much shorter than p, unlike q in the groups below: p - 1 has many other factors, so a value in
// range may still lie outside the subgroup of order q. That is why setDHClientPublicKey needs more
// than a range check.
const char* const kRfc5114Q =
    "8cf83642a709a097b447997640129da299b1a47d1eb3750ba308b0fe64f5fbd3";
// As long as p in bytes, unlike the one-byte generator 2 of the groups below, so the buffer in
// serverStep must have room for a g of full size.
const char* const kRfc5114G =
    "3fb32c9b73134d0b2e77506660edbd484ca7b18f21ef205407f4793a1a0ba12510dbc15077be463fff4fed4aac0bb555"
    "be3a6c1b0c6b47b1bc3773bf7e8c6f62901228f8c28cbb18a55ae31341000a650196f931c77a57f2ddf463e5e9ec144b"
    "777de62aaab8a8628ac376d282d6ed3864e67982428ebc831d14348f6f2f9193b5045af2767164e1dfc967c1fb3f2e55"
    "a4bd1bffe83b9c80d052b985d182ea0adb2a3b7313d3fe14c8484b1e052588b9b7d2bbd2df016199ecd06e1557cd0915"
    "b3353bbb64e0ec377fd028370df92b52c7891428cdc67eb6184b523d1db246c32f63078490f00ef8d647d148d4795451"
    "5e2327cfef98c582664b4c0f6cc41659";

// ffdhe2048 (RFC 7919, appendix A): p and q = (p - 1) / 2, g = 2.
const char* const kFfdhe2048P =
    "ffffffffffffffffadf85458a2bb4a9aafdc5620273d3cf1d8b9c583ce2d3695a9e13641146433fbcc939dce249b3ef9"
    "7d2fe363630c75d8f681b202aec4617ad3df1ed5d5fd65612433f51f5f066ed0856365553ded1af3b557135e7f57c935"
    "984f0c70e0e68b77e2a689daf3efe8721df158a136ade73530acca4f483a797abc0ab182b324fb61d108a94bb2c8e3fb"
    "b96adab760d7f4681d4f42a3de394df4ae56ede76372bb190b07a7c8ee0a6d709e02fce1cdf7e2ecc03404cd28342f61"
    "9172fe9ce98583ff8e4f1232eef28183c3fe3b1b4c6fad733bb5fcbc2ec22005c58ef1837d1683b2c6f34a26c1b2effa"
    "886b423861285c97ffffffffffffffff";
// As p is odd, (p - 1) / 2 is p shifted right by one bit. A change to one of the two strings must
// be matched in the other.
const char* const kFfdhe2048Q =
    "7fffffffffffffffd6fc2a2c515da54d57ee2b10139e9e78ec5ce2c1e7169b4ad4f09b208a3219fde649cee7124d9f7c"
    "be97f1b1b1863aec7b40d901576230bd69ef8f6aeafeb2b09219fa8faf83376842b1b2aa9ef68d79daab89af3fabe49a"
    "cc278638707345bbf15344ed79f7f4390ef8ac509b56f39a98566527a41d3cbd5e0558c159927db0e88454a5d96471fd"
    "dcb56d5bb06bfa340ea7a151ef1ca6fa572b76f3b1b95d8c8583d3e4770536b84f017e70e6fbf176601a0266941a17b0"
    "c8b97f4e74c2c1ffc7278919777940c1e1ff1d8da637d6b99ddafe5e17611002e2c778c1be8b41d96379a51360d977fd"
    "4435a11c30942e4bffffffffffffffff";
// ffdhe3072 (RFC 7919, appendix A): p and q = (p - 1) / 2, g = 2.
const char* const kFfdhe3072P =
    "ffffffffffffffffadf85458a2bb4a9aafdc5620273d3cf1d8b9c583ce2d3695a9e13641146433fbcc939dce249b3ef9"
    "7d2fe363630c75d8f681b202aec4617ad3df1ed5d5fd65612433f51f5f066ed0856365553ded1af3b557135e7f57c935"
    "984f0c70e0e68b77e2a689daf3efe8721df158a136ade73530acca4f483a797abc0ab182b324fb61d108a94bb2c8e3fb"
    "b96adab760d7f4681d4f42a3de394df4ae56ede76372bb190b07a7c8ee0a6d709e02fce1cdf7e2ecc03404cd28342f61"
    "9172fe9ce98583ff8e4f1232eef28183c3fe3b1b4c6fad733bb5fcbc2ec22005c58ef1837d1683b2c6f34a26c1b2effa"
    "886b4238611fcfdcde355b3b6519035bbc34f4def99c023861b46fc9d6e6c9077ad91d2691f7f7ee598cb0fac186d91c"
    "aefe130985139270b4130c93bc437944f4fd4452e2d74dd364f2e21e71f54bff5cae82ab9c9df69ee86d2bc522363a0d"
    "abc521979b0deada1dbf9a42d5c4484e0abcd06bfa53ddef3c1b20ee3fd59d7c25e41d2b66c62e37ffffffffffffffff";
const char* const kFfdhe3072Q =
    "7fffffffffffffffd6fc2a2c515da54d57ee2b10139e9e78ec5ce2c1e7169b4ad4f09b208a3219fde649cee7124d9f7c"
    "be97f1b1b1863aec7b40d901576230bd69ef8f6aeafeb2b09219fa8faf83376842b1b2aa9ef68d79daab89af3fabe49a"
    "cc278638707345bbf15344ed79f7f4390ef8ac509b56f39a98566527a41d3cbd5e0558c159927db0e88454a5d96471fd"
    "dcb56d5bb06bfa340ea7a151ef1ca6fa572b76f3b1b95d8c8583d3e4770536b84f017e70e6fbf176601a0266941a17b0"
    "c8b97f4e74c2c1ffc7278919777940c1e1ff1d8da637d6b99ddafe5e17611002e2c778c1be8b41d96379a51360d977fd"
    "4435a11c308fe7ee6f1aad9db28c81adde1a7a6f7cce011c30da37e4eb736483bd6c8e9348fbfbf72cc6587d60c36c8e"
    "577f0984c289c9385a098649de21bca27a7ea229716ba6e9b279710f38faa5ffae574155ce4efb4f743695e2911b1d06"
    "d5e290cbcd86f56d0edfcd216ae22427055e6835fd29eef79e0d90771feacebe12f20e95b363171bffffffffffffffff";
// ffdhe4096 (RFC 7919, appendix A): p and q = (p - 1) / 2, g = 2.
const char* const kFfdhe4096P =
    "ffffffffffffffffadf85458a2bb4a9aafdc5620273d3cf1d8b9c583ce2d3695a9e13641146433fbcc939dce249b3ef9"
    "7d2fe363630c75d8f681b202aec4617ad3df1ed5d5fd65612433f51f5f066ed0856365553ded1af3b557135e7f57c935"
    "984f0c70e0e68b77e2a689daf3efe8721df158a136ade73530acca4f483a797abc0ab182b324fb61d108a94bb2c8e3fb"
    "b96adab760d7f4681d4f42a3de394df4ae56ede76372bb190b07a7c8ee0a6d709e02fce1cdf7e2ecc03404cd28342f61"
    "9172fe9ce98583ff8e4f1232eef28183c3fe3b1b4c6fad733bb5fcbc2ec22005c58ef1837d1683b2c6f34a26c1b2effa"
    "886b4238611fcfdcde355b3b6519035bbc34f4def99c023861b46fc9d6e6c9077ad91d2691f7f7ee598cb0fac186d91c"
    "aefe130985139270b4130c93bc437944f4fd4452e2d74dd364f2e21e71f54bff5cae82ab9c9df69ee86d2bc522363a0d"
    "abc521979b0deada1dbf9a42d5c4484e0abcd06bfa53ddef3c1b20ee3fd59d7c25e41d2b669e1ef16e6f52c3164df4fb"
    "7930e9e4e58857b6ac7d5f42d69f6d187763cf1d5503400487f55ba57e31cc7a7135c886efb4318aed6a1e012d9e6832"
    "a907600a918130c46dc778f971ad0038092999a333cb8b7a1a1db93d7140003c2a4ecea9f98d0acc0a8291cdcec97dcf"
    "8ec9b55a7f88a46b4db5a851f44182e1c68a007e5e655f6affffffffffffffff";
const char* const kFfdhe4096Q =
    "7fffffffffffffffd6fc2a2c515da54d57ee2b10139e9e78ec5ce2c1e7169b4ad4f09b208a3219fde649cee7124d9f7c"
    "be97f1b1b1863aec7b40d901576230bd69ef8f6aeafeb2b09219fa8faf83376842b1b2aa9ef68d79daab89af3fabe49a"
    "cc278638707345bbf15344ed79f7f4390ef8ac509b56f39a98566527a41d3cbd5e0558c159927db0e88454a5d96471fd"
    "dcb56d5bb06bfa340ea7a151ef1ca6fa572b76f3b1b95d8c8583d3e4770536b84f017e70e6fbf176601a0266941a17b0"
    "c8b97f4e74c2c1ffc7278919777940c1e1ff1d8da637d6b99ddafe5e17611002e2c778c1be8b41d96379a51360d977fd"
    "4435a11c308fe7ee6f1aad9db28c81adde1a7a6f7cce011c30da37e4eb736483bd6c8e9348fbfbf72cc6587d60c36c8e"
    "577f0984c289c9385a098649de21bca27a7ea229716ba6e9b279710f38faa5ffae574155ce4efb4f743695e2911b1d06"
    "d5e290cbcd86f56d0edfcd216ae22427055e6835fd29eef79e0d90771feacebe12f20e95b34f0f78b737a9618b26fa7d"
    "bc9874f272c42bdb563eafa16b4fb68c3bb1e78eaa81a00243faadd2bf18e63d389ae44377da18c576b50f0096cf3419"
    "5483b00548c0986236e3bc7cb8d6801c0494ccd199e5c5bd0d0edc9eb8a0001e15276754fcc68566054148e6e764bee7"
    "c764daad3fc45235a6dad428fa20c170e345003f2f32afb57fffffffffffffff";

// The largest p the client's exponent table covers.
constexpr std::size_t MAX_P_BITS = 15360;
// Both limits count significant bits, so leading zero bytes cannot lift a short p over the
// minimum. A p of 1024 bits passes and one of 1023 is refused. Too small gives IO_DECODE_ERROR,
// too large IO_INTERNAL_ERROR.
constexpr std::size_t MIN_P_BITS = 1024;

// A big-endian value without its leading zero bytes.
struct Magnitude {
    // Borrowed from the caller's buffer, which must stay alive and unchanged while the view is in
    // use.
    const unsigned char* p;
    std::size_t n;
};

// The bytes 00 00 05 become a view of length 1, and a value of only zero bytes becomes length 0,
// which is how zero is represented in the helpers below.
Magnitude magnitude(const unsigned char* p, std::size_t n)
{
    while (n > 0 && *p == 0) {
        ++p;
        --n;
    }
    return {p, n};
}

// Needs a view without leading zeros, since every byte after the first counts as 8 full bits. For
// 01 00 the top byte adds 1 bit and the other 8, giving 9.
std::size_t bitLength(Magnitude m)
{
    if (m.n == 0)
        return 0;
    std::size_t top = 0;
    for (unsigned v = m.p[0]; v != 0; v >>= 1)
        ++top;
    return (m.n - 1) * 8 + top;
}

// -1, 0, 1 as a is below, equal to or above b.
int compare(Magnitude a, Magnitude b)
{
    // Length alone decides only because neither view has leading zeros; 00 05 against 07 would
    // otherwise come out as larger.
    if (a.n != b.n)
        return a.n < b.n ? -1 : 1;
    for (std::size_t i = 0; i < a.n; ++i)
        if (a.p[i] != b.p[i])
            return a.p[i] < b.p[i] ? -1 : 1;
    return 0;
}

// 1 < x < p - 1 for an odd p (so p - 1 differs from p in the last bit only).
bool insideGroup(Magnitude x, Magnitude p, WireBytes& scratch)
{
    // Rules out 0, which has length 0, and 1.
    if (x.n == 0 || (x.n == 1 && x.p[0] <= 1))
        return false;
    scratch.assign(p.p, p.p + p.n);
    // Gives p - 1 without a borrow: for p = 23 (0x17) the copy becomes 0x16 = 22, so x = 21 is
    // accepted and x = 22 refused. The caller must make sure that p is odd and not empty.
    scratch.back() &= 0xFE;
    return compare(x, Magnitude{scratch.data(), scratch.size()}) < 0;
}

}  // namespace

namespace {

// Meant for the constants above: it expects lower-case digits, checks nothing and drops an
// unpaired last digit. For "1f" the nibbles 1 and 15 give 1 * 16 + 15 = 31.
std::vector<LvOctet> octetsOfHex(const char* hex)
{
    std::vector<LvOctet> out;
    const std::size_t n = std::strlen(hex);
    auto nibble = [](char c) { return static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10); };
    for (std::size_t i = 0; i + 1 < n; i += 2)
        out.push_back(static_cast<LvOctet>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
    return out;
}

}  // namespace

TLSDhe::TLSDhGroup::TLSDhGroup(const char* pHex, const char* qHex, const char* gHex)
{
    const std::vector<LvOctet> p = octetsOfHex(pHex), q = octetsOfHex(qHex), g = octetsOfHex(gHex);
    domain.setP(p.data(), static_cast<unsigned>(p.size()));
    domain.setQ(q.data(), static_cast<unsigned>(q.size()));
    domain.setG(g.data(), static_cast<unsigned>(g.size()));
    // Acceptable only because the numbers are fixed constants. Parameters received from a peer
    // must not come in this way, as nothing in this constructor checks them.
    domain.setValidWithoutValidation();
    // The length of p in bytes: the 512 hex digits of a 2048-bit prime give 256.
    octets = p.size();
}

// Built on first use, which C++ makes thread-safe for a local static, and kept until the program
// ends, so keys may go on pointing to its domain.
const TLSDhe::TLSDhGroup& TLSDhe::TLSDhGroup::instance()
{
    static const TLSDhGroup group(kRfc5114P, kRfc5114Q, kRfc5114G);
    return group;
}

// Each group is built only when its code is first asked for. Null means the code is none of these
// three; serverGroup and serverStep both rely on that to recognise the RFC 5114 case.
const TLSDhe::TLSDhGroup* TLSDhe::TLSDhGroup::named(uint16_t code)
{
    switch (code) {
    case FFDHE_2048: {
        static const TLSDhGroup group(kFfdhe2048P, kFfdhe2048Q, "02");
        return &group;
    }
    case FFDHE_3072: {
        static const TLSDhGroup group(kFfdhe3072P, kFfdhe3072Q, "02");
        return &group;
    }
    case FFDHE_4096: {
        static const TLSDhGroup group(kFfdhe4096P, kFfdhe4096Q, "02");
        return &group;
    }
    default:
        return nullptr;
    }
}

// Called both when the server key is made and when the client's value arrives. groupCode must stay
// the same between the two, or the client's value would be checked against a different group from
// the one Ys was made in.
const TLSDhe::TLSDhGroup& TLSDhe::serverGroup() const
{
    const TLSDhGroup* named = TLSDhGroup::named(groupCode);
    return named != nullptr ? *named : TLSDhGroup::instance();
}

// The direction of `params` depends on the end: a server fills it in, a client reads what the
// server sent.
IOStatus TLSDhe::generateExchangeKey(ServerDHParams* params)
{
    if (params == nullptr)
        return IO_INTERNAL_ERROR;
    return connectionEnd == TLS_END_CLIENT ? clientStep(*params) : serverStep(*params);
}

IOStatus TLSDhe::serverStep(ServerDHParams& params)
{
    // Cleared first, so that a failed repeat cannot leave an earlier key pair usable in
    // generatePreMasterSecret.
    ownKeyReady = false;
    const TLSDhGroup& group = serverGroup();
    const LvDhGFpKeyDomain* domain = &group.getDomain();
    // The RFC 7919 groups are safe primes: a full exponent would be as long
    // as p, where twice the group's strength is enough.
    const unsigned exponent =
        TLSDhGroup::named(groupCode) != nullptr ? lvDhTlsExponentBits(static_cast<unsigned>(group.size() * 8)) : 0;
    // For FFDHE_2048 the exponent length comes from lvDhTlsExponentBits(256 * 8 = 2048); for the
    // RFC 5114 group 0 is passed.
    const IOStatus rc = seededKeyGeneration(
        [&](LvRbg* rbg) { generateKeyPair(serverPublic, serverPrivate, domain, rbg, exponent); });
    if (rc != IO_OK)
        return rc;
    try {
        // Room for the group's p, and so for g and Ys below it.
        const unsigned size = static_cast<unsigned>(group.size());
        // One buffer serves all three values in turn; each is copied into `params` with the count
        // its getter returned before the next overwrites it.
        WireBytes buf(size);
        unsigned n = serverPublic.getP(buf.data(), size);
        params.p.assign(buf.data(), n);
        n = serverPublic.getG(buf.data(), size);
        params.g.assign(buf.data(), n);
        n = serverPublic.getY(buf.data(), size);
        params.Ys.assign(buf.data(), n);
        if (params.p.empty() || params.g.empty() || params.Ys.empty())
            return IO_INTERNAL_ERROR;
    } catch (const LvException&) {
        return IO_INTERNAL_ERROR;
    }
    // Set only after all three fields are filled, so a failure in between leaves the key unusable.
    ownKeyReady = true;
    return IO_OK;
}

// Gives 0 on a client and on a server whose key pair is not ready, so the private key is read only
// once it exists.
unsigned TLSDhe::privateExponentBits() const
{
    return connectionEnd == TLS_END_SERVER && ownKeyReady ? serverPrivate.getX().bits() : 0;
}

// The server's message carries p, g and Ys but no q, so the client can check ranges and parity but
// not membership in a subgroup.
IOStatus TLSDhe::clientStep(ServerDHParams& params)
{
    ownKeyReady = false;
    // A missing field is reported apart from a field with a bad value, which gives IO_DECODE_ERROR
    // below.
    if (params.p.empty() || params.g.empty() || params.Ys.empty())
        return IO_OUT_OF_BOUNDS;
    const Magnitude p = magnitude(params.p.bytes(), params.p.size());
    const Magnitude g = magnitude(params.g.bytes(), params.g.size());
    const Magnitude ys = magnitude(params.Ys.bytes(), params.Ys.size());
    const std::size_t pBits = bitLength(p);
    // A group the client cannot trust: too small, even, or g or Ys at the
    // edges (0, 1, p - 1 or beyond), which would fix the premaster secret.
    WireBytes scratch;
    // The order of the tests matters. A p of at least 1024 bits has at least 128 bytes, so reading
    // its last byte is valid even though an all-zero p would have length 0; and insideGroup may be
    // called only once p is known to be odd.
    if (pBits < MIN_P_BITS || (p.p[p.n - 1] & 1) == 0 || !insideGroup(g, p, scratch) ||
        !insideGroup(ys, p, scratch))
        return IO_DECODE_ERROR;
    // Beyond the exponent table: refused before any arithmetic.
    if (pBits > MAX_P_BITS)
        return IO_INTERNAL_ERROR;
    try {
        clientAgreement.setP(p.p, static_cast<unsigned>(p.n));
        clientAgreement.setG(g.p, static_cast<unsigned>(g.n));
        clientAgreement.setServerPublicKey(ys.p, static_cast<unsigned>(ys.n));
    } catch (const LvException&) {
        // The values come from the peer, so a refusal by the library counts as bad input, not as
        // an internal failure.
        return IO_DECODE_ERROR;
    }
    // Only the public half comes out, in clientPublic. The agreement object already holds p, g and
    // Ys, so generatePreMasterSecret can later use it without setting any keys.
    const IOStatus rc = seededKeyGeneration([&](LvRbg* rbg) { clientAgreement.generateKeyPair(clientPublic, rbg); });
    if (rc != IO_OK)
        return rc;
    ownKeyReady = true;
    return IO_OK;
}

IOStatus TLSDhe::setDHClientPublicKey(const unsigned char* value, std::size_t length)
{
    // Cleared before the new value is looked at, so a rejected one cannot leave its predecessor in
    // force.
    peerReady = false;
    if (value == nullptr || length == 0)
        return IO_OUT_OF_BOUNDS;
    try {
        // The domain has to be in place before isValid, because the bounds and the subgroup are
        // those of the server's own group.
        peerClientPublic.setDomain(&serverGroup().getDomain());
        peerClientPublic.setY(value, static_cast<unsigned>(length));
        // 1 < Yc < p - 1 and Yc in the subgroup of order q.
        if (!peerClientPublic.isValid())
            return IO_DECODE_ERROR;
    } catch (const LvException&) {
        return IO_DECODE_ERROR;
    }
    peerReady = true;
    return IO_OK;
}

IOStatus TLSDhe::generatePreMasterSecret(OutputBuffer& output)
{
    try {
        if (connectionEnd == TLS_END_CLIENT) {
            // The client has no peerReady test: a successful clientStep has already checked Ys and
            // handed it to clientAgreement.
            if (!ownKeyReady)
                return IO_INTERNAL_ERROR;
            clientAgreement.generateSecret();
            // The buffer is sized from the agreement itself, after the secret has been generated.
            LvOctMem z(clientAgreement.getSecretOctets());
            const unsigned n = clientAgreement.getSecret(z, z.length());
            if (n == 0)
                return IO_INTERNAL_ERROR;
            takeSecret(z, output);
            return IO_OK;
        }
        // The server needs both halves: its own pair from serverStep and a client value that
        // passed setDHClientPublicKey. Calling too early, or after either failed, ends here.
        if (!ownKeyReady || !peerReady)
            return IO_INTERNAL_ERROR;
        LvDhGFpSecret agreement;
        // The agreement takes pointers to members of this object and lives only for this call, so
        // they stay valid for as long as it needs them.
        agreement.setPrivateKey(&serverPrivate);
        agreement.setPublicKey(&peerClientPublic);
        agreement.generateSecret();
        LvOctMem z(agreement.getSecretOctets());
        const unsigned n = agreement.getSecret(z, z.length());
        if (n == 0)
            return IO_INTERNAL_ERROR;
        takeSecret(z, output);
        return IO_OK;
    } catch (const LvException&) {
        // Peer values were checked in the earlier steps, so an exception at this stage is reported
        // as an internal error, not as bad input.
        return IO_INTERNAL_ERROR;
    }
}

}  // namespace TLSAPI
