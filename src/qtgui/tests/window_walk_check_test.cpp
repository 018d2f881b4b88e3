// The window walk's own checks (window_walk.h): each small window below shows
// one fault a user would see (a label cut at the bottom, a text shortened
// with no tool tip, a tool-bar action only the extension menu reaches) and
// must be reported; its mended twin must not.
#include <QFrame>
#include <QLabel>
#include <QStandardItemModel>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "gui_support.h"
#include "window_walk.h"

namespace {

class WindowWalkChecks : public guitest::GuiTest {};

const QString kHeading = QString::fromUtf8("Wprowadzanie hasła do pieczęci");

// A heading as the PIN dialog had it: a large bold label with a wide margin
// in a band too low for its lines' full height.
std::unique_ptr<QWidget> heading(int bandHeight)
{
  auto window = std::make_unique<QWidget>();
  auto* band = new QFrame(window.get());
  band->setStyleSheet(QStringLiteral("QLabel { border: 0px; }"));
  band->setFixedHeight(bandHeight);
  auto* row = new QVBoxLayout(band);
  row->setContentsMargins(0, 0, 0, 0);
  auto* label = new QLabel(kHeading, band);
  QFont font = label->font();
  font.setPointSize(13);
  font.setBold(true);
  label->setFont(font);
  label->setMargin(20);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  row->addWidget(label);
  auto* layout = new QVBoxLayout(window.get());
  layout->addWidget(band);
  layout->addStretch();
  window->resize(520, bandHeight + 60);
  return window;
}

// A label whose font comes from a style sheet, in a height that fits the
// widget's font before polish but not the sheet's.
std::unique_ptr<QWidget> sheetFont(const char* sheet)
{
  auto window = std::make_unique<QWidget>();
  auto* label = new QLabel(QStringLiteral("Pogląd gąszczu"), window.get());
  label->setStyleSheet(QString::fromLatin1(sheet));
  label->setGeometry(10, 10, 400, QFontMetrics(window->font()).height() + 2);
  window->resize(420, 120);
  return window;
}

// A label given a text the code shortened with "…".
std::unique_ptr<QWidget> elidedLabel(bool toolTip)
{
  auto window = std::make_unique<QWidget>();
  const QString whole = QStringLiteral("Podpis jest poprawny, certyfikat wystawcy jest zaufany i ważny w chwili podpisu");
  auto* label = new QLabel(window.get());
  label->setText(label->fontMetrics().elidedText(whole, Qt::ElideRight, 160));
  if (toolTip)
    label->setToolTip(whole);
  label->setGeometry(10, 10, 300, 40);
  window->resize(320, 60);
  return window;
}

// A list whose only column is narrower than its row's text: Qt shortens it.
std::unique_ptr<QWidget> narrowColumn(bool toolTip)
{
  auto window = std::make_unique<QWidget>();
  auto* tree = new QTreeWidget(window.get());
  tree->setHeaderHidden(true);
  tree->setColumnCount(1);
  auto* item = new QTreeWidgetItem(tree, {QString::fromUtf8("Українська (Ukrainian, Україна)")});
  if (toolTip)
    item->setToolTip(0, item->text(0));
  new QTreeWidgetItem(tree, {QStringLiteral("Polski")});
  tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tree->setGeometry(10, 10, 90, 80);
  window->resize(200, 100);
  return window;
}

// A tool bar narrower than its actions: the last go to its "››" menu.
std::unique_ptr<QWidget> toolBar(int width)
{
  auto window = std::make_unique<QWidget>();
  auto* bar = new QToolBar(window.get());
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  for (const char* text : {"Prezentuj dokument", "Otwórz katalog", "Pokaż certyfikat", "Pokaż pomoc"})
    bar->addAction(QString::fromUtf8(text));
  auto* layout = new QVBoxLayout(window.get());
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  layout->addWidget(bar);
  window->setFixedWidth(width);
  return window;
}

std::string joined(const std::vector<std::string>& faults)
{
  std::string out;
  for (const std::string& f : faults)
    out += f + "\n";
  return out;
}

TEST_F(WindowWalkChecks, ReportsEachFaultAndNotItsMend)
{
  struct Case {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
    const char* fault;  // a part of the one fault reported; nullptr: none
  };
  const Case cases[] = {
      {"heading cut at the bottom", [] { return heading(56); }, "leaves the label's"},
      {"heading with room", [] { return heading(80); }, nullptr},
      {"style-sheet font too tall", [] { return sheetFont("font-size: 28pt;"); }, "leaves the label's"},
      {"style-sheet font that fits", [] { return sheetFont("font-weight: bold;"); }, nullptr},
      {"label shortened, no tool tip", [] { return elidedLabel(false); }, "no tool tip giving it whole"},
      {"label shortened, tool tip", [] { return elidedLabel(true); }, nullptr},
      {"item shortened, no tool tip", [] { return narrowColumn(false); }, "shortened with no tool tip"},
      {"item shortened, tool tip", [] { return narrowColumn(true); }, nullptr},
      {"tool bar with hidden actions", [] { return toolBar(220); }, "\"Pokaż pomoc\""},
      {"tool bar with room", [] { return toolBar(640); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<QWidget> window = c.make();
    window->show();
    ASSERT_TRUE(guitest::spinUntil([&] { return window->isVisible(); }, 5000));
    std::vector<std::string> faults;
    // The window's size reaches it from the X server: the expected state is
    // waited for, the last one seen is reported.
    guitest::spinUntil([&] {
      faults = guitest::windowFaults(window.get(), {});
      return c.fault == nullptr ? faults.empty() : faults.size() == 1;
    }, 3000);
    if (c.fault == nullptr) {
      EXPECT_TRUE(faults.empty()) << joined(faults);
    } else {
      ASSERT_EQ(1u, faults.size()) << joined(faults);
      EXPECT_NE(std::string::npos, faults.front().find(c.fault)) << faults.front();
    }
  }
}

}  // namespace
