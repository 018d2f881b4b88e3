// Personalises the ClassIC card of cardsim through pcscd and our PKCS#15
// layer, as a token issuer would: the card's master file and SO PIN, the
// default profile with the user PIN, an RSA key made by openssl imported in
// the card's format and its certificate. The card is released afterwards, so
// that the module sees it as any consumer would.
#ifndef KARVEN_TESTS_MODULE_PERSONALISED_CARD_H
#define KARVEN_TESTS_MODULE_PERSONALISED_CARD_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "MemFile.h"
#include "libfmtasn/libasn/asnany.h"
#include "libpkcs15/scpkcs15card.h"
#include "libpkcs15/scpkcs15objectlist.h"
#include "sc_card_classic.h"
#include "sc_pcsc.h"

namespace personalised {

using Bytes = std::vector<unsigned char>;

// A file that cannot be opened gives the same empty result as an empty one. Callers need no
// separate check: sequenceIntegers turns empty input into no parts, and personaliseClassic reports
// an empty certificate as missing.
inline Bytes readBytes(const std::string& path)
{
  Bytes out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  unsigned char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

// Succeeds only if every byte was accepted and the close succeeded too, since buffered data may
// reach the disk only then. fclose stands first in the return expression so that the file is
// closed after a short write as well.
inline bool writeBytes(const std::string& path, const Bytes& data)
{
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  return std::fclose(f) == 0 && ok;
}

// The INTEGER contents of a DER SEQUENCE (without leading zero octets);
// empty for anything that does not read.
inline std::vector<Bytes> sequenceIntegers(const Bytes& der)
{
  std::vector<Bytes> out;
  // Reads a DER length at `at` into `n` and moves `at` to the first content octet. Below 0x80 the
  // octet is the length itself; otherwise its low seven bits count the octets that follow, so 82
  // 04 A4 gives 0x04A4 = 1188. The indefinite form (0x80) and more than three length octets are
  // refused, which keeps `n` below 2^24.
  auto length = [&](std::size_t& at, std::size_t& n) {
    if (at >= der.size()) return false;
    n = der[at++];
    if (n < 0x80) return true;
    const std::size_t count = n & 0x7F;
    if (count == 0 || count > 3) return false;
    n = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (at >= der.size()) return false;
      n = (n << 8) | der[at++];
    }
    return true;
  };
  std::size_t at = 0, n = 0;
  // The SEQUENCE must fill the input exactly, so trailing bytes are refused too. The order of the
  // tests matters: length() sets `at` and `n` before their sum is compared.
  if (der.empty() || der[at++] != 0x30 || !length(at, n) || at + n != der.size()) return {};
  while (at < der.size()) {
    const unsigned char tag = der[at++];
    if (!length(at, n) || at + n > der.size()) return {};
    Bytes v(der.begin() + static_cast<long>(at), der.begin() + static_cast<long>(at + n));
    // One element of another type discards the whole result, so a caller never gets a partial
    // list. For an INTEGER, the sign octet goes next (00 C3 becomes C3), but a lone 00 stays, so
    // that the value zero still counts as a part.
    if (tag != 0x02) return {};
    while (v.size() > 1 && v[0] == 0) v.erase(v.begin());
    out.push_back(v);
    at += n;
  }
  return out;
}

struct Card {
  const char* soPin = "87654321";
  const char* userPin = "4711";
  const char* tokenLabel = "Tool Token";
  const char* keyLabel = "Card key";
  const char* certLabel = "Card cert";
  // Written as the ID of both the key and the certificate, which is what ties the two together.
  unsigned char keyId = 0x45;
  int pinTries = 3;
};

// Writes `card` to the ClassIC card in `reader` with the RSA key of
// `keyPem` (a traditional DER copy at keyPem + ".der") and the certificate
// `certDer`. Empty on success, else what failed.
inline std::string personaliseClassic(const char* reader, const Card& card, const std::string& keyPem,
                                      const std::string& certDer)
{
  std::unique_ptr<SCReaderPcsc> r(new SCReaderPcsc(reader));
  // Declared after `r` and before the PKCS#15 objects, so on every return past Connect those go
  // first, then the card is disconnected, and the reader object is deleted last.
  struct Release {
    SCReaderPcsc* r;
    ~Release()
    {
      r->Disconnect(0);
      r->Release();
    }
  };
  if (r->Init(0) != SC_OK || r->WaitForCardInsert(20000) != SC_OK) return "no card in the reader";
  SCReader::SetCardFactory(SCCard::CreateCard);
  if (r->Connect(SC_RF_SHARED) != SC_OK) return "cannot connect";
  Release release{r.get()};
  auto* c = dynamic_cast<SCCard_ClassIC*>(r->GetCard());
  if (c == nullptr) return "the card got no ClassIC driver";
  // The same references serve InitializeCard and the default profile, so both must get this one
  // object unchanged.
  SCSecurityObjectInfo info;
  info.extAuthKeyRef = 0x01;
  info.soPinRef = 0x02;
  info.userPinRef = 0x03;
  info.admObjectRef = 0x04;
  SCCard::PinInitParams soInit;
  soInit.pinTryLimit = card.pinTries;
  if (c->InitializeCard(0x80000010ull, info, SC_FLS_UNKNOWN, "TOOL", 4, nullptr, 0, card.soPin, &soInit, nullptr,
                        nullptr, nullptr, 0) != SC_OK)
    return "cannot initialise the card";
  SCPkcs15Card p15(c);
  SCPkcs15App* app = nullptr;
  if (p15.CreateNewDefaultPkcs15Profile(&app, info, card.tokenLabel) != 0) return "no default profile";
  SCCard::PinInitParams user, so;
  user.pinTryLimit = card.pinTries;
  so.pinTryLimit = card.pinTries;
  long rc = p15.WritePkcs15Profile(app, card.userPin, &user, card.soPin, &so);
  if (rc != 0) return "profile not written: " + std::to_string(rc);
  SCPkcs15AuthObject* pin = nullptr;
  if (app->FindAuthObject(0, &pin) != 0 || pin == nullptr) return "no user PIN";
  if (app->VerifyPin(pin, card.userPin, true, nullptr) != 0) return "user PIN refused";

  const std::vector<Bytes> parts = sequenceIntegers(readBytes(keyPem + ".der"));
  // A traditional RSA key holds nine INTEGERs: version, modulus, two exponents, two primes, two
  // CRT exponents and the coefficient. A PKCS#8 file fails here, because its nested SEQUENCE makes
  // sequenceIntegers return nothing.
  if (parts.size() != 9) return "the key does not read";
  SCPkcs15ObjectAttributeList key;
  key.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PRIVATE_RSA_KEY);
  key.AddStringAttribute(SC_ATTR_LABEL, card.keyLabel, static_cast<unsigned int>(std::strlen(card.keyLabel)));
  key.AddBinaryAttribute(SC_ATTR_KEY_ID, &card.keyId, 1);
  const SCPkcs15AttributeType order[] = {
      SC_ATTR_RSA_PRKEY_MODULUS,   SC_ATTR_RSA_PRKEY_PUBLIC_EXPONENT, SC_ATTR_RSA_PRKEY_PRIVATE_EXPONENT,
      SC_ATTR_RSA_PRKEY_PRIME1,    SC_ATTR_RSA_PRKEY_PRIME2,          SC_ATTR_RSA_PRKEY_EXPONENT1,
      SC_ATTR_RSA_PRKEY_EXPONENT2, SC_ATTR_RSA_PRKEY_COEFFICIENT,
  };
  // parts[0] is the version and is skipped: i = 0 takes the modulus from parts[1], i = 7 the
  // coefficient from parts[8]. The order of `order` must therefore follow the key file's.
  for (std::size_t i = 0; i < 8; ++i)
    key.AddIntegerAttribute(order[i], parts[i + 1].data(), static_cast<unsigned int>(parts[i + 1].size()));
  void* handle = nullptr;
  rc = app->CreateObject(&key, &handle, 0);
  if (rc != 0) return "key not imported: " + std::to_string(rc);

  const Bytes der = readBytes(certDer);
  if (der.empty()) return "no certificate";
  SCPkcs15ObjectAttributeList cert;
  cert.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_X509_CERTIFICATE);
  cert.AddStringAttribute(SC_ATTR_LABEL, card.certLabel, static_cast<unsigned int>(std::strlen(card.certLabel)));
  cert.AddBinaryAttribute(SC_ATTR_CERT_ID, &card.keyId, 1);
  ASNany any(TAG_ANY);
  MemFile in(const_cast<unsigned char*>(der.data()), static_cast<long>(der.size()), 0);
  // The element has to span the whole file; any other count read is treated as a failure.
  if (any.read(&in, static_cast<long>(der.size()), 0) != static_cast<long>(der.size())) return "certificate unread";
  if (cert.AddAsnDerAttribute(SC_ATTR_X509_VALUE, any) == nullptr) return "certificate attribute";
  rc = app->CreateObject(&cert, &handle, 0);
  if (rc != 0) return "certificate not written: " + std::to_string(rc);
  return "";
}

}  // namespace personalised

#endif
