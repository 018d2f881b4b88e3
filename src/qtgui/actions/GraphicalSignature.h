#pragma once
// The modal dialog in which the user places the visible signature of each
// PDF document on a page; one placement per file is appended to the
// caller's vector, in file order. After the last file the appearance options
// dialog runs, and the dialog is accepted only when that one is confirmed.
//
// Page images are made by the page-render program as PNG files in the
// private "images" folder of the user's "MORVELAN" folder; they are removed
// when a document is left. The dialog deletes itself when closed, so a
// caller creates it with new (exec() then deletes it).
#include <QDialog>
#include <QHash>
#include <QPointF>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

#include "src/pdf/pdfappearance.h"

class PleaseWaitDialog;
class QKeyEvent;
class QMouseEvent;
class QResizeEvent;
class QWheelEvent;
class Ui_GraphicalSignatureClass;

class GraphicalSignature : public QDialog {
  Q_OBJECT
public:
  // `knownPages`: the page counts of files already read (on a worker), so
  // that the dialog does not read them again on the GUI thread.
  GraphicalSignature(QStringList files, QVector<PdfSigAppCtx>& placements, QString signerName, bool seal,
                     QWidget* parent, QHash<QString, int> knownPages = {});
  ~GraphicalSignature() override;

  // Rejected at once, without showing the dialog, when there is nothing to
  // place or no private image folder (the reason was shown at construction).
  int exec() override;

  // The page-render program and the longest time one run may take; a run
  // that takes longer is killed. The defaults are the installed program and
  // 40 s.
  static QString renderProgram();
  static void setRenderProgram(const QString& path);
  static int renderTimeLimit();
  static void setRenderTimeLimit(int ms);

  // The folder of the page images with a trailing separator; empty when no
  // private folder could be had.
  QString imageFolder() const { return outputFolder; }

public Q_SLOTS:
  void ok();
  void cancel();
  void reject() override;
  void on_applyForAllPushButton_clicked();
  void on_skipPushButton_clicked();
  void on_firstPagePushButton_clicked();
  void on_previousPagePushButton_clicked();
  void on_nextPagePushButton_clicked();
  void on_lastPagePushButton_clicked();
  void on_zoomInToolButton_clicked();
  void on_zoomOutToolButton_clicked();
  void on_infoToolButton_clicked();
  void onRuberAreaChanged();
  void move(QPoint moveVector, bool moveRubberToEdge, QPoint currentCursorPosition);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  bool setUpOutputFolder();
  void setAdditionalsSettings();
  void ProccessPdf(const QString& path);
  void scanAndSetNumberOfPagesInPdf(bool showError);
  // Renders pages first..last at zoom `power` (behind the wait box, which
  // offers cancel); false when cancelled or not run.
  bool generatePicturesForZoom(const QString& pdf, int power, int first, int last);
  void generateCurrentPicture();
  QString makeProperFileNumber(int page, int power);
  QString generateFilePath(int power, const QString& suffix, const QString& folder) const;
  bool displayImg(const QString& path, double targetHeight);
  void displayFirstImageinFolder();
  void updateGUI(bool showError);
  void updateCounter();
  void updateButtonsVisibility();
  void setArrowsButtonEnable(bool enable);
  void updateBorderVisibility(int oldPage);
  void updateZoom(int amount);
  void on_zoomPushButton_clicked(int amount);
  void zoom(int amount, bool wheel, QPoint pointer);
  void calculateCenteredPixmap();
  void calculateTopLeft();
  void updateCenterPosition();
  // Pixels of the shown image per pixel of the zoom-0 image, per direction.
  QPointF shownScale() const;
  void updateRubberBand();
  void resizeDialog(QSize size);
  PdfSigAppCtx getSignLocalization() const;
  // A band of `width` x `height` pixels of the zoom-0 image is at least the
  // minimum size of a visible signature.
  bool largeEnough(double width, double height) const;
  int getImageOptions();
  void deleteUsedImages();
  QString getFileNameFromPath(const QString& path) const;

  // The page image for the current k (rendered when missing; k < 0 scales
  // the zoom-0 image); null when it cannot be had.
  QPixmap imageForZoom();
  void showImage(const QPixmap& image);
  void goToPage(int page);
  QPoint viewPosition(const QMouseEvent* event) const;
  bool overView(QPoint viewPos) const;
  void warn(const QString& text);

  std::unique_ptr<Ui_GraphicalSignatureClass> ui;
  QStringList files;
  QVector<PdfSigAppCtx>& placements;
  QString signerName;
  bool seal;
  QString parentTitle;

  bool usable = false;
  // The user chose "skip" for the current file: no rectangle is its answer.
  bool skipping = false;
  QString outputFolder;
  QString currentPdf;
  int fileIndex = 0;
  int fileCount = 0;
  int pageCount = 0;
  QHash<QString, int> knownPages;
  int currentPage = 1;
  QString pageSuffix = QStringLiteral("-000001");
  int k = 0;
  int kmin = 0;
  QSize basePage;
  // The image at the current zoom (W x H) and the view origin (L, T): the
  // image coordinate of the view's top-left corner, negative where the
  // image is centred in a larger view.
  QPixmap zoomImage;
  int zoomImageK = 0;
  int zoomImagePage = 0;
  int W = 0;
  int H = 0;
  int L = 0;
  int T = 0;
  double cx = 0;
  double cy = 0;
  // Selection: top-left normalised to the image (-1 .. 1), size in pixels of
  // the zoom-0 image of the page it was drawn on (whose size is kept too).
  double nx = 0;
  double ny = 0;
  double sw = 0;
  double sh = 0;
  QSize selectionBase;
  int selectionPage = 0;
  QPoint lastPosition;
  bool panExtended = false;
  bool moreFiles = false;
  bool rendering = false;
  // A render was cancelled: no render until the user moves on.
  bool renderHeld = false;
  // A wait box is shown (WaitBox).
  bool waiting = false;
  PleaseWaitDialog* waitBox = nullptr;
  class WaitBox;
  bool refitPending = false;
  PdfSigAppCtx pattern;
  // The smallest visible signature, in millimetres (the settings').
  long minWidthMm = 20;
  long minHeightMm = 10;
  // The mouse event the label is handling right now: it reaches the dialog
  // in the label's coordinates, every other one in the dialog's.
  const QEvent* labelEvent = nullptr;
};
