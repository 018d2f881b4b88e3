// The progress dialog, the output-folder chooser, the action button box and
// the rename dialog on real windows.
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWindow>

#include <fstream>

#include "actions/MVResultEvent.h"
#include "documents/QtGuiOutputFolderWidget.h"
#include "documents/QtGuiProgressDialog.h"
#include "documents/QtGuiSignDialogButtonBox.h"
#include "documents/RenameFileDialog.h"
#include "documents/widgets_fixture.h"
#include "mainwindow/MVGuiUtils.h"

namespace {

// Makes one progress report in the form selectProgress takes. The name is decoded as UTF-8, so a
// literal with Polish letters comes through whole.
ProgressBarEvent progress(int value, const char* file)
{
  ProgressBarEvent e;
  e.setValue(value);
  e.setFileName(QString::fromUtf8(file));
  return e;
}

// The window manager's close request.
void closeByWindow(QWidget* w)
{
  // The event goes to the QWindow behind the widget, not to the widget, so it takes the same way
  // in as a close from the title bar. windowHandle() is null until the native window exists, so
  // callers wait for exposure first. sendEvent delivers before it returns, which lets the event
  // live on the stack.
  QCloseEvent close;
  QCoreApplication::sendEvent(w->windowHandle(), &close);
}

}  // namespace

// One run goes through 33, 99 and 100. The label and the bar follow each report, but only 100 may
// emit the completed signal and hide the dialog. Nothing here calls show(), so the wait below also
// proves that the constructor does.
TEST_F(DocumentWidgetsE2E, ProgressDialogFollowsTheRunAndClosesAtHundred)
{
  guitest::StepShots shots;
  QtGuiProgressDialog dialog;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog)) << "the dialog shows itself";
  EXPECT_EQ(QStringLiteral("MORVELAN Signature"), dialog.windowTitle());
  EXPECT_FALSE(dialog.isModal());
  // The spies are attached before the first report, so their counts cover the whole run: 0
  // completed after 99, 1 after 100, and no cancel at all.
  QSignalSpy completed(&dialog, &QtGuiProgressDialog::tasksExecutionCompleted);
  QSignalSpy cancelled(&dialog, &QtGuiProgressDialog::tasksExecutionCancelled);
  auto* bar = dialog.findChild<QProgressBar*>(QStringLiteral("progressBar"));
  auto* file = dialog.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
  auto* group = dialog.findChild<QGroupBox*>(QStringLiteral("groupBox"));
  auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  ASSERT_TRUE(bar && file && group && box);
  EXPECT_EQ(0, bar->value());
  EXPECT_EQ(QStringLiteral("Anuluj"), box->button(QDialogButtonBox::Cancel)->text());

  dialog.setActionLabel(QStringLiteral("Składanie podpisu :"));
  EXPECT_EQ(QStringLiteral("Składanie podpisu :"), group->title());
  dialog.selectProgress(progress(33, "/tmp/a.txt"));
  EXPECT_EQ(33, bar->value());
  EXPECT_EQ(QStringLiteral("/tmp/a.txt"), file->text());
  dialog.setFileNameLabel(QStringLiteral("/tmp/b.txt"));
  EXPECT_EQ(QStringLiteral("/tmp/b.txt"), file->text());
  shots.shoot(&dialog, QStringLiteral("running"));
  // 99 is not the end.
  dialog.selectProgress(progress(99, "/tmp/c.txt"));
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(0, completed.count());

  dialog.selectProgress(progress(100, "/tmp/c.txt"));
  EXPECT_EQ(1, completed.count());
  EXPECT_EQ(0, cancelled.count());
  EXPECT_FALSE(dialog.isVisible());
}

// Cancelling is a request, not an end. Either way must emit the cancelled signal once, disable the
// buttons and show the waiting text, while the dialog stays up until a report of 100 arrives. That
// last report still emits the completed signal, so an owner gets both signals from a cancelled
// run.
TEST_F(DocumentWidgetsE2E, ProgressDialogCancelsByButtonOrWindowAndStaysOpen)
{
  guitest::StepShots shots;
  for (const char* way : {"button", "window"}) {
    SCOPED_TRACE(way);
    // A new dialog for each way, because a cancelled one keeps its disabled buttons and its
    // waiting text.
    QtGuiProgressDialog dialog;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QSignalSpy completed(&dialog, &QtGuiProgressDialog::tasksExecutionCompleted);
    QSignalSpy cancelled(&dialog, &QtGuiProgressDialog::tasksExecutionCancelled);
    auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("cancellingLabel"));
    ASSERT_TRUE(box && label);
    EXPECT_TRUE(label->text().isEmpty());
    dialog.selectProgress(progress(99, "/tmp/a.txt"));
    if (std::string(way) == "button")
      QTest::mouseClick(box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    else
      closeByWindow(&dialog);
    // Lets anything the click or the close has queued run before the signals are counted.
    QApplication::processEvents();
    EXPECT_EQ(1, cancelled.count());
    EXPECT_EQ(0, completed.count());
    EXPECT_EQ(QStringLiteral("Anulowanie. Proszę czekać."), label->text());
    EXPECT_FALSE(box->isEnabled());
    EXPECT_TRUE(dialog.isVisible()) << "the dialog waits for the run to end";
    shots.shoot(&dialog, QString::fromLatin1(way) + QStringLiteral("-cancelling"));
    // The owner's run ends with 100.
    dialog.selectProgress(progress(100, "/tmp/a.txt"));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(1, completed.count());
  }
}

// The operation decides whether the widget is shown and how it starts. With the folder setting on,
// it starts with that folder in an editable line; with it off, with the original document's
// folder. For a timestamp or an added signature it hides itself and still has to answer
// acceptSettings with true.
TEST_F(DocumentWidgetsE2E, OutputFolderStartsFromTheOperationsSetting)
{
  guitest::StepShots shots;
  suitetest::ScratchDir out;
  const QString folder = QString::fromStdString(out.path());
  struct Case {
    const char* what;
    MrvOpType op;
    bool on;            // the operation's folder setting is set
    bool shown;
    // Null for the hidden cases, which leave the loop body before the radio button's text is
    // compared.
    const char* original;
  };
  const Case cases[] = {
      {"sign-with-folder", MRV_OP_SIGN, true, true, "Zapisz plik z podpisem w katalogu z oryginalnym dokumentem."},
      {"sign-without", MRV_OP_SIGN, false, true, "Zapisz plik z podpisem w katalogu z oryginalnym dokumentem."},
      {"seal-with-folder", MRV_OP_SEAL, true, true, "Zapisz plik z pieczęcią w katalogu z oryginalnym dokumentem."},
      {"verify-with-folder", MRV_OP_VERIFY, true, true,
       "Zapisz plik z dokumentem w katalogu pliku zawierającym plik z podpisem."},
      {"timestamp", MRV_OP_TIMESTAMP, true, false, nullptr},
      {"add-signature", MRV_OP_ADD_SIGNATURE, true, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine->opType = c.op;
    ConfManager* s = engine->settings;
    // The switches and folders of all three operations are written on each pass, so nothing a
    // former case has set reaches the next one.
    s->ProtFilesOutDirectoryOn = s->SealFilesOutDirectoryOn = s->UnprotFilesOutDirectoryOn = c.on;
    s->ProtFilesOutDirectory = s->SealFilesOutDirectory = s->UnprotFilesOutDirectory = c.on ? folder : QString();
    // A leftover that must not survive. In the hidden cases it has to be gone even before
    // acceptSettings is called; in the shown ones acceptSettings must replace it, with an empty
    // string when the setting is off.
    s->outputFolder = QStringLiteral("left from before");
    QWidget window;
    // The window owns the widget and deletes it at the end of each pass, also when the pass ends
    // early with continue.
    auto* w = new QtGuiOutputFolderWidget(&window);
    window.resize(560, 120);
    EXPECT_TRUE(w->initCustomComponenets());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* line = w->findChild<QLineEdit*>(QStringLiteral("selectedDirectoryLineEdit"));
    auto* original = w->findChild<QRadioButton*>(QStringLiteral("orginalFolderRadioButton"));
    auto* button = w->findChild<QPushButton*>(QStringLiteral("selectDirectoryButton"));
    ASSERT_TRUE(line && original && button);
    // isVisible() is true only when the parents are shown as well, so this has to come after the
    // window is exposed. A hidden case then proves that the widget hid itself and did not just
    // wait for its parent.
    EXPECT_EQ(c.shown, w->isVisible());
    if (!c.shown) {
      EXPECT_TRUE(w->isChecked());
      EXPECT_FALSE(w->isEnabled());
      EXPECT_TRUE(s->outputFolder.isEmpty());
      EXPECT_TRUE(w->acceptSettings());
      EXPECT_TRUE(s->outputFolder.isEmpty());
      continue;
    }
    EXPECT_EQ(QString::fromUtf8(c.original), original->text());
    // isChecked() stands for the original document's folder, the reverse of the setting. For
    // "sign-without", on is false: the widget is checked, the line is empty and read-only, the
    // button is disabled, and outputFolder ends up empty.
    EXPECT_EQ(!c.on, w->isChecked());
    EXPECT_EQ(c.on ? folder : QString(), line->text());
    EXPECT_EQ(!c.on, line->isReadOnly());
    EXPECT_EQ(c.on, button->isEnabled());
    shots.shoot(&window, QString::fromLatin1(c.what));
    EXPECT_TRUE(w->acceptSettings());
    EXPECT_EQ(c.on ? folder : QString(), s->outputFolder);
  }
}

// acceptSettings judges the typed line. An existing folder passes without a box, a relative or
// empty one is refused with a message, and a missing absolute one is created only after a
// question. Each refusal must return false and leave outputFolder empty.
TEST_F(DocumentWidgetsE2E, OutputFolderAcceptsCreatesOrRefusesTheLine)
{
  guitest::StepShots shots;
  suitetest::ScratchDir out;
  const QString base = QString::fromStdString(out.path());
  engine->opType = MRV_OP_SIGN;
  struct Case {
    const char* what;
    QString line;
    const char* answer;  // the button pressed in the create question, or null
    bool accepted;
    const char* box;     // the start of the text of the first box, or null
    // True makes the test look for the folder afterwards. False only skips that look, which is why
    // "existing" has false although its folder is there.
    bool created;
  };
  // A file where the folder's parent should be cannot hold a folder.
  std::ofstream(out.file("plik")) << "x";
  // "/new/deeper" lacks two levels, so creating it must make the parent too. "/plik/sub" runs
  // through the plain file written above, so the creation fails even after the user agrees to it.
  const Case cases[] = {
      {"existing", base, nullptr, true, nullptr, false},
      {"relative", QStringLiteral("docs/out"), nullptr, false, "Niepoprawna nazwa katalogu.", false},
      {"empty", QString(), nullptr, false, "Niepoprawna nazwa katalogu.", false},
      {"missing-created", base + QStringLiteral("/new/deeper"), "Stwórz", true, "Nie znaleziono katalogu :\n", true},
      {"missing-declined", base + QStringLiteral("/other"), "Anuluj", false, "Nie znaleziono katalogu :\n", false},
      {"cannot-create", base + QStringLiteral("/plik/sub"), "Stwórz", false, "Nie znaleziono katalogu :\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Tells a refusal that clears the setting from one that leaves it alone: the refused cases
    // expect an empty string, not this one.
    engine->settings->outputFolder = QStringLiteral("stale");
    QtGuiOutputFolderWidget w;
    w.initCustomComponenets();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.findChild<QRadioButton*>(QStringLiteral("userFolderRadioButton"))->setChecked(true);
    auto* line = w.findChild<QLineEdit*>(QStringLiteral("selectedDirectoryLineEdit"));
    EXPECT_FALSE(line->isReadOnly());
    line->setText(c.line);
    // Must be in place before acceptSettings, since a modal box holds that call until something
    // closes it. The callback serves each box in turn: in "cannot-create" it presses the button
    // that agrees in the question, then closes the failure message that follows.
    guitest::ModalAnswerer answerer([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(nullptr, box);
      shots.shoot(box, QString::fromLatin1(c.what));
      for (QAbstractButton* b : box->buttons())
        if (c.answer != nullptr && b->text() == QString::fromUtf8(c.answer)) {
          b->click();
          return;
        }
      // Closes a box that lacks the wanted button, or a case that names none. Without it the box
      // would stay open and acceptSettings would not return.
      box->accept();
    });
    EXPECT_EQ(c.accepted, w.acceptSettings());
    if (c.box == nullptr) {
      EXPECT_TRUE(answerer.boxes.empty());
    } else {
      ASSERT_FALSE(answerer.boxes.empty());
      EXPECT_TRUE(answerer.boxes.front().text.startsWith(QString::fromUtf8(c.box))) << answerer.boxes.front().text.toStdString();
      EXPECT_EQ(QStringLiteral("MORVELAN Signature"), answerer.boxes.front().title);
    }
    if (std::string(c.what) == "cannot-create") {
      // The question comes first and the failure second, and the second names the folder as it was
      // typed.
      ASSERT_EQ(2u, answerer.boxes.size());
      EXPECT_EQ(QStringLiteral("Nie można utworzyć katalogu:\n") + c.line, answerer.boxes[1].text);
    }
    // The setting holds forward slashes whatever the platform's separator is. Where the separator
    // is already a slash, the conversion changes nothing.
    EXPECT_EQ(c.accepted ? QDir::fromNativeSeparators(c.line) : QString(), engine->settings->outputFolder);
    if (c.created) {
      EXPECT_TRUE(QDir(c.line).exists());
    }
  }
}

// Escape in the line clears it, and the folder picked in the chooser lands both in the line and in
// the remembered last path.
TEST_F(DocumentWidgetsE2E, OutputFolderEscapeEmptiesAndChooserFillsTheLine)
{
  guitest::StepShots shots;
  suitetest::ScratchDir out;
  const QString chosen = QString::fromStdString(out.path());
  engine->opType = MRV_OP_SIGN;
  QtGuiOutputFolderWidget w;
  w.initCustomComponenets();
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  w.findChild<QRadioButton*>(QStringLiteral("userFolderRadioButton"))->setChecked(true);
  auto* line = w.findChild<QLineEdit*>(QStringLiteral("selectedDirectoryLineEdit"));
  line->setText(QStringLiteral("/tmp/something"));
  QTest::keyClick(line, Qt::Key_Escape);
  EXPECT_TRUE(line->text().isEmpty());

  guitest::ModalAnswerer answerer([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(nullptr, dialog) << "a non-native file dialog";
    EXPECT_EQ(QStringLiteral("Wybierz katalog"), dialog->windowTitle());
    dialog->setDirectory(chosen);
    shots.shoot(dialog, QStringLiteral("folder-dialog"));
    // QFileDialog makes accept() protected, while it is public in QDialog. The call through the
    // base still reaches the file dialog's own version, as the method is virtual.
    static_cast<QDialog*>(dialog)->accept();
  });
  QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("selectDirectoryButton")), Qt::LeftButton);
  EXPECT_EQ(1, answerer.dialogs);
  EXPECT_EQ(chosen, line->text());
  EXPECT_EQ(chosen, MVGuiUtils::getUserLastPath());
}

// Walks the button box through its start view, single buttons switched on and off, and its end
// view, and checks at each step which button Enter would press. The steps build on each other, so
// their order matters.
TEST_F(DocumentWidgetsE2E, ButtonBoxViewsAndDefaults)
{
  guitest::StepShots shots;
  using B = QtGuiSignDialogButtonBox;
  QDialog dialog;
  auto* box = new B(&dialog);
  (new QVBoxLayout(&dialog))->addWidget(box);
  struct Row {
    B::ButtonType type;
    const char* text;
  };
  const Row rows[] = {{B::Options, "&Opcje..."}, {B::Cancel, "&Anuluj"}, {B::Next, "&Dalej >"},
                      {B::Close, "&Zamknij"}, {B::Verify, "&Weryfikuj"}};
  for (const Row& r : rows) {
    ASSERT_NE(nullptr, box->button(r.type)) << r.text;
    EXPECT_EQ(QString::fromUtf8(r.text), box->button(r.type)->text());
    EXPECT_EQ(27, box->button(r.type)->maximumHeight());
    // Qt turns autoDefault on for push buttons inside a QDialog, so it has to be switched off for
    // the other four. Otherwise Enter would press whichever of them has the focus.
    EXPECT_EQ(r.type == B::Next, box->button(r.type)->autoDefault()) << r.text;
  }
  // The role decides what the box emits: RejectRole gives rejected(), while ActionRole and
  // ResetRole give only clicked(). Next and Options therefore neither accept nor reject a dialog
  // by themselves.
  EXPECT_EQ(QDialogButtonBox::RejectRole, box->buttonRole(box->cancelButton));
  EXPECT_EQ(QDialogButtonBox::ActionRole, box->buttonRole(box->nextButton));
  EXPECT_EQ(QDialogButtonBox::ResetRole, box->buttonRole(box->optionsButton));
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

  box->switchToActionStartView();
  EXPECT_TRUE(box->optionsButton->isVisible() && box->cancelButton->isVisible() && box->nextButton->isVisible());
  EXPECT_FALSE(box->closeButton->isVisible() || box->verifyButton->isVisible());
  EXPECT_TRUE(box->nextButton->isDefault());
  shots.shoot(&dialog, QStringLiteral("start-view"));
  box->setOptionsAvailable(false);
  EXPECT_FALSE(box->optionsButton->isVisible());
  box->setButtonEnabled(B::Next, false);
  EXPECT_FALSE(box->nextButton->isEnabled());
  box->setButtonEnabled(static_cast<B::ButtonType>(7), false);  // ignored
  box->setButtonVisible(static_cast<B::ButtonType>(7), false);

  // Verify is shown before Next is hidden, so there is a visible button to take the default over
  // at that moment. The way back below follows the same order.
  box->setButtonVisible(B::Verify, true);
  box->setButtonVisible(B::Next, false);
  EXPECT_TRUE(box->verifyButton->isDefault()) << "Verify takes the default from a hidden Next";
  box->setButtonVisible(B::Next, true);
  box->setButtonVisible(B::Verify, false);
  EXPECT_TRUE(box->nextButton->isDefault()) << "Next takes the default from a hidden Verify";
  // A wizard's first page: Verify, then Cancel shown; Enter stays on Verify.
  box->setButtonVisible(B::Next, false);
  box->setButtonVisible(B::Verify, true);
  box->setButtonVisible(B::Cancel, true);
  EXPECT_TRUE(box->verifyButton->isDefault());
  EXPECT_FALSE(box->cancelButton->isDefault());
  // Options is unavailable and Next is still hidden, so Cancel is the only candidate left for the
  // default.
  box->setButtonVisible(B::Verify, false);
  EXPECT_TRUE(box->cancelButton->isDefault()) << "Cancel alone takes the default";
  // Brings Next back so that the end view has it to hide, along with Cancel.
  box->setButtonVisible(B::Next, true);

  box->switchToActionEndView();
  EXPECT_FALSE(box->optionsButton->isVisible() || box->cancelButton->isVisible() || box->nextButton->isVisible());
  EXPECT_TRUE(box->closeButton->isVisible());
  shots.shoot(&dialog, QStringLiteral("end-view"));

  QWidget holder;
  // A new box already has its five buttons. Asking for two of those types again must leave the
  // count at 5, not 7.
  auto* fresh = new B(&holder);
  ASSERT_EQ(5, fresh->buttons().size());
  QList<B::ButtonType> again{B::Verify, B::Options};
  fresh->buildButtonBox(again);
  EXPECT_EQ(5, fresh->buttons().size()) << "made buttons are not made again";
}

// OK on a name that exists must show the error and keep the dialog open; OK on a free name must
// end it. The answer is the text exactly as typed, with the trailing space kept.
TEST_F(DocumentWidgetsE2E, RenameDialogRefusesAnExistingNameAndAnswersTheNewOne)
{
  guitest::StepShots shots;
  suitetest::ScratchDir dir;
  const QString taken = QString::fromStdString(dir.file("umowa.pdf.sig"));
  std::ofstream(taken.toStdString()) << "old";
  const QString fresh = QString::fromStdString(dir.file("umowa-2.pdf.sig"));

  RenameFileDialog dialog;
  EXPECT_EQ(QStringLiteral("MORVELAN Signature"), dialog.windowTitle());
  dialog.setActualFileName(taken);
  dialog.setNewFileName(taken);
  EXPECT_EQ(taken, dialog.findChild<QLabel*>(QStringLiteral("actualFileName"))->text());
  auto* line = dialog.findChild<QLineEdit*>(QStringLiteral("lineEditNewFileName"));
  auto* error = dialog.findChild<QLabel*>(QStringLiteral("labelErrorText"));
  auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  ASSERT_TRUE(line && error && box);
  QPushButton* ok = nullptr;
  QPushButton* cancel = nullptr;
  // The buttons are found by their visible text, so a changed label leaves a null pointer and the
  // check below stops the test before a click uses it.
  for (QAbstractButton* b : box->buttons()) {
    if (b->text() == QStringLiteral("OK"))
      ok = qobject_cast<QPushButton*>(b);
    if (b->text() == QStringLiteral("Anuluj"))
      cancel = qobject_cast<QPushButton*>(b);
  }
  ASSERT_TRUE(ok && cancel);

  int step = 0;
  {
  // exec() does not return until the dialog ends, so both clicks happen in here: the first is
  // refused, the second closes the dialog. The enclosing block destroys this answerer before the
  // next one is made.
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    ASSERT_EQ(&dialog, w);
    // The taken name is refused and the dialog stays open.
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(QStringLiteral("Wskazany plik już istnieje.\nPodaj nazwę jeszcze nie istniejącego pliku."), error->text());
    shots.shoot(&dialog, QStringLiteral("refused"));
    line->setText(fresh + QStringLiteral(" "));
    ++step;
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  EXPECT_NE(0, dialog.exec());
  // A failed ASSERT inside the callback leaves only the callback, not the test. A count of 1 shows
  // that it got as far as the second click, and did so once.
  EXPECT_EQ(1, step);
  EXPECT_EQ(fresh + QStringLiteral(" "), dialog.getNewFileName()) << "the name as typed";
  }

  RenameFileDialog second;
  // The callback holds cancel by reference. At this point it still points to the first dialog's
  // button, so it has to be aimed at the second dialog's before exec() runs.
  guitest::ModalAnswerer cancelling([&](QWidget*) { QTest::mouseClick(cancel, Qt::LeftButton); });
  // Cleared so that a second dialog without such a button is caught by the check below and not
  // hidden by the old pointer.
  cancel = nullptr;
  for (QAbstractButton* b : second.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->buttons())
    if (b->text() == QStringLiteral("Anuluj"))
      cancel = qobject_cast<QPushButton*>(b);
  ASSERT_NE(nullptr, cancel);
  // 0 is QDialog::Rejected, the value a caller tells a cancelled rename by.
  EXPECT_EQ(0, second.exec());
}

// The file picked in the save dialog becomes the new name, without any typing in the line.
TEST_F(DocumentWidgetsE2E, RenameDialogChooserPutsTheChosenFileIntoTheLine)
{
  guitest::StepShots shots;
  suitetest::ScratchDir dir;
  // Only a name: the file is never created, as a new name must be one that does not exist yet.
  const QString chosen = QString::fromStdString(dir.file("nowy.sig"));
  RenameFileDialog dialog;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    auto* fd = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(nullptr, fd);
    EXPECT_EQ(QStringLiteral("Zapisz plik"), fd->windowTitle());
    EXPECT_EQ(QStringList{QStringLiteral("Wszystkie pliki (*.*)")}, fd->nameFilters());
    fd->selectFile(chosen);
    shots.shoot(fd, QStringLiteral("save-dialog"));
    static_cast<QDialog*>(fd)->accept();
  });
  QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("buttonSelect")), Qt::LeftButton);
  EXPECT_EQ(1, answerer.dialogs);
  EXPECT_EQ(chosen, dialog.getNewFileName());
  // The remembered path is the folder of the chosen file, not the file, whereas the folder chooser
  // remembers the chosen folder itself.
  EXPECT_EQ(QString::fromStdString(dir.path()), MVGuiUtils::getUserLastPath());
  shots.shoot(&dialog, QStringLiteral("chosen"));
}
