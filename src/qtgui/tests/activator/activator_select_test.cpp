// The module and token choice of the activation window: a profile of one
// module takes it untouched; of several, the one whose card holds the
// code's token; the token found and shown; the failures told.
#include "activator_fixture.h"

namespace {

using activatortest::ActivatorTest;

class ActivatorSelect : public ActivatorTest {};

TEST_F(ActivatorSelect, ModuleOfTheProfile)
{
  const std::string missing = dir.file("libmissing.so");
  struct Case {
    const char* name;
    std::string list;
    bool chosen;
    std::string path;     // the chosen module
    const char* message;  // the message told, if any
    bool probed;          // the scripted module was loaded to decide
  };
  const Case cases[] = {
      {"one module, not probed", missing, true, missing, "", false},
      {"two modules: the one holding the token", missing + ";" + modulePath, true, modulePath, "", true},
      {"two modules: none holds it", missing + ";" + missing, false, "",
       "Nie znaleziono tokenu dla wskazanego kodu! Proszę podłączyć odpowiednią kartę.", false},
      {"two modules holding it", modulePath + ";" + modulePath, false, "",
       "Pozostaw podłączoną jedynie kartę, którą chcesz aktywować", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(card(CKS_KARVEN_PIN_NOT_INITIALIZED));
    // The live profile's list (a context over a module that does not load
    // could not start).
    ASSERT_EQ(0, mrvSetProfileAttr(gui->profile(), MRVPROFILE_ATTR_PKCS11_LIB_LIST, c.list.data(),
                                   static_cast<long>(c.list.size())));
    Pkcs11Utils::Instance().deinitLibrary();
    const unsigned long before = fakeGet("calls.C_GetFunctionList");
    seen.clear();
    ActivateCardDialog w;
    w.withoutView = true;
    w.tokenNames = QStringList{QStringLiteral("fake token")};
    w.cardSerial = QStringLiteral("0001");
    bool result = !c.chosen;
    {
      guitest::ModalAnswerer answerer(answer(std::string()));
      result = w.selectLibrary();
    }
    EXPECT_EQ(c.chosen, result);
    EXPECT_EQ(QString::fromStdString(c.path), w.libraryPath);
    EXPECT_EQ(c.message[0] == '\0' ? std::vector<std::string>{} : std::vector<std::string>{c.message}, seen);
    EXPECT_EQ(c.probed, fakeGet("calls.C_GetFunctionList") != before);
  }
}

// A token of the code found in a slot described "tolvo" is a cloud token,
// never the card: that module is no candidate.
TEST_F(ActivatorSelect, CloudSlotIsNoCandidate)
{
  ASSERT_NO_FATAL_FAILURE(card(CKS_KARVEN_PIN_NOT_INITIALIZED));
  ASSERT_NO_FATAL_FAILURE(profile(modulePath, modulePath + ";" + dir.file("libmissing.so")));
  fakeSet("lib.karven", 1);
  ActivateCardDialog w;
  w.withoutView = true;
  guitest::ModalAnswerer answerer(answer(std::string()));
  EXPECT_FALSE(w.selectLibrary());
  EXPECT_EQ((std::vector<std::string>{
                "Nie znaleziono tokenu dla wskazanego kodu! Proszę podłączyć odpowiednią kartę."}),
            seen);
}

// The token load: found and shown, or the reader or card missing.
TEST_F(ActivatorSelect, TokenLoad)
{
  struct Case {
    const char* name;
    long slots;
    bool loaded;
    std::vector<std::string> seen;
  };
  const Case cases[] = {
      {"one token", 1, true, {}},
      {"no reader", 0, false, {"Nie znaleziono czytnika."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(card(CKS_KARVEN_PIN_NOT_INITIALIZED));
    fakeSet("slots", static_cast<unsigned long>(c.slots));
    seen.clear();
    ActivateCardDialog w;
    w.withoutView = true;
    w.libraryPath = QString::fromStdString(modulePath);
    bool result = !c.loaded;
    {
      guitest::ModalAnswerer answerer(answer(std::string()));
      result = w.loadToken();
    }
    EXPECT_EQ(c.loaded, result);
    EXPECT_EQ(c.seen, seen);
    if (c.loaded) {
      EXPECT_EQ(QStringLiteral("fake token"), w.tokenName);
      EXPECT_EQ(QStringLiteral("0001"), w.tokenSerial);
      EXPECT_EQ(QStringLiteral("Fake reader"), w.form()->readerInfo->text());
      EXPECT_EQ(QStringLiteral("fake token"), w.form()->tokenInfo->text());
    }
    Pkcs11Utils::Instance().deinitLibrary();
    fakeSet("slots", 1);
  }
}

// A module that does not load: its message, and the window goes.
TEST_F(ActivatorSelect, ModuleThatDoesNotLoad)
{
  ActivateCardDialog w;
  w.withoutView = true;
  w.libraryPath = dir.file("libmissing.so").c_str();
  closeAnswer = QMessageBox::Yes;
  guitest::ModalAnswerer answerer(answer(std::string()));
  EXPECT_FALSE(w.loadToken());
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(Pkcs11Utils::getErrorText(Pkcs11Utils::P11R_LIBRARY_INIT_ERROR).toStdString(), seen.front());
  EXPECT_EQ(QDialog::Rejected, w.result());
}

}  // namespace
