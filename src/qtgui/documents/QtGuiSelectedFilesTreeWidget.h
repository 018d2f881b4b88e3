#pragma once
// The processed-files tree of the action dialogs and wizard pages: one
// top-level row per file, its attachments under it, and after processing the
// result line and the worker's detail rows. The tree follows the engine's
// current operation (mrvGuiCtx->opType) and XML signature mode. GUI thread
// only.
#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

#include "documents/ReportIndent.h"
#include "viewers/PdfRaportGenerator.h"

class MVResultEvent;
class QFileSystemWatcher;
class QTimer;
class QMenu;

// The report text of a file row (ReportRole) is shared with the task's results.
Q_DECLARE_METATYPE(QSharedPointer<QString>)

class QtGuiSelectedFilesTreeWidget : public QTreeWidget {
  Q_OBJECT
public:
  // The Qt item type of each row.
  enum FileTreeItemType {
    NoneItem = 1000,  // reported by treeItemSelected for no or several rows
    InputFileItem = 1001,
    SignedFileItem = 1002,
    SignatureItem = 1003,
    TimeStampItem = 1004,
    AttachmentItem = 1006,
    QualificationItem = 1007,
    SignatureListItem = 1008,
  };
  // Item data roles of the rows.
  enum ItemDataRole {
    TaskParamRole = Qt::UserRole + 1,
    SigInfoRole = Qt::UserRole + 2,
    ResultCodeRole = Qt::UserRole + 4,
    ReportRole = Qt::UserRole + 6,
    TimeStampCertRole = Qt::UserRole + 14,
    HtmlLineRole = Qt::UserRole + 20,  // the row's line as HTML, for the PDF reports
    MissingRole = Qt::UserRole + 21,     // a top-level row whose file is gone (1) or unreadable (2)
    KeptFormatRole = Qt::UserRole + 22,  // column 1: its format text while the file is gone
  };
  enum ContextMenuItem { Separator = 0, ShowRaport = 1, PresentDoc = 2, ShowCrt = 3, SigAttr = 4 };

  explicit QtGuiSelectedFilesTreeWidget(QWidget* parent = nullptr);
  ~QtGuiSelectedFilesTreeWidget() override;

  // Header, fonts and signal wiring for the engine's current operation; the
  // owner calls it once the operation type is set.
  void initCustomComponenets();

  // While a batch of results is appended, the columns fitted to their
  // contents keep their width and fit once when the hold ends: each row's
  // expansion measured every row of the list again, so a run of n files
  // cost n^2 measures of the format texts. Holds nest: the columns fit
  // again when the last one ends.
  void holdFittedColumns(bool hold);

  void filesAdded(const QStringList& filesNames, bool foldersAllowed);
  void folderAdded(const QString& folderName, bool foldersAllowed);
  // The row paths of all rows in tree order; rows without a path are passed over.
  QStringList getFileList() const;
  void setFileFilterString(const QString& filter) { fileFilter = filter; }
  QString getFileFilterString() const { return fileFilter; }
  void setAttachmentsAllowed(bool allowed) { attachmentsAllowed = allowed; }
  void setXPointerEditable(bool editable);
  bool isXPointerEditable() const { return xpointerEditable; }
  void setContextMenuItems(const QList<ContextMenuItem>& items) { contextMenuItems = items; }
  QList<ContextMenuItem> getContextMenuItems() const { return contextMenuItems; }
  // The cause a file row's result line names for a file not verified: the
  // one the row keeps from the failure, else the text of the row's code
  // (without a text the core keeps now, which belongs to a later call).
  // Empty for a row without a failure. The report dialog and the PDF report
  // name the file's cause through this.
  static QString failureCause(const QTreeWidgetItem* row);
  // The top-level row of the result's file (by the task's input path), or null.
  QTreeWidgetItem* getRootFromResult(MVResultEvent* actionResult);
  // Reads the task records of the file rows; they are released with the rows.
  void deleteUserData();
  // The action dialog that owns the tree (not owned).
  void setDialogParent(QWidget* dialog) { dialogParent = dialog; }
  QWidget* getDialogParent() const { return dialogParent; }
  // The menu of the last right click (null before the first).
  QMenu* getContextMenu() const { return contextMenu; }

  // The path of a row: the label of its row widget in column 0 when it has
  // one, else its column-0 text.
  QString rowPath(const QTreeWidgetItem* item) const;
  // The non-empty paths of the top-level rows, in tree order.
  QStringList topLevelPaths() const;
  // Marks each top-level row whose file does not exist or cannot be read
  // (icon, tool tip and format column) and clears the mark of one whose file
  // is back; the tree marks a row when it is added and calls this itself
  // when a listed file or its folder changes.
  void refreshMissingMarks();
  static bool isMarkedMissing(const QTreeWidgetItem* row)
  {
    return row != nullptr && row->data(0, MissingRole).toBool();
  }
  // The first row (tree order, any depth) whose non-empty path is `path`.
  QTreeWidgetItem* findRow(const QString& path) const;
  // Lines wrap at the column's width, each row as tall as its wrapped text,
  // and the result rows give their whole text as their tool tip (a word
  // wider than the column is still shortened): for the pages whose results
  // carry long verification lines and advice.
  void setWrappedLines(bool wrapped);
  bool wrapsLines() const { return wrappedLines; }

public Q_SLOTS:
  void filesAdded(const QStringList& filesNames) { filesAdded(filesNames, true); }
  void folderAdded(const QString& folderName) { folderAdded(folderName, true); }
  void fileRemoved(const QString& fileName);
  void allItemsRemoved();
  void attachmentsAdded(const QStringList& attachmentsList);
  void onAddFileAction();
  void onAddFolderAction();
  void onAddAttachmentAction();
  void onRemoveFileAction();
  void onRemoveAllAction();
  // Shows the result of a signing-type task in its file's row.
  void appendResult(MVResultEvent* actionResult);
  // Shows the result of a LONG or archive conversion as a new row of its own.
  void setResultCreateItem(MVResultEvent* actionResult);
  // Adds the worker's counter-signed file row with its result line.
  void setCounterSignatureResult(MVResultEvent* actionResult);
  // Adds the worker's verification row with the document status picture.
  void setResult(MVResultEvent* actionResult);
  void selectItem(int idx);
  void viewDocument();
  void openDirectory();
  void onShowRaportAction();
  void onPresentDocAction();
  void onSaveCrtAction();
  void onSigAttrAction();
  void onCreatePdfRaportAction(PdfRaportGenerator::DocumentType documentType);
  void on_itemSelectionChanged();
  void on_itemClicked(QTreeWidgetItem* item, int column);
  void on_itemDoubleClicked(QTreeWidgetItem* item, int column);

Q_SIGNALS:
  void treeItemSelected(int elementType);

protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  void buildContextMenu();
  // The top-level row of the first selected row, made the one selected row;
  // null without a selection.
  QTreeWidgetItem* selectFileRow();
  // The output path of a file row: what follows ": \n" in its first child's
  // text, else the row's own text.
  QString outputPathOf(const QTreeWidgetItem* row) const;
  int newFileRowType() const;
  QString formatColumnText(const QString& path, bool& unreadable);
  void showMessage(const QString& text);
  // A plain child row under `row` with the result line (and its HTML form).
  void addResultLine(QTreeWidgetItem* row, const QString& line);
  // Appends a result's row expanded (and `details` under it), then selects
  // the first row.
  void appendResultRow(QTreeWidgetItem* row, QTreeWidgetItem* details);
  // Presents `path` with the desktop's application, after the warning.
  void presentWithWarning(const QString& path);
  // The signed-document view of `signatureFile`, run modally.
  void showDocumentView(const QString& signatureFile);
  // The verification summary of a file row for the report dialog.
  QVector<ReportEntry> verificationSummary(const QTreeWidgetItem* row, int& icon) const;

  // Watches the file of a new top-level row and its folder (a file put back
  // under the same name is seen through the folder).
  void watchRow(const QString& path);
  // What the missing-file mark of a row shows (the value of MissingRole).
  enum FileState { FilePresent = 0, FileMissing = 1, FileUnreadable = 2 };
  static FileState fileState(const QString& path);
  // Sets or clears the missing-file mark of a top-level row.
  void setMissingMark(QTreeWidgetItem* row, FileState state);

  QIcon okIcon, errorIcon, attachmentIcon, missingIcon;
  QFileSystemWatcher* watcher = nullptr;
  // Gathers the watcher's changes into one look at the rows' files.
  QTimer* marksTimer = nullptr;
  static constexpr int kMarksDelayMs = 100;
  QIcon certIcon, documentIcon, signatureIcon, reportIcon;
  bool xpointerEditable = false;
  bool wrappedLines = false;
  QString fileFilter;
  bool attachmentsAllowed = false;
  QWidget* dialogParent = nullptr;
  QMenu* contextMenu = nullptr;
  QList<ContextMenuItem> contextMenuItems;
  QList<int> heldColumns;  // the columns holdFittedColumns set to keep their width
  int columnHolds = 0;     // the holds not ended yet
};
