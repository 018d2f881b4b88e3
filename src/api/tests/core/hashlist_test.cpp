// Hash-pair lists from their two texts, the hash-algorithm iterator, and the
// interface's certificate check over NIST PKITS end entities (the anchor
// trusted, the other CAs offered by a store, every CRL known, the network off
// and the verification time fixed), read back through the path accessors.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "src/api/core/hashlistapi.h"
#include "src/api/core/mrvctx.h"
#include "src/api/messages/resultapi_int.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/tests/pkits/pkits_support.h"
#include "suite_cli.h"

namespace {

using Pairs = std::vector<std::pair<int, std::string>>;

// Reads from the cursor's present position until getNext reports the end, so a second drain
// without a fresh init yields nothing. Algorithms are kept as int so that values with no
// enumerator, such as 99 or -2, can be compared too.
Pairs drain(HashPairList& list)
{
  Pairs out;
  HashAlgo a = HASH_ALGO_NONE;
  std::string d;
  while (list.getNext(&a, d))
    out.emplace_back(static_cast<int>(a), d);
  return out;
}

TEST(HashPairList, TextFormTable)
{
  struct Case {
    const char* name;
    const char* keys;
    const char* values;
    int rc;
    Pairs pairs;
  };
  // A key is parsed only while a value is waiting for it, which is why two rows with the same keys
  // differ. With "1;;2" and "x;y;z" the empty second key meets "y" and the call fails with 161;
  // with the single value "x" the list ends after {1, "x"} and the empty key is not looked at.
  const Case cases[] = {
      {"values beyond the keys are ignored", "3;5", "ab==;cd==;ef==", 0, {{3, "ab=="}, {5, "cd=="}}},
      {"keys beyond the values are ignored", "1;2;3", "v", 0, {{1, "v"}}},
      {"empty keys", "", "a;b", 0, {}},
      {"empty values", "1;2", "", 0, {}},
      {"a closing semicolon starts no item", "1;2;", "x;y;", 0, {{1, "x"}, {2, "y"}}},
      {"an empty digest between semicolons", "3;4", "x;;", 0, {{3, "x"}, {4, ""}}},
      {"sign, blanks and trailing text", "+4; 7;\t-2;12abc", "a;b;c;d", 0, {{4, "a"}, {7, "b"}, {-2, "c"}, {12, "d"}}},
      {"any number is taken", "99;0", "p;q", 0, {{99, "p"}, {0, "q"}}},
      {"the 32-bit limits", "2147483647;-2147483648", "p;q", 0, {{INT_MAX, "p"}, {INT_MIN, "q"}}},
      {"an empty key where a value waits", "1;;2", "x;y;z", 161, {}},
      {"an empty key after the values ran out", "1;;2", "x", 0, {{1, "x"}}},
      {"no digits", "sha256", "x", 161, {}},
      {"a sign alone", "+", "x", 161, {}},
      {"beyond 32 bits", "2147483648", "x", 161, {}},
      {"far beyond 32 bits", "-99999999999999999999999", "x", 161, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A marker address that is never dereferenced. On failure it must come back unchanged, which a
    // null start value could not tell apart from a call that writes null.
    HashPairList* list = reinterpret_cast<HashPairList*>(0x1);
    ASSERT_EQ(mrvCreateHashPairList(c.keys, c.values, &list), c.rc);
    if (c.rc != 0) {
      EXPECT_EQ(list, reinterpret_cast<HashPairList*>(0x1)) << "nothing handed out";
      // Skipping the rest is required here, since draining or deleting the marker would touch
      // address 1.
      continue;
    }
    EXPECT_EQ(drain(*list), c.pairs);
    EXPECT_EQ(mrvDeleteObject(list), 0);
  }
}

TEST(HashPairList, NullArgumentsAndTheCursor)
{
  HashPairList* list = nullptr;
  EXPECT_EQ(mrvCreateHashPairList(nullptr, "x", &list), 20);
  EXPECT_EQ(mrvCreateHashPairList("1", nullptr, &list), 20);
  EXPECT_EQ(mrvCreateHashPairList("1", "x", nullptr), 20);
  EXPECT_EQ(list, nullptr);

  HashPairList l;
  HashAlgo a = HASH_ALGO_NONE;
  // The preset text shows whether a refused getNext writes to its string argument.
  std::string d = "kept";
  EXPECT_FALSE(l.getNext(&a, d)) << "a new list is empty";
  l.init("1;3", "a;b");
  EXPECT_FALSE(l.getNext(nullptr, d));
  EXPECT_EQ(d, "kept");
  ASSERT_TRUE(l.getNext(&a, d)) << "a null algorithm left the cursor where it was";
  EXPECT_EQ(a, HASH_ALGO_SHA1);
  // Every init replaces the content and rewinds.
  l.init(std::list<std::pair<LvHashAlgo, std::string>>{{LV_HASH_DHF_ALGO_SHA3_256, "s"},
                                                        {LV_HASH_DHF_ALGO_GHASH128, "g"},
                                                        {LV_HASH_DHF_ALGO_SHA1, "h"}});
  // This overload translates the LV constants into HashAlgo values. One without a counterpart,
  // here GHASH128, comes out as 0 and its pair stays in place, so digests keep their order and
  // number.
  EXPECT_EQ(drain(l), (Pairs{{HASH_ALGO_SHA3_256, "s"}, {0, "g"}, {HASH_ALGO_SHA1, "h"}}));
  // Given HashAlgo values, the list passes them through without translation or a range check, so
  // 42 survives.
  l.init(std::list<std::pair<HashAlgo, std::string>>{{static_cast<HashAlgo>(42), "x"}, {HASH_ALGO_MD5, "y"}});
  EXPECT_EQ(drain(l), (Pairs{{42, "x"}, {HASH_ALGO_MD5, "y"}}));
  // A failed text init leaves the list empty.
  EXPECT_THROW(l.init("1;x", "a;b"), std::invalid_argument);
  // The first pair, 1 with "a", was well formed before "x" failed; size 0 shows that it is not
  // left behind as partial content.
  EXPECT_EQ(l.size(), 0u);
}

TEST(HashAlgoIterator, AscendingWithoutDuplicatesThenEnded)
{
  // Allocated with new because mrvDeleteObject releases it at the end of the test.
  auto* it = new HashAlgoIterator;
  // Five entries, out of order and with SHA256 twice, must come out as four in ascending HashAlgo
  // order.
  const std::list<LvHashAlgo> algos = {LV_HASH_DHF_ALGO_SHA256, LV_HASH_DHF_ALGO_SHA1, LV_HASH_DHF_ALGO_SHA256,
                                       LV_HASH_DHF_ALGO_SHA512, LV_HASH_DHF_ALGO_SHA3_512};
  it->init(&algos);
  std::vector<int> got;
  HashAlgo a = HASH_ALGO_NONE;
  // A null output ends nothing and moves nothing.
  EXPECT_EQ(mrvGetNextHashAlgo(it, nullptr), 206);
  int rc;
  // The last return code is kept so the check after the loop can tell the regular end, 206, from
  // some other error that would also stop the loop.
  while ((rc = mrvGetNextHashAlgo(it, &a)) == 0)
    got.push_back(a);
  EXPECT_EQ(rc, 206);
  EXPECT_EQ(got, (std::vector<int>{HASH_ALGO_SHA1, HASH_ALGO_SHA256, HASH_ALGO_SHA512, HASH_ALGO_SHA3_512}));
  EXPECT_EQ(mrvGetNextHashAlgo(it, &a), 206) << "no rewinding";
  it->init(nullptr);
  EXPECT_EQ(mrvGetNextHashAlgo(it, &a), 206);
  EXPECT_EQ(mrvDeleteObject(it), 0);
  EXPECT_EQ(mrvGetNextHashAlgo(nullptr, &a), 20);
  EXPECT_EQ(mrvGetNextHashAlgo(it, &a), 20) << "a released iterator";
}

class VerifyCertPkits : public ::testing::Test {
protected:
  // The PKITS files are loaded once for the whole suite, and the tests share them. What a check
  // may change lives in Ctx, which each test builds anew.
  static void SetUpTestSuite() { data.load(); }
  static void TearDownTestSuite() { data.clear(); }

  // A context that trusts the anchor, is offered the other CAs and knows
  // every CRL, offline, judging as of mid-2020.
  struct Ctx {
    Ctx()
    {
      // A database in memory takes what the check met.
      MrvProfile* profile = createProfileOfType(MRVPROFILE_TYPE_PKCS12);
      // The attributes have to be on the profile before setup is called with it below.
      profile->setAttr(MRVPROFILE_ATTR_NAME, std::string("VERIFY_CERT"));
      profile->setAttr(MRVPROFILE_ATTR_DB_TYPE, std::string("w pamieci"));
      EXPECT_EQ(ctx.cfgManager.init(&ctx), 0);
      EXPECT_EQ(ctx.cfgManager.setup(profile, true), 0);
      ctx.dbManager.init(&ctx);
      for (const auto& c : data.cas)
        store.addIfNotPresent(c);
      ctx.certManager.addExtraStore(&store);
      ctx.cfgManager.setIntOpt(18, 1, true);
      // Only the anchor enters the key manager's list. The CAs were offered through the extra
      // store, so a path has to be built from there up to the anchor.
      ctx.keyManager.certsWithDesc.push_back({data.anchor, KeyManager::KML_USER_LIST});
      // newCrls hands over raw pointers. A return of 0 from insertNonVer leaves the CRL with this
      // loop, which deletes it; otherwise the manager has it and it must not be freed here.
      for (SignedCertRevList* crl : data.newCrls())
        if (ctx.revManager.insertNonVer(crl) == 0)
          delete crl;
      // A fixed time keeps the expected verdicts independent of the day the tests run.
      ctx.verifyTime = new ASNgenTime(2020, 6, 1, 12, 0, 0, 0, 0);
    }
    // Declared first: the context's manager refers to it to the end.
    LCertificateStore store;
    MRVctx ctx;
  };

  static inline pkits_test::PkitsData data;
};

TEST_F(VerifyCertPkits, StatusReasonAndPathThroughTheAccessors)
{
  ASSERT_NE(data.anchor, nullptr) << "PKITS data missing under " << pkits_test::kPkits;
  // For rows with pathLen -1 the two last fields are not read; their zeros only fill the row.
  struct Case {
    const char* ee;
    int status, reason;
    long pathLen;       // -1: the path is not readable
    long firstStatus;   // verdict of the end entity in the path
    long firstRevoked;  // its revocation state
  };
  // The interface holds revocation data to be issued after the time judged,
  // so PKITS' old CRLs leave a good path incomplete.
  const Case cases[] = {
      {"ValidCertificatePathTest1EE", 3, 11, 2, 1, 4},
      {"ValidpathLenConstraintTest7EE", 3, 11, 2, 1, 4},
      // The old CRL still shows the revocation.
      {"InvalidRevokedEETest3EE", 2, 6, 2, 3, 4},
      // A CRL signed by a revoked CA is no evidence for the end entity.
      {"InvalidRevokedCATest2EE", 2, 6, 3, 1, 2},
      {"InvalidEEnotAfterDateTest6EE", 2, 7, 2, 4, 0},
      {"InvalidMissingCRLTest1EE", 3, 9, 2, 1, 2},
      {"InvalidEESignatureTest3EE", 1, 2, -1, 0, 0},
      {"InvalidNameChainingTest1EE", 1, 2, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ee);
    ASSERT_EQ(data.certs.count(c.ee), 1u);
    CertInfo* info = nullptr;
    {
      // A fresh context for each case keeps certificates and states collected by an earlier check
      // from influencing the next. The inner block destroys it before the result is read.
      Ctx ctx;
      const int rc = mrvVerifyCert(&ctx.ctx, data.certs.at(c.ee).get(), &info);
      // Both 0 and 10 count as a completed check; the verdict itself is read from info.
      ASSERT_TRUE(rc == 0 || rc == 10) << rc;
    }
    // The result does not refer to the context it came from.
    ASSERT_NE(info, nullptr);
    // The start values lie outside what the table expects, so an accessor that returns 0 without
    // writing its outputs is noticed.
    long status = 0, qual = -1, reason = 0;
    ASSERT_EQ(mrvCertStatus(info, &status, &qual, &reason), 0);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(qual, 0);
    CertificatePath* path = nullptr;
    if (c.pathLen < 0) {
      EXPECT_EQ(mrvGetCertificatePath(info, &path), 20);
    } else {
      ASSERT_EQ(mrvGetCertificatePath(info, &path), 0);
      long len = 0;
      ASSERT_EQ(mrvGetPathLen(path, &len), 0);
      EXPECT_EQ(len, c.pathLen);
      SignedCertificate* cert = nullptr;
      long cs = -1, rs = -1, src = -1;
      ASSERT_EQ(mrvGetPathItem(path, 0, &cert, &cs, &rs, &src), 0);
      EXPECT_EQ(cs, c.firstStatus);
      EXPECT_EQ(rs, c.firstRevoked);
      // Compared by encoded bytes, so the test does not depend on whether the accessor returns the
      // same object. The returned certificate is released separately from info.
      std::vector<char> a, b;
      cert->writeToVector(a);
      data.certs.at(c.ee)->writeToVector(b);
      EXPECT_EQ(a, b) << "the end entity first";
      EXPECT_EQ(mrvDeleteObject(cert), 0);
    }
    EXPECT_EQ(mrvDeleteObject(info), 0);
  }
}

TEST_F(VerifyCertPkits, ArgumentsAndContextAreCheckedFirst)
{
  ASSERT_NE(data.anchor, nullptr);
  Ctx ctx;
  SignedCertificate* cert = data.certs.at("ValidCertificatePathTest1EE").get();
  CertInfo* info = nullptr;
  EXPECT_EQ(mrvVerifyCert(nullptr, nullptr, nullptr), 20);
  // Zeroed memory, aligned and large enough to be inspected, stands for an object that is not a
  // context. It gets 21, distinct from the 20 for null arguments.
  alignas(16) char notACtx[64] = {};
  EXPECT_EQ(mrvVerifyCert(reinterpret_cast<MRVctx*>(notACtx), cert, &info), 21);
  EXPECT_EQ(mrvVerifyCert(&ctx.ctx, nullptr, &info), 20);
  EXPECT_EQ(mrvVerifyCert(&ctx.ctx, cert, nullptr), 20);
  EXPECT_EQ(info, nullptr);
}

// The digests a PDF signature's /Contents value needs: an openssl detached
// signature as the signer writes it into the field (lower-case hexadecimal
// padded with "0" characters), read back as the iterator's set.
TEST(HashAlgorithmsFromContents, SignatureAlgorithmsAndRefusals)
{
  suitetest::ScratchDir dir;
  // SHA-384 is chosen because SHA-1 is in the set for every message; finding SHA-384 shows that
  // the signature was really read.
  ASSERT_TRUE(suitetest::run(dir, "openssl req -x509 -newkey rsa:2048 -nodes -keyout k.pem -out c.pem "
                                  "-subj /CN=pdf -days 2 && printf document > d.bin && "
                                  "openssl cms -sign -binary -md sha384 -signer c.pem -inkey k.pem "
                                  "-in d.bin -outform DER -out s.der"));
  const auto der = suitetest::readFile(dir.file("s.der"));
  ASSERT_FALSE(der.empty());
  std::string hex;
  static const char digits[] = "0123456789abcdef";
  // The unsigned type keeps both indexes within 0 to 15: byte 0x82 gives '8' and '2', whereas a
  // negative char would shift to a negative index.
  for (unsigned char b : der) {
    hex.push_back(digits[b >> 4]);
    hex.push_back(digits[b & 15]);
  }
  // The text now stands for 8191 bytes, the DER followed by zero bytes. The reader has to find the
  // end of the signature from its own length, not from the size of the value.
  hex.resize(16382, '0');

  MRVctx ctx;
  auto drainAll = [](HashAlgoIterator* it) {
    std::vector<int> got;
    HashAlgo a = HASH_ALGO_NONE;
    while (mrvGetNextHashAlgo(it, &a) == 0)
      got.push_back(a);
    return got;
  };
  HashAlgoIterator* it = nullptr;
  // Codes up to 10 are accepted as a usable result; the refusals below are all higher.
  ASSERT_LE(mrvHashAlgorithmsFromContents(&ctx, hex.data(), static_cast<long>(hex.size()), &it), 10);
  ASSERT_NE(it, nullptr);
  const std::vector<int> got = drainAll(it);
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
  EXPECT_NE(std::find(got.begin(), got.end(), HASH_ALGO_SHA1), got.end()) << "every message context digests SHA-1";
  EXPECT_NE(std::find(got.begin(), got.end(), HASH_ALGO_SHA384), got.end()) << "the signer's digest";
  EXPECT_EQ(mrvDeleteObject(it), 0);

  struct Case {
    const char* name;
    std::string text;
    int rc;
  };
  // In order: 'z' is no hex digit; tag 04 is an OCTET STRING; 82 ffff announces 65535 content
  // bytes where two follow; and the last is a well-formed SEQUENCE of 6 bytes holding just two
  // INTEGERs, with a padding byte after it.
  const std::vector<Case> cases = {
      {"not hexadecimal", "30zz", 89},
      {"no SEQUENCE", "0403010203", 89},
      {"SEQUENCE longer than the value", "3082ffff3000", 89},
      {"SEQUENCE that holds no SignedData", "300602010102010100", 89},
  };
  for (const Case& c : cases) {
    // Reset on each turn, so a non-null pointer afterwards must come from this call and not from
    // the iterator already deleted.
    it = nullptr;
    const int rc = mrvHashAlgorithmsFromContents(&ctx, c.text.data(), static_cast<long>(c.text.size()), &it);
    EXPECT_EQ(rc, c.rc) << c.name;
    ASSERT_NE(it, nullptr) << c.name << ": the iterator is the caller's whatever the result";
    EXPECT_EQ(mrvDeleteObject(it), 0) << c.name;
  }
  // Unlike unreadable contents, refused arguments hand out no iterator, so there is nothing to
  // delete afterwards. A length of 0 belongs to this group and gives 20, not 89.
  it = nullptr;
  EXPECT_EQ(mrvHashAlgorithmsFromContents(nullptr, hex.data(), 2, &it), 20);
  EXPECT_EQ(mrvHashAlgorithmsFromContents(&ctx, nullptr, 2, &it), 20);
  EXPECT_EQ(mrvHashAlgorithmsFromContents(&ctx, hex.data(), 0, &it), 20);
  EXPECT_EQ(mrvHashAlgorithmsFromContents(&ctx, hex.data(), 2, nullptr), 20);
  EXPECT_EQ(it, nullptr);
}

}  // namespace
