/*
 * Holds the process-wide proxy settings behind one mutex, so a reader gets address, port, user and
 * password from the same update and never a mixture.
 */
#include "tslmanager.h"

#include "StrUtils.h"

namespace {
void wipe(std::string& s)
{
  // An empty string has no characters to overwrite, so only clear runs.
  if (!s.empty())
    ZeroizeMemory(&s[0], s.size());
  s.clear();
}
}  // namespace

TSLManager::TSLManager() = default;

TSLManager::~TSLManager() { wipe(m_password); }

TSLManager* TSLManager::getInstance()
{
  static TSLManager* instance = new TSLManager;
  return instance;
}

void TSLManager::getProxy(std::string& address, int& port, std::string& user, std::string& password) const
{
  std::lock_guard<std::mutex> guard(m_lock);
  address = m_address;
  port = m_port;
  user = m_user;
  password = m_password;
}

void TSLManager::setProxy(const char* address, int port, const char* user, const char* password)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_address = address ? address : "";
  m_port = port;
  m_user = user ? user : "";
  // Zeroed before the assignment, which could otherwise release the old buffer with the password
  // still in it.
  wipe(m_password);
  m_password = password ? password : "";
  m_useSystemSettings = false;
}

bool TSLManager::usesSystemProxySettings() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  return m_useSystemSettings;
}
