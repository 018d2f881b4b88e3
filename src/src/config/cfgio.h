#pragma once
// Reads and writes the database configuration of a profile in its node of the
// configuration store.
#include <string>

#include "src/db/dbconfig.h"

class UniversalConfMgr;

class CfgIo : public RwCfgStrValue {
public:
  // `prefix` is the node path of the profile, ending in "\"; the store is not
  // owned and must outlive the adapter.
  CfgIo(UniversalConfMgr& store, const std::string& prefix) : m_store(store), m_prefix(prefix) {}

  // The string value at prefix + name; false, leaving `value` as it was, when
  // there is none (or the value there is not a string).
  bool readCfgStrValue(const char* name, std::string& value) override;
  // Sets the string value at prefix + name.
  void writeCfgStrValue(const char* name, const std::string& value) override;

private:
  UniversalConfMgr& m_store;
  std::string m_prefix;
};
