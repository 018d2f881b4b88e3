// Token-initialisation templates: keywords, character sets, the lookup of
// sections, variable expansion and the label rule, over templates read by the
// module's INI reader.
#include <gtest/gtest.h>

#include <string>

#include "src/pkcs11/pkcs11impl/card/scardmgr.h"
#include "section.h"
#include "src/pkcs11/pkcs11impl/tests/card/template_card.h"
#include "src/pkcs11/pkcs11impl/card/tokentemplate.h"

using templatecard::Template;

namespace {

TEST(TokenTemplateKeywords, PinValueOperations)
{
  struct Case {
    const char* text;
    PinValueOperation op;
  } cases[] = {
      {nullptr, PinValueOperation::Random},
      {"", PinValueOperation::Random},
      {"<DEFAULT>", PinValueOperation::Random},
      {"<Random>", PinValueOperation::Random},
      {"<none>", PinValueOperation::None},
      {"<not inited>", PinValueOperation::NotInitialized},
      {"<NOT INITIALIZED>", PinValueOperation::NotInitialized},
      {"<blocked>", PinValueOperation::Blocked},
      {"1234", PinValueOperation::Explicit},
      {"<randomly>", PinValueOperation::Explicit},
      {" <none>", PinValueOperation::Explicit},
  };
  for (const Case& c : cases)
    EXPECT_EQ(get_pin_operation_from_pin_value(c.text), c.op) << (c.text ? c.text : "(null)");
}

TEST(TokenTemplateKeywords, CharacterSets)
{
  const std::string printable =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ _!@#$%^&*/+-=:;,.?(){}[]";
  ASSERT_EQ(printable.size(), 87u);
  struct Case {
    const char* text;
    std::string set;
  } cases[] = {
      {nullptr, "0123456789"},
      {"", "0123456789"},
      {"<Default>", "0123456789"},
      {"<DIGITS>", "0123456789"},
      {"<alpha>", "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"},
      {"<alnum>", "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"},
      {"<printable>", printable},
      {"<ascii>", printable},
      {"ABC", "ABC"},
      {"<hex>", "<hex>"},
  };
  for (const Case& c : cases) EXPECT_EQ(get_pin_random_chars(c.text), c.set) << (c.text ? c.text : "(null)");
}

TEST(TokenTemplateKeywords, BooleanWords)
{
  struct Case {
    const char* text;
    bool def;
    bool expected;
  } cases[] = {
      {"1", false, true},     {"Y", false, true},    {"yes", false, true}, {"ON", false, true},
      {"t", false, true},     {"True", false, true}, {"TAK", false, true}, {"0", true, false},
      {"n", true, false},     {"No", true, false},   {"off", true, false}, {"F", true, false},
      {"false", true, false}, {nullptr, true, true}, {"", false, false},   {"<default>", true, true},
      {"maybe", true, true},  {"maybe", false, false}, {"2", false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(get_bool_value(c.text, c.def), c.expected) << (c.text ? c.text : "(null)") << " default " << c.def;
}

TEST(TokenTemplateKeywords, Numbers)
{
  struct Case {
    const char* text;
    bool ok;
    unsigned long value;
  } cases[] = {
      {"8", true, 8},     {"0x10", true, 16}, {"010", true, 8},  {"0", true, 0},   {"4x", false, 0},
      {"-1", false, 0},   {" 4", false, 0},   {"", false, 0},    {"08", false, 0}, {"99999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    unsigned long v = 12345;
    EXPECT_EQ(tokentemplate::ParseNumber(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(TokenTemplateSections, GlobalAndTokenSectionsInFileOrder)
{
  Template t(
      "UserPin = 1111\n"
      "TokenLabel = Global\n"
      "[Podpis]\n"
      "UserPin = 2222\n"
      "[Podpis\\Extra]\n"
      "UserPin = 9999\n"
      "[Szyfrowanie]\n"
      "TokenHolderId = 7\n");
  ASSERT_TRUE(t.ok());
  const CfgSectionList& l = t.sections();
  EXPECT_EQ(tokentemplate::TokenCount(&l), 2);
  ASSERT_NE(tokentemplate::GlobalSection(&l), nullptr);
  EXPECT_STREQ(tokentemplate::TokenSection(&l, 0)->GetName(), "Podpis");
  EXPECT_STREQ(tokentemplate::TokenSection(&l, 1)->GetName(), "Szyfrowanie");
  EXPECT_EQ(tokentemplate::TokenSection(&l, 2), nullptr);
  EXPECT_EQ(tokentemplate::TokenSection(&l, -1), nullptr);
  // The token value replaces the global one; a token without one inherits it.
  EXPECT_STREQ(tokentemplate::LookupString(&l, 0, "userpin", false), "2222");
  EXPECT_STREQ(tokentemplate::LookupString(&l, 1, "UserPin", false), "1111");
  EXPECT_STREQ(tokentemplate::LookupString(&l, 0, "UserPin", true), "1111");
  EXPECT_EQ(tokentemplate::LookupString(&l, 0, "SoPin", false), nullptr);

  Template onlyGlobal("UserPin = 1\n");
  ASSERT_TRUE(onlyGlobal.ok());
  EXPECT_EQ(tokentemplate::TokenCount(&onlyGlobal.sections()), 0);
}

TEST(TokenTemplateOptions, TypedValuesAndSections)
{
  CfgSectionList l;
  EXPECT_FALSE(SCardManager::SetOptionStringValue(static_cast<CfgSection*>(nullptr), "A", "x"));
  ASSERT_TRUE(SCardManager::SetOptionLongValue(&l, "__SET_UserPukUseCount", "Tok", -1));
  ASSERT_TRUE(SCardManager::SetOptionBoolValue(&l, "__SET_CardReinitalized", "", true));
  ASSERT_TRUE(SCardManager::SetOptionStringValue(&l, "CardModel", "", "Generic Card"));
  EXPECT_EQ(SCardManager::GetOptionLongValue(&l, "__set_userpukusecount", "TOK", 7), -1);
  EXPECT_TRUE(SCardManager::GetOptionBoolValue(&l, "__SET_CardReinitalized", "", false));
  EXPECT_STREQ(SCardManager::GetOptionStringValue(&l, "cardmodel", "", nullptr), "Generic Card");
  // A missing section or option, or an unreadable type, gives the default.
  EXPECT_EQ(SCardManager::GetOptionLongValue(&l, "X", "Nowhere", 5), 5);
  EXPECT_STREQ(SCardManager::GetOptionStringValue(&l, "__SET_CardReinitalized", "", "def"), "def");
  // Setting again changes the type.
  ASSERT_TRUE(SCardManager::SetOptionStringValue(&l, "__SET_UserPukUseCount", "Tok", "abc"));
  EXPECT_EQ(SCardManager::GetOptionLongValue(&l, "__SET_UserPukUseCount", "Tok", 5), 5);
}

TEST(TokenTemplateExpansion, Table)
{
  Template t(
      "SoPin = 87654321\n"
      "UserPuk = <none>\n"
      "__ADD_DefaultTokenLabel = Domyslny\n"
      "[Podpis]\n"
      "UserPin = 1234\n"
      "Token Holder = Jan\n"
      "[Drugi]\n"
      "TokenLabel = <default>\n");
  ASSERT_TRUE(t.ok());
  CfgSectionList& l = t.sections();
  CfgSection* tok0 = tokentemplate::TokenSection(&l, 0);
  SCardManager::SetOptionStringValue(tok0, "__SET_UserPin", "555666");
  SCardManager::SetOptionStringValue(tok0, "__SET_UserPuk", "");
  SCardManager::SetOptionLongValue(tok0, "__SET_UserPukUseCount", -1);
  SCardManager::SetOptionBoolValue(tok0, "__SET_UserPinIsLocal", true);

  struct Case {
    const char* text;
    int index;
    const char* expected;  // null: the expansion fails
  } cases[] = {
      {"", 0, ""},
      {"no variables", 0, "no variables"},
      {"$$UserPin", 0, "$UserPin"},
      {"$UserPin", 0, "555666"},  // the value set on the card wins
      {"${UserPin}", 0, "555666"},
      {"[$UserPin]", -1, "[]"},  // global scope only
      {"$UserPinx", 0, ""},      // the longest run is the name
      {"$SoPin/$UserPuk", 0, "87654321/<none>"},  // an empty token value keeps the global one
      {"$__SET_UserPukUseCount", 0, "18446744073709551615"},
      {"$UserPinIsLocal", 0, "1"},
      {"${Token Holder}", 0, "Jan"},
      {"${User-Pin}", 0, nullptr},
      {"${UserPin", 0, nullptr},
      {"a$-b$", 0, "a-b"},  // a lone dollar sign is dropped
      {"$Unknown.", 0, "."},
      {"$TokenLabel", 0, "Podpis"},      // the section name
      {"$TokenLabel", 1, "Domyslny"},    // "<default>" takes the default label
      {"$TokenLabel", 5, "Domyslny"},    // no token section
      {"$$UserPin=$UserPin", 0, "$UserPin=555666"},
  };
  for (const Case& c : cases) {
    std::string out;
    const char* r = SCardManager::ExpandConfigVariables(c.text, &l, out, c.index);
    if (!c.expected) {
      EXPECT_EQ(r, nullptr) << c.text;
      continue;
    }
    ASSERT_NE(r, nullptr) << c.text;
    EXPECT_EQ(std::string(r), c.expected) << c.text << " at " << c.index;
  }
}

TEST(TokenTemplateExpansion, EmptyScopeAndMissingGlobal)
{
  // Without a global section only TokenLabel expands, and without a token
  // section nothing at all.
  Template t("[Podpis]\nUserPin = 1234\n");
  ASSERT_TRUE(t.ok());
  ASSERT_EQ(tokentemplate::GlobalSection(&t.sections()), nullptr);
  std::string out;
  EXPECT_STREQ(SCardManager::ExpandConfigVariables("$UserPin|$TokenLabel", &t.sections(), out, 0), "1234|Podpis");
  EXPECT_STREQ(SCardManager::ExpandConfigVariables("$UserPin|$TokenLabel", &t.sections(), out, -1), "|");
  EXPECT_STREQ(SCardManager::ExpandConfigVariables("$UserPin", nullptr, out, 0), "");
}

TEST(TokenTemplateLabels, LabelRule)
{
  struct Case {
    const char* what;
    const char* text;
    int index;
    const char* fallback;
    const char* expected;
  } cases[] = {
      {"section name", "UserPin = 1\n[Podpis]\nUserPin = 2\n", 0, nullptr, "Podpis"},
      {"global label over the name", "TokenLabel = G\n[Podpis]\nY = 1\n", 0, nullptr, "G"},
      {"token label over the global one", "TokenLabel = G\n[Podpis]\nTokenLabel = T\n", 0, nullptr, "T"},
      {"<default> takes the added default", "__ADD_DefaultTokenLabel = Added\n[Podpis]\nTokenLabel = <Default>\n", 0,
       nullptr, "Added"},
      {"<default> without an added default", "X = 1\n[Podpis]\nTokenLabel = <default>\n", 0, nullptr, "KARVEN"},
      {"no token: fallback", "X = 1\n[Podpis]\nY = 1\n", 3, "Fallback", "Fallback"},
      {"no token: global label over fallback", "TokenLabel = G\n[Podpis]\nY = 1\n", 3, "Fallback", "G"},
      {"no token, no fallback", "X = 1\n", 0, nullptr, "KARVEN"},
      {"no global section", "[Podpis]\nTokenLabel = <default>\n", 0, nullptr, "KARVEN"},
  };
  for (const Case& c : cases) {
    Template t(c.text);
    ASSERT_TRUE(t.ok()) << c.what;
    EXPECT_EQ(SCardManager::GetTokenLabelFromCfgSections(&t.sections(), c.index, c.fallback), c.expected) << c.what;
  }
}

TEST(TokenTemplateLabels, LabelUsedByEarlierToken)
{
  Template t("X = 1\n[A]\nTokenLabel = Same\n[B]\nTokenLabel = same\n[C]\nUserPin = 1\n");
  ASSERT_TRUE(t.ok());
  const CfgSectionList* l = &t.sections();
  EXPECT_FALSE(SCardManager::IsTokenLabelUsedInCfgSections("Same", l, 0, nullptr, true, false));
  EXPECT_TRUE(SCardManager::IsTokenLabelUsedInCfgSections("same", l, 2, nullptr, true, false));
  EXPECT_FALSE(SCardManager::IsTokenLabelUsedInCfgSections("SAME", l, 2, nullptr, true, false));
  EXPECT_TRUE(SCardManager::IsTokenLabelUsedInCfgSections("SAME", l, 2, nullptr, true, true));
  EXPECT_TRUE(SCardManager::IsTokenLabelUsedInCfgSections("C", l, 0, nullptr, false, false));
}

TEST(TokenTemplateVariables, IsEnvVarPresent)
{
  struct Case {
    const char* name;
    const char* text;
    bool ignoreCase;
    bool expected;
  } cases[] = {
      {"SoPin", "a $SoPin b", false, true},     {"SoPin", "${SoPin}", false, true},
      {"SoPin", "$SoPinX", false, true},        {"SoPin", "${SoPinX}", false, false},
      {"SoPin", "$sopin", false, false},        {"SoPin", "$sopin", true, true},
      {"SoPin", "SoPin", true, false},          {"SoPin", "$$ SoPin", true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SCardManager::IsEnvVarPresent(c.name, c.text, c.ignoreCase), c.expected) << c.text;
}

}  // namespace
