// The signature and seal pages of the settings dialog in settings mode, on
// real X11 windows over an engine with an open session: the built-in
// entries, the "*.PDF" rule, the states of each format choice, the form and
// commitment saved back, task records of existing signatures, the list's
// own add, rename and delete, a hash the signing key refuses, and both
// tables with the options through the settings file and back.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QStandardItemModel>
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
#include "settings/SettingsSignatureWidget.h"
#include "src/api/core/optapi_int.h"

namespace {

// The test reads and writes the list's items through these two roles, so the numbers have to match
// the ones the pages' model uses. With a wrong entry role, entryOf() would silently give a
// default-constructed entry instead of failing.
constexpr int kEntryRole = Qt::UserRole + 1;
// A row whose value under this role is true is on its way out, and the page's save must skip it.
// RowBeingRemovedIsNeverWrittenBack sets it by hand.
constexpr int kRemovingRole = Qt::UserRole + 5;

using Mapping = std::map<QString, std::pair<int, int>>;

// Turns the unordered set into a sorted map, so that comparisons don't depend on QSet's iteration
// order. The pair is {format, packaging}: {"*.PDF", {5, 1}} is visible PAdES, enveloping. The
// predefined flag is dropped here, so tests that care about it check it on the entry itself.
Mapping mappingOf(const QSet<SignatureFileExtProfile>& set)
{
  Mapping out;
  for (const SignatureFileExtProfile& e : set)
    out[e.pattern] = {e.format, e.packaging};
  return out;
}

// Holds one page at a time over the engine that EngineAuth sets up. Tests change engine->settings
// first and call make() afterwards, because a page takes its tables and options from the settings
// when it is filled. Controls are then reached by object name, rows by pattern.
class FormatsPages : public authtest::EngineAuth {
protected:
  void SetUp() override
  {
    EngineAuth::SetUp();
    // A fatal failure or skip in the base SetUp() only leaves that function, so it has to be
    // tested here before the token is used.
    if (HasFatalFailure() || IsSkipped())
      return;
    openFile("full", 0, 0);
    ASSERT_FALSE(HasFatalFailure());
    // Puts the built-in entries into both tables; without them a page would have no "*.*", "*.PDF"
    // or "*.XML" row to start from.
    engine->settings->setPredefinedExtensionsConfigIfNotSet();
    engine->opType = MRV_OP_SIGN;
  }
  void TearDown() override
  {
    // The page works on the engine's settings, so it is destroyed while the engine still exists.
    page.reset();
    EngineAuth::TearDown();
  }

  // The page of signatures or of seals, filled in settings mode and shown
  // large enough for every group.
  void make(bool seal, bool show = true)
  {
    // The old page is deleted before the next one is built, so two pages never work on the same
    // settings at once.
    page.reset();
    if (seal) {
      auto* p = new SettingsSealWidget;
      page.reset(p);
      p->fillSettingsView(true);
    } else {
      auto* p = new SettingsSignatureWidget;
      page.reset(p);
      p->fillSettingsView(true);
    }
    page->resize(900, 1000);
    if (show) {
      page->show();
      // A failed assertion returns only from make(), not from the test, which is why callers wrap
      // the call in ASSERT_NO_FATAL_FAILURE.
      ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }
  }
  // The cast gives null when the current page is of the other kind. accept() relies on this to
  // choose the page to call, so it needs a page already made.
  SettingsSignatureWidget* signaturePage() const { return qobject_cast<SettingsSignatureWidget*>(page.get()); }
  SettingsSealWidget* sealPage() const { return qobject_cast<SettingsSealWidget*>(page.get()); }
  bool accept() const { return signaturePage() ? signaturePage()->acceptSettings() : sealPage()->acceptSettings(); }

  // A missing widget is recorded as a non-fatal failure and null is still returned, so callers
  // that use the result at once depend on the name being right. To check that a control is absent,
  // call findChild() directly, as the test of the format choices does for "asicRadioButton".
  template <class T>
  T* child(const char* name) const
  {
    T* w = page ? page->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    EXPECT_NE(nullptr, w) << name;
    return w;
  }
  QListView* list() const { return child<QListView>("listView"); }
  QStandardItemModel* model() const { return qobject_cast<QStandardItemModel*>(list()->model()); }
  QStringList rows() const
  {
    QStringList out;
    for (int r = 0; r < list()->model()->rowCount(); ++r)
      out << list()->model()->index(r, 0).data().toString();
    return out;
  }
  QModelIndex row(const QString& pattern) const
  {
    // The match must be case-sensitive, since "*.PDF" and "*.pdf" can be two separate rows with
    // different rules. An absent pattern gives an invalid index, which the tests use as proof that
    // a row is gone.
    const auto found = model()->findItems(pattern, Qt::MatchExactly | Qt::MatchCaseSensitive);
    return found.isEmpty() ? QModelIndex() : found.first()->index();
  }
  SignatureFileExtProfile entryOf(const QString& pattern) const
  {
    // For an absent pattern, data() on the invalid index gives an empty variant and this returns a
    // default-constructed entry. Check row(pattern).isValid() when presence itself matters.
    return row(pattern).data(kEntryRole).value<SignatureFileExtProfile>();
  }
  // Makes a row current as a click on it does.
  void select(const QString& pattern)
  {
    const QModelIndex index = row(pattern);
    ASSERT_TRUE(index.isValid()) << pattern.toStdString();
    // visualRect() is in viewport coordinates, so the click goes to the viewport and not to the
    // view. Nothing scrolls the list first: the row has to lie in the visible part.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualRect(index).center());
    QApplication::processEvents();
    // Confirms that the click really moved the current row. The move has a side effect the tests
    // build on: the page writes its shown format into the row left and then shows the new row's
    // entry.
    ASSERT_EQ(pattern, list()->currentIndex().data().toString());
  }
  // A click through the window at the control's indicator, so that a box
  // made read-only ignores it.
  void click(QWidget* w)
  {
    ASSERT_NE(nullptr, w);
    if (auto* area = page->findChild<QScrollArea*>("scrollArea"))
      area->ensureWidgetVisible(w);
    QApplication::processEvents();
    // A page made with show set to false fails here, so tests that click need a shown one.
    ASSERT_TRUE(w->isVisible()) << w->objectName().toStdString();
    QWidget* top = w->window();
    // Aims 8 pixels from the left edge, where the indicator is, because a wide control may have
    // empty space at its centre. A control narrower than 16 pixels is hit in the middle: width 10
    // gives x = 5.
    const QPoint at = w->mapTo(top, QPoint(std::min(8, w->width() / 2), w->height() / 2));
    // Sent to the native window, the event passes through Qt's own hit test and reaches whatever
    // widget accepts the mouse at that point. A click sent straight to the widget would bypass
    // that.
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    QApplication::processEvents();
  }
  QString file(const std::string& name, const std::string& content)
  {
    const std::string path = home.path() + "/" + name;
    suitetest::writeFile(path, content);
    return QString::fromStdString(path);
  }
  long option(long id) const
  {
    // Starts at -1, so that a failed read can't be taken for a real 0.
    long value = -1;
    EXPECT_EQ(0, mrvGetOption(engine->ctx, id, &value)) << id;
    return value;
  }

  // The sole owner of the page, which has no parent widget. Null until make() is called and again
  // after a reset.
  std::unique_ptr<QWidget> page;
};

TEST_F(FormatsPages, FreshStoreShowsTheBuiltInEntriesWithTheCatchAllCurrent)
{
  guitest::StepShots shots;
  for (bool seal : {false, true}) {
    SCOPED_TRACE(seal ? "seal" : "signature");
    ASSERT_NO_FATAL_FAILURE(make(seal));
    // Watches the model for broken rules of the item model contract for the rest of this pass. In
    // this mode violations are logged as warnings and don't fail the test.
    QAbstractItemModelTester tester(list()->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ((QStringList{"*.*", "*.PDF", "*.XML"}), rows());
    EXPECT_EQ(QStringLiteral("*.*"), list()->currentIndex().data().toString());
    for (const char* p : {"*.*", "*.PDF", "*.XML"})
      EXPECT_TRUE(entryOf(QString::fromLatin1(p)).predefined) << p;
    // "*.*" is detached XAdES.
    EXPECT_TRUE(child<QRadioButton>("xadesRadioButton")->isChecked());
    EXPECT_TRUE(child<QCheckBox>("xadesDetachedCheckBox")->isChecked());
    // The S/MIME button exists on both pages but stays hidden, so it is looked up like the others
    // and only its visibility is checked.
    EXPECT_FALSE(child<QRadioButton>("smimeRadioButton")->isVisible());
    EXPECT_TRUE(child<QToolButton>("addToolButton")->isEnabled());
    shots.shoot(page.get(), seal ? "seal" : "signature");
  }
}

TEST_F(FormatsPages, PadesButtonsOnlyForTheUpperCasePdfPattern)
{
  // "*.pdf" cannot come from the editor (it writes capitals) but can from
  // a settings file: it is not the PDF entry.
  for (auto* set : {&engine->settings->signatureExtensions, &engine->settings->sealExtensions}) {
    // Both tables get the same additions before make(), so one list of cases serves both pages.
    set->insert({"*.pdf", SGN_FORMAT_XADES, SGN_TYPE_ENVELOPING});
    // A CMS row, on which the whole XAdES group is disabled. It shows that the enveloped box keeps
    // its own state even when isEnabled() would be false because of its parent.
    set->insert({"*.TXT", SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED});
  }
  struct Case {
    const char* pattern;
    bool pades;
  };
  // "*.PDF" comes first, so the rows after it also prove that the PAdES buttons are switched off
  // again when the PDF entry is left.
  const Case cases[] = {{"*.PDF", true}, {"*.pdf", false}, {"*.XML", false}, {"*.TXT", false}, {"*.*", false}};
  guitest::StepShots shots;
  for (bool seal : {false, true}) {
    ASSERT_NO_FATAL_FAILURE(make(seal));
    // The seal page leaves the enveloped box as it was.
    if (seal)
      sealPage()->setXadesEnvelopedEnabled(false);
    // The enveloped box is expected to differ by page. On the signature page it follows the row:
    // disabled on "*.PDF", enabled on the other four. On the seal page it was disabled above and
    // has to stay so on every row.
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << (seal ? "seal " : "signature ") << c.pattern);
      ASSERT_NO_FATAL_FAILURE(select(QString::fromLatin1(c.pattern)));
      EXPECT_EQ(c.pades, child<QRadioButton>("padesRadioButton")->isEnabled());
      EXPECT_EQ(c.pades, child<QRadioButton>("padesGraphicRadioButton")->isEnabled());
      // The box's own state: its group is disabled while the entry is not XAdES.
      EXPECT_EQ(seal ? false : !c.pades,
                !child<QCheckBox>("xadesEnvelopedCheckBox")->testAttribute(Qt::WA_ForceDisabled));
    }
    shots.shoot(page.get(), seal ? "seal" : "signature");
  }
}

TEST_F(FormatsPages, EachFormatChoiceSetsItsPackagingControls)
{
  struct Case {
    const char* button;
    bool seal;
    bool xadesGroup;     // the XAdES packaging group enabled, enveloping checked
    bool cmsDetached;    // the CMS box enabled and checked
    bool cadesExtension; // the ".sig"/".p7m" choice shown
    bool base64;         // the base64 box shown
  };
  // The order matters, as all cases of one kind run on the same page and row. XAdES appears twice
  // for signatures: once after CMS and once after both PAdES choices, to prove that coming back
  // restores the enveloping box and the base64 box.
  const Case cases[] = {
      {"cmsRadioButton", false, false, true, true, false},
      {"xadesRadioButton", false, true, false, false, true},
      {"padesRadioButton", false, false, false, false, false},
      {"padesGraphicRadioButton", false, false, false, false, false},
      {"xadesRadioButton", false, true, false, false, true},
      {"asicRadioButton", false, false, false, false, false},
      {"cmsRadioButton", true, false, true, false, false},
      {"xadesRadioButton", true, true, false, false, false},
      {"padesRadioButton", true, false, false, false, false},
      {"padesGraphicRadioButton", true, false, false, false, false},
  };
  guitest::StepShots shots;
  // The starting value has no effect on the first case, since the null page already forces make().
  // After that a new page is built only when the kind changes, which is at the seventh case, so
  // the ten cases use two pages.
  bool seal = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.seal ? "seal " : "signature ") << c.button);
    if (!page || seal != c.seal) {
      seal = c.seal;
      ASSERT_NO_FATAL_FAILURE(make(seal));
      // The PDF entry offers every format.
      ASSERT_NO_FATAL_FAILURE(select(QStringLiteral("*.PDF")));
    }
    click(child<QRadioButton>(c.button));
    EXPECT_TRUE(child<QRadioButton>(c.button)->isChecked());
    EXPECT_EQ(c.xadesGroup, child<QGroupBox>("xadesGroupBox")->isEnabled());
    EXPECT_EQ(c.xadesGroup, child<QCheckBox>("xadesEnvelopingCheckBox")->isChecked());
    // Choosing XAdES on the PDF entry selects enveloping, so the detached and enveloped boxes are
    // unchecked for every button in the table, XAdES included.
    EXPECT_FALSE(child<QCheckBox>("xadesDetachedCheckBox")->isChecked());
    EXPECT_FALSE(child<QCheckBox>("xadesEnvelopedCheckBox")->isChecked());
    EXPECT_EQ(c.cmsDetached, child<QCheckBox>("cmsDetachedCheckBox")->isEnabled());
    EXPECT_EQ(c.cmsDetached, child<QCheckBox>("cmsDetachedCheckBox")->isChecked());
    if (!c.seal) {
      EXPECT_EQ(c.cadesExtension, child<QComboBox>("extensionComboBox")->isVisible());
      EXPECT_EQ(c.cadesExtension, child<QLabel>("extensionLabel")->isVisible());
      EXPECT_EQ(c.base64, child<QCheckBox>("envelopeXmlDocAsBinObjectCheckBox")->isVisible());
    } else {
      // Uses findChild() directly, because child() would record the expected absence as a failure.
      EXPECT_EQ(nullptr, page->findChild<QRadioButton*>("asicRadioButton")) << "no ASiC for seals";
    }
    shots.shoot(page.get(), QString::fromLatin1(c.seal ? "seal-" : "signature-") + QString::fromLatin1(c.button));
  }
  // On XAdES the packaging is one choice of three: the checked box ignores
  // clicks, and only enveloping shows the base64 box.
  ASSERT_NO_FATAL_FAILURE(make(false));
  // The new page starts on "*.*", where the enveloped box can be clicked. On "*.PDF", the row used
  // above, that box is disabled and the loop below would fail.
  click(child<QRadioButton>("xadesRadioButton"));
  for (const char* box : {"xadesDetachedCheckBox", "xadesEnvelopedCheckBox", "xadesEnvelopingCheckBox"}) {
    SCOPED_TRACE(box);
    // Two clicks on purpose: an ordinary check box that started unchecked would be unchecked again
    // after the second one.
    click(child<QCheckBox>(box));
    click(child<QCheckBox>(box));
    EXPECT_TRUE(child<QCheckBox>(box)->isChecked());
    int checked = 0;
    for (const char* b : {"xadesDetachedCheckBox", "xadesEnvelopedCheckBox", "xadesEnvelopingCheckBox"})
      checked += child<QCheckBox>(b)->isChecked() ? 1 : 0;
    // Checking one box has to uncheck the other two, otherwise the entry's packaging would be
    // ambiguous.
    EXPECT_EQ(1, checked);
    EXPECT_EQ(std::string(box) == "xadesEnvelopingCheckBox",
              child<QCheckBox>("envelopeXmlDocAsBinObjectCheckBox")->isVisible());
  }
}

TEST_F(FormatsPages, SavedEntriesAndTheVisibleSignatureSetting)
{
  // The format shown on the page goes into the entry left; PAdES with a
  // visible signature switches "GuiAddGraphSign" on, plain PAdES off.
  ConfManager& s = *engine->settings;
  // Set before the page is made: with this flag on, a stored plain PAdES entry is shown as the
  // visible variant, as the next test checks.
  engine->addGraphSign = false;
  ASSERT_NO_FATAL_FAILURE(make(false));
  ASSERT_NO_FATAL_FAILURE(select(QStringLiteral("*.PDF")));
  click(child<QRadioButton>("padesRadioButton"));
  // Leaving "*.PDF" is what saves the plain PAdES chosen for it; there is no accept() yet.
  ASSERT_NO_FATAL_FAILURE(select(QStringLiteral("*.XML")));
  EXPECT_EQ(SGN_FORMAT_PADES, entryOf(QStringLiteral("*.PDF")).format);
  EXPECT_FALSE(s.GuiAddGraphSign);
  click(child<QRadioButton>("cmsRadioButton"));
  // Index 1 is the ".p7m" choice and is stored as 1 in GuiCadesExtenstion, again as soon as the
  // row is left.
  child<QComboBox>("extensionComboBox")->setCurrentIndex(1);
  ASSERT_NO_FATAL_FAILURE(select(QStringLiteral("*.PDF")));
  EXPECT_EQ(SGN_FORMAT_CADES_CMS, entryOf(QStringLiteral("*.XML")).format);
  EXPECT_EQ(SGN_TYPE_DETACHED, entryOf(QStringLiteral("*.XML")).packaging);
  EXPECT_EQ(1, s.GuiCadesExtenstion);
  EXPECT_TRUE(child<QRadioButton>("padesRadioButton")->isChecked()) << "the entry shown again";
  click(child<QRadioButton>("padesGraphicRadioButton"));
  // The current row has not been left since the last click, so accept() itself has to save the
  // page's format into it.
  ASSERT_TRUE(accept());
  EXPECT_TRUE(s.GuiAddGraphSign);
  const Mapping m = mappingOf(s.signatureExtensions);
  // "*.*" was never selected and keeps detached XAdES {0, 2}. "*.PDF" was saved as plain PAdES
  // first and ends as the visible variant {5, 1}. "*.XML" became detached CMS {1, 2}.
  EXPECT_EQ((Mapping{{"*.*", {0, 2}}, {"*.PDF", {5, 1}}, {"*.XML", {1, 2}}}), m);
}

TEST_F(FormatsPages, VisibleSignatureFlagShowsPadesAsVisibleAndSavesFive)
{
  ConfManager& s = *engine->settings;
  // Stored as plain PAdES, format 3. With the flag set below, the page shows the visible button
  // and accept() writes 5, although no format was clicked.
  SignatureFileExtProfile pdf(QStringLiteral("*.PDF"), SGN_FORMAT_PADES, SGN_TYPE_ENVELOPING, true);
  s.insertSignatureFileExtProfile(pdf);
  engine->addGraphSign = true;
  ASSERT_NO_FATAL_FAILURE(make(false));
  ASSERT_NO_FATAL_FAILURE(select(QStringLiteral("*.PDF")));
  EXPECT_TRUE(child<QRadioButton>("padesGraphicRadioButton")->isChecked());
  ASSERT_TRUE(accept());
  EXPECT_EQ(SGN_FORMAT_PADES_VISIBLE, mappingOf(s.signatureExtensions).at(QStringLiteral("*.PDF")).first);
}

TEST_F(FormatsPages, FormIsSavedBackAsTheBoxesShowIt)
{
  struct Case {
    bool seal;
    long stored;
    long saved;
  };
  // The page knows the form only through its check boxes: 4 is no time-stamp, 5 a time-stamp, 9 a
  // time-stamp with the long form. Other stored values are therefore normalised on saving. On the
  // signature page 6, 7 and 8 come back as 9 and the unknown 12 as 4; on the seal page 7 comes
  // back as 5.
  const Case cases[] = {{false, 4, 4}, {false, 5, 5}, {false, 6, 9}, {false, 7, 9}, {false, 8, 9},
                        {false, 9, 9}, {false, 12, 4}, {true, 4, 4},  {true, 5, 5},  {true, 7, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.seal ? "seal " : "signature ") << c.stored);
    ConfManager& s = *engine->settings;
    (c.seal ? s.SealTimestamp : s.Timestamp) = c.stored;
    // Stays hidden, since only the filling and the saving are checked and nothing is clicked.
    ASSERT_NO_FATAL_FAILURE(make(c.seal, false));
    ASSERT_TRUE(accept());
    EXPECT_EQ(c.saved, c.seal ? s.SealTimestamp : s.Timestamp);
  }
  // Unchecking the time-stamp box unchecks and disables the OCSP box.
  engine->settings->Timestamp = 9;
  ASSERT_NO_FATAL_FAILURE(make(false));
  EXPECT_TRUE(child<QCheckBox>("longFormCheckBox")->isChecked());
  click(child<QCheckBox>("timestampCheckBox"));
  EXPECT_FALSE(child<QCheckBox>("longFormCheckBox")->isChecked());
  EXPECT_FALSE(child<QCheckBox>("longFormCheckBox")->isEnabled());
  ASSERT_TRUE(accept());
  // Starting from 9, one click on the time-stamp box clears both boxes, and no box checked is
  // saved as 4.
  EXPECT_EQ(4, engine->settings->Timestamp);
}

TEST_F(FormatsPages, CommitmentTypeGoesToTheSettingAndTheCore)
{
  struct Case {
    long stored;
    bool checked;
    long sent;
  };
  // 7 and -1 lie just outside the values the page accepts. They are treated like 0: the box is
  // unchecked, and 0 replaces the bad value in the settings. For 7 the core's option goes from 4
  // to 0.
  const Case cases[] = {{0, false, 0}, {3, true, 3}, {6, true, 6}, {7, false, 0}, {-1, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // Something else set before, so that 0 must really be sent.
    ASSERT_EQ(0, mrvSetOption(engine->ctx, 28, 4));
    engine->settings->GuiCommitmentType = c.stored;
    ASSERT_NO_FATAL_FAILURE(make(false, false));
    EXPECT_EQ(c.checked, child<QCheckBox>("addCommitmentCheckBox")->isChecked());
    EXPECT_EQ(c.checked, child<QComboBox>("commitmentComboBox")->isEnabled());
    ASSERT_TRUE(accept());
    EXPECT_EQ(c.sent, engine->settings->GuiCommitmentType);
    EXPECT_EQ(c.sent, option(28));
  }
}

TEST_F(FormatsPages, ExistingSignaturesGiveTheirOwnFormat)
{
  // Existing signatures keep their format and the packaging the analysis
  // found, whatever the page shows; a plain document takes the page's choice.
  const std::string pem = material_->dir.file("full.pem");
  const std::string key = material_->dir.file("full.key");
  const QString plain = file("doc.txt", "dokument\n");
  const QString cms = QString::fromStdString(home.path() + "/doc.txt.p7s");
  const QString smime = QString::fromStdString(home.path() + "/doc.txt.eml");
  // The -nodetach option puts the document inside the signature, which is why the analysis is
  // expected to report enveloping for this file.
  ASSERT_TRUE(suitetest::run(home, "openssl cms -sign -binary -nodetach -in " + plain.toStdString() + " -signer " +
                                       pem + " -inkey " + key + " -outform DER -out " + cms.toStdString()));
  // Without -nodetach the S/MIME output carries the text and the signature as separate parts. Only
  // the format is checked for it, so its cases have type -1.
  ASSERT_TRUE(suitetest::run(home, "openssl cms -sign -in " + plain.toStdString() + " -signer " + pem + " -inkey " +
                                       key + " -outform SMIME -out " + smime.toStdString()));
  struct Case {
    bool seal;
    QString path;
    int format;
    int type;  // -1: not checked
  };
  // Every page here starts on "*.*", so the page itself offers detached XAdES. The two signed
  // files must override that with what they contain; "doc.txt" has no signature and takes it
  // unchanged.
  const Case cases[] = {{false, cms, SGN_FORMAT_CADES_CMS, SGN_TYPE_ENVELOPING},
                        {true, cms, SGN_FORMAT_CADES_CMS, SGN_TYPE_ENVELOPING},
                        {false, smime, SGN_FORMAT_CADES_SMIME, -1},
                        {true, smime, SGN_FORMAT_CADES_SMIME, -1},
                        {false, plain, SGN_FORMAT_XADES, SGN_TYPE_DETACHED},
                        {true, plain, SGN_FORMAT_XADES, SGN_TYPE_DETACHED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.seal ? "seal " : "signature ") << c.path.toStdString());
    ASSERT_NO_FATAL_FAILURE(make(c.seal, false));
    auto task = QSharedPointer<MVTaskParam>::create(MRV_OP_SIGN);
    task->input = c.path;
    if (c.seal)
      sealPage()->getMVTaskParam(task);
    else
      signaturePage()->getMVTaskParam(task);
    EXPECT_EQ(c.format, task->signatureFormat);
    if (c.type >= 0) {
      EXPECT_EQ(c.type, task->signatureType);
    }
    // Unlike format and packaging, the form comes from the page for existing signatures too.
    EXPECT_EQ(c.seal ? engine->settings->SealTimestamp : engine->settings->Timestamp, task->signatureForm)
        << "the page's form";
  }
}

TEST_F(FormatsPages, RowBeingRemovedIsNeverWrittenBack)
{
  ConfManager& s = *engine->settings;
  s.signatureExtensions.insert({"*.TXT", SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED});
  s.signatureExtensions.insert({"*.DOC", SGN_FORMAT_ASIC, SGN_TYPE_DETACHED});
  // Taken before the page exists. Apart from the deleted "*.TXT", the table has to equal this copy
  // at the end, whatever was clicked in between.
  Mapping before = mappingOf(s.signatureExtensions);
  ASSERT_NO_FATAL_FAILURE(make(false));

  // Marked as being removed: the page's save leaves it alone.
  ASSERT_NO_FATAL_FAILURE(select(QStringLiteral("*.DOC")));
  click(child<QRadioButton>("xadesRadioButton"));
  QModelIndex doc = row(QStringLiteral("*.DOC"));
  model()->setData(doc, true, kRemovingRole);
  // Calls directly the save that leaving the row would run. The page shows XAdES at this moment,
  // so an entry that still says ASiC proves the mark was respected.
  signaturePage()->onModelDataSave(doc);
  EXPECT_EQ(SGN_FORMAT_ASIC, entryOf(QStringLiteral("*.DOC")).format);
  // Unmarks the row, so that the following steps treat it as an ordinary one.
  model()->setData(doc, false, kRemovingRole);

  // Removed with the delete button while the page shows another format:
  // neither the removed row nor the one that becomes current takes it.
  click(child<QRadioButton>("asicRadioButton"));
  // This selection leaves "*.DOC" and saves the page into it. The ASiC click just before put the
  // page back to that row's stored format; without it the row would be saved as XAdES and the
  // final comparison would fail.
  ASSERT_NO_FATAL_FAILURE(select(QStringLiteral("*.TXT")));
  // Leaves an unsaved change on the page at the moment of deletion, the case in which a late save
  // could hit the wrong row.
  click(child<QRadioButton>("xadesRadioButton"));
  QTest::mouseClick(child<QToolButton>("deleteToolButton"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_FALSE(row(QStringLiteral("*.TXT")).isValid());
  ASSERT_TRUE(accept());
  before.erase(QStringLiteral("*.TXT"));
  EXPECT_EQ(before, mappingOf(s.signatureExtensions));
}

TEST_F(FormatsPages, ListAddsRenamesRefusesDuplicatesAndDeletes)
{
  guitest::StepShots shots;
  for (bool seal : {false, true}) {
    SCOPED_TRACE(seal ? "seal" : "signature");
    ASSERT_NO_FATAL_FAILURE(make(seal));
    page->activateWindow();
    // The in-place editor needs keyboard focus and closes when it loses it, so the window has to
    // be active before a row is added.
    ASSERT_TRUE(guitest::spinUntil([&] { return page->isActiveWindow(); }, 5000));
    QAbstractItemModelTester tester(list()->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    // Adds a row and types its pattern over the editor's text.
    const auto add = [&](const QString& typed) {
      // The button inserts a row with the pattern "*." and opens an editor on it. The wait below
      // ends only when both exist, since the cast gives null until the editor is open.
      QTest::mouseClick(child<QToolButton>("addToolButton"), Qt::LeftButton);
      QLineEdit* editor = nullptr;
      guitest::spinUntil([&] {
        const QModelIndex fresh = row(QStringLiteral("*."));
        editor = fresh.isValid() ? qobject_cast<QLineEdit*>(list()->indexWidget(fresh)) : nullptr;
        return editor != nullptr;
      });
      ASSERT_NE(nullptr, editor);
      QApplication::clipboard()->setText(typed);
      // Selects the whole initial text, so that the paste replaces "*." instead of adding to it.
      QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
      // The view deletes the editor some time after Return. The guarded pointer becomes null then,
      // so the wait below never touches a deleted object.
      QPointer<QLineEdit> e(editor);
      QTest::keyClick(editor, Qt::Key_Return);
      guitest::spinUntil([&] { return e.isNull() || !e->isVisible(); });
      QApplication::processEvents();
    };
    {
      // Has to exist before the row is added: a message box opened inside add() would otherwise
      // block the test, waiting for a user.
      guitest::ModalAnswerer answerer;
      ASSERT_NO_FATAL_FAILURE(add(QStringLiteral("*.odt")));
      EXPECT_TRUE(answerer.boxes.empty());
    }
    // "*.odt" was written in capitals by the editor and sorted in between "*.*" and "*.PDF".
    EXPECT_EQ((QStringList{"*.*", "*.ODT", "*.PDF", "*.XML"}), rows());
    EXPECT_FALSE(entryOf(QStringLiteral("*.ODT")).predefined);
    shots.shoot(page.get(), "added");
    {
      guitest::ModalAnswerer answerer;
      ASSERT_NO_FATAL_FAILURE(add(QStringLiteral("*.pdf")));
      // "*.pdf" becomes "*.PDF", which already exists. The assertion on the size also guards the
      // access to the first box in the next line.
      ASSERT_EQ(1u, answerer.boxes.size());
      EXPECT_EQ(QStringLiteral("Rozszerzenie już istnieje!"), answerer.boxes[0].text);
    }
    // The refused row disappears completely, without leaving a "*." behind.
    EXPECT_EQ((QStringList{"*.*", "*.ODT", "*.PDF", "*.XML"}), rows());
    EXPECT_TRUE(entryOf(QStringLiteral("*.PDF")).predefined);

    // The new row takes the format chosen for it.
    ASSERT_NO_FATAL_FAILURE(select(QStringLiteral("*.ODT")));
    click(child<QRadioButton>("cmsRadioButton"));
    ASSERT_NO_FATAL_FAILURE(select(QStringLiteral("*.XML")));
    EXPECT_EQ(SGN_FORMAT_CADES_CMS, entryOf(QStringLiteral("*.ODT")).format);
    EXPECT_EQ(SGN_TYPE_DETACHED, entryOf(QStringLiteral("*.ODT")).packaging);

    // A built-in entry stays; the user's one goes.
    QTest::mouseClick(child<QToolButton>("deleteToolButton"), Qt::LeftButton);
    // The delete button acts on the current row, here the built-in "*.XML", and has to leave it in
    // place.
    EXPECT_TRUE(row(QStringLiteral("*.XML")).isValid());
    ASSERT_TRUE(accept());
    const Mapping m = mappingOf(seal ? engine->settings->sealExtensions : engine->settings->signatureExtensions);
    ASSERT_EQ(1u, m.count(QStringLiteral("*.ODT")));
    EXPECT_EQ(std::make_pair(1, 2), m.at(QStringLiteral("*.ODT")));
    ASSERT_NO_FATAL_FAILURE(select(QStringLiteral("*.ODT")));
    QTest::mouseClick(child<QToolButton>("deleteToolButton"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ((QStringList{"*.*", "*.PDF", "*.XML"}), rows());
    shots.shoot(page.get(), "deleted");
    ASSERT_TRUE(accept());
    // The row is already gone from the list; after accept() it has to be gone from the settings
    // table as well.
    EXPECT_EQ(0u, mappingOf(seal ? engine->settings->sealExtensions : engine->settings->signatureExtensions)
                      .count(QStringLiteral("*.ODT")));
  }
}

TEST_F(FormatsPages, AcceptedHashReachesTheSettingAndTheCore)
{
  for (bool seal : {false, true}) {
    SCOPED_TRACE(seal ? "seal" : "signature");
    ASSERT_NO_FATAL_FAILURE(make(seal, false));
    // The hash list maps index 1 to the value 5 (SHA-384) and index 2 to 6 (SHA-512). The same
    // value goes to the settings and to the core, where option 15 holds it for signatures and 53
    // for seals.
    child<QComboBox>("hashAlgComboBox")->setCurrentIndex(2);
    guitest::ModalAnswerer answerer;
    ASSERT_TRUE(accept());
    EXPECT_TRUE(answerer.boxes.empty());
    EXPECT_EQ(6, seal ? engine->settings->GuiSealHash : engine->settings->GuiHash);
    EXPECT_EQ(6, option(seal ? 53 : 15));
  }
}

// The pages over a SoftHSM token holding a DSA key, whose scheme takes none
// of the hashes the pages offer: the core refuses them with 159.
class FormatsDsaKey : public FormatsPages {
protected:
  void SetUp() override
  {
    // Calls EngineAuth directly and bypasses FormatsPages::SetUp(), which would open the "full"
    // token instead of the one built here.
    EngineAuth::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    const std::string pin = authtest::kPinSpare;
    // Each command uses a file made by an earlier one: parameters, key, PKCS#8 form for the
    // import, request, certificate issued by the test CA. The private key and the certificate get
    // the same id 01 on the token, which is what ties them together.
    const std::string failed = suitetest::runAll(
        home, {"openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:2048 -out dsa.param",
               "openssl genpkey -paramfile dsa.param -out dsa.key",
               "openssl pkcs8 -topk8 -nocrypt -in dsa.key -out dsa.p8",
               "openssl req -new -key dsa.key -subj /CN=dsa -out dsa.csr",
               "openssl x509 -req -in dsa.csr -CA " + material_->dir.file("ca.crt") + " -CAkey " +
                   material_->dir.file("ca.key") + " -days 30 -outform DER -out dsa.der",
               "softhsm2-util --init-token --free --label dsa --so-pin 12345678 --pin " + pin,
               "softhsm2-util --import dsa.p8 --token dsa --label k01 --id 01 --pin " + pin,
               std::string("pkcs11-tool --module ") + authtest::kModule + " --login --pin " + pin +
                   " --token-label dsa --write-object dsa.der --type cert --id 01 --label c01"});
    // Comes before the assertion, so that the handles are released even if one of the commands
    // failed, and before openToken() in any case.
    PKCS11Device::unloadHandles();
    ASSERT_TRUE(failed.empty()) << failed;
    openToken("dsa", 0, 0);
    ASSERT_FALSE(HasFatalFailure());
    // Repeats the preparation done in FormatsPages::SetUp(), which this class does not run.
    engine->settings->setPredefinedExtensionsConfigIfNotSet();
    engine->opType = MRV_OP_SIGN;
    // The core knows the key's scheme once it is authenticated; SHA-256 in
    // force already fails that check.
    ASSERT_EQ(0, mrvStorePIN(engine->ctx, 1, authtest::kPinSpare));
    const int rc = mrvAuthenticateEx(engine->ctx, 0);
    ASSERT_TRUE(rc == 0 || rc == 159) << rc;
  }
};

// A hash the signing key's scheme refuses: the settings keep the hash they
// had (a refused hash in the file would break every later start), the user
// sees the engine's text of the core's code, the page answers false and the
// table is not saved.
TEST_F(FormatsDsaKey, RefusedHashLeavesTheStoreAndThePageAnswersFalse)
{
  // Establishes the precondition for both options: the core itself refuses value 6 for this key.
  // If it took the hash, the rest of the test would prove nothing.
  ASSERT_EQ(159, mrvSetOption(engine->ctx, 15, 6));
  ASSERT_EQ(159, mrvSetOption(engine->ctx, 53, 6));
  guitest::StepShots shots;
  const QString expected = engine->getErrorText(159);
  for (bool seal : {false, true}) {
    SCOPED_TRACE(seal ? "seal" : "signature");
    ConfManager& s = *engine->settings;
    // A reference, so that the check after accept() reads the live setting and not an old copy.
    long& hash = seal ? s.GuiSealHash : s.GuiHash;
    // Different from the refused 6, so that a wrongly saved hash would be noticed. The page shows
    // it as SHA-384.
    hash = 5;
    const long inCore = option(seal ? 53 : 15);
    const Mapping before = mappingOf(seal ? s.sealExtensions : s.signatureExtensions);
    ASSERT_NO_FATAL_FAILURE(make(seal));
    EXPECT_EQ(QStringLiteral("SHA-384"), child<QComboBox>("hashAlgComboBox")->currentText());
    // A change of the list, which must not be saved either.
    ASSERT_NO_FATAL_FAILURE(select(QStringLiteral("*.XML")));
    click(child<QRadioButton>("cmsRadioButton"));
    child<QComboBox>("hashAlgComboBox")->setCurrentIndex(2);
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Starts as true, so that the final false can only come from the page.
    bool accepted = true;
    {
      // The icon has to be read while the box is open, because it no longer exists once accept()
      // returns. Accepting the box then ends its modal loop; any other modal widget is simply
      // closed.
      guitest::ModalAnswerer answerer([&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
          icon = box->icon();
          shots.shoot(box, seal ? "seal-refused" : "signature-refused");
          box->accept();
          return;
        }
        w->close();
      });
      // Blocks until the callback above has answered the message box.
      accepted = accept();
      ASSERT_EQ(1u, answerer.boxes.size());
      EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), answerer.boxes[0].title);
      EXPECT_EQ(expected, answerer.boxes[0].text);
    }
    EXPECT_FALSE(accepted);
    EXPECT_EQ(QMessageBox::Critical, icon);
    EXPECT_EQ(5, hash) << "a refused hash never reaches the settings";
    EXPECT_EQ(inCore, option(seal ? 53 : 15)) << "nor the core";
    // The CMS choice for "*.XML" is still only in the page's list. A refused hash stops the whole
    // save, so the settings table is unchanged.
    EXPECT_EQ(before, mappingOf(seal ? s.sealExtensions : s.signatureExtensions));
  }
}

// Both tables and the options through the settings file: a page accepted in
// settings mode, the store written, a fresh store reading it gives the same;
// keys the program does not know stay in the file.
TEST_F(FormatsPages, TablesAndOptionsRoundTripThroughTheSettingsFile)
{
  const QString path = ConfManager::getSignerCfgFileName(PROFILE_MEDIA_USER, QString());
  {
    UniversalConfMgr store;
    store.setData("\\Settings\\NoDefaultProfile", 0L);
    store.setData("\\GuiSigProfile", "GUI_AUTH_FILE");
    // A key the program does not know; its value is searched for in the written file at the end.
    store.setData("\\Settings\\ObcyKlucz", "zostaje");
    // This section feeds the signature table and the one below the seal table: "*.TXT" is read as
    // {1, 2} and "*.ODT" as {0, 1}.
    store.setData("\\ExtensionsMapping\\*.TXT\\SignatureDetached", 2L);
    store.setData("\\ExtensionsMapping\\*.TXT\\SgnFormat", 1L);
    store.setData("\\VardoExtensionsMapping\\*.ODT\\SignatureDetached", 1L);
    store.setData("\\VardoExtensionsMapping\\*.ODT\\SgnFormat", 0L);
    store.seveToFile(path.toLocal8Bit().constData());
  }
  ConfManager& s = *engine->settings;
  ASSERT_TRUE(s.loadConfiguration(PROFILE_MEDIA_USER, std::string(), false));
  // Adds the built-in entries next to those read from the file. The check below makes sure the
  // file's own "*.TXT" survived that.
  s.setPredefinedExtensionsConfigIfNotSet();
  ASSERT_EQ(1u, mappingOf(s.signatureExtensions).count(QStringLiteral("*.TXT")));
  // The form 4 and the commitment 0 mean that the boxes start unchecked, so each single click
  // below is known to check its box.
  s.Timestamp = 4;
  s.SealTimestamp = 4;
  s.GuiCommitmentType = 0;

  // The signature page: "*.XML" to attached CAdES with ".p7m", a long form,
  // commitment 2, SHA-512, both check boxes on.
  ASSERT_NO_FATAL_FAILURE(make(false));
  ASSERT_NO_FATAL_FAILURE(select(QStringLiteral("*.XML")));
  click(child<QRadioButton>("cmsRadioButton"));
  // Choosing CMS checks the detached box, so this one click unchecks it and the entry is saved as
  // {1, 1} and not {1, 2}.
  click(child<QCheckBox>("cmsDetachedCheckBox"));
  child<QComboBox>("extensionComboBox")->setCurrentIndex(1);
  // The time-stamp comes before the long form, because the long form box is disabled without it.
  click(child<QCheckBox>("timestampCheckBox"));
  click(child<QCheckBox>("longFormCheckBox"));
  click(child<QCheckBox>("addCommitmentCheckBox"));
  auto* commitment = child<QComboBox>("commitmentComboBox");
  // Looked up by the stored value, not by its place in the list, so the order of the combo box
  // doesn't matter.
  commitment->setCurrentIndex(commitment->findData(QVariant::fromValue<long>(2)));
  child<QComboBox>("hashAlgComboBox")->setCurrentIndex(2);
  click(child<QCheckBox>("useSigningCertificateV2CheckBox"));
  // The box's starting state is not fixed here. The test records what the click led to and
  // compares the reloaded setting with that.
  const bool v2 = child<QCheckBox>("useSigningCertificateV2CheckBox")->isChecked();
  ASSERT_TRUE(accept());
  // The seal page: "*.PDF" to plain PAdES, a time-stamp, SHA-384.
  ASSERT_NO_FATAL_FAILURE(make(true));
  ASSERT_NO_FATAL_FAILURE(select(QStringLiteral("*.PDF")));
  click(child<QRadioButton>("padesRadioButton"));
  click(child<QCheckBox>("timestampCheckBox"));
  child<QComboBox>("hashAlgComboBox")->setCurrentIndex(1);
  ASSERT_TRUE(accept());
  page.reset();

  EXPECT_EQ(9, s.Timestamp);
  EXPECT_EQ(2, s.GuiCommitmentType);
  EXPECT_EQ(6, s.GuiHash);
  EXPECT_EQ(5, s.GuiSealHash);
  EXPECT_EQ(5, s.SealTimestamp);
  EXPECT_EQ(1, s.GuiCadesExtenstion);
  EXPECT_FALSE(s.GuiAddGraphSeal);
  // "*.PDF" was never selected on the signature page and keeps {5, 1}; "*.TXT" comes from the
  // file; "*.XML" is attached CMS.
  EXPECT_EQ((Mapping{{"*.*", {0, 2}}, {"*.PDF", {5, 1}}, {"*.TXT", {1, 2}}, {"*.XML", {1, 1}}}),
            mappingOf(s.signatureExtensions));
  // The seal table is independent of the signature one: "*.PDF" is plain PAdES {3, 1} here, and
  // "*.XML" keeps its built-in {0, 3} although the other page changed its own.
  EXPECT_EQ((Mapping{{"*.*", {0, 2}}, {"*.ODT", {0, 1}}, {"*.PDF", {3, 1}}, {"*.XML", {0, 3}}}),
            mappingOf(s.sealExtensions));
  ASSERT_TRUE(s.writeSettings());

  // A separate object with nothing in memory from the pages, so every equal value below must have
  // passed through the file.
  ConfManager fresh;
  ASSERT_TRUE(fresh.loadConfiguration(PROFILE_MEDIA_USER, std::string(), false));
  EXPECT_EQ(mappingOf(s.signatureExtensions), mappingOf(fresh.signatureExtensions));
  EXPECT_EQ(mappingOf(s.sealExtensions), mappingOf(fresh.sealExtensions));
  // mappingOf() leaves out the predefined flag, so it is checked separately: only the three
  // built-in patterns may carry it after reloading, not the user's "*.TXT".
  for (const SignatureFileExtProfile& e : fresh.signatureExtensions)
    EXPECT_EQ(e.pattern == "*.*" || e.pattern == "*.PDF" || e.pattern == "*.XML", e.predefined)
        << e.pattern.toStdString();
  EXPECT_EQ(s.Timestamp, fresh.Timestamp);
  EXPECT_EQ(s.SealTimestamp, fresh.SealTimestamp);
  EXPECT_EQ(s.GuiCommitmentType, fresh.GuiCommitmentType);
  EXPECT_EQ(s.GuiHash, fresh.GuiHash);
  EXPECT_EQ(s.GuiSealHash, fresh.GuiSealHash);
  EXPECT_EQ(s.GuiCadesExtenstion, fresh.GuiCadesExtenstion);
  EXPECT_EQ(s.GuiAddGraphSign, fresh.GuiAddGraphSign);
  EXPECT_EQ(s.GuiAddGraphSeal, fresh.GuiAddGraphSeal);
  EXPECT_EQ(v2, fresh.SigningCertificateV2);
  EXPECT_EQ(s.GuiEnvelopeXmlDocAsBinary, fresh.GuiEnvelopeXmlDocAsBinary);
  // Reads the raw text, since the unknown key has no field in ConfManager through which it could
  // be checked.
  const std::string text = suitetest::readFile<std::string>(path.toStdString());
  EXPECT_NE(std::string::npos, text.find("zostaje")) << text;
}

}  // namespace
