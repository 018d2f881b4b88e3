// Stored passwords: the protected form cross-checked with the openssl command
// line in both directions, damaged values, and the installation key file.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstdlib>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Base64.h"
#include "LvException.h"
#include "src/src/keys/instkey.h"
#include "src/src/tests/profiles/srv_testutil.h"
#include "src/src/profiles/srvparams.h"

using srvtest::hex;
using srvtest::readBytes;
using srvtest::run;
using srvtest::writeBytes;

namespace {

std::string b64(const std::string& bytes)
{
  std::string out((bytes.size() + 2) / 3 * 4, '\0');
  out.resize(static_cast<size_t>(base64_encode_buffer(bytes.data(), static_cast<long>(bytes.size()), &out[0])));
  return out;
}

std::string unb64(const std::string& text)
{
  std::string out(text.size() / 4 * 3 + 3, '\0');
  out.resize(static_cast<size_t>(base64_decode_buffer(text.data(), static_cast<long>(text.size()), &out[0])));
  return out;
}

// AES-128-CBC without padding through libcrypto, for crafting damaged values.
std::string rawCbc(const std::string& key, const std::string& iv, const std::string& data)
{
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                     reinterpret_cast<const unsigned char*>(iv.data()));
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  std::string out(data.size() + 16, '\0');
  int n = 0, m = 0;
  EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(&out[0]), &n,
                    reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(&out[n]), &m);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<size_t>(n + m));
  return out;
}

class Password : public srvtest::KeyFileTest {};

// Passwords of 0 to 47 bytes fill one, two or three cipher blocks.
const struct LengthCase {
  const char* what;
  std::string clear;
  size_t chars;
} kLengths[] = {
    {"empty", "", 44},
    {"one byte", "x", 44},
    {"15 bytes", std::string(15, 'a'), 44},
    {"16 bytes: a whole padding block", std::string(16, 'b'), 64},
    {"31 bytes, UTF-8", "hasło-żółć-" + std::string(15, 'c'), 64},
    {"32 bytes", std::string(32, 'd'), 88},
    {"47 bytes with every byte value class", std::string("\x01\x7f\x80\xff") + std::string(43, 'e'), 88},
};

TEST_F(Password, OpensslDecryptsWhatWeWrite)
{
  for (const auto& c : kLengths) {
    SCOPED_TRACE(c.what);
    std::string stored;
    encryptAndB64EncodePassword(c.clear, stored);
    EXPECT_EQ(stored.size(), c.chars);
    EXPECT_EQ(stored.find_first_of("\r\n "), std::string::npos);

    writeBytes(m_dir.file("stored.b64"), stored);
    int rc = 0;
    run("base64 -d " + m_dir.file("stored.b64") + " > " + m_dir.file("blob"), &rc);
    ASSERT_EQ(rc, 0);
    const std::string blob = readBytes(m_dir.file("blob"));
    ASSERT_EQ(blob.size(), 16 + (c.clear.size() / 16 + 1) * 16);
    writeBytes(m_dir.file("ct"), blob.substr(16));
    run("openssl enc -d -aes-128-cbc -K " + keyHex() + " -iv " + hex(blob.substr(0, 16)) + " -in " +
            m_dir.file("ct") + " -out " + m_dir.file("pt"),
        &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(readBytes(m_dir.file("pt")), c.clear);

    std::string back;
    decodeB64AndDecryptPassword(stored, back);
    EXPECT_EQ(back, c.clear);
  }
}

TEST_F(Password, WeDecryptWhatOpensslWrites)
{
  const std::string iv = "\x10\x32\x54\x76\x98\xba\xdc\xfe\x01\x23\x45\x67\x89\xab\xcd\xef";
  for (const auto& c : kLengths) {
    SCOPED_TRACE(c.what);
    writeBytes(m_dir.file("pt"), c.clear);
    int rc = 0;
    run("openssl enc -aes-128-cbc -K " + keyHex() + " -iv " + hex(iv) + " -in " + m_dir.file("pt") + " -out " +
            m_dir.file("ct"),
        &rc);
    ASSERT_EQ(rc, 0);
    writeBytes(m_dir.file("blob"), iv + readBytes(m_dir.file("ct")));
    std::string text = run("base64 -w0 " + m_dir.file("blob"), &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(text.size(), c.chars);
    std::string back;
    decodeB64AndDecryptPassword(text, back);
    EXPECT_EQ(back, c.clear);

    // Line breaks and spaces inside the stored text are skipped; the input may
    // also be the output.
    text.insert(20, "\r\n ");
    decodeB64AndDecryptPassword(text, text);
    EXPECT_EQ(text, c.clear);
  }
}

TEST_F(Password, EveryProtectionDrawsANewIv)
{
  std::set<std::string> seen;
  for (int i = 0; i < 8; ++i) {
    std::string stored;
    encryptAndB64EncodePassword("same secret", stored);
    EXPECT_TRUE(seen.insert(unb64(stored).substr(0, 16)).second) << stored;
    std::string back;
    decodeB64AndDecryptPassword(stored, back);
    EXPECT_EQ(back, "same secret");
  }
}

TEST_F(Password, DamagedValuesAreRefusedAlike)
{
  const std::string iv(16, '\x5a');
  const struct {
    const char* what;
    std::string stored;
  } cases[] = {
      {"empty text", ""},
      {"not Base64", "@@@@not*base64*text@@@@@@@@@@@@@@@@@@@@@@@@"},
      {"length not a multiple of 4", b64(std::string(32, 'q')).substr(1)},
      {"padding inside the text", b64(std::string(16, 'q')) + b64(std::string(16, 'r'))},
      {"IV alone (16 bytes)", b64(iv)},
      {"IV and a partial block (40 bytes)", b64(iv + std::string(24, 'z'))},
      {"IV and 31 bytes", b64(iv + std::string(31, 'z'))},
      {"padding byte above 16", b64(iv + rawCbc(knownKey(), iv, std::string(15, 'p') + "\x11"))},
      {"padding byte zero", b64(iv + rawCbc(knownKey(), iv, std::string(15, 'p') + std::string(1, '\0')))},
      {"padding bytes that disagree", b64(iv + rawCbc(knownKey(), iv, std::string(13, 'p') + "\x03\x02\x03"))},
      {"under another key", b64(iv + rawCbc(std::string(16, '\x01'), iv, std::string(15, 'p') + "\x01"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out = "untouched";
    try {
      decodeB64AndDecryptPassword(c.stored, out);
      ADD_FAILURE() << "accepted, gave " << hex(out);
    } catch (const LvEncryptionDecryptionException&) {
    }
  }
}

// ---------------------------------------------------------------- key file

class InstallationKey : public ::testing::Test {
protected:
  void TearDown() override { setInstallationKeyFile(nullptr); }
  srvtest::TempDir m_dir;
};

TEST_F(InstallationKey, MissingFileIsMadeOnceAndReused)
{
  const std::string path = m_dir.file("made.key");
  setInstallationKeyFile(path.c_str());
  const LvOctMem first = installationKey();
  ASSERT_EQ(first.count(), 16u);

  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  const std::string bytes = readBytes(path);
  EXPECT_EQ(bytes, std::string(static_cast<const char*>(first), 16));
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.path()), std::filesystem::directory_iterator()),
            1);

  // Read back from the file once another path was in force: the same key, the
  // file unchanged; a password protected before still opens.
  std::string stored;
  encryptAndB64EncodePassword("kept", stored);
  setInstallationKeyFile(m_dir.file("other.key").c_str());
  EXPECT_FALSE(installationKey() == first);
  setInstallationKeyFile(path.c_str());
  EXPECT_TRUE(installationKey() == first);
  EXPECT_EQ(readBytes(path), bytes);
  std::string back;
  decodeB64AndDecryptPassword(stored, back);
  EXPECT_EQ(back, "kept");
}

TEST_F(InstallationKey, ProcessesRacingToMakeItAgree)
{
  const std::string path = m_dir.file("raced.key");
  std::vector<pid_t> children;
  std::vector<int> pipes;
  for (int i = 0; i < 6; ++i) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      std::string answer;
      try {
        setInstallationKeyFile(path.c_str());
        const LvOctMem k = installationKey();
        answer = hex(std::string(static_cast<const char*>(k), k.count()));
      } catch (const std::exception& e) {
        answer = std::string("error: ") + e.what();
      }
      (void)!::write(fds[1], answer.data(), answer.size());
      ::_exit(0);
    }
    ::close(fds[1]);
    children.push_back(pid);
    pipes.push_back(fds[0]);
  }
  std::set<std::string> answers;
  for (size_t i = 0; i < children.size(); ++i) {
    std::string answer;
    char buf[256];
    ssize_t n;
    while ((n = ::read(pipes[i], buf, sizeof buf)) > 0)
      answer.append(buf, static_cast<size_t>(n));
    ::close(pipes[i]);
    int status = 0;
    ::waitpid(children[i], &status, 0);
    answers.insert(answer);
  }
  ASSERT_EQ(answers.size(), 1u) << *answers.begin() << " / " << *answers.rbegin();
  EXPECT_EQ(*answers.begin(), hex(readBytes(path)));
}

TEST_F(InstallationKey, FileOfWrongSizeIsRefusedAndKept)
{
  for (size_t size : {0, 1, 15, 17, 32}) {
    SCOPED_TRACE(size);
    const std::string path = m_dir.file("bad" + std::to_string(size) + ".key");
    const std::string bytes(size, '\x42');
    writeBytes(path, bytes);
    setInstallationKeyFile(path.c_str());
    try {
      installationKey();
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("16 bajtów"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    EXPECT_EQ(readBytes(path), bytes);
    std::string stored;
    EXPECT_THROW(encryptAndB64EncodePassword("x", stored), std::runtime_error);
  }
  // A directory in the key file's place is refused, not taken for a missing file.
  setInstallationKeyFile(m_dir.path().c_str());
  EXPECT_THROW(installationKey(), std::runtime_error);
}

TEST_F(InstallationKey, PathFromOverrideThenEnvironmentThenHome)
{
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  const char* oldEnv = std::getenv("MRV_INSTALL_KEY_FILE");
  const std::string savedEnv = oldEnv ? oldEnv : "";

  ::setenv("HOME", m_dir.path().c_str(), 1);
  ::unsetenv("MRV_INSTALL_KEY_FILE");
  setInstallationKeyFile(nullptr);
  EXPECT_EQ(installationKeyFilePath(), m_dir.path() + "/.mrvinstall.key");
  ::setenv("MRV_INSTALL_KEY_FILE", "~/env.key", 1);
  EXPECT_EQ(installationKeyFilePath(), m_dir.path() + "/env.key");
  const LvOctMem fromEnv = installationKey();
  EXPECT_EQ(readBytes(m_dir.file("env.key")).size(), 16u);
  setInstallationKeyFile("/elsewhere/set.key");
  EXPECT_EQ(installationKeyFilePath(), "/elsewhere/set.key");
  setInstallationKeyFile(nullptr);
  EXPECT_EQ(installationKeyFilePath(), m_dir.path() + "/env.key");
  EXPECT_TRUE(installationKey() == fromEnv);

  if (oldHome)
    ::setenv("HOME", savedHome.c_str(), 1);
  else
    ::unsetenv("HOME");
  if (oldEnv)
    ::setenv("MRV_INSTALL_KEY_FILE", savedEnv.c_str(), 1);
  else
    ::unsetenv("MRV_INSTALL_KEY_FILE");
}

}  // namespace
