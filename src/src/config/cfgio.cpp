/*
 * Joins the profile's node prefix and the value name into one path for the store; a null name
 * addresses the bare prefix.
 */
#include "src/src/config/cfgio.h"

#include "config/univcfgmgr.h"

bool CfgIo::readCfgStrValue(const char* name, std::string& value)
{
  const std::string path = m_prefix + (name ? name : "");
  return m_store.getData(path.c_str(), value, false);
}

void CfgIo::writeCfgStrValue(const char* name, const std::string& value)
{
  const std::string path = m_prefix + (name ? name : "");
  m_store.setData(path.c_str(), value.c_str());
}
