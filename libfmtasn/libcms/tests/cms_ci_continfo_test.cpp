// ContentInfo: definite and indefinite reading, writing, the streamed reader
// at every split of its input and the streamed writer; streaming against
// one-shot reading on `openssl cms -sign -stream` output.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../libasn/tests/asnc_testutil.h"
#include "ZirizException.h"
#include "asnany.h"
#include "asnint.h"
#include "asnocstr.h"
#include "asnoids.h"
#include "continfo/continfo.h"

using asnc::encodeHex;
using asnc::hex;
using asnc::readFrom;
using asnc::toHex;

namespace {

// Encoder output is compared as text, so expected strings pass through the same parse and print;
// spacing and letter case in a literal then make no difference.
std::string norm(const std::string& h) { return toHex(hex(h)); }

// The whole OBJECT IDENTIFIER element: 2 header octets and 9 contents octets. A sequence holding
// it alone is 0B long; one that also holds the 7 octets A0 05 04 03 61 62 63 is 12 (hex) long, 20
// octets with its own header.
const char* kData = "06 09 2A 86 48 86 F7 0D 01 07 01";

// The outline of a SignedData for the oracle test: version, digest
// algorithms, the encapsulated content info, then the remaining elements
// (certificates, signer infos) held raw. Streams like the real one: member by
// member, the encapsulated content in pieces.
class ShellSignedData : public ASNsequenceF {
public:
    ShellSignedData() : ASNsequenceF(0), version(0), digestAlgorithms(TAG_ANY), encap(0) {}
    ~ShellSignedData() override { clearRest(); }

    long read_contents(GenericFile* f, long len) override { return readAll(f, len, false); }
    long read_ndfl_contents(GenericFile* f, long limit) override { return readAll(f, limit, true); }
    // Writes the members in the order they are read and stops at the first failure. lenOfBody has
    // to add up the same members, or the length written ahead of the contents would not match
    // them.
    long write_contents(GenericFile* f) const override
    {
        if (version.write(f) <= 0 || digestAlgorithms.write(f) <= 0 || encap.write(f) <= 0)
            return EASN_FILE;
        for (const auto& e : rest)
            if (e->write(f) <= 0)
                return EASN_FILE;
        return 1;
    }
    long lenOfBody() const override
    {
        long n = version.getLength() + digestAlgorithms.getLength() + encap.getLength();
        for (const auto& e : rest)
            n += e->getLength();
        return n;
    }

    // Resumes where the last call stopped: stage names the member being read, and once it is 3 the
    // raw elements follow. A result of 0 or less, EASN_INCOMPLETE among them, goes straight to the
    // caller, with stage and pending kept for the next chunk.
    long doReadContents(GenericFile* in, long len, GenericFile* out) override
    {
        ASNStreamCtx* c = streamCtx;
        ASNobject* members[3] = {&version, &digestAlgorithms, &encap};
        while (c->stage < 3) {
            long r = members[c->stage]->doReadData(*in, false, *out);
            if (r <= 0)
                return r;
            // consumed moves only when a member finishes, so the result of the finishing call has
            // to cover the member's full size, however many chunks it took.
            c->consumed += r;
            ++c->stage;
        }
        for (;;) {
            // A definite length ends when the finished elements add up to exactly len. A negative
            // len stands for the indefinite form, which goes on to the end-of-contents octets.
            if (len >= 0 && c->consumed == len)
                return 1;
            // With no element under way the next header is read here first, because 00 00 in that
            // place ends the contents and must not become an element.
            if (!pending) {
                int h = c->readHeader(in);
                if (h <= 0)
                    return h;
                if (c->headerBytes.size() == 2 && c->headerBytes[0] == 0 && c->headerBytes[1] == 0) {
                    c->eocCount = 2;
                    c->headerBytes.clear();
                    return 1;
                }
                // The header octets have already been taken from the input, so they are replayed
                // into the new element, which parses its own header. EASN_INCOMPLETE is the normal
                // answer at this point, as the contents are still to come.
                pending.reset(new ASNany(TAG_ANY));
                long hr = pending->doReadData(reinterpret_cast<const char*>(c->headerBytes.data()),
                                              static_cast<long>(c->headerBytes.size()), false, *out);
                c->headerBytes.clear();
                c->expectedHeaderSize = 1;
                if (hr <= 0 && hr != EASN_INCOMPLETE)
                    return hr;
            }
            long r = pending->doReadData(*in, false, *out);
            if (r <= 0)
                return r;
            c->consumed += r;
            // The move leaves pending null, and that sends the next pass back to reading a header.
            rest.push_back(std::move(pending));
        }
    }

    ASNinteger version;
    ASNany digestAlgorithms;
    ContentInfo<ASNoctstr> encap;
    std::vector<std::unique_ptr<ASNany>> rest;

private:
    void clearRest() { rest.clear(); }
    // One reader for both length forms. A limit above 0 shrinks by what was used, so that a member
    // is offered no more than what remains; other values are handed on unchanged.
    long readAll(GenericFile* f, long limit, bool ndef)
    {
        clearRest();
        ASNobject* members[3] = {&version, &digestAlgorithms, &encap};
        long used = 0;
        for (ASNobject* m : members) {
            long r = m->read(f, limit > 0 ? limit - used : limit, 0);
            if (r <= 0)
                return r;
            used += r;
        }
        for (;;) {
            if (!ndef && used == limit)
                return 1;
            // The indefinite form ends at its 00 00, which isNdefEnd finds without moving past it,
            // hence the step of 2. A definite body has to be used up exactly instead.
            if (ndef && isNdefEnd(f) == 1) {
                f->set_pos(f->get_pos() + 2);
                return 1;
            }
            std::unique_ptr<ASNany> e(new ASNany(TAG_ANY));
            long r = e->read(f, limit > 0 ? limit - used : limit, 0);
            if (r <= 0)
                return r;
            used += r;
            rest.push_back(std::move(e));
        }
    }
    // The element being read when a chunk ran out. It has to outlive the call, because it holds
    // the part already received.
    std::unique_ptr<ASNany> pending;
};

// Results count the outer header: 13 is 2 + 11, 20 is 2 + 11 + 7, and 24 is 2 + 11, then 2 + 5 + 2
// for the indefinite [0] and 2 for the outer end. A result of 0 marks a refused encoding. In the
// third row the sequence claims 17 octets while its members need 18.
TEST(CmsCiContentInfo, DefiniteAndIndefiniteReads)
{
    struct Case {
        const char* name;
        std::string in;
        long result;
        int present;
        const char* out;  // null: written back as read
    } cases[] = {
        {"oid alone", std::string("30 0B ") + kData, 13, 0, nullptr},
        {"with content", std::string("30 12 ") + kData + " A0 05 04 03 61 62 63", 20, 1, nullptr},
        {"content past the sequence", std::string("30 11 ") + kData + " A0 05 04 03 61 62 63", 0, 1, nullptr},
        {"trailing octets", std::string("30 14 ") + kData + " A0 05 04 03 61 62 63 05 00", 0, 1, nullptr},
        {"content under [1]", std::string("30 12 ") + kData + " A1 05 04 03 61 62 63", 0, 1, nullptr},
        {"indefinite, no content", std::string("30 80 ") + kData + " 00 00", 15, 0, nullptr},
        {"indefinite content", std::string("30 80 ") + kData + " A0 80 04 03 61 62 63 00 00 00 00", 24, 1, nullptr},
        {"indefinite without end", std::string("30 80 ") + kData + " A0 05 04 03 61 62 63", 0, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContentInfo<ASNoctstr> ci;
        std::vector<char> in = hex(c.in);
        EXPECT_EQ(readFrom(ci, in), c.result);
        if (c.result > 0) {
            EXPECT_EQ(ci.contentPresent, c.present);
            EXPECT_TRUE(ci.contentType == OID_PKCS7_DATA);
            if (c.present) {
                EXPECT_EQ(std::string(ci.content.inner.getMemory(), 3), "abc");
            }
        }
    }
    // A re-read without content clears the flag, in both length forms.
    ContentInfo<ASNoctstr> ci;
    std::vector<char> full = hex(std::string("30 12 ") + kData + " A0 05 04 03 61 62 63");
    ASSERT_EQ(readFrom(ci, full), 20);
    std::vector<char> bare = hex(std::string("30 80 ") + kData + " 00 00");
    ASSERT_EQ(readFrom(ci, bare), 15);
    EXPECT_EQ(ci.contentPresent, 0);
}

TEST(CmsCiContentInfo, WritesOnlyAPresentContent)
{
    ContentInfo<ASNoctstr> ci;
    ci.contentType = OID_PKCS7_DATA;
    // Before contentPresent is set, the [0] is left out altogether, not written empty.
    EXPECT_EQ(encodeHex(ci), norm(std::string("30 0B ") + kData));
    ci.content.inner.build("abc", 3);
    ci.contentPresent = 1;
    EXPECT_EQ(encodeHex(ci), norm(std::string("30 12 ") + kData + " A0 05 04 03 61 62 63"));
    // Each level has its own flag: the outer one gives 30 80 and the inner one A0 80, each closed
    // by its own 00 00. The OCTET STRING has no flag set and keeps its definite 04 03.
    ci.flags |= ASN_FLAG_NDEF;
    ci.content.flags |= ASN_FLAG_NDEF;
    EXPECT_EQ(encodeHex(ci), norm(std::string("30 80 ") + kData + " A0 80 04 03 61 62 63 00 00 00 00"));
}

// The indefinite content row is 30 octets long: 2 + 11, then A0 80 and 24 80, segments of 4 and 3
// octets, and three end marks of 2. The segments ab and c must come out joined as abc.
TEST(CmsCiContentInfo, StreamedAtEverySplit)
{
    struct Case {
        const char* name;
        std::string in;
        long total;
        int present;
    } cases[] = {
        {"indefinite, no content", std::string("30 80 ") + kData + " 00 00", 15, 0},
        {"indefinite content",
         std::string("30 80 ") + kData + " A0 80 24 80 04 02 61 62 04 01 63 00 00 00 00 00 00", 30, 1},
        {"definite content", std::string("30 12 ") + kData + " A0 05 04 03 61 62 63", 20, 1},
        {"definite, no content", std::string("30 0B ") + kData, 13, 0},
    };
    for (const Case& c : cases) {
        std::vector<char> in = hex(c.in);
        for (std::size_t piece = 1; piece <= in.size(); ++piece) {
            SCOPED_TRACE(std::string(c.name) + " / " + std::to_string(piece));
            ContentInfo<ASNoctstr> ci;
            MemFile out;
            int inc = 0;
            EXPECT_EQ(asnc::streamIn(ci, in, piece, out, &inc), c.total);
            EXPECT_EQ(ci.contentPresent, c.present);
            EXPECT_TRUE(ci.contentType == OID_PKCS7_DATA);
            if (c.present) {
                EXPECT_EQ(std::string(ci.content.inner.getMemory(), ci.content.inner.getContentsLength()), "abc");
            }
            // Nothing is left to wait for when the message arrives in one piece, so inc must stay
            // 0.
            if (piece == in.size()) {
                EXPECT_EQ(inc, 0);
            }
        }
    }
    // Definite contents of length 0 finish at once.
    ContentInfo<ASNoctstr> empty;
    MemFile out;
    std::vector<char> e = hex("30 00");
    EXPECT_EQ(asnc::streamIn(empty, e, 1, out), 2);
}

// A re-used object cleaned between two messages reads the second one from its
// start, whatever the first left behind: a whole message, or one cut off
// while the reader stood at any stage of it.
TEST(CmsCiContentInfo, CleanedObjectStreamsTheNextMessage)
{
    const std::string withContent =
        std::string("30 80 ") + kData + " A0 80 24 80 04 02 61 62 04 01 63 00 00 00 00 00 00";
    const std::string bare = std::string("30 80 ") + kData + " 00 00";
    const std::string definite = std::string("30 12 ") + kData + " A0 05 04 03 78 79 7A";
    const std::string definiteAbc = std::string("30 12 ") + kData + " A0 05 04 03 61 62 63";
    // firstFed picks the stage the reader is left in. For definiteAbc, 6 stops inside the type and
    // 13 right behind it (2 + 11). For bare, 14 takes in one of the two end octets. For
    // withContent, 20 stops after the first letter of the segment 04 02 61 62, which starts at
    // offset 17.
    struct Case {
        const char* name;
        std::string first;
        std::size_t firstFed;  // octets of the first message read before clean()
        std::string second;
        long total;
        int present;
        const char* content;
    } cases[] = {
        {"whole, then bare", withContent, 30, bare, 15, 0, nullptr},
        {"definite, then another definite", definiteAbc, 20, definite, 20, 1, "xyz"},
        {"bare, then with content", bare, 15, withContent, 30, 1, "abc"},
        {"cut in the type", definiteAbc, 6, definite, 20, 1, "xyz"},
        {"cut after the type", definiteAbc, 13, definite, 20, 1, "xyz"},
        {"cut in the peek", bare, 14, withContent, 30, 1, "abc"},
        {"cut in the content", withContent, 20, bare, 15, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContentInfo<ASNoctstr> ci;
        MemFile out;
        std::vector<char> first = hex(c.first);
        first.resize(c.firstFed);
        const long r1 = asnc::streamIn(ci, first, 1, out);
        // A row that feeds the full message expects a finished read, a shortened one
        // EASN_INCOMPLETE; this proves that the object really was stopped midway before clean().
        EXPECT_TRUE(c.firstFed == hex(c.first).size() ? r1 > 0 : r1 == EASN_INCOMPLETE) << r1;
        // clean() has to drop the stage, the partial members and the presence flag together. A
        // leftover flag would show in the bare rows, leftover content as abc in place of xyz.
        ci.clean();
        EXPECT_EQ(ci.contentPresent, 0);
        MemFile out2;
        EXPECT_EQ(asnc::streamIn(ci, hex(c.second), 1, out2), c.total);
        EXPECT_EQ(ci.contentPresent, c.present);
        EXPECT_TRUE(ci.contentType == OID_PKCS7_DATA);
        if (c.content != nullptr) {
            EXPECT_EQ(std::string(ci.content.inner.getMemory(), ci.content.inner.getContentsLength()), c.content);
        }
    }
}

TEST(CmsCiContentInfo, StreamedWrite)
{
    ContentInfo<ASNoctstr> ci;
    ci.contentType = OID_PKCS7_DATA;
    ci.content.inner.build("abc", 3);
    ci.contentPresent = 1;
    // The input is empty: the content comes from what was built into the object, not from the
    // stream.
    MemFile none(const_cast<char*>(""), 0, 0, 0);
    MemFile out;
    long r = ci.doWriteData(none, true, &out);
    EXPECT_EQ(r, 20);
    EXPECT_EQ(toHex(std::vector<char>(out.pBuf, out.pBuf + out.len)),
              norm(std::string("30 12 ") + kData + " A0 05 04 03 61 62 63"));
}

TEST(CmsCiContentInfo, MissingStreamStateAsserts)
{
    ContentInfo<ASNoctstr> ci;
    MemFile none(const_cast<char*>(""), 0, 0, 0);
    try {
        // Called directly, with no stream state set up, so streamCtx is still null; the read must
        // stop with an exception instead of using it.
        ci.doReadContents(&none, -1, &none);
        FAIL() << "no exception";
    } catch (const ZirizException& e) {
        EXPECT_NE(std::string(e.what()).find("Assertion streamCtx != NULL failed in libfmtasn/libcms/continfo"),
                  std::string::npos);
    }
}

// openssl writes a signed message with indefinite lengths at every level when
// it streams; the streamed reader, fed in uneven pieces, must give what the
// one-shot reader gives.
TEST(CmsCiContentInfo, StreamingMatchesOneShotOnOpensslStreamedSignature)
{
    asnc::TempDir dir;
    ASSERT_TRUE(asnc::run("openssl req -x509 -newkey rsa:1024 -nodes -keyout " + dir.file("k.pem") + " -out " +
                          dir.file("c.pem") + " -subj /CN=signer -days 1"));
    // The message is longer than the largest piece used below, so its content is split at every
    // piece size. The letters repeat after 26 octets, which helps a lost or misplaced stretch show
    // up in the comparison.
    std::string msg;
    for (int i = 0; i < 9000; ++i)
        msg += static_cast<char>('a' + (i * 7) % 26);
    asnc::writeFile(dir.file("m.bin"), msg);
    // -nodetach keeps the message inside the signature and -binary stops openssl from converting
    // it as text; -stream brings the indefinite lengths.
    ASSERT_TRUE(asnc::run("openssl cms -sign -binary -stream -nodetach -in " + dir.file("m.bin") + " -signer " +
                          dir.file("c.pem") + " -inkey " + dir.file("k.pem") + " -outform DER -out " +
                          dir.file("s.der")));
    std::vector<char> der = asnc::readFile(dir.file("s.der"));
    ASSERT_GT(der.size(), msg.size());
    // 80 in the second octet is the indefinite length form. Without it the comparison would not
    // reach the code it is meant for.
    ASSERT_EQ(static_cast<unsigned char>(der[1]), 0x80);

    ContentInfo<ShellSignedData> oneShot;
    ASSERT_EQ(readFrom(oneShot, der), static_cast<long>(der.size()));
    ASSERT_EQ(oneShot.contentPresent, 1);
    EXPECT_TRUE(oneShot.contentType == OID_PKCS7_SIGNED_DATA);
    const ShellSignedData& a = oneShot.content.inner;
    EXPECT_TRUE(a.encap.contentType == OID_PKCS7_DATA);
    // The length is asserted first, because the next line reads msg.size() octets from the buffer.
    ASSERT_EQ(a.encap.content.inner.getContentsLength(), static_cast<long>(msg.size()));
    EXPECT_EQ(std::string(a.encap.content.inner.getMemory(), msg.size()), msg);
    // What follows the encapsulated content: the certificates and the signer infos, one raw
    // element apiece.
    EXPECT_EQ(a.rest.size(), 2u);

    for (std::size_t piece : {1u, 7u, 1000u, 5000u}) {
        SCOPED_TRACE(piece);
        ContentInfo<ShellSignedData> streamed;
        MemFile out;
        EXPECT_EQ(asnc::streamIn(streamed, der, piece, out), static_cast<long>(der.size()));
        ASSERT_EQ(streamed.contentPresent, 1);
        const ShellSignedData& b = streamed.content.inner;
        EXPECT_TRUE(streamed.contentType == oneShot.contentType);
        EXPECT_TRUE(b.version == a.version);
        EXPECT_TRUE(b.digestAlgorithms == a.digestAlgorithms);
        EXPECT_TRUE(b.encap.contentType == a.encap.contentType);
        ASSERT_EQ(b.encap.content.inner.getContentsLength(), a.encap.content.inner.getContentsLength());
        EXPECT_EQ(std::string(b.encap.content.inner.getMemory(), msg.size()), msg);
        ASSERT_EQ(b.rest.size(), a.rest.size());
        for (std::size_t i = 0; i < a.rest.size(); ++i)
            EXPECT_TRUE(*b.rest[i] == *a.rest[i]);
        // Both re-encode to the same octets, and openssl reads them.
        EXPECT_EQ(asnc::encode(streamed), asnc::encode(oneShot));
    }
    std::vector<char> again = asnc::encode(oneShot);
    {
        // The enclosing block closes the file, so that its octets are written out before openssl
        // opens it.
        std::ofstream f(dir.file("again.der"), std::ios::binary);
        f.write(again.data(), static_cast<std::streamsize>(again.size()));
    }
    // -noverify skips the check of the self-signed certificate, but the signature is still
    // checked; it holds only if re-encoding left the signed octets unchanged.
    EXPECT_TRUE(asnc::run("openssl cms -verify -noverify -inform DER -in " + dir.file("again.der") + " -out " +
                          dir.file("out.bin")));
    std::vector<char> verified = asnc::readFile(dir.file("out.bin"));
    EXPECT_EQ(std::string(verified.begin(), verified.end()), msg);
}

}  // namespace
