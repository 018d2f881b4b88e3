// The editor of the XML document types: adding with trimmed fields and its
// three refusals, the read-only predefined type, edits taken over when the
// row is left (dropped when invalid), deleting, cancelling, and the dialog
// that writes the file when it closes and says so when it cannot.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

#include <memory>
#include <string>
#include <vector>

#include "gui_support.h"
#include "mainwindow/GuiConstants.h"
#include "settings/SettingsXmlDocsConfigDialog.h"
#include "settings/SettingsXmlDocsConfigWidget.h"
#include "settings/XmlDocsConfigListView.h"
#include "settings/XmlSignatureConfig.h"
#include "xml_types_fixture.h"

namespace {

using namespace xmltypestest;

// findChild() searches the whole subtree and matches the class as well as the object name, so a
// control of another class counts as missing. EXPECT rather than ASSERT, because a function that
// returns a value cannot use ASSERT; the name in the message tells which control was not found.
template <class W>
W* child(QWidget* parent, const char* name)
{
  W* w = parent->findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(nullptr, w) << name;
  return w;
}

// The page's controls by their object names.
struct Page {
  // Looks each control up once and keeps plain pointers. The widget given still owns them, so a
  // Page must not be used after that widget is destroyed.
  explicit Page(QWidget* page)
      : list(child<XmlDocsConfigListView>(page, "listView")),
        add(child<QToolButton>(page, "addToolButton")),
        remove(child<QToolButton>(page, "deleteToolButton")),
        name(child<QLineEdit>(page, "lineEditFriendlyName")),
        xpointer(child<QLineEdit>(page, "lineEditXpointer")),
        description(child<QPlainTextEdit>(page, "plainTextEditDescription")),
        label(child<QLabel>(page, "labelNewConfigItem")),
        box(child<QDialogButtonBox>(page, "buttonBoxNewConfig"))
  {
  }

  QStringList rows() const
  {
    QStringList out;
    for (int r = 0; r < list->model()->rowCount(); ++r)
      out << list->model()->index(r, 0).data().toString();
    return out;
  }
  // Gives -1 for a text that is not listed, and select() then asks the model for row -1 instead of
  // reporting the missing name.
  int row(const QString& text) const { return rows().indexOf(text); }
  // As a click on the row does.
  void select(const QString& text) { list->setCurrentIndex(list->model()->index(row(text), 0)); }
  QString current() const { return list->currentIndex().data().toString(); }
  // The click has to come first: an XPointer or description typed before it would be an edit of
  // the selected row, which the page takes over when that row is left. The form stays open
  // afterwards until confirm() or cancel().
  void startAdding(const QString& n, const QString& x, const QString& d = QString())
  {
    add->click();
    name->setText(n);
    xpointer->setText(x);
    description->setPlainText(d);
  }
  void confirm() { box->button(QDialogButtonBox::Ok)->click(); }
  void cancel() { box->button(QDialogButtonBox::Cancel)->click(); }
  // isHidden() asks about the control's own hidden state, so the answer does not depend on the
  // page being on screen. adding() and browsing() are not opposites: a half-switched page, say
  // with the box hidden but the list still disabled, makes both false, so tests expect the one
  // they want to be true.
  bool adding() const { return !box->isHidden() && !label->isHidden() && !list->isEnabled() && !add->isEnabled(); }
  bool browsing() const { return box->isHidden() && label->isHidden() && list->isEnabled() && add->isEnabled(); }

  XmlDocsConfigListView* list;
  QToolButton* add;
  QToolButton* remove;
  QLineEdit* name;
  QLineEdit* xpointer;
  QPlainTextEdit* description;
  QLabel* label;
  QDialogButtonBox* box;
};

class XmlDocsEditorTest : public guitest::GuiTest {
protected:
  // An ASSERT that fails in the base SetUp() only returns from that function, hence the check
  // before home is used.
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    if (HasFatalFailure())
      return;
    data_.reset(new DataScope(home));
  }
  // Reverse order of SetUp(): the data scope was built from the home of the base fixture, so it
  // goes before the base is torn down.
  void TearDown() override
  {
    data_.reset();
    guitest::GuiTest::TearDown();
  }

  // An editor page shown on screen, filled as the dialog fills it, with the
  // user types given.
  std::unique_ptr<SettingsXmlDocsConfigWidget> openPage(const std::vector<XmlSignatureConfigItem>& seed = {})
  {
    // The types go into the shared configuration before the page is built, so that its first
    // filling already lists them.
    for (const XmlSignatureConfigItem& item : seed)
      XmlSignatureConfig::instance()->addSignatureConfigItem(item);
    std::unique_ptr<SettingsXmlDocsConfigWidget> page(new SettingsXmlDocsConfigWidget);
    page->buildView();
    page->resize(809, 639);
    page->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    // The caller owns the page. Resetting the pointer destroys it, and that writes the types file,
    // which some tests rely on.
    return page;
  }

  // A pointer, because the scope can be made only once the base SetUp() has run and must end
  // before the base TearDown(), not with the fixture object.
  std::unique_ptr<DataScope> data_;
};

// The two names sort on either side of the predefined one: F < N < U. A page with both lists
// Faktura, the predefined type, Umowa, so its first row is a user type and Umowa is never the row
// selected by default.
const XmlSignatureConfigItem kFaktura =
    makeType(QStringLiteral("Faktura"), QStringLiteral("xpointer(/Faktura)"), QStringLiteral("Na fakturze"));
const XmlSignatureConfigItem kUmowa =
    makeType(QStringLiteral("Umowa"), QStringLiteral("xpointer(/Umowa/Strony)"), QStringLiteral("W umowie"));

TEST_F(XmlDocsEditorTest, AddingStoresTrimmedFieldsAndListsTypesInCodeUnitOrder)
{
  guitest::StepShots shots;
  guitest::ModalAnswerer answerer;
  std::unique_ptr<SettingsXmlDocsConfigWidget> widget = openPage();
  Page page(widget.get());
  {
    // The tester checks the model when it is made and again on the model's signals. Its block ends
    // before the first addition, so this one covers only the initial list.
    QAbstractItemModelTester tester(page.list->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(QStringList{kPredefinedName}, page.rows());
  }
  EXPECT_TRUE(page.browsing());
  EXPECT_EQ(kPredefinedName, page.current());
  EXPECT_EQ(QStringLiteral("xpointer(/*)"), page.xpointer->text());
  shots.shoot(widget.get(), QStringLiteral("predefined"));

  // Name and XPointer are padded to show the trimming: the type is stored under "Zebra" with
  // "xpointer(/Z)". The description is padded too, but is expected back with its spaces.
  page.startAdding(QStringLiteral("  Zebra \t"), QStringLiteral("  xpointer(/Z)  "), QStringLiteral("  opis  "));
  EXPECT_TRUE(page.adding());
  EXPECT_FALSE(page.remove->isEnabled());
  EXPECT_TRUE(page.name->isEnabled() && page.xpointer->isEnabled() && page.description->isEnabled());
  EXPECT_EQ(QString::fromUtf8("Dodaj"), page.box->button(QDialogButtonBox::Ok)->text());
  EXPECT_EQ(QString::fromUtf8("Anuluj"), page.box->button(QDialogButtonBox::Cancel)->text());
  shots.shoot(widget.get(), QStringLiteral("adding"));
  page.confirm();
  EXPECT_TRUE(page.browsing());
  EXPECT_EQ((TypeView{QStringLiteral("xpointer(/Z)"), QStringLiteral("  opis  "), false}),
            types().at(QStringLiteral("Zebra")));

  // Added before "alfa" although it sorts after it, so a list kept in order of insertion would
  // fail the comparison below.
  page.startAdding(QString::fromUtf8("Ćma"), QStringLiteral("xpointer(/C)"));
  page.confirm();
  page.startAdding(QStringLiteral("alfa"), QStringLiteral("xpointer(/a)"));
  page.confirm();
  // Code units: capitals, then small letters, then the Polish capital Ć.
  const QStringList order{kPredefinedName, QStringLiteral("Zebra"), QStringLiteral("alfa"), QString::fromUtf8("Ćma")};
  // The first letters are N (U+004E), Z (U+005A), a (U+0061) and Ć (U+0106). A Polish dictionary
  // order would give alfa, Ćma, the predefined type, Zebra instead.
  EXPECT_EQ(order, page.rows());
  // After an addition the first row is current, not the type just added.
  EXPECT_EQ(kPredefinedName, page.current());
  EXPECT_EQ(3u, userTypes().size());
  EXPECT_TRUE(answerer.boxes.empty());
  {
    QAbstractItemModelTester tester(page.list->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    page.select(QStringLiteral("alfa"));
    EXPECT_EQ(QStringLiteral("xpointer(/a)"), page.xpointer->text());
  }
  shots.shoot(widget.get(), QStringLiteral("three-added"));
}

// One refused input and its warning. The strings are UTF-8 literals, read with fromUtf8() because
// of the Polish letters. The name becomes part of the test's name, so it has to be unique and made
// of letters and digits.
struct RefusalCase {
  const char* name;
  const char* typedName;
  const char* typedXpointer;
  const char* message;
};

// GoogleTest finds this by overload and prints the case's name on a failure; without it the struct
// would be shown as raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class XmlDocsEditorRefusal : public XmlDocsEditorTest, public ::testing::WithParamInterface<RefusalCase> {};

// Each refusal shows its one warning and keeps the form open; no type changes.
TEST_P(XmlDocsEditorRefusal, ShowsOnlyItsWarningAndKeepsTheFormOpen)
{
  const RefusalCase& c = GetParam();
  guitest::ModalAnswerer answerer;
  std::unique_ptr<SettingsXmlDocsConfigWidget> widget = openPage({kFaktura});
  Page page(widget.get());
  // Taken before the attempt, so the comparison below covers the whole map: nothing added, and an
  // existing type of the same name not overwritten.
  const Types before = types();
  page.startAdding(QString::fromUtf8(c.typedName), QString::fromUtf8(c.typedXpointer));
  page.confirm();
  // Fatal, because front() on an empty list would be undefined. Exactly one box is expected even
  // where both fields are empty.
  ASSERT_EQ(1u, answerer.boxes.size());
  EXPECT_EQ(QString::fromUtf8(c.message), answerer.boxes.front().text);
  EXPECT_EQ(QString(), answerer.boxes.front().title);
  EXPECT_TRUE(page.adding());
  EXPECT_EQ(before, types());
  // Corrected, the same form adds the type.
  page.name->setText(QStringLiteral("Nowy"));
  // The add button is not clicked again: the refused form is still in its adding state and only
  // needs new texts.
  page.xpointer->setText(QStringLiteral("xpointer(/N)"));
  page.confirm();
  EXPECT_TRUE(page.browsing());
  // Still the one box from the refusal, so the successful addition showed none.
  EXPECT_EQ(1u, answerer.boxes.size());
  EXPECT_EQ(QStringLiteral("xpointer(/N)"), types().at(QStringLiteral("Nowy")).xpointer);
}

// The first case leaves both fields empty and expects only the name's warning, so the name is
// checked before the XPointer. "  Faktura " collides with the seeded "Faktura", so uniqueness is
// tested on the trimmed name. The predefined type's name is taken as well.
INSTANTIATE_TEST_SUITE_P(
    Input, XmlDocsEditorRefusal,
    ::testing::Values(RefusalCase{"emptyNameAndXpointer", "", "", "Wartość pola nazwa nie może być pusta."},
                      RefusalCase{"blankName", " \t ", "xpointer(/x)", "Wartość pola nazwa nie może być pusta."},
                      RefusalCase{"blankXpointer", "Inny", "   ", "Wartość pola xpointer nie może być pusta."},
                      RefusalCase{"userTypesName", "  Faktura ", "xpointer(/x)",
                                  "Wartość pola nazwa musi być unikalna."},
                      RefusalCase{"predefinedName", "Na końcu dokumentu xml", "xpointer(/x)",
                                  "Wartość pola nazwa musi być unikalna."}),
    [](const ::testing::TestParamInfo<RefusalCase>& i) { return std::string(i.param.name); });

TEST_F(XmlDocsEditorTest, PredefinedTypeIsReadOnlyAndUserTypesEditable)
{
  std::unique_ptr<SettingsXmlDocsConfigWidget> widget = openPage({kFaktura});
  Page page(widget.get());
  page.select(kPredefinedName);
  EXPECT_FALSE(page.xpointer->isEnabled());
  EXPECT_FALSE(page.description->isEnabled());
  EXPECT_FALSE(page.remove->isEnabled());
  EXPECT_FALSE(page.name->isEnabled());
  // Even asked directly, the predefined type is not deleted.
  widget->onDeleteAction();
  // The seeded type and the predefined one are both still there.
  EXPECT_EQ(2u, types().size());

  page.select(QStringLiteral("Faktura"));
  EXPECT_EQ(QStringLiteral("Faktura"), page.name->text());
  EXPECT_EQ(QStringLiteral("xpointer(/Faktura)"), page.xpointer->text());
  EXPECT_EQ(QStringLiteral("Na fakturze"), page.description->toPlainText());
  EXPECT_TRUE(page.xpointer->isEnabled());
  EXPECT_TRUE(page.description->isEnabled());
  EXPECT_TRUE(page.remove->isEnabled());
  // The name stays locked for user types too: types are stored by name, and the field opens only
  // while adding.
  EXPECT_FALSE(page.name->isEnabled());
  // Tab leaves the description instead of typing a tab.
  EXPECT_TRUE(page.description->tabChangesFocus());
}

TEST_F(XmlDocsEditorTest, EditsAreTakenOverWhenTheRowIsLeftAndDroppedWhenInvalid)
{
  guitest::ModalAnswerer answerer;
  std::unique_ptr<SettingsXmlDocsConfigWidget> widget = openPage({kFaktura, kUmowa});
  Page page(widget.get());
  page.select(QStringLiteral("Faktura"));
  page.xpointer->setText(QStringLiteral("  xpointer(/Faktura/Pozycje)  "));
  page.description->setPlainText(QStringLiteral("nowy opis"));
  // Changing the current row is what stores the edits, under the type of the row being left. The
  // XPointer is trimmed here just as on adding, and the form then shows the row entered.
  page.select(QStringLiteral("Umowa"));
  EXPECT_EQ((TypeView{QStringLiteral("xpointer(/Faktura/Pozycje)"), QStringLiteral("nowy opis"), false}),
            types().at(QStringLiteral("Faktura")));
  EXPECT_EQ(QStringLiteral("xpointer(/Umowa/Strony)"), page.xpointer->text());

  // An emptied XPointer drops all edits of the row, without a message.
  page.xpointer->setText(QStringLiteral("  "));
  // This text would be valid by itself. It is lost because the row's edits are taken over together
  // or not at all.
  page.description->setPlainText(QStringLiteral("zgubiony"));
  page.select(QStringLiteral("Faktura"));
  EXPECT_EQ((TypeView{kUmowa.xpointer, kUmowa.description, false}), types().at(QStringLiteral("Umowa")));
  EXPECT_EQ(0, answerer.dialogs);

  // Leaving the predefined row takes nothing over.
  page.select(kPredefinedName);
  page.select(QStringLiteral("Umowa"));
  EXPECT_TRUE(types().at(kPredefinedName).predefined);
  EXPECT_EQ(QStringLiteral("xpointer(/*)"), types().at(kPredefinedName).xpointer);

  // Edits still in the form when the page goes are not taken over.
  page.xpointer->setText(QStringLiteral("xpointer(/niezapisany)"));
  // Destroying the page writes the file, and load() then reads it back, so the checks below see
  // what was saved and not what was in memory. Umowa was still the current row, so its edit had
  // not been taken over, while the earlier one of Faktura had.
  widget.reset();
  ASSERT_TRUE(XmlSignatureConfig::instance()->load());
  EXPECT_EQ(kUmowa.xpointer, types().at(QStringLiteral("Umowa")).xpointer);
  EXPECT_EQ(QStringLiteral("xpointer(/Faktura/Pozycje)"), types().at(QStringLiteral("Faktura")).xpointer);
}

TEST_F(XmlDocsEditorTest, DeleteRemovesTheSelectedTypeAndSelectsTheFirstRow)
{
  std::unique_ptr<SettingsXmlDocsConfigWidget> widget = openPage({kFaktura, kUmowa});
  Page page(widget.get());
  // Umowa is the last of three rows, so landing on Faktura afterwards shows a jump to the first
  // row and not to the neighbour.
  page.select(QStringLiteral("Umowa"));
  page.remove->click();
  EXPECT_EQ((QStringList{QStringLiteral("Faktura"), kPredefinedName}), page.rows());
  EXPECT_EQ(QStringLiteral("Faktura"), page.current());
  EXPECT_EQ(QStringLiteral("xpointer(/Faktura)"), page.xpointer->text());
  EXPECT_EQ(0u, types().count(QStringLiteral("Umowa")));
  EXPECT_TRUE(page.browsing());
}

// Cancelling an addition started on another user type's row changes no type
// and selects the first row.
TEST_F(XmlDocsEditorTest, CancelKeepsTheSelectedTypeAndSelectsTheFirstRow)
{
  std::unique_ptr<SettingsXmlDocsConfigWidget> widget = openPage({kFaktura, kUmowa});
  Page page(widget.get());
  page.select(QStringLiteral("Umowa"));
  // Compared after the cancel and again after two changes of row. It would differ if "Porzucony"
  // were added or if its XPointer ended up in Umowa, the row the addition started from.
  const Types before = types();
  page.startAdding(QStringLiteral("Porzucony"), QStringLiteral("xpointer(/P)"), QStringLiteral("nic"));
  page.cancel();
  EXPECT_TRUE(page.browsing());
  EXPECT_EQ(QStringLiteral("Faktura"), page.current());
  EXPECT_EQ(QStringLiteral("xpointer(/Faktura)"), page.xpointer->text());
  EXPECT_FALSE(page.name->isEnabled());
  EXPECT_EQ(before, types());
  // Selecting rows afterwards takes nothing of the cancelled input over either.
  page.select(QStringLiteral("Umowa"));
  // Each change of row takes over what the form holds, so this passes only if the form was filled
  // again with the row's own values.
  page.select(QStringLiteral("Faktura"));
  EXPECT_EQ(before, types());
}

struct CloseCase {
  const char* name;
  bool locationIsAFile;
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class XmlDocsEditorClose : public XmlDocsEditorTest, public ::testing::WithParamInterface<CloseCase> {};

// Closing the dialog writes the file; when that fails a critical box says so
// (here the data location is a file, so the folder cannot be made).
TEST_P(XmlDocsEditorClose, ClosingWritesTheFileOrShowsACriticalBox)
{
  const CloseCase& c = GetParam();
  // The parent of the types folder: for a folder /a/b this is /a.
  const QString location = QFileInfo(XmlSignatureConfig::folderPath()).path();
  if (c.locationIsAFile) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(location).path()));
    // A plain file stands where a directory is needed, so making the folder below it fails
    // whatever the user's permissions are.
    suitetest::writeFile(location.toStdString(), std::string("not a folder"));
  }
  guitest::StepShots shots;
  SettingsXmlDocsConfigDialog dialog;
  EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), dialog.windowTitle());
  dialog.buildView();
  auto* close = child<QDialogButtonBox>(&dialog, "buttonBox")->button(QDialogButtonBox::Close);
  ASSERT_NE(nullptr, close);
  EXPECT_EQ(QStringLiteral("Zamknij"), close->text());
  EXPECT_EQ(64, child<QWidget>(&dialog, "widget")->maximumHeight());
  EXPECT_EQ(QStringLiteral("Konfiguracja podpisu xml"), child<QLabel>(&dialog, "labelTitle")->text());
  EXPECT_FALSE(child<QLabel>(&dialog, "labelIcon")->pixmap(Qt::ReturnByValue).isNull());

  // Called for each modal window that opens: first the dialog, then, in the failing case, the
  // critical box. The box is recognised by its class and accepted at once, since exec() below
  // cannot return while it is open.
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      shots.shoot(box, QStringLiteral("critical"));
      box->accept();
      return;
    }
    ASSERT_EQ(&dialog, w);
    Page page(child<SettingsXmlDocsConfigWidget>(w, "widget_2"));
    page.startAdding(QStringLiteral("Faktura"), QStringLiteral("xpointer(/Faktura)"));
    page.confirm();
    shots.shoot(w, QStringLiteral("editor"));
    // Clicked once this tick returned: the answerer's timer does not fire
    // again inside its own handler, so the critical box would stay open.
    QTimer::singleShot(0, close, &QPushButton::click);
  });
  // Blocks until the close button is clicked from the handler. 0 is QDialog::Rejected, the result
  // of a Close button.
  EXPECT_EQ(0, dialog.exec());
  EXPECT_TRUE(guitest::spinUntil([&] { return !dialog.isVisible(); }, 5000));
  if (c.locationIsAFile) {
    ASSERT_EQ(1u, answerer.boxes.size());
    EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), answerer.boxes.front().title);
    // The message has to name the file that could not be written.
    EXPECT_TRUE(answerer.boxes.front().text.contains(XmlSignatureConfig::filePath()))
        << answerer.boxes.front().text.toStdString();
  } else {
    EXPECT_TRUE(answerer.boxes.empty());
    ASSERT_TRUE(XmlSignatureConfig::instance()->load());
    EXPECT_EQ(QStringLiteral("xpointer(/Faktura)"), types().at(QStringLiteral("Faktura")).xpointer);
    // The file begins with the number of types as four bytes, highest first. One user type gives
    // 00000001, so the predefined type is not counted.
    EXPECT_EQ("00000001", typesFile().left(4).toHex().toStdString());
  }
}

INSTANTIATE_TEST_SUITE_P(Saving, XmlDocsEditorClose,
                         ::testing::Values(CloseCase{"written", false}, CloseCase{"folderCannotBeMade", true}),
                         [](const ::testing::TestParamInfo<CloseCase>& i) { return std::string(i.param.name); });

// A page that goes without its dialog still writes the file: the first close
// of a fresh installation leaves the count 0 alone.
TEST_F(XmlDocsEditorTest, DestroyedPageWritesTheFile)
{
  std::unique_ptr<SettingsXmlDocsConfigWidget> widget = openPage();
  // Opening the page writes nothing; the file appears only when the page is destroyed.
  EXPECT_FALSE(QFileInfo::exists(XmlSignatureConfig::filePath()));
  widget.reset();
  EXPECT_EQ("00000000", typesFile().toHex().toStdString());
}

// On a change of language both forms set their texts again, the texts the
// constructors give the buttons included.
TEST_F(XmlDocsEditorTest, FormsFollowTheCatalogue)
{
  SettingsXmlDocsConfigDialog dialog;
  dialog.buildView();
  auto* title = child<QLabel>(&dialog, "labelTitle");
  auto* close = child<QDialogButtonBox>(&dialog, "buttonBox")->button(QDialogButtonBox::Close);
  Page page(child<SettingsXmlDocsConfigWidget>(&dialog, "widget_2"));
  auto* listLabel = child<QLabel>(&dialog, "label_3");
  // Reads the controls anew at each call, so the same list can be taken before, during and after
  // the translation.
  const auto texts = [&] {
    return QStringList{title->text(), close->text(), listLabel->text(), page.box->button(QDialogButtonBox::Ok)->text(),
                       page.box->button(QDialogButtonBox::Cancel)->text(), page.add->toolTip()};
  };
  // Polish is the language of the source texts and needs no translator.
  const QStringList polish = texts();
  EXPECT_EQ((QStringList{QStringLiteral("Konfiguracja podpisu xml"), QStringLiteral("Zamknij"),
                         QString::fromUtf8("Zdefiniowane miejsca złożenia podpisu w dokumencie xml:"),
                         QStringLiteral("Dodaj"), QStringLiteral("Anuluj"), QStringLiteral("Dodaj do konfiguracji")}),
            polish);
  QTranslator english;
  ASSERT_TRUE(english.load(QStringLiteral(":/trans/morvelan_en.qm")));
  ASSERT_TRUE(QCoreApplication::installTranslator(&english));
  // Installing a translator posts the language change to the widgets, so their texts are new only
  // after the events are processed. The same holds for the removal below.
  QCoreApplication::processEvents();
  // Copied while the translator is installed and compared after its removal.
  const QStringList translated = texts();
  QCoreApplication::removeTranslator(&english);
  QCoreApplication::processEvents();
  EXPECT_EQ((QStringList{QStringLiteral("XML signature configuration"), QStringLiteral("Close"),
                         QStringLiteral("Defined signature locations in the XML document:"), QStringLiteral("Add"),
                         QStringLiteral("Cancel"), QStringLiteral("Add to the configuration")}),
            translated);
  // Removing the translator has to bring the Polish texts back, so the forms follow the change in
  // both directions.
  EXPECT_EQ(polish, texts());
  EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), dialog.windowTitle());
}

}  // namespace
