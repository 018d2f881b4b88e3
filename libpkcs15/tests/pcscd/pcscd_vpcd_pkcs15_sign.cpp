// Signing and decrypting through the application object with keys the card
// holds, against a real pcscd: the virtual reader driver (vpcd) relays to the
// ClassIC, SetCOS 4.4.1 and IAS-ECC card simulators. Private-key directory
// entries (held in memory, as if read) name each key's file and reference;
// RsaSign, EcSign and RsaDecrypt of the application go through the
// private-key list and the card driver, and openssl verifies the signatures
// and made the ciphertext. Handles of other kinds are refused before the card
// is asked, and later signatures with a key read nothing from the card.
// pcscd and its companions are needs of their Debian packages.
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "MemFile.h"
#include "libpkcs15/scpkcs15app.h"
#include "libpkcs15/scpkcs15certificatelist.h"
#include "libpkcs15/scpkcs15rsaprvkeyobject.h"
#include "libpkcs15/scpkcs15rsapubkeyobject.h"
#include "sc_card_classic.h"
#include "sc_card_globalplatform.h"
#include "sc_card_ias.h"
#include "sc_card_setcos441.h"
#include "cardsim_ias.h"
#include "sc_pcsc.h"
#include "smoke_harness.h"

namespace {

using smoke::kReader;
using smoke::kViccPort;

// The suite's one test has CardWithKey provision the empty ClassIC card, then works only through
// the application's RsaSign, RsaDecrypt and EcSign. Files in the harness directory carry data,
// signatures and the public key to the openssl command line, whose exit code decides whether a
// signature is good.
class PcscdPkcs15Sign : public smoke::PcscdCardSuite<PcscdPkcs15Sign> {
protected:
    // GoogleTest calls this once before the first test of the suite, not before each test. The
    // four suites here pass different names, along with the card model they want.
    static void SetUpTestSuite() { StartSuite("pcscd_pkcs15_sign", {"classic-empty"}); }
};

using Bytes = std::vector<unsigned char>;

// Replaces a file that already exists, so the loop over the signing cases can reuse the same
// names.
bool writeBytes(const std::string& path, const Bytes& data)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose stands first in the condition so that the file is closed even after a short write.
    // Its result counts too, because buffered bytes may reach the disk only here.
    return std::fclose(f) == 0 && ok;
}

// A file that can't be opened gives an empty vector, the same as an empty file, so callers check
// the size they expect.
Bytes readBytes(const std::string& path)
{
    Bytes out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return out;
    unsigned char buf[4096];
    size_t n;
    // A short block is still appended; only a count of 0, at the end or on an error, stops the
    // loop.
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

// An INTEGER is signed, so a magnitude whose top bit is set carries a 00 in front: a 1024-bit
// modulus takes 129 content bytes and comes back as 128. The value zero comes back empty.
Bytes intBytes(const ASNinteger& v)
{
    Bytes b(v.getMemory(), v.getMemory() + v.getContentsLength());
    while (!b.empty() && b[0] == 0)
        b.erase(b.begin());
    return b;
}

// Takes the modulus and exponent as big-endian bytes and writes the public key as PEM, the form
// that openssl reads with -pubin.
bool writePublicKey(const std::string& path, const Bytes& n, const Bytes& e)
{
    BIGNUM* bn = BN_bin2bn(n.data(), static_cast<int>(n.size()), nullptr);
    BIGNUM* be = BN_bin2bn(e.data(), static_cast<int>(e.size()), nullptr);
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, bn);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, be);
    // The builder only refers to bn and be until this call, so both must stay alive up to here.
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY* key = nullptr;
    // key stays null unless the last call succeeds, and the cleanup below can then still free it.
    bool ok = ctx != nullptr && EVP_PKEY_fromdata_init(ctx) > 0 &&
              EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params) > 0;
    FILE* f = ok ? std::fopen(path.c_str(), "w") : nullptr;
    // ok is overwritten here without losing an earlier failure: f was opened only if the key was
    // built, so a null f carries that failure on.
    ok = f != nullptr && PEM_write_PUBKEY(f, key) == 1;
    if (f != nullptr)
        ok = std::fclose(f) == 0 && ok;
    // Success and failure share this cleanup, which is why no step above returns early.
    EVP_PKEY_free(key);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    BN_free(bn);
    BN_free(be);
    return ok;
}

// Zero means that the shell ran and the command exited with 0. A command that can't start also
// gives a nonzero result, so the tests expect a refusal only after the same command form has
// accepted good data.
int run(const std::string& cmd) { return std::system(cmd.c_str()); }

// The PC/SC reader, counting the instruction byte of every command it sends.
class CountingReader : public SCReaderPcsc {
public:
    explicit CountingReader(const char* name) : SCReaderPcsc(name) {}
    // The byte is noted before the command is passed on, so a command that the card rejects or
    // that fails in transport is counted too.
    long _TransmitAPDU(unsigned char const* cmd, unsigned int cmdLen, unsigned char* resp,
                       unsigned int* respLen) override
    {
        // The instruction is the second byte of a command header. Anything shorter is still
        // forwarded but leaves no entry.
        if (cmdLen >= 2)
            sent.push_back(cmd[1]);
        return SCReaderPcsc::_TransmitAPDU(cmd, cmdLen, resp, respLen);
    }
    size_t count(unsigned char ins) const
    {
        size_t n = 0;
        for (unsigned char i : sent)
            n += i == ins ? 1 : 0;
        return n;
    }
    // Kept in sending order. Nothing here empties it by itself: a test clears it to begin a
    // measured stretch, and count and insList then cover that stretch.
    std::vector<unsigned char> sent;
};

// A directory file held in memory only, as if read from the card.
bool loadList(SCPkcs15PathObjectInfo& list, const Bytes& der)
{
    // The cast is there because MemFile takes a pointer to mutable bytes; der is only a source
    // here.
    MemFile in(const_cast<unsigned char*>(der.data()), static_cast<long>(der.size()), 0, 0);
    if (list.ReadObjects(&in, static_cast<unsigned int>(der.size())) < 0)
        return false;
    // The flags are added after the parse and keep the ones it set. They present the list as
    // already read and matching its file, although no path was given to it and its bytes never
    // came from the card.
    list.SetStateFlags(list.GetStateFlags() | SCPkcs15PathObjectInfo::STATE_READ_ATTEMPTED |
                       SCPkcs15PathObjectInfo::STATE_IN_STEP);
    return true;
}

// A failed encoding gives no bytes, so the entry would be missing from the joined directory and
// the search that expects exactly one object of its type would fail.
Bytes encode(const ASNobject& v)
{
    std::vector<char> out;
    if (v.writeToVector(out) <= 0)
        return Bytes();
    return Bytes(out.begin(), out.end());
}

}  // namespace

// The card set up with a key pair in 3F00 4B00 under reference 3, and an
// application whose directory files (held in memory, as if read) name it,
// an EC key and a certificate.
struct CardWithKey {
    // Created first in Make and released last, because the card object and the application both
    // depend on it.
    std::unique_ptr<CountingReader> reader;
    // Borrowed from the reader through GetCard and not deleted here.
    SCCard_ClassIC* card = nullptr;
    // The public half of the generated key without leading zeros, kept so that openssl can check
    // signatures after the key objects are gone.
    Bytes n, e;
    // The application gets the address of this record, so it is declared before appHolder and
    // outlives it.
    ASNPkcs15DIRRecord dirRecord;
    std::unique_ptr<SCPkcs15App> appHolder;
    // This handle and the two below come from searches in the application's lists and must not be
    // used after appHolder is reset. They stay null until Make has found the objects.
    void* key = nullptr;
    void* ecKey = nullptr;
    void* cert = nullptr;

    // The application goes first, since it and its lists were built on the card that the reader
    // supplies. This also runs when Make stopped halfway, so it can't assume that every member was
    // set.
    ~CardWithKey()
    {
        appHolder.reset();
        if (reader) {
            reader->Disconnect(0);
            reader->Release();
        }
    }

    // Brings the card from empty to ready: connect, initialise, set the user PIN and verify it,
    // generate the key, then describe it in directory lists. The ASSERT macros need a void
    // function and leave only this one, so a caller has to check HasFatalFailure before using the
    // members.
    void Make(smoke::Proc& vicc)
    {
        reader.reset(new CountingReader(kReader));
        ASSERT_EQ(reader->Init(0), SC_OK);
        ASSERT_EQ(reader->WaitForCardInsert(20000), SC_OK) << vicc.Output();
        // Installed before Connect, so that the card found there can be given a driver class of
        // this library.
        SCReader::SetCardFactory(SCCard::CreateCard);
        ASSERT_EQ(reader->Connect(SC_RF_SHARED), SC_OK) << vicc.Output();
        // The factory chooses the class from the card, so the cast is checked: a wrong choice
        // gives null and a readable failure instead of calls on the wrong type.
        card = dynamic_cast<SCCard_ClassIC*>(reader->GetCard());
        ASSERT_NE(card, nullptr) << "the card got no ClassIC driver";

        SCSecurityObjectInfo info;
        // The same info goes into both set-up calls and into the creation parameters of the key
        // files, so all of them speak of the same references. The user PIN's 0x03 is the number
        // VerifyPin names below; the key reference 3 further down is a separate number that
        // happens to be equal.
        info.extAuthKeyRef = 0x01;
        info.soPinRef = 0x02;
        info.userPinRef = 0x03;
        info.admObjectRef = 0x04;
        SCCard::PinInitParams so, user;
        ASSERT_EQ(card->InitializeCard(0x80000010ull, info, SC_FLS_UNKNOWN, "SIGN", 4, nullptr, 0, "87654321", &so,
                                       nullptr, nullptr, nullptr, 0),
                  SC_OK)
            << vicc.Output();
        unsigned char gpKey[16];
        ASSERT_TRUE(SCCard_GlobalPlatform::GetDefaultGpKey(gpKey));
        ASSERT_EQ(card->CreateDefaultMfBSObjects(info, nullptr, gpKey, 16, "4711", -1, &user, nullptr, 0, nullptr,
                                                 0x80000010, nullptr, 0, 0x0130),
                  SC_OK);
        // Presents the PIN that the call above has just set. It is verified once, and neither key
        // generation nor the later signatures in the tests present it again.
        ASSERT_EQ(card->VerifyPin(0x03, "4711", -1), SC_OK);

        // The key pair in 3F00 4B00 under reference 3.
        const unsigned short ids[] = {0x3F00, 0x4B00};
        // The private key is addressed by its directory, two identifiers long, and the public key
        // by a file inside that directory, three long.
        const unsigned short pubIds[] = {0x3F00, 0x4B00, 0x5F01};
        {
            // An application for the generation only. The two key objects are declared after it
            // and so are destroyed before it, which matters because they hold its address.
            SCPkcs15App setup(card, nullptr);
            SCPkcs15PrivateRsaKeyObject prv(card);
            SCPkcs15PublicRsaKeyObject pub(card);
            ASSERT_TRUE(prv.SetPath(ids, 2, 0, 0));
            ASSERT_TRUE(pub.SetPath(pubIds, 3, 0, 0));
            // Must equal the reference in the directory entry built below; otherwise the entry
            // would name a different key from the one generated.
            prv.SetKeyReference(0x03);
            // The casts give both halves one pointer type, which the braced list needs. Each half
            // gets its application and creation parameters before the generation uses them.
            for (SCPkcs15RsaKeyObject* k :
                 {static_cast<SCPkcs15RsaKeyObject*>(&prv), static_cast<SCPkcs15RsaKeyObject*>(&pub)}) {
                k->SetPkcs15AppPointer(&setup);
                k->SetCreationParams(SC_FLS_UNKNOWN, 0ull, info);
            }
            // Starts the generation from the MF, whatever file the set-up calls left selected.
            ASSERT_EQ(card->SelectById(0x3F00, nullptr), SC_OK);
            const long generated = SCPkcs15RsaKeyObject::GenerateRsaKeyPair(&prv, &pub, 1024, nullptr, 0, 0);
            ASSERT_EQ(generated, SC_OK) << std::hex << generated << "\n" << vicc.Output();
            // Both numbers are copied out now because prv ends with this block.
            n = intBytes(prv.GetKeyValue().modulus);
            e = intBytes(prv.GetKeyValue().publicExponent);
        }
        // 1024 bits are 128 bytes. The check also shows that intBytes has removed a sign byte, if
        // there was one.
        ASSERT_EQ(n.size(), 128u);

        // The private-key directory: the card key, and an EC key; a certificate
        // directory with one certificate.
        ASNPkcs15PrivateKeyType rsa(ASNPkcs15PrivateKeyType::RSA);
        ASSERT_TRUE(rsa.rsaKey.commonObjectAttributes.build("Sign", 0x1, nullptr, 0, 0));
        const char id = 0x01;
        // The certificate entry below carries the same iD, which is how PKCS#15 ties a key to its
        // certificate. The EC key takes 02 and so stays apart from that pair.
        ASSERT_EQ(rsa.rsaKey.classAttributes.iD.build(&id, 1), 1);
        // Both usages are set because the test signs and decrypts with this one key.
        rsa.rsaKey.classAttributes.setKeyUsageFlags(ASNPkcs15CommonKeyAttributes::USAGE_SIGN |
                                                    ASNPkcs15CommonKeyAttributes::USAGE_DECRYPT);
        ASSERT_TRUE(rsa.setKeyReference(3));
        ASSERT_TRUE(rsa.setObjectValuePath(ids, 2));
        // Written by hand, not taken from the card, so it must follow the size passed to
        // GenerateRsaKeyPair.
        rsa.rsaKey.typeAttributes.modulusLength = 1024ull;
        ASNPkcs15PrivateKeyType ec(ASNPkcs15PrivateKeyType::EC);
        ASSERT_TRUE(ec.ecKey.commonObjectAttributes.build("EC", 0x1, nullptr, 0, 0));
        ASSERT_EQ(ec.ecKey.classAttributes.iD.build("\x02", 1), 1);
        ec.ecKey.classAttributes.setKeyUsageFlags(ASNPkcs15CommonKeyAttributes::USAGE_SIGN);
        // Nothing in this function creates a key at this path. The entry exists to yield an EC
        // handle, which the test uses only for a call that must be refused.
        const unsigned short ecIds[] = {0x3F00, 0x4B00, 0x4B02};
        ASSERT_TRUE(ec.setObjectValuePath(ecIds, 3));
        Bytes prkdf = encode(rsa);
        const Bytes ecDer = encode(ec);
        // A directory file is a plain run of records with no outer wrapper, so the two encodings
        // are simply joined.
        prkdf.insert(prkdf.end(), ecDer.begin(), ecDer.end());
        // A certificate entry: label, iD 01, the certificate in 3F00 4B00 4C01.
        const Bytes cdf = {0x30, 0x1B, 0x30, 0x06, 0x0C, 0x04, 'C', 'e', 'r', 't', 0x30, 0x03, 0x04, 0x01, 0x01,
                           0xA1, 0x0C, 0x30, 0x0A, 0x30, 0x08, 0x04, 0x06, 0x3F, 0x00, 0x4B, 0x00, 0x4C, 0x01};

        // Unlike the application used for the generation, this one stays alive for the whole test,
        // since the handles depend on it.
        appHolder.reset(new SCPkcs15App(card, &dirRecord));
        SCPkcs15App& app = *appHolder;
        // Handed to the application's list on the next line and not deleted here.
        auto* keys = new SCPkcs15PrivateKeyList(card);
        app.GetDirectoryList(0xA0)->AddTail(keys);
        // Set before loading, so the entries are parsed into a list that already knows its
        // application.
        keys->SetPkcs15AppPointer(&app);
        ASSERT_TRUE(loadList(*keys, prkdf));
        auto* certs = new SCPkcs15CertificateList(card);
        app.GetDirectoryList(0xA4)->AddTail(certs);
        certs->SetPkcs15AppPointer(&app);
        // The entry is 29 bytes long: its outer length 0x1B is 27, made up of 8 bytes for the
        // label part, 5 for the iD part and 14 for the path part. A change to any part has to be
        // carried into the lengths around it.
        ASSERT_TRUE(loadList(*certs, cdf));

        PointerList found(8);
        SCPkcs15ObjectAttributeList byType;
        byType.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, 0x01010100);
        // Exactly one match is required: the RSA and EC entries share one list, so a count of 2
        // would mean that the type did not separate them.
        ASSERT_EQ(app.FindObjects(&byType, found, false), 1);
        // The search result only points at the object, so the handle remains usable after found is
        // gone.
        key = PointerList::GetAt(found.GetHeadPosition());
        PointerList ecFound(8);
        SCPkcs15ObjectAttributeList byEcType;
        byEcType.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, 0x04010100);
        ASSERT_EQ(app.FindObjects(&byEcType, ecFound, false), 1);
        ecKey = PointerList::GetAt(ecFound.GetHeadPosition());
        PointerList certFound(8);
        SCPkcs15ObjectAttributeList byCertType;
        byCertType.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, 0x00000200);
        ASSERT_EQ(app.FindObjects(&byCertType, certFound, false), 1);
        cert = PointerList::GetAt(certFound.GetHeadPosition());
        // Shows that the reference survived encoding and parsing. A mismatch is reported without
        // leaving the function.
        EXPECT_EQ(app.GetPrivateKeyReference(key), 3);
    }
};

TEST_F(PcscdPkcs15Sign, CardKeySignsAndDecryptsThroughTheApplication)
{
    // Its destructor tears down the application and the connection on every way out of the test,
    // including a failed ASSERT.
    CardWithKey k;
    k.Make(vicc);
    // A failed ASSERT inside Make returns only from Make, so the test has to stop itself here.
    if (HasFatalFailure() || k.key == nullptr)
        return;
    SCPkcs15App& app = *k.appHolder;
    CountingReader* reader = k.reader.get();
    void* key = k.key;
    void* ecKey = k.ecKey;
    void* cert = k.cert;
    const std::string dir = h.dir;
    // Uses the numbers kept from the generation, so openssl checks against the key pair that was
    // really made.
    ASSERT_TRUE(writePublicKey(dir + "/pub.pem", k.n, k.e));
    Bytes hash(32), digestInfo = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                  0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
    // The values run from 9 to 164, all different, so bytes that are lost or swapped on the way
    // would change the result.
    for (int i = 0; i < 32; ++i)
        hash[static_cast<size_t>(i)] = static_cast<unsigned char>(i * 5 + 9);
    // The 19 bytes above and the 32 of the hash make 51. The outer length 0x31 is 49, everything
    // after the first two bytes, and the closing 0x20 is the hash length.
    digestInfo.insert(digestInfo.end(), hash.begin(), hash.end());
    struct Case {
        const char* name;
        SCRsaSignType type;
        SCHashAlgo hashAlgo;
        // A reference, so hash and digestInfo must stay alive and unchanged while the cases are
        // used.
        const Bytes& data;
        // With a digest named, openssl wraps the bare hash in a DigestInfo itself. With only the
        // padding mode it compares the signed content with the input as it stands, so that case
        // supplies the whole DigestInfo.
        const char* opts;
    } cases[] = {
        {"PKCS#1 over a hash", SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, hash, "-pkeyopt digest:sha256"},
        {"PKCS#1 over a DigestInfo", SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, digestInfo,
         "-pkeyopt rsa_padding_mode:pkcs1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes sig(256);
        // Goes in as the room in sig and comes out as the bytes written, so it is set anew for
        // each case.
        unsigned int length = 256;
        const long r = app.RsaSign(key, c.type, c.hashAlgo, c.data.data(), static_cast<unsigned int>(c.data.size()),
                                   sig.data(), &length);
        ASSERT_EQ(r, SC_OK) << std::hex << r << "\n" << vicc.Output();
        ASSERT_EQ(length, 128u);
        // Cuts the buffer from 256 to the 128 bytes of the signature; unused bytes at the end
        // would make openssl reject the file.
        sig.resize(length);
        ASSERT_TRUE(writeBytes(dir + "/data.bin", c.data));
        ASSERT_TRUE(writeBytes(dir + "/sig.bin", sig));
        EXPECT_EQ(run("openssl pkeyutl -verify -pubin -inkey '" + dir + "/pub.pem' -in '" + dir +
                      "/data.bin' -sigfile '" + dir + "/sig.bin' " + c.opts + " >/dev/null 2>&1"),
                  0);
        // The oracle refuses what was not signed.
        Bytes other = c.data;
        // The last byte belongs to the hash in both cases, so the altered DigestInfo is still well
        // formed and is refused for its hash alone.
        other[other.size() - 1] ^= 0x01;
        ASSERT_TRUE(writeBytes(dir + "/other.bin", other));
        EXPECT_NE(run("openssl pkeyutl -verify -pubin -inkey '" + dir + "/pub.pem' -in '" + dir +
                      "/other.bin' -sigfile '" + dir + "/sig.bin' " + c.opts + " >/dev/null 2>&1"),
                  0);
    }

    // openssl's ciphertext opens on the card.
    const Bytes message = {'k', 'l', 'u', 'c', 'z', ' ', 's', 'e', 's', 'j', 'i'};
    ASSERT_TRUE(writeBytes(dir + "/msg.bin", message));
    ASSERT_EQ(run("openssl pkeyutl -encrypt -pubin -inkey '" + dir + "/pub.pem' -pkeyopt rsa_padding_mode:pkcs1 -in '" +
                  dir + "/msg.bin' -out '" + dir + "/ct.bin' >/dev/null 2>&1"),
              0);
    const Bytes ct = readBytes(dir + "/ct.bin");
    // RSA ciphertext is as long as the modulus whatever the message length, and the decryption
    // below passes this 128 as a constant.
    ASSERT_EQ(ct.size(), 128u);
    Bytes plain(128);
    unsigned int plainLength = 128;
    const long d = app.RsaDecrypt(key, SC_RSA_DECRYPT_PKCS1, ct.data(), 128, plain.data(), &plainLength);
    ASSERT_EQ(d, SC_OK) << std::hex << d << "\n" << vicc.Output();
    // The padding is already removed, so plainLength has dropped from 128 to the 11 bytes of the
    // message.
    plain.resize(plainLength);
    EXPECT_EQ(plain, message);

    // Other kinds of handle never reach the card.
    reader->sent.clear();
    // Shared by the refused calls below, none of which is expected to produce a signature.
    Bytes sig(256);
    unsigned int length = 256;
    EXPECT_EQ(app.RsaSign(cert, SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, hash.data(), 32, sig.data(), &length),
              SC_E_PKCS15_WRONG_HANDLE_TYPE);
    EXPECT_EQ(app.RsaSign(ecKey, SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, hash.data(), 32, sig.data(), &length),
              SC_E_PKCS15_WRONG_HANDLE_TYPE);
    EXPECT_EQ(app.RsaDecrypt(cert, SC_RSA_DECRYPT_PKCS1, ct.data(), 128, plain.data(), &plainLength),
              SC_E_PKCS15_WRONG_HANDLE_TYPE);
    // Here the key itself is a good one that signed above; only the operation does not fit its
    // kind.
    EXPECT_EQ(app.EcSign(key, SC_HASH_ALGO_SHA256, hash.data(), 32, sig.data(), &length),
              SC_E_PKCS15_WRONG_HANDLE_TYPE);
    // The log was emptied just before the refused calls, so one command from any of them would
    // show.
    EXPECT_TRUE(reader->sent.empty());
}

namespace {

std::string insList(const std::vector<unsigned char>& sent)
{
    std::string out;
    // Two hex digits, a space and the terminator fill the four characters. The bytes 2A and 88
    // come out as "2A 88 ".
    char cell[4];
    for (unsigned char i : sent) {
        std::snprintf(cell, sizeof cell, "%02X ", i);
        out += cell;
    }
    return out;
}

}  // namespace

// After the first signature, further signatures with the same key read
// nothing from the card (no file, no public key, no key data): only the
// driver's signing commands go to it.
class PcscdPkcs15SignEconomy : public smoke::PcscdCardSuite<PcscdPkcs15SignEconomy> {
protected:
    static void SetUpTestSuite() { StartSuite("pcscd_pkcs15_sign_economy", {"classic-empty"}); }
};

// Signs four times with one key and looks at the commands of each round separately. Round 0 must
// succeed but may read what it needs; rounds 1 to 3 are held to the rule.
TEST_F(PcscdPkcs15SignEconomy, LaterSignaturesReadNothing)
{
    CardWithKey k;
    k.Make(vicc);
    if (HasFatalFailure() || k.key == nullptr)
        return;
    Bytes hash(32, 0x5A);
    Bytes sig(256);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // Drops the commands of the set-up and of the previous round, so the counts belong to this
        // round alone.
        k.reader->sent.clear();
        unsigned int length = 256;
        // Each round signs a different hash, so an earlier signature would not serve again.
        hash[0] = static_cast<unsigned char>(round);
        const long r = k.appHolder->RsaSign(k.key, SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, hash.data(), 32,
                                            sig.data(), &length);
        ASSERT_EQ(r, SC_OK) << std::hex << r;
        ASSERT_EQ(length, 128u);
        // The first use of the key may still fetch data from the card, so its commands are not
        // judged.
        if (round == 0)
            continue;
        // Made once for the failure messages, which then show every instruction of the round.
        const std::string sent = insList(k.reader->sent);
        for (unsigned char ins : {0xB0, 0xB1, 0xCA, 0xCB, 0xB2, 0xB3})
            EXPECT_EQ(k.reader->count(ins), 0u) << sent;
        // Guards against an empty pass: the zero counts above would also hold if no command had
        // been sent at all.
        EXPECT_GE(k.reader->count(0x2A) + k.reader->count(0x88), 1u) << sent;
    }
}

// The SetCOS 4.4.1 card of the simulator holds a key in 3F00 4B01 under
// reference 0, usable after PIN 1: the application signs with it through
// the directory entry that names it.
class PcscdPkcs15SignSetcos : public smoke::PcscdCardSuite<PcscdPkcs15SignSetcos> {
protected:
    static void SetUpTestSuite() { StartSuite("pcscd_pkcs15_sign_setcos", {"setcos441"}); }
};

TEST_F(PcscdPkcs15SignSetcos, CardKeySignsThroughTheApplication)
{
    // The plain reader is enough because this test does not count commands.
    std::unique_ptr<SCReaderPcsc> reader(new SCReaderPcsc(kReader));
    ASSERT_EQ(reader->Init(0), SC_OK);
    ASSERT_EQ(reader->WaitForCardInsert(20000), SC_OK) << vicc.Output();
    SCReader::SetCardFactory(SCCard::CreateCard);
    ASSERT_EQ(reader->Connect(SC_RF_SHARED), SC_OK) << vicc.Output();
    auto* card = dynamic_cast<SCCard_SetCOS441*>(reader->GetCard());
    ASSERT_NE(card, nullptr) << "the card got no SetCOS 4.4.1 driver";
    // The PIN is presented on the driver directly, before the application exists; the signing call
    // below is given none.
    ASSERT_EQ(card->VerifyPin(0x01, "1234", -1), SC_OK);

    const unsigned short ids[] = {0x3F00, 0x4B01};
    ASNPkcs15PrivateKeyType rsa(ASNPkcs15PrivateKeyType::RSA);
    ASSERT_TRUE(rsa.rsaKey.commonObjectAttributes.build("Podpis", 0x1, nullptr, 0, 0));
    ASSERT_EQ(rsa.rsaKey.classAttributes.iD.build("\x45", 1), 1);
    rsa.rsaKey.classAttributes.setKeyUsageFlags(ASNPkcs15CommonKeyAttributes::USAGE_SIGN);
    // Zero is a real key reference on this card and does not mean that none is set.
    ASSERT_TRUE(rsa.setKeyReference(0));
    ASSERT_TRUE(rsa.setObjectValuePath(ids, 2));
    rsa.rsaKey.typeAttributes.modulusLength = 1024ull;
    {
        // This inner block ends the application and its lists before the reader is disconnected
        // below.
        ASNPkcs15DIRRecord dirRecord;
        SCPkcs15App app(card, &dirRecord);
        auto* keys = new SCPkcs15PrivateKeyList(card);
        app.GetDirectoryList(0xA0)->AddTail(keys);
        keys->SetPkcs15AppPointer(&app);
        ASSERT_TRUE(loadList(*keys, encode(rsa)));
        PointerList found(8);
        SCPkcs15ObjectAttributeList byType;
        byType.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, 0x01010100);
        // The directory holds one entry, so one match shows that it was parsed and recognised as
        // an RSA key.
        ASSERT_EQ(app.FindObjects(&byType, found, false), 1);
        void* key = PointerList::GetAt(found.GetHeadPosition());

        Bytes hash(32);
        for (int i = 0; i < 32; ++i)
            hash[static_cast<size_t>(i)] = static_cast<unsigned char>(i * 3 + 1);
        Bytes sig(256);
        unsigned int length = 256;
        const long r =
            app.RsaSign(key, SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, hash.data(), 32, sig.data(), &length);
        ASSERT_EQ(r, SC_OK) << std::hex << r << "\n" << vicc.Output();
        ASSERT_EQ(length, 128u);
        sig.resize(length);

        // The public key as the driver reads it, for openssl.
        Bytes n(256), e(32);
        // Both go in as buffer sizes and come out as the lengths written, to which n and e are
        // then cut.
        unsigned short nl = 256, el = 32;
        // RsaGetPublicKey gets no path here, so the key's directory is selected beforehand.
        ASSERT_EQ(card->SelectByPath(ids, 2, nullptr), SC_OK);
        ASSERT_EQ(card->RsaGetPublicKey(&nl, &el, n.data(), e.data(), nullptr, 0), SC_OK);
        n.resize(nl);
        e.resize(el);
        const std::string dir = h.dir;
        ASSERT_TRUE(writePublicKey(dir + "/pub.pem", n, e));
        ASSERT_TRUE(writeBytes(dir + "/data.bin", hash));
        ASSERT_TRUE(writeBytes(dir + "/sig.bin", sig));
        // The hash goes in unwrapped, so the digest option is needed for openssl to rebuild the
        // DigestInfo that was signed.
        EXPECT_EQ(run("openssl pkeyutl -verify -pubin -inkey '" + dir + "/pub.pem' -in '" + dir + "/data.bin' -sigfile '" +
                      dir + "/sig.bin' -pkeyopt digest:sha256 >/dev/null 2>&1"),
                  0);
    }
    // Only after the block above has destroyed the application, which uses the reader's card.
    reader->Disconnect(0);
    reader->Release();
}

// The IAS-ECC card of the simulator holds an RSA 2048 key (reference 0x01)
// and a P-256 key (reference 0x10) under the user PIN: the application signs
// with both through the directory entries that name them.
class PcscdPkcs15SignIas : public smoke::PcscdCardSuite<PcscdPkcs15SignIas> {
protected:
    static void SetUpTestSuite() { StartSuite("pcscd_pkcs15_sign_ias", {"ias"}); }
};

TEST_F(PcscdPkcs15SignIas, RsaAndEcKeysSignThroughTheApplication)
{
    // The counting reader is needed for the check of the later signatures near the end.
    std::unique_ptr<CountingReader> reader(new CountingReader(kReader));
    ASSERT_EQ(reader->Init(0), SC_OK);
    ASSERT_EQ(reader->WaitForCardInsert(20000), SC_OK) << vicc.Output();
    SCReader::SetCardFactory(SCCard::CreateCard);
    ASSERT_EQ(reader->Connect(SC_RF_SHARED), SC_OK) << vicc.Output();
    auto* card = dynamic_cast<SCCard_IAS*>(reader->GetCard());
    ASSERT_NE(card, nullptr) << "the card got no IAS-ECC driver";
    ASSERT_EQ(card->SelectIASApplet(nullptr), SC_OK);
    ASSERT_EQ(card->VerifyPin(cardsim::IasCard::kUserPin, cardsim::IasCard::UserPin().c_str(), -1), SC_OK);

    // Both entries carry this same path, so only the key reference tells the two keys apart on the
    // card.
    const unsigned short ids[] = {0x3F00};
    ASNPkcs15PrivateKeyType rsa(ASNPkcs15PrivateKeyType::RSA);
    ASSERT_TRUE(rsa.rsaKey.commonObjectAttributes.build("RSA", 0x1, nullptr, 0, 0));
    ASSERT_EQ(rsa.rsaKey.classAttributes.iD.build("\x01", 1), 1);
    rsa.rsaKey.classAttributes.setKeyUsageFlags(ASNPkcs15CommonKeyAttributes::USAGE_SIGN);
    ASSERT_TRUE(rsa.setKeyReference(cardsim::IasCard::kRsa2048));
    ASSERT_TRUE(rsa.setObjectValuePath(ids, 1));
    rsa.rsaKey.typeAttributes.modulusLength = 2048ull;
    ASNPkcs15PrivateKeyType ec(ASNPkcs15PrivateKeyType::EC);
    ASSERT_TRUE(ec.ecKey.commonObjectAttributes.build("EC", 0x1, nullptr, 0, 0));
    ASSERT_EQ(ec.ecKey.classAttributes.iD.build("\x02", 1), 1);
    ec.ecKey.classAttributes.setKeyUsageFlags(ASNPkcs15CommonKeyAttributes::USAGE_SIGN);
    ASSERT_TRUE(ec.setKeyReference(cardsim::IasCard::kEcP256));
    ASSERT_TRUE(ec.setObjectValuePath(ids, 1));
    Bytes prkdf = encode(rsa);
    const Bytes ecDer = encode(ec);
    prkdf.insert(prkdf.end(), ecDer.begin(), ecDer.end());

    const std::string dir = h.dir;
    Bytes hash(32);
    // Larger values wrap to a byte: i = 19 gives 254, i = 20 gives 267, which is stored as 11.
    for (int i = 0; i < 32; ++i)
        hash[static_cast<size_t>(i)] = static_cast<unsigned char>(i * 13 + 7);
    ASSERT_TRUE(writeBytes(dir + "/data.bin", hash));
    {
        ASNPkcs15DIRRecord dirRecord;
        SCPkcs15App app(card, &dirRecord);
        auto* keys = new SCPkcs15PrivateKeyList(card);
        app.GetDirectoryList(0xA0)->AddTail(keys);
        keys->SetPkcs15AppPointer(&app);
        ASSERT_TRUE(loadList(*keys, prkdf));
        // Index 0 is the RSA key and index 1 the EC key, as the loop below assigns them.
        void* handles[2] = {};
        for (std::uint32_t type : {0x01010100u, 0x04010100u}) {
            PointerList found(8);
            SCPkcs15ObjectAttributeList byType;
            byType.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, type);
            // The two records were loaded as one file; one match for each type shows that both
            // were parsed and told apart.
            ASSERT_EQ(app.FindObjects(&byType, found, false), 1);
            handles[type == 0x01010100u ? 0 : 1] = PointerList::GetAt(found.GetHeadPosition());
        }

        Bytes sig(512);
        unsigned int length = 512;
        long r = app.RsaSign(handles[0], SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, hash.data(), 32, sig.data(),
                             &length);
        ASSERT_EQ(r, SC_OK) << std::hex << r << "\n" << vicc.Output();
        // 2048 bits are 256 bytes, half of the room offered.
        ASSERT_EQ(length, 256u);
        sig.resize(length);
        // Taken straight from the simulator, not through the driver, so the check does not depend
        // on how the driver reads keys.
        const Bytes rsaPub = cardsim::IasCard::PublicKeyDer(cardsim::IasCard::kRsa2048);
        ASSERT_TRUE(writeBytes(dir + "/rsa.der", rsaPub));
        ASSERT_TRUE(writeBytes(dir + "/sig.bin", sig));
        EXPECT_EQ(run("openssl pkeyutl -verify -pubin -keyform DER -inkey '" + dir + "/rsa.der' -in '" + dir +
                      "/data.bin' -sigfile '" + dir + "/sig.bin' -pkeyopt digest:sha256 >/dev/null 2>&1"),
                  0);

        // The EC signature is r and s side by side; openssl takes its DER.
        Bytes rs(64);
        // The variable still holds the 256 of the RSA signature; 64 is the exact room in rs, 32
        // bytes for each half.
        length = 64;
        r = app.EcSign(handles[1], SC_HASH_ALGO_SHA256, hash.data(), 32, rs.data(), &length);
        ASSERT_EQ(r, SC_OK) << std::hex << r << "\n" << vicc.Output();
        ASSERT_EQ(length, 64u);
        ECDSA_SIG* esig = ECDSA_SIG_new();
        ASSERT_NE(esig, nullptr);
        // The signature object takes over both numbers, so they are not freed separately. Each
        // half has a fixed 32 bytes, which is why the split needs no length field.
        ECDSA_SIG_set0(esig, BN_bin2bn(rs.data(), 32, nullptr), BN_bin2bn(rs.data() + 32, 32, nullptr));
        unsigned char* der = nullptr;
        // With der null the encoder allocates the buffer itself. The length varies with the
        // values: two halves with the top bit set need 33 bytes each, which gives 2 + 2 * (2 + 33)
        // = 72.
        const int derLength = i2d_ECDSA_SIG(esig, &der);
        ECDSA_SIG_free(esig);
        ASSERT_GT(derLength, 0);
        // Copied before the encoder's buffer is released on the next line.
        const Bytes ecSig(der, der + derLength);
        OPENSSL_free(der);
        ASSERT_TRUE(writeBytes(dir + "/ec.der", cardsim::IasCard::PublicKeyDer(cardsim::IasCard::kEcP256)));
        ASSERT_TRUE(writeBytes(dir + "/ecsig.der", ecSig));
        EXPECT_EQ(run("openssl pkeyutl -verify -pubin -keyform DER -inkey '" + dir + "/ec.der' -in '" + dir +
                      "/data.bin' -sigfile '" + dir + "/ecsig.der' >/dev/null 2>&1"),
                  0);
        // Later signatures with both keys read nothing from the card.
        reader->sent.clear();
        length = 512;
        // sig was cut to 256 above, so it is grown again to match the 512 announced in length.
        sig.resize(512);
        ASSERT_EQ(app.RsaSign(handles[0], SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, hash.data(), 32, sig.data(),
                              &length),
                  SC_OK);
        length = 64;
        ASSERT_EQ(app.EcSign(handles[1], SC_HASH_ALGO_SHA256, hash.data(), 32, rs.data(), &length), SC_OK);
        // The log was cleared once before the pair, so one check covers the RSA and the EC
        // signature together.
        for (unsigned char ins : {0xB0, 0xB1, 0xCA, 0xCB, 0xB2, 0xB3})
            EXPECT_EQ(reader->count(ins), 0u) << insList(reader->sent);
        // RSA signs by INTERNAL AUTHENTICATE on this card, EC by PSO.
        EXPECT_EQ(reader->count(0x2A) + reader->count(0x88), 2u) << insList(reader->sent);
        // The EC key refuses the RSA operation and the RSA key the EC one.
        EXPECT_EQ(app.RsaSign(handles[1], SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, hash.data(), 32, sig.data(),
                              &length),
                  SC_E_PKCS15_WRONG_HANDLE_TYPE);
        EXPECT_EQ(app.EcSign(handles[0], SC_HASH_ALGO_SHA256, hash.data(), 32, rs.data(), &length),
                  SC_E_PKCS15_WRONG_HANDLE_TYPE);
    }
    // The application's block has ended, so nothing uses the card object any more.
    reader->Disconnect(0);
    reader->Release();
}
