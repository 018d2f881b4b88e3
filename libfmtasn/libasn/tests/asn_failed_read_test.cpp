// A read that fails leaves its value empty: no component keeps a view into the
// input of that read or of an earlier one. Every case reads a value well first,
// then fails a read into the same value, frees both inputs and only then looks
// at the value, so that under AddressSanitizer any view left behind shows as a
// use after free.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MemFile.h"
#include "asnc_testutil.h"
#include "asnchoice.h"
#include "asnint.h"
#include "asnobjid.h"
#include "asnocstr.h"
#include "asnseql.h"
#include "asnsetl.h"

namespace {

using asnc::hex;

// SEQUENCE { OBJECT IDENTIFIER, OCTET STRING } with no clean() of its own, as
// most fixed SEQUENCE types of the suite are written.
class Pair : public ASNsequenceF {
public:
    Pair() : ASNsequenceF(0), value(0) {}

    long read_contents(GenericFile* file, long length) override
    {
        const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
        const long a = oid.read(file, length, f);
        if (a <= 0)
            return a;
        if (a >= length)
            return EASN_NOMATCH;
        const long b = value.read(file, length - a, f);
        if (b <= 0)
            return b;
        return a + b == length ? 1 : EASN_NOMATCH;
    }
    long write_contents(GenericFile* file) const override
    {
        const long r = oid.write(file);
        return r <= 0 ? r : value.write(file);
    }
    long lenOfBody() const override { return oid.getLength() + value.getLength(); }
    void digestOfBody(LvHash* hash) const override
    {
        oid.computeDigest(hash);
        value.computeDigest(hash);
    }

    ASNobjectId oid;
    ASNoctstr value;
};

// SEQUENCE { INTEGER, SEQUENCE OF Pair, OCTET STRING }: containers nested in
// a fixed SEQUENCE.
class Outer : public ASNsequenceF {
public:
    Outer() : ASNsequenceF(0), version(0), pairs(0), tail(0) {}

    long read_contents(GenericFile* file, long length) override
    {
        const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
        long used = 0;
        for (ASNobject* part : {static_cast<ASNobject*>(&version), static_cast<ASNobject*>(&pairs),
                                static_cast<ASNobject*>(&tail)}) {
            if (used >= length)
                return EASN_NOMATCH;
            const long r = part->read(file, length - used, f);
            if (r <= 0)
                return r;
            used += r;
        }
        return used == length ? 1 : EASN_NOMATCH;
    }
    long write_contents(GenericFile* file) const override
    {
        for (const ASNobject* part : {static_cast<const ASNobject*>(&version),
                                      static_cast<const ASNobject*>(&pairs), static_cast<const ASNobject*>(&tail)}) {
            const long r = part->write(file);
            if (r <= 0)
                return r;
        }
        return 1;
    }
    long lenOfBody() const override { return version.getLength() + pairs.getLength() + tail.getLength(); }
    void digestOfBody(LvHash* hash) const override
    {
        version.computeDigest(hash);
        pairs.computeDigest(hash);
        tail.computeDigest(hash);
    }

    ASNinteger version;
    ASNsequenceList<Pair> pairs;
    ASNoctstr tail;
};

// CHOICE { INTEGER, Pair }.
class IntOrPair : public ASNchoice {
public:
    IntOrPair() : ASNchoice(0), number(0)
    {
        list[0] = &number;
        list[1] = &pair;
        list[2] = nullptr;
    }
    ASNobject** getAllowedList() const override { return const_cast<ASNobject**>(list); }

    ASNinteger number;
    Pair pair;
    ASNobject* list[3];
};

bool keepsNoView(const ASNobject& o) { return (o.getFlags() & (ASN_FLAG_CONST | ASN_FLAG_OWNCOPY)) == 0; }

void expectEmpty(const Pair& p)
{
    EXPECT_EQ(p.oid.getMemory(), nullptr);
    EXPECT_EQ(p.oid.lenOfBody(), 0);
    EXPECT_EQ(p.value.getMemory(), nullptr);
    EXPECT_EQ(p.value.getContentsLength(), 0);
    EXPECT_TRUE(keepsNoView(p));
    EXPECT_TRUE(keepsNoView(p.oid));
    EXPECT_TRUE(keepsNoView(p.value));
}

void expectEmpty(const Outer& o)
{
    EXPECT_EQ(o.version.getMemory(), nullptr);
    EXPECT_EQ(o.pairs.GetCount(), 0);
    EXPECT_EQ(o.tail.getMemory(), nullptr);
    EXPECT_EQ(o.tail.getContentsLength(), 0);
    EXPECT_TRUE(keepsNoView(o));
    EXPECT_TRUE(keepsNoView(o.version));
    EXPECT_TRUE(keepsNoView(o.tail));
}

const char kPair[] = "30 09 06 03 2A 03 04 04 02 AA BB";
const char kOuter[] = "30 13 02 01 01 30 0B 30 09 06 03 2A 03 04 04 02 AA BB 04 01 CC";

struct Case {
    const char* name;
    std::function<ASNobject*()> make;
    std::string good;
    std::string bad;
    unsigned char flags;
    std::function<void(const ASNobject&)> expectEmptyValue;
};

template <class T>
std::function<ASNobject*()> maker()
{
    return [] { return new T(); };
}

void outerEmpty(const ASNobject& o) { expectEmpty(static_cast<const Outer&>(o)); }

std::vector<Case> cases()
{
    const unsigned char kept = ASN_FLAG_CONST;
    const unsigned char copied = ASN_FLAG_CONST | ASN_FLAG_COPY;
    const std::string twoPairs = std::string("30 16 ") + kPair + " " + kPair;
    return {
        {"fixed SEQUENCE: outer length beyond the input", maker<Outer>(), kOuter,
         "30 13 02 01 01 30 0B 30 09 06 03 2A 03 04", kept, outerEmpty},
        {"fixed SEQUENCE: nested value of a wrong type", maker<Outer>(), kOuter,
         "30 13 02 01 01 30 0B 30 09 06 03 2A 03 04 05 02 AA BB 04 01 CC", kept, outerEmpty},
        {"fixed SEQUENCE: last component of a wrong type", maker<Outer>(), kOuter,
         "30 13 02 01 01 30 0B 30 09 06 03 2A 03 04 04 02 AA BB 05 01 CC", kept, outerEmpty},
        {"fixed SEQUENCE, own copy: nested value of a wrong type", maker<Outer>(), kOuter,
         "30 13 02 01 01 30 0B 30 09 06 03 2A 03 04 05 02 AA BB 04 01 CC", copied, outerEmpty},
        {"fixed SEQUENCE, own copy: first component cut short", maker<Outer>(), kOuter,
         "30 13 02 05 01 30 0B 30 09 06 03 2A 03 04 04 02 AA BB 04 01 CC", copied, outerEmpty},
        {"fixed SEQUENCE, decoded: identifier of another type", maker<Outer>(), kOuter,
         "31 13 02 01 01 30 0B 30 09 06 03 2A 03 04 04 02 AA BB 04 01 CC", 0, outerEmpty},
        {"SEQUENCE OF: second element cut short", maker<ASNsequenceList<Pair>>(), twoPairs,
         std::string("30 16 ") + kPair + " 30 09 06 03 2A 03 04 04 05 AA BB", kept,
         [](const ASNobject& o) {
             const auto& l = static_cast<const ASNsequenceList<Pair>&>(o);
             EXPECT_EQ(l.GetCount(), 0);
             EXPECT_TRUE(keepsNoView(l));
         }},
        {"SEQUENCE OF: empty input", maker<ASNsequenceList<Pair>>(), twoPairs, "", kept,
         [](const ASNobject& o) { EXPECT_EQ(static_cast<const ASNsequenceList<Pair>&>(o).GetCount(), 0); }},
        {"SET OF: second element cut short", maker<ASNsetList<ASNoctstr>>(), "31 06 04 01 01 04 01 02",
         "31 06 04 01 01 04 05 02", kept,
         [](const ASNobject& o) {
             const auto& s = static_cast<const ASNsetList<ASNoctstr>&>(o);
             EXPECT_EQ(s.GetCount(), 0);
             EXPECT_TRUE(keepsNoView(s));
         }},
        {"CHOICE: chosen SEQUENCE cut short", maker<IntOrPair>(), kPair, "30 09 06 03 2A 03 04 04 05 AA BB",
         kept,
         [](const ASNobject& o) {
             const auto& c = static_cast<const IntOrPair&>(o);
             EXPECT_EQ(c.getChosen(), nullptr);
             expectEmpty(c.pair);
             EXPECT_EQ(c.number.getMemory(), nullptr);
         }},
        {"CHOICE: no alternative matches", maker<IntOrPair>(), kPair, "04 01 01", kept,
         [](const ASNobject& o) {
             const auto& c = static_cast<const IntOrPair&>(o);
             EXPECT_EQ(c.getChosen(), nullptr);
             expectEmpty(c.pair);
         }},
    };
}

TEST(AsnFailedRead, LeavesNoViewIntoFreedOrOldInput)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ASNobject> value(c.make());
        auto good = std::make_unique<std::vector<char>>(hex(c.good));
        ASSERT_GT(asnc::readFrom(*value, *good, c.flags), 0);
        auto bad = std::make_unique<std::vector<char>>(hex(c.bad));
        if (bad->empty())
            bad->reserve(1);
        EXPECT_LE(asnc::readFrom(*value, *bad, c.flags), 0);
        good.reset();
        bad.reset();

        c.expectEmptyValue(*value);
        // Writing and measuring touch only what the value owns (a CHOICE with
        // nothing chosen has nothing to write).
        if (dynamic_cast<ASNchoice*>(value.get()) == nullptr) {
            MemFile out;
            EXPECT_GT(value->write(&out), 0);
            EXPECT_GT(value->getLength(), 0);
        }
    }
}

// A fixed SEQUENCE read again after a failure holds exactly the new value.
TEST(AsnFailedRead, ValueReadsAgainAfterAFailure)
{
    Outer o;
    std::vector<char> bad = hex("30 13 02 01 01 30 0B 30 09 06 03 2A 03 04 05 02 AA BB 04 01 CC");
    EXPECT_LE(asnc::readFrom(o, bad, ASN_FLAG_CONST), 0);
    std::vector<char> good = hex(kOuter);
    ASSERT_EQ(asnc::readFrom(o, good, ASN_FLAG_CONST), static_cast<long>(good.size()));
    ASSERT_EQ(o.pairs.GetCount(), 1);
    EXPECT_EQ(asnc::toHex(asnc::encode(o)), asnc::toHex(good));
}

// A component that a later, shorter value leaves out keeps no view into the
// encoding the first read held: a successful read empties what it does not
// reach again.
TEST(AsnFailedRead, ComponentsNotReadAgainKeepNoView)
{
    IntOrPair c;
    auto first = std::make_unique<std::vector<char>>(hex(kPair));
    ASSERT_GT(asnc::readFrom(c, *first, ASN_FLAG_CONST | ASN_FLAG_COPY), 0);
    std::vector<char> second = hex("02 01 07");
    ASSERT_EQ(asnc::readFrom(c, second, ASN_FLAG_CONST), 3);
    first.reset();
    EXPECT_EQ(c.getChosen(), &c.number);
    expectEmpty(c.pair);
}

}  // namespace
