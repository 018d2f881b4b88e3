// Personalises cardsim's SetCOS 4.4.1, CosmopolIC and IAS-ECC cards through
// pcscd, as a token issuer would, and releases them for the module:
// - the blank SetCOS 4.4.1 card gets its master file, authentication key and
//   SO PIN, the default PKCS#15 profile with the user PIN, an RSA key made by
//   openssl and its certificate;
// - the empty CosmopolIC card gets the default profile, the key and the
//   certificate; optionally the user PIN is named as the qualified PIN and
//   the key is one that needs the user's consent for every use;
// - the personalised IAS-ECC card, whose keys are on it already, gets the
//   PKCS#15 directory files that name them (user PIN, an RSA-2048 key that
//   signs and decrypts, an RSA-1024 key that needs the user's consent, the
//   P-256 key) and certificates for the RSA-2048 and P-256 keys.
#ifndef KARVEN_TESTS_MODULE_PERSONALISED_CARDS_H
#define KARVEN_TESTS_MODULE_PERSONALISED_CARDS_H

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "cardsim_ias.h"
#include "libpkcs15/siggapp.h"
#include "personalised_card.h"
#include "sc_card_cosmopolic.h"
#include "sc_card_ias.h"
#include "sc_card_setcos441.h"
#include "sc_path.h"

namespace personalised {

// A card connected through pcscd with our card factory, released at the end.
struct Connection {
  std::unique_ptr<SCReaderPcsc> reader;
  SCCard* card = nullptr;

  std::string Open(const char* name)
  {
    reader.reset(new SCReaderPcsc(name));
    if (reader->Init(0) != SC_OK || reader->WaitForCardInsert(20000) != SC_OK) return "no card in the reader";
    SCReader::SetCardFactory(SCCard::CreateCard);
    if (reader->Connect(SC_RF_SHARED) != SC_OK) return "cannot connect";
    card = dynamic_cast<SCCard*>(reader->GetCard());
    return card == nullptr ? "cannot connect: no driver" : "";
  }
  ~Connection()
  {
    if (reader) {
      reader->Disconnect(0);
      reader->Release();
    }
  }
};

// The RSA key of `keyPem` (a traditional DER copy at keyPem + ".der") and the
// certificate `certDer` written into `app` under `card`'s labels and ID. A
// `userConsent` above 0 makes every use of the key ask for the PIN again.
inline std::string importKeyAndCertificate(SCPkcs15App* app, const Card& card, const std::string& keyPem,
                                           const std::string& certDer, long userConsent)
{
  const std::vector<Bytes> parts = sequenceIntegers(readBytes(keyPem + ".der"));
  if (parts.size() != 9) return "the key does not read";
  SCPkcs15ObjectAttributeList key;
  key.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PRIVATE_RSA_KEY);
  key.AddStringAttribute(SC_ATTR_LABEL, card.keyLabel, static_cast<unsigned int>(std::strlen(card.keyLabel)));
  key.AddBinaryAttribute(SC_ATTR_KEY_ID, &card.keyId, 1);
  if (userConsent > 0) key.AddIntegerAttribute(SC_ATTR_USER_CONSENT, userConsent);
  const SCPkcs15AttributeType order[] = {
      SC_ATTR_RSA_PRKEY_MODULUS,   SC_ATTR_RSA_PRKEY_PUBLIC_EXPONENT, SC_ATTR_RSA_PRKEY_PRIVATE_EXPONENT,
      SC_ATTR_RSA_PRKEY_PRIME1,    SC_ATTR_RSA_PRKEY_PRIME2,          SC_ATTR_RSA_PRKEY_EXPONENT1,
      SC_ATTR_RSA_PRKEY_EXPONENT2, SC_ATTR_RSA_PRKEY_COEFFICIENT,
  };
  for (std::size_t i = 0; i < 8; ++i)
    key.AddIntegerAttribute(order[i], parts[i + 1].data(), static_cast<unsigned int>(parts[i + 1].size()));
  void* handle = nullptr;
  long rc = app->CreateObject(&key, &handle, 0);
  if (rc != 0) return "key not imported: " + std::to_string(rc);

  const Bytes der = readBytes(certDer);
  if (der.empty()) return "no certificate";
  SCPkcs15ObjectAttributeList cert;
  cert.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_X509_CERTIFICATE);
  cert.AddStringAttribute(SC_ATTR_LABEL, card.certLabel, static_cast<unsigned int>(std::strlen(card.certLabel)));
  cert.AddBinaryAttribute(SC_ATTR_CERT_ID, &card.keyId, 1);
  ASNany any(TAG_ANY);
  MemFile in(const_cast<unsigned char*>(der.data()), static_cast<long>(der.size()), 0);
  if (any.read(&in, static_cast<long>(der.size()), 0) != static_cast<long>(der.size())) return "certificate unread";
  if (cert.AddAsnDerAttribute(SC_ATTR_X509_VALUE, any) == nullptr) return "certificate attribute";
  rc = app->CreateObject(&cert, &handle, 0);
  if (rc != 0) return "certificate not written: " + std::to_string(rc);
  return "";
}

// The default profile with `card`'s PINs on the card of `p15`, whose master
// file (and, where it has one, SO PIN) is set up; the user PIN verified. A
// `userPinLabel` replaces the user PIN's label.
inline std::string writeDefaultProfile(SCPkcs15Card& p15, SCSecurityObjectInfo& info, const Card& card,
                                       SCPkcs15App** app, const char* userPinLabel = nullptr)
{
  if (p15.CreateNewDefaultPkcs15Profile(app, info, card.tokenLabel) != 0) return "no default profile";
  if (userPinLabel != nullptr) {
    // The PIN objects are read-only once written: the label is set before.
    SCPkcs15AuthObject* pin = nullptr;
    if ((*app)->FindAuthObject(0, &pin) != 0 || pin == nullptr) return "no user PIN in the profile";
    if (pin->commonObjectAttributes.label.build(userPinLabel, std::strlen(userPinLabel)) != 1)
      return "the PIN's label not set";
    pin->commonObjectAttributes.wasLabel = true;
  }
  SCCard::PinInitParams user, so;
  user.pinTryLimit = card.pinTries;
  so.pinTryLimit = card.pinTries;
  const long rc = p15.WritePkcs15Profile(*app, card.userPin, &user, card.soPin, &so);
  if (rc != 0) return "profile not written: " + std::to_string(rc);
  SCPkcs15AuthObject* pin = nullptr;
  if ((*app)->FindAuthObject(0, &pin) != 0 || pin == nullptr) return "no user PIN";
  if ((*app)->VerifyPin(pin, card.userPin, true, nullptr) != 0) return "user PIN refused";
  return "";
}

// The SigG directory's signature PIN and the ID of the key in its key file.
const char* const kSignPin = "123456";
const unsigned char kQualifiedKeyId = 0x46;

// The SigG directory on a personalised SetCOS 4.4.1 card (3F00 DF01 with the
// signature PIN 0x81, the key file EFD5 with a key generated in it, the blank
// certificate file C000 that the user PIN may write, the root key file B000)
// and a private-key object of the application for the key file: the card's
// qualified key, for signing only.
inline std::string addSigg(SCCard* c, SCPkcs15App* app)
{
  SiggApp sigg(c);
  // Flag 0x1000: the certificate file's rules name the PIN given (the user PIN).
  long rc = sigg.CreateProfile(0x1000, 0x01);
  if (rc != SC_OK) return "no SigG directory: " + std::to_string(rc);
  rc = sigg.InitializeSignPin(kSignPin, 3, "12345678", 3, 3);
  if (rc != SC_OK) return "no signature PIN: " + std::to_string(rc);
  rc = sigg.VerifySignPin(kSignPin);
  if (rc != SC_OK) return "signature PIN refused: " + std::to_string(rc);
  rc = sigg.GenerateUserRsaPrivateKey(1024, nullptr, 0);
  if (rc != SC_OK) return "no key in EFD5: " + std::to_string(rc);
  unsigned short n = 0;
  const unsigned short* ids = SiggApp::GetUserRsaPrivateKeyFilePath(&n);
  const SCPath keyFile(ids, n);
  SCPkcs15ObjectAttributeList q;
  const char label[] = "Qualified key";
  q.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PRIVATE_RSA_KEY);
  q.AddStringAttribute(SC_ATTR_LABEL, label, sizeof label - 1);
  q.AddBinaryAttribute(SC_ATTR_KEY_ID, &kQualifiedKeyId, 1);
  q.AddIntegerAttribute(SC_ATTR_RSA_PRKEY_MODULUS_LENGTH, 1024);
  // sign and nonRepudiation, no decryption
  q.AddFlagsAttribute(SC_ATTR_KEY_USAGE, 0x204, 0xFFFF);
  void* handle = nullptr;
  rc = app->AddPkcs15AttributesToPrivateKeyFile(&q, &keyFile, &handle, 0);
  if (rc < 0) return "the key file not registered: " + std::to_string(rc);
  return "";
}

// The blank SetCOS 4.4.1 card: user PIN 1, SO PIN 2, authentication key 3;
// with `sigg` also the SigG directory and its qualified key.
inline std::string personaliseSetcos(const char* reader, const Card& card, const std::string& keyPem,
                                     const std::string& certDer, bool sigg = false)
{
  Connection con;
  std::string error = con.Open(reader);
  if (!error.empty()) return error;
  auto* c = dynamic_cast<SCCard_SetCOS441*>(con.card);
  if (c == nullptr) return "the card got no SetCOS 4.4.1 driver";
  SCSecurityObjectInfo info(0x01, 0x02, SC_REF_NONE);
  info.extAuthKeyRef = 0x03;
  const unsigned char authKey[16] = {0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47,
                                     0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F};
  SCCard::PinInitParams soInit;
  soInit.pinTryLimit = card.pinTries;
  if (c->InitializeCard(0x80000020, info, SC_FLS_ACTIVATED, "TOOL", 4, authKey, sizeof authKey, card.soPin, &soInit,
                        nullptr, nullptr, nullptr, 0) != SC_OK)
    return "cannot initialise the card";
  const unsigned char id[16] = {0x53, 0x34, 0x34, 0x31, 0, 0, 0, 0, 0, 0, 0, 0, 0x21, 0x43, 0x65, 0x87};
  if (c->WriteCardIdData(id, sizeof id) != SC_OK) return "no identification data";
  SCPkcs15Card p15(c);
  SCPkcs15App* app = nullptr;
  error = writeDefaultProfile(p15, info, card, &app);
  if (!error.empty()) return error;
  error = importKeyAndCertificate(app, card, keyPem, certDer, 0);
  if (!error.empty() || !sigg) return error;
  return addSigg(c, app);
}

// The first `max` bytes of the file at `ids` on the card in `reader`
// (empty when it cannot be read).
inline Bytes readCardFile(const char* reader, std::initializer_list<unsigned short> ids, unsigned short max)
{
  Connection con;
  if (!con.Open(reader).empty()) return {};
  const std::vector<unsigned short> path(ids);
  SCFileHeader* header = nullptr;
  if (con.card->SelectFileByPath(path.data(), static_cast<unsigned short>(path.size()), &header) != SC_OK) return {};
  unsigned short size = header != nullptr ? header->GetSize() : max;
  SCFileHeader::Destroy(header);
  if (size > max) size = max;
  Bytes out(size);
  const long n = size == 0 ? 0 : con.card->ReadBinaryFile(out.data(), size);
  out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return out;
}

// The empty CosmopolIC card: user PIN 1, SO PIN 4. With `qualified` the user
// PIN's label names it the qualified PIN and the key needs the user's
// consent: the key is the card's qualified key.
inline std::string personaliseCosmopolic(const char* reader, const Card& card, const std::string& keyPem,
                                         const std::string& certDer, bool qualified)
{
  Connection con;
  std::string error = con.Open(reader);
  if (!error.empty()) return error;
  auto* c = dynamic_cast<SCCard_CosmopolIC*>(con.card);
  if (c == nullptr) return "the card got no CosmopolIC driver";
  SCSecurityObjectInfo info(0x01, 0x04, SC_REF_NONE);
  SCPkcs15Card p15(c);
  SCPkcs15App* app = nullptr;
  error = writeDefaultProfile(p15, info, card, &app, qualified ? "Qualified PIN" : nullptr);
  if (!error.empty()) return error;
  return importKeyAndCertificate(app, card, keyPem, certDer, qualified ? 1 : 0);
}

// ---- the IAS-ECC card's directory files ----

inline Bytes tlv(unsigned int tag, const Bytes& value)
{
  Bytes out;
  if (tag > 0xFF) out.push_back(static_cast<unsigned char>(tag >> 8));
  out.push_back(static_cast<unsigned char>(tag));
  const std::size_t n = value.size();
  if (n < 0x80) {
    out.push_back(static_cast<unsigned char>(n));
  } else if (n < 0x100) {
    out.push_back(0x81);
    out.push_back(static_cast<unsigned char>(n));
  } else {
    out.push_back(0x82);
    out.push_back(static_cast<unsigned char>(n >> 8));
    out.push_back(static_cast<unsigned char>(n));
  }
  out.insert(out.end(), value.begin(), value.end());
  return out;
}

inline Bytes cat(std::initializer_list<Bytes> parts)
{
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes utf8(const std::string& s) { return tlv(0x0C, Bytes(s.begin(), s.end())); }
inline Bytes pathOf(std::initializer_list<unsigned short> ids)
{
  Bytes v;
  for (unsigned short id : ids) {
    v.push_back(static_cast<unsigned char>(id >> 8));
    v.push_back(static_cast<unsigned char>(id));
  }
  return tlv(0x30, tlv(0x04, v));
}

// A self-signed certificate of one of the IAS-ECC card's keys, made with the
// key itself (the simulator's keys are fixed); empty when openssl fails.
inline Bytes iasCertificate(unsigned char reference, const char* commonName)
{
  EVP_PKEY* key = cardsim::IasCard::Key(reference);
  if (key == nullptr) return {};
  X509* x = X509_new();
  if (x == nullptr) return {};
  Bytes out;
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), reference);
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 2 * 86400);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509_set_issuer_name(x, name);
  X509_set_pubkey(x, key);
  if (X509_sign(x, key, EVP_sha256()) > 0) {
    const int n = i2d_X509(x, nullptr);
    if (n > 0) {
      out.resize(static_cast<std::size_t>(n));
      unsigned char* p = out.data();
      i2d_X509(x, &p);
    }
  }
  X509_free(x);
  return out;
}

// What the IAS-ECC card's application names.
struct IasObjects {
  static constexpr unsigned char kSignId = 0x45;     // RSA-2048: signs and decrypts
  static constexpr unsigned char kConsentId = 0x46;  // RSA-1024: the user's consent for every use
  static constexpr unsigned char kEcId = 0x47;       // P-256
};

// The application's directory files for the keys the IAS-ECC card `c`
// holds, and the certificates of the RSA-2048 and P-256 keys, under DF 5015.
// With `withPuk` the PIN directory names the card's PUK too, twice: as the
// user PIN's unblocking PIN and as the administrator (SO) PIN, the two roles
// the one PUK of the card plays.
inline std::string writeIasApplication(SCCard_IAS* c, bool withPuk = false)
{
  if (c->SelectIASApplet(nullptr) != SC_OK) return "no IAS-ECC applet";
  if (c->VerifyPin(cardsim::IasCard::kUserPin, cardsim::IasCard::UserPin().c_str(), -1) != SC_OK)
    return "user PIN refused";
  const Bytes rsaCert = iasCertificate(cardsim::IasCard::kRsa2048, "IAS RSA");
  const Bytes ecCert = iasCertificate(cardsim::IasCard::kEcP256, "IAS EC");
  if (rsaCert.empty() || ecCert.empty()) return "openssl cannot make the certificates";

  const Bytes authId = tlv(0x04, {0x01});
  const Bytes adminAuthId = tlv(0x04, {0x02});
  const Bytes pukAuthId = tlv(0x04, {0x03});
  // User PIN: case-sensitive, initialized; ASCII digits, 4 to 8, reference 1;
  // with the PUK named, the PUK (authId 3) unblocks it.
  Bytes userCommon = cat({utf8("User PIN"), tlv(0x03, {0x06, 0x40})});
  if (withPuk) userCommon = cat({userCommon, pukAuthId});
  Bytes aodf =
      tlv(0x30, cat({tlv(0x30, userCommon), tlv(0x30, authId),
                     tlv(0xA1, tlv(0x30, cat({tlv(0x03, {0x03, 0x88}), tlv(0x0A, {0x01}), tlv(0x02, {0x04}),
                                              tlv(0x02, {0x08}), tlv(0x02, {0x08}), tlv(0x80, {0x01})})))}));
  if (withPuk) {
    // Reference 2, ASCII digits, 4 to 16; flags case-sensitive and
    // initialized, plus unblockingPin (the PUK) or soPin (the administrator).
    auto pukEntry = [&](const char* label, const Bytes& id, const Bytes& flags) {
      return tlv(0x30, cat({tlv(0x30, cat({utf8(label), tlv(0x03, {0x06, 0x40})})), tlv(0x30, id),
                            tlv(0xA1, tlv(0x30, cat({tlv(0x03, flags), tlv(0x0A, {0x01}), tlv(0x02, {0x04}),
                                                     tlv(0x02, {0x08}), tlv(0x02, {0x10}), tlv(0x80, {0x02})})))}));
    };
    aodf = cat({aodf, pukEntry("PUK", pukAuthId, {0x01, 0x8A}), pukEntry("Admin PIN", adminAuthId, {0x00, 0x89})});
  }
  // The keys are the application's: local references (bit 80 set, a
  // positive INTEGER) in DF 5015, where keys generated later go as well, so
  // that a new key takes a reference of its own.
  auto localRef = [](unsigned char ref) { return tlv(0x02, {0x00, static_cast<unsigned char>(0x80 | ref)}); };
  auto rsaKey = [&](const char* label, unsigned char id, unsigned char usage, unsigned char unused,
                    unsigned char ref, unsigned short bits, bool consent) {
    const Bytes length = {static_cast<unsigned char>(bits >> 8), static_cast<unsigned char>(bits)};
    Bytes common = cat({utf8(label), tlv(0x03, {0x07, 0x80}), authId});
    if (consent) common = cat({common, tlv(0x02, {0x01})});
    return tlv(0x30, cat({tlv(0x30, common),
                          tlv(0x30, cat({tlv(0x04, {id}), tlv(0x03, {unused, usage}), localRef(ref)})),
                          tlv(0xA1, tlv(0x30, cat({pathOf({0x3F00, 0x5015}), tlv(0x02, length)})))}));
  };
  // Usage bits: decrypt 0x40, sign 0x20, nonRepudiation in the second octet.
  const Bytes prkdf =
      cat({rsaKey("IAS RSA", IasObjects::kSignId, 0x60, 0x05, cardsim::IasCard::kRsa2048, 2048, false),
           rsaKey("IAS consent", IasObjects::kConsentId, 0x20, 0x05, cardsim::IasCard::kRsa1024, 1024, true),
           tlv(0xA0, cat({tlv(0x30, cat({utf8("IAS EC"), tlv(0x03, {0x07, 0x80}), authId})),
                          tlv(0x30, cat({tlv(0x04, {IasObjects::kEcId}), tlv(0x03, {0x05, 0x20}),
                                         localRef(cardsim::IasCard::kEcP256)})),
                          tlv(0xA1, tlv(0x30, pathOf({0x3F00, 0x5015})))}))});
  // Certificates are public: their flags say so (empty flags), since without
  // flags the files' access rules decide and the card reports none.
  auto certEntry = [&](const char* label, unsigned char id, unsigned short fid) {
    return tlv(0x30, cat({tlv(0x30, cat({utf8(label), tlv(0x03, {0x00})})), tlv(0x30, tlv(0x04, {id})),
                          tlv(0xA1, tlv(0x30, pathOf({0x3F00, 0x5015, fid})))}));
  };
  const Bytes cdf = cat({certEntry("IAS RSA cert", IasObjects::kSignId, 0x4701),
                         certEntry("IAS EC cert", IasObjects::kEcId, 0x4702)});
  const Bytes odf = cat({tlv(0xA8, pathOf({0x3F00, 0x5015, 0x4401})), tlv(0xA0, pathOf({0x3F00, 0x5015, 0x4402})),
                         tlv(0xA4, pathOf({0x3F00, 0x5015, 0x4404}))});

  const unsigned short app[] = {0x3F00, 0x5015};
  SCSecurityObjectInfo info;
  struct File {
    unsigned short fid;
    const Bytes& data;
  };
  const File files[] = {{0x4401, aodf}, {0x4402, prkdf}, {0x4404, cdf}, {0x4701, rsaCert}, {0x4702, ecCert},
                        {0x5031, odf}};
  for (const File& f : files) {
    if (c->ChangeDirByPath(app, 2, nullptr) != SC_OK) return "no DF 5015";
    // Created and selected, then written.
    SCFileHeader* header = nullptr;
    long rc = c->CreateBinaryFile(static_cast<int>(f.data.size()), f.fid, SC_FLS_ACTIVATED, 0, info, &header);
    SCFileHeader::Destroy(header);
    if (rc == SC_OK) rc = c->WriteBinaryFile(f.data.data(), static_cast<unsigned short>(f.data.size()));
    if (rc != SC_OK) return "file " + std::to_string(f.fid) + " not written: " + std::to_string(rc);
  }
  return "";
}

// The IAS-ECC card in `reader` (through pcscd) personalised as above.
inline std::string personaliseIas(const char* reader, bool withPuk = false)
{
  Connection con;
  const std::string error = con.Open(reader);
  if (!error.empty()) return error;
  auto* c = dynamic_cast<SCCard_IAS*>(con.card);
  if (c == nullptr) return "the card got no IAS-ECC driver";
  return writeIasApplication(c, withPuk);
}

}  // namespace personalised

#endif
