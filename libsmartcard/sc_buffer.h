// Records every card driver shares: the scoped card transaction, the security
// profile of a card application and the access conditions of one operation.
#ifndef LIBSMARTCARD_SC_BUFFER_H
#define LIBSMARTCARD_SC_BUFFER_H

#include <cstdint>
#include <map>
#include <vector>

#include "sc_bytes.h"
#include "sc_crypto.h"
#include "sc_cryptotypes.h"
#include "sc_fileheader.h"

class SCCard;
class SCReader;

// A card transaction for the lifetime of the guard. Nesting is counted by the
// reader, so guards nest freely; a lock that fails is not reported and the guard
// then holds nothing.
class SCTransactionGuard {
public:
  SCTransactionGuard(SCCard& card, bool begin);
  SCTransactionGuard(SCReader& reader, bool begin);
  ~SCTransactionGuard();
  SCTransactionGuard(const SCTransactionGuard&) = delete;
  SCTransactionGuard& operator=(const SCTransactionGuard&) = delete;

  void BeginTransaction();
  void EndTransaction();
  void Detach() { m_reader = nullptr; }
  bool IsHeld() const { return m_held; }

private:
  SCReader* m_reader;
  bool m_held = false;
};

constexpr unsigned char SC_REF_NONE = 0xFF;

struct SCSecurityObjectInfo {
  SCSecurityObjectInfo();
  SCSecurityObjectInfo(unsigned char userPin, unsigned char soPin, unsigned char otpPin);
  SCSecurityObjectInfo(const SCSecurityObjectInfo&) = default;
  SCSecurityObjectInfo& operator=(const SCSecurityObjectInfo&) = default;
  ~SCSecurityObjectInfo() = default;

  SCFileHeaderList objects;
  SCFileHeaderList objects2;
  unsigned char soPinRef = SC_REF_NONE;
  unsigned char userPinRef = SC_REF_NONE;
  unsigned char otpPinRef = SC_REF_NONE;
  unsigned char soPukRef = SC_REF_NONE;
  unsigned char userPukRef = SC_REF_NONE;
  unsigned char otpPukRef = SC_REF_NONE;
  unsigned char extAuthKeyRef = SC_REF_NONE;
  unsigned char intAuthKeyRef = SC_REF_NONE;
  unsigned char libAuthKeyRef = SC_REF_NONE;
  unsigned char cryptKeyRef = SC_REF_NONE;
  unsigned char extAuthMacKeyRef = SC_REF_NONE;
  unsigned char extAuthEncKeyRef = SC_REF_NONE;
  unsigned char admObjectRef = SC_REF_NONE;
  unsigned char userOrAdmObjectRef = SC_REF_NONE;
  unsigned char userOrSoPinRef = SC_REF_NONE;
  unsigned char userOrSysObjectRef = SC_REF_NONE;
  unsigned char soPinOrUserPukObjectRef = SC_REF_NONE;
  unsigned char userPinAndOtpPinObjectRef = SC_REF_NONE;
  unsigned char userPinChangeObjectRef = SC_REF_NONE;
  unsigned char soPinChangeObjectRef = SC_REF_NONE;
  unsigned char defaultSecurityEnvironment = SC_REF_NONE;
  unsigned char smDhParamsRef = SC_REF_NONE;
  // The SE number that the IAS-ECC rule writers use for the system-key row in
  // place of the system key's own SE (SC_REF_NONE: unused).
  unsigned char admSecEnvRef = SC_REF_NONE;
  SCDssParams smDhParams;
  SCHashAlgo smDhHashAlgo = SC_HASH_ALGO_NONE;
  bool contactInterfaceAllowed = true;
  bool contactlessInterfaceAllowed = false;

  unsigned char getUserPinRef() const { return userPinRef; }
  unsigned char getChvPinRef() const { return userPinRef; }
  unsigned char getOtpPinRef() const { return otpPinRef; }
  unsigned char getChv2PinRef() const { return otpPinRef; }
  unsigned char getSoPinRef() const { return soPinRef; }
  unsigned char getUserPukRef() const { return userPukRef; }
  unsigned char getChvPukRef() const { return userPukRef; }
  unsigned char getOtpPukRef() const { return otpPukRef; }
  unsigned char getChv2PukRef() const { return otpPukRef; }
  unsigned char getSoPukRef() const { return soPukRef; }
  unsigned char getExtAuthKeyRef() const { return extAuthKeyRef; }
  unsigned char getSysKeyRef() const { return extAuthKeyRef; }
  unsigned char getIntAuthKeyRef() const { return intAuthKeyRef; }
  unsigned char getLibAuthKeyRef() const { return libAuthKeyRef; }
  unsigned char getCryptKeyRef() const { return cryptKeyRef; }
  unsigned char getExtAuthMacKeyRef() const { return extAuthMacKeyRef; }
  unsigned char getExtAuthEncKeyRef() const { return extAuthEncKeyRef; }
  unsigned char getDefaultSecurityEnvironment() const { return defaultSecurityEnvironment; }
  unsigned char getSmDhParamsRef() const { return smDhParamsRef; }
  const SCDssParams& getSmDhParams() const { return smDhParams; }
  SCHashAlgo getSmDhHashAlgo() const { return smDhHashAlgo; }

  void setDefaultSecurityEnvironment(unsigned char se) { defaultSecurityEnvironment = se; }
  void setSmDhParamsRef(unsigned char ref) { smDhParamsRef = ref; }
  void setSmDhHashAlgo(SCHashAlgo hash) { smDhHashAlgo = hash; }
  void setSmDhParams(const SCDssParams& params);
  bool setSmDhParams(const unsigned char* p, unsigned int pLength, const unsigned char* q, unsigned int qLength,
                     const unsigned char* g, unsigned int gLength);

  bool isValid() const { return userPinRef != SC_REF_NONE; }
  bool isContactInterfaceAllowed() const { return contactInterfaceAllowed; }
  void allowContactInterface() { contactInterfaceAllowed = true; }
  void prohibitContactInterface() { contactInterfaceAllowed = false; }
  bool isContactlessInterfaceAllowed() const { return contactlessInterfaceAllowed; }
  void allowContactlessInterface() { contactlessInterfaceAllowed = true; }
  void prohibitContactlessInterface() { contactlessInterfaceAllowed = false; }

  void cleanRefs();
  void cleanSmDhParams();
  void clean();

  unsigned char getAdmObjectRef() const;
  unsigned char getUserOrSoPinRef() const;
  unsigned char getUserOrSysObjectRef() const;
  unsigned char getSoPinOrUserPukObjectRef() const;
  unsigned char getUserOrAdmObjectRef() const;
  unsigned char getUserPinAndOtpPinObjectRef() const;
  unsigned char getUserPinChangeObjectRef() const;
  unsigned char getSoPinChangeObjectRef() const;

  // Static-key secure messaging of the application: the card's key reference
  // (SC_REF_NONE: none) and the card's keys that may serve it, in the order
  // the card named them.
  struct SmKeyDescriptor {
    std::uint32_t keyId = 0;      // the key object's identifier on the card
    std::uint32_t keyLength = 0;  // bytes; 0 stands for 16
  };
  unsigned char smKeyRef = SC_REF_NONE;
  std::vector<SmKeyDescriptor> smKeys;

  unsigned char getSmKeyRef() const { return smKeyRef; }
  void setSmKeyRef(unsigned char ref) { smKeyRef = ref; }
  const std::vector<SmKeyDescriptor>& getSmKeyDescriptors() const { return smKeys; }
  bool addSmKeyDescriptor(std::uint32_t keyId, std::uint32_t keyLength);
  void cleanSmKeys();
};

// The alternative conditions under which one operation on one file is allowed:
// 0 always, 0xFFFF never; an empty list allows nothing. Storage grows in steps of
// 8 entries. Copies are deep; the storage goes with the record.
struct SCAccessInfo {
  std::uint32_t operation = 0;
  std::uint16_t* conditions = nullptr;
  std::int32_t count = 0;
  std::int32_t capacity = 0;

  SCAccessInfo() = default;
  SCAccessInfo(const SCAccessInfo& other);
  SCAccessInfo& operator=(const SCAccessInfo& other);
  ~SCAccessInfo();

  bool SetConditions(const std::uint16_t* values, int n);
  bool AddCondition(std::uint16_t value);
  bool IsConditionPresent(std::uint16_t value) const;
  bool IsAnyAccessAllowed() const;
  bool SetConditionAlways();
  bool SetConditionNever() { return SetConditions(nullptr, 0); }
  bool Intersection2(const SCAccessInfo& a, const SCAccessInfo& b);
  bool Intersection(const SCAccessInfo& a) { return Intersection2(*this, a); }
  bool Intersection3(const SCAccessInfo& a, const SCAccessInfo& b, const SCAccessInfo& c);
  bool Alternative2(const SCAccessInfo& a, const SCAccessInfo& b);
  bool Alternative(const SCAccessInfo& a) { return Alternative2(*this, a); }
  bool Alternative3(const SCAccessInfo& a, const SCAccessInfo& b, const SCAccessInfo& c);
};

// Elliptic-curve key size in bits to its two-byte big-endian form.
static const std::map<unsigned int, std::uint16_t> EC_KEY_LEN = {
  {160, 160}, {192, 192}, {224, 224}, {256, 256}, {320, 320}, {384, 384}, {512, 512}, {521, 521},
};

#endif
