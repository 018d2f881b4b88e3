// The own certificate paths a server context keeps for its sessions: found
// once per core context and certificate, shared by the sessions, never kept
// when the search fails.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "src/src/tests/validation/certpath_support.h"
#include "dbconfig.h"
#include "src/api/core/mrvctx.h"
#include "src/src/tests/tls/tls_peer.h"
#include "src/src/tls/tlsconnection.h"
#include "src/src/tls/tlsctx.h"

using namespace TLSAPI;

namespace {

class OwnPaths : public ::testing::Test {
protected:
    void SetUp() override
    {
        using namespace certpath_test;
        tlspeer::seedFixed(ctx);
        ctx.cfgManager.setIntOpt(18, 1, true);
        rootKey = ecKey();
        root = makeCert(plan("Own Path Root", 1), rootKey, nullptr, nullptr);
        first = ours(makeCert(plan("Own Path First", 2, false), ecKey(), root, rootKey));
        second = ours(makeCert(plan("Own Path Second", 3, false), ecKey(), root, rootKey));
        const Key otherKey = ecKey();
        otherRoot = makeCert(plan("Other Root", 5), otherKey, nullptr, nullptr);
        stranger = ours(makeCert(plan("Own Path Stranger", 4, false), ecKey(), otherRoot, otherKey));
        ASSERT_TRUE(first && second && stranger);
        ctx.keyManager.certsWithDesc.push_back({ours(root), KeyManager::KML_USER_LIST});
        config.setAttr("dbtype", "w pamieci");
        config.setAttr("dbname", "tls_own_paths");
        ctx.dbManager.init(&config);
        ASSERT_EQ(1, ctx.dbManager.createDb());
        dbOpen = true;
        const TLSCipherSuite suites[] = {0xC02B};
        ASSERT_EQ(0, server.setCipherSuites(suites, 1));
    }
    void TearDown() override
    {
        if (dbOpen) ctx.dbManager.deinit();
    }
    void present(const std::shared_ptr<SignedCertificate>& c)
    {
        ctx.keyManager.signCert = c;
        ctx.keyManager.encCert = c;
    }
    std::unique_ptr<TLSConnection> session(MRVctx& core)
    {
        TLSSession* s = nullptr;
        const int st = server.createSession(&s, &core);
        EXPECT_EQ(0, st) << server.errorText;
        return std::unique_ptr<TLSConnection>(st == 0 ? s : nullptr);
    }

    MRVctx ctx;
    DbConfig config;
    bool dbOpen = false;
    certpath_test::Key rootKey;
    certpath_test::Cert root, otherRoot;
    std::shared_ptr<SignedCertificate> first, second, stranger;
    TLSContext server{false};
};

TEST_F(OwnPaths, SessionsShareOnePathPerCertificate)
{
    present(first);
    auto a = session(ctx), b = session(ctx);
    ASSERT_TRUE(a && b);
    const CertificatePath& pa = a->getLocalCertsPath();
    ASSERT_EQ(2, pa.GetCount());
    EXPECT_TRUE(pa.first()->certificate == *first);
    EXPECT_EQ(&pa, &b->getLocalCertsPath());

    // Another certificate in the same core context gets a path of its own.
    present(second);
    auto c = session(ctx);
    ASSERT_TRUE(c);
    ASSERT_EQ(2, c->getLocalCertsPath().GetCount());
    EXPECT_TRUE(c->getLocalCertsPath().first()->certificate == *second);
    EXPECT_NE(&pa, &c->getLocalCertsPath());

    // A session keeps its path when the context forgets it.
    server.ownPaths.clear();
    EXPECT_EQ(2, a->getLocalCertsPath().GetCount());
    EXPECT_TRUE(a->getLocalCertsPath().first()->certificate == *first);
    present(first);
    auto d = session(ctx);
    ASSERT_TRUE(d);
    EXPECT_NE(&pa, &d->getLocalCertsPath());
}

TEST_F(OwnPaths, AnotherCoreContextSearchesItsOwnStore)
{
    present(first);
    auto a = session(ctx);
    ASSERT_TRUE(a);
    // The same certificate in another core context: a search, and a path, of
    // its own there.
    MRVctx other;
    tlspeer::seedFixed(other, 1);
    other.keyManager.certsWithDesc = ctx.keyManager.certsWithDesc;
    other.keyManager.signCert = first;
    other.keyManager.encCert = first;
    auto b = session(other);
    ASSERT_TRUE(b);
    ASSERT_EQ(2, b->getLocalCertsPath().GetCount());
    EXPECT_TRUE(b->getLocalCertsPath().first()->certificate == *first);
    EXPECT_NE(&a->getLocalCertsPath(), &b->getLocalCertsPath());
    // Where that store cannot be searched, the session fails as before.
    other.keyManager.signCert = stranger;
    other.keyManager.encCert = stranger;
    TLSSession* s = nullptr;
    EXPECT_EQ(7, server.createSession(&s, &other));
    EXPECT_EQ(nullptr, s);
    EXPECT_EQ("TLSConnection::setUserCrtPath. MORVELAN findPath error: CE_DB", server.errorText);
}

TEST_F(OwnPaths, AFailedSearchIsNotKept)
{
    present(stranger);
    TLSSession* s = nullptr;
    EXPECT_EQ(5, server.createSession(&s, &ctx));
    EXPECT_EQ("TLSConnection::setUserCrtPath. No path for signing certificate", server.errorText);
    // Once the stranger's root is trusted the next session finds its path.
    ctx.keyManager.certsWithDesc.push_back({certpath_test::ours(otherRoot), KeyManager::KML_USER_LIST});
    auto a = session(ctx);
    ASSERT_TRUE(a);
    ASSERT_EQ(2, a->getLocalCertsPath().GetCount());
    EXPECT_TRUE(a->getLocalCertsPath().first()->certificate == *stranger);
}

}  // namespace
