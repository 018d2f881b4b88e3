#pragma once
// The window walk of a desktop program: each of its top-level windows and
// dialogs, built as its flow builds it, is shown at its default size in
// Polish and in English on the screen the test runs on, pictured, and
// checked for what a user would see as broken: a text cut off by its
// widget (also at the bottom, below the letters' baseline), a text shortened
// with "…" and no tool tip giving it whole, a scroll bar the window needs at
// its own size, a tool-bar action that only the bar's extension menu
// reaches, a picture that did not load.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTranslator>
#include <QTreeView>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gui_support.h"
#include "suite_need.h"

namespace guitest {

// One window of the walk: its name (the picture's), how the flow builds it
// (the caller owns it; it is shown by the walk), and the object names of
// scroll areas whose content is a document to read and may scroll.
struct WalkWindow {
  const char* name;
  std::function<std::unique_ptr<QWidget>()> make;
  std::set<std::string> mayScroll = {};
};

// What the walk found wrong in one widget, as a failure line.
inline std::string walkWhere(const QWidget* w)
{
  std::string out = w->metaObject()->className();
  if (!w->objectName().isEmpty())
    out += " \"" + w->objectName().toStdString() + "\"";
  return out;
}

// The text of a button or tab without its mnemonic marks, as drawn.
inline QString drawnText(QString text)
{
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return text;
}

// The widest line of a plain text, and its lines' height.
inline QSize plainTextSize(const QFontMetrics& fm, const QString& text)
{
  int width = 0;
  const QStringList lines = text.split(QLatin1Char('\n'));
  for (const QString& line : lines)
    width = std::max(width, fm.horizontalAdvance(line));
  return {width, fm.height() + (lines.size() - 1) * fm.lineSpacing()};
}

// Whether a text is shown shortened: it ends in the one character "…"
// (U+2026) after some text, the mark Qt and our code put where they cut a
// text to fit (our sources and catalogues type no such character). Three
// dots typed in a text ("Proszę czekać...") say that something goes on, not
// that the text was cut; an ellipsis alone is a placeholder.
inline bool shownElided(const QString& text)
{
  const QChar ellipsis(0x2026);
  QString t = text.trimmed();
  if (!t.endsWith(ellipsis))
    return false;
  while (t.endsWith(ellipsis))
    t.chop(1);
  return !t.trimmed().isEmpty();
}

// Whether a widget is the content of a scroll area that may scroll (named
// in `mayScroll`): what lies outside its viewport is reached by scrolling.
inline bool scrolledContent(const QWidget* w, const std::set<std::string>& mayScroll)
{
  const QWidget* viewport = w->parentWidget();
  auto* area = viewport != nullptr ? qobject_cast<const QAbstractScrollArea*>(viewport->parentWidget()) : nullptr;
  return area != nullptr && area->viewport() == viewport && mayScroll.count(area->objectName().toStdString()) != 0;
}

// The part of a widget that its parents leave visible, in its own
// coordinates: a child that reaches past its parent is cut there. Inside
// a scroll area that may scroll, only the scrolled content cuts it.
inline QRect visibleRect(const QWidget* w, const std::set<std::string>& mayScroll)
{
  QRect r = w->rect();
  QPoint offset;
  for (const QWidget* p = w; p != nullptr && !p->isWindow(); p = p->parentWidget()) {
    offset += p->pos();
    const QWidget* parent = p->parentWidget();
    if (parent == nullptr)
      break;
    r &= parent->rect().translated(-offset);
    if (scrolledContent(parent, mayScroll))
      break;
  }
  return r;
}

// The items of a list, tree or table that show only part of their text
// (Qt shortens it with "…" where the column is too narrow) and have no tool
// tip giving it whole. Only the rows in sight are looked at, at most a few
// thousand.
inline std::vector<std::string> itemFaults(QAbstractItemView* view)
{
  std::vector<std::string> faults;
  QAbstractItemModel* model = view->model();
  if (model == nullptr)
    return faults;
  const QRect sight = view->viewport()->rect();
  const int textMargin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
  int budget = 5000;
  std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
    const int rows = model->rowCount(parent);
    const int columns = model->columnCount(parent);
    for (int r = 0; r < rows && budget > 0; ++r) {
      for (int c = 0; c < columns && budget > 0; ++c, --budget) {
        const QModelIndex index = model->index(r, c, parent);
        const QRect cell = view->visualRect(index);
        if (cell.isEmpty() || !cell.intersects(sight))
          continue;
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.isEmpty() || !index.data(Qt::ToolTipRole).toString().isEmpty())
          continue;
        // The text's room in the cell, as the item delegate lays it out.
        QStyleOptionViewItem opt;
        opt.initFrom(view);
        opt.rect = cell;
        opt.text = text;
        opt.features = QStyleOptionViewItem::HasDisplay;
        const QVariant font = index.data(Qt::FontRole);
        opt.font = font.isValid() ? font.value<QFont>() : view->font();
        opt.fontMetrics = QFontMetrics(opt.font);
        const QVariant align = index.data(Qt::TextAlignmentRole);
        opt.displayAlignment = align.isValid() ? Qt::Alignment(align.toInt()) : Qt::AlignLeft | Qt::AlignVCenter;
        const QVariant decoration = index.data(Qt::DecorationRole);
        if (decoration.isValid() && !decoration.isNull()) {
          opt.features |= QStyleOptionViewItem::HasDecoration;
          opt.decorationSize = view->iconSize().isValid()
                                   ? view->iconSize()
                                   : QSize(view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view),
                                           view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view));
        }
        if (index.data(Qt::CheckStateRole).isValid())
          opt.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect room = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, view);
        const int need = plainTextSize(opt.fontMetrics, text).width();
        const int has = room.width() - 2 * textMargin;
        if (shownElided(text) || (need > has && view->textElideMode() != Qt::ElideNone))
          faults.push_back("item " + std::to_string(r) + "," + std::to_string(c) + " needs " + std::to_string(need) +
                           " px, has " + std::to_string(has) + ", shortened with no tool tip: \"" +
                           text.toStdString() + "\"");
      }
      if (model->hasChildren(model->index(r, 0, parent))) {
        auto* tree = qobject_cast<QTreeView*>(view);
        if (tree != nullptr && tree->isExpanded(model->index(r, 0, parent)))
          walk(model->index(r, 0, parent));
      }
    }
  };
  walk(view->rootIndex());
  return faults;
}

// The faults of one visible widget; empty when it shows all it was given.
inline std::vector<std::string> widgetFaults(QWidget* w, const std::set<std::string>& mayScroll)
{
  std::vector<std::string> faults;
  auto fault = [&](const std::string& what) { faults.push_back(walkWhere(w) + ": " + what); };
  const QFontMetrics fm = w->fontMetrics();
  if (auto* label = qobject_cast<QLabel*>(w)) {
    // The pointer form tells a picture that was set but did not load from
    // no picture at all; the by-value form returns a null pixmap for both.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    const QPixmap* pixmap = label->pixmap();
    QT_WARNING_POP
    if (pixmap != nullptr && pixmap->isNull())
      fault("its picture did not load");
    const QString text = label->text();
    if (pixmap == nullptr && shownElided(text) && label->toolTip().isEmpty())
      fault("text shortened with \"…\" and no tool tip giving it whole: \"" + text.toStdString() + "\"");
    if (pixmap == nullptr && !text.isEmpty()) {
      const int margin = label->margin();
      const QRect room =
          label->contentsRect().adjusted(margin, margin, -margin, -margin) & visibleRect(label, mayScroll);
      const bool rich = label->textFormat() == Qt::RichText ||
                        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
      if (label->wordWrap()) {
        if (label->heightForWidth(label->width()) > label->height())
          fault("wrapped text needs " + std::to_string(label->heightForWidth(label->width())) + " px of height, has " +
                std::to_string(label->height()) + ": \"" + text.toStdString() + "\"");
      } else if (rich) {
        QTextDocument doc;
        // The font the label draws with: a style sheet's, once polished.
        label->ensurePolished();
        doc.setDefaultFont(label->font());
        doc.setDocumentMargin(0);
        doc.setHtml(text);
        const QSizeF need = doc.size();
        if (need.width() > room.width() + 1 || need.height() > room.height() + 1)
          fault("text needs " + std::to_string(int(need.width())) + "x" + std::to_string(int(need.height())) +
                ", has " + std::to_string(room.width()) + "x" + std::to_string(room.height()) + ": \"" +
                text.toStdString() + "\"");
      } else {
        // Where the label draws its text (inside its margin, by its
        // alignment), in the font it draws with (a style sheet's, once
        // polished), the lines' full height down to the descenders. The
        // label clips its text to its contents less its margin, and its
        // parents clip the label: what leaves that room is cut off.
        label->ensurePolished();
        const QFontMetrics own(label->font());
        const int m = label->margin();
        const QRect room = label->contentsRect().adjusted(m, m, -m, -m) & visibleRect(label, mayScroll);
        const QRect drawn = own.boundingRect(label->contentsRect().adjusted(m, m, -m, -m),
                                             int(label->alignment()) | Qt::TextExpandTabs, text);
        if (!room.contains(drawn))
          fault("text drawn at " + std::to_string(drawn.x()) + "," + std::to_string(drawn.y()) + " " +
                std::to_string(drawn.width()) + "x" + std::to_string(drawn.height()) + " leaves the label's " +
                std::to_string(room.width()) + "x" + std::to_string(room.height()) + " at " +
                std::to_string(room.x()) + "," + std::to_string(room.y()) + ": \"" + text.toStdString() + "\"");
      }
    }
  } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    const QIcon icon = button->icon();
    if (!icon.isNull() && icon.pixmap(button->iconSize()).isNull())
      fault("its icon did not load");
    const QString text = drawnText(button->text());
    auto* tool = qobject_cast<QToolButton*>(w);
    const bool textShown = !text.isEmpty() && (tool == nullptr || tool->toolButtonStyle() != Qt::ToolButtonIconOnly ||
                                               icon.isNull());
    if (textShown) {
      int room = button->contentsRect().width();
      QStyleOptionButton opt;
      opt.initFrom(button);
      if (qobject_cast<QCheckBox*>(w) != nullptr)
        room -= button->style()->pixelMetric(QStyle::PM_IndicatorWidth, &opt, button) +
                button->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &opt, button);
      else if (qobject_cast<QRadioButton*>(w) != nullptr)
        room -= button->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, &opt, button) +
                button->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, &opt, button);
      else if (auto* push = qobject_cast<QPushButton*>(w)) {
        // The room the style leaves inside the frame, and inside a style
        // sheet's border and padding.
        QStyleOptionButton popt;
        popt.initFrom(push);
        popt.text = push->text();
        popt.icon = icon;
        popt.iconSize = push->iconSize();
        if (push->isFlat())
          popt.features |= QStyleOptionButton::Flat;
        if (push->autoDefault())
          popt.features |= QStyleOptionButton::AutoDefaultButton;
        room = push->style()->subElementRect(QStyle::SE_PushButtonContents, &popt, push).width();
      }
      const bool iconBeside = !icon.isNull() && (tool == nullptr || tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon);
      if (iconBeside)
        room -= button->iconSize().width() + 4;
      const QSize need = plainTextSize(fm, text);
      if (need.width() > room || need.height() > button->contentsRect().height())
        fault("text needs " + std::to_string(need.width()) + " px, has " + std::to_string(room) + ": \"" +
              text.toStdString() + "\"");
    }
  } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
    const QString title = drawnText(group->title());
    if (!title.isEmpty()) {
      QStyleOptionGroupBox opt;
      opt.initFrom(group);
      opt.text = group->title();
      opt.lineWidth = 1;
      opt.subControls = QStyle::SC_GroupBoxLabel;
      if (group->isCheckable())
        opt.subControls |= QStyle::SC_GroupBoxCheckBox;
      const QRect label = group->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, group);
      if (label.right() >= group->width())
        fault("title needs " + std::to_string(label.right() + 1) + " px, has " + std::to_string(group->width()) +
              ": \"" + title.toStdString() + "\"");
    }
  } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
    int total = 0;
    for (int i = 0; i < tabs->count(); ++i) {
      if (!tabs->isTabVisible(i))
        continue;
      const QRect rect = tabs->tabRect(i);
      total += tabs->shape() <= QTabBar::TriangularSouth ? rect.width() : rect.height();
      const int need = fm.horizontalAdvance(drawnText(tabs->tabText(i)));
      if (need > rect.width())
        fault("tab " + std::to_string(i) + " needs " + std::to_string(need) + " px, has " +
              std::to_string(rect.width()) + ": \"" + tabs->tabText(i).toStdString() + "\"");
    }
    const int room = tabs->shape() <= QTabBar::TriangularSouth ? tabs->width() : tabs->height();
    if (total > room)
      fault("its tabs need " + std::to_string(total) + " px, have " + std::to_string(room));
  } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
    // The chosen entry: the rest show in the list, which is as wide as its
    // widest entry.
    const QString text = combo->currentText();
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    opt.editable = combo->isEditable();
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
    int room = field.width();
    if (!combo->itemIcon(combo->currentIndex()).isNull())
      room -= combo->iconSize().width() + 4;
    if (!text.isEmpty() && !combo->isEditable() && fm.horizontalAdvance(text) > room)
      fault("chosen entry needs " + std::to_string(fm.horizontalAdvance(text)) + " px, has " +
            std::to_string(room) + ": \"" + text.toStdString() + "\"");
  }
  if (auto* bar = qobject_cast<QToolBar*>(w)) {
    // The bar's "››" button shows when its actions do not fit: those it
    // holds back are reached only through its menu.
    for (QToolButton* ext : bar->findChildren<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"),
                                                             Qt::FindDirectChildrenOnly)) {
      if (!ext->isVisible())
        continue;
      std::string hidden;
      for (QAction* action : bar->actions()) {
        QWidget* shown = bar->widgetForAction(action);
        if (action->isVisible() && !action->isSeparator() && shown != nullptr && !shown->isVisible())
          hidden += (hidden.empty() ? "\"" : ", \"") + drawnText(action->text()).toStdString() + "\"";
      }
      fault("its extension menu holds actions the bar has no room for: " + (hidden.empty() ? "?" : hidden));
    }
  }
  if (auto* view = qobject_cast<QAbstractItemView*>(w))
    for (const std::string& f : itemFaults(view))
      fault(f);
  if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
    if (mayScroll.count(area->objectName().toStdString()) == 0) {
      if (area->horizontalScrollBar()->isVisible())
        fault("shows a horizontal scroll bar at the window's size");
      if (area->verticalScrollBar()->isVisible())
        fault("shows a vertical scroll bar at the window's size");
    }
  }
  return faults;
}

// The window manager the walk runs under (GUI_TEST_WM, as the test wrapper
// starts it); empty for none.
inline std::string walkWindowManager()
{
  const char* wm = std::getenv("GUI_TEST_WM");
  return wm != nullptr ? wm : "";
}

// What an X tool prints about the display (xprop, xwininfo); empty when it
// did not run.
inline QString xToolOutput(const QString& program, const QStringList& args)
{
  QProcess tool;
  tool.start(program, args);
  if (!tool.waitForFinished(10000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
    return QString();
  return QString::fromLocal8Bit(tool.readAllStandardOutput());
}

// The numbers of a property as xprop prints it ("NAME(CARDINAL) = 1, 2").
inline std::vector<int> xPropertyNumbers(const QStringList& args)
{
  std::vector<int> out;
  const QString text = xToolOutput(QStringLiteral("xprop"), args);
  const int eq = text.indexOf(QLatin1Char('='));
  if (eq < 0)
    return out;
  for (const QString& n : text.mid(eq + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const int v = n.trimmed().toInt(&ok);
    if (!ok)
      return {};
    out.push_back(v);
  }
  return out;
}

// Whether a window manager manages the display: one names itself on the
// root window.
inline bool windowManagerRuns()
{
  return xToolOutput(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
      .contains(QLatin1String("window id"));
}

// The window manager's frame of a shown window as the X server holds it:
// the window's place on the root window (xwininfo) grown by the extents the
// manager put on it (_NET_FRAME_EXTENTS: left, right, top, bottom, the title
// bar in the top). Null when the manager has put no frame on it yet.
inline QRect xFrameOf(const QWidget* window)
{
  const QString id = QStringLiteral("0x%1").arg(window->winId(), 0, 16);
  const std::vector<int> ext = xPropertyNumbers({QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")});
  if (ext.size() != 4)
    return {};
  const QString info = xToolOutput(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
  auto field = [&](const char* name) {
    const QRegularExpression re(QStringLiteral("%1:\\s*(-?\\d+)").arg(QLatin1String(name)));
    const QRegularExpressionMatch m = re.match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
  };
  const int x = field("Absolute upper-left X"), y = field("Absolute upper-left Y");
  const int w = field("Width"), h = field("Height");
  if (w <= 0 || h <= 0)
    return {};
  return QRect(x - ext[0], y - ext[2], w + ext[0] + ext[1], h + ext[2] + ext[3]);
}

// The work area the window manager gives windows (_NET_WORKAREA of the first
// desktop); null when it names none.
inline QRect xWorkArea()
{
  const std::vector<int> area = xPropertyNumbers({QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")});
  return area.size() >= 4 ? QRect(area[0], area[1], area[2], area[3]) : QRect();
}

// Under a window manager: the window's frame, title bar included, as the X
// server holds it, lies wholly in the manager's work area.
inline std::vector<std::string> xFrameFaults(const QWidget* window)
{
  const QRect frame = xFrameOf(window);
  const QRect work = xWorkArea();
  auto text = [](const QRect& r) {
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + " at " + std::to_string(r.x()) + "," +
           std::to_string(r.y());
  };
  if (work.isNull())
    return {"the window manager names no work area"};
  if (frame.isNull())
    return {walkWhere(window) + ": the window manager put no frame on it"};
  if (!work.contains(frame))
    return {walkWhere(window) + ": its window manager's frame " + text(frame) + " leaves the work area " + text(work)};
  return {};
}

// Every fault of a shown window: its own (fitting on the screen) and its
// visible widgets'.
inline std::vector<std::string> windowFaults(QWidget* window, const std::set<std::string>& mayScroll);

// The faults that stay once the window has settled: a window's new size
// reaches it from the X server, which on a loaded machine can take more than
// a few rounds of the event loop, so a fault is taken only when it lasts.
inline std::vector<std::string> settledFaults(QWidget* window, const std::set<std::string>& mayScroll)
{
  std::vector<std::string> faults;
  const bool managed = !walkWindowManager().empty();
  spinUntil([&] {
    faults = windowFaults(window, mayScroll);
    if (managed)
      for (const std::string& f : xFrameFaults(window))
        faults.push_back(f);
    return faults.empty();
  }, 3000);
  return faults;
}

// How far a window's centre may lie from where it belongs (rounding, and
// a window manager's frame).
constexpr int kCentreSlack = 3;

// Where a shown window stands on its screen: its frame inside the screen's
// available area, centred on the window it belongs to (its parent's, when
// shown) or on that area, unless that would take it out of the area.
inline std::vector<std::string> placementFaults(const QWidget* window)
{
  std::vector<std::string> faults;
  const QScreen* screen = window->screen();
  if (screen == nullptr)
    return faults;
  auto text = [](const QRect& r) {
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + " at " + std::to_string(r.x()) + "," +
           std::to_string(r.y());
  };
  const QRect avail = screen->availableGeometry();
  // Under a window manager, the frame as the X server holds it (Qt's own
  // record of it can lag behind the manager).
  const bool managed = !walkWindowManager().empty();
  auto frameOf = [managed](const QWidget* w) {
    const QRect x = managed ? xFrameOf(w) : QRect();
    return x.isNull() ? w->frameGeometry() : x;
  };
  const QRect frame = frameOf(window);
  if (frame.width() > avail.width() || frame.height() > avail.height())
    faults.push_back(walkWhere(window) + ": the window is " + std::to_string(frame.width()) + "x" +
                     std::to_string(frame.height()) + ", larger than the screen's " + std::to_string(avail.width()) +
                     "x" + std::to_string(avail.height()));
  else if (!avail.contains(frame))
    faults.push_back(walkWhere(window) + ": its frame " + text(frame) + " leaves the screen's available area " +
                     text(avail));
  const QWidget* over = window->parentWidget() != nullptr ? window->parentWidget()->window() : nullptr;
  const QRect around = over != nullptr && over->isVisible() ? frameOf(over) : avail;
  QRect want(QPoint(0, 0), frame.size());
  want.moveCenter(around.center());
  if (want.width() <= avail.width() && want.height() <= avail.height()) {
    want.moveLeft(std::max(avail.left(), std::min(want.left(), avail.right() - want.width() + 1)));
    want.moveTop(std::max(avail.top(), std::min(want.top(), avail.bottom() - want.height() + 1)));
  }
  const QPoint off = frame.center() - want.center();
  if (std::abs(off.x()) > kCentreSlack || std::abs(off.y()) > kCentreSlack)
    faults.push_back(walkWhere(window) + ": its frame " + text(frame) + " is " + std::to_string(off.x()) + "," +
                     std::to_string(off.y()) + " px off the centre of " +
                     (around == avail ? "the screen's available area " : "its parent ") + text(around));
  return faults;
}

inline std::vector<std::string> windowFaults(QWidget* window, const std::set<std::string>& mayScroll)
{
  std::vector<std::string> faults = placementFaults(window);
  auto check = [&](QWidget* w) {
    if (!w->isVisibleTo(window) || w->width() <= 0 || w->height() <= 0)
      return;
    for (const std::string& f : widgetFaults(w, mayScroll))
      faults.push_back(f);
  };
  check(window);
  for (QWidget* w : window->findChildren<QWidget*>())
    if (w->window() == window)
      check(w);
  return faults;
}

// The languages of the walk: Polish (the sources' texts) and English.
struct WalkLanguage {
  const char* code;
  bool catalogue;  // a program catalogue to install
};
inline const std::vector<WalkLanguage>& walkLanguages()
{
  static const std::vector<WalkLanguage> languages = {{"pl", false}, {"en", true}};
  return languages;
}

// Installs a language's catalogues (ours and Qt's) while it lives.
class WalkTranslation {
public:
  explicit WalkTranslation(const WalkLanguage& lang)
  {
    QLocale::setDefault(QLocale(QString::fromLatin1(lang.code)));
    if (lang.catalogue) {
      EXPECT_TRUE(app_.load(QStringLiteral(":/trans/morvelan_%1.qm").arg(QLatin1String(lang.code))))
          << "no catalogue of " << lang.code;
      QCoreApplication::installTranslator(&app_);
    }
    if (qt_.load(QStringLiteral(":/trans/qt_%1.qm").arg(QLatin1String(lang.code))))
      QCoreApplication::installTranslator(&qt_);
  }
  ~WalkTranslation()
  {
    QCoreApplication::removeTranslator(&app_);
    QCoreApplication::removeTranslator(&qt_);
    QLocale::setDefault(QLocale(QStringLiteral("pl")));
  }

private:
  QTranslator app_;
  QTranslator qt_;
};

// The walk's pictures: gui-artifacts/<Suite.Test>-WxH/ beside the test
// program, one folder per screen so that the runs on several screens keep
// theirs; a picture of one colour fails, as in StepShots.
class WalkShots {
public:
  explicit WalkShots(const QString& screen)
  {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = QCoreApplication::applicationDirPath() + QStringLiteral("/gui-artifacts/") +
           QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(info->name()) +
           QLatin1Char('-') + screen;
    QDir(dir_).removeRecursively();
    QDir().mkpath(dir_);
  }
  void shoot(QWidget* w, const QString& step)
  {
    const QImage image = w->grab().toImage();
    const QString path = QStringLiteral("%1/%2-%3.png").arg(dir_).arg(++count_, 2, 10, QLatin1Char('0')).arg(step);
    ASSERT_FALSE(image.isNull()) << "no picture of " << step.toStdString();
    EXPECT_FALSE(StepShots::oneColour(image)) << "the picture of " << step.toStdString() << " is all one colour";
    EXPECT_TRUE(image.save(path, "PNG")) << path.toStdString();
  }

private:
  QString dir_;
  int count_ = 0;
};

// How long a window's wait box may stay up while the window opens.
constexpr int kWaitBoxMs = 20000;

// Whether a wait box other than `walked` (a row may walk the box itself) is up.
inline bool waitBoxShown(const QWidget* walked)
{
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != walked && w->isVisible() && w->inherits("PleaseWaitDialog"))
      return true;
  return false;
}

// Walks the windows in each language: builds each, shows it at its default
// size, pictures it (gui-artifacts/<test>-WxH/NN-<language>-<name>-WxH.png) and
// fails with each fault found.
inline void walkWindows(const std::vector<WalkWindow>& windows)
{
  // Under a window manager the frames are what the walk measures: without
  // one running it would measure bare windows.
  if (!walkWindowManager().empty())
    SUITE_NEED(windowManagerRuns(), "no window manager (" + walkWindowManager() + ") on the display",
               walkWindowManager());
  const QSize screen = QGuiApplication::primaryScreen()->size();
  const QString size = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
  WalkShots shots(size);
  // A message box or another dialog that a window opens by itself while it
  // is built or shown is a fault of the walk's row: noted and closed, so
  // that the walk goes on. While a row builds its window, the answers its
  // flow gives (a test double's answerer) come first: only a dialog left
  // open for two seconds is closed.
  const char* current = "";
  bool building = false;
  QPointer<QWidget> walked;
  QPointer<QWidget> seen;
  QElapsedTimer seenFor;
  QTimer stray;
  stray.setInterval(20);
  QObject::connect(&stray, &QTimer::timeout, [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (w == nullptr || w == walked.data() || !w->isVisible())
      return;
    if (w != seen.data()) {
      seen = w;
      seenFor.start();
    }
    // A window's own wait box (its work on a worker, as the window opens)
    // closes by itself when the work ends: only one that stays is a fault.
    const bool waitBox = w->inherits("PleaseWaitDialog");
    if ((building || waitBox) && seenFor.elapsed() < (waitBox ? kWaitBoxMs : 2000))
      return;
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      ADD_FAILURE() << "[" << current << "] a message box opened: " << box->text().toStdString();
      box->accept();
    } else if (auto* d = qobject_cast<QDialog*>(w)) {
      ADD_FAILURE() << "[" << current << "] a dialog opened: " << d->metaObject()->className();
      d->reject();
    }
  });
  stray.start();
  for (const WalkLanguage& lang : walkLanguages()) {
    WalkTranslation translation(lang);
    for (const WalkWindow& row : windows) {
      SCOPED_TRACE(std::string(row.name) + " in " + lang.code + " at " + size.toStdString());
      current = row.name;
      building = true;
      std::unique_ptr<QWidget> window = row.make();
      building = false;
      ASSERT_NE(nullptr, window) << row.name;
      walked = window.get();
      window->show();
      ASSERT_TRUE(spinUntil([&] { return window->isVisible(); }, 5000));
      EXPECT_TRUE(spinUntil([&] { return !waitBoxShown(window.get()); }, kWaitBoxMs)) << row.name << ": its wait box stays up";
      for (int i = 0; i < 10; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
      const QString step = QStringLiteral("%1-%2-%3").arg(QLatin1String(lang.code), QLatin1String(row.name), size);
      const std::vector<std::string> faults = settledFaults(window.get(), row.mayScroll);
      shots.shoot(window.get(), step);
      // The window's size in the log, for the table of sizes per screen.
      const QRect frame = window->frameGeometry();
      std::printf("window walk %s %s %s: %dx%d at %d,%d\n", row.name, lang.code, qPrintable(size), frame.width(),
                  frame.height(), frame.x(), frame.y());
      if (!walkWindowManager().empty()) {
        const QRect x = xFrameOf(window.get());
        const QRect g = window->geometry();
        std::printf("window walk %s %s %s: the window manager's frame %dx%d at %d,%d around %dx%d at %d,%d\n", row.name,
                    lang.code, qPrintable(size), x.width(), x.height(), x.x(), x.y(), g.width(), g.height(), g.x(), g.y());
      }
      std::set<std::string> found;
      for (const std::string& f : faults)
        if (found.insert(f).second)
          ADD_FAILURE() << "[" << row.name << ", " << lang.code << ", " << size.toStdString() << "] " << f;
      // Each page of its tab widgets, as the user turns to it.
      for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        if (!tabs->isVisibleTo(window.get()))
          continue;
        const int shown = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
          if (i == shown || !tabs->isTabEnabled(i) || !tabs->isTabVisible(i))
            continue;
          tabs->setCurrentIndex(i);
          for (int k = 0; k < 5; ++k)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
          const std::vector<std::string> tabFaults = settledFaults(window.get(), row.mayScroll);
          shots.shoot(window.get(), step + QStringLiteral("-tab%1").arg(i));
          for (const std::string& f : tabFaults)
            if (found.insert(f).second)
              ADD_FAILURE() << "[" << row.name << ", " << lang.code << ", " << size.toStdString() << ", tab " << i
                            << "] " << f;
        }
        tabs->setCurrentIndex(shown);
      }
      // Hidden, not closed: a close asks whether to abort the flow.
      window->hide();
      window.reset();
      QApplication::processEvents();
    }
  }
}

}  // namespace guitest
