// The canonical text of clear-signed messages: line-end cases, and texts of
// every mix of CR, LF and other octets fed in pieces of every split (also
// with the pieces that pass unchanged taken as they stand) against the rule
// stated once over the whole text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "src/api/cms/canonicaltext.h"

namespace {

// The rule over the whole text: each line (up to an LF) loses the CRs that
// end it and ends in CR LF; the CRs that end the text are dropped.
std::string reference(const std::string& text)
{
  std::string out;
  std::string line;
  for (const char c : text) {
    if (c != '\n') {
      line += c;
      continue;
    }
    while (!line.empty() && line.back() == '\r')
      line.pop_back();
    out += line + "\r\n";
    line.clear();
  }
  while (!line.empty() && line.back() == '\r')
    line.pop_back();
  return out + line;
}

// The text fed in pieces of `piece` octets; with `asIs` a piece that passes
// unchanged is taken as it stands, as the signing engine takes it.
std::string canonical(const std::string& text, std::size_t piece, bool asIs = false)
{
  CanonicalText c;
  std::string out;
  for (std::size_t at = 0; at < text.size(); at += piece) {
    const std::size_t n = std::min(piece, text.size() - at);
    if (asIs && c.passesUnchanged(text.data() + at, n))
      out.append(text, at, n);
    else
      c.feed(text.data() + at, n, out);
  }
  return out;
}

TEST(CanonicalText, LineEnds)
{
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"canonical lines stay", "ab\r\ncd\r\n", "ab\r\ncd\r\n"},
      {"bare LF gets its CR", "ab\ncd\n", "ab\r\ncd\r\n"},
      {"CRs before a line end collapse", "ab\r\r\r\ncd", "ab\r\ncd"},
      {"CR inside a line stays", "a\rb\r\n", "a\rb\r\n"},
      {"CRs ending the text go", "ab\r\r", "ab"},
      {"empty lines", "\n\r\n\r\r\n", "\r\n\r\n\r\n"},
      {"CR LF after a bare LF", "\n\r\nx", "\r\n\r\nx"},
      {"long canonical run with one bare LF in it",
       std::string(100, 'x') + "\r\n" + std::string(40, 'y') + "\n" + std::string(17, 'z') + "\r\n",
       std::string(100, 'x') + "\r\n" + std::string(40, 'y') + "\r\n" + std::string(17, 'z') + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.out, reference(c.in));
    CanonicalText fresh;
    if (fresh.passesUnchanged(c.in.data(), c.in.size()))
      EXPECT_EQ(c.in, c.out);
    for (std::size_t piece = 1; piece <= c.in.size(); ++piece) {
      ASSERT_EQ(c.out, canonical(c.in, piece)) << "pieces of " << piece;
      ASSERT_EQ(c.out, canonical(c.in, piece, true)) << "pieces of " << piece << " taken as they stand";
    }
  }
}

// Every text of up to 8 octets over CR, LF and 'a', in pieces of 1 to 9,
// and longer pseudo-random texts whose line octets fall inside and across
// the 16-octet scan and the piece boundaries.
TEST(CanonicalText, EveryMixAndSplit)
{
  const char alphabet[] = {'\r', '\n', 'a'};
  for (std::size_t len = 0; len <= 8; ++len) {
    std::size_t count = 1;
    for (std::size_t i = 0; i < len; ++i)
      count *= 3;
    for (std::size_t code = 0; code < count; ++code) {
      std::string text;
      for (std::size_t i = 0, k = code; i < len; ++i, k /= 3)
        text += alphabet[k % 3];
      const std::string want = reference(text);
      for (std::size_t piece = 1; piece <= 9; ++piece) {
        ASSERT_EQ(want, canonical(text, piece)) << "text of " << len << " code " << code << " pieces of " << piece;
        ASSERT_EQ(want, canonical(text, piece, true)) << "text of " << len << " code " << code << " pieces of "
                                                      << piece << " taken as they stand";
      }
    }
  }
  std::uint32_t x = 2463534242u;
  for (int round = 0; round < 200; ++round) {
    std::string text(1 + round * 13, 'a');
    for (char& c : text) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      const unsigned r = x % 40;
      c = r == 0 ? '\r' : r == 1 ? '\n' : r == 2 ? '\0' : static_cast<char>('a' + r % 26);
      if (r == 3)
        c = '\r';  // a CR LF pair follows below when room is left
    }
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
      if (text[i] == '\r' && (x >> (i % 31) & 1))
        text[i + 1] = '\n';
    const std::string want = reference(text);
    for (const std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(16), std::size_t(17), std::size_t(4096)}) {
      ASSERT_EQ(want, canonical(text, piece)) << "round " << round << " pieces of " << piece;
      ASSERT_EQ(want, canonical(text, piece, true)) << "round " << round << " pieces of " << piece << " as they stand";
    }
  }
}

// The check that lets canonical text pass as it stands, with the line end at
// every offset of a text that spans several 64- and 16-octet scan blocks (a
// CR at a block's last octet and its LF in the next among them): canonical
// lines pass, and a bare LF, a bare CR or a CR before the text's end at any
// offset does not.
TEST(CanonicalText, PassesUnchangedAtEveryOffset)
{
  const std::size_t len = 200;
  for (std::size_t k = 0; k + 1 < len; ++k) {
    std::string text(len, 'a');
    text[k] = '\r';
    text[k + 1] = '\n';
    CanonicalText c;
    EXPECT_TRUE(c.passesUnchanged(text.data(), text.size())) << "CR LF at " << k;
    std::string bareLf(len, 'a');
    bareLf[k] = '\n';
    EXPECT_FALSE(c.passesUnchanged(bareLf.data(), bareLf.size())) << "bare LF at " << k;
    std::string bareCr(len, 'a');
    bareCr[k] = '\r';
    EXPECT_FALSE(c.passesUnchanged(bareCr.data(), bareCr.size())) << "bare CR at " << k;
    std::string swapped = text;
    std::swap(swapped[k], swapped[k + 1]);
    EXPECT_FALSE(c.passesUnchanged(swapped.data(), swapped.size())) << "LF CR at " << k;
  }
  std::string endsInCr(len, 'a');
  endsInCr[len - 1] = '\r';
  CanonicalText c;
  EXPECT_FALSE(c.passesUnchanged(endsInCr.data(), endsInCr.size()));
}

// The 64-octet scan in both its forms (AVX2 where the processor has it, and
// SSE2) against the rule octet by octet: where each stops, and the CR state
// it hands on, over texts with CR, LF and CR LF at every offset of three
// blocks and a CR before the first block.
TEST(CanonicalText, BlockScansAgreeWithTheRule)
{
  const auto rule = [](const std::string& t, std::size_t& i, bool& crBefore) {
    for (; i + 64 <= t.size(); i += 64) {
      bool cr = crBefore;
      for (std::size_t k = i; k < i + 64; ++k) {
        if ((t[k] == '\n') != cr)
          return false;
        cr = t[k] == '\r';
      }
      crBefore = cr;
    }
    return true;
  };
  const char* const inserts[] = {"\r", "\n", "\r\n", "\n\r"};
  for (const char* insert : inserts) {
    for (std::size_t k = 0; k < 192; ++k) {
      for (const bool startsAfterCr : {false, true}) {
        std::string text(200, 'a');
        text.replace(k, std::strlen(insert), insert);
        text.resize(200);
        if (startsAfterCr)
          text[0] = '\n';
        std::size_t wantAt = 0;
        bool wantCr = startsAfterCr;
        const bool want = rule(text, wantAt, wantCr);
        for (const auto scan : {&canonicalTextBlocks, &canonicalTextBlocksSse2}) {
          std::size_t at = 0;
          bool cr = startsAfterCr;
          EXPECT_EQ(want, scan(text.data(), at, text.size(), cr)) << insert << " at " << k;
          EXPECT_EQ(wantAt, at) << insert << " at " << k;
          if (want) EXPECT_EQ(wantCr, cr) << insert << " at " << k;
        }
      }
    }
  }
}

}  // namespace
