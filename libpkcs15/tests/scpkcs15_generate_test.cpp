// Key pairs generated on the card through the application, on a written
// default profile over the driver double: the card "generates" keys that
// openssl made, so that the identifiers and public keys the records end up
// with are checked against openssl (dgst -sha1 over the unsigned modulus,
// the RSAPublicKey it writes). Covered: the key-size range ends, where the
// modulus length and exponent come from, the key-use flags the card gets,
// the public key left out, the refusals before the card is touched, and
// the key files removed again when a step after the generation fails.
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "classic_sim_fixture.h"
#include "cardsim_classic.h"
#include "cardsim_ias.h"
#include "libsmartcard/sc_card_classic.h"
#include "libfmtasn/libx509/ecdomain.h"
#include "libsmartcard/sc_card_ias.h"
#include "libsmartcard/tests/scripted_ias.h"
#include "libsmartcard/tests/scripted_reader.h"
#include "pkcs15_profilecard.h"
#include "pkcs15_testutil.h"
#include "scpkcs15card.h"
#include "scpkcs15keyobject.h"

namespace {

using p15test::Bytes;
using p15test::ProfileCard;

// ResizeBinaryFile gives this answer after erasing the selected file. The failure test expects the
// application to turn it into SC_E_NO_SPACE_ON_CARD, while kMemoryFailure has to come through
// unchanged.
const long kLostFile = sc_detail::code(0xE000000000000027ULL);
// A card status the path-backed files pass on unchanged.
const long kMemoryFailure = sc_detail::code(0xE000000000016581ULL);

// An openssl key with the modulus, the exponent and the RSAPublicKey DER
// as openssl writes them.
struct OsslRsa {
    // Holds k.pem and pub.der and lives as long as the cached key, so the files stay available
    // after osslKey returns.
    std::unique_ptr<suitetest::ScratchDir> dir{new suitetest::ScratchDir};
    // n and e are big-endian without leading zeros, as BN_bn2bin writes them: 65537 is 01 00 01.
    // Whoever compares them with a value read from a record has to drop that value's leading zeros
    // first.
    Bytes n, e, rsaPublicKey;
    // Stays false until each openssl step and each read has succeeded, so a caller has to look at
    // it before using the bytes.
    bool ok = false;
};

// Returns the same key for the same size and exponent throughout the process. The tests rest on
// this: GenCard hands out a key while it generates, and the test then asks for it again with the
// same two numbers to compare the records with it.
const OsslRsa& osslKey(int bits, int exponent)
{
    // Entries are never removed, so a returned reference stays valid until the program ends.
    static std::map<std::pair<int, int>, std::unique_ptr<OsslRsa>> keys;
    std::unique_ptr<OsslRsa>& slot = keys[{bits, exponent}];
    if (slot)
        return *slot;
    // The slot is filled before openssl runs. If a step below fails, the entry stays with ok
    // false, and later calls return it without another try.
    slot.reset(new OsslRsa);
    OsslRsa& k = *slot;
    const std::string gen = "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:" + std::to_string(bits) +
                            " -pkeyopt rsa_keygen_pubexp:" + std::to_string(exponent) + " -out k.pem";
    if (!suitetest::run(*k.dir, gen) ||
        !suitetest::run(*k.dir, "openssl rsa -in k.pem -RSAPublicKey_out -outform DER -out pub.der"))
        return k;
    k.rsaPublicKey = suitetest::readFile(k.dir->file("pub.der"));
    FILE* f = std::fopen(k.dir->file("k.pem").c_str(), "r");
    if (f == nullptr)
        return k;
    // The handle is freed at the end, after both get calls, because the lambda reads from it.
    EVP_PKEY* pkey = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    if (pkey == nullptr)
        return k;
    // With bn null on entry, openssl allocates a new number, which is freed here on each success.
    // BN_num_bytes gives the shortest length, so a 1024-bit modulus fills exactly 128 bytes.
    auto get = [&](const char* name, Bytes& out) {
        BIGNUM* bn = nullptr;
        if (EVP_PKEY_get_bn_param(pkey, name, &bn) != 1)
            return false;
        out.resize(static_cast<size_t>(BN_num_bytes(bn)));
        BN_bn2bin(bn, out.data());
        BN_free(bn);
        return true;
    };
    // The last condition catches a pub.der that could not be read; a key with numbers but without
    // its DER form counts as failed.
    k.ok = get("n", k.n) && get("e", k.e) && !k.rsaPublicKey.empty();
    EVP_PKEY_free(pkey);
    return k;
}

// SHA-1 by the openssl command line.
Bytes opensslSha1(const Bytes& data)
{
    // A new directory for each call, so no out.bin of an earlier digest can be read by mistake.
    suitetest::ScratchDir dir;
    suitetest::writeFile(dir.file("in.bin"), data);
    if (!suitetest::run(dir, "openssl dgst -sha1 -binary -out out.bin in.bin"))
        return {};
    return suitetest::readFile(dir.file("out.bin"));
}

// A card that generates RSA key pairs into key files it creates, handing
// back an openssl key of the size and exponent asked for.
class GenCard : public ProfileCard {
public:
    // The tests change this word to move between cases: 0x51 has no public key files, 0x50 does
    // not generate either, 0x5B adds native public keys, and 0x8051 is 0x51 with the bit that
    // leaves derived identifiers out.
    std::uint32_t rsaCaps = 0x53;  // generate, public key file, sign, decrypt
    // Both ends belong to the range: with these values 1024 and 2048 are accepted, 1023 and 2049
    // refused.
    std::uint32_t rsaMin = 1024, rsaMax = 2048;
    // A value other than 0 makes the generation fail with that code, after the attempt has been
    // logged and recorded.
    long generateAnswer = 0;
    // One entry for each generation command that reaches the card, refused ones included. The
    // usage is not an argument of that command as recorded here; it is carried over from the key
    // file created last.
    struct Generation {
        int bits;
        int exponentBits;
        unsigned short usage;
    };
    std::vector<Generation> generations;
    // Set by CreateKeyFile and read by RsaGeneratePublicKeyPair. If a second key file is created
    // before the generation, its usage replaces the first one's.
    unsigned short lastKeyUsage = 0;

    long GetCardInfo(SCCardInfo_t* info) const override
    {
        // The base class fills the whole structure first; the three RSA words then overwrite their
        // places. In the other order the base values could replace them.
        ProfileCard::GetCardInfo(info);
        const std::uint32_t words[3] = {rsaCaps, rsaMin, rsaMax};
        // Writes the words little-endian into capabilities bytes 12 to 23. The maximum of 2048
        // (0x800), for example, goes to bytes 20 to 23 as 00 08 00 00.
        for (int w = 0; w < 3; ++w)
            for (int b = 0; b < 4; ++b)
                info->capabilities[12 + 4 * w + b] = static_cast<unsigned char>(words[w] >> (8 * b));
        return 0;
    }
    long FindUnusedFileIdentifier(const unsigned short*, unsigned short, unsigned short start) override
    {
        // Looks upwards from start, in the current directory only; the same identifier in another
        // directory does not count as used. The counter is wider than a file identifier, so it
        // reaches 0xFFFF and stops instead of wrapping. 0xFFFF itself is never handed out.
        for (unsigned int id = start; id < 0xFFFF; ++id) {
            Path p = cwd;
            p.push_back(static_cast<unsigned short>(id));
            if (fs.count(p) == 0)
                return static_cast<long>(id);
        }
        return SC_E_FILE_NOT_FOUND;
    }
    long CreateKeyFile(unsigned short type, int, int, unsigned short fid, SCFileLifeStatus, unsigned short usage,
                       unsigned long long, const SCSecurityObjectInfo&, unsigned char, SCFileHeader**) override
    {
        // Logged before the check for an existing file, so sent("CREATE_KEY") also reports
        // attempts that were refused.
        commands.push_back("CREATE_KEY " + std::to_string(type) + " " + hex4(fid));
        lastKeyUsage = usage;
        Path p = cwd;
        p.push_back(fid);
        // An identifier already in use is refused and the existing file keeps its type.
        if (fs.count(p) != 0)
            return SC_E_ALREADY_EXISTS;
        // Only the directory mark and the type are set; the type is what keyFiles() later
        // recognises a key file by.
        fs[p].dir = false;
        fs[p].type = type;
        return 0;
    }
    long RsaGeneratePublicKeyPair(int bits, unsigned short, unsigned short, unsigned char, unsigned char, int eBits,
                                  const unsigned char* exponent, MemFile* n, MemFile* e) override
    {
        // Log and record come before the answer, so a test sees that the card was asked even when
        // generateAnswer makes it fail.
        commands.push_back("GENERATE " + std::to_string(bits));
        generations.push_back({bits, eBits, lastKeyUsage});
        if (generateAnswer != 0)
            return generateAnswer;
        // Rebuilds the exponent as a number, to ask openssl for a key that has it. The bit count
        // is rounded up to bytes: 17 bits give (17 + 7) / 8 = 3 bytes, and 01 00 01 becomes 65537;
        // 8 bits give one byte, 03. The length of e bounds the loop as well.
        int ev = 0;
        for (int i = 0; exponent != nullptr && i < (eBits + 7) / 8 && i < static_cast<int>(e->length()); ++i)
            ev = (ev << 8) | exponent[i];
        const OsslRsa& k = osslKey(bits, ev);
        // Both numbers must fit before anything is copied: the copies below start at length minus
        // size, which would be negative for a buffer that is too short.
        if (!k.ok || k.n.size() > static_cast<size_t>(n->length()) || k.e.size() > static_cast<size_t>(e->length()))
            return SC_E_BAD_PARAMS;
        // The numbers are right-aligned in buffers cleared first, so a longer buffer gets leading
        // zeros: 01 00 01 in four bytes is 00 01 00 01.
        std::memset((*n)[0], 0, static_cast<size_t>(n->length()));
        std::memset((*e)[0], 0, static_cast<size_t>(e->length()));
        std::memcpy((*n)[0] + (n->length() - static_cast<long>(k.n.size())), k.n.data(), k.n.size());
        std::memcpy((*e)[0] + (e->length() - static_cast<long>(k.e.size())), k.e.data(), k.e.size());
        return 0;
    }
    long DeleteKeyById(unsigned char ref, unsigned short kind) override
    {
        // Only logs the call. Nothing leaves fs here, so this command alone does not bring
        // keyFiles() back to 0; the file has to be deleted too.
        commands.push_back("DELETE_KEY " + std::to_string(ref) + " " + std::to_string(kind));
        return 0;
    }
    // Writes into files below this path are refused with the code given.
    Path refuseWritesIn;
    // 0 switches the refusal off. It takes both this code and a path in refuseWritesIn to make a
    // write fail.
    long writeRefusal = 0;
    long WriteBinaryFile(const unsigned char* data, unsigned short size) override
    {
        // A prefix test on the selected path: the path itself and everything under it match, its
        // parent does not. The length is compared first so that std::equal does not read past the
        // end of sel, and an empty path is ruled out because it would match every file.
        if (writeRefusal != 0 && !refuseWritesIn.empty() && sel.size() >= refuseWritesIn.size() &&
            std::equal(refuseWritesIn.begin(), refuseWritesIn.end(), sel.begin())) {
            commands.push_back("WRITE refused");
            return writeRefusal;
        }
        return ProfileCard::WriteBinaryFile(data, size);
    }
    // The next resize deletes the file and answers with the lost-file code.
    bool loseOnResize = false;
    long ResizeBinaryFile(unsigned short fid, int size, SCFileHeader** header) override
    {
        if (loseOnResize) {
            // Cleared before the answer, so that resizes during the cleanup or a later attempt
            // work normally again.
            loseOnResize = false;
            commands.push_back("RESIZE lost");
            // The file really goes from the card's file system, so the application cannot simply
            // go on writing to it after the error.
            fs.erase(sel);
            return kLostFile;
        }
        return ProfileCard::ResizeBinaryFile(fid, size, header);
    }
    // Counts in the whole file system, not just the current directory, so a key file left anywhere
    // shows up. Types 110 to 113 count, both ends included; the condition as a whole chooses
    // between 1 and 0.
    size_t keyFiles() const
    {
        size_t n = 0;
        for (const auto& f : fs)
            n += f.second.type >= 110 && f.second.type <= 113 ? 1 : 0;
        return n;
    }
    // Compares the start of each logged command, so "CREATE" also finds "CREATE_KEY ..." and
    // "WRITE" also finds "WRITE refused". A command shorter than the prefix does not match.
    bool sent(const std::string& prefix) const
    {
        for (const std::string& c : commands)
            if (c.compare(0, prefix.size(), prefix) == 0)
                return true;
        return false;
    }
};

// A card double with a written default profile, new for each case so that counts and logs start
// from the same state. The order of the members matters: p15 is given the address of card, so card
// has to be built before it and destroyed after it.
struct Profile {
    GenCard card;
    SCPkcs15Card p15{&card};
    SCPkcs15App* app = nullptr;
    explicit Profile(int cardType = 4)
    {
        // Set before the profile is created, so that the whole setup already sees the card type
        // under test.
        card.cardType = cardType;
        SCSecurityObjectInfo info;
        info.soPinRef = 0x02;
        info.userPinRef = 0x01;
        EXPECT_EQ(p15.CreateNewDefaultPkcs15Profile(&app, info, "Token"), 0);
        EXPECT_EQ(p15.WriteAllProfiles(), 0) << card.log();
        // The setup writes and creates files itself. Without clearing the log, a check such as "no
        // CREATE was sent" would find those commands instead of the ones the tested call sends.
        card.clearLog();
    }
    // Counts the records the application holds in memory, over all directory files of one kind;
    // the tests use 0xA0 for private and 0xA1 for public keys. What is on the card is checked
    // separately, through a new reader.
    long count(unsigned char kind)
    {
        long n = 0;
        TypedPointerList<SCPkcs15PathObjectInfo>* l = app->GetDirectoryList(kind);
        // GetNext returns the current entry and moves p on, which is what ends the loop.
        for (__ListPosition* p = l->GetHeadPosition(); p != nullptr;)
            n += TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p)->GetObjectList()->GetCount();
        return n;
    }
    // The absolute path of the first directory file of a kind, copied out of the list. Empty when
    // there is no such file or it has no path.
    GenCard::Path dirPath(unsigned char kind)
    {
        TypedPointerList<SCPkcs15PathObjectInfo>* l = app->GetDirectoryList(kind);
        if (l->GetCount() == 0)
            return {};
        unsigned short count = 0;
        const unsigned short* ids = l->GetAt(l->GetHeadPosition())->GetAbsolutePath(&count);
        return ids == nullptr ? GenCard::Path() : GenCard::Path(ids, ids + count);
    }
};

// The directory list that holds the object answers for it, so the list is looked up first. A
// handle found in no list gives SC_E_PKCS15_INVALID_HANDLE.
long readAttribute(SCPkcs15App& app, void* handle, SCPkcs15ObjectAttribute& a)
{
    SCPkcs15PathObjectInfo* list = app.FindListWithObject(handle);
    return list == nullptr ? SC_E_PKCS15_INVALID_HANDLE : list->GetObjectAttribute(handle, &a);
}

// Gives empty bytes both when the read fails and when the attribute has no data, so a test for an
// absent attribute need not tell the two apart.
Bytes bytesOf(SCPkcs15App& app, void* handle, SCPkcs15AttributeType type)
{
    SCPkcs15ObjectAttribute a(type);
    if (readAttribute(app, handle, a) != 0 || a.GetData() == nullptr)
        return {};
    return Bytes(a.GetData(), a.GetData() + a.GetLength());
}

// Returns the flag values and drops the mask. A read that fails is reported as a test failure
// here.
std::uint32_t flagsOf(SCPkcs15App& app, void* handle, SCPkcs15AttributeType type)
{
    SCPkcs15ObjectAttribute a(type);
    std::uint32_t v = 0, m = 0;
    EXPECT_EQ(readAttribute(app, handle, a), 0) << std::hex << type;
    EXPECT_TRUE(a.GetFlags(&v, &m));
    return v;
}

// The one object of a type that a fresh reader of the card finds.
struct ReadBack {
    // A separate SCPkcs15Card, so the records come from the card's files and not from the memory
    // of the application that generated them. It has to outlive each use of object, which belongs
    // to a profile it read.
    SCPkcs15Card p15;
    SCPkcs15App* app = nullptr;
    // Stays null unless exactly one object matches, so callers assert on it before reading
    // attributes.
    void* object = nullptr;
    ReadBack(SCCard* card, std::uint32_t type) : p15(card)
    {
        // The list of profiles has to be read before one can be fetched from it, and the profile's
        // own content before objects can be searched.
        EXPECT_EQ(p15.ReadProfileList(), 0);
        app = p15.GetProfile(0);
        EXPECT_EQ(app->ReadProfile(true), 0);
        SCPkcs15ObjectAttributeList criteria;
        criteria.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, type);
        PointerList found(4);
        // FindObjects answers with the number of matches. A constructor cannot use the ASSERT
        // macros, which return from the function, so the count is tested again before the first
        // match is taken.
        EXPECT_EQ(app->FindObjects(&criteria, found, false), 1);
        if (found.GetCount() == 1)
            object = found.GetAt(found.GetHeadPosition());
    }
};

// With bits 0 the modulus length is left out, for cases that give it in the public list.
void privateTemplate(SCPkcs15ObjectAttributeList& prv, std::uint32_t bits)
{
    prv.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PRIVATE_RSA_KEY);
    prv.AddStringAttribute(SC_ATTR_LABEL, "Generated", 9);
    // The same identifier as in publicTemplate, as the two records belong to one pair.
    const unsigned char id[] = {0x47, 0x01};
    prv.AddBinaryAttribute(SC_ATTR_KEY_ID, id, sizeof id);
    if (bits != 0)
        prv.AddIntegerAttribute(SC_ATTR_RSA_PRKEY_MODULUS_LENGTH, bits);
}

// Carries neither modulus length nor exponent; a case that wants them here adds them itself.
void publicTemplate(SCPkcs15ObjectAttributeList& pub)
{
    pub.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PUBLIC_RSA_KEY);
    pub.AddStringAttribute(SC_ATTR_LABEL, "Generated public", 16);
    const unsigned char id[] = {0x47, 0x01};
    pub.AddBinaryAttribute(SC_ATTR_KEY_ID, id, sizeof id);
}

TEST(Pkcs15GenerateKey, RsaPairsReadBackWithOpensslIdentifiers)
{
    // The two exponents differ in form: one byte, and four bytes with a leading zero that must not
    // count towards the exponent's length.
    const unsigned char three[] = {0x03};
    const unsigned char f4[] = {0x00, 0x01, 0x00, 0x01};
    // A given exponent is expected at the card in whole bytes: 03 counts as 8 bits, and 00 01 00
    // 01 loses its leading zero and counts as 3 * 8 = 24. The default exponent is announced with
    // its exact 17 bits.
    struct Case {
        const char* name;
        std::uint32_t bits;
        bool lengthInPublic;
        const unsigned char* exponent;
        unsigned int exponentLength;
        bool exponentInPublic;
        int expectedExponent;
        int expectedExponentBits;
    } cases[] = {
        {"1024 bits, default exponent", 1024, false, nullptr, 0, false, 65537, 17},
        {"2048 bits, default exponent", 2048, false, nullptr, 0, false, 65537, 17},
        {"1024 bits, exponent 3", 1024, false, three, 1, false, 3, 8},
        {"length and exponent from the public list", 2048, true, f4, 4, true, 65537, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Profile pr;
        SCPkcs15ObjectAttributeList prv, pub;
        // 0 keeps the length out of the private list, so in that case it can only come from the
        // public list.
        privateTemplate(prv, c.lengthInPublic ? 0 : c.bits);
        publicTemplate(pub);
        if (c.lengthInPublic)
            pub.AddIntegerAttribute(SC_ATTR_RSA_PUBKEY_MODULUS_LENGTH, c.bits);
        // The list and the attribute type have to change together, since each list has its own
        // type for the exponent.
        if (c.exponent != nullptr)
            (c.exponentInPublic ? pub : prv)
                .AddIntegerAttribute(c.exponentInPublic ? SC_ATTR_RSA_PUBKEY_PUBLIC_EXPONENT
                                                        : SC_ATTR_RSA_PRKEY_PUBLIC_EXPONENT,
                                     c.exponent, c.exponentLength);
        void* hPrv = nullptr;
        void* hPub = nullptr;
        ASSERT_EQ(pr.app->RsaGeneratePublicKeyPair(&prv, &pub, &hPrv, &hPub, 0), 0) << pr.card.log();
        ASSERT_NE(hPrv, nullptr);
        ASSERT_NE(hPub, nullptr);
        // Exactly one generation: a repeated attempt would show here even though the records
        // looked right.
        ASSERT_EQ(pr.card.generations.size(), 1u);
        EXPECT_EQ(pr.card.generations[0].bits, static_cast<int>(c.bits));
        EXPECT_EQ(pr.card.generations[0].exponentBits, c.expectedExponentBits);
        // Gets the very key that GenCard handed out, from the cache. If the application had passed
        // on another exponent, the card would have used another key and the comparisons below
        // would fail.
        const OsslRsa& k = osslKey(static_cast<int>(c.bits), c.expectedExponent);
        ASSERT_TRUE(k.ok);
        // The generated key's top bit is set: the INTEGER would carry a zero
        // byte, the identifier hashes the modulus without it.
        ASSERT_NE(k.n[0] & 0x80, 0);

        ReadBack prvBack(&pr.card, SC_OBJ_PRIVATE_RSA_KEY);
        ASSERT_NE(prvBack.object, nullptr) << pr.card.log();
        EXPECT_EQ(bytesOf(*prvBack.app, prvBack.object, SC_ATTR_PRKEY_PUBLIC_KEY_HASH), opensslSha1(k.n));
        // The whole RSAPublicKey as openssl wrote it, so a wrong exponent or a wrong integer
        // encoding shows as well as a wrong modulus.
        EXPECT_EQ(bytesOf(*prvBack.app, prvBack.object, SC_ATTR_PRKEY_PUBLIC_KEY_DER), k.rsaPublicKey);
        EXPECT_EQ(flagsOf(*prvBack.app, prvBack.object, SC_ATTR_KEY_ACCESS_FLAGS), 0x1Du);
        EXPECT_EQ(bytesOf(*prvBack.app, prvBack.object, SC_ATTR_KEY_ID), Bytes({0x47, 0x01}));
        SCPkcs15ObjectAttribute length(SC_ATTR_RSA_PRKEY_MODULUS_LENGTH);
        // Starts at 0, and is set back to 0 before the public record is read, so that a value from
        // an earlier read cannot pass for the new one.
        std::uint32_t bits = 0;
        ASSERT_EQ(readAttribute(*prvBack.app, prvBack.object, length), 0);
        ASSERT_TRUE(length.GetInteger(&bits));
        EXPECT_EQ(bits, c.bits);

        ReadBack pubBack(&pr.card, SC_OBJ_PUBLIC_RSA_KEY);
        ASSERT_NE(pubBack.object, nullptr) << pr.card.log();
        EXPECT_EQ(flagsOf(*pubBack.app, pubBack.object, SC_ATTR_KEY_ACCESS_FLAGS), 0x12u);
        const Bytes label = bytesOf(*pubBack.app, pubBack.object, SC_ATTR_LABEL);
        EXPECT_EQ(std::string(label.begin(), label.end()), "Generated public");
        SCPkcs15ObjectAttribute pubLength(SC_ATTR_RSA_PUBKEY_MODULUS_LENGTH);
        bits = 0;
        ASSERT_EQ(readAttribute(*pubBack.app, pubBack.object, pubLength), 0);
        ASSERT_TRUE(pubLength.GetInteger(&bits));
        EXPECT_EQ(bits, c.bits);
    }
}

TEST(Pkcs15GenerateKey, ModulusLengthRangeEndsAndRequestChecks)
{
    // A public list is never given here. That is allowed while the card makes no public key files
    // (0x51), and it is the reason the last case, with 0x53, is refused. A missing private type is
    // accepted, and so is 0x10100, which the EC request further down refuses.
    struct Case {
        const char* name;
        std::uint32_t rsaCaps;
        bool writable;
        std::uint32_t bits;  // 0: none given
        std::uint32_t privateType;  // 0: none given
        long expected;
    } cases[] = {
        {"card's minimum", 0x51, true, 1024, 0, 0},
        {"card's maximum", 0x51, true, 2048, 0, 0},
        {"one bit below the minimum", 0x51, true, 1023, 0, SC_E_PKCS15_INVALID_ATTR_VALUE},
        {"one bit above the maximum", 0x51, true, 2049, 0, SC_E_PKCS15_INVALID_ATTR_VALUE},
        {"no modulus length", 0x51, true, 0, 0, SC_E_PKCS15_TEMPLATE_INCOMPLETE},
        {"card that does not generate", 0x50, true, 1024, 0, SC_E_UNSUPPORTED_FEATURE},
        {"application not writable", 0x51, false, 1024, 0, SC_E_WRITE_PROTECTED},
        {"private type of the card's class", 0x51, true, 1024, 0x10100, 0},
        {"EC private type", 0x51, true, 1024, SC_OBJ_PRIVATE_EC_KEY, SC_E_PKCS15_TEMPLATE_INCONSISTENT},
        {"card generating into a public key file, no public list", 0x53, true, 1024, 0,
         SC_E_PKCS15_TEMPLATE_INCOMPLETE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Profile pr;
        // Changed after the profile has been written, so the setup runs with the same capabilities
        // in each case.
        pr.card.rsaCaps = c.rsaCaps;
        // The first argument is the new value and the second the mask, so this clears the writable
        // flag and leaves the others alone.
        if (!c.writable)
            pr.app->SetOptionFlags(0, SCPkcs15App::FLAG_WRITABLE);
        SCPkcs15ObjectAttributeList prv;
        if (c.privateType != 0)
            prv.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, c.privateType);
        if (c.bits != 0)
            prv.AddIntegerAttribute(SC_ATTR_RSA_PRKEY_MODULUS_LENGTH, c.bits);
        // Handles that are not null on entry show that the call clears them itself, also when it
        // refuses the request. They are never dereferenced.
        void* hPrv = reinterpret_cast<void*>(1);
        void* hPub = reinterpret_cast<void*>(1);
        EXPECT_EQ(pr.app->RsaGeneratePublicKeyPair(&prv, nullptr, &hPrv, &hPub, 0), c.expected) << pr.card.log();
        EXPECT_EQ(hPub, nullptr);
        if (c.expected == 0) {
            EXPECT_NE(hPrv, nullptr);
            EXPECT_EQ(pr.count(0xA0), 1);
            ASSERT_EQ(pr.card.generations.size(), 1u);
            EXPECT_EQ(pr.card.generations[0].bits, static_cast<int>(c.bits));
        } else {
            EXPECT_EQ(hPrv, nullptr);
            EXPECT_EQ(pr.count(0xA0), 0);
            // A refusal must come before the first key file: no generation and no creation may be
            // in the log, or the card would keep a file that no record names.
            EXPECT_FALSE(pr.card.sent("GENERATE")) << pr.card.log();
            EXPECT_FALSE(pr.card.sent("CREATE_KEY")) << pr.card.log();
        }
    }
}

TEST(Pkcs15GenerateKey, PublicListChecks)
{
    // native has three states: -1 leaves the attribute out, 0 gives false and 1 gives true.
    // publicMade is separate from expected because a call can succeed and still leave the public
    // key out.
    struct Case {
        const char* name;
        std::uint32_t rsaCaps;
        bool withType;
        std::uint32_t type;
        int native;  // -1 absent
        std::uint32_t flags;
        long expected;
        bool publicMade;
    } cases[] = {
        {"RSA public list without a type", 0x53, false, 0, -1, 0, 0, true},
        {"native false on any card", 0x53, true, SC_OBJ_PUBLIC_RSA_KEY, 0, 0, 0, true},
        {"native true on a card with native public keys", 0x5B, true, SC_OBJ_PUBLIC_RSA_KEY, 1, 0, 0, true},
        {"native true without native public keys", 0x53, true, SC_OBJ_PUBLIC_RSA_KEY, 1, 0,
         SC_E_PKCS15_TEMPLATE_INCONSISTENT, false},
        {"EC public type", 0x53, true, SC_OBJ_PUBLIC_EC_KEY, -1, 0, SC_E_PKCS15_TEMPLATE_INCONSISTENT, false},
        {"no token public key, the card keeps public key files", 0x53, true, SC_OBJ_PUBLIC_RSA_KEY, -1,
         SCPkcs15App::SC_CREATE_NO_TOKEN_PUBLIC_KEY, 0, true},
        {"no token public key, no public key files", 0x51, true, SC_OBJ_PUBLIC_RSA_KEY, -1,
         SCPkcs15App::SC_CREATE_NO_TOKEN_PUBLIC_KEY, 0, false},
        {"no token public key set aside before its checks", 0x51, true, SC_OBJ_PUBLIC_EC_KEY, 1,
         SCPkcs15App::SC_CREATE_NO_TOKEN_PUBLIC_KEY, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Profile pr;
        // The flag that asks for no public key on the token has an effect only without public key
        // files: with 0x53 the public record is still made, with 0x51 it is not.
        pr.card.rsaCaps = c.rsaCaps;
        SCPkcs15ObjectAttributeList prv, pub;
        privateTemplate(prv, 1024);
        if (c.withType)
            pub.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, c.type);
        if (c.native >= 0)
            pub.AddBooleanAttribute(SC_ATTR_KEY_NATIVE, c.native == 1);
        void* hPrv = nullptr;
        void* hPub = nullptr;
        // In the last case the EC type and the native flag would each be refused on their own; the
        // call succeeds because the public list is dropped before it is checked.
        EXPECT_EQ(pr.app->RsaGeneratePublicKeyPair(&prv, &pub, &hPrv, &hPub, c.flags), c.expected) << pr.card.log();
        EXPECT_EQ(hPub != nullptr, c.publicMade);
        EXPECT_EQ(pr.count(0xA1), c.publicMade ? 1 : 0);
        // A refused public list must not leave a private record behind.
        EXPECT_EQ(pr.count(0xA0), c.expected == 0 ? 1 : 0);
    }
}

TEST(Pkcs15GenerateKey, KeyUseFlagsFromUsageConsentAndCard)
{
    // Sign alone (0x4) gives key use 0x1 and decrypt alone (0x2) gives 0x2, while both or neither
    // give 0x0. User consent adds 0x200. For card type 1 the sign restriction is left out at 512
    // bits and kept at 1024.
    struct Case {
        const char* name;
        int cardType;
        std::uint32_t bits;
        std::uint32_t usage;  // 0xFFFF: card default (sign and decrypt)
        std::uint32_t consent;
        unsigned short expected;
    } cases[] = {
        {"sign only", 4, 1024, 0x4, 0, 0x1},
        {"decrypt only", 4, 1024, 0x2, 0, 0x2},
        {"sign and decrypt", 4, 1024, 0xFFFF, 0, 0x0},
        {"no usage at all", 4, 1024, 0x0, 0, 0x0},
        {"user consent", 4, 1024, 0xFFFF, 1, 0x200},
        {"SetCOS 4.4.1, 512 bits, sign only", 1, 512, 0x4, 0, 0x0},
        {"SetCOS 4.4.1, 1024 bits, sign only", 1, 1024, 0x4, 0, 0x1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Profile pr(c.cardType);
        // Lowered for the 512-bit case, which the default minimum of 1024 would refuse.
        pr.card.rsaMin = 512;
        // Without public key files the call accepts a null public list, and the usage recorded
        // with the generation cannot come from a public key file created after the private one.
        pr.card.rsaCaps = 0x51;
        SCPkcs15ObjectAttributeList prv;
        privateTemplate(prv, c.bits);
        // A usage of 0 is still added, with its mask: stating that there is no usage is a
        // different request from leaving the attribute out, which gives the card's default.
        if (c.usage != 0xFFFF)
            prv.AddFlagsAttribute(SC_ATTR_KEY_USAGE, c.usage, 0x3FF);
        if (c.consent != 0)
            prv.AddIntegerAttribute(SC_ATTR_USER_CONSENT, c.consent);
        void* hPrv = nullptr;
        void* hPub = nullptr;
        ASSERT_EQ(pr.app->RsaGeneratePublicKeyPair(&prv, nullptr, &hPrv, &hPub, 0), 0) << pr.card.log();
        ASSERT_EQ(pr.card.generations.size(), 1u);
        EXPECT_EQ(pr.card.generations[0].usage, c.expected);
    }
}

TEST(Pkcs15GenerateKey, InMemoryAndNoIdentifierCards)
{
    {
        SCOPED_TRACE("in memory: both records, nothing generated or written");
        Profile pr;
        SCPkcs15ObjectAttributeList prv, pub;
        privateTemplate(prv, 2048);
        publicTemplate(pub);
        void* hPrv = nullptr;
        void* hPub = nullptr;
        // The records are made from the templates alone. As sent() compares prefixes, the two
        // checks on the log below cover key files as well as ordinary ones.
        ASSERT_EQ(pr.app->RsaGeneratePublicKeyPair(&prv, &pub, &hPrv, &hPub, SCPkcs15App::SC_CREATE_IN_MEMORY), 0);
        EXPECT_NE(hPrv, nullptr);
        EXPECT_NE(hPub, nullptr);
        EXPECT_TRUE(pr.card.generations.empty());
        EXPECT_FALSE(pr.card.sent("WRITE")) << pr.card.log();
        EXPECT_FALSE(pr.card.sent("CREATE")) << pr.card.log();
    }
    {
        SCOPED_TRACE("a card whose RSA word has 0x8000 gets no derived identifiers");
        Profile pr;
        // 0x51 plus the bit 0x8000: generation works as before, and only the identifiers derived
        // from the public key are missing when the record is read back.
        pr.card.rsaCaps = 0x8051;
        SCPkcs15ObjectAttributeList prv;
        privateTemplate(prv, 1024);
        void* hPrv = nullptr;
        void* hPub = nullptr;
        ASSERT_EQ(pr.app->RsaGeneratePublicKeyPair(&prv, nullptr, &hPrv, &hPub, 0), 0) << pr.card.log();
        ReadBack back(&pr.card, SC_OBJ_PRIVATE_RSA_KEY);
        ASSERT_NE(back.object, nullptr);
        EXPECT_TRUE(bytesOf(*back.app, back.object, SC_ATTR_PRKEY_PUBLIC_KEY_HASH).empty());
        EXPECT_TRUE(bytesOf(*back.app, back.object, SC_ATTR_PRKEY_PUBLIC_KEY_DER).empty());
    }
}

// A failure after the card generated the pair leaves neither record nor key
// file; a failure of the generation itself creates nothing that stays.
TEST(Pkcs15GenerateKey, FailuresAfterGenerationRemoveTheKeyFiles)
{
    // Each case makes one step fail: a lost file, a refused write to one directory file, or the
    // generation itself. Except for the lost file, the card's code is expected back unchanged.
    struct Case {
        const char* name;
        unsigned char refusedKind;  // directory file whose write is refused, 0 none
        long refusal;
        long generateAnswer;
        long expected;
        bool lose = false;
    } cases[] = {
        {"private directory file lost while resized", 0, 0, 0, SC_E_NO_SPACE_ON_CARD, true},
        {"private directory file refused", 0xA0, kMemoryFailure, 0, kMemoryFailure},
        {"public directory file refused", 0xA1, kMemoryFailure, 0, kMemoryFailure},
        {"card refuses to generate", 0, 0, SC_E_INVALID_DATA_VALUE, SC_E_INVALID_DATA_VALUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Profile pr;
        // Taken before the failure is armed, as the state that the card has to return to.
        const size_t filesBefore = pr.card.fs.size();
        const GenCard::Path refused = c.refusedKind != 0 ? pr.dirPath(c.refusedKind) : GenCard::Path();
        // An empty path would switch the refusal off, and the case would then fail for the wrong
        // reason.
        ASSERT_TRUE(c.refusedKind == 0 || !refused.empty());
        // The failures are armed only now, because the setup writes to the same directory files
        // and would run into them.
        pr.card.refuseWritesIn = refused;
        pr.card.writeRefusal = c.refusal;
        pr.card.generateAnswer = c.generateAnswer;
        pr.card.loseOnResize = c.lose;
        SCPkcs15ObjectAttributeList prv, pub;
        privateTemplate(prv, 1024);
        publicTemplate(pub);
        void* hPrv = nullptr;
        void* hPub = nullptr;
        EXPECT_EQ(pr.app->RsaGeneratePublicKeyPair(&prv, &pub, &hPrv, &hPub, 0), c.expected) << pr.card.log();
        EXPECT_EQ(hPrv, nullptr);
        EXPECT_EQ(hPub, nullptr);
        // Both counts must be 0 whichever directory file refused: a private record without its
        // public partner is not allowed to stay either.
        EXPECT_EQ(pr.count(0xA0), 0);
        EXPECT_EQ(pr.count(0xA1), 0);
        EXPECT_EQ(pr.card.keyFiles(), 0u) << pr.card.log();
        // Goes further than the count of key files: no other file may be left over, and none may
        // be missing, even in the case where ResizeBinaryFile erased one on the way.
        EXPECT_EQ(pr.card.fs.size(), filesBefore) << pr.card.log();
        // A fresh reader of the card finds no key either.
        SCPkcs15Card p15(&pr.card);
        ASSERT_EQ(p15.ReadProfileList(), 0);
        SCPkcs15App* app = p15.GetProfile(0);
        ASSERT_EQ(app->ReadProfile(true), 0);
        // Both types are searched, since a record left in just one of the directory files would
        // point to a key file that has been deleted.
        for (std::uint32_t type : {SC_OBJ_PRIVATE_RSA_KEY, SC_OBJ_PUBLIC_RSA_KEY}) {
            SCPkcs15ObjectAttributeList criteria;
            criteria.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, type);
            PointerList found(4);
            EXPECT_EQ(app->FindObjects(&criteria, found, false), 0) << std::hex << type;
        }
    }
}

// ---- EC key pairs on the IAS-ECC card simulator ----

// TokenInfo: version 0, serial 01 02 03, label "Card"; ODF with the PIN
// directory file 4401 holding the user PIN (reference 1).
const char* kIasTokenInfo = "30 11 02 01 00 04 03 01 02 03 80 04 43 61 72 64 03 01 00";
const char* kIasOdf = "A8 0A 30 08 04 06 3F 00 50 15 44 01";
const char* kIasUserPin =
    "302B300D0C08557365722050494E0401023003040101A1153013030203880A0101020104020108020108800101";

// Puts a small PKCS#15 application on the simulated card by hand, with a PIN directory and no key
// directories. Each test then opens its own SCPkcs15App on the same card and the same record.
class IasGenerate : public scripted::IasSimFixture {
protected:
    void SetUp() override
    {
        ReaderFixture::SetUp();
        InsertIas();
        // The application directory comes first, because the three files below are added under it.
        sim->AddFileUnder(0x3F00, 0x5015, {}, true);
        sim->AddFileUnder(0x5015, 0x5032, suitetest::unhex(kIasTokenInfo), false);
        sim->AddFileUnder(0x5015, 0x5031, suitetest::unhex(kIasOdf), false);
        sim->AddFileUnder(0x5015, 0x4401, suitetest::unhex(kIasUserPin), false);
        const unsigned short path[] = {0x3F00, 0x5015};
        record.build(path, 2, "App");
        // The generation calls take no PIN, so the user PIN is presented once here for the whole
        // test.
        ASSERT_EQ(card->VerifyPin(cardsim::IasCard::kUserPin, cardsim::IasCard::UserPin().c_str(), -1), SC_OK);
    }
    // Handed to each application by address. As a member of the fixture it outlives them all,
    // including a second reader in the same test.
    ASNPkcs15DIRRecord record;
};

TEST_F(IasGenerate, EcPairOnTheCardMatchesWhatItGenerated)
{
    // The curves are given as DER object identifiers, the short form; the record is later expected
    // to hold the full parameters instead.
    const Bytes p256 = suitetest::unhex("06082A8648CE3D030107");
    const Bytes p384 = suitetest::unhex("06052B81040022");
    struct Case {
        const char* name;
        const Bytes* params;
        bool inPublicList;
        bool withPublic;
        int bits;
    } cases[] = {
        {"P-256 from the private list", &p256, false, true, 256},
        {"P-256 from the public list", &p256, true, true, 256},
        {"P-256 without a public key", &p256, false, false, 256},
        // The simulated card answers every curve with a P-256 point: only
        // the private record is looked at.
        {"P-384, private key only", &p384, false, false, 384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new application for each case, on a card that is not reset: keys and records of
        // earlier cases are still there.
        SCPkcs15App app(card.get(), &record);
        ASSERT_EQ(app.ReadProfile(false), 0);
        // Value and mask both name the flag, which sets it. The RSA checks above show a request
        // refused with SC_E_WRITE_PROTECTED when it is clear.
        app.SetOptionFlags(SCPkcs15App::FLAG_WRITABLE, SCPkcs15App::FLAG_WRITABLE);
        SCPkcs15ObjectAttributeList prv, pub;
        prv.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PRIVATE_EC_KEY);
        prv.AddStringAttribute(SC_ATTR_LABEL, "EC", 2);
        prv.AddFlagsAttribute(SC_ATTR_KEY_USAGE, 0x4, 0x3FF);
        pub.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PUBLIC_EC_KEY);
        // The list that carries the curve also decides the attribute type, as private and public
        // lists have separate ones.
        SCPkcs15ObjectAttribute* params = (c.inPublicList ? pub : prv)
                                              .AddNewTail(c.inPublicList ? SC_ATTR_PUBKEY_EC_PARAMS
                                                                         : SC_ATTR_PRKEY_EC_PARAMS);
        ASSERT_TRUE(params != nullptr && params->SetData(params->GetType(), c.params->data(),
                                                         static_cast<unsigned int>(c.params->size())));
        void* hPrv = nullptr;
        void* hPub = nullptr;
        const long r = app.EcGeneratePublicKeyPair(&prv, c.withPublic ? &pub : nullptr, &hPrv, &hPub, 0);
        ASSERT_EQ(r, 0) << std::hex << r;
        ASSERT_NE(hPrv, nullptr);
        EXPECT_EQ(hPub != nullptr, c.withPublic);
        // The private record keeps the curve's explicit parameters.
        ASNPkcs15PrivateECKeyAttributes* ec = static_cast<SCPkcs15PrivateKeyRecord*>(hPrv)->getEcKeyAttributesPtr();
        ASSERT_NE(ec, nullptr);
        EXPECT_EQ(ec->keyInfo.paramsAndOps.parameters.getType(), 1);
        // The size comes from the curve in the record, so a wrong curve would show here even
        // though the simulated card answers with a P-256 point.
        EXPECT_EQ(ec->keyInfo.paramsAndOps.parameters.keyBits(), c.bits);
        EXPECT_EQ(static_cast<unsigned long>(ec->keyInfo.paramsAndOps.supportedOperations), 0x23ul);
        SCPkcs15ObjectAttribute access(SC_ATTR_KEY_ACCESS_FLAGS);
        std::uint32_t v = 0, m = 0;
        ASSERT_EQ(app.GetObjectAttribute(hPrv, &access), 0);
        ASSERT_TRUE(access.GetFlags(&v, &m));
        EXPECT_EQ(v, 0x1Du);
        if (hPub == nullptr)
            continue;
        // The public record's point is the one the card generated.
        SCPkcs15ObjectAttribute value(SC_ATTR_PUBKEY_VALUE);
        ASSERT_EQ(app.GetObjectAttribute(hPub, &value), 0);
        ASNoctstr point;
        // The attribute holds the point wrapped in an OCTET STRING. It is decoded so that only the
        // contents, without tag and length, are compared with openssl's encoding.
        ASSERT_GT(suitetest::readAll(point, Bytes(value.GetData(), value.GetData() + value.GetLength())), 0);
        const unsigned char* pt = reinterpret_cast<const unsigned char*>(point.getMemory());
        const Bytes got(pt, pt + point.getContentsLength());
        // The key of the private record's reference: the earlier cases' keys
        // stay on the card under theirs.
        SCPkcs15ObjectAttribute reference(SC_ATTR_KEY_REFERENCE);
        std::uint32_t ref = 0;
        ASSERT_EQ(app.GetObjectAttribute(hPrv, &reference), 0);
        ASSERT_TRUE(reference.GetInteger(&ref));
        // The simulator files a generated EC key under a tag built from the low seven bits of the
        // key reference: a reference of 0x83, for example, gives 0xBF9203.
        EVP_PKEY* generated = sim->Generated(0xBF9200u | (ref & 0x7Fu));
        ASSERT_NE(generated, nullptr) << std::hex << ref;
        size_t n = 0;
        // The first call, without a buffer, only reports the length; the second fills a buffer of
        // that size.
        EVP_PKEY_get_octet_string_param(generated, "encoded-pub-key", nullptr, 0, &n);
        Bytes expected(n);
        EVP_PKEY_get_octet_string_param(generated, "encoded-pub-key", expected.data(), expected.size(), &n);
        EXPECT_EQ(got, expected);
    }
}

TEST_F(IasGenerate, EcRequestChecks)
{
    const Bytes p256 = suitetest::unhex("06082A8648CE3D030107");
    // Well-formed as an object identifier, so the refusal comes from the lookup of the curve and
    // not from the decoding. The value below it is an OCTET STRING, which is no form of domain
    // parameters.
    const Bytes unknownCurve = suitetest::unhex("06092B0601040182E05901");
    const Bytes notParams = suitetest::unhex("0401FF");
    // A publicType of -1 passes no list and 0 passes a list without a type. The second is refused
    // here, while an RSA request accepts it.
    struct Case {
        const char* name;
        const Bytes* params;
        std::uint32_t privateType;  // 0: none given
        int publicType;             // -1: no public list, 0: list without a type
        bool publicNative;
        long expected;
    } cases[] = {
        {"no domain parameters", nullptr, SC_OBJ_PRIVATE_EC_KEY, -1, false, SC_E_PKCS15_TEMPLATE_INCOMPLETE},
        {"parameters that do not decode", &notParams, SC_OBJ_PRIVATE_EC_KEY, -1, false, SC_E_PKCS15_INVALID_ATTR},
        {"curve the table does not know", &unknownCurve, SC_OBJ_PRIVATE_EC_KEY, -1, false, SC_E_PKCS15_INVALID_ATTR},
        {"no private type: the card's default is RSA", &p256, 0, -1, false, SC_E_PKCS15_TEMPLATE_INCONSISTENT},
        {"the class value is not replaced", &p256, 0x10100, -1, false, SC_E_PKCS15_TEMPLATE_INCONSISTENT},
        {"public list without a type", &p256, SC_OBJ_PRIVATE_EC_KEY, 0, false, SC_E_PKCS15_TEMPLATE_INCONSISTENT},
        {"RSA public type", &p256, SC_OBJ_PRIVATE_EC_KEY, SC_OBJ_PUBLIC_RSA_KEY, false,
         SC_E_PKCS15_TEMPLATE_INCONSISTENT},
        {"native flag in the public list", &p256, SC_OBJ_PRIVATE_EC_KEY, SC_OBJ_PUBLIC_EC_KEY, true,
         SC_E_PKCS15_UNSUPPORTED_ATTR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCPkcs15App app(card.get(), &record);
        ASSERT_EQ(app.ReadProfile(false), 0);
        app.SetOptionFlags(SCPkcs15App::FLAG_WRITABLE, SCPkcs15App::FLAG_WRITABLE);
        SCPkcs15ObjectAttributeList prv, pub;
        if (c.privateType != 0)
            prv.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, c.privateType);
        if (c.params != nullptr) {
            SCPkcs15ObjectAttribute* a = prv.AddNewTail(SC_ATTR_PRKEY_EC_PARAMS);
            ASSERT_TRUE(a != nullptr && a->SetData(SC_ATTR_PRKEY_EC_PARAMS, c.params->data(),
                                                   static_cast<unsigned int>(c.params->size())));
        }
        if (c.publicType > 0)
            pub.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, static_cast<std::uint32_t>(c.publicType));
        // The value added is false, which an RSA request accepts on any card; for EC the mere
        // presence of the attribute is refused.
        if (c.publicNative)
            pub.AddBooleanAttribute(SC_ATTR_KEY_NATIVE, false);
        // Taken after ReadProfile, which talks to the card itself, so the comparison at the end
        // covers the tested call alone.
        const size_t sent = scripted::script().sent.size();
        void* hPrv = reinterpret_cast<void*>(1);
        void* hPub = reinterpret_cast<void*>(1);
        EXPECT_EQ(app.EcGeneratePublicKeyPair(&prv, c.publicType >= 0 ? &pub : nullptr, &hPrv, &hPub, 0), c.expected);
        EXPECT_EQ(hPrv, nullptr);
        EXPECT_EQ(hPub, nullptr);
        EXPECT_EQ(scripted::script().sent.size(), sent) << "nothing reaches the card";
    }
}

// RSA on the IAS-ECC card: the card's key is read back into both records,
// and the card's RSA word (0x8000) leaves the identifiers out.
// The public key file the card layer makes for a generated EC pair: the
// public record names that very file, which holds the generated point; a
// file the card refuses to make fails the generation.
TEST_F(IasGenerate, EcPublicRecordNamesTheFileMadeForIt)
{
    const Bytes p256 = suitetest::unhex("06082A8648CE3D030107");
    struct Case {
        const char* name;
        bool refuseCreation;
    } cases[] = {
        {"the file is made", false},
        {"the card refuses the file", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCPkcs15App app(card.get(), &record);
        ASSERT_EQ(app.ReadProfile(false), 0);
        app.SetOptionFlags(SCPkcs15App::FLAG_WRITABLE, SCPkcs15App::FLAG_WRITABLE);
        SCPkcs15ObjectAttributeList prv, pub;
        prv.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PRIVATE_EC_KEY);
        prv.AddFlagsAttribute(SC_ATTR_KEY_USAGE, 0x4, 0x3FF);
        SCPkcs15ObjectAttribute* params = prv.AddNewTail(SC_ATTR_PRKEY_EC_PARAMS);
        ASSERT_TRUE(params != nullptr && params->SetData(SC_ATTR_PRKEY_EC_PARAMS, p256.data(),
                                                         static_cast<unsigned int>(p256.size())));
        pub.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PUBLIC_EC_KEY);
        // The public key file's creation: a file whose identifier has the
        // 81xx form of a key's public part.
        scripted::script().fallback = [this, &c](const Bytes& command) {
            // Byte 1 is the instruction, E0 for CREATE FILE, and the data starts at byte 5, after
            // the length byte.
            if (c.refuseCreation && command.size() > 5 && command[1] == 0xE0) {
                // Searches the data for 83 02 81, a two-byte file identifier that starts with 81.
                // The bound keeps the second identifier byte inside the command. A match is
                // answered with 6A 84, not enough memory; other files can still be created.
                for (size_t i = 5; i + 3 < command.size(); ++i)
                    if (command[i] == 0x83 && command[i + 1] == 0x02 && command[i + 2] == 0x81)
                        return Bytes{0x6A, 0x84};
            }
            // Every other command goes to the simulator, so the key itself is generated even in
            // the case that refuses the file.
            return sim->Process(command);
        };
        void* hPrv = nullptr;
        void* hPub = nullptr;
        const long r = app.EcGeneratePublicKeyPair(&prv, &pub, &hPrv, &hPub, 0);
        // Put back before the first check that can leave the loop or the test: the handler above
        // refers to the current case, and the reads below need the plain simulator.
        scripted::script().fallback = [this](const Bytes& command) { return sim->Process(command); };
        if (c.refuseCreation) {
            EXPECT_LT(r, 0) << "the generation succeeded without its public key file";
            EXPECT_EQ(hPub, nullptr);
            continue;
        }
        ASSERT_EQ(r, 0) << std::hex << r;
        ASSERT_NE(hPub, nullptr);
        // The record as a fresh reader of the card finds it.
        SCPkcs15App reader(card.get(), &record);
        ASSERT_EQ(reader.ReadProfile(false), 0);
        SCPkcs15ObjectAttributeList byType;
        byType.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PUBLIC_EC_KEY);
        PointerList found(4);
        ASSERT_EQ(reader.FindObjects(&byType, found, false), 1);
        void* read = PointerList::GetAt(found.GetHeadPosition());
        SCPkcs15PathObjectInfo* list = reader.FindListWithObject(read);
        ASSERT_NE(list, nullptr);
        SCPkcs15PathObjectInfo* value = nullptr;
        // Yields an object that stands for the file the record points to; its path is followed on
        // the card below.
        ASSERT_EQ(list->GetObjectValue(read, &value, true), 0);
        ASSERT_NE(value, nullptr) << "the public record names no file";
        SCPath path;
        ASSERT_TRUE(value->GetAbsolutePath(path));
        ASSERT_GE(path.GetLength(), 2);
        // The last identifier of the path is the file itself. The length was checked first, so the
        // index cannot be negative.
        const Bytes file = sim->FileContent(path.GetIds()[path.GetLength() - 1]);
        ASSERT_FALSE(file.empty()) << "no file at the path the public record names";
        // The file is the SubjectPublicKeyInfo of the generated point.
        SCPkcs15ObjectAttribute reference(SC_ATTR_KEY_REFERENCE);
        std::uint32_t ref = 0;
        ASSERT_EQ(app.GetObjectAttribute(hPrv, &reference), 0);
        ASSERT_TRUE(reference.GetInteger(&ref));
        EVP_PKEY* generated = sim->Generated(0xBF9200u | (ref & 0x7Fu));
        ASSERT_NE(generated, nullptr);
        unsigned char* der = nullptr;
        // With a null pointer on entry, openssl allocates the encoding and sets der, which has to
        // be freed with OPENSSL_free.
        const int n = i2d_PUBKEY(generated, &der);
        ASSERT_GT(n, 0);
        EXPECT_EQ(file, Bytes(der, der + n));
        OPENSSL_free(der);
    }
}

TEST_F(IasGenerate, RsaPairWithoutDerivedIdentifiers)
{
    SCPkcs15App app(card.get(), &record);
    ASSERT_EQ(app.ReadProfile(false), 0);
    app.SetOptionFlags(SCPkcs15App::FLAG_WRITABLE, SCPkcs15App::FLAG_WRITABLE);
    SCPkcs15ObjectAttributeList prv, pub;
    prv.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PRIVATE_RSA_KEY);
    prv.AddIntegerAttribute(SC_ATTR_RSA_PRKEY_MODULUS_LENGTH, 1024);
    pub.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PUBLIC_RSA_KEY);
    void* hPrv = nullptr;
    void* hPub = nullptr;
    const long r = app.RsaGeneratePublicKeyPair(&prv, &pub, &hPrv, &hPub, 0);
    ASSERT_EQ(r, 0) << std::hex << r;
    ASSERT_NE(hPrv, nullptr);
    ASSERT_NE(hPub, nullptr);
    EVP_PKEY* generated = nullptr;
    // Tries the 256 tags from 0xBF9000 to 0xBF90FF and takes the first key found. That is enough
    // because this test generates a single pair on a newly set up card.
    for (unsigned int tag = 0xBF9000; tag < 0xBF9100 && generated == nullptr; ++tag)
        generated = sim->Generated(tag);
    ASSERT_NE(generated, nullptr);
    BIGNUM* bn = nullptr;
    ASSERT_EQ(EVP_PKEY_get_bn_param(generated, "n", &bn), 1);
    Bytes n(static_cast<size_t>(BN_num_bytes(bn)));
    BN_bn2bin(bn, n.data());
    BN_free(bn);
    SCPkcs15ObjectAttribute modulus(SC_ATTR_RSA_PUBKEY_MODULUS);
    ASSERT_EQ(app.GetObjectAttribute(hPub, &modulus), 0);
    Bytes got(modulus.GetData(), modulus.GetData() + modulus.GetLength());
    // An attribute may carry a leading zero from the INTEGER encoding, while BN_bn2bin writes
    // none, so it is removed before comparing.
    while (!got.empty() && got[0] == 0)
        got.erase(got.begin());
    EXPECT_EQ(got, n);
    SCPkcs15ObjectAttribute hash(SC_ATTR_PRKEY_PUBLIC_KEY_HASH);
    // A failed read and an empty value both count as no identifier.
    EXPECT_TRUE(app.GetObjectAttribute(hPrv, &hash) != 0 || hash.GetLength() == 0);
}

// ---- RSA key pairs on the ClassIC card simulator ----

class ClassicGenerate : public ClassicSimFixture {
protected:
    void SetUp() override
    {
        ReaderFixture::SetUp();
        // A fatal failure inside the helper would return from the helper alone; the macro makes
        // the setup stop as well.
        ASSERT_NO_FATAL_FAILURE(AttachClassicSim());
        info.extAuthKeyRef = 0x01;
        info.soPinRef = 0x02;
        info.userPinRef = 0x03;
        info.admObjectRef = 0x04;
        SCCard::PinInitParams so;
        // The card is initialised with the references in info before a profile is written on it.
        // The SO PIN set here has to be the one given again to WritePkcs15Profile.
        ASSERT_EQ(card->InitializeCard(0x80000010ull, info, SC_FLS_UNKNOWN, "GEN", 3, nullptr, 0, "87654321", &so,
                                       nullptr, nullptr, nullptr, 0),
                  SC_OK);
        p15.reset(new SCPkcs15Card(card.get()));
        ASSERT_EQ(p15->CreateNewDefaultPkcs15Profile(&app, info, "Generate"), 0);
        SCCard::PinInitParams user, soParams;
        ASSERT_EQ(p15->WritePkcs15Profile(app, "4711", &user, "87654321", &soParams), 0);
    }
    void TearDown() override
    {
        // p15 works on the card through a plain pointer, so it has to go before the card does, and
        // both before the reader is taken down.
        p15.reset();
        card.reset();
        ReaderFixture::TearDown();
    }
    std::unique_ptr<SCPkcs15Card> p15;
    // Comes from p15 and is not deleted here; it must not be used once p15 has been reset.
    SCPkcs15App* app = nullptr;
    SCSecurityObjectInfo info;
};

// The generated key: its type-4 identifier is openssl's SHA-1 of the
// unsigned modulus the public key holds, and it signs what openssl verifies
// with that public key.
TEST_F(ClassicGenerate, RsaPairsSignAndCarryOpensslIdentifiers)
{
    const unsigned char f4[] = {0x01, 0x00, 0x01};
    struct Case {
        const char* name;
        std::uint32_t bits;
        bool exponent;
    } cases[] = {
        {"1024 bits", 1024, false},
        {"1024 bits, exponent given", 1024, true},
    };
    // Raised before each use, so the cases get 0x71 and 0x72. They share one card, and the
    // identifier is what tells their records apart.
    unsigned char id = 0x70;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        SCPkcs15ObjectAttributeList prv, pub;
        prv.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PRIVATE_RSA_KEY);
        prv.AddBinaryAttribute(SC_ATTR_KEY_ID, &id, 1);
        prv.AddIntegerAttribute(SC_ATTR_RSA_PRKEY_MODULUS_LENGTH, c.bits);
        if (c.exponent)
            prv.AddIntegerAttribute(SC_ATTR_RSA_PRKEY_PUBLIC_EXPONENT, f4, sizeof f4);
        pub.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PUBLIC_RSA_KEY);
        pub.AddBinaryAttribute(SC_ATTR_KEY_ID, &id, 1);
        void* hPrv = nullptr;
        void* hPub = nullptr;
        const long r = app->RsaGeneratePublicKeyPair(&prv, &pub, &hPrv, &hPub, 0);
        ASSERT_EQ(r, 0) << std::hex << r;
        ASSERT_NE(hPub, nullptr);

        // A fresh reader of the card.
        SCPkcs15Card reader(card.get());
        ASSERT_EQ(reader.ReadProfileList(), 0);
        SCPkcs15App* back = reader.GetProfile(0);
        ASSERT_EQ(back->ReadProfile(true), 0);
        // Both criteria have to match: the two records of a pair carry the same identifier, and
        // the type picks the public one.
        SCPkcs15ObjectAttributeList byId;
        byId.AddBinaryAttribute(SC_ATTR_KEY_ID, &id, 1);
        byId.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PUBLIC_RSA_KEY);
        PointerList found(4);
        ASSERT_EQ(back->FindObjects(&byId, found, false), 1);
        void* pubBack = found.GetAt(found.GetHeadPosition());
        Bytes n = bytesOf(*back, pubBack, SC_ATTR_RSA_PUBKEY_MODULUS);
        const Bytes e = bytesOf(*back, pubBack, SC_ATTR_RSA_PUBKEY_PUBLIC_EXPONENT);
        while (!n.empty() && n[0] == 0)
            n.erase(n.begin());
        // Checks after the zeros are gone that the modulus has its full length: 1024 bits are 128
        // bytes.
        ASSERT_EQ(n.size() * 8, c.bits);
        ASSERT_FALSE(e.empty());
        // The list is used again, so the public record is dropped from it; its head is then the
        // private record.
        found.RemoveAll();
        SCPkcs15ObjectAttributeList prvById;
        prvById.AddBinaryAttribute(SC_ATTR_KEY_ID, &id, 1);
        prvById.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PRIVATE_RSA_KEY);
        ASSERT_EQ(back->FindObjects(&prvById, found, false), 1);
        void* prvBack = found.GetAt(found.GetHeadPosition());
        EXPECT_EQ(bytesOf(*back, prvBack, SC_ATTR_PRKEY_PUBLIC_KEY_HASH), opensslSha1(n));

        // The private key signs; openssl verifies with the public key the
        // type-9999 identifier holds.
        const Bytes rsaPublicKey = bytesOf(*back, prvBack, SC_ATTR_PRKEY_PUBLIC_KEY_DER);
        ASSERT_FALSE(rsaPublicKey.empty());
        suitetest::ScratchDir dir;
        suitetest::writeFile(dir.file("pub.der"), rsaPublicKey);
        // Twenty bytes counting up by three, 01 04 07 and so on to 3 * 19 + 1 = 58.
        Bytes data(20);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<unsigned char>(3 * i + 1);
        suitetest::writeFile(dir.file("in.bin"), data);
        // The private key needs the user PIN, given under the reference set as userPinRef and with
        // the value the profile was written with.
        ASSERT_EQ(card->VerifyPin(0x03, "4711", -1), SC_OK);
        Bytes sig(512);
        // Holds the size of the buffer on entry and the length of the signature on return; the
        // buffer is cut to it before it is written out, since openssl would reject trailing bytes.
        unsigned int length = static_cast<unsigned int>(sig.size());
        // No hash algorithm is named, so the 20 bytes are padded as they are. The openssl command
        // below names no digest either, which is what makes the two sides agree.
        const long sr = app->RsaSign(hPrv, SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, data.data(), 20, sig.data(), &length);
        ASSERT_EQ(sr, 0) << std::hex << sr;
        sig.resize(length);
        suitetest::writeFile(dir.file("sig.bin"), sig);
        std::string out;
        // The attribute holds a bare RSAPublicKey, but pkeyutl reads a public key in the
        // SubjectPublicKeyInfo form, so it is converted first.
        ASSERT_TRUE(suitetest::run(dir, "openssl rsa -RSAPublicKey_in -inform DER -in pub.der -pubout -out pub.pem", out))
            << out;
        EXPECT_TRUE(suitetest::run(dir, "openssl pkeyutl -verify -pubin -inkey pub.pem -in in.bin -sigfile sig.bin "
                                        "-pkeyopt rsa_padding_mode:pkcs1", out))
            << out;
    }
}

}  // namespace
