#pragma once
// PKCS11ExtDevice: the card and token tools' own client of one PKCS#11 module.
// It calls the module's function list directly (no cross-process module lock,
// no error report), can load the module itself into the core's process-wide
// module map, and declares the vendor operations that the device class of
// each module kind implements.
//
// Results: 0 success; 1 a module call failed (its answer is in lastRv, or
// CKR_GENERAL_ERROR when the module answered CKR_OK with something that cannot
// be used); the client's negative codes (E_P11D_*). One object is used from one
// thread at a time.
#include <cstddef>
#include <list>
#include <string>
#include <vector>

#include "src/pkcs11/pkcs11dev.h"

class PKCS11ExtDevice : public PKCS11Device {
public:
  // Upper bounds on what a module may hand over: an attribute value above
  // kMaxAttributeLength and a search beyond kMaxSearchHandles fail with 1.
  static constexpr CK_ULONG kMaxAttributeLength = 16UL * 1024 * 1024;
  static constexpr std::size_t kMaxSearchHandles = 100000;
  // Slot counts above this are refused before anything is allocated.
  static constexpr CK_ULONG kMaxSlots = 65536;

  PKCS11ExtDevice();

  // Loading through the core's counted map stays available.
  using PKCS11Device::initLib;
  // Loads the module itself, or shares the record of a module the process
  // has loaded already (then without a second C_Initialize). A null path
  // forgets the module; it stays loaded for the process.
  int initLib(const char* path) override;
  int initSlots(int tokenPresent) override;
  int getSlotInfo(int slotIndex, CK_SLOT_INFO* info) override;
  // C_SetPIN on the own session (not logged in: the user's PIN changes).
  int changePIN(const unsigned char* oldPin, int oldLength, const unsigned char* newPin, int newLength) override;
  // The user type is ignored: the four-argument form of the object's class runs.
  int changePIN(const unsigned char* oldPin, int oldLength, const unsigned char* newPin, int newLength,
                unsigned int userType) override;

  // Vendor operations: 0 or a device code; -13 when the module lacks one.
  virtual int unlockPin(const std::string& puk, const std::string& newPin, int slotIndex,
                        unsigned long* pinStatus) = 0;
  virtual int initCard(const std::string& transportPin, const std::string& newPin, const std::string& newPuk,
                       int slotIndex, unsigned long* pinStatus, bool* pinExpired) = 0;
  virtual int getPinInfo(int& minLength, int& maxLength, PKCS11Device::PINState& state, int& triesLeft,
                         bool& cannotUnblock, int slotIndex) = 0;
  virtual int setProxy(const std::string& host, int port, const std::string& user,
                       const std::string& password) = 0;
  virtual int initPin(const std::string& soPin, const std::string& newPin, int slotIndex) = 0;
  virtual int getTokenData(bool& notActivated, bool& agentAuthenticated, bool& cloudToken) = 0;
  virtual int activateCard(const std::string& code, int slotIndex) = 0;
  virtual int getPinState(PKCS11Device::PINState& state, int slotIndex) = 0;

  // The own session (read-only when readOnly is non-zero).
  int openSession(int slotIndex, int readOnly);
  // An additional session for the caller, who closes it; the device's state
  // stays as it is.
  int openSession(int slotIndex, CK_SESSION_HANDLE* session, int readOnly);
  using PKCS11Device::closeSession;

  // CKR_USER_ALREADY_LOGGED_IN counts as success.
  int login(const char* pin, int pinLength, CK_USER_TYPE userType);
  int loginOnSession(const char* pin, int pinLength, CK_SESSION_HANDLE* session, CK_USER_TYPE userType);
  int logout();
  int logout(CK_SESSION_HANDLE session);

  // The attribute's value in a new array the caller releases with delete[].
  int getObjectAttribute(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type, char** value, unsigned long& length);

  // Token X.509 certificates matching the values given (null or empty values
  // are not searched for). The array form hands over a new array (delete[]),
  // none when nothing matched; the vector form appends.
  int getAllKeyCertHandles(CK_OBJECT_HANDLE** handles, unsigned long& count, const char* label,
                           const unsigned char* id, int idLength, const unsigned char* subject,
                           unsigned long subjectLength, const unsigned char* issuer, unsigned long issuerLength,
                           const unsigned char* serialNumber, unsigned long serialNumberLength, bool privateOnly);
  int getAllKeyCertHandles(std::vector<CK_OBJECT_HANDLE>& handles, const char* label, const unsigned char* id,
                           int idLength, const unsigned char* subject, unsigned long subjectLength,
                           const unsigned char* issuer, unsigned long issuerLength, const unsigned char* serialNumber,
                           unsigned long serialNumberLength, bool privateOnly);
  int getAllPublicKeyHandles(std::list<CK_OBJECT_HANDLE>& handles, const char* label, const unsigned char* id,
                             unsigned long idLength, const unsigned char* subject, unsigned long subjectLength);
  // The common search on the own session handle; handles found before a
  // failure stay in the list.
  int getAllHandlesInt(std::list<CK_OBJECT_HANDLE>& handles, CK_ATTRIBUTE* attributeTemplate, int attributeCount);

  // A token X.509 certificate object; the value and the subject are required.
  int addKeyCertificate(CK_OBJECT_HANDLE& handle, const unsigned char* value, unsigned long valueLength,
                        const unsigned char* subject, unsigned long subjectLength, const char* label,
                        const unsigned char* id, int idLength, const unsigned char* issuer, unsigned long issuerLength,
                        const unsigned char* serialNumber, unsigned long serialNumberLength);

private:
  // The module's functions, or none.
  const CK_FUNCTION_LIST* functions() const { return module ? &module->functions : nullptr; }
  // 1, with lastRv telling a failure even where the module answered CKR_OK.
  int moduleFailed();
  // The search of getAllKeyCertHandles on the own session, appending.
  int findCertificates(std::vector<CK_OBJECT_HANDLE>& out, const char* label, const unsigned char* id, int idLength,
                       const unsigned char* subject, unsigned long subjectLength, const unsigned char* issuer,
                       unsigned long issuerLength, const unsigned char* serialNumber,
                       unsigned long serialNumberLength, bool privateOnly);
};
