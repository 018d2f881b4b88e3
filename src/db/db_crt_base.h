#pragma once
// Interface of the certificate store and the helpers its back ends share.
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

// A stored certificate with its store identifier.
struct CrtItem {
  int32_t crtId = 0;
  std::vector<char> certificate;
};

// One subject-name field: the field letter and its upper-cased UTF-8 value.
struct DnFld {
  char type = 0;
  std::string value;
};

// Upper-cases ASCII and the Latin letters of UTF-8 in place.
void toUpperUtf8(std::string& text);
// Appends (type, upper-cased text) unless the list already holds it; a field of type 'e'
// (e-mail) also sets `email` to the upper-cased text.
void addToListNoRepeat(std::list<DnFld>& list, char type, const char* text, size_t length, std::string& email);
// Appends a CrtItem of the identifier and a copy of the bytes.
void insertCrtItem(std::list<CrtItem>& list, int32_t id, const std::vector<char>& bytes);

class DbCrtBase {
public:
  virtual ~DbCrtBase() = default;
  virtual void findCertsBySerNumHash(std::list<CrtItem>& out, const std::vector<char>& hash) = 0;
  virtual void findCertsBySbjDnHash(std::list<CrtItem>& out, const std::vector<char>& hash) = 0;
  virtual void findCertsBySbjDnFld(std::list<CrtItem>& out, char type, const std::string& value) = 0;
  virtual void findCertsByKeyIdHash(std::list<CrtItem>& out, const std::vector<char>& keyId) = 0;
  virtual void findCertsByCrtHash(std::list<CrtItem>& out, const std::vector<char>& hash) = 0;
  virtual void findCaCerts(std::list<CrtItem>& out) = 0;
  // Every stored certificate, in the store's own order.
  virtual void listCerts(std::list<CrtItem>& out) = 0;
  virtual void insertCert(const std::vector<char>& serNumHash, const std::vector<char>& sbjDnHash,
                          const std::vector<char>& crtHash, const std::vector<char>& keyId,
                          const std::string& email, const std::vector<char>& certificate,
                          const std::list<DnFld>& fields, bool isCa) = 0;
  virtual bool top() = 0;
  virtual bool next() = 0;
  virtual bool prev() = 0;
  virtual int32_t getCrtId() = 0;
  virtual void setCrtId(int32_t id) = 0;
  virtual void get(std::vector<char>& certificate) = 0;
  virtual void deleteCert() = 0;
  virtual void setNetCertTime(const char* name) = 0;
  virtual int64_t getNetCertTime(const char* name) = 0;  // seconds since the epoch, 0 none
};
