#pragma once
// The GUI's view of a PKCS#11 module over the core's device client: load the
// module, list its slots, look for a certificate on its tokens and read a
// token's validity end. One instance per process (Instance()); GUI thread.
#include <QCoreApplication>
#include <QString>

#include <memory>

class PKCS11Device;
class SignedCertificate;

// Results of the slot listing; other codes are the device client's.
enum Pkcs11Ret : int {
  P11U_OK = 0,
  P11U_LOAD = 1,          // the module could not be loaded
  P11U_NO_READER = 9,     // the module has no slot
  P11U_NO_CARD = 10,      // no slot holds a token
  P11U_NO_TOKEN_INFO = 11, // a token's information cannot be read
  P11U_NO_PROXY = 12       // the module takes no proxy from the program
};

class Pkcs11Utils {
  Q_DECLARE_TR_FUNCTIONS(Pkcs11Utils)

public:
  static Pkcs11Utils& Instance();

  // Loads the module (the previous one is let go); 0, else a Pkcs11Ret code.
  int initLibrary(const QString& modulePath);
  // The slots of the loaded module that hold a token: 9 without any slot, 10
  // without a token, 11 when a token's information cannot be read.
  int initSlots(int& count);
  // Loads the module and checks that a token is present; shows its own
  // message otherwise. 0 when present.
  int checkCard(const QString& modulePath);
  // Looks for the certificate (by its DER) on the tokens of the loaded module;
  // 0 when the search ran, `found` tells the outcome.
  int findUserQualCert(SignedCertificate* certificate, bool& found);
  // The validity end (the token's UTC time text, 16 characters) of the token
  // labelled `label`; empty when there is no such token or it keeps no clock.
  int getTokenValidityTime(QString& validTo, const QString& label);
  // Hands the proxy of the remote tokens' services to the suite's module; 0
  // when the module took it.
  int setProxy(const QString& host, int port, const QString& user, const QString& password);
  // True for the suite's own PKCS#11 module.
  static bool isKarvenLib(const QString& modulePath);

private:
  Pkcs11Utils();
  ~Pkcs11Utils();
  std::unique_ptr<PKCS11Device> device_;
  QString loaded_;
};
