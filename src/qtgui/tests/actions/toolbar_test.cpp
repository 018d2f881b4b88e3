// The action tool bar: the buttons of a list, their texts, pictures and
// signals (clicked on the screen), the setters by type, rebuilding.
#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "actions/MVToolBar.h"
#include "actions/shell_dialogs_fixture.h"
#include "mainwindow/MVGuiUtils.h"

namespace {

using T = MVToolBar::ToolButtonType;

// Expected look and effect of one button type. The texts are UTF-8 and are compared through
// QString::fromUtf8; the picture is a file name from pictureColours().
struct Row {
  T type;
  const char* picture;
  const char* text;
  const char* toolTip;
  const char* signal;  // the bar's signal it emits; "help" for the slot
};

// Fourteen rows in the order the first test lays them out. The two report types share
// signalRaportView, so they are told apart by text, tool tip and picture, not by signal.
const Row kRows[] = {
    {MVToolBar::AddFiles, "dodaj_plik_32.png", "Dodaj plik", "Dodaj plik", "signalAddFiles"},
    {MVToolBar::AddFolder, "folder_32.png", "Dodaj katalog", "Dodaj katalog", "signalAddFolder"},
    {MVToolBar::RemoveFile, "usun_plik_32.png", "Usuń plik z listy", "Usuń zaznaczony plik z listy",
     "signalRemoveFile"},
    {MVToolBar::RemoveAll, "delete-32.png", "Wyczyść listę", "Usuń wszystkie pliki z listy", "signalRemoveAll"},
    {MVToolBar::AddAttachments, "spinacz.png", "Dodaj załącznik", "Dodaj załącznik", "signalAddAttachments"},
    {MVToolBar::Help, "help.png", "Pokaż pomoc", "Pokaż pomoc", "help"},
    {MVToolBar::DocumentView, "document-48.png", "Prezentuj dokument", "Prezentuj dokument", "signalDocumentView"},
    {MVToolBar::SignatureAttributesView, "pen-48.png", "Atrybuty podpisu", "Prezentuj podpis",
     "signalSignatureAttributesView"},
    {MVToolBar::CertificateView, "cert-42.png", "Pokaż certyfikat", "Pokaż certyfikat", "signalCertificateView"},
    {MVToolBar::ConvertToLong, "long.png", "Rozszerz podpis", "Konwertuj podpisy do postaci long",
     "signalConvertToLong"},
    {MVToolBar::RaportView, "raport-nostatus.png", "Pokaż raport xml", "Pokaż raport (xml)", "signalRaportView"},
    {MVToolBar::SummaryRaportView, "raport-global-nostatus.png", "Raport zbiorczy", "Pokaż raport zbiorczy",
     "signalRaportView"},
    {MVToolBar::OpenDirectory, "directory.png", "Otwórz katalog", "Otwórz katalog zawierający plik",
     "signalOpenDirectory"},
    {MVToolBar::ViewPdfRaport, "raport-pdf.png", "Utwórz raport PDF", "Utwórz raport PDF", "signalViewPdfRaport"},
};

// Linear search by type. Null means the type has no expected button, as for Separator, NoButton or
// a number outside the list, so callers check before they dereference.
const Row* rowOf(T type)
{
  for (const Row& r : kRows)
    if (r.type == type)
      return &r;
  return nullptr;
}

// The twelve distinct signal names in kRows: fourteen rows, less the help row and one for the
// shared report signal. A signal missing here would go uncounted, and a stray emission of it
// unnoticed.
const char* const kSignals[] = {"signalRemoveAll",       "signalAddFolder",       "signalAddFiles",
                                "signalRemoveFile",      "signalAddAttachments",  "signalDocumentView",
                                "signalRaportView",      "signalCertificateView", "signalSignatureAttributesView",
                                "signalConvertToLong",   "signalOpenDirectory",   "signalViewPdfRaport"};

// Counts every signal of one bar.
class SignalLog {
public:
  // The spies connect to the bar itself, not to its buttons, so they go on counting after
  // createToolButtons() replaces the buttons.
  explicit SignalLog(MVToolBar* bar)
  {
    for (const char* name : kSignals) {
      // The leading "2" is the code Qt's SIGNAL() macro puts before a signature; QSignalSpy's
      // string constructor expects it. "signalAddFiles" becomes "2signalAddFiles()".
      const QByteArray sig = QByteArray("2") + name + "()";
      spies_.emplace(name, std::make_unique<QSignalSpy>(bar, sig.constData()));
    }
  }
  // The signals seen since the last call, with their counts; cleared.
  std::map<std::string, int> take()
  {
    std::map<std::string, int> seen;
    for (auto& s : spies_) {
      // Silent signals get no entry, so comparing the result with a one-entry map also proves that
      // the other eleven did not fire.
      if (s.second->count() > 0)
        seen[s.first] = s.second->count();
      s.second->clear();
    }
    return seen;
  }

private:
  std::map<std::string, std::unique_ptr<QSignalSpy>> spies_;
};

// What answers the help button: the stand-in's count, or with the helpers'
// own opener the guide's address it asks the desktop for, or its box when
// the guide is missing.
class HelpWatch : public QObject {
  Q_OBJECT
public:
  // The handler is process-wide and is called by method name, so open() has to stay a slot. While
  // this object lives, file: addresses are counted here instead of reaching the desktop.
  HelpWatch() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
  // Without this the desktop services would keep a handler that points at a destroyed object.
  ~HelpWatch() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
  int urls = 0;
public Q_SLOTS:
  void open(const QUrl&) { ++urls; }
};

// A window holding the bar under a caption (the picture of an empty bar
// still shows the window), shown on the X server.
struct Window {
  Window() { layout->addWidget(new QLabel(QStringLiteral("Lista plików"), &widget)); }
  QWidget widget;
  // Members are initialised in declaration order, so widget has to stay above layout. The widget
  // owns the layout and, once added, the bar, and deletes both.
  QVBoxLayout* layout = new QVBoxLayout(&widget);
};

}  // namespace

// For each list of types, builds a bar in a window of its own, compares its actions with kRows,
// then clicks the buttons from left to right and checks what each click sets off.
TEST_F(ShellDialogsE2E, ToolBarListsFireTheirSignalsOnClick)
{
  guitest::StepShots shots;
  std::vector<T> all;
  for (const Row& r : kRows)
    all.push_back(r.type);
  struct Case {
    const char* what;
    std::vector<T> types;
    std::vector<T> buttons;  // the tool buttons, left to right
    int separators;
  };
  // Numbers with no row in kRows. In the "above-15" case 16, AddFolder and 99 must leave a single
  // button, with no gap or separator for the other two.
  const T above15 = static_cast<T>(16);
  const T far = static_cast<T>(99);
  // Every type, in two bars that fit on the screen.
  const std::vector<T> first(all.begin(), all.begin() + 7);
  // Fourteen types split seven and seven: the help button falls in the first half, both report
  // buttons in the second.
  const std::vector<T> second(all.begin() + 7, all.end());
  std::vector<T> secondWithSeparator = {MVToolBar::Separator};
  secondWithSeparator.insert(secondWithSeparator.end(), second.begin(), second.end());
  const Case cases[] = {
      {"first-half", first, first, 0},
      {"second-half", secondWithSeparator, second, 1},
      {"duplicate", {MVToolBar::AddFiles, MVToolBar::RemoveAll, MVToolBar::AddFiles},
       {MVToolBar::AddFiles, MVToolBar::RemoveAll, MVToolBar::AddFiles}, 0},
      {"above-15", {above15, MVToolBar::AddFolder, far}, {MVToolBar::AddFolder}, 0},
      {"no-button", {MVToolBar::NoButton, MVToolBar::RemoveFile, MVToolBar::NoButton}, {MVToolBar::RemoveFile}, 0},
      {"separators", {MVToolBar::Separator, MVToolBar::Separator, MVToolBar::OpenDirectory},
       {MVToolBar::OpenDirectory}, 2},
      {"reports", {MVToolBar::RaportView, MVToolBar::SummaryRaportView},
       {MVToolBar::RaportView, MVToolBar::SummaryRaportView}, 0},
      {"empty", {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Window window;
    MVToolBar* bar = MVToolBar::buildToolbar(&window.widget, QList<T>(c.types.begin(), c.types.end()));
    ASSERT_NE(nullptr, bar);
    EXPECT_EQ(&window.widget, bar->parentWidget());
    EXPECT_EQ(Qt::Horizontal, bar->orientation());
    EXPECT_EQ(Qt::ToolButtonTextUnderIcon, bar->toolButtonStyle());
    EXPECT_EQ(QSize(28, 28), bar->iconSize());
    window.layout->addWidget(bar);
    // A bar narrower than its hint moves buttons into an extension menu, where the visibility
    // check and the click would fail. A hint of 700 gives 740 pixels; an empty bar still gets 200.
    window.widget.resize(std::max(200, bar->sizeHint().width() + 40), 120);
    window.widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.widget));

    std::vector<QAction*> buttons;
    int separators = 0;
    for (QAction* a : bar->actions()) {
      if (a->isSeparator())
        ++separators;
      else
        buttons.push_back(a);
    }
    EXPECT_EQ(c.separators, separators);
    // Fatal on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(c.buttons.size(), buttons.size());
    shots.shoot(&window.widget, QString::fromLatin1(c.what));

    // The watchers start after the window is shown and are declared after it, so they are
    // destroyed before the bar they observe.
    SignalLog log(bar);
    HelpWatch help;
    guitest::ModalAnswerer boxes;
    // Starts below zero so that a first button at x = 0 still passes the strict comparison.
    int lastLeft = -1;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      const Row* row = rowOf(c.buttons[i]);
      ASSERT_NE(nullptr, row);
      SCOPED_TRACE(row->text);
      QAction* a = buttons[i];
      EXPECT_EQ(QString::fromUtf8(row->text), a->text());
      EXPECT_EQ(QString::fromUtf8(row->toolTip), a->toolTip());
      EXPECT_EQ(row->picture, shelltest::pictureOf(a->icon()));
      EXPECT_TRUE(a->shortcut().isEmpty());
      auto* tool = qobject_cast<QToolButton*>(bar->widgetForAction(a));
      ASSERT_NE(nullptr, tool);
      ASSERT_TRUE(tool->isVisible());
      // Positions are taken in the bar's coordinates, which makes them comparable between buttons.
      // In the "duplicate" case this also proves that the two equal buttons are separate widgets.
      const int left = tool->mapTo(bar, QPoint(0, 0)).x();
      EXPECT_GT(left, lastLeft);  // in list order
      lastLeft = left;

      // Help may answer with an address or with a box, so the two counts are added. They grow over
      // the whole case, hence the value noted before the click.
      const int helpBefore = help.urls + static_cast<int>(boxes.boxes.size());
      QTest::mouseClick(tool, Qt::LeftButton, Qt::NoModifier, tool->rect().center());
      QApplication::processEvents();
      if (std::string(row->signal) == "help") {
        EXPECT_TRUE(log.take().empty());
        EXPECT_TRUE(guitest::spinUntil(
            [&] { return help.urls + static_cast<int>(boxes.boxes.size()) > helpBefore; }, 5000));
      } else {
        // The whole map is compared: one signal, fired once, and nothing else. take() also empties
        // the log for the next button.
        const std::map<std::string, int> want = {{row->signal, 1}};
        EXPECT_EQ(want, log.take());
      }
    }
  }
}

// Uses a bar with AddFiles at both ends to show which button the setters by type reach, then
// rebuilds the same bar and checks that neither the disabled nor the hidden state survives.
TEST_F(ShellDialogsE2E, ToolBarSettersReachTheLastButtonOfAType)
{
  guitest::StepShots shots;
  Window window;
  MVToolBar* bar = MVToolBar::buildToolbar(
      &window.widget, {MVToolBar::AddFiles, MVToolBar::Separator, MVToolBar::DocumentView, MVToolBar::AddFiles});
  window.layout->addWidget(bar);
  window.widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.widget));
  std::vector<QAction*> files;
  QAction* document = nullptr;
  // Both AddFiles actions carry the same text, so they are collected in bar order: files[0] is the
  // first, files[1] the last. The one other action that is no separator is the document's.
  for (QAction* a : bar->actions()) {
    if (a->text() == QStringLiteral("Dodaj plik"))
      files.push_back(a);
    else if (!a->isSeparator())
      document = a;
  }
  ASSERT_EQ(2u, files.size());
  ASSERT_NE(nullptr, document);

  // Types without a button: the setters change nothing, the getters say no.
  for (T absent : {MVToolBar::CertificateView, MVToolBar::NoButton, MVToolBar::Separator, static_cast<T>(16)}) {
    // Separator is among these types although the bar has one: the setters must not reach it. The
    // loop after this one checks that all four actions are still enabled and visible.
    bar->setToolButtonEnabled(absent, false);
    bar->setToolButtonVisible(absent, false);
    EXPECT_FALSE(bar->toolButtonEnabled(absent));
    EXPECT_FALSE(bar->toolButtonVisible(absent));
  }
  for (QAction* a : bar->actions()) {
    EXPECT_TRUE(a->isEnabled());
    EXPECT_TRUE(a->isVisible());
  }
  // Shows that the getters can say yes, so that the "no" after the setters below means something.
  EXPECT_TRUE(bar->toolButtonEnabled(MVToolBar::AddFiles));
  EXPECT_TRUE(bar->toolButtonVisible(MVToolBar::DocumentView));

  // A type named twice: only the later button follows the setters.
  bar->setToolButtonEnabled(MVToolBar::AddFiles, false);
  EXPECT_TRUE(files[0]->isEnabled());
  EXPECT_FALSE(files[1]->isEnabled());
  EXPECT_FALSE(bar->toolButtonEnabled(MVToolBar::AddFiles));
  bar->setToolButtonVisible(MVToolBar::DocumentView, false);
  EXPECT_FALSE(bar->toolButtonVisible(MVToolBar::DocumentView));
  // The bar lays its buttons out again on its next turn.
  EXPECT_TRUE(guitest::spinUntil([&] { return !bar->widgetForAction(document)->isVisible(); }, 5000));
  shots.shoot(&window.widget, QStringLiteral("second-disabled-view-hidden"));

  // A disabled button fires nothing when clicked.
  SignalLog log(bar);
  // Both clicks are read by one take(): a disabled button that still fired would make the count 2
  // instead of 1.
  QTest::mouseClick(bar->widgetForAction(files[1]), Qt::LeftButton);
  QTest::mouseClick(bar->widgetForAction(files[0]), Qt::LeftButton);
  const std::map<std::string, int> once = {{"signalAddFiles", 1}};
  EXPECT_EQ(once, log.take());

  // Rebuilding starts from an empty bar: the old states are gone.
  EXPECT_TRUE(bar->createToolButtons({MVToolBar::DocumentView, MVToolBar::RemoveAll}));
  EXPECT_EQ(2, bar->actions().size());
  EXPECT_TRUE(bar->toolButtonVisible(MVToolBar::DocumentView));
  EXPECT_TRUE(bar->toolButtonEnabled(MVToolBar::DocumentView));
  // AddFiles is no longer on the bar, so the getter answers as for any type without a button.
  EXPECT_FALSE(bar->toolButtonEnabled(MVToolBar::AddFiles));
  QApplication::processEvents();
  shots.shoot(&window.widget, QStringLiteral("rebuilt"));
  // Actions are fetched from the bar again, since files and document were collected before the
  // rebuild. Index 1 is RemoveAll, the second type in the new list.
  QTest::mouseClick(bar->widgetForAction(bar->actions().at(1)), Qt::LeftButton);
  const std::map<std::string, int> removeAll = {{"signalRemoveAll", 1}};
  EXPECT_EQ(removeAll, log.take());
  // An empty list counts as success and clears the bar.
  EXPECT_TRUE(bar->createToolButtons({}));
  EXPECT_TRUE(bar->actions().isEmpty());
}

#include "toolbar_test.moc"
