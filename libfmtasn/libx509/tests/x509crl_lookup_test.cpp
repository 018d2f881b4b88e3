// The ordered lookup of revoked serials on lists of some hundred entries:
// families of serials whose 8-octet heads differ, tie or alias, listed in
// shuffled order with repeats, read parsed and lazily. Every listed serial is
// found with the values of its last entry, asked in any encoding of its value;
// its neighbours (one more or less, a prefix, one octet longer) are not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <random>

#include "x509crl_util.h"

using namespace crltest;

namespace {

const int hookInstalled = installReadHook();

const Bytes kSigAlg = tlv(0x30, cat({{0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0B}, {0x05, 0x00}}));
const Bytes kIssuer = tlv(0x30, tlv(0x31, tlv(0x30, cat({{0x06, 0x03, 0x55, 0x04, 0x03}, tlv(0x0C, bytesOf("CA"))}))));
const Bytes kThis = tlv(0x17, bytesOf("240101000000Z"));
const Bytes kV2 = {0x02, 0x01, 0x01};

// A v2 CRL of these entries under a signature the tests never check.
Bytes crlOf(const Bytes& entries)
{
    const Bytes tbs = tlv(0x30, cat({kV2, kSigAlg, kIssuer, kThis, tlv(0x30, entries)}));
    return tlv(0x30, cat({tbs, kSigAlg, tlv(0x03, {0x00, 0x01, 0x02})}));
}

// Drops the sign octets that do not change the value.
Bytes minimal(Bytes v)
{
    while (v.size() > 1 && ((v[0] == 0x00 && !(v[1] & 0x80)) || (v[0] == 0xFF && (v[1] & 0x80))))
        v.erase(v.begin());
    return v;
}

// The same value with one redundant sign octet in front.
Bytes padded(const Bytes& v) { return cat({{static_cast<uint8_t>(v[0] & 0x80 ? 0xFF : 0x00)}, v}); }

// Entry number i is revoked on 2023-01-01 plus i minutes, with reason i % 11
// (7 is no reason: the entry carries none and reads as unspecified).
long long dateOf(std::size_t i) { return 1672531200LL + 60LL * static_cast<long long>(i); }
CRLReasonEnum reasonOf(std::size_t i) { return i % 11 == 7 ? CRLR_UNSPECIFIED : static_cast<CRLReasonEnum>(i % 11); }

Bytes entryOf(const Bytes& serial, std::size_t i)
{
    const long long t = dateOf(i) - 1672531200LL;
    char date[16];
    std::snprintf(date, sizeof date, "2301%02d%02d%02d00Z", static_cast<int>(1 + t / 86400),
                  static_cast<int>(t / 3600 % 24), static_cast<int>(t / 60 % 60));
    Bytes exts;
    if (i % 11 != 7)
        exts = tlv(0x30, tlv(0x30, cat({{0x06, 0x03, 0x55, 0x1D, 0x15}, tlv(0x04, tlv(0x0A, {static_cast<uint8_t>(i % 11)}))})));
    return tlv(0x30, cat({tlv(0x02, serial), tlv(0x17, bytesOf(date)), exts}));
}

struct Family {
    const char* name;
    std::function<Bytes(std::mt19937&, std::size_t)> serial;  // minimal encodings
};

Bytes randomBytes(std::mt19937& rng, std::size_t n)
{
    Bytes b(n);
    for (uint8_t& x : b)
        x = static_cast<uint8_t>(rng());
    return b;
}

const Family kFamilies[] = {
    {"short values of one to three octets", [](std::mt19937& rng, std::size_t) {
         return minimal(randomBytes(rng, 1 + rng() % 3));
     }},
    {"twenty octets sharing their first twelve", [](std::mt19937& rng, std::size_t) {
         return cat({{0x4A, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB}, randomBytes(rng, 8)});
     }},
    {"heads that alias: 0x80 octets against the end of a key", [](std::mt19937& rng, std::size_t i) {
         // 0x01 followed by up to nine octets drawn from {0x80, 0x00, 0x7F}.
         Bytes b{0x01};
         const std::size_t n = i % 10;
         static const uint8_t kOctets[] = {0x80, 0x00, 0x7F};
         for (std::size_t k = 0; k < n; ++k)
             b.push_back(kOctets[rng() % 3]);
         return b;
     }},
    {"negative values", [](std::mt19937& rng, std::size_t) {
         Bytes b = randomBytes(rng, 1 + rng() % 9);
         b[0] |= 0x80;
         return minimal(b);
     }},
    {"mixed lengths and signs", [](std::mt19937& rng, std::size_t) {
         return minimal(randomBytes(rng, 1 + rng() % 24));
     }},
};

// What is not listed although it is close to a listed serial.
std::vector<Bytes> neighbours(const Bytes& v)
{
    std::vector<Bytes> out;
    Bytes up = v, down = v;
    up.back() = static_cast<uint8_t>(up.back() + 1);
    down.back() = static_cast<uint8_t>(down.back() - 1);
    out.push_back(minimal(up));
    out.push_back(minimal(down));
    if (v.size() > 1)
        out.push_back(minimal(Bytes(v.begin(), v.end() - 1)));
    out.push_back(minimal(cat({v, {0x80}})));
    out.push_back(minimal(cat({v, {0x00}})));
    return out;
}

TEST(CrlLookup, EveryListedSerialAndNoNeighbour)
{
    constexpr std::size_t kDistinct = 600;
    for (const Family& f : kFamilies) {
        SCOPED_TRACE(f.name);
        std::mt19937 rng(20240101);
        // Distinct serials, a third of them listed a second time later on.
        std::vector<Bytes> serials;
        std::map<Bytes, std::size_t> first, last;
        for (std::size_t i = 0; serials.size() < kDistinct && i < 100 * kDistinct; ++i) {
            const Bytes s = f.serial(rng, i);
            if (first.count(s) == 0) {
                first[s] = 0;
                serials.push_back(s);
            }
        }
        ASSERT_EQ(serials.size(), kDistinct);
        std::vector<Bytes> listed = serials;
        for (std::size_t i = 0; i < serials.size(); i += 3)
            listed.push_back(serials[i]);
        std::shuffle(listed.begin(), listed.end(), rng);
        std::vector<Bytes> entries;
        for (std::size_t i = 0; i < listed.size(); ++i) {
            if (last.count(listed[i]) == 0)
                first[listed[i]] = i;
            last[listed[i]] = i;
            entries.push_back(entryOf(listed[i], i));
        }
        Bytes joined;
        for (const Bytes& e : entries)
            joined.insert(joined.end(), e.begin(), e.end());
        const Bytes der = crlOf(joined);

        SignedCertRevList parsed, lazy;
        ASSERT_GT(readAll(parsed, der), 0);
        ASSERT_EQ(lazy.readFromVectorLazy(std::vector<char>(der.begin(), der.end())), static_cast<long>(der.size()));
        for (SignedCertRevList* crl : {&parsed, &lazy}) {
            SCOPED_TRACE(crl == &parsed ? "parsed" : "lazy");
            const RevokedCertificates& list = crl->tbsCertList.revokedCertificates;
            list.sort();
            ASSERT_EQ(list.getLookupMap().size(), kDistinct);
            for (const Bytes& s : serials) {
                const std::size_t at = last[s];
                for (const Bytes& form : {s, padded(s)}) {
                    ASNinteger asked;
                    asked.build(reinterpret_cast<const char*>(form.data()), form.size());
                    const RevokedCertificates::SimpleCRLentry* hit = list.findSorted(asked);
                    ASSERT_NE(hit, nullptr) << suitetest::hexOf(form);
                    EXPECT_EQ(hit->revocationDate.exportTime(false), dateOf(at));
                    EXPECT_EQ(hit->reason, reasonOf(at));
                    X509time d;
                    CRLReasonEnum r = CRLR_AA_COMPROMISE;
                    ASSERT_EQ(list.findRevocation(asked, d, r), 1);
                    EXPECT_EQ(d.exportTime(false), dateOf(at));
                    EXPECT_EQ(r, reasonOf(at));
                }
                EXPECT_EQ(list.getLookupMap().count(std::string(s.begin(), s.end())), 1u);
                for (const Bytes& n : neighbours(s)) {
                    if (last.count(n) != 0)
                        continue;
                    ASNinteger asked;
                    asked.build(reinterpret_cast<const char*>(n.data()), n.size());
                    EXPECT_EQ(list.findSorted(asked), nullptr) << suitetest::hexOf(n);
                    X509time d;
                    CRLReasonEnum r = CRLR_AA_COMPROMISE;
                    EXPECT_EQ(list.findRevocation(asked, d, r), 0) << suitetest::hexOf(n);
                    EXPECT_EQ(r, CRLR_AA_COMPROMISE);
                }
            }
        }

        // Without the lookup the walk finds the first entry of a repeated serial.
        SignedCertRevList unsorted;
        ASSERT_GT(readAll(unsorted, der), 0);
        const RevokedCertificates& list = unsorted.tbsCertList.revokedCertificates;
        for (std::size_t i = 0; i < serials.size(); i += 3) {
            ASNinteger asked;
            asked.build(reinterpret_cast<const char*>(serials[i].data()), serials[i].size());
            EXPECT_EQ(list.findSorted(asked), nullptr);
            X509time d;
            CRLReasonEnum r;
            ASSERT_EQ(list.findRevocation(asked, d, r), 1);
            EXPECT_EQ(d.exportTime(false), dateOf(first[serials[i]]));
        }
    }
}

}  // namespace
