// A test tree's system folder (SUITE_SYSTEM_ROOT) lies inside the tree, so that
// two trees that run their tests at once never share a system file.
#include <gtest/gtest.h>

#include <string>

#include "SystemRoot.h"
#include "suite_tree.h"

TEST(SystemRoot, TestTreeKeepsItsSystemFoldersInside)
{
  const std::string tree = suitetest::buildTree();
  ASSERT_FALSE(tree.empty()) << "no CMakeCache.txt above the test program";
  const std::string root = suiteSystemRoot();
  ASSERT_FALSE(root.empty()) << "a test tree configured without SUITE_SYSTEM_ROOT shares the real system folders";
  EXPECT_EQ('/', root[0]) << root;
  EXPECT_NE('/', root.back()) << root;
  EXPECT_TRUE(suitetest::insideTree(root, tree)) << root << " is not inside " << tree;
  EXPECT_NE(root, tree) << "the system folder is a folder of its own in the tree";
  for (const char* path : {"/opt/morvelan/etc/mrvprofiles.conf", "/etc/morvelan/mrvprofiles.conf",
                           "/opt/morvelan_signer/etc/", "/etc/morvelan_signer/davuzudez.conf",
                           "/opt/morvelan_signer/data/pdftopng/pdftopng"}) {
    const std::string p = suiteSystemPath(path);
    EXPECT_EQ(root + path, p);
    EXPECT_TRUE(suitetest::insideTree(p, tree)) << p;
  }
  EXPECT_EQ(root, suiteSystemPath(nullptr));
  // System-wide names (shared-memory objects) get a suffix of the tree's own:
  // one component, no '/'.
  const std::string tag = suiteSystemTag();
  EXPECT_EQ(13u, tag.size()) << tag;
  EXPECT_EQ(0u, tag.find('.')) << tag;
  EXPECT_EQ(std::string::npos, tag.find('/')) << tag;
}

// The check above reads paths lexically: a sibling tree whose name starts with
// this one's, or a way out through "..", is not inside.
TEST(SystemRoot, InsideTreeIsLexical)
{
  struct Case {
    const char* path;
    bool inside;
  } cases[] = {
      {"/w/build/test", true},       {"/w/build/test/root", true},    {"/w/build/test/root/etc/x", true},
      {"/w/build/test2/root", false}, {"/w/build/tes", false},         {"/w/build/test/../module", false},
      {"/w/build/test/root/..", false}, {"/opt/morvelan_signer", false}, {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.inside, suitetest::insideTree(c.path, "/w/build/test")) << c.path;
  EXPECT_FALSE(suitetest::insideTree("/w", ""));
}
