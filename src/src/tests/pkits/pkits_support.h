// The NIST PKITS certificates and CRLs as the path tests use them: the trust
// anchor, every other CA certificate and every end entity by its file name,
// and the DER of every CRL.
#pragma once

#include <dirent.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "crl.h"
#include "signcert.h"

namespace pkits_test {

inline const std::string kPkits = "/usr/lib/python3/dist-packages/cryptography_vectors/x509/PKITS_data/";

inline std::vector<char> readAll(const std::string& path)
{
  std::ifstream f(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline std::vector<std::string> filesOf(const std::string& dir, const std::string& suffix)
{
  std::vector<std::string> out;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr)
    return out;
  while (dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
      out.push_back(n);
  }
  closedir(d);
  return out;
}

struct PkitsData {
  // Reads the suite; `anchor` stays null when the data is missing.
  void load()
  {
    for (const std::string& n : filesOf(kPkits + "certs", ".crt")) {
      auto c = std::make_shared<SignedCertificate>();
      const std::vector<char> der = readAll(kPkits + "certs/" + n);
      const std::string base = n.substr(0, n.size() - 4);
      // A certificate the reader refuses takes no part (and its rows fail to build).
      if (c->readFromVector(der, 0) != static_cast<long>(der.size()))
        continue;
      if (base == "TrustAnchorRootCertificate")
        anchor = c;
      else if (base.size() < 2 || base.compare(base.size() - 2, 2, "EE") != 0)
        cas.push_back(c);
      certs[base] = c;
    }
    for (const std::string& n : filesOf(kPkits + "crls", ".crl"))
      crls.push_back(readAll(kPkits + "crls/" + n));
  }
  void clear()
  {
    certs.clear();
    cas.clear();
    crls.clear();
    anchor.reset();
  }
  // Every CRL as a new object, unverified; the caller owns them.
  std::vector<SignedCertRevList*> newCrls() const
  {
    std::vector<SignedCertRevList*> out;
    for (const std::vector<char>& der : crls) {
      auto* crl = new SignedCertRevList();
      if (crl->readFromVector(der, 0) <= 0)
        delete crl;
      else
        out.push_back(crl);
    }
    return out;
  }

  std::map<std::string, std::shared_ptr<SignedCertificate>> certs;
  std::vector<std::shared_ptr<SignedCertificate>> cas;
  std::vector<std::vector<char>> crls;
  std::shared_ptr<SignedCertificate> anchor;
};

}  // namespace pkits_test
