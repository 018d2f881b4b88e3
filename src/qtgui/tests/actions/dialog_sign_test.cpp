// The signing dialog over a real engine session with the PKI's signer in a
// key file: the main road from the file list through the PIN to the results,
// the outputs checked by openssl; the checks of the start sequence and where
// each ends (duplicate names, signature place, empty list, refused files,
// cancelled placement), the per-file options, the format column, the XML
// form's attachment button, the two variants and the position.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidgetItem>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "dialog_sign_fixture.h"
#include "documents/QtGuiProgressDialog.h"
#include "engine/task_fixture.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MVGuiUtils.h"
#include "settings/SettingsSignatureDialog.h"
#include "settings/XmlDocumentTypeComboBox.h"
#include "window_walk.h"

namespace {

using authtest::kFilePass;

const char kSavedPrefix[] = "Podpis został zapisany w pliku: \n";

QString formatText(SgnFormatGui format)
{
  QString text;
  MVGuiUtils::getSignatureFormatText(format, text);
  return text;
}

class DialogSignTest : public dsigntest::DialogSignFixture {
protected:
  // The output a successful row names ("" for any other line).
  QString savedOutput(const QString& path) const
  {
    const QString line = resultLine(path);
    const QString prefix = QString::fromUtf8(kSavedPrefix);
    return line.startsWith(prefix) ? line.mid(prefix.size()) : QString();
  }
  // Accepts message boxes, types the key file's password into PIN dialogs and
  // accepts the options dialog.
  static void answerAll(QWidget* w, authtest::PinTyper& typer)
  {
    if (auto* options = qobject_cast<SettingsSignatureDialog*>(w)) {
      options->accept();
      return;
    }
    typer(w);
  }
};

// The sign and seal dialogs in the window walk (window_walk.h), each with a
// file in its list, as a program opens its first: on the screen the test runs
// on, in Polish and English, every column of the list in sight.
class WindowWalkSign : public DialogSignTest {};

TEST_F(WindowWalkSign, SignAndSealDialogs)
{
  const QString doc = makeFile("in/umowa-najmu-lokalu-uzytkowego.txt", content);
  const auto make = [this, doc](bool seal) {
    return [this, doc, seal] {
      MorvelanAbstractActionDialog::m_lastDialogLocation = QPoint(0, 0);
      engine->opType = seal ? MRV_OP_SEAL : MRV_OP_SIGN;
      auto d = std::make_unique<dsigntest::SignDialog>(nullptr, -1, seal);
      d->addFileList({doc});
      return std::unique_ptr<QWidget>(std::move(d));
    };
  };
  guitest::walkWindows({{"sign", make(false)}, {"seal", make(true)}});
}

// Files listed with their formats, "Dalej", the password asked, the run,
// the results: the .txt file's detached CAdES signature next to it verifies
// for openssl over the document. The run has no visible-signature PDF, so the
// placement dialog (whose least form always cancels) was never opened.
TEST_F(DialogSignTest, MainRoadSignsTextAsDetachedCades)
{
  guitest::StepShots shots;
  authtest::PinTyper typer{{kFilePass, kFilePass, kFilePass}};
  // The signature run's second authentication asks on the GUI thread,
  // before any worker (and its progress dialog) exists.
  int pinsBeforeRun = 0;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    if (qobject_cast<QMessageBox*>(w) == nullptr) {
      if (dialog->progressDialog == nullptr)
        ++pinsBeforeRun;
      shots.shoot(w, QStringLiteral("pin"));
    }
    typer(w);
  });
  makeDialog();
  shots.shoot(dialog.get(), QStringLiteral("empty"));
  const QString doc = makeFile("in/doc.txt", content);
  const QString other = makeFile("in/other.txt", "drugi dokument\n");
  dialog->addFileList({doc, other});
  ASSERT_EQ((QStringList{doc, other}), tree()->getFileList());
  EXPECT_EQ(formatText(SGN_FORMAT_CADES_CMS), tree()->topLevelItem(0)->text(1));
  shots.shoot(dialog.get(), QStringLiteral("files"));

  ASSERT_TRUE(pressNextAndWait()) << "the run did not end";
  EXPECT_EQ(1, pinsBeforeRun);
  EXPECT_TRUE(answerer.boxes.empty()) << answerer.boxes.front().text.toStdString();
  EXPECT_EQ(1, dialog->displayed);
  for (const QString& input : {doc, other}) {
    SCOPED_TRACE(input.toStdString());
    const QString output = savedOutput(input);
    ASSERT_EQ(input + QStringLiteral(".sig"), output) << resultLine(input).toStdString();
    EXPECT_EQ("", peerCheck(SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED, rel(output), rel(input)));
  }
  EXPECT_EQ(QStringLiteral("Zakończono operację podpisywania"),
            dialog->findChild<QGroupBox*>("selectedFilesGroupBox")->title());
  EXPECT_TRUE(buttons()->optionsButton->isEnabled());
  EXPECT_TRUE(toolBar()->toolButtonVisible(MVToolBar::RaportView));
  EXPECT_FALSE(dialog->progressDialog->isVisible());
  shots.shoot(dialog.get(), QStringLiteral("results"));
}

// A batch of small files with a key file: the first task asks the password,
// the others run several at once on clones of the session. Every file gets
// its own detached CAdES signature (openssl verifies each over its own
// document), the progress comes once per file up to 100 and then the results
// display, and the rows keep the files' order, each naming its own output.
TEST_F(DialogSignTest, BatchWithAKeyFileSignsEveryFileInItsRow)
{
  constexpr int kFiles = 12;
  authtest::PinTyper typer{{kFilePass, kFilePass, kFilePass}};
  guitest::ModalAnswerer answerer([&](QWidget* w) { typer(w); });
  makeDialog();
  QStringList inputs;
  for (int i = 0; i < kFiles; ++i)
    inputs << makeFile("batch/doc-" + std::to_string(i) + ".txt", "dokument " + std::to_string(i) + "\n");
  dialog->addFileList(inputs);
  std::vector<int> progress;
  QObject::connect(dialog.get(), &MorvelanAbstractActionDialog::progressSet, dialog.get(),
                   [&](ProgressBarEvent e) { progress.push_back(dialog->displayed > 0 ? -1 : e.value); });
  // The format column as each task starts: held at a width that fits it
  // (-1 when it was left to fit itself again).
  std::vector<int> formatWidths;
  QObject::connect(dialog.get(), &MorvelanAbstractActionDialog::processedFileName, dialog.get(), [&](QString) {
    QHeaderView* header = tree()->header();
    formatWidths.push_back(header->sectionResizeMode(1) == QHeaderView::Interactive ? header->sectionSize(1) : -1);
  });
  // The progress dialog's file label: the index of each file it was given,
  // -1 for a name that is no input, -2 for one given with no progress dialog
  // on the screen or after the results.
  std::vector<int> named;
  QObject::connect(dialog.get(), &MorvelanAbstractActionDialog::processedFileName, dialog.get(), [&](QString name) {
    const bool shown = dialog->progressDialog != nullptr && dialog->progressDialog->isVisible() && dialog->displayed == 0;
    named.push_back(shown ? static_cast<int>(inputs.indexOf(name)) : -2);
  });

  ASSERT_TRUE(pressNextAndWait()) << "the run did not end";
  EXPECT_TRUE(answerer.boxes.empty()) << answerer.boxes.front().text.toStdString();
  EXPECT_EQ(1, dialog->displayed);
  EXPECT_EQ(std::min(4, std::max(1, QThread::idealThreadCount())), dialog->taskSlots);
  ASSERT_EQ(static_cast<std::size_t>(kFiles), progress.size());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_GT(progress.front(), 0);
  EXPECT_EQ(100, progress.back());
  // The first file is named as its task starts; later names come with the
  // redraws, in the order the tasks started, never more than one a task.
  ASSERT_FALSE(named.empty());
  EXPECT_EQ(0, named.front());
  EXPECT_LE(named.size(), static_cast<std::size_t>(kFiles));
  EXPECT_TRUE(std::is_sorted(named.begin(), named.end()));
  EXPECT_GE(*std::min_element(named.begin(), named.end()), 0);
  ASSERT_EQ(kFiles, tree()->topLevelItemCount());
  for (int i = 0; i < kFiles; ++i)
    EXPECT_EQ(inputs[i], tree()->topLevelItem(i)->text(0)) << i;
  // The run holds the format column (its rows' texts do not change), which
  // fits its contents again at the run's end.
  const int need = QFontMetrics(tree()->font()).horizontalAdvance(tree()->topLevelItem(0)->text(1));
  ASSERT_FALSE(formatWidths.empty());
  for (int width : formatWidths)
    EXPECT_GE(width, need) << "-1: the column was fitted again during the run";
  EXPECT_EQ(QHeaderView::ResizeToContents, tree()->header()->sectionResizeMode(1));
  EXPECT_GE(tree()->header()->sectionSize(1), need);
  for (const QString& input : inputs) {
    SCOPED_TRACE(input.toStdString());
    const QString output = savedOutput(input);
    ASSERT_EQ(input + QStringLiteral(".sig"), output) << resultLine(input).toStdString();
    EXPECT_EQ("", peerCheck(SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED, rel(output), rel(input)));
  }
}

// Outputs that replace no file are put in place with one rename each, the
// core's writer's own: no working file beside the input is made and moved
// (the folder's events, seen by inotify, name every file created or moved
// into it).
TEST_F(DialogSignTest, NewOutputsTakeOneRenameEach)
{
  constexpr int kFiles = 3;
  authtest::PinTyper typer{{kFilePass, kFilePass}};
  guitest::ModalAnswerer answerer([&](QWidget* w) { typer(w); });
  makeDialog();
  QStringList inputs;
  for (int i = 0; i < kFiles; ++i)
    inputs << makeFile("renames/doc-" + std::to_string(i) + ".txt", "dokument " + std::to_string(i) + "\n");
  const QString folder = QFileInfo(inputs.front()).absolutePath();
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_CREATE | IN_MOVED_TO), 0);
  dialog->addFileList(inputs);
  ASSERT_TRUE(pressNextAndWait()) << "the run did not end";
  ASSERT_TRUE(answerer.boxes.empty()) << answerer.boxes.front().text.toStdString();

  std::map<std::string, int> movedIn;
  std::vector<std::string> created;
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(watch, buffer, sizeof buffer);
    if (n <= 0)
      break;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      const std::string name = e->len > 0 ? std::string(e->name) : std::string();
      if ((e->mask & IN_MOVED_TO) != 0)
        ++movedIn[name];
      if ((e->mask & IN_CREATE) != 0)
        created.push_back(name);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  ::close(watch);
  std::map<std::string, int> expected;
  for (const QString& input : inputs) {
    const QString output = savedOutput(input);
    ASSERT_EQ(input + QStringLiteral(".sig"), output) << resultLine(input).toStdString();
    EXPECT_EQ("", peerCheck(SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED, rel(output), rel(input)));
    expected[QFileInfo(output).fileName().toStdString()] = 1;
  }
  EXPECT_EQ(expected, movedIn);
  for (const std::string& name : created)
    EXPECT_EQ(std::string::npos, name.find(".rpr")) << name;
  EXPECT_FALSE(QFileInfo::exists(inputs.front() + QStringLiteral(".rpr")));
}

// One folder signed over and over, a new dialog each time, as a user signs
// folders all day: every run asks the password once and signs every file,
// the tasks after the first on clones of the session. Tasks that end at once
// hand their clones back before their progress arrives, so one progress
// event may start a task on each of them and the next finds none spare: that
// one must start nothing. More runs than the desktop batch benchmark makes
// in a measurement of 0.2 s (one run of 100 files, then two or three more).
TEST_F(DialogSignTest, SameBatchSignedManyTimesOver)
{
  constexpr int kFiles = 40;
  constexpr int kRuns = 8;
  authtest::PinTyper typer{std::vector<std::string>(2 * kRuns, kFilePass)};
  guitest::ModalAnswerer answerer([&](QWidget* w) { typer(w); });
  QStringList inputs;
  for (int i = 0; i < kFiles; ++i)
    inputs << makeFile("folder/doc-" + std::to_string(i) + ".txt", "dokument " + std::to_string(i) + "\n");
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    for (const QString& input : inputs)
      QFile::remove(input + QStringLiteral(".sig"));
    makeDialog();
    // The session the dialog opened trusts the PKI's root as the first one
    // does (the program finds it in its database).
    if (run > 0)
      trust(engine->ctx);
    dialog->addFileList(inputs);
    ASSERT_TRUE(pressNextAndWait()) << "the run did not end";
    ASSERT_TRUE(answerer.boxes.empty()) << answerer.boxes.front().text.toStdString();
    EXPECT_EQ(1, dialog->displayed);
    EXPECT_EQ(std::min(4, std::max(1, QThread::idealThreadCount())), dialog->taskSlots);
    for (const QString& input : inputs)
      ASSERT_EQ(input + QStringLiteral(".sig"), savedOutput(input)) << resultLine(input).toStdString();
    dialog.reset();
  }
  EXPECT_EQ(kRuns, typer.pinDialogs);
  EXPECT_EQ("", peerCheck(SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED, rel(inputs.back() + QStringLiteral(".sig")),
                          rel(inputs.back())));
}

// The main road on the SoftHSM token: the card check finds the token, the
// PIN typed into the PIN dialog, the detached CAdES signature verifies.
TEST_F(DialogSignTest, MainRoadOnTheToken)
{
  ASSERT_NO_FATAL_FAILURE(reopenToken());
  guitest::StepShots shots;
  authtest::PinTyper typer{{authtest::kPinMain, authtest::kPinMain, authtest::kPinMain}};
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    if (qobject_cast<QMessageBox*>(w) == nullptr)
      shots.shoot(w, QStringLiteral("pin"));
    typer(w);
  });
  makeDialog();
  const QString doc = makeFile("token/doc.txt", content);
  dialog->addFileList({doc});
  shots.shoot(dialog.get(), QStringLiteral("files"));
  ASSERT_TRUE(pressNextAndWait()) << "the run did not end";
  EXPECT_GE(typer.pinDialogs, 1);
  EXPECT_TRUE(answerer.boxes.empty()) << answerer.boxes.front().text.toStdString();
  ASSERT_EQ(doc + ".sig", savedOutput(doc)) << resultLine(doc).toStdString();
  EXPECT_EQ("", peerCheck(SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED, rel(doc + ".sig"), rel(doc)));
  shots.shoot(dialog.get(), QStringLiteral("results"));
}

// Two inputs of one name from two folders: with an output folder their
// signatures would collide, so the start stops naming the file and nothing
// is asked or written; without one both are signed next to their inputs.
TEST_F(DialogSignTest, DuplicateNamesStopOnlyWithAnOutputFolder)
{
  const struct {
    const char* name;
    bool outputFolder;
  } cases[] = {{"withOutputFolder", true}, {"nextToInputs", false}};
  guitest::StepShots shots;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(reopen(MRV_OP_SIGN));
    const QString step = QString::fromUtf8(c.name) + QLatin1Char('-');
    const QString out = qfile(std::string("out-") + c.name);
    QDir().mkpath(out);
    engine->settings->ProtFilesOutDirectoryOn = c.outputFolder;
    engine->settings->ProtFilesOutDirectory = c.outputFolder ? out : QString();
    authtest::PinTyper typer{{kFilePass, kFilePass, kFilePass}};
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      if (auto* box = qobject_cast<QMessageBox*>(w))
        shots.shoot(box, step + QStringLiteral("message"));
      typer(w);
    });
    makeDialog();
    const QString a = makeFile(std::string(c.name) + "/a/same.txt", "pierwszy\n");
    const QString b = makeFile(std::string(c.name) + "/b/same.txt", "drugi\n");
    dialog->addFileList({a, b});
    if (c.outputFolder) {
      pressNext();
      ASSERT_EQ(1u, answerer.boxes.size());
      EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), answerer.boxes[0].title);
      EXPECT_EQ(QStringLiteral("Plik o nazwie <b>same.txt</b> występuje na liście kilka razy.\nNie można umieścić "
                               "pliku z podpisem w katalogu wskazanym przez użytkownika.\nAby kontynuować operację "
                               "podpisywania ze wskazanymi dokumentami, zaznacz opcję \"Zapisz plik z podpisem w "
                               "katalogu z oryginalnym dokumentem\"."),
                answerer.boxes[0].text);
      EXPECT_EQ(0, typer.pinDialogs);
      EXPECT_TRUE(dialog->tasks.empty());
      EXPECT_EQ(0, dialog->displayed);
      EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
      EXPECT_EQ((QStringList{a, b}), tree()->getFileList());
      EXPECT_TRUE(buttons()->optionsButton->isEnabled());
    } else {
      ASSERT_TRUE(pressNextAndWait());
      EXPECT_TRUE(answerer.boxes.empty());
      for (const QString& input : {a, b}) {
        EXPECT_EQ(input + QStringLiteral(".sig"), savedOutput(input)) << resultLine(input).toStdString();
        EXPECT_EQ("", peerCheck(SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED, rel(input + ".sig"), rel(input)));
      }
    }
    shots.shoot(dialog.get(), step + QStringLiteral("after"));
  }
}

// Starts that end with a message before anything is asked: the list and
// the Options button stay as they were.
TEST_F(DialogSignTest, EmptyListGivesTheInformation)
{
  authtest::PinTyper typer;
  guitest::ModalAnswerer answerer(std::ref(typer));
  makeDialog();
  pressNext();
  ASSERT_EQ(1u, answerer.boxes.size());
  EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), answerer.boxes[0].title);
  EXPECT_EQ(QStringLiteral("Nie wskazano żadnych plików do podpisania."), answerer.boxes[0].text);
  EXPECT_EQ(0, typer.pinDialogs);
  EXPECT_EQ(0, dialog->displayed);
  EXPECT_TRUE(buttons()->optionsButton->isEnabled());
}

// Every file refused by the task builder (gone from the disk since it was
// listed): the refusals are the results at once, no authentication is made.
// The seal variant ends with its own title and without the report button.
TEST_F(DialogSignTest, AllFilesRefusedShowsTheRefusalsWithoutAnyQuestion)
{
  const struct {
    bool seal;
    const char* title;
    const char* line;
  } cases[] = {{false, "Zakończono operację podpisywania", "Błąd wykonania podpisu: "},
               {true, "Zakończono operację pieczętowania", "Błąd wykonania pieczęci: "}};
  guitest::StepShots shots;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seal);
    ASSERT_NO_FATAL_FAILURE(reopen(MRV_OP_SIGN));
    authtest::PinTyper typer;
    guitest::ModalAnswerer answerer(std::ref(typer));
    makeDialog(c.seal);
    const QString a = makeFile("gone/a.txt", "a\n");
    const QString b = makeFile("gone/b.pdf", tasktest::onePagePdf());
    dialog->addFileList({a, b});
    ASSERT_EQ(2, tree()->topLevelItemCount());
    QFile::remove(a);
    QFile::remove(b);
    pressNext();
    EXPECT_EQ(1, dialog->displayed);
    EXPECT_EQ(0, typer.pinDialogs);
    // The one box names both files as missing; it asks nothing.
    ASSERT_EQ(1u, answerer.boxes.size());
    for (const QString& input : {a, b})
      EXPECT_TRUE(answerer.boxes[0].text.contains(input + QStringLiteral(": plik nie istnieje.")))
          << answerer.boxes[0].text.toStdString();
    EXPECT_FALSE(engine->authenticated);
    EXPECT_EQ(2u, dialog->badFiles.size());
    EXPECT_EQ(nullptr, dialog->progressDialog);
    for (const QString& input : {a, b})
      EXPECT_EQ(QString::fromUtf8(c.line) + QStringLiteral("plik nie istnieje"), resultLine(input));
    EXPECT_EQ(QString::fromUtf8(c.title), dialog->findChild<QGroupBox*>("selectedFilesGroupBox")->title());
    EXPECT_EQ(!c.seal, toolBar()->toolButtonVisible(MVToolBar::RaportView));
    EXPECT_TRUE(buttons()->optionsButton->isEnabled());
    shots.shoot(dialog.get(), c.seal ? QStringLiteral("seal-refused") : QStringLiteral("signature-refused"));
  }
}

// A PDF mapped to the visible signature opens the placement dialog after
// the first authentication; cancelling it ends the start before the PIN is
// asked, with the files listed, nothing written and Options enabled.
TEST_F(DialogSignTest, CancelledPlacementKeepsTheFilesAndOptions)
{
  guitest::StepShots shots;
  authtest::PinTyper typer{{kFilePass}};
  // The placement is cancelled with its button and the question answered
  // Yes; the wait box of its rendering goes by itself; any other dialog goes
  // to the PIN typer.
  int placements = 0;
  QPointer<QWidget> placement;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    if (w->inherits("PleaseWaitDialog"))
      return;
    if (w->inherits("GraphicalSignature")) {
      // Active again after its own question: handled once.
      if (placement == w)
        return;
      placement = w;
      ++placements;
      shots.shoot(w, QStringLiteral("placement"));
      if (auto* cancel = w->findChild<QAbstractButton*>(QStringLiteral("cancelPushButton")))
        QTimer::singleShot(0, cancel, &QAbstractButton::click);
      return;
    }
    auto* box = qobject_cast<QMessageBox*>(w);
    if (box != nullptr && box->button(QMessageBox::Yes) != nullptr) {
      box->button(QMessageBox::Yes)->click();
      return;
    }
    typer(w);
  });
  makeDialog();
  const QString pdf = makeFile("pdf/doc.pdf", tasktest::onePagePdf());
  const QString txt = makeFile("pdf/doc.txt", content);
  dialog->addFileList({pdf, txt});
  EXPECT_EQ(formatText(SGN_FORMAT_PADES_VISIBLE), tree()->findRow(pdf)->text(1));
  pressNext();
  EXPECT_EQ(1, placements);
  EXPECT_EQ(0, typer.pinDialogs);
  ASSERT_EQ(1u, answerer.boxes.size());
  EXPECT_EQ(QStringLiteral("Czy chcesz anulować wszystkie podpisy?"), answerer.boxes.front().text);
  EXPECT_EQ(0, dialog->displayed);
  EXPECT_EQ((QStringList{pdf, txt}), tree()->getFileList());
  EXPECT_EQ(QString(), resultLine(pdf));
  EXPECT_TRUE(buttons()->optionsButton->isEnabled());
  EXPECT_TRUE(buttons()->nextButton->isVisible());
  EXPECT_FALSE(QFileInfo::exists(txt + ".sig"));
  // The placement got no appearance: no task carries one.
  ASSERT_EQ(2u, dialog->tasks.size());
  EXPECT_EQ(SGN_FORMAT_PADES_VISIBLE, dialog->tasks.front()->signatureFormat);
  for (const auto& t : dialog->tasks)
    EXPECT_FALSE(t->appearanceSet);
  shots.shoot(dialog.get(), QStringLiteral("after-cancel"));
}

// A damaged PDF, and the cause the dialog gives for it: the place where its
// reader stopped (for these, the end of the file, which ends before the
// cross-reference table).
const std::string kDamagedPdf = "%PDF-1.4\n1 0 obj << /Type /Catalog >>\n%%EOF\n";
std::string cutPdf()
{
  const std::string pdf = tasktest::onePagePdf();
  return pdf.substr(0, pdf.find("4 0 obj"));
}
// The reader's own cause, not where it stopped reading.
std::string damagedCause(const std::string&)
{
  return "plik PDF jest uszkodzony: \"Missing 'startxref' marker within the last 4096 bytes of the file\"";
}

// Files that cannot be read: one box names each with its cause before
// anything is asked; listed before a good PDF, none reaches the placement
// (it opens once, on the good PDF alone, which it counts 1/1) nor the queue;
// listed alone, each gets one result line with its cause.
TEST_F(DialogSignTest, UnreadableFilesAreNamedWithTheirCauseAndNeverPlaced)
{
  enum class Make { File, Removed, Folder };
  const struct {
    const char* name;
    std::string content;
    Make make;
    std::string cause;
  } cases[] = {
      {"damaged.pdf", kDamagedPdf, Make::File, damagedCause(kDamagedPdf)},
      {"cut.pdf", cutPdf(), Make::File, damagedCause(cutPdf())},
      {"empty.pdf", "", Make::File, "plik jest pusty"},
      {"text.pdf", "not a document\n", Make::File, "plik nie jest dokumentem PDF"},
      {"missing.pdf", "x", Make::Removed, "plik nie istnieje"},
      {"folder.pdf", "x", Make::Folder, "wskazana ścieżka jest katalogiem, a nie plikiem"},
  };
  for (const bool withGood : {true, false}) {
    SCOPED_TRACE(withGood);
    ASSERT_NO_FATAL_FAILURE(reopen(MRV_OP_SIGN));
    authtest::PinTyper typer{{kFilePass}};
    int placements = 0;
    QString placedTitle;
    QString placedCounter;
    QPointer<QWidget> placement;
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      if (w->inherits("PleaseWaitDialog"))
        return;
      if (w->inherits("GraphicalSignature")) {
        if (placement == w)
          return;
        placement = w;
        ++placements;
        placedTitle = w->windowTitle();
        if (auto* counter = w->findChild<QLabel*>(QStringLiteral("pageLabel")))
          placedCounter = counter->text();
        if (auto* cancel = w->findChild<QAbstractButton*>(QStringLiteral("cancelPushButton")))
          QTimer::singleShot(0, cancel, &QAbstractButton::click);
        return;
      }
      auto* box = qobject_cast<QMessageBox*>(w);
      if (box != nullptr && box->button(QMessageBox::Yes) != nullptr) {
        box->button(QMessageBox::Yes)->click();
        return;
      }
      typer(w);
    });
    makeDialog();
    const std::string folder = withGood ? "mixed/" : "alone/";
    QStringList paths;
    for (const auto& c : cases)
      paths << makeFile(folder + c.name, c.content);
    const QString good = makeFile(folder + "good.pdf", tasktest::onePagePdf());
    if (!withGood)
      QFile::remove(good);
    dialog->addFileList(withGood ? paths + QStringList{good} : paths);
    ASSERT_EQ(static_cast<int>(std::size(cases)) + (withGood ? 1 : 0), tree()->topLevelItemCount());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      if (cases[i].make == Make::File)
        continue;
      ASSERT_TRUE(QFile::remove(paths[static_cast<int>(i)]));
      if (cases[i].make == Make::Folder) {
        ASSERT_TRUE(QDir().mkdir(paths[static_cast<int>(i)]));
      }
    }
    pressNext();
    ASSERT_FALSE(answerer.boxes.empty());
    const QString said = answerer.boxes[0].text;
    EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), answerer.boxes[0].title);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(cases[i].name);
      const QString path = paths[static_cast<int>(i)];
      const QString cause = QString::fromStdString(cases[i].cause);
      EXPECT_TRUE(said.contains(QStringLiteral("Nie można podpisać pliku ") + path + QStringLiteral(": ") + cause +
                                QLatin1Char('.')))
          << said.toStdString();
      if (!withGood) {
        EXPECT_EQ(QStringLiteral("Błąd wykonania podpisu: ") + cause, resultLine(path));
        ASSERT_NE(nullptr, tree()->findRow(path));
        EXPECT_EQ(1, tree()->findRow(path)->childCount());
      }
    }
    EXPECT_EQ(std::size(cases), dialog->badFiles.size());
    if (withGood) {
      EXPECT_FALSE(said.contains(good));
      EXPECT_EQ(1, placements);
      EXPECT_TRUE(placedTitle.endsWith(QStringLiteral("good.pdf"))) << placedTitle.toStdString();
      EXPECT_EQ(QStringLiteral("1/1"), placedCounter);
      ASSERT_EQ(1u, dialog->tasks.size());
      EXPECT_EQ(QDir::toNativeSeparators(good), dialog->tasks.front()->input);
    } else {
      EXPECT_EQ(0, placements);
      EXPECT_EQ(1, dialog->displayed);
    }
    EXPECT_EQ(0, typer.pinDialogs);
  }
}

// In the XML-signature mode each document needs its signature place: without
// one (no type chooser, or a chooser with nothing chosen) the start stops
// with the error; with one its XPointer, the XAdES format and the document's
// attachments reach the task.
TEST_F(DialogSignTest, XmlFormNeedsTheSignaturePlace)
{
  const struct {
    const char* name;
    // Leaves the chooser the tree gave the document's row, or changes it.
    std::function<void(QtGuiSelectedFilesTreeWidget*, QTreeWidgetItem*)> place;
    bool stops;
  } cases[] = {
      {"noChooser", [](QtGuiSelectedFilesTreeWidget* t, QTreeWidgetItem* row) { t->removeItemWidget(row, 1); },
       true},
      {"nothingChosen",
       [](QtGuiSelectedFilesTreeWidget* t, QTreeWidgetItem* row) {
         auto* box = new XmlDocumentTypeComboBox;
         box->populateList();
         box->setCurrentIndex(-1);
         t->setItemWidget(row, 1, box);
       },
       true},
      // The tree's own chooser, on its first type.
      {"chosen",
       [](QtGuiSelectedFilesTreeWidget* t, QTreeWidgetItem* row) {
         EXPECT_NE(nullptr, qobject_cast<XmlDocumentTypeComboBox*>(t->itemWidget(row, 1)));
       },
       false},
  };
  guitest::StepShots shots;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(reopen(MRV_OP_SIGN));
    engine->xmlSignatureMode = true;
    // The PIN question is cancelled: the start ends with its queue built.
    authtest::PinTyper typer{{""}};
    guitest::ModalAnswerer answerer(std::ref(typer));
    makeDialog();
    EXPECT_TRUE(dialog->isXmlExtended());
    EXPECT_EQ(QStringLiteral("Dokumenty xml (*.xml);;Wszystkie pliki (*.*)"), tree()->getFileFilterString());
    EXPECT_EQ(QStringLiteral("Lista dokumentów XML oraz załączników"),
              dialog->findChild<QGroupBox*>("selectedFilesGroupBox")->title());
    const QString xml = makeFile(std::string("xml-") + c.name + "/doc.xml", "<doc><body>tekst</body></doc>\n");
    const QString attachment = makeFile(std::string("xml-") + c.name + "/zalacznik.bin", "zalacznik\n");
    dialog->addFileList({xml});
    QTreeWidgetItem* row = tree()->findRow(xml);
    ASSERT_NE(nullptr, row);
    tree()->clearSelection();
    row->setSelected(true);
    tree()->attachmentsAdded({attachment});
    ASSERT_EQ(1, row->childCount());
    c.place(tree(), row);
    shots.shoot(dialog.get(), QString::fromUtf8(c.name) + QStringLiteral("-listed"));
    pressNext();
    if (c.stops) {
      ASSERT_EQ(1u, answerer.boxes.size());
      EXPECT_EQ(QStringLiteral("Błąd!"), answerer.boxes[0].title);
      EXPECT_EQ(QStringLiteral("Nie zdefiniowano miejsca, w którym mają zostać złożone podpisy."),
                answerer.boxes[0].text);
      EXPECT_EQ(0, typer.pinDialogs);
      EXPECT_TRUE(dialog->tasks.empty());
    } else {
      EXPECT_TRUE(answerer.boxes.empty());
      EXPECT_EQ(1, typer.pinDialogs);
      ASSERT_EQ(1u, dialog->tasks.size());
      const QSharedPointer<MVTaskParam>& t = dialog->tasks.front();
      EXPECT_EQ(QStringLiteral("xpointer(/*)"), t->xmlSignaturePlacement);
      EXPECT_EQ(SGN_FORMAT_XADES, t->signatureFormat);
      ASSERT_FALSE(t->xmlAttachments.isNull());
      EXPECT_EQ((QStringList{attachment}), *t->xmlAttachments);
    }
    EXPECT_EQ(0, dialog->displayed);
    EXPECT_TRUE(buttons()->optionsButton->isEnabled());
    ASSERT_NO_FATAL_FAILURE(dialog.reset());
    engine->xmlSignatureMode = false;
  }
}

// The attachment button: shown only in the XML form, and there enabled only
// while exactly one file row is selected.
TEST_F(DialogSignTest, AddAttachmentsFollowsTheSelection)
{
  for (bool xml : {true, false}) {
    SCOPED_TRACE(xml);
    ASSERT_NO_FATAL_FAILURE(reopen(MRV_OP_SIGN));
    engine->xmlSignatureMode = xml;
    makeDialog();
    const QString first = makeFile("att/first.xml", "<a/>\n");
    const QString second = makeFile("att/second.xml", "<b/>\n");
    const QString attachment = makeFile("att/plik.bin", "x\n");
    dialog->addFileList({first, second});
    QTreeWidgetItem* one = tree()->findRow(first);
    QTreeWidgetItem* two = tree()->findRow(second);
    ASSERT_TRUE(one != nullptr && two != nullptr);
    if (xml) {
      tree()->clearSelection();
      one->setSelected(true);
      tree()->attachmentsAdded({attachment});
      ASSERT_EQ(1, one->childCount());
    }
    EXPECT_EQ(xml, toolBar()->toolButtonVisible(MVToolBar::AddAttachments));

    const struct {
      const char* selection;
      std::vector<QTreeWidgetItem*> rows;
      bool enabled;
    } steps[] = {{"oneFile", {one}, true},
                 {"none", {}, false},
                 {"twoFiles", {one, two}, false},
                 {"attachment", {xml ? one->child(0) : two}, !xml},
                 {"otherFile", {two}, true}};
    for (const auto& s : steps) {
      SCOPED_TRACE(s.selection);
      tree()->clearSelection();
      for (QTreeWidgetItem* r : s.rows)
        r->setSelected(true);
      QApplication::processEvents();
      EXPECT_EQ(xml && s.enabled, toolBar()->toolButtonEnabled(MVToolBar::AddAttachments));
    }
    dialog.reset();
    engine->xmlSignatureMode = false;
  }
}

// Options chosen for one file replace its mapping at the next start: the
// record (one per path, the last choice kept) leaves the configured defaults
// off, and the file is signed as chosen (attached CAdES) while the other
// keeps its mapping (detached). The format column shows the choice.
TEST_F(DialogSignTest, PerFileOptionsOverrideTheMapping)
{
  guitest::StepShots shots;
  authtest::PinTyper typer{{kFilePass, kFilePass, kFilePass}};
  int optionDialogs = 0;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    if (qobject_cast<SettingsSignatureDialog*>(w) != nullptr)
      ++optionDialogs;
    answerAll(w, typer);
  });
  makeDialog();
  const QString chosen = makeFile("opt/chosen.txt", content);
  const QString mapped = makeFile("opt/mapped.txt", "z mapowania\n");
  dialog->addFileList({chosen, mapped});
  tree()->setCurrentItem(tree()->findRow(chosen));
  // Twice: the second choice replaces the first.
  for (int i = 0; i < 2; ++i) {
    QTest::mouseClick(buttons()->optionsButton, Qt::LeftButton);
    ASSERT_TRUE(guitest::spinUntil([&] { return optionDialogs == i + 1; }, 5000));
    QApplication::processEvents();
  }
  ASSERT_EQ(1, dialog->perFileOptions().size());
  const QSharedPointer<MVTaskParam> record = dialog->perFileOptions().front();
  EXPECT_EQ(chosen, record->input);
  // What the options dialog writes into the record: attached CAdES at BES.
  record->signatureFormat = SGN_FORMAT_CADES_CMS;
  record->signatureType = SGN_TYPE_ENVELOPING;
  record->signatureForm = 4;
  dialog->updateSignFormats();
  EXPECT_EQ(formatText(SGN_FORMAT_CADES_CMS), tree()->findRow(chosen)->text(1));
  shots.shoot(dialog.get(), QStringLiteral("options-set"));
  std::vector<QSharedPointer<MVTaskParam>> seen;
  QObject::connect(dialog.get(), &MorvelanAbstractActionDialog::statusSet, dialog.get(),
                   [&](MVResultEvent* e) { seen.push_back(e->task); });

  ASSERT_TRUE(pressNextAndWait());
  EXPECT_TRUE(answerer.boxes.empty());
  ASSERT_EQ(chosen + ".sig", savedOutput(chosen)) << resultLine(chosen).toStdString();
  ASSERT_EQ(mapped + ".sig", savedOutput(mapped)) << resultLine(mapped).toStdString();
  EXPECT_EQ("", peerCheck(SGN_FORMAT_CADES_CMS, SGN_TYPE_ENVELOPING, rel(chosen + ".sig"), rel(chosen)));
  EXPECT_EQ("", peerCheck(SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED, rel(mapped + ".sig"), rel(mapped)));
  // The detached signature does not hold its document.
  EXPECT_NE("", peerCheck(SGN_FORMAT_CADES_CMS, SGN_TYPE_ENVELOPING, rel(mapped + ".sig"), rel(mapped)));
  // The task records the dialog made: the chosen one off its mapping.
  ASSERT_EQ(2u, seen.size());
  for (const auto& t : seen) {
    SCOPED_TRACE(t->input.toStdString());
    EXPECT_EQ(t->input != chosen, t->useExtensionMapping);
    EXPECT_EQ(t->input == chosen ? SGN_TYPE_ENVELOPING : SGN_TYPE_DETACHED, t->signatureType);
  }
  shots.shoot(dialog.get(), QStringLiteral("results"));
}

// Options pressed with no current row: the warning asks to choose a file,
// in the words of the variant.
TEST_F(DialogSignTest, OptionsWithoutACurrentFileWarn)
{
  const struct {
    bool seal;
    const char* text;
  } cases[] = {{false, "Wybierz plik na rzecz którego chcesz zmienić opcje podpisu."},
               {true, "Wybierz plik na rzecz którego chcesz zmienić opcje pieczęci."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seal);
    ASSERT_NO_FATAL_FAILURE(reopen(MRV_OP_SIGN));
    guitest::ModalAnswerer answerer;
    makeDialog(c.seal);
    QTest::mouseClick(buttons()->optionsButton, Qt::LeftButton);
    ASSERT_TRUE(guitest::spinUntil([&] { return !answerer.boxes.empty(); }, 5000));
    EXPECT_EQ(QStringLiteral("Nie wybrano pliku"), answerer.boxes[0].title);
    EXPECT_EQ(QString::fromUtf8(c.text), answerer.boxes[0].text);
    EXPECT_TRUE(dialog->perFileOptions().isEmpty());
  }
}

// The format column: the mapping of each file, a per-file choice before it;
// in the XML-signature mode the column is the signature place and is left
// alone.
TEST_F(DialogSignTest, UpdateSignFormatsFillsTheFormatColumn)
{
  guitest::ModalAnswerer answerer([](QWidget* w) {
    if (auto* d = qobject_cast<QDialog*>(w))
      d->accept();
  });
  makeDialog();
  const QString txt = makeFile("fmt/a.txt", "a\n");
  const QString pdf = makeFile("fmt/b.pdf", tasktest::onePagePdf());
  const QString bin = makeFile("fmt/c.bin", "c\n");
  dialog->addFileList({txt, pdf, bin});
  for (int i = 0; i < tree()->topLevelItemCount(); ++i)
    tree()->topLevelItem(i)->setText(1, QString());
  tree()->setCurrentItem(tree()->findRow(bin));
  QTest::mouseClick(buttons()->optionsButton, Qt::LeftButton);
  ASSERT_EQ(1, dialog->perFileOptions().size());
  dialog->perFileOptions().front()->signatureFormat = SGN_FORMAT_CADES_SMIME;
  dialog->updateSignFormats();
  EXPECT_EQ(formatText(SGN_FORMAT_CADES_CMS), tree()->findRow(txt)->text(1));
  EXPECT_EQ(formatText(SGN_FORMAT_PADES_VISIBLE), tree()->findRow(pdf)->text(1));
  EXPECT_EQ(formatText(SGN_FORMAT_CADES_SMIME), tree()->findRow(bin)->text(1));

  ASSERT_NO_FATAL_FAILURE(reopen(MRV_OP_SIGN));
  engine->xmlSignatureMode = true;
  makeDialog();
  const QString xml = makeFile("fmt/d.xml", "<d/>\n");
  dialog->addFileList({xml});
  tree()->findRow(xml)->setText(1, QStringLiteral("miejsce"));
  dialog->updateSignFormats();
  EXPECT_EQ(QStringLiteral("miejsce"), tree()->findRow(xml)->text(1));
  dialog.reset();
  engine->xmlSignatureMode = false;
}

// The two variants: banner title, the engine's operation, the list's title
// and the add-files filter.
TEST_F(DialogSignTest, VariantsSetTitleAndOperation)
{
  const struct {
    bool seal;
    MrvOpType op;
    const char* title;
  } cases[] = {{false, MRV_OP_SIGN, "Podpis elektroniczny"}, {true, MRV_OP_SEAL, "Pieczęć elektroniczna"}};
  guitest::StepShots shots;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seal);
    ASSERT_NO_FATAL_FAILURE(reopen(MRV_OP_TIMESTAMP));
    makeDialog(c.seal);
    EXPECT_EQ(c.seal, dialog->isSeal());
    EXPECT_EQ(c.op, engine->opType);
    EXPECT_EQ(QString::fromUtf8(c.title), dialog->findChild<QLabel*>("textLabel")->text());
    EXPECT_EQ(QStringLiteral("Lista plików"), dialog->findChild<QGroupBox*>("selectedFilesGroupBox")->title());
    EXPECT_FALSE(dialog->isXmlExtended());
    EXPECT_FALSE(toolBar()->toolButtonVisible(MVToolBar::AddAttachments));
    EXPECT_TRUE(buttons()->optionsButton->isVisible());
    EXPECT_EQ(QStringLiteral("Wszystkie pliki (*.*);;Dokumenty XML (*.xml);;PDF (*.pdf)"),
              tree()->getFileFilterString());
    EXPECT_EQ(2, tree()->columnCount());
    shots.shoot(dialog.get(), c.seal ? QStringLiteral("seal") : QStringLiteral("signature"));
  }
}

// `top` moves the dialog's top edge there; -1 leaves it where the base put it.
TEST_F(DialogSignTest, TopMovesTheDialog)
{
  makeDialog(false, 137);
  EXPECT_TRUE(guitest::spinUntil([&] { return dialog->pos().y() == 137; }, 3000)) << dialog->pos().y();
  const int x = dialog->pos().x();
  ASSERT_NO_FATAL_FAILURE(reopen(MRV_OP_SIGN));
  MorvelanAbstractActionDialog::m_lastDialogLocation = QPoint(40, 60);
  makeDialog(false, -1);
  EXPECT_TRUE(guitest::spinUntil([&] { return dialog->pos() == QPoint(40, 60); }, 3000)) << dialog->pos().y();
  ASSERT_NO_FATAL_FAILURE(reopen(MRV_OP_SIGN));
  makeDialog(false, 210);
  EXPECT_TRUE(guitest::spinUntil([&] { return dialog->pos() == QPoint(40, 210); }, 3000))
      << dialog->pos().x() << "," << dialog->pos().y() << " (first x " << x << ")";
}

}  // namespace
