// Checks of a token-initialisation template against the card's limits: each
// fault's description byte for byte, only the first fault, and the output
// PIN files the run will need.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "src/pkcs11/pkcs11impl/card/scardmgr.h"
#include "src/pkcs11/pkcs11impl/tests/card/template_card.h"

using templatecard::CardRecord;
using templatecard::TempDir;
using templatecard::Template;

namespace {

// Runs SCardManager::CheckParametrizedTokenParams on small INI templates and compares its return
// code and the text it leaves in the reader record. The two large tables go through runCases,
// which puts the path of a new directory in place of @DIR@ in both the template and the expected
// text, then makes one call on a card with the row's limits. The remaining tests cover what a
// table row cannot express: the mode and size of the created file, incomplete reader records, and
// the layout of a description.
std::string replaceAll(std::string s, const std::string& from, const std::string& to)
{
  // The search resumes behind the inserted text, so a replacement that itself contains `from` is
  // not expanded again.
  for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
    s.replace(p, from.size(), to);
  return s;
}

struct Card {
  unsigned char min, max;
  int type;
};
constexpr Card kSetcos{4, 8, 1};
// The PUK rows on this type expect the range 4 to 16, which is independent of the 6 and 8 given
// here; on the other types they expect the PIN limits.
constexpr Card kCosmo{6, 8, 3};
constexpr Card kIas{4, 8, 7};
// With a reported minimum of 0, a template minimum of 0 lies inside the quoted range 0 to 8 and
// must still be refused.
constexpr Card kNoMin{0, 8, 1};

// Global keys that keep the output-file part quiet where a case is about
// something else.
const char* const kQuiet = "OutputPinFile = @DIR@/pins.txt\n";

struct Case {
  const char* what;
  Card card;
  std::string text;  // @DIR@ is the test's directory
  // Passed on as the last argument. With false the token's own output file is not demanded, but
  // the global one still is when SO values have to be generated.
  bool outputChecks;
  CK_RV rv;
  // Empty means that no description may be set, not that an empty one is expected.
  std::string errors;
};

// Each row gets its own directory, template and reader record. Descriptions are appended to a
// record and checked files are created on disk, so sharing either would let one row affect the
// next.
void runCases(const Case* cases, std::size_t n)
{
  for (std::size_t i = 0; i < n; ++i) {
    const Case& c = cases[i];
    TempDir dir;
    // The link dangles, because nothing creates its target. If the check opened the link and
    // followed it, the file "elsewhere" would appear, and the last expectation of the loop would
    // catch that.
    symlink(dir.file("elsewhere").c_str(), dir.file("link.txt").c_str());
    Template t(replaceAll(c.text, "@DIR@", dir.path));
    // A failed assertion returns from runCases, so the rows after a template that does not parse
    // are not run.
    ASSERT_TRUE(t.ok()) << c.what;
    CardRecord rec(c.card.min, c.card.max, c.card.type);
    EXPECT_EQ(SCardManager::CheckParametrizedTokenParams(&rec.info, &t.sections(), c.outputChecks), c.rv) << c.what;
    EXPECT_EQ(rec.errors(), replaceAll(c.errors, "@DIR@", dir.path)) << c.what;
    // errors() gives "" both for no description and for an empty one, so the null pointer is
    // checked separately.
    if (c.errors.empty()) {
      EXPECT_TRUE(rec.info.GetErrorDescription(-1) == nullptr) << c.what;
    }
    EXPECT_EQ(access(dir.file("elsewhere").c_str(), F_OK), -1) << c.what << ": a link was followed";
  }
}

// The effective range is the overlap of the template's limits and the card's. On a 4 to 8 card
// UserPinMinLen = 2 is raised to 4, so the PIN 123 fails with "from 4 to 8"; UserPinMaxLen = 6
// lowers the top, so the seven digits of 1234567 fail with "from 4 to 6". A limit that leaves no
// overlap, such as a minimum of 9 or a maximum of 3, is a fault in itself and is quoted with the
// card's range.
TEST(TemplateChecks, PinAndPukKeys)
{
  const std::string q = kQuiet;
  // Keys ahead of the first section header are global, and the place matters: SoPin = 1 is refused
  // as a global key but ignored inside [A]. A token is named by its TokenLabel if it has one,
  // otherwise by its section, and numbered from 1.
  const Case cases[] = {
      {"set of one repeated character", kSetcos, q + "[A]\nRandomUserPinChars = 1111\n", false, CKR_ARGUMENTS_BAD,
       "Invalid value for random chars for user PIN: 1111, on token A (number 1)\n"},
      {"set of two characters", kSetcos, q + "[A]\nRandomUserPinChars = 1112\n", false, CKR_OK, ""},
      {"common set checked for the user PIN", kSetcos, q + "RandomPinChars = zz\n[A]\nX = 1\n", false,
       CKR_ARGUMENTS_BAD, "Invalid value for random chars for user PIN: zz, on token A (number 1)\n"},
      {"set not checked for an explicit PIN", kSetcos,
       q + "SoPin = 12345678\n[A]\nUserPin = 1234\nRandomUserPinChars = 1\n", false, CKR_OK, ""},
      {"minimum raised to the card's", kSetcos, q + "[A]\nUserPinMinLen = 2\n", false, CKR_OK, ""},
      {"minimum above the card's maximum", kSetcos, q + "[A]\nUserPinMinLen = 9\n", false, CKR_ARGUMENTS_BAD,
       "Invalid value for minimum user pin length (valid lengths are from 4 to 8): 9, on token A (number 1)\n"},
      {"minimum not a number", kSetcos, q + "[A]\nUserPinMinLen = 4x\n", false, CKR_ARGUMENTS_BAD,
       "Invalid value for minimum user pin length (valid lengths are from 4 to 8): 4x, on token A (number 1)\n"},
      {"minimum of 0", kNoMin, q + "[A]\nUserPinMinLen = 0\n", false, CKR_ARGUMENTS_BAD,
       "Invalid value for minimum user pin length (valid lengths are from 0 to 8): 0, on token A (number 1)\n"},
      {"maximum lowered to the card's", kSetcos, q + "[A]\nUserPinMaxLen = 12\n", false, CKR_OK, ""},
      {"maximum below the card's minimum", kSetcos, q + "[A]\nUserPinMaxLen = 3\n", false, CKR_ARGUMENTS_BAD,
       "Invalid value for maximum user pin length (valid lengths are from 4 to 8): 3, on token A (number 1)\n"},
      {"explicit PIN too short, never shown", kSetcos, q + "[A]\nUserPin = 123\nUserPinMinLen = 2\n", false,
       CKR_ARGUMENTS_BAD,
       "Invalid user PIN value according minimum and maximum lengths (specified lengths are from 4 to 8), on token "
       "A (number 1)\n"},
      {"explicit PIN beyond the effective maximum", kSetcos, q + "[A]\nUserPin = 1234567\nUserPinMaxLen = 6\n", false,
       CKR_ARGUMENTS_BAD,
       "Invalid user PIN value according minimum and maximum lengths (specified lengths are from 4 to 6), on token "
       "A (number 1)\n"},
      {"PUK limits of CosmopolIC", kCosmo, q + "[A]\nUserPuk = 1234567890123456\nUserPukMinLen = 4\n", false, CKR_OK,
       ""},
      {"PUK limits elsewhere are the PIN limits", kSetcos, q + "[A]\nUserPuk = 123456789\n", false, CKR_ARGUMENTS_BAD,
       "Invalid user PUK value according minimum and maximum lengths (specified lengths are from 4 to 8), on token "
       "A (number 1)\n"},
      {"PUK maximum on CosmopolIC", kCosmo, q + "[A]\nUserPukMaxLen = 3\n", false, CKR_ARGUMENTS_BAD,
       "Invalid value for maximum user PUK length (valid lengths are from 4 to 16): 3, on token A (number 1)\n"},
      {"PUK set", kSetcos, q + "[A]\nRandomUserPukChars = 00\n", false, CKR_ARGUMENTS_BAD,
       "Invalid value for random chars for user PUK: 00, on token A (number 1)\n"},
      {"local SO PIN on SetCOS", kSetcos, q + "[A]\nSoPinIsLocal = yes\n", false, CKR_ARGUMENTS_BAD,
       "Admin (Security Officer) PIN can't be local for token, on token A (number 1)\n"},
      {"local SO PIN on IAS-ECC", kIas, q + "[A]\nSoPinIsLocal = yes\n", false, CKR_OK, ""},
      {"SO PIN of a token section is not checked", kSetcos, q + "[A]\nSoPin = 1\n", false, CKR_OK, ""},
      {"global SO PIN too short", kSetcos, q + "SoPin = 1\n[A]\nX = 1\n", false, CKR_ARGUMENTS_BAD,
       "Invalid admin (SO) PIN value according minimum and maximum lengths (specified lengths are from 4 to 8), on "
       "token A (number 1)\n"},
      {"SO PIN set", kSetcos, q + "RandomSoPinChars = 11\n[A]\nX = 1\n", false, CKR_ARGUMENTS_BAD,
       "Invalid value for random chars for admin (Security Officer) PIN: 11, on token A (number 1)\n"},
      {"SO PIN minimum", kSetcos, q + "SoPinMinLen = 10\n[A]\nX = 1\n", false, CKR_ARGUMENTS_BAD,
       "Invalid value for minimum admin PIN length (valid lengths are from 4 to 8): 10, on token A (number 1)\n"},
      {"SO PUK minimum shares the maximum's text", kSetcos, q + "SoPukMinLen = 99\n[A]\nX = 1\n", false,
       CKR_ARGUMENTS_BAD,
       "Invalid value for maximum admin PUK length (valid lengths are from 4 to 8): 99, on token A (number 1)\n"},
      {"SO PUK explicit", kSetcos, q + "SoPuk = 12\n[A]\nX = 1\n", false, CKR_ARGUMENTS_BAD,
       "Invalid admin (SO) PUK value according minimum and maximum lengths (specified lengths are from 4 to 8), on "
       "token A (number 1)\n"},
      {"blocked keyword refused", kSetcos, q + "[A]\nUserPin = <Blocked>\n", false, CKR_ARGUMENTS_BAD,
       "Invalid keyword for UserPin: <Blocked>, on token A (number 1)\n"},
      {"not-inited keyword refused", kSetcos, q + "SoPin = <not inited>\n[A]\nX = 1\n", false, CKR_ARGUMENTS_BAD,
       "Invalid keyword for SoPin: <not inited>, on token A (number 1)\n"},
      {"only the first fault", kSetcos, q + "[A]\nRandomUserPinChars = 11\nUserPinMinLen = 99\n[B]\nUserPin = 1\n",
       false, CKR_ARGUMENTS_BAD, "Invalid value for random chars for user PIN: 11, on token A (number 1)\n"},
      {"second token by its label", kSetcos, q + "[A]\nX = 1\n[B]\nTokenLabel = Szyfr\nUserPinMinLen = 99\n", false,
       CKR_ARGUMENTS_BAD,
       "Invalid value for minimum user pin length (valid lengths are from 4 to 8): 99, on token Szyfr (number 2)\n"},
  };
  runCases(cases, sizeof cases / sizeof cases[0]);
}

// Two kinds of fault are told apart. A name that is absent, cannot be expanded or expands to
// nothing gives "Invalid option OutputPinFile value" with the raw text; a name that expands but
// cannot be opened gives "Can't open file" with the path.
TEST(TemplateChecks, OutputFiles)
{
  const Case cases[] = {
      {"generated values need a token file", kSetcos, "[A]\nX = 1\n", true, CKR_ARGUMENTS_BAD,
       "A: Invalid option OutputPinFile value: \n"},
      {"token file in the token section", kSetcos, "[A]\nOutputPinFile = @DIR@/a.txt\n", true, CKR_OK, ""},
      {"file that cannot be expanded", kSetcos, "OutputPinFile = @DIR@/${Bad-Name}\n[A]\nX = 1\n", true,
       CKR_ARGUMENTS_BAD, "A: Invalid option OutputPinFile value: @DIR@/${Bad-Name}\n"},
      {"file that expands to nothing", kSetcos, "OutputPinFile = $Nothing\n[A]\nX = 1\n", true, CKR_ARGUMENTS_BAD,
       "A: Invalid option OutputPinFile value: $Nothing\n"},
      {"file in a missing directory", kSetcos, "OutputPinFile = @DIR@/none/p.txt\n[A]\nX = 1\n", true,
       CKR_ARGUMENTS_BAD, "Can't open file for writing generated pins: @DIR@/none/p.txt, on token A (number 1)\n"},
      {"link in place of the file", kSetcos, "OutputPinFile = @DIR@/link.txt\n[A]\nX = 1\n", true, CKR_ARGUMENTS_BAD,
       "Can't open file for writing generated pins: @DIR@/link.txt, on token A (number 1)\n"},
      {"token format without the SO values needs the global file", kSetcos,
       "[A]\nOutputPinFile = @DIR@/a.txt\nOutputPinFormat = $UserPin\n", true, CKR_ARGUMENTS_BAD,
       "Global optins: Invalid option OutputPinFile value: \n"},
      {"braced SO values in the token format", kSetcos,
       "[A]\nOutputPinFile = @DIR@/a.txt\nOutputPinFormat = ${__SET_SoPin} ${SoPuk}\n", true, CKR_OK, ""},
      {"generated SO PIN needs the global file without file checks", kSetcos, "[A]\nX = 1\n", false,
       CKR_ARGUMENTS_BAD, "Global optins: Invalid option OutputPinFile value: \n"},
      {"local SO PIN needs no global file", kIas, "SoPuk = <none>\n[A]\nSoPinIsLocal = 1\n", false, CKR_OK, ""},
      {"explicit SO values need no global file", kSetcos, "SoPin = 12345678\nSoPuk = <none>\n[A]\nX = 1\n", false,
       CKR_OK, ""},
      {"global file that cannot be opened", kSetcos, "OutputPinFile = @DIR@/none/g.txt\n[A]\nX = 1\n", false,
       CKR_ARGUMENTS_BAD, "Can't open file for writing generated global admin pin: @DIR@/none/g.txt\n"},
  };
  runCases(cases, sizeof cases / sizeof cases[0]);
}

TEST(TemplateChecks, CheckedFileIsCreatedEmptyAndPrivate)
{
  TempDir dir;
  Template t("OutputPinFile = " + dir.file("pins.txt") + "\n[A]\nX = 1\n");
  ASSERT_TRUE(t.ok());
  CardRecord rec(4, 8, 1);
  ASSERT_EQ(SCardManager::CheckParametrizedTokenParams(&rec.info, &t.sections(), true), CKR_OK);
  struct stat st;
  ASSERT_EQ(stat(dir.file("pins.txt").c_str(), &st), 0);
  // The mask drops the file type bits; 0600 lets the owner alone read and write the file that will
  // hold PINs.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The check opens the file but writes nothing into it yet.
  EXPECT_EQ(st.st_size, 0);
}

// The template has an explicit SO PIN and no SO PUK, so it needs no output file and the result
// depends on the record alone. The records grow more complete: none, one without a reader, one
// without a PKCS#15 view, and a full one whose CKR_OK shows that the template was not the cause of
// the earlier refusals.
TEST(TemplateChecks, ReaderRecordStates)
{
  Template t("SoPin = 12345678\nSoPuk = <none>\n[A]\nX = 1\n");
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(SCardManager::CheckParametrizedTokenParams(nullptr, &t.sections(), false), CKR_FUNCTION_FAILED);
  SCReaderInfo bare("Nothing");
  EXPECT_EQ(SCardManager::CheckParametrizedTokenParams(&bare, &t.sections(), false), CKR_TOKEN_NOT_RECOGNIZED);
  CardRecord noPkcs15(4, 8, 1, false);
  EXPECT_EQ(SCardManager::CheckParametrizedTokenParams(&noPkcs15.info, &t.sections(), false), CKR_FUNCTION_FAILED);
  CardRecord ok(4, 8, 1);
  EXPECT_EQ(SCardManager::CheckParametrizedTokenParams(&ok.info, &t.sections(), false), CKR_OK);
}

// The index counts from 0 and is printed plus one, so 2 becomes "number 3"; -1 drops the token
// part even when a label is given. A null value drops the colon, while an empty one keeps it, as
// in "M: , on token number 2". A null or empty label leaves just the number.
TEST(TemplateChecks, DescriptionFormat)
{
  struct Case {
    const char* message;
    const char* value;
    int index;
    const char* label;
    const char* expected;
  } cases[] = {
      {"M", nullptr, -1, nullptr, "M\n"},
      {"M", "v", -1, "L", "M: v\n"},
      {"M", "v", 0, "L", "M: v, on token L (number 1)\n"},
      {"M", nullptr, 2, "", "M, on token number 3\n"},
      {"M", "", 1, nullptr, "M: , on token number 2\n"},
  };
  for (const Case& c : cases) {
    // A new record per row, since a reused one would still hold the earlier rows' text.
    CardRecord rec(4, 8, 1);
    SCardManager::SetErrorDescriptionInConfigAllAppsOnCard(&rec.info, c.message, c.value, c.index, c.label);
    EXPECT_EQ(rec.errors(), c.expected);
  }
  // Descriptions are appended.
  CardRecord rec(4, 8, 1);
  // Each description brings its own newline, so consecutive calls need no separator.
  SCardManager::SetErrorDescriptionInConfigAllAppsOnCard(&rec.info, "one", nullptr, -1, nullptr);
  SCardManager::SetErrorDescriptionInConfigAllAppsOnCard(&rec.info, "two", nullptr, -1, nullptr);
  EXPECT_EQ(rec.errors(), "one\ntwo\n");
}

}  // namespace
