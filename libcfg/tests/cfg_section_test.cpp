// Options, option lists, sections, subsections and hash names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "section.h"

namespace {

// Exercises the in-memory model with no files involved: option values and their conversion between
// types, option lists, names that carry a key in markers, and sections nested by backslashes.
// Lists hand out pointers to the entries they hold, and the tests set values and flags through
// these. Lookups take an ignore-case argument, and many cases try both settings because the
// answers differ. Walks advance a list position kept by the caller. In this test, asking for an
// existing name with another type reuses the option but drops its value and its Optional flag.
TEST(CfgOption, TypeChangeClearsTheValue)
{
  CfgParamAndValueList list;
  CfgParamAndValue* x = list.AddOption("x", CfgString, true);
  ASSERT_TRUE(x->SetStringValue("hello"));
  EXPECT_TRUE(x->GetFlag(CfgParamAndValue::HasValue | CfgParamAndValue::Modified));
  CfgParamAndValue* same = list.AddOrGetOption("X", CfgInteger, false, true);
  EXPECT_EQ(same, x);
  EXPECT_EQ(x->GetType(), CfgInteger);
  EXPECT_FALSE(x->GetFlag(CfgParamAndValue::HasValue));
  EXPECT_FALSE(x->GetFlag(CfgParamAndValue::Optional));
  long v = 0;
  EXPECT_FALSE(x->GetLongValue(v));
  // Case matters when not ignored.
  EXPECT_NE(list.AddOrGetOption("X", CfgInteger, false, false), x);
  EXPECT_EQ(list.GetCount(), 2);
}

TEST(CfgOption, ModifiedOnlyWhenTheReadingChanges)
{
  CfgParamAndValue o;
  ASSERT_TRUE(o.SetStringValue("a"));
  // Clearing the flag by hand gives a known start, so the next check shows whether setting the
  // same text raises it again.
  o.SetFlag(false, CfgParamAndValue::Modified);
  o.SetStringValue("a");
  EXPECT_FALSE(o.GetFlag(CfgParamAndValue::Modified));
  o.SetStringValue("b");
  EXPECT_TRUE(o.GetFlag(CfgParamAndValue::Modified));

  CfgParamAndValue n;
  n.SetStringValue("5");
  n.SetFlag(false, CfgParamAndValue::Modified);
  n.SetLongValue(5);  // the text already reads as 5
  EXPECT_FALSE(n.GetFlag(CfgParamAndValue::Modified));
  // The option became an integer although the value counted as unchanged: the type can change
  // without Modified being set.
  EXPECT_EQ(n.GetType(), CfgInteger);
  n.SetLongValue(6);
  EXPECT_TRUE(n.GetFlag(CfgParamAndValue::Modified));

  CfgParamAndValue b;
  const unsigned char bytes[] = {1, 2};
  b.SetBinaryValue(bytes, 2);
  b.SetFlag(false, CfgParamAndValue::Modified);
  b.SetBinaryValue(bytes, 2);
  EXPECT_FALSE(b.GetFlag(CfgParamAndValue::Modified));
  // The first byte is the same, so the shorter length alone counts as a change.
  b.SetBinaryValue(bytes, 1);
  EXPECT_TRUE(b.GetFlag(CfgParamAndValue::Modified));

  CfgParamAndValue s;
  // Null is stored as an empty string; the option does have a value afterwards.
  s.SetStringValue(nullptr);
  const char* text = nullptr;
  ASSERT_TRUE(s.GetStringValue(text));
  EXPECT_STREQ(text, "");
}

TEST(CfgOption, ReadingsOfEachType)
{
  // Starts as true so that the first reading, false, must really have been written by the getter.
  bool flag = true;
  long number = 0;
  CfgParamAndValue empty;
  const unsigned char zeros[] = {0, 0};
  const unsigned char some[] = {0, 3};
  empty.SetBinaryValue(nullptr, 0);
  ASSERT_TRUE(empty.GetBoolValue(flag));
  EXPECT_FALSE(flag);
  // Binary data reads as true if some byte is not zero: no bytes and {0, 0} give false, {0, 3}
  // gives true. It has no reading as a number.
  empty.SetBinaryValue(zeros, 2);
  ASSERT_TRUE(empty.GetBoolValue(flag));
  EXPECT_FALSE(flag);
  empty.SetBinaryValue(some, 2);
  ASSERT_TRUE(empty.GetBoolValue(flag));
  EXPECT_TRUE(flag);
  EXPECT_FALSE(empty.GetLongValue(number));
  const unsigned char* data = nullptr;
  unsigned length = 0;
  ASSERT_TRUE(empty.GetBinaryValue(data, length));
  EXPECT_EQ(length, 2u);

  CfgParamAndValue b;
  b.SetBoolValue(true);
  ASSERT_TRUE(b.GetLongValue(number));
  EXPECT_EQ(number, 1);
  const char* text = nullptr;
  // A boolean converts to a number but not to text.
  EXPECT_FALSE(b.GetStringValue(text));

  CfgParamAndValue s;
  s.SetStringValue("0x20");
  ASSERT_TRUE(s.GetLongValue(number));
  EXPECT_EQ(number, 32);
  // "0x20" is 2 * 16 = 32 as a number, yet a text that reads as a number need not read as a
  // boolean.
  EXPECT_FALSE(s.GetBoolValue(flag));
  s.SetStringValue("on");
  ASSERT_TRUE(s.GetBoolValue(flag));
  EXPECT_TRUE(flag);
  s.ClearValue();
  EXPECT_FALSE(s.GetStringValue(text));
  EXPECT_FALSE(s.GetFlag(CfgParamAndValue::HasValue | CfgParamAndValue::Modified));
}

TEST(CfgOptionList, DuplicatesFindFirstDeleteAll)
{
  CfgParamAndValueList list;
  list.AddOption("a", CfgString, false)->SetStringValue("1");
  list.AddOption("b", CfgString, false);
  // AddOption does not look for an existing name, so "a" and "A" become two entries.
  list.AddOption("A", CfgString, false)->SetStringValue("2");
  const char* text = nullptr;
  // When case is ignored the first match in list order wins, which is "a" with "1". The exact
  // search below passes over it and finds "A" with "2".
  ASSERT_TRUE(list.FindOption("A", true)->GetStringValue(text));
  EXPECT_STREQ(text, "1");
  ASSERT_TRUE(list.FindOption("A", false)->GetStringValue(text));
  EXPECT_STREQ(text, "2");
  // Deletion removes all matches, unlike the search: both spellings go and only b is left. A
  // second call finds nothing and reports false.
  EXPECT_TRUE(list.DelOption("a", true));
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_FALSE(list.DelOption("a", true));
  EXPECT_STREQ(list.GetAt(list.GetHeadPosition())->GetName(), "b");
}

TEST(CfgOptionList, FormattedNamesOfAnyLength)
{
  CfgParamAndValueList list;
  // The full name has 3002 characters, so cutting it to a small fixed size would show in the
  // comparison.
  const std::string longName(3000, 'n');
  CfgParamAndValue* o = list.AddOptionFmt("%s-%d", longName.c_str(), 7);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(std::string(o->GetName()), longName + "-7");
  EXPECT_EQ(list.FindOptionFmt(false, "%s-%d", longName.c_str(), 7), o);
  EXPECT_EQ(list.AddOrGetOptionFmt(false, "%s-%d", longName.c_str(), 7), o);

  char small[8];
  // Seven digits and the terminator fill the 8 bytes exactly, so the caller's buffer is returned.
  EXPECT_EQ(CfgParamAndValue::smnprintf(small, sizeof small, "%d", 1234567), small);
  // Eight digits need 9 bytes, so the result is a new block. The caller must compare the pointers
  // to know whether there is something to free.
  char* big = CfgParamAndValue::smnprintf(small, sizeof small, "%d", 12345678);
  ASSERT_NE(big, small);
  EXPECT_STREQ(big, "12345678");
  CfgParamAndValue::FreeMem(big, std::strlen(big));
}

TEST(CfgOptionList, MemoryHelpers)
{
  void* empty = CfgParamAndValue::AllocateMem(0);
  // Requests for zero bytes get the same address, so freeing one of them must not release it.
  EXPECT_EQ(empty, CfgParamAndValue::AllocateMem(0));
  CfgParamAndValue::FreeMem(empty, 0);  // the shared buffer survives
  char* p = static_cast<char*>(CfgParamAndValue::AllocateMem(4));
  EXPECT_EQ(std::memcmp(p, "\0\0\0\0", 4), 0);
  std::memcpy(p, "abcd", 4);
  // The new size comes before the old one. The old 4 bytes are kept and the added 4 are zeroed.
  p = static_cast<char*>(CfgParamAndValue::ReallocateMem(p, 8, 4));
  EXPECT_EQ(std::memcmp(p, "abcd\0\0\0\0", 8), 0);
  std::size_t len = 8;
  // The -1 leaves the length to be measured. "xyz" needs 4 bytes and fits the 8 available, so the
  // block stays where it is.
  char* q = CfgParamAndValue::ReallocateString("xyz", -1, p, len);
  EXPECT_EQ(q, p);
  EXPECT_STREQ(q, "xyz");
  q = CfgParamAndValue::ReallocateString("a longer text", -1, q, len);
  EXPECT_STREQ(q, "a longer text");
  // 13 characters and the terminator. The size is updated together with the block, and FreeMem
  // below is given the new one.
  EXPECT_EQ(len, 14u);
  CfgParamAndValue::FreeMem(q, len);
}

struct SplitCase {
  const char* name;
  const char* base;  // null: no hash name
  const char* key;
};

TEST(CfgHashNames, Split)
{
  // Blanks around the base and the key are dropped, those inside the key stay. Empty markers still
  // make a hash name, with an empty key. In "a(b{c}" the round bracket decides; as no ")" follows,
  // the key runs to the end and is "b{c}".
  const SplitCase cases[] = {
      {"AddConfig{1}", "AddConfig", "1"},
      {"AddConfig (1 )", "AddConfig", "1"},
      {"AddConfig(1)", "AddConfig", "1"},
      {"AddConfig\t[ x y ]", "AddConfig", "x y"},
      {"AddConfig{}", "AddConfig", ""},
      {"AddConfig{1", "AddConfig", "1"},   // no closing marker: to the end
      {"a{b(c)", "a{b", "c"},              // the last marker kind in marker order decides
      {"a(b{c}", "a", "b{c}"},
      {"AddConfig", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  CfgParamAndValueList list;
  for (const auto& c : cases) {
    std::string base, key;
    const bool split = list.SplitHashOption(c.name, base, key);
    EXPECT_EQ(split, c.base != nullptr) << c.name;
    // Rows without a hash name have null here, which must not be compared with a std::string.
    if (split) {
      EXPECT_EQ(base, c.base) << c.name;
      EXPECT_EQ(key, c.key) << c.name;
    }
  }
}

TEST(CfgHashNames, FindCountAddDelete)
{
  CfgParamAndValueList list;
  for (const char* n : {"AddConfig{1}", "AddConfig[x]", "AddConfig(2)", "AddConfig", "AddConfigs{3}", "AddConfig{}"})
    list.AddOption(n, CfgString, false);
  // A null key finds the entry with the empty key, not the plain AddConfig, which has no markers.
  EXPECT_STREQ(list.FindHashOption("AddConfig", nullptr, false)->GetName(), "AddConfig{}");
  // The number 2 is matched as the text "2", whichever markers enclose it.
  EXPECT_STREQ(list.FindHashOption("addconfig", 2, true)->GetName(), "AddConfig(2)");
  EXPECT_EQ(list.FindHashOption("addconfig", 2, false), nullptr);
  EXPECT_STREQ(list.FindHashOption("AddConfig", "x", false)->GetName(), "AddConfig[x]");
  // Counts {1}, [x], (2) and {}. The plain name has no key, and AddConfigs is a different base.
  EXPECT_EQ(list.GetHashOptionCount("AddConfig", false), 4);

  std::string walked;
  for (__ListPosition* pos = list.GetHeadPosition(); pos;) {
    const CfgParamAndValue* o = list.GetNextHashOption("AddConfig", pos, false);
    // The search can reach the end of the list without another match and return null, so the
    // result is checked before use.
    if (o) walked += std::string(o->GetName()) + ";";
  }
  EXPECT_EQ(walked, "AddConfig{1};AddConfig[x];AddConfig(2);AddConfig{};");

  // New names are built with the first marker pair, here braces.
  EXPECT_STREQ(list.AddHashOption("AddConfig", 7, CfgInteger, true)->GetName(), "AddConfig{7}");
  EXPECT_TRUE(list.FindHashOption("AddConfig", 7, false)->GetFlag(CfgParamAndValue::Optional));
  EXPECT_TRUE(list.DelHashOptions("AddConfig", false));
  // Seven entries less the five with a key, {7} included.
  EXPECT_EQ(list.GetCount(), 2);  // AddConfig and AddConfigs{3} stay
  EXPECT_FALSE(list.DelHashOptions("AddConfig", false));
}

TEST(CfgHashNames, CustomMarkers)
{
  CfgParamAndValueList list;
  EXPECT_EQ(list.GetMatchingHashOptionClosingMarker('['), ']');
  EXPECT_EQ(list.GetMatchingHashOptionClosingMarker('x'), 0);
  list.SetHashOptioMarkers("|", nullptr);  // closing counts as empty
  EXPECT_STREQ(list.GetHashOptionClosingMarkers(), "");
  std::string base, key;
  // With no closing marker set, the brace is ordinary text and belongs to the key.
  ASSERT_TRUE(list.SplitHashOption("A|k}", base, key));
  EXPECT_EQ(base, "A");
  EXPECT_EQ(key, "k}");
  // The new markers replace the default ones instead of adding to them.
  EXPECT_FALSE(list.SplitHashOption("A{k}", base, key));
  EXPECT_STREQ(list.AddHashOption("B", "1", CfgString, false)->GetName(), "B|1");
  // Markers pair up by position: "<" is the second opening marker, but there is only one closing
  // marker.
  EXPECT_EQ(CfgParamAndValueList::GetMatchingHashOptionClosingMarker('<', "{<", "}"), 0);

  CfgSectionList sections;
  // Section names are built with round brackets by default, option names with braces; searching
  // accepts either form.
  EXPECT_STREQ(sections.AddHashSection("Token", 1, false)->GetName(), "Token(1)");
  sections.AddSection("Token{2}", true);
  EXPECT_EQ(sections.GetHashSectionCount("token", true), 2);
  EXPECT_STREQ(sections.FindHashSection("Token", "2", false)->GetName(), "Token{2}");
  EXPECT_TRUE(sections.FindHashSection("Token", "2", false)->GetSectionFlag(CfgSection::EnumOptions));
  EXPECT_EQ(sections.GetMatchingHashSectionClosingMarker('('), ')');
}

// Here sub means exactly one level below the parent, descendant any depth below it.
struct SubCase {
  const char* name;
  const char* parent;
  bool ignoreCase;
  bool sub;
  bool descendant;
};

TEST(CfgSections, SubsectionsAndDescendants)
{
  // An empty or null parent stands for the top level, so a name without a backslash is its direct
  // child. The prefix has to end at a backslash, which rules out ReadersX, and a section is not
  // below itself.
  const SubCase cases[] = {
      {"Readers\\A", "readers", true, true, true},
      {"Readers\\A", "readers", false, false, false},
      {"Readers\\A\\B", "Readers", false, false, true},
      {"Readers", "", false, true, true},
      {"Readers", nullptr, false, true, true},
      {"Readers\\A", "", false, false, true},
      {"", "", false, false, false},
      {"ReadersX\\A", "Readers", false, false, false},
      {"Readers", "Readers", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CfgSectionList::IsSubsection(c.name, c.parent, c.ignoreCase), c.sub) << c.name;
    EXPECT_EQ(CfgSectionList::IsDescendant(c.name, c.parent, c.ignoreCase), c.descendant) << c.name;
  }

  CfgSectionList list;
  for (const char* n : {"Readers", "Readers\\ACS ACR38U", "Readers\\ACS ACR38U\\Slot", "Apps", "readers\\B"})
    list.AddSection(n, false);
  EXPECT_STREQ(list.FindSection("Readers\\ACS ACR38U", false)->GetBaseName(), "ACS ACR38U");
  // Ignoring case adds readers\B to the one exact match; the Slot entry is a level too deep for
  // either count.
  EXPECT_EQ(list.GetSubsectionCount("Readers", true), 2);
  EXPECT_EQ(list.GetSubsectionCount("Readers", false), 1);
  EXPECT_EQ(list.GetSubsectionCount(nullptr, false), 2);
  // Indexes start at 0 and follow list order among the matches, so 1 is the second and last; 2 and
  // -1 give null.
  EXPECT_STREQ(list.GetSubsection(1, "READERS", true)->GetName(), "readers\\B");
  EXPECT_EQ(list.GetSubsection(2, "READERS", true), nullptr);
  EXPECT_EQ(list.GetSubsection(-1, "READERS", true), nullptr);
  __ListPosition* pos = nullptr;
  EXPECT_STREQ(list.GetNextSubsection(pos, "Readers", false)->GetName(), "Readers\\ACS ACR38U");
  EXPECT_EQ(list.GetNextSubsection(pos, "Readers", false), nullptr);
}

TEST(CfgSections, AddFindDelete)
{
  CfgSectionList list;
  CfgSection* top = list.AddSection(nullptr, true);
  ASSERT_NE(top, nullptr);
  EXPECT_STREQ(top->GetName(), "");
  EXPECT_TRUE(top->GetSectionFlag(CfgSection::EnumOptions));
  EXPECT_EQ(list.FindSection(nullptr, false), top);
  // The second argument means ignore case here, while for AddSection it turns on EnumOptions. That
  // is why the new section does not have the flag.
  CfgSection* s = list.AddOrGetSection("S", true);
  EXPECT_FALSE(s->GetSectionFlag(CfgSection::EnumOptions));
  EXPECT_EQ(list.AddOrGetSection("s", true), s);
  s->AddOption("x", CfgString, false)->SetStringValue("1");
  // Adds a second entry beside S, since AddSection does not search first.
  list.AddSection("s", false);
  EXPECT_TRUE(list.DelSection("S", true));  // both sections, their options with them
  // Only the unnamed section is left. The pointer s refers to a deleted section and must not be
  // used any more.
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_FALSE(list.DelSection("S", true));
  EXPECT_EQ(list.FindSectionFmt(false, "%s", ""), top);
}

}  // namespace
