#include "src/src/tls/tlsdhe.h"

#include <algorithm>

#include "LvException.h"

namespace TLSAPI {

namespace {

// RFC 5114, section 2.3: 2048-bit MODP group with a 256-bit prime order subgroup.
const char* const kGroupP =
    "1712545831761413793019604197925757782640883232403750857339329298164266713974762177880243877523872859296834461"
    "3589379932348475613503476932163166973813218698343816463289144185362912602522540494983090531497232965829536524"
    "5072698488256583114202993359222957097432675083225259667739503949192575768420387716327420441424710535098501236"
    "0588381585716266691777519349615737265619555830572700989127600651400040936587721817138831992389630937779176259"
    "0614311849642961380224851940460421710449368927252974870395873936387909672274883295377481008150475878590270591"
    "798350563488168080923804611822387520198054002990623911454389104774092183";
const char* const kGroupQ = "63762351364972653564641699529205510489263266834182771617563631363277932854227";
const char* const kGroupG =
    "8041367327046189302693984665026706374844608289874374425728797669509435881459140662650215832833471328470334064"
    "6285086922319994018403320461925692873519916899632796568925624847732785842080409876315696285204640695323612740"
    "4737444434499665183297937831884994374166211039599577842927081922243161092735600591383693246209977007623955404"
    "2855287138026806960470277326229482818003962004453764400995790974042663675692120758726145869061236443893509136"
    "1479424144455518481623914685414443557077856978257418568491612338873070174283718236081256998929049608412215933"
    "44499088996021883972185241854777608212592397013510086894908468466292313";

// The largest p the client's exponent table covers.
constexpr std::size_t MAX_P_BITS = 15360;
constexpr std::size_t MIN_P_BITS = 1024;

// A big-endian value without its leading zero bytes.
struct Magnitude {
    const unsigned char* p;
    std::size_t n;
};

Magnitude magnitude(const unsigned char* p, std::size_t n)
{
    while (n > 0 && *p == 0) {
        ++p;
        --n;
    }
    return {p, n};
}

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
    if (x.n == 0 || (x.n == 1 && x.p[0] <= 1))
        return false;
    scratch.assign(p.p, p.p + p.n);
    scratch.back() &= 0xFE;
    return compare(x, Magnitude{scratch.data(), scratch.size()}) < 0;
}

}  // namespace

TLSDhe::TLSDhGroup::TLSDhGroup()
{
    domain.setP(kGroupP);
    domain.setQ(kGroupQ);
    domain.setG(kGroupG);
    domain.setValidWithoutValidation();
}

const TLSDhe::TLSDhGroup& TLSDhe::TLSDhGroup::instance()
{
    static const TLSDhGroup group;
    return group;
}

IOStatus TLSDhe::generateExchangeKey(ServerDHParams* params)
{
    if (params == nullptr)
        return IO_INTERNAL_ERROR;
    return connectionEnd == TLS_END_CLIENT ? clientStep(*params) : serverStep(*params);
}

IOStatus TLSDhe::serverStep(ServerDHParams& params)
{
    ownKeyReady = false;
    const LvDhGFpKeyDomain* domain = &TLSDhGroup::instance().getDomain();
    const IOStatus rc =
        seededKeyGeneration([&](LvRbg* rbg) { generateKeyPair(serverPublic, serverPrivate, domain, rbg); });
    if (rc != IO_OK)
        return rc;
    try {
        // Room for the built-in p, and so for g and Ys below it.
        const unsigned size = 2048 / 8;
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
    ownKeyReady = true;
    return IO_OK;
}

IOStatus TLSDhe::clientStep(ServerDHParams& params)
{
    ownKeyReady = false;
    if (params.p.empty() || params.g.empty() || params.Ys.empty())
        return IO_OUT_OF_BOUNDS;
    const Magnitude p = magnitude(params.p.bytes(), params.p.size());
    const Magnitude g = magnitude(params.g.bytes(), params.g.size());
    const Magnitude ys = magnitude(params.Ys.bytes(), params.Ys.size());
    const std::size_t pBits = bitLength(p);
    // A group the client cannot trust: too small, even, or g or Ys at the
    // edges (0, 1, p - 1 or beyond), which would fix the premaster secret.
    WireBytes scratch;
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
        return IO_DECODE_ERROR;
    }
    const IOStatus rc = seededKeyGeneration([&](LvRbg* rbg) { clientAgreement.generateKeyPair(clientPublic, rbg); });
    if (rc != IO_OK)
        return rc;
    ownKeyReady = true;
    return IO_OK;
}

IOStatus TLSDhe::setDHClientPublicKey(const unsigned char* value, std::size_t length)
{
    peerReady = false;
    if (value == nullptr || length == 0)
        return IO_OUT_OF_BOUNDS;
    try {
        peerClientPublic.setDomain(&TLSDhGroup::instance().getDomain());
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
            if (!ownKeyReady)
                return IO_INTERNAL_ERROR;
            clientAgreement.generateSecret();
            LvOctMem z(clientAgreement.getSecretOctets());
            const unsigned n = clientAgreement.getSecret(z, z.length());
            if (n == 0)
                return IO_INTERNAL_ERROR;
            takeSecret(z, output);
            return IO_OK;
        }
        if (!ownKeyReady || !peerReady)
            return IO_INTERNAL_ERROR;
        LvDhGFpSecret agreement;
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
        return IO_INTERNAL_ERROR;
    }
}

}  // namespace TLSAPI
