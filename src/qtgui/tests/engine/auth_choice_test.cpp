// The choice of the signing certificate inside authentication: the chosen
// certificate's token, slot, key, DER and module go to both profiles; a
// profile that names its key finds its token without a dialog; a certificate
// that ends soon is announced.
#include <QDir>
#include <QListWidget>
#include <QRegularExpression>

#include "../documents/cert_choice_fixture.h"
#include "documents/SelectUserCertificateDialog.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "viewers/CertificateListWidget.h"

namespace choicetest {
namespace {

// Double-clicks the entry whose text holds `subject`; accepts boxes.
struct PickBySubject {
  QString subject;
  int dialogs = 0;
  bool found = false;
  void operator()(QWidget* w)
  {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      box->accept();
      return;
    }
    auto* dialog = qobject_cast<SelectUserCertificateDialog*>(w);
    if (dialog == nullptr) {
      ADD_FAILURE() << "unexpected dialog " << w->metaObject()->className();
      w->close();
      return;
    }
    ++dialogs;
    auto* list = dialog->findChild<CertificateListWidget*>(QStringLiteral("listWidget"));
    QListWidgetItem* item = nullptr;
    for (int i = 0; list != nullptr && i < list->count(); ++i)
      if (list->item(i)->text().contains(subject))
        item = list->item(i);
    if (item == nullptr) {
      dialog->reject();
      return;
    }
    found = true;
    QTimer::singleShot(0, dialog, [list, item] {
      list->scrollToItem(item);
      const QPoint at = list->visualItemRect(item).center();
      QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
      QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    });
  }
};

bool authChoosing(MrvGuiCtx& e) { return e.auth(false, false, true, true, true, false, nullptr); }

TEST_F(CertChoice, AuthChoiceGoesToBothProfiles)
{
  openChoice("choice");
  ASSERT_FALSE(HasFatalFailure());
  engine->settings->chosenCertificateId.clear();
  PickBySubject pick{QStringLiteral("CN=sign-a")};
  guitest::ModalAnswerer answerer(std::ref(pick));
  const QString settingsFile = ConfManager::getSignerCfgFileName(PROFILE_MEDIA_USER, QString());
  ASSERT_FALSE(QFile::exists(settingsFile));
  ASSERT_TRUE(authChoosing(*engine));
  EXPECT_EQ(1, pick.dialogs);
  EXPECT_TRUE(pick.found);
  EXPECT_TRUE(QFile::exists(settingsFile)) << "the settings are saved after the choice";
  EXPECT_TRUE(answerer.boxes.empty()) << answerer.boxes.front().text.toStdString();

  const std::string slots = tokens_->slots();
  const QByteArray der = tokens_->der("/CN=sign-a");
  MrvProfile* both[] = {engine->profile, mrvGetProfileFromCtx(engine->ctx)};
  for (MrvProfile* p : both) {
    ASSERT_NE(nullptr, p);
    EXPECT_EQ("choice", attr(p, MRVPROFILE_ATTR_SKEY_TOKEN)) << "the label reads back as set";
    EXPECT_EQ("\x11", attr(p, MRVPROFILE_ATTR_SKEY_ID));
    EXPECT_EQ(der.toStdString(), attr(p, MRVPROFILE_ATTR_SKEY_CERT));
    EXPECT_EQ(kModule, attr(p, MRVPROFILE_ATTR_PKCS11_LIB));
    const std::string slot = attr(p, MRVPROFILE_ATTR_READER_NAME);
    EXPECT_EQ(slot, trimmed(slot)) << "the slot reads back as set";
    EXPECT_FALSE(slot.empty());
    EXPECT_NE(std::string::npos, slots.find(slot)) << slot;
  }
  EXPECT_EQ("\x11", engine->settings->chosenCertificateId);
  EXPECT_TRUE(engine->authenticated);
}

// The settings cannot be written after the choice (a folder stands where
// their file goes, which refuses root too): a box names the file, and the
// authentication fails.
TEST_F(CertChoice, AuthChoiceWithUnwritableSettingsIsSaid)
{
  openChoice("choice");
  ASSERT_FALSE(HasFatalFailure());
  engine->settings->chosenCertificateId.clear();
  const QString settingsFile = ConfManager::getSignerCfgFileName(PROFILE_MEDIA_USER, QString());
  ASSERT_TRUE(QDir().mkpath(settingsFile + QStringLiteral("/kept")));
  PickBySubject pick{QStringLiteral("CN=sign-a")};
  guitest::ModalAnswerer answerer(std::ref(pick));
  EXPECT_FALSE(authChoosing(*engine));
  EXPECT_EQ(1, pick.dialogs);
  ASSERT_EQ(1u, answerer.boxes.size());
  EXPECT_TRUE(answerer.boxes[0].text.contains(settingsFile + QStringLiteral(": ")))
      << answerer.boxes[0].text.toStdString();
  EXPECT_FALSE(engine->authenticated);
  QDir(settingsFile).removeRecursively();
}

// The profile's decryption key is on "choice" (kenc) and the first certificate
// chosen is on "lone": the module cannot use keys of two slots. The box names
// that cause (the core's text with the detail it kept), not the remote-signing
// service; the failed choice is undone, so the next attempt asks again and a
// certificate beside the decryption key serves.
TEST_F(CertChoice, FailedChoiceNamesItsCauseAndIsAskedAgain)
{
  openChoice(std::string());
  ASSERT_FALSE(HasFatalFailure());
  engine->settings->chosenCertificateId.clear();
  for (MrvProfile* p : {engine->profile, mrvGetProfileFromCtx(engine->ctx)}) {
    setText(p, MRVPROFILE_ATTR_DKEY_TOKEN, "choice");
    setText(p, MRVPROFILE_ATTR_DKEY_ID, "\x14");
  }
  {
    PickBySubject pick{QStringLiteral("CN=lone")};
    guitest::ModalAnswerer answerer(std::ref(pick));
    EXPECT_FALSE(authChoosing(*engine));
    EXPECT_EQ(1, pick.dialogs);
    EXPECT_TRUE(pick.found);
    ASSERT_EQ(1u, answerer.boxes.size());
    const QString text = answerer.boxes[0].text;
    // The decryption key is not in the chosen certificate's slot.
    EXPECT_EQ(QStringLiteral("Brak klucza odpowiadającego profilowi !!!: token klucza do odszyfrowywania jest w "
                             "innym slocie niż wskazany w profilu"),
              text);
    EXPECT_FALSE(engine->authenticated);
    EXPECT_EQ("", engine->settings->chosenCertificateId);
    for (MrvProfile* p : {engine->profile, mrvGetProfileFromCtx(engine->ctx)})
      EXPECT_EQ("", attr(p, MRVPROFILE_ATTR_SKEY_ID));
  }
  PickBySubject pick{QStringLiteral("CN=sign-a")};
  guitest::ModalAnswerer answerer(std::ref(pick));
  EXPECT_TRUE(authChoosing(*engine));
  EXPECT_EQ(1, pick.dialogs) << "the failed choice is asked again";
  EXPECT_TRUE(answerer.boxes.empty()) << answerer.boxes.front().text.toStdString();
  EXPECT_EQ("\x11", engine->settings->chosenCertificateId);
  EXPECT_EQ("choice", attr(engine->profile, MRVPROFILE_ATTR_SKEY_TOKEN));
  EXPECT_TRUE(engine->authenticated);
}

// The slot description of the token labelled `label` in a pkcs11-tool -L
// listing; empty when it lists no such token.
std::string slotOf(const std::string& listing, const std::string& label)
{
  std::string slot;
  for (const QString& line : QString::fromStdString(listing).split('\n')) {
    const QRegularExpressionMatch s = QRegularExpression(QStringLiteral("^Slot \\d+ \\(0x[0-9a-f]+\\): (.*)$"))
                                          .match(line);
    if (s.hasMatch())
      slot = s.captured(1).trimmed().toStdString();
    const QRegularExpressionMatch l = QRegularExpression(QStringLiteral("^\\s*token label\\s*: (.*)$")).match(line);
    if (l.hasMatch() && l.captured(1).trimmed().toStdString() == label)
      return slot;
  }
  return std::string();
}

struct CauseCase {
  const char* name;
  const char* signToken;
  const char* signId;
  const char* encToken;  // null: no decryption key in the profile
  const char* encId;
  const char* reader;    // "@" and a token's label for its slot, or a slot's name; empty: none
  const char* cause;
};

void PrintTo(const CauseCase& c, std::ostream* os) { *os << c.name; }

class KeySearchCause : public CertChoice, public ::testing::WithParamInterface<CauseCase> {};

// A key search that finds no key for the profile: the box gives the code's
// text and, after it, the cause the search found, for each way the profile's
// keys can be missed (the signing key on "choice" is 0x11, the decryption key
// 0x14, the key on "lone" 0x21).
TEST_P(KeySearchCause, TheBoxNamesTheCause)
{
  const CauseCase& c = GetParam();
  openChoice(c.signToken, c.signId);
  ASSERT_FALSE(HasFatalFailure());
  std::string reader = c.reader;
  if (!reader.empty() && reader[0] == '@') {
    const std::string listing = tokens_->slots();
    reader = slotOf(listing, reader.substr(1));
    ASSERT_FALSE(reader.empty()) << listing;
  }
  for (MrvProfile* p : {engine->profile, mrvGetProfileFromCtx(engine->ctx)}) {
    if (c.encToken != nullptr) {
      setText(p, MRVPROFILE_ATTR_DKEY_TOKEN, c.encToken);
      setText(p, MRVPROFILE_ATTR_DKEY_ID, c.encId);
    }
    if (!reader.empty())
      setText(p, MRVPROFILE_ATTR_READER_NAME, reader);
  }
  PickBySubject pick{QStringLiteral("CN=nothing")};
  guitest::ModalAnswerer answerer(std::ref(pick));
  EXPECT_FALSE(authChoosing(*engine));
  EXPECT_EQ(0, pick.dialogs);
  ASSERT_EQ(1u, answerer.boxes.size());
  EXPECT_EQ(QStringLiteral("Brak klucza odpowiadającego profilowi !!!: ") + QString::fromUtf8(c.cause),
            answerer.boxes[0].text);
  EXPECT_FALSE(engine->authenticated);
}

INSTANTIATE_TEST_SUITE_P(
    CertChoice, KeySearchCause,
    ::testing::Values(
        CauseCase{"DecryptionKeyOnAnotherSlot", "lone", "\x21", "choice", "\x14", "@lone",
                  "token klucza do odszyfrowywania jest w innym slocie niż wskazany w profilu"},
        CauseCase{"SigningKeyOnAnotherSlot", "choice", "\x11", nullptr, nullptr, "@lone",
                  "token klucza do podpisywania jest w innym slocie niż wskazany w profilu"},
        CauseCase{"NoSuchDecryptionKeyOnTheToken", "choice", "\x11", "choice", "\x77", "",
                  "na tokenie nie ma klucza do odszyfrowywania wskazanego w profilu"},
        CauseCase{"NoSuchSigningKeyOnTheToken", "lone", "\x77", nullptr, nullptr, "",
                  "na tokenie nie ma klucza do podpisywania wskazanego w profilu"},
        CauseCase{"NoTokenInTheProfilesSlot", "lone", "\x21", nullptr, nullptr, "no such slot",
                  "w slocie wskazanym w profilu nie ma tokenu"},
        CauseCase{"KeysOnTwoSlots", "lone", "\x21", "choice", "\x14", "",
                  "sig key and enc key must be on the same pkcs#11 slot!"}),
    [](const ::testing::TestParamInfo<CauseCase>& i) { return std::string(i.param.name); });

// The profile names its certificate but no token: the certificate's token
// is found without a dialog and kept in both profiles.
TEST_F(CertChoice, AuthDefaultCertificateWithoutTokenLabel)
{
  openChoice(std::string(), "\x21");
  ASSERT_FALSE(HasFatalFailure());
  PickBySubject pick{QStringLiteral("CN=nothing")};
  guitest::ModalAnswerer answerer(std::ref(pick));
  ASSERT_TRUE(authChoosing(*engine));
  EXPECT_EQ(0, pick.dialogs);
  EXPECT_TRUE(answerer.boxes.empty()) << answerer.boxes.front().text.toStdString();
  EXPECT_EQ("\x21", engine->settings->chosenCertificateId);
  EXPECT_EQ("lone", attr(engine->profile, MRVPROFILE_ATTR_SKEY_TOKEN));
  EXPECT_EQ("lone", attr(mrvGetProfileFromCtx(engine->ctx), MRVPROFILE_ATTR_SKEY_TOKEN));
}

struct EndCase {
  const char* token;
  const char* keyId;
  const char* warning;  // null: none
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.token; }

class AuthCertificateEnd : public CertChoice, public ::testing::WithParamInterface<EndCase> {};

TEST_P(AuthCertificateEnd, WarnedAtFifteenDaysOrFewer)
{
  const EndCase& c = GetParam();
  openChoice(c.token);
  ASSERT_FALSE(HasFatalFailure());
  engine->settings->chosenCertificateId = c.keyId;
  PickBySubject pick{QStringLiteral("CN=nothing")};
  guitest::ModalAnswerer answerer(std::ref(pick));
  ASSERT_TRUE(authChoosing(*engine)) << c.token;
  EXPECT_EQ(0, pick.dialogs) << "the key identifier chooses";
  std::vector<QString> texts;
  for (const guitest::SeenBox& b : answerer.boxes) {
    texts.push_back(b.text);
    EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), b.title);
  }
  std::vector<QString> expected;
  if (c.warning != nullptr)
    expected.push_back(QString::fromUtf8(c.warning));
  EXPECT_EQ(expected, texts) << c.token;
  EXPECT_EQ(c.token, attr(engine->profile, MRVPROFILE_ATTR_SKEY_TOKEN));
}

INSTANTIATE_TEST_SUITE_P(Days, AuthCertificateEnd,
                         ::testing::Values(EndCase{"exp1", "\x31", "Certyfikat straci ważność za 1 dzień."},
                                           EndCase{"exp15", "\x32", "Certyfikat straci ważność za 15 dni."},
                                           EndCase{"exp16", "\x33", nullptr}),
                         [](const ::testing::TestParamInfo<EndCase>& i) { return std::string(i.param.token); });

}  // namespace
}  // namespace choicetest
