// Curve parameter vectors (ec_curve_test_schema): each case names a curve by its
// name and object identifier with p, a, b, G, n and h. The suite's table of
// standard domains must know the name and the identifier as the same curve and
// give exactly these values. A curve the table does not have (the suite offers
// no other domains, by design) is a refusal once both look-ups, by identifier and
// by name, have answered that they do not know it.
#include <string>
#include <vector>

#include "dl_common.h"
#include "runner.h"

namespace {

using wycheproof::Json;
using wycheproof::Outcome;
using dlwp::Bytes;

const char* kUnknown = "curve not in the suite's table of standard domains";

// The table's row of a case: by identifier, and by name when the case gives one.
// Null when the table knows neither; when it knows both they must agree.
const StdECDesc* rowOf(const Json& test, bool& conflict) {
    conflict = false;
    const StdECDesc* byOid = getStdECDescByOID(test["oid"].str().c_str());
    const StdECDesc* byName = test.has("name") ? getStdECDescByName(test["name"].str().c_str()) : nullptr;
    if (byOid && byName && getStdECDomain(byOid) != getStdECDomain(byName)) conflict = true;
    return byOid ? byOid : byName;
}

// A big-endian magnitude without its leading zero octets.
Bytes magnitude(const unsigned char* p, size_t n) {
    size_t i = 0;
    while (i < n && p[i] == 0) ++i;
    return Bytes(p + i, p + n);
}
Bytes magnitude(const Bytes& b) { return magnitude(b.data(), b.size()); }

bool supports(const Json& file) {
    if (file.strOr("algorithm", "") != "EcCurveTest" || !file.has("testGroups")) return false;
    bool conflict = false;
    for (const Json& g : file["testGroups"].items())
        for (const Json& t : g["tests"].items())
            if (t.has("oid") && rowOf(t, conflict)) return true;
    return false;  // not one curve the suite has
}

wycheproof::Result run(const Json&, const Json&, const Json& test) {
    bool conflict = false;
    const StdECDesc* row = rowOf(test, conflict);
    if (conflict) return Outcome::Rejected;
    if (!row) return wycheproof::refused(kUnknown);
    if (row->fieldType != EC_FIELD_PRIME) return Outcome::Rejected;  // the case describes a prime field
    const LvEpDsaKeyDomain* dom = row->epDomain;
    if (!dom) return Outcome::Rejected;  // a prime-field row without its domain
    std::vector<unsigned char> buf(1024);
    const unsigned len = (unsigned)buf.size();
    auto same = [&](unsigned got, const char* field) {
        return magnitude(buf.data(), got) == magnitude(wycheproof::unhex(test[field].str()));
    };
    if (!same(dom->getPrime(buf.data(), len), "p") || !same(dom->getA(buf.data(), len), "a") ||
        !same(dom->getB(buf.data(), len), "b"))
        return Outcome::Rejected;
    // The generator as an uncompressed point: 04 ‖ x ‖ y, both of the field's length.
    const unsigned g = dom->getGen(buf.data(), len);
    if (g < 3 || buf[0] != 0x04 || (g - 1) % 2 != 0) return Outcome::Rejected;
    const unsigned half = (g - 1) / 2;
    if (magnitude(buf.data() + 1, half) != magnitude(wycheproof::unhex(test["gx"].str())) ||
        magnitude(buf.data() + 1 + half, half) != magnitude(wycheproof::unhex(test["gy"].str())))
        return Outcome::Rejected;
    if (!same(dom->getGenOrder(buf.data(), len), "n")) return Outcome::Rejected;
    const int64_t h = test["h"].integer();
    if (h <= 0 || h > 0xFFFFFFFF || !(dom->getCofactor() == LvN((unsigned int)h, 1))) return Outcome::Rejected;
    return Outcome::Accepted;
}

const bool reg = wycheproof::registerHandler({"ec_curve_test_schema.json", supports, run});

}  // namespace
