// The activation code of a new card, both forms and both modes: codes built
// by python3-cryptography (AES-128-CBC) from recipes, parsed by the widget-free
// parse and by the card activation window of the renewal program's build,
// which must answer alike (same acceptance, message, fields and certificates).
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <sstream>
#include <string>
#include <vector>

#include "activation/ActivateCardDialog.h"
#include "activation/ActivationCode.h"
#include "activation_codes.h"
#include "rezede_manager_fixture.h"
#include "suite_cli.h"
#include "suite_need.h"

namespace {

constexpr const char* kKeyHex = "000102030405060708090a0b0c0d0e0f";
const char kTitle[] = "MORVELAN Odnowienie certyfikatu";
const std::string kFormat = "Nieprawidłowy format pliku z kodem aktywacyjnym ";

std::string messageFor(const std::string& reason)
{
  if (reason.empty())
    return std::string();
  const std::pair<const char*, const char*> texts[] = {
      {"count", "(błędna liczba tokenów)"},       {"iv", "(pusty iv)"},
      {"cert", "(pusty certyfikat)"},             {"decrypt", "(błąd deszyfrowania)"},
      {"pinlen", "(błędna długość PIN'u)"},       {"pin", "(nie można odszyfrować PIN'u)"}};
  if (reason == "nokey")
    return "Konfiguracja: Brak klucza kodów aktywacyjnych (ustawienie GuiActivationCodeKey). Nie można odczytać kodu.";
  for (const auto& t : texts)
    if (reason == t.first)
      return kFormat + t.second;
  ADD_FAILURE() << "unknown reason " << reason;
  return std::string();
}

std::vector<std::string> splitList(const std::string& text)
{
  std::vector<std::string> out;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ','))
    if (!item.empty())
      out.push_back(item);
  return out;
}

class ActivationCodeTest : public rezedetest::RezedeEngineTest {
protected:
  void SetUp() override
  {
    RezedeEngineTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("python3", "python3-cryptography");
    gui->confManager()->GuiActivationCodeKey = kKeyHex;
  }
  // The codes of `recipes`, one a line, under the test key.
  std::vector<std::string> generate(const std::vector<std::string>& recipes)
  {
    return rezedetest::activationCodes(dir, kKeyHex, recipes);
  }

  // The certificates read equal the generator's DER of `names`, in order.
  void expectCertificates(const std::vector<SignedCertificate>& got, const std::string& names)
  {
    const std::vector<std::string> want = splitList(names);
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i) {
      std::vector<char> der;
      got[i].writeToVector(der);
      EXPECT_EQ(suitetest::readFile<std::string>(dir.file(want[i] + ".der")), std::string(der.begin(), der.end()))
          << "certificate " << want[i];
    }
  }

  suitetest::ScratchDir dir;
};

// ------------------------------------------------------------ table

class ActivationCodeForms : public ActivationCodeTest {};

TEST_F(ActivationCodeForms, ParseAndWindowAnswerAlike)
{
  struct Case {
    const char* name;
    std::string recipe;
    bool renewal;
    const char* reason;  // "" accepted, "silent" refused without a message
    const char* transport;
    const char* serial;
    const char* certs;  // common names, in order
    const char* names;  // token names, in order
    bool twoPins;
    const char* secrets;  // card PIN, sign PIN, PUK joined by ","
    const char* keyHex = kKeyHex;
  };
  const std::string iv = "{iv}";
  const std::string pins = "{secret:1111};{secret:2222};{secret:87654321}";
  const Case cases[] = {
      // Unversioned form.
      {"three fields: one certificate, no name", ";AGENT;" + iv + ";{cert:A}", false, "", "AGENT", "", "A", "",
       false, ""},
      {"four fields: certificate and name", ";AGENT;" + iv + ";{cert:A};TOK1", false, "", "AGENT", "", "A", "TOK1",
       false, ""},
      {"six fields: two tokens", ";AGENT;" + iv + ";{cert:A};TOK1;{cert:B};TOK2", false, "", "AGENT", "", "A,B",
       "TOK1,TOK2", true, ""},
      {"five fields", ";AGENT;" + iv + ";{cert:A};TOK1;{cert:B}", false, "count", "", "", "", "", false, ""},
      {"two fields", ";AGENT;" + iv, false, "count", "", "", "", "", false, ""},
      {"lower-case v1 is a transport code", ";v1;" + iv + ";{cert:A};TOK1", false, "", "v1", "", "A", "TOK1", false,
       ""},
      {"empty vector after the certificate decoded", ";AGENT;;{cert:A};TOK1", false, "iv", "AGENT", "", "", "",
       false, ""},
      {"empty vector and empty certificate", ";AGENT;;;TOK1", false, "cert", "AGENT", "", "", "", false, ""},
      {"vector of eight bytes", ";AGENT;{shortiv};{cert:A};TOK1", false, "decrypt", "AGENT", "", "", "", false, ""},
      {"wrong padding", ";AGENT;" + iv + ";{badpad:A};TOK1", false, "decrypt", "AGENT", "", "", "", false, ""},
      {"bytes after the certificate", ";AGENT;" + iv + ";{certtail:A};TOK1", false, "decrypt", "AGENT", "", "", "",
       false, ""},
      {"plaintext no certificate", ";AGENT;" + iv + ";{notcert};TOK1", false, "decrypt", "AGENT", "", "", "", false,
       ""},
      {"under another key", ";AGENT;" + iv + ";{otherkey:A};TOK1", false, "decrypt", "AGENT", "", "", "", false, ""},
      {"second certificate bad: the first stays", ";AGENT;" + iv + ";{cert:A};TOK1;{badpad:B};TOK2", false,
       "decrypt", "AGENT", "", "A", "TOK1", false, ""},
      // No key in the settings: the text names the setting, not the file's format.
      {"no key in the settings", ";AGENT;" + iv + ";{cert:A};TOK1", false, "nokey", "AGENT", "", "", "", false, "", ""},
      {"no leading separator", "AGENT;" + iv + ";{cert:A};TOK1", false, "silent", "", "", "", "", false, ""},
      // Versioned form with a transport code.
      {"ten fields: three certificates",
       ";V1;SN1;AGENT;" + iv + ";{cert:A};T1;{cert:B};T2;{cert:C};T3", false, "", "AGENT", "SN1", "A,B,C",
       "T1,T2,T3", true, ""},
      {"ten fields, reading stops at an empty certificate", ";V2;SN1;AGENT;" + iv + ";{cert:A};T1;;T2;{cert:C};T3",
       false, "", "AGENT", "SN1", "A", "T1", false, ""},
      {"five fields, no certificate", ";V1;SN1;AGENT;" + iv + ";", false, "", "AGENT", "SN1", "", "", false, ""},
      {"eight fields", ";V1;SN1;AGENT;" + iv + ";{cert:A};T1;{cert:B};T2", false, "count", "", "", "", "", false,
       ""},
      {"six fields", ";V1;SN1;AGENT;" + iv + ";{cert:A};T1", false, "count", "", "", "", "", false, ""},
      {"four fields", ";V1;SN1;AGENT;" + iv, false, "count", "", "", "", "", false, ""},
      {"three fields", ";V1;SN1;AGENT", false, "count", "", "", "", "", false, ""},
      {"five fields without transport code", ";V1;SN1;;" + iv + ";x", false, "count", "", "", "", "", false, ""},
      {"eight fields without transport code", ";V1;SN1;;" + iv + ";{cert:A};" + pins, false, "count", "", "", "", "",
       false, ""},
      {"last certificate without its name", ";V1;SN1;AGENT;" + iv + ";{cert:A};T1;{cert:B}", false, "count",
       "AGENT", "SN1", "A", "T1", false, ""},
      {"empty vector before any certificate", ";V1;SN1;AGENT;;{cert:A};T1;{cert:B};T2;;", false, "iv", "", "SN1", "",
       "", false, ""},
      {"versioned bytes after the certificate", ";V1;SN1;AGENT;" + iv + ";{certtail:A};T1;", false, "decrypt",
       "AGENT", "SN1", "", "", false, ""},
      // Versioned form with the card's current codes.
      {"one certificate and the codes", ";V1;SN2;;" + iv + ";{cert:A};T1;" + pins, false, "", "", "SN2", "A", "T1",
       false, "1111,2222,87654321"},
      {"two certificates and the codes", ";V2;SN2;;" + iv + ";{cert:A};T1;{cert:B};T2;" + pins, false, "", "",
       "SN2", "A,B", "T1,T2", true, "1111,2222,87654321"},
      {"seven fields: the codes, no certificate", ";V1;SN2;;" + iv + ";" + pins, false, "", "", "SN2", "", "", false,
       "1111,2222,87654321"},
      {"ten fields without transport code", ";V1;SN2;;" + iv + ";{cert:A};T1;x;" + pins, false, "count", "", "", "",
       "", false, ""},
      {"secret of sixteen characters", ";V1;SN2;;" + iv + ";AAAAAAAAAAAAAAAA;{secret:2};{secret:3}", false, "pinlen",
       "", "SN2", "", "", false, ""},
      {"secret of a vector alone", ";V1;SN2;;" + iv + ";EREREREREREREREREREREQ==;{secret:2};{secret:3}", false,
       "pin", "", "SN2", "", "", false, ""},
      {"secret with wrong padding, the first read stays", ";V1;SN2;;" + iv + ";{secret:1111};{secretbadpad};{secret:3}",
       false, "pin", "", "SN2", "", "", false, "1111"},
      // No key in the settings: the text names the setting, not the code's format.
      {"codes without key", ";V1;SN2;;" + iv + ";" + pins, false, "nokey", "", "SN2", "", "", false, "", ""},
      // A renewal's transport code decrypts nothing: it needs no key.
      {"renewal, transport code without key", ";V1;SN3;AGENT;" + iv + ";{cert:A};T1;{badpad:B}", true, "", "AGENT",
       "SN3", "", "", false, "", ""},
      // Renewal mode: seven versioned fields, no certificate read.
      {"renewal, transport code", ";V1;SN3;AGENT;" + iv + ";{cert:A};T1;{badpad:B}", true, "", "AGENT", "SN3", "",
       "", false, ""},
      {"renewal, the codes", ";V2;SN3;;" + iv + ";" + pins, true, "", "", "SN3", "", "", false, "1111,2222,87654321"},
      {"renewal, nine fields", ";V1;SN3;AGENT;" + iv + ";{cert:A};T1;{cert:B};T2", true, "count", "", "", "", "",
       false, ""},
      {"renewal, empty vector", ";V1;SN3;AGENT;;x;y;z", true, "iv", "", "SN3", "", "", false, ""},
  };
  std::vector<std::string> recipes;
  for (const Case& c : cases)
    recipes.push_back(c.recipe);
  const std::vector<std::string> codes = generate(recipes);
  ASSERT_FALSE(HasFailure());
  for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.name);
    const std::string reason = c.reason;
    const bool accepted = reason.empty();
    const std::string message = reason == "silent" ? std::string() : messageFor(reason);
    const QString code = QString::fromStdString(codes[k]);
    const std::vector<std::string> secrets = splitList(c.secrets);

    // The widget-free parse.
    ActivationCodeContent content;
    QString text;
    EXPECT_EQ(accepted, parseActivationCode(code, c.renewal, c.keyHex, content, text));
    EXPECT_EQ(message, text.toStdString());
    EXPECT_EQ(c.transport, content.transportCode.toStdString());
    EXPECT_EQ(c.serial, content.cardSerial.toStdString());
    expectCertificates(content.userCertificates, c.certs);
    EXPECT_EQ(c.names, content.tokenNames.join(QLatin1Char(',')).toStdString());
    EXPECT_EQ(static_cast<int>(secrets.size()), content.secretsRead);
    const QString* read[] = {&content.cardPin, &content.signPin, &content.cardPuk};
    for (size_t i = 0; i < secrets.size(); ++i)
      EXPECT_EQ(secrets[i], read[i]->toStdString());
    if (accepted) {
      EXPECT_EQ(c.twoPins, content.twoPins);
    }

    // The renewal program's window, with the key from its settings.
    gui->confManager()->GuiActivationCodeKey = c.keyHex;
    ActivateCardDialog dialog;
    dialog.withoutView = true;
    QString callers = code;
    bool twoPins = !c.twoPins;
    guitest::ModalAnswerer boxes;
    EXPECT_EQ(accepted, dialog.checkActivationCode(callers, &twoPins, c.renewal));
    if (message.empty()) {
      EXPECT_TRUE(boxes.boxes.empty());
    } else if (boxes.boxes.size() == 1) {
      EXPECT_EQ(message, boxes.boxes[0].text.toStdString());
      EXPECT_EQ(kTitle, boxes.boxes[0].title.toStdString());
    } else {
      ADD_FAILURE() << boxes.boxes.size() << " message boxes";
    }
    EXPECT_EQ(code.startsWith(QLatin1Char(';')) ? code.mid(1) : code, callers);
    EXPECT_EQ(code, dialog.activationCode);
    EXPECT_EQ(c.transport, dialog.transportCode.toStdString());
    EXPECT_EQ(c.serial, dialog.cardSerial.toStdString());
    expectCertificates(dialog.userCertificates, c.certs);
    EXPECT_EQ(c.names, dialog.tokenNames.join(QLatin1Char(',')).toStdString());
    const QString* kept[] = {&dialog.cardPin, &dialog.signPin, &dialog.cardPuk};
    for (size_t i = 0; i < 3; ++i)
      EXPECT_EQ(i < secrets.size() ? secrets[i] : std::string(), kept[i]->toStdString());
    EXPECT_EQ(!accepted, dialog.activationCodeRequired);
    EXPECT_EQ(accepted && !c.renewal, dialog.activationCodeLoaded);
    EXPECT_EQ(accepted && !c.renewal && *c.certs != '\0', dialog.certificateLoaded);
    // Refused: the caller's flag is left alone.
    EXPECT_EQ(accepted ? c.twoPins : !c.twoPins, twoPins);
    gui->confManager()->GuiActivationCodeKey = kKeyHex;
  }
}

// A later code replaces the lists of the one before; a refused one keeps
// the flags of the last accepted code.
TEST_F(ActivationCodeForms, LaterCodeReplacesLists)
{
  const std::vector<std::string> codes =
      generate({";AGENT;{iv};{cert:A};T1;{cert:B};T2", ";V1;SN;AGENT2;{iv};{cert:C};T3;", ";AGENT;{iv};{badpad:A}"});
  ASSERT_FALSE(HasFailure());
  ActivateCardDialog dialog;
  dialog.withoutView = true;
  guitest::ModalAnswerer boxes;
  bool twoPins = false;
  QString code = QString::fromStdString(codes[0]);
  ASSERT_TRUE(dialog.checkActivationCode(code, &twoPins, false));
  EXPECT_TRUE(twoPins);
  code = QString::fromStdString(codes[1]);
  ASSERT_TRUE(dialog.checkActivationCode(code, &twoPins, false));
  EXPECT_FALSE(twoPins);
  expectCertificates(dialog.userCertificates, "C");
  EXPECT_EQ(QStringList{QStringLiteral("T3")}, dialog.tokenNames);
  EXPECT_EQ(QStringLiteral("SN"), dialog.cardSerial);
  code = QString::fromStdString(codes[2]);
  EXPECT_FALSE(dialog.checkActivationCode(code, &twoPins, false));
  EXPECT_TRUE(dialog.userCertificates.empty());
  EXPECT_TRUE(dialog.tokenNames.isEmpty());
  EXPECT_EQ(QStringLiteral("AGENT"), dialog.transportCode);
  EXPECT_TRUE(dialog.activationCodeLoaded);
  EXPECT_TRUE(dialog.certificateLoaded);
  EXPECT_FALSE(dialog.activationCodeRequired);
  // The window's own member as the caller's text loses its separator too.
  dialog.activationCode = QString::fromStdString(codes[0]);
  EXPECT_TRUE(dialog.checkActivationCode(dialog.activationCode, &twoPins, false));
  EXPECT_EQ(QString::fromStdString(codes[0]).mid(1), dialog.activationCode);
}

// Hostile texts end with a refusal, never a crash: the separator alone, a
// flood of separators, Base64 of garbage in every field.
TEST_F(ActivationCodeForms, HostileTexts)
{
  struct Case {
    const char* name;
    QString code;
    bool renewal;
  };
  const Case cases[] = {
      {"separator alone", QStringLiteral(";"), false},
      {"separator alone, renewal", QStringLiteral(";"), true},
      {"V1 alone", QStringLiteral(";V1"), false},
      {"many separators", QString(5001, QLatin1Char(';')), false},
      {"many separators, versioned", QStringLiteral(";V1") + QString(5001, QLatin1Char(';')), false},
      {"garbage Base64", QStringLiteral(";A;////;////;B;////;C"), false},
      {"garbage secrets", QStringLiteral(";V1;S;;////;") + QString(3, QLatin1Char('x')).repeated(3), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ActivationCodeContent content;
    QString message;
    EXPECT_FALSE(parseActivationCode(c.code, c.renewal, kKeyHex, content, message));
    EXPECT_FALSE(message.isEmpty());
    EXPECT_TRUE(content.userCertificates.empty());
  }
}

}  // namespace
