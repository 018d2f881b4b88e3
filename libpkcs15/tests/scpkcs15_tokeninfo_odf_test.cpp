// EF.TokenInfo and EF.ODF: records built with the openssl generator read and
// write back byte for byte, elements we do not know are kept in their place,
// and the reading rules for order, repetition and padding hold.
#include <gtest/gtest.h>

#include <string>

#include "MemFile.h"
#include "asnpkcs15tokeninfo.h"
#include "pkcs15_testutil.h"
#include "scpkcs15err.h"
#include "scpkcs15odf.h"
#include "scpkcs15tokeninfo.h"

namespace {

using p15test::Bytes;

std::string hexOfBytes(const Bytes& b) { return suitetest::hexOf(b); }

// One TokenInfo configuration for the generator: the SEQUENCE's fields.
std::string tokenInfoConf(const std::string& fields)
{
    // The fields land directly behind the [ti] header, so a caller can open sections of its own at
    // the end of the string; everything up to the next bracketed header belongs to the TokenInfo
    // SEQUENCE.
    return "asn1=SEQUENCE:ti\n[ti]\n" + fields;
}

// Each accepted record is read, written and compared octet for octet, so a lost tag form or a
// reordered field shows up even where the decoded values would look the same. The table also holds
// the reading rules: the serial number may be absent with version 1 but not with version 0, and
// the flags may not be absent. The rows for twelve and thirteen elements leave the version out of
// the count: v, f and eleven [7] elements are read, one more [7] is refused.
TEST(TokenInfo, GeneratedRecordsRoundTrip)
{
    struct Case {
        const char* name;
        std::string conf;
        // False means that the record must not be accepted whole; the exact error code is left
        // open.
        bool ok;
    } cases[] = {
        {"no serial with version 0", tokenInfoConf("v=INTEGER:0\nf=FORMAT:HEX,BITSTRING:80\n"), false},
        {"no serial with version 1", tokenInfoConf("v=INTEGER:1\nf=FORMAT:HEX,BITSTRING:80\n"), true},
        {"only a version", tokenInfoConf("v=INTEGER:1\n"), false},
        {"serial, maker, implicit label",
         tokenInfoConf("v=INTEGER:0\ns=FORMAT:HEX,OCTETSTRING:0102030405\nm=UTF8String:Maker\n"
                       "l=IMPLICIT:0,UTF8String:Card label\nf=FORMAT:HEX,BITSTRING:40\n"),
         true},
        {"explicit label",
         tokenInfoConf("v=INTEGER:0\ns=FORMAT:HEX,OCTETSTRING:01\nl=EXPLICIT:0,UTF8String:Label\n"
                       "f=FORMAT:HEX,BITSTRING:00\n"),
         true},
        {"lastUpdate explicit A5",
         tokenInfoConf("v=INTEGER:1\nf=FORMAT:HEX,BITSTRING:00\nt=EXPLICIT:5,GENERALIZEDTIME:20260101120000Z\n"),
         true},
        {"lastUpdate implicit 85",
         tokenInfoConf("v=INTEGER:1\nf=FORMAT:HEX,BITSTRING:00\nt=IMPLICIT:5,GENERALIZEDTIME:20260101120000Z\n"),
         true},
        {"unknown tags kept in place",
         tokenInfoConf("v=INTEGER:1\nx=IMPLICIT:7,OCTETSTRING:AB\nf=FORMAT:HEX,BITSTRING:00\ny=SET:empty\n"
                       "i=IMPLICIT:3,UTF8String:Issuer\n[empty]\n"),
         true},
        {"seInfo, recordInfo, issuer, holder, language, extensions",
         tokenInfoConf("v=INTEGER:1\nf=FORMAT:HEX,BITSTRING:00\nse=SEQUENCE:seinfo\nri=IMPLICIT:1,SEQUENCE:ri\n"
                       "i=IMPLICIT:3,UTF8String:Iss\nh=IMPLICIT:4,UTF8String:Hol\npl=PRINTABLESTRING:pl\n"
                       "ext=IMPLICIT:6,SEQUENCE:ext\n"
                       "[seinfo]\ne1=SEQUENCE:se1\n[se1]\nse=INTEGER:1\nowner=OID:1.3.6.1.4.1.32473.9.2.1\n"
                       "aid=FORMAT:HEX,OCTETSTRING:A000000063\n"
                       "[ri]\nodf=IMPLICIT:0,INTEGER:16\naodf=IMPLICIT:6,INTEGER:32\n"
                       "[ext]\nany=OID:1.2.3\n"),
         true},
        {"extensions before language (the writer's order reversed)",
         tokenInfoConf("v=INTEGER:1\nf=FORMAT:HEX,BITSTRING:00\next=IMPLICIT:6,SEQUENCE:ext\npl=PRINTABLESTRING:en\n"
                       "[ext]\nany=NULL\n"),
         true},
        {"extensions after language",
         tokenInfoConf("v=INTEGER:1\nf=FORMAT:HEX,BITSTRING:00\npl=PRINTABLESTRING:en\next=IMPLICIT:6,SEQUENCE:ext\n"
                       "[ext]\nany=NULL\n"),
         true},
        {"maker after label refused",
         tokenInfoConf("v=INTEGER:1\nl=IMPLICIT:0,UTF8String:L\nm=UTF8String:M\nf=FORMAT:HEX,BITSTRING:00\n"), false},
        {"a second universal SEQUENCE after seInfo refused",
         tokenInfoConf("v=INTEGER:1\nf=FORMAT:HEX,BITSTRING:00\nse=SEQUENCE:e\nt=EXPLICIT:5,GENERALIZEDTIME:"
                       "20260101120000Z\npi=SEQUENCE:e\n[e]\n"),
         false},
        {"a field after the language refused",
         tokenInfoConf("v=INTEGER:1\npl=PRINTABLESTRING:en\nf=FORMAT:HEX,BITSTRING:00\n"), false},
        {"a thirteenth element leaves contents unused",
         tokenInfoConf("v=INTEGER:1\nf=FORMAT:HEX,BITSTRING:00\na=IMPLICIT:7,NULL\nb=IMPLICIT:7,NULL\n"
                       "c=IMPLICIT:7,NULL\nd=IMPLICIT:7,NULL\ne=IMPLICIT:7,NULL\ng=IMPLICIT:7,NULL\n"
                       "h=IMPLICIT:7,NULL\ni=IMPLICIT:7,NULL\nj=IMPLICIT:7,NULL\nk=IMPLICIT:7,NULL\n"
                       "l=IMPLICIT:7,NULL\nm=IMPLICIT:7,NULL\n"),
         false},
        {"twelve elements are read",
         tokenInfoConf("v=INTEGER:1\nf=FORMAT:HEX,BITSTRING:00\na=IMPLICIT:7,NULL\nb=IMPLICIT:7,NULL\n"
                       "c=IMPLICIT:7,NULL\nd=IMPLICIT:7,NULL\ne=IMPLICIT:7,NULL\ng=IMPLICIT:7,NULL\n"
                       "h=IMPLICIT:7,NULL\ni=IMPLICIT:7,NULL\nj=IMPLICIT:7,NULL\nk=IMPLICIT:7,NULL\n"
                       "l=IMPLICIT:7,NULL\n"),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes der = p15test::genconf(c.conf);
        // This check matters for the refused rows. With an empty der the condition below would
        // hold for any result, and a mistyped configuration would pass as a refusal.
        ASSERT_FALSE(der.empty()) << "the generator refused the configuration";
        ASNPkcs15TokenInfo ti;
        const long r = suitetest::readAll(ti, der);
        if (!c.ok) {
            // A refusal can show in two ways, as a result of zero or less or as a length that
            // stops short of the record, and both count.
            EXPECT_TRUE(r <= 0 || r != static_cast<long>(der.size()));
            continue;
        }
        ASSERT_EQ(r, static_cast<long>(der.size()));
        const Bytes out = suitetest::written(ti);
        EXPECT_EQ(hexOfBytes(out), hexOfBytes(der));
        // The announced length has to agree with the octets really written, because an enclosing
        // element would take its own length from it.
        EXPECT_EQ(ti.getLength(), static_cast<long>(der.size()));
        EXPECT_TRUE(p15test::opensslParses(out));
        ASNPkcs15TokenInfo copy;
        // Assignment into an object that already exists is tested here, not copy construction. Raw
        // elements and the implicit or explicit form of a tag must come along, or the output would
        // differ.
        copy = ti;
        EXPECT_EQ(hexOfBytes(suitetest::written(copy)), hexOfBytes(der)) << "a copy writes the same bytes";
    }
}

TEST(TokenInfo, FieldsAfterReading)
{
    const Bytes der = p15test::genconf(tokenInfoConf(
        "v=INTEGER:0\ns=FORMAT:HEX,OCTETSTRING:0A0B\nl=EXPLICIT:0,UTF8String:Explicit\nf=FORMAT:HEX,BITSTRING:80\n"
        "t=IMPLICIT:5,GENERALIZEDTIME:20260101120000Z\n"));
    ASSERT_FALSE(der.empty());
    ASNPkcs15TokenInfo ti;
    ASSERT_EQ(suitetest::readAll(ti, der), static_cast<long>(der.size()));
    EXPECT_TRUE(ti.wasSerialNumber);
    EXPECT_TRUE(ti.wasLabel);
    EXPECT_TRUE(ti.label == "Explicit");
    EXPECT_TRUE(ti.wasLastUpdate);
    // A BIT STRING numbers its bits from the top of the first octet. The content 80 therefore sets
    // named bit 0, which getBitFlags returns as the value 1.
    EXPECT_EQ(ti.tokenflags.getBitFlags() & 1, 1) << "readOnly is named bit 0";

    // A fresh record writes lastUpdate explicitly.
    ASNPkcs15TokenInfo fresh;
    const unsigned char serial[] = {1, 2};
    ASSERT_TRUE(fresh.build("Maker", 0, "Label", serial, sizeof serial, nullptr, nullptr));
    // The copied time was read from the implicit form 85. Explicit tags are switched on after the
    // assignment, so that the setting acts on the value that is finally written.
    fresh.lastUpdate = ti.lastUpdate;
    fresh.lastUpdate.setExplicitTagsOn();
    // Whether the field is present is kept apart from its value, so code that assigns the member
    // directly has to set this flag as well.
    fresh.wasLastUpdate = true;
    const Bytes out = suitetest::written(fresh);
    const std::string hex = hexOfBytes(out);
    // A5 is the constructed context tag 5 and 11 its length, 17 octets: the header 18 0F and the
    // 15 characters of 20260101120000Z. The implicit form would begin with 85 0F instead.
    EXPECT_NE(hex.find("A511180F"), std::string::npos) << hex;
    EXPECT_TRUE(p15test::opensslParses(out));

    // Removing the serial number leaves it out of what is written.
    ASSERT_TRUE(fresh.setSerialNumber(nullptr, 0));
    ASNPkcs15TokenInfo reread;
    // Writing does not raise the version when the serial number goes, so the result is the
    // combination that the first row of the round-trip table refuses.
    EXPECT_LE(suitetest::readAll(reread, suitetest::written(fresh)), 0) << "version 0 needs a serial number";
}

TEST(TokenInfo, SeInfoEntryThatDoesNotReadIsKeptAndRestRead)
{
    // The second entry carries a BOOLEAN after se: the list does not decode,
    // stays raw, and the holder after it is still read.
    const Bytes der = p15test::genconf(tokenInfoConf(
        "v=INTEGER:1\nf=FORMAT:HEX,BITSTRING:00\nse=SEQUENCE:list\nh=IMPLICIT:4,UTF8String:Holder\n"
        "[list]\na=SEQUENCE:ok\nb=SEQUENCE:bad\n[ok]\nse=INTEGER:1\n[bad]\nse=INTEGER:2\nx=BOOLEAN:TRUE\n"));
    ASSERT_FALSE(der.empty());
    ASNPkcs15TokenInfo ti;
    // The full length comes back although the list inside did not decode: a bad seInfo is no error
    // for the record around it.
    ASSERT_EQ(suitetest::readAll(ti, der), static_cast<long>(der.size()));
    // One bad entry puts the whole list among the raw elements, including its first entry, which
    // would read on its own. Callers must look at this flag and cannot expect a partly filled
    // list.
    EXPECT_FALSE(ti.wasSeInfo);
    EXPECT_TRUE(ti.wasHolderId);
    EXPECT_EQ(hexOfBytes(suitetest::written(ti)), hexOfBytes(der));
}

TEST(TokenInfo, CopyOfSeInfoIsIndependent)
{
    // The three entries differ on purpose: one has just the number, one adds an owner and one an
    // aid, so the comparison below also covers the optional fields.
    const Bytes der = p15test::genconf(tokenInfoConf(
        "v=INTEGER:1\nf=FORMAT:HEX,BITSTRING:00\nse=SEQUENCE:list\n[list]\na=SEQUENCE:e1\nb=SEQUENCE:e2\n"
        "c=SEQUENCE:e3\n[e1]\nse=INTEGER:1\n[e2]\nse=INTEGER:2\nowner=OID:1.2.3\n[e3]\nse=INTEGER:3\n"
        "aid=FORMAT:HEX,OCTETSTRING:A0\n"));
    ASSERT_FALSE(der.empty());
    ASNPkcs15TokenInfo ti;
    ASSERT_EQ(suitetest::readAll(ti, der), static_cast<long>(der.size()));
    ASSERT_EQ(ti.seInfo.GetCount(), 3);
    {
        // The copy lives in an inner block, so both its clean call and its destructor have run
        // before the source is written again at the end.
        ASNPkcs15TokenInfo copy;
        copy = ti;
        ASSERT_EQ(copy.seInfo.GetCount(), 3);
        __ListPosition* a = ti.seInfo.GetHeadPosition();
        __ListPosition* b = copy.seInfo.GetHeadPosition();
        // GetNext moves the position it is given and returns the element it stood on, so both
        // lists advance in step and the loop ends with them.
        while (a != nullptr && b != nullptr) {
            const ASNPkcs15SecEnvInfo* x = ti.seInfo.GetNext(a);
            const ASNPkcs15SecEnvInfo* y = copy.seInfo.GetNext(b);
            // Different addresses with equal contents show that the elements themselves were
            // copied and not just the pointers to them.
            EXPECT_NE(x, y);
            EXPECT_TRUE(*x == *y);
        }
        copy.clean();
    }
    EXPECT_EQ(hexOfBytes(suitetest::written(ti)), hexOfBytes(der)) << "cleaning the copy left the source";
}

// ---- ODF --------------------------------------------------------------------------------

long readOdf(SCPkcs15ODF& odf, const Bytes& bytes)
{
    MemFile in;
    // An empty vector may return a null data pointer, so nothing is written for an empty file.
    if (!bytes.empty())
        in.write(bytes.size(), bytes.data());
    // Without going back to the start, ReadObjects would begin behind the octets just written.
    in.set_pos(0);
    return odf.ReadObjects(&in, static_cast<unsigned int>(bytes.size()));
}

Bytes writeOdf(const SCPkcs15ODF& odf)
{
    MemFile out;
    long n = odf.WriteObjects(&out);
    // A failed write comes back as empty bytes, which then differ from the expected hex in the
    // caller's comparison. An ODF with no entries gives the same result.
    if (n < 0)
        return Bytes();
    return Bytes(out.pBuf, out.pBuf + out.length());
}

// One ODF entry [n] { Path } for the generator.
std::string odfEntry(const std::string& name, int n)
{
    // For a and 4 this gives a=EXPLICIT:4,SEQUENCE:a_p, an element starting with A4. The caller
    // has to supply the section [a_p] that holds the path.
    return name + "=EXPLICIT:" + std::to_string(n) + ",SEQUENCE:" + name + "_p\n";
}

TEST(Odf, GeneratedFilesRoundTrip)
{
    // The generator writes one value: the files are the contents of an outer
    // SEQUENCE, which the test strips.
    struct Case {
        const char* name;
        std::string fields;
        std::string sections;
        std::string padding;
        long result;  // positive: read, written back byte for byte
        int entries;
        // Elements kept raw are counted apart from the entries: the file with inline objects has
        // three elements, but GetCount gives 2 and the unrecognised list 1.
        int raw;
    } cases[] = {
        {"three kinds", odfEntry("a", 0) + odfEntry("b", 4) + odfEntry("c", 8),
         "[a_p]\np=FORMAT:HEX,OCTETSTRING:3F0050154401\n[b_p]\np=FORMAT:HEX,OCTETSTRING:4402\n"
         "[c_p]\np=FORMAT:HEX,OCTETSTRING:4403\ni=INTEGER:0\nl=IMPLICIT:0,INTEGER:10\n",
         "", 1, 3, 0},
        {"padding after the entries", odfEntry("a", 1), "[a_p]\np=FORMAT:HEX,OCTETSTRING:4401\n", "00 00 FF",
         1, 1, 0},
        {"inline objects kept raw in place",
         odfEntry("a", 0) + "b=EXPLICIT:0,SEQUENCE:inl\n" + odfEntry("c", 8),
         "[a_p]\np=FORMAT:HEX,OCTETSTRING:4401\n[inl]\nx=SEQUENCE:obj\n[obj]\nl=UTF8String:x\n"
         "[c_p]\np=FORMAT:HEX,OCTETSTRING:4403\n",
         "", 1, 2, 1},
        {"two certificate entries", odfEntry("a", 4) + odfEntry("b", 4),
         "[a_p]\np=FORMAT:HEX,OCTETSTRING:4401\n[b_p]\np=FORMAT:HEX,OCTETSTRING:4402\n", "", 1, 2, 0},
        {"a tenth kind [9] refused", odfEntry("a", 9), "[a_p]\np=FORMAT:HEX,OCTETSTRING:4401\n", "",
         SC_E_INVALID_DATA_FORMAT, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes outer = p15test::genconf("asn1=SEQUENCE:odf\n[odf]\n" + c.fields + c.sections);
        // An empty result means that the generator failed, and the header calculation reads
        // outer[1], so the size is checked first.
        ASSERT_GT(outer.size(), 2u);
        // Strip the outer SEQUENCE header (short or one-octet long form).
        const size_t hdr = outer[1] < 0x80 ? 2 : 2 + (outer[1] & 0x7F);
        // With a second octet of 2A the header is 2 octets long; with 81 C8 one more length octet
        // follows, and the contents start at offset 3.
        Bytes file(outer.begin() + static_cast<long>(hdr), outer.end());
        // This copy is taken before the padding is appended, because the written file is compared
        // with the entries alone.
        const Bytes entries = file;
        const Bytes pad = suitetest::unhex(c.padding);
        file.insert(file.end(), pad.begin(), pad.end());
        SCPkcs15ODF odf(nullptr);
        const long r = readOdf(odf, file);
        if (c.result < 0) {
            EXPECT_EQ(r, c.result);
            continue;
        }
        // Padding counts as read, although it yields no entry: the row with 00 00 FF returns three
        // octets more than its entry occupies.
        EXPECT_EQ(r, static_cast<long>(file.size()));
        EXPECT_EQ(odf.GetCount(), c.entries);
        EXPECT_EQ(odf.Entries().Unrecognised().GetCount(), c.raw);
        EXPECT_EQ(hexOfBytes(writeOdf(odf)), hexOfBytes(entries)) << "padding is not kept, the rest is";
    }
}

TEST(Odf, ReadingEdgesTable)
{
    // These files are written as hex because their point lies in octets the generator would not
    // produce. A leading 00 or FF means an empty file even with a good entry behind it. The entry
    // with length 08 has just 6 octets after its header and is refused. The path of one octet
    // cannot hold a two-octet identifier, yet its element is well formed, so all 7 octets are read
    // and it stays out of the entry count.
    struct Case {
        const char* name;
        std::string hex;
        long result;
        int entries;
    } cases[] = {
        {"empty file", "", 0, 0},
        {"starts with 00", "00 A0 06 30 04 04 02 44 01", 0, 0},
        {"starts with FF", "FF FF", 0, 0},
        {"record runs past the size", "A0 08 30 04 04 02 44 01", SC_E_INVALID_DATA_FORMAT, 0},
        {"indefinite length refused", "A0 80 30 04 04 02 44 01 00 00", SC_E_INVALID_DATA_FORMAT, 0},
        {"odd path kept raw", "A1 05 30 03 04 01 44", 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCPkcs15ODF odf(nullptr);
        EXPECT_EQ(readOdf(odf, suitetest::unhex(c.hex)), c.result);
        EXPECT_EQ(odf.GetCount(), c.entries);
    }
}

TEST(Odf, SearchByTagAndAddNewTail)
{
    SCPkcs15ODF odf(nullptr);
    ASSERT_EQ(readOdf(odf, suitetest::unhex("A4 06 30 04 04 02 44 01 A8 06 30 04 04 02 44 02 A4 06 30 04 04 02 44 03")),
              24);
    // A null position starts the search at the head. Each hit leaves the position where the next
    // call goes on, so the same variable has to be passed again unchanged.
    __ListPosition* pos = nullptr;
    const SCPkcs15OdfEntry* first = odf.SearchObjectByTag(0xA4, pos);
    ASSERT_NE(first, nullptr);
    unsigned short id = 0;
    ASSERT_EQ(first->inner.getPath(&id, 1), 1);
    EXPECT_EQ(id, 0x4401);
    const SCPkcs15OdfEntry* second = odf.SearchObjectByTag(0xA4, pos);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->inner.getPath(&id, 1), 1);
    // The entry in between has tag A8 and is passed over, so the second hit is the third entry of
    // the file.
    EXPECT_EQ(id, 0x4403);
    EXPECT_EQ(odf.SearchObjectByTag(0xA4, pos), nullptr);
    // After the last hit the position is null again, and a further call with it would start from
    // the head. Loops must therefore stop on the null result.
    EXPECT_EQ(pos, nullptr);

    SCPkcs15ODF fresh(nullptr);
    const unsigned short path[] = {0x3F00, 0x4404};
    // The tag is given as 88 and written as A8: the constructed bit 20 is added, since the entry
    // wraps a SEQUENCE.
    ASSERT_NE(fresh.AddNewTail(0x88, path, 2), nullptr);
    const Bytes out = writeOdf(fresh);
    // Two identifiers make 4 octets of path, 04 04; with that header the SEQUENCE holds 6, and
    // with its own header the entry holds 8.
    EXPECT_EQ(hexOfBytes(out), p15test::norm("A8 08 30 06 04 04 3F 00 44 04"));
    EXPECT_TRUE(p15test::opensslParses(out));
    SCPkcs15ODF reread(nullptr);
    EXPECT_EQ(readOdf(reread, out), static_cast<long>(out.size()));
    EXPECT_EQ(reread.GetCount(), 1);
}

TEST(TokenInfoFile, ReadObjectsCodes)
{
    SCPkcs15TokenInfo file(nullptr);
    MemFile in;
    // This is a well-formed OCTET STRING, so the refusal comes from the wrong outer tag and not
    // from a broken length.
    const Bytes junk = suitetest::unhex("04 02 01 02");
    in.write(junk.size(), junk.data());
    in.set_pos(0);
    EXPECT_EQ(file.ReadObjects(&in, static_cast<unsigned int>(junk.size())), SC_E_INVALID_DATA_FORMAT);
    // The pointer starts out as a value that is not null and is never followed, so the check below
    // proves that a failing call really sets it to null.
    ASNPkcs15TokenInfo* record = reinterpret_cast<ASNPkcs15TokenInfo*>(1);
    EXPECT_EQ(file.GetPkcs15TokenInfo(&record), SC_E_BAD_USAGE) << "no card: the read fails";
    EXPECT_EQ(record, nullptr);
}

TEST(Pkcs15Errors, NamesAndDescriptions)
{
    char buffer[64];
    EXPECT_STREQ(SCPkcs15_GetSymbolicErrorCode(SC_E_PKCS15_INVALID_HANDLE, nullptr, 0), "SC_E_PKCS15_INVALID_HANDLE");
    EXPECT_STREQ(SCPkcs15_GetSymbolicErrorCode(0, nullptr, 0), "SC_OK");
    // A positive code without a name of its own is formatted into the caller's buffer, and that
    // buffer is returned. The named codes above need no buffer.
    const char* five = SCPkcs15_GetSymbolicErrorCode(5, buffer, 16);
    EXPECT_EQ(five, buffer);
    EXPECT_STREQ(five, "OK (5)");
    // "OK (5)" needs 7 characters with its terminator, so a size of 6 gives the general text. That
    // text would not fit either, so callers must use the returned pointer and not read their
    // buffer.
    EXPECT_STREQ(SCPkcs15_GetSymbolicErrorCode(5, buffer, 6), "OK (>0)");
    EXPECT_STREQ(SCPkcs15_GetErrorDescription(SC_W_PKCS15_OPERATION_NOT_RELIABLE, nullptr, 0),
                 "Operacja się powiodła, ale uzyskane dane mogą być niepoprawne i wymagają dokładniejszego sprawdzenia");
    // Outside the table: the smart-card library answers.
    const long unknownFamily = sc_detail::code(0xE000000000020077ULL);
    // Comparing with the library's own answer keeps the test independent of the name it gives to
    // this code.
    EXPECT_STREQ(SCPkcs15_GetSymbolicErrorCode(unknownFamily, nullptr, 0),
                 SC_GetSymbolicErrorCode(unknownFamily, nullptr, 0));
    EXPECT_STREQ(SCPkcs15_GetSymbolicErrorCode(SC_E_FILE_NOT_FOUND, nullptr, 0),
                 SC_GetSymbolicErrorCode(SC_E_FILE_NOT_FOUND, nullptr, 0));
}

}  // namespace
