// The per-operation signature options dialog on real X11 windows, over an
// engine with an open session: the callers' show and enable calls, the
// extension entry of a file, task records in and out, the user's clicks,
// accepting and cancelling, and the dialog's height on a low desktop.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopWidget>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/MrvGuiCtx.h"
#include "engine/auth_fixture.h"
#include "gui_support.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"
#include "settings/SettingsSealWidget.h"
#include "settings/SettingsSignatureDialog.h"
#include "settings/SettingsSignatureWidget.h"
#include "src/api/core/optapi_int.h"

namespace {

// The mapping as (pattern → format, packaging), to compare before and after.
std::map<QString, std::pair<int, int>> mappingOf(const QSet<SignatureFileExtProfile>& set)
{
  // The settings hold their entries in a QSet, which has no fixed iteration order; a map sorted by
  // pattern lets two snapshots be compared with ==. Two entries with the same pattern collapse
  // into one, so the size counts distinct patterns.
  std::map<QString, std::pair<int, int>> out;
  for (const SignatureFileExtProfile& e : set)
    out[e.pattern] = {e.format, e.packaging};
  return out;
}

// The dialog sits behind a unique_ptr so that one test can build several in turn, each reading the
// settings as they stand at that moment. Tests therefore change opType and the settings first and
// call make() afterwards.
class SignatureOptions : public authtest::EngineAuth {
protected:
  void SetUp() override
  {
    EngineAuth::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before the engine is used.
    if (HasFatalFailure() || IsSkipped())
      return;
    // The dialog takes no engine argument. What a test changes through `engine` can only reach it
    // if this is the same object as the global one.
    ASSERT_EQ(engine.get(), mrvGuiCtx);
    openFile("full", 0, 0);
    // openFile may assert, and that would end only openFile; the check stops the setup here as
    // well.
    ASSERT_FALSE(HasFatalFailure());
    // Fills in the built-in patterns that the tests start from: "*.*", "*.PDF" and "*.XML".
    engine->settings->setPredefinedExtensionsConfigIfNotSet();
    engine->opType = MRV_OP_SIGN;
    plain = file("document.txt", "zwykły dokument\n");
  }
  void TearDown() override
  {
    // The dialog must go before the base class takes the engine down. Left to the member's
    // destructor, it would outlive TearDown.
    dialog.reset();
    EngineAuth::TearDown();
  }

  // Writes the content below the test's home directory and returns the full path. Using a name
  // again in the same test gives the same path.
  QString file(const std::string& name, const std::string& content)
  {
    const std::string path = home.path() + "/" + name;
    suitetest::writeFile(path, content);
    return QString::fromStdString(path);
  }

  void make(bool seal)
  {
    // The new dialog is constructed before reset() deletes the old one. Pointers obtained from
    // child() earlier are dangling after this line and must be fetched again.
    dialog.reset(new SettingsSignatureDialog(seal, nullptr));
    // Room for every group, so that clicks land on the control itself.
    dialog->resize(900, 960);
  }
  // What the sign dialog does before exec() for a new document.
  void signCaller(const QString& path)
  {
    // Each pair means (show, enable). The second call hides the extension list, so a test that
    // wants the list on screen has to show it again after signCaller().
    dialog->showOptionsRodzajZobowiazania(true, true);
    dialog->showOptionsRozszerzenie(false, false);
    dialog->showOptionsFormatPodpisu(true, true);
    dialog->showOptionsFormatRozszerzeniaPodpisu(true, true);
    dialog->setModelFromFilepath(path);
  }
  // Needed before any isVisible() check, because Qt reports a child as visible only when its
  // ancestors are shown too. The assertion ends only this function, hence ASSERT_NO_FATAL_FAILURE
  // around the call where a test must not go on without the window.
  void showDialog()
  {
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  }

  template <class T>
  T* child(const char* name, bool seal = false)
  {
    // Both pages exist in every dialog and share object names such as "listView" and
    // "timestampCheckBox". The search therefore starts at the wanted page; searching from the
    // dialog could return the control of the hidden one.
    QWidget* page = nullptr;
    if (seal)
      page = dialog->findChild<SettingsSealWidget*>("settingsSealWidget");
    else
      page = dialog->findChild<SettingsSignatureWidget*>("settingsSignatureWidget");
    T* w = page != nullptr ? page->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    // GoogleTest allows fatal assertions only in functions returning void, so a missing page or
    // control is recorded as a non-fatal failure and null is returned.
    EXPECT_NE(nullptr, w) << name;
    return w;
  }

  // A click as the window system delivers it: through the dialog's window at
  // the control's indicator, so that a box made read-only ignores it.
  void click(QWidget* w)
  {
    ASSERT_NE(nullptr, w);
    // A control scrolled out of the area would not be under the mouse. Scrolling comes first, then
    // the event loop runs so that the position is final before it is mapped to window coordinates.
    if (auto* area = dialog->findChild<QScrollArea*>("scrollArea"))
      area->ensureWidgetVisible(w);
    QApplication::processEvents();
    ASSERT_TRUE(w->isVisible()) << w->objectName().toStdString();
    QWidget* top = w->window();
    // At most 8 pixels from the left edge, at half height: a control 200 wide is hit at x = 8, one
    // 10 wide at x = 5. The middle of a wide check box could lie to the right of its text, where a
    // click does nothing.
    const QPoint at = w->mapTo(top, QPoint(std::min(8, w->width() / 2), w->height() / 2));
    // windowHandle() is null until the native window exists, so the dialog must have been shown
    // before the first click.
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    QApplication::processEvents();
  }

  // Asks the dialog for its answer in a new record each time, so nothing carries over from an
  // earlier read. It can be called repeatedly, before and after accepting.
  QSharedPointer<MVTaskParam> read(const QString& path)
  {
    auto task = QSharedPointer<MVTaskParam>::create(MRV_OP_SIGN);
    // The input has to be set before the call, since the answer depends on the file: an existing
    // signature keeps its own format.
    task->input = path;
    dialog->getMVTaskParam(task);
    return task;
  }

  std::unique_ptr<SettingsSignatureDialog> dialog;
  QString plain;
};

TEST_F(SignatureOptions, FreshSettingsListTheThreeBuiltInEntriesWithTheCatchAllCurrent)
{
  guitest::StepShots shots;
  make(false);
  auto* list = child<QListView>("listView");
  ASSERT_NE(nullptr, list);
  // The tester checks the model on construction and again on its change signals. Warning mode logs
  // a violation; the QtTest mode would report to Qt's own test runner, while GoogleTest runs these
  // tests.
  QAbstractItemModelTester tester(list->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
  ASSERT_EQ(3, list->model()->rowCount());
  QStringList rows;
  for (int r = 0; r < 3; ++r)
    rows << list->model()->index(r, 0).data().toString();
  // The set behind the settings has no order, so this fixed sequence has to come from the model.
  EXPECT_EQ((QStringList{"*.*", "*.PDF", "*.XML"}), rows);
  EXPECT_EQ(QStringLiteral("*.*"), list->currentIndex().data().toString());
  // "*.*" is detached XAdES: the page shows it.
  EXPECT_TRUE(child<QRadioButton>("xadesRadioButton")->isChecked());
  EXPECT_TRUE(child<QCheckBox>("xadesDetachedCheckBox")->isChecked());
  EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), dialog->windowTitle());
  EXPECT_EQ(QStringLiteral("Anuluj"), dialog->findChild<QDialogButtonBox*>("buttonBox")
                                          ->button(QDialogButtonBox::Cancel)->text());
  showDialog();
  shots.shoot(dialog.get(), "filled");
}

TEST_F(SignatureOptions, EntryOfAFileSetsThePadesAndEnvelopedRule)
{
  struct Case {
    const char* name;
    const char* pattern;
    bool padesEnabled;
    const char* checkedFormat;
    const char* checkedPackaging;  // null: none of the XAdES boxes
  };
  // The first two rows differ only in letter case and must find the same entry. A suffix without
  // an entry of its own and a name with no suffix both fall back to "*.*".
  const Case cases[] = {
      {"scan.pdf", "*.PDF", true, "padesGraphicRadioButton", nullptr},
      {"SCAN.PDF", "*.PDF", true, "padesGraphicRadioButton", nullptr},
      {"data.xml", "*.XML", false, "xadesRadioButton", "xadesEnvelopedCheckBox"},
      {"notes.txt", "*.*", false, "xadesRadioButton", "xadesDetachedCheckBox"},
      {"noSuffix", "*.*", false, "xadesRadioButton", "xadesDetachedCheckBox"},
  };
  guitest::StepShots shots;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make(false);
    // Every file gets the same text, which begins like a PDF. That data.xml still selects "*.XML"
    // shows that the name decides and not the content.
    const QString path = file(c.name, "%PDF-1.4 nie całkiem\n");
    signCaller(path);
    auto* list = child<QListView>("listView");
    EXPECT_EQ(QString::fromLatin1(c.pattern), list->currentIndex().data().toString());
    EXPECT_EQ(c.padesEnabled, child<QRadioButton>("padesRadioButton")->isEnabled());
    EXPECT_EQ(c.padesEnabled, child<QRadioButton>("padesGraphicRadioButton")->isEnabled());
    // The two choices exclude each other: a PDF offers PAdES but no enveloped XAdES, any other
    // file the reverse.
    EXPECT_EQ(!c.padesEnabled, child<QCheckBox>("xadesEnvelopedCheckBox")->isEnabled());
    EXPECT_TRUE(child<QRadioButton>(c.checkedFormat)->isChecked());
    // All three boxes are examined, so a second checked box is noticed as well. The null test must
    // stay in front, because comparing a std::string with a null pointer is undefined.
    for (const char* box : {"xadesEnvelopingCheckBox", "xadesDetachedCheckBox", "xadesEnvelopedCheckBox"})
      EXPECT_EQ(c.checkedPackaging != nullptr && std::string(box) == c.checkedPackaging,
                child<QCheckBox>(box)->isChecked())
          << box;
    showDialog();
    shots.shoot(dialog.get(), QString::fromLatin1(c.name));
  }
}

TEST_F(SignatureOptions, PdfEntryOfAnEngineWithoutVisibleSignatureIsPlainPades)
{
  // A PAdES entry (3) is shown with the visible signature only while the
  // engine's switch is on.
  SignatureFileExtProfile pdf(QStringLiteral("*.PDF"), SGN_FORMAT_PADES, SGN_TYPE_ENVELOPING, true);
  engine->settings->insertSignatureFileExtProfile(pdf);
  for (bool visible : {false, true}) {
    // Only this switch changes between the two rounds, while the PDF entry stays the same. It is
    // set before make() so that the new dialog sees it.
    engine->addGraphSign = visible;
    make(false);
    signCaller(file("a.pdf", "x"));
    // Exactly one of the two PAdES buttons may be checked in each round, so both are compared with
    // the switch.
    EXPECT_EQ(visible, child<QRadioButton>("padesGraphicRadioButton")->isChecked()) << visible;
    EXPECT_EQ(!visible, child<QRadioButton>("padesRadioButton")->isChecked()) << visible;
  }
}

TEST_F(SignatureOptions, TaskRecordsRoundTripThroughBothPages)
{
  struct Case {
    bool seal;
    SgnFormatGui format;
    SgnTypeGui type;
    int form;
    int cmsExtension;
  };
  // Each row must come back as it went in. The form is taken from the record and not worked out
  // from the check boxes, which is why values without a box of their own, such as 7 and 12,
  // survive too.
  const Case cases[] = {
      {false, SGN_FORMAT_XADES, SGN_TYPE_ENVELOPING, 4, 0},
      {false, SGN_FORMAT_XADES, SGN_TYPE_DETACHED, 5, 0},
      {false, SGN_FORMAT_XADES, SGN_TYPE_ENVELOPED, 9, 0},
      {false, SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED, 5, 0},
      {false, SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED, 4, 1},
      {false, SGN_FORMAT_CADES_CMS, SGN_TYPE_ENVELOPING, 9, 1},
      {false, SGN_FORMAT_PADES, SGN_TYPE_ENVELOPING, 5, 0},
      {false, SGN_FORMAT_PADES_VISIBLE, SGN_TYPE_ENVELOPING, 12, 0},
      {false, SGN_FORMAT_ASIC, SGN_TYPE_DETACHED, 7, 0},
      {true, SGN_FORMAT_XADES, SGN_TYPE_ENVELOPING, 4, 0},
      {true, SGN_FORMAT_XADES, SGN_TYPE_DETACHED, 5, 0},
      {true, SGN_FORMAT_XADES, SGN_TYPE_ENVELOPED, 5, 0},
      {true, SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED, 4, 0},
      {true, SGN_FORMAT_CADES_CMS, SGN_TYPE_ENVELOPING, 5, 0},
      {true, SGN_FORMAT_PADES, SGN_TYPE_ENVELOPING, 5, 0},
      {true, SGN_FORMAT_PADES_VISIBLE, SGN_TYPE_ENVELOPING, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "seal " << c.seal << " format " << c.format << " type " << c.type
                                      << " form " << c.form << " ext " << c.cmsExtension);
    engine->opType = c.seal ? MRV_OP_SEAL : MRV_OP_SIGN;
    make(c.seal);
    // Start from the other end: the shown entry must not leak into the result.
    auto before = QSharedPointer<MVTaskParam>::create(MRV_OP_SIGN);
    // The row {CAdES, detached, 4, 1}, for example, is preceded by XAdES with extension 0. A
    // dialog that ignored the second fillParams() would then return the wrong format.
    before->signatureFormat = c.format == SGN_FORMAT_CADES_CMS ? SGN_FORMAT_XADES : SGN_FORMAT_CADES_CMS;
    before->signatureType = SGN_TYPE_DETACHED;
    before->cmsExtension = c.cmsExtension == 0 ? 1 : 0;
    dialog->fillParams(before);
    auto task = QSharedPointer<MVTaskParam>::create(MRV_OP_SIGN);
    task->signatureFormat = c.format;
    task->signatureType = c.type;
    task->signatureForm = c.form;
    task->cmsExtension = c.cmsExtension;
    dialog->fillParams(task);
    // The plain document is used because a signed input would impose its own format on the record.
    auto out = read(plain);
    EXPECT_EQ(c.format, out->signatureFormat);
    EXPECT_EQ(c.type, out->signatureType);
    EXPECT_EQ(c.form, out->signatureForm);
    // The extension is compared only for CAdES on the signature page; for the other formats its
    // value is left open.
    if (c.format == SGN_FORMAT_CADES_CMS && !c.seal) {
      EXPECT_EQ(c.cmsExtension, out->cmsExtension);
    }
    // The seal rows have extension 0, so the record filled in first carried a 1. A 0 in the result
    // shows that this 1 was not passed on.
    if (c.seal) {
      EXPECT_EQ(0, out->cmsExtension) << "the seal page never writes the CAdES extension";
    }
  }
}

TEST_F(SignatureOptions, ExistingSignaturesKeepTheirFormat)
{
  // A detached CMS signature made by the peer, in DER and in PEM, keeps CAdES
  // CMS and its packaging whatever the page shows; a plain file takes the
  // page's choice.
  const std::string pem = material_->dir.file("full.pem");
  const std::string key = material_->dir.file("full.key");
  const QString der = QString::fromStdString(home.path() + "/signed.p7s");
  const QString text = QString::fromStdString(home.path() + "/signed.pem");
  // Without -nodetach openssl leaves the content out of the signature, which gives the detached
  // packaging expected below. -binary keeps it from converting line ends before signing.
  ASSERT_TRUE(suitetest::run(home, "openssl cms -sign -binary -in " + plain.toStdString() + " -signer " + pem +
                                       " -inkey " + key + " -outform DER -out " + der.toStdString()));
  ASSERT_TRUE(suitetest::run(home, "openssl cms -sign -binary -in " + plain.toStdString() + " -signer " + pem +
                                       " -inkey " + key + " -outform PEM -out " + text.toStdString()));
  make(false);
  signCaller(plain);  // the page shows detached XAdES
  EXPECT_EQ(SGN_FORMAT_CADES_CMS, read(der)->signatureFormat);
  EXPECT_EQ(SGN_TYPE_DETACHED, read(der)->signatureType) << "the packaging the analysis found";
  EXPECT_EQ(SGN_FORMAT_CADES_CMS, read(text)->signatureFormat);
  // Read last, from the same untouched page: analysing the two signed files has not changed what
  // the page offers for an unsigned one.
  EXPECT_EQ(SGN_FORMAT_XADES, read(plain)->signatureFormat);
}

TEST_F(SignatureOptions, ClickedChoicesReachTheTaskRecord)
{
  guitest::StepShots shots;
  make(false);
  signCaller(plain);
  ASSERT_NO_FATAL_FAILURE(showDialog());
  shots.shoot(dialog.get(), "shown");

  click(child<QRadioButton>("cmsRadioButton"));
  // Choosing CMS brings the detached box up checked and shows the extension combo, while the XAdES
  // group is greyed out.
  EXPECT_TRUE(child<QCheckBox>("cmsDetachedCheckBox")->isChecked());
  EXPECT_TRUE(child<QComboBox>("extensionComboBox")->isVisible());
  EXPECT_FALSE(child<QGroupBox>("xadesGroupBox")->isEnabled());
  // The row index is what arrives in the record: row 1 is read back as cmsExtension 1.
  child<QComboBox>("extensionComboBox")->setCurrentIndex(1);
  shots.shoot(dialog.get(), "cms");
  auto t = read(plain);
  EXPECT_EQ(SGN_FORMAT_CADES_CMS, t->signatureFormat);
  EXPECT_EQ(SGN_TYPE_DETACHED, t->signatureType);
  EXPECT_EQ(1, t->cmsExtension);

  // CMS has a single packaging box, so clearing it is a valid choice and means enveloping. The
  // XAdES boxes below behave differently.
  click(child<QCheckBox>("cmsDetachedCheckBox"));
  EXPECT_EQ(SGN_TYPE_ENVELOPING, read(plain)->signatureType);

  // The page began with detached XAdES. After the step through enveloping CMS it returns with the
  // enveloping box checked, and with it the option for XML as a binary object, which is shown for
  // enveloping and hidden for detached.
  click(child<QRadioButton>("xadesRadioButton"));
  EXPECT_FALSE(child<QCheckBox>("cmsDetachedCheckBox")->isChecked());
  EXPECT_FALSE(child<QComboBox>("extensionComboBox")->isVisible());
  EXPECT_TRUE(child<QCheckBox>("xadesEnvelopingCheckBox")->isChecked());
  EXPECT_TRUE(child<QCheckBox>("envelopeXmlDocAsBinObjectCheckBox")->isVisible());
  shots.shoot(dialog.get(), "xades");
  t = read(plain);
  EXPECT_EQ(SGN_FORMAT_XADES, t->signatureFormat);
  EXPECT_EQ(SGN_TYPE_ENVELOPING, t->signatureType);

  // The XAdES boxes act as a group: checking one clears the one checked before.
  click(child<QCheckBox>("xadesDetachedCheckBox"));
  EXPECT_FALSE(child<QCheckBox>("xadesEnvelopingCheckBox")->isChecked());
  EXPECT_FALSE(child<QCheckBox>("envelopeXmlDocAsBinObjectCheckBox")->isVisible());
  // The checked packaging cannot be left by clicking it.
  click(child<QCheckBox>("xadesDetachedCheckBox"));
  EXPECT_TRUE(child<QCheckBox>("xadesDetachedCheckBox")->isChecked());
  EXPECT_EQ(SGN_TYPE_DETACHED, read(plain)->signatureType);

  // ASiC has no packaging box in this test; the record still has to say detached.
  click(child<QRadioButton>("asicRadioButton"));
  EXPECT_FALSE(child<QGroupBox>("xadesGroupBox")->isEnabled());
  t = read(plain);
  EXPECT_EQ(SGN_FORMAT_ASIC, t->signatureFormat);
  EXPECT_EQ(SGN_TYPE_DETACHED, t->signatureType);
  shots.shoot(dialog.get(), "asic");
}

TEST_F(SignatureOptions, FormBoxesReachTheTaskOnlyWhenAccepted)
{
  struct Case {
    bool timeStamp;
    bool ocsp;
    int form;
  };
  // The boxes map to forms as follows: none gives 4, the time stamp alone 5, both together 9. The
  // long form without a time stamp is absent because its box is disabled until the time stamp is
  // checked.
  const Case cases[] = {{false, false, 4}, {true, false, 5}, {true, true, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    // Set in every round before make(), because the page takes its initial boxes and form from
    // this setting.
    engine->settings->Timestamp = 4;
    make(false);
    signCaller(plain);
    ASSERT_NO_FATAL_FAILURE(showDialog());
    // The order matters: with setting 4 the long-form box starts disabled, and a click on it would
    // be ignored until the time stamp is checked.
    if (c.timeStamp)
      click(child<QCheckBox>("timestampCheckBox"));
    if (c.ocsp)
      click(child<QCheckBox>("longFormCheckBox"));
    EXPECT_EQ(4, read(plain)->signatureForm) << "before accepting the page keeps its form";
    // The dialog was opened with show() and belongs to the fixture, so accepting it only closes
    // it. result() and the task record can still be read afterwards.
    QTest::mouseClick(dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(QDialog::Accepted, dialog->result());
    EXPECT_EQ(c.form, read(plain)->signatureForm);
    EXPECT_EQ(4, engine->settings->Timestamp) << "operation mode never changes the setting";
  }
}

TEST_F(SignatureOptions, SettingsFormIsShownOnTheBoxes)
{
  struct Case {
    long timestamp;
    bool ts;
    bool ocsp;
    bool ocspEnabled;
  };
  // Several values share one picture: 7 and 9 check both boxes, 4 and 12 check none. The long-form
  // box is enabled exactly when the time stamp is checked.
  const Case cases[] = {{4, false, false, false}, {5, true, false, true}, {7, true, true, true},
                        {9, true, true, true},    {12, false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timestamp);
    engine->settings->Timestamp = c.timestamp;
    make(false);
    // No window is shown here, as isChecked() and isEnabled() do not depend on visibility.
    EXPECT_EQ(c.ts, child<QCheckBox>("timestampCheckBox")->isChecked());
    EXPECT_EQ(c.ocsp, child<QCheckBox>("longFormCheckBox")->isChecked());
    EXPECT_EQ(c.ocspEnabled, child<QCheckBox>("longFormCheckBox")->isEnabled());
  }
}

TEST_F(SignatureOptions, SealPageIgnoresTheSignatureOnlyCalls)
{
  guitest::StepShots shots;
  engine->opType = MRV_OP_SEAL;
  make(true);
  ASSERT_NO_FATAL_FAILURE(showDialog());
  auto* sealFormat = child<QGroupBox>("groupBox_FormatPodpisu", true);
  auto* sealTimestamp = child<QCheckBox>("timestampCheckBox", true);
  // The signature page is also present in a seal dialog, only hidden. Its controls are looked up
  // so that the calls below can be shown to leave them alone.
  auto* signatureForm = child<QGroupBox>("groupBox_FormaPodpisu");
  auto* signatureFormat = child<QGroupBox>("groupBox_FormatPodpisu");
  auto* commitment = child<QCheckBox>("addCommitmentCheckBox");
  EXPECT_FALSE(dialog->findChild<QWidget*>("settingsSignatureWidget")->isVisible());
  EXPECT_TRUE(dialog->findChild<QWidget*>("settingsSealWidget")->isVisible());
  shots.shoot(dialog.get(), "seal");

  dialog->showOptionsFormatPodpisu(false, false);
  dialog->showOptionsFormaPodpisu(false, false);
  dialog->showOptionsRodzajZobowiazania(false, false);
  QApplication::processEvents();
  EXPECT_TRUE(sealFormat->isVisible());
  EXPECT_TRUE(sealFormat->isEnabled());
  EXPECT_TRUE(sealTimestamp->isVisible());
  // Nor are they passed to the hidden signature page.
  for (QWidget* w : std::initializer_list<QWidget*>{signatureForm, signatureFormat, commitment}) {
    // isVisible() would be false for anything on a hidden page. isHidden() tells whether the
    // widget itself was hidden, which is what a forwarded call would have done.
    EXPECT_FALSE(w->isHidden()) << w->objectName().toStdString();
    EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
  }
  // The calls both pages know reach the seal page.
  dialog->showOptionsFormatRozszerzeniaPodpisu(false, false);
  // Lets the pending events run before the state is read and the picture taken.
  QApplication::processEvents();
  EXPECT_FALSE(sealFormat->isVisible());
  shots.shoot(dialog.get(), "seal-without-formats");
}

TEST_F(SignatureOptions, EditButtonsAreDisabledInEveryCase)
{
  // All four combinations of page and list visibility are tried, since showing and enabling the
  // list must not enable the buttons next to it.
  for (bool seal : {false, true}) {
    for (bool listShown : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "seal " << seal << " list " << listShown);
      make(seal);
      dialog->showOptionsFormatRozszerzeniaPodpisu(true, true);
      dialog->showOptionsRozszerzenie(listShown, listShown);
      dialog->setModelFromFilepath(plain);
      showDialog();
      EXPECT_EQ(listShown, child<QListView>("listView", seal)->isVisible());
      EXPECT_FALSE(child<QToolButton>("addToolButton", seal)->isEnabled());
      EXPECT_FALSE(child<QToolButton>("deleteToolButton", seal)->isEnabled());
      // Nor can a row be renamed in place.
      EXPECT_EQ(QAbstractItemView::NoEditTriggers, child<QListView>("listView", seal)->editTriggers());
    }
  }
}

TEST_F(SignatureOptions, SymmetricAlgorithmIsHiddenAndHashShown)
{
  for (MrvOpType op : {MRV_OP_SIGN, MRV_OP_ADD_SIGNATURE}) {
    SCOPED_TRACE(op);
    // The operation is chosen before the dialog is built, so each round gets a page made for that
    // operation.
    engine->opType = op;
    make(false);
    showDialog();
    EXPECT_FALSE(child<QComboBox>("symAlgComboBox")->isVisible());
    EXPECT_FALSE(child<QLabel>("symAlgLabel")->isVisible());
    EXPECT_TRUE(child<QComboBox>("hashAlgComboBox")->isVisible());
  }
}

TEST_F(SignatureOptions, ShowAndEnablePairs)
{
  struct Case {
    const char* call;
    // The five calls have the same signature, so one member pointer covers them and the table can
    // pair each with the widget it controls.
    void (SettingsSignatureDialog::*op)(bool, bool);
    bool seal;
    const char* target;
  };
  const Case cases[] = {
      {"FormaPodpisu", &SettingsSignatureDialog::showOptionsFormaPodpisu, false, "groupBox_FormaPodpisu"},
      {"FormatPodpisu", &SettingsSignatureDialog::showOptionsFormatPodpisu, false, "groupBox_FormatPodpisu"},
      {"RodzajZobowiazania", &SettingsSignatureDialog::showOptionsRodzajZobowiazania, false, "addCommitmentCheckBox"},
      {"FormatRozszerzeniaPodpisu", &SettingsSignatureDialog::showOptionsFormatRozszerzeniaPodpisu, false,
       "rozszerzenia"},
      {"Rozszerzenie", &SettingsSignatureDialog::showOptionsRozszerzenie, false, "extensionWidget"},
      {"FormatRozszerzeniaPodpisu (seal)", &SettingsSignatureDialog::showOptionsFormatRozszerzeniaPodpisu, true,
       "rozszerzenia"},
      {"Rozszerzenie (seal)", &SettingsSignatureDialog::showOptionsRozszerzenie, true, "extensionWidget"},
  };
  for (const Case& c : cases) {
    // Bit 0 is show and bit 1 is enable. The value 2, for example, asks for a widget that is
    // hidden yet enabled, which proves that the two flags are applied independently.
    for (int bits = 0; bits < 4; ++bits) {
      const bool show = (bits & 1) != 0;
      const bool enable = (bits & 2) != 0;
      SCOPED_TRACE(::testing::Message() << c.call << " show " << show << " enable " << enable);
      engine->opType = c.seal ? MRV_OP_SEAL : MRV_OP_SIGN;
      // A non-zero commitment type makes the page start with its box checked. With type 0 the
      // combo would stay disabled and the comparison with `enable` below would fail.
      engine->settings->GuiCommitmentType = 2;
      make(c.seal);
      (dialog.get()->*c.op)(show, enable);
      showDialog();
      // Looked up as a plain QWidget because the targets are of different classes.
      QWidget* target = child<QWidget>(c.target, c.seal);
      ASSERT_NE(nullptr, target);
      // The call came before show(). A widget hidden explicitly stays hidden when its parent is
      // shown, so the callers' choice has to survive the opening of the dialog.
      EXPECT_EQ(show, target->isVisible());
      EXPECT_EQ(enable, target->isEnabled());
      if (std::string(c.target) == "addCommitmentCheckBox") {
        auto* combo = child<QComboBox>("commitmentComboBox");
        EXPECT_EQ(show, combo->isVisible());
        EXPECT_EQ(enable, combo->isEnabled()) << "the combo follows its checked box";
      }
    }
  }
}

TEST_F(SignatureOptions, EnvelopedBoxFollowsSetXadesEnvelopedEnabled)
{
  for (bool seal : {false, true}) {
    make(seal);
    signCaller(file("a.xml", "<a/>"));
    // The sequence switches the box in both directions, so a call that could only disable it would
    // be noticed.
    for (bool enabled : {false, true, false}) {
      dialog->setXadesEnvelopedEnabled(enabled);
      EXPECT_EQ(enabled, child<QCheckBox>("xadesEnvelopedCheckBox", seal)->isEnabled()) << seal;
    }
  }
}

TEST_F(SignatureOptions, CancelSavesNothingOfThePage)
{
  guitest::StepShots shots;
  ConfManager& s = *engine->settings;
  // Type 0 leaves the commitment box unchecked, so the click further down checks it and is a real
  // change to discard.
  s.GuiCommitmentType = 0;
  // A copy taken before the dialog exists; `s` itself refers to the live settings and would follow
  // any change.
  const auto mappingBefore = mappingOf(s.signatureExtensions);
  const long hashBefore = s.GuiHash;
  make(false);
  dialog->showOptionsRozszerzenie(true, true);  // even with the list on screen
  signCaller(plain);
  // signCaller() has just hidden the list again. It must be on screen here, because accepting with
  // a visible list is the case that rewrites the mapping.
  dialog->showOptionsRozszerzenie(true, true);
  ASSERT_NO_FATAL_FAILURE(showDialog());
  click(child<QRadioButton>("cmsRadioButton"));
  click(child<QCheckBox>("addCommitmentCheckBox"));
  // The third change, after format and commitment, so that each of the three settings compared at
  // the end has something to lose.
  child<QComboBox>("hashAlgComboBox")->setCurrentIndex(2);
  shots.shoot(dialog.get(), "changed");
  QTest::mouseClick(dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel),
                    Qt::LeftButton);
  EXPECT_EQ(QDialog::Rejected, dialog->result());
  EXPECT_EQ(mappingBefore, mappingOf(s.signatureExtensions));
  EXPECT_EQ(0, s.GuiCommitmentType);
  EXPECT_EQ(hashBefore, s.GuiHash);
}

TEST_F(SignatureOptions, AcceptingSavesTheShownEntryCommitmentAndHash)
{
  guitest::StepShots shots;
  ConfManager& s = *engine->settings;
  s.GuiCommitmentType = 0;
  s.Timestamp = 5;
  make(false);
  signCaller(plain);
  dialog->showOptionsRozszerzenie(true, true);
  EXPECT_FALSE(child<QComboBox>("commitmentComboBox")->isEnabled()) << "type 0 leaves the combo disabled";
  int result = -1;
  {
    // exec() does not return until the dialog closes, so the clicks have to be made from inside
    // its event loop. The answerer must exist before exec() and be gone after it, hence the block
    // around both.
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      // Any other modal window is reported and closed, so that it does not keep the test waiting.
      if (w != dialog.get()) {
        ADD_FAILURE() << "unexpected " << w->metaObject()->className();
        w->close();
        return;
      }
      click(child<QRadioButton>("cmsRadioButton"));
      click(child<QCheckBox>("addCommitmentCheckBox"));
      auto* combo = child<QComboBox>("commitmentComboBox");
      EXPECT_TRUE(combo->isEnabled());
      // 6 is the item's data and not its row. If no item carried it, findData() would return -1
      // and the combo would be left without a selection.
      combo->setCurrentIndex(combo->findData(QVariant::fromValue<long>(6)));
      child<QComboBox>("extensionComboBox")->setCurrentIndex(1);
      child<QComboBox>("hashAlgComboBox")->setCurrentIndex(1);
      shots.shoot(dialog.get(), "before-ok");
      QTest::mouseClick(dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok),
                        Qt::LeftButton);
    });
    result = dialog->exec();
  }
  // Rejected is 0, so this also tells a dialog that was closed from one that was accepted.
  EXPECT_NE(0, result);
  EXPECT_EQ(6, s.GuiCommitmentType);
  long option = -1;
  // The value is read back from the engine context too: accepting must hand the choice to the
  // engine and not only store it in the settings. The return code is asserted first, so that a
  // leftover value is never compared.
  ASSERT_EQ(0, mrvGetOption(engine->ctx, 28, &option));
  EXPECT_EQ(6, option);
  // The row chosen was 1, the stored value is 5: the setting takes the item's value and not its
  // index.
  EXPECT_EQ(5, s.GuiHash);
  ASSERT_EQ(0, mrvGetOption(engine->ctx, 15, &option));
  EXPECT_EQ(5, option);
  // The list was on screen: "*.*" now maps to detached CMS, and the CAdES
  // extension of that entry became the setting.
  const auto mapping = mappingOf(s.signatureExtensions);
  ASSERT_EQ(1u, mapping.count(QStringLiteral("*.*")));
  // The pair is (format, packaging).
  EXPECT_EQ(std::make_pair(1, 2), mapping.at(QStringLiteral("*.*")));
  // Still three patterns: the shown entry was replaced and none was added.
  EXPECT_EQ(3u, mapping.size());
  EXPECT_EQ(1, s.GuiCadesExtenstion);
  // The time stamp box was not touched, so the setting keeps its starting value.
  EXPECT_EQ(5, s.Timestamp);
}

// The counterpart of the previous test: the same click on CMS and the same OK, but with the list
// hidden the choice applies to this one operation and the stored entry stays as it was.
TEST_F(SignatureOptions, HiddenListKeepsTheMappingOnAccept)
{
  ConfManager& s = *engine->settings;
  const auto mappingBefore = mappingOf(s.signatureExtensions);
  make(false);
  signCaller(plain);  // the list hidden, as the sign dialog has it
  ASSERT_NO_FATAL_FAILURE(showDialog());
  click(child<QRadioButton>("cmsRadioButton"));
  QTest::mouseClick(dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok), Qt::LeftButton);
  EXPECT_EQ(QDialog::Accepted, dialog->result());
  EXPECT_EQ(mappingBefore, mappingOf(s.signatureExtensions));
  EXPECT_EQ(SGN_FORMAT_CADES_CMS, read(plain)->signatureFormat) << "the choice reaches the task";
}

// What each caller of the dialog lets the user see: the calls it makes
// before exec(), then the groups on screen.
TEST_F(SignatureOptions, EachCallerShowsItsGroups)
{
  // Gives letter.txt an entry of its own, mapped to CMS, while notes.bin falls back to "*.*". It
  // has to be in the settings before the dialogs are built.
  engine->settings->signatureExtensions.insert({"*.TXT", SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED});
  const QString text = file("letter.txt", "list\n");
  const QString other = file("notes.bin", "notatki\n");
  struct Case {
    const char* caller;
    MrvOpType op;
    bool seal;
    QString path;                // the sign dialog's file; empty for the other callers
    bool existingSignature;      // the sign dialog's probe found a signature not mapped to PAdES
    bool formats;                // the format radio buttons
    bool cadesExtension;         // ".sig"/".p7m"
  };
  // The extension combo follows the current format and not the visibility of the format group. For
  // an existing signature the radio buttons are hidden, yet the combo stays visible because the
  // "*.TXT" entry selects CMS.
  const Case cases[] = {
      {"add signature", MRV_OP_ADD_SIGNATURE, false, QString(), false, false, false},
      {"counter-signature", MRV_OP_COUNTERSIGN, false, QString(), false, false, false},
      {"sign, new document", MRV_OP_SIGN, false, other, false, true, false},
      {"sign, new document mapped to CMS", MRV_OP_SIGN, false, text, false, true, true},
      {"sign, existing signature", MRV_OP_SIGN, false, text, true, false, true},
      {"seal", MRV_OP_SEAL, true, other, false, true, false},
  };
  guitest::StepShots shots;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caller);
    engine->opType = c.op;
    make(c.seal);
    if (c.path.isEmpty()) {
      dialog->showOptionsFormatPodpisu(false, false);
      dialog->showOptionsFormatRozszerzeniaPodpisu(false, false);
      dialog->showOptionsRodzajZobowiazania(true, true);
    } else {
      signCaller(c.path);
      // The sign dialog first makes its usual calls and then withdraws the format choice, so the
      // later calls must override the earlier ones.
      if (c.existingSignature) {
        dialog->showOptionsFormatPodpisu(false, false);
        dialog->showOptionsFormatRozszerzeniaPodpisu(false, false);
      }
    }
    ASSERT_NO_FATAL_FAILURE(showDialog());
    shots.shoot(dialog.get(), QString::fromUtf8(c.caller));
    EXPECT_FALSE(child<QListView>("listView", c.seal)->isVisible()) << "no caller shows the list";
    EXPECT_EQ(c.formats, child<QGroupBox>("groupBox_FormatPodpisu", c.seal)->isVisible());
    if (c.formats) {
      EXPECT_TRUE(child<QGroupBox>("groupBox_FormatPodpisu", c.seal)->isEnabled());
    }
    EXPECT_TRUE(child<QComboBox>("hashAlgComboBox", c.seal)->isVisible());
    EXPECT_TRUE(child<QComboBox>("hashAlgComboBox", c.seal)->isEnabled());
    EXPECT_TRUE(child<QCheckBox>("timestampCheckBox", c.seal)->isVisible());
    EXPECT_TRUE(child<QCheckBox>("timestampCheckBox", c.seal)->isEnabled());
    if (c.seal) {
      EXPECT_FALSE(dialog->findChild<QWidget*>("settingsSignatureWidget")->isVisible());
      // The remaining checks look at the signature page, which is hidden in a seal dialog, so they
      // would all fail there.
      continue;
    }
    EXPECT_FALSE(dialog->findChild<QWidget*>("settingsSealWidget")->isVisible());
    EXPECT_TRUE(child<QGroupBox>("groupBox_FormaPodpisu")->isVisible());
    EXPECT_TRUE(child<QGroupBox>("groupBox_FormaPodpisu")->isEnabled());
    EXPECT_TRUE(child<QCheckBox>("addCommitmentCheckBox")->isVisible());
    EXPECT_TRUE(child<QCheckBox>("addCommitmentCheckBox")->isEnabled());
    EXPECT_TRUE(child<QComboBox>("commitmentComboBox")->isVisible());
    EXPECT_TRUE(child<QCheckBox>("useSigningCertificateV2CheckBox")->isVisible());
    EXPECT_FALSE(child<QComboBox>("symAlgComboBox")->isVisible());
    EXPECT_EQ(c.cadesExtension, child<QComboBox>("extensionComboBox")->isVisible());
  }
}

// The height rule on the desktop this program runs on; the low-desktop cases
// run it again on X servers of their own.
class SignatureOptionsHeight : public guitest::GuiTest {};

TEST_F(SignatureOptionsHeight, MinimumHeightFollowsTheDesktop)
{
  SettingsSignatureDialog dialog(false, nullptr);
  const int height = QApplication::desktop()->geometry().height();
  // The next test searches the output of a second run for this exact wording, so the two must be
  // changed together.
  std::printf("desktop %d minimum %d\n", height, dialog.minimumHeight());
  // The limit is sharp: a desktop 800 high gives 680 and one 899 high gives 779, while from 900 on
  // no minimum is set.
  if (height <= 899)
    EXPECT_EQ(height - 120, dialog.minimumHeight());
  else
    EXPECT_EQ(0, dialog.minimumHeight());
}

TEST_F(SignatureOptionsHeight, MinimumHeightOnLowAndTallDesktops)
{
  struct Case {
    const char* screen;
    const char* expected;
  };
  // One height below the limit and the first one above it: 800 - 120 = 680, and 900 leaves the
  // minimum at 0.
  const Case cases[] = {{"1024x800x24", "desktop 800 minimum 680"}, {"1024x900x24", "desktop 900 minimum 0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    QProcess child;
    // Joins both output streams, so that a failing run is reported with everything it printed.
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GUI_TEST_SCREEN"), QString::fromLatin1(c.screen));
    child.setProcessEnvironment(env);
    // Runs this same program again through the script. The filter must name only the other test;
    // if it matched this one too, each run would start further runs.
    child.start(QStringLiteral("bash"),
                {QStringLiteral(SUITE_SOURCE_DIR "/tools/testsupport/gui-test.sh"),
                 QCoreApplication::applicationFilePath(),
                 QStringLiteral("--gtest_filter=SignatureOptionsHeight.MinimumHeightFollowsTheDesktop")});
    ASSERT_TRUE(child.waitForStarted(10000));
    // The limit is given explicitly because waitForFinished() gives up after 30 seconds by
    // default.
    ASSERT_TRUE(child.waitForFinished(120000)) << "the run did not end";
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(0, child.exitCode()) << output.toStdString();
    EXPECT_TRUE(output.contains(QString::fromLatin1(c.expected))) << output.toStdString();
    // A filter that matches nothing also ends with exit code 0, so the count of passed tests is
    // needed to prove that the test really ran.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
  }
}

}  // namespace
