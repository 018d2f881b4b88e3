#pragma once
// The GUI's view of a PKCS#11 module over the core's device client: load the
// module, list its slots, look for a certificate on its tokens and read a
// token's validity end. One instance per process (Instance()); GUI thread.
#include <QCoreApplication>
#include <QString>

#include <memory>
#include <utility>

class PKCS11Device;
class SignedCertificate;

// Results of the operations; getErrorText gives their texts. Other codes are
// the device client's.
enum Pkcs11Ret : int {
  P11U_NO_VENDOR_FUNCTION = -13, // the module lacks the maker's function
  P11U_OK = 0,
  P11U_LOAD = 1,           // the module could not be loaded
  P11U_ERROR = 2,          // the operation on the device failed
  P11U_PIN_BLOCKED = 5,
  P11U_NO_READER = 9,      // the module has no slot
  P11U_NO_CARD = 10,       // no slot holds a token
  P11U_NO_TOKEN_INFO = 11, // a token's information cannot be read
  P11U_INIT_LIBRARY = 14,  // the module's initialisation failed
  P11U_NOT_ACTIVATED = 18
};

class Pkcs11Utils {
  Q_DECLARE_TR_FUNCTIONS(Pkcs11Utils)

public:
  static Pkcs11Utils& Instance();

  // Loads the module (the previous one is let go); 0, else a Pkcs11Ret code.
  int initLibrary(const QString& modulePath);
  // Ends the use of the loaded module (its sessions closed, the library
  // finalised and unloaded); nothing is loaded afterwards.
  void deinitLibrary();
  // The slots of the loaded module that hold a token: 9 without any slot, 10
  // without a token, 11 when a token's information cannot be read.
  int initSlots(int& count);
  // Checks the modules of a ';'-separated list in order until one shows a
  // usable card (0). Failures with something to tell are shown, each in a
  // message box naming its module; a missing reader or card only for the
  // last module. Returns the last module's code; its module stays loaded.
  int checkCard(const QString& modulePaths);
  // Loads the module and decides whether it shows a usable card: the code
  // and the text for the user (empty when there is nothing to tell). A card
  // of the maker must also have a usable user PIN.
  std::pair<int, QString> checkLibraryForCard(const QString& modulePath);
  // Looks for the certificate (by its DER) on the tokens of the loaded module;
  // 0 when the search ran, `found` tells the outcome.
  int findUserQualCert(SignedCertificate* certificate, bool& found);
  // The validity end (the token's UTC time text, 16 characters) of the token
  // labelled `label`; empty when there is no such token or it keeps no clock.
  int getTokenValidityTime(QString& validTo, const QString& label);
  // Hands the proxy of the remote tokens' services to the loaded module's
  // vendor function: 0 when the module took it, -13 when there is no such
  // function (the suite's module keeps it to itself), 2 when the module
  // refused it or the port is out of range.
  int setProxy(const QString& host, int port, const QString& user, const QString& password);
  // The Polish text of a code (translated); 0 gives the empty text.
  static QString getErrorText(int code);
  // True for the suite's own PKCS#11 module.
  static bool isKarvenLib(const QString& modulePath);

private:
  Pkcs11Utils();
  ~Pkcs11Utils();
  std::unique_ptr<PKCS11Device> device_;
  QString loaded_;
};
