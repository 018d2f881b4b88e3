// The language table, the general page (language switched at once and
// brought back by Cancel, the built-in file dialogs stored at once), the
// update page against an HTTP double (no server, an answer, a refused port)
// and the session-keeping key without a home directory.
#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "mainwindow/GuiConstants.h"
#include "mainwindow/main_window_fixture.h"
#include "mainwindow/signer_fixture.h"
#include "settings/KeepSessionOpen.h"
#include "settings/Languages.h"
#include "settings/SettingsGeneralWidget.h"
#include "settings/UpdateWidget.h"
#include "settings_files_fixture.h"

namespace {

// ---------------------------------------------------------------- the table

TEST(SettingsGeneralLanguages, LookupsStayInsideTheTable)
{
  struct AtCase {
    int index;
    const char* code;
  } atCases[] = {{-1, "pl"}, {0, "pl"}, {1, "en"}, {2, "uk"}, {3, "ru"}, {4, "pl"}};
  for (const AtCase& c : atCases)
    EXPECT_EQ(QString::fromLatin1(c.code), Languages::getLangAtIndex(c.index)) << c.index;
  struct IndexCase {
    const char* code;
    int index;
  } indexCases[] = {{"pl", 0}, {"en", 1}, {"uk", 2}, {"ru", 3}, {"PL", -1}, {"", -1}, {"de", -1}};
  for (const IndexCase& c : indexCases)
    EXPECT_EQ(c.index, Languages::getIndexOfLang(QString::fromLatin1(c.code))) << c.code;

  QStandardItemModel model;
  Languages::prepareModel(&model);
  const char* shown[] = {"Polski", "English", "Українська", "Русский"};
  const char* lower[] = {"polski", "english", "ukrainian", "russian"};
  ASSERT_EQ(4, model.rowCount());
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(QString::fromUtf8(shown[r]), model.item(r)->text());
    EXPECT_EQ(QString::fromLatin1(lower[r]), model.item(r)->accessibleText());
    EXPECT_FALSE(model.item(r)->icon().isNull()) << r;
  }
}

// The child half: the language found in the locale the parent set.
TEST(SettingsGeneralChild, DISABLED_SystemLang)
{
  ASSERT_NE(nullptr, std::getenv("SIGNER_CHILD_OUT")) << "SettingsGeneralLocale.SystemLang starts this one";
  signertest::ChildProgram::report(QStringLiteral("lang"), Languages::getSystemLang());
}

class SettingsGeneralLocale : public guitest::GuiTest {};

TEST_F(SettingsGeneralLocale, SystemLangFromTheLocaleName)
{
  struct Case {
    const char* locale;
    const char* code;
  } cases[] = {{"uk_UA.UTF-8", "uk"}, {"ru_RU.UTF-8", "ru"}, {"de_DE.UTF-8", "en"},
               {"PL", "pl"},          {"en_PL", "pl"},  // "pl" is found in the country part first
               {"pl_PL.UTF-8", "pl"}};
  for (const Case& c : cases) {
    const signertest::ChildRun run =
        signertest::runChildHalf("SettingsGeneralChild.DISABLED_SystemLang", {}, home.file("out"),
                                 {{QStringLiteral("LC_ALL"), QString::fromLatin1(c.locale)}});
    ASSERT_EQ(0, run.exitCode) << run.output.toStdString();
    EXPECT_EQ(QString::fromLatin1(c.code), run.value(QStringLiteral("lang"))) << c.locale;
  }
}

// ---------------------------------------------------------------- general page

class SettingsGeneralPage : public settingstest::SettingsStore {
protected:
  void TearDown() override
  {
    page.reset();
    SettingsStore::TearDown();
  }
  void make(const QString& lang)
  {
    engine->settings->GuiLang = lang;
    page.reset(new SettingsGeneralWidget);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
  }
  QComboBox* combo() const { return page->findChild<QComboBox*>(QStringLiteral("languageComboBox")); }
  static QStringList codes(const QSignalSpy& spy)
  {
    QStringList out;
    for (const QList<QVariant>& args : spy)
      out << args.at(0).toString();
    return out;
  }

  std::unique_ptr<SettingsGeneralWidget> page;
};

TEST_F(SettingsGeneralPage, PickedLanguageGoesAtOnceAndCancelBringsBackTheAccepted)
{
  struct Case {
    const char* name;
    const char* stored;
    const char* inUse;  // the language the program runs in
    const char* shown;
    std::vector<int> picks;
    bool acceptAfterPicks;
    QStringList atPicks;
    QStringList atCancel;
  } cases[] = {
      {"pick then cancel", "pl", "pl", "pl", {1}, false, {"en"}, {"pl"}},
      {"back to the first before cancel", "pl", "pl", "pl", {1, 0}, false, {"en", "pl"}, {}},
      {"accepted, then cancel", "uk", "pl", "uk", {3}, true, {"ru"}, {}},
      {"stored, another in use", "pl", "en", "pl", {}, false, {}, {}},
      // No language stored, or one the list does not hold: the field shows
      // the language in use, and cancel returns to it.
      {"none stored, English in use", "", "en", "en", {}, false, {}, {}},
      {"none stored, Polish in use, then a pick", "", "pl", "pl", {1}, false, {"en"}, {"pl"}},
      {"unknown stored code", "xx", "en", "en", {}, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QLocale::setDefault(QLocale(QString::fromLatin1(c.inUse)));
    make(QString::fromLatin1(c.stored));
    QLocale::setDefault(QLocale(QStringLiteral("pl")));
    ASSERT_NE(nullptr, combo());
    EXPECT_EQ(Languages::getIndexOfLang(QString::fromLatin1(c.shown)), combo()->currentIndex());
    EXPECT_FALSE(combo()->currentText().isEmpty());
    QSignalSpy spy(page.get(), &SettingsGeneralWidget::languageChanged);
    for (int p : c.picks)
      combo()->setCurrentIndex(p);
    EXPECT_EQ(c.atPicks, codes(spy));
    if (c.acceptAfterPicks) {
      EXPECT_TRUE(page->acceptSettings());
    }
    spy.clear();
    page->cancel();
    EXPECT_EQ(c.atCancel, codes(spy));
  }
}

TEST_F(SettingsGeneralPage, UnknownStoredCodeAcceptsPolish)
{
  QLocale::setDefault(QLocale(QStringLiteral("pl")));
  make(QStringLiteral("xx"));
  EXPECT_EQ(0, combo()->currentIndex()) << "the language in use";
  EXPECT_TRUE(page->acceptSettings());
  // Polish is now the page's own: cancelling with it chosen emits nothing.
  combo()->setCurrentIndex(0);
  QSignalSpy spy(page.get(), &SettingsGeneralWidget::languageChanged);
  page->cancel();
  EXPECT_EQ(0, spy.count());
}

// The opened language list shows each language's name whole, whichever is
// chosen: its entries are laid out as menu items, which need more room than
// the closed field gives the chosen one, and a shortened "Укр…ка" is what
// the user saw.
TEST_F(SettingsGeneralPage, OpenedLanguageListShowsEveryNameWhole)
{
  for (const char* lang : {"pl", "uk"}) {
    SCOPED_TRACE(lang);
    make(QString::fromLatin1(lang));
    ASSERT_NE(nullptr, combo());
    combo()->showPopup();
    QAbstractItemView* list = combo()->view();
    ASSERT_TRUE(guitest::spinUntil([&] { return list->isVisible(); }, 5000));
    // The widest entry as the list's delegate lays it out.
    EXPECT_LE(list->sizeHintForColumn(0), list->viewport()->width());
    combo()->hidePopup();
  }
}

TEST_F(SettingsGeneralPage, BuiltInDialogsSwitchIsStoredAtOnceAndKeptOnCancel)
{
  for (bool initial : {true, false}) {
    engine->settings->DontUseNativeFileDialogs = initial;
    make(QStringLiteral("pl"));
    auto* box = page->findChild<QCheckBox*>(QStringLiteral("dontUseNativeFileDialogsCheckBox"));
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(initial, box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(!initial, engine->settings->DontUseNativeFileDialogs);
    page->cancel();
    EXPECT_EQ(!initial, engine->settings->DontUseNativeFileDialogs);
  }
}

// ---------------------------------------------------------------- update page

class SettingsGeneralUpdate : public settingstest::SettingsStore {
protected:
  void TearDown() override
  {
    page.reset();
    SettingsStore::TearDown();
  }
  void make()
  {
    page.reset(new UpdateWidget);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
  }
  template <class T>
  T* child(const char* name) const
  {
    T* w = page->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(nullptr, w) << name;
    return w;
  }
  std::unique_ptr<UpdateWidget> page;
};

TEST_F(SettingsGeneralUpdate, ShowsTheProgramAndStoresTheStartSwitch)
{
  for (bool on : {true, false}) {
    engine->settings->GuiCheckUpdate = on;
    make();
    EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), child<QLabel>("labelProductName")->text());
    EXPECT_EQ(QStringLiteral("3.9.27.09"), child<QLabel>("labeVersionNumber")->text());
    EXPECT_EQ(QStringLiteral("K.2026030101"), child<QLabel>("labelCompilationNumber")->text());
    auto* box = child<QCheckBox>("checkAtStartCheckBox");
    EXPECT_EQ(on, box->isChecked());
    box->setChecked(!on);
    EXPECT_EQ(on, engine->settings->GuiCheckUpdate);  // only accepting stores it
    EXPECT_TRUE(page->acceptSettings());
    EXPECT_EQ(!on, engine->settings->GuiCheckUpdate);
  }
}

TEST_F(SettingsGeneralUpdate, CheckWithoutServerWarnsAndSendsNothing)
{
  engine->settings->GuiUpdateHost.clear();
  make();
  guitest::ModalAnswerer boxes;
  QTest::mouseClick(child<QPushButton>("checkUpdateButton"), Qt::LeftButton);
  ASSERT_EQ(1u, boxes.boxes.size());
  EXPECT_EQ(QString::fromUtf8("Aktualizacja nie została sprawdzona, ponieważ nie skonfigurowano adresu serwera"),
            boxes.boxes[0].text);
  EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), boxes.boxes[0].title);
  EXPECT_EQ(Qt::ArrowCursor, page->cursor().shape());
}

TEST_F(SettingsGeneralUpdate, AnswersOfTheServerAreShown)
{
  SUITE_NEED_PROGRAM("python3", "python3");
  // A port nobody listens on: bound, then closed again.
  int refused = 0;
  {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(0, ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a));
    ASSERT_EQ(0, ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len));
    refused = ntohs(a.sin_port);
    ::close(fd);
  }
  struct Case {
    const char* doc;
    bool refusedPort;
    const char* starts;  // the box's text starts so
  } cases[] = {
      {"/newer", false, "Istnieje już nowsza wersja"},
      {"/later", false, "Nie można pobrać informacji"},
      {"/current", false, ""},
      {"/current", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.doc) + (c.refusedPort ? " refused" : ""));
    mainwindowtest::UpdateServer server;
    ASSERT_TRUE(server.start()) << "the update server did not start";
    engine->settings->GuiUpdateHost =
        c.refusedPort ? QStringLiteral("127.0.0.1:%1").arg(refused).toStdString() : server.hostText().toStdString();
    engine->settings->GuiUpdateDoc = c.doc;
    make();
    guitest::ModalAnswerer boxes;
    QTest::mouseClick(child<QPushButton>("checkUpdateButton"), Qt::LeftButton);
    EXPECT_EQ(Qt::WaitCursor, page->cursor().shape());
    ASSERT_TRUE(guitest::spinUntil([&] { return !boxes.boxes.empty(); }, 40000)) << "no box";
    guitest::spinUntil([] { return false; }, 300);
    ASSERT_EQ(1u, boxes.boxes.size());
    EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), boxes.boxes[0].title);
    EXPECT_FALSE(boxes.boxes[0].text.isEmpty());
    EXPECT_TRUE(boxes.boxes[0].text.startsWith(QString::fromUtf8(c.starts))) << boxes.boxes[0].text.toStdString();
    EXPECT_EQ(Qt::ArrowCursor, page->cursor().shape());
    EXPECT_EQ(c.refusedPort ? QStringList() : QStringList{QString::fromLatin1(c.doc)}, server.requests());
    page.reset();
  }
}

TEST_F(SettingsGeneralUpdate, PageGoneBeforeTheAnswer)
{
  SUITE_NEED_PROGRAM("python3", "python3");
  mainwindowtest::UpdateServer server;
  ASSERT_TRUE(server.start());
  engine->settings->GuiUpdateHost = server.hostText().toStdString();
  engine->settings->GuiUpdateDoc = "/newer";
  make();
  guitest::ModalAnswerer boxes;
  QTest::mouseClick(child<QPushButton>("checkUpdateButton"), Qt::LeftButton);
  page.reset();
  guitest::spinUntil([&] { return !server.requests().isEmpty(); }, 20000);
  guitest::spinUntil([] { return false; }, 500);
  EXPECT_TRUE(boxes.boxes.empty());
}

// ---------------------------------------------------------------- keep-session key

class SettingsGeneralKeepSession : public guitest::GuiTest {};

TEST_F(SettingsGeneralKeepSession, NoHomeLeavesTheStoreAlone)
{
  const std::string store = home.file(".davuzudezprofiles.conf");
  suitetest::writeFile(store, "\\A[s] = x\n");
  {
    suitetest::EnvScope noHome("HOME", nullptr);
    checkKeepSessionOpen();
  }
  QFile f(QString::fromStdString(store));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(QByteArray("\\A[s] = x\n"), f.readAll());
  checkKeepSessionOpen();
  f.seek(0);
  EXPECT_TRUE(f.readAll().endsWith("\\DALVON_KWALIFIKOWANY\\PKCS11KEEPSESSIONOPEN[l] = 1\n"));
}

}  // namespace
