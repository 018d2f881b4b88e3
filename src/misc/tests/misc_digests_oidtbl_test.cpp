// Multi-digest context against libcrypto digests, and the name attribute
// table with the two text forms of identifiers.
#include <gtest/gtest.h>

#include <openssl/evp.h>


#include <dirent.h>

#include <algorithm>
#include <string>

#include "ZirizException.h"
#include "asnint.h"
#include "asnoids.h"
#include "messagedigests.h"
#include "oidtbl.h"

namespace {

std::string opensslDigest(const char* name, const std::string& data)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), md, &n, EVP_get_digestbyname(name), nullptr);
    return std::string(reinterpret_cast<char*>(md), n);
}

const unsigned char* bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

TEST(MiscMessageDigest, ListFeedsEveryEntry)
{
    MessageDigestCtxList list;
    list.addIfNotPresent(LV_HASH_DHF_ALGO_SHA1);
    list.addIfNotPresent(LV_HASH_DHF_ALGO_SHA256);
    list.addIfNotPresent(LV_HASH_DHF_ALGO_SHA256);
    EXPECT_EQ(list.getHashAlgo(0), LV_HASH_DHF_ALGO_SHA1);
    EXPECT_EQ(list.getHashAlgo(1), LV_HASH_DHF_ALGO_SHA256);
    EXPECT_THROW(list.getHashAlgo(2), ZirizException);
    EXPECT_THROW(list.getHashAlgo(-1), ZirizException);

    std::string out;
    list.step(bytes("ab"), 2, "eContentInfo");
    list.step(bytes("c"), 1, "1certs");
    EXPECT_EQ(list.getHash(LV_HASH_DHF_ALGO_SHA1, out), 0);
    list.finish();
    ASSERT_EQ(list.getHash(LV_HASH_DHF_ALGO_SHA1, out), 1);
    EXPECT_EQ(out, opensslDigest("SHA1", "abc"));
    ASSERT_EQ(list.getHash(LV_HASH_DHF_ALGO_SHA256, out), 1);
    EXPECT_EQ(out, opensslDigest("SHA256", "abc"));
    EXPECT_EQ(list.getHashCtx(LV_HASH_DHF_ALGO_SHA1)->getByteCount(), 3u);
    EXPECT_EQ(list.getHashCtx(LV_HASH_DHF_ALGO_MD5), nullptr);
    // Feeding a finished hash is the crypto library's error, carried as ours;
    // a second finish keeps the first digest.
    EXPECT_THROW(list.step(bytes("more"), 4, nullptr), ZirizException);
    list.finish();
    list.getHash(LV_HASH_DHF_ALGO_SHA256, out);
    EXPECT_EQ(out, opensslDigest("SHA256", "abc"));

    list.init();
    EXPECT_EQ(list.getHash(LV_HASH_DHF_ALGO_SHA256, out), 0);
    EXPECT_EQ(list.getHashCtx(LV_HASH_DHF_ALGO_SHA256)->getByteCount(), 0u);
}

// An entry taken out in the middle of a long message stops being fed and the
// others keep their digests; one put at the head starts from nothing; taking
// out or putting in what is absent or present changes nothing.
TEST(MiscMessageDigest, RemoveAndAddFirstWhileStreaming)
{
    std::string data(2 * 1024 * 1024 + 5, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((i * 40503u) >> 7);
    const std::size_t half = data.size() / 2;
    MessageDigestCtxList list;
    for (LvHashAlgo a : {LV_HASH_DHF_ALGO_SHA1, LV_HASH_DHF_ALGO_SHA256, LV_HASH_DHF_ALGO_SHA512})
        list.addIfNotPresent(a);
    list.step(bytes(data), static_cast<unsigned long>(half), nullptr);
    list.remove(LV_HASH_DHF_ALGO_SHA256);
    list.remove(LV_HASH_DHF_ALGO_MD5);
    list.addFirstIfNotPresent(LV_HASH_DHF_ALGO_SHA512);
    list.addFirstIfNotPresent(LV_HASH_DHF_ALGO_MD5);
    ASSERT_EQ(3u, list.size());
    EXPECT_EQ(LV_HASH_DHF_ALGO_MD5, list.getHashAlgo(0));
    EXPECT_EQ(LV_HASH_DHF_ALGO_SHA1, list.getHashAlgo(1));
    EXPECT_EQ(LV_HASH_DHF_ALGO_SHA512, list.getHashAlgo(2));
    EXPECT_EQ(nullptr, list.getHashCtx(LV_HASH_DHF_ALGO_SHA256));
    list.step(bytes(data) + half, static_cast<unsigned long>(data.size() - half), nullptr);
    list.finish();
    std::string out;
    ASSERT_EQ(1, list.getHash(LV_HASH_DHF_ALGO_SHA1, out));
    EXPECT_EQ(opensslDigest("SHA1", data), out);
    ASSERT_EQ(1, list.getHash(LV_HASH_DHF_ALGO_SHA512, out));
    EXPECT_EQ(opensslDigest("SHA512", data), out);
    ASSERT_EQ(1, list.getHash(LV_HASH_DHF_ALGO_MD5, out));
    EXPECT_EQ(opensslDigest("MD5", data.substr(half)), out);
}

// Several hashes take each step in blocks of 16 KiB, one hash after the
// other: every digest must equal libcrypto's whatever the mix of small,
// empty and large steps, at the block's edges too, and a finished hash
// refuses more data.
TEST(MiscMessageDigest, LargeStepsGiveTheSameDigests)
{
    std::string data(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((i * 2654435761u) >> 13);
    const std::size_t steps[] = {0, 1, 16 * 1024 - 1, 16 * 1024, 16 * 1024 + 1, 0, 65536, 1000003, 7, 1 << 20};
    struct Algo {
        LvHashAlgo algo;
        const char* name;
    } const algos[] = {{LV_HASH_DHF_ALGO_SHA256, "SHA256"},
                       {LV_HASH_DHF_ALGO_SHA1, "SHA1"},
                       {LV_HASH_DHF_ALGO_SHA512, "SHA512"},
                       {LV_HASH_DHF_ALGO_MD5, "MD5"}};
    for (std::size_t count = 1; count <= 4; ++count) {
        SCOPED_TRACE(count);
        MessageDigestCtxList list;
        for (std::size_t a = 0; a < count; ++a)
            list.addIfNotPresent(algos[a].algo);
        std::size_t at = 0;
        for (std::size_t k = 0; at < data.size(); k = (k + 1) % (sizeof steps / sizeof steps[0])) {
            const std::size_t n = std::min(steps[k], data.size() - at);
            list.step(bytes(data) + at, n, "content");
            at += n;
        }
        list.finish();
        for (std::size_t a = 0; a < count; ++a) {
            std::string out;
            ASSERT_EQ(list.getHash(algos[a].algo, out), 1);
            EXPECT_EQ(out, opensslDigest(algos[a].name, data)) << algos[a].name;
            EXPECT_EQ(list.getHashCtx(algos[a].algo)->getByteCount(), data.size());
        }
        // Feeding finished hashes fails; the list stays usable.
        EXPECT_THROW(list.step(bytes(data), 1 << 20, nullptr), ZirizException);
        list.init();
        list.step(bytes(data), 1 << 20, nullptr);
        list.finish();
        std::string out;
        list.getHash(algos[count - 1].algo, out);
        EXPECT_EQ(out, opensslDigest(algos[count - 1].name, data.substr(0, 1 << 20)));
    }
}

// The threads of this process, as the kernel lists them.
std::size_t threadCount()
{
    std::size_t n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                ++n;
        closedir(d);
    }
    return n;
}

// Two hashes over a long message in the engine's 4 KiB pieces run on the
// caller's thread alone: no thread is started while the message streams or
// when it ends, and both digests are libcrypto's.
TEST(MiscMessageDigest, SeveralHashesNeedNoSecondThread)
{
    const std::string block(4096, 'x');
    const std::size_t blocks = 2048;  // 8 MiB
    MessageDigestCtxList two;
    two.addIfNotPresent(LV_HASH_DHF_ALGO_MD5);
    two.addIfNotPresent(LV_HASH_DHF_ALGO_SHA1);
    const std::size_t before = threadCount();
    ASSERT_GT(before, 0u);
    for (std::size_t i = 0; i < blocks; ++i)
        two.step(bytes(block), block.size(), "content");
    EXPECT_EQ(before, threadCount());
    two.finish();
    EXPECT_EQ(before, threadCount());
    std::string md5, sha1;
    ASSERT_EQ(two.getHash(LV_HASH_DHF_ALGO_MD5, md5), 1);
    ASSERT_EQ(two.getHash(LV_HASH_DHF_ALGO_SHA1, sha1), 1);
    std::string all;
    for (std::size_t i = 0; i < blocks; ++i)
        all += block;
    EXPECT_EQ(md5, opensslDigest("MD5", all));
    EXPECT_EQ(sha1, opensslDigest("SHA1", all));
}

TEST(MiscMessageDigest, EmptyListAndUnsupportedAlgorithm)
{
    MessageDigestCtxList list;
    try {
        list.step(bytes("a"), 1, nullptr);
        FAIL();
    } catch (const ZirizException& e) {
        EXPECT_STREQ(e.what(), "Assertion m_ptrList.size() != 0 failed in src/misc/messagedigests:346");
    }
    ASNinteger v;
    EXPECT_THROW(list.step(&v), ZirizException);
    try {
        MessageDigestCtx c(LV_HASH_DHF_ALGO_GHASH128);
        FAIL();
    } catch (const ZirizException& e) {
        EXPECT_STREQ(e.what(), "Assertion false failed in src/misc/messagedigests:26");
    }
    EXPECT_THROW(list.addIfNotPresent(LV_HASH_DHF_ALGO_GHASH128), ZirizException);
    EXPECT_EQ(list.setHash(LV_HASH_DHF_ALGO_SHA1, nullptr, 0), 0);
}

TEST(MiscMessageDigest, SetHashCloneAndObjects)
{
    MessageDigestCtx c(LV_HASH_DHF_ALGO_SHA256);
    unsigned char big[65] = {0};
    EXPECT_EQ(c.setHash(big, 65), 0);
    std::string out;
    EXPECT_EQ(c.getHash(out), 0);
    EXPECT_EQ(c.setHash(big, 0), 1);
    ASSERT_EQ(c.getHash(out), 1);
    EXPECT_TRUE(out.empty());

    MessageDigestCtx d(LV_HASH_DHF_ALGO_MD5);
    d.step(bytes("0123456789"), 10, nullptr);
    std::unique_ptr<MessageDigestCtx> e(d.clone());
    EXPECT_EQ(e->getByteCount(), 10u);
    EXPECT_FALSE(e->isFinished());
    e->step(bytes("abc"), 3, nullptr);
    e->finish();
    e->getHash(out);
    EXPECT_EQ(out, opensslDigest("MD5", "0123456789abc"));
    d.finish();
    std::unique_ptr<MessageDigestCtx> f(d.clone());
    EXPECT_FALSE(f->isFinished());
    // It goes on from the data digested before the finish, as the archive
    // digests go on from a finished content digest; the finished one keeps
    // its value and refuses more data.
    f->step(bytes("abc"), 3, nullptr);
    f->finish();
    f->getHash(out);
    EXPECT_EQ(out, opensslDigest("MD5", "0123456789abc"));
    d.getHash(out);
    EXPECT_EQ(out, opensslDigest("MD5", "0123456789"));
    EXPECT_THROW(d.step(bytes("x"), 1, nullptr), ZirizException);
    MessageDigestCtxList finished, copies;
    finished.addIfNotPresent(LV_HASH_DHF_ALGO_SHA256);
    finished.step(bytes("content"), 7, nullptr);
    finished.finish();
    copies.appendCopies(finished);
    std::unique_ptr<MessageDigestCtx> further(copies.getHashCtx(LV_HASH_DHF_ALGO_SHA256)->clone());
    further->step(bytes(" and more"), 9, nullptr);
    further->finish();
    further->getHash(out);
    EXPECT_EQ(out, opensslDigest("SHA256", "content and more"));

    // An ASN.1 value is digested as its DER encoding.
    MessageDigestCtx g(LV_HASH_DHF_ALGO_SHA1);
    ASNinteger v;
    v = 300ULL;
    g.step(&v, "value");
    g.finish();
    g.getHash(out);
    EXPECT_EQ(out, opensslDigest("SHA1", std::string("\x02\x02\x01\x2c", 4)));
    EXPECT_EQ(g.getByteCount(), 4u);
}

TEST(MiscOidTable, Lookups)
{
    ASNobjectId oid;
    EXPECT_EQ(shortDescrToOID("cn", oid), 1);
    EXPECT_TRUE(oid == "2.5.4.3");
    EXPECT_EQ(shortDescrToOID("2.5.4.97", oid), 1);
    EXPECT_TRUE(oid == OID_DN_ORGANIZATION_IDENTIFIER);
    EXPECT_EQ(shortDescrToCharType("Email"), 'e');
    EXPECT_EQ(shortDescrToCharType("nope"), 0);
    EXPECT_EQ(charTypeToDescr('N'), nullptr);
    EXPECT_STREQ(charTypeToDescr('n'), "Nazwa powszechna");
    EXPECT_STREQ(charTypeToShortDescr('r'), "SER_NUM");
    ASNobjectId c("2.5.4.6");
    EXPECT_EQ(oidGetOIDid(c), 0);
    ASNobjectId unknown("2.5.4.99");
    EXPECT_EQ(oidGetOIDid(unknown), -1);
    EXPECT_EQ(objidToCharType(unknown), 0);
    EXPECT_EQ(oidGetDescr(25), nullptr);
    EXPECT_EQ(oidGetDescr(-1), nullptr);
    EXPECT_STREQ(oidGetDescr(21), "Kod pocztowy");
    EXPECT_EQ(oidGetCharID(16), 'z');
    EXPECT_EQ(oidGetOID(9), &OID_DN_SURNAME);
    std::string text;
    EXPECT_EQ(charTypeToObjId('z', text), 1);
    EXPECT_EQ(text, "0.9.2342.19200300.100.1.25");
    EXPECT_EQ(charTypeToObjId('?', text), 0);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(theOIDTbl[i].id, i);

    std::map<std::string, std::string> m = getDefinedOidMap();
    ASSERT_EQ(m.size(), 25u);
    EXPECT_EQ(m.begin()->first, "a");
    EXPECT_EQ(m.begin()->second, "Adres");
    EXPECT_EQ(m.rbegin()->first, "z");
    EXPECT_EQ(m.rbegin()->second, "Nazwa domeny");
}

void addText(ASNsequenceList<ASNoctstr>& l, const std::string& s) { l.AddNewTail()->build(s); }

std::string textAt(const ASNsequenceList<ASNoctstr>& l, int i)
{
    const ASNoctstr* o = ASNsequenceList<ASNoctstr>::GetAt(l.FindIndex(i));
    return std::string(o->getMemory(), static_cast<std::size_t>(o->getContentsLength()));
}

TEST(MiscOidTable, TextFormsBothWays)
{
    ASNsequenceList<ASNoctstr> oldForm(0), newForm(0), back(0);
    addText(oldForm, "4,1,2,840,113549");
    addText(oldForm, "3,2,5,4");
    EXPECT_EQ(convertTextOidToNewFormat(&oldForm, &newForm), 0);
    ASSERT_EQ(newForm.GetCount(), 2);
    EXPECT_EQ(textAt(newForm, 0), "1.2.840.113549");
    EXPECT_EQ(textAt(newForm, 1), "2.5.4");
    EXPECT_EQ(convertTextOidToOldFormat(&back, &newForm), 0);
    ASSERT_EQ(back.GetCount(), 2);
    EXPECT_EQ(textAt(back, 0), "4,1,2,840,113549");
    EXPECT_EQ(textAt(back, 1), "3,2,5,4");

    ASNsequenceList<ASNoctstr> mixed(0), out(0);
    addText(mixed, "1.2.840.113549");
    addText(mixed, "not an identifier");
    addText(mixed, "2.5.4.3");
    EXPECT_EQ(convertTextOidToOldFormat(&out, &mixed), -1);
    ASSERT_EQ(out.GetCount(), 1);
    EXPECT_EQ(textAt(out, 0), "4,1,2,840,113549");

    // Many arcs: the count prefix is not cut short.
    std::string longOid = "1.3";
    for (int i = 0; i < 120; ++i)
        longOid += "." + std::to_string(100000 + i);
    ASNsequenceList<ASNoctstr> one(0), converted(0);
    addText(one, longOid);
    EXPECT_EQ(convertTextOidToOldFormat(&converted, &one), 0);
    std::string expected = "122," + longOid;
    for (char& ch : expected)
        if (ch == '.')
            ch = ',';
    EXPECT_EQ(textAt(converted, 0), expected);
}

}  // namespace
