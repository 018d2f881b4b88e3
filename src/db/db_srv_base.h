#pragma once
// Interface of the server store: the number of the last import from each
// certificate server, kept by server name.
#include "ServerUsage.h"

class DbSrvBase {
public:
  virtual ~DbSrvBase() = default;
  virtual void delSrv(ServerUsage usage, const char* name) = 0;
  virtual void getLastImportNr(ServerUsage usage, const char* name, int& number) = 0;
  virtual void setLastImportNr(ServerUsage usage, const char* name, int number) = 0;
};
