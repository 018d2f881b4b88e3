#pragma once
// A processed-files tree in a shown window under a fresh engine, with the
// result pictures registered under the paths the tree loads. Every change the
// tree makes to the rows of a one-column tree runs under
// QAbstractItemModelTester (a broken model ends the test program).
#include <QAbstractItemModelTester>

#include <fstream>
#include <memory>
#include <string>

#include "documents/QtGuiSelectedFilesTreeWidget.h"
#include "documents/widgets_fixture.h"
#include "test_pictures.h"

namespace treetest {
// The result icons under the paths the tree loads, each of its own colour.
inline const picturetest::Pictures& resultPictures()
{
  static const picturetest::Pictures pictures = {{"ok-48.png", QColor(0, 180, 20)}, {"error-48.png", QColor(190, 10, 10)},
                                                   {"spinacz.png", QColor(120, 0, 160)}};
  return pictures;
}

using Tree = QtGuiSelectedFilesTreeWidget;

// Deletes the tree's model tester first: the tree's model resets itself while
// the tree is half destroyed, which the tester must not look at.
struct TreeDeleter {
  void operator()(Tree* tree) const
  {
    qDeleteAll(tree->model()->findChildren<QAbstractItemModelTester*>());
    delete tree;
  }
};
using TreePtr = std::unique_ptr<Tree, TreeDeleter>;

inline void put(const std::string& path, const char* text = "document") { std::ofstream(path) << text; }

inline QStringList topTexts(const Tree& tree)
{
  QStringList list;
  for (int i = 0; i < tree.topLevelItemCount(); ++i)
    list << tree.topLevelItem(i)->text(0);
  return list;
}

constexpr char kNothingAdded[] =
    "Żaden z plików nie został dodany do listy przetwarzania.\nSprawdź, czy pliki nie znajdują sie już na liście.";

}  // namespace treetest

class FileTreeFixture : public DocumentWidgetsE2E {
protected:
  void SetUp() override
  {
    DocumentWidgetsE2E::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    static suitetest::ScratchDir dir;
    static const std::string failure = picturetest::registerPictures(dir, "tree", treetest::resultPictures(), 16);
    ASSERT_EQ("", failure);
  }
  // A tree in a shown window for `op`.
  treetest::TreePtr makeTree(MrvOpType op)
  {
    engine->opType = op;
    treetest::TreePtr tree(new treetest::Tree);
    tree->initCustomComponenets();
    // Qt's tree widget answers for a row's second column with the children of
    // its first, which the tester refuses: two-column trees go without it.
    if (tree->columnCount() == 1)
      new QAbstractItemModelTester(tree->model(), QAbstractItemModelTester::FailureReportingMode::Fatal,
                                   tree->model());
    tree->resize(700, 300);
    tree->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
    return tree;
  }
  QString path(const char* name) { return QString::fromStdString(files.file(name)); }
  suitetest::ScratchDir files;
};
