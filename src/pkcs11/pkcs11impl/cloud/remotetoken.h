// The cloud tokens that the configuration lists: one remote-signing (tolvo)
// or remote-seal (vardo) token each, kept by value in the configuration.
#ifndef PKCS11IMPL_REMOTETOKEN_H
#define PKCS11IMPL_REMOTETOKEN_H

#include <string>

namespace novaricloud {

// Kind of a cloud token; BOTH names the table common to the two services.
enum CloudType { SEAL = 0, SIGN = 1, BOTH = 2 };

class remoteToken {
public:
  virtual CloudType getCloudType() const = 0;
  virtual std::string getReaderName() const = 0;

  std::string devId;
  std::string crt;
  std::string authTokenFolder;

protected:
  remoteToken() = default;
  remoteToken(const remoteToken&) = default;
  remoteToken& operator=(const remoteToken&) = default;
  ~remoteToken() = default;
};

class tolvoToken final : public remoteToken {
public:
  CloudType getCloudType() const override { return SIGN; }
  std::string getReaderName() const override { return "tolvo"; }

  std::string tokenName;
};

class vardoToken final : public remoteToken {
public:
  CloudType getCloudType() const override { return SEAL; }
  std::string getReaderName() const override { return "vardo"; }

  // The seal password, still encrypted, as hexadecimal text.
  std::string password;
};

}  // namespace novaricloud

#endif
