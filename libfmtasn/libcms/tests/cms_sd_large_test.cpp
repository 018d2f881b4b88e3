// A signed message with a 2 GiB content passes from the streaming writer
// straight into the chunk-by-chunk reader: the content is generated on the
// fly, only the surrounding structure is held, and the process peak memory
// stays far below the content size. SUITE_SKIP_LARGE=1 skips the test on a
// developer's slow build (never under CI=true or SUITE_STRICT=1);
// SUITE_CMS_LARGE_MIB sets another content size.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "asnoids.h"
#include "cms_sd_util.h"
#include "continfo/continfo.h"
#include "signeddata.h"
#include "suite_need.h"

using asnc::encode;
using asnc::readFrom;
using cmssd::Bytes;

namespace {

using SignedMessage = ContentInfo<SignedData>;

// An output that only counts and hashes what passes.
class DigestSink : public GenericFile {
public:
    DigestSink() : ctx(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr); }
    ~DigestSink() override { EVP_MD_CTX_free(ctx); }
    short read(std::uint64_t, void*, std::uint64_t* got) override
    {
        if (got)
            *got = 0;
        return -1;
    }
    short write(std::uint64_t count, const void* buff) override
    {
        EVP_DigestUpdate(ctx, buff, count);
        total += count;
        return 0;
    }
    short set_pos(std::int64_t) override { return -1; }
    std::int64_t get_pos() const override { return static_cast<std::int64_t>(total); }
    std::int64_t length() const override { return -1; }
    std::vector<unsigned char> digest()
    {
        std::vector<unsigned char> d(32);
        unsigned int n = 0;
        EVP_DigestFinal_ex(ctx, d.data(), &n);
        return d;
    }

    EVP_MD_CTX* ctx;
    std::uint64_t total = 0;
};

long peakRssMiB()
{
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

TEST(CmsSdSignedDataLarge, TwoGiBContentStreamsInBoundedMemory)
{
    // A developer may leave it out of a slow local build; CI always runs it.
    if (const char* s = std::getenv("SUITE_SKIP_LARGE"); s && std::strcmp(s, "1") == 0 && !suitetest::strictNeeds())
        GTEST_SKIP() << "SUITE_SKIP_LARGE=1";
    long mib = 2048;
    if (const char* s = std::getenv("SUITE_CMS_LARGE_MIB"))
        mib = std::atol(s);
    const std::uint64_t total = static_cast<std::uint64_t>(mib) << 20;

    cmssd::Fixtures& fx = cmssd::fixtures();
    ASSERT_TRUE(fx.ok);
    SignedMessage tmpl;
    ASSERT_GT(readFrom(tmpl, fx.msg["two_signers"]), 0);
    const SignedData& src = tmpl.content.inner;

    SignedMessage writer;
    writer.contentType = OID_PKCS7_SIGNED_DATA;
    writer.contentPresent = 1;
    SignedData& sd = writer.content.inner;
    sd.version = src.version;
    sd.digestAlgorithms = src.digestAlgorithms;
    sd.encapContentInfo.contentType = src.encapContentInfo.contentType;
    sd.encapContentInfo.contentPresent = 1;
    sd.certificates = src.certificates;
    sd.certificatesPresent = true;
    sd.signerInfos = src.signerInfos;
    writer.flags |= ASN_FLAG_NDEF;
    writer.content.flags |= ASN_FLAG_NDEF;
    sd.flags |= ASN_FLAG_NDEF;
    sd.encapContentInfo.flags |= ASN_FLAG_NDEF;
    sd.encapContentInfo.content.flags |= ASN_FLAG_NDEF;
    ASNoctstr& body = sd.encapContentInfo.content.inner;
    body.tag = 0x24;
    body.flags |= ASN_FLAG_NDEF | ASN_FLAG_CONSTRUCTED;
    body.setMoveBodyToOut(true, -1);

    SignedMessage reader;
    reader.content.inner.encapContentInfo.content.inner.setMoveBodyToOut(true, -1);
    DigestSink sink;

    // The content: a pseudo-random block, varied per chunk.
    const std::size_t chunkSize = 1 << 20;
    std::vector<unsigned char> chunk(chunkSize);
    std::uint64_t x = 0x9E3779B97F4A7C15ULL;
    for (auto& b : chunk) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        b = static_cast<unsigned char>(x);
    }
    EVP_MD_CTX* expected = EVP_MD_CTX_new();
    EVP_DigestInit_ex(expected, EVP_sha256(), nullptr);

    const long rssBefore = peakRssMiB();
    std::vector<char> pending;  // written, not yet taken by the reader
    long wr = EASN_INCOMPLETE, rr = EASN_INCOMPLETE;
    std::uint64_t written = 0, fed = 0;
    for (std::uint64_t done = 0; done < total;) {
        std::uint64_t n = std::min<std::uint64_t>(chunkSize, total - done);
        std::memcpy(chunk.data(), &done, sizeof done);
        EVP_DigestUpdate(expected, chunk.data(), n);
        done += n;
        MemFile in(chunk.data(), static_cast<long>(n), 0, 0);
        MemFile out;
        wr = writer.doWriteData(in, done == total, &out);
        ASSERT_EQ(wr, done == total ? wr : EASN_INCOMPLETE);
        written += static_cast<std::uint64_t>(out.len);
        pending.insert(pending.end(), out.pBuf, out.pBuf + out.len);
        MemFile feed(pending.data(), static_cast<long>(pending.size()), 0, 0);
        rr = reader.doReadData(feed, false, sink);
        fed += static_cast<std::uint64_t>(feed.get_pos());
        pending.erase(pending.begin(), pending.begin() + feed.get_pos());
        if (done < total) {
            ASSERT_EQ(rr, EASN_INCOMPLETE);
        }
    }
    const long rssAfter = peakRssMiB();

    ASSERT_GT(wr, 0);
    EXPECT_EQ(static_cast<std::uint64_t>(wr), written);
    ASSERT_EQ(rr, static_cast<long>(written));
    EXPECT_EQ(fed, written);
    EXPECT_TRUE(pending.empty());
    std::vector<unsigned char> want(32);
    unsigned int dn = 0;
    EVP_DigestFinal_ex(expected, want.data(), &dn);
    EVP_MD_CTX_free(expected);
    EXPECT_EQ(sink.total, total);
    EXPECT_EQ(sink.digest(), want);

    const SignedData& got = reader.content.inner;
    EXPECT_EQ(got.encapContentInfo.contentPresent, 1);
    EXPECT_EQ(static_cast<std::uint64_t>(got.encapContentInfo.content.inner.getContentsLength()), total);
    ASSERT_EQ(got.signerInfos.GetCount(), 2);
    EXPECT_EQ(encode(got.signerInfos), encode(src.signerInfos));
    EXPECT_EQ(encode(got.certificates), encode(src.certificates));

    // Only the structure around the content was ever held: the peak stays
    // far below the content size (generous for sanitizer builds).
    RecordProperty("peak_rss_mib_before", std::to_string(rssBefore));
    RecordProperty("peak_rss_mib_after", std::to_string(rssAfter));
    EXPECT_LT(rssAfter, 768) << "peak RSS " << rssAfter << " MiB for " << mib << " MiB of content";
}

}  // namespace
