// The extension mapping editor in a host laid out like the format settings
// page: a FileExtListView over a one-column QStandardItemModel (the pattern as
// text, the entry in Qt::UserRole + 1, the deletion marker in Qt::UserRole + 5),
// the editor's delegate, add and delete buttons, and the page's two slots
// recording what the view tells them. Driven with real X11 input events;
// every step leaves a picture.
#include <QAbstractItemModelTester>
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include "gui_support.h"
#include "mainwindow/FileExtListView.h"
#include "mainwindow/FileExtListViewItemDelegate.h"
#include "mainwindow/FileExtValidator.h"
#include "mainwindow/GuiConstants.h"
#include "settings/SignatureFileExtProfile.h"

namespace {

constexpr int kEntryRole = Qt::UserRole + 1;
constexpr int kRemovingRole = Qt::UserRole + 5;

// The view, counting the context-menu events that reach its own handling.
class CountingView : public FileExtListView {
public:
  using FileExtListView::FileExtListView;
  int contextEvents = 0;

protected:
  bool event(QEvent* e) override
  {
    if (e->type() == QEvent::ContextMenu)
      ++contextEvents;
    return FileExtListView::event(e);
  }
};

// What the page's slots were told: the row's text and whether it carried the
// deletion marker.
struct Told {
  bool save;
  QString pattern;
  bool removing;
};

class Host : public QWidget {
public:
  Host()
  {
    auto* layout = new QHBoxLayout(this);
    view = new CountingView(this);
    layout->addWidget(view);
    auto* buttons = new QVBoxLayout;
    addButton = new QPushButton(QStringLiteral("+"), this);
    deleteButton = new QPushButton(QStringLiteral("-"), this);
    buttons->addWidget(addButton);
    buttons->addWidget(deleteButton);
    buttons->addStretch();
    layout->addLayout(buttons);
    resize(360, 260);

    view->setItemDelegate(new FileExtListViewItemDelegate(view));
    const SignatureFileExtProfile entries[] = {
        {QStringLiteral("*.*"), SGN_FORMAT_XADES, SGN_TYPE_DETACHED, true},
        {QStringLiteral("*.XML"), SGN_FORMAT_XADES, SGN_TYPE_ENVELOPED, true},
        {QStringLiteral("*.PDF"), SGN_FORMAT_PADES_VISIBLE, SGN_TYPE_ENVELOPING, true},
        {QStringLiteral("*.TXT"), SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED, false},
        {QStringLiteral("*.ODT"), SGN_FORMAT_ASIC, SGN_TYPE_DETACHED, false},
    };
    for (const SignatureFileExtProfile& e : entries) {
      auto* item = new QStandardItem(e.pattern);
      item->setData(QVariant::fromValue(e), kEntryRole);
      model.appendRow(item);
    }
    model.sort(0, Qt::AscendingOrder);
    view->setModel(&model);
    QObject::connect(view, &FileExtListView::modelDataSave, [this](QModelIndex& i) { record(true, i); });
    QObject::connect(view, &FileExtListView::modelDataSet, [this](QModelIndex& i) { record(false, i); });
    QObject::connect(addButton, &QPushButton::pressed, view, &FileExtListView::onAddAction);
    QObject::connect(deleteButton, &QPushButton::pressed, view, &FileExtListView::onDeleteAction);
  }

  QStringList rows() const
  {
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
      out << model.item(r)->text();
    return out;
  }
  QModelIndex row(const QString& pattern) const
  {
    const auto found = model.findItems(pattern, Qt::MatchExactly | Qt::MatchCaseSensitive);
    return found.isEmpty() ? QModelIndex() : found.first()->index();
  }
  SignatureFileExtProfile entry(const QString& pattern) const
  {
    return row(pattern).data(kEntryRole).value<SignatureFileExtProfile>();
  }
  QLineEdit* editorOf(const QModelIndex& index) const { return qobject_cast<QLineEdit*>(view->indexWidget(index)); }
  // Where a row lies in the host's window.
  QPoint pointOf(const QModelIndex& index) const
  {
    return view->viewport()->mapTo(window(), view->visualRect(index).center());
  }

  QStandardItemModel model;
  QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
  CountingView* view;
  QPushButton* addButton;
  QPushButton* deleteButton;
  std::vector<Told> told;

private:
  void record(bool save, QModelIndex& index)
  {
    told.push_back({save, index.data().toString(), index.data(kRemovingRole).toBool()});
  }
};

class ExtEditorE2E : public guitest::GuiTest {
protected:
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    host.reset(new Host);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    host->activateWindow();
    ASSERT_TRUE(guitest::spinUntil([&] { return host->isActiveWindow(); }, 5000));
  }
  void TearDown() override
  {
    host.reset();
    guitest::GuiTest::TearDown();
  }

  // Opens the editor of a row with a double click through the window system,
  // as a user does.
  QLineEdit* doubleClickEditor(const QModelIndex& index, int waitMs = 2000)
  {
    QTest::mouseDClick(host->windowHandle(), Qt::LeftButton, {}, host->pointOf(index));
    guitest::spinUntil([&] { return host->editorOf(index) != nullptr; }, waitMs);
    return host->editorOf(index);
  }
  // Replaces the editor's text by pasting `text` over it, as a user does.
  static void paste(QLineEdit* editor, const QString& text)
  {
    QApplication::clipboard()->setText(text);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
  }
  // Commits the editor with Return and waits until it is gone.
  static bool commit(QLineEdit* editor)
  {
    QPointer<QLineEdit> e(editor);
    QTest::keyClick(editor, Qt::Key_Return);
    return guitest::spinUntil([&] { return e.isNull() || !e->isVisible(); }, 5000);
  }
  // A right click through the window system (so that Qt makes the
  // context-menu event itself); the menu that popped up.
  QMenu* rightClick(const QModelIndex& index)
  {
    QTest::mouseClick(host->windowHandle(), Qt::RightButton, {}, host->pointOf(index));
    guitest::spinUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, 3000);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
  }

  std::unique_ptr<Host> host;
  guitest::StepShots shots;
};

const QStringList kStart = {QStringLiteral("*.*"), QStringLiteral("*.ODT"), QStringLiteral("*.PDF"),
                            QStringLiteral("*.TXT"), QStringLiteral("*.XML")};

TEST(ExtValidator, KeepsThePrefixAndCapitals)
{
  QStandardItemModel model;
  FileExtValidator validator(&model, nullptr);
  struct Case {
    const char* input;
    int position;
    const char* output;
    int outPosition;
  } cases[] = {
      {" *.pdf ", 7, "*.PDF", 5},     // trimmed: the cursor stays inside the text
      {"pdf", 3, "*.", 2},            // no prefix: the bare prefix
      {"*.", 2, "*.", 2},             //
      {"", 0, "*.", 2},               //
      {"  ", 1, "*.", 2},             //
      {".pdf", 4, "*.", 2},           //
      {"*pdf", 4, "*.", 2},           //
      {"**.pdf", 6, "*.", 2},         //
      {"*.tar.gz", 3, "*.TAR.GZ", 3}, // the cursor where it was
      {"*.źdź", 5, "*.ŹDŹ", 5},       //
      {"\t*.x\n", 2, "*.X", 2},       //
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    QString text = QString::fromUtf8(c.input);
    int position = c.position;
    EXPECT_EQ(QValidator::Acceptable, validator.validate(text, position));
    EXPECT_EQ(QString::fromUtf8(c.output), text);
    EXPECT_EQ(c.outPosition, position);
  }
}

TEST_F(ExtEditorE2E, PastedPatternIsNormalisedAndStoredInOrder)
{
  shots.shoot(host.get(), "start");
  ASSERT_EQ(kStart, host->rows());

  // A new extension through the add button: a "*." row with its editor open.
  QTest::mouseClick(host->addButton, Qt::LeftButton);
  QLineEdit* editor = host->editorOf(host->row(QStringLiteral("*.")));
  ASSERT_NE(nullptr, editor);
  EXPECT_EQ(QStringLiteral("*."), editor->text());
  EXPECT_EQ(host->row(QStringLiteral("*.")), host->view->currentIndex());
  shots.shoot(host.get(), "added");
  paste(editor, QStringLiteral(" *.docx "));
  EXPECT_EQ(QStringLiteral("*.DOCX"), editor->text());
  shots.shoot(host.get(), "typed");
  ASSERT_TRUE(commit(editor));
  EXPECT_EQ((QStringList{"*.*", "*.DOCX", "*.ODT", "*.PDF", "*.TXT", "*.XML"}), host->rows());
  const SignatureFileExtProfile added = host->entry(QStringLiteral("*.DOCX"));
  EXPECT_EQ(QStringLiteral("*.DOCX"), added.pattern);
  EXPECT_EQ(SGN_FORMAT_XADES, added.format);
  EXPECT_EQ(SGN_TYPE_DETACHED, added.packaging);
  EXPECT_FALSE(added.predefined);
  shots.shoot(host.get(), "committed");

  // Renaming a row keeps its format and packaging and re-sorts the list.
  editor = doubleClickEditor(host->row(QStringLiteral("*.TXT")));
  ASSERT_NE(nullptr, editor);
  EXPECT_EQ(QStringLiteral("*.TXT"), editor->text());
  paste(editor, QStringLiteral("*.abc"));
  ASSERT_TRUE(commit(editor));
  EXPECT_EQ((QStringList{"*.*", "*.ABC", "*.DOCX", "*.ODT", "*.PDF", "*.XML"}), host->rows());
  const SignatureFileExtProfile renamed = host->entry(QStringLiteral("*.ABC"));
  EXPECT_EQ(QStringLiteral("*.ABC"), renamed.pattern);
  EXPECT_EQ(SGN_FORMAT_CADES_CMS, renamed.format);
  EXPECT_EQ(SGN_TYPE_DETACHED, renamed.packaging);
  shots.shoot(host.get(), "renamed");

  // Its own unchanged pattern is no duplicate.
  editor = doubleClickEditor(host->row(QStringLiteral("*.ODT")));
  ASSERT_NE(nullptr, editor);
  guitest::ModalAnswerer answerer;
  ASSERT_TRUE(commit(editor));
  EXPECT_EQ(0, answerer.dialogs);
  EXPECT_EQ((QStringList{"*.*", "*.ABC", "*.DOCX", "*.ODT", "*.PDF", "*.XML"}), host->rows());
}

TEST_F(ExtEditorE2E, DuplicateShowsItsBoxAndTheRowGoes)
{
  QTest::mouseClick(host->addButton, Qt::LeftButton);
  QLineEdit* editor = host->editorOf(host->row(QStringLiteral("*.")));
  ASSERT_NE(nullptr, editor);
  paste(editor, QStringLiteral(" *.pdf "));
  EXPECT_EQ(QStringLiteral("*.PDF"), editor->text());
  shots.shoot(host.get(), "typed-duplicate");
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (box == nullptr) {
      w->close();
      return;
    }
    icon = box->icon();
    buttons = box->standardButtons();
    shots.shoot(box, "duplicate-box");
    box->accept();
  });
  ASSERT_TRUE(commit(editor));
  ASSERT_EQ(1u, answerer.boxes.size());
  EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), answerer.boxes[0].title);
  EXPECT_EQ(QStringLiteral("Rozszerzenie już istnieje!"), answerer.boxes[0].text);
  EXPECT_EQ(QMessageBox::Critical, icon);
  EXPECT_EQ(QMessageBox::StandardButtons(QMessageBox::Ok), buttons);
  // The edited row is gone; the row that had the pattern stays as it was.
  EXPECT_EQ(kStart, host->rows());
  EXPECT_TRUE(host->entry(QStringLiteral("*.PDF")).predefined);
  EXPECT_EQ(SGN_FORMAT_PADES_VISIBLE, host->entry(QStringLiteral("*.PDF")).format);
  shots.shoot(host.get(), "after-duplicate");

  // Renaming an existing row to another's pattern removes the renamed row.
  editor = doubleClickEditor(host->row(QStringLiteral("*.TXT")));
  ASSERT_NE(nullptr, editor);
  paste(editor, QStringLiteral("*.odt"));
  ASSERT_TRUE(commit(editor));
  EXPECT_EQ(2u, answerer.boxes.size());
  EXPECT_EQ((QStringList{"*.*", "*.ODT", "*.PDF", "*.XML"}), host->rows());
  EXPECT_EQ(SGN_FORMAT_ASIC, host->entry(QStringLiteral("*.ODT")).format);
}

TEST_F(ExtEditorE2E, BarePrefixDeletesTheRow)
{
  // "pdf" has no prefix: the editor holds "*.", and committing it deletes the row.
  QTest::mouseClick(host->addButton, Qt::LeftButton);
  QLineEdit* editor = host->editorOf(host->row(QStringLiteral("*.")));
  ASSERT_NE(nullptr, editor);
  paste(editor, QStringLiteral("pdf"));
  EXPECT_EQ(QStringLiteral("*."), editor->text());
  shots.shoot(host.get(), "typed-pdf");
  ASSERT_TRUE(commit(editor));
  EXPECT_EQ(kStart, host->rows());
  shots.shoot(host.get(), "bare-new-row-gone");

  // An existing row emptied down to "*." goes as well, marked first.
  host->told.clear();
  editor = doubleClickEditor(host->row(QStringLiteral("*.TXT")));
  ASSERT_NE(nullptr, editor);
  paste(editor, QStringLiteral("   "));
  EXPECT_EQ(QStringLiteral("*."), editor->text());
  ASSERT_TRUE(commit(editor));
  EXPECT_EQ((QStringList{"*.*", "*.ODT", "*.PDF", "*.XML"}), host->rows());
  for (const Told& t : host->told) {
    if (t.save && t.pattern == QLatin1String("*.TXT")) {
      EXPECT_TRUE(t.removing) << "the page was asked to store into the row being removed";
    }
  }
  shots.shoot(host.get(), "bare-existing-row-gone");
}

TEST_F(ExtEditorE2E, PredefinedRowsGetNoEditorAndStay)
{
  for (const QString& p : {QStringLiteral("*.*"), QStringLiteral("*.PDF"), QStringLiteral("*.XML")}) {
    SCOPED_TRACE(p.toStdString());
    const QModelIndex index = host->row(p);
    EXPECT_EQ(nullptr, doubleClickEditor(index, 300));
    host->view->setCurrentIndex(index);
    host->view->edit(index);
    QApplication::processEvents();
    EXPECT_EQ(nullptr, host->view->indexWidget(index));
    // Neither the delete button nor the menu's action removes it.
    QTest::mouseClick(host->deleteButton, Qt::LeftButton);
    host->view->contextMenu()->actions().at(1)->trigger();
    EXPECT_EQ(kStart, host->rows());
  }
  shots.shoot(host.get(), "predefined-kept");
  // A row of the user's gets its editor, and the delete button removes it.
  QLineEdit* editor = doubleClickEditor(host->row(QStringLiteral("*.TXT")));
  ASSERT_NE(nullptr, editor);
  EXPECT_NE(nullptr, editor->validator());
  QTest::keyClick(editor, Qt::Key_Escape);
  QTest::mouseClick(host->deleteButton, Qt::LeftButton);
  EXPECT_EQ((QStringList{"*.*", "*.ODT", "*.PDF", "*.XML"}), host->rows());

  // With no selection, delete does nothing.
  host->view->clearSelection();
  host->view->onDeleteAction();
  EXPECT_EQ((QStringList{"*.*", "*.ODT", "*.PDF", "*.XML"}), host->rows());
}

TEST_F(ExtEditorE2E, RightClickOpensTheMenu)
{
  const QModelIndex txt = host->row(QStringLiteral("*.TXT"));
  QMenu* menu = rightClick(txt);
  ASSERT_NE(nullptr, menu);
  EXPECT_EQ(host->view->contextMenu(), menu);
  EXPECT_TRUE(menu->geometry().contains(QCursor::pos()) || menu->geometry().topLeft() ==
                                                                 host->mapToGlobal(host->pointOf(txt)));
  EXPECT_EQ(1, host->view->contextEvents) << "the list's own handling did not see the event";
  const QList<QAction*> actions = menu->actions();
  ASSERT_EQ(2, actions.size());
  EXPECT_EQ(QStringLiteral("Dodaj rozszerzenie"), actions[0]->text());
  EXPECT_EQ(QStringLiteral("Usuń rozszerzenie"), actions[1]->text());
  EXPECT_FALSE(actions[0]->icon().isNull());
  EXPECT_FALSE(actions[1]->icon().isNull());
  EXPECT_EQ(txt, host->view->currentIndex());
  shots.shoot(nullptr, "menu-on-row");

  // Its delete action removes the row clicked on.
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(actions[1]).center());
  ASSERT_TRUE(guitest::spinUntil([&] { return !menu->isVisible(); }, 3000));
  EXPECT_EQ((QStringList{"*.*", "*.ODT", "*.PDF", "*.XML"}), host->rows());
  shots.shoot(host.get(), "deleted-from-menu");

  // Its add action opens a new row's editor; a second add while that row is
  // unfinished changes nothing.
  menu = rightClick(host->row(QStringLiteral("*.ODT")));
  ASSERT_NE(nullptr, menu);
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions()[0]).center());
  ASSERT_TRUE(guitest::spinUntil([&] { return !menu->isVisible(); }, 3000));
  ASSERT_NE(nullptr, host->editorOf(host->row(QStringLiteral("*."))));
  shots.shoot(host.get(), "added-from-menu");
  QTest::keyClick(host->editorOf(host->row(QStringLiteral("*."))), Qt::Key_Escape);
  const QStringList unfinished = host->rows();
  EXPECT_EQ((QStringList{"*.*", "*.ODT", "*.PDF", "*.XML", "*."}), unfinished);
  host->view->onAddAction();
  EXPECT_EQ(unfinished, host->rows());
}

TEST_F(ExtEditorE2E, TheRowLeftAndTheRowEnteredAreTold)
{
  host->view->setCurrentIndex(host->row(QStringLiteral("*.ODT")));
  host->told.clear();
  QTest::mouseClick(host->view->viewport(), Qt::LeftButton, {},
                    host->view->visualRect(host->row(QStringLiteral("*.TXT"))).center());
  ASSERT_EQ(2u, host->told.size());
  EXPECT_TRUE(host->told[0].save);
  EXPECT_EQ(QStringLiteral("*.ODT"), host->told[0].pattern);
  EXPECT_FALSE(host->told[1].save);
  EXPECT_EQ(QStringLiteral("*.TXT"), host->told[1].pattern);

  // setIndex shows a row without changing the current one; an invalid index is ignored.
  host->told.clear();
  host->view->setIndex(host->row(QStringLiteral("*.PDF")));
  host->view->setIndex(QModelIndex());
  ASSERT_EQ(1u, host->told.size());
  EXPECT_FALSE(host->told[0].save);
  EXPECT_EQ(QStringLiteral("*.PDF"), host->told[0].pattern);
  EXPECT_EQ(host->row(QStringLiteral("*.TXT")), host->view->currentIndex());
}

TEST_F(ExtEditorE2E, RowsWithoutAnEntryGetTheStandardEditor)
{
  auto* plain = new QStandardItem(QStringLiteral("zwykły"));
  host->model.appendRow(plain);
  QLineEdit* editor = doubleClickEditor(plain->index());
  ASSERT_NE(nullptr, editor);
  EXPECT_EQ(nullptr, editor->validator());
  paste(editor, QStringLiteral("abc"));
  ASSERT_TRUE(commit(editor));
  EXPECT_EQ(QStringLiteral("abc"), plain->text());
  EXPECT_EQ(QStringLiteral("abc"), host->rows().last());
}

}  // namespace
