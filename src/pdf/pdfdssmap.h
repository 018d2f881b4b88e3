#pragma once
// The long-term validation data of one PDF signature as the C interface
// hands them out: per VRI key the certificates, the DER of each CRL and of
// each OCSP response (wrapped as a successful OCSPResponse) and the time the
// map was filled, "(D:YYYYMMDDHHMMSSZ)".
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "signcert.h"
#include "src/api/core/mrvobject_int.h"

struct OCSPPdfDssData {
  std::vector<std::shared_ptr<SignedCertificate>> certificates;
  std::list<std::string> crls;
  std::list<std::string> ocsps;
  std::string tu;
};

class OCSPPdfDssMap : public std::map<std::string, OCSPPdfDssData*>, public MRVObject {
public:
  OCSPPdfDssMap() { enterAlias(static_cast<const void*>(this)); }
  OCSPPdfDssMap(const OCSPPdfDssMap&) = delete;
  OCSPPdfDssMap& operator=(const OCSPPdfDssMap&) = delete;
  ~OCSPPdfDssMap() override
  {
    for (auto& kv : *this)
      delete kv.second;
  }
  // Replaces the entry of `key`.
  void put(const std::string& key, OCSPPdfDssData* data)
  {
    auto it = find(key);
    if (it != end()) {
      delete it->second;
      it->second = data;
    } else {
      emplace(key, data);
    }
  }

  // A key absent from the map reads as empty.
  std::vector<std::string> getKeys() const
  {
    std::vector<std::string> keys;
    for (const auto& kv : *this)
      keys.push_back(kv.first);
    return keys;
  }
  std::list<std::string> getCrls(const std::string& key) const
  {
    auto it = find(key);
    return it != end() && it->second != nullptr ? it->second->crls : std::list<std::string>();
  }
  std::list<std::string> getOCSP(const std::string& key) const
  {
    auto it = find(key);
    return it != end() && it->second != nullptr ? it->second->ocsps : std::list<std::string>();
  }
  std::string getTu(const std::string& key) const
  {
    auto it = find(key);
    return it != end() && it->second != nullptr ? it->second->tu : std::string();
  }
  std::vector<std::shared_ptr<SignedCertificate>> getCertificates(const std::string& key) const
  {
    std::vector<std::shared_ptr<SignedCertificate>> out;
    auto it = find(key);
    if (it == end() || it->second == nullptr)
      return out;
    for (const auto& c : it->second->certificates)
      if (c)
        out.push_back(std::make_shared<SignedCertificate>(*c));
    return out;
  }
};
