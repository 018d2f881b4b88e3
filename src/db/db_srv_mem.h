#pragma once
// Server store in memory: the last import number per certificate server name.
#include <map>
#include <string>

#include "db_srv_base.h"
#include "libut/zudavaruvo/Abs_Sync.h"

class DbSrvMem : public DbSrvBase {
public:
  DbSrvMem();
  // Takes over the numbers and the mutex; the source is left unusable.
  DbSrvMem(DbSrvMem&& other) noexcept;
  DbSrvMem(const DbSrvMem&) = delete;
  DbSrvMem& operator=(const DbSrvMem&) = delete;

  // Names are compared with their ASCII letters lower-cased. Only certificate
  // servers (SU_CRT) have import numbers: get and set throw MrvApiException 20
  // for any other usage, delete does nothing for them.
  void delSrv(ServerUsage usage, const char* name) override;
  // Throws std::runtime_error "Serwer nie znaleziony: <name>" for an unknown
  // name, leaving `number` as it was.
  void getLastImportNr(ServerUsage usage, const char* name, int& number) override;
  void setLastImportNr(ServerUsage usage, const char* name, int number) override;

protected:
  static std::string lowerName(const char* name);
  static void checkReadUsage(ServerUsage usage);
  static void checkWriteUsage(ServerUsage usage);

  // Holds the mutex for a scope.
  class Lock {
  public:
    explicit Lock(ZUDAVARUVO::Abs_Mutex& m) : m_mutex(m) { m_mutex.lock(); }
    ~Lock() { m_mutex.unlock(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

  private:
    ZUDAVARUVO::Abs_Mutex& m_mutex;
  };

  std::map<std::string, int> m_numbers;  // lower-cased name -> last import number
  ZUDAVARUVO::Abs_Mutex m_mutex;         // recursive
};
