#include "dbconfig.h"

#include "db_mem.h"
#include "db_mrv.h"
#include "db_none.h"

DbConfig::DbConfig() : DbCfgMgr<DbBase>("morvelan")
{
  addPrototype(new MrvConnFactory<DbBase, DbMrv>);
  addPrototype(new NoneConnFactory<DbBase, DbNone>);
  addPrototype(new MemConnFactory<DbBase, DbMem>);
  setAttr("dbtype", "morvelan");
}
