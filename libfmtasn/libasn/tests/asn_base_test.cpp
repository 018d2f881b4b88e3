// Identifier and length octets, kept encodings, explicit tagging, digests.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <functional>
#include <memory>
#include <string>

#include "ZirizException.h"
#include "asn_testutil.h"
#include "asnany.h"
#include "asnbool.h"
#include "asnexpl.h"
#include "asnint.h"
#include "asnocstr.h"

namespace {

// Rows of this type drive the header reader with one input each; the later tests apply the same
// read and write cycle to typed values. A plain read decodes and later writes minimal lengths,
// while a kept read writes back the octets it received, from a view of the input or from a private
// copy. Explicit tagging adds an outer header, which has to close exactly where the inner value
// does. Conversions from raw holders and digests are then checked against those written forms.
// Inputs are often overwritten after a read, to show whether a value still depends on them.
struct ReadCase {
    const char* name;
    const char* input;
    // Space the value may use, counted from its first octet; -1 sets no limit.
    long maxLen;
    unsigned char readFlags;
    // Octets consumed on success, 0 for a refusal, or EASN_NDEF where a private copy of an
    // indefinite value was asked for. In the row "non-minimal 81", 3 header octets and 5 of
    // contents give 8.
    long expected;
};

// What the header reader accepts and refuses, through an ASNany(TAG_ANY).
TEST(ASNobjectHeader, ReadTable)
{
    const ReadCase cases[] = {
        {"multi-octet tag 1F", "1F 01 00", -1, 0, 0},
        {"multi-octet tag 3F", "3F 00", -1, 0, 0},
        {"multi-octet tag 9F", "9F 01 00", -1, 0, 0},
        {"multi-octet tag BF", "BF 00", -1, 0, 0},
        // Universal tag 0 is the end-of-contents marker, never a value.
        {"tag 0 non-minimal", "00 82 00 00", -1, 0, 0},
        {"tag 0 with contents", "00 01 00", -1, 0, 0},
        {"tag 0 constructed", "20 00", -1, 0, 0},
        {"tag 0 inside indefinite", "30 80 00 82 00 00 00 00", -1, 0, 0},
        {"five length octets", "04 85 00 00 00 00 01 AA", -1, 0, 0},
        // Refused outright: above 2^31 - 1, never an allocation of 4 GiB.
        {"length 2^32-1", "04 84 FF FF FF FF", -1, 0, 0},
        {"length 2^31", "04 84 80 00 00 00", -1, 0, 0},
        // Allowed size but far more than the input holds: refused, nothing allocated.
        {"length beyond input", "04 84 7F FF FF FF AA", -1, 0, 0},
        {"non-minimal 81", "04 81 05 01 02 03 04 05", -1, 0, 8},
        {"non-minimal 82", "04 82 00 05 01 02 03 04 05", -1, 0, 9},
        {"primitive indefinite", "04 80 00 00", -1, 0, 0},
        {"maxLen 0", "05 00", 0, 0, 0},
        {"maxLen 1", "05 00", 1, 0, 0},
        {"maxLen exact", "04 02 AA BB", 4, 0, 4},
        {"maxLen short", "04 02 AA BB", 3, 0, 0},
        {"unlimited", "04 02 AA BB", -1, 0, 4},
        {"copy of indefinite, limited", "30 80 05 00 00 00", 6, ASN_FLAG_CONST | ASN_FLAG_COPY, EASN_NDEF},
        {"copy of indefinite, unlimited", "30 80 05 00 00 00", -1, ASN_FLAG_CONST | ASN_FLAG_COPY, EASN_NDEF},
        {"indefinite, kept view", "30 80 05 00 00 00", -1, ASN_FLAG_CONST, 6},
        // An indefinite value must end inside the space it was given.
        {"indefinite, no room after header", "30 80 00 00", 2, 0, 0},
        {"indefinite, room for header and end", "30 80 00 00", 4, 0, 4},
        {"indefinite, element past the space", "30 80 05 00 00 00", 5, 0, 0},
        {"empty input", "", -1, 0, 0},
        {"truncated contents", "04 03 AA", -1, 0, 0},
    };
    for (const auto& c : cases) {
        std::vector<char> in = hexBytes(c.input);
        // A new holder for each row, so that no tag or flag is carried over from the row before.
        ASNany any(TAG_ANY);
        EXPECT_EQ(readHex(any, in, c.maxLen, c.readFlags), c.expected) << c.name;
    }
}

TEST(ASNobjectHeader, NonMinimalLengthsWrittenBackAsReceivedOnlyWhenKept)
{
    for (const char* input : {"04 81 02 AA BB", "04 82 00 02 AA BB", "04 84 00 00 00 02 AA BB"}) {
        std::vector<char> in = hexBytes(input);
        ASNoctstr plain(0);
        ASSERT_GT(readHex(plain, in, -1, 0), 0) << input;
        // Decoding alone forgets how the length was spelled, so all three inputs come out with the
        // one-octet length 02.
        EXPECT_EQ(encodeHex(plain), "04 02 AA BB");
        ASNoctstr kept(0);
        ASSERT_EQ(readHex(kept, in, -1, ASN_FLAG_CONST), static_cast<long>(in.size()));
        EXPECT_EQ(encodeHex(kept), toHex(in));
        EXPECT_EQ(kept.getLength(), static_cast<long>(in.size()));
        ASNoctstr copied(0);
        ASSERT_EQ(readHex(copied, in, -1, ASN_FLAG_CONST | ASN_FLAG_COPY), static_cast<long>(in.size()));
        // ASN_FLAG_COPY is only the request. Once the copy is made, the value carries
        // ASN_FLAG_OWNCOPY in its place.
        EXPECT_TRUE(copied.getFlags() & ASN_FLAG_OWNCOPY);
        EXPECT_FALSE(copied.getFlags() & ASN_FLAG_COPY);
        in.assign(in.size(), 0);  // the private copy does not depend on the input
        EXPECT_EQ(encodeHex(copied), normHex(input));
    }
}

TEST(ASNobjectHeader, IdentifierRules)
{
    {
        ASNany any(TAG_ANY);
        std::vector<char> in = hexBytes("A3 03 02 01 05");
        EXPECT_EQ(readHex(any, in, -1, 0), 5);
        // The holder takes on the identifier it met, context class and constructed bit included.
        EXPECT_EQ(any.tag, 0xA3);
    }
    {
        ASNoctstr o(0);
        std::vector<char> in = hexBytes("24 80 04 01 41 00 00");
        EXPECT_EQ(readHex(o, in, -1, 0), 7);
        // The tag keeps the constructed bit as read: 04 with 20 added is 24.
        EXPECT_EQ(o.tag, 0x24);
    }
    {
        // A universal type refuses a context identifier unless it is tagged.
        ASNinteger i(0);
        std::vector<char> in = hexBytes("80 01 05");
        EXPECT_EQ(readHex(i, in, -1, 0), 0);
        // Setting this flag is what lets the same object take the context identifier it has just
        // refused.
        i.flags |= ASN_FLAG_TAGGED;
        EXPECT_EQ(readHex(i, in, -1, 0), 3);
        EXPECT_EQ(i.tag, 0x80);
        EXPECT_EQ(static_cast<unsigned long long>(i), 5u);
    }
    {
        ASNinteger i(0);
        std::vector<char> in = hexBytes("22 03 02 01 05");
        // 22 is the INTEGER tag 02 with the constructed bit 20, a form that type does not have.
        EXPECT_EQ(readHex(i, in, -1, 0), 0) << "constructed INTEGER";
    }
}

// An element is taken only with the value's class and number, in a form the
// type has, both by reading and by converting a raw element: what is taken
// then writes back the same identifier, which reads again.
TEST(ASNobjectHeader, ClassNumberAndFormMatch)
{
    struct Case {
        const char* name;
        // A factory, because reading, converting and reading back each need an object that no
        // earlier step has touched.
        std::function<std::unique_ptr<ASNobject>()> make;
        const char* input;
        bool taken;
        // Also converted from a raw element (a wrapper's conversion keeps its
        // own identifier: its holder checks the element's first).
        bool viaAny;
    };
    // The tag is captured by value, since the returned lambda runs after the outer call has ended.
    auto octets = [](unsigned char t) { return [t] { return std::unique_ptr<ASNobject>(new ASNoctstr(t)); }; };
    auto integer = [] { return std::unique_ptr<ASNobject>(new ASNinteger(0)); };
    auto wrapped = [] { return std::unique_ptr<ASNobject>(new ASNexpl<ASNinteger>(0xA3)); };
    const Case cases[] = {
        {"[1] octets", octets(0x81), "81 01 41", true, true},
        {"[1] octets constructed", octets(0x81), "A1 03 04 01 41", true, true},
        {"[1] octets from a universal BOOLEAN", octets(0x81), "01 01 41", false, true},
        {"[1] octets from application 1", octets(0x81), "41 01 41", false, true},
        {"[1] octets from private 1", octets(0x81), "C1 01 41", false, true},
        {"OCTET STRING from [4]", octets(0), "84 01 41", false, true},
        {"INTEGER", integer, "02 01 05", true, true},
        {"INTEGER constructed", integer, "22 03 02 01 05", false, true},
        {"INTEGER from [2]", integer, "82 01 05", false, true},
        {"explicit wrapper", wrapped, "A3 03 02 01 05", true, true},
        {"explicit wrapper primitive", wrapped, "83 03 02 01 05", false, false},
        {"explicit wrapper application", wrapped, "63 03 02 01 05", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<char> in = hexBytes(c.input);
        std::unique_ptr<ASNobject> v = c.make();
        const long r = readHex(*v, in, -1, 0);
        ASNany raw(TAG_ANY);
        // The raw holder must accept every input, also those the type refuses. That shows a
        // refusal comes from the identifier rules and not from a malformed element.
        ASSERT_EQ(readHex(raw, in, -1, 0), static_cast<long>(in.size()));
        std::unique_ptr<ASNobject> converted = c.make();
        const int a = converted->readAny(&raw);
        if (!c.taken) {
            EXPECT_LE(r, 0);
            if (c.viaAny) {
                // Only the value 1 means converted; the exact code of a refusal is left open.
                EXPECT_NE(a, 1);
            }
            continue;
        }
        ASSERT_EQ(r, static_cast<long>(in.size()));
        EXPECT_EQ(encodeHex(*v), normHex(c.input));
        ASSERT_EQ(a, 1);
        EXPECT_EQ(encodeHex(*converted), normHex(c.input));
        std::unique_ptr<ASNobject> again = c.make();
        // What was written must be readable by a new object of the same type and give the same
        // octets once more.
        const std::vector<char> out = encode(*v);
        ASSERT_EQ(readHex(*again, out, -1, 0), static_cast<long>(out.size()));
        EXPECT_EQ(encodeHex(*again), normHex(c.input));
    }
}

TEST(ASNobjectLength, LenOfLenAndWriteLength)
{
    ASNnull n(0);
    const struct {
        long len;
        int lol;
    } rows[] = {{0, 1}, {127, 1}, {128, 2}, {255, 2}, {256, 3}, {65535, 3}, {65536, 4},
                {16777215, 4}, {16777216, 5}, {0xFFFFFFFFL, 5}};
    // The steps lie where one more octet is needed: 127 fits in a single octet, while 128 is
    // written as 81 80 and takes two.
    for (const auto& r : rows)
        EXPECT_EQ(n.lenOfLen(r.len), r.lol) << r.len;
    char buf[10];
    // A length of -1 stands for the indefinite form, a single octet 80.
    EXPECT_EQ(n.write_length(buf, -1), 1);
    EXPECT_EQ(toHex(buf, 1), "80");
    EXPECT_EQ(n.write_length(buf, 16777216), 5);
    EXPECT_EQ(toHex(buf, 5), "84 01 00 00 00");
    // 200 is C8, which is above 127 and so needs the prefix 81.
    EXPECT_EQ(n.write_length(buf, 200), 2);
    EXPECT_EQ(toHex(buf, 2), "81 C8");
}

TEST(ASNobjectWrite, EmptyContentsWriteOnlyTheHeader)
{
    ASNnull n(0);
    EXPECT_EQ(encodeHex(n), "05 00");
    ASNany seq(0x30);
    EXPECT_EQ(encodeHex(seq), "30 00");
    EXPECT_EQ(seq.getLength(), 2);
}

TEST(ASNobjectExplicit, WriteReadAndLengths)
{
    ASNinteger i(0x81);
    i.setExplicitTagsOn();
    // Turning explicit tags on moves the context tag outwards and gives it the constructed bit, so
    // 81 becomes A1. The inner tag returns to the universal 02.
    EXPECT_EQ(i.explTag, 0xA1);
    EXPECT_EQ(i.tag, 0x02);
    i = 5ULL;
    EXPECT_EQ(encodeHex(i), "A1 03 02 01 05");
    EXPECT_EQ(i.getLength(), 5);
    // With explicit tags on, getTag reports the outer identifier, the first octet that is written.
    EXPECT_EQ(i.getTag(), 0xA1);

    // Inner indefinite, outer definite: the outer length counts 80 and 00 00.
    ASNoctstr o(0x80);
    o.setExplicitTagsOn();
    o.build("AB", 2);
    // Tag and flag are set by hand to get a constructed, indefinite inner value. The two built
    // octets do not appear in the output, so the inner part is 24 80 00 00 and the outer length is
    // 4.
    o.tag = 0x24;
    o.flags |= ASN_FLAG_NDEF;
    // A constructed value built in memory writes its segments: none here.
    EXPECT_EQ(encodeHex(o), "A0 04 24 80 00 00");
    EXPECT_EQ(o.getLength(), 6);

    ASNinteger r(0x81);
    r.setExplicitTagsOn();
    std::vector<char> in = hexBytes("A1 03 02 01 07");
    EXPECT_EQ(readHex(r, in, -1, 0), 5);
    EXPECT_EQ(static_cast<unsigned long long>(r), 7u);
    EXPECT_EQ(r.explTag, 0xA1);
}

TEST(ASNobjectExplicit, OuterMustEncloseExactlyTheInnerValue)
{
    struct Case {
        const char* input;
        long expected;
    } cases[] = {
        {"A1 03 02 01 07", 5},
        {"A1 04 02 01 07 00", 0},     // outer longer than the inner value
        {"A1 02 02 01 07", 0},        // outer shorter
        {"A1 80 02 01 07 00 00", 7},  // indefinite outer: its end-of-contents octets belong to it
        {"A1 80 02 01 07 05 00", 0},  // no end-of-contents octets after the inner value
        {"A1 80 02 01 07", 0},        // input ends before them
        {"81 03 02 01 07", 0},        // primitive outer identifier
        {"BF 03 02 01 07", 0},        // multi-octet outer identifier
        {"21 03 02 01 07", 0},        // universal outer identifier
    };
    // The outer length has to agree with the inner value, which takes 3 octets here: 04 leaves one
    // over and 02 cuts it short, and both give 0.
    for (const auto& c : cases) {
        std::vector<char> in = hexBytes(c.input);
        ASNinteger r(0x81);
        r.setExplicitTagsOn();
        EXPECT_EQ(readHex(r, in, -1, 0), c.expected) << c.input;
    }
    // Kept: the whole outer TLV, end-of-contents octets included, is written back.
    std::vector<char> in = hexBytes("A1 80 02 01 07 00 00 05 00");
    ASNinteger r(0x81);
    r.setExplicitTagsOn();
    MemFile m(in.data(), static_cast<long>(in.size()), 0, 0);
    EXPECT_EQ(r.read(&m, -1, ASN_FLAG_CONST), 7);
    EXPECT_EQ(m.get_pos(), 7);
    EXPECT_EQ(encodeHex(r), "A1 80 02 01 07 00 00");
    EXPECT_EQ(r.getLength(), 7);
    ASNinteger copy(0x81);
    copy.setExplicitTagsOn();
    // The buffer length of 9 is an upper bound, not the size of the value. The private copy
    // succeeds although the outer header is indefinite; the INTEGER inside has a definite length.
    EXPECT_EQ(copy.readFromBuff(in.data(), 9, ASN_FLAG_CONST | ASN_FLAG_COPY), 7);
    EXPECT_EQ(encodeHex(copy), "A1 80 02 01 07 00 00");
}

TEST(ASNobjectExplicit, WriteWithUnknownOuterTagAsserts)
{
    ASNinteger i(TAG_ANY);
    i.setExplicitTagsOn();
    // There is no context tag to move outwards, so the outer tag stays unknown. Setting the value
    // is allowed, and the assertion comes at the write.
    EXPECT_EQ(i.explTag, TAG_ANY);
    i = 1ULL;
    try {
        MemFile m;
        i.write(&m);
        // Reached only when the write returned without throwing.
        FAIL() << "no assertion";
    } catch (const ZirizException& e) {
        EXPECT_NE(std::string(e.what()).find("Assertion explTag != TAG_ANY failed in libfmtasn/libasn/asnbase"),
                  std::string::npos)
            << e.what();
    }
}

TEST(ASNobjectIndefinite, ConsumedCountIsWhatWasRead)
{
    // Non-minimal lengths inside an indefinite value: the result and the kept
    // encoding cover the octets actually read, not a re-encoded length.
    std::vector<char> in = hexBytes("30 80 04 81 01 AA 02 82 00 01 05 00 00 01 01 FF");
    for (unsigned char rf : {0, ASN_FLAG_CONST}) {
        ASNany any(TAG_ANY);
        MemFile m(in.data(), static_cast<long>(in.size()), 0, 0);
        // The 13 octets are the header 30 80, then 04 81 01 AA, then 02 82 00 01 05, and the
        // closing 00 00. The 01 01 FF behind them belongs to the next element.
        EXPECT_EQ(any.read(&m, -1, rf), 13) << int(rf);
        EXPECT_EQ(m.get_pos(), 13);
        if (rf) {
            EXPECT_EQ(any.getLength(), 13);
            EXPECT_EQ(encodeHex(any), toHex(in.data(), 13));
        } else {
            // Without a kept encoding the inner lengths become minimal, which leaves 10 octets,
            // but the indefinite outer form remains. A count taken from this output would not
            // match the 13 octets read.
            EXPECT_EQ(encodeHex(any), "30 80 04 01 AA 02 01 05 00 00");
        }
    }
}

TEST(ASNobjectIndefinite, NestingDepthIsBounded)
{
    // Builds a well-formed value of the given depth: that many 30 80 headers, then as many 00 00
    // pairs, 4 octets for each level.
    auto nested = [](int depth) {
        std::vector<char> v;
        for (int i = 0; i < depth; ++i) {
            v.push_back(0x30);
            v.push_back(static_cast<char>(0x80));
        }
        for (int i = 0; i < depth; ++i) {
            v.push_back(0);
            v.push_back(0);
        }
        return v;
    };
    for (unsigned char rf : {0, ASN_FLAG_CONST}) {
        // The limit itself is still accepted; one level more is refused.
        std::vector<char> ok = nested(ASN_MAX_DEPTH);
        ASNany a(TAG_ANY);
        EXPECT_EQ(readHex(a, ok, -1, rf), static_cast<long>(ok.size()));
        std::vector<char> deep = nested(ASN_MAX_DEPTH + 1);
        ASNany b(TAG_ANY);
        EXPECT_EQ(readHex(b, deep, -1, rf), 0);
        // A reader that recursed for each level without a bound could exhaust the stack on these
        // 100000 levels.
        std::vector<char> huge = nested(100000);
        ASNany c(TAG_ANY);
        EXPECT_EQ(readHex(c, huge, -1, rf), 0);
    }
}

TEST(ASNobjectCopy, CopyOfAKeptViewOutlivesTheSource)
{
    // Declared outside the block so that it outlives both the source value and the input vector.
    ASNinteger copy(0);
    {
        std::vector<char> in = hexBytes("02 81 02 01 00");
        ASNinteger src(0);
        ASSERT_EQ(readHex(src, in, -1, ASN_FLAG_CONST), 5);
        // With ASN_FLAG_CONST the copy also keeps the received spelling, here the length 81 02,
        // and not only the number.
        ASSERT_EQ(copy.copyObject(&src, ASN_FLAG_CONST), 1);
        in.assign(in.size(), 0x55);
    }
    // ASan would report a use after free if the copy kept a view.
    EXPECT_EQ(encodeHex(copy), "02 81 02 01 00");
    EXPECT_EQ(static_cast<unsigned long long>(copy), 256u);
}

TEST(ASNobjectAny, ShiftOperatorResults)
{
    ASNany any(TAG_ANY);
    std::vector<char> in = hexBytes("02 01 05");
    ASSERT_EQ(readHex(any, in, -1, 0), 3);
    ASNinteger i(0);
    // The operator decodes the element in the holder and returns 1, or -1 when its tag does not
    // fit the type.
    EXPECT_EQ(i << any, 1);
    EXPECT_EQ(static_cast<unsigned long long>(i), 5u);
    ASNbool b(0);
    EXPECT_EQ(b << any, -1) << "wrong universal tag";
    ASNnull n(0);
    EXPECT_EQ(n << any, -1);

    // An explicit value decoded from a holder of its outer TLV.
    ASNany outer(TAG_ANY);
    std::vector<char> e = hexBytes("A2 03 02 01 09");
    ASSERT_EQ(readHex(outer, e, -1, 0), 5);
    ASNinteger x(0x82);
    // The holder has the outer element A2, so x must be set up for explicit [2] before the
    // conversion.
    x.setExplicitTagsOn();
    EXPECT_EQ(x << outer, 1);
    EXPECT_EQ(static_cast<unsigned long long>(x), 9u);
    EXPECT_EQ(encodeHex(x), "A2 03 02 01 09");

    // From a holder that keeps its encoding the value still writes its outer
    // header, and it does not keep a view of the holder.
    ASNany keptOuter(TAG_ANY);
    std::vector<char> e2 = hexBytes("A2 81 05 02 82 00 01 09");
    // The 8 octets are the outer header A2 81 05 and the inner 02 82 00 01 09. The converted value
    // is written with minimal lengths, which makes it 5 octets.
    ASSERT_EQ(readHex(keptOuter, e2, -1, ASN_FLAG_CONST), 8);
    ASNinteger y(0x82);
    y.setExplicitTagsOn();
    EXPECT_EQ(y << keptOuter, 1);
    EXPECT_EQ(encodeHex(y), "A2 03 02 01 09");
    EXPECT_EQ(y.getLength(), 5);
    ASNinteger z(0);
    ASNany keptInner(TAG_ANY);
    std::vector<char> e3 = hexBytes("02 81 01 09");
    ASSERT_EQ(readHex(keptInner, e3, -1, ASN_FLAG_CONST), 4);
    // z first keeps its own view of 02 81 01 09. The conversion that follows must drop it,
    // otherwise the write would give the old spelling back.
    ASSERT_EQ(readHex(z, e3, -1, ASN_FLAG_CONST), 4);
    EXPECT_EQ(z << keptInner, 1);
    EXPECT_EQ(encodeHex(z), "02 01 09");
}

TEST(ASNobjectMemory, VectorsAndBuffers)
{
    ASNinteger i(0);
    std::vector<char> empty;
    // An empty vector gives -1, unlike the empty input in the header table, which gives 0.
    EXPECT_EQ(i.readFromVector(empty, 0), -1);
    std::vector<char> v = hexBytes("02 02 01 00");
    EXPECT_EQ(i.readFromVector(v, 0), 4);
    // The vector starts with one octet to show that writing replaces the old content and does not
    // append to it.
    std::vector<char> out(1, 'x');
    EXPECT_EQ(i.writeToVector(out), 4);
    EXPECT_EQ(toHex(out), "02 02 01 00");

    ASNoctstr wrapper(0);
    // The octet string takes the whole encoding, header included, as its contents. That is why the
    // result is 4 and the value can be read back from it.
    EXPECT_EQ(i.writeToOctStr(&wrapper), 4);
    ASNinteger back(0);
    EXPECT_EQ(back.readFromOctStr(&wrapper, 0), 4);
    EXPECT_EQ(static_cast<unsigned long long>(back), 256u);
}

// Gives the reference result, calculated by OpenSSL directly over the encoded octets. The call
// sets n to the digest size, so the text has just that many octets.
std::string opensslDigest(const EVP_MD* md, const std::vector<char>& data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), out, &n, md, nullptr);
    return toHex(out, n);
}

TEST(ASNobjectDigest, MatchesTheEncodingDigest)
{
    // Mixes a non-minimal length with an indefinite value nested in another, so that the written
    // form differs between a plain and a kept read.
    std::vector<char> in = hexBytes("30 80 04 81 02 AA BB A0 80 05 00 00 00 00 00");
    struct {
        LvHashAlgo algo;
        const EVP_MD* md;
    } algos[] = {{LV_HASH_DHF_ALGO_SHA1, EVP_sha1()},
                 {LV_HASH_DHF_ALGO_SHA256, EVP_sha256()},
                 {LV_HASH_DHF_ALGO_SHA512, EVP_sha512()},
                 {LV_HASH_DHF_ALGO_SHA3_256, EVP_sha3_256()},
                 {LV_HASH_DHF_ALGO_MD5, EVP_md5()}};
    for (unsigned char rf : {0, ASN_FLAG_CONST, ASN_FLAG_CONST | ASN_FLAG_COPY}) {
        ASNany any(TAG_ANY);
        long r = readHex(any, in, -1, rf);
        // A private copy of an indefinite value is refused, which leaves nothing to digest in this
        // mode.
        if (rf & ASN_FLAG_COPY) {
            EXPECT_EQ(r, EASN_NDEF);
            continue;
        }
        ASSERT_EQ(r, static_cast<long>(in.size()));
        // The digest must match what the value writes, not what was read: after a plain read, 04
        // 81 02 AA BB is written as 04 02 AA BB.
        std::vector<char> written = encode(any);
        for (const auto& a : algos) {
            // 64 octets hold the longest of these digests, SHA-512. For the shorter ones only the
            // first n octets are compared.
            unsigned char buf[64];
            EXPECT_EQ(any.computeDigest(a.algo, buf, sizeof buf), 1);
            unsigned int n = static_cast<unsigned int>(EVP_MD_size(a.md));
            EXPECT_EQ(toHex(buf, n), opensslDigest(a.md, written)) << int(rf) << " " << a.algo;
        }
    }
}

TEST(ASNobjectDigest, BufferAndAlgorithmChecks)
{
    ASNnull n(0);
    unsigned char buf[64];
    EXPECT_EQ(n.computeDigest(LV_HASH_DHF_ALGO_SHA256, buf, 32), 1);
    // Expects the call to throw and checks the assertion text. A missing exception is recorded
    // without ending the test, so the remaining combinations still run.
    auto expectAssert = [&](LvHashAlgo a, unsigned char* b, long len, const char* text) {
        try {
            n.computeDigest(a, b, len);
            ADD_FAILURE() << "no assertion for " << text;
        } catch (const ZirizException& e) {
            EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
        }
    };
    // SHA-256 needs 32 octets. The call above succeeds with exactly that many, and one less is an
    // assertion.
    expectAssert(LV_HASH_DHF_ALGO_SHA256, buf, 31,
                 "Assertion (unsigned int)digestBuffLen >= dhfCtx->getHashOctets() failed in libfmtasn/libasn/asnbase");
    expectAssert(LV_HASH_DHF_ALGO_SHA256, nullptr, 32,
                 "Assertion digestBuff != NULL && digestBuffLen > 0 failed in libfmtasn/libasn/asnbase");
    expectAssert(LV_HASH_DHF_ALGO_SHA256, buf, 0, "Assertion digestBuff != NULL && digestBuffLen > 0 failed in");
    // An algorithm that computeDigest does not take ends in the same assertion as the value 0,
    // even with a buffer that is large enough.
    expectAssert(LV_HASH_DHF_ALGO_GHASH128, buf, 64, "Assertion false failed in libfmtasn/libasn/asnbase");
    expectAssert(static_cast<LvHashAlgo>(0), buf, 64, "Assertion false failed in libfmtasn/libasn/asnbase");
}

}  // namespace

namespace {

TEST(ASNobjectExplicit, IndefiniteOuterEndsInsideTheGivenSpace)
{
    std::vector<char> in = hexBytes("A1 80 02 01 07 00 00");
    ASNinteger r(0x81);
    r.setExplicitTagsOn();
    // Five octets cover the outer header and the inner value but not the closing 00 00. Those
    // octets are present in the input, yet they lie beyond the limit, so the result is 0.
    EXPECT_EQ(readHex(r, in, 5, 0), 0);
    // The same object reads the value once the limit takes in all 7 octets; the refusal before it
    // leaves nothing behind that gets in the way.
    EXPECT_EQ(readHex(r, in, 7, 0), 7);
}

}  // namespace
