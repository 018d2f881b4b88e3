// HMAC, the CBC-MAC family and AES-CMAC against RFC 2202, 2286, 4231 and 4493,
// NIST SP 800-38B, libcrypto and (HMAC over SHA-3) Python's hmac module; MAC
// framework, padding and factory behaviour.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <typeinfo>

#include "LvBcMac.h"
#include "LvDes.h"
#include "LvHashFactory.h"
#include "LvHmac.h"
#include "LvMacFactory.h"
#include "LvRijndael.h"
#include "LvSha3.h"
#include "suite_need.h"
#include "sym_vectors.h"

using namespace symtest;

namespace {

// One-shot HMAC that the other HMAC tests take as the reference result. The key goes in before
// process, which opens and closes the session itself, so no init or finish is called here. The
// length 0 passed to getMac asks for the full MAC, which is why the buffer is sized from
// getMacOctets first.
Bytes hmacOurs(LvHashAlgo algo, const Bytes &key, const Bytes &msg) {
    LvHmac h(algo);
    h.setKey(key.data(), static_cast<unsigned>(key.size()));
    h.process(msg.data(), static_cast<unsigned>(msg.size()));
    Bytes out(h.getMacOctets());
    h.getMac(0, out.data());
    return out;
}

// Full MAC of an object whose session is already finished; before that, getMac throws
// LvFsmException. It takes the base class by reference, so it works for HMAC, CMAC and the CBC-MAC
// family alike.
Bytes macOf(LvMac &m) {
    Bytes out(m.getMacOctets());
    m.getMac(0, out.data());
    return out;
}

struct HashName {
    LvHashAlgo algo;
    const char *openssl;
};

// Pairs each hash with the digest name that libcrypto knows it by; a row added here is picked up
// by the libcrypto cross-check without further changes.
const HashName HMAC_HASHES[] = {
    {LV_HASH_DHF_ALGO_SHA1, "SHA1"},         {LV_HASH_DHF_ALGO_SHA224, "SHA224"},
    {LV_HASH_DHF_ALGO_SHA256, "SHA256"},     {LV_HASH_DHF_ALGO_SHA384, "SHA384"},
    {LV_HASH_DHF_ALGO_SHA512, "SHA512"},     {LV_HASH_DHF_ALGO_MD5, "MD5"},
    {LV_HASH_DHF_ALGO_RIPEMD160, "RIPEMD160"}, {LV_HASH_DHF_ALGO_SHA3_224, "SHA3-224"},
    {LV_HASH_DHF_ALGO_SHA3_256, "SHA3-256"}, {LV_HASH_DHF_ALGO_SHA3_384, "SHA3-384"},
    {LV_HASH_DHF_ALGO_SHA3_512, "SHA3-512"},
};

// SHA-3 for HMAC: the hashlib name, the sponge rate (the HMAC block) and the
// digest length.
struct Sha3Hmac {
    LvHashAlgo algo;
    const char *python;
    unsigned rate, digest;
};
// In each row the rate is 200 less twice the digest length, both in octets: for SHA3-256, 200 - 2
// * 32 = 136. The tests build their boundary lengths from the rate, so a wrong value here would
// move them off the real block edge.
const Sha3Hmac SHA3_HMACS[] = {{LV_HASH_DHF_ALGO_SHA3_224, "sha3_224", 144, 28},
                               {LV_HASH_DHF_ALGO_SHA3_256, "sha3_256", 136, 32},
                               {LV_HASH_DHF_ALGO_SHA3_384, "sha3_384", 104, 48},
                               {LV_HASH_DHF_ALGO_SHA3_512, "sha3_512", 72, 64}};

// Fields on a case line are separated by single spaces, so an empty key or message needs a visible
// mark to keep its place.
std::string hexOrDash(const Bytes &b) { return b.empty() ? "-" : toHex(b); }

// Runs the Python oracle over the case lines; its output, one tag a line.
std::vector<std::string> pythonHmacs(const std::string &lines) {
    // A writable array, not a string literal pointer, because mkstemp replaces the X characters in
    // place and the resulting name is used from here on.
    char path[] = "/tmp/lvsym-hmac-XXXXXX";
    const int fd = mkstemp(path);
    // The empty result is noticed by the caller, which compares the number of lines with the
    // number of cases.
    if (fd < 0) return {};
    // mkstemp has created the file and reserved its name; the content is written through a stream
    // that opens it again by that name.
    close(fd);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the Python process opens the file.
    std::ofstream(path) << lines;
    // Standard error is merged into the output, so a Python failure comes back as text lines that
    // the caller can print, not as silence.
    const std::string cmd = "/usr/bin/python3 '" SUITE_TESTDATA_DIR "/hmac_oracle.py' " + std::string(path) + " 2>&1";
    std::vector<std::string> out;
    if (FILE *p = popen(cmd.c_str(), "r")) {
        char buf[512];
        // The longest MAC is 64 octets, 128 hex digits, which fits the buffer with its newline. A
        // longer line, such as an error text, would arrive as several entries.
        while (fgets(buf, sizeof buf, p)) {
            std::string line(buf);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            out.push_back(line);
        }
        pclose(p);
    }
    unlink(path);
    return out;
}

}  // namespace

// RFC 2202, 2286 and 4231 as published in the vectors package, including the
// keys longer than the hash block (RFC 4231 cases 6 and 7), which are hashed first.
TEST(LvHmacVectors, PublishedRfcFiles) {
    struct File {
        const char *name;
        LvHashAlgo algo;
    } files[] = {{"rfc-2202-md5.txt", LV_HASH_DHF_ALGO_MD5},        {"rfc-2202-sha1.txt", LV_HASH_DHF_ALGO_SHA1},
                 {"rfc-2286-ripemd160.txt", LV_HASH_DHF_ALGO_RIPEMD160}, {"rfc-4231-sha224.txt", LV_HASH_DHF_ALGO_SHA224},
                 {"rfc-4231-sha256.txt", LV_HASH_DHF_ALGO_SHA256},  {"rfc-4231-sha384.txt", LV_HASH_DHF_ALGO_SHA384},
                 {"rfc-4231-sha512.txt", LV_HASH_DHF_ALGO_SHA512}};
    // Counts the cases with long keys, so that the test can show at its end that the branch which
    // hashes the key first was really run.
    size_t longKeys = 0;
    for (const auto &f : files) {
        const std::string path = vectorsDir() + "/HMAC/" + f.name;
        SUITE_NEED_PATH(path, bctest::kVectorsPackage);
        auto recs = readRecords(path);
        ASSERT_FALSE(recs.empty()) << path;
        for (const auto &r : recs) {
            // Records that carry no key are not test cases and are passed over.
            if (field(r, "Key").empty()) continue;
            SCOPED_TRACE(std::string(f.name) + " key " + field(r, "Key").substr(0, 16));
            Bytes key = hex(field(r, "Key")), msg = hex(field(r, "Msg"));
            // 64 octets is the block of MD5, SHA-1, RIPEMD-160, SHA-224 and SHA-256; SHA-384 and
            // SHA-512 have a block of 128.
            if (key.size() > 64) ++longKeys;
            EXPECT_EQ(toHex(hmacOurs(f.algo, key, msg)), field(r, "MD"));
        }
    }
    // Without this bound the test would still pass if the files were read but held no long keys.
    EXPECT_GE(longKeys, 8u);
}

// RFC 4231 test case 5: the MAC truncated to 128 bits.
TEST(LvHmacVectors, Rfc4231TruncatedCase5) {
    Bytes key(20, 0x0c), msg = ascii("Test With Truncation");
    LvHmac h(LV_HASH_DHF_ALGO_SHA256);
    h.setKey(key.data(), 20);
    h.process(msg.data(), static_cast<unsigned>(msg.size()));
    // The buffer has room for exactly the 16 octets requested; getMac delivers the leading part of
    // the 32-octet SHA-256 MAC.
    Bytes out(16);
    h.getMac(16, out.data());
    EXPECT_EQ(toHex(out), "a3b6167473100ee06e0c796c2955552b");
}

// Random keys of 0 to 300 octets (around every block length and SHA-3 rate)
// and messages, every hash HMAC takes, against libcrypto's HMAC.
TEST(LvHmacCrossCheck, RandomKeysAndMessagesAgainstLibcrypto) {
    // A fixed seed gives the same keys and messages on every run, so a failure can be repeated.
    std::mt19937 rng(2104);
    for (const auto &hn : HMAC_HASHES) {
        // The block lengths 64 and 128 and the rates 72, 104, 136 and 144 each appear with their
        // neighbours one below and one above. A key equal to the block is used as it is, one octet
        // more makes it hashed first; 300 exceeds every block.
        for (size_t klen : {0, 1, 20, 63, 64, 65, 71, 72, 73, 103, 104, 105, 127, 128, 129, 131, 135, 136, 137, 143,
                            144, 145, 300}) {
            // The key is drawn before the message, and the message has 0 to 299 octets, so empty
            // messages are possible too.
            Bytes key = randomBytes(rng, klen), msg = randomBytes(rng, rng() % 300);
            // An empty answer means that libcrypto gave no MAC for this digest; it goes to
            // SUITE_NEED and is not compared.
            Bytes expected = opensslMac("HMAC", OSSL_MAC_PARAM_DIGEST, hn.openssl, key, msg);
            SUITE_NEED(!expected.empty(), std::string("HMAC-") + hn.openssl + " in libcrypto", "libssl3");
            SCOPED_TRACE(std::string(hn.openssl) + " key " + std::to_string(klen));
            EXPECT_EQ(toHex(hmacOurs(hn.algo, key, msg)), toHex(expected));
        }
    }
}

// Checks that a session fed in pieces equals process, and that init is the point at which a key is
// taken up.
TEST(LvHmacSession, SplitStepsEqualProcessAndKeyChangesAtNextInit) {
    std::mt19937 rng(7);
    Bytes key = randomBytes(rng, 40), msg = randomBytes(rng, 333);
    Bytes whole = hmacOurs(LV_HASH_DHF_ALGO_SHA384, key, msg);
    LvHmac h(LV_HASH_DHF_ALGO_SHA384);
    h.setKey(key.data(), 40);
    // The SHA-384 block is 128 octets, so the pieces fall below, on and above it. The 333 octets
    // split into 128, 128 and 77, or into 200 and 133; the last step is cut to what remains.
    for (unsigned chunk : {1u, 7u, 128u, 200u}) {
        // The key was set once before the loop; each init starts a new session with it.
        h.init();
        for (size_t i = 0; i < msg.size(); i += chunk)
            h.step(msg.data() + i, static_cast<unsigned>(std::min<size_t>(chunk, msg.size() - i)));
        h.finish();
        EXPECT_EQ(toHex(macOf(h)), toHex(whole)) << chunk;
    }
    // A key set during a session takes effect at the next init only.
    Bytes other = randomBytes(rng, 10);
    // The order matters: init runs under the old key, and only then is the new one set, with the
    // session still open.
    h.init();
    h.setKey(other.data(), 10);
    h.step(msg.data(), static_cast<unsigned>(msg.size()));
    h.finish();
    EXPECT_EQ(toHex(macOf(h)), toHex(whole));
    // process begins a new session, and this is where the second key comes into use.
    h.process(msg.data(), static_cast<unsigned>(msg.size()));
    EXPECT_EQ(toHex(macOf(h)), toHex(hmacOurs(LV_HASH_DHF_ALGO_SHA384, other, msg)));
}

// A default-constructed object uses SHA-256, as the 32-octet result shows. isKeySet stays false
// before the call, yet process succeeds and gives the HMAC of an empty message under an empty key.
TEST(LvHmacSession, InitWithoutKeyIsTheEmptyKey) {
    LvHmac h;
    EXPECT_FALSE(h.isKeySet());
    h.process(nullptr, 0);
    EXPECT_EQ(toHex(macOf(h)), "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
}

TEST(LvHmacSession, CopyHasKeyButNoMac) {
    Bytes key = ascii("Jefe"), msg = ascii("what do ya want for nothing?");
    LvHmac h(LV_HASH_DHF_ALGO_SHA256);
    h.setKey(key.data(), 4);
    h.process(msg.data(), static_cast<unsigned>(msg.size()));
    // copyObject hands over a new object that the caller has to delete, hence the unique_ptr.
    std::unique_ptr<LvMac> c(h.copyObject());
    Bytes out(32);
    // The source has a finished MAC at this point, but the copy starts without a session and must
    // compute its own.
    expectThrowReason<LvFsmException>([&] { c->getMac(0, out.data()); }, "MAC nie jest gotowy.");
    c->process(msg.data(), static_cast<unsigned>(msg.size()));
    // The copy was never given a key here, so the right MAC proves that the key came along with
    // it.
    EXPECT_EQ(toHex(macOf(*c)), "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    EXPECT_EQ(c->getId(), LV_MAC_ALGO_HMAC);
    EXPECT_STREQ(c->getName(), "HMAC");
}

// HMAC over SHA-3 pads the key to the sponge rate and hashes a longer one:
// keys and messages of lengths around each rate (one short, equal, one over,
// empty, several rates) against Python's hmac over hashlib.
TEST(LvHmacSha3, KeyAndMessageLengthsAroundTheRateAgainstPython) {
    SUITE_NEED_PROGRAM("/usr/bin/python3", "python3");
    std::mt19937 rng(1981);
    std::string lines;
    // ours, names and the text in lines grow together, one entry per case, so that index i means
    // the same case in all of them and in the Python output.
    std::vector<std::string> ours, names;
    for (const Sha3Hmac &h : SHA3_HMACS) {
        const unsigned r = h.rate;
        // For SHA3-256 with rate 136 the keys have 0, 1, 135, 136, 137, 275 and 1000 octets; those
        // from 137 up are hashed before use.
        for (unsigned klen : {0u, 1u, r - 1, r, r + 1, 2 * r + 3, 1000u}) {
            for (unsigned mlen : {0u, 1u, r - 1, r, r + 1, 3 * r + 5}) {
                const Bytes key = randomBytes(rng, klen), msg = randomBytes(rng, mlen);
                ours.push_back(toHex(hmacOurs(h.algo, key, msg)));
                names.push_back(std::string(h.python) + " key " + std::to_string(klen) + " msg " + std::to_string(mlen));
                lines += std::string(h.python) + " " + hexOrDash(key) + " " + hexOrDash(msg) + "\n";
            }
        }
    }
    // All cases go to Python in one run, after the loops, to avoid starting an interpreter for
    // each of them.
    const std::vector<std::string> theirs = pythonHmacs(lines);
    // Must stop the test on a mismatch, since the loop below indexes both vectors. The first
    // output line is printed because it may hold Python's error message.
    ASSERT_EQ(theirs.size(), ours.size()) << (theirs.empty() ? std::string() : theirs[0]);
    for (size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ours[i], theirs[i]) << names[i];
}

// The MAC length is the digest's; sessions in pieces, copies, a key set from a
// hash object and a reused key give the one-shot MAC.
TEST(LvHmacSha3, SessionsCopiesAndHashObjects) {
    std::mt19937 rng(202);
    for (const Sha3Hmac &h : SHA3_HMACS) {
        SCOPED_TRACE(h.python);
        // The key is 7 octets longer than the rate, so every session below also depends on the key
        // being hashed first. The message covers three full rates and one octet more.
        const Bytes key = randomBytes(rng, h.rate + 7), msg = randomBytes(rng, 3 * h.rate + 1);
        const Bytes whole = hmacOurs(h.algo, key, msg);
        LvHmac m(h.algo);
        EXPECT_EQ(m.getMacOctets(), h.digest);
        m.setKey(key.data(), static_cast<unsigned>(key.size()));
        // 1000 is longer than any message here (at most 3 * 144 + 1 = 433), so that round passes
        // it in a single step.
        for (unsigned chunk : {1u, h.rate - 1, h.rate, 1000u}) {
            m.init();
            for (size_t i = 0; i < msg.size(); i += chunk)
                m.step(msg.data() + i, static_cast<unsigned>(std::min<size_t>(chunk, msg.size() - i)));
            m.finish();
            EXPECT_EQ(toHex(macOf(m)), toHex(whole)) << chunk;
        }
        // Taken after a finished session; the copy gets the key and the hash choice, and process
        // starts it afresh.
        std::unique_ptr<LvMac> copy(m.copyObject());
        copy->process(msg.data(), static_cast<unsigned>(msg.size()));
        EXPECT_EQ(toHex(macOf(*copy)), toHex(whole));
        // From a hash object that has absorbed input already: its state does not count.
        std::unique_ptr<LvHash> sha3(lvHashCreateObject(h.algo));
        sha3->init();
        // Leaves the hash object in the middle of a message, with 5 octets absorbed and no finish.
        sha3->step(msg.data(), 5);
        // Only the kind of hash is taken from the object, which remains owned by the unique_ptr
        // above.
        LvHmac fromObject(sha3.get());
        fromObject.setKey(key.data(), static_cast<unsigned>(key.size()));
        fromObject.process(msg.data(), static_cast<unsigned>(msg.size()));
        EXPECT_EQ(toHex(macOf(fromObject)), toHex(whole));
        // Switching an HMAC from SHA-256 to SHA-3 drops the key with the hash.
        LvHmac switched(LV_HASH_DHF_ALGO_SHA256);
        switched.setKey(key.data(), static_cast<unsigned>(key.size()));
        switched.setDhf(h.algo);
        // The key has to be given again after setDhf, even though the same octets are used.
        EXPECT_FALSE(switched.isKeySet());
        switched.setKey(key.data(), static_cast<unsigned>(key.size()));
        switched.process(msg.data(), static_cast<unsigned>(msg.size()));
        EXPECT_EQ(toHex(macOf(switched)), toHex(whole));
    }
}

// A hash without a block length (SHAKE's variable output) or no hash at all
// is refused, and a refused setDhf leaves the HMAC as it was.
TEST(LvHmacSession, HashesWithoutBlockAreRefused) {
    // The cast selects the overload that takes a hash object.
    EXPECT_THROW(LvHmac(static_cast<const LvHash *>(nullptr)), LvArgumentRangeException);
    LvHmac h(LV_HASH_DHF_ALGO_SHA3_256);
    EXPECT_THROW(h.setDhf(static_cast<const LvHash *>(nullptr)), LvArgumentRangeException);
    // Still 32 octets, the SHA3-256 length, so the refused call has not replaced the hash.
    EXPECT_EQ(h.getMacOctets(), 32u);
#if defined(SUITE_MODULE_BUILD)
    for (LvHashAlgo shake : {LV_HASH_DHF_ALGO_SHAKE128, LV_HASH_DHF_ALGO_SHAKE256}) {
        // The braces are needed: with parentheses the statement would declare a variable named
        // shake and the constructor under test would not be called.
        EXPECT_THROW(LvHmac{shake}, LvArgumentRangeException) << shake;
        std::unique_ptr<LvHash> object(lvHashCreateObject(shake));
        EXPECT_THROW(LvHmac{object.get()}, LvArgumentRangeException) << shake;
        EXPECT_THROW(h.setDhf(shake), LvArgumentRangeException) << shake;
    }
    EXPECT_EQ(h.getMacOctets(), 32u);
    const Bytes key(10, 1), msg = ascii("abc");
    h.setKey(key.data(), 10);
    // Computing a MAC after all the refusals shows that the object is still usable, not merely
    // that its length is unchanged.
    h.process(msg.data(), 3);
    EXPECT_EQ(toHex(macOf(h)), toHex(hmacOurs(LV_HASH_DHF_ALGO_SHA3_256, key, msg)));
#endif
}

// Length 0 stands for the full MAC, just as in getMac. A correct 16-octet prefix is answered with
// false, so a truncated MAC cannot be checked through verify; the caller has to fetch it with
// getMac and compare it.
TEST(LvMacFramework, VerifyComparesOnlyTheFullMac) {
    Bytes key(16, 1), msg = ascii("abc");
    LvHmac h(LV_HASH_DHF_ALGO_SHA256);
    h.setKey(key.data(), 16);
    h.process(msg.data(), 3);
    Bytes mac = macOf(h);
    EXPECT_TRUE(h.verify(mac.data(), 32));
    EXPECT_TRUE(h.verify(mac.data(), 0));
    EXPECT_FALSE(h.verify(mac.data(), 16));
    EXPECT_FALSE(h.verify(mac.data(), 33));
    // One flipped bit in the first, a middle and the last octet shows that the comparison covers
    // the MAC from end to end.
    for (size_t i : {0u, 17u, 31u}) {
        Bytes bad = mac;
        bad[i] ^= 0x01;
        EXPECT_FALSE(h.verify(bad.data(), 32)) << i;
    }
    EXPECT_TRUE(h.verify(mac.data(), 32));  // a false answer changes nothing
}

// Walks one object through its states: no session, open session, finished session. The MAC can be
// read only in the last one, while step and finish need the middle one.
TEST(LvMacFramework, GetMacLengthsAndStateErrors) {
    LvHmac h(LV_HASH_DHF_ALGO_SHA1);
    // One octet more than the 20 of SHA-1, filled with a marker value so that any write past the
    // requested length shows.
    Bytes out(21, 0xEE);
    expectThrowReason<LvFsmException>([&] { h.getMac(0, out.data()); }, "MAC nie jest gotowy.");
    expectThrowReason<LvFsmException>([&] { h.step(out.data(), 1); }, "Nie rozpoczęta sesja.");
    expectThrowReason<LvFsmException>([&] { h.finish(); }, "Nie rozpoczęta sesja.");
    h.init();
    expectThrowReason<LvFsmException>([&] { h.getMac(0, out.data()); }, "MAC nie jest gotowy.");
    expectThrowReason<LvFsmException>([&] { h.verify(out.data(), 20); }, "Sesja nie jest zakończona.");
    expectThrowReason<LvFsmException>([&] { h.getMacPtr(); }, "Sesja nie jest zakończona.");
    expectThrowReason<LvFsmException>([&] { h.getMacObject(); }, "Sesja nie jest zakończona.");
    // No key and no data were given, so this finishes the MAC of an empty message under an empty
    // key.
    h.finish();
    h.getMac(8, out.data());
    EXPECT_EQ(out[8], 0xEE);  // nothing beyond the 8 octets asked for
    EXPECT_EQ(0, std::memcmp(out.data(), h.getMacPtr(), 8));
    // 21 is one above the SHA-1 length; a request beyond the MAC is refused, not filled up.
    expectThrowReason<LvArgumentRangeException>([&] { h.getMac(21, out.data()); }, "Żądany jest zbyt długi MAC.");
    EXPECT_EQ(h.getMacObject().count(), 20u);
}

TEST(LvMacFramework, PaddingMethods) {
    struct Case {
        int algo;
        // Number of message octets already standing at the start of the 16-octet block.
        unsigned data;
        // True when the whole message was empty, which differs from a message that ended exactly
        // on a block edge: both have data 0.
        bool empty;
        // Octets now in the block to be processed; 0 means that no further block follows.
        unsigned result;
        const char *block;  // expected block, hex, when not null
    } cases[] = {
        {1, 5, false, 16, "aaaaaaaaaa8000000000000000000000"},
        {0, 0, false, 0, nullptr},
        {0, 0, true, 16, "00000000000000000000000000000000"},
        {0, 5, false, 16, "aaaaaaaaaa0000000000000000000000"},
        {2, 0, false, 0, nullptr},
        {3, 0, false, 0, nullptr},
        {3, 0, true, 16, "80000000000000000000000000000000"},
        {3, 15, false, 16, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa80"},
        {4, 7, false, 7, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
    };
    for (const auto &c : cases) {
        // The fill value marks the message octets, so the expected block shows that padding begins
        // right after them and leaves them alone.
        Bytes block(16, 0xAA);
        // With data 0, method 0 adds a zero block only for an empty message; otherwise it returns
        // 0. Method 4 changes nothing and returns the count it was given, 7 in the table, leaving
        // the caller to judge a partial block.
        unsigned n = lvMacPad(static_cast<LvMacPadAlgo>(c.algo), block.data(), 16, c.data, c.empty);
        EXPECT_EQ(n, c.result) << c.algo << "/" << c.data;
        if (c.block) {
            EXPECT_EQ(toHex(block), c.block) << c.algo << "/" << c.data;
        }
    }
    Bytes block(16);
    expectThrowReason<LvLibNotImplementedException>(
        [&] { lvMacPad(static_cast<LvMacPadAlgo>(5), block.data(), 16, 1, false); }, "Nieznany algorytm.");
    expectThrowReason<LvInternalErrorException>(
        [&] { lvMacPad(LV_MAC_PAD_MSG_ZERO, block.data(), 16, 17, false); }, "Przepełniony bufor.");
}

// Each octet is XORed with 0xF0: 0x5A becomes 0xAA, 0xFF becomes 0x0F. The lower nibble stays as
// it was.
TEST(LvMacFramework, DeriveKeyComplementsUpperNibbles) {
    const LvOctet key[] = {0x00, 0xFF, 0x5A};
    LvOctMem out;
    lvMacDeriveKey(LV_MAC_KDF_ISO9797, key, 3, out);
    ASSERT_EQ(out.count(), 3u);
    EXPECT_EQ(out[0u], 0xF0);
    EXPECT_EQ(out[1u], 0x0F);
    EXPECT_EQ(out[2u], 0xAA);
}

// ---------------------------------------------------------------- AES-CMAC

// NIST SP 800-38B examples (AES-128 ones are RFC 4493's), whole and octet by octet.
TEST(LvAesCmacVectors, Sp80038bFiles) {
    for (const char *f : {"nist-800-38b-aes128.txt", "nist-800-38b-aes192.txt", "nist-800-38b-aes256.txt"}) {
        const std::string path = vectorsDir() + "/CMAC/" + f;
        SUITE_NEED_PATH(path, bctest::kVectorsPackage);
        auto recs = readRecords(path);
        ASSERT_FALSE(recs.empty()) << path;
        for (const auto &r : recs) {
            SCOPED_TRACE(std::string(f) + " COUNT " + field(r, "COUNT"));
            Bytes key = hex(field(r, "KEY")), msg = hex(field(r, "MESSAGE"));
            LvAesCmac m;
            m.setKey(key.data(), static_cast<unsigned>(key.size()));
            m.process(msg.data(), static_cast<unsigned>(msg.size()));
            EXPECT_EQ(toHex(macOf(m)), field(r, "OUTPUT"));
            m.init();
            // Single octets force the object to gather blocks by itself and to hold back the last
            // one, since CMAC treats the final block differently and its end is known only at
            // finish. An empty message makes no step at all.
            for (auto b : msg) m.step(&b, 1);
            m.finish();
            EXPECT_EQ(toHex(macOf(m)), field(r, "OUTPUT"));
        }
    }
}

TEST(LvAesCmacCrossCheck, RandomSplitsAgainstLibcrypto) {
    std::mt19937 rng(4493);
    const char *names[] = {"AES-128-CBC", "AES-192-CBC", "AES-256-CBC"};
    // The round number modulo 3 picks the key length and the cipher name together: 16, 24 or 32
    // octets, twenty rounds each.
    for (int round = 0; round < 60; ++round) {
        const unsigned klen = 16 + 8 * (round % 3);
        Bytes key = randomBytes(rng, klen), msg = randomBytes(rng, rng() % 100);
        // libcrypto's CMAC is told its block cipher by the name of the CBC mode.
        Bytes expected = opensslMac("CMAC", OSSL_MAC_PARAM_CIPHER, names[round % 3], key, msg);
        LvAesCmac m;
        m.setKey(key.data(), klen);
        m.init();
        for (size_t i = 0; i < msg.size();) {
            // The piece may be 0 octets, which tests that an empty step changes nothing; the loop
            // goes on until a later draw advances it. Pieces of up to 39 octets can span several
            // blocks.
            size_t n = std::min<size_t>(msg.size() - i, rng() % 40);
            m.step(msg.data() + i, static_cast<unsigned>(n));
            i += n;
        }
        m.finish();
        EXPECT_EQ(toHex(macOf(m)), toHex(expected)) << round;
    }
}

TEST(LvAesCmacErrors, KeyLengthAndSession) {
    LvAesCmac m;
    Bytes key(20);
    expectThrowReason<LvBadKeyLengthException>([&] { m.setKey(key.data(), 20); },
                                               "Długość klucza musi być równa 128, 192 lub 256 bitów.");
    // The refused key has left the object unkeyed, so init fails as it would on a new one.
    expectThrowReason<LvNotInitException>([&] { m.init(); }, "Nie wprowadzono klucza.");
    m.setKey(key.data(), 16);
    expectThrowReason<LvFsmException>([&] { m.finish(); }, "Nie rozpoczęta sesja.");
    // Without a session a step fails once it hands a block on.
    expectThrowReason<LvFsmException>([&] { m.step(key.data(), 20); }, "Nie rozpoczęta sesja.");
    // A cipher with another block length cannot carry the AES subkeys.
    LvAesCmac des;
    des.setBlockCipher(LV_BC_ALGO_DES);
    Bytes k8(8, 0x5E);
    // The qualified call goes past the key check of LvAesCmac, which would reject 8 octets, so
    // that the block length is what init objects to.
    des.LvCbcMac::setKey(k8.data(), 8);
    EXPECT_THROW(des.init(), LvArgumentRangeException);
    EXPECT_EQ(m.getKeyMinOctets(), 16u);
    EXPECT_EQ(m.getKeyMaxOctets(), 32u);
    // 0x06 is the DER tag of an object identifier.
    EXPECT_EQ(m.getOidDer()[0], 0x06);
}

TEST(LvAesCmacSession, CopyOfKeyedObjectComputesTheSameMac) {
    Bytes key = hex("2b7e151628aed2a6abf7158809cf4f3c"), msg = hex("6bc1bee22e409f96e93d7e117393172a");
    LvAesCmac m;
    m.setKey(key.data(), 16);
    std::unique_ptr<LvMac> c(m.copyObject());
    c->process(msg.data(), 16);
    EXPECT_EQ(toHex(macOf(*c)), "070a16b46b4d4144f79bdd9dd04a287c");
    // The same copy by way of the factory function, which must also keep the key.
    std::unique_ptr<LvMac> f(lvMacCopyObject(&m));
    f->process(msg.data(), 16);
    EXPECT_EQ(toHex(macOf(*f)), "070a16b46b4d4144f79bdd9dd04a287c");
}

// ---------------------------------------------------------------- CBC-MAC family

namespace {

// CBC-MAC through libcrypto: the last block of CBC with a zero IV.
Bytes opensslCbcMac(const char *cipher, const Bytes &key, const Bytes &padded, size_t block) {
    Bytes iv(block, 0);
    Bytes ct = opensslCipher(cipher, key, iv, padded, true, false);
    // Empty input has no ciphertext. The chain is then still at its zero start value, so the MAC
    // is a block of zeros.
    if (ct.size() < block) return Bytes(block, 0);
    return Bytes(ct.end() - block, ct.end());
}

// Works on its own copy of the message. With a block of 16, 5 octets get 11 zeros and 16 octets
// get none; an empty message stays empty unless emptyGetsBlock asks for a full zero block.
Bytes zeroPad(Bytes m, size_t block, bool emptyGetsBlock) {
    if (m.empty() && emptyGetsBlock) m.assign(block, 0);
    while (m.size() % block) m.push_back(0);
    return m;
}

// Always adds at least the 0x80 octet: 15 octets become exactly 16, while 16 become 32.
Bytes oneZeroPad(Bytes m, size_t block) {
    m.push_back(0x80);
    while (m.size() % block) m.push_back(0);
    return m;
}

}  // namespace

TEST(LvCbcMacCrossCheck, PaddingMethodsOverAesAgainstLibcrypto) {
    std::mt19937 rng(9797);
    Bytes key = randomBytes(rng, 16);
    for (size_t len : {0, 1, 15, 16, 17, 32, 45}) {
        Bytes msg = randomBytes(rng, len);
        SCOPED_TRACE(len);
        // Each method is paired with the message padded by hand, so libcrypto needs no padding of
        // its own. The "if needed" method leaves whole blocks alone but still gives an empty
        // message a padding block.
        struct Pad {
            LvMacPadAlgo algo;
            Bytes padded;
        } pads[] = {
            {LV_MAC_PAD_MSG_ZERO, zeroPad(msg, 16, true)},
            {LV_MAC_PAD_MSG_ONE_ZERO, oneZeroPad(msg, 16)},
            {LV_MAC_PAD_MSG_ONE_ZERO_IF_NEEDED, (len && len % 16 == 0) ? msg : oneZeroPad(msg, 16)},
        };
        for (const auto &p : pads) {
            LvCbcMac m(LV_BC_ALGO_AES, p.algo);
            m.setKey(key.data(), 16);
            m.process(msg.data(), static_cast<unsigned>(len));
            EXPECT_EQ(toHex(macOf(m)), toHex(opensslCbcMac("AES-128-CBC", key, p.padded, 16))) << p.algo;
        }
        // Method 3: a first block with the bit length, then zero padding.
        Bytes withLength(16, 0);
        uint64_t bits = len * 8;
        // Writes the bit length big-endian into the last 8 octets of the block. For 45 octets it
        // is 360, or 0x168, so octet 15 becomes 0x68 and octet 14 becomes 0x01.
        for (int i = 15; i >= 8; --i, bits >>= 8) withLength[i] = static_cast<uint8_t>(bits);
        // An empty message still gets a zero block here, so two blocks are processed: the length
        // and the padding.
        Bytes body = zeroPad(msg, 16, true);
        withLength.insert(withLength.end(), body.begin(), body.end());
        LvCbcMac m3(LV_BC_ALGO_AES, LV_MAC_PAD_LENGTH_MSG_ZERO);
        m3.setKey(key.data(), 16);
        m3.process(msg.data(), static_cast<unsigned>(len));  // chooses init(len) itself
        EXPECT_EQ(toHex(macOf(m3)), toHex(opensslCbcMac("AES-128-CBC", key, withLength, 16)));
    }
}

TEST(LvCbcMacEdges, NoPaddingAndEmptyMessages) {
    Bytes key(16, 0x42), msg(5, 1);
    LvCbcMac none(LV_BC_ALGO_AES, LV_MAC_PAD_NONE);
    none.setKey(key.data(), 16);
    // Without padding an empty message runs no block through the cipher, and the MAC is the
    // untouched zero chain value.
    none.process(nullptr, 0);
    EXPECT_EQ(toHex(macOf(none)), std::string(32, '0'));
    none.init();
    // The step itself accepts a partial block; whether the total fits is known only at finish.
    none.step(msg.data(), 5);
    expectThrowReason<LvEncryptionDecryptionException>(
        [&] { none.finish(); }, "Wybrano brak dopełnienia ale dane nie są wielokrotnością długości bloku.");
    // An empty step leaves the message empty: padding 0 still pads one zero block.
    LvCbcMac zero(LV_BC_ALGO_AES, LV_MAC_PAD_MSG_ZERO);
    zero.setKey(key.data(), 16);
    zero.init();
    zero.step(msg.data(), 0);
    zero.finish();
    EXPECT_EQ(toHex(macOf(zero)), toHex(opensslCbcMac("AES-128-CBC", key, Bytes(16, 0), 16)));
    LvCbcMac len(LV_BC_ALGO_AES, LV_MAC_PAD_LENGTH_MSG_ZERO);
    len.setKey(key.data(), 16);
    expectThrowReason<LvFsmException>(
        [&] { len.init(); },
        "Przy metodzie dopełnienia LV_MAC_PAD_LENGTH_MSG_ZERO należy użyć funkcji init z parametrem.");
    // The reverse case: a length given to init is refused by a padding method that does not use
    // it.
    EXPECT_THROW(zero.init(5), LvFsmException);
    LvCbcMac nokey;
    expectThrowReason<LvNotInitException>([&] { nokey.init(); }, "Nie wprowadzony klucz.");
    expectThrowReason<LvFsmException>([&] { nokey.step(msg.data(), 1); }, "Nie rozpoczęta sesja.");
}

TEST(LvCbcMacDes, OneOrTwoBlocksForAnEightOctetMessage) {
    // Single DES is in OpenSSL's legacy provider, which has to be loaded before the expected
    // values can be computed.
    SUITE_NEED(bctest::loadLegacyProvider(), bctest::kLegacyProviderMissing, bctest::kLegacyProviderPackage);
    Bytes key = hex("0123456789abcdef"), msg = ascii("Now is t");
    LvCbcMac m0(LV_BC_ALGO_DES, LV_MAC_PAD_MSG_ZERO), m1(LV_BC_ALGO_DES, LV_MAC_PAD_MSG_ONE_ZERO);
    m0.setKey(key.data(), 8);
    m1.setKey(key.data(), 8);
    // Eight octets fill one DES block. Zero padding adds nothing, so one block is processed; the
    // 0x80 method has to add a whole block, so two are.
    m0.process(msg.data(), 8);
    m1.process(msg.data(), 8);
    EXPECT_EQ(toHex(macOf(m0)), toHex(opensslCbcMac("DES-CBC", key, msg, 8)));
    EXPECT_EQ(toHex(macOf(m1)), toHex(opensslCbcMac("DES-CBC", key, oneZeroPad(msg, 8), 8)));
}

// Retail MAC E(K, D(K', H)) and EMAC E(K', H) through libcrypto's single blocks.
TEST(LvEMacAnsiMac, AgainstLibcryptoAndTheirDefinitions) {
    SUITE_NEED(bctest::loadLegacyProvider(), bctest::kLegacyProviderMissing, bctest::kLegacyProviderPackage);
    std::mt19937 rng(919);
    {
        Bytes k = randomBytes(rng, 8), k2 = randomBytes(rng, 8), msg = ascii("Now is the time for all ");
        Bytes key = k;
        // The key is passed as K followed by K', in that order.
        key.insert(key.end(), k2.begin(), k2.end());
        // The 24-octet message is three whole DES blocks, so it needs no padding by hand.
        Bytes h = opensslCbcMac("DES-CBC", k, msg, 8), t;
        ASSERT_TRUE(bctest::opensslEcb("DES-ECB", k2, h, false, t));
        Bytes expected;
        ASSERT_TRUE(bctest::opensslEcb("DES-ECB", k, t, true, expected));
        LvAnsiMac a(LV_BC_ALGO_DES, LV_MAC_PAD_MSG_ZERO);
        a.setKey(key.data(), 16);
        a.process(msg.data(), static_cast<unsigned>(msg.size()));
        EXPECT_EQ(toHex(macOf(a)), toHex(expected));
        // With K' = K the retail MAC is the single-DES CBC-MAC.
        Bytes same = k;
        same.insert(same.end(), k.begin(), k.end());
        // Setting a new key on the used object is enough. The decryption and the encryption under
        // the same K cancel out, leaving H.
        a.setKey(same.data(), 16);
        a.process(msg.data(), static_cast<unsigned>(msg.size()));
        EXPECT_EQ(toHex(macOf(a)), toHex(h));
    }
    Bytes key = randomBytes(rng, 32), msg = randomBytes(rng, 37);
    Bytes k1(key.begin(), key.begin() + 16), k2(key.begin() + 16, key.end());
    // The 37-octet message is zero-padded to 48. The first half of the key drives the chain, the
    // second half only the final encryption.
    Bytes h = opensslCbcMac("AES-128-CBC", k1, zeroPad(msg, 16, true), 16), expected;
    ASSERT_TRUE(bctest::opensslEcb("AES-128-ECB", k2, h, true, expected));
    // The default object uses AES with zero padding, which the expected value above relies on.
    LvEMac e;
    e.setKey(key.data(), 32);
    e.process(msg.data(), 37);
    EXPECT_EQ(toHex(macOf(e)), toHex(expected));
    EXPECT_EQ(e.getKeyMinOctets(), 32u);
    expectThrowReason<LvBadKeyLengthException>([&] { e.setKey(key.data(), 31); },
                                               "Długość klucza dla tego schematu musi być parzysta.");
    LvEMac fresh;
    expectThrowReason<LvNotInitException>([&] { fresh.init(); }, "Nie wprowadzono klucza.");
    LvAnsiMac retail;
    retail.setKey(key.data(), 32);
    expectThrowReason<LvFsmException>([&] { retail.finish(); }, "Nierozpoczęta sesja.");
    // Deleting an object and its copy is safe (each owns its ciphers).
    std::unique_ptr<LvMac> copy(e.copyObject());
    // The copy is deleted first, while e is still alive and is destroyed later at the end of the
    // test.
    copy.reset();
    std::unique_ptr<LvAnsiMacEx> ex(new LvAnsiMacEx(LV_BC_ALGO_AES, LV_MAC_PAD_MSG_ZERO));
    std::unique_ptr<LvMac> plain(lvMacCopyObject(ex.get()));
    // typeid gives the dynamic type only through a reference to a polymorphic object. The factory
    // copy of an LvAnsiMacEx is a plain LvAnsiMac, so the derived type is not kept.
    const LvMac& copied = *plain;
    EXPECT_EQ(typeid(copied), typeid(LvAnsiMac));
}

TEST(LvMacFactory, IdentifiersNamesAndUnknownValues) {
    struct Row {
        int id;
        const char *name;
        unsigned macOctets;
    } rows[] = {{1, "HMAC", 32}, {2, "CBC-MAC", 16}, {3, "EMAC", 16}, {4, "ANSI MAC", 16}, {5, "AES-CMAC", 16}};
    for (const auto &r : rows) {
        std::unique_ptr<LvMac> m(lvMacCreateObject(static_cast<LvMacAlgo>(r.id)));
        EXPECT_EQ(m->getId(), r.id);
        EXPECT_STREQ(m->getName(), r.name);
        EXPECT_EQ(m->getMacOctets(), r.macOctets);
        EXPECT_FALSE(m->isKeySet());
        std::unique_ptr<LvMac> c(lvMacCopyObject(m.get()));
        const LvMac& copied = *c;
        const LvMac& made = *m;
        // For objects made by the factory, the copy has the same dynamic type as its source.
        EXPECT_EQ(typeid(copied), typeid(made));
    }
    // The values just below and just above the valid range 1 to 5. The delete only matters if the
    // call returned an object instead of throwing.
    for (int bad : {0, 6})
        expectThrowReason<LvLibNotImplementedException>(
            [&] { delete lvMacCreateObject(static_cast<LvMacAlgo>(bad)); }, "Nieznany algorytm.");
    // The CBC-MAC of the factory (AES, padding 1) computes MACs once keyed.
    std::unique_ptr<LvMac> m(lvMacCreateObject(LV_MAC_ALGO_CBC_MAC));
    Bytes key(16, 3), msg = ascii("abc");
    m->setKey(key.data(), 16);
    EXPECT_TRUE(m->isKeySet());
    m->process(msg.data(), 3);
    // Three octets of message are followed by 0x80 and twelve zeros, giving a single block.
    EXPECT_EQ(toHex(macOf(*m)), toHex(opensslCbcMac("AES-128-CBC", key, oneZeroPad(msg, 16), 16)));
    // A complete DER element: tag 0x06, length 6, then six content octets, so 8 octets are
    // compared.
    const LvOctet cbcOid[] = {0x06, 0x06, 0x28, 0xCC, 0x45, 0x01, 0x03, 0x01};
    EXPECT_EQ(0, std::memcmp(m->getOidDer(), cbcOid, sizeof cbcOid));
}

// After init a caller may start the chain from its own initial value.
TEST(LvCbcMacEdges, PublicChainValueSetsTheInitialValue) {
    std::mt19937 rng(99);
    Bytes key = randomBytes(rng, 16), iv = randomBytes(rng, 16), msg = randomBytes(rng, 32);
    LvCbcMac m(LV_BC_ALGO_AES, LV_MAC_PAD_NONE);
    m.setKey(key.data(), 16);
    m.init();
    // Guards the copy below, which writes 16 octets into chainValue.
    ASSERT_EQ(m.blockOctets, 16u);
    // Has to come after init and before the first step. process is no use here, as it opens its
    // own session.
    std::memcpy(static_cast<LvOctet *>(m.chainValue), iv.data(), 16);
    m.step(msg.data(), 32);
    m.finish();
    // CBC under the same key and initial value runs the same chain, so its last ciphertext block
    // is the expected MAC.
    Bytes ct = opensslCipher("AES-128-CBC", key, iv, msg, true, false);
    EXPECT_EQ(toHex(macOf(m)), toHex(Bytes(ct.end() - 16, ct.end())));
}
