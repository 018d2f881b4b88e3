#pragma once
// The graphical programs' own door to a PKCS#11 module, next to the signing
// core's key manager: one module at a time, its slots and tokens, the card
// check before signing and the remote tokens' proxy. One instance per process
// (Instance()); it takes no lock, so its users serialise their calls.
//
// Slot indexes are positions in the list of the slots that hold a token, as
// the last listing left it: every operation that takes, returns or stores a
// slot index lists those slots first.
#include <QCoreApplication>
#include <QList>
#include <QSharedPointer>
#include <QString>

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "cards/TokenDescription.h"
#include "src/pkcs11/pkcs11.h"
#include "src/pkcs11/pkcs11dev.h"

class PKCS11ExtDevice;
class QStandardItemModel;
class QWidget;
class SignedCertificate;

class Pkcs11Utils {
  Q_DECLARE_TR_FUNCTIONS(Pkcs11Utils)

public:
  // Result of every operation; getErrorText gives the text of each. Codes 1
  // and 4 are not used.
  enum Pkcs11Ret : int {
    P11R_OK = 0,
    P11R_GENERAL_ERROR = 2,
    P11R_WRONG_PIN = 3,
    P11R_PIN_BLOCKED = 5,
    P11R_CARD_ALREADY_INITIALIZED = 6,
    P11R_CARD_NOT_INITIALIZED = 7,
    P11R_PIN_STATE_UNKNOWN = 8,
    P11R_NO_READER = 9,
    P11R_NO_CARD = 10,
    P11R_TOKEN_ACCESS_ERROR = 11,
    P11R_NO_MEMORY = 12,
    P11R_NOT_SUPPORTED = 13,
    P11R_LIBRARY_INIT_ERROR = 14,
    P11R_USER_CERT_NOT_LOADED = 15,
    P11R_MORE_THAN_ONE_CARD = 16,
    P11R_DATA_NOT_AVAILABLE = 17,
    P11R_CARD_NOT_ACTIVATED = 18
  };

  static Pkcs11Utils& Instance();

  // Loads the module at `path` (cheap when it is loaded already). Another
  // module replaces the device, and every module of the process is finalised
  // first. A failed load leaves nothing loaded, so the next call retries. An
  // empty path loads nothing and leaves no module.
  Pkcs11Ret initLibrary(const QString& path);
  // Logs out, closes the device's session and lets the device go.
  void deinitLibrary();
  // The end of the card work (a window's or the program's, every worker
  // ended first): the device goes and every module the process loaded is
  // finalised (C_Finalize) and closed.
  void finalizeModules();
  // True for the suite's own PKCS#11 module (by the file name, case ignored).
  static bool isKarvenLib(const QString& path);
  static bool isKarvenLib(const std::string& path);
  // The loaded module is the suite's own.
  bool isKarvenModule() const { return karvenModule; }
  // The path of the loaded module; empty when none is loaded.
  const QString& loadedLibraryPath() const { return libraryPath; }

  // Lists all slots, then those with a token: 9 without any slot, 10 without
  // a token (count 0), 11 when a listing fails; count = slots with a token.
  Pkcs11Ret initSlots(int& count);
  // The number of slots with a token; -1 when the listing fails.
  int getTokenCount();
  // Appends one description per usable token (see the filters); failures of
  // single slots are not reported.
  Pkcs11Ret getTokenList(QList<TokenDescription>& tokens, bool requirePublicKey, bool requireNoCertificate);
  // Fills the five texts, the three flags (cleared) and the slot index; the
  // library path is left as it was.
  static void buildTokenDescription(CK_TOKEN_INFO tokenInfo, CK_SLOT_INFO slotInfo, int slotIndex,
                                    TokenDescription& token);
  // The 48-byte token key: the label blank-padded to 32 bytes, then the serial
  // number blank-padded to 16 (UTF-8). Too long a text leaves `out` untouched.
  static void buildTokenSN(const QString& label, const QString& serialNumber, char* out);
  // Finds the slot of the token with the description's label, serial number,
  // model and maker; stores its index and slot description into `token`, or
  // (setSelectedSlot) its index as the selected slot. 0 also when none matches.
  Pkcs11Ret setSlotInfoForTokenDescription(TokenDescription& token);
  Pkcs11Ret setSelectedSlot(TokenDescription& token);
  // Finds a token by the non-empty ones of the five texts, selects its slot
  // and fills all five in. With all five empty the first readable token is
  // taken: 16 when more than one was found.
  Pkcs11Ret getTokenInfo(QString& label, QString& serialNumber, QString& slotDescription, QString& model,
                         QString& manufacturerId);
  // The same test on one slot.
  Pkcs11Ret getTokenInfo(int slotIndex, QString& label, QString& serialNumber, QString& slotDescription,
                         QString& model, QString& manufacturerId);
  int selectedSlotIndex() const { return selectedSlot; }

  // Hands the proxy of the remote tokens' services to the suite's module: 0
  // when it took it, 13 when the module has no such function (another
  // module), 2 when it refused it or the port is out of range.
  Pkcs11Ret setProxy(const QString& proxyAddress, int port, const QString& user, const QString& password);
  // Opens a read-write session on the selected slot (the device's previous
  // one closed) and logs in; the session stays open.
  Pkcs11Ret login(const QString& pin, unsigned long userType);
  // Ends a login(pin, userType) that another thread is in: its session is
  // closed, which on the suite's module also ends a login that waits for the
  // phone's approval (the login then fails). Callable from any thread, also
  // while the login runs; nothing when none runs.
  void endPendingLogin();
  // A further read-write session on the slot for the caller, logged in; the
  // caller ends it with closeSession.
  Pkcs11Ret login(int slotIndex, const QString& pin, unsigned long userType, unsigned long* session);
  Pkcs11Ret closeSession(unsigned long session);
  // ------------------------------------------------ PINs and cards
  // All work on the token of the selected slot. PINs are handed to the
  // module as UTF-8 (logins: the local 8-bit encoding) in buffers that are
  // zeroed on every path; the callers overwrite their own copies.

  // C_SetPIN on a fresh read-write session that is not logged in (the user's
  // PIN changes); no session is left open.
  Pkcs11Ret changePin(const QString& oldPin, const QString& newPin);
  // The same with a user type: the suite's module ignores it, another module
  // changes the PIN of that role through its extended function list.
  Pkcs11Ret changePin(const QString& oldPin, const QString& newPin, unsigned int userType);
  // The user PIN's limits, state, tries left and whether it cannot be
  // unblocked; only the suite's module answers (13 otherwise, the outputs
  // untouched) and leaves a read-write session open.
  Pkcs11Ret getPinInfo(int& minLen, int& maxLen, PKCS11Device::PINState& state, int& triesLeft,
                       bool& cannotUnblock);
  // The user PIN's state from the token flags of another module; 13 for the
  // suite's module.
  Pkcs11Ret getPinState(PKCS11Device::PINState& state);
  // The user PIN's lengths the token of the selected slot reports
  // (ulMinPinLen, ulMaxPinLen); a value the token does not give counts as 0.
  Pkcs11Ret getTokenPinLengths(int& minLen, int& maxLen);
  // The first user PIN and its PUK of a new card of the suite's module, set
  // under the transport PIN. A card whose user PIN is in use already gives
  // 6, one without a usable user PIN 11.
  Pkcs11Ret initCard(const QString& transportPin, const QString& newPin, const QString& newPuk);
  // Gives the administrator PIN of a new card of the suite's module its first
  // value and marks the card activated, on the session the caller logged in.
  Pkcs11Ret activateCard(const QString& newAdminPin);
  // Logs in as security officer and sets the user PIN.
  Pkcs11Ret initPin(const QString& adminPin, const QString& newPin);
  // Unblocks the blocked user PIN of a card of the suite's module with the
  // PUK. A PIN that is not blocked is told in a message box (tries left: 0,
  // not initialised or unknown: 11).
  Pkcs11Ret unlockPin(const QString& puk, const QString& newPin);
  // The vendor token data on the device's open session: 13 for another
  // module. The flags are only ever set, never cleared.
  Pkcs11Ret getTokenData(bool& notActivated, bool& agentAuthenticated, bool& cloudToken);

  // ------------------------------------------------ card check
  // Checks the modules of a ';'-separated list in order until one shows a
  // usable card (0). Failures with something to tell are shown, each in a
  // message box naming its module; a missing reader or card only for the
  // last module. Returns the last module's code; its module stays loaded.
  Pkcs11Ret checkCard(const QString& modulePaths);
  // Loads the module and decides whether it shows a usable card: the code
  // and the text for the user (empty when there is nothing to tell). A card
  // of the maker must also be activated and have a usable user PIN.
  std::pair<int, QString> checkLibraryForCard(const QString& modulePath);
  // The remote-signing session's end (the token's utcTime, trimmed) of the
  // token in the slot described as `slotName`, among the tokens with an open
  // session. An empty name takes the first such token: its slot is selected
  // and named in `slotName` (16 when there are more).
  Pkcs11Ret getTokenValidityTime(QString& validityTime, QString& slotName);
  // The same for callers that do not need the slot name back.
  Pkcs11Ret getTokenValidityTime(QString& validityTime, const QString& slotName);

  // ------------------------------------------------ token selection
  // Lists the tokens of the modules (none: the loaded one), narrows them by
  // the flags and takes the only one left, or lets the user pick one; then
  // its module is loaded and its slot selected. False (token: a default
  // description) when none qualifies, the list fails or the user cancels.
  bool selectToken(TokenDescription& token, bool notActivated, bool anyActivationState, bool includeTolvoTokens,
                   bool requirePublicKey, bool requireNoCertificate, bool idPrimeSignatureOnly,
                   QList<QString> libraryPaths);
  // Selects the slot of the loaded module's token with these texts
  // (surrounding blanks ignored, case counts).
  bool selectTokenBySerialNumberAndName(const QString& serialNumber, const QString& label,
                                        const QString& slotDescription);
  bool selectTokenByName(const QString& label, const QString& slotDescription);

  // ------------------------------------------------ certificates on the token
  // Writes the certificate onto the token of the open (logged-in) session,
  // labelled `name` + "-" + its key usage, with its key identifier as CKA_ID.
  Pkcs11Ret installCert(const SignedCertificate& certificate, const QString& name);
  // Deletes every copy of the certificate on the open session's token: 0
  // when one went, 2 when none matched.
  Pkcs11Ret removeCert(const SignedCertificate& certificate);
  // Tells whether a token of the module holds the certificate, the selected
  // slot's token first; 0 when the search ran.
  Pkcs11Ret findUserQualCert(SignedCertificate* certificate, bool& found);
  // The only certificate of the selected slot's token; 15 (count tells how
  // many there are) when there is not exactly one or it cannot be read.
  Pkcs11Ret readCert(SignedCertificate* certificate, unsigned long& count);
  // The certificate whose CKA_ID is `keyId` on the described token.
  Pkcs11Ret getCertificateFromTokenByPublickKeyID(SignedCertificate* certificate, TokenDescription& token,
                                                  const std::string& keyId);
  // Appends the described token's RSA public keys: CKA_ID and the DER of the
  // SubjectPublicKeyInfo.
  Pkcs11Ret getPublicKeysFromToken(std::list<std::pair<std::string, std::string>>& keys, TokenDescription& token);
  // Appends the described token's RSA keys, one entry per key however many
  // public-key objects show it (a token may list a key's public part more
  // than once, under other identifiers too): CKA_ID and the DER of the
  // SubjectPublicKeyInfo. Where the session sees private keys, only keys
  // with a private key (same CKA_ID or modulus) count, under the private
  // key's identifier; before a login that hides them, every public key does.
  Pkcs11Ret getKeysFromToken(std::list<std::pair<std::string, std::string>>& keys, TokenDescription& token);

  // A device result (0, 1 with the device's last CK_RV, negative codes) as a
  // Pkcs11Ret.
  Pkcs11Ret translateError(int deviceResult);
  // The Polish text of a code (translated); 0 gives the empty text, codes
  // without a text of their own that of code 2.
  static QString getErrorText(int code);
  // A token's amount in octets with its unit in the language's plural form;
  // "-" for CK_UNAVAILABLE_INFORMATION.
  static QString octetsText(unsigned long value);
  // The kind ("A" or "B") of the IDPrime card in the reader, asked over PC/SC
  // (the slot name's " (Digital Signature Pin)" removed); empty when the card
  // is not one of them or cannot be reached. Needs no loaded module.
  static QString getCardTypeForThales(QString readerName);

  // ------------------------------------------------ diagnostics trees
  // Counts on the first top-level row of the token tree: all slots and the
  // slots with a token of the module read last.
  static constexpr int SlotCountRole = Qt::UserRole + 30;
  static constexpr int TokenSlotCountRole = Qt::UserRole + 31;
  // Replaces `model` by a tree of the loaded module's readers, their tokens
  // and the tokens' certificates, followed by the top-level rows of the old
  // model, sorted by text. A failed slot listing clears the model (first
  // listing) or leaves it as it was. `parent` is not used.
  Pkcs11Ret readTokens(QSharedPointer<QStandardItemModel>& model, QWidget* parent, bool includeTolvoTokens,
                       bool idPrimePinNames);
  // Replaces `model` by the PC/SC readers, each with its card's name, serial
  // number and ATR, or "Brak karty". False (model untouched) when the reader
  // list cannot be read. `parent` is not used.
  static bool readPcscInfo(QSharedPointer<QStandardItemModel>& model, QWidget* parent);

private:
  Pkcs11Utils();
  ~Pkcs11Utils();
  Pkcs11Utils(const Pkcs11Utils&) = delete;
  Pkcs11Utils& operator=(const Pkcs11Utils&) = delete;

  bool loaded() const { return device && !libraryPath.isEmpty(); }
  // Logs out, closes the device's session and releases it.
  void releaseDevice();
  // Lists the slots with a token: 0 with count > 0, else the code to return.
  Pkcs11Ret listTokenSlots(int& count);
  // The first slot whose token has `token`'s label, serial number, model and
  // maker, described in `found` (slotIndex -1 when none has).
  Pkcs11Ret findTokenSlot(const TokenDescription& token, TokenDescription& found);
  // Reads both records of a slot; the first failing device result, or 0.
  int readSlot(int slotIndex, CK_SLOT_INFO& slotInfo, CK_TOKEN_INFO& tokenInfo);
  // What a token search makes of one readable slot: not a candidate, a
  // candidate counted, the candidate taken (the rest are only counted), or the
  // slot searched for (the search ends with 0).
  enum class SlotVerdict { Ignored, Counted, Taken, Found };
  using SlotVisitor = std::function<SlotVerdict(int slot, const CK_SLOT_INFO&, const CK_TOKEN_INFO&, bool taken)>;
  // Visits the readable slots with a token in order. A taken candidate gives 0,
  // or 16 when two or more were counted; with none, the first failed reading
  // translated, or 10.
  Pkcs11Ret searchSlots(const SlotVisitor& visit);
  // Lists the slots with a token and describes slot `slotIndex`; a record
  // that cannot be read leaves its texts empty and its translated failure in
  // `readFailure`. 10 for a slot beyond the listing.
  Pkcs11Ret describeSlot(int slotIndex, TokenDescription& token, Pkcs11Ret& readFailure);
  // Opens a session of the device on the slot unless it has one already.
  int sessionOn(int slotIndex, int readOnly);

  std::unique_ptr<PKCS11ExtDevice> device;
  // The session and module of the login(pin, userType) running now.
  std::mutex pendingMutex;
  std::shared_ptr<PKCS11LibInfo> pendingModule;
  CK_SESSION_HANDLE pendingSession = 0;
  QString libraryPath;
  int selectedSlot;
  bool karvenModule;
};

using Pkcs11Ret = Pkcs11Utils::Pkcs11Ret;

// The names the program's windows use for the codes they test.
constexpr int P11U_OK = Pkcs11Utils::P11R_OK;
constexpr int P11U_ERROR = Pkcs11Utils::P11R_GENERAL_ERROR;
constexpr int P11U_PIN_BLOCKED = Pkcs11Utils::P11R_PIN_BLOCKED;
constexpr int P11U_NO_READER = Pkcs11Utils::P11R_NO_READER;
constexpr int P11U_NO_CARD = Pkcs11Utils::P11R_NO_CARD;
constexpr int P11U_NO_TOKEN_INFO = Pkcs11Utils::P11R_TOKEN_ACCESS_ERROR;
constexpr int P11U_NO_VENDOR_FUNCTION = Pkcs11Utils::P11R_NOT_SUPPORTED;
// No module is loaded, or it could not be loaded.
constexpr int P11U_LOAD = Pkcs11Utils::P11R_LIBRARY_INIT_ERROR;
constexpr int P11U_INIT_LIBRARY = Pkcs11Utils::P11R_LIBRARY_INIT_ERROR;
constexpr int P11U_NOT_ACTIVATED = Pkcs11Utils::P11R_CARD_NOT_ACTIVATED;

// A program's end of its card work: held by a program's entry across its
// windows' lives, it finalises every module the process loaded when it goes.
class Pkcs11ModulesEnd {
public:
  Pkcs11ModulesEnd() = default;
  ~Pkcs11ModulesEnd() { Pkcs11Utils::Instance().finalizeModules(); }
  Pkcs11ModulesEnd(const Pkcs11ModulesEnd&) = delete;
  Pkcs11ModulesEnd& operator=(const Pkcs11ModulesEnd&) = delete;
};
