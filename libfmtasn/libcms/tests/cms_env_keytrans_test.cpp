// Enveloped messages against the openssl command line: what it encrypts for
// RSA and EC recipients opens here, read whole and streamed in chunks of
// every size; what we encrypt opens with openssl cms -decrypt, written whole
// and streaming. Wrong keys and tampered messages fail cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "asnoids.h"
#include "cms_env_util.h"
#include "continfo/continfo.h"
#include "envdata.h"
#include "keytrans.h"

namespace {

using namespace cmsenv;

// Serves the different list classes of the recipients. The trailing decltype returns exactly what
// GetAt returns, reference or pointer. The list must hold at least one entry, since the head
// position is used without a check.
template <class L>
auto firstOf(L& list) -> decltype(L::GetAt(list.GetHeadPosition()))
{
    return L::GetAt(list.GetHeadPosition());
}
using EnvMessage = ContentInfo<EnvelopedData>;

// Owns the certificates and private keys. The tests pass raw pointers to them in maps, which stay
// valid because the one instance is static. ok stays false until everything has loaded.
struct Recipients {
    std::unique_ptr<SignedCertificate> rsa, rsa2, ec256, ec384, ecsha1;
    std::unique_ptr<OsslRsaKey> rsaKey, rsa2Key;
    std::unique_ptr<OwnEcKey> ec256Key, ec384Key, orig256, orig384;
    bool ok = false;
};

Recipients& recipients()
{
    static Recipients r;
    // The initializer of this static runs the setup once. It returns true on failure too, so a
    // failed setup is not repeated for each test; callers learn of it through r.ok.
    static bool made = [] {
        // The originator keys are made here and are separate from the recipient keys. genpkey
        // writes PKCS#8, and openssl ec turns that into the plain EC private key file that
        // OwnEcKey loads.
        Fixtures& fx = fixtures();
        if (!fx.ok || !fx.run("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -outform DER "
                              "-out o256.p8 && openssl ec -inform DER -in o256.p8 -outform DER -out o256.der") ||
            !fx.run("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-384 -outform DER -out o384.p8 && "
                    "openssl ec -inform DER -in o384.p8 -outform DER -out o384.der"))
            return true;
        r.rsa = loadCert(fx.f("rsa.crt"));
        r.rsa2 = loadCert(fx.f("rsa2.crt"));
        r.ec256 = loadCert(fx.f("ec256.crt"));
        r.ec384 = loadCert(fx.f("ec384.crt"));
        r.ecsha1 = loadCert(fx.f("ecsha1.crt"));
        r.rsaKey.reset(new OsslRsaKey(fx.f("rsa.key")));
        r.rsa2Key.reset(new OsslRsaKey(fx.f("rsa2.key")));
        r.ec256Key.reset(new OwnEcKey(fx.f("ec256.der")));
        r.ec384Key.reset(new OwnEcKey(fx.f("ec384.der")));
        r.orig256.reset(new OwnEcKey(fx.f("o256.der")));
        r.orig384.reset(new OwnEcKey(fx.f("o384.der")));
        // The certificate pointers are tested because loading can yield null. The key objects
        // always exist after reset, so they are asked through ok().
        r.ok = r.rsa && r.rsa2 && r.ec256 && r.ec384 && r.ecsha1 && r.rsaKey->ok() && r.rsa2Key->ok() &&
               r.ec256Key->ok() && r.ec384Key->ok() && r.orig256->ok() && r.orig384->ok();
        return true;
    }();
    (void)made;
    return r;
}

std::string contentOf(const ASNoctstr& o)
{
    // A null pointer stands for empty content. Otherwise the length comes from the object and not
    // from a terminator, so zero octets in the content survive.
    const char* p = o.getMemory();
    return p ? std::string(p, p + o.getContentsLength()) : std::string();
}

// Names a certificate together with its private key; sessionKey turns it into the map the library
// expects.
enum class Key { Rsa, Rsa2, Ec256, Ec384 };

// The session key for one recipient key; throws what the operation throws.
std::vector<char> sessionKey(EnvelopedData& ed, Key k)
{
    // Each map holds a single pair, so a session key can only come from that recipient. The map
    // type selects the RSA or the EC overload of decryptSesKey.
    Recipients& r = recipients();
    switch (k) {
    case Key::Rsa:
        return ed.decryptSesKey(std::map<SignedCertificate*, IRSAPrivateKey*>{{r.rsa.get(), r.rsaKey.get()}});
    case Key::Rsa2:
        return ed.decryptSesKey(std::map<SignedCertificate*, IRSAPrivateKey*>{{r.rsa2.get(), r.rsa2Key.get()}});
    case Key::Ec256:
        return ed.decryptSesKey(
            std::map<SignedCertificate*, IECDSAPrivateKey*>{{r.ec256.get(), r.ec256Key.get()}});
    case Key::Ec384:
        return ed.decryptSesKey(
            std::map<SignedCertificate*, IECDSAPrivateKey*>{{r.ec384.get(), r.ec384Key.get()}});
    }
    // Not reached for the four enumerators, each of which returns above.
    return {};
}

// The full path for one recipient: unwrap the session key, then decrypt the content with it. An
// exception from the first step passes to the test. The check is EXPECT because gtest's ASSERT
// macros need a function returning void.
std::string open(EnvelopedData& ed, Key k)
{
    std::vector<char> key = sessionKey(ed, k);
    ASNoctstr plain;
    EXPECT_EQ(ed.decryptContent(key, plain), 1);
    return contentOf(plain);
}

// An empty result means a session key was obtained. Only std::runtime_error is turned into text;
// other exceptions reach gtest and fail the test.
std::string errorOf(EnvelopedData& ed, Key k)
{
    try {
        sessionKey(ed, k);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// Compared character for character with the text thrown by decryptSesKey, so a change to the
// wording has to be made in both places.
const char* const kNoRecipient = "EnvelopedData::decrypt Nie udalo znalezc sie zadnego adresta";

class CmsEnvOpenssl : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This comes first because recipients() builds on the fixture files; a fatal failure
        // returns from SetUp before they are touched.
        ASSERT_TRUE(fixtures().ok) << "openssl fixtures could not be made";
        ASSERT_TRUE(recipients().ok);
    }
};

// ---------------------------------------------------------------------------
// openssl encrypts, we open

struct OpenCase {
    // The key into fixtures().msg. The name also has an effect: if it contains "stream",
    // MessagesOpenWhole skips the octet-for-octet comparison.
    const char* msg;
    std::vector<Key> keys;
    int unhandled;  // recipients of kinds or forms not handled here
};

// The last column counts what isUnhandled() reports, which is not the same as what can be opened.
// The with_oaep message has 0 there, yet its RSA-OAEP recipient yields no session key in a later
// test.
const OpenCase kOpenCases[] = {
    {"rsa_aes128", {Key::Rsa}, 0},
    {"rsa_aes192", {Key::Rsa}, 0},
    {"rsa_des3", {Key::Rsa}, 0},
    {"rsa_aes256_stream", {Key::Rsa}, 0},
    {"ec256_sha256_aes128", {Key::Ec256}, 0},
    {"ec256_sha224_aes192", {Key::Ec256}, 0},
    {"ec384_sha384_aes256", {Key::Ec384}, 0},
    {"ec384_sha512_aes128_stream", {Key::Ec384}, 0},
    {"several", {Key::Rsa, Key::Rsa2, Key::Ec256, Key::Ec384}, 0},
    {"with_password", {Key::Rsa}, 1},
    {"with_kek", {Key::Rsa}, 0},
    {"with_keyid", {Key::Rsa}, 1},
    {"with_oaep", {Key::Rsa}, 0},
    // The default of other senders: the SHA-1 derivation scheme.
    {"ec_sha1kdf", {Key::Ec256}, 0},
};

int countUnhandled(const EnvelopedData& ed)
{
    int n = 0;
    // GetNext returns the entry at p and moves p on, so the loop header has no step of its own.
    for (__ListPosition* p = ed.recipientInfos.GetHeadPosition(); p != nullptr;)
        n += ed.recipientInfos.GetNext(p)->isUnhandled() ? 1 : 0;
    return n;
}

TEST_F(CmsEnvOpenssl, MessagesOpenWhole)
{
    for (const OpenCase& c : kOpenCases) {
        SCOPED_TRACE(c.msg);
        const Bytes& der = fixtures().msg[c.msg];
        EnvMessage m;
        ASSERT_EQ(readFrom(m, der), static_cast<long>(der.size()));
        ASSERT_TRUE(m.contentPresent);
        EnvelopedData& ed = m.content.inner;
        EXPECT_EQ(countUnhandled(ed), c.unhandled);
        // Several keys are tried in turn on one object, so opening it for one recipient must leave
        // it usable for the next.
        for (Key k : c.keys)
            EXPECT_EQ(open(ed, k), fixtures().content);
        // DER messages are written back octet for octet, the recipients of
        // unhandled kinds included.
        if (std::strstr(c.msg, "stream") == nullptr) {
            // This runs after all the decryptions, so it also shows that opening a message does
            // not alter it. Hex strings make a mismatch readable in the test output.
            EXPECT_EQ(toHex(encode(m)), toHex(der));
        }
    }
}

TEST_F(CmsEnvOpenssl, MessagesOpenStreamedInChunks)
{
    for (const OpenCase& c : kOpenCases) {
        SCOPED_TRACE(c.msg);
        const Bytes& der = fixtures().msg[c.msg];
        // The message read in one go is the reference. Streamed reads are compared with its
        // encoding and not with the input, because not all the inputs are DER.
        EnvMessage whole;
        ASSERT_GT(readFrom(whole, der), 0);
        for (const auto& sizes : chunkTables(17)) {
            SCOPED_TRACE(sizes.size() == 1 ? std::to_string(sizes[0]) : "mix");
            EnvMessage m;
            MemFile out;
            ASSERT_EQ(streamChunks(m, der, sizes, out), static_cast<long>(der.size()));
            EnvelopedData& ed = m.content.inner;
            EXPECT_EQ(countUnhandled(ed), c.unhandled);
            for (Key k : c.keys)
                EXPECT_EQ(open(ed, k), fixtures().content);
            EXPECT_EQ(toHex(encode(ed)), toHex(encode(whole.content.inner)));
        }
    }
}

TEST_F(CmsEnvOpenssl, StreamedContentPassesToTheOutput)
{
    // A large content leaves the reader as it arrives and is decrypted
    // chunk by chunk.
    const Bytes& der = fixtures().msg["ec384_sha512_aes128_stream"];
    EnvMessage m;
    // This has to be set before the read starts. The encrypted octets then go to the sink, while
    // the recipients and the algorithm stay in the object for the steps below.
    m.content.inner.encryptedContentInfo.encryptedContent.setMoveBodyToOut(true, -1);
    MemFile out;
    ASSERT_EQ(streamChunks(m, der, {5, 333, 1}, out), static_cast<long>(der.size()));
    EnvelopedData& ed = m.content.inner;
    std::vector<char> key = sessionKey(ed, Key::Ec384);
    ContentCipher cipher;
    ASSERT_EQ(cipher.init(ed.encryptedContentInfo.contentEncryptionAlgorithm, key, false), 1);
    std::vector<char> plain;
    // 1000 is no multiple of the 16-octet AES block (62 blocks and 8 octets over), so the cipher
    // has to carry a partial block from one update to the next.
    for (std::size_t at = 0; at < static_cast<std::size_t>(out.len); at += 1000)
        cipher.update(reinterpret_cast<const char*>(out.pBuf) + at, std::min<std::size_t>(1000, static_cast<std::size_t>(out.len) - at), plain);
    // finish() handles the last block and its padding; 1 is success. Without this call the end of
    // the plaintext would be missing.
    ASSERT_EQ(cipher.finish(plain), 1);
    EXPECT_EQ(std::string(plain.begin(), plain.end()), fixtures().content);
}

TEST_F(CmsEnvOpenssl, RecipientsNotHandledAreSkippedAndNothingElseMatches)
{
    struct Case {
        const char* msg;
        Key key;
    } cases[] = {
        // -keyid: the RSA and EC recipients are named by key identifier.
        {"with_keyid", Key::Rsa2},
        {"with_keyid", Key::Ec384},
        // RSA-OAEP transport is not handled here.
        {"with_oaep", Key::Rsa2},
        // Keys of another kind or for nobody in the message.
        {"rsa_aes128", Key::Ec256},
        {"ec256_sha256_aes128", Key::Rsa},
        {"rsa_aes128", Key::Rsa2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        EnvMessage m;
        // The message has to read without error first, so the failure that follows comes from the
        // search for a recipient and not from parsing.
        ASSERT_GT(readFrom(m, fixtures().msg[c.msg]), 0);
        EXPECT_EQ(errorOf(m.content.inner, c.key), kNoRecipient);
    }
}

// ---------------------------------------------------------------------------
// we encrypt, openssl opens

struct Built {
    EnvMessage msg;
    // The session key is kept beside the message so that writeStreaming can encrypt the content
    // again to match the recipients already built.
    std::vector<char> key;
};

// Fills an object of the caller's because ASSERT_EQ needs a void function. The originator is
// needed only when an EC recipient is present and may be null for RSA alone.
void build(Built& b, std::vector<SignedCertificate*> certs, OwnEcKey* originator, const ASNobjectId& cipher)
{
    // The key length follows the cipher: 16 octets for AES-128, 32 for AES-256, and 24 for the two
    // others used here, AES-192 and triple DES.
    b.key.resize(cipher == OID_AES128_CBC ? 16 : (cipher == OID_AES256_CBC ? 32 : 24));
    // A fixed pattern that makes runs repeatable: 11, 48, 85 and so on, cut to eight bits, so i =
    // 7 gives 270 and is stored as 14.
    for (std::size_t i = 0; i < b.key.size(); ++i)
        b.key[i] = static_cast<char>(i * 37 + 11);
    b.msg.contentType = OID_PKCS7_ENVELOPED_DATA;
    b.msg.contentPresent = 1;
    EnvelopedData& ed = b.msg.content.inner;
    // The same key goes into both calls: here it is wrapped for each recipient, below it encrypts
    // the content. If they differed, recipients would unwrap a key that does not fit.
    ed.encryptSesKey(certs, b.key, originator ? &originator->key : nullptr);
    ASSERT_EQ(ed.encryptContent(cipher, b.key, fixtures().content.data(),
                                static_cast<long>(fixtures().content.size())),
              1);
}

// openssl cms -decrypt of `der` for one recipient: the recovered content.
std::string opensslOpen(const Bytes& der, const std::string& name)
{
    Fixtures& fx = fixtures();
    suitetest::writeFile(fx.f("ours.der"), suitetest::Bytes(der.begin(), der.end()));
    // The file names are the same for every call, so the previous output is removed first;
    // otherwise an old plaintext could pass for the result of this run.
    std::remove(fx.f("ours.out").c_str());
    // The recipient's certificate and private key share the base name, for example rsa.pem and
    // rsa.key. On failure the text returned cannot equal the content, so the caller's comparison
    // reports it.
    if (!fx.run("openssl cms -decrypt -binary -inform DER -in ours.der -recip " + name + ".pem -inkey " + name +
                ".key -out ours.out"))
        return "<openssl failed>";
    suitetest::Bytes out = suitetest::readFile(fx.f("ours.out"));
    return std::string(out.begin(), out.end());
}

// The same message written streaming: indefinite lengths, the encrypted
// content fed in pieces through a ContentCipher.
Bytes writeStreaming(const EnvMessage& tmpl, const std::vector<char>& key, const std::string& content)
{
    const EnvelopedData& src = tmpl.content.inner;
    EnvMessage w;
    w.contentType = OID_PKCS7_ENVELOPED_DATA;
    w.contentPresent = 1;
    EnvelopedData& ed = w.content.inner;
    ed.version = src.version;
    // These entries already hold the wrapped session key, so key must be the very one the template
    // was built with.
    ed.recipientInfos = src.recipientInfos;
    ed.encryptedContentInfo.contentType = src.encryptedContentInfo.contentType;
    // The algorithm carries the IV in its parameters, and the cipher below is initialised from
    // this copy. The header written and the octets encrypted therefore agree.
    ed.encryptedContentInfo.contentEncryptionAlgorithm = src.encryptedContentInfo.contentEncryptionAlgorithm;
    // The indefinite form is a flag of each object, not of the message as a whole, so every level
    // from the ContentInfo down to the content has to be marked.
    w.flags |= ASN_FLAG_NDEF;
    w.content.flags |= ASN_FLAG_NDEF;
    ed.flags |= ASN_FLAG_NDEF;
    ed.encryptedContentInfo.flags |= ASN_FLAG_NDEF;
    ASNoctstr& body = ed.encryptedContentInfo.encryptedContent;
    body.tag = 0xA0;
    // BER allows an indefinite length only with the constructed form, so both flags are set
    // together, matching the constructed [0] tag above.
    body.flags |= ASN_FLAG_NDEF | ASN_FLAG_CONSTRUCTED;
    // The body is passed through from the input stream of each doWriteData call and is not held in
    // the object.
    body.setMoveBodyToOut(true, -1);

    ContentCipher cipher;
    EXPECT_EQ(cipher.init(ed.encryptedContentInfo.contentEncryptionAlgorithm, key, true), 1);
    Bytes out;
    long r = EASN_INCOMPLETE;
    // The bound is <= so that exactly one round is the last. With 1000 octets, round two starts at
    // 777 and is last with 223. With 1554 = 2 * 777, a third round starts at 1554 and is last with
    // no octets, only the padding.
    for (std::size_t at = 0; at <= content.size(); at += 777) {
        std::vector<char> piece;
        const bool last = at + 777 > content.size();
        cipher.update(content.data() + at, std::min<std::size_t>(777, content.size() - at), piece);
        // The padding has to join the final piece before it is written, because the writer closes
        // the open lengths in that same call.
        if (last)
            cipher.finish(piece);
        MemFile in(piece.data(), static_cast<long>(piece.size()), 0, 0);
        MemFile o;
        // One object is called repeatedly and continues where it stopped. Before the last piece it
        // answers EASN_INCOMPLETE; the last call returns the total over all calls, which is
        // checked against the collected octets.
        r = w.doWriteData(in, last, &o);
        out.insert(out.end(), o.pBuf, o.pBuf + o.len);
        if (!last) {
            EXPECT_EQ(r, EASN_INCOMPLETE);
        }
    }
    EXPECT_EQ(r, static_cast<long>(out.size()));
    return out;
}

TEST_F(CmsEnvOpenssl, OurMessagesOpenInOpenssl)
{
    Recipients& r = recipients();
    struct Case {
        const char* what;
        std::vector<SignedCertificate*> certs;
        // Null for RSA alone. Its curve has to fit the EC recipient, hence orig256 with ec256 and
        // orig384 with ec384.
        OwnEcKey* originator;
        const ASNobjectId* cipher;
        std::vector<std::string> names;
    } cases[] = {
        {"rsa", {r.rsa.get()}, nullptr, &OID_AES256_CBC, {"rsa"}},
        {"ec256", {r.ec256.get()}, r.orig256.get(), &OID_AES128_CBC, {"ec256"}},
        {"ec384", {r.ec384.get()}, r.orig384.get(), &OID_AES192_CBC, {"ec384"}},
        {"several", {r.rsa.get(), r.ec256.get(), r.rsa2.get()}, r.orig256.get(), &OID_DES_EDE3_CBC,
         {"rsa", "ec256", "rsa2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Built b;
        build(b, c.certs, c.originator, *c.cipher);
        const Bytes der = encode(b.msg);
        // Reuses the recipients and the algorithm built above, so the two forms differ in how they
        // are encoded and not in keys or content.
        const Bytes streamed = writeStreaming(b.msg, b.key, fixtures().content);
        for (const std::string& n : c.names) {
            EXPECT_EQ(opensslOpen(der, n), fixtures().content) << n;
            EXPECT_EQ(opensslOpen(streamed, n), fixtures().content) << n << " streamed";
        }
        // And both forms open here too.
        for (const Bytes* form : {&der, &streamed}) {
            EnvMessage back;
            ASSERT_EQ(readFrom(back, *form), static_cast<long>(form->size()));
            // The originator tells which key can open the message: orig384 means the P-384
            // recipient, another originator the P-256 one, none RSA. In the mixed case the EC key
            // is therefore the one used here, while openssl tries every name.
            EXPECT_EQ(open(back.content.inner, c.originator ? (c.originator == r.orig384.get() ? Key::Ec384 : Key::Ec256)
                                                            : Key::Rsa),
                      fixtures().content);
        }
    }
}

// ---------------------------------------------------------------------------
// What the session-key operations build

TEST_F(CmsEnvOpenssl, VersionsAndRecipientEntries)
{
    Recipients& r = recipients();
    Built two;
    build(two, {r.rsa2.get(), r.rsa.get()}, nullptr, OID_AES128_CBC);
    EnvelopedData& ed = two.msg.content.inner;
    // Version 0 applies when all recipients are key transport entries named by issuer and serial
    // number and nothing optional is present.
    EXPECT_EQ(ed.version, 0);
    ASSERT_EQ(ed.recipientInfos.GetCount(), 2);
    // Written in DER SET OF order.
    Bytes e = encode(ed);
    // Child 0 is the version and child 1 the SET of recipients.
    std::vector<Tlv> parts = children(e, tlvAt(e, 0));
    std::vector<Tlv> ris = children(e, parts.at(1));
    ASSERT_EQ(ris.size(), 2u);
    // The order is taken from the encoded octets and not from the order in which the certificates
    // were passed. The strict comparison also rules out two identical entries.
    EXPECT_LT(slice(e, ris[0]), slice(e, ris[1]));

    Built mixed;
    build(mixed, {r.rsa.get(), r.ec256.get()}, r.orig256.get(), OID_AES256_CBC);
    EnvelopedData& md = mixed.msg.content.inner;
    // The key agreement entry has version 3, and any recipient version other than 0 raises the
    // EnvelopedData to 2.
    EXPECT_EQ(md.version, 2);
    const KeyAgreeRecipientInfo* kari = nullptr;
    for (__ListPosition* p = md.recipientInfos.GetHeadPosition(); p != nullptr;) {
        RecipientInfo* ri = md.recipientInfos.GetNext(p);
        // getChosen() gives the address of the alternative in use, so comparing it with the
        // address of kari tells the kind of the entry.
        if (ri->getChosen() == &ri->kari)
            kari = &ri->kari;
    }
    ASSERT_NE(kari, nullptr);
    EXPECT_EQ(kari->version, 3);
    EXPECT_TRUE(kari->keyEncryptionAlgorithm.algorithm == OID_DHKEY_SHA256_KDF);
    // The parameters of the key agreement algorithm are themselves an algorithm identifier: the
    // AES-256 key wrap OID, without parameters of its own.
    EXPECT_EQ(toHex(encode(kari->keyEncryptionAlgorithm.parameters)), "300B060960864801650304012D");
    const OriginatorIdentifierOrKey& oik = kari->originator.inner;
    // The originator is given as a bare public key and not by reference to a certificate, so the
    // recipient has all it needs for the key agreement in the message.
    ASSERT_EQ(oik.getChosen(), &oik.originatorKey);
    ECPublicKey own;
    ASSERT_TRUE(r.orig256->key.pubExport(own, nullptr));
    // The key in the message must be the public half of the originator key passed to build().
    EXPECT_EQ(toHex(encode(oik.originatorKey.publicKey)), toHex(encode(static_cast<ASNbitstr&>(own))));
    EXPECT_EQ(kari->ukm, nullptr);
    ASSERT_EQ(kari->recipientEncryptedKeys.GetCount(), 1);
    // AES key wrap adds 8 octets to what it wraps, so the 32-octet session key for AES-256 becomes
    // 40.
    EXPECT_EQ(firstOf(kari->recipientEncryptedKeys)->encryptedKey.getContentsLength(), 40);
    // Both kinds of recipient in one message must yield the identical session key, since there is
    // only one encrypted content.
    EXPECT_EQ(md.decryptSesKey(std::map<SignedCertificate*, IECDSAPrivateKey*>{{r.ec256.get(), r.ec256Key.get()}}),
              mixed.key);
    EXPECT_EQ(md.decryptSesKey(std::map<SignedCertificate*, IRSAPrivateKey*>{{r.rsa.get(), r.rsaKey.get()}}),
              mixed.key);
}

std::string encryptError(std::vector<SignedCertificate*> certs, std::vector<char> key, ECPrivateKey* originator)
{
    // A new object for each call, so a failed attempt leaves nothing behind for the next. An empty
    // result means that no error was thrown.
    EnvelopedData ed;
    try {
        ed.encryptSesKey(certs, key, originator);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST_F(CmsEnvOpenssl, EncryptionFailures)
{
    Recipients& r = recipients();
    // 32 octets is a valid length for the key wrap, so the failures that use this key come from
    // the certificates or the originator.
    const std::vector<char> key(32, 7);
    EXPECT_EQ(encryptError({r.rsa.get()}, {}, nullptr), "EnvelopedData::encrypt brak klucz sesyjnego");
    EXPECT_EQ(encryptError({}, key, nullptr), "EnvelopedData::encrypt nie udalo sie zaszyforwac zadnego adresata");
    // An originator key is supplied, so the error is about the recipient's certificate: no
    // algorithm is found for it.
    EXPECT_EQ(encryptError({r.ecsha1.get()}, key, &r.orig256->key),
              "EnvelopedData::encrypt nie udalo sie znaleść odpowiedniego algorytmu");
    EXPECT_EQ(encryptError({r.ec256.get()}, key, nullptr),
              "EnvelopedData::encryptSesKeyEC Nie znaleziono klucza prywatnego");
    // The AES key wrap takes whole 8-octet blocks of at least 16 octets.
    EXPECT_NE(encryptError({r.ec256.get()}, std::vector<char>(20, 1), &r.orig256->key), "");
    // Eight octets are a whole block but below the minimum of two; the 20 octets above exceed the
    // minimum but are no multiple of 8.
    EXPECT_NE(encryptError({r.ec256.get()}, std::vector<char>(8, 1), &r.orig256->key), "");

    // The operations for a single kind of recipient are called directly here and must refuse bad
    // arguments themselves: an empty session key for RSA, then hash algorithm 0 together with a
    // null last argument for EC.
    EnvelopedData ed;
    EXPECT_THROW(ed.encryptSesKeyRSA(LV_HASH_DHF_ALGO_SHA256, {}, &r.rsa->tbsCertificate.subjectPublicKeyInfo.rsaKey),
                 std::runtime_error);
    MemFile si;
    EXPECT_THROW(ed.encryptSesKeyEC(&si, static_cast<LvHashAlgo>(0), key, &r.orig256->key, nullptr),
                 std::runtime_error);
}

// ---------------------------------------------------------------------------
// Wrong keys and tampered messages

Bytes withByteFlipped(const Bytes& der, std::size_t at)
{
    Bytes b = der;
    // Changes the lowest bit and no length, so a message altered inside a value still parses and
    // the fault shows only in the cryptography. at() throws if the position lies outside the
    // message.
    b.at(at) = static_cast<char>(b.at(at) ^ 0x01);
    return b;
}

TEST_F(CmsEnvOpenssl, WrongKeysAndTamperingFailCleanly)
{
    Recipients& r = recipients();
    // The right certificate with another private key.
    {
        EnvMessage m;
        ASSERT_GT(readFrom(m, fixtures().msg["rsa_aes128"]), 0);
        EXPECT_THROW(m.content.inner.decryptSesKey(
                         std::map<SignedCertificate*, IRSAPrivateKey*>{{r.rsa.get(), r.rsa2Key.get()}}),
                     std::runtime_error);
        // A valid key on the same curve, but the originator's and not the one in the certificate.
        // The agreement thus runs through and the error arises only on unwrapping.
        OwnEcKey other(fixtures().f("o256.der"));
        EnvMessage e;
        ASSERT_GT(readFrom(e, fixtures().msg["ec256_sha256_aes128"]), 0);
        // The right key opens this object first, so the failure below is due to the key and not to
        // the message.
        EXPECT_EQ(errorOf(e.content.inner, Key::Ec256), "");
        try {
            e.content.inner.decryptSesKey(std::map<SignedCertificate*, IECDSAPrivateKey*>{{r.ec256.get(), &other}});
            ADD_FAILURE() << "a wrong EC key gave a session key";
        } catch (const std::runtime_error& ex) {
            EXPECT_STREQ(ex.what(), "EnvelopedData::decryptEC Nie udalo sie odpakowac klucza sesyjnego");
        }
    }
    // A wrapped key changed in transit fails its integrity check.
    {
        const Bytes& der = fixtures().msg["ec256_sha256_aes128"];
        EnvMessage m;
        ASSERT_GT(readFrom(m, der), 0);
        // This message has a single EC recipient, so the first entry can be taken as kari without
        // asking which alternative is chosen.
        const ASNoctstr& wrapped = firstOf(firstOf(m.content.inner.recipientInfos)->kari.recipientEncryptedKeys)->encryptedKey;
        const Bytes w(wrapped.getMemory(), wrapped.getMemory() + wrapped.getContentsLength());
        // Finds where the wrapped key lies in the DER by its contents, so no offset has to be
        // fixed for fixtures that are generated anew.
        auto at = std::search(der.begin(), der.end(), w.begin(), w.end());
        ASSERT_NE(at, der.end());
        EnvMessage t;
        // Offset 5 falls inside the wrapped key, which has 24 octets for a 16-octet session key,
        // so the header before it is intact.
        ASSERT_GT(readFrom(t, withByteFlipped(der, static_cast<std::size_t>(at - der.begin()) + 5)), 0);
        EXPECT_EQ(errorOf(t.content.inner, Key::Ec256),
                  "EnvelopedData::decryptEC Nie udalo sie odpakowac klucza sesyjnego");
    }
    // Content changed in its last block: the padding no longer holds, or
    // at least the plaintext is not the one sent.
    {
        const Bytes& der = fixtures().msg["rsa_aes128"];
        EnvMessage m;
        // The encrypted content is the last element of this message, so its final octet is also
        // the last ciphertext octet.
        ASSERT_GT(readFrom(m, withByteFlipped(der, der.size() - 1)), 0);
        std::vector<char> key = sessionKey(m.content.inner, Key::Rsa);
        ASNoctstr plain;
        int res = m.content.inner.decryptContent(key, plain);
        // Both outcomes are accepted because a garbled CBC block can end in valid padding by
        // chance. Demanding res == 0 would make the test fail now and then.
        EXPECT_TRUE(res == 0 || contentOf(plain) != fixtures().content);
        // A change of one key bit garbles every block, but the padding may again fit by chance, so
        // the check is the same.
        key[0] ^= 1;
        ASNoctstr wrongKey;
        res = m.content.inner.decryptContent(key, wrongKey);
        EXPECT_TRUE(res == 0 || contentOf(wrongKey) != fixtures().content);
    }
}

TEST_F(CmsEnvOpenssl, ContentParametersRefusedBeforeDecrypting)
{
    EnvMessage m;
    ASSERT_GT(readFrom(m, fixtures().msg["rsa_aes128"]), 0);
    EnvelopedData& ed = m.content.inner;
    // The session key is the right one, so each refusal below is caused by the parameters under
    // test.
    std::vector<char> key = sessionKey(ed, Key::Rsa);
    AlgorithmIdentifier& alg = ed.encryptedContentInfo.contentEncryptionAlgorithm;
    // A copy is needed because alg is a reference into the message and every case overwrites its
    // parameters.
    const AlgorithmIdentifier original = alg;
    struct Case {
        const char* what;
        // AES-CBC needs an OCTET STRING of exactly 16 octets. The last case holds a correct one,
        // but wrapped in a SEQUENCE.
        Bytes params;
    } cases[] = {
        {"IV of 8 octets for AES", hex("0408 0001020304050607")},
        {"IV of 17 octets", hex("0411 000102030405060708090A0B0C0D0E0F10")},
        {"empty IV", hex("0400")},
        {"IV not an OCTET STRING", hex("3012 0410 000102030405060708090A0B0C0D0E0F")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        alg = original;
        ASSERT_GT(readFrom(alg.parameters, c.params), 0);
        ASNoctstr plain;
        // The value -2 keeps parameters refused up front apart from 0, the result when the padding
        // does not hold after decryption.
        EXPECT_EQ(ed.decryptContent(key, plain), -2);
    }
    alg = original;
    // The parameters themselves remain in place; the presence flag alone must be enough for a
    // refusal.
    alg.parametersPresent = false;
    ASNoctstr plain;
    EXPECT_EQ(ed.decryptContent(key, plain), -2);
    alg = original;
    // Good parameters with a key of the wrong size: 32 octets where AES-128 takes 16.
    EXPECT_EQ(ed.decryptContent(std::vector<char>(32, 1), plain), -2);
    // With everything restored the same object decrypts, so the refused attempts left no trace in
    // it.
    EXPECT_EQ(ed.decryptContent(key, plain), 1);
}

// Replaces the serial number INTEGER of a DER certificate.
Bytes withSerial(const Bytes& cert, const Bytes& serialContents)
{
    // The certificate is rebuilt from its parts because a serial of another length changes the
    // lengths of both enclosing SEQUENCEs. The original signature is copied and no longer fits,
    // which is enough for tests that only parse and match.
    Tlv c = tlvAt(cert, 0);
    std::vector<Tlv> top = children(cert, c);
    std::vector<Tlv> tbs = children(cert, top.at(0));
    Bytes body = slice(cert, tbs.at(0));  // version [0]
    body = cat({body, tlv(0x02, serialContents)});
    // Starts at 2: child 0, the version, is already in body and child 1 is the old serial. This
    // relies on a certificate with an explicit version field.
    for (std::size_t i = 2; i < tbs.size(); ++i)
        body = cat({body, slice(cert, tbs[i])});
    return tlv(0x30, cat({tlv(0x30, body), slice(cert, top.at(1)), slice(cert, top.at(2))}));
}

TEST_F(CmsEnvOpenssl, SerialNumbersMatchAsIntegers)
{
    // The message names serial 0x80, encoded 00 80. A certificate is DER: one
    // whose serial carries a redundant leading octet is not read at all.
    const Bytes der = fileBytes(fixtures().f("rsa.crt"));
    struct Case {
        // Contents of a two's complement INTEGER. 0080 is 128, the serial sought; 80 is -128 and
        // so a different number; 0081 is 129. 000080 and FF80 have a leading octet that adds
        // nothing.
        const char* serial;
        bool readable;
        bool matches;
    } cases[] = {{"0080", true, true},
                 {"000080", false, false},
                 {"80", true, false},
                 {"FF80", false, false},
                 {"0081", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        SignedCertificate cert;
        if (!c.readable) {
            EXPECT_LE(readFrom(cert, withSerial(der, hex(c.serial))), 0);
            continue;
        }
        ASSERT_GT(readFrom(cert, withSerial(der, hex(c.serial))), 0);
        EnvMessage m;
        ASSERT_GT(readFrom(m, fixtures().msg["rsa_aes128"]), 0);
        std::pair<SignedCertificate*, IRSAPrivateKey*> found(nullptr, nullptr);
        const KeyTransRecipientInfo& kt = firstOf(m.content.inner.recipientInfos)->ktri;
        // The issuer is left as it was in the certificate, so the serial number alone decides the
        // result.
        EXPECT_EQ(m.content.inner.findRecipientRsa(kt.rid.serialNumber, kt.rid.issuer,
                                                   {{&cert, recipients().rsaKey.get()}}, found),
                  c.matches);
        if (c.matches) {
            // The result points at the caller's own certificate object and not at a copy.
            EXPECT_EQ(found.first, &cert);
        }
    }
}

// ---------------------------------------------------------------------------
// SharedInfo

TEST(CmsEnvSharedInfo, EncodingAndSuppPubInfo)
{
    SharedInfo si(0);
    ASSERT_TRUE(si.keyInfo.build(OID_AES256_WRAP, nullptr));
    // The key size in bits, as four octets in an OCTET STRING under [2]: 256 gives 00000100. The
    // next two calls replace it with C0 = 192 and 80 = 128.
    ASSERT_TRUE(si.setSuppPubInfo(OID_AES256_WRAP));
    EXPECT_EQ(toHex(encode(si)), "3015300B060960864801650304012DA206040400000100");
    ASSERT_TRUE(si.setSuppPubInfo(OID_AES192_WRAP));
    EXPECT_EQ(toHex(encode(si.suppPubInfo)), "A2060404000000C0");
    ASSERT_TRUE(si.setSuppPubInfo(OID_AES128_WRAP));
    EXPECT_EQ(toHex(encode(si.suppPubInfo)), "A206040400000080");
    // A content cipher is not a key wrap algorithm, so it is refused, and the value set before
    // stays as it was.
    EXPECT_FALSE(si.setSuppPubInfo(OID_AES256_CBC));
    EXPECT_EQ(toHex(encode(si.suppPubInfo)), "A206040400000080");

    struct Case {
        const char* der;
        // Whether the optional [0] element is present. In the second input it adds 8 octets, so
        // the outer length goes from 0x15 to 0x1D.
        bool entity;
    } cases[] = {
        {"3015300B060960864801650304012DA206040400000100", false},
        {"301D300B060960864801650304012DA006040401020304A206040400000100", true},
    };
    for (const Case& c : cases) {
        SharedInfo r(0);
        Bytes der = hex(c.der);
        ASSERT_EQ(readFrom(r, der), static_cast<long>(der.size())) << c.der;
        // An absent optional element is a null pointer, not an empty object.
        EXPECT_EQ(r.entityUInfo != nullptr, c.entity);
        EXPECT_EQ(toHex(encode(r)), c.der);
    }
    // suppPubInfo under another tag, and trailing octets, do not read.
    for (const char* bad : {"3015300B060960864801650304012DA306040400000100",
                            "3017300B060960864801650304012DA2060404000001000500"}) {
        SharedInfo r(0);
        // In the second input the outer length is 0x17 and not 0x15, so the NULL lies inside the
        // SEQUENCE and cannot be taken for data after it.
        EXPECT_LE(readFrom(r, hex(bad)), 0) << bad;
    }
}

}  // namespace
