// The standard-curve table and its lookups. The rows and the curve domains that
// the crypto library does not provide come from ecstdtab.def.
#include "ecstdtab.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "asnoids.h"
#include "ecdomain.h"
#include "lvstandarizedecckeydomains.h"

namespace {

// Holds the standard elliptic curves and answers lookups by id, object identifier, name or equal
// parameters. ecstdtab.def is included twice with different macros: here its curve definitions
// become members, and in Table its rows become descriptors. Rows start with null domain pointers,
// and handOut fills them once per row, so a lookup must pass its result through handOut before
// anyone reads a domain. The remaining functions work on a found row and derive names, key size,
// strength, a description or an ECSpecifiedDomain from it. Lookups that find nothing give null or
// 0, which the row-based functions accept and pass on.
struct ExtraDomains {
#define EC_DOMAINS
#define EC_EP_DOMAIN(var, a, b, p, g, n, h) LvEpDsaKeyDomain var{a, b, p, g, n, h, LV_VALID};
#define EC_E2N_DOMAIN(var, a, b, f, g, n, h) LvE2nDsaKeyDomain var{a, b, f, g, n, h, LV_VALID, nullptr};
#include "ecstdtab.def"
#undef EC_EP_DOMAIN
#undef EC_E2N_DOMAIN
#undef EC_DOMAINS
};

// Built when a row of one of them is first handed out.
ExtraDomains& extras()
{
    static ExtraDomains x;
    return x;
}

// What a row's builder function returns. handOut copies both pointers into the row, and
// getStdECDomain later picks one by the row's field type.
struct Domains {
    const LvEpDsaKeyDomain* ep;
    const LvE2nDsaKeyDomain* e2n;
};

// The rows, built on first use, so that the crypto library's domains and the
// object identifier constants of other units exist by then. A row's domain
// is built when a lookup first hands the row out: building a domain decodes
// its curve and prepares its base point, which a process that looks up one
// curve never needs for the ninety-nine others.
struct Table {
    // rows, domainsOf and built are parallel: index i means the same curve in all three. The .def
    // file must therefore supply exactly STD_EC_COUNT rows, because the loops below run to that
    // count and built has that fixed size.
    std::vector<StdECDesc> rows;
    std::vector<Domains (*)()> domainsOf;
    std::once_flag built[STD_EC_COUNT];

    Table()
    {
        rows.reserve(STD_EC_COUNT);
        domainsOf.reserve(STD_EC_COUNT);
// Each row is stored with two null domains, next to a lambda that can name the real ones. The
// lambda captures nothing, so it converts to a plain function pointer, and ep and e2n are not
// evaluated until handOut calls it.
#define EC_ROW(id, ft, norm, oid, ln, ep, e2n, name, alt)                  \
    rows.emplace_back(id, ft, norm, oid, ln, nullptr, nullptr, name, alt); \
    domainsOf.push_back([] { return Domains{ep, e2n}; });
// The rows name these curves without qualification, and the macros turn each name into a member of
// extras(). The expansion does not recurse, since the preprocessor leaves a macro's own name alone
// inside its replacement. The definitions must come after ExtraDomains, where the bare names
// declare the members. As they are used inside the row lambdas, extras() is not built while the
// table is.
#define lvAnsiX962prime192v2 extras().lvAnsiX962prime192v2
#define lvAnsiX962prime192v3 extras().lvAnsiX962prime192v3
#define lvAnsiX962prime239v1 extras().lvAnsiX962prime239v1
#define lvAnsiX962prime239v2 extras().lvAnsiX962prime239v2
#define lvAnsiX962prime239v3 extras().lvAnsiX962prime239v3
#define lvEcWTLS8_p112 extras().lvEcWTLS8_p112
#define lvEcWTLS9_p160 extras().lvEcWTLS9_p160
#define lvAnsiX962c2pnb163v1 extras().lvAnsiX962c2pnb163v1
#define lvAnsiX962c2pnb163v2 extras().lvAnsiX962c2pnb163v2
#define lvAnsiX962c2pnb163v3 extras().lvAnsiX962c2pnb163v3
#define lvAnsiX962c2pnb176w1 extras().lvAnsiX962c2pnb176w1
#define lvAnsiX962c2tnb191v1 extras().lvAnsiX962c2tnb191v1
#define lvAnsiX962c2tnb191v2 extras().lvAnsiX962c2tnb191v2
#define lvAnsiX962c2tnb191v3 extras().lvAnsiX962c2tnb191v3
#define lvAnsiX962c2pnb208w1 extras().lvAnsiX962c2pnb208w1
#define lvAnsiX962c2tnb239v1 extras().lvAnsiX962c2tnb239v1
#define lvAnsiX962c2tnb239v2 extras().lvAnsiX962c2tnb239v2
#define lvAnsiX962c2tnb239v3 extras().lvAnsiX962c2tnb239v3
#define lvAnsiX962c2pnb272w1 extras().lvAnsiX962c2pnb272w1
#define lvAnsiX962c2pnb304w1 extras().lvAnsiX962c2pnb304w1
#define lvAnsiX962c2tnb359v1 extras().lvAnsiX962c2tnb359v1
#define lvAnsiX962c2pnb368w1 extras().lvAnsiX962c2pnb368w1
#define lvAnsiX962c2tnb431r1 extras().lvAnsiX962c2tnb431r1
#define lvEcWTLS1_b113 extras().lvEcWTLS1_b113
#include "ecstdtab.def"
#undef EC_ROW
    }
};

Table& table()
{
    static Table t;
    return t;
}

// The rows; their domains are read only through handOut.
const StdECDesc* rawRows() { return table().rows.data(); }

// The row, with its domain built.
const StdECDesc* handOut(const StdECDesc* row)
{
    if (row == nullptr)
        return nullptr;
    Table& t = table();
    // row must point into t.rows, since its distance from the start selects the flag and the
    // builder: the sixth row gives i = 5.
    const std::size_t i = static_cast<std::size_t>(row - t.rows.data());
    // Concurrent callers for the same row wait here until both pointers are set, so nobody sees a
    // half-filled row. If the builder throws, the flag stays unset and the next call tries again.
    std::call_once(t.built[i], [&t, i] {
        const Domains d = t.domainsOf[i]();
        t.rows[i].epDomain = d.ep;
        t.rows[i].e2nDomain = d.e2n;
    });
    return row;
}

// Rows that denote the same curve. WTLS curves 3 and 7 are sect163k1 and
// secp160r2, as the published WTLS parameters give them.
const StdECId kClasses[][4] = {{1, 94, 0, 0},   {7, 95, 0, 0},   {9, 34, 63, 0},  {11, 35, 100, 0},
                               {13, 36, 69, 0}, {14, 37, 0, 0},  {15, 38, 0, 0},  {16, 92, 0, 0},
                               {20, 39, 91, 0}, {22, 40, 0, 0},  {25, 41, 98, 0}, {26, 42, 99, 0},
                               {28, 43, 0, 0},  {29, 44, 0, 0},  {30, 45, 0, 0},  {31, 46, 0, 0},
                               {32, 47, 0, 0},  {33, 48, 0, 0},  {70, 93, 0, 0}};

// Gives the four-element class that contains id, or null when the curve has no equivalent. As 0 is
// the filler, id must be a real curve id.
const StdECId* classOf(StdECId id)
{
    for (const auto& c : kClasses)
        for (StdECId m : c)
            if (m == id)
                return c;
    return nullptr;
}

// The X9.62 normal-basis curves, which the crypto library has no arithmetic for.
struct NormalBasisCurve {
    StdECId id;
    const char* der;
};
const NormalBasisCurve kNormalBasis[] = {
    {77, "30818F020101301C06072A8648CE3D01023011020200BF06092A8648CE3D0102030105003034041865903E04E1E4924253E26A3C9AC"
         "28C758BD8184A3FB680E8041854678621B190CFCE282ADE219D5B3A065E3F4B3FFDEBB29B0419025A2C69A32E8638E51CCEFAAD05350A"
         "978457CB5FB6DF994A02184000000000000000000000009CF2D6E3901DAC4C32EEC65D020102"},
    {78, "30818F020101301C06072A8648CE3D01023011020200BF06092A8648CE3D0102030105003034041825F8D06C97C822536D469CD5170"
         "CDD7BB9F500BD6DB110FB041875FF570E35CA94FB3780C2619D081C17AA59FBD5E591C1C40419032A16910E8F6C4B199BE24213857ABC"
         "9C992EDFB2471F3C6802180FFFFFFFFFFFFFFFFFFFFFFFEEB354B7270B2992B7818627020108"},
    {83, "3081A7020101301C06072A8648CE3D01023011020200EF06092A8648CE3D0102030105003040041E182DD45F5D470239B8983FEA47B"
         "8B292641C57F9BF84BAECDE8BB3ADCE30041E147A9C1D4C2CE9BE5D34EC02797F76667EBAD5A3F93FA2A524BFDE91EF28041F034912AD"
         "657F1D1C6B32EDB9942C95E226B06FB012CD40FDEA0D72197C8104021E200000000000000000000000000000474F7E69F42FE430931D0B"
         "455AAE8B020104"},
    {84, "3081A7020101301C06072A8648CE3D01023011020200EF06092A8648CE3D0102030105003040041E1ECF1B9D28D8017505E17475D3D"
         "F2982E243CA5CB5E9F94A3F36124A486E041E3EE257250D1A2E66CEF23AA0F25B12388DE8A10FF9554F90AFBAA9A08B6D041F02193279"
         "FC543E9F5F7119189785B9C60B249BE4820BAF6C24BDFA2813F8B8021E1555555555555555555555555555558CF77A5D0589D2A9340D96"
         "3B7AD703020106"},
};

std::vector<char> fromHex(const char* h)
{
    std::vector<char> out;
    for (std::size_t i = 0; h[i] && h[i + 1]; i += 2) {
        // Digits sort before letters in ASCII, and | 0x20 folds upper case to lower, so \"8F\"
        // becomes 8 * 16 + 15 = 143. Nothing else is checked, which suits the constant strings
        // above; an odd last digit would be dropped.
        auto v = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
        out.push_back(static_cast<char>(v(h[i]) * 16 + v(h[i + 1])));
    }
    return out;
}

}  // namespace

// The caller may index the whole array, so every row has to get its domain first. This makes it
// the expensive way in; the single lookups build what they hand out.
const StdECDesc* ECStdTab()
{
    const StdECDesc* t = rawRows();
    for (int i = 0; i < STD_EC_COUNT; ++i)
        handOut(&t[i]);
    return t;
}

const StdECDesc* getStdECDesc(StdECId id)
{
    const StdECDesc* t = rawRows();
    // Rows normally sit at id - 1, so id 5 is found at t[4] at once. The comparison guards that
    // assumption, and the loop below finds a row that sits elsewhere.
    if (id >= STD_EC_FIRST_ID && id <= STD_EC_LAST_ID && t[id - 1].id == id)
        return handOut(&t[id - 1]);
    for (int i = 0; i < STD_EC_COUNT; ++i)
        if (t[i].id == id)
            return handOut(&t[i]);
    return nullptr;
}

const StdECDesc* getStdECDescByOID(const ASNobjectId& oid)
{
    const StdECDesc* t = rawRows();
    // Some rows may have no object identifier and are passed over. When several rows share one,
    // the first in table order is returned.
    for (int i = 0; i < STD_EC_COUNT; ++i)
        if (t[i].oid != nullptr && *t[i].oid == oid)
            return handOut(&t[i]);
    return nullptr;
}

const StdECDesc* getStdECDescByOID(const char* dotted)
{
    if (dotted == nullptr)
        return nullptr;
    ASNobjectId oid(0);
    if (oid.build(dotted) <= 0)
        return nullptr;
    return getStdECDescByOID(oid);
}

const StdECDesc* getStdECDescByName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    const StdECDesc* t = rawRows();
    for (int i = 0; i < STD_EC_COUNT; ++i) {
        // Short, long and alternative names are equal in rank and compared without regard to case.
        // A row is tried with all its names before the next one, so an earlier row wins over a
        // later one with the same name.
        for (const char* n : {t[i].name, t[i].longName, t[i].altName})
            if (n != nullptr && strcasecmp(n, name) == 0)
                return handOut(&t[i]);
    }
    return nullptr;
}

// Finds the next row with the same curve parameters as d and an id above after. Passing the id of
// the last hit continues the search: after = 9 starts with id 10 at t[9]. A negative after counts
// as 0.
const StdECDesc* getStdECDescBySpecifiedDomain(const LvGeneralDsaKeyDomain& d, StdECId after)
{
    const int type = d.getKeyDomainType();
    if (type != LV_KEY_DOMAIN_TYPE_E2N && type != LV_KEY_DOMAIN_TYPE_EP)
        return nullptr;
    if (after >= STD_EC_LAST_ID)
        return nullptr;
    const StdECDesc* t = rawRows();
    for (StdECId id = (after < 0 ? 0 : after) + 1; id <= STD_EC_LAST_ID; ++id) {
        // Comparing needs real parameters, so each row passed on the way gets its domain built. A
        // search without a match builds all rows from the starting id on.
        const StdECDesc& r = *handOut(&t[id - 1]);
        if (type == LV_KEY_DOMAIN_TYPE_E2N) {
            // The type of d was settled above, and each branch uses the matching row pointer,
            // which is what makes the static_cast valid. Rows without a domain of that kind are
            // skipped.
            if (r.e2nDomain != nullptr &&
                ECSpecifiedDomain::compareDomains(*r.e2nDomain, static_cast<const LvE2nDsaKeyDomain&>(d)))
                return &r;
        } else if (r.epDomain != nullptr &&
                   ECSpecifiedDomain::compareDomains(*r.epDomain, static_cast<const LvEpDsaKeyDomain&>(d))) {
            return &r;
        }
    }
    return nullptr;
}

StdECId findStdECIdBySpecifiedDomain(const LvGeneralDsaKeyDomain& d, StdECId after)
{
    const StdECDesc* r = getStdECDescBySpecifiedDomain(d, after);
    return r == nullptr ? 0 : r->id;
}

const StdECDesc* getStdECDescBySpecifiedDomain(const ECSpecifiedDomain& s, StdECId after)
{
    // Three ways to a comparable form, cheapest first: the library domain s already has, then one
    // exported into a local, then the stored normal-basis encodings. The local d may go out of
    // scope, because the result points to the table and not to d.
    if (s.getLvDomain() != nullptr)
        return getStdECDescBySpecifiedDomain(*s.getLvDomain(), after);
    if (s.fieldID.type == OID_EC_EP_FIELD) {
        LvEpDsaKeyDomain d;
        if (s.exportDomain(d))
            return getStdECDescBySpecifiedDomain(d, after);
    } else if (s.fieldID.type == OID_EC_E2N_FIELD) {
        LvE2nDsaKeyDomain d;
        if (s.exportDomain(d))
            return getStdECDescBySpecifiedDomain(d, after);
    }
    // Reached when s has no library domain and none could be exported. These curves are compared
    // as ECSpecifiedDomain values instead. This step does not look at after, so a repeated search
    // returns the same row again; the loops below rely on their id check to stop.
    for (const NormalBasisCurve& c : kNormalBasis) {
        ECSpecifiedDomain sd(0x30);
        if (buildStdECSpecifiedDomain(c.id, sd) && sd.compare(s))
            return getStdECDesc(c.id);
    }
    return nullptr;
}

StdECId findStdECIdBySpecifiedDomain(const ECSpecifiedDomain& s, StdECId after)
{
    const StdECDesc* r = getStdECDescBySpecifiedDomain(s, after);
    return r == nullptr ? 0 : r->id;
}

// With withOid set, goes on past equal curves that have no object identifier and returns the first
// that has one. Without it, the first match is the answer.
const StdECDesc* getStdECDescBySpecifiedDomain(const ECSpecifiedDomain* s, bool withOid)
{
    if (s == nullptr)
        return nullptr;
    StdECId after = 0;
    for (int guard = 0; guard <= STD_EC_COUNT; ++guard) {
        const StdECDesc* r = getStdECDescBySpecifiedDomain(*s, after);
        if (r == nullptr || !withOid || r->oid != nullptr)
            return r;
        // A search that makes no progress has come back to the same row, as the normal-basis step
        // can. Going on would repeat it until guard runs out.
        if (r->id <= after)
            return nullptr;
        after = r->id;
    }
    return nullptr;
}

const ASNobjectId* getStdECDomainOIDBySpecifiedDomain(const ECSpecifiedDomain& s, StdECId after)
{
    for (int guard = 0; guard <= STD_EC_COUNT; ++guard) {
        const StdECDesc* r = getStdECDescBySpecifiedDomain(s, after);
        if (r == nullptr)
            return nullptr;
        if (r->oid != nullptr)
            return r->oid;
        if (r->id <= after)
            return nullptr;
        after = r->id;
    }
    return nullptr;
}

// Steps through the curves equal to id, one per call, in ascending order, ending with 0; the
// caller passes the previous result as after. With fixedClasses the answer comes from kClasses,
// otherwise from comparing parameters. For id 34 in the class 9, 34, 63 the fixed calls give 9,
// then 63, then 0.
StdECId findStdECIdByEqualValue(StdECId id, StdECId after, bool fixedClasses)
{
    if (fixedClasses) {
        const StdECId* c = classOf(id);
        if (c == nullptr)
            return 0;
        StdECId best = 0;
        for (int i = 0; i < 4; ++i)
            if (c[i] != 0 && c[i] != id && c[i] > after && (best == 0 || c[i] < best))
                best = c[i];
        return best;
    }
    const LvGeneralDsaKeyDomain* d = getStdECDomain(id);
    if (d == nullptr)
        return 0;
    StdECId r = findStdECIdBySpecifiedDomain(*d, after);
    // A curve equals itself, so the search meets id as well. Restarting behind it keeps id out of
    // the results.
    if (r == id)
        r = findStdECIdBySpecifiedDomain(*d, id);
    return r;
}

const StdECDesc* getStdECDescByEqualValue(StdECId id, StdECId after, bool fixedClasses)
{
    StdECId r = findStdECIdByEqualValue(id, after, fixedClasses);
    return r == 0 ? nullptr : getStdECDesc(r);
}

const char* getStdECDomainName(const StdECDesc* row, StdECDesc::NameType type)
{
    if (row == nullptr)
        return nullptr;
    switch (type) {
    case StdECDesc::NAME_SHORT:
        return row->name;
    case StdECDesc::NAME_LONG:
        return row->longName;
    case StdECDesc::NAME_ALT:
        return row->altName;
    }
    return nullptr;
}

const char* getStdECDomainName(StdECId id, StdECDesc::NameType type) { return getStdECDomainName(getStdECDesc(id), type); }

const char* getStdECDomainName(const ASNobjectId& oid, StdECDesc::NameType type)
{
    return getStdECDomainName(getStdECDescByOID(oid), type);
}

// Joins the row's own name and those of its equivalents with slashes, own name first and the
// others by ascending id. If the row lacks a name of this type the call fails and out is
// untouched, while an equivalent without one is left out.
bool getStdECDomainNames(std::string& out, const StdECDesc* row, StdECDesc::NameType type)
{
    const char* first = getStdECDomainName(row, type);
    if (first == nullptr)
        return false;
    out = first;
    for (StdECId e = findStdECIdByEqualValue(row->id, 0, true); e != 0;
         e = findStdECIdByEqualValue(row->id, e, true)) {
        const char* n = getStdECDomainName(getStdECDesc(e), type);
        if (n != nullptr) {
            out += "/";
            out += n;
        }
    }
    return true;
}

bool getStdECDomainNames(std::string& out, StdECId id, StdECDesc::NameType type)
{
    return getStdECDomainNames(out, getStdECDesc(id), type);
}

bool getStdECDomainNames(std::string& out, const ASNobjectId& oid, StdECDesc::NameType type)
{
    return getStdECDomainNames(out, getStdECDescByOID(oid), type);
}

const ASNobjectId* getStdECDomainOID(const StdECDesc* row) { return row == nullptr ? nullptr : row->oid; }
const ASNobjectId* getStdECDomainOID(StdECId id) { return getStdECDomainOID(getStdECDesc(id)); }
const ASNobjectId* getStdECDomainOID(const char* name) { return getStdECDomainOID(getStdECDescByName(name)); }

const char* getStdECDomainOID(std::string& out, const StdECDesc* row)
{
    const ASNobjectId* oid = getStdECDomainOID(row);
    if (oid == nullptr || !oid->convToString(out))
        return nullptr;
    // The returned text belongs to out and is valid until out is changed or destroyed.
    return out.c_str();
}

const char* getStdECDomainOID(std::string& out, StdECId id) { return getStdECDomainOID(out, getStdECDesc(id)); }
const char* getStdECDomainOID(std::string& out, const char* name)
{
    return getStdECDomainOID(out, getStdECDescByName(name));
}

const LvGeneralDsaKeyDomain* getStdECDomain(const StdECDesc* row)
{
    if (row == nullptr)
        return nullptr;
    // The row's field type decides which pointer counts. The result can be null although the row
    // exists, so callers check it separately.
    if (row->fieldType == EC_FIELD_PRIME)
        return row->epDomain;
    return row->e2nDomain;
}

const LvGeneralDsaKeyDomain* getStdECDomain(StdECId id) { return getStdECDomain(getStdECDesc(id)); }
const LvGeneralDsaKeyDomain* getStdECDomainByName(const char* name) { return getStdECDomain(getStdECDescByName(name)); }
const LvGeneralDsaKeyDomain* getStdECDomainByOID(const ASNobjectId& oid) { return getStdECDomain(getStdECDescByOID(oid)); }
const LvGeneralDsaKeyDomain* getStdECDomainByOID(const char* dotted) { return getStdECDomain(getStdECDescByOID(dotted)); }

const char* getStdECNormName(ECNormName norm)
{
    switch (norm) {
    case EC_NORM_SECG:
        return "SECG";
    case EC_NORM_NIST:
        return "NIST";
    case EC_NORM_BRAINPOOL:
        return "Brainpool";
    case EC_NORM_X962:
        return "X9.62";
    case EC_NORM_WTLS:
        return "WTLS";
    }
    return nullptr;
}

const char* getStdECNormName(const StdECDesc* row) { return row == nullptr ? nullptr : getStdECNormName(row->normName); }
const char* getStdECNormName(StdECId id) { return getStdECNormName(getStdECDesc(id)); }
const char* getStdECNormName(const ASNobjectId& oid) { return getStdECNormName(getStdECDescByOID(oid)); }

// The size is that of the field: the degree for a binary curve and the bit length of the prime for
// a prime curve. For any other domain type the order of the generator is measured. A failure in
// the library gives 0, which callers read as unknown.
unsigned long getStdECDomainKeyBits(const LvGeneralDsaKeyDomain* d)
{
    if (d == nullptr)
        return 0;
    try {
        const int type = d->getKeyDomainType();
        if (type == LV_KEY_DOMAIN_TYPE_E2N) {
            const auto* e = static_cast<const LvE2nDsaKeyDomain*>(d);
            return e->getCurve().getField()->getDeg();
        }
        if (type == LV_KEY_DOMAIN_TYPE_EP) {
            std::vector<unsigned char> p(1024);
            const unsigned int n = static_cast<const LvEpDsaKeyDomain*>(d)->getPrime(p.data(), 1024);
            return ecOctetsBitLength(p.data(), n);
        }
        return static_cast<const LvN&>(d->getGenOrder()).bits();
    } catch (const std::exception&) {
        return 0;
    }
}

unsigned long getStdECDomainKeyBits(const StdECDesc* row)
{
    if (row == nullptr)
        return 0;
    unsigned long bits = getStdECDomainKeyBits(getStdECDomain(row));
    // The four ids of kNormalBasis may have no library domain to measure, so their field sizes are
    // given here.
    if (bits == 0) {
        if (row->id == 77 || row->id == 78)
            return 191;
        if (row->id == 83 || row->id == 84)
            return 239;
    }
    return bits;
}

unsigned long getStdECDomainKeyBits(StdECId id) { return getStdECDomainKeyBits(getStdECDesc(id)); }
// Rounds up to whole octets: 191 bits give (191 + 7) / 8 = 24, and an unknown size of 0 stays 0.
unsigned long getStdECDomainKeyBytes(const StdECDesc* row) { return (getStdECDomainKeyBits(row) + 7) / 8; }
unsigned long getStdECDomainKeyBytes(StdECId id) { return getStdECDomainKeyBytes(getStdECDesc(id)); }

// Maps a field size to a security level of about half its bits, rounded down to a fixed step. 163
// gives 80, 239 gives 112, 256 gives 128 and 521 gives 256; below 160 the answer is 0.
unsigned int stdECStrengthOfBits(unsigned long b)
{
    if (b < 160)
        return 0;
    if (b < 192)
        return 80;
    if (b < 224)
        return 96;
    if (b < 256)
        return 112;
    if (b < 320)
        return 128;
    if (b < 384)
        return 160;
    if (b < 512)
        return 192;
    return 256;
}

unsigned int getStdECDomainStrength(const LvGeneralDsaKeyDomain* d) { return stdECStrengthOfBits(getStdECDomainKeyBits(d)); }

unsigned int getStdECDomainStrength(StdECId id)
{
    if (id >= STD_EC_FIRST_ID && id <= STD_EC_LAST_ID) {
        // These ids have a fixed level that the size table would not give: id 77 has 191 bits, one
        // short of the limit of 192, and would get 80.
        if (id >= 74 && id <= 78)
            return 96;
        return stdECStrengthOfBits(getStdECDomainKeyBits(id));
    }
    return getStdECDomainStrength(getStdECDomain(id));
}

unsigned int getStdECDomainStrength(const StdECDesc* row) { return row == nullptr ? 0 : getStdECDomainStrength(row->id); }

bool getStdECDomainDescription(std::string& out, const StdECDesc* row, bool withEquivalents,
                               StdECDesc::Language language)
{
    if (row == nullptr)
        return false;
    if (language != StdECDesc::LANG_EN && language != StdECDesc::LANG_PL)
        return false;
    const unsigned long bits = getStdECDomainKeyBits(row);
    // Stays empty when the size is unknown, so the sentences below simply lose that part. The
    // buffer has room for the longest unsigned long with either suffix.
    char size[48] = "";
    if (bits != 0)
        std::snprintf(size, sizeof size, language == StdECDesc::LANG_EN ? "%lu bit " : "%lu bitowym ", bits);
    const char* own = getStdECNormName(row);
    std::string norms = own != nullptr ? own : "";
    // Counts the norms listed in the text; the Polish sentence needs it to choose between singular
    // and plural.
    int count = 1;
    if (withEquivalents) {
        const StdECId* c = classOf(row->id);
        if (c != nullptr) {
            std::vector<StdECId> ids;
            for (int i = 0; i < 4; ++i)
                if (c[i] != 0 && c[i] != row->id)
                    ids.push_back(c[i]);
            // Class members are not stored in a promised order, so sorting fixes the text: the
            // row's own norm first, then the equivalents by id. For row 34 these are the norms of
            // 9 and 63. A norm that occurs twice is written twice.
            std::sort(ids.begin(), ids.end());
            for (StdECId e : ids) {
                const char* n = getStdECNormName(e);
                norms += "/";
                norms += n != nullptr ? n : "";
                ++count;
            }
        }
    }
    const bool prime = row->fieldType == EC_FIELD_PRIME;
    if (language == StdECDesc::LANG_EN) {
        out = norms + " curve over a " + size + (prime ? "prime field" : "binary field");
    } else {
        out = std::string("Krzywa nad ") + size + (prime ? "ciałem prostym" : "ciałem binarnym") +
              (count == 1 ? " z normy " : " z norm ") + norms;
    }
    return true;
}

bool getStdECDomainDescription(std::string& out, StdECId id, bool withEquivalents, StdECDesc::Language language)
{
    return getStdECDomainDescription(out, getStdECDesc(id), withEquivalents, language);
}

bool buildStdECSpecifiedDomain(StdECId id, ECSpecifiedDomain& s)
{
    // The normal-basis curves are decoded from their stored encoding, and this must come before
    // the table lookup, because s.build() needs a library domain to start from.
    for (const NormalBasisCurve& c : kNormalBasis) {
        if (c.id != id)
            continue;
        std::vector<char> der = fromHex(c.der);
        long r = s.readFromBuff(der.data(), static_cast<long>(der.size()), 0);
        if (r > 1)
            return true;
        if (!(s.fieldID.type == OID_EC_E2N_FIELD))
            return false;
        ECE2NFileld f(0);
        return f.readAny(&s.fieldID.value) == 1 && f.basis == OID_EC_E2N_NORMAL_BASIS;
    }
    const LvGeneralDsaKeyDomain* d = getStdECDomain(id);
    if (d == nullptr)
        return false;
    return s.build(*d);
}

bool buildStdECSpecifiedDomain(const StdECDesc* row, ECSpecifiedDomain& s)
{
    if (row == nullptr)
        return false;
    if (buildStdECSpecifiedDomain(row->id, s))
        return true;
    const LvGeneralDsaKeyDomain* d = getStdECDomain(row);
    return d != nullptr && s.build(*d);
}

bool buildStdECSpecifiedDomain(const ASNobjectId& oid, ECSpecifiedDomain& s)
{
    return buildStdECSpecifiedDomain(getStdECDescByOID(oid), s);
}

bool buildStdECSpecifiedDomain(const char* nameOrOid, ECSpecifiedDomain& s)
{
    if (nameOrOid == nullptr)
        return false;
    // Names take precedence; the text is parsed as a dotted object identifier when no row has such
    // a name. Text that is neither gives false.
    const StdECDesc* row = getStdECDescByName(nameOrOid);
    if (row != nullptr)
        return buildStdECSpecifiedDomain(row, s);
    ASNobjectId oid(0);
    if (oid.build(nameOrOid) <= 0)
        return false;
    return buildStdECSpecifiedDomain(getStdECDescByOID(oid), s);
}
