#pragma once
// The PKCS#11 modules of a token profile apart from signing: every X.509
// certificate object on every token of every module listed with its slot,
// token and module; whether a token holds the profile's keys; whether the
// signing token is a remote-signing one; unloading every module.
#include <memory>
#include <vector>

#include "signcert.h"
#include "src/api/core/mrvobject_int.h"
#include "src/pkcs11/pkcs11dev.h"

struct MRVctx;

class Pkcs11TokenIterator : public MRVObject {
public:
  static constexpr int kCapacity = 255;

  struct TokenInfo {
    char slotDescription[64];
    char manufacturer[32];
    char label[32];
    SignedCertificate certificate;
    std::vector<unsigned char> keyId;
    std::vector<unsigned char> modulePath;  // the path and one zero byte
    char model[16];
    char serialNumber[16];
  };

  Pkcs11TokenIterator();
  ~Pkcs11TokenIterator() override;

  // Fills the records from the context's profile (attribute 45, else 3);
  // throws MrvApiException 186 when a certificate value cannot be read.
  void init(MRVctx* ctx, bool tokenPresentOnly);
  // The next record into the requested outputs (null ones skipped); false at
  // the end, touching nothing.
  bool getNext(char* slotDescription, char* manufacturer, char* label, char** keyId, long* keyIdLength,
               SignedCertificate** certificate, char** modulePath, long* modulePathLength, char* model,
               char* serialNumber);

private:
  std::unique_ptr<TokenInfo[]> records;
  std::vector<std::unique_ptr<PKCS11Device>> devices;
  int cursor = 0;
  int count = 0;
};

// 0 with *iterator filled; *iterator is set before filling, so the caller
// releases it in every case. 141 (a null argument, or a certificate value
// that cannot be read), 130, 161 otherwise.
int mrvPkcs11GetTokenIteratorAPI(MRVctx* ctx, Pkcs11TokenIterator** iterator);
// 0 also at the end, where every output is cleared (fixed fields' first
// byte 0, pointers null, lengths 0); 20 for a null iterator.
int mrvPkcs11GetTokenInfoAPI(Pkcs11TokenIterator* iterator, char* slotDescription, char* manufacturer, char* label,
                             char** keyId, long* keyIdLength, SignedCertificate** certificate, char** modulePath,
                             long* modulePathLength, char* model, char* serialNumber);
// 0 when a token of one of the profile's modules (attribute 45) holds the
// profile's keys; the context stays bound to the module tried last.
int mrvCheckIfCardMatchesProfileAPI(MRVctx* ctx);
int mrvSignTokenIsTolvoAPI(MRVctx* ctx, bool* isTolvo);
int mrvUnloadPkcs11LibrariesAPI();
