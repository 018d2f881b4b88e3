#pragma once
// Test certificates for the certificate stores and the checks that every store must pass:
// a certificate is found by every one of its keys, or, once deleted, by none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "db_crt_base.h"

struct TestCert {
  std::vector<char> ser, sbj, crtHash, keyId;
  std::string email;
  std::vector<char> der;
  std::list<DnFld> fields;
  bool ca = false;
};

// 20 bytes without a zero byte, one value per (tag, n).
inline std::vector<char> testBytes20(int tag, unsigned n)
{
  char text[32];
  std::snprintf(text, sizeof text, "%c%019u", 'A' + tag, n);
  return std::vector<char>(text, text + 20);
}

// Certificate number n. Serial, subject and key-identifier hashes come from a pool of
// `pool` values, so several certificates share them; the certificate hash and the
// encoding are n's own.
inline TestCert makeTestCert(unsigned n, unsigned pool = 5)
{
  TestCert c;
  c.ser = testBytes20(0, n % pool);
  c.sbj = testBytes20(1, (n / 2) % pool);
  c.keyId = testBytes20(2, (n / 3) % pool);
  c.crtHash = testBytes20(3, n);
  c.email = "USER" + std::to_string(n % pool) + "@EXAMPLE.PL";
  const std::string der = "0\x82-CERT-" + std::to_string(n) + std::string(n % 97, 'x');
  c.der.assign(der.begin(), der.end());
  c.fields = {{'e', c.email}, {'C', "PL"}, {'O', "ORG" + std::to_string(n % 3)}, {'N', "NAME " + std::to_string(n)}};
  c.ca = n % 4 == 0;
  return c;
}

inline void insertTestCert(DbCrtBase& store, const TestCert& c)
{
  store.insertCert(c.ser, c.sbj, c.crtHash, c.keyId, c.email, c.der, c.fields, c.ca);
}

// Identifiers of the items whose encoding equals `der`.
inline std::vector<int32_t> idsOf(const std::list<CrtItem>& items, const std::vector<char>& der)
{
  std::vector<int32_t> ids;
  for (const CrtItem& i : items)
    if (i.certificate == der)
      ids.push_back(i.crtId);
  return ids;
}

// How many of the certificate's keys find it (out of keyCount(c)).
inline int keyCount(const TestCert& c) { return 4 + static_cast<int>(c.fields.size()) + (c.ca ? 1 : 0); }

inline int foundByKeys(DbCrtBase& store, const TestCert& c)
{
  int found = 0;
  auto count = [&](const std::list<CrtItem>& l) { found += idsOf(l, c.der).empty() ? 0 : 1; };
  std::list<CrtItem> l;
  store.findCertsBySerNumHash(l, c.ser);
  count(l);
  l.clear();
  store.findCertsBySbjDnHash(l, c.sbj);
  count(l);
  l.clear();
  store.findCertsByKeyIdHash(l, c.keyId);
  count(l);
  l.clear();
  store.findCertsByCrtHash(l, c.crtHash);
  count(l);
  for (const DnFld& f : c.fields) {
    l.clear();
    store.findCertsBySbjDnFld(l, f.type, f.value);
    count(l);
  }
  if (c.ca) {
    l.clear();
    store.findCaCerts(l);
    count(l);
  }
  return found;
}

// The identifiers a cursor walk visits, first to last.
inline std::vector<int32_t> walkForward(DbCrtBase& store)
{
  std::vector<int32_t> ids;
  if (!store.top())
    return ids;
  do
    ids.push_back(store.getCrtId());
  while (store.next() && ids.size() < 100000);
  return ids;
}
