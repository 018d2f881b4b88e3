// The processed-files tree: adding files and folders by operation, refused
// duplicates, removal, attachments, the results of signing-type tasks, the
// selection signal and the file dialogs behind the tool-bar commands.
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>

#include <fstream>

#include "actions/MVResultEvent.h"
#include "documents/QtGuiSelectedFilesTreeWidget.h"
#include "documents/QtGuiSelectedFilesTreeWidgetItem.h"
#include "documents/files_tree_fixture.h"
#include "mainwindow/MVGuiUtils.h"
#include "test_pictures.h"

using namespace treetest;

class FileTreeE2E : public FileTreeFixture {};

TEST_F(FileTreeE2E, FolderTakesSignedFilesOrEveryFileByOperation)
{
  guitest::StepShots shots;
  for (const char* n : {"a.p7s", "b.eml", "c.pem", "d.dud", "e.pdf", "f.XML", "g.txt", "h.docx", "i.sig", "j.asice"})
    put(files.file(n));
  QDir().mkpath(path("sub"));
  put(files.file("sub/inner.pdf"));
  struct Case {
    const char* what;
    MrvOpType op;
    int rowType;
    QStringList names;
    int columns;
  };
  const Case cases[] = {
      {"add-signature", MRV_OP_ADD_SIGNATURE, Tree::SignedFileItem,
       {"a.p7s", "b.eml", "c.pem", "d.dud", "e.pdf", "f.XML", "i.sig", "j.asice"}, 1},
      {"timestamp", MRV_OP_TIMESTAMP, Tree::SignedFileItem,
       {"a.p7s", "b.eml", "c.pem", "d.dud", "e.pdf", "f.XML", "i.sig", "j.asice"}, 1},
      {"protect", MRV_OP_PROTECT, Tree::InputFileItem,
       {"a.p7s", "b.eml", "c.pem", "d.dud", "e.pdf", "f.XML", "g.txt", "h.docx", "i.sig", "j.asice"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto tree = makeTree(c.op);
    EXPECT_EQ(c.columns, tree->columnCount());
    EXPECT_EQ(QStringLiteral("Plik"), tree->headerItem()->text(0));
    guitest::ModalAnswerer answerer;
    tree->folderAdded(QString::fromStdString(files.path()));
    EXPECT_TRUE(answerer.boxes.empty());
    QStringList expected;
    for (const QString& n : c.names)
      expected << path(n.toUtf8().constData());
    EXPECT_EQ(expected, topTexts(*tree));
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
      EXPECT_EQ(c.rowType, tree->topLevelItem(i)->type());
    EXPECT_EQ(expected, tree->getFileList());
    // The last row is selected and current.
    EXPECT_EQ(tree->topLevelItem(tree->topLevelItemCount() - 1), tree->currentItem());
    shots.shoot(tree.get(), QString::fromLatin1(c.what));
  }
}

TEST_F(FileTreeE2E, SigningRowsShowTheFormatTheirMappingGives)
{
  guitest::StepShots shots;
  put(files.file("umowa.txt"));
  SignatureFileExtProfile txt(QStringLiteral("*.TXT"), SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED);
  engine->settings->insertSignatureFileExtProfile(txt);
  auto tree = makeTree(MRV_OP_SIGN);
  ASSERT_EQ(2, tree->columnCount());
  EXPECT_EQ(QStringLiteral("Format podpisu"), tree->headerItem()->text(1));
  EXPECT_EQ(640, tree->columnWidth(0));
  tree->filesAdded(QStringList{path("umowa.txt")});
  ASSERT_EQ(1, tree->topLevelItemCount());
  EXPECT_EQ(Tree::InputFileItem, tree->topLevelItem(0)->type());
  EXPECT_EQ(QStringLiteral("CAdES CMS"), tree->topLevelItem(0)->text(1));
  shots.shoot(tree.get(), QStringLiteral("sign-row"));
}

TEST_F(FileTreeE2E, DuplicatesAndEmptyFoldersAreRefusedWithAMessage)
{
  guitest::StepShots shots;
  put(files.file("A.pdf"));
  put(files.file("a.pdf"));
  QDir().mkpath(path("empty/only-sub"));
  QDir().mkpath(path("texts"));
  put(files.file("texts/notes.txt"));
  auto tree = makeTree(MRV_OP_VERIFY);
  guitest::ModalAnswerer answerer;
  tree->filesAdded(QStringList{path("A.pdf"), path("a.pdf")});
  EXPECT_TRUE(answerer.boxes.empty());
  EXPECT_EQ(2, tree->topLevelItemCount()) << "names differing in case are two files";
  tree->filesAdded(QStringList{path("A.pdf")});
  EXPECT_EQ(2, tree->topLevelItemCount());
  tree->filesAdded(QStringList());
  tree->folderAdded(path("empty"));
  tree->folderAdded(path("texts"));  // no signed file there
  ASSERT_TRUE(guitest::spinUntil([&] { return answerer.boxes.size() >= 4; }, 2000));
  EXPECT_EQ(QString::fromUtf8(kNothingAdded), answerer.boxes[0].text);
  EXPECT_EQ(QString::fromUtf8(kNothingAdded), answerer.boxes[1].text);
  EXPECT_EQ(QStringLiteral("Wskazany katalog nie zawiera żadnych plików."), answerer.boxes[2].text);
  EXPECT_EQ(QStringLiteral("Wskazany katalog nie zawiera żadnych plików."), answerer.boxes[3].text);
  EXPECT_EQ(QStringLiteral("MORVELAN Signature"), answerer.boxes[0].title);
  EXPECT_EQ(2, tree->topLevelItemCount());
  shots.shoot(tree.get(), QStringLiteral("two-rows"));
}

TEST_F(FileTreeE2E, RemovalByPathSelectionAndAll)
{
  guitest::StepShots shots;
  for (const char* n : {"1.txt", "2.txt", "3.txt", "4.txt"})
    put(files.file(n));
  auto tree = makeTree(MRV_OP_PROTECT);
  tree->filesAdded(QStringList{path("1.txt"), path("2.txt"), path("3.txt"), path("4.txt")});
  tree->fileRemoved(path("2.txt"));
  EXPECT_EQ((QStringList{path("1.txt"), path("3.txt"), path("4.txt")}), topTexts(*tree));
  tree->fileRemoved(path("missing.txt"));
  EXPECT_EQ(3, tree->topLevelItemCount());
  tree->clearSelection();
  tree->topLevelItem(0)->setSelected(true);
  tree->topLevelItem(2)->setSelected(true);
  tree->onRemoveFileAction();
  EXPECT_EQ(QStringList{path("3.txt")}, topTexts(*tree));
  shots.shoot(tree.get(), QStringLiteral("one-left"));
  tree->onRemoveAllAction();
  EXPECT_EQ(0, tree->topLevelItemCount());
}

TEST_F(FileTreeE2E, AttachmentsGoUnderTheOneSelectedInputRow)
{
  guitest::StepShots shots;
  for (const char* n : {"doc.xml", "other.xml", "z.png", "b.png"})
    put(files.file(n));
  auto tree = makeTree(MRV_OP_PROTECT);
  tree->filesAdded(QStringList{path("doc.xml"), path("other.xml")});
  QTreeWidgetItem* doc = tree->topLevelItem(0);
  tree->clearSelection();
  doc->setSelected(true);
  tree->attachmentsAdded(QStringList{path("z.png"), path("b.png"), path("z.png")});
  ASSERT_EQ(2, doc->childCount());
  EXPECT_EQ(path("b.png"), doc->child(0)->text(0)) << "sorted";
  EXPECT_EQ(path("z.png"), doc->child(1)->text(0));
  EXPECT_EQ(Tree::AttachmentItem, doc->child(0)->type());
  EXPECT_EQ("spinacz.png", picturetest::pictureOf(doc->child(0)->icon(0), resultPictures(), 16));
  EXPECT_EQ(QSize(24, 24), doc->child(0)->sizeHint(0));
  EXPECT_TRUE(doc->isExpanded());
  tree->attachmentsAdded(QStringList{path("b.png")});
  EXPECT_EQ(2, doc->childCount()) << "an attachment once";
  EXPECT_EQ((QStringList{path("doc.xml"), path("b.png"), path("z.png"), path("other.xml")}), tree->getFileList());
  shots.shoot(tree.get(), QStringLiteral("attachments"));

  // Two rows, or an attachment row, selected: nothing happens.
  tree->topLevelItem(1)->setSelected(true);
  tree->attachmentsAdded(QStringList{path("z.png")});
  EXPECT_EQ(0, tree->topLevelItem(1)->childCount());
  tree->clearSelection();
  doc->child(0)->setSelected(true);
  tree->attachmentsAdded(QStringList{path("other.xml")});
  EXPECT_EQ(0, doc->child(0)->childCount());
  // A row of a signed file takes none.
  auto signedTree = makeTree(MRV_OP_VERIFY);
  put(files.file("s.p7s"));
  signedTree->filesAdded(QStringList{path("s.p7s")});
  signedTree->attachmentsAdded(QStringList{path("b.png")});
  EXPECT_EQ(0, signedTree->topLevelItem(0)->childCount());
}

TEST_F(FileTreeE2E, SelectionSignalReportsTheOneSelectedRowsType)
{
  for (const char* n : {"a.txt", "b.txt", "c.png"})
    put(files.file(n));
  auto tree = makeTree(MRV_OP_PROTECT);
  tree->filesAdded(QStringList{path("a.txt"), path("b.txt")});
  tree->clearSelection();
  tree->topLevelItem(0)->setSelected(true);
  tree->attachmentsAdded(QStringList{path("c.png")});
  auto* line = new QTreeWidgetItem(tree->topLevelItem(1), 0);
  line->setText(0, QStringLiteral("Wynik"));
  QSignalSpy spy(tree.get(), &Tree::treeItemSelected);
  struct Case {
    const char* what;
    std::vector<QTreeWidgetItem*> rows;
    int type;
  };
  const Case cases[] = {
      {"file", {tree->topLevelItem(0)}, 1001},
      {"attachment", {tree->topLevelItem(0)->child(0)}, 1006},
      {"result-line", {line}, 1000},
      {"two", {tree->topLevelItem(0), tree->topLevelItem(1)}, 1000},
      {"none", {}, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tree->clearSelection();
    for (QTreeWidgetItem* r : c.rows)
      r->setSelected(true);
    ASSERT_FALSE(spy.isEmpty());
    EXPECT_EQ(c.type, spy.last().at(0).toInt());
  }
  tree->selectItem(5);
  EXPECT_EQ(tree->topLevelItem(0), tree->currentItem());
}

TEST_F(FileTreeE2E, RowWidgetLabelIsTheRowsPath)
{
  auto tree = makeTree(MRV_OP_PROTECT);
  auto* row = new QTreeWidgetItem(tree.get(), Tree::InputFileItem);
  auto* label = new QtGuiSelectedFilesTreeWidgetItem(nullptr, true);
  EXPECT_EQ(QStringLiteral("TextLabel"), label->getLabeltext());
  label->setLabelText(path("x.pdf"));
  tree->setItemWidget(row, 0, label);
  EXPECT_EQ(path("x.pdf"), tree->rowPath(row));
  EXPECT_EQ(row, tree->findRow(path("x.pdf")));
  QtGuiSelectedFilesTreeWidgetItem bare(nullptr, false);
  bare.setLabelText(QStringLiteral("ignored"));
  EXPECT_TRUE(bare.getLabeltext().isEmpty());
  EXPECT_TRUE(bare.getLabelPixmap().isNull());
}

TEST_F(FileTreeE2E, AppendResultShowsTheLineIconAndReport)
{
  guitest::StepShots shots;
  const QString ext = QStringLiteral("\nUwaga!\n  Nie udało się rozszerzyć formy podpisu do postaci LONG.\n"
                                     "  Utworzony podpis został oznakowany czasem, ale nie zawiera dodatkowych "
                                     "informacji o unieważnieniach.");
  struct Case {
    const char* what;
    MrvOpType op;
    std::vector<std::pair<int, MrvOpType>> results;
    bool chosen;  // the task works on a copy: the row is found by the user's path
    bool details;
    QString line;  // %1 the output path, %2 the error text of the first code
    bool ok;
  };
  const Case cases[] = {
      {"sign-ok", MRV_OP_SIGN, {{0, MRV_OP_SIGN}}, false, false,
       QStringLiteral("Podpis został zapisany w pliku: \n%1"), true},
      {"sign-long-failed", MRV_OP_SIGN, {{0, MRV_OP_SIGN}, {44, MRV_OP_ADD_LONG}}, false, false,
       QStringLiteral("Podpis został zapisany w pliku: \n%1") + ext, true},
      {"seal-ok-copy", MRV_OP_SEAL, {{10, MRV_OP_SEAL}}, true, true,
       QStringLiteral("Pieczęć została zapisana w pliku: \n%1"), true},
      {"timestamp-ok", MRV_OP_TIMESTAMP, {{0, MRV_OP_TIMESTAMP}}, false, false,
       QStringLiteral("Znacznik czasu został zapisany w pliku: %1"), true},
      {"sign-error", MRV_OP_SIGN, {{44, MRV_OP_SIGN}}, false, false, QStringLiteral("Błąd wykonania podpisu: %2"),
       false},
      {"add-signature-skipped", MRV_OP_ADD_SIGNATURE, {{-1, MRV_OP_ADD_SIGNATURE}}, false, false,
       QStringLiteral("Błąd dodania podpisu: %2"), false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = std::to_string(n++) + ".txt";
    put(files.file(name));
    auto tree = makeTree(c.op == MRV_OP_SIGN || c.op == MRV_OP_SEAL ? MRV_OP_PROTECT : c.op);
    const QString input = QString::fromStdString(files.file(name));
    tree->filesAdded(QStringList{input});
    engine->opType = c.op;
    ASSERT_EQ(1, tree->topLevelItemCount());
    QTreeWidgetItem* row = tree->topLevelItem(0);

    MVResultEvent event;
    event.task.reset(new MVTaskParam(c.op));
    event.task->input = c.chosen ? QStringLiteral("/tmp/copy/") + QString::fromStdString(name) : input;
    if (c.chosen)
      event.task->chosenInput = input;
    event.task->output = input + QStringLiteral(".sig");
    for (const auto& r : c.results)
      event.addResult(r.first, QStringLiteral("raport %1;").arg(r.first), r.second, false);
    auto* details = c.details ? new QTreeWidgetItem(QStringList{QStringLiteral("Podpisy")}) : nullptr;
    event.treeItem = details;
    tree->appendResult(&event);

    QString expected = c.line;
    expected.replace(QStringLiteral("%1"), event.task->output)
        .replace(QStringLiteral("%2"), engine->getErrorText(c.results.front().first));
    ASSERT_GE(row->childCount(), 1);
    EXPECT_EQ(expected, row->child(0)->text(0));
    EXPECT_EQ(0, row->child(0)->type());
    EXPECT_EQ(expected.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br/>")),
              row->child(0)->data(0, Tree::HtmlLineRole).toString());
    EXPECT_EQ(c.ok ? "ok-48.png" : "error-48.png", picturetest::pictureOf(row->icon(0), resultPictures(), 16));
    EXPECT_EQ(c.results.front().first, row->data(0, Tree::ResultCodeRole).toInt());
    const auto report = row->data(0, Tree::ReportRole).value<QSharedPointer<QString>>();
    ASSERT_FALSE(report.isNull());
    EXPECT_EQ(*event.getRaport(), *report);
    EXPECT_TRUE(row->isExpanded());
    if (c.details) {
      ASSERT_EQ(2, row->childCount());
      EXPECT_EQ(details, row->child(1)) << "the tree adopts the worker's row";
      EXPECT_EQ(nullptr, event.treeItem);
      EXPECT_EQ(QColor(235, 235, 235), row->background(0).color());
    } else {
      EXPECT_EQ(1, row->childCount());
    }
    shots.shoot(tree.get(), QString::fromLatin1(c.what));
  }
}

TEST_F(FileTreeE2E, AppendResultIgnoresUnknownFilesAndDropsDetachedDocuments)
{
  put(files.file("doc.txt"));
  put(files.file("doc.txt.sig"));
  auto tree = makeTree(MRV_OP_ADD_SIGNATURE);
  guitest::ModalAnswerer answerer;
  tree->filesAdded(QStringList{path("doc.txt.sig")});
  tree->filesAdded(QStringList{path("doc.txt")});
  engine->opType = MRV_OP_ADD_SIGNATURE;
  MVResultEvent unknown;
  unknown.task.reset(new MVTaskParam(MRV_OP_ADD_SIGNATURE));
  unknown.task->input = path("other.sig");
  unknown.addResult(0, QStringLiteral("r"), MRV_OP_ADD_SIGNATURE, false);
  tree->appendResult(&unknown);
  MVResultEvent empty;
  tree->appendResult(&empty);
  EXPECT_EQ(0, tree->topLevelItem(0)->childCount());
  EXPECT_EQ(0, tree->topLevelItem(1)->childCount());

  MVResultEvent detached;
  detached.task.reset(new MVTaskParam(MRV_OP_ADD_SIGNATURE));
  detached.task->input = path("doc.txt");
  detached.addResult(208, QStringLiteral("r"), MRV_OP_ADD_SIGNATURE, false);
  tree->appendResult(&detached);
  EXPECT_EQ(QStringList{path("doc.txt.sig")}, topTexts(*tree));
}

TEST_F(FileTreeE2E, AddCommandsRunNonNativeDialogsWithTheFilter)
{
  guitest::StepShots shots;
  put(files.file("one.p7s"));
  QDir().mkpath(path("folder"));
  put(files.file("folder/two.pdf"));
  put(files.file("folder/skip.txt"));
  auto tree = makeTree(MRV_OP_ADD_SIGNATURE);
  tree->setFileFilterString(QStringLiteral("Pliki z podpisami (*.p7s *.pdf)"));
  MVGuiUtils::setUserLastPath(QString::fromStdString(files.path()));
  {
  guitest::ModalAnswerer files_([&](QWidget* w) {
    auto* fd = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(nullptr, fd) << "a non-native file dialog";
    EXPECT_EQ(QStringLiteral("Wybierz pliki"), fd->windowTitle());
    EXPECT_EQ(QFileDialog::ExistingFiles, fd->fileMode());
    EXPECT_EQ(QStringList{QStringLiteral("Pliki z podpisami (*.p7s *.pdf)")}, fd->nameFilters());
    fd->selectFile(QStringLiteral("one.p7s"));
    shots.shoot(fd, QStringLiteral("files-dialog"));
    static_cast<QDialog*>(fd)->accept();
  });
  tree->onAddFileAction();
  EXPECT_EQ(1, files_.dialogs);
  }
  EXPECT_EQ(QStringList{path("one.p7s")}, topTexts(*tree));

  guitest::ModalAnswerer folders([&](QWidget* w) {
    auto* fd = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(nullptr, fd);
    EXPECT_EQ(QStringLiteral("Wybierz katalog"), fd->windowTitle());
    fd->setDirectory(path("folder"));
    static_cast<QDialog*>(fd)->accept();
  });
  tree->onAddFolderAction();
  EXPECT_EQ((QStringList{path("one.p7s"), path("folder/two.pdf")}), topTexts(*tree));
  EXPECT_EQ(path("folder"), MVGuiUtils::getUserLastPath());
}
