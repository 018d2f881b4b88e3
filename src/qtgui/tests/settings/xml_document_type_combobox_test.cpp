// The XML document type chooser of a file: the configured types by name in
// code-unit order, the XPointer of the chosen one, nothing for a text that
// names no type, and "Dodaj nowy ..." that runs the editor and refills it.
#include <QAbstractItemModelTester>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>
#include <string>

#include "gui_support.h"
#include "settings/SettingsXmlDocsConfigDialog.h"
#include "settings/XmlDocumentTypeComboBox.h"
#include "settings/XmlSignatureConfig.h"
#include "xml_types_fixture.h"

namespace {

using xmltypestest::makeType;

const QString kPredefined = QString::fromUtf8("Na końcu dokumentu xml");
const QString kEndOfDocument = QStringLiteral("xpointer(/*)");
const QString kAddNew = QStringLiteral("Dodaj nowy ...");

class XmlDocumentTypeComboBoxTest : public guitest::GuiTest {
protected:
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    if (HasFatalFailure())
      return;
    data_.reset(new xmltypestest::DataScope(home));
  }
  void TearDown() override
  {
    data_.reset();
    guitest::GuiTest::TearDown();
  }

  static QStringList entries(const XmlDocumentTypeComboBox& box)
  {
    QStringList out;
    for (int i = 0; i < box.count(); ++i)
      out << box.itemText(i);
    return out;
  }

private:
  std::unique_ptr<xmltypestest::DataScope> data_;
};

TEST_F(XmlDocumentTypeComboBoxTest, OffersThePredefinedTypeWithItsXpointer)
{
  XmlDocumentTypeComboBox box;
  QAbstractItemModelTester tester(box.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  ASSERT_EQ((QStringList{kPredefined, kAddNew}), entries(box));
  EXPECT_EQ(kEndOfDocument, box.itemData(0, Qt::UserRole + 1).toString());
  const XmlSignatureConfigItem item = box.itemData(0, Qt::UserRole + 2).value<XmlSignatureConfigItem>();
  EXPECT_EQ(kPredefined, item.name);
  EXPECT_TRUE(item.predefined);
  EXPECT_FALSE(box.itemData(0, Qt::UserRole + 3).isValid());
  EXPECT_TRUE(box.itemIcon(0).isNull());
  // Only the last entry is marked as the one that opens the editor.
  EXPECT_EQ(1, box.itemData(1, Qt::UserRole + 3).toInt());
  EXPECT_FALSE(box.itemIcon(1).isNull());
  EXPECT_FALSE(box.itemData(1, Qt::UserRole + 1).isValid());
  const QString tip = box.itemData(0, Qt::ToolTipRole).toString();
  EXPECT_TRUE(tip.startsWith(QString::fromUtf8("Podpis zostanie umieszczony na końcu dokumentu xml")))
      << tip.toStdString();
  EXPECT_TRUE(tip.contains(QStringLiteral("\t xpointer(/*)\n"))) << tip.toStdString();
  EXPECT_EQ(0, box.currentIndex());
  EXPECT_EQ(kEndOfDocument, box.getCurrentXpointer());
  // Filling again replaces the entries.
  box.populateList();
  box.setCurrentIndex(0);
  EXPECT_EQ(2, box.count());
  EXPECT_EQ(kEndOfDocument, box.getCurrentXpointer());
}

struct TextCase {
  const char* name;
  std::function<void(XmlDocumentTypeComboBox&)> change;
  const char* xpointer;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class XmlDocumentTypeText : public XmlDocumentTypeComboBoxTest, public ::testing::WithParamInterface<TextCase> {};

// The XPointer follows the current text: a text that names no configured
// type gives none, so the signing dialog refuses to start.
TEST_P(XmlDocumentTypeText, XpointerFollowsTheCurrentText)
{
  const TextCase& c = GetParam();
  XmlDocumentTypeComboBox box;
  c.change(box);
  EXPECT_EQ(QString::fromUtf8(c.xpointer), box.getCurrentXpointer());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, XmlDocumentTypeText,
    ::testing::Values(TextCase{"noSelection", [](XmlDocumentTypeComboBox& b) { b.setCurrentIndex(-1); }, ""},
                      TextCase{"emptied", [](XmlDocumentTypeComboBox& b) { b.clear(); }, ""},
                      TextCase{"editedToAnotherName",
                               [](XmlDocumentTypeComboBox& b) {
                                 b.setEditable(true);
                                 b.setEditText(QStringLiteral("Faktura"));
                               },
                               ""},
                      TextCase{"editedToTheTypesName",
                               [](XmlDocumentTypeComboBox& b) {
                                 b.setEditable(true);
                                 b.setEditText(QString::fromUtf8("Na końcu dokumentu xml"));
                               },
                               "xpointer(/*)"},
                      TextCase{"reselected",
                               [](XmlDocumentTypeComboBox& b) {
                                 b.setCurrentIndex(-1);
                                 b.setCurrentIndex(0);
                               },
                               "xpointer(/*)"}),
    [](const ::testing::TestParamInfo<TextCase>& i) { return std::string(i.param.name); });

// Names in UTF-16 code-unit order: capitals, small letters, then the Polish
// capital Ć; each entry carries its own type's data.
TEST_F(XmlDocumentTypeComboBoxTest, ListsTypesInCodeUnitOrderWithTheirData)
{
  XmlSignatureConfig* config = XmlSignatureConfig::instance();
  config->addSignatureConfigItem(
      makeType(QString::fromUtf8("Ćma"), QStringLiteral("xpointer(/C)"), QStringLiteral("c")));
  config->addSignatureConfigItem(makeType(QStringLiteral("alfa"), QStringLiteral("xpointer(/a)")));
  config->addSignatureConfigItem(
      makeType(QStringLiteral("Zebra"), QStringLiteral("xpointer(/Z)"), QStringLiteral("z")));
  config->addSignatureConfigItem(makeType(QStringLiteral("Alfa"), QStringLiteral("xpointer(/A)")));
  XmlDocumentTypeComboBox box;
  QAbstractItemModelTester tester(box.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_EQ((QStringList{QStringLiteral("Alfa"), kPredefined, QStringLiteral("Zebra"), QStringLiteral("alfa"),
                         QString::fromUtf8("Ćma"), kAddNew}),
            entries(box));
  const int zebra = box.findText(QStringLiteral("Zebra"));
  EXPECT_EQ(QStringLiteral("z"), box.itemData(zebra, Qt::ToolTipRole).toString());
  EXPECT_EQ(QStringLiteral("xpointer(/Z)"), box.itemData(zebra, XmlDocumentTypeComboBox::XpointerRole).toString());
  EXPECT_EQ(QStringLiteral("Zebra"),
            box.itemData(zebra, XmlDocumentTypeComboBox::ConfigItemRole).value<XmlSignatureConfigItem>().name);
  for (int i = 0; i + 1 < box.count(); ++i)
    EXPECT_FALSE(box.itemData(i, XmlDocumentTypeComboBox::AddNewRole).isValid()) << i;
  box.setCurrentIndex(box.findText(QString::fromUtf8("Ćma")));
  EXPECT_EQ(QStringLiteral("xpointer(/C)"), box.getCurrentXpointer());
  // A type deleted since the filling gives no XPointer.
  config->deleteSignatureConfigItem(makeType(QString::fromUtf8("Ćma"), QString()));
  EXPECT_EQ(QString(), box.getCurrentXpointer());
}

// Choosing "Dodaj nowy ..." runs the editor; after it closes this box is
// filled anew and shows its first entry, while another box keeps its entries
// until it is filled again.
TEST_F(XmlDocumentTypeComboBoxTest, AddNewRunsTheEditorAndRefillsTheBox)
{
  guitest::StepShots shots;
  XmlDocumentTypeComboBox box;
  XmlDocumentTypeComboBox other;
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  int editors = 0;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    auto* dialog = qobject_cast<SettingsXmlDocsConfigDialog*>(w);
    ASSERT_NE(nullptr, dialog) << w->metaObject()->className();
    ++editors;
    shots.shoot(dialog, QStringLiteral("editor"));
    dialog->findChild<QToolButton*>(QStringLiteral("addToolButton"))->click();
    dialog->findChild<QLineEdit*>(QStringLiteral("lineEditFriendlyName"))->setText(QStringLiteral("Dane"));
    dialog->findChild<QLineEdit*>(QStringLiteral("lineEditXpointer"))
        ->setText(QStringLiteral("xpointer(/Document/Data)"));
    dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBoxNewConfig"))->button(QDialogButtonBox::Ok)->click();
    shots.shoot(dialog, QStringLiteral("added"));
    dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Close)->click();
  });
  box.setCurrentIndex(box.count() - 1);
  EXPECT_EQ(1, editors);
  EXPECT_TRUE(answerer.boxes.empty());
  EXPECT_EQ((QStringList{QStringLiteral("Dane"), kPredefined, kAddNew}), entries(box));
  EXPECT_EQ(0, box.currentIndex());
  EXPECT_EQ(QStringLiteral("xpointer(/Document/Data)"), box.getCurrentXpointer());
  shots.shoot(&box, QStringLiteral("refilled"));
  EXPECT_EQ((QStringList{kPredefined, kAddNew}), entries(other));
  other.populateList();
  EXPECT_EQ((QStringList{QStringLiteral("Dane"), kPredefined, kAddNew}), entries(other));
  // The editor wrote the file when it closed.
  ASSERT_TRUE(XmlSignatureConfig::instance()->load());
  EXPECT_EQ(QStringLiteral("xpointer(/Document/Data)"),
            XmlSignatureConfig::instance()->getXmlSignatureConfigMap().value(QStringLiteral("Dane")).xpointer);
  // Choosing a type opens nothing.
  box.setCurrentIndex(1);
  EXPECT_EQ(1, editors);
}

// With every type deleted, refilling leaves "Dodaj nowy ..." first without
// running the editor again from its own filling.
TEST_F(XmlDocumentTypeComboBoxTest, EditorThatLeavesNoTypeOpensOnce)
{
  XmlSignatureConfig* config = XmlSignatureConfig::instance();
  // A user type in the predefined type's place can be deleted.
  config->addSignatureConfigItem(makeType(kPredefined, kEndOfDocument));
  XmlDocumentTypeComboBox box;
  int editors = 0;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    auto* dialog = qobject_cast<SettingsXmlDocsConfigDialog*>(w);
    ASSERT_NE(nullptr, dialog) << w->metaObject()->className();
    ++editors;
    dialog->findChild<QToolButton*>(QStringLiteral("deleteToolButton"))->click();
    dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Close)->click();
  });
  box.setCurrentIndex(1);
  EXPECT_EQ(1, editors);
  EXPECT_EQ(QStringList{kAddNew}, entries(box));
  EXPECT_EQ(QString(), box.getCurrentXpointer());
  EXPECT_TRUE(config->getXmlSignatureConfigMap().isEmpty());
}

}  // namespace
