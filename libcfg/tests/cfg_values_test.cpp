// Value texts, typed reads and writes over a source, and the error text.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <map>
#include <openssl/evp.h>
#include <random>
#include <string>

#include "conf.h"

namespace {

// Checks how CfgBase turns texts into booleans, integers and bytes, and how typed reads and writes
// behave over a source. The parser tests walk tables that pair a text with the expected verdict
// and value. The source tests use TableSource, where a map takes the place of storage: a typed
// read fetches its text through ReadOptionString, has it parsed and, when the text is refused,
// adds a line to the error list. The last tests cover the translator hook and a registry source
// that holds nothing on this platform.
struct BoolCase {
  const char* text;
  bool ok;
  // Compared when ok is true; for a refused text it merely decides the starting value of the
  // output.
  bool value;
};

TEST(CfgValues, BooleanWords)
{
  // The words match in either letter case, but the prefix does not: "bool:on" passes and "Bool:on"
  // is refused. A trailing blank or a prefix with no word after it is refused too.
  const BoolCase cases[] = {
      {"TAK", true, true},     {"bool:on", true, true}, {"T", true, true},      {"1", true, true},
      {"yes", true, true},     {"Y", true, true},       {"TRUE", true, true},   {"No", true, false},
      {"0", true, false},      {"off", true, false},    {"F", true, false},     {"false", true, false},
      {"bool:n", true, false}, {"nie", false, false},   {"Bool:on", false, false}, {"", false, false},
      {"yes ", false, false},  {"bool:", false, false}, {"2", false, false},    {"truee", false, false},
  };
  for (const auto& c : cases) {
    // Starting from the opposite value proves that an accepted text really writes v: for "No" it
    // starts true and must end false.
    bool v = !c.value;
    EXPECT_EQ(CfgBase::ParseBoolString(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  bool v = false;
  EXPECT_FALSE(CfgBase::ParseBoolString(nullptr, v));
}

struct LongCase {
  const char* text;
  bool ok;
  long value;
};

TEST(CfgValues, IntegerTexts)
{
  // The prefix picks the base and the suffix then multiplies by 1024 or 1048576: "-0x10k" is -16 *
  // 1024 = -16384, and "010" is octal 8, which is why "08" is malformed. The range is checked
  // after the multiplication: 8796093022207M is 2^63 - 2^20 and fits, while 8796093022208M is
  // exactly 2^63 and does not.
  const LongCase cases[] = {
      {"4k", true, 4096},
      {"4K", true, 4096},
      {"2M", true, 2097152},
      {"3m", true, 3145728},
      {"0x10", true, 16},
      {"0X1f", true, 31},
      {"010", true, 8},
      {"0", true, 0},
      {"int:-3", true, -3},
      {"+7", true, 7},
      {"-0x10k", true, -16384},
      {"9223372036854775807", true, LONG_MAX},
      {"-9223372036854775808", true, LONG_MIN},
      {"0x7fffffffffffffff", true, LONG_MAX},
      {"8796093022207M", true, 8796093022207L * 1048576L},
      // Outside long: refused, never wrapped.
      {"9223372036854775808", false, 0},
      {"-9223372036854775809", false, 0},
      {"0xffffffffffffffff", false, 0},
      {"99999999999999999999999", false, 0},
      {"8796093022208M", false, 0},
      {"9007199254740992k", false, 0},
      // Malformed.
      {"12 ", false, 0},
      {" 12", false, 0},
      {"k", false, 0},
      {"", false, 0},
      {"int:", false, 0},
      {"0x", false, 0},
      {"08", false, 0},
      {"1kk", false, 0},
      {"1k2", false, 0},
      {"--1", false, 0},
      {"1.5", false, 0},
      {"12abc", false, 0},
      {"0xg", false, 0},
  };
  for (const auto& c : cases) {
    // No accepted row expects this number, so a parser that reports success without storing a
    // result is caught.
    long v = -12345;
    EXPECT_EQ(CfgBase::ParseLongString(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(CfgValues, UnsignedTextsNeverWrap)
{
  unsigned long v = 0;
  EXPECT_TRUE(CfgBase::ParseUlongString("0xffffffffffffffff", v));
  EXPECT_EQ(v, ULONG_MAX);
  EXPECT_TRUE(CfgBase::ParseUlongString("int:1k", v));
  EXPECT_EQ(v, 1024UL);
  // A minus sign is refused here; converted, -1 would turn into ULONG_MAX.
  EXPECT_FALSE(CfgBase::ParseUlongString("-1", v));
  EXPECT_FALSE(CfgBase::ParseUlongString("18446744073709551616", v));
  // 17592186044416 is 2^44, and times 2^20 that makes 2^64, one more than ULONG_MAX.
  EXPECT_FALSE(CfgBase::ParseUlongString("17592186044416M", v));
}

struct BinaryCase {
  const char* text;
  bool ok;
  std::string bytes;
};

TEST(CfgValues, BinaryTexts)
{
  // Without a prefix the text is hexadecimal, so "QUJD" is refused and "b64:QUJD" gives "ABC".
  // Base64 may drop its padding: "QQ" carries 12 bits, enough for one byte, but a single left-over
  // character carries 6 bits and is refused. Padding that is present must complete the group of
  // four and end the text, so "QQ=" and "QQ==QQ==" fail.
  const BinaryCase cases[] = {
      {"   ", true, ""},
      {"", true, ""},
      {"b64:QUJD", true, "ABC"},
      {"QUJD", false, ""},
      {"hex:41 42", true, "AB"},
      {"  HEX:4142", true, "AB"},
      {"4142", true, "AB"},
      {"0x4142", true, "AB"},
      {"x41", true, "A"},
      {"BIN:41", true, "A"},
      {"binary:41\t42", true, "AB"},
      {"base64:QUJD\r\n RA==", true, "ABCD"},
      {"Base-64:QUI", true, "AB"},
      {"b64:QQ", true, "A"},
      {"b64:QQ==", true, "A"},
      {"b64:QUI=", true, "AB"},
      {"b64:", true, ""},
      {"b64:Q", false, ""},
      {"b64:QUJDR", false, ""},
      {"b64:QQ=", false, ""},
      {"b64:Q===", false, ""},
      {"b64:QUJD=", false, ""},
      {"b64:QQ==QQ==", false, ""},
      {"b64:QU*D", false, ""},
      {"4G", false, ""},
      {"hex:41-42", false, ""},
  };
  for (const auto& c : cases) {
    // The old text must be replaced, not appended to: a blank input has to leave out empty.
    std::string out = "junk";
    EXPECT_EQ(CfgBase::ParseBinaryString(c.text, out), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(out, c.bytes) << c.text;
    }
  }
}

// Base64 written by libcrypto reads back to the same bytes, with and without
// the '=' padding, and hexadecimal in either case does too.
TEST(CfgValues, BinaryTextsAgainstLibcrypto)
{
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 rng(62);
  // Lengths 0 to 47 meet all three remainders modulo 3, hence zero, one and two padding
  // characters.
  for (int len = 0; len < 48; ++len) {
    std::string bytes(static_cast<std::size_t>(len), '\0');
    for (char& b : bytes) b = static_cast<char>(rng());
    // EVP_EncodeBlock writes four characters for each started group of three bytes and then a
    // zero: 4 bytes need 4 * 2 + 1 = 9. The resize below cuts that zero off.
    std::string b64(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&b64[0]),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), len);
    b64.resize(static_cast<std::size_t>(n));
    std::string out;
    ASSERT_TRUE(CfgBase::ParseBinaryString(("base64:" + b64).c_str(), out)) << b64;
    EXPECT_EQ(out, bytes);
    std::string unpadded = b64;
    while (!unpadded.empty() && unpadded.back() == '=') unpadded.pop_back();
    ASSERT_TRUE(CfgBase::ParseBinaryString(("b64:" + unpadded).c_str(), out)) << unpadded;
    EXPECT_EQ(out, bytes);

    std::string hex;
    for (unsigned char b : bytes) {
      char two[3];
      // Odd lengths give lower-case digits and even ones upper-case. The loop variable is
      // unsigned, so a byte such as 0x80 prints as two digits and is not sign-extended.
      std::snprintf(two, sizeof two, len % 2 ? "%02x" : "%02X", b);
      hex += two;
    }
    ASSERT_TRUE(CfgBase::ParseBinaryString(("hex:" + hex).c_str(), out));
    EXPECT_EQ(out, bytes);
  }
}

// A source whose string reads come from a table and whose writes are kept.
class TableSource : public CfgBase {
public:
  std::map<std::string, std::string> values;
  // A null section counts as the empty one, so its option b has the key "/b". A missing key gives
  // def, or the empty text when def is null, and found may be null.
  std::string ReadOptionString(const char* section, const char* name, const char* def, bool* found) override
  {
    auto it = values.find(std::string(section ? section : "") + "/" + name);
    if (found) *found = it != values.end();
    return it != values.end() ? it->second : (def ? def : "");
  }
  bool WriteOptionString(const char* section, const char* name, const char* value) override
  {
    values[std::string(section ? section : "") + "/" + name] = value;
    return true;
  }
  int EnumOption(const char*, void*&, std::string&, CfgValueType&) override { return 1; }
  int EnumSection(const char*, void*&, std::string&) override { return 1; }
};

TEST(CfgSource, TypedReadsAndTheirErrorTexts)
{
  TableSource src;
  src.InitializeConfig("/etc/x.conf");
  src.values = {{"S/b", "maybe"}, {"S/i", "12 "}, {"S/h", "QUJD"}, {"/b", "nie"},
                {"S/ok", "tak"},  {"S/n", "2k"},  {"S/bin", "b64:QUJD"}};
  bool found = true;
  EXPECT_TRUE(src.ReadOptionBool("S", "ok", false, &found));
  EXPECT_TRUE(found);
  EXPECT_EQ(src.ReadOptionInt("S", "n", 0, &found), 2048);
  EXPECT_EQ(src.ReadOptionBinary("S", "bin", &found), "ABC");
  EXPECT_EQ(src.GetErrorList(), "");

  // A refused value gives the caller's default and clears found, just as a missing option does;
  // the error list is what tells the two apart.
  EXPECT_TRUE(src.ReadOptionBool("S", "b", true, &found));
  EXPECT_FALSE(found);
  EXPECT_EQ(src.ReadOptionInt("S", "i", 77, &found), 77);
  EXPECT_FALSE(found);
  EXPECT_EQ(src.ReadOptionBinary("S", "h", &found), "");
  EXPECT_FALSE(found);
  EXPECT_FALSE(src.ReadOptionBool(nullptr, "b", false, &found));
  EXPECT_FALSE(found);
  // A missing option is no error.
  EXPECT_EQ(src.ReadOptionInt("S", "absent", 5, &found), 5);
  EXPECT_FALSE(found);
  // The line for the option without a section has neither the section part nor the refused value.
  EXPECT_EQ(src.GetErrorList(),
            "/etc/x.conf: [Section S]: Error reading boolean option 'b': invalid value: 'maybe'\n"
            "/etc/x.conf: [Section S]: Error reading integer option 'i': invalid value: '12 '\n"
            "/etc/x.conf: [Section S]: Error reading binary option 'h': invalid value: 'QUJD'\n"
            "/etc/x.conf: Error reading boolean option 'b': invalid value\n");
  // PrepareReading starts afresh and empties the list.
  EXPECT_TRUE(src.PrepareReading());
  EXPECT_EQ(src.GetErrorList(), "");
}

TEST(CfgSource, TypedWritesGiveTheirTexts)
{
  TableSource src;
  // The leading zero byte shows that the length counts and not a terminator.
  const unsigned char bytes[] = {0x00, 0xAB, 0x5F};
  src.WriteOptionBool("S", "t", true);
  src.WriteOptionBool("S", "f", false);
  src.WriteOptionInt("S", "i", 5);
  src.WriteOptionInt("S", "m", -1);
  src.WriteOptionBinary("S", "b", bytes, 3);
  src.WriteOptionBinary("S", "e", nullptr, 4);
  EXPECT_EQ(src.values["S/t"], "true");
  EXPECT_EQ(src.values["S/f"], "false");
  // 5 is written as eight hexadecimal digits and -1 in decimal; the integer parser takes both
  // forms.
  EXPECT_EQ(src.values["S/i"], "0x00000005");
  EXPECT_EQ(src.values["S/m"], "-1");
  EXPECT_EQ(src.values["S/b"], "00AB5F");
  EXPECT_EQ(src.values["S/e"], "");
  // What is written reads back.
  EXPECT_EQ(src.ReadOptionInt("S", "m", 0, nullptr), -1);
  EXPECT_EQ(src.ReadOptionBinary("S", "b", nullptr), std::string("\x00\xAB\x5F", 3));
}

TEST(CfgSource, AppendErrorLines)
{
  TableSource src;
  // The second argument is an errno value whose description is appended, the third a line number
  // shown in parentheses; 0 leaves either out. A missing line feed is added.
  src.AppendError("plain", 0, 0);
  src.AppendErrorFmt("no line feed %d", 1);
  src.AppendError("numbered", 0, 4);
  src.InitializeConfig("f.conf");
  src.AppendError("with config ", ENOENT, 0);
  src.AppendError("at line", 0, 3);
  // Passing -1 as the error code below means the current errno, so it is set immediately before
  // that call.
  errno = EACCES;
  src.AppendError("current: ", static_cast<unsigned long>(-1), 0);
  EXPECT_EQ(src.GetErrorList(),
            "plain\n"
            "no line feed 1\n"
            "(4): numbered\n"
            "f.conf: with config No such file or directory\n"
            "f.conf(3): at line\n"
            "f.conf: current: Permission denied\n");
  // Removes the newest line alone; the 19 characters compared are the line before it with its line
  // feed.
  src.ClearLastError();
  EXPECT_EQ(src.GetErrorList().substr(src.GetErrorList().size() - 19), "f.conf(3): at line\n");
  std::string longText(5000, 'z');
  std::string out;
  CfgBase::AssignFmt(out, "%s!", longText.c_str());
  EXPECT_EQ(out, longText + "!");
}

struct Upper : CfgTranslator {
  const char* Translate(const char* text, const char*) override
  {
    // Null means no translation, and tr() then returns the text it was given.
    return std::string(text) == "plain" ? "PLAIN" : nullptr;
  }
};

TEST(CfgSource, TranslatorHook)
{
  TableSource src;
  EXPECT_STREQ(src.tr("plain"), "plain");
  Upper up;
  src.SetTranslator(&up);
  EXPECT_STREQ(src.tr("plain"), "PLAIN");
  EXPECT_STREQ(src.tr("other"), "other");
  src.SetTranslator(nullptr);
  CfgBase::SetDefaultTranslator(&up);
  EXPECT_STREQ(src.tr("plain"), "PLAIN");
  // The default translator is shared by the sources while up is a local, so it has to be unset
  // before up is destroyed.
  CfgBase::SetDefaultTranslator(nullptr);
}

TEST(CfgRegistrySource, HoldsNothingHere)
{
  CfgRegistry reg;
  EXPECT_FALSE(reg.InitializeConfig("Software\\X"));
  EXPECT_FALSE(reg.PrepareReading());
  EXPECT_EQ(reg.GetErrorList(), ": Registry configuration is not supported on non-Win32 platform\n");
  bool found = true;
  EXPECT_EQ(reg.ReadOptionString("S", "x", "d", &found), "d");
  EXPECT_FALSE(found);
  EXPECT_EQ(reg.ReadOptionInt("S", "x", 9, &found), 9);
  EXPECT_FALSE(reg.WriteOptionString("S", "x", "1"));
  EXPECT_FALSE(reg.DeleteSection("S", true));
  // A non-null start makes the reset to null visible.
  void* cursor = &reg;
  std::string name;
  CfgValueType type;
  EXPECT_EQ(reg.EnumOption("S", cursor, name, type), 1);
  EXPECT_EQ(cursor, nullptr);
  reg.SetBaseKey("Software\\Karven");
  std::string parent;
  // The last component is returned, and what precedes it is joined to the base key in parent.
  EXPECT_EQ(reg.GetBaseKeyName("A\\B", parent), "B");
  EXPECT_EQ(parent, "Software\\Karven\\A");
  EXPECT_STREQ(reg.FindMainSubkey("K"), "K");
  std::string text;
  EXPECT_EQ(CfgRegistry::GetRegErrorDescription(ENOENT, text), "No such file or directory");
}

}  // namespace
