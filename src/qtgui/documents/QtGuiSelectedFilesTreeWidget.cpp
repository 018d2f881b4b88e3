/*
 * Lists the files of an operation as top-level rows and later shows what became of each.
 * filesAdded() builds the rows and marks files that cannot be read; a file watcher and a short
 * timer keep those marks current until a row holds a result. The result methods store code, report
 * and result line under the row, and the context-menu actions climb from the selection to the row
 * they need and read the stored roles. initCustomComponenets() has to run before rows are added,
 * because the columns depend on the current operation.
 */
#include "documents/QtGuiSelectedFilesTreeWidget.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QScrollBar>
#include <QSet>
#include <QStyledItemDelegate>
#include <QUrl>

#include <algorithm>
#include <list>

#include "actions/MVResultEvent.h"
#include "documents/PresentDocument.h"
#include "documents/QtGuiSelectedFilesTreeWidgetItem.h"
#include "documents/RaportDialog.h"
#include "documents/ReportIndent.h"
#include "documents/SignatureAttributesDialog.h"
#include "engine/MVTaskParam.h"
#include "engine/MrvGuiCtx.h"
#include "engine/ResultTree.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MVGuiUtils.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "mainwindow/MorvelanObject.h"
#include "mainwindow/SystemViewer.h"
#include "settings/XmlDocumentTypeComboBox.h"
#include "viewers/CertDialog.h"
#include "viewers/DocumentViewDialog.h"

namespace {

// A resource that does not load gives an empty icon. Otherwise the picture is forced to 16 by 16,
// without regard to its proportions.
QIcon scaledIcon(const QString& resource)
{
  const QPixmap pixmap(resource);
  if (pixmap.isNull())
    return QIcon();
  return QIcon(pixmap.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

// Without a context this is the main-window operation, for which newFileRowType() answers 0 and
// initCustomComponenets() sets up a single column.
MrvOpType currentOp() { return mrvGuiCtx != nullptr ? mrvGuiCtx->opType : MRV_OP_MAIN_WINDOW; }
bool xmlMode() { return mrvGuiCtx != nullptr && mrvGuiCtx->xmlSignatureMode; }

QFileDialog::Options dialogOptions()
{
  QFileDialog::Options options = QFileDialog::DontResolveSymlinks;
  // With no settings to ask, Qt's own dialog is used, as when the native one is switched off.
  if (mrvGuiCtx == nullptr || mrvGuiCtx->settings == nullptr || mrvGuiCtx->settings->DontUseNativeFileDialogs)
    options |= QFileDialog::DontUseNativeDialog;
  return options;
}

// 0 to 10 count as done, negative codes and those from 11 up as failed: 10 gives true, 11 gives
// false.
bool isSuccess(int code) { return code >= 0 && code <= 10; }

// Every row in tree order: a top-level row, then its descendants.
template <typename F>
bool walk(QTreeWidgetItem* item, F&& visit)
{
  // A visitor that answers true ends the walk at once, remaining siblings included. One that
  // answers false must leave the row alive, because its children are read next.
  if (visit(item))
    return true;
  for (int i = 0; i < item->childCount(); ++i)
    if (walk(item->child(i), visit))
      return true;
  return false;
}

template <typename F>
void walkTree(const QTreeWidget* tree, F&& visit)
{
  // The true passed up by walk() ends this loop as well, which is how findRow() stops at its first
  // match.
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
    if (walk(tree->topLevelItem(i), visit))
      return;
}

// A top-level row gives itself, null gives null.
QTreeWidgetItem* topOf(QTreeWidgetItem* item)
{
  while (item != nullptr && item->parent() != nullptr)
    item = item->parent();
  return item;
}

// The line as HTML: escaped, line breaks as <br/>.
QString htmlLine(const QString& line)
{
  // Escaping comes first: done after the replacement it would escape the inserted breaks too, and
  // they would be shown as text.
  return line.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
}

// The rows of a tree that wraps its lines: the style wraps a text only to a
// width it is given, and a tree asks its rows' heights without one. Each row
// is measured at the width the tree draws its text in (the column, less the
// first column's indentation of the row's depth).
class WrappedLineDelegate : public QStyledItemDelegate {
public:
  // The tree is also the delegate's parent and deletes it, so `tree_` stays valid for as long as
  // the delegate is in use.
  explicit WrappedLineDelegate(QTreeView* tree) : QStyledItemDelegate(tree), tree_(tree) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    QStyleOptionViewItem opt(option);
    opt.features |= QStyleOptionViewItem::WrapText;
    int width = tree_->columnWidth(index.column());
    if (index.column() == tree_->header()->logicalIndex(0)) {
      // A decorated root costs one step of indentation itself. In such a tree a row two levels
      // below the top has depth 3; with an indentation of 20 and a column of 500 its text is
      // measured at 500 - 60 = 440.
      int depth = tree_->rootIsDecorated() ? 1 : 0;
      for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        ++depth;
      width -= depth * tree_->indentation();
    }
    // Neither side may fall to zero or below: a deep row in a narrow column would otherwise give a
    // negative width.
    opt.rect = QRect(0, 0, std::max(width, 1), std::max(option.rect.height(), 1));
    return QStyledItemDelegate::sizeHint(opt, index);
  }

private:
  QTreeView* tree_;
};

}  // namespace

void QtGuiSelectedFilesTreeWidget::setWrappedLines(bool wrapped)
{
  // Asking for the present state does nothing, so the delegate is replaced only on a real change.
  if (wrapped == wrappedLines)
    return;
  wrappedLines = wrapped;
  setWordWrap(wrapped);
  // Wrapped rows differ in height, so the view must not measure one row and apply its height to
  // the others.
  setUniformRowHeights(false);
  // Fetched before it is replaced, because setItemDelegate() does not delete the previous
  // delegate. It is deleted below when this tree is its parent; one that belongs to another object
  // is left alone.
  QAbstractItemDelegate* old = itemDelegate();
  setItemDelegate(wrapped ? static_cast<QAbstractItemDelegate*>(new WrappedLineDelegate(this))
                          : new QStyledItemDelegate(this));
  if (old != nullptr && old->parent() == this)
    old->deleteLater();
  if (wrapped) {
    // A new width wraps the lines anew: the rows are measured again.
    connect(header(), &QHeaderView::sectionResized, this,
            [this](int, int before, int now) {
              if (wrappedLines && before != now)
                scheduleDelayedItemsLayout();
            });
  }
  scheduleDelayedItemsLayout();
}

QtGuiSelectedFilesTreeWidget::QtGuiSelectedFilesTreeWidget(QWidget* parent) : QTreeWidget(parent)
{
  okIcon = scaledIcon(QStringLiteral(":/images/images/ok-48.png"));
  errorIcon = scaledIcon(QStringLiteral(":/images/images/error-48.png"));
  attachmentIcon = scaledIcon(QStringLiteral(":/images/images/spinacz.png"));
  missingIcon = scaledIcon(QStringLiteral(":/images/images/warning.png"));
  watcher = new QFileSystemWatcher(this);
  // The changes of a moment are looked at once: every output a run writes
  // into a watched folder is a change of it, and each look stats every row.
  marksTimer = new QTimer(this);
  marksTimer->setSingleShot(true);
  marksTimer->setInterval(kMarksDelayMs);
  connect(marksTimer, &QTimer::timeout, this, &QtGuiSelectedFilesTreeWidget::refreshMissingMarks);
  // The timer is not restarted while it runs: the first change fixes the moment of the look, and a
  // steady stream of further changes cannot put it off.
  const auto changed = [this] {
    if (!marksTimer->isActive())
      marksTimer->start();
  };
  connect(watcher, &QFileSystemWatcher::fileChanged, this, changed);
  connect(watcher, &QFileSystemWatcher::directoryChanged, this, changed);
  setStyleSheet(QStringLiteral("QTreeWidget{ border:1px solid #aaaaaa; padding: 0px;} QLineEdit{border:0px;}"));
}

QtGuiSelectedFilesTreeWidget::~QtGuiSelectedFilesTreeWidget() = default;

void QtGuiSelectedFilesTreeWidget::initCustomComponenets()
{
  QFont f = font();
  f.setPixelSize(12);
  setFont(f);
  const MrvOpType op = currentOp();
  // With a second column, the file takes the room the second column's
  // header and values leave it, at any width of the window: a fixed first
  // column pushed the second behind a scroll bar.
  const auto fitColumns = [this] {
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  };
  // Tested before the general signing case, which would match XML signing as well and give the
  // second column the heading for formats.
  if (xmlMode() && op == MRV_OP_SIGN) {
    setColumnCount(2);
    setHeaderLabels({tr("Plik"), tr("Miejsce złożenia podpisu")});
    fitColumns();
    xpointerEditable = true;
  } else if (op == MRV_OP_SIGN || op == MRV_OP_SEAL) {
    setColumnCount(2);
    setHeaderLabels({tr("Plik"), tr("Format podpisu")});
    fitColumns();
    xpointerEditable = false;
  } else {
    setColumnCount(1);
    setHeaderLabels({tr("Plik")});
    header()->setStretchLastSection(true);
    header()->setSectionResizeMode(0, QHeaderView::Interactive);
    setColumnWidth(0, 500);
    xpointerEditable = false;
  }
  setIconSize(QSize(24, 24));
  // Unique connections let this method run again without a slot being called twice for one signal.
  connect(this, &QTreeWidget::itemSelectionChanged, this, &QtGuiSelectedFilesTreeWidget::on_itemSelectionChanged,
          Qt::UniqueConnection);
  connect(this, &QTreeWidget::itemClicked, this, &QtGuiSelectedFilesTreeWidget::on_itemClicked, Qt::UniqueConnection);
  connect(this, &QTreeWidget::itemDoubleClicked, this, &QtGuiSelectedFilesTreeWidget::on_itemDoubleClicked,
          Qt::UniqueConnection);
  setAcceptDrops(true);
  certIcon = QIcon(QStringLiteral(":/images/images/cert-42.png"));
  documentIcon = QIcon(QStringLiteral(":/images/images/document-48.png"));
  signatureIcon = QIcon(QStringLiteral(":/images/images/pen-48.png"));
  reportIcon = QIcon(QStringLiteral(":/images/images/raport-nostatus.png"));
  if (contextMenu == nullptr)
    contextMenu = new QMenu(this);
}

// The path a row stands for: the label's text when column 0 holds the file widget, otherwise the
// row's own text. Searches and lists go through here, so both kinds of row are treated alike. Null
// gives an empty string.
QString QtGuiSelectedFilesTreeWidget::rowPath(const QTreeWidgetItem* item) const
{
  if (item == nullptr)
    return QString();
  if (auto* w = qobject_cast<QtGuiSelectedFilesTreeWidgetItem*>(itemWidget(const_cast<QTreeWidgetItem*>(item), 0)))
    return w->getLabeltext();
  return item->text(0);
}

QStringList QtGuiSelectedFilesTreeWidget::topLevelPaths() const
{
  QStringList paths;
  for (int i = 0; i < topLevelItemCount(); ++i) {
    const QString path = rowPath(topLevelItem(i));
    if (!path.isEmpty())
      paths << path;
  }
  return paths;
}

// The comparison is exact, case included, so the path must come in the form the row shows;
// filesAdded() makes the separators native before asking. Child rows are searched too, so a file
// listed as an attachment also counts as found. An empty path finds nothing.
QTreeWidgetItem* QtGuiSelectedFilesTreeWidget::findRow(const QString& path) const
{
  QTreeWidgetItem* found = nullptr;
  if (path.isEmpty())
    return nullptr;
  walkTree(this, [&](QTreeWidgetItem* item) {
    const QString p = rowPath(item);
    if (!p.isEmpty() && p == path) {
      found = item;
      return true;
    }
    return false;
  });
  return found;
}

// Signing, protecting and sealing start from plain input files, the operations on existing
// signatures from signed ones. attachmentsAdded(), refreshMissingMarks() and the context-menu
// actions test this type later to decide whether a row concerns them.
int QtGuiSelectedFilesTreeWidget::newFileRowType() const
{
  switch (currentOp()) {
    case MRV_OP_SIGN:
    case MRV_OP_PROTECT:
    case MRV_OP_SEAL:
      return InputFileItem;
    case MRV_OP_VERIFY:
    case MRV_OP_DECRYPT_VERIFY:
    case MRV_OP_ADD_SIGNATURE:
    case MRV_OP_TIMESTAMP:
    case MRV_OP_COUNTERSIGN:
    case MRV_OP_ADD_LONG:
    case MRV_OP_ADD_ARCHIVE:
      return SignedFileItem;
    default:
      return 0;
  }
}

void QtGuiSelectedFilesTreeWidget::showMessage(const QString& text)
{
  MorvelanMessageBox box;
  box.setIcon(QMessageBox::Information);
  box.setText(text);
  box.exec();
}

// The format a file will be signed or sealed in, as column 1 shows it; sets
// `unreadable` when the core cannot read the file.
QString QtGuiSelectedFilesTreeWidget::formatColumnText(const QString& path, bool& unreadable)
{
  unreadable = false;
  QSharedPointer<MVTaskParam> record(new MVTaskParam(currentOp()));
  record->input = path;
  // The context must not be null here; filesAdded() and refreshMissingMarks() test it before they
  // call.
  record->signatureFormat = mrvGuiCtx->getSignatureFormatFromFilepath(path);
  std::list<QString> references;
  int format = record->signatureFormat;
  const bool xmlName = path.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) ||
                       path.endsWith(QLatin1String(".xades"), Qt::CaseInsensitive);
  // For an XML name or a file taken for ASiC by its path, a successful read gives XAdES unless the
  // record says ASiC. After a failed read the record's format stands, and `unreadable` stays false
  // on this branch.
  if (xmlName || record->signatureFormat == SGN_FORMAT_ASIC) {
    const int rc = mrvGuiCtx->getMessageInfo(path, record, references);
    format = (rc == 0 && record->signatureFormat != SGN_FORMAT_ASIC) ? int(SGN_FORMAT_XADES)
                                                                     : int(record->signatureFormat);
  } else {
    QApplication::setOverrideCursor(Qt::BusyCursor);
    const int rc = mrvGuiCtx->getMessageInfo(path, record, references);
    // Restored before the code is looked at, so that the early return below cannot leave the busy
    // cursor in place.
    QApplication::restoreOverrideCursor();
    // The one code reported as unreadable. Other failures fall back to the format guessed from the
    // path.
    if (rc == 59) {
      unreadable = true;
      return QString();
    }
    if (rc == 0) {
      // Sealing and signing each have their own switch for a visible graphic; it decides which of
      // the two PAdES formats is named.
      const bool visible = currentOp() == MRV_OP_SEAL ? mrvGuiCtx->addGraphSeal : mrvGuiCtx->addGraphSign;
      switch (record->protectionType) {
        case SIG_SMIME: format = SGN_FORMAT_CADES_SMIME; break;
        case SIG_PKCS7_ENVELOPED_DATA:
        case SIG_PKCS7_SIGNED_DATA: format = SGN_FORMAT_CADES_CMS; break;
        case SIG_XML: format = SGN_FORMAT_XADES; break;
        case SIG_PDF: format = visible ? SGN_FORMAT_PADES_VISIBLE : SGN_FORMAT_PADES; break;
        case SIG_ASIC: format = SGN_FORMAT_ASIC; break;
        // A negative format leaves the column empty, because the text is looked up from 0 upwards.
        default: format = -1; break;
      }
    } else {
      format = mrvGuiCtx->getSignatureFormatFromFilepath(path);
    }
  }
  QString text;
  if (format >= 0)
    MVGuiUtils::getSignatureFormatText(static_cast<SgnFormatGui>(format), text);
  return text;
}

void QtGuiSelectedFilesTreeWidget::filesAdded(const QStringList& filesNames, bool foldersAllowed)
{
  int added = 0;
  bool folderTaken = false;
  const MrvOpType op = currentOp();
  for (const QString& given : filesNames) {
    const QString path = QDir::toNativeSeparators(given);
    if (foldersAllowed && QFileInfo(path).isDir()) {
      // The false keeps filesAdded() from treating the entries as folders again, so the two
      // methods call each other one level deep and no further.
      folderAdded(path, false);
      // Counts even when the folder gave no rows: folderAdded() reports an empty folder itself,
      // and the message at the end would come on top of it.
      folderTaken = true;
      continue;
    }
    // A path given twice in one call is caught here as well, since its first row is already in the
    // tree by then.
    if (findRow(path) != nullptr)
      continue;
    auto* row = new QTreeWidgetItem(newFileRowType());
    row->setText(0, path);
    // The column may be narrower than a long path: its tool tip gives it whole.
    row->setToolTip(0, path);
    // A file that is gone or that we may not read is listed marked; its
    // format is read once it can be.
    const bool absent = fileState(path) != FilePresent && !QFileInfo(path).isDir();
    // These are the cases in which column 1 shows a format; when signing XML it gets a combo box
    // instead.
    if (!absent && mrvGuiCtx != nullptr && (op == MRV_OP_SEAL || (op == MRV_OP_SIGN && !xmlMode()))) {
      bool unreadable = false;
      const QString format = formatColumnText(path, unreadable);
      if (unreadable) {
        // Not yet in the tree, so no one else would delete the row. The return also leaves out the
        // rest of the list, while rows added before it stay.
        delete row;
        showMessage(tr("Wystąpił błąd odczytu pliku: ") + given);
        return;
      }
      row->setText(1, format);
    }
    row->setSizeHint(0, QSize(0, 32));
    // From here the row belongs to the tree. setItemWidget() below needs that, because it finds
    // the cell through the item's place in the tree.
    addTopLevelItem(row);
    watchRow(path);
    if (absent)
      setMissingMark(row, fileState(path));
    // An XML signature's place is chosen per document, in column 1.
    if (op == MRV_OP_SIGN && xmlMode())
      setItemWidget(row, 1, new XmlDocumentTypeComboBox(this));
    ++added;
  }
  // Two paths that are both listed already leave `added` at 0 and bring the message; one new file
  // among them is enough to suppress it.
  if (filesNames.isEmpty() || (added == 0 && !folderTaken))
    showMessage(tr("Żaden z plików nie został dodany do listy przetwarzania.\nSprawdź, czy pliki nie znajdują sie "
                   "już na liście."));
  // Leaves the last top-level row as the only selected one. attachmentsAdded() works on exactly
  // one selected row, so attachments can follow directly for the file just added.
  for (QTreeWidgetItem* item : selectedItems())
    item->setSelected(false);
  if (topLevelItemCount() > 0) {
    QTreeWidgetItem* last = topLevelItem(topLevelItemCount() - 1);
    last->setSelected(true);
    setCurrentItem(last);
    scrollToBottom();
    setFocus();
  }
}

QtGuiSelectedFilesTreeWidget::FileState QtGuiSelectedFilesTreeWidget::fileState(const QString& path)
{
  // False for a folder as well, which is why filesAdded() asks isDir() separately. Links are
  // followed: one whose target is gone counts as missing.
  if (!QFileInfo(path).isFile())
    return FileMissing;
  // Opened, not judged by its mode bits: the answer is the one the system
  // gives this process (its rights as they are), as the watch and the work
  // will get it.
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? FilePresent : FileUnreadable;
}

void QtGuiSelectedFilesTreeWidget::watchRow(const QString& path)
{
  // The system refuses to watch what we may not read, with a line on stderr:
  // such a file or folder is looked at again on its folder's next change.
  const QFileInfo info(path);
  QStringList paths;
  // The folder is watched besides the file: the watch on a file ends when the file is deleted, and
  // its return then shows only as a change of the folder.
  if (QDir(info.absolutePath()).isReadable())
    paths << info.absolutePath();
  if (fileState(path) == FilePresent)
    paths << info.absoluteFilePath();
  // Rows of the same folder share one watch; a path already watched is not added again.
  for (const QString& p : paths)
    if (!watcher->files().contains(p) && !watcher->directories().contains(p))
      (void)watcher->addPath(p);
}

void QtGuiSelectedFilesTreeWidget::refreshMissingMarks()
{
  // Attachments are child rows and are not looked at here.
  for (int i = 0; i < topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = topLevelItem(i);
    if (row->type() != InputFileItem && row->type() != SignedFileItem)
      continue;
    // A row with a result shows that result, whatever became of its file.
    if (row->data(0, ResultCodeRole).isValid())
      continue;
    const QString path = rowPath(row);
    if (path.isEmpty())
      continue;
    const FileState state = fileState(path);
    // A row without the role reads as 0, which has to be the value of FilePresent for an unmarked
    // row to count as unchanged.
    if (state == row->data(0, MissingRole).toInt())
      continue;
    setMissingMark(row, state);
    if (state != FilePresent)
      continue;
    // A file put back (or made readable) is a new file to watch; one listed
    // while it could not be read gets its format now.
    watchRow(path);
    const MrvOpType op = currentOp();
    // setMissingMark() has just put back the format kept from before, so only a row that never had
    // one is read here. A cell with a widget has no format text to fill.
    if (columnCount() > 1 && itemWidget(row, 1) == nullptr && row->text(1).isEmpty() && mrvGuiCtx != nullptr &&
        (op == MRV_OP_SEAL || (op == MRV_OP_SIGN && !xmlMode()))) {
      bool unreadable = false;
      const QString format = formatColumnText(path, unreadable);
      // A file that still cannot be read leaves the column empty, without a message: this runs
      // from a timer, not on a request of the user.
      if (!unreadable)
        row->setText(1, format);
    }
  }
}

void QtGuiSelectedFilesTreeWidget::setMissingMark(QTreeWidgetItem* row, FileState state)
{
  if (state == row->data(0, MissingRole).toInt())
    return;
  if (state != FilePresent) {
    // The state itself is stored, not a mere flag, so that a change from missing to unreadable is
    // noticed and renews the texts.
    row->setData(0, MissingRole, int(state));
    row->setIcon(0, missingIcon);
    const QString tip = state == FileMissing ? tr("Plik nie istnieje: %1").arg(rowPath(row))
                                             : tr("Brak dostępu do pliku: %1").arg(rowPath(row));
    for (int c = 0; c < columnCount(); ++c)
      row->setToolTip(c, tip);
    row->setForeground(0, QBrush(QColor(0xc0, 0x10, 0x10)));
    // A widget in column 1 covers the cell, so there is no visible text to keep or replace.
    if (columnCount() > 1 && itemWidget(row, 1) == nullptr) {
      // The format of a file present before; a row that changes from missing
      // to not readable keeps the one it had.
      if (!row->data(1, KeptFormatRole).isValid())
        row->setData(1, KeptFormatRole, row->text(1));
      // The column says what the tool tip says: missing, or present and not
      // to be read.
      row->setText(1, state == FileMissing ? tr("brak pliku") : tr("brak dostępu do pliku"));
    }
    return;
  }
  row->setData(0, MissingRole, QVariant());
  row->setIcon(0, QIcon());
  for (int c = 0; c < columnCount(); ++c)
    row->setToolTip(c, QString());
  // Set after the loop has emptied all tool tips: column 0 gets its full path back, as
  // filesAdded() gave it.
  row->setToolTip(0, rowPath(row));
  // An invalid variant removes the colour, so the row is drawn in the palette's own again rather
  // than in a fixed one.
  row->setData(0, Qt::ForegroundRole, QVariant());
  // A format that was empty is kept as a valid variant too. Restoring it takes the words about the
  // missing file away and leaves the empty column that makes refreshMissingMarks() read the
  // format.
  if (columnCount() > 1 && row->data(1, KeptFormatRole).isValid()) {
    row->setText(1, row->data(1, KeptFormatRole).toString());
    row->setData(1, KeptFormatRole, QVariant());
  }
}

void QtGuiSelectedFilesTreeWidget::folderAdded(const QString& folderName, bool foldersAllowed)
{
  const MrvOpType op = currentOp();
  QStringList filters;
  if (op == MRV_OP_SIGN || op == MRV_OP_PROTECT || op == MRV_OP_SEAL)
    filters << QStringLiteral("*.*");
  else
    filters = signedFileNameFilters();
  QDir dir(folderName);
  dir.setNameFilters(filters);
  // Subfolders are not entered, links are left out, and so are hidden files, which QDir lists only
  // when asked to.
  dir.setFilter(QDir::Files | QDir::NoSymLinks);
  const QFileInfoList entries = dir.entryInfoList();
  if (entries.isEmpty()) {
    showMessage(tr("Wskazany katalog nie zawiera żadnych plików."));
    return;
  }
  QStringList paths;
  for (const QFileInfo& entry : entries)
    paths << entry.absoluteFilePath();
  // Plain comparison of the full paths, by which capitals come before small letters: "B.pdf" is
  // added before "a.pdf".
  std::sort(paths.begin(), paths.end());
  filesAdded(paths, foldersAllowed);
}

// Takes in child rows whose first column has text, attachments and result lines among them, in
// tree order. topLevelPaths() gives the files alone.
QStringList QtGuiSelectedFilesTreeWidget::getFileList() const
{
  QStringList list;
  walkTree(this, [&](QTreeWidgetItem* item) {
    const QString p = rowPath(item);
    if (!p.isEmpty())
      list << p;
    return false;
  });
  return list;
}

void QtGuiSelectedFilesTreeWidget::fileRemoved(const QString& fileName)
{
  // A name removes the first row showing it, and a name not listed does nothing, since deleting
  // null is harmless. An empty name stands for the selection, which is how onRemoveFileAction()
  // calls this.
  if (!fileName.isEmpty()) {
    delete findRow(fileName);
    return;
  }
  // A selected row may lie under another selected one: take the outer ones.
  const QList<QTreeWidgetItem*> selected = selectedItems();
  QSet<QTreeWidgetItem*> chosen(selected.begin(), selected.end());
  for (QTreeWidgetItem* item : selected) {
    bool under = false;
    for (QTreeWidgetItem* p = item->parent(); p != nullptr && !under; p = p->parent())
      under = chosen.contains(p);
    if (!under)
      delete item;
  }
}

void QtGuiSelectedFilesTreeWidget::allItemsRemoved() { clear(); }
void QtGuiSelectedFilesTreeWidget::onRemoveFileAction() { fileRemoved(QString()); }
void QtGuiSelectedFilesTreeWidget::onRemoveAllAction() { clear(); }

void QtGuiSelectedFilesTreeWidget::attachmentsAdded(const QStringList& attachmentsList)
{
  const QList<QTreeWidgetItem*> selected = selectedItems();
  // Attachments need one clear owner: with no row, several rows or another type of row selected,
  // nothing is added and no message appears.
  if (selected.size() != 1 || selected.first()->type() != InputFileItem)
    return;
  QTreeWidgetItem* row = selected.first();
  // Holds just this row's children, so the same file may be attached to two inputs. Paths are
  // added to the set as they are taken, which also catches repeats within the given list.
  QSet<QString> present;
  for (int i = 0; i < row->childCount(); ++i)
    present.insert(row->child(i)->text(0));
  for (const QString& given : attachmentsList) {
    const QString path = QDir::toNativeSeparators(given);
    if (present.contains(path))
      continue;
    present.insert(path);
    auto* child = new QTreeWidgetItem(row, AttachmentItem);
    child->setText(0, path);
    child->setToolTip(0, path);
    child->setData(0, Qt::DecorationRole, attachmentIcon);
    child->setSizeHint(0, QSize(24, 24));
  }
  row->sortChildren(0, Qt::AscendingOrder);
  row->setExpanded(true);
}

void QtGuiSelectedFilesTreeWidget::onAddFileAction()
{
  const QStringList files = QFileDialog::getOpenFileNames(this, tr("Wybierz pliki"), MVGuiUtils::getUserLastPath(),
                                                          fileFilter, nullptr, dialogOptions());
  if (files.isEmpty())
    return;
  // The folder of the first file is where the next dialog opens.
  MVGuiUtils::setUserLastPath(QFileInfo(files.first()).absolutePath());
  filesAdded(files);
}

void QtGuiSelectedFilesTreeWidget::onAddFolderAction()
{
  const QString folder = QFileDialog::getExistingDirectory(this, tr("Wybierz katalog"), MVGuiUtils::getUserLastPath(),
                                                           dialogOptions() | QFileDialog::ShowDirsOnly);
  if (folder.isEmpty())
    return;
  MVGuiUtils::setUserLastPath(folder);
  folderAdded(folder);
}

void QtGuiSelectedFilesTreeWidget::onAddAttachmentAction()
{
  const QStringList files = QFileDialog::getOpenFileNames(this, tr("Wybierz pliki"), MVGuiUtils::getUserLastPath(),
                                                          QString(), nullptr, dialogOptions());
  if (files.isEmpty())
    return;
  MVGuiUtils::setUserLastPath(QFileInfo(files.first()).absolutePath());
  attachmentsAdded(files);
}

// Null for an event without a task and for an input that is not listed. The search uses `input`
// alone, while appendResult() prefers `chosenInput`.
QTreeWidgetItem* QtGuiSelectedFilesTreeWidget::getRootFromResult(MVResultEvent* actionResult)
{
  if (actionResult == nullptr || actionResult->task.isNull())
    return nullptr;
  return findRow(actionResult->task->input);
}

void QtGuiSelectedFilesTreeWidget::appendResult(MVResultEvent* actionResult)
{
  if (actionResult == nullptr || actionResult->task.isNull())
    return;
  const QSharedPointer<MVTaskParam>& task = actionResult->task;
  // `chosenInput` goes before `input` when it is filled. A result that matches no row is dropped
  // without a message.
  QTreeWidgetItem* row = findRow(task->chosenInput.isEmpty() ? task->input : task->chosenInput);
  if (row == nullptr)
    return;
  const int code = actionResult->getResultCode(0);
  // Takes the listed row away, in keeping with setResultCreateItem(), which makes no row for this
  // code.
  if (code == 208) {
    delete row;
    return;
  }
  // The result line says what became of the file from here on.
  setMissingMark(row, FilePresent);
  const MrvOpType op = currentOp();
  QString line;
  if (isSuccess(code)) {
    // Set after the missing mark has been cleared, because clearing a mark removes the row's icon
    // too.
    row->setIcon(0, okIcon);
    // Where a text ends in colon, space and line break, outputPathOf() uses that ending to find
    // the path again, so a translation has to keep it.
    switch (op) {
      case MRV_OP_SIGN:
      case MRV_OP_ADD_SIGNATURE: line = tr("Podpis został zapisany w pliku: \n"); break;
      case MRV_OP_PROTECT: line = tr("Zabezpieczony dokument został zapisany w pliku: \n"); break;
      case MRV_OP_TIMESTAMP: line = tr("Znacznik czasu został zapisany w pliku: "); break;
      case MRV_OP_COUNTERSIGN: line = tr("Kontrpodpisy zostały zapisane w pliku: "); break;
      case MRV_OP_ADD_LONG: line = tr("Postać LONG została zapisana w pliku: "); break;
      case MRV_OP_ADD_ARCHIVE: line = tr("Postać archiwalna została zapisana w pliku: "); break;
      case MRV_OP_SEAL: line = tr("Pieczęć została zapisana w pliku: \n"); break;
      default: break;
    }
    line += task->output;
    // The first result succeeded and the second failed: the signature exists but could not be
    // extended. The row keeps its success icon and the line gets a warning below the path.
    if (actionResult->getTaskResultsCount() > 1 && !isSuccess(actionResult->getResultCode(1))) {
      bool notFound = false;
      const MVTaskResult second = actionResult->getResult(1, notFound);
      line += QStringLiteral("\n") + tr("Uwaga!") + QStringLiteral("\n") +
              tr("  Nie udało się rozszerzyć formy podpisu do postaci ") +
              (second.opType == MRV_OP_ADD_LONG ? tr("LONG.") : tr("archiwalnej.")) + QStringLiteral("\n") +
              tr("  Utworzony podpis został oznakowany czasem, ale nie zawiera dodatkowych informacji o "
                 "unieważnieniach.");
    }
  } else {
    row->setIcon(0, errorIcon);
    switch (op) {
      case MRV_OP_SIGN: line = tr("Błąd wykonania podpisu: "); break;
      case MRV_OP_ADD_SIGNATURE: line = tr("Błąd dodania podpisu: "); break;
      case MRV_OP_PROTECT: line = tr("Błąd zabezpieczenia: "); break;
      case MRV_OP_TIMESTAMP: line = tr("Błąd znakowania czasem: "); break;
      case MRV_OP_COUNTERSIGN: line = tr("Błąd dodania kontrpodpisu: "); break;
      case MRV_OP_ADD_LONG: line = tr("Błąd tworzenia postaci LONG: "); break;
      case MRV_OP_ADD_ARCHIVE: line = tr("Błąd tworzenia postaci archiwalnej: "); break;
      case MRV_OP_SEAL: line = tr("Błąd wykonania pieczęci: "); break;
      default: break;
    }
    // The most specific text wins: the task's rejection, then its failure text, and last the
    // general text for the code.
    if (!task->rejection.isEmpty())
      line += task->rejection;
    else if (!task->failureText.isEmpty())
      line += task->failureText;
    else if (mrvGuiCtx != nullptr)
      line += mrvGuiCtx->getErrorText(code);
  }
  // A result opens its row without the expansion's animation: each animated
  // expansion first renders the whole tree into a picture, once per file of
  // a run. The user's own expansions stay animated.
  const bool animatedView = isAnimated();
  setAnimated(false);
  addResultLine(row, line);
  row->setExpanded(true);
  // Once this role is set, refreshMissingMarks() passes the row over.
  row->setData(0, ResultCodeRole, code);
  row->setData(0, ReportRole, QVariant::fromValue(actionResult->getRaport()));
  // The details tree moves from the event to the row: addChild() makes the row its owner, and the
  // event's pointer is cleared so that no second owner remains.
  if (actionResult->treeItem != nullptr) {
    row->addChild(actionResult->treeItem);
    actionResult->treeItem = nullptr;
    row->setBackground(0, QColor(235, 235, 235));
    row->setExpanded(true);
  }
  // Put back to what it was before, which need not have been on.
  setAnimated(animatedView);
}

// Makes a new top-level row for each result, where appendResult() completes a listed one. An event
// without a task still gets a row, with an empty name.
void QtGuiSelectedFilesTreeWidget::setResultCreateItem(MVResultEvent* actionResult)
{
  if (actionResult == nullptr)
    return;
  const QSharedPointer<MVTaskParam>& task = actionResult->task;
  const int code = actionResult->getResultCode(0);
  if (!isSuccess(code) && code == 208) {
    // The detached document of another file of the run: no row of its own.
    delete actionResult->treeItem;
    // Cleared so that the event does not keep a pointer to the deleted tree.
    actionResult->treeItem = nullptr;
    return;
  }
  auto* row = new QTreeWidgetItem(0);
  row->setText(0, task.isNull() ? QString() : task->input);
  const MrvOpType op = currentOp();
  QString line;
  if (isSuccess(code)) {
    row->setIcon(0, okIcon);
    switch (op) {
      case MRV_OP_SIGN:
      case MRV_OP_ADD_SIGNATURE: line = tr("Podpis został zapisany w pliku: \n"); break;
      case MRV_OP_PROTECT: line = tr("Zabezpieczony dokument został zapisany w pliku: \n"); break;
      case MRV_OP_TIMESTAMP: line = tr("Znacznik czasu został zapisany w pliku: \n"); break;
      case MRV_OP_COUNTERSIGN: line = tr("Kontrpodpisy zostały zapisane w pliku: \n"); break;
      case MRV_OP_ADD_LONG: line = tr("Postać LONG została zapisana w pliku: \n"); break;
      case MRV_OP_ADD_ARCHIVE: line = tr("Postać archiwalna została zapisana w pliku: \n"); break;
      default: break;
    }
    line += task.isNull() ? tr("nazwa pliku nieznana") : task->output;
  } else {
    row->setIcon(0, errorIcon);
    switch (op) {
      case MRV_OP_SIGN:
      case MRV_OP_ADD_SIGNATURE: line = tr("Błąd wykonania podpisu: "); break;
      case MRV_OP_PROTECT: line = tr("Błąd zabezpieczenia: "); break;
      case MRV_OP_VERIFY:
      case MRV_OP_DECRYPT_VERIFY: line = tr("Błąd weryfikacji podpisu: "); break;
      case MRV_OP_TIMESTAMP: line = tr("Błąd znakowania czasem: "); break;
      case MRV_OP_COUNTERSIGN: line = tr("Błąd dodania kontrpodpisu: "); break;
      case MRV_OP_ADD_LONG: line = tr("Błąd tworzenia postaci LONG."); break;
      case MRV_OP_ADD_ARCHIVE: line = tr("Błąd tworzenia postaci archiwalnej."); break;
      default: break;
    }
    // For the two extending operations this code also names the signature format that cannot be
    // extended; without a task the format is looked up as unknown.
    if ((op == MRV_OP_ADD_LONG || op == MRV_OP_ADD_ARCHIVE) && code == 137) {
      QString format;
      (void)MVGuiUtils::getSignatureFileFormatText(task.isNull() ? SIG_UNKNOWN : task->protectionType, format);
      line += tr(" Funkcjonalność niedostępna dla formatu: ") + format + QStringLiteral(".");
    }
  }
  // Added before the details tree, so that the result line is child 0, where outputPathOf() looks
  // for it.
  addResultLine(row, line);
  row->setData(0, ResultCodeRole, code);
  row->setData(0, ReportRole, QVariant::fromValue(actionResult->getRaport()));
  // Kept in a local because the event's pointer is cleared below, while appendResultRow() still
  // has to expand this tree.
  QTreeWidgetItem* details = actionResult->treeItem;
  if (details != nullptr) {
    row->addChild(details);
    actionResult->treeItem = nullptr;
    row->setBackground(0, QColor(235, 235, 235));
  }
  appendResultRow(row, details);
}

void QtGuiSelectedFilesTreeWidget::setCounterSignatureResult(MVResultEvent* actionResult)
{
  if (actionResult == nullptr || actionResult->treeItem == nullptr)
    return;
  // The event's tree is itself the new top-level row here, not a part hung below one as in
  // setResultCreateItem(). Without a tree there is nothing to show.
  QTreeWidgetItem* row = actionResult->treeItem;
  actionResult->treeItem = nullptr;
  const int code = actionResult->getResultCode(0);
  row->setData(0, ResultCodeRole, code);
  row->setData(0, ReportRole, QVariant::fromValue(actionResult->getRaport()));
  row->setSizeHint(0, QSize(0, 32));
  QString line;
  if (isSuccess(code)) {
    line = tr("Kontrpodpisy zostały zapisane w pliku: \n") +
           (actionResult->task.isNull() ? tr("nazwa pliku nieznana") : actionResult->task->output);
    row->setIcon(0, okIcon);
  } else {
    line = tr("Błąd dodania kontrpodpisu: ");
    if (mrvGuiCtx != nullptr)
      line += mrvGuiCtx->getErrorText(code);
    row->setIcon(0, errorIcon);
  }
  addResultLine(row, line);
  appendResultRow(row, nullptr);
}

void QtGuiSelectedFilesTreeWidget::setResult(MVResultEvent* actionResult)
{
  if (actionResult == nullptr || actionResult->treeItem == nullptr)
    return;
  // The tree built for the event becomes the row and passes to this widget with appendResultRow();
  // clearing the event's pointer leaves it with one owner.
  QTreeWidgetItem* row = actionResult->treeItem;
  actionResult->treeItem = nullptr;
  row->setData(0, ResultCodeRole, actionResult->getResultCode(0));
  row->setData(0, ReportRole, QVariant::fromValue(actionResult->getRaport()));
  // The status of the document: the record the row itself holds decides.
  const auto own = row->data(0, TaskParamRole).value<QSharedPointer<MVTaskParam>>();
  // Red is the starting assumption: a row without a record, or with a status other than 3 or 4,
  // keeps it, so an unknown state does not look like a good one.
  QString picture = QStringLiteral(":/images/images/doc_red.png");
  if (!own.isNull() && own->lowestStatus == 4)
    picture = QStringLiteral(":/images/images/doc_green.png");
  else if (!own.isNull() && own->lowestStatus == 3)
    picture = QStringLiteral(":/images/images/doc_yellow.png");
  if (!actionResult->task.isNull())
    row->setText(0, actionResult->task->input);
  row->setIcon(0, QIcon(picture));
  appendResultRow(row, nullptr);
}

void QtGuiSelectedFilesTreeWidget::addResultLine(QTreeWidgetItem* row, const QString& line)
{
  // Appends itself to `row` through the constructor. The plain text serves the view and
  // outputPathOf(); the HTML form is stored beside it under its own role.
  auto* resultLine = new QTreeWidgetItem(row, 0);
  resultLine->setText(0, line);
  resultLine->setData(0, HtmlLineRole, htmlLine(line));
}

void QtGuiSelectedFilesTreeWidget::appendResultRow(QTreeWidgetItem* row, QTreeWidgetItem* details)
{
  // Without the expansion's animation: each animated expansion first renders
  // the whole tree into a picture, once per file of a run.
  const bool animatedView = isAnimated();
  setAnimated(false);
  // In a wrapping tree, cells without a tool tip get their own text as one; tool tips already set
  // stay. The visitor answers false so that walk() reaches all descendants.
  if (wrappedLines)
    walk(row, [](QTreeWidgetItem* item) {
      for (int c = 0; c < item->columnCount(); ++c)
        if (item->toolTip(c).isEmpty() && !item->text(c).isEmpty())
          item->setToolTip(c, item->text(c));
      return false;
    });
  addTopLevelItem(row);
  // Only an item that is already in a tree can be expanded, so this and the next expansion follow
  // addTopLevelItem().
  row->setExpanded(true);
  if (details != nullptr)
    details->setExpanded(true);
  setAnimated(animatedView);
  selectItem(0);
  repaint();
}

// Freezes the columns that fit their contents, so that rows added meanwhile do not have them
// measured again. Holds are counted: after hold, hold, release the count is 1 and the columns stay
// frozen; the second release brings it to 0 and restores them.
void QtGuiSelectedFilesTreeWidget::holdFittedColumns(bool hold)
{
  QHeaderView* columns = header();
  if (hold) {
    if (++columnHolds > 1)
      return;
    // Just the columns found in this mode are noted, so a release leaves stretched and interactive
    // ones as they are.
    for (int c = 0; c < columns->count(); ++c)
      if (!heldColumns.contains(c) && columns->sectionResizeMode(c) == QHeaderView::ResizeToContents) {
        // A fit still pending (rows just added) is made first: the column
        // keeps the width that fits the rows it holds.
        (void)columns->sectionSize(c);
        heldColumns.append(c);
        columns->setSectionResizeMode(c, QHeaderView::Interactive);
      }
    return;
  }
  // A release without a hold is ignored, so the count cannot fall below 0.
  if (columnHolds == 0 || --columnHolds > 0)
    return;
  // The number of columns may have shrunk during the hold; positions past the end are skipped.
  for (int c : heldColumns)
    if (c < columns->count())
      columns->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  heldColumns.clear();
}

// The first top-level row becomes the current one whatever number is passed; an empty tree is left
// as it is.
void QtGuiSelectedFilesTreeWidget::selectItem(int)
{
  if (topLevelItemCount() > 0)
    setCurrentItem(topLevelItem(0));
}

void QtGuiSelectedFilesTreeWidget::setXPointerEditable(bool editable)
{
  xpointerEditable = editable;
  // Switching off in XML mode also disables the combo boxes already placed in column 1, so that
  // the choices made there can no longer be changed.
  if (editable || !xmlMode())
    return;
  for (int i = 0; i < topLevelItemCount(); ++i)
    if (auto* combo = qobject_cast<QComboBox*>(itemWidget(topLevelItem(i), 1)))
      combo->setEnabled(false);
}

void QtGuiSelectedFilesTreeWidget::deleteUserData()
{
  for (int i = 0; i < topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = topLevelItem(i);
    if (row->type() == InputFileItem)
      (void)row->data(0, TaskParamRole).value<QSharedPointer<MVTaskParam>>();
  }
}

void QtGuiSelectedFilesTreeWidget::on_itemSelectionChanged()
{
  const QList<QTreeWidgetItem*> selected = selectedItems();
  // No selection and a multiple one are both reported as NoneItem, and so is a row whose type lies
  // below that value. Receivers therefore never get a smaller number.
  Q_EMIT treeItemSelected(selected.size() == 1 ? std::max(selected.first()->type(), int(NoneItem)) : int(NoneItem));
}

void QtGuiSelectedFilesTreeWidget::on_itemClicked(QTreeWidgetItem* item, int column)
{
  // Only column 1 of an input row can be edited in place, and only while signing XML. The flag is
  // set anew on each click because xpointerEditable may have changed since the row was added.
  if (item == nullptr || column != 1 || item->type() != InputFileItem || !xmlMode() || currentOp() != MRV_OP_SIGN)
    return;
  if (!xpointerEditable) {
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return;
  }
  // The flag has to be there before editItem(), which opens an editor only for an editable item.
  item->setFlags(item->flags() | Qt::ItemIsEditable);
  editItem(item, column);
}

void QtGuiSelectedFilesTreeWidget::on_itemDoubleClicked(QTreeWidgetItem* item, int column)
{
  // The same conditions as for a single click, but this just adjusts the flag and opens no editor
  // itself.
  if (item == nullptr || column != 1 || item->type() != InputFileItem || !xmlMode() || currentOp() != MRV_OP_SIGN)
    return;
  if (xpointerEditable)
    item->setFlags(item->flags() | Qt::ItemIsEditable);
  else
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
}

void QtGuiSelectedFilesTreeWidget::dragEnterEvent(QDragEnterEvent* event)
{
  // A drag that starts in a tree of this class is treated as a move. Whatever is dragged is
  // accepted; dropEvent() sorts out what it carries.
  if (qobject_cast<QtGuiSelectedFilesTreeWidget*>(event->source()) != nullptr)
    event->setDropAction(Qt::MoveAction);
  event->accept();
}

void QtGuiSelectedFilesTreeWidget::dragMoveEvent(QDragMoveEvent* event)
{
  if (qobject_cast<QtGuiSelectedFilesTreeWidget*>(event->source()) != nullptr)
    event->setDropAction(Qt::MoveAction);
  event->accept();
}

void QtGuiSelectedFilesTreeWidget::dropEvent(QDropEvent* event)
{
  // A drop from a tree of this class brings its text and becomes a plain row of type 0. One from
  // elsewhere brings URLs, which go through filesAdded() and so get its duplicate test, format and
  // marks.
  if (qobject_cast<QtGuiSelectedFilesTreeWidget*>(event->source()) != nullptr) {
    auto* row = new QTreeWidgetItem(0);
    row->setText(0, event->mimeData()->text());
    addTopLevelItem(row);
  } else {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
      paths << QDir::toNativeSeparators(url.toLocalFile());
    filesAdded(paths);
  }
  // Tells the source of the drag that nothing was moved, so that it does not remove its own data.
  event->setDropAction(Qt::IgnoreAction);
  event->accept();
}

void QtGuiSelectedFilesTreeWidget::buildContextMenu()
{
  // With no entries configured, the menu from before stays in place.
  if (contextMenuItems.isEmpty())
    return;
  // The menu is built anew for each opening, so changed entries take effect. Deleting the old one
  // also deletes its actions with their connections, so no action is left to trigger twice.
  delete contextMenu;
  contextMenu = new QMenu(this);
  for (ContextMenuItem entry : contextMenuItems) {
    switch (entry) {
      case Separator: contextMenu->addSeparator(); break;
      case ShowRaport:
        connect(contextMenu->addAction(reportIcon, tr("Wyświetl raport przetwarzania")), &QAction::triggered, this,
                &QtGuiSelectedFilesTreeWidget::onShowRaportAction);
        break;
      case PresentDoc:
        connect(contextMenu->addAction(documentIcon, tr("Prezentuj dokument")), &QAction::triggered, this,
                &QtGuiSelectedFilesTreeWidget::onPresentDocAction);
        break;
      case ShowCrt:
        connect(contextMenu->addAction(certIcon, tr("Pokaż certyfikat")), &QAction::triggered, this,
                &QtGuiSelectedFilesTreeWidget::onSaveCrtAction);
        break;
      case SigAttr:
        connect(contextMenu->addAction(signatureIcon, tr("Pokaż atrybuty podpisu")), &QAction::triggered, this,
                &QtGuiSelectedFilesTreeWidget::onSigAttrAction);
        break;
    }
  }
}

void QtGuiSelectedFilesTreeWidget::contextMenuEvent(QContextMenuEvent* event)
{
  // The actions work on rows, so a click on the empty area opens no menu.
  if (itemAt(event->pos()) == nullptr)
    return;
  buildContextMenu();
  if (contextMenu == nullptr)
    contextMenu = new QMenu(this);
  contextMenu->exec(event->globalPos());
}

// Moves the selection from wherever it is to the file's own row and returns that row, or null when
// nothing is selected. Because the selection changes, a caller that needs the child row the user
// picked has to read it first, as onSaveCrtAction() and onSigAttrAction() do by not calling this.
QTreeWidgetItem* QtGuiSelectedFilesTreeWidget::selectFileRow()
{
  const QList<QTreeWidgetItem*> selected = selectedItems();
  if (selected.isEmpty())
    return nullptr;
  QTreeWidgetItem* row = topOf(selected.first());
  for (QTreeWidgetItem* item : selected)
    item->setSelected(false);
  row->setSelected(true);
  return row;
}

QString QtGuiSelectedFilesTreeWidget::outputPathOf(const QTreeWidgetItem* row) const
{
  if (row->childCount() > 0) {
    const QString text = row->child(0)->text(0);
    // Reads the path back out of the result line. The mark is three characters long, so from a
    // text ending in "w pliku: ", a line break and "/home/a.sig", mid(at + 3) gives "/home/a.sig".
    // Without the mark the row's own text is the answer.
    const int at = text.indexOf(QLatin1String(": \n"));
    if (at >= 0)
      return text.mid(at + 3);
  }
  return row->text(0);
}

void QtGuiSelectedFilesTreeWidget::presentWithWarning(const QString& path)
{
  // A decline by the user is reported as PRESENT_DONE, so it brings no message here. The lock list
  // may be null because it has no effect on the presentation.
  if (presentDocument(path, nullptr, true, false, false, true) == PRESENT_NOT_OPENED)
    showMessage(tr("Brak aplikacji skojarzonej ze wskazanym typem pliku.\nPrezentacja nie zostanie wykonana."));
}

void QtGuiSelectedFilesTreeWidget::showDocumentView(const QString& signatureFile)
{
  DocumentViewDialog dialog(nullptr);
  // The file has to be set before the analysis, and the analysis done before exec(), which blocks
  // until the dialog is closed.
  dialog.setSignatureFile(signatureFile);
  dialog.analyzeSignatureFile();
  dialog.exec();
}

void QtGuiSelectedFilesTreeWidget::viewDocument()
{
  QTreeWidgetItem* row = selectFileRow();
  if (row == nullptr || (row->type() != InputFileItem && row->type() != SignedFileItem))
    return;
  // An input whose name ends in ".xades" is a signature itself and goes to the built-in view, as
  // signed files do. Other inputs open with the desktop's application, the output named in the
  // result line being preferred to the input.
  if (row->type() == InputFileItem && !row->text(0).endsWith(QLatin1String(".xades"), Qt::CaseInsensitive))
    presentWithWarning(outputPathOf(row));
  else
    showDocumentView(row->text(0));
}

void QtGuiSelectedFilesTreeWidget::openDirectory()
{
  const QList<QTreeWidgetItem*> selected = selectedItems();
  if (selected.isEmpty())
    return;
  const QString path = QDir::fromNativeSeparators(outputPathOf(topOf(selected.first())));
  // The desktop's service answers before any program took the folder: the
  // opener's own end says whether one did.
  QPointer<QtGuiSelectedFilesTreeWidget> self(this);
  // The callback may run after this widget is gone; the QPointer is null then and no message is
  // attempted.
  SystemViewer::open(QFileInfo(path).absolutePath(), [self] {
    if (!self.isNull())
      self->showMessage(tr("Nie udało się otworzyć katalogu zawierającego plik."));
  });
}

void QtGuiSelectedFilesTreeWidget::onPresentDocAction()
{
  const QList<QTreeWidgetItem*> selected = selectedItems();
  if (selected.isEmpty())
    return;
  QString document = rowPath(topOf(selected.first()));
  if (document.isEmpty())
    return;
  QTreeWidgetItem* row = selectFileRow();
  const MrvOpType op = currentOp();
  // After these operations the document to show may differ from the path in the row; the task
  // stored on the row tells which file it is. A row without a stored task keeps its own path.
  if (op == MRV_OP_VERIFY || op == MRV_OP_DECRYPT_VERIFY || op == MRV_OP_COUNTERSIGN) {
    const QVariant stored = row->data(0, TaskParamRole);
    if (stored.isValid()) {
      const auto task = stored.value<QSharedPointer<MVTaskParam>>();
      // A detached signature without a listed document has nothing to show.
      if (task.isNull() || (!task->sameDocumentReference && task->protectionType != SIG_PDF && task->detached != 0 &&
                            task->detachedFiles.isEmpty())) {
        showMessage(tr("Wystąpił błąd podczas prezentacji dokumentu."));
        return;
      }
      // A signature within its document, by a same-document reference or in a PDF, shows the
      // input; a detached one shows the first listed document; the rest show the output. The test
      // above has already returned for an empty list, so first() finds an entry.
      if (task->sameDocumentReference || task->protectionType == SIG_PDF)
        document = task->input;
      else if (task->detached != 0)
        document = task->detachedFiles.first();
      else
        document = task->output;
    }
  }
  if (document.endsWith(QLatin1String(".xades"), Qt::CaseInsensitive))
    viewDocument();
  else
    presentWithWarning(document);
}

namespace {

// The signature row among a file row's children (or among those of its
// signature-list row when that comes first), or null.
QTreeWidgetItem* firstSignatureUnder(QTreeWidgetItem* top)
{
  QTreeWidgetItem* list = top;
  if (top->childCount() > 0 && top->child(0)->type() == QtGuiSelectedFilesTreeWidget::SignatureListItem)
    list = top->child(0);
  // Goes no deeper than these children, and the first match in row order wins.
  for (int i = 0; i < list->childCount(); ++i)
    if (list->child(i)->type() == QtGuiSelectedFilesTreeWidget::SignatureItem)
      return list->child(i);
  return nullptr;
}

void selectOnly(QTreeWidget* tree, QTreeWidgetItem* item)
{
  for (QTreeWidgetItem* selected : tree->selectedItems())
    selected->setSelected(false);
  item->setSelected(true);
}

// Null when the role holds no MorvelanObject, so callers test the result before using it. None of
// the callers here deletes the object.
template <typename T>
T* objectOf(const QTreeWidgetItem* item, int role)
{
  T* object = nullptr;
  const QVariant value = item->data(0, role);
  if (value.canConvert<MorvelanObject>())
    value.value<MorvelanObject>().getObject(&object);
  return object;
}

}  // namespace

void QtGuiSelectedFilesTreeWidget::onSaveCrtAction()
{
  const QList<QTreeWidgetItem*> selected = selectedItems();
  if (selected.isEmpty())
    return;
  QTreeWidgetItem* target = nullptr;
  QTreeWidgetItem* item = selected.first();
  // Finds the nearest signature or time stamp at or above the selected row. The loop ends on the
  // top-level row without testing it, which is why that row is tested separately below.
  for (; item->parent() != nullptr; item = item->parent())
    if (item->type() == SignatureItem || item->type() == TimeStampItem) {
      target = item;
      break;
    }
  if (target == nullptr) {
    // `item` is the top-level row.
    if (item->type() == SignatureItem || item->type() == TimeStampItem) {
      selectOnly(this, item);
      return;
    }
    if (item->type() != InputFileItem || item->childCount() == 0)
      return;
    // With the file row or another row outside a signature selected, the file's first signature is
    // taken instead.
    target = firstSignatureUnder(item);
    if (target == nullptr)
      return;
  }
  selectOnly(this, target);
  if (target->type() == SignatureItem) {
    if (!target->data(0, SigInfoRole).isValid()) {
      showMessage(tr("Wybierz podpis, dla którego chcesz sprawdzić certyfikat."));
      return;
    }
    auto* signature = objectOf<SigInfo>(target, SigInfoRole);
    if (signature == nullptr || mrvGuiCtx == nullptr)
      return;
    SignedCertificate* certificate = nullptr;
    // The row holds only the signature, so the signer's certificate is asked for here. Codes up to
    // 10 count as success, and a success without a certificate opens no dialog.
    const int rc = mrvGuiCtx->getSenderCertificate(signature, &certificate);
    if (rc > 10) {
      showMessage(tr("Błąd podczas pobierania certyfikatu"));
      return;
    }
    if (certificate != nullptr) {
      CertDialog dialog(certificate, dialogParent);
      dialog.exec();
    }
    return;
  }
  // A time stamp's row carries its certificate itself, so no query is needed.
  if (auto* certificate = objectOf<SignedCertificate>(target, TimeStampCertRole)) {
    CertDialog dialog(certificate, dialogParent);
    dialog.exec();
  }
}

void QtGuiSelectedFilesTreeWidget::onSigAttrAction()
{
  const QList<QTreeWidgetItem*> selected = selectedItems();
  if (selected.isEmpty())
    return;
  QTreeWidgetItem* target = nullptr;
  QTreeWidgetItem* item = selected.first();
  // The top-level row is tested here too. When nothing matches, `item` is left on that row, and
  // the search below it starts from there.
  for (;; item = item->parent()) {
    if (item->type() == SignatureItem) {
      target = item;
      break;
    }
    if (item->parent() == nullptr)
      break;
  }
  if (target == nullptr && item->type() == InputFileItem && item->childCount() > 0)
    target = firstSignatureUnder(item);
  if (target == nullptr)
    return;
  selectOnly(this, target);
  auto* signature = objectOf<SigInfo>(target, SigInfoRole);
  if (signature == nullptr)
    return;
  SignatureAttributesDialog dialog(nullptr);
  // A view that could not be built keeps the dialog from opening.
  if (dialog.buildView(signature))
    dialog.exec();
}

QString QtGuiSelectedFilesTreeWidget::failureCause(const QTreeWidgetItem* row)
{
  if (row == nullptr)
    return QString();
  // The cause kept on the row goes first. One is worked out from the result code only when none
  // was kept and the code is above 10; otherwise the answer is empty.
  const QString kept = row->data(0, resulttree::FailureCauseRole).toString();
  if (!kept.isEmpty())
    return kept;
  const QVariant code = row->data(0, ResultCodeRole);
  if (!code.isValid() || code.toInt() <= 10 || mrvGuiCtx == nullptr)
    return QString();
  return mrvGuiCtx->verifyFailureCause(static_cast<MrvError>(code.toInt()), QString(), false);
}

// Builds the entries that onShowRaportAction() places into the report, and sets `icon` on every
// path through the method. The first entry names the signed file.
QVector<ReportEntry> QtGuiSelectedFilesTreeWidget::verificationSummary(const QTreeWidgetItem* row, int& icon) const
{
  QVector<ReportEntry> summary{{'I', tr("Plik z podpisem") + QStringLiteral(" : ") + row->text(0)}};
  const QVariant code = row->data(0, ResultCodeRole);
  // A file that failed as a whole gets its cause and nothing more: the statuses and documents
  // below would describe signatures that were not evaluated to the end.
  if (code.isValid() && code.toInt() > 10) {
    // The cause the file's result line names.
    summary.append({'E', failureCause(row)});
    icon = RaportDialog::RaportError;
    return summary;
  }
  const auto task = row->data(0, TaskParamRole).value<QSharedPointer<MVTaskParam>>();
  // Without a stored task there is no status to judge by, so the summary ends with the file's name
  // and a warning icon.
  if (task.isNull()) {
    icon = RaportDialog::RaportWarning;
    return summary;
  }
  // One poor signature decides for the whole file: 1 and 2 give an error, 3 a warning, and 4 is
  // the only value reported as good. Any other value gives a warning without a sentence of its
  // own.
  switch (task->lowestStatus) {
    case 1:
      summary.append({'E', tr("Brak możliwości przystąpienia do weryfikacji co najmniej jednego z podpisów.")});
      icon = RaportDialog::RaportError;
      break;
    case 2:
      summary.append({'E', tr("Co najmniej jeden z podpisów został zweryfikowany negatywnie.")});
      icon = RaportDialog::RaportError;
      break;
    case 3:
      summary.append({'W', tr("Co najmniej jeden z podpisów został zweryfikowany niekompletnie.")});
      icon = RaportDialog::RaportWarning;
      break;
    case 4:
      summary.append({'I', tr("Wszystkie podpisy zostały zweryfikowane poprawnie.")});
      icon = RaportDialog::RaportOk;
      break;
    default: icon = RaportDialog::RaportWarning; break;
  }
  summary.append({'I', tr("Podpisane dokumenty") + QStringLiteral(" :")});
  auto listed = [&summary](const QString& path) { summary.append({'I', path}); };
  // A PDF carries its signatures, so the input is the signed document. An enveloping XML signature
  // has the document inside it, so the output is listed; an enveloped one lies inside the
  // document, so the input is. Detached documents follow in either XML case.
  if (task->protectionType == SIG_PDF) {
    listed(task->input);
  } else if (task->protectionType == SIG_XML) {
    if (task->signatureType == SGN_TYPE_ENVELOPING)
      listed(task->output);
    else if (task->signatureType == SGN_TYPE_ENVELOPED)
      listed(task->input);
    for (const QString& document : task->detachedFiles)
      listed(document);
  } else {
    listed(task->output);
  }
  return summary;
}

void QtGuiSelectedFilesTreeWidget::onShowRaportAction()
{
  QTreeWidgetItem* row = selectFileRow();
  if (row == nullptr)
    return;
  QString report;
  // A row without a stored report leaves the text empty; the summary is still shown.
  const auto shared = row->data(0, ReportRole).value<QSharedPointer<QString>>();
  if (!shared.isNull())
    report = *shared;
  QVector<ReportEntry> summary;
  int icon = RaportDialog::RaportWarning;
  switch (currentOp()) {
    case MRV_OP_SIGN:
    case MRV_OP_PROTECT:
    case MRV_OP_ADD_SIGNATURE:
    case MRV_OP_TIMESTAMP:
    case MRV_OP_COUNTERSIGN:
    case MRV_OP_ADD_LONG:
    case MRV_OP_ADD_ARCHIVE:
    case MRV_OP_SEAL: {
      QString line = row->text(0);
      icon = RaportDialog::RaportOk;
      const QVariant code = row->data(0, ResultCodeRole);
      // A row not yet processed has no code and shows its name alone, with the icon for success.
      // With a code, the text for it follows the name and 10 is the last value that counts as
      // good.
      if (code.isValid()) {
        if (mrvGuiCtx != nullptr)
          line += QStringLiteral(" : ") + mrvGuiCtx->getErrorText(code.toInt(), false);
        icon = code.toInt() <= 10 ? RaportDialog::RaportOk : RaportDialog::RaportError;
      }
      summary.append({icon == RaportDialog::RaportError ? 'E' : 'I', line});
      break;
    }
    case MRV_OP_VERIFY:
    case MRV_OP_DECRYPT_VERIFY: summary = verificationSummary(row, icon); break;
    default: break;
  }
  // One XML document: the summary goes inside the report's root, so that
  // what is shown is what Save writes and an XML reader takes it whole.
  RaportDialog dialog(nullptr);
  dialog.setRaportIcon(static_cast<RaportDialog::RaportStatusIcon>(icon));
  dialog.appendRaport(reportWithEntries(report, summary, QStringLiteral("Podsumowanie")).trimmed());
  dialog.exec();
}

void QtGuiSelectedFilesTreeWidget::onCreatePdfRaportAction(PdfRaportGenerator::DocumentType documentType)
{
  const QList<QTreeWidgetItem*> selected = selectedItems();
  if (selected.isEmpty())
    return;
  // The generator works from the file's top-level row, whichever of its child rows is selected.
  // Unlike selectFileRow(), this leaves the selection as it is.
  QTreeWidgetItem* row = topOf(selected.first());
  PdfRaportGenerator generator(documentType);
  QString prefix;
  switch (documentType) {
    case PdfRaportGenerator::Verification:
      generator.setTitle(tr("Raport z weryfikacji podpisu elektronicznego"));
      prefix = tr("raport-morvelan-weryfikacja-");
      break;
    case PdfRaportGenerator::Protection:
      generator.setTitle(tr("Raport z szyfrowania dokumentu"));
      prefix = tr("raport-morvelan-szyfrowanie-");
      break;
    default:
      generator.setTitle(tr("Raport"));
      prefix = tr("raport-");
      break;
  }
  (void)generator.createPdfBody(row);
  // The hour and minute are joined by a dash because a colon is not allowed in Windows file names.
  // Two reports proposed within the same minute get the same name.
  const QString proposed = MVGuiUtils::getUserLastPath() + QDir::separator() + prefix +
                           QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy-HH-mm")) +
                           QStringLiteral(".pdf");
  const QString name =
      MVGuiUtils::getSaveFileName(this, tr("Zapisz plik"), proposed,
                                   tr("PDF (*.pdf)") + QStringLiteral(";;") + tr("Wszystkie pliki (*.*)"),
                                   dialogOptions());
  // An empty name means the dialog was cancelled; the prepared body is then dropped together with
  // the generator.
  if (!name.isEmpty())
    generator.generatePdf(name, true);
}
