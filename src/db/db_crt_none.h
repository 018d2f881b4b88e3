/*
 * Accepts each certificate store call and keeps no state: arguments are ignored and results are
 * constants, so the calls may come in any order.
 */
#pragma once
// The empty certificate store: stores nothing and finds nothing.
#include "db_crt_base.h"

class DbCrtNone : public DbCrtBase {
public:
  // The searches neither append to nor clear the caller's list, so entries already in it stay
  // there.
  void findCertsBySerNumHash(std::list<CrtItem>&, const std::vector<char>&) override {}
  void findCertsBySbjDnHash(std::list<CrtItem>&, const std::vector<char>&) override {}
  void findCertsBySbjDnFld(std::list<CrtItem>&, char, const std::string&) override {}
  void findCertsByKeyIdHash(std::list<CrtItem>&, const std::vector<char>&) override {}
  void findCertsByCrtHash(std::list<CrtItem>&, const std::vector<char>&) override {}
  void findCaCerts(std::list<CrtItem>&) override {}
  void listCerts(std::list<CrtItem>&) override {}
  void insertCert(const std::vector<char>&, const std::vector<char>&, const std::vector<char>&,
                  const std::vector<char>&, const std::string&, const std::vector<char>&, const std::list<DnFld>&,
                  bool) override
  {
  }
  // All three cursor moves return false, so a loop driven by them ends before its first round.
  bool top() override { return false; }
  bool next() override { return false; }
  bool prev() override { return false; }
  int32_t getCrtId() override { return 0; }
  void setCrtId(int32_t) override {}
  // Leaves the vector as passed, old content included.
  void get(std::vector<char>&) override {}
  void deleteCert() override {}
  void setNetCertTime(const char*) override {}
  int64_t getNetCertTime(const char*) override { return 0; }
};
