// The add-signature and time-stamp dialogs over a real engine session: what
// each builds, the start sequence and where it ends early (no files, no card,
// every file rejected), the main road checked by openssl, and the tree widget
// that passes on only double clicks on an item's text.
#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QTreeWidgetItem>

#include <functional>
#include <memory>
#include <string>

#include "actions/CustomTreeWidget.h"
#include "actions/DialogAddSignature.h"
#include "actions/DialogTimestamp.h"
#include "cards/Pkcs11Utils.h"
#include "documents/QtGuiSelectedFilesTreeWidget.h"
#include "documents/QtGuiSignDialogButtonBox.h"
#include "documents/UserSelectDetachedFilesDialog.h"
#include "engine/MrvGuiCtx.h"
#include "engine/addsign_fixture.h"
#include "engine/auth_fixture.h"
#include "gui_support.h"
#include "mainwindow/GuiConstants.h"
#include "settings/SettingsSignatureDialog.h"

namespace {

using authtest::kFilePass;

// A dialog whose queue and refused files the test can read.
template <class D>
class Probe : public D {
public:
  using MorvelanAbstractActionDialog::badFiles;
  using MorvelanAbstractActionDialog::tasks;
};

enum class Kind { AddSignature, Timestamp };

// Also serves as the parameter suffix of the parameterized tests, so each name has to stay unique
// and hold only letters, digits or underscores, as GoogleTest requires of test names.
const char* kindName(Kind k) { return k == Kind::AddSignature ? "AddSignature" : "Timestamp"; }
// GoogleTest finds this by argument-dependent lookup, so a failing parameterized test prints
// "Timestamp" instead of the raw bytes of the enum value.
void PrintTo(Kind k, std::ostream* os) { *os << kindName(k); }

// The object built is the Probe subclass, though the caller gets a pointer to the common base.
// badFilesOf() and tasksOf() cast back to that Probe, so a dialog handed to them has to come from
// here. The constructor also sets engine->opType, so an engine has to be in place before the call.
std::unique_ptr<MorvelanAbstractActionDialog> makeDialog(Kind k)
{
  if (k == Kind::AddSignature)
    return std::make_unique<Probe<DialogAddSignature>>();
  return std::make_unique<Probe<DialogTimestamp>>();
}

// The static_cast has no run-time check: `k` has to be the kind that `d` was made with, or the
// behaviour is undefined. The result is a reference to the dialog's own list, so it shows later
// changes at once and dangles once the dialog is destroyed.
std::list<MVBadFileParam>& badFilesOf(Kind k, MorvelanAbstractActionDialog* d)
{
  return k == Kind::AddSignature ? static_cast<Probe<DialogAddSignature>*>(d)->badFiles
                                 : static_cast<Probe<DialogTimestamp>*>(d)->badFiles;
}

std::list<QSharedPointer<MVTaskParam>>& tasksOf(Kind k, MorvelanAbstractActionDialog* d)
{
  return k == Kind::AddSignature ? static_cast<Probe<DialogAddSignature>*>(d)->tasks
                                 : static_cast<Probe<DialogTimestamp>*>(d)->tasks;
}

// The title of this group box is how the tests tell the views apart: "Lista plików" is the start
// view, the endTitle() text a finished run. It can therefore be polled while a run goes on, with
// no signal from the dialog.
QString fileListTitle(MorvelanAbstractActionDialog* d)
{
  return d->findChild<QGroupBox*>("selectedFilesGroupBox")->title();
}

QtGuiSelectedFilesTreeWidget* treeOf(MorvelanAbstractActionDialog* d)
{
  return d->findChild<QtGuiSelectedFilesTreeWidget*>("selectedFilesTreeWidget");
}

// The click is delivered synchronously, so whatever the button's handler opens with its own event
// loop holds this call until that window is closed. Create the ModalAnswerer before calling this,
// or nobody is there to answer and the test hangs.
void pressNext(MorvelanAbstractActionDialog* d)
{
  QTest::mouseClick(d->findChild<QtGuiSignDialogButtonBox*>("buttonBox")->nextButton, Qt::LeftButton);
}

// The end-view titles of both dialogs.
QString endTitle(Kind k)
{
  // Only the titles of a completed run are given. An interrupted run shows a title starting with
  // "Przerwano", so a test waiting for this text runs into its timeout instead of taking the
  // interruption for an end.
  return QString::fromUtf8(k == Kind::AddSignature ? "Zakończono operację dodawania podpisu"
                                                   : "Zakończono operację znakowania czasem");
}

// Lets a run end: the workers done and their last events handled.
void settle()
{
  // The order matters: workers can post events to the GUI thread up to their last moment, so the
  // events are handled after the pool is idle. waitForDone() has no time limit here and handles no
  // events while it waits.
  QThreadPool::globalInstance()->waitForDone();
  // Handling one event can post the next, hence several rounds. A round returns as soon as nothing
  // is pending and starts no new event after 10 ms, so an idle application loses almost no time
  // here.
  for (int i = 0; i < 5; ++i)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// ------------------------------------------------------------ start sequence

// A session over a key file of the material's user, not yet authenticated.
// The material's CA is not trusted here, so the signing-certificate check
// (covered by the engine's own tests) is off.
class AddTsDialog : public authtest::EngineAuth {
protected:
  void SetUp() override
  {
    // A fatal failure or a skip in the base SetUp() only returns from that function. Without the
    // check after it, this body would go on with a session that may not exist.
    EngineAuth::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    // The test configures the engine through `engine`, while other code can reach it through the
    // global mrvGuiCtx. If the two were different objects, settings such as GuiCheckSgnCert below
    // would be changed on the wrong one.
    ASSERT_EQ(engine.get(), mrvGuiCtx);
    openFile("full", 0, 0);
    // An ASSERT inside a helper leaves only the helper, so its failure has to be checked for here
    // before the session is used.
    ASSERT_FALSE(HasFatalFailure());
    engine->settings->GuiCheckSgnCert = false;
    MorvelanAbstractActionDialog::m_lastDialogLocation = QPoint(0, 0);
  }
  void TearDown() override
  {
    // Workers have to be finished before the dialog is destroyed, as their last events may still
    // be meant for it. The dialog in turn goes before the base fixture takes down the engine that
    // the dialog works on.
    settle();
    dialog.reset();
    Pkcs11Utils::Instance().deinitLibrary();
    // The last dialog position is a static member and outlives every dialog. It is reset both
    // before and after a test, so that no test opens its windows where an earlier one left them.
    MorvelanAbstractActionDialog::m_lastDialogLocation = QPoint(0, 0);
    EngineAuth::TearDown();
  }

  // A session over a SoftHSM token whose profile lists only `modules` as
  // the modules to look for a card with.
  void openTokenWithModules(const std::string& modules)
  {
    // The session itself runs on kModule, and only the list attribute gets `modules`. That is why
    // a session opens normally even when the list names a path that does not exist, and the
    // failure shows up only in the later card check. The helper uses ASSERT, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE. They also close the old engine and create a new MrvGuiCtx first.
    MrvProfile* p = mrvCreateProfile(MRVPROFILE_TYPE_PKCS11);
    ASSERT_NE(nullptr, p);
    setText(p, MRVPROFILE_ATTR_NAME, "GUI_AUTH_TOKEN");
    setText(p, MRVPROFILE_ATTR_PKCS11_LIB, authtest::kModule);
    setText(p, MRVPROFILE_ATTR_PKCS11_LIB_LIST, modules);
    setText(p, MRVPROFILE_ATTR_KEEP_SESSION_OPEN, authtest::le8(0));
    setText(p, MRVPROFILE_ATTR_SKEY_TOKEN, "main");
    setText(p, MRVPROFILE_ATTR_SKEY_ID, std::string(1, '\x01'));
    setText(p, MRVPROFILE_ATTR_DB_TYPE, "w pamieci");
    open(p, MRVPROFILE_TYPE_PKCS11, 0, 0);
    engine->pkcs11LibraryPath = QString::fromLatin1(authtest::kModule);
  }

  // Plain text files: no signed file among them, so the task builder
  // rejects every one.
  QStringList plainFiles()
  {
    // The paths come back in the order they are added to the dialog, a.txt and then b.txt. Some
    // tests compare this list as a whole with the tree's getFileList(), so the order is part of
    // what they check.
    QStringList paths;
    for (const char* name : {"a.txt", "b.txt"}) {
      const std::string path = home.path() + "/" + name;
      suitetest::writeFile(path, std::string("zwykły tekst ") + name);
      paths << QString::fromStdString(path);
    }
    return paths;
  }

  // Owned by the fixture so that TearDown() can destroy it at the right moment, even after a
  // failed ASSERT. Assigning a new dialog builds it before the old one is deleted, so loops call
  // reset() first to avoid having two dialogs on one session.
  std::unique_ptr<MorvelanAbstractActionDialog> dialog;
};

// Tests that hold for both dialogs use this fixture and run once per Kind. Those that concern one
// dialog, or go through a table of their own, use AddTsDialog directly.
class AddTsDialogKinds : public AddTsDialog, public ::testing::WithParamInterface<Kind> {};

TEST_P(AddTsDialogKinds, EmptyListShowsTheMessageAndTouchesNeitherCardNorEngine)
{
  const Kind kind = GetParam();
  guitest::StepShots shots;
  // A card check over this list would tell about the missing module.
  closeEngine();
  engine.reset(new MrvGuiCtx);
  ASSERT_NO_FATAL_FAILURE(openTokenWithModules("/nonexistent/libnone-p11.so"));
  dialog = makeDialog(kind);
  shots.shoot(dialog.get(), "empty-list");
  // Kept to compare with engine->ctx at the end: an unchanged pointer shows that pressing the
  // button did not replace the session.
  MRVctx* const session = engine->ctx;
  authtest::PinTyper typer;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    shots.shoot(w, "message");
    typer(w);
  });
  pressNext(dialog.get());
  ASSERT_TRUE(guitest::spinUntil([&] { return !answerer.boxes.empty(); }, 5000));
  // Waiting for the first box proves only that one came. Letting the run settle before counting
  // gives a second, unwanted message the chance to appear and fail the exact count.
  settle();
  ASSERT_EQ(1u, answerer.boxes.size());
  EXPECT_EQ(QString::fromUtf8("Nie wskazano żadnych plików."), answerer.boxes[0].text);
  EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), answerer.boxes[0].title);
  EXPECT_EQ(0, typer.pinDialogs);
  EXPECT_FALSE(engine->authenticated);
  EXPECT_EQ(session, engine->ctx);
  EXPECT_TRUE(tasksOf(kind, dialog.get()).empty());
  EXPECT_TRUE(badFilesOf(kind, dialog.get()).empty());
  // Still the start view: the user can add files and go on.
  EXPECT_EQ(QString::fromUtf8("Lista plików"), fileListTitle(dialog.get()));
  EXPECT_TRUE(dialog->findChild<QtGuiSignDialogButtonBox*>("buttonBox")->nextButton->isVisible());
}

TEST_P(AddTsDialogKinds, Pkcs11ProfileWithoutCardEndsAfterTheCardCheck)
{
  const Kind kind = GetParam();
  guitest::StepShots shots;
  closeEngine();
  engine.reset(new MrvGuiCtx);
  const std::string missing = "/nonexistent/libnone-p11.so";
  ASSERT_NO_FATAL_FAILURE(openTokenWithModules(missing));
  // The test is about the card check of a PKCS#11 profile, so it stops here if the session was
  // opened with another profile type. The later expectations would then say nothing about that
  // check.
  ASSERT_EQ(MRVPROFILE_TYPE_PKCS11, engine->profileType);
  dialog = makeDialog(kind);
  const QStringList files = plainFiles();
  dialog->addFileList(files);
  shots.shoot(dialog.get(), "files");
  authtest::PinTyper typer;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    shots.shoot(w, "card-check");
    typer(w);
  });
  pressNext(dialog.get());
  settle();
  // Exactly one box is expected, and its text has to name the missing library. Since the list
  // holds just that path, a check that went to the session's own working module would not produce
  // this text.
  ASSERT_EQ(1u, answerer.boxes.size());
  EXPECT_TRUE(answerer.boxes[0].text.startsWith(QString::fromUtf8("Dla biblioteki: ") +
                                                QString::fromStdString(missing)))
      << answerer.boxes[0].text.toStdString();
  EXPECT_EQ(0, typer.pinDialogs);
  EXPECT_FALSE(engine->authenticated);
  // The task builder never ran: it would have rejected both files.
  EXPECT_TRUE(badFilesOf(kind, dialog.get()).empty());
  EXPECT_TRUE(tasksOf(kind, dialog.get()).empty());
  for (const QString& f : files) {
    QTreeWidgetItem* row = treeOf(dialog.get())->findRow(f);
    ASSERT_NE(nullptr, row) << f.toStdString();
    // Results appear as child rows under a file's row, so no children means that nothing was
    // reported for this file.
    EXPECT_EQ(0, row->childCount()) << f.toStdString();
  }
  EXPECT_EQ(QString::fromUtf8("Lista plików"), fileListTitle(dialog.get()));
}

// Adding a signature looks at the files first and asks no PIN when none
// can take one; time stamping authenticates first.
TEST_P(AddTsDialogKinds, EveryFileRejectedShowsTheRejections)
{
  const Kind kind = GetParam();
  guitest::StepShots shots;
  dialog = makeDialog(kind);
  const QStringList files = plainFiles();
  dialog->addFileList(files);
  authtest::PinTyper typer;
  typer.answers = {kFilePass};
  bool rejectedBeforePin = false;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    // Runs each time a modal window opens and notes whether files had already been refused by
    // then. For time stamping this is the PIN question, which has to come before the files are
    // looked at. For adding a signature no window opens at all, so the flag keeps its initial
    // false and the PIN count is what proves the order.
    rejectedBeforePin = !badFilesOf(kind, dialog.get()).empty();
    shots.shoot(w, "pin");
    typer(w);
  });
  pressNext(dialog.get());
  ASSERT_TRUE(guitest::spinUntil([&] { return fileListTitle(dialog.get()) == endTitle(kind); }, 30000))
      << fileListTitle(dialog.get()).toStdString();
  settle();
  // The end title is set before the last result rows are laid out, so the picture waits a little
  // longer.
  QTest::qWait(300);
  shots.shoot(dialog.get(), "rejections");

  // The two kinds differ here on purpose: adding a signature refuses both files without a PIN and
  // leaves the engine unauthenticated, while time stamping asks once and stays authenticated
  // although every file is refused afterwards.
  EXPECT_EQ(kind == Kind::AddSignature ? 0 : 1, typer.pinDialogs);
  EXPECT_FALSE(rejectedBeforePin);
  EXPECT_EQ(kind == Kind::Timestamp, engine->authenticated);
  EXPECT_TRUE(answerer.boxes.empty());
  EXPECT_EQ(2u, badFilesOf(kind, dialog.get()).size());
  const QString prefix =
      QString::fromUtf8(kind == Kind::AddSignature ? "Błąd dodania podpisu" : "Błąd znakowania czasem");
  for (const QString& f : files) {
    QTreeWidgetItem* row = treeOf(dialog.get())->findRow(f);
    ASSERT_NE(nullptr, row) << f.toStdString();
    ASSERT_EQ(1, row->childCount()) << f.toStdString();
    EXPECT_TRUE(row->child(0)->text(0).startsWith(prefix)) << row->child(0)->text(0).toStdString();
  }
  EXPECT_TRUE(dialog->findChild<QtGuiSignDialogButtonBox*>("buttonBox")->closeButton->isVisible());
}

// The lambda replaces the default numeric suffixes, so a test is listed as
// Dialogs/AddTsDialogKinds.<test>/Timestamp and can be picked by name in a filter.
INSTANTIATE_TEST_SUITE_P(Dialogs, AddTsDialogKinds, ::testing::Values(Kind::AddSignature, Kind::Timestamp),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(kindName(info.param)); });

// Time stamping asks the PIN before it looks at the files: closing the
// question ends the start with the files still listed and untouched.
TEST_F(AddTsDialog, TimestampWithTheClosedPinQuestionEndsTheStart)
{
  guitest::StepShots shots;
  dialog = makeDialog(Kind::Timestamp);
  const QStringList files = plainFiles();
  dialog->addFileList(files);
  authtest::PinTyper typer;
  typer.answers = {""};
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    shots.shoot(w, "pin");
    typer(w);
  });
  pressNext(dialog.get());
  settle();
  EXPECT_EQ(1, typer.pinDialogs);
  EXPECT_FALSE(engine->authenticated);
  EXPECT_TRUE(badFilesOf(Kind::Timestamp, dialog.get()).empty());
  // Compares content and order: the ended start must neither drop nor rearrange the files, so the
  // user can press the button again.
  EXPECT_EQ(files, treeOf(dialog.get())->getFileList());
  for (const QString& f : files)
    EXPECT_EQ(0, treeOf(dialog.get())->findRow(f)->childCount()) << f.toStdString();
  EXPECT_EQ(QString::fromUtf8("Lista plików"), fileListTitle(dialog.get()));
  EXPECT_TRUE(dialog->findChild<QtGuiSignDialogButtonBox*>("buttonBox")->nextButton->isVisible());
  shots.shoot(dialog.get(), "still-listed");
}

// A signing certificate the check rejects ends the start after the engine's
// message, before any file is looked at.
TEST_F(AddTsDialog, TimestampWithARejectedCertificateEndsTheStart)
{
  guitest::StepShots shots;
  // The material's CA is trusted nowhere: the certificate does not verify.
  engine->settings->GuiCheckSgnCert = true;
  dialog = makeDialog(Kind::Timestamp);
  const QStringList files = plainFiles();
  dialog->addFileList(files);
  authtest::PinTyper typer;
  typer.answers = {kFilePass};
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    shots.shoot(w, qobject_cast<QMessageBox*>(w) ? "certificate" : "pin");
    typer(w);
  });
  pressNext(dialog.get());
  settle();
  // One PIN question followed by one message shows that authentication succeeded first and the
  // certificate was checked after it. The empty list of refused files below shows that the start
  // ended there.
  EXPECT_EQ(1, typer.pinDialogs);
  ASSERT_EQ(1u, answerer.boxes.size());
  // Only the closing sentence is compared, so the reason for the rejection, which stands before
  // it, can vary without breaking the test.
  EXPECT_TRUE(answerer.boxes[0].text.endsWith(QString::fromUtf8("Nie można kontynuować operacji składania podpisu.")))
      << answerer.boxes[0].text.toStdString();
  EXPECT_TRUE(badFilesOf(Kind::Timestamp, dialog.get()).empty());
  EXPECT_EQ(files, treeOf(dialog.get())->getFileList());
  EXPECT_EQ(QString::fromUtf8("Lista plików"), fileListTitle(dialog.get()));
}

TEST_F(AddTsDialog, ConstructionByTheTable)
{
  struct Case {
    Kind kind;
    const char* title;
    bool options;
    MrvOpType op;
  };
  const Case cases[] = {{Kind::AddSignature, "Dodawanie podpisu", true, MRV_OP_ADD_SIGNATURE},
                        {Kind::Timestamp, "Znakowanie czasem", false, MRV_OP_TIMESTAMP}};
  guitest::StepShots shots;
  for (const Case& c : cases) {
    SCOPED_TRACE(kindName(c.kind));
    // Neither row expects MRV_OP_SIGN, so the check below passes only if the constructor itself
    // sets the operation, not because the value was left over from the previous row.
    engine->opType = MRV_OP_SIGN;
    dialog = makeDialog(c.kind);
    EXPECT_EQ(c.op, engine->opType);
    EXPECT_EQ(QString::fromUtf8(c.title), dialog->findChild<QLabel*>("textLabel")->text());
    EXPECT_EQ(QString::fromUtf8("Lista plików"), fileListTitle(dialog.get()));
    auto* box = dialog->findChild<QtGuiSignDialogButtonBox*>("buttonBox");
    EXPECT_EQ(c.options, box->optionsButton->isVisible());
    auto* bar = dialog->findChild<MVToolBar*>("mvFileToolbar");
    EXPECT_FALSE(bar->toolButtonVisible(MVToolBar::AddAttachments));
    EXPECT_TRUE(bar->toolButtonVisible(MVToolBar::AddFiles));
    // Both write next to their input: no output folder.
    EXPECT_TRUE(dialog->findChild<QGroupBox*>("outputFolderGroupBox")->isHidden());
    EXPECT_EQ(dialog->createFileFilter(), treeOf(dialog.get())->getFileFilterString());
    shots.shoot(dialog.get(), QString::fromLatin1(kindName(c.kind)));
    // The dialog's style sheets: bold group titles and a gray rule above the
    // buttons; its picture is in the tree, 42 x 42.
    for (const char* name : {"selectedFilesGroupBox", "outputFolderGroupBox"}) {
      auto* group = dialog->findChild<QGroupBox*>(name);
      ASSERT_NE(nullptr, group) << name;
      // Style sheet fonts are applied when a widget is polished, which Qt may put off until it is
      // shown. Forcing it here makes font() return the styled font even for the hidden output
      // folder group.
      group->ensurePolished();
      EXPECT_TRUE(group->font().bold()) << name;
    }
    const QImage rule = dialog->findChild<QGroupBox*>("verticalGroupBox")->grab().toImage();
    ASSERT_FALSE(rule.isNull());
    // The gray rule is the top border, so row 0 is sampled at mid-width, away from the corners.
    // The OR forces the alpha byte: a pixel of 0x00808080 becomes 0xff808080, which equals
    // qRgb(128, 128, 128), so the result does not depend on whether the image format keeps alpha.
    EXPECT_EQ(qRgb(128, 128, 128), rule.pixel(rule.width() / 2, 0) | 0xff000000u);
    const QPixmap icon = dialog->findChild<QLabel*>("iconLabel")->pixmap(Qt::ReturnByValue);
    EXPECT_EQ(QSize(42, 42), icon.size());
    // The size alone would also fit an empty picture, so a pixmap of a single colour is refused as
    // well.
    EXPECT_FALSE(guitest::StepShots::oneColour(icon.toImage()));
    dialog.reset();
    // The session does not outlast the dialog, so every row ends by opening a new one. The
    // certificate check is switched off again, as in SetUp().
    openFile("full", 0, 0);
    engine->settings->GuiCheckSgnCert = false;
  }
}

TEST_F(AddTsDialog, FileFiltersOfferSignatureFilesUnderTheirRealSuffixes)
{
  struct Case {
    Kind kind;
    const char* filter;
  };
  const Case cases[] = {
      {Kind::AddSignature, "Pliki z podpisami (*.pem *.sig *.xades *.p7s *.eml *.xml);;Wszystkie pliki (*.*)"},
      {Kind::Timestamp,
       "Pliki z podpisami (*.pem *.sig *.xades *.p7s *.eml *.asics *.asice);;Pliki XML (*.xml);;Wszystkie pliki "
       "(*.*)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kindName(c.kind));
    dialog = makeDialog(c.kind);
    EXPECT_EQ(QString::fromUtf8(c.filter), dialog->createFileFilter());
    EXPECT_FALSE(dialog->createFileFilter().contains(QStringLiteral("dud")));
    EXPECT_FALSE(dialog->createFileFilter().contains(QStringLiteral("quelt")));
    dialog.reset();
    openFile("full", 0, 0);
  }
}

TEST_F(AddTsDialog, EndAndCancelTitles)
{
  struct Case {
    Kind kind;
    bool cancel;
    const char* title;
  };
  const Case cases[] = {
      {Kind::AddSignature, false, "Zakończono operację dodawania podpisu"},
      {Kind::AddSignature, true, "Przerwano operację dodawania podpisu"},
      {Kind::Timestamp, false, "Zakończono operację znakowania czasem"},
      {Kind::Timestamp, true, "Przerwano operację znakowania czasem"},
  };
  guitest::StepShots shots;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(kindName(c.kind)) + (c.cancel ? " cancel" : " end"));
    // The cancel rows leave this flag set to true. Without the reset, the end row for Timestamp,
    // which follows a cancel row, would find true where it expects false.
    engine->skipAllExisting = false;
    dialog = makeDialog(c.kind);
    // No run is started: the result views are called directly on a fresh dialog. The cancel view
    // is called by its name through the meta-object system, and the direct connection makes it
    // finish before the checks. If the name were not found, nothing would happen at run time and
    // the title check would fail.
    if (c.cancel)
      QMetaObject::invokeMethod(dialog.get(), "displayCancelResults", Qt::DirectConnection);
    else
      dialog->displayResults();
    EXPECT_EQ(QString::fromUtf8(c.title), fileListTitle(dialog.get()));
    EXPECT_EQ(c.cancel, engine->skipAllExisting.load());
    auto* bar = dialog->findChild<MVToolBar*>("mvFileToolbar");
    EXPECT_TRUE(bar->toolButtonVisible(MVToolBar::RaportView));
    EXPECT_FALSE(bar->toolButtonVisible(MVToolBar::AddFiles));
    EXPECT_TRUE(dialog->findChild<QtGuiSignDialogButtonBox*>("buttonBox")->closeButton->isVisible());
    shots.shoot(dialog.get(), QString::fromLatin1(kindName(c.kind)) + (c.cancel ? "-cancel" : "-end"));
    dialog.reset();
    openFile("full", 0, 0);
  }
  engine->skipAllExisting = false;
}

TEST_F(AddTsDialog, OptionsOpenTheSignatureSettingsModally)
{
  guitest::StepShots shots;
  dialog = makeDialog(Kind::AddSignature);
  QString seen;
  // Starts with the value that the test does not accept, so a settings dialog that never opens
  // fails the check instead of passing it by default.
  bool sealPage = true;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    seen = QString::fromLatin1(w->metaObject()->className());
    if (auto* settings = qobject_cast<SettingsSignatureDialog*>(w)) {
      sealPage = settings->isSealPage();
      EXPECT_EQ(nullptr, settings->parentWidget());
    }
    shots.shoot(w, "options");
    if (auto* d = qobject_cast<QDialog*>(w))
      d->reject();
  });
  // No wait is needed after the click: the settings dialog is modal, so the click returns only
  // after the answerer has rejected it, and `seen` is set by then.
  QTest::mouseClick(dialog->findChild<QtGuiSignDialogButtonBox*>("buttonBox")->optionsButton, Qt::LeftButton);
  EXPECT_EQ(QStringLiteral("SettingsSignatureDialog"), seen);
  EXPECT_FALSE(sealPage);
  EXPECT_EQ(1, answerer.dialogs);
  EXPECT_EQ(QString::fromUtf8("Lista plików"), fileListTitle(dialog.get()));
}

TEST_F(AddTsDialog, AddSignatureClosesItselfWithoutAProfile)
{
  closeEngine();
  engine.reset(new MrvGuiCtx);
  // The test writes no none.cfg, so the named profile cannot be found there and the dialog has no
  // way to open a session.
  engine->profileCfgFileName = QString::fromStdString(home.path() + "/none.cfg");
  engine->profileName = QStringLiteral("NO_SUCH_PROFILE");
  guitest::ModalAnswerer answerer;
  dialog = makeDialog(Kind::AddSignature);
  // Waits instead of checking at once, since the dialog may close itself only when the event loop
  // runs after its constructor. The null ctx below shows that no session was left behind.
  EXPECT_TRUE(guitest::spinUntil([&] { return !dialog->isVisible(); }, 5000));
  EXPECT_FALSE(answerer.boxes.empty());
  EXPECT_EQ(nullptr, engine->ctx);
}

// ------------------------------------------------------------- main roads

// A session over the openssl-made PKI's signer, its root trusted, the HTTP
// double as time-stamp server.
class AddTsRoad : public addsigntest::EngineAddSign {
protected:
  void SetUp() override
  {
    EngineAddSign::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    ASSERT_EQ(engine.get(), mrvGuiCtx);
    MorvelanAbstractActionDialog::m_lastDialogLocation = QPoint(0, 0);
  }
  void TearDown() override
  {
    settle();
    dialog.reset();
    MorvelanAbstractActionDialog::m_lastDialogLocation = QPoint(0, 0);
    EngineAddSign::TearDown();
  }

  // Runs a dialog of `kind` over `names` of the test's folder to its end
  // view, a picture per step; the key file's password typed when asked.
  void run(Kind kind, const std::vector<std::string>& names, guitest::StepShots& shots)
  {
    dialog = makeDialog(kind);
    QStringList paths;
    for (const std::string& n : names)
      paths << qfile(n);
    dialog->addFileList(paths);
    shots.shoot(dialog.get(), "files");
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      // None of the runs made through this helper should show a message box, so its text is
      // reported as a failure. It is still accepted, as an open modal window would block the run
      // until the timeout and hide the real cause.
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        ADD_FAILURE() << box->text().toStdString();
        box->accept();
        return;
      }
      // The user points a detached signature to its document.
      if (auto* documents = qobject_cast<UserSelectDetachedFilesDialog*>(w)) {
        for (int row = 0; row < documents->rowCount(); ++row)
          documents->setChosenFile(row, qfile("doc.txt"));
        shots.shoot(w, "document");
        documents->accept();
        return;
      }
      auto* edit = w->findChild<QLineEdit*>("pinEdit");
      if (edit == nullptr) {
        ADD_FAILURE() << "unexpected dialog " << w->metaObject()->className();
        w->close();
        return;
      }
      shots.shoot(w, "pin");
      QTest::keyClicks(edit, QString::fromLatin1(kFilePass));
      QTest::keyClick(edit, Qt::Key_Return);
    });
    pressNext(dialog.get());
    ASSERT_TRUE(guitest::spinUntil([&] { return fileListTitle(dialog.get()) == endTitle(kind); }, 60000))
        << "the run did not end: " << fileListTitle(dialog.get()).toStdString();
    settle();
    // The tree lays out its last result rows a little later.
    QTest::qWait(300);
    shots.shoot(dialog.get(), "results");
    for (const QString& p : paths) {
      QTreeWidgetItem* row = treeOf(dialog.get())->findRow(p);
      ASSERT_NE(nullptr, row) << p.toStdString();
      // Shows only that each file got a result row, not whether the result is good: an error is a
      // child row too. The callers judge the output itself with openssl.
      ASSERT_GE(row->childCount(), 1) << p.toStdString();
    }
  }

  // The signer infos `openssl cms -cmsout -print` shows of a DER file.
  int printedSignerInfos(const std::string& der) const
  {
    std::string out;
    // Returns -1 when the command fails, a value that no caller expects as a count, so the failure
    // is not mistaken for a file without signers.
    if (!sh("openssl cms -cmsout -print -inform DER -in " + der, &out)) {
      ADD_FAILURE() << out;
      return -1;
    }
    // In CMS signed data the certificates come before the signer infos. Counting from this heading
    // on keeps algorithm lines of the certificates out of the result.
    const std::size_t at = out.find("signerInfos:");
    if (at == std::string::npos)
      return 0;
    int n = 0;
    // Each signer info carries one signature algorithm, so the matches give the number of signers:
    // a file signed once gives 1, and 2 after another signature is added. Searching on from p + 1
    // steps past the match just counted, otherwise the loop would never end.
    for (std::size_t p = out.find("signatureAlgorithm:", at); p != std::string::npos;
         p = out.find("signatureAlgorithm:", p + 1))
      ++n;
    return n;
  }

  std::unique_ptr<MorvelanAbstractActionDialog> dialog;
};

TEST_F(AddTsRoad, AddSignatureToCadesGivesTwoSignerInfosThatVerify)
{
  guitest::StepShots shots;
  for (bool detached : {true, false}) {
    SCOPED_TRACE(detached ? "detached" : "attached");
    const std::string name = detached ? "det.sig" : "att.sig";
    opensslSign(name, detached);
    ASSERT_FALSE(HasFatalFailure());
    // Pins down the starting point, so that the 2 found after the run means exactly one signature
    // was added and the first one was kept.
    ASSERT_EQ(1, printedSignerInfos(name));
    ASSERT_NO_FATAL_FAILURE(run(Kind::AddSignature, {name}, shots));
    const std::string der = derOfCms(name);
    ASSERT_FALSE(der.empty());
    EXPECT_EQ(2, printedSignerInfos(der));
    EXPECT_EQ("", opensslVerifyLog(der, detached));
    EXPECT_EQ(content, bytes("got.bin"));
    dialog.reset();
    // The dialog ended the session; the next one starts on a fresh one.
    openFileAt(opstest::signerKeyFile(), 0, 0);
    // The stored PIN and the trusted root are set on engine->ctx, which has just been opened anew.
    // Both calls therefore have to follow openFileAt() and be repeated for each session.
    ASSERT_EQ(0, mrvStorePIN(engine->ctx, 1, kFilePass));
    trust(engine->ctx);
  }
}

// Closing the PIN question ends the start: the signed file stays listed and
// keeps its one signature.
TEST_F(AddTsRoad, AddSignatureWithTheClosedPinQuestionLeavesTheFile)
{
  guitest::StepShots shots;
  opensslSign("att.sig", false);
  ASSERT_FALSE(HasFatalFailure());
  // The whole file is kept for comparison, so any rewriting is noticed, even one that would leave
  // the signature valid.
  const std::string before = bytes("att.sig");
  dialog = makeDialog(Kind::AddSignature);
  dialog->addFileList({qfile("att.sig")});
  int pins = 0;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    ASSERT_NE(nullptr, w->findChild<QLineEdit*>("pinEdit")) << w->metaObject()->className();
    ++pins;
    shots.shoot(w, "pin");
    qobject_cast<QDialog*>(w)->reject();
  });
  pressNext(dialog.get());
  settle();
  EXPECT_EQ(1, pins);
  EXPECT_TRUE(answerer.boxes.empty());
  EXPECT_EQ(before, bytes("att.sig"));
  EXPECT_FALSE(exists("att.sig.rpr"));
  QTreeWidgetItem* row = treeOf(dialog.get())->findRow(qfile("att.sig"));
  ASSERT_NE(nullptr, row);
  EXPECT_EQ(0, row->childCount());
  EXPECT_EQ(QString::fromUtf8("Lista plików"), fileListTitle(dialog.get()));
  EXPECT_TRUE(dialog->findChild<QtGuiSignDialogButtonBox*>("buttonBox")->nextButton->isVisible());
  shots.shoot(dialog.get(), "still-listed");
}

TEST_F(AddTsRoad, TimestampGivesATokenThatOpensslVerifies)
{
  guitest::StepShots shots;
  opensslSign("att.p7m", false);
  opensslSign("det.p7s", true);
  ASSERT_FALSE(HasFatalFailure());
  // Both files go through one run, an attached and a detached signature together, so the dialog
  // has to treat each by its own form. For det.p7s the run() helper points to doc.txt if it is
  // asked for the document.
  ASSERT_NO_FATAL_FAILURE(run(Kind::Timestamp, {"att.p7m", "det.p7s"}, shots));
  // The first entry spells out the pair type because a plain braced entry gives the compiler
  // nothing to deduce the element type from. The bool says whether the signature is detached,
  // which openssl needs to know when verifying.
  for (const auto& f : {std::pair<std::string, bool>{"att.p7m", false}, {"det.p7s", true}}) {
    SCOPED_TRACE(f.first);
    EXPECT_EQ(1, verifiedSignatureTimeStamps(f.first));
    const std::string der = derOfCms(f.first);
    EXPECT_EQ("", opensslVerifyLog(der, f.second));
  }
}

// ------------------------------------------------------------ tree widget

class CustomTree : public guitest::GuiTest {
protected:
  // A double click as the window system delivers it: a click, then a press
  // with the double-click event after it, then the release. QTest's
  // mouseDClick on a widget sends the double-click event alone.
  static void doubleClick(CustomTreeWidget& tree, const QPoint& at)
  {
    // An item view gets its mouse events through the viewport, and visualItemRect() and itemAt()
    // use viewport coordinates too. Sending the events to the tree itself would shift the position
    // by the header and the frame.
    QWidget* port = tree.viewport();
    QTest::mouseClick(port, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(port, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, at);
  }
};

TEST_F(CustomTree, IsSetUpAsAForm)
{
  CustomTreeWidget tree;
  EXPECT_EQ(QStringLiteral("CustomTreeWidgetClass"), tree.objectName());
  EXPECT_EQ(QSize(600, 400), tree.size());
  EXPECT_EQ(QStringLiteral("CustomTreeWidget"), tree.windowTitle());
  QWidget parent;
  auto* named = new CustomTreeWidget(&parent);
  named->setObjectName(QStringLiteral("details"));
  EXPECT_EQ(QStringLiteral("details"), named->objectName());
}

TEST_F(CustomTree, DoubleClickPassesOnlyOnTheItemsText)
{
  guitest::StepShots shots;
  struct Case {
    const char* name;
    // The x position from the item's rectangle and text width.
    std::function<int(const QRect&, int)> x;
    bool passed;
  };
  // The text's right end itself still counts as text. With the rectangle starting at x = 20 and a
  // text 130 wide, a double click at 20, 85 or 150 passes, while 152 and 350 are dropped although
  // they are on the same row.
  const Case cases[] = {
      {"middle-of-text", [](const QRect& r, int w) { return r.left() + w / 2; }, true},
      {"left-edge", [](const QRect& r, int) { return r.left(); }, true},
      {"right-end-of-text", [](const QRect& r, int w) { return r.left() + w; }, true},
      {"just-right-of-text", [](const QRect& r, int w) { return r.left() + w + 2; }, false},
      {"far-right-in-row", [](const QRect& r, int w) { return r.left() + w + 200; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new tree for each case, so neither an expanded item nor a selection from the previous
    // double click affects the next one.
    CustomTreeWidget tree;
    tree.setColumnCount(1);
    tree.setHeaderLabels({QStringLiteral("Pole")});
    auto* item = new QTreeWidgetItem(&tree, {QStringLiteral("Wystawca certyfikatu")});
    // The child is needed: a double click expands only an item that has children, and expansion is
    // one of the effects checked below.
    new QTreeWidgetItem(item, {QStringLiteral("CN=ca")});
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    int doubleClicked = 0;
    int activated = 0;
    QObject::connect(&tree, &QTreeWidget::itemDoubleClicked, [&](QTreeWidgetItem*, int) { ++doubleClicked; });
    QObject::connect(&tree, &QTreeWidget::itemActivated, [&](QTreeWidgetItem*, int) { ++activated; });
    const QRect rect = tree.visualItemRect(item);
    const int width = tree.fontMetrics().horizontalAdvance(item->text(0));
    // The farthest position is 200 pixels right of the text. If the row ended before that, the
    // click would miss the item altogether, and the case would no longer test the empty part of a
    // row.
    ASSERT_LT(rect.left() + width + 200, rect.right()) << "the row is too narrow for the cases";
    const QPoint at(c.x(rect, width), rect.center().y());
    // Proves that every position, including the ones to be dropped, lies on the item. A dropped
    // double click is therefore due to the text's width and not to a missing row.
    ASSERT_EQ(item, tree.itemAt(at));
    doubleClick(tree, at);
    // Expansion and both signals come from the base class handling the double click, so they
    // appear together or not at all. Counting exactly 1 also catches an event that is passed on
    // twice.
    EXPECT_EQ(c.passed, item->isExpanded());
    EXPECT_EQ(c.passed ? 1 : 0, doubleClicked);
    EXPECT_EQ(c.passed ? 1 : 0, activated);
    shots.shoot(&tree, QString::fromLatin1(c.name));
  }
}

TEST_F(CustomTree, DoubleClickBelowTheRowsIsDropped)
{
  CustomTreeWidget tree;
  tree.setColumnCount(1);
  auto* item = new QTreeWidgetItem(&tree, {QStringLiteral("Podmiot")});
  new QTreeWidgetItem(item, {QStringLiteral("CN=alice")});
  tree.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
  int doubleClicked = 0;
  QObject::connect(&tree, &QTreeWidget::itemDoubleClicked, [&](QTreeWidgetItem*, int) { ++doubleClicked; });
  // The x position is well inside the tree and only the height is outside the rows, so the drop
  // tested here comes from having no item under the pointer. The assertion that itemAt() is null
  // keeps that true if row heights change.
  const QPoint below(10, tree.visualItemRect(item).bottom() + 60);
  ASSERT_EQ(nullptr, tree.itemAt(below));
  doubleClick(tree, below);
  EXPECT_FALSE(item->isExpanded());
  EXPECT_EQ(0, doubleClicked);
}

}  // namespace
