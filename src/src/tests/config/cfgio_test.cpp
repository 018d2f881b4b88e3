// The database configuration of a profile in the configuration store: values under
// the profile's node, and a configuration saved to the store's file and loaded back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "src/src/config/cfgio.h"
#include "config/univcfgmgr.h"

namespace {

const char kNode[] = "\\PROFILES\\Podpis\\";

TEST(CfgIo, ValuesLiveUnderTheNode)
{
  UniversalConfMgr store;
  CfgIo io(store, kNode);
  io.writeCfgStrValue("db", "/home/u/Db");
  std::string direct;
  ASSERT_TRUE(store.getData("\\PROFILES\\PODPIS\\DB", direct, false));
  EXPECT_EQ(direct, "/home/u/Db");  // paths ignore case, values keep it

  std::string value = "unchanged";
  EXPECT_TRUE(io.readCfgStrValue("DB", value));
  EXPECT_EQ(value, "/home/u/Db");

  value = "unchanged";
  EXPECT_FALSE(io.readCfgStrValue("dbname", value));
  EXPECT_EQ(value, "unchanged");
  // A value of another type is no string value.
  store.setData("\\PROFILES\\PODPIS\\DBTYPE", 7L);
  EXPECT_FALSE(io.readCfgStrValue("dbtype", value));
  EXPECT_EQ(value, "unchanged");

  // Another profile's node is not reached.
  CfgIo other(store, "\\PROFILES\\Inny\\");
  EXPECT_FALSE(other.readCfgStrValue("db", value));
}

TEST(CfgIo, ConfigurationSurvivesTheStoreFile)
{
  struct Case {
    const char* type;
    const char* attribute;  // null: the type has none
    const char* value;
  };
  const Case cases[] = {{"morvelan", "db", "~/Baza danych/db"}, {"w pamieci", "dbname", "Sesja1"}, {"brak", nullptr, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    char tmpl[] = "/tmp/cfgio_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string file = std::string(tmpl) + "/profiles.cfg";

    DbConfig saved;
    saved.setAttr("dbtype", c.type);
    if (c.attribute)
      saved.setAttr(c.attribute, c.value);
    UniversalConfMgr store;
    CfgIo out(store, kNode);
    saved.saveCfg(out);
    store.seveToFile(file.c_str());

    UniversalConfMgr reread;
    reread.loadFromFile(file.c_str());
    DbConfig loaded;
    CfgIo in(reread, kNode);
    loaded.loadCfg(in);
    ASSERT_NE(loaded.getCurrentFactory(), nullptr);
    EXPECT_STREQ(loaded.getCurrentFactory()->getDbType(), c.type);
    if (c.attribute) {
      std::string value;
      loaded.getCurrentFactory()->getAttr(c.attribute, value);
      EXPECT_EQ(value, c.value);
    }
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
  }
}

}  // namespace
