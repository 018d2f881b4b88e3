// RSA private keys imported from attribute lists on a written default
// profile over the driver double: an openssl key in the card's own format
// (the components the card receives) and in PKCS#15 form (the key file signs
// byte for byte as openssl does), the record's defaults and identifiers, the
// refusals, and the rollbacks of a refused write and of a directory file
// lost while it was resized.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "pkcs15_profilecard.h"
#include "pkcs15_testutil.h"
#include "scpkcs15card.h"
#include "scpkcs15rsaprvkeyobject.h"

namespace {

using p15test::Bytes;
using p15test::ProfileCard;

// The raw code the card double answers with when a resize loses its file. The tests that provoke
// it expect SC_E_NO_SPACE_ON_CARD from CreateObject, so this value must not reach the caller.
const long kLostFile = sc_detail::code(0xE000000000000027ULL);

// An openssl key, its file and its components as unsigned big-endian bytes.
struct RsaKey {
    // Kept for as long as the key, because later tests run openssl on k.pem in this directory and
    // put in.bin, out.bin and rsapub.der beside it. The pointer also lets the struct be returned
    // by value while the directory stays where it is.
    std::unique_ptr<suitetest::ScratchDir> dir{new suitetest::ScratchDir};
    Bytes n, e, d, p, q, dp, dq, qi;
    // Stays false when a step of the generation fails, so a test must assert it before using a
    // component.
    bool ok = false;
};

// Makes the key once per process through a function-local static, and the tests that call it share
// the result. A failed generation is kept as well: later calls return the same key with ok false
// and do not run openssl again.
const RsaKey& rsaKey()
{
    static const RsaKey key = [] {
        RsaKey k;
        // 1024 bits give a modulus of 128 bytes. The signature buffer of 128 bytes and the modulus
        // length of 1024 in the tests below depend on this size.
        if (!suitetest::run(*k.dir, "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out k.pem"))
            return k;
        FILE* f = std::fopen(k.dir->file("k.pem").c_str(), "r");
        if (f == nullptr)
            return k;
        EVP_PKEY* pkey = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
        std::fclose(f);
        if (pkey == nullptr)
            return k;
        // Fetches one component by its OpenSSL parameter name. The BIGNUM starts as null, so
        // OpenSSL allocates it and the lambda has to free it. BN_num_bytes counts no leading zero
        // bytes, so the result is the shortest form: 65537 becomes the three bytes 01 00 01.
        auto get = [&](const char* name, Bytes& out) {
            BIGNUM* bn = nullptr;
            if (EVP_PKEY_get_bn_param(pkey, name, &bn) != 1)
                return false;
            out.resize(static_cast<size_t>(BN_num_bytes(bn)));
            BN_bn2bin(bn, out.data());
            BN_free(bn);
            return true;
        };
        // The chain stops at the first component that cannot be read, and ok becomes true only
        // with all eight present. Factor 1 goes with exponent 1 (p and dp), factor 2 with exponent
        // 2 (q and dq); swapping a pair would break the comparison with what the card receives.
        k.ok = get("n", k.n) && get("e", k.e) && get("d", k.d) && get("rsa-factor1", k.p) &&
               get("rsa-factor2", k.q) && get("rsa-exponent1", k.dp) && get("rsa-exponent2", k.dq) &&
               get("rsa-coefficient1", k.qi);
        EVP_PKEY_free(pkey);
        return k;
    }();
    return key;
}

// Gives the 20 bytes of a SHA-1 digest. They serve as the expected type-4 key identifier and also
// as the short input of the signature comparison.
Bytes sha1(const Bytes& data)
{
    Bytes out(SHA_DIGEST_LENGTH);
    SHA1(data.data(), data.size(), out.data());
    return out;
}

// A card that imports RSA keys (word 3 of its capabilities), keeps what it
// received, and refuses or loses files when told so.
class ImportCard : public ProfileCard {
public:
    // Reported to the application through GetCardInfo. In these tests 0x54 stands for a card that
    // imports RSA keys and 0x50 for one that does not, so the bit 0x04 makes the difference; 0x44
    // and 0x8054 vary the key usage and the identifiers.
    std::uint32_t rsaCaps = 0;
    // Zero makes EC keys go into a key file. The refusal test sets 0x4 for a card that imports
    // them natively.
    std::uint32_t ecCaps = 0;
    // The order n, d, e follows the parameters of RsaImportPrivateKey, not the usual n, e, d. The
    // record is filled by position there, so reordering these fields would silently swap
    // components.
    struct Imported {
        Bytes n, d, e, p, q, dp, dq, qi;
    };
    // Grows only when an import is accepted and recorded. An empty list therefore proves that no
    // key reached the card, and the last entry is the one RsaGetPublicKey reveals.
    std::vector<Imported> imported;
    // Each import takes one answer from the front and returns it without recording a key or
    // creating a file. With the queue empty the import succeeds in the normal way.
    std::deque<long> importAnswers;
    // Writes into files below this path are refused with the code given.
    Path refuseWritesIn;
    // Zero switches the refusal off. It takes effect only together with a path in refuseWritesIn.
    long writeRefusal = 0;
    // The next resize deletes the file and answers with the lost-file code.
    bool loseOnResize = false;

    // The base class fills the whole structure first and the two capability words are laid over it
    // afterwards. In the other order the base values could overwrite them.
    long GetCardInfo(SCCardInfo_t* info) const override
    {
        ProfileCard::GetCardInfo(info);
        // Stores both words least significant byte first, at offsets 12 and 44. For example
        // rsaCaps 0x8054 becomes the bytes 54 80 00 00 at offsets 12 to 15.
        for (int b = 0; b < 4; ++b) {
            info->capabilities[12 + b] = static_cast<unsigned char>(rsaCaps >> (8 * b));
            info->capabilities[44 + b] = static_cast<unsigned char>(ecCaps >> (8 * b));
        }
        return 0;
    }
    // Plays the card's side of an import: it logs the command, gives a scripted answer if one is
    // queued, and otherwise keeps the components and creates the key file in the current
    // directory.
    long RsaImportPrivateKey(const unsigned char* n, int nBits, const unsigned char* d, int dBits,
                             const unsigned char* e, int eBits, const unsigned char* p, int pBits,
                             const unsigned char* q, int qBits, const unsigned char* dp, int dpBits,
                             const unsigned char* dq, int dqBits, const unsigned char* qi, int qiBits,
                             unsigned short fid, unsigned char ref, unsigned short, unsigned long long,
                             const SCSecurityObjectInfo*) override
    {
        // Logged before the scripted answer is looked at, so a refused attempt shows in the log
        // too.
        commands.push_back("IMPORT " + hex4(fid) + " " + std::to_string(ref));
        if (!importAnswers.empty()) {
            const long a = importAnswers.front();
            importAnswers.pop_front();
            return a;
        }
        // Lengths arrive in bits and are rounded up to whole bytes: 1024 bits make 128 bytes, and
        // the 17 bits of 65537 make (17 + 7) / 8 = 3. A component passed as null becomes an empty
        // value, which would fail the comparison with the openssl key.
        auto bytes = [](const unsigned char* v, int bits) {
            return v == nullptr ? Bytes() : Bytes(v, v + (bits + 7) / 8);
        };
        imported.push_back({bytes(n, nBits), bytes(d, dBits), bytes(e, eBits), bytes(p, pBits), bytes(q, qBits),
                            bytes(dp, dpBits), bytes(dq, dqBits), bytes(qi, qiBits)});
        // The key lands in a key file of the card's own type.
        Path at = cwd;
        // The new entry gives the key a real file in the simulated file system, so that a rollback
        // after a refused directory write has something to delete.
        at.push_back(fid);
        fs[at].dir = false;
        fs[at].type = 111;
        return 0;
    }
    // The public part of the last imported key, as the card reveals it.
    long RsaGetPublicKey(unsigned short* nLen, unsigned short* eLen, unsigned char* n, unsigned char* e,
                         SCRsaKeyOrigin* origin, unsigned char ref) override
    {
        // The reference is only logged. The answer comes from the last recorded import, whatever
        // reference was asked for.
        commands.push_back("GET_PUBLIC " + std::to_string(ref));
        if (imported.empty())
            return SC_E_FILE_NOT_FOUND;
        const Imported& k = imported.back();
        // The two lengths carry the buffer sizes in and the used sizes out. Both are compared
        // before either copy, so a buffer that is too short is answered with an error and left
        // unwritten.
        if (*nLen < k.n.size() || *eLen < k.e.size())
            return SC_E_INSUFFICIENT_BUFFER;
        std::memcpy(n, k.n.data(), k.n.size());
        std::memcpy(e, k.e.data(), k.e.size());
        *nLen = static_cast<unsigned short>(k.n.size());
        *eLen = static_cast<unsigned short>(k.e.size());
        *origin = SC_RSA_KEY_ORIGIN_IMPORTED;
        return 0;
    }
    // The access template and otp PIN slot of each file created.
    std::vector<std::pair<unsigned long long, unsigned char>> created;
    long CreateBinaryFile(int size, unsigned short fid, SCFileLifeStatus ls, unsigned long long t,
                          const SCSecurityObjectInfo& info, SCFileHeader** header) override
    {
        // Recorded before the base class runs, so the entry appears even if the creation fails.
        // The user consent test reads the first entry to learn which template and PIN slot the key
        // file was given.
        created.emplace_back(t, info.otpPinRef);
        return ProfileCard::CreateBinaryFile(size, fid, ls, t, info, header);
    }
    // Refuses a write when the selected file is refuseWritesIn itself or lies below it. Given the
    // path of a directory file, it lets the key file be written and stops just the step that
    // records the key, which is the moment the rollback tests need.
    long WriteBinaryFile(const unsigned char* data, unsigned short size) override
    {
        // The length check must stand before std::equal, which compares as many elements as
        // refuseWritesIn has and would otherwise read past the end of a shorter selected path.
        if (writeRefusal != 0 && !refuseWritesIn.empty() && sel.size() >= refuseWritesIn.size() &&
            std::equal(refuseWritesIn.begin(), refuseWritesIn.end(), sel.begin())) {
            commands.push_back("WRITE refused");
            return writeRefusal;
        }
        return ProfileCard::WriteBinaryFile(data, size);
    }
    // The simulated loss removes the currently selected file, not one looked up by the identifier
    // passed in.
    long ResizeBinaryFile(unsigned short fid, int size, SCFileHeader** header) override
    {
        if (loseOnResize) {
            // Cleared before returning, so the loss happens once and the application can create
            // and write the directory file again while it recovers.
            loseOnResize = false;
            commands.push_back("RESIZE lost");
            fs.erase(sel);
            return kLostFile;
        }
        return ProfileCard::ResizeBinaryFile(fid, size, header);
    }
};

// A fresh card double with a default profile written on it, built anew for each case so that no
// record or file carries over. The card is declared before p15, which holds its address, and so is
// also destroyed after it.
struct Profile {
    ImportCard card;
    SCPkcs15Card p15{&card};
    SCPkcs15App* app = nullptr;
    explicit Profile(std::uint32_t rsaCaps = 0x54)
    {
        card.cardType = 1;
        // Set before the profile is created, so that the application meets the same capabilities
        // from its first look at the card.
        card.rsaCaps = rsaCaps;
        // Accepts each proposed file identifier as free, which keeps the choice of identifiers
        // repeatable from run to run.
        card.freeId = [](unsigned short start) { return static_cast<long>(start); };
        SCSecurityObjectInfo info;
        info.soPinRef = 0x02;
        info.userPinRef = 0x01;
        // EXPECT is used because the fatal ASSERT macros return from the function and cannot be
        // used in a constructor. A failure is reported, but the test body still runs.
        EXPECT_EQ(p15.CreateNewDefaultPkcs15Profile(&app, info, "Token"), 0);
        EXPECT_EQ(p15.WriteAllProfiles(), 0) << card.log();
        // Drops the commands of the setup. The tests search the log for WRITE or IMPORT, and
        // without this the writes of the profile itself would be found.
        card.clearLog();
    }
    // Counts the private keys in the application's memory by adding up the objects of each list
    // under 0xA0. It does not read the card, so the tests pair it with fileData or a fresh reader.
    long keys()
    {
        long n = 0;
        // The loop has no step of its own, because GetNext moves the position on while it returns
        // the list.
        TypedPointerList<SCPkcs15PathObjectInfo>* l = app->GetDirectoryList(0xA0);
        for (__ListPosition* p = l->GetHeadPosition(); p != nullptr;)
            n += TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p)->GetObjectList()->GetCount();
        return n;
    }
    // The path of the private-key directory file.
    ImportCard::Path prkdf()
    {
        // Takes the first list under 0xA0. An empty path is returned if there is none or if it has
        // no absolute path.
        TypedPointerList<SCPkcs15PathObjectInfo>* l = app->GetDirectoryList(0xA0);
        if (l->GetCount() == 0)
            return {};
        unsigned short count = 0;
        const unsigned short* ids = l->GetAt(l->GetHeadPosition())->GetAbsolutePath(&count);
        return ids == nullptr ? ImportCard::Path() : ImportCard::Path(ids, ids + count);
    }
    Bytes fileData(const ImportCard::Path& path)
    {
        // Reads the simulated file system directly, past the driver and without adding to the log.
        // A missing file gives the same empty result as a file of no bytes, so a caller that must
        // tell them apart needs a further check.
        const ImportCard::File* f = card.file(path);
        return f == nullptr ? Bytes() : Bytes(f->data.begin(), f->data.end());
    }
};

// The key attributes of an openssl key; `parts` false leaves out the
// private parts (then only the record and identifiers can be made).
void addKey(SCPkcs15ObjectAttributeList& attrs, const RsaKey& k, bool parts = true)
{
    attrs.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PRIVATE_RSA_KEY);
    attrs.AddStringAttribute(SC_ATTR_LABEL, "Imported", 8);
    // A caller-chosen identifier, which the import test expects to read back unchanged.
    const unsigned char id[] = {0x45, 0x67};
    attrs.AddBinaryAttribute(SC_ATTR_KEY_ID, id, sizeof id);
    attrs.AddIntegerAttribute(SC_ATTR_RSA_PRKEY_MODULUS, k.n.data(), static_cast<unsigned int>(k.n.size()));
    attrs.AddIntegerAttribute(SC_ATTR_RSA_PRKEY_PUBLIC_EXPONENT, k.e.data(), static_cast<unsigned int>(k.e.size()));
    if (!parts)
        return;
    // Pairs each private attribute with its component. A wrong pair would still build a list, and
    // the mistake would show only where the card's components or the signature are compared.
    const std::pair<SCPkcs15AttributeType, const Bytes*> rest[] = {
        {SC_ATTR_RSA_PRKEY_PRIVATE_EXPONENT, &k.d}, {SC_ATTR_RSA_PRKEY_PRIME1, &k.p},
        {SC_ATTR_RSA_PRKEY_PRIME2, &k.q},           {SC_ATTR_RSA_PRKEY_EXPONENT1, &k.dp},
        {SC_ATTR_RSA_PRKEY_EXPONENT2, &k.dq},       {SC_ATTR_RSA_PRKEY_COEFFICIENT, &k.qi},
    };
    for (const auto& r : rest)
        attrs.AddIntegerAttribute(r.first, r.second->data(), static_cast<unsigned int>(r.second->size()));
}

// An attribute is read through the list that owns the object, so the handle has to belong to the
// same application. The attribute must already carry the wanted type, since that is what selects
// the value to be read.
long readAttribute(SCPkcs15App& app, void* handle, SCPkcs15ObjectAttribute& a)
{
    SCPkcs15PathObjectInfo* list = app.FindListWithObject(handle);
    return list == nullptr ? SC_E_PKCS15_INVALID_HANDLE : list->GetObjectAttribute(handle, &a);
}

// Returns the flag values and drops the mask. If the read fails the expectation is recorded and
// the value is normally still 0, so the comparison in the test is likely to fail as well.
std::uint32_t flagsOf(SCPkcs15App& app, void* handle, SCPkcs15AttributeType type)
{
    SCPkcs15ObjectAttribute a(type);
    std::uint32_t v = 0, m = 0;
    EXPECT_EQ(readAttribute(app, handle, a), 0) << std::hex << type;
    EXPECT_TRUE(a.GetFlags(&v, &m));
    return v;
}

// An attribute that cannot be read and one without data both give an empty result. The tests use
// this to check presence with empty(), and a missing value fails a comparison instead of leading
// to a null pointer.
Bytes bytesOf(SCPkcs15App& app, void* handle, SCPkcs15AttributeType type)
{
    SCPkcs15ObjectAttribute a(type);
    if (readAttribute(app, handle, a) != 0 || a.GetData() == nullptr)
        return {};
    return Bytes(a.GetData(), a.GetData() + a.GetLength());
}

// The key record that a fresh reader of the card finds.
struct ReadBack {
    // A second PKCS#15 object over the same card double. It shares no lists with the one that
    // created the key, so what it finds must have been written to the card.
    SCPkcs15Card p15;
    SCPkcs15App* app = nullptr;
    void* key = nullptr;
    explicit ReadBack(SCCard* card, std::uint32_t type = SC_OBJ_PRIVATE_RSA_KEY) : p15(card)
    {
        // The order matters: the profile list is read first, then the profile is taken from it,
        // and its contents are read before the search.
        EXPECT_EQ(p15.ReadProfileList(), 0);
        app = p15.GetProfile(0);
        EXPECT_EQ(app->ReadProfile(true), 0);
        SCPkcs15ObjectAttributeList criteria;
        criteria.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, type);
        PointerList found(4);
        // Exactly one object of the type is expected. With any other count key stays null, which
        // is why the tests assert it before use. The handle belongs to this reader's app and not
        // to the app that created the object.
        EXPECT_EQ(app->FindObjects(&criteria, found, false), 1);
        if (found.GetCount() == 1)
            key = found.GetAt(found.GetHeadPosition());
    }
};

// Runs one key through the two forms. With 0x54 and no flag the card imports it;
// SC_CREATE_SOFTWARE_KEY puts it in a key file although the card could import it; with 0x50 the
// key file is used because the caller allows it. The same card without that permission is covered
// by the refusals below.
TEST(Pkcs15ImportKey, RsaKeyInBothFormsAsOpensslMadeIt)
{
    const RsaKey& k = rsaKey();
    ASSERT_TRUE(k.ok);
    struct Case {
        const char* name;
        std::uint32_t rsaCaps;
        std::uint32_t flags;
        bool cardFormat;
    } cases[] = {
        {"card format", 0x54, 0, true},
        {"PKCS#15 form asked for", 0x54, SCPkcs15App::SC_CREATE_SOFTWARE_KEY, false},
        {"PKCS#15 form allowed on a card without import", 0x50, SCPkcs15App::SC_CREATE_ALLOW_SOFTWARE_KEY, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Profile pr(c.rsaCaps);
        SCPkcs15ObjectAttributeList attrs;
        addKey(attrs, k);
        // Agrees with the 128-byte modulus. A length that differs is refused, as the refusal test
        // shows with 2048.
        attrs.AddIntegerAttribute(SC_ATTR_RSA_PRKEY_MODULUS_LENGTH, 1024);
        void* handle = nullptr;
        ASSERT_EQ(pr.app->CreateObject(&attrs, &handle, c.flags), 0) << pr.card.log();
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(pr.keys(), 1);
        if (c.cardFormat) {
            // The card got every component as openssl has it.
            ASSERT_EQ(pr.card.imported.size(), 1u) << pr.card.log();
            // The values are compared as whole byte strings, so a padded or shortened component
            // would fail as surely as a wrong one.
            const ImportCard::Imported& got = pr.card.imported[0];
            EXPECT_EQ(got.n, k.n);
            EXPECT_EQ(got.e, k.e);
            EXPECT_EQ(got.d, k.d);
            EXPECT_EQ(got.p, k.p);
            EXPECT_EQ(got.q, k.q);
            EXPECT_EQ(got.dp, k.dp);
            EXPECT_EQ(got.dq, k.dq);
            EXPECT_EQ(got.qi, k.qi);
        } else {
            EXPECT_TRUE(pr.card.imported.empty()) << pr.card.log();
        }

        ReadBack rb(&pr.card);
        ASSERT_NE(rb.key, nullptr) << pr.card.log();
        const Bytes label = bytesOf(*rb.app, rb.key, SC_ATTR_LABEL);
        EXPECT_EQ(std::string(label.begin(), label.end()), "Imported");
        EXPECT_EQ(bytesOf(*rb.app, rb.key, SC_ATTR_KEY_ID), Bytes({0x45, 0x67}));
        // A key the card holds is sensitive; a key that was given is neither
        // always sensitive nor never extractable.
        EXPECT_EQ(flagsOf(*rb.app, rb.key, SC_ATTR_KEY_ACCESS_FLAGS), c.cardFormat ? 0x1u : 0x2u);
        SCPkcs15ObjectAttribute native(SC_ATTR_KEY_NATIVE);
        // Starts as the opposite of the expected value, so a GetBoolean that reported success
        // without storing anything would be noticed.
        bool isNative = !c.cardFormat;
        ASSERT_EQ(readAttribute(*rb.app, rb.key, native), 0);
        ASSERT_TRUE(native.GetBoolean(&isNative));
        EXPECT_EQ(isNative, c.cardFormat);
        EXPECT_NE(flagsOf(*rb.app, rb.key, SC_ATTR_OBJECT_FLAGS) & 0x1u, 0u) << "private";
        // 0x6 is 0x4 for sign plus 0x2 for decrypt. The template names no usage, so the value has
        // to come from the application and the card's capabilities.
        EXPECT_EQ(flagsOf(*rb.app, rb.key, SC_ATTR_KEY_USAGE), 0x6u) << "sign and decrypt";
        SCPkcs15ObjectAttribute bits(SC_ATTR_RSA_PRKEY_MODULUS_LENGTH);
        std::uint32_t modulusBits = 0;
        ASSERT_EQ(readAttribute(*rb.app, rb.key, bits), 0);
        ASSERT_TRUE(bits.GetInteger(&modulusBits));
        EXPECT_EQ(modulusBits, 1024u);
        // The type-4 identifier is the SHA-1 of the unsigned modulus.
        EXPECT_EQ(bytesOf(*rb.app, rb.key, SC_ATTR_PRKEY_PUBLIC_KEY_HASH), sha1(k.n));

        if (!c.cardFormat) {
            // The key file holds the key: it signs as openssl does.
            SCPkcs15PathObjectInfo* list = rb.app->FindListWithObject(rb.key);
            // Filled in by GetObjectValue with the object that leads to the key file. Its absolute
            // path is what connects the directory record with the bytes on the card.
            SCPkcs15PathObjectInfo* value = nullptr;
            ASSERT_EQ(list->GetObjectValue(rb.key, &value, true), 0);
            unsigned short count = 0;
            const unsigned short* ids = value->GetAbsolutePath(&count);
            ASSERT_NE(ids, nullptr);
            const Bytes file = pr.fileData(ImportCard::Path(ids, ids + count));
            ASSERT_FALSE(file.empty()) << pr.card.log();
            ASNPkcs15RSAPrivateKeyObject stored;
            ASSERT_GT(suitetest::readAll(stored, file), 0);
            const Bytes data = sha1(Bytes({'s', 'i', 'g', 'n'}));
            // A signature is as long as the modulus, here 128 bytes. The length passed to
            // RsaSoftSign is the size of the buffer on the way in and the size of the signature on
            // the way out.
            Bytes sig(128);
            unsigned int length = 128;
            // With SC_HASH_ALGO_NONE the 20 bytes are padded as they are, and pkeyutl is likewise
            // given no digest name. PKCS#1 signature padding has no random part, so the two
            // signatures can be compared byte for byte.
            ASSERT_EQ(SCPkcs15PrivateRsaKeyObject::RsaSoftSign(stored, SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE,
                                                               data.data(), 20, sig.data(), &length),
                      0);
            sig.resize(length);
            suitetest::writeFile(k.dir->file("in.bin"), data);
            // The directory is shared by the cases, so the signature of an earlier case is removed
            // first. Otherwise it could be compared in place of one that openssl did not write.
            std::remove(k.dir->file("out.bin").c_str());
            ASSERT_TRUE(suitetest::run(*k.dir, "openssl pkeyutl -sign -inkey k.pem -pkeyopt rsa_padding_mode:pkcs1 "
                                               "-in in.bin -out out.bin"));
            EXPECT_EQ(sig, suitetest::readFile(k.dir->file("out.bin")));
        }
    }
}

// Creates the record in memory only, from the public parts of the key, and checks what the
// application fills in by itself: usage, the private flag, the protecting PIN and the key
// identifiers.
TEST(Pkcs15ImportKey, RecordDefaultsAndIdentifiers)
{
    const RsaKey& k = rsaKey();
    ASSERT_TRUE(k.ok);
    // The same number in 129 bytes instead of 128. The identifier must still equal the hash of the
    // 128-byte form, so the leading zero has to be removed before hashing.
    Bytes padded(1, 0x00);
    padded.insert(padded.end(), k.n.begin(), k.n.end());
    // The capability words differ from 0x54 by one bit each. 0x44 lacks 0x10 and the usage drops
    // from 0x6 to 0x2, so signing is gone; 0x8054 adds 0x8000 and the identifiers are left out.
    struct Case {
        const char* name;
        std::uint32_t rsaCaps;
        bool clearSign;
        bool clearPrivate;
        bool leadingZero;
        std::uint32_t usage;
        bool identifiers;
    } cases[] = {
        {"sign and decrypt from the card's word", 0x54, false, false, false, 0x6, true},
        {"usage attribute clears sign only", 0x54, true, false, false, 0x2, true},
        {"private bit cannot be cleared", 0x54, false, true, false, 0x6, true},
        {"modulus with a leading zero byte", 0x54, false, false, true, 0x6, true},
        {"no identifiers on such a card", 0x8054, false, false, false, 0x6, false},
        {"decrypting card only", 0x44, false, false, false, 0x2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Profile pr(c.rsaCaps);
        SCPkcs15ObjectAttributeList attrs;
        attrs.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PRIVATE_RSA_KEY);
        const Bytes& n = c.leadingZero ? padded : k.n;
        attrs.AddIntegerAttribute(SC_ATTR_RSA_PRKEY_MODULUS, n.data(), static_cast<unsigned int>(n.size()));
        attrs.AddIntegerAttribute(SC_ATTR_RSA_PRKEY_PUBLIC_EXPONENT, k.e.data(),
                                  static_cast<unsigned int>(k.e.size()));
        attrs.AddIntegerAttribute(SC_ATTR_RSA_PRKEY_MODULUS_LENGTH, 1024);
        // A flags attribute has a value and a mask, and the mask names the bits the caller
        // decides. Value 0 with mask 0x4 turns sign off and leaves decrypt at its default: 0x6
        // becomes 0x2.
        if (c.clearSign)
            attrs.AddFlagsAttribute(SC_ATTR_KEY_USAGE, 0, 0x4);
        // The same form applied to the private bit, but here the request must have no effect.
        if (c.clearPrivate)
            attrs.AddFlagsAttribute(SC_ATTR_OBJECT_FLAGS, 0, 0x1);
        void* handle = nullptr;
        ASSERT_EQ(pr.app->CreateObject(&attrs, &handle, SCPkcs15App::SC_CREATE_IN_MEMORY), 0);
        EXPECT_EQ(pr.card.log().find("WRITE"), std::string::npos) << pr.card.log();
        EXPECT_EQ(pr.card.log().find("IMPORT"), std::string::npos) << pr.card.log();
        EXPECT_EQ(flagsOf(*pr.app, handle, SC_ATTR_KEY_USAGE), c.usage);
        EXPECT_NE(flagsOf(*pr.app, handle, SC_ATTR_OBJECT_FLAGS) & 0x1u, 0u);
        EXPECT_FALSE(bytesOf(*pr.app, handle, SC_ATTR_AUTH_ID).empty()) << "the user PIN protects it";
        // A record without identifiers may show this as a failed read or as an empty attribute,
        // and both are accepted for the card that has none.
        SCPkcs15ObjectAttribute ids(SC_ATTR_PRKEY_KEY_IDENTIFIERS);
        const long got = readAttribute(*pr.app, handle, ids);
        if (c.identifiers) {
            EXPECT_EQ(got, 0);
            EXPECT_EQ(bytesOf(*pr.app, handle, SC_ATTR_PRKEY_PUBLIC_KEY_HASH), sha1(k.n));
        } else {
            EXPECT_TRUE(got != 0 || ids.GetLength() == 0) << got;
        }
    }
}

// Each refused template must leave the handle null, the list empty, the directory file unchanged
// and the log without a write. The handle starts as a non-null dummy to prove that CreateObject
// clears it.
TEST(Pkcs15ImportKey, RefusalsLeaveTheListsAlone)
{
    const RsaKey& k = rsaKey();
    ASSERT_TRUE(k.ok);
    const Bytes zeros(128, 0);
    // 2049 bytes with the top bit set make 16392 bits, just above the limit of 16384.
    const Bytes huge(16384 / 8 + 1, 0xC5);
    struct Case {
        const char* name;
        std::uint32_t rsaCaps;
        std::uint32_t type;
        const Bytes* modulus;  // null: left out
        std::uint32_t modulusLength;  // 0: not given
        bool consentWithUnknownPin;
        long expected;
    } cases[] = {
        {"no modulus", 0x54, SC_OBJ_PRIVATE_RSA_KEY, nullptr, 0, false, SC_E_PKCS15_TEMPLATE_INCOMPLETE},
        {"a modulus of zero bytes", 0x54, SC_OBJ_PRIVATE_RSA_KEY, &zeros, 0, false, SC_E_PKCS15_INVALID_ATTR_VALUE},
        {"a modulus above the size limit", 0x54, SC_OBJ_PRIVATE_RSA_KEY, &huge, 0, false,
         SC_E_PKCS15_INVALID_ATTR_VALUE},
        {"a length that is not the modulus's", 0x54, SC_OBJ_PRIVATE_RSA_KEY, &k.n, 2048, false,
         SC_E_PKCS15_TEMPLATE_INCONSISTENT},
        {"no import and no software key allowed", 0x50, SC_OBJ_PRIVATE_RSA_KEY, &k.n, 0, false,
         SC_E_PKCS15_UNSUPPORTED_TYPE},
        {"a private key without an import", 0x54, 0x05010100, &k.n, 0, false, SC_E_PKCS15_UNSUPPORTED_TYPE},
        {"consent under a PIN nobody has", 0x54, SC_OBJ_PRIVATE_RSA_KEY, &k.n, 0, true,
         SC_E_PKCS15_UNSUPPORTED_OBJECT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Profile pr(c.rsaCaps);
        // Taken after the profile is written and before the attempt, so the final comparison
        // covers exactly what the refused call could have changed.
        const Bytes before = pr.fileData(pr.prkdf());
        SCPkcs15ObjectAttributeList attrs;
        attrs.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, c.type);
        if (c.modulus != nullptr)
            attrs.AddIntegerAttribute(SC_ATTR_RSA_PRKEY_MODULUS, c.modulus->data(),
                                      static_cast<unsigned int>(c.modulus->size()));
        attrs.AddIntegerAttribute(SC_ATTR_RSA_PRKEY_PUBLIC_EXPONENT, k.e.data(),
                                  static_cast<unsigned int>(k.e.size()));
        if (c.modulusLength != 0)
            attrs.AddIntegerAttribute(SC_ATTR_RSA_PRKEY_MODULUS_LENGTH, c.modulusLength);
        if (c.consentWithUnknownPin) {
            attrs.AddIntegerAttribute(SC_ATTR_USER_CONSENT, 1);
            // An authId that no PIN of the profile is expected to have. Consent has to be tied to
            // a PIN, so the key is refused and not stored without that protection.
            const unsigned char nobody[] = {0x7E};
            attrs.AddBinaryAttribute(SC_ATTR_AUTH_ID, nobody, 1);
        }
        void* handle = reinterpret_cast<void*>(1);
        EXPECT_EQ(pr.app->CreateObject(&attrs, &handle, 0), c.expected) << pr.card.log();
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(pr.keys(), 0);
        EXPECT_EQ(pr.card.log().find("WRITE"), std::string::npos) << pr.card.log();
        EXPECT_EQ(pr.fileData(pr.prkdf()), before);
    }
    // A public-key type is no private key.
    Profile pr;
    // Calls CreatePrivateKey directly, because CreateObject chooses by object type and would treat
    // this template as a public key. The type set by addKey is deleted first so that the list
    // holds just the public one.
    SCPkcs15ObjectAttributeList attrs;
    addKey(attrs, k);
    attrs.DeleteAttribute(SC_ATTR_OBJECT_TYPE);
    attrs.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PUBLIC_RSA_KEY);
    void* handle = nullptr;
    EXPECT_EQ(pr.app->CreatePrivateKey(&attrs, &handle, 0), SC_E_PKCS15_TEMPLATE_INCONSISTENT);
    EXPECT_EQ(pr.keys(), 0);
}

// Makes a creation fail at successive points and checks that memory and card both return to the
// state before it. The error of a refused import or write is passed on as the card gave it, while
// a lost file is reported as SC_E_NO_SPACE_ON_CARD.
TEST(Pkcs15ImportKey, FailedWritesTakeEverythingBack)
{
    const RsaKey& k = rsaKey();
    ASSERT_TRUE(k.ok);
    // In the first case the card refuses the key before a key file exists, so no deletion is
    // expected. In the others the key is already on the card when its record fails, and the key
    // file has to be removed.
    struct Case {
        const char* name;
        std::uint32_t flags;
        long importAnswer;
        long dirWriteRefusal;
        bool lose;
        long expected;
        bool keyFileRemoved;
    } cases[] = {
        {"the card refuses the key", 0, SC_E_INVALID_EXPONENT, 0, false, SC_E_INVALID_EXPONENT, false},
        {"directory write refused after a card import", 0, 0, SC_E_NO_SPACE_ON_CARD, false, SC_E_NO_SPACE_ON_CARD,
         true},
        {"directory write refused after a key file", SCPkcs15App::SC_CREATE_SOFTWARE_KEY, 0, SC_E_INVALID_FILE_OFFSET,
         false, SC_E_INVALID_FILE_OFFSET, true},
        {"directory file lost while resized", SCPkcs15App::SC_CREATE_SOFTWARE_KEY, 0, 0, true, SC_E_NO_SPACE_ON_CARD,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Profile pr;
        const ImportCard::Path prkdf = pr.prkdf();
        ASSERT_FALSE(prkdf.empty());
        const Bytes before = pr.fileData(prkdf);
        if (c.importAnswer != 0)
            pr.card.importAnswers.push_back(c.importAnswer);
        if (c.dirWriteRefusal != 0) {
            // Limits the refusal to the directory file, so the write of the key file before it
            // succeeds.
            pr.card.refuseWritesIn = prkdf;
            pr.card.writeRefusal = c.dirWriteRefusal;
        }
        pr.card.loseOnResize = c.lose;
        // Lets the double resize files, so the directory file can grow for the new record instead
        // of having to fit the space it has.
        pr.card.canResize = true;
        SCPkcs15ObjectAttributeList attrs;
        addKey(attrs, k);
        void* handle = reinterpret_cast<void*>(1);
        EXPECT_EQ(pr.app->CreateObject(&attrs, &handle, c.flags), c.expected) << pr.card.log();
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(pr.keys(), 0);
        if (c.lose) {
            EXPECT_NE(pr.card.log().find("RESIZE lost"), std::string::npos) << pr.card.log();
        }
        // The card's directory file holds the old records.
        const Bytes after = pr.fileData(prkdf);
        // The file may stay larger after a resize that went through. The old bytes must then stand
        // unchanged at the front, and whatever was added must be zero so that no trace of the new
        // record follows them.
        ASSERT_GE(after.size(), before.size()) << pr.card.log();
        EXPECT_EQ(Bytes(after.begin(), after.begin() + static_cast<long>(before.size())), before);
        for (size_t i = before.size(); i < after.size(); ++i)
            EXPECT_EQ(after[i], 0) << "nothing written past the old records";
        if (c.keyFileRemoved) {
            EXPECT_NE(pr.card.log().find("DELETE"), std::string::npos) << pr.card.log();
        }
        // A fresh reader finds no key.
        SCPkcs15Card again(&pr.card);
        ASSERT_EQ(again.ReadProfileList(), 0);
        SCPkcs15App* read = again.GetProfile(0);
        ASSERT_EQ(read->ReadProfile(true), 0);
        SCPkcs15ObjectAttributeList criteria;
        criteria.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PRIVATE_RSA_KEY);
        PointerList found(4);
        EXPECT_EQ(read->FindObjects(&criteria, found, false), 0);
    }
}

}  // namespace

namespace {

// A PKCS#15 RSA key object of the given modulus, as a key file holds it.
Bytes keyFile(const Bytes& n, const RsaKey& k)
{
    // Takes the modulus separately so that a test can encode a key whose modulus is zero while its
    // other components stay those of the real key. The build must return 1 for success.
    ASNPkcs15RSAPrivateKeyObject obj;
    EXPECT_EQ(obj.build(n.data(), n.size(), k.e.data(), k.e.size(), k.d.data(), k.d.size(), k.p.data(), k.p.size(),
                        k.q.data(), k.q.size(), k.dp.data(), k.dp.size(), k.dq.data(), k.dq.size(), k.qi.data(),
                        k.qi.size()),
              1);
    return suitetest::written(obj);
}

// Makes a record for a private key file that is already on the card. The template holds no key
// material, so the missing modulus length has to be taken from the file itself, and the file must
// not be rewritten.
TEST(Pkcs15ImportKey, ExistingKeyFileBecomesAnObject)
{
    const RsaKey& k = rsaKey();
    ASSERT_TRUE(k.ok);
    const Bytes zero(1, 0x00);
    const ImportCard::Path keyPath = {0x3F00, 0x5015, 0x5000, 0x4B10};
    // The length given is 2048 although the key has 1024 bits, and 2048 is expected back: a length
    // from the caller is recorded without being compared with the file. The access flags start as
    // 0x1D, and clearing the local bit 0x10 leaves 0x0D.
    struct Case {
        const char* name;
        const Bytes* modulus;
        bool lengthGiven;
        bool lengthUnreadable;
        std::uint32_t localMask;
        long expected;
        std::uint32_t bits;
        std::uint32_t access;
    } cases[] = {
        {"length from the key file", &k.n, false, false, 0, 0, 1024, 0x1D},
        {"length given", &k.n, true, false, 0, 0, 2048, 0x1D},
        {"local cleared by the caller", &k.n, false, false, 0x10, 0, 1024, 0x0D},
        {"a key file without a modulus", &zero, false, false, 0, SC_E_PKCS15_INVALID_ATTR_VALUE, 0, 0},
        {"a length that is no integer", &k.n, false, true, 0, SC_E_PKCS15_INVALID_ATTR_VALUE, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Profile pr;
        // Placed straight into the simulated file system after the profile was written, so the
        // application has no record of it.
        pr.card.addFile(keyPath, keyFile(*c.modulus, k));
        const Bytes before = pr.fileData(pr.prkdf());
        SCPkcs15ObjectAttributeList attrs;
        attrs.AddStringAttribute(SC_ATTR_LABEL, "OnCard", 6);
        if (c.lengthGiven)
            attrs.AddIntegerAttribute(SC_ATTR_RSA_PRKEY_MODULUS_LENGTH, 2048);
        if (c.lengthUnreadable) {
            // Five bytes: more than an integer attribute holds.
            const unsigned char tooLong[] = {1, 0, 0, 0, 0};
            // Stored through SetData because the bytes must arrive exactly as given, with a length
            // that cannot be read back as an integer.
            SCPkcs15ObjectAttribute* a = attrs.AddNewTail(SC_ATTR_RSA_PRKEY_MODULUS_LENGTH);
            ASSERT_TRUE(a != nullptr && a->SetData(SC_ATTR_RSA_PRKEY_MODULUS_LENGTH, tooLong, sizeof tooLong));
        }
        if (c.localMask != 0)
            attrs.AddFlagsAttribute(SC_ATTR_KEY_ACCESS_FLAGS, 0, c.localMask);
        SCPath path;
        ASSERT_TRUE(path.Append(keyPath.data(), static_cast<unsigned short>(keyPath.size())));
        void* handle = reinterpret_cast<void*>(1);
        ASSERT_EQ(pr.app->AddPkcs15AttributesToPrivateKeyFile(&attrs, &path, &handle, 0), c.expected)
            << pr.card.log();
        // A failed call leaves no record, in memory or on the card, and the checks of the stored
        // record below do not apply.
        if (c.expected != 0) {
            EXPECT_EQ(handle, nullptr);
            EXPECT_EQ(pr.keys(), 0);
            EXPECT_EQ(pr.fileData(pr.prkdf()), before);
            continue;
        }
        ReadBack rb(&pr.card);
        ASSERT_NE(rb.key, nullptr) << pr.card.log();
        SCPkcs15ObjectAttribute bits(SC_ATTR_RSA_PRKEY_MODULUS_LENGTH);
        std::uint32_t got = 0;
        ASSERT_EQ(readAttribute(*rb.app, rb.key, bits), 0);
        ASSERT_TRUE(bits.GetInteger(&got));
        EXPECT_EQ(got, c.bits);
        EXPECT_EQ(flagsOf(*rb.app, rb.key, SC_ATTR_KEY_ACCESS_FLAGS), c.access);
        // In PKCS#15 usage bits 0x22E is decrypt, sign, sign with recovery, unwrap and
        // non-repudiation (0x2 + 0x4 + 0x8 + 0x20 + 0x200). This is wider than the 0x6 of a key
        // created from a template on the same card.
        EXPECT_EQ(flagsOf(*rb.app, rb.key, SC_ATTR_KEY_USAGE), 0x22Eu);
        EXPECT_FALSE(bytesOf(*rb.app, rb.key, SC_ATTR_AUTH_ID).empty());
        EXPECT_EQ(pr.fileData(keyPath), keyFile(*c.modulus, k)) << "the key file is not touched";
    }
}

}  // namespace

namespace {

// Checks which access template and PIN slot the key file is created with when the key asks for
// user consent. The template changes only if consent and an authId are both given and the card
// type is 1; the consent value itself is recorded in each case.
TEST(Pkcs15ImportKey, UserConsentBindsTheKeyFileToItsPin)
{
    const RsaKey& k = rsaKey();
    ASSERT_TRUE(k.ok);
    struct Case {
        const char* name;
        std::uint32_t consent;
        bool withAuthId;
        int cardType;
        unsigned long long keyTemplate;
        bool pinInSlot;
    } cases[] = {
        {"no consent", 0, false, 1, 0x88F0, false},
        {"consent under the user PIN", 1, true, 1, 0x80088B0, true},
        {"consent without an authId", 1, false, 1, 0x88F0, false},
        {"consent on a CosmopolIC card keeps the plain template", 1, true, 3, 0x88F0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Profile pr;
        // Changed after the profile was created with type 1, so the difference between the cases
        // lies in the creation of the key alone.
        pr.card.cardType = c.cardType;
        SCPkcs15AuthObject* user = nullptr;
        ASSERT_EQ(pr.app->FindAuthObject(0, &user), 0);
        ASSERT_NE(user, nullptr);
        // The PIN's identifier is copied out as bytes, because the template takes it in that form
        // and the stored record is compared with it later.
        const ASNoctstr& id = user->classAttributes.authId;
        const Bytes authId(reinterpret_cast<const unsigned char*>(id.getMemory()),
                           reinterpret_cast<const unsigned char*>(id.getMemory()) + id.getContentsLength());
        // The card's own reference of the same PIN. It differs in kind from the authId: the record
        // names the PIN by authId, while the file's access rule needs this reference.
        const unsigned int reference = pr.app->GetPinReference(user);
        SCPkcs15ObjectAttributeList attrs;
        addKey(attrs, k);
        if (c.consent != 0)
            attrs.AddIntegerAttribute(SC_ATTR_USER_CONSENT, c.consent);
        if (c.withAuthId)
            attrs.AddBinaryAttribute(SC_ATTR_AUTH_ID, authId.data(), static_cast<unsigned int>(authId.size()));
        // The files of the new profile were recorded too, and clearLog does not touch this list.
        // Once it is cleared, the first entry belongs to the key file.
        pr.card.created.clear();
        void* handle = nullptr;
        ASSERT_EQ(pr.app->CreateObject(&attrs, &handle, SCPkcs15App::SC_CREATE_SOFTWARE_KEY), 0) << pr.card.log();
        ASSERT_FALSE(pr.card.created.empty()) << pr.card.log();
        EXPECT_EQ(pr.card.created.front().first, c.keyTemplate);
        if (c.pinInSlot) {
            EXPECT_EQ(pr.card.created.front().second, reference);
        }
        // Expected in the cases without an authId as well, so a private key is bound to the user
        // PIN by default.
        EXPECT_EQ(bytesOf(*pr.app, handle, SC_ATTR_AUTH_ID), authId);
        SCPkcs15ObjectAttribute consent(SC_ATTR_USER_CONSENT);
        // A record without the attribute counts as no consent, so a failed read leaves 0, which is
        // what the case without consent expects.
        std::uint32_t got = 0;
        if (readAttribute(*pr.app, handle, consent) == 0)
            consent.GetInteger(&got);
        EXPECT_EQ(got, c.consent);
    }
}

// The access flags of an imported key follow the attributes within what its
// form allows: a key the card holds is sensitive, one in PKCS#15 form
// extractable unless asked otherwise, and neither is always sensitive, never
// extractable or local. A key asked for only as the card's own is refused
// where the card cannot hold it, and a key of the card's own asked for as
// not sensitive is refused; a refusal leaves no record.
TEST(Pkcs15ImportKey, AccessFlagsAskedAndCardKeysOnly)
{
    const RsaKey& k = rsaKey();
    ASSERT_TRUE(k.ok);
    constexpr std::uint32_t card = SCPkcs15App::SC_CREATE_CARD_KEY;
    // The expected flags are the default of the form with the asked bits laid over it. In PKCS#15
    // form the default is 0x2: value 0x1 with mask 0x1 gives 0x3, and value 0x1 with mask 0x3
    // gives 0x1. For a card key the default is 0x1, and asking for 0x1C changes nothing.
    struct Case {
        const char* name;
        std::uint32_t rsaCaps, flags;
        std::uint32_t value, mask;  // the access flags asked (mask 0: none)
        long expected;
        std::uint32_t access;  // read back
    } cases[] = {
        {"card key, nothing asked", 0x54, card, 0, 0, 0, 0x1},
        {"card key, extractable asked", 0x54, card, 0x2, 0x2, 0, 0x3},
        {"card key, derived flags asked are not taken", 0x54, card, 0x1C, 0x1C, 0, 0x1},
        {"card key asked for as not sensitive", 0x54, card, 0x0, 0x1, SC_E_PKCS15_INVALID_ATTR_VALUE, 0},
        {"card key wins over the PKCS#15 form", 0x54, card | SCPkcs15App::SC_CREATE_SOFTWARE_KEY, 0, 0, 0, 0x1},
        {"card key on a card without import", 0x50, card | SCPkcs15App::SC_CREATE_ALLOW_SOFTWARE_KEY, 0, 0,
         SC_E_PKCS15_UNSUPPORTED_TYPE, 0},
        {"PKCS#15 form asked for as sensitive", 0x54, SCPkcs15App::SC_CREATE_SOFTWARE_KEY, 0x1, 0x1, 0, 0x3},
        {"PKCS#15 form, sensitive and not extractable", 0x54, SCPkcs15App::SC_CREATE_SOFTWARE_KEY, 0x1, 0x3, 0, 0x1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Profile pr(c.rsaCaps);
        const Bytes before = pr.fileData(pr.prkdf());
        SCPkcs15ObjectAttributeList attrs;
        addKey(attrs, k);
        // Mask 0 leaves the attribute out altogether, which tests the defaults and not an empty
        // request.
        if (c.mask != 0)
            attrs.AddFlagsAttribute(SC_ATTR_KEY_ACCESS_FLAGS, c.value, c.mask);
        void* handle = reinterpret_cast<void*>(1);
        ASSERT_EQ(pr.app->CreateObject(&attrs, &handle, c.flags), c.expected) << pr.card.log();
        if (c.expected != 0) {
            EXPECT_EQ(handle, nullptr);
            EXPECT_EQ(pr.keys(), 0);
            // Shows that the refusal came before the card accepted a key, so there was nothing to
            // take back.
            EXPECT_TRUE(pr.card.imported.empty()) << pr.card.log();
            EXPECT_EQ(pr.fileData(pr.prkdf()), before);
            continue;
        }
        ReadBack rb(&pr.card);
        ASSERT_NE(rb.key, nullptr) << pr.card.log();
        EXPECT_EQ(flagsOf(*rb.app, rb.key, SC_ATTR_KEY_ACCESS_FLAGS), c.access);
    }
}

}  // namespace

namespace {

// A P-256 key of openssl: the private scalar, the curve and the public point.
struct EcKey {
    Bytes d, curve, point;
    bool ok = false;
};

// Made once and shared like the RSA key, but with a local directory: the files are read into
// memory here and not needed again.
const EcKey& ecKey()
{
    static const EcKey key = [] {
        EcKey k;
        suitetest::ScratchDir dir;
        // Two runs, because the curve is wanted on its own as DER parameters. prime256v1 is the
        // other name of P-256, so both commands speak of the same curve.
        if (!suitetest::run(dir, "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out e.pem") ||
            !suitetest::run(dir, "openssl ecparam -name prime256v1 -outform DER -out c.der"))
            return k;
        k.curve = suitetest::readFile(dir.file("c.der"));
        FILE* f = std::fopen(dir.file("e.pem").c_str(), "r");
        if (f == nullptr)
            return k;
        EVP_PKEY* pkey = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
        std::fclose(f);
        if (pkey == nullptr)
            return k;
        BIGNUM* priv = nullptr;
        // 133 bytes hold an uncompressed point of a curve up to 521 bits (1 + 2 * 66). P-256 uses
        // 65 of them.
        unsigned char pt[133];
        size_t ptLen = 0;
        if (EVP_PKEY_get_bn_param(pkey, "priv", &priv) == 1 &&
            EVP_PKEY_get_octet_string_param(pkey, "encoded-pub-key", pt, sizeof pt, &ptLen) == 1) {
            // Leading zero bytes are dropped, so the scalar can now and then be shorter than the
            // 32 bytes of the field.
            k.d.resize(static_cast<size_t>(BN_num_bytes(priv)));
            BN_bn2bin(priv, k.d.data());
            k.point.assign(pt, pt + ptLen);
            // Insists on the uncompressed form, 04 followed by 32 bytes of x and 32 of y. The
            // identifier test cuts x out at fixed offsets and would hash the wrong bytes with a
            // compressed point.
            k.ok = ptLen == 65 && pt[0] == 0x04 && !k.curve.empty();
        }
        // Also reached when the first read failed; priv is then null, which BN_free accepts.
        BN_free(priv);
        EVP_PKEY_free(pkey);
        return k;
    }();
    return key;
}

// An attribute holding the bytes as given, whatever its kind.
void addRaw(SCPkcs15ObjectAttributeList& attrs, SCPkcs15AttributeType type, const Bytes& bytes)
{
    // The assertion returns from this helper only. The test that called it goes on with a list
    // lacking the attribute, though the failure is recorded.
    SCPkcs15ObjectAttribute* a = attrs.AddNewTail(type);
    ASSERT_TRUE(a != nullptr && a->SetData(type, bytes.data(), static_cast<unsigned int>(bytes.size())));
}

// DER INTEGER of an unsigned big-endian value.
Bytes derInteger(const Bytes& v)
{
    Bytes body = v;
    // DER integers are signed, so a value whose top bit is set needs a zero byte in front to stay
    // positive: 80 is encoded as 02 02 00 80, while 7F stays 02 01 7F. An empty value becomes the
    // integer 0.
    if (body.empty() || (body[0] & 0x80) != 0)
        body.insert(body.begin(), 0x00);
    Bytes der = {0x02, static_cast<unsigned char>(body.size())};
    der.insert(der.end(), body.begin(), body.end());
    return der;
}

// No flag is passed, yet the key goes into a key file, because the default card reports no EC
// import. The template holds the private value and the curve but no public point, so the
// identifier can match only if the application computes the point itself.
TEST(Pkcs15ImportKey, EcKeyKeptAsItsPrivateValue)
{
    const EcKey& k = ecKey();
    ASSERT_TRUE(k.ok);
    Profile pr;
    SCPkcs15ObjectAttributeList attrs;
    attrs.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PRIVATE_EC_KEY);
    const Bytes value = derInteger(k.d);
    addRaw(attrs, SC_ATTR_PRKEY_VALUE, value);
    addRaw(attrs, SC_ATTR_PRKEY_EC_PARAMS, k.curve);
    void* handle = nullptr;
    ASSERT_EQ(pr.app->CreateObject(&attrs, &handle, 0), 0) << pr.card.log();
    ReadBack rb(&pr.card, SC_OBJ_PRIVATE_EC_KEY);
    void* key = rb.key;
    ASSERT_NE(key, nullptr);
    // 0x2 alone means extractable and not sensitive, the same as for an RSA key in PKCS#15 form.
    EXPECT_EQ(flagsOf(*rb.app, key, SC_ATTR_KEY_ACCESS_FLAGS), 0x2u);
    EXPECT_EQ(bytesOf(*rb.app, key, SC_ATTR_PRKEY_EC_PARAMS), k.curve) << "the curve is in the record";
    // The type-4 identifier is the SHA-1 of the x-coordinate.
    EXPECT_EQ(bytesOf(*rb.app, key, SC_ATTR_PRKEY_PUBLIC_KEY_HASH),
              sha1(Bytes(k.point.begin() + 1, k.point.begin() + 33)));
    // The key file holds the DER INTEGER of the private value.
    SCPkcs15PathObjectInfo* value2 = nullptr;
    ASSERT_EQ(rb.app->FindListWithObject(key)->GetObjectValue(key, &value2, true), 0);
    ASSERT_NE(value2, nullptr);
    unsigned short count = 0;
    const unsigned short* ids = value2->GetAbsolutePath(&count);
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(pr.fileData(ImportCard::Path(ids, ids + count)), value);
}

// Runs through templates that lack a part, cannot be decoded or hold a private value out of range,
// and a card that would import the key natively. None may leave a record in memory or in the
// directory file.
TEST(Pkcs15ImportKey, EcRefusals)
{
    const EcKey& k = ecKey();
    ASSERT_TRUE(k.ok);
    const Bytes value = derInteger(k.d);
    const Bytes zero = {0x02, 0x01, 0x00};
    // Announces five bytes of content but has one, and its tag is not that of an INTEGER. It
    // therefore serves as a bad private value and as undecodable parameters.
    const Bytes notDer = {0x04, 0x05, 0x01};
    // 40 bytes against the 32 of a P-256 field. The encoding itself is well formed, so it is the
    // size of the number that must be refused.
    const Bytes tooLong = derInteger(Bytes(40, 0x11));  // longer than the field
    struct Case {
        const char* name;
        const Bytes* value;
        const Bytes* params;
        std::uint32_t ecCaps;
        long expected;
    } cases[] = {
        {"no parameters", &value, nullptr, 0, SC_E_PKCS15_TEMPLATE_INCOMPLETE},
        {"no value", nullptr, &k.curve, 0, SC_E_PKCS15_TEMPLATE_INCOMPLETE},
        {"value no INTEGER", &notDer, &k.curve, 0, SC_E_PKCS15_INVALID_ATTR_VALUE},
        {"parameters undecodable", &value, &notDer, 0, SC_E_PKCS15_INVALID_ATTR_VALUE},
        {"a zero value", &zero, &k.curve, 0, SC_E_PKCS15_INVALID_ATTR_VALUE},
        {"a value longer than the field", &tooLong, &k.curve, 0, SC_E_PKCS15_INVALID_ATTR_VALUE},
        {"a card importing EC keys natively", &value, &k.curve, 0x4, SC_E_PKCS15_UNSUPPORTED_TYPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Profile pr;
        // Can be set after the profile exists, because GetCardInfo reports the field as it stands
        // at the time of the call.
        pr.card.ecCaps = c.ecCaps;
        const Bytes before = pr.fileData(pr.prkdf());
        SCPkcs15ObjectAttributeList attrs;
        attrs.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PRIVATE_EC_KEY);
        // A null entry leaves the attribute out, which makes a missing part a different case from
        // an invalid one.
        if (c.value != nullptr)
            addRaw(attrs, SC_ATTR_PRKEY_VALUE, *c.value);
        if (c.params != nullptr)
            addRaw(attrs, SC_ATTR_PRKEY_EC_PARAMS, *c.params);
        void* handle = reinterpret_cast<void*>(1);
        EXPECT_EQ(pr.app->CreateObject(&attrs, &handle, 0), c.expected) << pr.card.log();
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(pr.keys(), 0);
        EXPECT_EQ(pr.fileData(pr.prkdf()), before);
    }
}

}  // namespace

namespace {

// Keys that no card here holds as its own: asked for only as the card's
// own, an EC key on a card without EC import and any DSA key are refused
// before anything is written.
TEST(Pkcs15ImportKey, CardKeysOnlyRefuseWhatTheCardCannotHold)
{
    const EcKey& k = ecKey();
    ASSERT_TRUE(k.ok);
    // The default card imports RSA keys but no EC keys, so the refusals below concern the kind of
    // key and not a card without any import.
    Profile pr;
    const Bytes before = pr.fileData(pr.prkdf());
    SCPkcs15ObjectAttributeList ec;
    ec.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PRIVATE_EC_KEY);
    addRaw(ec, SC_ATTR_PRKEY_VALUE, derInteger(k.d));
    addRaw(ec, SC_ATTR_PRKEY_EC_PARAMS, k.curve);
    void* handle = reinterpret_cast<void*>(1);
    EXPECT_EQ(pr.app->CreateObject(&ec, &handle, SCPkcs15App::SC_CREATE_CARD_KEY), SC_E_PKCS15_UNSUPPORTED_TYPE);
    EXPECT_EQ(handle, nullptr);
    // This list has no p, q or g, yet the expected answer is the unsupported type and not an
    // incomplete template. The check for card keys must therefore come before the key material is
    // examined.
    SCPkcs15ObjectAttributeList dsa;
    dsa.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PRIVATE_DSA_KEY);
    addRaw(dsa, SC_ATTR_PRKEY_VALUE, derInteger(k.d));
    EXPECT_EQ(pr.app->CreateObject(&dsa, &handle, SCPkcs15App::SC_CREATE_CARD_KEY), SC_E_PKCS15_UNSUPPORTED_TYPE);
    EXPECT_EQ(pr.keys(), 0);
    EXPECT_EQ(pr.fileData(pr.prkdf()), before);
}

}  // namespace

namespace {

// A DSA key of openssl: p, q, g, x and y.
struct DsaKey {
    Bytes p, q, g, x, y;
    bool ok = false;
};

// Shared by the tests like the other keys. Generation takes two runs, because a DSA key is made
// from domain parameters that have to exist first.
const DsaKey& dsaKey()
{
    static const DsaKey key = [] {
        DsaKey k;
        suitetest::ScratchDir dir;
        // Fixes p at 1024 bits and q at 160, so x is a number of at most 20 bytes.
        if (!suitetest::run(dir, "openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:1024 "
                                 "-pkeyopt dsa_paramgen_q_bits:160 -out p.pem") ||
            !suitetest::run(dir, "openssl genpkey -paramfile p.pem -out d.pem"))
            return k;
        FILE* f = std::fopen(dir.file("d.pem").c_str(), "r");
        if (f == nullptr)
            return k;
        EVP_PKEY* pkey = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
        std::fclose(f);
        if (pkey == nullptr)
            return k;
        auto get = [&](const char* name, Bytes& out) {
            BIGNUM* bn = nullptr;
            if (EVP_PKEY_get_bn_param(pkey, name, &bn) != 1)
                return false;
            out.resize(static_cast<size_t>(BN_num_bytes(bn)));
            BN_bn2bin(bn, out.data());
            BN_free(bn);
            return true;
        };
        // OpenSSL calls x "priv" and y "pub". The public value y is kept only to compute the
        // expected identifier and is never put into a template.
        k.ok = get("p", k.p) && get("q", k.q) && get("g", k.g) && get("priv", k.x) && get("pub", k.y);
        EVP_PKEY_free(pkey);
        return k;
    }();
    return key;
}

// The domain values go in as integer attributes, but x is stored as a ready DER INTEGER, the form
// the key file is expected to hold. A null g leaves the base out to make an incomplete template.
void addDsa(SCPkcs15ObjectAttributeList& attrs, const Bytes& p, const Bytes& q, const Bytes* g, const Bytes& x)
{
    attrs.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PRIVATE_DSA_KEY);
    attrs.AddIntegerAttribute(SC_ATTR_DSA_PRKEY_PRIME, p.data(), static_cast<unsigned int>(p.size()));
    attrs.AddIntegerAttribute(SC_ATTR_DSA_PRKEY_SUBPRIME, q.data(), static_cast<unsigned int>(q.size()));
    if (g != nullptr)
        attrs.AddIntegerAttribute(SC_ATTR_DSA_PRKEY_BASE, g->data(), static_cast<unsigned int>(g->size()));
    addRaw(attrs, SC_ATTR_PRKEY_VALUE, derInteger(x));
}

// The template has no public value, so the application must compute y = g^x mod p to form the
// identifier. Comparing it with the hash of openssl's y checks that arithmetic; the key file
// itself holds nothing but x.
TEST(Pkcs15ImportKey, DsaKeyKeptAsX)
{
    const DsaKey& k = dsaKey();
    ASSERT_TRUE(k.ok);
    Profile pr;
    SCPkcs15ObjectAttributeList attrs;
    addDsa(attrs, k.p, k.q, &k.g, k.x);
    void* handle = nullptr;
    ASSERT_EQ(pr.app->CreateObject(&attrs, &handle, 0), 0) << pr.card.log();
    ReadBack rb(&pr.card, SC_OBJ_PRIVATE_DSA_KEY);
    ASSERT_NE(rb.key, nullptr);
    EXPECT_EQ(flagsOf(*rb.app, rb.key, SC_ATTR_KEY_ACCESS_FLAGS), 0x2u);
    // The type-4 identifier is the SHA-1 of y as openssl computes it.
    EXPECT_EQ(bytesOf(*rb.app, rb.key, SC_ATTR_PRKEY_PUBLIC_KEY_HASH), sha1(k.y));
    SCPkcs15PathObjectInfo* value = nullptr;
    ASSERT_EQ(rb.app->FindListWithObject(rb.key)->GetObjectValue(rb.key, &value, true), 0);
    ASSERT_NE(value, nullptr);
    unsigned short count = 0;
    const unsigned short* ids = value->GetAbsolutePath(&count);
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(pr.fileData(ImportCard::Path(ids, ids + count)), derInteger(k.x));
}

// The domain and the private value have to be checked before y is computed from them. A base of 0,
// 1 or p would give a useless public value, and an oversized p would make the arithmetic costly,
// so these end in an error with nothing written.
TEST(Pkcs15ImportKey, DsaMaterialCheckedBeforeArithmetic)
{
    const DsaKey& k = dsaKey();
    ASSERT_TRUE(k.ok);
    const Bytes zero = {0x00}, one = {0x01};
    // 2049 bytes, one more than the 16384 bits allowed for p.
    const Bytes huge(16384 / 8 + 1, 0xF3);
    struct Case {
        const char* name;
        const Bytes* p;
        const Bytes* g;
        const Bytes* x;
        long expected;
    } cases[] = {
        {"no base", &k.p, nullptr, &k.x, SC_E_PKCS15_TEMPLATE_INCOMPLETE},
        {"g = 0", &k.p, &zero, &k.x, SC_E_PKCS15_INVALID_ATTR_VALUE},
        {"g = 1", &k.p, &one, &k.x, SC_E_PKCS15_INVALID_ATTR_VALUE},
        {"g = p", &k.p, &k.p, &k.x, SC_E_PKCS15_INVALID_ATTR_VALUE},
        {"x = 0", &k.p, &k.g, &zero, SC_E_PKCS15_INVALID_ATTR_VALUE},
        {"x not below q", &k.p, &k.g, &k.p, SC_E_PKCS15_INVALID_ATTR_VALUE},
        {"p above the size limit", &huge, &k.g, &k.x, SC_E_PKCS15_INVALID_ATTR_VALUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Profile pr;
        SCPkcs15ObjectAttributeList attrs;
        addDsa(attrs, *c.p, k.q, c.g, *c.x);
        void* handle = reinterpret_cast<void*>(1);
        EXPECT_EQ(pr.app->CreateObject(&attrs, &handle, 0), c.expected) << pr.card.log();
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(pr.keys(), 0);
        EXPECT_EQ(pr.card.log().find("WRITE"), std::string::npos) << pr.card.log();
    }
}

}  // namespace

namespace {

// The counterpart of Profile::keys for the public-key lists under 0xA1. It too counts what is in
// memory and not what is on the card.
long publicKeys(Profile& pr)
{
    long n = 0;
    TypedPointerList<SCPkcs15PathObjectInfo>* l = pr.app->GetDirectoryList(0xA1);
    for (__ListPosition* p = l->GetHeadPosition(); p != nullptr;)
        n += TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p)->GetObjectList()->GetCount();
    return n;
}

// A null modulus or exponent is left out, so the same helper builds both the complete templates
// and the incomplete ones.
void addPublic(SCPkcs15ObjectAttributeList& attrs, const Bytes* n, const Bytes* e)
{
    attrs.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PUBLIC_RSA_KEY);
    attrs.AddStringAttribute(SC_ATTR_LABEL, "Public", 6);
    const unsigned char id[] = {0x50, 0x01};
    attrs.AddBinaryAttribute(SC_ATTR_KEY_ID, id, sizeof id);
    if (n != nullptr)
        attrs.AddIntegerAttribute(SC_ATTR_RSA_PUBKEY_MODULUS, n->data(), static_cast<unsigned int>(n->size()));
    if (e != nullptr)
        attrs.AddIntegerAttribute(SC_ATTR_RSA_PUBKEY_PUBLIC_EXPONENT, e->data(), static_cast<unsigned int>(e->size()));
}

// An RSA public key from a template, read back by a fresh reader: the key
// file holds the RSAPublicKey openssl writes for the same key.
TEST(Pkcs15ImportPublicKey, RsaKeyReadBackAsOpensslWritesIt)
{
    const RsaKey& k = rsaKey();
    ASSERT_TRUE(k.ok);
    // Asks for the bare PKCS#1 RSAPublicKey, a sequence of modulus and exponent. The usual
    // public-key output of openssl wraps this in an algorithm identifier and would not match the
    // key file.
    ASSERT_TRUE(suitetest::run(*k.dir, "openssl rsa -in k.pem -RSAPublicKey_out -outform DER -out rsapub.der"));
    const Bytes expected = suitetest::readFile(k.dir->file("rsapub.der"));
    // 129 bytes for a modulus of 1024 bits. The length given with it must still be accepted, so it
    // has to be compared with the size of the number and not with the count of bytes.
    Bytes padded(1, 0x00);
    padded.insert(padded.end(), k.n.begin(), k.n.end());
    struct Case {
        const char* name;
        const Bytes* n;
        bool lengthGiven;
    } cases[] = {
        {"modulus as openssl has it", &k.n, false},
        {"modulus with a leading zero byte, its length given", &padded, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Profile pr;
        SCPkcs15ObjectAttributeList attrs;
        addPublic(attrs, c.n, &k.e);
        if (c.lengthGiven)
            attrs.AddIntegerAttribute(SC_ATTR_RSA_PUBKEY_MODULUS_LENGTH, 1024);
        void* handle = nullptr;
        ASSERT_EQ(pr.app->CreateObject(&attrs, &handle, 0), 0) << pr.card.log();
        ASSERT_NE(handle, nullptr);
        ReadBack rb(&pr.card, SC_OBJ_PUBLIC_RSA_KEY);
        ASSERT_NE(rb.key, nullptr) << pr.card.log();
        // The unpadded modulus is expected in both cases, so a leading zero byte from the caller
        // does not survive into the stored key.
        EXPECT_EQ(bytesOf(*rb.app, rb.key, SC_ATTR_RSA_PUBKEY_MODULUS), k.n);
        EXPECT_EQ(bytesOf(*rb.app, rb.key, SC_ATTR_RSA_PUBKEY_PUBLIC_EXPONENT), k.e);
        EXPECT_EQ(bytesOf(*rb.app, rb.key, SC_ATTR_KEY_ID), Bytes({0x50, 0x01}));
        EXPECT_EQ(flagsOf(*rb.app, rb.key, SC_ATTR_KEY_ACCESS_FLAGS), 0x2u);
        EXPECT_EQ(flagsOf(*rb.app, rb.key, SC_ATTR_OBJECT_FLAGS) & 0x1u, 0u) << "not private";
        SCPkcs15ObjectAttribute bits(SC_ATTR_RSA_PUBKEY_MODULUS_LENGTH);
        std::uint32_t modulusBits = 0;
        ASSERT_EQ(readAttribute(*rb.app, rb.key, bits), 0);
        ASSERT_TRUE(bits.GetInteger(&modulusBits));
        EXPECT_EQ(modulusBits, 1024u);
        SCPkcs15PathObjectInfo* value = nullptr;
        ASSERT_EQ(rb.app->FindListWithObject(rb.key)->GetObjectValue(rb.key, &value, true), 0);
        ASSERT_NE(value, nullptr);
        unsigned short count = 0;
        const unsigned short* ids = value->GetAbsolutePath(&count);
        ASSERT_NE(ids, nullptr);
        // Both templates must produce the same file. DER itself needs one zero byte before a
        // modulus whose top bit is set, and a padded input must not add a second.
        EXPECT_EQ(pr.fileData(ImportCard::Path(ids, ids + count)), expected);
    }
}

// Key material of every kind is checked before anything is built: the size
// limits, DSA domains with 1 < g < p, and what an RSA public key needs.
TEST(Pkcs15ImportPublicKey, TemplateRefusals)
{
    const RsaKey& k = rsaKey();
    const DsaKey& d = dsaKey();
    ASSERT_TRUE(k.ok && d.ok);
    // The exponent has 129 bytes against the 128 of the modulus, and the large modulus has 2049
    // bytes, one above the limit.
    const Bytes one = {0x01}, huge(16384 / 8 + 1, 0xC5), longExponent(k.n.size() + 1, 0x03);
    // Exactly 2048 bytes with the top bit set, so 16384 bits. Together with the value one byte
    // longer it pins the limit from both sides: this one is accepted and the other refused.
    Bytes largest(16384 / 8, 0xC5);
    largest.back() = 0xC7;
    enum Kind { RSA, DSA, EC };
    // Fields that do not belong to the kind of key stay null. An acceptable DSA domain and an EC
    // key end in SC_E_PKCS15_TEMPLATE_INCONSISTENT, whereas a bad DSA domain gives
    // SC_E_PKCS15_INVALID_ATTR_VALUE, so the domain must be checked before the key is turned away
    // for its kind.
    struct Case {
        const char* name;
        Kind kind;
        const Bytes* n;
        const Bytes* e;
        const Bytes* dsaP;
        const Bytes* dsaG;
        std::uint32_t lengthGiven;
        bool native;
        long expected;
    } cases[] = {
        {"no modulus", RSA, nullptr, &k.e, nullptr, nullptr, 0, false, SC_E_PKCS15_TEMPLATE_INCOMPLETE},
        {"no exponent", RSA, &k.n, nullptr, nullptr, nullptr, 0, false, SC_E_PKCS15_TEMPLATE_INCOMPLETE},
        {"modulus above 16384 bits", RSA, &huge, &k.e, nullptr, nullptr, 0, false, SC_E_PKCS15_INVALID_ATTR_VALUE},
        {"exponent longer than the modulus", RSA, &k.n, &longExponent, nullptr, nullptr, 0, false,
         SC_E_PKCS15_INVALID_ATTR_VALUE},
        {"modulus length that differs", RSA, &k.n, &k.e, nullptr, nullptr, 2048, false,
         SC_E_PKCS15_TEMPLATE_INCONSISTENT},
        {"native key on a card without native public keys", RSA, &k.n, &k.e, nullptr, nullptr, 0, true,
         SC_E_PKCS15_UNSUPPORTED_TYPE},
        {"EC public key, which the profile cannot write", EC, nullptr, nullptr, nullptr, nullptr, 0, false,
         SC_E_PKCS15_TEMPLATE_INCONSISTENT},
        {"DSA domain, g = 1", DSA, nullptr, nullptr, &d.p, &one, 0, false, SC_E_PKCS15_INVALID_ATTR_VALUE},
        {"DSA domain, g = p", DSA, nullptr, nullptr, &d.p, &d.p, 0, false, SC_E_PKCS15_INVALID_ATTR_VALUE},
        {"DSA domain, p above 16384 bits", DSA, nullptr, nullptr, &huge, &d.g, 0, false,
         SC_E_PKCS15_INVALID_ATTR_VALUE},
        {"DSA domain within the limits, which the profile cannot write", DSA, nullptr, nullptr, &d.p, &d.g, 0, false,
         SC_E_PKCS15_TEMPLATE_INCONSISTENT},
        {"modulus of exactly 16384 bits, in memory", RSA, &largest, &k.e, nullptr, nullptr, 16384, false, 0},
    };
    const Bytes p256 = {0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Profile pr;
        SCPkcs15ObjectAttributeList attrs;
        if (c.kind == RSA) {
            addPublic(attrs, c.n, c.e);
        } else {
            attrs.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, c.kind == EC ? static_cast<std::uint32_t>(SC_OBJ_PUBLIC_EC_KEY)
                                                                        : static_cast<std::uint32_t>(SC_OBJ_PUBLIC_DSA_KEY));
        }
        if (c.kind == EC)
            addRaw(attrs, SC_ATTR_PUBKEY_EC_PARAMS, p256);
        if (c.kind == DSA) {
            attrs.AddIntegerAttribute(SC_ATTR_DSA_PUBKEY_PRIME, c.dsaP->data(), static_cast<unsigned int>(c.dsaP->size()));
            // The subprime is always the one of the real key, which leaves p or g as the only
            // possible cause of an invalid value.
            attrs.AddIntegerAttribute(SC_ATTR_DSA_PUBKEY_SUBPRIME, d.q.data(), static_cast<unsigned int>(d.q.size()));
            attrs.AddIntegerAttribute(SC_ATTR_DSA_PUBKEY_BASE, c.dsaG->data(), static_cast<unsigned int>(c.dsaG->size()));
        }
        if (c.lengthGiven != 0)
            attrs.AddIntegerAttribute(SC_ATTR_RSA_PUBKEY_MODULUS_LENGTH, c.lengthGiven);
        if (c.native)
            attrs.AddBooleanAttribute(SC_ATTR_KEY_NATIVE, true);
        void* handle = reinterpret_cast<void*>(1);
        // Only the accepted template is created in memory. The refused ones ask for a real
        // creation, so the missing WRITE in the log proves that they stopped early and not that
        // writing was switched off.
        const std::uint32_t flags = c.expected == 0 ? static_cast<std::uint32_t>(SCPkcs15App::SC_CREATE_IN_MEMORY) : 0u;
        EXPECT_EQ(pr.app->CreateObject(&attrs, &handle, flags), c.expected)
            << pr.card.log();
        EXPECT_EQ(handle != nullptr, c.expected == 0);
        EXPECT_EQ(publicKeys(pr), c.expected == 0 ? 1 : 0);
        EXPECT_EQ(pr.card.log().find("WRITE"), std::string::npos) << pr.card.log();
    }
}

// A refused directory write removes the key file again; a directory file
// lost while it was resized is written back without the new key.
TEST(Pkcs15ImportPublicKey, RollbackOfARefusedOrLostDirectoryFile)
{
    const RsaKey& k = rsaKey();
    ASSERT_TRUE(k.ok);
    struct Case {
        const char* name;
        bool lose;
        long expected;
    } cases[] = {
        {"directory write refused", false, sc_detail::code(0xE000000000016581ULL)},
        {"directory file lost on resize", true, SC_E_NO_SPACE_ON_CARD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Profile pr;
        TypedPointerList<SCPkcs15PathObjectInfo>* l = pr.app->GetDirectoryList(0xA1);
        ASSERT_GT(l->GetCount(), 0);
        unsigned short count = 0;
        const unsigned short* ids = l->GetAt(l->GetHeadPosition())->GetAbsolutePath(&count);
        ASSERT_NE(ids, nullptr);
        // A copy of the path taken before the creation, so that it does not depend on the list
        // while that is being changed and rolled back.
        const ImportCard::Path pukdf(ids, ids + count);
        // The count covers both rollbacks. A refused write adds a key file that must go again; a
        // lost directory file is one file less until it is written back, and the key file must go
        // there too.
        const size_t filesBefore = pr.card.fs.size();
        if (c.lose) {
            pr.card.loseOnResize = true;
        } else {
            pr.card.refuseWritesIn = pukdf;
            // The refusal code is also the expected result, so the card's error must reach the
            // caller unchanged.
            pr.card.writeRefusal = c.expected;
        }
        SCPkcs15ObjectAttributeList attrs;
        addPublic(attrs, &k.n, &k.e);
        void* handle = nullptr;
        EXPECT_EQ(pr.app->CreateObject(&attrs, &handle, 0), c.expected) << pr.card.log();
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(publicKeys(pr), 0);
        EXPECT_EQ(pr.card.fs.size(), filesBefore) << pr.card.log();
        // Ends the simulated refusal, so the card behaves normally for the second reader.
        pr.card.writeRefusal = 0;
        SCPkcs15Card p15(&pr.card);
        ASSERT_EQ(p15.ReadProfileList(), 0);
        SCPkcs15App* app = p15.GetProfile(0);
        ASSERT_EQ(app->ReadProfile(true), 0);
        SCPkcs15ObjectAttributeList criteria;
        criteria.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PUBLIC_RSA_KEY);
        PointerList found(4);
        // The directory file must be readable and free of the key. The search returning 0 objects,
        // with the profile read without error before it, shows both.
        EXPECT_EQ(app->FindObjects(&criteria, found, false), 0);
    }
}

}  // namespace
