// The processed-files tree: adding files and folders by operation, refused
// duplicates, removal, attachments, the results of signing-type tasks, the
// selection signal and the file dialogs behind the tool-bar commands.
#include <QDrag>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>

#include "actions/MVResultEvent.h"
#include "documents/QtGuiSelectedFilesTreeWidget.h"
#include "documents/QtGuiSelectedFilesTreeWidgetItem.h"
#include "documents/files_tree_fixture.h"
#include "mainwindow/MVGuiUtils.h"
#include "settings/XmlDocumentTypeComboBox.h"
#include "test_pictures.h"

using namespace treetest;

// Drives the files tree in a shown window and compares its rows, icons, message boxes and dialogs
// with what an operation should give. makeTree sets the engine's operation before the tree builds
// its columns; the tests then call the tree's slots and read the rows back. Paths come from the
// fixture's scratch folder, and a ModalAnswerer has to be alive before a call that opens a box or
// dialog. The result tests build an MVResultEvent by hand: appendResult looks up a row already
// listed, setResultCreateItem makes a new one, and setResult and setCounterSignatureResult take
// over the row the event carries. Several tests change the engine's operation between adding files
// and handing over results, so the order of those lines matters.
class FileTreeE2E : public FileTreeFixture {};

namespace {

// The second column of a shown two-column tree in sight whole, at a width
// narrower than the file column was made (the sign dialog's): its header's
// text and its values fit it, and the tree needs no scroll bar across.
void expectSecondColumnInSight(Tree& tree, int width)
{
  // makeTree shows the tree 700 wide; the callers pass 640 and 520, so the columns have to give
  // way. The events are processed before measuring because the new section sizes come with the
  // layout.
  tree.resize(width, 300);
  QApplication::processEvents();
  QHeaderView* header = tree.header();
  const QFontMetrics fm(header->font());
  // The needed width is measured with the header's own font, and the same metrics serve for the
  // row values below.
  const int need = fm.horizontalAdvance(tree.headerItem()->text(1));
  // The scroll bar may still be there for a moment after the resize, so its absence is awaited for
  // up to two seconds instead of being read once.
  EXPECT_TRUE(guitest::spinUntil([&] { return !tree.horizontalScrollBar()->isVisible(); }, 2000))
      << "a scroll bar across at " << width << " px";
  // Position plus size is the column's right edge in viewport coordinates. With a viewport of 638,
  // a column that starts at 500 and is 130 wide ends at 630 and passes; one 150 wide would end at
  // 650 and be cut off.
  EXPECT_LE(header->sectionViewportPosition(1) + header->sectionSize(1), tree.viewport()->width());
  // Strictly greater: a section just as wide as the text would leave no room for the header's
  // margins and the text would be elided.
  EXPECT_GT(header->sectionSize(1), need) << "the header \"" << tree.headerItem()->text(1).toStdString() << "\"";
  for (int i = 0; i < tree.topLevelItemCount(); ++i)
    EXPECT_GE(header->sectionSize(1), fm.horizontalAdvance(tree.topLevelItem(i)->text(1))) << i;
  EXPECT_GT(header->sectionSize(0), header->sectionSize(1)) << "the file keeps the most room";
}

}  // namespace

// Lists one and the same folder under three operations. Adding a signature and time stamping leave
// out g.txt and h.docx and give signed-file rows, while protecting takes all ten files as input
// rows. f.XML among the signed kinds shows that the case of the suffix does not matter.
TEST_F(FileTreeE2E, FolderTakesSignedFilesOrEveryFileByOperation)
{
  guitest::StepShots shots;
  for (const char* n : {"a.p7s", "b.eml", "c.pem", "d.dud", "e.pdf", "f.XML", "g.txt", "h.docx", "i.sig", "j.asice"})
    put(files.file(n));
  // The file in the subfolder is a PDF, a kind that every case accepts at the top level. Its
  // absence from the rows therefore shows that subfolders are not entered, not that a filter
  // dropped it.
  QDir().mkpath(path("sub"));
  put(files.file("sub/inner.pdf"));
  struct Case {
    const char* what;
    MrvOpType op;
    int rowType;
    QStringList names;
    // One in all three cases, which is also the condition under which makeTree attaches the model
    // tester.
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
    // List comparison is sensitive to order, so the alphabetical names in the cases also fix the
    // order in which a folder's files become rows.
    for (const QString& n : c.names)
      expected << path(n.toUtf8().constData());
    EXPECT_EQ(expected, topTexts(*tree));
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
      EXPECT_EQ(c.rowType, tree->topLevelItem(i)->type());
    // Without attachments the file list equals the texts of the top-level rows;
    // AttachmentsGoUnderTheOneSelectedInputRow covers the list with child rows.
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
  // The pattern is in upper case and the file's suffix in lower case, so the format in the row
  // also shows that the mapping is matched without regard to case. It is stored in the settings
  // before the file is added, since the row's format is looked up from there.
  SignatureFileExtProfile txt(QStringLiteral("*.TXT"), SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED);
  engine->settings->insertSignatureFileExtProfile(txt);
  auto tree = makeTree(MRV_OP_SIGN);
  ASSERT_EQ(2, tree->columnCount());
  EXPECT_EQ(QStringLiteral("Format podpisu"), tree->headerItem()->text(1));
  tree->filesAdded(QStringList{path("umowa.txt")});
  ASSERT_EQ(1, tree->topLevelItemCount());
  EXPECT_EQ(Tree::InputFileItem, tree->topLevelItem(0)->type());
  EXPECT_EQ(QStringLiteral("CAdES CMS"), tree->topLevelItem(0)->text(1));
  expectSecondColumnInSight(*tree, 640);
  shots.shoot(tree.get(), QStringLiteral("sign-row"));
}

// The format column held for a run keeps the width that fits its rows, also
// when they were added just before (their fit still pending); holds nest,
// and the column fits its contents again once the last one ends. An end
// without a hold changes nothing.
TEST_F(FileTreeE2E, FittedColumnsHoldUntilTheLastHoldEnds)
{
  put(files.file("umowa.txt"));
  SignatureFileExtProfile txt(QStringLiteral("*.TXT"), SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED);
  engine->settings->insertSignatureFileExtProfile(txt);
  auto tree = makeTree(MRV_OP_SIGN);
  tree->resize(640, 300);
  tree->show();
  QApplication::processEvents();
  QHeaderView* header = tree->header();
  ASSERT_EQ(QHeaderView::ResizeToContents, header->sectionResizeMode(1));
  // No events are processed between this call and the hold below. That leaves the column's fit to
  // the new row pending, which is the state the hold has to cope with.
  tree->filesAdded(QStringList{path("umowa.txt")});
  ASSERT_EQ(QStringLiteral("CAdES CMS"), tree->topLevelItem(0)->text(1));
  // Measured with the tree's font and from the row's value, because here the column has to fit the
  // value and not the header text.
  const int need = QFontMetrics(tree->font()).horizontalAdvance(tree->topLevelItem(0)->text(1));

  tree->holdFittedColumns(true);
  EXPECT_EQ(QHeaderView::Interactive, header->sectionResizeMode(1));
  EXPECT_GE(header->sectionSize(1), need) << "the held width fits the row added before the hold";
  // Counted as holds, the calls go 1, 2, 1, 0: the first end still leaves one hold, so the column
  // stays Interactive, and the second end gives ResizeToContents back.
  tree->holdFittedColumns(true);
  tree->holdFittedColumns(false);
  EXPECT_EQ(QHeaderView::Interactive, header->sectionResizeMode(1)) << "the outer hold stands";
  tree->holdFittedColumns(false);
  EXPECT_EQ(QHeaderView::ResizeToContents, header->sectionResizeMode(1));
  // An end with no hold open has to stay at zero. If it went to minus one, the next hold would
  // merely bring the count back to zero and the column would go on fitting itself during a run.
  tree->holdFittedColumns(false);
  EXPECT_EQ(QHeaderView::ResizeToContents, header->sectionResizeMode(1));
  tree->holdFittedColumns(true);
  EXPECT_EQ(QHeaderView::Interactive, header->sectionResizeMode(1)) << "an unmatched end left no debt";
  tree->holdFittedColumns(false);
  EXPECT_EQ(QHeaderView::ResizeToContents, header->sectionResizeMode(1));
  EXPECT_GE(header->sectionSize(1), need);
}

// Four calls that add nothing must each give one box, in the order of the calls: a file already
// listed, an empty list, a folder without files, and a folder without signed files. The first two
// share one text, the last two the other.
TEST_F(FileTreeE2E, DuplicatesAndEmptyFoldersAreRefusedWithAMessage)
{
  guitest::StepShots shots;
  put(files.file("A.pdf"));
  put(files.file("a.pdf"));
  // mkpath makes both levels, so the folder is not empty on disk: it holds a subfolder but no
  // file, and still counts as having none.
  QDir().mkpath(path("empty/only-sub"));
  QDir().mkpath(path("texts"));
  put(files.file("texts/notes.txt"));
  auto tree = makeTree(MRV_OP_VERIFY);
  guitest::ModalAnswerer answerer;
  tree->filesAdded(QStringList{path("A.pdf"), path("a.pdf")});
  EXPECT_TRUE(answerer.boxes.empty());
  EXPECT_EQ(2, tree->topLevelItemCount()) << "names differing in case are two files";
  // The whole call consists of a path already listed, so a message is due. In
  // AddingFilesByOperationAndMode a path given twice in one call passes silently, because one row
  // was added.
  tree->filesAdded(QStringList{path("A.pdf")});
  EXPECT_EQ(2, tree->topLevelItemCount());
  tree->filesAdded(QStringList());
  tree->folderAdded(path("empty"));
  tree->folderAdded(path("texts"));  // no signed file there
  // The boxes may be answered after the calls have returned, hence the wait. It is an assertion
  // because the lines below index boxes 0 to 3.
  ASSERT_TRUE(guitest::spinUntil([&] { return answerer.boxes.size() >= 4; }, 2000));
  EXPECT_EQ(QString::fromUtf8(kNothingAdded), answerer.boxes[0].text);
  EXPECT_EQ(QString::fromUtf8(kNothingAdded), answerer.boxes[1].text);
  EXPECT_EQ(QStringLiteral("Wskazany katalog nie zawiera żadnych plików."), answerer.boxes[2].text);
  EXPECT_EQ(QStringLiteral("Wskazany katalog nie zawiera żadnych plików."), answerer.boxes[3].text);
  EXPECT_EQ(QStringLiteral("MORVELAN Signature"), answerer.boxes[0].title);
  EXPECT_EQ(2, tree->topLevelItemCount());
  shots.shoot(tree.get(), QStringLiteral("two-rows"));
}

// Removes rows in three ways, by path, by selection and all at once, and checks after each step
// which paths remain. A path that is not listed changes nothing.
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
  // With 2.txt gone, rows 0 and 2 are 1.txt and 4.txt. They are not neighbours on purpose: after
  // row 0 goes, 4.txt sits at index 1, so a removal that kept using the old index 2 would miss it.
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
  // Adding files leaves the last row, other.xml, selected. Without this clearing two rows would be
  // selected with doc.xml, and attachments are refused unless exactly one is.
  tree->clearSelection();
  doc->setSelected(true);
  // Three paths, unsorted and with z.png twice, must end as two children in the order b.png,
  // z.png: duplicates within one call are dropped as well as those already attached.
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
  // The list goes depth first: a row's path, then its attachments, then the next row. Code that
  // takes the list as top-level files alone would mistake attachments for inputs.
  EXPECT_EQ((QStringList{path("doc.xml"), path("b.png"), path("z.png"), path("other.xml")}), tree->getFileList());
  shots.shoot(tree.get(), QStringLiteral("attachments"));

  // Two rows, or an attachment row, selected: nothing happens.
  tree->topLevelItem(1)->setSelected(true);
  // z.png is not yet under other.xml, so the missing child there shows that the call was refused
  // because of the two selected rows, not because of a duplicate.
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
  // The row just added is the single selected one, so the selection would allow an attachment.
  // What refuses it is the row's type, a signed file instead of an input file.
  signedTree->attachmentsAdded(QStringList{path("b.png")});
  EXPECT_EQ(0, signedTree->topLevelItem(0)->childCount());
}

// Checks the number carried by treeItemSelected: the type of the row when exactly one file or
// attachment row is selected, and 1000 for no row, for two rows and for a result line.
TEST_F(FileTreeE2E, SelectionSignalReportsTheOneSelectedRowsType)
{
  for (const char* n : {"a.txt", "b.txt", "c.png"})
    put(files.file(n));
  auto tree = makeTree(MRV_OP_PROTECT);
  tree->filesAdded(QStringList{path("a.txt"), path("b.txt")});
  tree->clearSelection();
  tree->topLevelItem(0)->setSelected(true);
  tree->attachmentsAdded(QStringList{path("c.png")});
  // Type 0 is what appendResult gives its result lines, so this row stands for one without a run
  // having taken place.
  auto* line = new QTreeWidgetItem(tree->topLevelItem(1), 0);
  line->setText(0, QStringLiteral("Wynik"));
  // The spy is attached after the rows are set up, so signals from adding files and attachments
  // are not recorded.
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
    // Rows are selected one after the other, so one case may emit several signals. In the case
    // \"two\" the selection passes through a single row (1001) before it reaches two (1000); the
    // last signal is the one that describes the finished selection.
    ASSERT_FALSE(spy.isEmpty());
    EXPECT_EQ(c.type, spy.last().at(0).toInt());
  }
  // The tree has two top-level rows, so index 5 is out of range; the first row becomes current
  // instead.
  tree->selectItem(5);
  EXPECT_EQ(tree->topLevelItem(0), tree->currentItem());
}

TEST_F(FileTreeE2E, RowWidgetLabelIsTheRowsPath)
{
  auto tree = makeTree(MRV_OP_PROTECT);
  // Giving the tree as parent appends the row at the top level. It gets no text of its own, so the
  // path found below can come from nothing but the label widget.
  auto* row = new QTreeWidgetItem(tree.get(), Tree::InputFileItem);
  auto* label = new QtGuiSelectedFilesTreeWidgetItem(nullptr, true);
  EXPECT_EQ(QStringLiteral("TextLabel"), label->getLabeltext());
  label->setLabelText(path("x.pdf"));
  // From here on the tree owns the label, which is why it was created on the heap without a parent
  // and is not deleted here.
  tree->setItemWidget(row, 0, label);
  EXPECT_EQ(path("x.pdf"), tree->rowPath(row));
  EXPECT_EQ(row, tree->findRow(path("x.pdf")));
  // Made with false, the widget has no label: setting a text has no effect, and the getters answer
  // with an empty text and a null pixmap instead of failing.
  QtGuiSelectedFilesTreeWidgetItem bare(nullptr, false);
  bare.setLabelText(QStringLiteral("ignored"));
  EXPECT_TRUE(bare.getLabeltext().isEmpty());
  EXPECT_TRUE(bare.getLabelPixmap().isNull());
}

// Lists a file, then hands over a finished task's event and checks the line under the file's row,
// its HTML form, the icon, the stored code and the report. The first result decides between
// success and failure; a later failed one merely adds a note to a successful line.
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
    // Whether the event brings a row made by the worker, which has to end up as the second child,
    // below the result line.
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
    // Signing and sealing cases list their file under the protect operation. This gives a
    // one-column tree, which runs under the model tester; the other cases use their own operation.
    auto tree = makeTree(c.op == MRV_OP_SIGN || c.op == MRV_OP_SEAL ? MRV_OP_PROTECT : c.op);
    const QString input = QString::fromStdString(files.file(name));
    tree->filesAdded(QStringList{input});
    // The line's wording depends on the operation, so the engine is switched to the case's own
    // after the file was listed and before the result arrives.
    engine->opType = c.op;
    ASSERT_EQ(1, tree->topLevelItemCount());
    QTreeWidgetItem* row = tree->topLevelItem(0);

    MVResultEvent event;
    event.task.reset(new MVTaskParam(c.op));
    // For a copy the input is a path that no row has. The row can then be found solely through
    // chosenInput, set just below to the path the user listed.
    event.task->input = c.chosen ? QStringLiteral("/tmp/copy/") + QString::fromStdString(name) : input;
    if (c.chosen)
      event.task->chosenInput = input;
    event.task->output = input + QStringLiteral(".sig");
    for (const auto& r : c.results)
      event.addResult(r.first, QStringLiteral("raport %1;").arg(r.first), r.second, false);
    // The row has no parent, so nobody but the event refers to it until the tree adopts it. The
    // event's pointer must be null afterwards, or two owners would remain.
    auto* details = c.details ? new QTreeWidgetItem(QStringList{QStringLiteral("Podpisy")}) : nullptr;
    event.treeItem = details;
    tree->appendResult(&event);

    QString expected = c.line;
    // Plain replacement leaves a text without the placeholder alone. QString::arg would fill the
    // lowest marker present, so in an error line that has just %2 the output path would land where
    // the error text belongs.
    expected.replace(QStringLiteral("%1"), event.task->output)
        .replace(QStringLiteral("%2"), engine->getErrorText(c.results.front().first));
    ASSERT_GE(row->childCount(), 1);
    EXPECT_EQ(expected, row->child(0)->text(0));
    EXPECT_EQ(0, row->child(0)->type());
    // Escaping comes first and the line breaks after it; the other way round the inserted tags
    // would themselves be escaped and shown as text.
    EXPECT_EQ(expected.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br/>")),
              row->child(0)->data(0, Tree::HtmlLineRole).toString());
    EXPECT_EQ(c.ok ? "ok-48.png" : "error-48.png", picturetest::pictureOf(row->icon(0), resultPictures(), 16));
    // The stored code is that of the first result: 0 for sign-long-failed although its second
    // result is 44, and 10 for seal-ok-copy, which still counts as success.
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

// Three events that must not leave a result line: one for a path not listed, one without a task,
// and one with code 208. The first two change nothing; the third removes the document's row and
// keeps the row of its signature.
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
  // An event without a task has no path to look for and has to be passed over, not dereferenced.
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
  // The file dialog opens in the last used folder. Setting it to the scratch folder lets the bare
  // name one.p7s below be found there.
  MVGuiUtils::setUserLastPath(QString::fromStdString(files.path()));
  {
  // This answerer lives in a block of its own so that it is gone before the one for the folder
  // dialog is set up; otherwise both would react to the second dialog.
  guitest::ModalAnswerer files_([&](QWidget* w) {
    auto* fd = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(nullptr, fd) << "a non-native file dialog";
    EXPECT_EQ(QStringLiteral("Wybierz pliki"), fd->windowTitle());
    EXPECT_EQ(QFileDialog::ExistingFiles, fd->fileMode());
    EXPECT_EQ(QStringList{QStringLiteral("Pliki z podpisami (*.p7s *.pdf)")}, fd->nameFilters());
    fd->selectFile(QStringLiteral("one.p7s"));
    shots.shoot(fd, QStringLiteral("files-dialog"));
    // accept is protected in QFileDialog but public in QDialog. The call is virtual, so the file
    // dialog's own checks still run.
    static_cast<QDialog*>(fd)->accept();
  });
  // Returns once the dialog has closed, which is why the count of dialogs and the new row can be
  // read right after it.
  tree->onAddFileAction();
  EXPECT_EQ(1, files_.dialogs);
  }
  EXPECT_EQ(QStringList{path("one.p7s")}, topTexts(*tree));

  guitest::ModalAnswerer folders([&](QWidget* w) {
    auto* fd = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(nullptr, fd);
    EXPECT_EQ(QStringLiteral("Wybierz katalog"), fd->windowTitle());
    // Nothing is selected in the dialog, so accepting it yields the directory it shows.
    fd->setDirectory(path("folder"));
    static_cast<QDialog*>(fd)->accept();
  });
  tree->onAddFolderAction();
  // The chosen folder is filtered as in folderAdded: two.pdf is taken and skip.txt is not. The row
  // of the first dialog stays in front.
  EXPECT_EQ((QStringList{path("one.p7s"), path("folder/two.pdf")}), topTexts(*tree));
  EXPECT_EQ(path("folder"), MVGuiUtils::getUserLastPath());
}

namespace {

// A self-signed signer and an S/MIME signed copy of `document` under each of
// `names`, made by openssl.
std::string smimeSigned(const suitetest::ScratchDir& dir, const std::string& document,
                        const std::vector<std::string>& names)
{
  // The commands run in the scratch folder and are chained with &&, so the first failure ends the
  // chain and gives a non-zero status. Output errors are silenced for the key generation alone.
  std::string cmd = "cd '" + dir.path() + "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout k.pem -out c.pem "
                    "-subj /CN=Signer -days 2 2>/dev/null";
  // Without an output format openssl smime writes an S/MIME text message, so the .p7s file and the
  // .eml file hold the same kind of content whatever their suffix says.
  for (const std::string& n : names)
    cmd += " && openssl smime -sign -in '" + document + "' -signer c.pem -inkey k.pem -out '" + n + "'";
  // Empty means success; otherwise the whole command is returned, so that a comparison with \"\"
  // prints what failed.
  return std::system(cmd.c_str()) == 0 ? std::string() : "openssl failed: " + cmd;
}

}  // namespace

TEST_F(FileTreeE2E, AddingFilesByOperationAndMode)
{
  guitest::StepShots shots;
  for (const char* n : {"1.pdf", "2.pdf", "4.pdf", "5.pdf", "A.pdf", "a.pdf", "doc.PDF", "notes.txt", "plain.txt"})
    put(files.file(n));
  QDir().mkpath(path("folder/deeper"));
  put(files.file("folder/top.txt"));
  put(files.file("folder/deeper/below.txt"));
  // plain.txt has to exist by now, since it is the document that openssl signs.
  ASSERT_EQ("", smimeSigned(files, "plain.txt", {"signed.p7s", "signed.eml"}));
  // Named like a PDF but made as a folder: in the list of files it is the entry whose reading
  // fails, whatever rights the user has, root included.
  QDir().mkpath(path("unreadable.pdf"));
  engine->settings->setPredefinedExtensionsConfigIfNotSet();
  QDir().mkpath(path("verify"));
  put(files.file("verify/doc.PDF"));
  put(files.file("verify/notes.txt"));
  struct Case {
    const char* what;
    MrvOpType op;
    bool xml;
    QStringList added;     // relative to the scratch folder; a folder is expanded
    QStringList rows;      // the top-level rows afterwards
    QStringList formats;   // column 1 of each row (sign and seal)
    int messages;          // boxes shown
    QString firstMessage;  // the text of the first box, when any
  };
  const QString unreadable = QStringLiteral("Wystąpił błąd odczytu pliku: ");
  // The unreadable entry is the third of five, and just the two before it become rows. So a read
  // error ends the whole call: 4.pdf and 5.pdf are not added although they could be read, and one
  // box is shown.
  const Case cases[] = {
      {"duplicate", MRV_OP_PROTECT, false, {"plain.txt", "plain.txt"}, {"plain.txt"}, {}, 0, {}},
      {"case-differs", MRV_OP_PROTECT, false, {"A.pdf", "a.pdf"}, {"A.pdf", "a.pdf"}, {}, 0, {}},
      {"one-folder-level", MRV_OP_PROTECT, false, {"folder"}, {"folder/top.txt"}, {}, 0, {}},
      {"verification-filter", MRV_OP_VERIFY, false, {"verify"}, {"verify/doc.PDF"}, {}, 0, {}},
      // A folder handed over as a file opens but cannot be read.
      {"third-of-five-unreadable", MRV_OP_SIGN, false, {"1.pdf", "2.pdf", "unreadable.pdf", "4.pdf", "5.pdf"},
       {"1.pdf", "2.pdf"}, {"PAdES Graficzny", "PAdES Graficzny"}, 1, unreadable + QStringLiteral("%1unreadable.pdf")},
      {"smime-detected", MRV_OP_SIGN, false, {"signed.p7s", "signed.eml"}, {"signed.p7s", "signed.eml"},
       {"CAdES S/MIME", "CAdES S/MIME"}, 0, {}},
      {"seal-smime", MRV_OP_SEAL, false, {"signed.eml"}, {"signed.eml"}, {"CAdES S/MIME"}, 0, {}},
      {"xml-mode", MRV_OP_SIGN, true, {"plain.txt", "A.pdf"}, {"plain.txt", "A.pdf"}, {}, 0, {}},
  };
  const QString base = QString::fromStdString(files.path()) + QLatin1Char('/');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set before makeTree, because the tree chooses its columns while it is being initialised; in
    // this mode the second column is the place of the signature and not its format.
    engine->xmlSignatureMode = c.xml;
    auto tree = makeTree(c.op);
    QStringList given;
    for (const QString& a : c.added)
      given << base + a;
    guitest::ModalAnswerer answerer;
    // The second argument is true in the cases that expect no box, and these are also the cases in
    // which the last row must be current at the end.
    tree->filesAdded(given, c.messages == 0);
    QStringList expected;
    for (const QString& r : c.rows)
      expected << base + r;
    EXPECT_EQ(expected, topTexts(*tree));
    EXPECT_EQ(c.messages, int(answerer.boxes.size()));
    if (c.messages > 0 && !answerer.boxes.empty()) {
      EXPECT_EQ(QString(c.firstMessage).replace(QStringLiteral("%1"), base), answerer.boxes.front().text);
    }
    // Cases without formats skip this check: their trees have one column or, in XML mode, a combo
    // box in the second one.
    for (int i = 0; i < c.formats.size() && i < tree->topLevelItemCount(); ++i)
      EXPECT_EQ(c.formats[i], tree->topLevelItem(i)->text(1)) << i;
    if (c.xml) {
      EXPECT_EQ(QStringLiteral("Miejsce złożenia podpisu"), tree->headerItem()->text(1));
      expectSecondColumnInSight(*tree, 520);
      EXPECT_TRUE(tree->isXPointerEditable());
      for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        // The choice in the second column is a widget set on the item, not item text, so it has to
        // be fetched through itemWidget.
        auto* combo = qobject_cast<XmlDocumentTypeComboBox*>(tree->itemWidget(tree->topLevelItem(i), 1));
        ASSERT_NE(nullptr, combo) << i;
        EXPECT_TRUE(combo->isEnabled());
      }
      // Switching editing off has to reach the combo boxes of rows already in the tree, not just
      // of those added later.
      tree->setXPointerEditable(false);
      for (int i = 0; i < tree->topLevelItemCount(); ++i)
        EXPECT_FALSE(tree->itemWidget(tree->topLevelItem(i), 1)->isEnabled()) << i;
    }
    // The unreadable file leaves the selection as it was: nothing is selected anew.
    if (c.messages == 0 && tree->topLevelItemCount() > 0) {
      EXPECT_EQ(tree->topLevelItem(tree->topLevelItemCount() - 1), tree->currentItem());
    }
    shots.shoot(tree.get(), QString::fromLatin1(c.what));
  }
  engine->xmlSignatureMode = false;
}

TEST_F(FileTreeE2E, DropsFromAnotherTreeAndFromTheDesktop)
{
  guitest::StepShots shots;
  put(files.file("x.txt"));
  put(files.file("y.txt"));
  auto source = makeTree(MRV_OP_PROTECT);
  auto target = makeTree(MRV_OP_PROTECT);
  target->filesAdded(QStringList{path("x.txt")});
  const QPoint at = target->viewport()->rect().center();

  // From another file tree: the drag's text becomes a plain row, even when
  // the same path is listed already. The drop arrives while the drag runs.
  Qt::DropAction seen = Qt::IgnoreAction;
  bool accepted = false;
  // Queued before the drag starts, because exec below runs its own event loop and does not return
  // until the drag ends. The drop is delivered from inside that loop, while the drag still has its
  // source.
  QTimer::singleShot(50, [&] {
    auto* mime = new QMimeData;
    mime->setText(path("x.txt"));
    // Both actions are offered, and the tree has to settle on a move for a drag that comes from
    // another tree. The drop from outside offers a copy and stays a copy.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target->viewport(), &enter);
    EXPECT_EQ(Qt::MoveAction, enter.dropAction());
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target->viewport(), &drop);
    seen = drop.dropAction();
    accepted = drop.isAccepted();
    // The two events merely point to the data, so it is deleted here, after both were handled.
    // Cancelling the drag then lets exec return.
    delete mime;
    QDrag::cancel();
  });
  auto* drag = new QDrag(source.get());
  auto* carried = new QMimeData;
  carried->setText(path("x.txt"));
  // The drag takes ownership of its data, and Qt disposes of the drag object itself after exec, so
  // neither is deleted here.
  drag->setMimeData(carried);
  drag->exec(Qt::CopyAction | Qt::MoveAction);
  EXPECT_TRUE(accepted);
  // The variable also starts as IgnoreAction, so this line alone would not show that a drop took
  // place; the accepted flag above does.
  EXPECT_EQ(Qt::IgnoreAction, seen);
  ASSERT_EQ(2, target->topLevelItemCount());
  EXPECT_EQ(path("x.txt"), target->topLevelItem(1)->text(0));
  // A row dropped from a tree has type 0 and not the input file's type, and it skips the check for
  // duplicates: x.txt is now listed twice.
  EXPECT_EQ(0, target->topLevelItem(1)->type());
  EXPECT_EQ(1, target->columnCount());
  shots.shoot(target.get(), QStringLiteral("from-tree"));

  // From outside the program: the URLs are files to add.
  QMimeData urls;
  // One new path and one already listed. y.txt is added as a real input row and x.txt is skipped,
  // so three rows remain in the end.
  urls.setUrls({QUrl::fromLocalFile(path("y.txt")), QUrl::fromLocalFile(path("x.txt"))});
  QDragEnterEvent enter(at, Qt::CopyAction, &urls, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target->viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  EXPECT_EQ(Qt::CopyAction, enter.dropAction());
  QDropEvent drop(at, Qt::CopyAction, &urls, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target->viewport(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ((QStringList{path("x.txt"), path("x.txt"), path("y.txt")}), topTexts(*target));
  EXPECT_EQ(Tree::InputFileItem, target->topLevelItem(2)->type());
  shots.shoot(target.get(), QStringLiteral("from-desktop"));
}

namespace {

// A result event for `op` with the given result codes (the first decides).
std::unique_ptr<MVResultEvent> resultEvent(MrvOpType op, const QString& input, std::vector<int> codes,
                                           bool withTask = true)
{
  std::unique_ptr<MVResultEvent> event(new MVResultEvent);
  // The task goes in before the results, since the codes are kept in its record. An event made
  // without one ends up with no result, even when a code is passed.
  if (withTask) {
    event->task.reset(new MVTaskParam(op));
    event->task->input = input;
    event->task->output = input + QStringLiteral(".out");
  }
  for (int code : codes)
    event->addResult(code, QStringLiteral("raport %1;").arg(code), op, false);
  return event;
}

}  // namespace

// Feeds one tree ten operations with three codes each, thirty rows in all. setResultCreateItem
// makes the row from the event itself, so the paths need not exist on disk or be listed before.
TEST_F(FileTreeE2E, ConversionRowsCarryTheirLineForEveryOperation)
{
  guitest::StepShots shots;
  struct Case {
    MrvOpType op;
    QString ok;     // followed by the output path
    QString error;  // the whole failure line
  };
  const Case cases[] = {
      {MRV_OP_SIGN, QStringLiteral("Podpis został zapisany w pliku: \n"), QStringLiteral("Błąd wykonania podpisu: ")},
      {MRV_OP_ADD_SIGNATURE, QStringLiteral("Podpis został zapisany w pliku: \n"),
       QStringLiteral("Błąd wykonania podpisu: ")},
      {MRV_OP_PROTECT, QStringLiteral("Zabezpieczony dokument został zapisany w pliku: \n"),
       QStringLiteral("Błąd zabezpieczenia: ")},
      {MRV_OP_VERIFY, QString(), QStringLiteral("Błąd weryfikacji podpisu: ")},
      {MRV_OP_DECRYPT_VERIFY, QString(), QStringLiteral("Błąd weryfikacji podpisu: ")},
      {MRV_OP_TIMESTAMP, QStringLiteral("Znacznik czasu został zapisany w pliku: \n"),
       QStringLiteral("Błąd znakowania czasem: ")},
      {MRV_OP_COUNTERSIGN, QStringLiteral("Kontrpodpisy zostały zapisane w pliku: \n"),
       QStringLiteral("Błąd dodania kontrpodpisu: ")},
      {MRV_OP_ADD_LONG, QStringLiteral("Postać LONG została zapisana w pliku: \n"),
       QStringLiteral("Błąd tworzenia postaci LONG.")},
      {MRV_OP_ADD_ARCHIVE, QStringLiteral("Postać archiwalna została zapisana w pliku: \n"),
       QStringLiteral("Błąd tworzenia postaci archiwalnej.")},
      {MRV_OP_SEAL, QString(), QString()},
  };
  auto tree = makeTree(MRV_OP_ADD_LONG);
  int n = 0;
  for (const Case& c : cases) {
    for (int code : {0, 44, -3}) {
      SCOPED_TRACE(testing::Message() << "op " << int(c.op) << " code " << code);
      engine->opType = c.op;
      const QString input = QStringLiteral("/dane/plik-%1.xml").arg(n++);
      auto event = resultEvent(c.op, input, {code});
      tree->setResultCreateItem(event.get());
      QTreeWidgetItem* row = tree->topLevelItem(tree->topLevelItemCount() - 1);
      ASSERT_EQ(input, row->text(0));
      EXPECT_EQ(0, row->type());
      ASSERT_EQ(1, row->childCount());
      // Codes 0 to 10 count as success. Of the codes tried, 0 gives the green line with the output
      // path, while 44 and -3 lie outside on either side and give the failure line.
      const bool ok = code >= 0 && code <= 10;
      // Unlike appendResult, a failure line here carries no error text. For sealing both texts are
      // empty, so success shows the bare output path and failure an empty line.
      EXPECT_EQ(ok ? c.ok + event->task->output : c.error, row->child(0)->text(0));
      EXPECT_EQ(ok ? "ok-48.png" : "error-48.png", picturetest::pictureOf(row->icon(0), resultPictures(), 16));
      EXPECT_EQ(code, row->data(0, Tree::ResultCodeRole).toInt());
      EXPECT_TRUE(row->isExpanded());
    }
  }
  EXPECT_EQ(tree->topLevelItem(0), tree->currentItem()) << "the first row is selected after each";
  shots.shoot(tree.get(), QStringLiteral("all-operations"));

  // Without a task record there is no result (the results are the task's):
  // a failure row without a name; 208 adds no row; 137 names the format that
  // cannot be converted; the worker's rows go under the line.
  tree->clear();
  // The loop above left the engine at the seal operation; the failure text expected below is that
  // of the LONG form.
  engine->opType = MRV_OP_ADD_LONG;
  auto unnamed = resultEvent(MRV_OP_ADD_LONG, QString(), {0}, false);
  tree->setResultCreateItem(unnamed.get());
  ASSERT_EQ(1, tree->topLevelItemCount());
  EXPECT_EQ(QString(), tree->topLevelItem(0)->text(0));
  EXPECT_EQ(QStringLiteral("Błąd tworzenia postaci LONG."), tree->topLevelItem(0)->child(0)->text(0));
  // For code 208 the worker's row has nowhere to go, yet the event must still lose its pointer to
  // it, which shows that the tree took charge of it.
  auto detached = resultEvent(MRV_OP_ADD_LONG, QStringLiteral("/dane/d.txt"), {208});
  detached->treeItem = new QTreeWidgetItem(QStringList{QStringLiteral("szczegóły")});
  tree->setResultCreateItem(detached.get());
  EXPECT_EQ(1, tree->topLevelItemCount());
  EXPECT_EQ(nullptr, detached->treeItem);
  QString pdfName;
  // The format's name is asked from the same helper the product has, so the expected line follows
  // it if the wording changes.
  ASSERT_TRUE(MVGuiUtils::getSignatureFileFormatText(SIG_PDF, pdfName));
  for (MrvOpType op : {MRV_OP_ADD_LONG, MRV_OP_ADD_ARCHIVE}) {
    engine->opType = op;
    auto notImpl = resultEvent(op, QStringLiteral("/dane/p.pdf"), {137});
    notImpl->task->protectionType = SIG_PDF;
    notImpl->treeItem = new QTreeWidgetItem(QStringList{QStringLiteral("szczegóły")});
    tree->setResultCreateItem(notImpl.get());
    QTreeWidgetItem* row = tree->topLevelItem(tree->topLevelItemCount() - 1);
    EXPECT_EQ((op == MRV_OP_ADD_LONG ? QStringLiteral("Błąd tworzenia postaci LONG.")
                                     : QStringLiteral("Błąd tworzenia postaci archiwalnej.")) +
                  QStringLiteral(" Funkcjonalność niedostępna dla formatu: ") + pdfName + QStringLiteral("."),
              row->child(0)->text(0));
    // The result line comes first and the worker's row second, and a row with such details gets
    // the grey background, as in appendResult.
    ASSERT_EQ(2, row->childCount());
    EXPECT_EQ(QStringLiteral("szczegóły"), row->child(1)->text(0));
    EXPECT_EQ(QColor(235, 235, 235), row->background(0).color());
  }
  shots.shoot(tree.get(), QStringLiteral("special-codes"));
}

// Runs nine operations through appendResult, once successful and once failed, with a failed
// archive result behind the main one. The wording differs from setResultCreateItem: several lines
// have no line break before the path, and failures end with the error text.
TEST_F(FileTreeE2E, AppendResultLinesForEveryOperation)
{
  guitest::StepShots shots;
  struct Case {
    MrvOpType op;
    QString ok;     // followed by the output path
    QString error;  // followed by the error text
  };
  const Case cases[] = {
      {MRV_OP_SIGN, QStringLiteral("Podpis został zapisany w pliku: \n"), QStringLiteral("Błąd wykonania podpisu: ")},
      {MRV_OP_ADD_SIGNATURE, QStringLiteral("Podpis został zapisany w pliku: \n"),
       QStringLiteral("Błąd dodania podpisu: ")},
      {MRV_OP_PROTECT, QStringLiteral("Zabezpieczony dokument został zapisany w pliku: \n"),
       QStringLiteral("Błąd zabezpieczenia: ")},
      {MRV_OP_VERIFY, QString(), QString()},
      {MRV_OP_TIMESTAMP, QStringLiteral("Znacznik czasu został zapisany w pliku: "),
       QStringLiteral("Błąd znakowania czasem: ")},
      {MRV_OP_COUNTERSIGN, QStringLiteral("Kontrpodpisy zostały zapisane w pliku: "),
       QStringLiteral("Błąd dodania kontrpodpisu: ")},
      {MRV_OP_ADD_LONG, QStringLiteral("Postać LONG została zapisana w pliku: "),
       QStringLiteral("Błąd tworzenia postaci LONG: ")},
      {MRV_OP_ADD_ARCHIVE, QStringLiteral("Postać archiwalna została zapisana w pliku: "),
       QStringLiteral("Błąd tworzenia postaci archiwalnej: ")},
      {MRV_OP_SEAL, QStringLiteral("Pieczęć została zapisana w pliku: \n"), QStringLiteral("Błąd wykonania pieczęci: ")},
  };
  const QString archiveNote = QStringLiteral("\nUwaga!\n  Nie udało się rozszerzyć formy podpisu do postaci "
                                             "archiwalnej.\n  Utworzony podpis został oznakowany czasem, ale nie "
                                             "zawiera dodatkowych informacji o unieważnieniach.");
  auto tree = makeTree(MRV_OP_PROTECT);
  int n = 0;
  for (const Case& c : cases) {
    for (int code : {0, 44}) {
      SCOPED_TRACE(testing::Message() << "op " << int(c.op) << " code " << code);
      const std::string name = "f" + std::to_string(n++) + ".txt";
      put(files.file(name));
      // The previous round left the engine at its own operation. The file has to be listed under
      // protect, the operation this tree was made for, before the engine is switched to the
      // case's.
      engine->opType = MRV_OP_PROTECT;
      tree->filesAdded(QStringList{path(name.c_str())});
      engine->opType = c.op;
      // The second result is the archive form's, failed.
      MVResultEvent adjusted;
      adjusted.task.reset(new MVTaskParam(c.op));
      adjusted.task->input = path(name.c_str());
      adjusted.task->output = adjusted.task->input + QStringLiteral(".out");
      adjusted.addResult(code, QStringLiteral("r"), c.op, false);
      // Added second, so it cannot decide the row's outcome. After code 0 it appends the archive
      // note; after 44 the failure line stands alone without it.
      adjusted.addResult(50, QStringLiteral("r"), MRV_OP_ADD_ARCHIVE, false);
      tree->appendResult(&adjusted);
      QTreeWidgetItem* row = tree->findRow(path(name.c_str()));
      ASSERT_NE(nullptr, row);
      ASSERT_EQ(1, row->childCount());
      const QString expected = code == 0 ? c.ok + adjusted.task->output + archiveNote
                                         : c.error + engine->getErrorText(code);
      EXPECT_EQ(expected, row->child(0)->text(0));
    }
  }
  shots.shoot(tree.get(), QStringLiteral("lines"));
}

TEST_F(FileTreeE2E, CounterSignatureAndVerificationRowsAreTheWorkers)
{
  guitest::StepShots shots;
  auto tree = makeTree(MRV_OP_COUNTERSIGN);
  // Without the worker's row nothing is added.
  auto bare = resultEvent(MRV_OP_COUNTERSIGN, QStringLiteral("/dane/a.sig"), {0});
  // This event has a task and a result but no row from the worker. Both methods build on that row,
  // so they have to leave the tree empty.
  tree->setCounterSignatureResult(bare.get());
  tree->setResult(bare.get());
  EXPECT_EQ(0, tree->topLevelItemCount());
  for (int code : {0, 44}) {
    auto event = resultEvent(MRV_OP_COUNTERSIGN, QStringLiteral("/dane/%1.sig").arg(code), {code});
    // Made without a parent, as the worker would hand it over. The check below compares pointers:
    // the tree must insert this very item, not a copy.
    auto* row = new QTreeWidgetItem(QStringList{event->task->input}, Tree::InputFileItem);
    event->treeItem = row;
    tree->setCounterSignatureResult(event.get());
    ASSERT_EQ(row, tree->topLevelItem(tree->topLevelItemCount() - 1));
    EXPECT_EQ(nullptr, event->treeItem);
    ASSERT_EQ(1, row->childCount());
    EXPECT_EQ(code == 0 ? QStringLiteral("Kontrpodpisy zostały zapisane w pliku: \n") + event->task->output
                        : QStringLiteral("Błąd dodania kontrpodpisu: ") + engine->getErrorText(code),
              row->child(0)->text(0));
    EXPECT_EQ(code == 0 ? "ok-48.png" : "error-48.png", picturetest::pictureOf(row->icon(0), resultPictures(), 16));
    // A width of 0 leaves the column's width alone; the hint serves to give the row its height.
    EXPECT_EQ(QSize(0, 32), row->sizeHint(0));
    EXPECT_EQ(code, row->data(0, Tree::ResultCodeRole).toInt());
  }
  EXPECT_EQ(tree->topLevelItem(0), tree->currentItem());
  shots.shoot(tree.get(), QStringLiteral("countersigned"));

  // Verification: the status of the record the row holds picks the picture.
  static suitetest::ScratchDir pictureDir;
  static const picturetest::Pictures docPictures = {{"doc_green.png", QColor(0, 160, 0)},
                                                    {"doc_yellow.png", QColor(230, 200, 0)},
                                                    {"doc_red.png", QColor(200, 0, 0)}};
  // Static, like the folder it uses: the pictures are registered once per program run, and the
  // folder outlives this test.
  static const std::string failure = picturetest::registerPictures(pictureDir, "docs", docPictures, 16);
  ASSERT_EQ("", failure);
  auto verified = makeTree(MRV_OP_VERIFY);
  engine->opType = MRV_OP_VERIFY;
  struct Status {
    int status;  // 0: the row holds no record
    const char* picture;
  };
  // Status 4 gives green, 3 yellow, and the others tried give red. 5 is among them to show that a
  // value above the green one is not taken as better, and 0 that a row without a record falls to
  // red.
  for (const Status& s : {Status{4, "doc_green.png"}, Status{3, "doc_yellow.png"}, Status{2, "doc_red.png"},
                          Status{1, "doc_red.png"}, Status{5, "doc_red.png"}, Status{0, "doc_red.png"}}) {
    SCOPED_TRACE(s.status);
    auto event = resultEvent(MRV_OP_VERIFY, QStringLiteral("/dane/v%1.xml").arg(s.status), {0});
    auto* row = new QTreeWidgetItem(QStringList{QStringLiteral("ignored")}, Tree::InputFileItem);
    if (s.status != 0) {
      // The row gets a record of its own, apart from the event's. The event's status is set to 4
      // below, so a tree that read the wrong record would show green in each case.
      QSharedPointer<MVTaskParam> own(new MVTaskParam(MRV_OP_VERIFY));
      own->lowestStatus = s.status;
      row->setData(0, Tree::TaskParamRole, QVariant::fromValue(own));
    }
    // The event's record is not what decides.
    event->task->lowestStatus = 4;
    event->treeItem = row;
    verified->setResult(event.get());
    EXPECT_EQ(row, verified->topLevelItem(verified->topLevelItemCount() - 1));
    // The row came with another text; setResult replaces it with the input path of the event's
    // task.
    EXPECT_EQ(event->task->input, row->text(0));
    EXPECT_EQ(s.picture, picturetest::pictureOf(row->icon(0), docPictures, 16));
    EXPECT_EQ(0, row->data(0, Tree::ResultCodeRole).toInt());
    EXPECT_TRUE(row->isExpanded());
  }
  EXPECT_EQ(verified->topLevelItem(0), verified->currentItem());
  shots.shoot(verified.get(), QStringLiteral("verified"));
}

namespace {
// While it lives, this thread reads files as any user would: root's rights
// to read what its mode bits refuse are dropped from the thread's effective
// set (and given back after), so that a file of mode 000 is unreadable for
// the tree, the watcher and the test alike.
class OwnRightsOnly {
public:
  OwnRightsOnly()
  {
    // Version 3 describes 64-bit capability sets split over two 32-bit structures, hence the
    // arrays of two. The pid in the header stays 0, which means the calling thread.
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    if (::syscall(SYS_capget, &header_, kept_) != 0)
      return;
    __user_cap_data_struct lowered[2] = {kept_[0], kept_[1]};
    // Both capabilities have numbers below 32 (1 and 2), so they lie in the first structure and
    // the mask clears the bits of value 6. The permitted set is not touched; without it the
    // destructor could not raise them again.
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    // Also true for an ordinary user, whose bits were clear already. It stays false if either call
    // fails, and the destructor then restores nothing.
    held_ = ::syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~OwnRightsOnly()
  {
    if (held_)
      (void)::syscall(SYS_capset, &header_, kept_);
  }
  bool held() const { return held_; }

private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct kept_[2]{};
  bool held_ = false;
};
}  // namespace

// A file that is missing or that cannot be read when it is listed (given on
// the command line, chosen, dropped) is marked in its row at once, with the
// tool tip of its own cause, in a signing list and in a verification list;
// the tree sets no watch on the unreadable file (the system's refusal would
// be printed on the error output). Made readable, its mark goes on its
// folder's next change; a present file beside them is plain.
TEST_F(FileTreeE2E, MissingAndUnreadableFilesAreMarkedWhenListed)
{
  SignatureFileExtProfile txt(QStringLiteral("*.TXT"), SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED);
  engine->settings->insertSignatureFileExtProfile(txt);
  const struct {
    MrvOpType op;
    const char* folder;
  } cases[] = {{MRV_OP_SIGN, "listed-sign"}, {MRV_OP_VERIFY, "listed-verify"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    guitest::StepShots shots;
    // Both cases share one scratch folder, so the prefix keeps the files of the signing round
    // apart from those of the verification round.
    const std::string base = std::string(c.folder) + "-";
    put(files.file(base + "present.txt"));
    put(files.file(base + "locked.txt"));
    ASSERT_EQ(0, ::chmod(files.file(base + "locked.txt").c_str(), 0));
    const QString present = QString::fromStdString(files.file(base + "present.txt"));
    const QString locked = QString::fromStdString(files.file(base + "locked.txt"));
    const QString absent = QString::fromStdString(files.file(base + "absent.txt"));
    auto tree = makeTree(c.op);
    {
      // The rights are lowered just for the block in which the files are listed, and come back
      // when it ends.
      OwnRightsOnly rights;
      // An ordinary user passes at once, since mode 000 already stops them; for root the test
      // makes sense only if the rights were really dropped.
      ASSERT_TRUE(::geteuid() != 0 || rights.held()) << "root's read rights cannot be dropped";
      ASSERT_FALSE(QFile(locked).open(QIODevice::ReadOnly)) << "the locked file must be unreadable here";
      guitest::ModalAnswerer answerer;
      ::testing::internal::CaptureStderr();
      tree->filesAdded(QStringList{present, absent, locked});
      // The error output stays captured during this wait, so a message printed from the event loop
      // shortly after the listing is caught too.
      QTest::qWait(50);
      const std::string errors = guitest::ownErrorOutput(::testing::internal::GetCapturedStderr());
      EXPECT_EQ("", errors);
      EXPECT_TRUE(answerer.boxes.empty()) << answerer.boxes.front().text.toStdString();
    }
    ASSERT_EQ(QStringList({present, absent, locked}), topTexts(*tree));
    QTreeWidgetItem* presentRow = tree->findRow(present);
    QTreeWidgetItem* absentRow = tree->findRow(absent);
    QTreeWidgetItem* lockedRow = tree->findRow(locked);
    EXPECT_FALSE(Tree::isMarkedMissing(presentRow));
    EXPECT_EQ(present, presentRow->toolTip(0));
    EXPECT_TRUE(Tree::isMarkedMissing(absentRow));
    EXPECT_EQ(QStringLiteral("Plik nie istnieje: ") + absent, absentRow->toolTip(0));
    // The same mark serves for a file that exists but cannot be read; the tool tip, and in a
    // signing list the second column, tell the two causes apart.
    EXPECT_TRUE(Tree::isMarkedMissing(lockedRow));
    EXPECT_EQ(QStringLiteral("Brak dostępu do pliku: ") + locked, lockedRow->toolTip(0));
    EXPECT_FALSE(lockedRow->icon(0).isNull());
    if (c.op == MRV_OP_SIGN) {
      EXPECT_EQ(QStringLiteral("brak pliku"), absentRow->text(1));
      EXPECT_EQ(QString::fromUtf8("brak dostępu do pliku"), lockedRow->text(1));
    }
    shots.shoot(tree.get(), QString::fromLatin1(c.folder));

    // Readable again and created: the folder's change clears both marks, and
    // a signing row gets the format its name gives.
    ASSERT_EQ(0, ::chmod(locked.toLocal8Bit().constData(), 0644));
    // Has to follow the chmod: changing a file's mode does not alter the folder's entries, while
    // creating this file does. That change makes the tree look again, by which time the locked
    // file is readable, so one event clears both marks.
    put(absent.toStdString());
    QTRY_VERIFY_WITH_TIMEOUT(!Tree::isMarkedMissing(lockedRow) && !Tree::isMarkedMissing(absentRow), 10000);
    EXPECT_EQ(locked, lockedRow->toolTip(0));
    if (c.op == MRV_OP_SIGN) {
      EXPECT_EQ(presentRow->text(1), lockedRow->text(1));
      EXPECT_EQ(presentRow->text(1), absentRow->text(1));
    }
  }
}

// A listed file that is removed is marked as missing in its row (icon, tool
// tip, and the format column of a signing list); put back, it is plain again
// with its format. Rows of other files stay as they were.
TEST_F(FileTreeE2E, RemovedFileIsMarkedMissingUntilItIsBack)
{
  guitest::StepShots shots;
  SignatureFileExtProfile txt(QStringLiteral("*.TXT"), SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED);
  engine->settings->insertSignatureFileExtProfile(txt);
  const struct {
    MrvOpType op;
    const char* folder;
    int columns;
  } cases[] = {{MRV_OP_SIGN, "sign", 2}, {MRV_OP_VERIFY, "verify", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string base = std::string(c.folder) + "-";
    put(files.file(base + "gone.txt"));
    put(files.file(base + "kept.txt"));
    const QString gone = QString::fromStdString(files.file(base + "gone.txt"));
    const QString kept = QString::fromStdString(files.file(base + "kept.txt"));
    auto tree = makeTree(c.op);
    ASSERT_EQ(c.columns, tree->columnCount());
    tree->filesAdded(QStringList{gone, kept});
    ASSERT_EQ(2, tree->topLevelItemCount());
    QTreeWidgetItem* goneRow = tree->findRow(gone);
    QTreeWidgetItem* keptRow = tree->findRow(kept);
    ASSERT_NE(nullptr, goneRow);
    ASSERT_NE(nullptr, keptRow);
    // Kept to compare with after the file is back. In the one-column verification list this text
    // is empty before and after.
    const QString format = goneRow->text(1);
    EXPECT_FALSE(Tree::isMarkedMissing(goneRow));
    EXPECT_TRUE(goneRow->icon(0).isNull());

    // The tree is not told about the removal; the mark has to come from its own watching, for
    // which the next step allows ten seconds.
    ASSERT_TRUE(QFile::remove(gone));
    // The tree sees the removal by itself.
    QTRY_VERIFY_WITH_TIMEOUT(Tree::isMarkedMissing(goneRow), 10000);
    EXPECT_FALSE(goneRow->icon(0).isNull());
    EXPECT_EQ(QStringLiteral("Plik nie istnieje: ") + gone, goneRow->toolTip(0));
    if (c.columns == 2) {
      EXPECT_EQ(QStringLiteral("brak pliku"), goneRow->text(1));
      EXPECT_EQ(goneRow->toolTip(0), goneRow->toolTip(1));
    }
    // The row keeps its path: it is still the file's row.
    EXPECT_EQ(gone, tree->rowPath(goneRow));
    EXPECT_FALSE(Tree::isMarkedMissing(keptRow));
    // A present file's tool tip is its whole path.
    EXPECT_EQ(kept, keptRow->toolTip(0));
    shots.shoot(tree.get(), QString::fromLatin1(c.folder) + QStringLiteral("-missing"));

    // Created anew under the same path, so it is a different file to the system. The row found at
    // the start has to recover, with no icon, the plain path as tool tip and its former format.
    put(files.file(base + "gone.txt"));
    QTRY_VERIFY_WITH_TIMEOUT(!Tree::isMarkedMissing(goneRow), 10000);
    EXPECT_TRUE(goneRow->icon(0).isNull());
    EXPECT_EQ(gone, goneRow->toolTip(0));
    EXPECT_EQ(format, goneRow->text(1));
  }
}
