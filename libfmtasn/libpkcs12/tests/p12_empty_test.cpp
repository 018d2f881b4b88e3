// Empty SEQUENCE contents are a mismatch that leaves the octets after the
// value to their owner.
#include <gtest/gtest.h>

#include <utility>

#include "MemFile.h"
#include "p12bags.h"
#include "p12mac.h"
#include "pfx.h"

namespace {

// Reads an empty SEQUENCE followed by octets that belong to whatever comes
// next: the result, and where the stream stands afterwards.
template <class T>
std::pair<long, long> readEmptyFollowedBy(T& v)
{
    static const unsigned char der[] = {0x30, 0x00, 0x02, 0x01, 0x03, 0x30, 0x00};
    MemFile in(const_cast<unsigned char*>(der), sizeof der, 0, 0);
    const long r = v.read(&in, sizeof der, 0);
    return {r, static_cast<long>(in.get_pos())};
}

const std::pair<long, long> kMismatchAfterHeader{EASN_NOMATCH, 2};

}  // namespace

TEST(Pkcs12EmptyContents, AreAMismatch)
{
    SafeBag bag;
    EXPECT_EQ(readEmptyFollowedBy(bag), kMismatchAfterHeader);
    CertBag cert;
    EXPECT_EQ(readEmptyFollowedBy(cert), kMismatchAfterHeader);
    MacData mac;
    EXPECT_EQ(readEmptyFollowedBy(mac), kMismatchAfterHeader);
    Pfx pfx;
    EXPECT_EQ(readEmptyFollowedBy(pfx), kMismatchAfterHeader);
}
