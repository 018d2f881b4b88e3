// Fields of known structures under an identifier other than their own: a
// signed message and two enveloped ones (to a key transport and to a key
// agreement recipient) made by the openssl command, each with one identifier
// octet changed, are refused by the whole read and by the
// streamed one; the untouched messages read whole. A recipient that is not
// read as its kind is kept aside as one of a form not handled (a message for
// several recipients stays readable by the others), never taken as its kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../libasn/tests/asnc_testutil.h"
#include "MemFile.h"
#include "cms_der_util.h"
#include "continfo/continfo.h"
#include "envdata.h"
#include "signeddata.h"

namespace {

using Bytes = std::vector<char>;
using cmsder::children;
using cmsder::Tlv;
using cmsder::tlvAt;

struct Messages {
    asnc::TempDir dir;
    Bytes signedMsg, envelopedMsg, agreedMsg;
    bool ok = false;

    Messages()
    {
        const std::string d = dir.path + "/";
        asnc::writeFile(d + "m.txt", "the content of both messages");
        ok = asnc::run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + d +
                       "k.pem -subj /CN=Tags -days 2 -out " + d + "c.pem") &&
             asnc::run("openssl cms -sign -binary -nodetach -nocerts -md sha256 -in " + d + "m.txt -signer " + d +
                       "c.pem -inkey " + d + "k.pem -outform DER -out " + d + "s.der") &&
             asnc::run("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + d +
                       "r.key -subj /CN=Recipient -days 2 -out " + d + "r.pem") &&
             asnc::run("openssl cms -encrypt -binary -aes128 -in " + d + "m.txt -outform DER -out " + d + "e.der " + d +
                       "r.pem") &&
             asnc::run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + d +
                       "a.key -subj /CN=Agreeing -days 2 -out " + d + "a.pem") &&
             asnc::run("openssl cms -encrypt -binary -aes128 -in " + d + "m.txt -outform DER -out " + d + "a.der " + d +
                       "a.pem");
        if (ok) {
            signedMsg = asnc::readFile(d + "s.der");
            envelopedMsg = asnc::readFile(d + "e.der");
            agreedMsg = asnc::readFile(d + "a.der");
        }
    }
};

Messages& messages()
{
    static Messages m;
    return m;
}

template <class Message>
bool readsWhole(const Bytes& der)
{
    Message whole;
    if (asnc::readFrom(whole, der) != static_cast<long>(der.size()))
        return false;
    // The streamed read, in pieces of 7 octets.
    Message streamed;
    MemFile out;
    return asnc::streamIn(streamed, der, 7, out) > 0;
}

// True when the message's first recipient was read as its kind, not kept
// aside as a form not handled.
bool firstRecipientTaken(const Bytes& der)
{
    ContentInfo<EnvelopedData> m;
    if (asnc::readFrom(m, der) != static_cast<long>(der.size()))
        return false;
    __ListPosition* p = m.content.inner.recipientInfos.GetHeadPosition();
    return p != nullptr && !m.content.inner.recipientInfos.GetNext(p)->isUnhandled();
}

// ContentInfo > [0] > SignedData > signerInfos > SignerInfo.
const std::initializer_list<int> kSignerInfo = {1, 0, -1, 0};

// ContentInfo > [0] > EnvelopedData > recipientInfos > the one RecipientInfo.
const std::initializer_list<int> kRecipient = {1, 0, 1, 0};

enum Message { SIGNED, ENVELOPED, AGREED };

struct Case {
    const char* what;
    Message message;
    std::vector<int> path;
    unsigned char identifier;  // 0: the message untouched
    // The change lies in the one recipient: the message reads, the recipient
    // is kept aside.
    bool inRecipient = false;
};

std::vector<int> under(std::initializer_list<int> base, std::initializer_list<int> more)
{
    std::vector<int> p(base);
    p.insert(p.end(), more);
    return p;
}

const std::vector<Case> kCases = {
    {"signed, untouched", SIGNED, {}, 0},
    {"signer's serial as [APPLICATION 2]", SIGNED, under(kSignerInfo, {1, 1}), 0x42},
    {"signer's serial as [2]", SIGNED, under(kSignerInfo, {1, 1}), 0x82},
    {"signer's serial as [PRIVATE 2]", SIGNED, under(kSignerInfo, {1, 1}), 0xC2},
    {"signer's issuer as [APPLICATION 16]", SIGNED, under(kSignerInfo, {1, 0}), 0x70},
    {"signer's issuer as [16]", SIGNED, under(kSignerInfo, {1, 0}), 0xB0},
    {"signer identifier as [3]", SIGNED, under(kSignerInfo, {1}), 0xA3},
    {"signer's version as [2]", SIGNED, under(kSignerInfo, {0}), 0x82},
    {"digest algorithm as [APPLICATION 16]", SIGNED, under(kSignerInfo, {2}), 0x70},
    {"signed attributes as [2]", SIGNED, under(kSignerInfo, {3}), 0xA2},
    {"signed data's version as [APPLICATION 2]", SIGNED, {1, 0, 0}, 0x42},
    {"signed content as [1]", SIGNED, {1, 0, 2, 1}, 0xA1},
    {"enveloped, untouched", ENVELOPED, {}, 0},
    {"encrypted content [0] as [2]", ENVELOPED, {1, 0, 2, 2}, 0x82},
    {"encrypted content [0] as [APPLICATION 0]", ENVELOPED, {1, 0, 2, 2}, 0x40},
    {"encrypted content [0] as [PRIVATE 0]", ENVELOPED, {1, 0, 2, 2}, 0xC0},
    {"enveloped data's version as [2]", ENVELOPED, {1, 0, 0}, 0x82},
    {"content encryption algorithm as [APPLICATION 16]", ENVELOPED, {1, 0, 2, 1}, 0x70},
    {"content info's [0] as [2]", ENVELOPED, {1}, 0xA2},
    {"key transport recipient as [APPLICATION 16]", ENVELOPED, kRecipient, 0x70, true},
    {"key transport recipient's issuer and serial as [5]", ENVELOPED, under(kRecipient, {1}), 0xA5, true},
    {"key transport recipient's serial as [2]", ENVELOPED, under(kRecipient, {1, 1}), 0x82, true},
    {"key agreement, untouched", AGREED, {}, 0},
    {"key agreement recipient [1] as [5]", AGREED, kRecipient, 0xA5, true},
    {"originator [0] as [2]", AGREED, under(kRecipient, {1}), 0xA2, true},
    {"originator's key [1] as [2]", AGREED, under(kRecipient, {1, 0}), 0xA2, true},
    {"key encryption algorithm as [APPLICATION 16]", AGREED, under(kRecipient, {2}), 0x70, true},
    {"encrypted keys as [3]", AGREED, under(kRecipient, {3}), 0xA3, true},
    {"encrypted key's recipient as [5]", AGREED, under(kRecipient, {3, 0, 0}), 0xA5, true},
    {"encrypted key's recipient as [APPLICATION 16]", AGREED, under(kRecipient, {3, 0, 0}), 0x70, true},
    {"encrypted key's serial as [2]", AGREED, under(kRecipient, {3, 0, 0, 1}), 0x82, true},
};

TEST(CmsTags, FieldsUnderAnotherIdentifierAreRefused)
{
    Messages& m = messages();
    ASSERT_TRUE(m.ok);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Bytes der = c.message == SIGNED ? m.signedMsg : c.message == ENVELOPED ? m.envelopedMsg : m.agreedMsg;
        if (c.identifier != 0) {
            Tlv t = tlvAt(der, 0);
            for (int i : c.path) {
                const std::vector<Tlv> kids = children(der, t);
                t = kids.at(i < 0 ? kids.size() - 1 : static_cast<std::size_t>(i));
            }
            // Only the tag changes: the constructed bit stays the element's.
            ASSERT_EQ(static_cast<unsigned char>(der[t.off]) & 0x20, c.identifier & 0x20);
            der[t.off] = static_cast<char>(c.identifier);
        }
        const bool whole = c.message != SIGNED ? readsWhole<ContentInfo<EnvelopedData>>(der)
                                       : readsWhole<ContentInfo<SignedData>>(der);
        EXPECT_EQ(whole, c.identifier == 0 || c.inRecipient);
        if (c.message != SIGNED && whole)
            EXPECT_EQ(firstRecipientTaken(der), !c.inRecipient);
    }
}

}  // namespace
