// Wycheproof ECDSA vectors verified through SubjectPublicKeyInfo: the key comes
// as DER, the signature as DER (malformed, BER and out-of-range values among
// them). A "valid" case must verify, an "invalid" one must not.
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "eck_util.h"
#include "subpubki.h"

using namespace ecktest;

namespace {

std::string vectorDir()
{
    // A variable that is set but empty counts as unset, so the path never collapses to a bare "/"
    // plus the file name.
    const char* env = std::getenv("WYCHEPROOF_DIR");
    if (env != nullptr && *env != '\0')
        return env;
    return std::string(SUITE_SOURCE_DIR) + "/../shared/testvectors/wycheproof";
}

// The "name": "value" string pairs of a JSON text in document order (the
// vector files keep msg, sig and result in that order inside each case).
std::vector<std::pair<std::string, std::string>> stringPairs(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> out;
    // Expects i on the opening quote and leaves it one past the closing one. A backslash is
    // dropped and the character after it kept as it is, so an escaped quote does not end the
    // string.
    auto readString = [&](size_t& i, std::string& s) {
        s.clear();
        ++i;
        while (i < text.size() && text[i] != '"') {
            if (text[i] == '\\' && i + 1 < text.size())
                ++i;
            s += text[i++];
        }
        ++i;
    };
    size_t i = 0;
    std::string key, value;
    // A string with no colon after it, such as an array element, is passed over. When the value is
    // a number, object or array, the search goes on just after the colon, so pairs nested inside
    // it are still found.
    while ((i = text.find('"', i)) != std::string::npos) {
        readString(i, key);
        size_t j = i;
        while (j < text.size() && (text[j] == ' ' || text[j] == '\n' || text[j] == '\t'))
            ++j;
        if (j < text.size() && text[j] == ':') {
            ++j;
            while (j < text.size() && (text[j] == ' ' || text[j] == '\n' || text[j] == '\t'))
                ++j;
            if (j < text.size() && text[j] == '"') {
                readString(j, value);
                out.emplace_back(key, value);
            }
            i = j;
        }
    }
    return out;
}

struct FileCase {
    const char* file;
    LvHashAlgo hash;
};

}  // namespace

class SpkiWycheproof : public ::testing::TestWithParam<FileCase> {};

TEST_P(SpkiWycheproof, EcdsaVerify)
{
    const FileCase fc = GetParam();
    const std::string path = vectorDir() + "/" + fc.file;
    std::ifstream f(path);
    ASSERT_TRUE(f) << "no " << path;
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    AlgorithmIdentifier alg;
    ASSERT_TRUE(alg.buildEcdsaSignAlgoId(fc.hash));
    // The key outlives one case: each "result" is checked under the publicKeyDer read last, so a
    // key serves the cases that follow it until the next one appears.
    SubPubKeyInfo key;
    bool haveKey = false;
    std::string msg, sig;
    int valid = 0, invalid = 0;
    for (const auto& kv : stringPairs(text)) {
        if (kv.first == "publicKeyDer") {
            const Bytes der = unhex(kv.second);
            // The reader must consume exactly the whole DER; a shorter count would mean octets
            // left over after the key.
            haveKey = readAll(key, der) == static_cast<long>(der.size());
            ASSERT_TRUE(haveKey) << kv.second;
        } else if (kv.first == "msg") {
            msg = kv.second;
        } else if (kv.first == "sig") {
            sig = kv.second;
        } else if (kv.first == "result" && haveKey) {
            const Bytes m = unhex(msg), s = unhex(sig);
            // Only 1 means verified. An invalid case may end in 0 or in an error code, hence
            // EXPECT_NE below; results other than "valid" and "invalid" are run but not judged.
            const int r = key.verifySignature(alg, m.data(), m.size(), s.data(), s.size());
            if (kv.second == "valid") {
                EXPECT_EQ(r, 1) << sig;
                ++valid;
            } else if (kv.second == "invalid") {
                EXPECT_NE(r, 1) << sig;
                ++invalid;
            }
        }
    }
    // Without these two checks a file that yielded no pairs would pass with nothing verified.
    EXPECT_GT(valid, 0);
    EXPECT_GT(invalid, 0);
}

INSTANTIATE_TEST_SUITE_P(Files, SpkiWycheproof,
                         ::testing::Values(FileCase{"ecdsa_secp256r1_sha256_test.json", LV_HASH_DHF_ALGO_SHA256},
                                           FileCase{"ecdsa_secp384r1_sha384_test.json", LV_HASH_DHF_ALGO_SHA384},
                                           FileCase{"ecdsa_brainpoolP256r1_sha256_test.json",
                                                    LV_HASH_DHF_ALGO_SHA256}));
