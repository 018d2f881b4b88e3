// The process-wide trusted-list manager. For now it keeps the HTTP proxy through
// which trusted lists are downloaded.
#ifndef SRC_TSLMANAGER_H
#define SRC_TSLMANAGER_H

#include <atomic>
#include <mutex>
#include <string>

class TSLManager {
public:
  // Created on first use, never destroyed.
  static TSLManager* getInstance();

  // The proxy in force: empty texts and port 0 until one is set.
  void getProxy(std::string& address, int& port, std::string& user, std::string& password) const;
  // Keeps the proxy (null texts are empty) and stops using the system's proxy
  // settings for downloads.
  void setProxy(const char* address, int port, const char* user, const char* password);
  // True until a proxy of the manager's own is set.
  bool usesSystemProxySettings() const;
  // Trusted lists are downloaded with the external tool "wget" instead of the
  // built-in HTTP client; process-wide, off until set.
  void setUseWget(bool on) { m_useWget = on; }
  bool useWget() const { return m_useWget; }

  TSLManager(const TSLManager&) = delete;
  TSLManager& operator=(const TSLManager&) = delete;

private:
  TSLManager();
  ~TSLManager();

  mutable std::mutex m_lock;
  std::string m_address;
  int m_port = 0;
  std::string m_user;
  std::string m_password;
  bool m_useSystemSettings = true;
  std::atomic<bool> m_useWget{false};
};

#endif
