// The processed-files tree's document and folder actions through the
// desktop's real opener (xdg-open) with an association the test writes:
// which file the document view presents before and after signing, which
// rows open the signed-document view instead, which document a verified
// row presents from its task record, which folder the open-folder action
// opens, and the messages of the failures.
#include <sys/stat.h>

#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <functional>
#include <string>
#include <vector>

#include "actions/MVResultEvent.h"
#include "desktop_association.h"
#include "documents/QtGuiSelectedFilesTreeWidget.h"
#include "documents/files_tree_fixture.h"
#include "engine/MVTaskParam.h"
#include "viewers/DocumentViewDialog.h"

using namespace treetest;

namespace {

const QString kNoApplication =
    QString::fromUtf8("Brak aplikacji skojarzonej ze wskazanym typem pliku.\nPrezentacja nie zostanie wykonana.");
const QString kPresentError = QString::fromUtf8("Wystąpił błąd podczas prezentacji dokumentu.");
const QString kNoFolder = QString::fromUtf8("Nie udało się otworzyć katalogu zawierającego plik.");

// What the user saw while an action ran.
struct Seen {
  int warnings = 0;          // confirmed presentation warnings
  std::vector<QString> messages;
  QStringList views;         // signature files of the document views opened
};

}  // namespace

class TreePresentE2E : public FileTreeFixture {
protected:
  void SetUp() override
  {
    FileTreeFixture::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("xdg-open", "xdg-utils");
    SUITE_NEED_PROGRAM("file", "file");
    opener.reset(new openertest::DesktopAssociation);
  }
  void TearDown() override
  {
    opener.reset();
    FileTreeFixture::TearDown();
  }

  // Runs `action` with every dialog answered: the warning confirmed, a
  // document view closed, any other message box acknowledged.
  Seen run(const std::function<void()>& action)
  {
    Seen seen;
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      if (auto* view = qobject_cast<DocumentViewDialog*>(w)) {
        auto* name = view->findChild<QLabel*>(QStringLiteral("labelFileName"));
        seen.views << (name != nullptr ? name->text() : QStringLiteral("?"));
        view->reject();
        return;
      }
      auto* box = qobject_cast<QMessageBox*>(w);
      if (box == nullptr) {
        ADD_FAILURE() << "unexpected dialog " << w->metaObject()->className();
        w->close();
        return;
      }
      if (box->standardButtons() == (QMessageBox::Ok | QMessageBox::Cancel)) {
        ++seen.warnings;
        box->button(QMessageBox::Ok)->click();
        return;
      }
      seen.messages.push_back(box->text());
      box->accept();
    });
    action();
    return seen;
  }

  // Selects only `row`.
  static void select(QTreeWidgetItem* row)
  {
    row->treeWidget()->clearSelection();
    row->setSelected(true);
  }

  // A signing task's result for the file of `row`, written to `output`.
  static void putResult(Tree& tree, MrvOpType op, const QString& input, const QString& output)
  {
    MVResultEvent event;
    event.task.reset(new MVTaskParam(op));
    event.task->input = input;
    event.task->output = output;
    event.addResult(0, QStringLiteral("raport"), op, false);
    tree.appendResult(&event);
  }

  std::string folder(const char* name)
  {
    const std::string dir = files.file(name);
    ::mkdir(dir.c_str(), 0755);
    return dir;
  }

  std::unique_ptr<openertest::DesktopAssociation> opener;
};

// No opener on the search path, or one that finds no file manager (it
// fails, saying so only on its error output): the message says the folder
// was not opened, and nothing reaches the program's error output.
TEST_F(TreePresentE2E, OpenDirectoryWithoutOpenerShowsTheMessage)
{
  put(files.file("umowa.txt"));
  auto tree = makeTree(MRV_OP_PROTECT);
  tree->filesAdded(QStringList{path("umowa.txt")});
  select(tree->topLevelItem(0));
  suitetest::ScratchDir empty, failing;
  suitetest::writeFile(failing.file("xdg-open"), "#!/bin/sh\necho 'no method available' >&2\nexit 3\n");
  ASSERT_EQ(0, ::chmod(failing.file("xdg-open").c_str(), 0755));
  const struct {
    const char* what;
    std::string path;
  } cases[] = {{"no-opener", empty.path()}, {"opener-without-file-manager", failing.path() + ":/usr/bin:/bin"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    suitetest::EnvScope programs("PATH", c.path.c_str());
    std::vector<QString> messages;
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(nullptr, box) << w->metaObject()->className();
      messages.push_back(box->text());
      box->accept();
    });
    ::testing::internal::CaptureStderr();
    tree->openDirectory();
    const bool told = guitest::spinUntil([&] { return !messages.empty(); }, 10000);
    const std::string errors = guitest::ownErrorOutput(::testing::internal::GetCapturedStderr());
    ASSERT_TRUE(told);
    EXPECT_EQ(std::vector<QString>{kNoFolder}, messages);
    EXPECT_EQ("", errors);
  }
  EXPECT_TRUE(opener->calls().empty());
}

TEST_F(TreePresentE2E, ViewDocumentPresentsOutputAfterSigningInputBefore)
{
  guitest::StepShots shots;
  const std::string out = folder("podpisane");
  put(files.file("umowa.txt"));
  put(out + "/umowa.txt.sig", "signed");
  put(files.file("aneks.txt"));
  put(files.file("zalacznik.txt"));
  auto tree = makeTree(MRV_OP_PROTECT);
  tree->filesAdded(QStringList{path("umowa.txt"), path("aneks.txt")});
  engine->opType = MRV_OP_SIGN;
  QTreeWidgetItem* doc = tree->topLevelItem(0);
  ASSERT_EQ(Tree::InputFileItem, doc->type());

  // Before signing: the input file.
  select(doc);
  Seen seen = run([&] { tree->viewDocument(); });
  EXPECT_EQ(1, seen.warnings);
  ASSERT_EQ(1u, opener->calls().size());
  EXPECT_EQ(QStringList{path("umowa.txt")}, opener->calls()[0]);

  // After signing: the file named in the result line, also when the line
  // itself is selected.
  const QString output = QString::fromStdString(out + "/umowa.txt.sig");
  putResult(*tree, MRV_OP_SIGN, path("umowa.txt"), output);
  ASSERT_EQ(1, doc->childCount());
  shots.shoot(tree.get(), QStringLiteral("signed"));
  select(doc->child(0));
  seen = run([&] { tree->viewDocument(); });
  ASSERT_EQ(2u, opener->calls().size());
  EXPECT_EQ(QStringList{output}, opener->calls()[1]);
  EXPECT_TRUE(doc->isSelected());
  EXPECT_FALSE(doc->child(0)->isSelected());

  // An attachment as first child: the input file.
  QTreeWidgetItem* annex = tree->topLevelItem(1);
  select(annex);
  tree->attachmentsAdded(QStringList{path("zalacznik.txt")});
  ASSERT_EQ(1, annex->childCount());
  ASSERT_EQ(Tree::AttachmentItem, annex->child(0)->type());
  select(annex->child(0));
  seen = run([&] { tree->viewDocument(); });
  ASSERT_EQ(3u, opener->calls().size());
  EXPECT_EQ(QStringList{path("aneks.txt")}, opener->calls()[2]);
  EXPECT_TRUE(seen.messages.empty());
  shots.shoot(tree.get(), QStringLiteral("attachment"));

  // The opener fails: the user is told; no selection: nothing at all.
  opener->exitWith(3);
  select(doc);
  seen = run([&] { tree->viewDocument(); });
  EXPECT_EQ(4u, opener->calls().size());
  EXPECT_EQ(std::vector<QString>{kNoApplication}, seen.messages);
  tree->clearSelection();
  seen = run([&] { tree->viewDocument(); });
  EXPECT_EQ(0, seen.warnings);
  EXPECT_EQ(4u, opener->calls().size());
  EXPECT_TRUE(opener->browserCalls().empty());
}

TEST_F(TreePresentE2E, ViewDocumentOpensTheDocumentViewForSignatureRows)
{
  put(files.file("umowa.XADES"));
  put(files.file("umowa.txt.sig"));
  auto input = makeTree(MRV_OP_PROTECT);
  input->filesAdded(QStringList{path("umowa.XADES")});
  engine->opType = MRV_OP_SIGN;
  select(input->topLevelItem(0));
  Seen seen = run([&] { input->viewDocument(); });
  EXPECT_EQ(QStringList{path("umowa.XADES")}, seen.views);

  auto verified = makeTree(MRV_OP_VERIFY);
  verified->filesAdded(QStringList{path("umowa.txt.sig")});
  ASSERT_EQ(1, verified->topLevelItemCount());
  ASSERT_EQ(Tree::SignedFileItem, verified->topLevelItem(0)->type());
  select(verified->topLevelItem(0));
  seen = run([&] { verified->viewDocument(); });
  EXPECT_EQ(QStringList{path("umowa.txt.sig")}, seen.views);
  EXPECT_EQ(0, seen.warnings);
  EXPECT_TRUE(opener->calls().empty());
}

TEST_F(TreePresentE2E, PresentActionTakesTheVerifiedDocumentFromTheTaskRecord)
{
  guitest::StepShots shots;
  for (const char* n : {"umowa.sig", "wejscie.txt", "wyjscie.txt", "odlaczony1.txt", "odlaczony2.txt"})
    put(files.file(n));
  struct Case {
    const char* what;
    bool sameDocument;
    SignatureFileFormat format;
    int detached;
    const char* expected;
  };
  const Case cases[] = {
      {"same-document", true, SIG_XML, 1, "wejscie.txt"},
      {"pdf", false, SIG_PDF, 1, "wejscie.txt"},
      {"detached", false, SIG_XML, 1, "odlaczony1.txt"},
      {"enveloping", false, SIG_PKCS7_SIGNED_DATA, 0, "wyjscie.txt"},
  };
  std::size_t calls = 0;
  for (MrvOpType op : {MRV_OP_VERIFY, MRV_OP_DECRYPT_VERIFY, MRV_OP_COUNTERSIGN}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " op " + std::to_string(op));
      auto tree = makeTree(op);
      tree->filesAdded(QStringList{path("umowa.sig")});
      ASSERT_EQ(1, tree->topLevelItemCount());
      QTreeWidgetItem* row = tree->topLevelItem(0);
      QSharedPointer<MVTaskParam> task(new MVTaskParam(op));
      task->input = path("wejscie.txt");
      task->output = path("wyjscie.txt");
      task->sameDocumentReference = c.sameDocument;
      task->protectionType = c.format;
      task->detached = c.detached;
      task->detachedFiles = QStringList{path("odlaczony1.txt"), path("odlaczony2.txt")};
      row->setData(0, Tree::TaskParamRole, QVariant::fromValue(task));
      select(row);
      const Seen seen = run([&] { tree->onPresentDocAction(); });
      EXPECT_EQ(1, seen.warnings);
      EXPECT_TRUE(seen.messages.empty());
      ASSERT_EQ(++calls, opener->calls().size());
      EXPECT_EQ(QStringList{path(c.expected)}, opener->calls().back());
    }
  }

  // An empty record: the message, nothing presented.
  auto tree = makeTree(MRV_OP_VERIFY);
  tree->filesAdded(QStringList{path("umowa.sig")});
  QTreeWidgetItem* row = tree->topLevelItem(0);
  row->setData(0, Tree::TaskParamRole, QVariant::fromValue(QSharedPointer<MVTaskParam>()));
  select(row);
  Seen seen = run([&] { tree->onPresentDocAction(); });
  EXPECT_EQ(0, seen.warnings);
  EXPECT_EQ(std::vector<QString>{kPresentError}, seen.messages);
  EXPECT_EQ(calls, opener->calls().size());
  shots.shoot(tree.get(), QStringLiteral("verified"));

  // No record: the row's own file; a failing opener is reported.
  auto plain = makeTree(MRV_OP_VERIFY);
  plain->filesAdded(QStringList{path("umowa.sig")});
  select(plain->topLevelItem(0));
  opener->exitWith(3);
  seen = run([&] { plain->onPresentDocAction(); });
  ASSERT_EQ(calls + 1, opener->calls().size());
  EXPECT_EQ(QStringList{path("umowa.sig")}, opener->calls().back());
  EXPECT_EQ(std::vector<QString>{kNoApplication}, seen.messages);
}

TEST_F(TreePresentE2E, OpenDirectoryOpensTheOutputFolderOrTheRowsOwn)
{
  guitest::StepShots shots;
  const std::string out = folder("wyniki podpisu");
  const std::string docs = folder("dokumenty");
  put(docs + "/umowa.txt");
  put(out + "/umowa.txt.sig", "signed");
  auto tree = makeTree(MRV_OP_PROTECT);
  const QString input = QString::fromStdString(docs + "/umowa.txt");
  tree->filesAdded(QStringList{input});
  engine->opType = MRV_OP_SIGN;
  putResult(*tree, MRV_OP_SIGN, input, QString::fromStdString(out + "/umowa.txt.sig"));
  QTreeWidgetItem* doc = tree->topLevelItem(0);
  ASSERT_EQ(1, doc->childCount());
  select(doc->child(0));
  Seen seen = run([&] { tree->openDirectory(); });
  EXPECT_TRUE(seen.messages.empty());
  // The desktop's URL opener runs detached.
  ASSERT_TRUE(opener->waitForCalls(1));
  EXPECT_EQ(QStringList{QString::fromStdString(out)}, opener->calls()[0]);
  EXPECT_TRUE(doc->child(0)->isSelected()) << "the selection stays";
  shots.shoot(tree.get(), QStringLiteral("signed"));

  // A time-stamp line has no line break: the row's own folder.
  put(out + "/umowa.txt.tsr", "stamp");
  auto stamped = makeTree(MRV_OP_TIMESTAMP);
  stamped->filesAdded(QStringList{input});
  putResult(*stamped, MRV_OP_TIMESTAMP, input, QString::fromStdString(out + "/umowa.txt.tsr"));
  QTreeWidgetItem* row = stamped->topLevelItem(0);
  ASSERT_EQ(1, row->childCount());
  EXPECT_FALSE(row->child(0)->text(0).contains(QLatin1Char('\n')));
  select(row);
  seen = run([&] { stamped->openDirectory(); });
  EXPECT_TRUE(seen.messages.empty());
  ASSERT_TRUE(opener->waitForCalls(2));
  EXPECT_EQ(QStringList{QString::fromStdString(docs)}, opener->calls()[1]);
  EXPECT_TRUE(opener->browserCalls().empty());
}
