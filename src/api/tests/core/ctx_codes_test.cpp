// Result-code, reason, state, form, format and warning texts, the kept failure
// text behind the error texts, and the context's report texts.
#include "src/api/core/mrvcodes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "src/api/core/callframe.h"
#include "src/api/core/errtextapi.h"
#include "src/api/core/mrvlog.h"
#include "src/api/core/reporttext.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/zirizbuffer.h"
#include "suite_cli.h"
#include "suite_need.h"

namespace {

void keep(const char* text) { ZirizTextBuffer::getInstance()->setZirizTxt(text); }

std::string kept()
{
  std::string s;
  ZirizTextBuffer::getInstance()->getZirizTxt(s);
  return s;
}

class CodesTest : public ::testing::Test {
protected:
  void SetUp() override { keep(""); }
  void TearDown() override { keep(""); }
  MRVctx ctx;
};

// Texts as the design gives them, for rows spread over the table.
TEST_F(CodesTest, ErrorTextsOfTableRows)
{
  ctx.lastDevError = 0x1A2B;
  struct Case {
    bool withCtx;
    int code;
    const char* text;
  } cases[] = {
      {true, 0, "OK"},
      {true, 2, "OK, klucze na karcie kryptoptocesorowej"},
      {true, 10, "Wystąpiły ostrzeżenia: użyj mrvGetWarnings aby je pobrać !!!"},
      {true, 21, "Błędny kontekst podany funkcji API !!!"},
      {true, 39, "Urządzenie Tessarin Vorta zwróciło błąd nr 1A2B !!!"},
      {false, 39, "Urządzenie Tessarin Vorta zwróciło błąd"},
      {true, 44, "Błąd komunikacji z kartą !!!"},  // the profile names no PKCS#11 device
      {false, 44, "Błąd komunikacji z kartą !!!"},
      {true, 46, "Błędne hasło/PIN lub naruszona integralność pliku bezpieczeństwa !!!"},
      {true, 67, "Nie mogę znaleźć certyfikatu do weryfikacji scieżki !!!"},
      {false, 134, "Atrybut profilu nie ma wartości"},
      {true, 169,
       "Rekurencja : żeby pobrać CRL po https trzeba zweryfikować certyfikat serwera, żeby zweryfikować certyfikat "
       "serwera trzeba pobrać CRL"},
      {true, 203, "Funkcjonalność jest niedostępna dla aktualnego formatu pliku !!!"},
      {true, 204, "Wystapił błąd połączenia z serverem Tovlo/Vardo"},
      {false, 216, "Brak hasła do pieczęci"},
      {true, 9999, "Nieznany kod błędu 9999 !!!"},
      {false, -5, "Nieznany kod błędu -5 !!!"},
      {false, 16, "Nieznany kod błędu 16 !!!"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(mrvErrorTextAPI(c.withCtx ? &ctx : nullptr, c.code), c.text) << c.code;

  const char* site = mrvErrorTextAPI(&ctx, 195);
  ASSERT_NE(site, nullptr);
  EXPECT_EQ(std::string(site).rfind("Podpisy Tolvo nie są wspierane w bieżącej bibliotece PKCS#11. Aby skorzystać z "
                                    "podpisów Tolvo pobierz najnowszą wersję oprogramowania KARVEN ze strony https://",
                                    0),
            0u);
}

// The table's shape: 212 rows, duplicates resolved by the first row.
TEST_F(CodesTest, DuplicateCodesAndNamesTakeTheFirstRow)
{
  std::size_t rows = 0;
  const mrvcodes::ErrRow* first227 = nullptr;
  int count227 = 0;
  for (const mrvcodes::ErrRow* r = mrvcodes::err; r->text != nullptr; ++r, ++rows) {
    if (r->code == 227 && count227++ == 0)
      first227 = r;
  }
  EXPECT_EQ(rows, 214u);
  EXPECT_EQ(count227, 2);
  ASSERT_NE(first227, nullptr);
  const std::string t227 = first227->text;
  EXPECT_EQ(t227.back(), '.');
  EXPECT_EQ(mrvErrorTextAPI(nullptr, 227), t227);
  EXPECT_EQ(getApiErrorMap().at(227), t227);
  EXPECT_EQ(getApiErrorMap().size(), 213u);

  struct Case {
    const char* name;
    int code;
  } names[] = {
      {"EMRV_ATTR_HAS_NO_VALUE", 133}, {"EMRV_SIGN_SERVICE_ERROR", 227}, {"MRV_OK", 0},
      {"EMRV_MEM", 100},               {"EMRV_TOLVO_SSL_ERROR", 242},    {"EMRV_XML_INV_XPATH", 243},
      {"EMRV_PDF_CERTIFIED_NO_CHANGES", 244}, {"EMRV_PDF_UNSUPPORTED_FEATURE", 245},
      {"emrv_mem", -1},                {"EMRV_MEM ", -1},                {"", -1},
      {nullptr, -1},
  };
  for (const Case& c : names)
    EXPECT_EQ(mrvErrorValueAPI(c.name), c.code) << (c.name ? c.name : "null");
}

// The kept failure text behind a context's error text: only for the code the
// context's last call failed with (37 and 145: the kept text alone); without
// a context never, whatever this thread kept; cut to 511 characters.
TEST_F(CodesTest, KeptFailureTextFollowsTheFailedCode)
{
  const auto failWith = [&](int code, const std::string& text) {
    return mrvApiCallPrepared(&ctx, [&]() -> int {
      keep(text.c_str());
      return code;
    });
  };
  ASSERT_EQ(141, failWith(141, "Assertion x failed:7"));
  EXPECT_STREQ(mrvErrorTextAPI(nullptr, 141), "Wewnętrzny błąd Morvelan !!!");
  EXPECT_STREQ(mrvErrorTextAPI(&ctx, 141), "Wewnętrzny błąd Morvelan !!!: Assertion x failed:7");
  // Asked again, the same call's failure has the same text.
  EXPECT_STREQ(mrvErrorTextAPI(&ctx, 141), "Wewnętrzny błąd Morvelan !!!: Assertion x failed:7");
  EXPECT_STREQ(mrvErrorTextAPI(&ctx, 100), "Brak pamięci !!!");
  EXPECT_STREQ(mrvErrorTextAPI(&ctx, 0), "OK");
  EXPECT_STREQ(mrvErrorTextAPI(&ctx, 10), "Wystąpiły ostrzeżenia: użyj mrvGetWarnings aby je pobrać !!!");
  // A failure that keeps nothing leaves no detail, though the thread's text
  // of the earlier call is still there.
  ASSERT_EQ(141, mrvApiCallPrepared(&ctx, [] { return 141; }));
  EXPECT_STREQ(mrvErrorTextAPI(&ctx, 141), "Wewnętrzny błąd Morvelan !!!");

  const char* const plain37 = "Nieznaleziona biblioteka urządzenia Tessarin Vorta !!!";
  const char* const plain145 = "Błąd podczas ładowania funkcji z biblioteki urządzenia Tessarin Vorta !!!";
  EXPECT_STREQ(mrvErrorTextAPI(&ctx, 37), plain37);
  keep("libvorta.so: cannot open");
  EXPECT_STREQ(mrvErrorTextAPI(nullptr, 145), plain145);
  EXPECT_STREQ(mrvErrorTextAPI(nullptr, 37), plain37);
  ASSERT_EQ(145, failWith(145, "libvorta.so: cannot open"));
  EXPECT_STREQ(mrvErrorTextAPI(&ctx, 145), "libvorta.so: cannot open");

  // Another call's kept text does not reach a call without a context.
  EXPECT_STREQ(mrvErrorTextAPI(nullptr, 145), plain145);

  const std::string longText(600, 'k');
  ASSERT_EQ(37, failWith(37, longText));
  const char* cut = mrvErrorTextAPI(&ctx, 37);
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(std::strlen(cut), 511u);
  ASSERT_EQ(100, failWith(100, longText));
  const char* joined = mrvErrorTextAPI(&ctx, 100);
  ASSERT_NE(joined, nullptr);
  EXPECT_EQ(std::strlen(joined), 511u);
  EXPECT_EQ(std::string(joined).rfind("Brak pamięci !!!: kkk", 0), 0u);

  // Texts built for a context live in its errText; without one, per thread.
  EXPECT_EQ(mrvErrorTextAPI(&ctx, 9999), ctx.errText);
  EXPECT_NE(mrvErrorTextAPI(nullptr, 9999), ctx.errText);
}

// Code 22 on an initialised context that is not authenticated (never, or no
// longer after a PIN wipe) says that the PIN is needed; before the
// initialisation and without a context it keeps the table's text.
TEST_F(CodesTest, NotAuthenticatedTextAsksForThePin)
{
  const std::string table = "API nie zainicjowane !!!";
  const std::string pin = "Kontekst nie jest uwierzytelniony: zapisz PIN (mrvStorePIN) i wywołaj mrvAuthenticateEx !!!";
  struct Case {
    const char* name;
    int initDone;
    int authDone;
    bool withCtx;
    const std::string& text;
  } cases[] = {
      {"not initialised", 0, 0, true, table},
      {"initialised, not authenticated", 1, 0, true, pin},
      {"authenticated", 1, 1, true, table},
      {"no context", 1, 0, false, table},
  };
  for (const Case& c : cases) {
    ctx.initDone = c.initDone;
    ctx.authDone = c.authDone;
    EXPECT_EQ(mrvErrorText(c.withCtx ? &ctx : nullptr, 22), c.text) << c.name;
  }
}

// Through the C entry points: a failure's detail belongs to the call and the
// context that failed. The profile check of a context without a PKCS#11
// profile answers 21 with its reason, the token iterator without a place for
// it 141 with its own; each context's text names its own failure alone, 0
// names none, and a later success on a context leaves no detail for it.
TEST_F(CodesTest, FailureDetailBelongsToItsCallAndContext)
{
  const std::string profileText = "Profil nie jest profilem PKCS#11";
  const std::string iteratorText = "it == NULL";
  MRVctx other;
  ASSERT_EQ(21, mrvCheckIfCardMatchesProfile(&ctx));
  ASSERT_EQ(141, mrvPkcs11GetTokenIterator(&other, nullptr));
  const std::string a = mrvErrorText(&ctx, 21);
  const std::string b = mrvErrorText(&other, 141);
  EXPECT_EQ(a, "Błędny kontekst podany funkcji API !!!: " + profileText);
  EXPECT_EQ(b.rfind("Wewnętrzny błąd Morvelan !!!: ", 0), 0u) << b;
  EXPECT_NE(b.find(iteratorText), std::string::npos) << b;
  EXPECT_EQ(b.find(profileText), std::string::npos) << b;
  // Each context asked for the other's code: the plain text.
  EXPECT_STREQ(mrvErrorText(&ctx, 141), "Wewnętrzny błąd Morvelan !!!");
  EXPECT_STREQ(mrvErrorText(&other, 21), "Błędny kontekst podany funkcji API !!!");
  EXPECT_STREQ(mrvErrorText(&ctx, 0), "OK");
  EXPECT_STREQ(mrvErrorText(&other, 0), "OK");
  // The last call on the context succeeds: its earlier failure is gone.
  ASSERT_EQ(0, mrvApiCallPrepared(&ctx, [] { return 0; }));
  EXPECT_STREQ(mrvErrorText(&ctx, 21), "Błędny kontekst podany funkcji API !!!");
  EXPECT_EQ(mrvErrorText(&other, 141), b);
}

// A failure on another thread never shows in this thread's texts: each
// thread fails on its own context while the other has failed too, and each
// reads its own detail alone; a context without a call of its own shows none.
TEST_F(CodesTest, FailureDetailStaysOnItsThread)
{
  MRVctx other, idle;
  std::mutex m;
  std::condition_variable cv;
  int failed = 0;
  std::string textA, textB;
  const auto rendezvous = [&] {
    std::unique_lock<std::mutex> lock(m);
    ++failed;
    cv.notify_all();
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return failed == 2; });
  };
  std::thread a([&] {
    EXPECT_EQ(21, mrvCheckIfCardMatchesProfile(&ctx));
    rendezvous();
    textA = mrvErrorText(&ctx, 21);
  });
  std::thread b([&] {
    EXPECT_EQ(141, mrvPkcs11GetTokenIterator(&other, nullptr));
    rendezvous();
    textB = mrvErrorText(&other, 141);
  });
  a.join();
  b.join();
  EXPECT_EQ(textA, "Błędny kontekst podany funkcji API !!!: Profil nie jest profilem PKCS#11");
  EXPECT_NE(textB.find("it == NULL"), std::string::npos) << textB;
  EXPECT_EQ(textB.find("PKCS#11"), std::string::npos) << textB;
  EXPECT_STREQ(mrvErrorText(&idle, 21), "Błędny kontekst podany funkcji API !!!");
  EXPECT_STREQ(mrvErrorText(&idle, 141), "Wewnętrzny błąd Morvelan !!!");
  // Neither thread's text is this thread's to show.
  EXPECT_EQ(kept(), "");
}

// A context released during a call (as mrvDeinit releases its own) is not
// touched at the call's end; the call's other context gets the detail.
TEST_F(CodesTest, ContextReleasedDuringTheCall)
{
  {
    auto* doomed = new MRVctx;
    mrvframe::CallDetailScope call;
    call.add(doomed);
    call.add(&ctx);
    keep("Assertion gone failed");
    delete doomed;
    call.finish(141);
  }
  EXPECT_STREQ(mrvErrorTextAPI(&ctx, 141), "Wewnętrzny błąd Morvelan !!!: Assertion gone failed");
  EXPECT_EQ(nullptr, mrvframe::innermostCall);
}

TEST(CodeTables, ReasonStateFormAndFormatTexts)
{
  struct Case {
    const char* what;
    const char* got;
    const char* want;
  } cases[] = {
      {"reason 1", mrvReasonTextAPI(1), "Brak certyfikatu podpisującego"},
      {"reason 17", mrvReasonTextAPI(17), "Błąd weryfikacji ścieżki"},
      {"reason 21", mrvReasonTextAPI(21), "Niepoprawna struktura podpisu PKCS#7/XAdES/..."},
      {"reason 24", mrvReasonTextAPI(24),
       "Podpis matematycznie poprawny ale brak możliwości zbudowania ścieżki certyfikacji"},
      {"reason 16", mrvReasonTextAPI(16), nullptr},
      {"reason 0", mrvReasonTextAPI(0), nullptr},
      {"reason 25", mrvReasonTextAPI(25), "Dokument zmieniono po podpisaniu"},
      {"reason 26", mrvReasonTextAPI(26), nullptr},
      {"state 1", mrvVerStatusText(1), "Brak możliwości weryfikacji podpisu"},
      {"state 4", mrvVerStatusText(4), "Podpis zweryfikowany poprawnie"},
      {"state 0", mrvVerStatusText(0), nullptr},
      {"state 5", mrvVerStatusText(5), nullptr},
      {"form 0", mrvSignatureFormText(0), "SIGF_INVALID"},
      {"form 3", mrvSignatureFormText(3), "SIGF_SIMPLE (podstawowa forma podpisu tzn. bez podpisanych atrybutów)"},
      {"form 12", mrvSignatureFormText(12), "SIGF_A"},
      {"form 13", mrvSignatureFormText(13), nullptr},
      {"format 0", mrvSignatureFileFormatText(0), "SIG_SMIME"},
      {"format 2", mrvSignatureFileFormatText(2), "SIG_PKCS7_SIGNED_DATA"},
      {"format 3", mrvSignatureFileFormatText(3), nullptr},
      {"format 5", mrvSignatureFileFormatText(5), "SIG_DUD"},
      {"format 6", mrvSignatureFileFormatText(6), "SIG_PDF"},
      {"format 7", mrvSignatureFileFormatText(7), nullptr},
      {"format -1", mrvSignatureFileFormatText(-1), nullptr},
  };
  for (const Case& c : cases) {
    if (c.want == nullptr)
      EXPECT_EQ(c.got, nullptr) << c.what;
    else
      EXPECT_STREQ(c.got, c.want) << c.what;
  }
  const auto reasons = getApiReasonsMap();
  EXPECT_EQ(reasons.size(), 24u);
  EXPECT_EQ(reasons.count(16), 0u);
  EXPECT_EQ(reasons.at(9), "Brak listy CRL lub odpowiedzi OCSP");
}

TEST_F(CodesTest, WarningBitsAndTexts)
{
  struct Rank {
    unsigned long mask;
    unsigned index;
    unsigned long bit;
  } ranks[] = {
      {0x2801, 0, 0x1},  {0x2801, 1, 0x800}, {0x2801, 2, 0x2000}, {0x2801, 3, 0},
      {0, 0, 0},         {~0UL, 63, 1UL << 63}, {~0UL, 64, 0},    {1UL << 63, 0, 1UL << 63},
  };
  for (const Rank& r : ranks)
    EXPECT_EQ(mrvGetWarningAPI(r.mask, r.index), r.bit) << std::hex << r.mask << " " << r.index;
  EXPECT_EQ(mrvGetNumberOfWarningsAPI(0x2801), 3);
  EXPECT_EQ(mrvGetNumberOfWarningsAPI(0), 0);
  EXPECT_EQ(mrvGetNumberOfWarningsAPI(~0UL), 64);

  struct Text {
    unsigned long bit;
    const char* text;
  } texts[] = {
      {WARN_NO_CRL_FOR_ENCR, "Brak listy CRL lub odpowiedzi OCSP przy weryfikacji ścieżki adresata !!!"},
      {WARN_UNKN_ATR_TYPE, "Nieznany typ pola w identyfikatorze wyróżniającym !!!"},
      {WARN_UNKN_STR_TYPE, "Nieznany typ ciągu w identyfikatorze wyróżniającym !!!"},
      {WARN_TS_REQ_SIGN, "Nie powiodło się podpisanie żądania znacznika czasu, znakowanie czasu zostało przerwane !!!"},
      {WARN_CRT_UN, "Certyfikat jest unieważniony !!!"},
      {WARN_ENCR_RECIP_FAIL, "Do co najmniej jednego adresata nie udało sie zaszyfrować wiadomości"},
      {WARN_DIGEST_ALGO_NOT_LISTED,
       "Lista algorytmów skrótu podpisanej wiadomości nie zawiera algorytmu skrótu co najmniej jednego podpisu !!!"},
      {0x3, "Nieznany kod ostrzeżenia 3 !!!"},
      {0x4000, "Nieznany kod ostrzeżenia 16384 !!!"},
      {0, "Nieznany kod ostrzeżenia 0 !!!"},
  };
  for (const Text& t : texts) {
    EXPECT_STREQ(mrvWarningTextAPI(&ctx, t.bit), t.text) << std::hex << t.bit;
    EXPECT_STREQ(mrvWarningTextAPI(nullptr, t.bit), t.text) << std::hex << t.bit;
  }
  // One buffer for both kinds of text: a warning text replaces the error text.
  const char* err = mrvErrorTextAPI(&ctx, 9999);
  EXPECT_EQ(mrvWarningTextAPI(&ctx, WARN_CRT_ZAW), err);
  EXPECT_STREQ(err, "Certyfikat jest zawieszony !!!");

  ctx.warnings = 0x2801;
  EXPECT_EQ(mrvGetWarningsAPI(&ctx), 0x2801u);
  EXPECT_EQ(mrvGetWarningsAPI(nullptr), 0u);
}

TEST_F(CodesTest, ReportTextsOfAContext)
{
  EXPECT_STREQ(mrvReportTextAPI(&ctx), "");

  mrvAddTextToReportAPI(&ctx, "a<b>cdef", 5);
  const std::string open = "<?xml version=\"1.0\"?><RaportPrzetwarzaniaWiadomosci>";
  const std::string close = "</RaportPrzetwarzaniaWiadomosci>";
  EXPECT_EQ(std::string(mrvReportTextAPI(&ctx)), open + "a&lt;b&gt;c" + close);
  // Asking twice appends one terminator only.
  const std::size_t len = static_cast<std::size_t>(ctx.reportMem.len);
  EXPECT_EQ(std::string(mrvReportTextAPI(&ctx)), open + "a&lt;b&gt;c" + close);
  EXPECT_EQ(static_cast<std::size_t>(ctx.reportMem.len), len);
  // Text added after the report was read follows it inside the root element
  // (no terminator between).
  mrvAddTextToReportAPI(&ctx, "gh", 2);
  EXPECT_EQ(std::string(mrvReportTextAPI(&ctx)), open + "a&lt;b&gt;cgh" + close);

  resetApiCtx(&ctx);
  EXPECT_STREQ(mrvReportTextAPI(&ctx), "");
  // A length past the text's end stops at its terminator; a negative one adds nothing.
  mrvAddTextToReportAPI(&ctx, "xy", 100);
  mrvAddTextToReportAPI(&ctx, "zz", -1);
  EXPECT_EQ(std::string(mrvReportTextAPI(&ctx)), open + "xy" + close);

  // The report of an earlier operation keeps its root: the text joins it.
  resetApiCtx(&ctx);
  {
    InfoFile::Level root(ctx.report, "RaportOdbezpieczaniaWiadomości");
    ctx.report << InfoFile::Tag("UżytyProfil") << "p";
  }
  mrvAddTextToReportAPI(&ctx, "tail", 4);
  EXPECT_EQ(std::string(mrvReportTextAPI(&ctx)),
            "<?xml version=\"1.0\"?><RaportOdbezpieczaniaWiadomosci><UzytyProfil>p</UzytyProfil>tail"
            "</RaportOdbezpieczaniaWiadomosci>");

  // An error entry carries the code's text with the failure text kept during
  // the call under way, not one kept before it.
  resetApiCtx(&ctx);
  keep("Assertion stale failed:1");
  {
    mrvframe::CallDetailScope call;
    call.add(&ctx);
    logErr(&ctx, 141);
    keep("Assertion y failed:9");
    logErr(&ctx, 141);
  }
  EXPECT_EQ(std::string(mrvReportTextAPI(&ctx)),
            "<?xml version=\"1.0\"?><E>Wewnętrzny błąd Morvelan !!!</E><E>Wewnętrzny błąd Morvelan !!!: "
            "Assertion y failed:9</E>");
}

// Whatever text a caller adds, the report stays one well-formed XML document
// whose text is the caller's (markup escaped, characters XML cannot carry
// dropped, broken UTF-8 replaced), as xmllint reads it.
TEST_F(CodesTest, AddedTextKeepsTheReportWellFormed)
{
  SUITE_NEED_PROGRAM("xmllint", "libxml2-utils");
  struct Case {
    const char* name;
    std::string text;
    std::string read;  // the root's text as an XML reader sees it
  } cases[] = {
      {"markup", "a<b>&c</RaportPrzetwarzaniaWiadomosci><x>", "a<b>&c</RaportPrzetwarzaniaWiadomosci><x>"},
      {"quotes and CDATA end", "\"q\" 'a' ]]> <![CDATA[", "\"q\" 'a' ]]> <![CDATA["},
      {"entity lookalikes", "&amp; &#0; &lt &unknown;", "&amp; &#0; &lt &unknown;"},
      {"control characters", "a\x01\x08\x0B\x0C\x1F\x7F" "b\tc", "a\x7F" "b\tc"},
      {"invalid UTF-8", "x\xC3(\xFF\xED\xA0\x80y", "x\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDy"},
      {"non-characters", "a\xEF\xBF\xBE\xEF\xBF\xBF" "b", "ab"},
      {"Polish letters", "zażółć gęślą jaźń", "zażółć gęślą jaźń"},
  };
  suitetest::ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetApiCtx(&ctx);
    mrvAddTextToReportAPI(&ctx, "first ", 6);
    mrvAddTextToReportAPI(&ctx, c.text.data(), static_cast<int>(c.text.size()));
    mrvAddTextToReportAPI(&ctx, " last", 5);
    const std::string report = mrvReportTextAPI(&ctx);
    suitetest::writeFile(dir.file("r.xml"), report);
    std::string out;
    ASSERT_TRUE(suitetest::run(dir, "xmllint --noout r.xml", out)) << out << "\n" << report;
    ASSERT_TRUE(suitetest::run(dir, "xmllint --xpath 'string(/RaportPrzetwarzaniaWiadomosci)' r.xml", out))
        << out;
    EXPECT_EQ(out, "first " + c.read + " last\n") << report;
  }
}

TEST(ReportTextGlobal, CopyOfTheProcessWideText)
{
  char* out = reinterpret_cast<char*>(&out);
  mrvClearReportTextNoCtx();
  mrvReportTextGlobalAPI(&out);
  EXPECT_EQ(out, nullptr);

  mrvSetReportTextNoCtx("Błąd odczytu profilu");
  mrvReportTextGlobalAPI(&out);
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out, "Błąd odczytu profilu");
  delete[] out;
  mrvClearReportTextNoCtx();
  mrvReportTextGlobalAPI(nullptr);  // no place for the answer: nothing happens
}

}  // namespace
