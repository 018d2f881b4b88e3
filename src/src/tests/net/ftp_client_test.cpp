// The FTP client against Debian's vsftpd (anonymous access, active mode) and
// against scripted peers whose replies and data connections misbehave
// (ftp_double.py): every case ends with its status code and within its bounds.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "src/src/net/ftpclient.h"
#include "libfmtasn/libx509/crl.h"
#include "src/src/tests/net/netclient_double.h"
#include "src/src/tests/profiles/srv_testutil.h"

namespace {

const std::string pkitsCrl =
    "/usr/lib/python3/dist-packages/cryptography_vectors/x509/PKITS_data/crls/TrustAnchorRootCRL.crl";

TEST(FtpTables, ReasonTexts)
{
  EXPECT_STREQ(Ftp_Client::ftpReasonByStatus(110), "Restart marker reply");
  EXPECT_STREQ(Ftp_Client::ftpReasonByStatus(202), "Command not imlemented, superfluous at this site");
  EXPECT_STREQ(Ftp_Client::ftpReasonByStatus(227), "Entering [passive, active] mode");
  EXPECT_STREQ(Ftp_Client::ftpReasonByStatus(553), "Requested action not taken: file name not allowed");
  EXPECT_EQ(Ftp_Client::ftpReasonByStatus(215), nullptr);
  EXPECT_EQ(Ftp_Client::ftpReasonByStatus(0), nullptr);
  int rows = 0;
  for (int c = 0; c < 1000; ++c)
    rows += Ftp_Client::ftpReasonByStatus(c) != nullptr;
  EXPECT_EQ(rows, 37);
}

TEST(FtpTables, ConnectionErrors)
{
  struct Case {
    int status, code;
    const char* text;
  } cases[] = {
      {1, 12, "timeout"},
      {128, 14, "blad odczytu lub zapisu danych"},
      {64, 1, "nierozpoznany status bledu"},
      {0, 1, "nierozpoznany status bledu"},
  };
  for (const Case& c : cases) {
    Ftp_Client f;
    EXPECT_EQ(f.connectionError(c.status), c.code) << c.status;
    EXPECT_EQ(f.statusText, c.text) << c.status;
  }
}

TEST(FtpState, OperationsNeedAConnection)
{
  Ftp_Client f;
  std::string data;
  int size = 0;
  EXPECT_EQ(f.close(), 10);
  EXPECT_EQ(f.login("anonymous", "x"), 10);
  EXPECT_EQ(f.binary(), 10);
  EXPECT_EQ(f.cd("pub"), 10);
  EXPECT_EQ(f.size("f", size), 10);
  EXPECT_EQ(f.get("f", data), 10);

  // Nothing listens: a socket failure when connecting blocking, another
  // failure when the wait sees the refusal; no connection afterwards.
  const int port = nctest::closedPort();
  EXPECT_EQ(f.open("127.0.0.1", port), 13);
  EXPECT_NE(f.statusText.find("Nie można nawiązać połączenia z: 127.0.0.1"), std::string::npos) << f.statusText;
  f.connectTimeout = 2;
  EXPECT_EQ(f.open("127.0.0.1", port), 1);
  EXPECT_EQ(f.close(), 10);
}

// ---------------------------------------------------------------- vsftpd

class FtpServer : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    s_root = new srvtest::TempDir;
    std::filesystem::create_directory(s_root->file("pub"));
    srvtest::writeBytes(s_root->file("pub/crl.crl"), srvtest::readBytes(pkitsCrl));
    // An anonymous root must not be writable.
    ::chmod(s_root->path().c_str(), 0555);
    s_double = new nctest::ScriptDouble("ftp_double.py", {"vsftpd", s_root->path()});
  }
  static void TearDownTestSuite()
  {
    delete s_double;
    s_double = nullptr;
    delete s_root;
    s_root = nullptr;
  }
  void SetUp() override
  {
    ASSERT_GT(s_double->port(), 0) << "vsftpd did not start";
    client.readTimeout = 5;
    client.connectTimeout = 5;
    ASSERT_EQ(client.open("127.0.0.1", s_double->port()), 0) << client.statusText;
  }
  void TearDown() override { client.close(); }

  static srvtest::TempDir* s_root;
  static nctest::ScriptDouble* s_double;
  Ftp_Client client;
};

srvtest::TempDir* FtpServer::s_root = nullptr;
nctest::ScriptDouble* FtpServer::s_double = nullptr;

TEST_F(FtpServer, FetchedCrlEqualsTheServedFile)
{
  EXPECT_EQ(client.open("127.0.0.1", s_double->port()), 11);
  ASSERT_EQ(client.login("anonymous", "test@example.org"), 0) << client.statusText;
  ASSERT_EQ(client.binary(), 0) << client.statusText;
  const std::string want = srvtest::readBytes(pkitsCrl);
  int size = 0;
  ASSERT_EQ(client.size("pub/crl.crl", size), 0) << client.statusText;
  EXPECT_EQ(static_cast<size_t>(size), want.size());
  for (int round = 0; round < 2; ++round) {
    // The listening socket serves every transfer of the connection.
    std::string data = "kept:";
    ASSERT_EQ(client.get("pub/crl.crl", data), 0) << client.statusText;
    EXPECT_EQ(data, "kept:" + want);
    EXPECT_EQ(client.replyCode, 226);
  }
  std::string data;
  ASSERT_EQ(client.get("pub/crl.crl", data), 0);
  SignedCertRevList crl;
  EXPECT_EQ(crl.readFromVector(std::vector<char>(data.begin(), data.end()), 0), static_cast<long>(data.size()));
  EXPECT_EQ(client.close(), 0);
  EXPECT_FALSE(client.connected);
}

TEST_F(FtpServer, RefusalsAndMissingFiles)
{
  EXPECT_EQ(client.login("bob", "secret"), 21) << client.statusText;
  ASSERT_EQ(client.login("anonymous", "test@example.org"), 0) << client.statusText;
  EXPECT_EQ(client.cd("no-such-dir"), 22);
  EXPECT_EQ(client.cd("pub"), 0) << client.statusText;
  int size = -1;
  EXPECT_EQ(client.size("none.crl", size), 23);
  EXPECT_EQ(size, -1);
  std::string data;
  EXPECT_EQ(client.get("none.crl", data), 23);
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(client.get("crl.crl", data), 0) << client.statusText;
  EXPECT_EQ(data, srvtest::readBytes(pkitsCrl));
  EXPECT_EQ(client.get("crl.crl\r\nDELE crl.crl", data), 1);
}

// ---------------------------------------------------------------- scripted peers

struct ScriptCase {
  const char* scenario;
  int open;            // result of open
  int login;           // result of login (when open succeeded)
  int get;             // result of get (when login succeeded), -1: not tried
  const char* data;    // bytes expected from get, null: not checked
  double seconds;      // the whole case ends within this
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.scenario; }

class FtpScripted : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(FtpScripted, EndsWithinBounds)
{
  const ScriptCase& c = GetParam();
  nctest::ScriptDouble peer("ftp_double.py", {"script", c.scenario});
  ASSERT_GT(peer.port(), 0);
  Ftp_Client f;
  f.readTimeout = 1;
  f.connectTimeout = 2;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(f.open("127.0.0.1", peer.port()), c.open) << f.statusText;
  if (c.open == 0) {
    ASSERT_EQ(f.login("user", "pass"), c.login) << f.statusText;
    if (c.login == 0 && c.get >= 0) {
      ASSERT_EQ(f.binary(), 0);
      std::string data;
      EXPECT_EQ(f.get("file", data), c.get) << f.statusText;
      if (c.data != nullptr) {
        EXPECT_EQ(data, c.data);
      }
    }
    f.close();
  }
  EXPECT_LT(nctest::secondsSince(start), c.seconds);
  EXPECT_FALSE(f.connected);
}

INSTANTIATE_TEST_SUITE_P(
    Peers, FtpScripted,
    ::testing::Values(ScriptCase{"twoline", 0, 0, 0, "good data", 5}, ScriptCase{"longline", 14, 0, -1, nullptr, 3},
                      ScriptCase{"manylines", 14, 0, -1, nullptr, 3}, ScriptCase{"badgreeting", 20, 0, -1, nullptr, 3},
                      ScriptCase{"notnumber", 14, 0, -1, nullptr, 3}, ScriptCase{"user230", 0, 0, 0, "good data", 5},
                      ScriptCase{"size2p40", 0, 0, 0, "good data", 5}, ScriptCase{"sizetext", 0, 0, 0, "good data", 5},
                      ScriptCase{"noconnect", 0, 0, 12, "", 4}, ScriptCase{"otheraddr", 0, 0, 0, "good data", 5},
                      ScriptCase{"no226", 0, 0, 24, "good data", 5}, ScriptCase{"silent", 0, 12, -1, nullptr, 4}),
    [](const ::testing::TestParamInfo<ScriptCase>& i) { return std::string(i.param.scenario); });

TEST(FtpScriptedDetail, MultiLineGreetingIsOneReply)
{
  nctest::ScriptDouble peer("ftp_double.py", {"script", "twoline"});
  Ftp_Client f;
  f.readTimeout = 2;
  ASSERT_EQ(f.open("127.0.0.1", peer.port()), 0);
  EXPECT_EQ(f.replyCode, 220);
  EXPECT_EQ(f.replyText, "Ready");
  EXPECT_EQ(f.statusText, "Odpowiedz serwera ftp: Ready");
  EXPECT_EQ(f.close(), 0);
}

TEST(FtpScriptedDetail, SizeThatIsNoIntDoesNotStopTheTransfer)
{
  for (const char* scenario : {"size2p40", "sizetext"}) {
    nctest::ScriptDouble peer("ftp_double.py", {"script", scenario});
    Ftp_Client f;
    f.readTimeout = 2;
    ASSERT_EQ(f.open("127.0.0.1", peer.port()), 0);
    ASSERT_EQ(f.login("user", "pass"), 0);
    int size = 7;
    EXPECT_EQ(f.size("file", size), 1) << scenario;
    EXPECT_EQ(size, 7) << scenario;
    std::string data;
    ASSERT_EQ(f.get("file", data), 0) << scenario;
    EXPECT_EQ(data, "good data");
    // The announced size reserves at most the data limit.
    EXPECT_LE(data.capacity(), Ftp_Connection::MaxData + 64);
  }
}

TEST(FtpScriptedDetail, EndlessDataStopsAtTheLimit)
{
  nctest::ScriptDouble peer("ftp_double.py", {"script", "endless"});
  Ftp_Client f;
  f.readTimeout = 2;
  ASSERT_EQ(f.open("127.0.0.1", peer.port()), 0);
  ASSERT_EQ(f.login("user", "pass"), 0);
  std::string data;
  EXPECT_EQ(f.get("file", data), 14);
  EXPECT_EQ(data.size(), Ftp_Connection::MaxData);
  EXPECT_EQ(f.statusText, "przekroczony limit rozmiaru danych");
  f.close();
}

} // namespace
