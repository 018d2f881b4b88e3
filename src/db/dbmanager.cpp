#include "dbmanager.h"

#include <exception>
#include <map>

#include "db_base.h"
#include "dbconfig.h"

namespace {

DbManager::ContextConfigResolver g_contextResolver = nullptr;

// Collects what a configuration writes: its type and attributes, so that two
// configurations that connect to the same database give the same text.
class KeyWriter : public RwCfgStrValue {
public:
  bool readCfgStrValue(const char*, std::string&) override { return false; }
  void writeCfgStrValue(const char* name, const std::string& value) override
  {
    key += name ? name : "";
    key += '=';
    key += value;
    key += '\n';
  }
  std::string key;
};

// Carries a configuration's type and attributes over to another one.
class AttrCopy : public RwCfgStrValue {
public:
  bool readCfgStrValue(const char* name, std::string& value) override
  {
    const auto it = values.find(name ? name : "");
    if (it == values.end())
      return false;
    value = it->second;
    return true;
  }
  void writeCfgStrValue(const char* name, const std::string& value) override { values[name ? name : ""] = value; }
  std::map<std::string, std::string> values;
};

// Empty when the configuration has no type.
std::string configKey(const DbConfig& config)
{
  if (!config.getCurrentFactory())
    return std::string();
  KeyWriter writer;
  config.saveCfg(writer);
  return writer.key;
}

}  // namespace

void DbManager::setContextConfigResolver(ContextConfigResolver resolver) { g_contextResolver = resolver; }

DbManager::ContextConfigResolver DbManager::getContextConfigResolver() { return g_contextResolver; }

DbManager::~DbManager() { dropConnection(); }

void DbManager::init(DbConfig* config)
{
  m_config = config;
  m_ownConfig.reset();
  m_ctx = nullptr;
}

void DbManager::init(MRVctx* ctx)
{
  m_ctx = ctx;
  m_config = nullptr;
  m_ownConfig.reset();
}

void DbManager::initForClone(const DbManager& source, MRVctx* ctx)
{
  if (source.m_ctx != nullptr || source.m_config == nullptr) {
    init(ctx);
    return;
  }
  // The source's configuration belongs to its owner, who may end before the
  // clone does: the clone keeps a copy with the same types, the same current
  // one and its attributes (a plain copy of a configuration leaves some of
  // them out). A source without a type connects nowhere, nor does the clone.
  std::unique_ptr<DbConfig> copy(new DbConfig(*source.m_config));
  if (source.m_config->getCurrentFactory() != nullptr) {
    try {
      AttrCopy attrs;
      source.m_config->saveCfg(attrs);
      copy->loadCfg(attrs);
    } catch (const std::exception& e) {
      outputDebugString(e.what());
    }
  }
  dropConnection();
  m_ctx = nullptr;
  m_ownConfig = std::move(copy);
  m_config = m_ownConfig.get();
}

void DbManager::deinit()
{
  dropConnection();
  m_config = nullptr;
  m_ownConfig.reset();
  m_ctx = nullptr;
}

void DbManager::dropConnection()
{
  delete m_conn;
  m_conn = nullptr;
  m_connKey.clear();
}

DbConfig* DbManager::currentConfig() const
{
  if (m_ctx)
    return g_contextResolver ? g_contextResolver(m_ctx) : nullptr;
  return m_config;
}

bool DbManager::connect()
{
  std::string key;
  DbConfig* config = nullptr;
  try {
    config = currentConfig();
    if (m_ctx && config)
      key = configKey(*config);
  } catch (const std::exception& e) {
    outputDebugString(e.what());
    config = nullptr;
  }
  // The context's profile may name another database by now (or none).
  if (m_ctx && m_conn && (!config || key.empty() || key != m_connKey))
    dropConnection();
  if (m_conn)
    return true;
  if (!config)
    return false;
  try {
    m_conn = config->getConnection();
    m_connKey = key;
  } catch (const std::exception& e) {
    outputDebugString(e.what());
    m_conn = nullptr;
  }
  return m_conn != nullptr;
}

void DbManager::outputDebugString(const char*) {}

template <class Op>
int DbManager::forward(int failure, Op&& op)
{
  if (!connect())
    return failure;
  try {
    return op(*m_conn);
  } catch (const std::exception& e) {
    outputDebugString(e.what());
    return failure;
  }
}

int DbManager::openIfNeeded() { return connect() ? 1 : 0; }

int DbManager::isDbCreated()
{
  if (!connect())
    return DB_STATE_INCOMPLETE;
  int state = DB_STATE_INCOMPLETE;
  try {
    state = m_conn->isDbCreated();
  } catch (const std::exception& e) {
    outputDebugString(e.what());
    state = DB_STATE_INCOMPLETE;
  }
  // The state may change behind the connection's back: ask anew next time.
  dropConnection();
  return state;
}

int DbManager::createDb()
{
  if (!connect())
    return 0;
  try {
    m_conn->create();
    return 1;
  } catch (const std::exception& e) {
    outputDebugString(e.what());
    dropConnection();
    return 0;
  }
}

int DbManager::copyDb(const char* sourceDir)
{
  if (!connect())
    return 0;
  try {
    return m_conn->copyDb(sourceDir) ? 1 : 3;
  } catch (const std::exception& e) {
    outputDebugString(e.what());
    dropConnection();
    return 0;
  }
}

// Certificate store.

int DbManager::findCertsBySerNumHash(std::list<CrtItem>& out, const std::vector<char>& hash)
{
  return forward(0, [&](DbBase& c) { c.crtStore()->findCertsBySerNumHash(out, hash); return 1; });
}

int DbManager::findCertsByKeyIdHash(std::list<CrtItem>& out, const std::vector<char>& keyId)
{
  return forward(0, [&](DbBase& c) { c.crtStore()->findCertsByKeyIdHash(out, keyId); return 1; });
}

int DbManager::findCertsByCrtHash(std::list<CrtItem>& out, const std::vector<char>& hash)
{
  return forward(0, [&](DbBase& c) { c.crtStore()->findCertsByCrtHash(out, hash); return 1; });
}

int DbManager::findCertsBySbjDnHash(std::list<CrtItem>& out, const std::vector<char>& hash)
{
  return forward(0, [&](DbBase& c) { c.crtStore()->findCertsBySbjDnHash(out, hash); return 1; });
}

int DbManager::findCertsBySbjDnFld(std::list<CrtItem>& out, char type, const std::string& value)
{
  return forward(0, [&](DbBase& c) { c.crtStore()->findCertsBySbjDnFld(out, type, value); return 1; });
}

int DbManager::findCaCerts(std::list<CrtItem>& out)
{
  return forward(0, [&](DbBase& c) { c.crtStore()->findCaCerts(out); return 1; });
}

int DbManager::listCerts(std::list<CrtItem>& out)
{
  return forward(0, [&](DbBase& c) { c.crtStore()->listCerts(out); return 1; });
}

int DbManager::insertCert(const std::vector<char>& serNumHash, const std::vector<char>& sbjDnHash,
                          const std::vector<char>& crtHash, const std::vector<char>& keyId,
                          const std::string& email, const std::vector<char>& certificate,
                          const std::list<DnFld>& fields, bool isCa)
{
  return forward(0, [&](DbBase& c) {
    c.crtStore()->insertCert(serNumHash, sbjDnHash, crtHash, keyId, email, certificate, fields, isCa);
    return 1;
  });
}

int DbManager::deleteCert()
{
  return forward(0, [&](DbBase& c) { c.crtStore()->deleteCert(); return 1; });
}

int DbManager::setCrtId(int32_t id)
{
  return forward(0, [&](DbBase& c) { c.crtStore()->setCrtId(id); return 1; });
}

int DbManager::get(std::vector<char>& certificate)
{
  return forward(0, [&](DbBase& c) { c.crtStore()->get(certificate); return 1; });
}

int DbManager::top()
{
  return forward(0, [&](DbBase& c) { return c.crtStore()->top() ? 1 : -1; });
}

int DbManager::next()
{
  return forward(0, [&](DbBase& c) { return c.crtStore()->next() ? 1 : -1; });
}

int DbManager::prev()
{
  return forward(0, [&](DbBase& c) { return c.crtStore()->prev() ? 1 : -1; });
}

int DbManager::getCrtId(int32_t& id)
{
  return forward(0, [&](DbBase& c) { id = c.crtStore()->getCrtId(); return 1; });
}

void DbManager::setNetCertTime(const char* name)
{
  forward(0, [&](DbBase& c) { c.crtStore()->setNetCertTime(name); return 1; });
}

int64_t DbManager::getNetCertTime(const char* name)
{
  if (!connect())
    return 0;
  try {
    return m_conn->crtStore()->getNetCertTime(name);
  } catch (const std::exception& e) {
    outputDebugString(e.what());
    return 0;
  }
}

// CRL store.

int DbManager::getAllCrls(std::list<std::vector<char>>& crls)
{
  return forward(0, [&](DbBase& c) { c.crlStore()->getAllCrls(crls); return 1; });
}

int DbManager::insertCrl(const std::vector<char>& index, const std::vector<char>& crl, int fileNumber,
                         int replacedFileNumber)
{
  return forward(0, [&](DbBase& c) { c.crlStore()->insertCrl(index, crl, fileNumber, replacedFileNumber); return 1; });
}

int DbManager::getCrlIndex(std::vector<char>& index, CrlDbLock& lock)
{
  return forward(0, [&](DbBase& c) { c.crlStore()->getCrlIndex(index, lock); return 1; });
}

int DbManager::getCrlByFileNum(int fileNumber, std::vector<char>& crl)
{
  return forward(0, [&](DbBase& c) { c.crlStore()->getCrlByFileNum(fileNumber, crl); return 1; });
}

// Server store.

int DbManager::delSrv(ServerUsage usage, const char* name)
{
  return forward(0, [&](DbBase& c) { c.srvStore()->delSrv(usage, name); return 1; });
}

int DbManager::getLastImportNr(ServerUsage usage, const char* name, int& number)
{
  return forward(0, [&](DbBase& c) { c.srvStore()->getLastImportNr(usage, name, number); return 1; });
}

int DbManager::setLastImportNr(ServerUsage usage, const char* name, int number)
{
  return forward(0, [&](DbBase& c) { c.srvStore()->setLastImportNr(usage, name, number); return 1; });
}
