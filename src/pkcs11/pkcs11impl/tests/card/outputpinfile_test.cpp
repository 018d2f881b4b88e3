// The output PIN file: token and card lines from their formats and the
// template's results, appended across runs to a private file that is never
// reached through a link.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "src/pkcs11/pkcs11impl/card/scardmgr.h"
#include "section.h"
#include "src/pkcs11/pkcs11impl/tests/card/template_card.h"
#include "src/pkcs11/pkcs11impl/card/tokentemplate.h"

using templatecard::CardRecord;
using templatecard::readAll;
using templatecard::TempDir;
using templatecard::Template;

namespace {

// A template after a run set its results on the first token.
void setResults(CfgSectionList& l)
{
  CfgSection* g = tokentemplate::GlobalSection(&l);
  SCardManager::SetOptionStringValue(g, "TokenSerialNumber", "0A1B2C");
  SCardManager::SetOptionStringValue(g, "CardModel", "Generic Card");
  CfgSection* t = tokentemplate::TokenSection(&l, 0);
  SCardManager::SetOptionStringValue(t, "__SET_TokenLabel", "KARVEN");
  SCardManager::SetOptionStringValue(t, "__SET_UserPin", "1234");
  SCardManager::SetOptionStringValue(t, "__SET_UserPuk", "");
  SCardManager::SetOptionStringValue(t, "__SET_SoPin", "87654321");
  SCardManager::SetOptionStringValue(t, "__SET_SoPuk", "");
}

TEST(OutputPinFile, TokenLines)
{
  struct Case {
    const char* what;
    std::string keys;  // global keys besides OutputPinFile; @T@ starts the token section
    std::string line;
  } cases[] = {
      {"default format", "@T@",
       "Token: KARVEN, SerialNumber: 0A1B2C, SoPin: 87654321, SoPuk: , UserPin: 1234, UserPuk: \n"},
      {"global PUK keyword kept over the empty result", "UserPuk = <none>\n@T@",
       "Token: KARVEN, SerialNumber: 0A1B2C, SoPin: 87654321, SoPuk: , UserPin: 1234, UserPuk: <none>\n"},
      {"escaped dollar", "OutputPinFormat = $$UserPin=$UserPin!\n@T@", "$UserPin=1234!"},
      {"token format over the global one", "OutputPinFormat = G\n@T@OutputPinFormat = T${TokenIndex}\n", "T0"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string text = "OutputPinFile = " + dir.file("pins.txt") + "\n" + c.keys;
    text.replace(text.find("@T@"), 3, "[Podpis]\nTokenIndex = 0\n");
    Template t(text);
    ASSERT_TRUE(t.ok()) << c.what;
    setResults(t.sections());
    CardRecord rec(4, 8, 1);
    ASSERT_EQ(SCardManager::WriteParametrizedTokenParams(&rec.info, 0, &t.sections(), nullptr), CKR_OK) << c.what;
    EXPECT_EQ(readAll(dir.file("pins.txt")), c.line) << c.what;
    EXPECT_EQ(rec.errors(), "") << c.what;
  }
}

TEST(OutputPinFile, AppendsPrivatelyAndMarksTheSoPin)
{
  TempDir dir;
  const std::string path = dir.file("pins.txt");
  for (int run = 0; run < 2; ++run) {
    Template t("OutputPinFile = " + path + "\nOutputPinFormat = \"$UserPin/$SoPin\\n\"\n[Podpis]\nX = 1\n");
    ASSERT_TRUE(t.ok());
    setResults(t.sections());
    ASSERT_EQ(SCardManager::WriteParametrizedTokenParams(nullptr, 0, &t.sections(), nullptr), CKR_OK);
    EXPECT_TRUE(SCardManager::GetOptionBoolValue(tokentemplate::TokenSection(&t.sections(), 0), "__SET_SoPinSaved",
                                                 false));
  }
  EXPECT_EQ(readAll(path), "1234/87654321\n1234/87654321\n");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A local SO PIN is not marked as saved.
  Template local("OutputPinFile = " + path + "\n[Podpis]\n__SET_SoPinIsLocal = yes\n");
  ASSERT_TRUE(local.ok());
  ASSERT_EQ(SCardManager::WriteParametrizedTokenParams(nullptr, 0, &local.sections(), nullptr), CKR_OK);
  EXPECT_FALSE(SCardManager::GetOptionBoolValue(tokentemplate::TokenSection(&local.sections(), 0),
                                                "__SET_SoPinSaved", false));
}

TEST(OutputPinFile, TokenLineFaults)
{
  TempDir dir;
  symlink(dir.file("target").c_str(), dir.file("link.txt").c_str());
  struct Case {
    const char* what;
    std::string text;
    int index;
    CK_RV rv;
    std::string errorStart;  // of the reader's description
  } cases[] = {
      {"no global section writes nothing", "[Podpis]\nOutputPinFile = " + dir.file("x.txt") + "\n", 0, CKR_OK, ""},
      {"no file writes nothing", "X = 1\n[Podpis]\nY = 1\n", 0, CKR_OK, ""},
      {"file that cannot be expanded", "OutputPinFile = ${a-b}\n[Podpis]\nTokenLabel = Podpis\n", 0,
       CKR_ARGUMENTS_BAD, "Podpis: Invalid option OutputPinFile value: ${a-b}\n"},
      {"label set by the run names the token", "OutputPinFile = ${a-b}\n[Podpis]\n__SET_TokenLabel = Run\n", 0,
       CKR_ARGUMENTS_BAD, "Run: Invalid option OutputPinFile value: ${a-b}\n"},
      {"bad format", "OutputPinFile = " + dir.file("x.txt") + "\n[Podpis]\nOutputPinFormat = ${x\n", 0,
       CKR_ARGUMENTS_BAD, "Token numer 0: Invalid variable OutputPinFormat contents: ${x\n"},
      {"default label named by number", "OutputPinFile = ${a-b}\n[Podpis]\nTokenLabel = <default>\n", 0,
       CKR_ARGUMENTS_BAD, "Token numer 0: Invalid option OutputPinFile value: ${a-b}\n"},
      {"missing token named by number", "OutputPinFile = ${a-b}\n", 3, CKR_ARGUMENTS_BAD,
       "Token numer 4294967295: Invalid option OutputPinFile value: ${a-b}\n"},
      {"link in place of the file", "OutputPinFile = " + dir.file("link.txt") + "\n[Podpis]\nY = 1\n", 0,
       CKR_FUNCTION_FAILED, "Token numer 0: Can't open output pin file " + dir.file("link.txt") + ": "},
  };
  for (const Case& c : cases) {
    Template t(c.text);
    ASSERT_TRUE(t.ok()) << c.what;
    CardRecord rec(4, 8, 1);
    EXPECT_EQ(SCardManager::WriteParametrizedTokenParams(&rec.info, c.index, &t.sections(), nullptr), c.rv) << c.what;
    EXPECT_EQ(rec.errors().substr(0, c.errorStart.size()), c.errorStart) << c.what;
    if (c.errorStart.empty()) {
      EXPECT_EQ(rec.errors(), "") << c.what;
    }
  }
  EXPECT_EQ(access(dir.file("target").c_str(), F_OK), -1);
  EXPECT_EQ(access(dir.file("x.txt").c_str(), F_OK), -1);
}

TEST(OutputPinFile, CardLineRules)
{
  struct Case {
    const char* what;
    std::string keys;
    bool written;
  } cases[] = {
      {"no SO PIN handed over", "SoPin = <random>\n", false},
      {"handed-over SO PIN differs from the template's", "__SET_SoPin = 11112222\nSoPin = <random>\n", true},
      {"handed-over SO PIN equals the template's", "__SET_SoPin = 11112222\nSoPin = 11112222\n", false},
      {"equal but WriteAllPins", "__SET_SoPin = 11112222\nSoPin = 11112222\nWriteAllPins = yes\n", true},
      {"already saved", "__SET_SoPin = 11112222\n__SET_SoPinSaved = 1\n", false},
      {"already saved but WriteAllPins", "__SET_SoPin = 11112222\n__SET_SoPinSaved = 1\nWriteAllPins = tak\n", true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Template t("OutputPinFile = " + dir.file("card.txt") + "\nCardModel = Generic Card\nTokenSerialNumber = 0A\n" +
               c.keys + "[Podpis]\nOutputPinFile = " + dir.file("token.txt") + "\n");
    ASSERT_TRUE(t.ok()) << c.what;
    ASSERT_EQ(SCardManager::WriteParametrizedTokenGlobalSoPinIfNeeded(nullptr, &t.sections(), nullptr), CKR_OK)
        << c.what;
    EXPECT_EQ(readAll(dir.file("card.txt")),
              c.written ? "Card: Generic Card, SerialNumber: 0A, SoPin: 11112222, SoPuk: \n" : "")
        << c.what;
    EXPECT_EQ(access(dir.file("token.txt").c_str(), F_OK), -1) << c.what << ": the token's file is not the card's";
  }
}

TEST(OutputPinFile, CardLineFaults)
{
  TempDir dir;
  struct Case {
    const char* what;
    std::string keys;
    CK_RV rv;
    std::string errorStart;
  } cases[] = {
      {"bad format", "OutputPinFile = " + dir.file("c.txt") + "\nOutputGlobalSoPinFormat = ${Bad-}\n",
       CKR_ARGUMENTS_BAD, "Invalid variable OutputGlobalSoPinFormat contents: ${Bad-}\n"},
      {"file that cannot be expanded", "OutputPinFile = ${Bad-}\n", CKR_ARGUMENTS_BAD,
       "Global optins: Invalid option OutputPinFile value: ${Bad-}\n"},
      {"file that cannot be opened", "OutputPinFile = " + dir.file("none/c.txt") + "\n", CKR_FUNCTION_FAILED,
       "Can't open output pin file: "},
  };
  for (const Case& c : cases) {
    Template t("__SET_SoPin = 11112222\n" + c.keys);
    ASSERT_TRUE(t.ok()) << c.what;
    CardRecord rec(4, 8, 1);
    EXPECT_EQ(SCardManager::WriteParametrizedTokenGlobalSoPinIfNeeded(&rec.info, &t.sections(), nullptr), c.rv)
        << c.what;
    EXPECT_EQ(rec.errors().substr(0, c.errorStart.size()), c.errorStart) << c.what;
    EXPECT_EQ(rec.errors().find("11112222"), std::string::npos) << c.what << ": the SO PIN reached a description";
  }
}

TEST(OutputPinFile, PathGivenByTheCaller)
{
  TempDir dir;
  Template t("OutputPinFile = ${Bad-}\nOutputPinFormat = x\n[Podpis]\nY = 1\n");
  ASSERT_TRUE(t.ok());
  ASSERT_EQ(SCardManager::WriteParametrizedTokenParams(nullptr, 0, &t.sections(), dir.file("given.txt").c_str()),
            CKR_OK);
  EXPECT_EQ(readAll(dir.file("given.txt")), "x");
}

}  // namespace
