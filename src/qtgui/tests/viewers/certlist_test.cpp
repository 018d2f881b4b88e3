// The certificate list over certificates the openssl command line made: one
// card per row in order, each row keeping its certificate; a click into a
// card's details tree selects that row; the selected row alone gets the blue
// frame; expanding a card's details enlarges that row alone by its child
// rows; a refill rebuilds every row. Pictures per step.
#include <QAbstractItemModelTester>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

#include "gui_support.h"
#include "signcert.h"
#include "suite_cli.h"
#include "viewers/CertificateDetailsWidget.h"
#include "viewers/CertificateListWidget.h"
#include "viewers/viewers_fixture.h"

namespace {

const char* const kNames[] = {"pierwszy", "drugi", "trzeci"};

struct ListMaterial {
  ListMaterial()
  {
    suitetest::writeFile(dir.file("plain.cnf"), std::string("[req]\ndistinguished_name=dn\n[dn]\n"));
    for (const char* n : kNames) {
      const std::string command = std::string("openssl req -x509 -config plain.cnf -newkey ec -pkeyopt "
                                              "ec_paramgen_curve:P-256 -nodes -keyout ") +
                                  n + ".key -subj /O=Lista/CN=" + n + " -days 20 -outform DER -out " + n + ".der";
      std::string log;
      if (!suitetest::run(dir, command, log))
        failed += command + "\n" + log;
    }
  }
  suitetest::ScratchDir dir;
  std::string failed;
};

class CertList : public viewerstest::WithMaterial<ListMaterial, guitest::GuiTest> {
protected:
  void SetUp() override
  {
    WithMaterial::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    for (const char* n : kNames) {
      certs.push_back(viewerstest::loadDer(material_->dir, std::string(n) + ".der"));
      ASSERT_NE(nullptr, certs.back()) << n;
      shown.append(certs.back().get());
    }
    list.resize(720, 640);
    tester.reset(new QAbstractItemModelTester(list.model(), QAbstractItemModelTester::FailureReportingMode::Fatal));
    list.setCertificates(shown);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  }
  void TearDown() override
  {
    tester.reset();
    guitest::GuiTest::TearDown();
  }

  QWidget* frameOf(int row) { return list.itemWidget(list.item(row)); }
  QTreeWidget* treeOf(int row)
  {
    CertificateDetailsWidget* card = list.cardOf(list.item(row));
    return card != nullptr ? card->findChild<QTreeWidget*>(QStringLiteral("detailsTree")) : nullptr;
  }
  // The colour of the frame's left border, half-way down.
  QColor borderOf(int row)
  {
    QWidget* frame = frameOf(row);
    const QImage image = frame->grab().toImage();
    return QColor(image.pixel(0, image.height() / 2));
  }
  std::vector<bool> selectedProperties()
  {
    std::vector<bool> out;
    for (int i = 0; i < list.count(); ++i)
      out.push_back(frameOf(i)->property("selected").toBool());
    return out;
  }

  std::vector<std::unique_ptr<SignedCertificate>> certs;
  SignedCertificateList shown;
  CertificateListWidget list;
  std::unique_ptr<QAbstractItemModelTester> tester;
};

// One framed card per certificate, in order, each row's certificate under
// role 271 and its card made for that certificate (its subject line).
TEST_F(CertList, OneCardPerCertificateInOrder)
{
  guitest::StepShots shots;
  shots.shoot(&list, QStringLiteral("cards"));
  ASSERT_EQ(3, list.count());
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(certs[i].get(), list.item(i)->data(Qt::UserRole + 15).value<SignedCertificate*>());
    EXPECT_EQ(certs[i].get(), CertificateListWidget::certificateOf(list.item(i)));
    QWidget* frame = frameOf(i);
    ASSERT_NE(nullptr, frame);
    EXPECT_EQ(QStringLiteral("frameWrapper"), frame->objectName());
    CertificateDetailsWidget* card = list.cardOf(list.item(i));
    ASSERT_NE(nullptr, card);
    EXPECT_EQ(list.item(i), card->listWidgetItem());
    auto* info = card->findChild<QLabel*>(QStringLiteral("certificateInfo"));
    ASSERT_NE(nullptr, info);
    EXPECT_TRUE(info->text().contains(QString::fromLatin1("<font color=\"#333463\">") + kNames[i] + "</font>"));
    // The row is as high as its card; no row covers the next.
    EXPECT_GE(list.visualItemRect(list.item(i)).height(), card->minimumHeight());
    if (i > 0) {
      EXPECT_GE(list.visualItemRect(list.item(i)).top(), list.visualItemRect(list.item(i - 1)).bottom());
    }
  }
  // A refill rebuilds every row: no card of before is left.
  QPointer<CertificateDetailsWidget> before = list.cardOf(list.item(0));
  list.setCertificates(SignedCertificateList{certs[2].get()});
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(before.isNull());
  ASSERT_EQ(1, list.count());
  EXPECT_EQ(certs[2].get(), CertificateListWidget::certificateOf(list.item(0)));
  list.setCertificates(SignedCertificateList());
  EXPECT_EQ(0, list.count());
}

// A click into the details tree of the third card selects the third row,
// and the selected row alone has the blue frame; selecting another row
// moves the frame.
TEST_F(CertList, ClickSelectsAndFramesTheRow)
{
  guitest::StepShots shots;
  const QColor blue(0x00, 0x78, 0xd7);
  EXPECT_EQ(std::vector<bool>({false, false, false}), selectedProperties());
  for (int i = 0; i < 3; ++i)
    EXPECT_NE(blue, borderOf(i)) << i;

  QTreeWidget* tree = treeOf(2);
  ASSERT_NE(nullptr, tree);
  list.scrollToItem(list.item(2));
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                    tree->visualItemRect(tree->topLevelItem(0)).center());
  EXPECT_EQ(2, list.currentRow());
  EXPECT_TRUE(list.item(2)->isSelected());
  EXPECT_EQ(std::vector<bool>({false, false, true}), selectedProperties());
  EXPECT_EQ(blue, borderOf(2));
  EXPECT_NE(blue, borderOf(0));
  EXPECT_NE(blue, borderOf(1));
  shots.shoot(&list, QStringLiteral("third-selected"));

  list.setCurrentRow(0);
  EXPECT_EQ(std::vector<bool>({true, false, false}), selectedProperties());
  EXPECT_EQ(blue, borderOf(0));
  EXPECT_NE(blue, borderOf(2));
  list.clearSelection();
  EXPECT_EQ(std::vector<bool>({false, false, false}), selectedProperties());
}

// Expanding the details of the second card raises that row by its two
// child rows and changes no other row; collapsing restores it.
TEST_F(CertList, ExpandingDetailsGrowsThatRowOnly)
{
  guitest::StepShots shots;
  QTreeWidget* tree = treeOf(1);
  ASSERT_NE(nullptr, tree);
  QTreeWidgetItem* top = tree->topLevelItem(0);
  ASSERT_NE(nullptr, top);
  const int other0 = list.item(0)->sizeHint().height();
  const int other2 = list.item(2)->sizeHint().height();

  CertificateDetailsWidget* card = list.cardOf(list.item(1));
  ASSERT_NE(nullptr, card);
  const QLabel* info = card->findChild<QLabel*>(QStringLiteral("certificateInfo"));
  ASSERT_NE(nullptr, info);
  // The text's height as the card sees it at each change (the row's new
  // height may lay the card out again afterwards).
  top->setExpanded(true);
  const int textExpanded = info->height();
  const int expanded = list.item(1)->sizeHint().height();
  int children = 0;
  for (int i = 0; i < top->childCount(); ++i) {
    const QRect r = tree->visualItemRect(top->child(i));
    EXPECT_GT(r.height(), 0) << i;
    children += r.height();
  }
  EXPECT_EQ(2, top->childCount());
  const QRect topRect = tree->visualItemRect(top);
  EXPECT_EQ(textExpanded + topRect.height() + children + 25, expanded);
  EXPECT_EQ(topRect.height() + children + 35, tree->maximumHeight());
  QCoreApplication::processEvents();
  shots.shoot(&list, QStringLiteral("second-expanded"));

  top->setExpanded(false);
  const int textCollapsed = info->height();
  const int collapsed = list.item(1)->sizeHint().height();
  EXPECT_EQ(children + textExpanded - textCollapsed, expanded - collapsed);
  EXPECT_EQ(textCollapsed + topRect.height() + 25, collapsed);
  EXPECT_EQ(topRect.height() + 35, tree->maximumHeight());
  EXPECT_EQ(other0, list.item(0)->sizeHint().height());
  EXPECT_EQ(other2, list.item(2)->sizeHint().height());
  // Laid out again: the row takes the height the card asked for, above its
  // collapsed one, and the rows do not overlap.
  top->setExpanded(true);
  EXPECT_EQ(info->height() + topRect.height() + children + 25, list.item(1)->sizeHint().height());
  QCoreApplication::processEvents();
  EXPECT_EQ(list.item(1)->sizeHint().height(), list.visualItemRect(list.item(1)).height());
  EXPECT_GE(list.visualItemRect(list.item(2)).top(), list.visualItemRect(list.item(1)).bottom());
}

}  // namespace
