#include "actions/GraphicalSignature.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QRubberBand>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "actions/GraphicalSignatureOptions.h"
#include "actions/GraphicalSignatureOptionsFile.h"
#include "actions/MVWorkerAction.h"
#include "actions/QLabelExtended.h"
#include "cardservice/PleaseWaitDialog.h"
#include "engine/MrvGuiCtx.h"
#include "libut/File.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/InstallPaths.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "src/pdf/pdfdocument.h"
#include "src/pdf/pdfsigner.h"
#include "ui_GraphicalSignature.h"

namespace {

const float kZoomBase = 1.25f;
// Room the dialog keeps around the page image (tool row, counters, buttons).
const int kFrameHeight = 160;
const int kFirstPages = 5;
const int kMinZoom = -6;
// How long a killed renderer may take to go.
const int kRenderKillGraceMs = 5000;
// The resolution of the zoom-0 page image: its pixels measure the page.
const int kBaseDpi = 50;
const double kMmPerInch = 25.4;

QString& programPath()
{
  static QString path = installpaths::find(QStringLiteral("data/pdftopng/pdftopng"));
  return path;
}

int& timeLimit()
{
  static int ms = 40000;
  return ms;
}

double scaleFor(int power) { return std::pow(static_cast<double>(kZoomBase), power); }

// A directory (not a link to one) of this user that group and others cannot
// reach.
bool isPrivateDir(const QString& path)
{
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
    return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// A regular file, not a link.
bool isRegularFile(const QString& path)
{
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Runs the page renderer and waits for it in an event loop of the GUI thread,
// woken by the end of its standard output (a pipe that it and its pdftoppm
// hold until they end), by the time limit or by the box's cancel; a run
// that has not ended by itself is killed. The child is started by
// posix_spawn, whose child does nothing but exec: a bare fork of this
// multi-threaded process would give a child that may hang on a lock some
// other thread held at the fork. Cancelled only after the user's cancel.
MVWaitResult runRenderer(const QString& program, const QStringList& arguments, int limit, PleaseWaitDialog* box,
                         QWidget* parent)
{
  int out[2];
  if (::pipe2(out, O_CLOEXEC | O_NONBLOCK) != 0)
    return MVWaitResult::Finished;
  std::vector<QByteArray> words{QFile::encodeName(program)};
  for (const QString& a : arguments)
    words.push_back(QFile::encodeName(a));
  std::vector<char*> argv;
  for (QByteArray& w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  ::posix_spawnattr_init(&attributes);
  // Not the signal mask of whichever thread this is.
  sigset_t none;
  sigemptyset(&none);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return MVWaitResult::Finished;
  }

  std::unique_ptr<PleaseWaitDialog> own;
  QPointer<PleaseWaitDialog> shown = box;
  if (shown.isNull()) {
    own.reset(new PleaseWaitDialog(parent));
    shown = own.get();
  }
  shown->setCancellable(true);
  bool ended = false;
  bool cancelled = false;
  QEventLoop loop;
  QSocketNotifier notifier(out[0], QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&] {
    // What the renderer writes there is nobody's; the end is the wake-up.
    char sink[512];
    const ssize_t n = ::read(out[0], sink, sizeof sink);
    if (n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN)))
      return;
    ended = true;
    notifier.setEnabled(false);
    loop.quit();
  });
  QObject::connect(shown.data(), &PleaseWaitDialog::cancelRequested, &loop, [&] {
    cancelled = true;
    loop.quit();
  });
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  deadline.start(limit);
  loop.exec();
  if (!shown.isNull()) {
    QObject::disconnect(shown.data(), &PleaseWaitDialog::cancelRequested, &loop, nullptr);
    shown->setCancellable(false);
  }
  if (!ended) {
    ::kill(pid, SIGKILL);
    deadline.start(kRenderKillGraceMs);
    loop.exec();
  }
  ::close(out[0]);
  // Its output closed, the renderer is ending: reaped here. One that the
  // kill has not ended within the grace is left unreaped.
  int status = 0;
  while (::waitpid(pid, &status, ended ? 0 : WNOHANG) < 0 && errno == EINTR) {
  }
  return cancelled ? MVWaitResult::Cancelled : MVWaitResult::Finished;
}

// The page view without the page's picture because the user cancelled its
// rendering: it says so, dark on the frame's grey, instead of an empty page.
void showRenderCancelled(QLabel* view)
{
  QPalette palette = view->palette();
  palette.setColor(QPalette::WindowText, Qt::black);
  view->setPalette(palette);
  view->setAlignment(Qt::AlignCenter);
  view->setText(QCoreApplication::translate(
      "GraphicalSignature", "Strona nie została wygenerowana: anulowano generowanie obrazu strony."));
}

}  // namespace

QString GraphicalSignature::renderProgram() { return programPath(); }
void GraphicalSignature::setRenderProgram(const QString& path) { programPath() = path; }
int GraphicalSignature::renderTimeLimit() { return timeLimit(); }
void GraphicalSignature::setRenderTimeLimit(int ms) { timeLimit() = ms; }

GraphicalSignature::GraphicalSignature(QStringList files, QVector<PdfSigAppCtx>& placements, QString signerName,
                                       bool seal, QWidget* parent, QHash<QString, int> knownPages)
    : QDialog(parent), ui(new Ui_GraphicalSignatureClass), files(std::move(files)), placements(placements),
      signerName(std::move(signerName)), seal(seal), knownPages(std::move(knownPages))
{
  // 1.
  const bool haveFolder = setUpOutputFolder();

  // 2.
  ui->setupUi(this);
  ui->infoToolButton->setToolTip(tr("Informacje jak poruszać się po pliku PDF"));
  parentTitle = parent != nullptr ? parent->windowTitle() : QString();
  setWindowTitle(parentTitle);
  setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::CustomizeWindowHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
  setAttribute(Qt::WA_DeleteOnClose);

  // 3.
  setAdditionalsSettings();
  if (mrvGuiCtx != nullptr && mrvGuiCtx->settings != nullptr) {
    minWidthMm = mrvGuiCtx->settings->GuiGraphSignMinWidthMm;
    minHeightMm = mrvGuiCtx->settings->GuiGraphSignMinHeightMm;
  }
  ui->labelImage->setToolTip(
      tr("Zaznacz myszą obszar podpisu graficznego: co najmniej %1 × %2 mm.").arg(minWidthMm).arg(minHeightMm));

  // 6. (the icons and connections come first: the first page is shown below)
  ui->zoomOutToolButton->setIcon(QIcon(QStringLiteral(":/images/images/minus.svg")));
  const QIcon zoomIn(QStringLiteral(":/images/images/plus.svg"));
  if (zoomIn.isNull())
    qDebug() << "ZoomIn is null";
  ui->zoomInToolButton->setIcon(zoomIn);
  ui->infoToolButton->setIcon(QIcon(QStringLiteral(":/images/images/info-icon.svg")));
  connect(ui->labelImage, &QLabelExtended::areaChanged, this, &GraphicalSignature::onRuberAreaChanged);
  connect(ui->OkButton, &QPushButton::clicked, this, &GraphicalSignature::ok);
  connect(ui->cancelPushButton, &QPushButton::clicked, this, &GraphicalSignature::cancel);
  ui->labelImage->installEventFilter(this);
  for (QPushButton* button : findChildren<QPushButton*>())
    if (button != ui->skipPushButton)
      button->setFocusPolicy(Qt::ClickFocus);
  setFocusPolicy(Qt::StrongFocus);

  // 4. Without a private folder no page image may be written: the dialog
  // ends before it shows.
  // Without the page renderer the user would mark an area on a grey frame
  // that has no page to measure it against: the placement says so and ends.
  const QFileInfo renderer(programPath());
  if (!haveFolder) {
    warn(QObject::tr("Nie można utworzyć prywatnego katalogu na obrazy stron dokumentu."));
  } else if (!this->files.isEmpty() && !(renderer.isFile() && renderer.isExecutable())) {
    warn(tr("Nie znaleziono programu wyświetlającego strony dokumentu PDF (%1). Nie można wskazać miejsca "
            "podpisu graficznego: podpis nie zostanie złożony.")
             .arg(QDir::toNativeSeparators(programPath())));
  } else if (this->files.isEmpty()) {
    MorvelanMessageBox box(QMessageBox::Information, QString(), tr("Nie ma plików do podpisania"),
                           QMessageBox::Ok, this);
    box.setWindowTitle(QString());
    box.exec();
  } else {
    usable = true;
    fileCount = this->files.size();
    ProccessPdf(this->files.first());
    updateButtonsVisibility();
    updateGUI(true);
    moreFiles = fileCount != 1;
    ui->applyForAllPushButton->setEnabled(false);
  }

  // Centred on the dialog it belongs to when it shows, as every window.
  setFocus();
}

GraphicalSignature::~GraphicalSignature() = default;

int GraphicalSignature::exec()
{
  if (usable)
    return QDialog::exec();
  setResult(QDialog::Rejected);
  if (testAttribute(Qt::WA_DeleteOnClose))
    deleteLater();
  return QDialog::Rejected;
}

void GraphicalSignature::warn(const QString& text)
{
  MorvelanMessageBox box(QMessageBox::Warning, appDisplayName(), text, QMessageBox::Ok, this);
  box.exec();
}

bool GraphicalSignature::setUpOutputFolder()
{
  // The images of the documents being signed are the user's: they go into
  // the user's private folder, never into a shared temporary one.
  outputFolder.clear();
  const QString base = graphicalsignature::optionsFolder(true);
  if (base.isEmpty())
    return false;
  const QString folder = base + QStringLiteral("/images");
  const QByteArray native = QFile::encodeName(folder);
  if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
    return false;
  if (!isPrivateDir(folder))
    return false;
  outputFolder = QDir::toNativeSeparators(folder + '/');
  return true;
}

void GraphicalSignature::setAdditionalsSettings()
{
  QPalette palette = ui->frame->palette();
  palette.setBrush(QPalette::All, QPalette::Window, QBrush(Qt::gray));
  palette.setBrush(QPalette::All, QPalette::WindowText, QBrush(Qt::gray));
  ui->frame->setPalette(palette);
  ui->frame->setAutoFillBackground(true);
  ui->pageLabel->clear();
  ui->previousPagePushButton->setEnabled(false);
  ui->nextPagePushButton->setEnabled(false);
  setMinimumSize(size());
  int desktop = 0;
  if (QScreen* screen = QGuiApplication::primaryScreen())
    desktop = screen->availableGeometry().height();
  double factor = 1;
  if (desktop > 0 && desktop < 900)
    factor = 0.9;
  if (desktop > 0 && desktop < 730)
    factor = 0.75;
  if (desktop > 0 && desktop < 500)
    factor = 0.7;
  if (factor < 1)
    setMinimumSize(qRound(width() * factor), qRound(height() * factor));
  adjustSize();
  ui->labelImage->setBaseSize(ui->frame->size());
  moreFiles = false;
  ui->frameLayout->setSizeConstraint(QLayout::SetNoConstraint);
  // The label's size is known from here on (it fits the first page).
  if (layout() != nullptr)
    layout()->activate();
}

QString GraphicalSignature::getFileNameFromPath(const QString& path) const { return QFileInfo(path).fileName(); }

// The wait box for a step, unless an enclosing step shows one already: the
// render runs of opening a document share the box of the opening.
class GraphicalSignature::WaitBox {
public:
  explicit WaitBox(GraphicalSignature* dialog) : dialog_(dialog)
  {
    if (!dialog_->waiting) {
      dialog_->waiting = true;
      box_.reset(new PleaseWaitDialog(dialog_));
      dialog_->waitBox = box_.get();
    }
  }
  ~WaitBox()
  {
    if (box_) {
      dialog_->waitBox = nullptr;
      box_.reset();
      dialog_->waiting = false;
    }
  }
  WaitBox(const WaitBox&) = delete;
  WaitBox& operator=(const WaitBox&) = delete;

private:
  GraphicalSignature* dialog_;
  std::unique_ptr<PleaseWaitDialog> box_;
};

void GraphicalSignature::ProccessPdf(const QString& path)
{
  deleteUsedImages();
  WaitBox wait(this);
  renderHeld = false;
  currentPdf = path;
  zoomImage = QPixmap();
  scanAndSetNumberOfPagesInPdf(false);
  const int last = std::min(kFirstPages, pageCount);
  if (last >= 1) {
    // A cancel of the first run cancels the opening's second one.
    if (generatePicturesForZoom(currentPdf, 0, 1, last))
      generatePicturesForZoom(currentPdf, 1, 1, last);
  }
}

void GraphicalSignature::scanAndSetNumberOfPagesInPdf(bool showError)
{
  pageCount = 0;
  if (currentPdf.isEmpty())
    return;
  const auto known = knownPages.constFind(currentPdf);
  if (known != knownPages.constEnd() && known.value() > 0) {
    pageCount = known.value();
    return;
  }
  File file;
  if (file.open(QFile::encodeName(currentPdf).constData(), "rb") != 0) {
    if (showError)
      warn(QObject::tr("Wystąpił błąd podczas czytania pliku PDF. Nie można odczytać liczby stron w pliku.") +
           QLatin1Char('\n') + QDir::toNativeSeparators(currentPdf));
    return;
  }
  bool failed = false;
  try {
    PdfDocument document;
    CrossRefDictionary* newest = PdfSigner::initPdfDoc(&document, &file);
    if (newest == nullptr || !newest->trailer) {
      failed = true;
    } else {
      PdfSignatureObjects objects;
      std::vector<std::shared_ptr<PdfIndirectReference>> pages;
      PdfSigner::analyze(document, *newest->trailer, &objects, pages, nullptr);
      pageCount = static_cast<int>(std::min<std::size_t>(pages.size(), 1000000));
    }
  } catch (...) {
    failed = true;
    pageCount = 0;
  }
  file.close();
  if (failed && showError)
    warn(QObject::tr("Wystąpił błąd podczas czytania pliku PDF. Nie można odczytać liczby stron w pliku.") +
         QLatin1Char('\n') + QDir::toNativeSeparators(currentPdf));
}

bool GraphicalSignature::generatePicturesForZoom(const QString& pdf, int power, int first, int last)
{
  if (rendering || renderHeld || outputFolder.isEmpty() || pdf.isEmpty())
    return false;
  rendering = true;
  WaitBox wait(this);
  const int resolution = static_cast<int>(kBaseDpi * scaleFor(power));
  // The absolute path: a name that starts with "-" is no option to the
  // program.
  const QStringList arguments{QStringLiteral("-r"), QString::number(resolution), QStringLiteral("-f"),
                              QString::number(first),  QStringLiteral("-l"),       QString::number(last),
                              QFileInfo(pdf).absoluteFilePath(), outputFolder};
  // The renderer runs behind the wait box, which repaints and offers cancel;
  // a cancel or the time limit kills it.
  QPointer<GraphicalSignature> self(this);
  const MVWaitResult ran = runRenderer(programPath(), arguments, timeLimit(), waitBox, this);
  if (self.isNull())
    return false;
  // A cancelled render is not started again by itself (a resize, the show):
  // only the user's next page or zoom, or the next document, renders.
  if (ran == MVWaitResult::Cancelled)
    renderHeld = true;

  const QRegularExpression page(QStringLiteral("^-(\\d{6})\\.png$"));
  const QDir folder(outputFolder);
  for (const QString& name : folder.entryList(QStringList{QStringLiteral("*.png")}, QDir::Files | QDir::System)) {
    if (!page.match(name).hasMatch() || !isRegularFile(folder.filePath(name)))
      continue;
    const QString target = folder.filePath(QString::number(power) + '_' + name.mid(1));
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
      QFile::remove(target);
    QFile::rename(folder.filePath(name), target);
  }
  rendering = false;
  return ran == MVWaitResult::Finished;
}

void GraphicalSignature::generateCurrentPicture()
{
  generatePicturesForZoom(currentPdf, std::max(k, 0), currentPage, currentPage);
}

QString GraphicalSignature::makeProperFileNumber(int page, int power)
{
  pageSuffix = QStringLiteral("-%1").arg(page, 6, 10, QLatin1Char('0'));
  k = power;
  return QString::number(power) + '_' + pageSuffix.mid(1);
}

QString GraphicalSignature::generateFilePath(int power, const QString& suffix, const QString& folder) const
{
  return folder + QString::number(std::max(power, 0)) + '_' + suffix.mid(1) + QStringLiteral(".png");
}

QPixmap GraphicalSignature::imageForZoom()
{
  if (!zoomImage.isNull() && zoomImageK == k && zoomImagePage == currentPage)
    return zoomImage;
  const QString path = generateFilePath(k, pageSuffix, outputFolder);
  if (!QFileInfo::exists(path))
    generateCurrentPicture();
  QPixmap image;
  if (!isRegularFile(path) || !image.load(path))
    return QPixmap();
  if (k < 0)
    image = image.scaledToHeight(static_cast<int>(image.height() * scaleFor(k)), Qt::SmoothTransformation);
  zoomImage = image;
  zoomImageK = k;
  zoomImagePage = currentPage;
  return image;
}

bool GraphicalSignature::displayImg(const QString& path, double targetHeight)
{
  // 1.
  ui->labelImage->clear();
  panExtended = false;
  QPixmap base;
  if (!isRegularFile(path) || !base.load(path)) {
    if (renderHeld)
      showRenderCancelled(ui->labelImage);
    return false;
  }
  // 2. The fit is found from the zoom-0 image, whatever k was before.
  k = 0;
  basePage = base.size();
  // 3. Fit the view: the largest k at which the page fits both ways.
  const QSize view = ui->labelImage->size();
  const double limitH = std::min(targetHeight, static_cast<double>(view.height()));
  const double limitW = view.width();
  const double h = base.height();
  const double w = base.width();
  while (scaleFor(k + 1) * h <= limitH && scaleFor(k + 1) * w <= limitW)
    ++k;
  // 4. A page larger than the view is scaled down, not below 1.25^-6.
  while (k > kMinZoom && (scaleFor(k) * h > limitH || scaleFor(k) * w > limitW))
    --k;
  kmin = k;
  QPixmap image = imageForZoom();
  if (image.isNull()) {
    if (renderHeld)
      showRenderCancelled(ui->labelImage);
    return false;
  }
  // 5.
  W = image.width();
  H = image.height();
  cx = cy = 0;
  setBaseSize(W + 100, H + kFrameHeight);
  calculateCenteredPixmap();
  // 6.
  if (sw > 0 && sh > 0)
    updateRubberBand();
  return true;
}

void GraphicalSignature::displayFirstImageinFolder()
{
  currentPage = 1;
  const QString name = makeProperFileNumber(1, 0);
  displayImg(outputFolder + name + QStringLiteral(".png"), ui->labelImage->height());
  if (!currentPdf.isEmpty())
    setWindowTitle(parentTitle.isEmpty() ? getFileNameFromPath(currentPdf)
                                         : parentTitle + QStringLiteral(" - ") + getFileNameFromPath(currentPdf));
}

void GraphicalSignature::resizeEvent(QResizeEvent* event)
{
  QDialog::resizeEvent(event);
  resizeDialog(event->size());
}

void GraphicalSignature::resizeDialog(QSize size)
{
  if (!usable || rendering || pageCount == 0)
    return;
  k = 0;
  const QString path = generateFilePath(0, pageSuffix, outputFolder);
  if (!QFileInfo::exists(path))
    generateCurrentPicture();
  displayImg(path, size.height() - kFrameHeight);
}

void GraphicalSignature::goToPage(int page)
{
  renderHeld = false;
  currentPage = page;
  makeProperFileNumber(page, 0);
  const QString path = generateFilePath(0, pageSuffix, outputFolder);
  if (!QFileInfo::exists(path))
    generateCurrentPicture();
  k = kmin;
}

void GraphicalSignature::on_nextPagePushButton_clicked()
{
  const int old = currentPage;
  goToPage(currentPage + 1);
  if (!displayImg(generateFilePath(0, pageSuffix, outputFolder), ui->labelImage->height()))
    displayFirstImageinFolder();
  updateCounter();
  updateBorderVisibility(old);
  updateButtonsVisibility();
}

void GraphicalSignature::on_previousPagePushButton_clicked()
{
  if (currentPage <= 1)
    return;
  const int old = currentPage;
  goToPage(currentPage - 1);
  if (!displayImg(generateFilePath(0, pageSuffix, outputFolder), ui->labelImage->height())) {
    scanAndSetNumberOfPagesInPdf(false);
    if (pageCount > 0) {
      goToPage(pageCount);
      displayImg(generateFilePath(0, pageSuffix, outputFolder), 500);
    }
  }
  updateCounter();
  updateBorderVisibility(old);
  updateButtonsVisibility();
}

void GraphicalSignature::on_lastPagePushButton_clicked()
{
  if (pageCount < 1)
    return;
  const int old = currentPage;
  goToPage(pageCount);
  displayImg(generateFilePath(0, pageSuffix, outputFolder), ui->labelImage->height());
  updateCounter();
  updateBorderVisibility(old);
  updateButtonsVisibility();
}

void GraphicalSignature::on_firstPagePushButton_clicked()
{
  const int old = currentPage;
  displayFirstImageinFolder();
  updateCounter();
  updateBorderVisibility(old);
  updateButtonsVisibility();
}

void GraphicalSignature::updateButtonsVisibility()
{
  ui->firstPagePushButton->setEnabled(currentPage != 1);
  ui->previousPagePushButton->setEnabled(currentPage != 1);
  ui->nextPagePushButton->setEnabled(currentPage != pageCount);
  ui->lastPagePushButton->setEnabled(currentPage != pageCount);
}

void GraphicalSignature::setArrowsButtonEnable(bool enable)
{
  ui->previousPagePushButton->setEnabled(enable);
  ui->nextPagePushButton->setEnabled(enable);
  if (enable)
    updateButtonsVisibility();
  else {
    ui->firstPagePushButton->setEnabled(false);
    ui->lastPagePushButton->setEnabled(false);
  }
}

void GraphicalSignature::updateCounter()
{
  ui->pageLabel->setText(QStringLiteral("%1/%2").arg(currentPage).arg(pageCount));
}

void GraphicalSignature::updateGUI(bool showError)
{
  scanAndSetNumberOfPagesInPdf(showError);
  currentPage = std::max(1, std::min(currentPage, pageCount));
  updateCounter();
  displayFirstImageinFolder();
  updateCounter();
  ui->OkButton->setEnabled(false);
  ui->applyForAllPushButton->setEnabled(false);
  setArrowsButtonEnable(pageCount != 0);
}

void GraphicalSignature::updateBorderVisibility(int oldPage)
{
  QRubberBand* band = ui->labelImage->rubberBand;
  if (band->isVisible()) {
    selectionPage = oldPage;
    if (currentPage != oldPage)
      band->hide();
  } else if (selectionPage != 0 && currentPage == selectionPage) {
    band->show();
  }
}

// ---- zoom and the shown part of the image

void GraphicalSignature::updateZoom(int amount) { k = std::max(k + amount / 120, kmin); }

void GraphicalSignature::on_zoomPushButton_clicked(int amount) { zoom(amount, false, QPoint()); }
void GraphicalSignature::on_zoomInToolButton_clicked() { on_zoomPushButton_clicked(120); }
void GraphicalSignature::on_zoomOutToolButton_clicked() { on_zoomPushButton_clicked(-120); }

void GraphicalSignature::zoom(int amount, bool wheel, QPoint pointer)
{
  if (pageCount == 0)
    return;
  const int old = k;
  updateZoom(amount);
  if (k == old)
    return;
  renderHeld = false;
  ui->labelImage->clear();
  const QPixmap image = imageForZoom();
  if (image.isNull())
    return;
  W = image.width();
  H = image.height();
  const int Vw = ui->labelImage->width();
  const int Vh = ui->labelImage->height();
  if (wheel && k == kmin) {
    cx = cy = 0;
  } else if (wheel) {
    cx += 2.0 * (pointer.x() - (Vw - 1) / 2) / Vw;
    cy += 2.0 * (pointer.y() - (Vh - 1) / 2) / Vh;
    cx = std::max(-1.0, std::min(1.0, cx));
    cy = std::max(-1.0, std::min(1.0, cy));
  }
  calculateCenteredPixmap();
  if (sw > 0 && sh > 0)
    updateRubberBand();
}

void GraphicalSignature::calculateTopLeft()
{
  // The view centre in image pixels, the origin from it, clamped to the
  // image; a direction in which the image fits the view is centred.
  const int Vw = ui->labelImage->width();
  const int Vh = ui->labelImage->height();
  if (W > Vw) {
    const int cX = std::max(Vw / 2, std::min(W - Vw / 2, static_cast<int>(cx * ((W - Vw) / 2)) + (W - 1) / 2));
    L = std::max(0, std::min(W - Vw, cX - Vw / 2));
  } else {
    L = -((Vw - W) / 2);
  }
  if (H > Vh) {
    const int cY = std::max(Vh / 2, std::min(H - Vh / 2, static_cast<int>(cy * ((H - Vh) / 2)) + (H - 1) / 2));
    T = std::max(0, std::min(H - Vh, cY - Vh / 2));
  } else {
    T = -((Vh - H) / 2);
  }
}

void GraphicalSignature::calculateCenteredPixmap()
{
  const QPixmap image = imageForZoom();
  if (image.isNull())
    return;
  calculateTopLeft();
  showImage(image);
  updateCenterPosition();
}

void GraphicalSignature::showImage(const QPixmap& image)
{
  // The view-sized part at (L, T) in a direction where the image is larger;
  // the label centres the rest.
  const int Vw = ui->labelImage->width();
  const int Vh = ui->labelImage->height();
  const QRect part(std::max(L, 0), std::max(T, 0), W > Vw ? Vw : W, H > Vh ? Vh : H);
  ui->labelImage->setPixmap(image.copy(part));
  ui->labelImage->imageWidth = W;
  ui->labelImage->imageHeight = H;
}

void GraphicalSignature::updateCenterPosition()
{
  const int Vw = ui->labelImage->width();
  const int Vh = ui->labelImage->height();
  cx = W > Vw ? (L + Vw / 2 - W / 2) * 2.0 / W : 0;
  cy = H > Vh ? (T + Vh / 2 - H / 2) * 2.0 / H : 0;
}

QPointF GraphicalSignature::shownScale() const
{
  // The image shown against the zoom-0 image: a rendered level has its
  // resolution truncated to whole dpi (62 for 62.5 at k = 1), so 1.25^k
  // would be off by up to 0.8 %.
  if (basePage.width() > 0 && basePage.height() > 0 && W > 0 && H > 0)
    return QPointF(static_cast<double>(W) / basePage.width(), static_cast<double>(H) / basePage.height());
  const double s = scaleFor(k);
  return QPointF(s, s);
}

void GraphicalSignature::updateRubberBand()
{
  const QPointF s = shownScale();
  const QRect r(static_cast<int>(W * (nx + 1) / 2 - L), static_cast<int>(H * (ny + 1) / 2 - T),
                static_cast<int>(sw * s.x()), static_cast<int>(sh * s.y()));
  ui->labelImage->rubberBand->setGeometry(r);
}

// ---- selection

bool GraphicalSignature::largeEnough(double width, double height) const
{
  return width * kMmPerInch / kBaseDpi >= minWidthMm && height * kMmPerInch / kBaseDpi >= minHeightMm;
}

void GraphicalSignature::onRuberAreaChanged()
{
  // A band smaller than a reader can see (a click, a short drag) is no
  // placement: OK waits for one at least of the minimum size, and a band
  // that ends smaller is dropped.
  QRubberBand* view = ui->labelImage->rubberBand;
  const QRect band = view->geometry();
  if (band.width() >= 1 && band.height() >= 1 && W > 0 && H > 0) {
    // The band as it is, also while a drag is below the minimum: a drag
    // past the view's edge grows it from there.
    const QPointF s = shownScale();
    nx = (L + band.x() - W / 2.0) * 2 / W;
    ny = (T + band.y() - H / 2.0) * 2 / H;
    sw = band.width() / s.x();
    sh = band.height() / s.y();
    selectionBase = basePage;
  } else {
    sw = sh = 0;
  }
  if (!largeEnough(sw, sh)) {
    ui->OkButton->setEnabled(false);
    ui->applyForAllPushButton->setEnabled(false);
    if (!ui->labelImage->pressed) {
      view->hide();
      nx = ny = sw = sh = 0;
      selectionBase = QSize();
      selectionPage = 0;
    }
    return;
  }
  ui->OkButton->setEnabled(true);
  ui->applyForAllPushButton->setEnabled(moreFiles);
}

void GraphicalSignature::move(QPoint moveVector, bool moveRubberToEdge, QPoint currentCursorPosition)
{
  Q_UNUSED(currentCursorPosition);
  if (k == kmin || pageCount == 0)
    return;
  const QPixmap image = imageForZoom();
  if (image.isNull())
    return;
  W = image.width();
  H = image.height();
  const int Vw = ui->labelImage->width();
  const int Vh = ui->labelImage->height();
  const int oldL = L;
  const int oldT = T;
  if (W > Vw)
    L = std::max(0, std::min(W - Vw, L + moveVector.x()));
  if (H > Vh)
    T = std::max(0, std::min(H - Vh, T + moveVector.y()));
  showImage(image);
  if (W > Vw)
    cx = 2.0 * (Vw / 2 + L - (W - 1) / 2) / W;
  if (H > Vh)
    cy = 2.0 * (Vh / 2 + T - (H - 1) / 2) / H;
  const int dx = L - oldL;
  const int dy = T - oldT;
  if ((dx == 0 && dy == 0) || !(sw > 0 && sh > 0) || !ui->labelImage->rubberBand->isVisible())
    return;
  QRubberBand* band = ui->labelImage->rubberBand;
  QRect r = band->geometry();
  if (!moveRubberToEdge) {
    r.translate(-dx, -dy);
    band->setGeometry(r);
  } else {
    // The band follows the pointer past the edge: it grows by the pan,
    // anchored at the page point where it started.
    int left = r.x();
    int top = r.y();
    if (dx > 0)
      left -= dx;
    else if (dx < 0)
      left = 0;
    if (dy > 0)
      top -= dy;
    else if (dy < 0)
      top = 0;
    r = QRect(left, top, r.width() + std::abs(dx), r.height() + std::abs(dy));
    band->setGeometry(r);
    ui->labelImage->startPoint = r.topLeft();
    ui->labelImage->endPoint = r.bottomRight();
    panExtended = true;
  }
  onRuberAreaChanged();
}

// ---- events

bool GraphicalSignature::eventFilter(QObject* watched, QEvent* event)
{
  // The layout may resize the view without resizing the dialog (a counter
  // text appearing): the shown part and the band follow, or the origin
  // would no longer match what the user sees.
  if (watched == ui->labelImage && event->type() == QEvent::Resize && !zoomImage.isNull() && zoomImageK == k &&
      zoomImagePage == currentPage && !ui->labelImage->pixmap(Qt::ReturnByValue).isNull()) {
    // At the fit level the page is fitted again to the new size, once the
    // layout has settled.
    if (k == kmin && !refitPending) {
      refitPending = true;
      QTimer::singleShot(0, this, [this] {
        refitPending = false;
        if (k == kmin && !rendering && pageCount > 0)
          displayImg(generateFilePath(0, pageSuffix, outputFolder), ui->labelImage->height());
      });
    }
    calculateTopLeft();
    showImage(zoomImage);
    updateCenterPosition();
    if (sw > 0 && sh > 0)
      updateRubberBand();
  }
  if (watched == ui->labelImage &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove ||
       event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonDblClick)) {
    // While a wait box is up the page takes no mouse: a click meant for its
    // cancel must not start or end a selection.
    if (waiting || rendering)
      return true;
    labelEvent = event;
  }
  return QDialog::eventFilter(watched, event);
}

QPoint GraphicalSignature::viewPosition(const QMouseEvent* event) const
{
  if (event == labelEvent)
    return event->pos();
  return ui->labelImage->mapFrom(this, event->pos());
}

bool GraphicalSignature::overView(QPoint viewPos) const { return ui->labelImage->rect().contains(viewPos); }

void GraphicalSignature::mousePressEvent(QMouseEvent* event)
{
  const QPoint at = viewPosition(event);
  labelEvent = nullptr;
  if ((event->button() == Qt::LeftButton || event->button() == Qt::RightButton) && overView(at))
    lastPosition = at;
}

void GraphicalSignature::mouseMoveEvent(QMouseEvent* event)
{
  const QPoint at = viewPosition(event);
  labelEvent = nullptr;
  if (event->buttons() == Qt::RightButton) {
    if (overView(at)) {
      move(lastPosition - at, false, at);
      lastPosition = at;
    }
    return;
  }
  // Without a page image the label sets no start point on the press: its
  // points still hold the last selection in its normalised form.
  QLabelExtended* view = ui->labelImage;
  if (event->buttons() != Qt::LeftButton || !view->pressed || view->pixmap(Qt::ReturnByValue).isNull())
    return;
  if (overView(at)) {
    if (panExtended) {
      view->rubberBand->setGeometry(QRect(view->startPoint, view->endPoint).normalized());
      panExtended = false;
    } else {
      view->rubberBand->setGeometry(QRect(view->startPoint, at).normalized());
    }
    view->endPoint = at;
    onRuberAreaChanged();
  } else {
    const QPoint moved = at - lastPosition;
    QPoint vector;
    if (at.x() >= view->width())
      vector.setX(std::max(moved.x(), 0));
    else if (at.x() < 0)
      vector.setX(std::min(moved.x(), 0));
    if (at.y() >= view->height())
      vector.setY(std::max(moved.y(), 0));
    else if (at.y() < 0)
      vector.setY(std::min(moved.y(), 0));
    move(vector, true, at);
  }
  lastPosition = at;
}

void GraphicalSignature::mouseReleaseEvent(QMouseEvent* event)
{
  labelEvent = nullptr;
  // The label has already turned its points into the normalised rectangle:
  // a band grown past the edge must not be rebuilt from them on the next
  // drag.
  if (event->button() == Qt::LeftButton)
    panExtended = false;
}

void GraphicalSignature::wheelEvent(QWheelEvent* event)
{
  const QPoint at = ui->labelImage->mapFrom(this, event->position().toPoint());
  if (!overView(at)) {
    event->ignore();
    return;
  }
  const int amount = event->angleDelta().y();
  if (amount != 0)
    zoom(amount, true, at);
  event->accept();
}

void GraphicalSignature::keyPressEvent(QKeyEvent* event)
{
  switch (event->key()) {
    case Qt::Key_Left:
      move(QPoint(-10, 0), false, QPoint());
      break;
    case Qt::Key_Right:
      move(QPoint(10, 0), false, QPoint());
      break;
    case Qt::Key_Up:
      move(QPoint(0, -10), false, QPoint());
      break;
    case Qt::Key_Down:
      move(QPoint(0, 10), false, QPoint());
      break;
    default:
      QDialog::keyPressEvent(event);
  }
}

// ---- outcome per file

PdfSigAppCtx GraphicalSignature::getSignLocalization() const
{
  if (pattern.width > 0 && pageCount >= pattern.page)
    return pattern;
  PdfSigAppCtx record;
  record.page = selectionPage != 0 && !ui->labelImage->rubberBand->isVisible() ? selectionPage : currentPage;
  const QSize base = selectionBase.isValid() ? selectionBase : basePage;
  if (sw <= 0 || sh <= 0 || base.width() <= 0 || base.height() <= 0) {
    record.x = record.y = record.width = record.height = 0;
    return record;
  }
  record.width = sw / base.width();
  record.x = (nx + 1) / 2;
  if (record.x + record.width > 1)
    record.width = 1 - record.x;
  record.height = sh / base.height();
  record.y = 1 - (ny + 1) / 2 - record.height;
  return record;
}

int GraphicalSignature::getImageOptions()
{
  // The options dialog deletes itself when it closes (exec() ends with it
  // gone): it lives on the heap.
  QPointer<GraphicalSignatureOptions> options = new GraphicalSignatureOptions(signerName, seal, this);
  const int result = options->exec();
  delete options.data();
  return result;
}

void GraphicalSignature::ok()
{
  // A rectangle the page cannot measure (no page image was shown) is no
  // placement: only "skip" may leave a file without one.
  if (!skipping) {
    const PdfSigAppCtx chosen = getSignLocalization();
    const bool fromPattern = pattern.width > 0 && pageCount >= pattern.page;
    if (!(chosen.width > 0 && chosen.height > 0) || (!fromPattern && !largeEnough(sw, sh))) {
      warn(tr("Nie wskazano miejsca podpisu graficznego na stronie dokumentu. Zaznacz obszar na wyświetlonej "
              "stronie albo pomiń dodawanie efektu graficznego."));
      return;
    }
  }
  skipping = false;
  // A loop, not a recursion: a template handles one file after another.
  for (;;) {
    placements.append(getSignLocalization());
    deleteUsedImages();
    ++fileIndex;
    ui->labelImage->rubberBand->hide();
    ui->labelImage->clearBorder();
    selectionPage = 0;
    nx = ny = sw = sh = 0;
    selectionBase = QSize();
    if (fileIndex >= fileCount)
      break;
    moreFiles = fileIndex < fileCount - 1;
    ui->applyForAllPushButton->setEnabled(moreFiles);
    ProccessPdf(files.at(fileIndex));
    currentPage = 1;
    if (pattern.width <= 0) {
      updateGUI(false);
      return;
    }
    ui->applyForAllPushButton->setEnabled(true);
    scanAndSetNumberOfPagesInPdf(false);
    if (pageCount >= pattern.page)
      continue;
    warn(tr("Dla pliku: %1 nie udało się zastosować domyślnej lokalizacji efektu graficznego podpisu.")
             .arg(getFileNameFromPath(files.at(fileIndex))) +
         ' ' + tr("Proszę wskazać odpowiednie miejsce"));
    updateGUI(false);
    moreFiles = false;
    ui->applyForAllPushButton->setEnabled(false);
    return;
  }
  setWindowTitle(parentTitle);
  hide();
  if (getImageOptions() == QDialog::Accepted)
    accept();
  else
    QDialog::reject();
}

void GraphicalSignature::on_applyForAllPushButton_clicked()
{
  // Only a selection of at least the minimum size becomes the template.
  if (largeEnough(sw, sh))
    pattern = getSignLocalization();
  ok();
}

void GraphicalSignature::on_skipPushButton_clicked()
{
  MorvelanMessageBox box(QMessageBox::Question, appDisplayName(),
                         QObject::tr("Czy chcesz pominąć dodawanie efektu graficznego dla bieżącego dokumentu?"),
                         QMessageBox::Yes | QMessageBox::No, this);
  if (box.exec() != QMessageBox::Yes)
    return;
  ui->labelImage->clearBorder();
  sw = sh = 0;
  skipping = true;
  ok();
}

void GraphicalSignature::cancel()
{
  MorvelanMessageBox box(QMessageBox::Question, appDisplayName(),
                         QObject::tr("Czy chcesz anulować wszystkie podpisy?"), QMessageBox::Yes | QMessageBox::No,
                         this);
  if (box.exec() != QMessageBox::Yes)
    return;
  placements.clear();
  deleteUsedImages();
  QDialog::reject();
}

void GraphicalSignature::reject() { cancel(); }

void GraphicalSignature::deleteUsedImages()
{
  // Only regular files of our own folder: a link planted there is neither
  // followed nor removed.
  zoomImage = QPixmap();
  if (outputFolder.isEmpty() || !isPrivateDir(QDir::fromNativeSeparators(outputFolder)))
    return;
  const QDir folder(outputFolder);
  for (const QString& name : folder.entryList(QStringList{QStringLiteral("*.png")},
                                              QDir::Files | QDir::System | QDir::Hidden | QDir::NoSymLinks)) {
    const QString path = folder.filePath(name);
    if (isRegularFile(path))
      QFile::remove(path);
  }
}

void GraphicalSignature::on_infoToolButton_clicked()
{
  MorvelanMessageBox box(
      QMessageBox::Information, appDisplayName(),
      QObject::tr("Obraz można przybliżać i oddalać za pomocą przycisków w prawym górnym rogu lub scrolla myszy. "
                  "Przemieszczanie się po obrazie jest możliwe zarówno za pomocą klawiszy strzałek na klawiaturze, "
                  "jak i przez przesuwanie myszy z wciśniętym prawym przyciskiem."),
      QMessageBox::Ok, this);
  box.exec();
}
