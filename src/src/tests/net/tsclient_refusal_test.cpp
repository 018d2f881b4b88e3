// How the reason of a refused time-stamp request reaches the report: the
// status decides whether there is a refusal at all, the server's texts come
// first (bounded), and only the highest failure bit is named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/src/tests/net/tsclient_support.h"

namespace {

using namespace tstest;

const char kRefused[] = "<E>Żądanie wystawienia znacznika czasu zostało przez serwer odrzucone</E>";
const char kNoReason[] = "<I>serwer znacznika czasu nie podał przyczyny błędu</I>";

// A TimeStampResp without token: status INTEGER contents, statusString
// entries (absent when `texts` is null) and failInfo (the BIT STRING's
// contents, absent when null).
std::string refusal(const std::string& status, const std::vector<std::string>* texts, const char* failInfo,
                    std::size_t failInfoLength = 0)
{
  std::string info = tlv(0x02, status);
  if (texts != nullptr) {
    std::string seq;
    for (const std::string& t : *texts)
      seq += tlv(0x0C, t);
    info += tlv(0x30, seq);
  }
  if (failInfo != nullptr)
    info += tlv(0x03, std::string(failInfo, failInfoLength));
  return tlv(0x30, tlv(0x30, info));
}

// The report that reportTimeStampError writes for the answer, without the
// XML declaration.
std::string reportFor(const std::string& answer)
{
  TimeStampResponse response;
  EXPECT_EQ(response.readFromBuff(answer.data(), static_cast<long>(answer.size()), 0),
            static_cast<long>(answer.size()));
  MRVctx ctx;
  reportTimeStampError(&ctx, &response);
  std::string text(reinterpret_cast<const char*>(ctx.reportMem.pBuf), static_cast<std::size_t>(ctx.reportMem.len));
  const std::string decl = "<?xml version=\"1.0\"?>";
  if (text.compare(0, decl.size(), decl) == 0)
    text.erase(0, decl.size());
  return text;
}

std::string level(const std::string& inside)
{
  return std::string(kRefused) + "<PowodOdrzucenia>" + inside + "</PowodOdrzucenia>";
}

TEST(TsClientRefusal, StatusDecidesWhetherThereIsARefusal)
{
  const std::string unknown = "<E>Nieznany powód odrzucenia żądania przez serwer znacznika czasu</E>";
  struct Case {
    const char* name;
    std::string status;
    std::string report;
  };
  const Case cases[] = {
      {"granted", std::string(1, '\0'), ""},
      {"granted with modifications", "\x01", ""},
      {"rejection", "\x02", level(kNoReason)},
      {"waiting", "\x03", level(kNoReason)},
      {"revocation warning", "\x04", level(kNoReason)},
      {"revocation notification", "\x05", unknown},
      {"negative status read as unsigned", "\xFF", unknown},
      {"status of nine octets", std::string("\x01\x00\x00\x00\x00\x00\x00\x00\x00", 9), unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reportFor(refusal(c.status, nullptr, nullptr)), c.report);
  }
}

TEST(TsClientRefusal, HighestFailureBitIsNamed)
{
  struct Case {
    const char* name;
    std::string bits;  // BIT STRING contents
    std::string inside;
  };
  const Case cases[] = {
      {"badAlg", std::string("\x07\x80", 2), "<E>Błędny algorytm</E>"},
      {"badRequest", std::string("\x05\x20", 2), "<E>Błędne żądanie</E>"},
      {"badRequest and badDataFormat", std::string("\x02\x24", 2), "<E>Błędny format danych w żądaniu</E>"},
      {"timeNotAvailable", std::string("\x01\x00\x02", 3), "<I>Niedostępne źródło wiarygodnego czasu</I>"},
      {"unacceptedPolicy", std::string("\x00\x00\x01", 3), "<I>Nieakceptowana polityka</I>"},
      {"unacceptedExtension", std::string("\x07\x00\x00\x80", 4), "<I>Nieakceptowane rozszerzenie</I>"},
      {"addInfoNotAvailable", std::string("\x06\x00\x00\x40", 4),
       "<I>Brak szczegółowych informacji o błędzie</I>"},
      {"systemFailure over badAlg", std::string("\x06\x80\x00\x00\x40", 5),
       "<E>Błąd wewnętrzny serwera znacznika czasu</E>"},
      {"a bit without a name", std::string("\x06\x40", 2), ""},
      {"no bits", std::string(1, '\0'), kNoReason},
      {"bits all clear", std::string("\x00\x00\x00", 3), kNoReason},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reportFor(refusal("\x02", nullptr, c.bits.data(), c.bits.size())), level(c.inside));
  }
}

TEST(TsClientRefusal, ServerTextsComeFirstAndAreBounded)
{
  const std::string longText(1500, 'x');
  struct Case {
    const char* name;
    std::vector<std::string> texts;
    bool failInfo;
    std::string inside;
  };
  const Case cases[] = {
      {"two texts and a bit", {"first", "second"}, true, "<I>first</I><I>second</I><E>Błędny algorytm</E>"},
      {"texts alone explain", {"only text"}, false, "<I>only text</I>"},
      {"long text cut at 1024 bytes", {longText}, false, "<I>" + std::string(1024, 'x') + "</I>"},
      {"text cut at a NUL", {std::string("before\0after", 12)}, false, "<I>before</I>"},
      {"markup stays text", {"<E>forged</E>"}, false, "<I>&lt;E&gt;forged&lt;/E&gt;</I>"},
      {"empty list", {}, false, kNoReason},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char bits[] = "\x07\x80";
    EXPECT_EQ(reportFor(refusal("\x02", &c.texts, c.failInfo ? bits : nullptr, c.failInfo ? 2 : 0)),
              level(c.inside));
  }
}

}  // namespace
