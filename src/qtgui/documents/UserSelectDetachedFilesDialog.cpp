/*
 * Lets the user say where the detached documents of signed files are and writes the answers into
 * the tasks. fillView() makes one top row per task, with its missing documents as children; a
 * double click or the context menu opens a file dialog, and the chosen path goes into column 1
 * together with a flag. accept() reads the flagged rows and edits the tasks' lists, which stay
 * untouched until then. The rows hold shared pointers, so the edits reach the very tasks given to
 * fillView().
 */
#include "documents/UserSelectDetachedFilesDialog.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "documents/DialogParts.h"
#include "engine/MVTaskParam.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MVGuiUtils.h"

namespace {

// The status that makes fillView() list a document; other values leave it out.
constexpr int kDocumentMissing = -16;

}  // namespace

UserSelectDetachedFilesTreeWidget::UserSelectDetachedFilesTreeWidget(QWidget* parent) : QTreeWidget(parent) {}

// The test turns away signature rows and the null that documentRow() gives for a bad index. The
// flag marks a row as chosen, not the text, since column 1 holds a not-found note from the start.
void UserSelectDetachedFilesTreeWidget::setChosenDocument(QTreeWidgetItem* row, const QString& path)
{
  if (row == nullptr || row->type() != DocumentItem)
    return;
  row->setText(1, QDir::toNativeSeparators(path));
  row->setData(1, DocumentChosenRole, true);
}

void UserSelectDetachedFilesTreeWidget::onFindDocAction()
{
  const QList<QTreeWidgetItem*> selected = selectedItems();
  if (selected.isEmpty())
    return;
  QTreeWidgetItem* row = selected.first();
  if (row->type() != DocumentItem)
    return;
  const QString looked = row->text(0);
  // The dialog opens in the folder of the name looked for, /docs for /docs/a.pdf, or in the user's
  // last path when the name is empty.
  const QString start = looked.isEmpty() ? MVGuiUtils::getUserLastPath() : QFileInfo(looked).absolutePath();
  QFileDialog::Options options = QFileDialog::DontResolveSymlinks;
  // With no context or settings to ask, Qt's own dialog is used.
  if (mrvGuiCtx == nullptr || mrvGuiCtx->settings == nullptr || mrvGuiCtx->settings->DontUseNativeFileDialogs)
    options |= QFileDialog::DontUseNativeDialog;
  const QString chosen = QFileDialog::getOpenFileName(this, tr("Wybierz plik"), start, QString(), nullptr, options);
  // An empty name means the user cancelled: the row keeps what it had.
  if (!chosen.isEmpty())
    setChosenDocument(row, chosen);
}

void UserSelectDetachedFilesTreeWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
  QTreeWidgetItem* row = itemAt(event->pos());
  if (row == nullptr || row->type() != DocumentItem) {
    event->ignore();
    return;
  }
  // onFindDocAction() works on the selection, so the row under the pointer is made current first.
  setCurrentItem(row);
  onFindDocAction();
  event->accept();
}

void UserSelectDetachedFilesTreeWidget::contextMenuEvent(QContextMenuEvent* event)
{
  QTreeWidgetItem* row = itemAt(event->pos());
  if (row == nullptr || row->type() != DocumentItem) {
    event->ignore();
    return;
  }
  setCurrentItem(row);
  QMenu menu(this);
  QAction* find = menu.addAction(tr("Wskaż dokument"));
  connect(find, &QAction::triggered, this, &UserSelectDetachedFilesTreeWidget::onFindDocAction);
  // exec() returns once the menu is closed, so the menu can live on the stack.
  menu.exec(event->globalPos());
  event->accept();
}

UserSelectDetachedFilesDialog::UserSelectDetachedFilesDialog(QWidget* parent)
    : QDialog(parent),
      header_(nullptr),
      labelIcon_(nullptr),
      labelTitle_(nullptr),
      labelSubtitle_(nullptr),
      treeWidget_(nullptr),
      buttonBox_(nullptr)
{
  setObjectName(QStringLiteral("UserSelectDetachedFilesDialog"));
  resize(808, 565);
  setWindowIcon(QIcon(QStringLiteral(":/images/images/app_icon.png")));
  setWindowTitle(appDisplayName());

  auto* layout = new QVBoxLayout(this);
  layout->setObjectName(QStringLiteral("verticalLayout"));
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  QHBoxLayout* band = nullptr;
  header_ = dialogparts::whiteBand(this, band);
  labelIcon_ = new QLabel(header_);
  labelIcon_->setObjectName(QStringLiteral("labelIcon"));
  labelIcon_->setFixedSize(36, 36);
  labelIcon_->setScaledContents(true);
  labelIcon_->setPixmap(QPixmap(QStringLiteral(":/images/images/document-48.png")));
  band->addWidget(labelIcon_);
  // The title and the two lines of the wrapped subtitle share the band's
  // fixed height: thin margins and spacing give them the room.
  band->setContentsMargins(9, 4, 9, 4);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  labelTitle_ = new QLabel(header_);
  labelTitle_->setObjectName(QStringLiteral("labelTitle"));
  labelSubtitle_ = new QLabel(header_);
  labelSubtitle_->setObjectName(QStringLiteral("labelSubtitle"));
  labelSubtitle_->setWordWrap(true);
  texts->addWidget(labelTitle_);
  texts->addWidget(labelSubtitle_);
  band->addLayout(texts, 1);
  layout->addWidget(header_);

  layout->addWidget(dialogparts::greyLine(this, "line"));
  treeWidget_ = new UserSelectDetachedFilesTreeWidget(this);
  treeWidget_->setObjectName(QStringLiteral("treeWidget"));
  treeWidget_->setColumnCount(2);
  layout->addWidget(treeWidget_);
  layout->addWidget(dialogparts::greyLine(this, "line_2"));

  buttonBox_ = new QDialogButtonBox(QDialogButtonBox::Ok, Qt::Horizontal, this);
  buttonBox_->setObjectName(QStringLiteral("buttonBox"));
  buttonBox_->setMinimumHeight(56);
  layout->addWidget(buttonBox_);

  // The folder picture of the document rows; the style's folder where the
  // pictures lack it.
  const QPixmap folder(QStringLiteral(":/images/images/folder.png"));
  folderIcon_ = folder.isNull() ? style()->standardIcon(QStyle::SP_DirIcon)
                                : QIcon(folder.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));

  // Comes after the labels are created, because retranslateUi() uses them unchecked.
  retranslateUi();
  // Matches slots to children by object name, on_buttonBox_accepted() to buttonBox: a change of
  // that name must be made in both places, and the compiler does not notice a mismatch.
  QMetaObject::connectSlotsByName(this);
}

void UserSelectDetachedFilesDialog::retranslateUi()
{
  labelTitle_->setStyleSheet(QStringLiteral("font-size: 12px;\nfont-weight: bold;"));
  labelTitle_->setText(tr("Wskaż położenie dokumentów"));
  labelSubtitle_->setText(tr("Nie wszystkie dokumenty odłączone zostały odnalezione. Wskaż położenie dokumentów "
                             "umieszczonych na poniższej liście."));
}

void UserSelectDetachedFilesDialog::changeEvent(QEvent* event)
{
  if (event->type() == QEvent::LanguageChange)
    retranslateUi();
  QDialog::changeEvent(event);
}

void UserSelectDetachedFilesDialog::fillView(std::list<QSharedPointer<MVTaskParam>>& tasks)
{
  treeWidget_->clear();
  treeWidget_->setHeaderLabels({tr("Dokument"), tr("Położenie dokumentu")});
  for (const QSharedPointer<MVTaskParam>& task : tasks) {
    if (!task)
      continue;
    // A task gets its row even when nothing is missing; the row then has no children.
    auto* signature =
        new QTreeWidgetItem(treeWidget_, QStringList{task->input}, UserSelectDetachedFilesTreeWidget::SignatureFileItem);
    signature->setData(0, UserSelectDetachedFilesTreeWidget::TaskParamRole, QVariant::fromValue(task));
    // The two lists are read index by index, up to the end of the shorter one. With files a, b, c
    // and statuses 0, -16, only b is listed: a is not missing and c has no status.
    for (int i = 0; i < task->detachedFileStatus.size() && i < task->detachedFiles.size(); ++i) {
      if (task->detachedFileStatus.at(i) != kDocumentMissing)
        continue;
      auto* document = new QTreeWidgetItem(signature, QStringList{task->detachedFiles.at(i), tr("Nie znaleziono...")},
                                           UserSelectDetachedFilesTreeWidget::DocumentItem);
      document->setIcon(1, folderIcon_);
      document->setData(1, UserSelectDetachedFilesTreeWidget::DocumentChosenRole, false);
    }
  }
  // Expanded before the column is sized, so that the document names count in its width.
  treeWidget_->expandAll();
  treeWidget_->resizeColumnToContents(0);
  treeWidget_->setColumnWidth(0, treeWidget_->columnWidth(0) + 50);
}

// Numbers the document rows from 0 across all signatures. With 2 and 3 children, row 3 passes the
// first signature, becomes 1 and gives the second signature's second child; row 5 becomes 3, then
// 0, and ends as null.
QTreeWidgetItem* UserSelectDetachedFilesDialog::documentRow(int row) const
{
  if (row < 0)
    return nullptr;
  for (int t = 0; t < treeWidget_->topLevelItemCount(); ++t) {
    QTreeWidgetItem* signature = treeWidget_->topLevelItem(t);
    if (row < signature->childCount())
      return signature->child(row);
    row -= signature->childCount();
  }
  return nullptr;
}

// Valid rows for documentRow() run from 0 to this count less 1.
int UserSelectDetachedFilesDialog::rowCount() const
{
  int n = 0;
  for (int t = 0; t < treeWidget_->topLevelItemCount(); ++t)
    n += treeWidget_->topLevelItem(t)->childCount();
  return n;
}

void UserSelectDetachedFilesDialog::setChosenFile(int row, const QString& path)
{
  UserSelectDetachedFilesTreeWidget::setChosenDocument(documentRow(row), path);
}

void UserSelectDetachedFilesDialog::on_buttonBox_accepted() { accept(); }

void UserSelectDetachedFilesDialog::on_buttonBox_rejected() { reject(); }

void UserSelectDetachedFilesDialog::accept()
{
  using Tree = UserSelectDetachedFilesTreeWidget;
  for (int t = 0; t < treeWidget_->topLevelItemCount(); ++t) {
    QTreeWidgetItem* signature = treeWidget_->topLevelItem(t);
    if (signature->type() != Tree::SignatureFileItem)
      return;
    const QVariant held = signature->data(0, Tree::TaskParamRole);
    if (!held.canConvert<QSharedPointer<MVTaskParam>>())
      continue;
    const QSharedPointer<MVTaskParam> task = held.value<QSharedPointer<MVTaskParam>>();
    if (!task)
      continue;
    // Paths are collected here and appended after the loop; appended at once, a path equal to the
    // name of a later chosen row would be removed with that name.
    QStringList chosen;
    for (int c = 0; c < signature->childCount(); ++c) {
      QTreeWidgetItem* document = signature->child(c);
      if (document->type() != Tree::DocumentItem || !document->data(1, Tree::DocumentChosenRole).toBool())
        continue;
      // The document's entries leave with their statuses, so that the two
      // lists stay parallel: the engine reads them index by index.
      const QString looked = document->text(0);
      // Runs from the end, because removeAt() shifts the later entries down and a forward loop
      // would skip one.
      for (int i = task->detachedFiles.size() - 1; i >= 0; --i) {
        if (task->detachedFiles.at(i) != looked)
          continue;
        task->detachedFiles.removeAt(i);
        if (i < task->detachedFileStatus.size())
          task->detachedFileStatus.removeAt(i);
      }
      chosen.append(document->text(1));
    }
    // New paths go to the end with status 0, so the order changes. Files a, b, c with statuses 0,
    // -16, 0 and b found at /x/b become a, c, /x/b with 0, 0, 0.
    for (const QString& path : chosen) {
      task->detachedFiles.append(path);
      task->detachedFileStatus.append(0);
    }
  }
  QDialog::accept();
}
