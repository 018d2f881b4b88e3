// The folders the desktop programs read and write as system folders lie inside
// the test tree (its SUITE_SYSTEM_ROOT and install prefix), so that two trees
// that run their tests at once never share one.
#include <gtest/gtest.h>

#include <QString>

#include <string>

#include "actions/GraphicalSignature.h"
#include "cards/KarvenLoggingSwitch.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/MorvelanMainGBox.h"
#include "src/src/profiles/mrvprofile_store.h"
#include "suite_tree.h"

TEST(SystemFolders, ProductPathsLieInsideTheTestTree)
{
  const std::string tree = suitetest::buildTree();
  ASSERT_FALSE(tree.empty());
  struct Case {
    const char* what;
    std::string path;
  } cases[] = {
      {"settings, system", ConfManager::getSignerCfgFileName(PROFILE_MEDIA_SYSTEM, QString()).toStdString()},
      {"profiles, system", ConfManager::getProfileCfgFileName(PROFILE_MEDIA_SYSTEM, QString()).toStdString()},
      {"core profiles, system", getDefaultCfgFileNameForMorvelan(PROFILE_MEDIA_SYSTEM)},
      {"signer profiles, system", getDefaultCfgFileNameForMorvelanSigner(PROFILE_MEDIA_SYSTEM)},
      {"page renderer", GraphicalSignature::renderProgram().toStdString()},
      {"companion programs", MorvelanMainGBox::programsFolder().toStdString()},
      {"module configuration template", karvenConfigurationTemplate().toStdString()},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(suitetest::insideTree(c.path, tree)) << c.what << ": " << c.path << " is not inside " << tree;
}
