// The documents of detached signatures that the engine did not find: the
// dialog's rows for an XML signature of xmlsec1 whose second document is
// gone, the user pointing to a file through the row's file dialog (double
// click and context menu), twice, cancelled; what accepting puts into the
// task, and what the engine then queues.
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

#include "../engine/task_fixture.h"
#include "documents/UserSelectDetachedFilesDialog.h"

namespace {

using Tree = UserSelectDetachedFilesTreeWidget;

// What the user does in the detached-document dialog, step by step. A step
// that opens the file dialog ends the turn: the answerer comes back to the
// dialog once the file dialog has closed.
struct DetachedScript {
  enum class Act { DoubleClickDocument, MenuOnDocument, DoubleClickSignature, Ok, Cancel };
  std::vector<Act> acts;
  std::vector<QString> files;  // the answers of the file dialogs, in order; empty cancels
  std::size_t nextAct = 0;
  std::size_t nextFile = 0;
  std::vector<QString> startFolders;
  std::vector<QString> captions;
  std::vector<QString> chosenColumn;  // column 1 of the first document row after each file dialog
  // The rows at the first sight: per signature its text and its documents.
  std::vector<std::pair<QString, QStringList>> rows;
  QStringList headers;
  bool documentsUnchosen = true;
  bool taskHeld = true;
  bool folderIcons = true;
  std::vector<QString> menuEntries;
  int fileDialogs = 0;
  int turns = 0;

  void operator()(QWidget* w)
  {
    if (auto* files = qobject_cast<QFileDialog*>(w)) {
      ++fileDialogs;
      startFolders.push_back(files->directory().absolutePath());
      captions.push_back(files->windowTitle());
      const QString answer = nextFile < this->files.size() ? this->files[nextFile] : QString();
      ++nextFile;
      if (answer.isEmpty()) {
        files->reject();
      } else {
        files->selectFile(answer);
        static_cast<QDialog*>(files)->accept();  // QFileDialog::accept checks the file
      }
      return;
    }
    auto* dialog = qobject_cast<UserSelectDetachedFilesDialog*>(w);
    if (dialog == nullptr) {
      ADD_FAILURE() << "unexpected dialog " << w->metaObject()->className();
      w->close();
      return;
    }
    auto* tree = dialog->findChild<Tree*>(QStringLiteral("treeWidget"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (tree == nullptr || buttons == nullptr) {
      ADD_FAILURE() << "the dialog lacks its named parts";
      dialog->reject();
      return;
    }
    if (turns++ == 0)
      look(tree);
    else if (tree->topLevelItemCount() > 0 && tree->topLevelItem(0)->childCount() > 0)
      chosenColumn.push_back(tree->topLevelItem(0)->child(0)->text(1));
    QTimer::singleShot(0, dialog, [this, dialog, tree, buttons] { play(dialog, tree, buttons); });
  }

  void look(Tree* tree)
  {
    for (int c = 0; c < tree->columnCount(); ++c)
      headers << tree->headerItem()->text(c);
    for (int t = 0; t < tree->topLevelItemCount(); ++t) {
      QTreeWidgetItem* s = tree->topLevelItem(t);
      QStringList documents;
      taskHeld = taskHeld && s->type() == Tree::SignatureFileItem &&
                 !s->data(0, Tree::TaskParamRole).value<QSharedPointer<MVTaskParam>>().isNull();
      for (int c = 0; c < s->childCount(); ++c) {
        QTreeWidgetItem* d = s->child(c);
        documents << d->text(0) + QStringLiteral(" | ") + d->text(1);
        documentsUnchosen = documentsUnchosen && d->type() == Tree::DocumentItem &&
                            d->data(1, Tree::DocumentChosenRole) == QVariant(false);
        folderIcons = folderIcons && !d->icon(1).isNull();
      }
      rows.push_back({s->text(0), documents});
    }
  }

  void play(UserSelectDetachedFilesDialog* dialog, Tree* tree, QDialogButtonBox* buttons)
  {
    while (nextAct < acts.size()) {
      const Act act = acts[nextAct++];
      QTreeWidgetItem* signature = tree->topLevelItemCount() > 0 ? tree->topLevelItem(0) : nullptr;
      QTreeWidgetItem* document = signature != nullptr && signature->childCount() > 0 ? signature->child(0) : nullptr;
      switch (act) {
      case Act::DoubleClickDocument:
      case Act::DoubleClickSignature: {
        QTreeWidgetItem* row = act == Act::DoubleClickDocument ? document : signature;
        if (row == nullptr) {
          ADD_FAILURE() << "no row to click";
          dialog->reject();
          return;
        }
        const QPoint at = tree->visualItemRect(row).center();
        const int before = fileDialogs;
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        if (fileDialogs != before)
          return;
        break;
      }
      case Act::MenuOnDocument: {
        if (document == nullptr) {
          ADD_FAILURE() << "no document row";
          dialog->reject();
          return;
        }
        const QPoint at = tree->visualItemRect(document).center();
        // The menu runs its own loop: its entry is triggered from there.
        QTimer::singleShot(50, tree, [this] {
          auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
          if (menu == nullptr) {
            ADD_FAILURE() << "no context menu";
            return;
          }
          for (QAction* a : menu->actions())
            menuEntries.push_back(a->text());
          if (!menu->actions().isEmpty()) {
            QAction* entry = menu->actions().first();
            menu->close();
            entry->trigger();
          }
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree->viewport(), &event);
        return;
      }
      case Act::Ok:
        buttons->button(QDialogButtonBox::Ok)->click();
        return;
      case Act::Cancel:
        dialog->reject();
        return;
      }
    }
  }
};

class DetachedDocuments : public tasktest::TaskTest {
protected:
  // two.xml over a.txt and b.txt in "in"; b.txt then removed.
  void makeTwoDocumentSignature()
  {
    write(in("a.txt"), "first document\n");
    write(in("b.txt"), "second document\n");
    makeXmlSignature("", "two.xml", tasktest::xmlTemplate({{"a.txt", false}, {"b.txt", false}}, false));
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(QFile::remove(in("b.txt")));
    write(elsewhere("x.txt"), "chosen first\n");
    write(elsewhere("y.txt"), "chosen last\n");
  }
  QString elsewhere(const char* name) const { return QString::fromStdString(scratch.file(std::string("elsewhere/") + name)); }

  // The engine's task list for two.xml with the script answering the dialog.
  QSharedPointer<MVTaskParam> build(DetachedScript& script)
  {
    guitest::ModalAnswerer answerer(std::ref(script));
    std::list<QSharedPointer<MVTaskParam>> tasks;
    std::list<MVBadFileParam> bad;
    EXPECT_TRUE(engine->buildTaskList(MRV_OP_VERIFY, {in("two.xml")}, tasks, bad));
    EXPECT_TRUE(bad.empty());
    EXPECT_EQ(1u, tasks.size()) << "the task is queued whatever the dialog's result";
    return tasks.empty() ? QSharedPointer<MVTaskParam>() : tasks.front();
  }
};

// One of two documents missing: only that one is listed, under its
// signature; the file dialog starts where the engine looked for it; the
// chosen file takes its place, the found one stays.
TEST_F(DetachedDocuments, OneOfTwoMissingIsListedAndReplaced)
{
  makeTwoDocumentSignature();
  ASSERT_FALSE(HasFatalFailure());
  DetachedScript script;
  script.acts = {DetachedScript::Act::DoubleClickSignature, DetachedScript::Act::DoubleClickDocument,
                 DetachedScript::Act::Ok};
  script.files = {elsewhere("x.txt")};
  const QSharedPointer<MVTaskParam> task = build(script);
  ASSERT_TRUE(task);

  EXPECT_EQ((QStringList{QStringLiteral("Dokument"), QStringLiteral("Położenie dokumentu")}), script.headers);
  ASSERT_EQ(1u, script.rows.size());
  EXPECT_EQ(in("two.xml"), script.rows[0].first);
  EXPECT_EQ(QStringList{in("b.txt") + QStringLiteral(" | Nie znaleziono...")}, script.rows[0].second);
  EXPECT_TRUE(script.taskHeld);
  EXPECT_TRUE(script.documentsUnchosen);
  EXPECT_TRUE(script.folderIcons);
  // The signature row's double click opened nothing; the document's did.
  EXPECT_EQ(1, script.fileDialogs);
  ASSERT_EQ(1u, script.startFolders.size());
  EXPECT_EQ(QFileInfo(in("b.txt")).absolutePath(), script.startFolders[0]);
  EXPECT_EQ(QStringLiteral("Wybierz plik"), script.captions[0]);
  EXPECT_EQ(std::vector<QString>{elsewhere("x.txt")}, script.chosenColumn);

  EXPECT_EQ((QStringList{in("a.txt"), elsewhere("x.txt")}), task->detachedFiles);
  EXPECT_EQ((QList<int>{0, 0}), task->detachedFileStatus);
}

// Chosen twice (the second time through the context menu): the last choice
// counts, once; a cancelled file dialog changes nothing.
TEST_F(DetachedDocuments, ChosenTwiceKeepsTheLastOnce)
{
  makeTwoDocumentSignature();
  ASSERT_FALSE(HasFatalFailure());
  DetachedScript script;
  script.acts = {DetachedScript::Act::DoubleClickDocument, DetachedScript::Act::MenuOnDocument,
                 DetachedScript::Act::DoubleClickDocument, DetachedScript::Act::Ok};
  script.files = {elsewhere("x.txt"), elsewhere("y.txt"), QString()};
  const QSharedPointer<MVTaskParam> task = build(script);
  ASSERT_TRUE(task);
  EXPECT_EQ(3, script.fileDialogs);
  EXPECT_EQ(std::vector<QString>{QStringLiteral("Wskaż dokument")}, script.menuEntries);
  EXPECT_EQ((std::vector<QString>{elsewhere("x.txt"), elsewhere("y.txt"), elsewhere("y.txt")}), script.chosenColumn);
  EXPECT_EQ((QStringList{in("a.txt"), elsewhere("y.txt")}), task->detachedFiles);
  EXPECT_EQ((QList<int>{0, 0}), task->detachedFileStatus);
}

// Closed without OK after a choice: the task keeps the document not found.
TEST_F(DetachedDocuments, CancelKeepsTheMissingDocument)
{
  makeTwoDocumentSignature();
  ASSERT_FALSE(HasFatalFailure());
  DetachedScript script;
  script.acts = {DetachedScript::Act::DoubleClickDocument, DetachedScript::Act::Cancel};
  script.files = {elsewhere("x.txt")};
  const QSharedPointer<MVTaskParam> task = build(script);
  ASSERT_TRUE(task);
  EXPECT_EQ((QStringList{in("a.txt"), in("b.txt")}), task->detachedFiles);
  EXPECT_EQ((QList<int>{0, -16}), task->detachedFileStatus);
}

// Several signatures in one dialog, a reference named twice, a top-level row
// that is no signature row (the dialog then stays open).
TEST_F(DetachedDocuments, RowsPerTaskAndTheScanOfAccept)
{
  auto task = [](const QString& input, const QStringList& docs, const QList<int>& statuses) {
    QSharedPointer<MVTaskParam> t(new MVTaskParam(MRV_OP_VERIFY));
    t->input = input;
    t->detachedFiles = docs;
    t->detachedFileStatus = statuses;
    return t;
  };
  std::list<QSharedPointer<MVTaskParam>> tasks = {
      task(in("s1.xml"), {in("m.txt"), in("f.txt"), in("m.txt")}, {-16, 0, -16}),
      task(in("s2.sig"), {in("s2")}, {-16}),
  };
  UserSelectDetachedFilesDialog dialog(nullptr);
  EXPECT_EQ(QStringLiteral("UserSelectDetachedFilesDialog"), dialog.objectName());
  dialog.fillView(tasks);
  auto* tree = dialog.findChild<Tree*>(QStringLiteral("treeWidget"));
  ASSERT_NE(nullptr, tree);
  ASSERT_EQ(2, tree->topLevelItemCount());
  EXPECT_EQ(2, tree->topLevelItem(0)->childCount());
  EXPECT_EQ(1, tree->topLevelItem(1)->childCount());
  ASSERT_EQ(3, dialog.rowCount());

  // Both rows of the name twice chosen: every entry of the name goes, both
  // choices come in row order.
  dialog.setChosenFile(0, elsewhere("x.txt"));
  dialog.setChosenFile(1, elsewhere("y.txt"));
  dialog.show();
  dialog.accept();
  EXPECT_EQ(QDialog::Accepted, dialog.result());
  EXPECT_EQ((QStringList{in("f.txt"), elsewhere("x.txt"), elsewhere("y.txt")}), tasks.front()->detachedFiles);
  EXPECT_EQ((QList<int>{0, 0, 0}), tasks.front()->detachedFileStatus);
  EXPECT_EQ(QStringList{in("s2")}, tasks.back()->detachedFiles) << "not chosen: left as it was";

  // A row of another kind at the top stops the scan before the tasks after it.
  UserSelectDetachedFilesDialog second(nullptr);
  std::list<QSharedPointer<MVTaskParam>> more = {task(in("s3.sig"), {in("s3")}, {-16})};
  second.fillView(more);
  auto* tree2 = second.findChild<Tree*>(QStringLiteral("treeWidget"));
  ASSERT_NE(nullptr, tree2);
  tree2->insertTopLevelItem(0, new QTreeWidgetItem(QStringList{QStringLiteral("other")}, Tree::DocumentItem));
  second.setChosenFile(0, elsewhere("x.txt"));
  second.show();
  second.accept();
  EXPECT_TRUE(second.isVisible()) << "the dialog stays open";
  EXPECT_EQ(QStringList{in("s3")}, more.front()->detachedFiles);
  second.reject();
}

}  // namespace
