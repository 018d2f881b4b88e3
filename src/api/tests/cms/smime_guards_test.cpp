// The engine's small pieces: output patches and their wiping, the SET OF
// order, the MIME Base64 lines, the signing-time form, the output folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "MemFile.h"
#include "src/api/cms/smimectx.h"
#include "src/api/cms/smimeguards.h"
#include "suite_cli.h"
#include "x509time.h"

namespace {

std::string memText(const MemFile& m)
{
  return m.len > 0 ? std::string(reinterpret_cast<const char*>(m.pBuf), static_cast<std::size_t>(m.len)) : "";
}

}  // namespace

// Patches are found anywhere in the stretch, also across the pieces in which
// it is read, and only inside it; each item is replaced once.
TEST(SmimeGuards, ReplaceItemsInStream)
{
  std::string text(200000, '.');
  const std::string ivMark = "IVIVIVIVIVIVIVIV";
  const std::string key1 = "KEY1KEY1";
  text.replace(65530, ivMark.size(), ivMark);  // straddles the first piece
  text.replace(150000, key1.size(), key1);
  text.replace(199990, key1.size(), key1);     // second occurrence: left alone
  MemFile f;
  ASSERT_EQ(0, f.write(text.size(), text.data()));
  ReplaceItemListGuard items;
  items.add(reinterpret_cast<const unsigned char*>(ivMark.data()),
            reinterpret_cast<const unsigned char*>("0123456789abcdef"), ivMark.size());
  items.add(reinterpret_cast<const unsigned char*>(key1.data()), reinterpret_cast<const unsigned char*>("SECRET!!"),
            key1.size());
  ASSERT_EQ(0, smimeReplaceInStream(f, 100, static_cast<std::int64_t>(text.size()), items));
  EXPECT_TRUE(items.allDone());
  const std::string got = memText(f);
  EXPECT_EQ("0123456789abcdef", got.substr(65530, 16));
  EXPECT_EQ("SECRET!!", got.substr(150000, 8));
  EXPECT_EQ(key1, got.substr(199990, 8));

  // A pattern outside the stretch stays and the item is not done.
  MemFile g;
  ASSERT_EQ(0, g.write(text.size(), text.data()));
  ReplaceItemListGuard late;
  late.add(reinterpret_cast<const unsigned char*>(key1.data()), reinterpret_cast<const unsigned char*>("SECRET!!"),
           key1.size());
  ASSERT_EQ(0, smimeReplaceInStream(g, 0, 150004, late));
  EXPECT_FALSE(late.allDone());
}

// The item keeps copies of its own and zeroes them before they are freed;
// byte vectors under WipeOnExit are zero when the scope ends.
TEST(SmimeGuards, PatchesAndSecretsAreWiped)
{
  unsigned char pat[4] = {1, 2, 3, 4}, rep[4] = {9, 9, 9, 9};
  ReplaceItem item(pat, rep, 4);
  pat[0] = rep[0] = 7;  // the item does not share the caller's buffers
  EXPECT_EQ(1, item.pattern[0]);
  EXPECT_EQ(9, item.replacement[0]);
  EXPECT_FALSE(item.done);
  item.wipe();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(0, item.pattern[i]);
    EXPECT_EQ(0, item.replacement[i]);
  }
  std::vector<unsigned char> secret = {1, 2, 3};
  {
    WipeOnExit w(secret);
  }
  EXPECT_EQ(std::vector<unsigned char>(3, 0), secret);
}

// X.690 SET OF order: trailing zero bytes make no difference, any other
// extra byte sorts the longer encoding after the shorter.
TEST(SmimeGuards, DerSetOrder)
{
  struct Case {
    std::vector<unsigned char> a, b;
    int sign;
  } cases[] = {
      {{0x30, 0x01, 0x00}, {0x30, 0x01}, 0},
      {{0x30, 0x01}, {0x30, 0x01, 0x00, 0x00}, 0},
      {{0x30, 0x01, 0x01}, {0x30, 0x01}, 1},
      {{0x30, 0x01}, {0x30, 0x01, 0x00, 0x05}, -1},
      {{0x30, 0x02}, {0x30, 0x01, 0xFF}, 1},
      {{0x02}, {0x31}, -1},
  };
  for (const Case& c : cases) {
    const int r = smimeDerSetOrder(c.a.data(), c.a.size(), c.b.data(), c.b.size());
    EXPECT_EQ(c.sign, (r > 0) - (r < 0));
  }
}

// Base64 fed in uneven pieces gives the lines that openssl decodes back to
// the input, 64 characters each and CRLF ended.
TEST(SmimeGuards, Base64LinesDecodeWithOpenssl)
{
  suitetest::ScratchDir dir;
  for (std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(2), std::size_t(47), std::size_t(48),
                        std::size_t(10000)}) {
    std::string data;
    for (std::size_t i = 0; i < n; ++i)
      data.push_back(static_cast<char>((i * 131 + 7) & 0xFF));
    Base64LineEncoder e;
    MemFile out;
    std::size_t at = 0, step = 1;
    while (at < data.size()) {
      const std::size_t k = std::min(step, data.size() - at);
      ASSERT_EQ(0, e.encode(reinterpret_cast<const unsigned char*>(data.data() + at), k, out, false));
      at += k;
      step = step * 3 + 1;
    }
    ASSERT_EQ(0, e.encode(nullptr, 0, out, true));
    const std::string text = memText(out);
    for (std::size_t p = 0; p < text.size();) {
      const std::size_t eol = text.find("\r\n", p);
      ASSERT_NE(std::string::npos, eol);
      EXPECT_LE(eol - p, 64u);
      p = eol + 2;
    }
    suitetest::writeFile(dir.file("in.b64"), text);
    ASSERT_TRUE(suitetest::run(dir, "openssl base64 -d -in in.b64 -out out.bin"));
    EXPECT_EQ(data, suitetest::readFile<std::string>(dir.file("out.bin"))) << n;
  }
}

// UTCTime through 2049, GeneralizedTime from 2050 and before 1950.
TEST(SmimeGuards, SigningTimeForm)
{
  struct Case {
    long long t;
    unsigned char tag;
    const char* text;
  } cases[] = {
      {2524607999LL, 0x17, "491231235959Z"},    // 2049-12-31 23:59:59
      {2524608000LL, 0x18, "20500101000000Z"},  // 2050-01-01 00:00:00
      {1700000000LL, 0x17, "231114221320Z"},
      {-631152001LL, 0x18, "19491231235959Z"},
  };
  for (const Case& c : cases) {
    X509time t;
    smimeSigningTime(c.t, t);
    std::vector<char> der;
    ASSERT_GT(t.writeToVector(der), 0);
    ASSERT_GT(der.size(), 2u);
    EXPECT_EQ(c.tag, static_cast<unsigned char>(der[0])) << c.text;
    EXPECT_EQ(std::string(c.text), std::string(der.begin() + 2, der.end()));
  }
}

// The output folder: created for its owner alone, an existing one accepted,
// the note file directly under a path that ends in a slash; a folder that
// cannot be made gives 57.
TEST(SmimeGuards, Setoutdir)
{
  suitetest::ScratchDir dir;
  SMIMEctx s(false, nullptr);
  const std::string a = dir.file("out/");
  EXPECT_EQ(0, s.Setoutdir(a.c_str()));
  struct stat st {};
  ASSERT_EQ(0, ::stat(dir.file("out/wiadomosc.txt").c_str(), &st));
  ASSERT_EQ(0, ::stat(dir.file("out").c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 0777u);
  ASSERT_NE(nullptr, s.outputDir);
  EXPECT_EQ(a, s.outputDir);
  // An existing folder is taken, and the note file already in it keeps its
  // content until a new note replaces it.
  suitetest::writeFile(dir.file("out/wiadomosc.txt"), std::string("the last note"));
  EXPECT_EQ(0, s.Setoutdir(dir.file("out").c_str()));
  EXPECT_EQ("the last note", suitetest::readFile<std::string>(dir.file("out/wiadomosc.txt")));
  EXPECT_EQ(57, s.Setoutdir(dir.file("missing/deeper").c_str()));
  EXPECT_EQ(nullptr, s.outputDir);
  EXPECT_EQ(0, s.Setoutdir(nullptr));
}

// The message-context handle check: a live context only.
TEST(SmimeGuards, HandleCheck)
{
  auto* s = new SMIMEctx(false, nullptr);
  EXPECT_EQ(0, SMIMEctx::checkHandle(s));
  EXPECT_EQ(20, SMIMEctx::checkHandle(nullptr));
  int other = 0;
  EXPECT_EQ(20, SMIMEctx::checkHandle(&other));
  delete s;
  EXPECT_EQ(20, SMIMEctx::checkHandle(s));
}
