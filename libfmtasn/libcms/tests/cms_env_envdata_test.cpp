// EnvelopedData structure: originator information and unprotected
// attributes, definite and indefinite lengths, streamed reads split at every
// octet, elements out of place, and the originator information alone.
#include <gtest/gtest.h>

#include <openssl/cms.h>

#include "ZirizException.h"
#include "asnoids.h"
#include "cms_env_util.h"
#include "continfo/continfo.h"
#include "envdata.h"

namespace {

using namespace cmsenv;
using EnvMessage = ContentInfo<EnvelopedData>;

// A complete OBJECT IDENTIFIER element, tag 06 and length 09 included, so it can be concatenated
// as it stands. The value is 1.2.840.113549.1.7.3, envelopedData.
const Bytes kEnvOid = hex("06092A864886F70D010703");

// One Attribute in DER: SEQUENCE of 0x18 = 24 octets, made of the contentType OID (11 octets) and
// a SET holding the data OID (13 octets).
Bytes attribute() { return hex("301806092A864886F70D010903310B06092A864886F70D010701"); }

// The parts of an openssl EnvelopedData, and the same with originatorInfo
// holding the CA certificate and one unprotected attribute.
struct Parts {
    // Each member is a whole element with its tag and length, so the builders below only
    // concatenate and wrap. An empty cert does not disturb plain(), which leaves it out.
    Bytes version, recipients, content, cert;
    Bytes plain() const { return tlv(0x30, cat({version, recipients, content})); }
    Bytes full() const
    {
        // The outer A0 is originatorInfo and the inner A0 its certificate set. Both tags are
        // implicit and stand in place of SEQUENCE and SET, so the certificate follows directly. A1
        // likewise replaces the SET of unprotected attributes.
        return tlv(0x30, cat({version, tlv(0xA0, tlv(0xA0, cert)), recipients, content, tlv(0xA1, attribute())}));
    }
    Bytes fullIndefinite() const
    {
        // Only the outermost SEQUENCE is indefinite. The elements inside keep definite lengths, so
        // dropping the indefinite form of that one level gives exactly full().
        return ndef(0x30, cat({version, tlv(0xA0, tlv(0xA0, cert)), recipients, content, tlv(0xA1, attribute())}));
    }
};

Parts parts()
{
    Fixtures& fx = fixtures();
    Bytes ed = envelopedDataOf(fx.msg["rsa_aes128"]);
    // The openssl message has neither optional element, so children 0, 1 and 2 are version,
    // recipientInfos and encryptedContentInfo. With fewer children, at() throws instead of
    // yielding a wrong slice.
    std::vector<Tlv> c = children(ed, tlvAt(ed, 0));
    Parts p{slice(ed, c.at(0)), slice(ed, c.at(1)), slice(ed, c.at(2)), {}};
    fx.run("openssl x509 -in ca.pem -outform DER -out ca.crt");
    p.cert = fileBytes(fx.f("ca.crt"));
    return p;
}

// ContentInfo with an explicit [0]: the tag wraps the EnvelopedData, whose own SEQUENCE tag stays.
Bytes message(const Bytes& ed) { return tlv(0x30, cat({kEnvOid, tlv(0xA0, ed)})); }

class CmsEnvEnvelopedData : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs on fixtures that
    // were not made.
    void SetUp() override { ASSERT_TRUE(fixtures().ok); }
};

TEST_F(CmsEnvEnvelopedData, OriginatorInfoAndUnprotectedAttributes)
{
    Parts p = parts();
    const Bytes full = p.full();
    EnvelopedData ed;
    // The result is the number of octets read, so equality also shows that nothing was left over
    // at the end.
    ASSERT_EQ(readFrom(ed, full), static_cast<long>(full.size()));
    EXPECT_TRUE(ed.originatorInfoPresent);
    EXPECT_TRUE(ed.originatorInfo.certsPresent);
    EXPECT_FALSE(ed.originatorInfo.crlsPresent);
    EXPECT_EQ(ed.originatorInfo.certs.GetCount(), 1);
    EXPECT_TRUE(ed.unprotectedAttrsPresent);
    EXPECT_EQ(ed.unprotectedAttrs.GetCount(), 1);
    EXPECT_TRUE(encode(ed) == full);
    EXPECT_EQ(ed.getLength(), static_cast<long>(full.size()));

    // libcrypto reads the same message and still opens it.
    const Bytes msg = message(full);
    // d2i_CMS_ContentInfo advances the pointer it is given, hence a separate variable. The
    // structure it returns belongs to the caller and is freed below.
    const unsigned char* q = reinterpret_cast<const unsigned char*>(msg.data());
    CMS_ContentInfo* cms = d2i_CMS_ContentInfo(nullptr, &q, static_cast<long>(msg.size()));
    ASSERT_NE(cms, nullptr);
    CMS_ContentInfo_free(cms);
    suitetest::writeFile(fixtures().f("orig.der"), suitetest::Bytes(msg.begin(), msg.end()));
    ASSERT_TRUE(fixtures().run("openssl cms -decrypt -binary -inform DER -in orig.der -recip rsa.pem -inkey "
                               "rsa.key -out orig.out"));
    suitetest::Bytes out = suitetest::readFile(fixtures().f("orig.out"));
    // Originator information and unprotected attributes lie outside the encrypted content, so
    // adding them must not change what is decrypted.
    EXPECT_EQ(std::string(out.begin(), out.end()), fixtures().content);

    EnvelopedData plain;
    ASSERT_GT(readFrom(plain, p.plain()), 0);
    EXPECT_FALSE(plain.originatorInfoPresent);
    EXPECT_FALSE(plain.unprotectedAttrsPresent);
    EXPECT_TRUE(encode(plain) == p.plain());
}

TEST_F(CmsEnvEnvelopedData, IndefiniteLengthsEndWhereTheyShould)
{
    Parts p = parts();
    const Bytes full = p.full();
    struct Case {
        const char* what;
        Bytes ed;
        bool attrs;
        // The DER expected once the indefinite flag is cleared.
        Bytes written;
    } cases[] = {
        {"with attributes", p.fullIndefinite(), true, full},
        {"end after the content", ndef(0x30, cat({p.version, p.recipients, p.content})), false, p.plain()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Inside an indefinite ContentInfo whose own end follows.
        const Bytes msg = ndef(0x30, cat({kEnvOid, ndef(0xA0, c.ed)}));
        EnvMessage m;
        // Three end markers, six zero octets, close the EnvelopedData, the [0] and the ContentInfo
        // in a row. A level that took one marker too many or too few would change this count or
        // fail the read.
        ASSERT_EQ(readFrom(m, msg), static_cast<long>(msg.size()));
        EnvelopedData& ed = m.content.inner;
        EXPECT_EQ(ed.unprotectedAttrsPresent, c.attrs);
        // Written back in the form read; in DER once the indefinite length is dropped.
        EXPECT_TRUE(encode(ed) == c.ed);
        for (const auto& sizes : chunkTables(3)) {
            EnvMessage s;
            MemFile out;
            // Each chunk table gets a fresh message and sink, so no streaming state is carried
            // from one run to the next.
            ASSERT_EQ(streamChunks(s, msg, sizes, out), static_cast<long>(msg.size()));
            EXPECT_TRUE(encode(s.content.inner) == c.ed);
        }
        // Clearing the flag on this one object is enough, because the elements below it were read
        // with definite lengths.
        ed.flags &= ~ASN_FLAG_NDEF;
        EXPECT_TRUE(encode(ed) == c.written);
    }
}

TEST_F(CmsEnvEnvelopedData, StreamedReadSplitAtEveryOctet)
{
    Parts p = parts();
    for (const Bytes& ed : {p.full(), p.fullIndefinite()}) {
        const Bytes& want = ed;
        // k stops one short of the size, so the first part is never the whole message and each
        // part holds at least one octet.
        for (std::size_t k = 1; k < ed.size(); ++k) {
            EnvelopedData s;
            MemFile out;
            MemFile first(const_cast<char*>(ed.data()), static_cast<long>(k), 0, 0);
            long r = s.doReadData(first, false, out);
            ASSERT_EQ(r, EASN_INCOMPLETE) << k;
            // The reader may stop before the end of the first part, for instance ahead of a header
            // it has only half of. The second part must therefore start at the position reached,
            // not at k, or octets would be lost.
            const long used = static_cast<long>(first.get_pos());
            MemFile rest(const_cast<char*>(ed.data()) + used, static_cast<long>(ed.size()) - used, 0, 0);
            // The same object resumes, and the final result counts the octets of both calls, not
            // just those of the second.
            ASSERT_EQ(s.doReadData(rest, false, out), static_cast<long>(ed.size())) << k;
            EXPECT_TRUE(s.originatorInfoPresent);
            EXPECT_TRUE(s.unprotectedAttrsPresent);
            ASSERT_TRUE(encode(s) == want) << k;
        }
    }
}

TEST_F(CmsEnvEnvelopedData, ElementsOutOfPlaceAreRefused)
{
    Parts p = parts();
    // Each case breaks the structure at one place and takes its other elements from a valid
    // message. The SEQUENCE case, for example, rewraps the untouched recipient contents under tag
    // 30.
    struct Case {
        const char* what;
        Bytes ed;
    } cases[] = {
        {"[2] where originatorInfo belongs", tlv(0x30, cat({p.version, tlv(0xA2, tlv(0xA0, p.cert)), p.recipients,
                                                            p.content}))},
        {"primitive [0] originatorInfo", tlv(0x30, cat({p.version, tlv(0x80, hex("00")), p.recipients, p.content}))},
        {"recipients as SEQUENCE", tlv(0x30, cat({p.version, tlv(0x30, contentsOf(p.recipients, tlvAt(p.recipients, 0))),
                                                  p.content}))},
        {"attributes under [2]", tlv(0x30, cat({p.version, p.recipients, p.content, tlv(0xA2, attribute())}))},
        {"something after the attributes", tlv(0x30, cat({p.version, p.recipients, p.content, tlv(0xA1, attribute()),
                                                          hex("0500")}))},
        {"no content information", tlv(0x30, cat({p.version, p.recipients}))},
        {"a recipient [4] and nothing else", tlv(0x30, cat({p.version, tlv(0x31, tlv(0xA4, hex("0500")))}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnvelopedData whole;
        EXPECT_LE(readFrom(whole, c.ed), 0);
        // Pieces of 1 split every header, pieces of 3 cut at shifting places, and 100000 hands
        // over inputs of this size in one go. A refusal must not depend on how the octets arrive.
        for (std::size_t piece : {1, 3, 100000}) {
            EnvelopedData s;
            MemFile out;
            EXPECT_LE(streamChunks(s, c.ed, {piece}, out), 0) << piece;
        }
    }
}

TEST_F(CmsEnvEnvelopedData, OriginatorInfoAlone)
{
    Parts p = parts();
    // A minimal CertificateList: signature algorithm, issuer and thisUpdate, then the algorithm
    // again and a BIT STRING of one zero octet. The optional fields are left out. The signature is
    // a dummy, enough for a test that only reads and writes the structure.
    const Bytes crl = tlv(0x30, cat({tlv(0x30, cat({hex("300D06092A864886F70D01010B0500"),
                                                    hex("3011310F300D06035504030C06456E762D4341"),
                                                    tlv(0x17, Bytes{'2', '4', '0', '1', '0', '1', '0', '0', '0', '0',
                                                                    '0', '0', 'Z'})})),
                                     hex("300D06092A864886F70D01010B0500"), hex("03020000")}));
    struct Case {
        const char* what;
        Bytes der;
        // Only the sign is used. Below zero the read must fail; otherwise the expected length
        // comes from der.size().
        long result;
        bool certs, crls;
    } cases[] = {
        {"empty", hex("A000"), 2, false, false},
        {"certs", tlv(0xA0, tlv(0xA0, p.cert)), 0, true, false},
        {"crls", tlv(0xA0, tlv(0xA1, crl)), 0, false, true},
        {"certs and crls", tlv(0xA0, cat({tlv(0xA0, p.cert), tlv(0xA1, crl)})), 0, true, true},
        {"crls before certs", tlv(0xA0, cat({tlv(0xA1, crl), tlv(0xA0, p.cert)})), -1, false, false},
        {"certs twice", tlv(0xA0, cat({tlv(0xA0, p.cert), tlv(0xA0, p.cert)})), -1, false, false},
        {"an attribute certificate choice", tlv(0xA0, tlv(0xA0, tlv(0xA1, hex("0500")))), -1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OriginatorInfoASN o;
        long r = readFrom(o, c.der);
        if (c.result < 0) {
            EXPECT_LE(r, 0);
            continue;
        }
        ASSERT_EQ(r, static_cast<long>(c.der.size()));
        EXPECT_EQ(o.certsPresent, c.certs);
        EXPECT_EQ(o.crlsPresent, c.crls);
        EXPECT_TRUE(encode(o) == c.der);
        // Assignment into a fresh object must carry both optional sets and their presence flags,
        // or the copy would encode differently.
        OriginatorInfoASN copy;
        copy = o;
        EXPECT_TRUE(encode(copy) == c.der);
    }
}

TEST_F(CmsEnvEnvelopedData, StreamingStateAndWritingPhases)
{
    EnvelopedData fresh;
    // A plain try block, because the message has to be inspected: it must carry the asserted
    // expression and the source path. No read was begun on this object, so there is no streaming
    // context.
    try {
        fresh.doReadContents(nullptr, 1, nullptr);
        ADD_FAILURE() << "no assertion";
    } catch (const ZirizException& e) {
        EXPECT_NE(std::string(e.what()).find("streamCtx != NULL"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("libfmtasn/libcms/envdata"), std::string::npos);
    }
    EXPECT_THROW(fresh.doWriteContents(nullptr, true, nullptr), ZirizException);

    Parts p = parts();
    EnvelopedData ed;
    ASSERT_GT(readFrom(ed, p.full()), 0);
    // Without encrypted content the [0] is left out in every form.
    ed.encryptedContentInfo.encryptedContentPresent = false;
    const Bytes noContent = encode(ed);
    EnvelopedData back;
    ASSERT_EQ(readFrom(back, noContent), static_cast<long>(noContent.size()));
    EXPECT_FALSE(back.encryptedContentInfo.encryptedContentPresent);
    MemFile in, out;
    // With an empty input stream and the last flag set, the streaming writer must finish in one
    // call and give the same octets as encode().
    ASSERT_EQ(ed.doWriteData(in, true, &out), static_cast<long>(noContent.size()));
    EXPECT_TRUE(Bytes(out.pBuf, out.pBuf + out.len) == noContent);
    MemFile more;
    // The write above is complete, so a further call for contents has nothing to add and returns
    // 0, unlike the call on the fresh object, which throws.
    EXPECT_EQ(ed.doWriteContents(&in, true, &more), 0);

    // After clean() the lists must be empty as well as the flags cleared, so a reused object does
    // not bring along earlier recipients or attributes.
    ed.clean();
    EXPECT_FALSE(ed.originatorInfoPresent);
    EXPECT_FALSE(ed.unprotectedAttrsPresent);
    EXPECT_EQ(ed.recipientInfos.GetCount(), 0);
    EXPECT_EQ(ed.unprotectedAttrs.GetCount(), 0);
}

}  // namespace
