// The user-certificate page of the settings dialog over SoftHSM tokens and a
// key file: only certificates that may sign and are valid now are listed,
// the default mark follows the profile's key identifier (checked against
// Python's SubjectKeyIdentifier.from_public_key), set twice says so, reset
// clears it, exports are read back by openssl, ".crt" is appended (also to
// "X.CRT") with a question before an existing file is replaced, and the
// remote-signing test refuses certificates of other tokens.
#include <QApplication>
#include <QFontInfo>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/auth_fixture.h"
#include "mainwindow/MVGuiUtils.h"
#include "settings/SettingsUserCertificateWidget.h"
#include "src/api/core/profileapi_int.h"
#include "viewers/CertificateDesc.h"
#include "signcert.h"
#include "viewers/CertificateTreeWidget.h"

namespace {

using authtest::kPinSpare;

// Certificates beside the tokens' own: made with Python's cryptography,
// signed by the material's CA; "spare" gets the four without a key.
constexpr char kMakeCerts[] = R"PY(
import datetime, sys
from cryptography import x509
from cryptography.x509.oid import NameOID
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
ca_key = serialization.load_pem_private_key(open("ca.key", "rb").read(), None)
ca = x509.load_pem_x509_certificate(open("ca.crt", "rb").read())
now = datetime.datetime.now(datetime.timezone.utc)
day = datetime.timedelta(days=1)
def usage(sign, enc):
    return x509.KeyUsage(digital_signature=sign, content_commitment=False, key_encipherment=enc,
                         data_encipherment=False, key_agreement=False, key_cert_sign=False, crl_sign=False,
                         encipher_only=False, decipher_only=False)
for name, start, end, ku in [("expired", now - 60 * day, now - 30 * day, usage(True, False)),
                             ("notyet", now + 30 * day, now + 60 * day, usage(True, False)),
                             ("enc", now - day, now + 30 * day, usage(False, True)),
                             ("noku", now - day, now + 30 * day, None)]:
    key = ec.generate_private_key(ec.SECP256R1())
    b = (x509.CertificateBuilder().subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, name)]))
         .issuer_name(ca.subject).public_key(key.public_key()).serial_number(x509.random_serial_number())
         .not_valid_before(start).not_valid_after(end))
    if ku is not None:
        b = b.add_extension(ku, critical=True)
    open(name + ".der", "wb").write(b.sign(ca_key, hashes.SHA256()).public_bytes(serialization.Encoding.DER))
)PY";

// The key identifier as the default certificate is stored: SHA-1 of the
// subjectPublicKey bits, by Python's cryptography.
constexpr char kKeyId[] = R"PY(
import sys
from cryptography import x509
c = x509.load_der_x509_certificate(open(sys.argv[1], "rb").read())
sys.stdout.write(x509.SubjectKeyIdentifier.from_public_key(c.public_key()).digest.hex())
)PY";

// Fixture for the certificate page. The test material and the extra certificates are made once for
// the suite, while each test gets its own page. The usual order in a test is openToken or
// openFile, then make, then load, because a new page lists nothing until its load button is
// clicked. Rows are identified by the DER bytes of their certificate, so the checks don't depend
// on row order or captions.
class SettingsCertPage : public authtest::EngineAuth {
protected:
  // GoogleTest calls only the most derived static version, so the base one has to be called here,
  // and first: the scripts and commands below work in the material directory and read its ca.key
  // and ca.crt.
  static void SetUpTestSuite()
  {
    EngineAuth::SetUpTestSuite();
    // The prefix logs in to the token labelled "spare" and ends in a blank, so that each command
    // below only appends its --write-object part.
    const std::string tool = std::string("pkcs11-tool --module ") + authtest::kModule + " --login --pin " +
                             kPinSpare + " --token-label spare ";
    suitetest::writeFile(material_->dir.file("mk.py"), kMakeCerts);
    suitetest::writeFile(material_->dir.file("keyid.py"), kKeyId);
    // mk.py has to run first, since the four commands after it read the .der files it writes. The
    // ids 03 to 06 keep the added objects apart. The result is kept instead of asserted here, so
    // that SetUp can fail every test with the text.
    extraFailed = suitetest::runAll(material_->dir, {
                                                        "python3 mk.py",
                                                        tool + "--write-object expired.der --type cert --id 03",
                                                        tool + "--write-object notyet.der --type cert --id 04",
                                                        tool + "--write-object enc.der --type cert --id 05",
                                                        tool + "--write-object noku.der --type cert --id 06",
                                                    });
    // The objects were written by another process, so the handles of this one are dropped after
    // the last write and not before it.
    PKCS11Device::unloadHandles();
  }
  void SetUp() override
  {
    EngineAuth::SetUp();
    // A fatal failure or a skip in the base SetUp only returns from that function. Without this
    // check the lines below would run on a half-built fixture.
    if (HasFatalFailure() || IsSkipped())
      return;
    // Checked before extraFailed: without python3 the script mk.py cannot run, and the next line
    // would report that as a broken certificate setup.
    SUITE_NEED_PROGRAM("python3", "python3");
    ASSERT_TRUE(extraFailed.empty()) << extraFailed;
  }
  void TearDown() override
  {
    // The widget is destroyed before the base class tears down, while the engine it was working
    // with is still in place.
    page.reset();
    EngineAuth::TearDown();
  }

  // The new page is constructed before reset deletes the previous one, so two pages exist for a
  // moment when a test calls this again. Waiting for the exposed window matters because isVisible
  // is false for every child of a page that isn't shown.
  void make()
  {
    page.reset(new SettingsUserCertificateWidget);
    page->resize(700, 600);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
  }
  template <class T>
  T* child(const char* name) const
  {
    // The search covers all descendants and the name must match exactly, case included. A miss is
    // recorded as a failure with the name, but the null pointer is still returned, so a caller
    // that goes on to use it should assert first.
    T* w = page->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(nullptr, w) << name;
    return w;
  }
  QTreeWidget* tree() const { return child<QTreeWidget>("certificateTreeWidget"); }
  QPushButton* button(const char* name) const { return child<QPushButton>(name); }
  // The DER of every listed certificate, in the tree's order.
  std::vector<QByteArray> listed() const
  {
    // Only top-level items are certificates; their children are detail lines. Each item carries
    // its SignedCertificate pointer under kCertificateRole in column 0, and derOf turns that into
    // bytes that can be compared with the files of the material.
    std::vector<QByteArray> out;
    for (int i = 0; i < tree()->topLevelItemCount(); ++i)
      out.push_back(authtest::derOf(
          tree()->topLevelItem(i)->data(0, CertificateTreeWidget::kCertificateRole).value<SignedCertificate*>()));
    return out;
  }
  // Gives the top-level index of the first row with exactly these bytes, or -1 when the
  // certificate isn't listed. The index holds only until the list is filled again, so tests look
  // it up anew after an action that may do that.
  int rowOf(const QByteArray& der) const
  {
    const std::vector<QByteArray> all = listed();
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i] == der)
        return static_cast<int>(i);
    return -1;
  }
  // Loads the list as "Wczytaj" does, answering whatever PIN dialog comes.
  void load(std::vector<std::string> pins = {})
  {
    // The typer is passed by reference and declared before the answerer, so it outlives it. Both
    // must exist before the click, because a modal dialog runs its own event loop inside
    // mouseClick and the call returns only once the dialog is closed.
    authtest::PinTyper typer{std::move(pins)};
    guitest::ModalAnswerer answer(std::ref(typer));
    QTest::mouseClick(button("loadButton"), Qt::LeftButton);
  }
  // Returns 40 hex digits for a readable certificate. The outcome of the run isn't looked at here:
  // when the script fails the string is something else, which a caller can detect by its length.
  static std::string pythonKeyId(const std::string& derFile)
  {
    std::string out;
    suitetest::run(material_->dir, "python3 keyid.py " + derFile, out);
    return out;
  }
  static std::string attr7(MrvProfile* p)
  {
    char buf[256] = {};
    long len = sizeof buf;
    if (p == nullptr || mrvGetProfileAttr(p, MRVPROFILE_ATTR_SKEY_ID, buf, &len) != 0)
      return "<none>";
    return QByteArray(buf, static_cast<int>(len)).toHex().toStdString();
  }
  // Makes a row current and selected as a click does.
  void select(QTreeWidgetItem* item) const
  {
    // Current and selected are separate states in Qt's item views. Both are set, so the tests hold
    // whichever of the two the page looks at.
    tree()->setCurrentItem(item);
    item->setSelected(true);
  }

  std::unique_ptr<SettingsUserCertificateWidget> page;
  // Shared by the whole suite and written once in SetUpTestSuite. Empty means that all commands
  // succeeded; otherwise it holds the text that SetUp reports.
  static inline std::string extraFailed;
};

TEST_F(SettingsCertPage, TokensListOnlyValidSigningCertificates)
{
  ASSERT_NO_FATAL_FAILURE(openToken("main", 0, 0));
  make();
  // No certificate in the engine: nothing is read until "Wczytaj".
  EXPECT_EQ(0, tree()->topLevelItemCount());
  EXPECT_FALSE(button("exportButton")->isEnabled());
  EXPECT_FALSE(button("setAsDefaultCertificate")->isVisible());
  EXPECT_FALSE(button("registerButton")->isVisible());
  EXPECT_FALSE(child<QWidget>("loadCertGroupBox")->isVisible());
  load();
  // The rejected ones each fail for one reason: expired ended 30 days ago, notyet starts in 30
  // days, and enc is valid today but has a key usage without digital signature. noku is valid and
  // has no key usage extension at all, so nothing forbids signing.
  struct Expect {
    const char* der;
    bool shown;
  } expects[] = {
      {"main-cert.der", true}, {"second-cert.der", true}, {"spare-cert.der", true}, {"noku.der", true},
      {"ca.der", true},  // no key usage: it may sign
      {"expired.der", false}, {"notyet.der", false}, {"enc.der", false},
  };
  // Counts the rows the table expects, five here. Comparing it with the size of the tree catches
  // certificates the table doesn't name and also duplicates, which rowOf alone would miss because
  // it stops at the first match.
  int shown = 0;
  for (const Expect& e : expects) {
    EXPECT_EQ(e.shown, rowOf(material_->fileBytes(e.der)) >= 0) << e.der;
    shown += e.shown ? 1 : 0;
  }
  EXPECT_EQ(shown, tree()->topLevelItemCount());
  EXPECT_TRUE(button("exportButton")->isEnabled());
  EXPECT_TRUE(button("setAsDefaultCertificate")->isVisible());
  EXPECT_FALSE(button("resetDefaultCertificate")->isVisible());
}

TEST_F(SettingsCertPage, SetDefaultStoresPythonKeyIdThenSaysItAlreadyIs)
{
  ASSERT_NO_FATAL_FAILURE(openToken("main", 0, 0));
  make();
  load();
  const int row = rowOf(material_->fileBytes("second-cert.der"));
  ASSERT_GE(row, 0);
  // A detail line below the certificate stands for it.
  QTreeWidgetItem* top = tree()->topLevelItem(row);
  ASSERT_GT(top->childCount(), 0);
  select(top->child(0));
  const std::string expected = pythonKeyId("second-cert.der");
  // A SHA-1 digest has 20 bytes, hence 40 hex digits. This has to stop the test: if the script
  // failed and printed nothing, an empty expectation would match an identifier that was never
  // stored.
  ASSERT_EQ(40u, expected.size()) << expected;
  const QString profilePath = ConfManager::getProfileCfgFileName(engine->profileMedia, engine->profileCfgFileName);
  {
    // The answerer lives only in this block and starts with an empty record, so a count of one
    // means that this click, and nothing before it, opened exactly one box.
    guitest::ModalAnswerer boxes;
    QTest::mouseClick(button("setAsDefaultCertificate"), Qt::LeftButton);
    ASSERT_EQ(1u, boxes.boxes.size());
    EXPECT_EQ(QString::fromUtf8("Certyfikat został ustawiony jako domyślny.\nProszę ponownie uruchomić program."),
              boxes.boxes[0].text);
  }
  // The identifier has to arrive in three places: the engine's profile, the profile reached
  // through the context, and the settings. The settings hold raw bytes, so they are turned into
  // hex before the comparison.
  EXPECT_EQ(expected, attr7(engine->profile));
  EXPECT_EQ(expected, attr7(mrvGetProfileFromCtx(engine->ctx)));
  EXPECT_EQ(expected, QByteArray::fromStdString(engine->settings->defaultCertificateId).toHex().toStdString());
  EXPECT_TRUE(engine->settings->defaultCertificateSet);
  EXPECT_TRUE(button("resetDefaultCertificate")->isVisible());
  // The mark: the certificate's row is bold and says "domyślny".
  const int marked = rowOf(material_->fileBytes("second-cert.der"));
  ASSERT_GE(marked, 0);
  EXPECT_TRUE(tree()->topLevelItem(marked)->text(0).endsWith(QString::fromUtf8(" - domyślny")));
  EXPECT_TRUE(tree()->topLevelItem(marked)->font(0).bold());
  ASSERT_TRUE(QFileInfo::exists(profilePath)) << profilePath.toStdString();
  QFile f(profilePath);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray written = f.readAll();
  // Closed so that the same object can be opened again after the second click, which then reads
  // from the start of the file.
  f.close();

  // A second time: only the message, the profile file stays as it is.
  select(tree()->topLevelItem(marked));
  {
    guitest::ModalAnswerer boxes;
    QTest::mouseClick(button("setAsDefaultCertificate"), Qt::LeftButton);
    ASSERT_EQ(1u, boxes.boxes.size());
    EXPECT_EQ(QString::fromUtf8("Ten certyfikat jest już ustawiony jako domyślny."), boxes.boxes[0].text);
  }
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(written, f.readAll());

  // Reset: the mark goes, the profile's identifier is empty.
  {
    guitest::ModalAnswerer boxes;
    QTest::mouseClick(button("resetDefaultCertificate"), Qt::LeftButton);
    ASSERT_EQ(1u, boxes.boxes.size());
    EXPECT_EQ(QString::fromUtf8("Domyślny certyfikat został zresetowany.\nProszę ponownie uruchomić program."),
              boxes.boxes[0].text);
  }
  EXPECT_FALSE(button("resetDefaultCertificate")->isVisible());
  EXPECT_FALSE(engine->settings->defaultCertificateSet);
  EXPECT_TRUE(engine->settings->defaultCertificateId.empty());
  // After a reset the attribute may be present and empty or may not be readable at all; both count
  // as cleared.
  const std::string cleared = attr7(engine->profile);
  EXPECT_TRUE(cleared.empty() || cleared == "<none>") << cleared;
  for (int i = 0; i < tree()->topLevelItemCount(); ++i)
    EXPECT_FALSE(tree()->topLevelItem(i)->font(0).bold()) << i;
}

// Here the default comes from the settings instead of a click: first a valid identifier that must
// be marked on load, then an empty one with the flag still on, which load has to repair and save.
TEST_F(SettingsCertPage, StoredMarkAndEmptyFlagOnLoad)
{
  ASSERT_NO_FATAL_FAILURE(openToken("main", 0, 0));
  writeSettingsFile(0, 0);
  engine->settings->loadConfiguration(PROFILE_MEDIA_USER, std::string(), false);
  // Python prints hex while the settings store raw bytes, so the 40 digits become 20 bytes. The
  // conversion to std::string keeps the length even if a byte is zero.
  const std::string id = QByteArray::fromHex(QByteArray::fromStdString(pythonKeyId("main-cert.der"))).toStdString();
  engine->settings->setDefaultCertificateId(id);
  make();
  load();
  const int row = rowOf(material_->fileBytes("main-cert.der"));
  ASSERT_GE(row, 0);
  EXPECT_TRUE(tree()->topLevelItem(row)->font(0).bold());
  EXPECT_TRUE(button("resetDefaultCertificate")->isVisible());

  // The flag on without an identifier: no mark, reset and written.
  engine->settings->setDefaultCertificateId(std::string());
  engine->settings->GuiNetTimeout = 17;  // only a full write puts it into the file
  load();
  EXPECT_FALSE(engine->settings->defaultCertificateSet);
  EXPECT_FALSE(button("resetDefaultCertificate")->isVisible());
  for (int i = 0; i < tree()->topLevelItemCount(); ++i)
    EXPECT_FALSE(tree()->topLevelItem(i)->font(0).bold()) << i;
  // A fresh manager has nothing from the engine's memory, so the 17 can only come from the file.
  // That shows load wrote the settings itself, as the test never saves them.
  ConfManager reread;
  reread.loadConfiguration(PROFILE_MEDIA_USER, std::string(), false);
  EXPECT_EQ(17, reread.GuiNetTimeout);
}

TEST_F(SettingsCertPage, KeyFileListsItsUserCertificate)
{
  ASSERT_NO_FATAL_FAILURE(openFile("full", 0, 0));
  make();
  // A cancelled password: no certificates and no error.
  load({""});
  EXPECT_EQ(0, tree()->topLevelItemCount());
  EXPECT_FALSE(button("exportButton")->isEnabled());
  // The same page is used again, which also shows that the cancelled attempt left it able to ask
  // for the password once more.
  load({authtest::kFilePass});
  // Has to stop the test on failure, because the next line reads element 0 of the list.
  ASSERT_EQ(1, tree()->topLevelItemCount());
  EXPECT_EQ(material_->fileBytes("full.der"), listed()[0]);
  EXPECT_TRUE(button("exportButton")->isEnabled());
}

// The buttons below the list are in the settings pages' own font, not in
// the heading's large bold one nor in one of their own.
TEST_F(SettingsCertPage, ButtonsInThePagesFont)
{
  // No token or key file is opened, since fonts are set when the page is built and don't depend on
  // any certificate.
  make();
  const QFont plain = QApplication::font(page.get());
  for (const char* name :
       {"setAsDefaultCertificate", "resetDefaultCertificate", "registerButton", "loadButton", "exportButton",
        "selectCertButton"}) {
    QPushButton* b = button(name);
    ASSERT_NE(nullptr, b);
    // QFontInfo gives the size really used. QFont::pixelSize would be -1 for a font whose size was
    // set in points, so comparing the QFont values could mislead.
    EXPECT_EQ(QFontInfo(plain).pixelSize(), QFontInfo(b->font()).pixelSize()) << name;
    EXPECT_FALSE(b->font().bold()) << name;
  }
}

TEST_F(SettingsCertPage, ExportWritesDerWithCrtAppended)
{
  ASSERT_NO_FATAL_FAILURE(openToken("main", 0, 0));
  make();
  load();
  const QByteArray der = material_->fileBytes("main-cert.der");
  const int row = rowOf(der);
  ASSERT_GE(row, 0);
  select(tree()->topLevelItem(row));
  const QString dir = QString::fromStdString(home.path());
  suitetest::writeFile(home.file("old.crt"), "old");
  // The ending is compared with case: "plain" becomes "plain.crt" and "X.CRT" becomes "X.CRT.crt",
  // but "named.crt" stays. "old" becomes "old.crt", which exists, so it is run once with No and
  // once with Yes. NoButton means that no question is expected, and a null lastBox that no closing
  // message is prescribed.
  struct Case {
    const char* typed;
    const char* written;  // the file the export writes; empty: none
    QMessageBox::StandardButton replace;  // the answer to a replace question
    const char* lastBox;
  } cases[] = {
      {"plain", "plain.crt", QMessageBox::NoButton, "Certyfikat został porawnie zapisany do pliku."},
      {"X.CRT", "X.CRT.crt", QMessageBox::NoButton, "Certyfikat został porawnie zapisany do pliku."},
      {"named.crt", "named.crt", QMessageBox::NoButton, "Certyfikat został porawnie zapisany do pliku."},
      {"old", "", QMessageBox::No, nullptr},
      {"old", "old.crt", QMessageBox::Yes, "Certyfikat został porawnie zapisany do pliku."},
      {"missing/dir/x", "", QMessageBox::NoButton, "Wystapił błąd podczas zapisywania pliku\nBrak praw do zapisu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + (c.replace == QMessageBox::Yes ? " yes" : ""));
    // Written anew for each case, so that the content found afterwards depends on that case alone
    // and not on an export before it.
    suitetest::writeFile(home.file("old.crt"), "old");
    std::vector<QString> texts;
    QString caption;
    // Called for each modal window the export opens. Message boxes are recorded in order and
    // answered: a box with a Yes button is the replace question, anything else is just accepted.
    // What remains must be the file dialog.
    guitest::ModalAnswerer answer([&](QWidget* w) {
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        texts.push_back(box->text());
        if (box->standardButtons() & QMessageBox::Yes)
          box->button(c.replace == QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::No)->click();
        else
          box->accept();
        return;
      }
      auto* dialog = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(nullptr, dialog);
      // A filled caption means the dialog was already answered once in this case. A second one is
      // rejected, since accepting it again could keep the export asking without end.
      if (!caption.isEmpty()) {
        ADD_FAILURE() << "the file dialog came back";
        dialog->reject();
        return;
      }
      caption = dialog->windowTitle();
      dialog->selectFile(dir + QLatin1Char('/') + QString::fromLatin1(c.typed));
      // accept is protected in QFileDialog but public in QDialog. The call through the base class
      // compiles and, being virtual, still runs the file dialog's own version.
      static_cast<QDialog*>(dialog)->accept();
    });
    QTest::mouseClick(button("exportButton"), Qt::LeftButton);
    EXPECT_EQ(QStringLiteral("Zapisz plik"), caption);
    if (c.lastBox != nullptr) {
      ASSERT_FALSE(texts.empty());
      EXPECT_EQ(QString::fromUtf8(c.lastBox), texts.back());
    }
    // The question must name "old.crt" although only "old" was typed, so the ending is appended
    // before the check for an existing file.
    if (c.replace != QMessageBox::NoButton) {
      ASSERT_FALSE(texts.empty());
      EXPECT_TRUE(texts.front().contains(QStringLiteral("old.crt"))) << texts.front().toStdString();
    }
    if (*c.written != '\0') {
      // openssl reads the export as DER and writes back the same bytes.
      std::string out;
      ASSERT_TRUE(suitetest::run(home, std::string("openssl x509 -inform DER -in '") + c.written +
                                           "' -outform DER -out back.der", out))
          << out;
      EXPECT_EQ(der, material_->fileBytes("main-cert.der"));
      QFile back(QString::fromStdString(home.file("back.der")));
      ASSERT_TRUE(back.open(QIODevice::ReadOnly));
      EXPECT_EQ(der, back.readAll());
      // Only the folder is remembered for the next dialog, without the file name.
      EXPECT_EQ(dir, MVGuiUtils::getUserLastPath());
    }
    if (std::string(c.typed) == "old" && c.replace == QMessageBox::No) {
      QFile old(QString::fromStdString(home.file("old.crt")));
      ASSERT_TRUE(old.open(QIODevice::ReadOnly));
      EXPECT_EQ(QByteArray("old"), old.readAll());
    }
  }
  // The upper-case name itself must not appear, which would mean that "X.CRT" had been taken as
  // already having its ending.
  EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/X.CRT")));
}

TEST_F(SettingsCertPage, ExportRefusesAWriteProtectedFile)
{
  ASSERT_NO_FATAL_FAILURE(openToken("main", 0, 0));
  make();
  load();
  // Any listed certificate will do, as this test is about the target file only.
  select(tree()->topLevelItem(0));
  const QString target = QString::fromStdString(home.file("ro.crt"));
  suitetest::writeFile(home.file("ro.crt"), "kept");
  // Leaves read access only, so opening the file for writing is refused by its mode. That holds
  // for an ordinary user; root is not bound by file modes.
  QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
  std::vector<QString> texts;
  int fileDialogs = 0;
  guitest::ModalAnswerer answer([&](QWidget* w) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      texts.push_back(box->text());
      // The file dialog's own question about the existing name: replace.
      if (box->standardButtons() & QMessageBox::Yes)
        box->button(QMessageBox::Yes)->click();
      else
        box->accept();
      return;
    }
    auto* dialog = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(nullptr, dialog);
    if (++fileDialogs > 1) {
      ADD_FAILURE() << "the file dialog came back";
      dialog->reject();
      return;
    }
    dialog->selectFile(target);
    // The dialog asks about the existing name in a box of its own: accepted
    // from the event loop, so that this handler can answer that box too.
    QTimer::singleShot(0, dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); });
  });
  QTest::mouseClick(button("exportButton"), Qt::LeftButton);
  ASSERT_FALSE(texts.empty());
  // The last text counts, because the question about replacing the file may have been recorded
  // before it.
  EXPECT_EQ(QString::fromUtf8("Wystapił błąd podczas zapisywania pliku\nBrak praw do zapisu"), texts.back());
  QFile f(target);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(QByteArray("kept"), f.readAll());
}

TEST_F(SettingsCertPage, NoSelectionTellsTheUser)
{
  ASSERT_NO_FATAL_FAILURE(openToken("main", 0, 0));
  make();
  load();
  // Clears the selection only; Qt leaves the current item as it is. The page must therefore report
  // a missing selection even if a row is still current.
  tree()->clearSelection();
  struct Case {
    const char* button;
    const char* text;
  } cases[] = {{"exportButton", "Nie wybrano certyfikatu do eksportowania."},
               {"setAsDefaultCertificate", "Nie wybrano certyfikatu do ustawienia jako domyślny."}};
  for (const Case& c : cases) {
    guitest::ModalAnswerer boxes;
    QTest::mouseClick(button(c.button), Qt::LeftButton);
    ASSERT_EQ(1u, boxes.boxes.size()) << c.button;
    EXPECT_EQ(QString::fromUtf8(c.text), boxes.boxes[0].text);
  }
  EXPECT_FALSE(engine->settings->defaultCertificateSet);
}

TEST_F(SettingsCertPage, RemoteSigningTestRefusesOtherTokens)
{
  ASSERT_NO_FATAL_FAILURE(openToken("main", 0, 0));
  // Kept for the whole test without expecting any box: it would record one from any of the three
  // checks, and the last line asserts that there was none.
  guitest::ModalAnswerer boxes;
  // A valid signing certificate of a SoftHSM token: its slot is no
  // remote-signing slot.
  SignedCertificate onToken;
  const QByteArray der = material_->fileBytes("main-cert.der");
  // A positive result means the certificate was read. It is asserted so that the false below is
  // about the certificate's token and not about an empty object.
  ASSERT_GT(onToken.readFromBuff(der.constData(), der.size(), 0), 0);
  EXPECT_FALSE(SettingsUserCertificateWidget::isTolvoCert(engine->ctx, &onToken));
  SignedCertificate expired;
  const QByteArray old = material_->fileBytes("expired.der");
  ASSERT_GT(expired.readFromBuff(old.constData(), old.size(), 0), 0);
  EXPECT_FALSE(SettingsUserCertificateWidget::isTolvoCert(engine->ctx, &expired));
  // Null is a permitted argument and is answered with false, as for an unsuitable certificate.
  EXPECT_FALSE(SettingsUserCertificateWidget::isTolvoCert(engine->ctx, nullptr));
  EXPECT_TRUE(boxes.boxes.empty());
}

}  // namespace
