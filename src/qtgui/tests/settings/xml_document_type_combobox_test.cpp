// The XML document type chooser of a file: the configured types by name,
// the XPointer of the chosen one, and nothing for a text that names no type.
#include <QAbstractItemModelTester>

#include <functional>
#include <string>

#include "gui_support.h"
#include "settings/XmlDocumentTypeComboBox.h"

namespace {

const QString kPredefined = QString::fromUtf8("Na końcu dokumentu xml");
const QString kEndOfDocument = QStringLiteral("xpointer(/*)");

class XmlDocumentTypeComboBoxTest : public guitest::GuiTest {};

TEST_F(XmlDocumentTypeComboBoxTest, OffersThePredefinedTypeWithItsXpointer)
{
  XmlDocumentTypeComboBox box;
  QAbstractItemModelTester tester(box.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  ASSERT_EQ(1, box.count());
  EXPECT_EQ(kPredefined, box.itemText(0));
  EXPECT_EQ(kEndOfDocument, box.itemData(0, Qt::UserRole + 1).toString());
  const QString tip = box.itemData(0, Qt::ToolTipRole).toString();
  EXPECT_TRUE(tip.startsWith(QString::fromUtf8("Podpis zostanie umieszczony na końcu dokumentu xml"))) << tip.toStdString();
  EXPECT_TRUE(tip.contains(QStringLiteral("\t xpointer(/*)\n"))) << tip.toStdString();
  EXPECT_EQ(0, box.currentIndex());
  EXPECT_EQ(kEndOfDocument, box.getCurrentXpointer());
  // Filling again replaces the entries.
  box.populateList();
  box.setCurrentIndex(0);
  EXPECT_EQ(1, box.count());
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

}  // namespace
