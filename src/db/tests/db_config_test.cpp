// The database configuration of a profile: choosing the type, the attributes of
// each type, reading and writing them through a node, copies of a configuration,
// and the connections the factories make.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "db_mem.h"
#include "db_mrv.h"
#include "db_none.h"
#include "dbconfig.h"

namespace {

// A profile node held in a map; "written" records the order of writes.
class MapNode : public RwCfgStrValue {
public:
  // A missing name returns false and leaves the caller's value untouched, so a load can tell it
  // from a stored one.
  bool readCfgStrValue(const char* name, std::string& value) override
  {
    const auto it = values.find(name);
    if (it == values.end())
      return false;
    value = it->second;
    return true;
  }
  // A name written twice appears twice in `written`, while the map keeps only the last value;
  // comparing the list therefore also catches repeated writes.
  void writeCfgStrValue(const char* name, const std::string& value) override
  {
    values[name] = value;
    written.push_back(name);
  }

  std::map<std::string, std::string> values;
  std::vector<std::string> written;
};

// Turns the expected exception into text that can be compared. When nothing is thrown the marker
// shows up in the failed comparison; an exception of another type passes through and fails the
// test.
template <class F>
std::string enDbText(F&& f)
{
  try {
    f();
  } catch (const EnDb_Exception& e) {
    return e.what();
  }
  return "<no EnDb_Exception>";
}

// A null factory is a state these tests expect after a refused type, so it gets a printable name.
std::string currentType(const DbConfig& cfg)
{
  return cfg.getCurrentFactory() ? cfg.getCurrentFactory()->getDbType() : "<none>";
}

// Needs a current factory, since the pointer is used unchecked. Tests that may have none ask
// currentType or getCurrentFactory first.
std::string attr(const DbConfig& cfg, const char* name)
{
  std::string value;
  cfg.getCurrentFactory()->getAttr(name, value);
  return value;
}

// Compared as a whole, so the order of the listed types and the two spaces before the first one
// count. Setting an unknown type and loading one must both give this text.
const char kBadType[] =
    "Niepoprawna wartosc parametru konfiguracyjnego: dbType. Dopuszczalne wartosci to:  morvelan brak w pamieci";

TEST(DbConfig, StartsAsAFileDatabaseWithoutDirectory)
{
  DbConfig cfg;
  EXPECT_EQ(currentType(cfg), "morvelan");
  EXPECT_EQ(cfg.getDefaultType(), "morvelan");
  EXPECT_EQ(attr(cfg, "db"), "");
  EXPECT_EQ(enDbText([&] { cfg.getCurrentFactory()->checkCfg(); }), "Brak parametru konfiguracyjnego: db");
  // The delete releases the connection should getConnection return one instead of throwing, so a
  // failing test does not leak it.
  EXPECT_EQ(enDbText([&] { delete cfg.getConnection(); }), "Brak parametru konfiguracyjnego: db");
}

// Both the attribute name and the type value are matched without regard to case, while getDbType
// reports the lower-case form.
TEST(DbConfig, TypeNamesInAnyCase)
{
  struct Case {
    const char* value;
    const char* type;
  };
  for (const Case& c : {Case{"W PAMIECI", "w pamieci"}, Case{"Brak", "brak"}, Case{"MORVELAN", "morvelan"}}) {
    DbConfig cfg;
    cfg.setAttr("DbType", c.value);
    EXPECT_EQ(currentType(cfg), c.type) << c.value;
  }
}

TEST(DbConfig, UnknownTypeListsTheKnownOnesAndLeavesNone)
{
  DbConfig cfg;
  EXPECT_EQ(enDbText([&] { cfg.setAttr("dbtype", "sql"); }), kBadType);
  // The refused value does not leave the former type in force: the configuration starts as
  // morvelan and has no factory afterwards. Connecting and saving must then report the missing
  // type.
  EXPECT_EQ(cfg.getCurrentFactory(), nullptr);
  EXPECT_EQ(enDbText([&] { delete cfg.getConnection(); }), "Brak parametru konfiguracyjnego: dbtype");
  MapNode node;
  EXPECT_EQ(enDbText([&] { cfg.saveCfg(node); }), "Brak parametru konfiguracyjnego: dbtype");

  // Another attribute selects the default type first.
  cfg.setAttr("db", "/var/db");
  EXPECT_EQ(currentType(cfg), "morvelan");
  EXPECT_EQ(attr(cfg, "db"), "/var/db");

  DbCfgMgr<DbBase> noDefault("");
  EXPECT_EQ(enDbText([&] { noDefault.setAttr("db", "x"); }), "Brak parametru konfiguracyjnego: dbtype");
}

// Switching the type selects another prototype and does not reset the one left behind. Going back
// and forth twice shows that db and dbname are held apart.
TEST(DbConfig, PrototypesKeepTheirAttributesAcrossSwitches)
{
  DbConfig cfg;
  cfg.setAttr("DB", "/Data/Db");  // the value is kept as given
  cfg.setAttr("dbtype", "morvelan");
  EXPECT_EQ(attr(cfg, "db"), "/Data/Db");
  cfg.setAttr("dbtype", "w pamieci");
  cfg.setAttr("DBNAME", "Shared");
  EXPECT_EQ(attr(cfg, "dbname"), "Shared");
  cfg.setAttr("dbtype", "morvelan");
  EXPECT_EQ(attr(cfg, "db"), "/Data/Db");
  cfg.setAttr("dbtype", "w pamieci");
  EXPECT_EQ(attr(cfg, "dbname"), "Shared");
}

// Each case tries the attribute for writing and for reading, and both must be refused. The message
// repeats the name in the case it was passed, as DbDir shows.
TEST(DbConfig, EachTypeKnowsOnlyItsOwnAttribute)
{
  struct Case {
    const char* type;
    const char* attribute;
    const char* text;
  };
  const Case cases[] = {
      {"morvelan", "dbname", "Parametr: dbnamenie istnieje"},
      {"morvelan", "DbDir", "Parametr: DbDirnie istnieje"},
      {"w pamieci", "db", "Parametr: dbnie istnieje"},
      {"brak", "db", "Parametr: dbnie istnieje"},
      {"brak", "dbname", "Parametr: dbnamenie istnieje"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.attribute);
    DbConfig cfg;
    cfg.setAttr("dbtype", c.type);
    EXPECT_EQ(enDbText([&] { cfg.setAttr(c.attribute, "x"); }), c.text);
    EXPECT_EQ(enDbText([&] {
                std::string v;
                cfg.getCurrentFactory()->getAttr(c.attribute, v);
              }),
              c.text);
  }
}

// Each row loads a node, checks the resulting type and attribute, then saves to a second node. The
// `written` column fixes the order, type first, and shows that a type without attributes writes
// nothing more.
TEST(DbConfig, LoadAndSaveThroughANode)
{
  struct Case {
    const char* name;
    std::map<std::string, std::string> node;
    const char* type;
    const char* attrName;   // null: the type has none
    const char* attrValue;
    std::vector<std::string> written;
  };
  const Case cases[] = {
      {"File", {{"dbtype", "morvelan"}, {"db", "/srv/db"}}, "morvelan", "db", "/srv/db", {"dbtype", "db"}},
      {"NoTypeTakesTheDefault", {{"db", "/srv/db"}}, "morvelan", "db", "/srv/db", {"dbtype", "db"}},
      {"EmptyTypeTakesTheDefault", {{"dbtype", ""}, {"db", "/d"}}, "morvelan", "db", "/d", {"dbtype", "db"}},
      {"NoDirectoryLeavesItEmpty", {{"dbtype", "morvelan"}}, "morvelan", "db", "", {"dbtype", "db"}},
      {"Memory", {{"dbtype", "W Pamieci"}, {"dbname", "Prof1"}}, "w pamieci", "dbname", "Prof1",
       {"dbtype", "dbname"}},
      {"None", {{"dbtype", "brak"}, {"db", "/ignored"}}, "brak", nullptr, nullptr, {"dbtype"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DbConfig cfg;
    // Attributes set before the load do not survive it.
    cfg.setAttr("db", "/old");
    // Both prototypes now hold an old value, so a row fails if its load leaves the attribute of
    // the type it selects unchanged.
    cfg.setAttr("dbtype", "w pamieci");
    cfg.setAttr("dbname", "old");
    MapNode in;
    in.values = c.node;
    cfg.loadCfg(in);
    EXPECT_EQ(currentType(cfg), c.type);
    if (c.attrName) {
      EXPECT_EQ(attr(cfg, c.attrName), c.attrValue);
    }

    MapNode out;
    // Saving to a fresh node shows only what saveCfg writes, not what was loaded: the db of the
    // brak row must not come back.
    cfg.saveCfg(out);
    EXPECT_EQ(out.written, c.written);
    // The type is saved in its lower-case form: a node with "W Pamieci" gives "w pamieci".
    EXPECT_EQ(out.values["dbtype"], c.type);
    if (c.attrName) {
      EXPECT_EQ(out.values[c.attrName], c.attrValue);
    }
  }
}

// A load that meets an unknown type ends as setAttr does, with the same text and no current
// factory.
TEST(DbConfig, LoadWithAnUnknownTypeThrows)
{
  DbConfig cfg;
  MapNode in;
  in.values = {{"dbtype", "oracle"}};
  EXPECT_EQ(enDbText([&] { cfg.loadCfg(in); }), kBadType);
  EXPECT_EQ(cfg.getCurrentFactory(), nullptr);
}

// Changes go in both directions between source and copy, so a prototype shared by the two would
// show up as a changed db, dbname or type.
TEST(DbConfig, CopiesHaveTheirOwnPrototypes)
{
  DbConfig source;
  source.setAttr("db", "/srv/db");
  source.setAttr("dbtype", "w pamieci");
  source.setAttr("dbname", "prof");

  DbConfig copy(source);
  // The current type is copied; the memory database's name is not.
  EXPECT_EQ(currentType(copy), "w pamieci");
  EXPECT_EQ(attr(copy, "dbname"), "");
  copy.setAttr("dbtype", "morvelan");
  EXPECT_EQ(attr(copy, "db"), "/srv/db");
  // Changed in the copy only; the source must still give /srv/db further down.
  copy.setAttr("db", "/other");
  EXPECT_EQ(currentType(source), "w pamieci");
  EXPECT_EQ(attr(source, "dbname"), "prof");
  source.setAttr("dbtype", "morvelan");
  EXPECT_EQ(attr(source, "db"), "/srv/db");

  DbConfig none;
  EXPECT_THROW(none.setAttr("dbtype", "?"), EnDb_Exception);
  DbConfig assigned;
  // A new configuration has a factory, so this assignment must clear it, not just skip the null
  // one. The next assignment shows that a cleared configuration can take a type again.
  assigned = none;
  EXPECT_EQ(assigned.getCurrentFactory(), nullptr);
  assigned = source;
  EXPECT_EQ(currentType(assigned), "morvelan");
  EXPECT_EQ(attr(assigned, "db"), "/srv/db");
}

TEST(DbConfig, FactoriesMakeConnectionsOfTheirType)
{
  DbConfig cfg;
  cfg.setAttr("db", "/srv/conn-db");
  std::unique_ptr<DbBase> file(cfg.getConnection());
  auto* mrv = dynamic_cast<DbMrv*>(file.get());
  ASSERT_NE(mrv, nullptr);
  // The connection reports the directory with a closing slash, although the attribute was set
  // without one.
  EXPECT_EQ(mrv->directory(), "/srv/conn-db/");

  cfg.setAttr("dbtype", "w pamieci");
  cfg.setAttr("dbname", "FactoryTest");
  std::unique_ptr<DbBase> mem(cfg.getConnection());
  ASSERT_NE(dynamic_cast<DbMem*>(mem.get()), nullptr);
  DbMem same;
  // The name differs in case from the configured FactoryTest, so equal stores also show that names
  // are matched without regard to case.
  same.connect("factorytest");
  // One shared store, each connection through a front of its own.
  EXPECT_EQ(mem->crlStore(), same.crlStore());
  // A dynamic_cast to a reference throws when the type is wrong, so the two store addresses are
  // compared only for memory connections.
  EXPECT_EQ(&dynamic_cast<DbCrtMemConnection&>(*mem->crtStore()).store(),
            &dynamic_cast<DbCrtMemConnection&>(*same.crtStore()).store());

  cfg.setAttr("dbtype", "brak");
  std::unique_ptr<DbBase> none(cfg.getConnection());
  EXPECT_NE(dynamic_cast<DbNone*>(none.get()), nullptr);
}

}  // namespace
