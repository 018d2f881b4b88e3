#include "mainwindow/MVGuiUtils.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QLayout>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyle>
#include <QTemporaryFile>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

#include "MemFile.h"
#include "ZirizException.h"
#include "engine/MVSecret.h"
#include "engine/MrvGuiCtx.h"
#include "libfmtasn/libasn/asnint.h"
#include "libfmtasn/libx509/attrvalue.h"
#include "libfmtasn/libx509/dname.h"
#include "libfmtasn/libx509/oraddress.h"
#include "libfmtasn/libx509/rdname.h"
#include "libfmtasn/libx509/signcert.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MVHelp.h"
#include "mainwindow/MlLang.h"
#include "mainwindow/WindowPlacement.h"
#include "settings/Languages.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/profileapi_int.h"
#include "src/api/messages/resultapi_int.h"
#include "src/src/names/dnutils.h"
#include "tolvo/TolvoConfig.h"

// ---------------------------------------------------------------- display texts

bool MVGuiUtils::getSignatureFormatText(SgnFormatGui format, QString& text)
{
  text.clear();
  switch (format) {
    case SGN_FORMAT_XADES: text = QObject::tr("XAdES"); return true;
    case SGN_FORMAT_CADES_CMS: text = QObject::tr("CAdES CMS"); return true;
    case SGN_FORMAT_CADES_SMIME: text = QObject::tr("CAdES S/MIME"); return true;
    case SGN_FORMAT_PADES: text = QObject::tr("PAdES"); return true;
    case SGN_FORMAT_ASIC: text = QObject::tr("ASiC"); return true;
    case SGN_FORMAT_PADES_VISIBLE: text = QObject::tr("PAdES Graficzny"); return true;
    default: return false;
  }
}

bool MVGuiUtils::getSignatureTypeText(SgnTypeGui type, QString& text)
{
  text.clear();
  switch (type) {
    case SGN_TYPE_ENVELOPING: text = QObject::tr("podpis otaczający"); return true;
    case SGN_TYPE_DETACHED: text = QObject::tr("podpis odłączony"); return true;
    case SGN_TYPE_ENVELOPED: text = QObject::tr("podpis otoczony"); return true;
    default: return false;
  }
}

bool MVGuiUtils::getSignatureTypeTextShort(SgnTypeGui type, QString& text)
{
  text.clear();
  switch (type) {
    case SGN_TYPE_ENVELOPING: text = QObject::tr("otaczający"); return true;
    case SGN_TYPE_DETACHED: text = QObject::tr("odłączony"); return true;
    case SGN_TYPE_ENVELOPED: text = QObject::tr("otoczony"); return true;
    default: return false;
  }
}

bool MVGuiUtils::getSignatureFileFormatText(SignatureFileFormat format, QString& text)
{
  text.clear();
  switch (format) {
    case SIG_SMIME: text = QStringLiteral("CAdES, S/MIME"); return true;
    case SIG_PKCS7_ENVELOPED_DATA:
    case SIG_PKCS7_SIGNED_DATA: text = QStringLiteral("CAdES, CMS"); return true;
    case SIG_XML: text = QStringLiteral("XAdES"); return true;
    case SIG_DUD: text = QStringLiteral("MORVELAN 3.0"); return true;
    case SIG_PDF: text = QStringLiteral("PAdES"); return true;
    case SIG_ASIC: text = QStringLiteral("ASiC"); return true;
    default: return false;
  }
}

bool MVGuiUtils::getSignatureFormText(const SignatureForm& form, QString& text)
{
  // The label of each form from BES (4) to the archive form (12) and the
  // suffix that follows it; BES carries its description in the label.
  struct FormName {
    const char* label;
    const char* suffix;
  };
  static constexpr FormName kNames[] = {
      {"BES (basic)", ""},         {"T", " (timestamped)"},      {"C", " (complete)"},
      {"X Type 1", " (extended)"}, {"X Type 2", " (extended)"},  {"X-L", " (long)"},
      {"X-L Type 1", " (long)"},   {"X-L Type 2", " (long)"},    {"A", " (archive)"},
  };
  text.clear();
  if (form < 4 || form > 12)
    return true;
  const FormName& name = kNames[form - 4];
  text = QString::fromLatin1(name.label) + QString::fromLatin1(name.suffix);
  return true;
}

QString MVGuiUtils::getFullSignType(int fileFormat, int form, int signatureFormat)
{
  if (fileFormat == -1 || form == 0)
    return QObject::tr("Błąd weryfikacji typu podpisu");
  // The forms' names; the word "Typ" of the extended forms is the user's.
  static const char* const kSuffixes[] = {"-BES", "-T", "-C", "-X", "-X", "-X-L", "-X-L", "-X-L", "-A"};
  static const int kTypes[] = {0, 0, 0, 1, 2, 0, 1, 2, 0};
  QString suffix;
  if (form >= 4 && form <= 12) {
    suffix = QString::fromLatin1(kSuffixes[form - 4]);
    if (kTypes[form - 4] != 0)
      suffix += QLatin1Char(' ') + QObject::tr("Typ") + QLatin1Char(' ') + QString::number(kTypes[form - 4]);
  }
  static const char* const kNames[] = {"XAdES", "CAdES", "MIME", "PAdES", "ASiC", "PAdES"};
  QString name = signatureFormat >= 0 && signatureFormat <= 5 ? QString::fromUtf8(kNames[signatureFormat])
                                                               : QObject::tr("Nieznany");
  // A PDF or ASiC file read as XAdES or CAdES names its own format.
  if (signatureFormat == 0 || signatureFormat == 1) {
    if (fileFormat == SIG_PDF)
      name = QStringLiteral("PAdES");
    else if (fileFormat == SIG_ASIC)
      name = QStringLiteral("ASiC");
  }
  return name + suffix;
}

bool MVGuiUtils::buildLabelSignedAttributes(const QList<QPair<QString, QString>>& attributes, QString& text)
{
  for (const QPair<QString, QString>& attribute : attributes)
    text += attribute.first.trimmed() + QLatin1Char('\n') + QLatin1Char('\t') + attribute.second.trimmed() +
            QLatin1Char('\n');
  return true;
}

// ---------------------------------------------------------------- names

namespace {

bool renderedOk(int rc) { return rc == DNU_OK || rc == DNU_HEX || rc == DNU_UNKNOWN_TYPE; }

// The core's two-step rendering: the size first, then the text into a
// zero-filled buffer one byte larger. False when either step fails; `length`
// receives the size the core reported.
template <class Render>
bool renderUtf8(Render render, QString& out, unsigned long& reported)
{
  unsigned long length = 0;
  if (!renderedOk(render(nullptr, &length)))
    return false;
  reported = length;
  std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '\0');
  unsigned long size = length;
  if (!renderedOk(render(buffer.data(), &size)))
    return false;
  out = QString::fromUtf8(buffer.data(), static_cast<int>(std::strlen(buffer.data())));
  return true;
}

bool splitName(const DistinguishedName& dn, QStringList& list, bool crlf, bool shortNames)
{
  QString text;
  unsigned long reported = 0;
  const auto render = [&](char* buffer, unsigned long* length) {
    return dnToUtf8(dn, buffer, length, crlf, shortNames, ';');
  };
  if (!renderUtf8(render, text, reported))
    return false;
  list = text.split(QLatin1Char(';'), Qt::KeepEmptyParts, Qt::CaseSensitive);
  return true;
}

}  // namespace

bool MVGuiUtils::convertDnToQStringList(const DistinguishedName* dn, QStringList& list, bool crlf, bool shortNames)
{
  return dn != nullptr && splitName(*dn, list, crlf, shortNames);
}

bool MVGuiUtils::convertNameToQStringList(const Name& name, QStringList& list, bool crlf, bool shortNames)
{
  return splitName(name.dn, list, crlf, shortNames);
}

bool MVGuiUtils::RDNToQString(const RDname* rdn, QString& text, bool crlf, bool shortNames)
{
  ZIRIZ_ASSERT(rdn != nullptr);
  QString part;
  unsigned long reported = 0;
  const auto render = [&](char* buffer, unsigned long* length) {
    return rdnToUtf8(*rdn, buffer, length, crlf, shortNames);
  };
  if (!renderUtf8(render, part, reported))
    return false;
  text += part;
  return true;
}

bool MVGuiUtils::attrValueToQString(const AttributeValue& value, long* code, QString& text)
{
  QString part;
  unsigned long reported = 0;
  const auto render = [&](char* buffer, unsigned long* length) {
    return attrValueToUtf8(value, code, buffer, length, nullptr);
  };
  if (!renderUtf8(render, part, reported))
    return false;
  // Nothing but the terminating zero: the value has no text.
  if (reported < 2) {
    text.clear();
    return true;
  }
  text += part;
  return true;
}

// ---------------------------------------------------------------- binary values

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

template <class Text>
void appendHex(const unsigned char* bytes, long length, Text& out)
{
  for (long i = 0; i < length; ++i) {
    out += kHexDigits[bytes[i] >> 4];
    out += kHexDigits[bytes[i] & 15];
  }
}

}  // namespace

void MVGuiUtils::bytesToHex(const unsigned char* bytes, int length, QString& out)
{
  std::string hex;
  bytesToHex(bytes, length, hex);
  out = QString::fromLatin1(hex.data(), static_cast<int>(hex.size()));
}

void MVGuiUtils::bytesToHex(const unsigned char* bytes, int length, std::string& out)
{
  out.clear();
  if (bytes == nullptr || length <= 0)
    return;
  out.reserve(static_cast<std::size_t>(length) * 2);
  appendHex(bytes, length, out);
}

bool MVGuiUtils::asnIntToHex(const ASNinteger& value, int width, QString& text, int pad)
{
  const long count = value.getContentsLength();
  const auto* bytes = reinterpret_cast<const unsigned char*>(value.getMemory());
  if (width % 2 != 0 || count > width / 2)
    return false;
  std::string hex;
  if (pad != 0) {
    try {
      MemFile block(width / 2, 0);
      if (count > 0)
        std::memcpy(block.pBuf + (width / 2 - count), bytes, static_cast<std::size_t>(count));
      appendHex(block.pBuf, width / 2, hex);
    } catch (const std::bad_alloc&) {
      return false;
    }
  } else if (count == 0 || (count == 1 && bytes[0] == 0)) {
    hex = "00";
  } else if (bytes[0] == 0) {
    // The sign byte of DER carries no digit of the serial.
    appendHex(bytes + 1, count - 1, hex);
  } else {
    appendHex(bytes, count, hex);
  }
  text = QString::fromLatin1(hex.data(), static_cast<int>(hex.size()));
  return true;
}

// ---------------------------------------------------------------- last directory

namespace {

QString documentsLocation() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }

}  // namespace

QString MVGuiUtils::userDataFolder()
{
  const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::DataLocation);
  const QString base = locations.isEmpty() ? QString() : locations.first();
  return base + QDir::separator() + QStringLiteral("Novari");
}

namespace {

// Widens a file dialog, when it is shown, so that its details view holds
// every column whole: the size, type and date columns at their texts'
// width, the name column at least a usable width.
class SaveDialogColumns : public QObject {
public:
  SaveDialogColumns(QFileDialog* dialog, QTreeView* view) : QObject(dialog), dialog_(dialog), view_(view)
  {
    // A folder's entries arrive after the dialog is shown: wider ones than
    // the samples widen their columns then.
    if (auto* model = qobject_cast<QFileSystemModel*>(view->model()))
      connect(model, &QFileSystemModel::directoryLoaded, this, [this] {
        if (dialog_->isVisible())
          fit();
      });
  }

  bool eventFilter(QObject* watched, QEvent* event) override
  {
    // Once shown, when its layout has given the view its width.
    if (watched == dialog_ && event->type() == QEvent::Show)
      QTimer::singleShot(0, this, [this] { fit(); });
    return QObject::eventFilter(watched, event);
  }

private:
  // The widest text a column shows: its title, or the widest of its sample
  // values as the file system model words them.
  int columnWidth(int column, const QStringList& samples) const
  {
    const QFontMetrics fm(view_->font());
    int width = qMax(view_->header()->sectionSizeHint(column), static_cast<const QAbstractItemView*>(view_)->sizeHintForColumn(column));
    for (const QString& text : samples)
      width = qMax(width, fm.horizontalAdvance(text) + 2 * fm.horizontalAdvance(QLatin1Char(' ')) +
                              view_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view_) * 2);
    return width;
  }

  void fit()
  {
    QHeaderView* header = view_->header();
    const QLocale locale = QLocale::system();
    const QFontMetrics fm(view_->font());
    const qint64 kib = 1024;
    const int size = columnWidth(1, {locale.formattedDataSize(1023), locale.formattedDataSize(1023 * kib + 1000),
                                     locale.formattedDataSize(1023 * kib * kib + 1000 * kib),
                                     locale.formattedDataSize(1023 * kib * kib * kib + 1000 * kib * kib)});
    const int type = columnWidth(2, {view_->model() != nullptr ? view_->model()->headerData(2, Qt::Horizontal).toString()
                                                               : QString(),
                                     QStringLiteral("Folder"), QStringLiteral("xml File")});
    const int date = columnWidth(3, {locale.toString(QDateTime(QDate(2028, 12, 28), QTime(23, 58, 58)),
                                                     QLocale::ShortFormat)});
    const int name = qMax(header->sectionSizeHint(0), fm.horizontalAdvance(QLatin1Char('x')) * 28);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->resizeSection(1, size);
    header->resizeSection(2, type);
    header->resizeSection(3, date);
    for (int column = 1; column <= 3; ++column)
      header->setSectionResizeMode(column, QHeaderView::Interactive);
    const int needed = name + size + type + date + view_->verticalScrollBar()->sizeHint().width() +
                       2 * view_->frameWidth();
    const int missing = needed - view_->viewport()->width();
    if (missing <= 0)
      return;
    QRect frame = dialog_->geometry();
    QScreen* screen = dialog_->screen();
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
    // The window manager's frame around the dialog stays inside the area too.
    const int decoration = dialog_->frameGeometry().width() - frame.width();
    int width = frame.width() + missing;
    if (area.isValid())
      width = qMin(width, area.width() - decoration);
    frame.setWidth(width);
    const QWidget* parent = dialog_->parentWidget();
    const QPoint centre = parent != nullptr ? parent->window()->frameGeometry().center() : frame.center();
    frame.moveCenter(QPoint(centre.x(), frame.center().y()));
    if (area.isValid()) {
      if (frame.right() > area.right())
        frame.moveRight(area.right());
      if (frame.left() < area.left())
        frame.moveLeft(area.left());
    }
    dialog_->setGeometry(frame);
  }

  QFileDialog* dialog_;
  QTreeView* view_;
};

}  // namespace

QString MVGuiUtils::getSaveFileName(QWidget* parent, const QString& caption, const QString& proposed,
                                    const QString& filters, QFileDialog::Options options)
{
  QFileDialog dialog(parent, caption, proposed, filters);
  dialog.setOptions(options);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setViewMode(QFileDialog::Detail);
  if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView")))
    dialog.installEventFilter(new SaveDialogColumns(&dialog, view));
  if (dialog.exec() != QDialog::Accepted)
    return QString();
  const QStringList chosen = dialog.selectedFiles();
  return chosen.isEmpty() ? QString() : chosen.front();
}

QString MVGuiUtils::getUserLastPath()
{
  if (!userLastPath.exists())
    userLastPath.setPath(documentsLocation());
  return userLastPath.absolutePath();
}

void MVGuiUtils::setUserLastPath(const QString& path)
{
  userLastPath.setPath(path.isEmpty() ? documentsLocation() : path);
  if (!userLastPath.exists())
    userLastPath.setPath(documentsLocation());
}

// ---------------------------------------------------------------- files

int MVGuiUtils::copyFile(const QString& from, const QString& to, bool keepExisting)
{
  if (from.isEmpty() || to.isEmpty())
    return 3;
  if (!QFileInfo(from).isFile())
    return 2;
  if (QFileInfo::exists(to) && keepExisting)
    return 1;
  // The copy is made under a unique name in the target's folder, then
  // renamed over the target (rename(2) replaces it in one step): until then
  // the old target stays as it was.
  QTemporaryFile part(to + QStringLiteral(".XXXXXX.part"));
  QFile source(from);
  if (!source.open(QIODevice::ReadOnly) || !part.open())
    return 5;
  char buffer[65536];
  for (;;) {
    const qint64 n = source.read(buffer, sizeof buffer);
    if (n < 0)
      return 5;
    if (n == 0)
      break;
    if (part.write(buffer, n) != n)
      return 5;
  }
  if (!part.flush() || ::fsync(part.handle()) != 0)
    return 5;
  part.setPermissions(source.permissions());
  if (::rename(QFile::encodeName(part.fileName()).constData(), QFile::encodeName(to).constData()) != 0)
    return 5;
  part.setAutoRemove(false);
  return 0;
}

bool MVGuiUtils::getInstDir(QString& dir)
{
  dir.clear();
  return false;
}

void MVGuiUtils::centerQMainWindow(QMainWindow* window) { windowplacement::centre(window); }

void MVGuiUtils::growToScrolledContent(QWidget* window, int reserve)
{
  QSize most = window->size() * 4;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect free = screen->availableGeometry();
    most = QSize(free.width(), free.height() - reserve);
  }
  // A wider page may wrap to a different height: a second pass measures it
  // again once the layout has placed it at the new width.
  for (int pass = 0; pass < 2; ++pass) {
    QSize grow(0, 0);
    for (QScrollArea* area : window->findChildren<QScrollArea*>()) {
      QWidget* content = area->widget();
      if (content == nullptr || !area->widgetResizable() || !area->isVisibleTo(window))
        continue;
      const QSize need = content->sizeHint().expandedTo(content->minimumSizeHint());
      grow = grow.expandedTo(need - area->maximumViewportSize());
    }
    if (grow.width() <= 0 && grow.height() <= 0)
      return;
    const QSize want = (window->size() + grow.expandedTo(QSize(0, 0))).boundedTo(most).expandedTo(window->size());
    if (want == window->size())
      return;
    window->resize(want);
    if (window->layout() != nullptr)
      window->layout()->activate();
  }
}

// ---------------------------------------------------------------- window placement

namespace windowplacement {

namespace {

// The screen a window opens on: the one of the window it belongs to, else
// its own, else the primary.
QScreen* screenOf(const QWidget* window, const QWidget* over)
{
  QScreen* screen = over != nullptr && over->isVisible() ? over->screen() : window->screen();
  return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

// The window manager's frame around a shown window as its platform window
// reads it (the manager's frame extents); none before the manager framed it.
// Not QWidget::frameGeometry(), which learns the frame only when the window
// next moves: a window framed where it stands would seem frameless.
QMargins managerFrame(const QWidget* w)
{
  const QWindow* handle = w->windowHandle();
  if (!w->isVisible() || handle == nullptr || handle->handle() == nullptr)
    return {};
  const QMargins m = handle->frameMargins();
  return m.left() >= 0 && m.top() >= 0 && m.right() >= 0 && m.bottom() >= 0 ? m : QMargins();
}

// Whether the window manager's frame around a shown window is known yet.
bool framed(const QWidget* w) { return !managerFrame(w).isNull(); }

// The last frame a window manager was seen to put around a window of the
// program: the decoration it will put around the next one.
QMargins& lastFrame()
{
  static QMargins frame;
  return frame;
}

// The window manager's frame around `window`: its own once framed, else
// the one of `other` or of the last framed window (the same decoration);
// none before any is known, and none for a window without a frame.
QMargins frameOf(const QWidget* window, const QWidget* other)
{
  if (window->windowType() == Qt::SplashScreen || window->windowFlags().testFlag(Qt::FramelessWindowHint))
    return {};
  const QWidget* from = framed(window) ? window : other != nullptr && framed(other) ? other : nullptr;
  if (from == nullptr)
    return lastFrame();
  lastFrame() = managerFrame(from);
  return lastFrame();
}

// Puts the corner of a window's frame (`frame` around it) at `corner`. The
// window itself is placed, at the corner plus its frame's left and top: the
// window manager keeps a window where it was put and frames it there. A
// window placed by its frame's corner (QWidget::move()) is put so only
// while Qt knows its frame, which it learns some time after the window has
// mapped and forgets at each move; until then its frame would stand above it
// by its title bar.
void moveFrame(QWidget* window, const QPoint& corner, const QMargins& frame)
{
  window->setGeometry(QRect(corner + QPoint(frame.left(), frame.top()), window->size()));
}

// Where the corner of a window's frame (`frame` around it) stands: the
// window's own place less the frame's left and top. Not pos(), which counts
// the frame only once Qt has learnt it (some time after the window manager
// framed the window), and so would take the window's own corner for its
// frame's until then.
QPoint frameCorner(const QWidget* window, const QMargins& frame)
{
  return window->geometry().topLeft() - QPoint(frame.left(), frame.top());
}

// Shrinks the window to the free area less its frame, and returns its frame
// rectangle moved into the area (the window is not moved).
QRect fitted(QWidget* window, const QRect& free, const QMargins& frame, QRect outer)
{
  const QSize room = free.marginsRemoved(frame).size();
  if (window->width() > room.width() || window->height() > room.height()) {
    window->resize(window->size().boundedTo(room));
    outer.setSize(window->size().grownBy(frame));
  }
  if (outer.right() > free.right())
    outer.moveRight(free.right());
  if (outer.bottom() > free.bottom())
    outer.moveBottom(free.bottom());
  if (outer.left() < free.left())
    outer.moveLeft(free.left());
  if (outer.top() < free.top())
    outer.moveTop(free.top());
  return outer;
}

// Centres a window, or keeps one that places itself inside.
void place(QWidget* w)
{
  if (w->property(kPlacesItself).toBool())
    keepInside(w);
  else
    centre(w);
}

// Where placement last put a window's frame (its corner).
constexpr const char* kPlacedAt = "mvPlacedAt";

// A window manager frames a window after it maps, and until then the window
// was placed by its bare size (or a parent's frame): its frame then stands
// off centre by its title bar. Once the frame is known (looked for a few
// seconds after the show), the window is placed again with it, unless it has
// been moved meanwhile. Without a window manager no frame comes and the
// look ends.
void placeOnceFramed(QWidget* w)
{
  constexpr int kLookMs = 20;
  constexpr int kLooks = 250;
  QPointer<QWidget> window(w);
  auto* look = new QTimer(w);
  look->setInterval(kLookMs);
  QObject::connect(look, &QTimer::timeout, look, [window, look, looks = 0]() mutable {
    if (window.isNull() || !window->isVisible() || ++looks > kLooks) {
      look->deleteLater();
      return;
    }
    if (!framed(window))
      return;
    // The manager kept the window where it was last placed, or put its
    // frame's corner there: not moved by anyone else. A move of ours that
    // the manager has not done yet is looked at again.
    const QPoint asked = window->property(kPlacedAt).toPoint();
    if (window->geometry().topLeft() != asked && frameCorner(window, managerFrame(window)) != asked)
      return;
    look->deleteLater();
    place(window.data());
  });
  look->start();
}

// The first show of each top-level window and dialog: placed before the
// window maps (the show event), again once it has shown, since its own show
// event may have changed its size (growing to its pages), once more after
// the layout requests pending at the show (widgets shown or hidden while it
// was built) have set its size, and under a window manager once its frame
// is known.
class Placer : public QObject {
public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override
  {
    const QEvent::Type type = event->type();
    if ((type != QEvent::Show && type != QEvent::ShowToParent) || !watched->isWidgetType())
      return false;
    auto* w = static_cast<QWidget*>(watched);
    const Qt::WindowType kind = w->windowType();
    if (!w->isWindow() || (kind != Qt::Window && kind != Qt::Dialog && kind != Qt::SplashScreen))
      return false;
    if (w->property(kPlaced).toBool())
      return false;
    place(w);
    if (type == QEvent::ShowToParent) {
      w->setProperty(kPlaced, true);
      if (!framed(w))
        placeOnceFramed(w);
      // Unless it was moved meanwhile (by its program or its user): it stands
      // where it was, or where placement put it (a frame's move is done by
      // the X server, and the window learns it later).
      QPointer<QWidget> later(w);
      const QPoint before = w->pos();
      const QPoint placedAt = w->property(kPlacedAt).toPoint();
      QMetaObject::invokeMethod(
          this,
          [later, before, placedAt] {
            if (!later.isNull() && later->isVisible() && (later->pos() == before || later->pos() == placedAt))
              place(later.data());
          },
          Qt::QueuedConnection);
    }
    return false;
  }

private:
  static constexpr const char* kPlaced = "mvPlaced";
};

}  // namespace

void centre(QWidget* window, const QWidget* over)
{
  if (window == nullptr)
    return;
  if (over == nullptr && window->parentWidget() != nullptr)
    over = window->parentWidget()->window();
  if (over != nullptr && !over->isVisible())
    over = nullptr;
  QScreen* screen = screenOf(window, over);
  if (screen == nullptr)
    return;
  const QRect free = screen->availableGeometry();
  const QMargins frame = frameOf(window, over);
  QRect outer(QPoint(0, 0), window->size().grownBy(frame));
  // The parent's frame as its window manager holds it: its own place grown
  // by its frame (Qt's record of the frame lags behind the manager's).
  QRect area = free;
  if (over != nullptr) {
    const QMargins overFrame = frameOf(over, nullptr);
    area = QRect(frameCorner(over, overFrame), over->size().grownBy(overFrame));
  }
  // Integer halves of the differences, as the dialogs that centre
  // themselves over their opener count.
  outer.moveTopLeft(
      {area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2});
  const QPoint corner = fitted(window, free, frame, outer).topLeft();
  moveFrame(window, corner, frame);
  window->setProperty(kPlacedAt, corner);
}

void keepInside(QWidget* window)
{
  if (window == nullptr)
    return;
  QScreen* screen = screenOf(window, nullptr);
  if (screen == nullptr)
    return;
  const QWidget* parent = window->parentWidget() != nullptr ? window->parentWidget()->window() : nullptr;
  const QMargins frame = frameOf(window, parent);
  const QRect outer(frameCorner(window, frame), window->size().grownBy(frame));
  const QRect inside = fitted(window, screen->availableGeometry(), frame, outer);
  if (inside.topLeft() != outer.topLeft())
    moveFrame(window, inside.topLeft(), frame);
  window->setProperty(kPlacedAt, inside.topLeft());
}

void install()
{
  static QPointer<QObject> placer;
  if (!placer.isNull() || QCoreApplication::instance() == nullptr)
    return;
  placer = new Placer(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(placer);
}

}  // namespace windowplacement

bool MVGuiUtils::switchTranslator(QTranslator& translator, const QString& fileName)
{
  QCoreApplication::removeTranslator(&translator);
  if (!translator.load(QStringLiteral(":/trans/") + fileName))
    return false;
  QCoreApplication::installTranslator(&translator);
  return true;
}

void MVGuiUtils::applyLanguage(const QString& code)
{
  // One pair for the whole process: a window's own pair would leave an
  // earlier language's catalogue installed behind a switch to Polish.
  static QTranslator program;
  static QTranslator qt;
  QLocale::setDefault(QLocale(code));
  switchTranslator(program, QStringLiteral("morvelan_%1.qm").arg(code));
  switchTranslator(qt, QStringLiteral("qt_%1.qm").arg(code));
}

QString MVGuiUtils::startLanguage(const QString& stored)
{
  return stored.isEmpty() ? Languages::getSystemLang() : stored;
}

// ---------------------------------------------------------------- profile and services

#if !defined(MORVELAN_ACTIVATOR)

namespace {

// Takes a text the core allocated and releases it, wiped (it may be a
// password).
QString takeCoreText(char*& text)
{
  if (text == nullptr)
    return QString();
  const std::size_t n = std::strlen(text);
  QString out = QString::fromUtf8(text, static_cast<int>(n));
  std::memset(text, 0, n);
  mrvDeleteBuffer(text, static_cast<long>(n));
  text = nullptr;
  return out;
}

}  // namespace

#if defined(MORVELAN_REZEDE)
// The signing profile of the recertification program's application context
// (it has no operation engine); null before it has one.
MrvProfile* rezedeCurrentProfile();
#endif

bool MVGuiUtils::getProxyForUrl(const QString& url, QString& host, int* port, QString& user, QString& password)
{
#if defined(MORVELAN_REZEDE)
  MrvProfile* profile = rezedeCurrentProfile();
#else
  MrvProfile* profile = mrvGuiCtx != nullptr ? mrvGuiCtx->profile : nullptr;
#endif
  char* h = nullptr;
  char* u = nullptr;
  char* p = nullptr;
  int n = 0;
  const int rc = mrvGetProxyForUrl(profile, url.toUtf8().constData(), &h, &n, &u, &p);
  const QString gotHost = takeCoreText(h);
  const QString gotUser = takeCoreText(u);
  QString gotPassword = takeCoreText(p);
  mvWipe(password);
  if (rc != 0) {
    mvWipe(gotPassword);
    host.clear();
    user.clear();
    return false;
  }
  host = gotHost;
  user = gotUser;
  mvAppendCopy(password, gotPassword);
  mvWipe(gotPassword);
  if (port != nullptr)
    *port = n;
  return true;
}

bool MVGuiUtils::getTolvoAdressFromConfig(QString& address)
{
  const QString path = QDir::homePath() + QStringLiteral("/.novariCloud.ini");
  if (!QFileInfo::exists(path))
    return false;
  const TolvoConfig config(QFile::encodeName(path).toStdString(), std::string(), std::string(), std::string(), true);
  const std::string& url = config.getUrl(TolvoConfig::ConfigType::Signing);
  address = QString::fromUtf8(url.data(), static_cast<int>(url.size()));
  return !address.isEmpty();
}

#endif

#if !defined(MORVELAN_ACTIVATOR) && !defined(MORVELAN_REZEDE)

void MVGuiUtils::displayMorvelanHelp()
{
  const QString code = mrvGuiCtx != nullptr ? mrvGuiCtx->getLanguage() : QString();
  ml::Lang lang = ml::EN;
  if (code == QLatin1String("pl"))
    lang = ml::PL;
  else if (code == QLatin1String("uk"))
    lang = ml::UA;
  else if (code == QLatin1String("ru"))
    lang = ml::RU;
  MVHelp::showHelp(lang);
}

void MVGuiUtils::deleteCertificate(SignedCertificate* certificate)
{
  if (certificate == nullptr)
    return;
  // A PKCS#11-token profile builds its certificates itself; every other
  // profile has them from the C interface.
  if (mrvGuiCtx != nullptr && mrvGuiCtx->profileType == MRVPROFILE_TYPE_PKCS11)
    delete certificate;
  else
    mrvDeleteObject(certificate);
}

QFile::Permissions MVGuiUtils::getFilePermissions(const QString& path) { return QFile::permissions(path); }

void MVGuiUtils::setFilePermissions(const QString& path, QFile::Permissions permissions)
{
  QFile::setPermissions(path, permissions);
}

bool MVGuiUtils::getFileTime(QSharedPointer<MVTaskParam>) { return false; }

bool MVGuiUtils::setFileTime(QSharedPointer<MVTaskParam>) { return false; }

#endif
