// The item-type wizard page and the LONG-form document dialog: the check-box
// rows of their files, the page's tool bar, and the dialog's OK with and
// without a checked document.
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include "documents/SelectItemsTypeWizardPage.h"
#include "documents/UserSelectLongConvertDocumentsDialog.h"
#include "documents/UserSelectLongConvertDocumentsTreeWidget.h"
#include "gui_support.h"
#include "mainwindow/GuiConstants.h"

namespace {

// The three names have different extensions, and the expected rows keep this order, which the
// checks on the user's list rely on too.
const QStringList kFiles = {QStringLiteral("/dane/umowa.pdf.sig"), QStringLiteral("/dane/aneks.xml"),
                            QStringLiteral("/dane/zalacznik.p7s")};

// Every row: a checked box in column 0 and the path in column 1.
void expectCheckedRows(UserSelectLongConvertDocumentsTreeWidget* tree, const QStringList& files)
{
  // A failed ASSERT leaves only this helper, not the test that called it. A caller that goes on to
  // use the tree has to look at HasFatalFailure() itself, as the dialog test does.
  ASSERT_NE(nullptr, tree);
  ASSERT_EQ(files.size(), tree->topLevelItemCount());
  for (int i = 0; i < files.size(); ++i) {
    QTreeWidgetItem* row = tree->topLevelItem(i);
    EXPECT_EQ(files[i], row->text(1));
    // The check box is a widget laid over the cell and not the item's own check state, so it has
    // to be fetched through itemWidget and can be null when the row was built without one.
    auto* box = qobject_cast<QCheckBox*>(tree->itemWidget(row, 0));
    ASSERT_NE(nullptr, box) << i;
    EXPECT_TRUE(box->isChecked()) << i;
    EXPECT_EQ(QSize(40, 20), row->sizeHint(0));
    EXPECT_EQ(QSize(20, 20), row->sizeHint(1));
  }
  EXPECT_EQ(QStringLiteral("Plik"), tree->headerItem()->text(1));
  EXPECT_EQ(QString(), tree->headerItem()->text(0));
}

class ItemsTypePage : public guitest::GuiTest {};

TEST_F(ItemsTypePage, FilesToolBarAndTitles)
{
  SelectItemsTypeWizardPage page;
  page.show();
  EXPECT_EQ(QStringLiteral("Form"), page.windowTitle());
  auto* group = page.findChild<QGroupBox*>(QStringLiteral("selectedFilesGroupBox"));
  ASSERT_NE(nullptr, group);
  EXPECT_EQ(QStringLiteral("GroupBox"), group->title());
  // Replaces the title so that the language change at the end of the test has something to undo;
  // without this the last title check would pass even if the event did nothing.
  page.setGroupBoxText(QStringLiteral("Pliki do przekształcenia"));
  EXPECT_EQ(QStringLiteral("Pliki do przekształcenia"), group->title());

  auto* bar = page.findChild<MVToolBar*>(QStringLiteral("mvFileToolbar"));
  ASSERT_NE(nullptr, bar);
  EXPECT_EQ(60, bar->height());
  for (MVToolBar::ToolButtonType t : {MVToolBar::AddFiles, MVToolBar::AddFolder, MVToolBar::RemoveFile,
                                      MVToolBar::RemoveAll, MVToolBar::AddAttachments, MVToolBar::Help}) {
    EXPECT_TRUE(bar->toolButtonVisible(t)) << t;
    EXPECT_TRUE(bar->toolButtonEnabled(t)) << t;
  }
  EXPECT_FALSE(bar->toolButtonVisible(MVToolBar::DocumentView)) << "a button the page does not have";
  // Enabled and visible are set separately on two different buttons, and a third button is checked
  // afterwards to show that the change stays with the button named.
  page.setToolButtonEnabled(MVToolBar::RemoveFile, false);
  page.setToolButtonVisible(MVToolBar::Help, false);
  EXPECT_FALSE(bar->toolButtonEnabled(MVToolBar::RemoveFile));
  EXPECT_FALSE(bar->toolButtonVisible(MVToolBar::Help));
  EXPECT_TRUE(bar->toolButtonVisible(MVToolBar::AddFiles));

  // The page gets a copy while the rows are compared with the constant list, so a change made to
  // the argument could not hide a wrong row.
  QStringList files = kFiles;
  page.fillView(files);
  auto* tree = page.findChild<UserSelectLongConvertDocumentsTreeWidget*>(QStringLiteral("treeWidget"));
  expectCheckedRows(tree, kFiles);
  EXPECT_TRUE(page.getUserList().isEmpty()) << "nothing fills the page's list";

  // The page's own texts come back on a language change.
  QEvent change(QEvent::LanguageChange);
  // sendEvent delivers at once, before it returns, so the texts can be checked on the next lines
  // without running an event loop.
  QCoreApplication::sendEvent(&page, &change);
  EXPECT_EQ(QStringLiteral("GroupBox"), group->title());
  EXPECT_EQ(QStringLiteral("Plik"), tree->headerItem()->text(1));
}

class LongDocumentsDialog : public guitest::GuiTest {};

// OK with nothing checked says so and keeps the dialog; with checked rows it
// keeps them in row order and closes after its box; Cancel keeps nothing.
TEST_F(LongDocumentsDialog, OkTakesTheCheckedDocuments)
{
  UserSelectLongConvertDocumentsDialog dialog;
  EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), dialog.windowTitle());
  auto* title = dialog.findChild<QLabel*>(QStringLiteral("labelTitle"));
  auto* label = dialog.findChild<QLabel*>(QStringLiteral("label"));
  ASSERT_TRUE(title != nullptr && label != nullptr);
  EXPECT_EQ(QStringLiteral("Przekształcanie do postaci LONG"), title->text());
  EXPECT_EQ(QStringLiteral("Lista dokumentów zweryfikowanych poprawnie."), label->text());
  QStringList files = kFiles;
  dialog.fillView(files);
  auto* tree = dialog.findChild<UserSelectLongConvertDocumentsTreeWidget*>(QStringLiteral("treeWidget"));
  expectCheckedRows(tree, kFiles);
  // Stops here if the helper failed, because the lambdas below use the tree and its check boxes
  // without further null checks.
  ASSERT_FALSE(HasFatalFailure());
  auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  ASSERT_NE(nullptr, buttons);
  // Looks the box up afresh by row number at each use, so no pointer to a check box is kept across
  // the clicks.
  auto box = [&](int row) { return qobject_cast<QCheckBox*>(tree->itemWidget(tree->topLevelItem(row), 0)); };

  int result = -1;
  bool openAfterNone = false;
  int step = 0;
  // Called for modal windows, which here includes the dialog under test as well as its message
  // boxes. Message boxes are accepted so that the click that opened them can return; a window of
  // another kind counts as a failure and is closed so that exec() does not hang.
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    if (auto* message = qobject_cast<QMessageBox*>(w)) {
      message->accept();
      return;
    }
    if (w != &dialog) {
      ADD_FAILURE() << w->metaObject()->className();
      w->close();
      return;
    }
    // The clicks are queued so that the answerer's callback returns first; each OK opens a message
    // box that the answerer must be free to answer while click() is still waiting.
    QTimer::singleShot(0, &dialog, [&] {
      // The step counter lets the scenario run once only, even if the answerer is called for the
      // dialog again.
      if (step++ == 0) {
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
          box(i)->setChecked(false);
        buttons->button(QDialogButtonBox::Ok)->click();
        // Read after click() has returned, thus after the first message box was closed: the dialog
        // must still be open.
        openAfterNone = dialog.isVisible();
        // Row 2 is checked before row 0, so the expected result of row 0 followed by row 2 shows
        // that the order comes from the rows and not from the order of checking.
        box(2)->setChecked(true);
        box(0)->setChecked(true);
        buttons->button(QDialogButtonBox::Ok)->click();
      }
    });
  });
  result = dialog.exec();
  EXPECT_EQ(QDialog::Accepted, result);
  EXPECT_TRUE(openAfterNone);
  EXPECT_EQ((QStringList{kFiles[0], kFiles[2]}), dialog.getUserList());
  // Two OK clicks make two boxes, in click order: the first for the empty choice, the second for
  // the accepted one.
  ASSERT_EQ(2u, answerer.boxes.size());
  EXPECT_EQ(QStringLiteral("Nie wybrano żadnego dokumentu."), answerer.boxes[0].text);
  EXPECT_EQ(QStringLiteral("Debug Message : To wywołanie nie powinno sie zdarzyc!"), answerer.boxes[1].text);
  EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), answerer.boxes[1].title);
}

TEST_F(LongDocumentsDialog, CancelTakesNothing)
{
  UserSelectLongConvertDocumentsDialog dialog;
  QStringList files = kFiles;
  dialog.fillView(files);
  auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  ASSERT_NE(nullptr, buttons);
  // Cancel is queued for the same reason as OK above. Other windows are closed, yet they would
  // still show up in answerer.boxes, which must be empty.
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    if (w == &dialog)
      QTimer::singleShot(0, &dialog, [&] { buttons->button(QDialogButtonBox::Cancel)->click(); });
    else
      w->close();
  });
  EXPECT_EQ(QDialog::Rejected, dialog.exec());
  // The rows started out checked, so an empty list shows that the choice is taken over on OK only,
  // not when the view is filled.
  EXPECT_TRUE(dialog.getUserList().isEmpty());
  EXPECT_TRUE(answerer.boxes.empty());
}

}  // namespace
