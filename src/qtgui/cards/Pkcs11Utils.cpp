/*
 * Drives one loaded PKCS#11 module for the GUI: it loads the module, lists slots and tokens, opens
 * sessions, runs PIN and card operations, and reads, installs and removes certificates. The work
 * goes through the single device object that initLibrary creates, and much of it acts on
 * selectedSlot, an index into the device's last slot listing that the search and selection methods
 * set. The usual order is therefore load, list, select, operate. Device results are plain ints
 * that translateError turns into Pkcs11Ret codes; for E_P11D_PKCS it reads the device's lastRv, so
 * the translation has to come before the next device call.
 */
#include "cards/Pkcs11Utils.h"

#include <climits>

#include <QCoreApplication>
#include <QDialog>
#include <QMessageBox>

#include <cstring>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "asnbitst.h"
#include "asnoids.h"
#include "cards/HeapBufferGuard.h"
#include "cards/IdPrimePKCS11Device.h"
#include "cards/KarvenPKCS11Device.h"
#include "cards/TokenCandidates.h"
#include "documents/SelectTokenDialog.h"
#include "libut/StrUtils.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "signcert.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/mrvlog_int.h"
#include "src/pkcs11/pkcs11dev.h"
#include "subpubki.h"

namespace {

// CKF_USER_PIN_TO_BE_CHANGED of the token flags (the core's header lacks it).
constexpr CK_FLAGS kUserPinToBeChanged = 0x00080000UL;

// Blocks in the box's own event loop until the user closes it, so checkCard goes on to the next
// module path only after that.
void critical(const QString& text)
{
  QMessageBox box(QMessageBox::Critical, appDisplayName(), text, QMessageBox::Ok);
  box.exec();
}

// A fixed-width field of the slot or token record: the bytes up to the first
// NUL (all of them without one), read as UTF-8, without surrounding blanks.
QString field(const CK_UTF8CHAR* bytes, std::size_t n)
{
  // PKCS#11 pads these fields with blanks and writes no terminator, so the search is bounded by n.
  // A 32-byte label of "Card" and 28 blanks has no NUL: used becomes 32 and trimmed() leaves
  // "Card". A zeroed record has its NUL at offset 0 and gives an empty string.
  const void* nul = std::memchr(bytes, 0, n);
  const std::size_t used = nul != nullptr ? static_cast<std::size_t>(static_cast<const CK_UTF8CHAR*>(nul) - bytes) : n;
  return QString::fromUtf8(reinterpret_cast<const char*>(bytes), static_cast<int>(used)).trimmed();
}

// A text converted for the module, overwritten with zeros when it goes: PINs
// and passwords never stay behind in freed memory.
class SecretBytes {
public:
  // detach() gives the object a buffer of its own if the array is still shared, so that the
  // zeroing in the destructor reaches these bytes and no other holder's.
  explicit SecretBytes(QByteArray bytes) : bytes_(std::move(bytes)) { bytes_.detach(); }
  ~SecretBytes()
  {
    // The non-const data() makes no copy here, because the constructor left the buffer unshared
    // and the array itself is never handed out.
    if (!bytes_.isEmpty())
      ZeroizeMemory(bytes_.data(), static_cast<std::size_t>(bytes_.size()));
  }
  // A copy would share the buffer by reference count, and the first destructor's data() would then
  // detach and zero a fresh duplicate instead of the shared bytes.
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;

  // The pointer is valid only while this object lives, so callers keep the object as a local until
  // the device call has returned.
  const char* data() const { return bytes_.constData(); }
  int size() const { return bytes_.size(); }

private:
  QByteArray bytes_;
};

// A std::string copy of a secret, zeroed when it goes.
class SecretString {
public:
  // Copies exactly size bytes, embedded NULs included, into a string that is not changed
  // afterwards; no regrowth can leave an earlier buffer behind.
  SecretString(const char* data, int size) : text_(data, static_cast<std::size_t>(size)) {}
  ~SecretString()
  {
    if (!text_.empty())
      ZeroizeMemory(&text_[0], text_.size());
  }
  SecretString(const SecretString&) = delete;
  SecretString& operator=(const SecretString&) = delete;
  const std::string& get() const { return text_; }

private:
  std::string text_;
};

}  // namespace

// Built on first use, once even if threads race for it. The methods themselves take no lock, apart
// from the one around the pending login. The destructor ends a session that is still open at exit.
Pkcs11Utils& Pkcs11Utils::Instance()
{
  static Pkcs11Utils instance;
  return instance;
}

// Slot 0 stands until a search or selection picks another. initLibrary does not reset
// selectedSlot, which selectToken relies on when it sets the slot before it loads the module.
Pkcs11Utils::Pkcs11Utils() : selectedSlot(0), karvenModule(false) {}

Pkcs11Utils::~Pkcs11Utils() { releaseDevice(); }

// ---------------------------------------------------------------- module

bool Pkcs11Utils::isKarvenLib(const QString& path)
{
  // Compares without regard to case and anywhere in the path, so a full path ending in
  // "NOVARIP11.DLL" matches the first name. An empty path gives false.
  static const char* const kNames[] = {"novarip11.dll", "libkarvenp11_arm.dylib", "libkarvenp11.dylib",
                                       "libkarvenp11.so"};
  for (const char* name : kNames)
    if (path.contains(QLatin1String(name), Qt::CaseInsensitive))
      return true;
  return false;
}

bool Pkcs11Utils::isKarvenLib(const std::string& path)
{
  return isKarvenLib(QString::fromUtf8(path.data(), static_cast<int>(path.size())));
}

// Logs out before closing, because C_Logout needs an open session. isSession holds the index of
// the slot the session is on, or -1 when there is none. The results are dropped since the device
// goes away in either case, and without a device the call does nothing.
void Pkcs11Utils::releaseDevice()
{
  if (!device)
    return;
  if (device->isSession != -1) {
    (void)device->logout();
    (void)device->closeSession();
  }
  device.reset();
}

// Makes path the loaded module. The same path again returns P11R_OK at once, without a new load or
// C_Initialize, so an open session and selectedSlot stay as they are. To force a reload, call
// deinitLibrary first: it clears the remembered path.
Pkcs11Ret Pkcs11Utils::initLibrary(const QString& path)
{
  if (path == libraryPath)
    return P11R_OK;
  // Has to come before the modules are unloaded below, since logout and session closing still call
  // into the old module.
  releaseDevice();
  libraryPath.clear();
  karvenModule = false;
  if (path.isEmpty()) {
    // Nothing to load: the process keeps no module of ours. An empty name
    // never reaches the loader (it would open the program itself).
    PKCS11Device::unloadHandles();
    (void)mrvUnloadPkcs11Libraries();
    return P11R_OK;
  }
  // The file name alone decides the device class. The flag is kept because getTokenList judges an
  // unsupported token-data call differently for this module than for others.
  karvenModule = isKarvenLib(path);
  if (karvenModule)
    device.reset(new KarvenPKCS11Device);
  else
    device.reset(new IdPrimePKCS11Device);
  (void)device->initLib(static_cast<const char*>(nullptr));
  // Set before the load and cleared again if it fails, so after this method returns a non-empty
  // path stands for a module that did load.
  libraryPath = path;
  // Every module of the process is finalised, the signing core's too, so that
  // this one starts from a clean C_Initialize.
  PKCS11Device::unloadHandles();
  (void)mrvUnloadPkcs11Libraries();
  const QByteArray utf8 = path.toUtf8();
  const Pkcs11Ret rc = translateError(device->initLib(utf8.constData()));
  // A failed load leaves no path behind: the next call with the same path
  // tries again and reports its own result.
  if (rc != P11R_OK)
    libraryPath.clear();
  return rc;
}

// Clearing the path makes the next initLibrary with the same name load afresh instead of returning
// early. unloadHandles is not called here; finalizeModules adds that step.
void Pkcs11Utils::deinitLibrary()
{
  libraryPath.clear();
  karvenModule = false;
  releaseDevice();
}

// The device goes first, because its logout and session closing need the module still loaded.
// Unlike initLibrary, this leaves the signing core's modules alone.
void Pkcs11Utils::finalizeModules()
{
  deinitLibrary();
  PKCS11Device::unloadHandles();
}

// ---------------------------------------------------------------- slots

Pkcs11Ret Pkcs11Utils::initSlots(int& count)
{
  // Lists twice to tell a missing reader from a missing card: first all slots, then those with a
  // token. With two readers and one card the first listing gives 2 and the second 1, so count ends
  // as 1. The second listing is the one the device keeps, and later slot indexes count in it.
  count = 0;
  if (!loaded())
    return P11R_LIBRARY_INIT_ERROR;
  if (device->initSlots(0) != 0)
    return P11R_TOKEN_ACCESS_ERROR;
  count = device->slotNum;
  if (count <= 0)
    return P11R_NO_READER;
  if (device->initSlots(1) != 0)
    return P11R_TOKEN_ACCESS_ERROR;
  count = device->slotNum;
  if (count <= 0) {
    count = 0;
    return P11R_NO_CARD;
  }
  return P11R_OK;
}

// Returns -1 when nothing is loaded or the listing fails, and 0 for a listing that worked and
// found no token; callers must keep the two apart. The call also replaces the device's slot
// listing.
int Pkcs11Utils::getTokenCount()
{
  if (!loaded() || device->initSlots(1) != 0)
    return -1;
  return device->slotNum;
}

// Lists only once, so a missing reader and a missing card both come out as P11R_NO_CARD; initSlots
// tells them apart. Since the listing is taken anew, an index kept from an earlier one may now
// stand for another token, and findTokenSlot compares the token's own strings for that reason.
Pkcs11Ret Pkcs11Utils::listTokenSlots(int& count)
{
  count = 0;
  if (!loaded())
    return P11R_LIBRARY_INIT_ERROR;
  if (const int rc = device->initSlots(1))
    return translateError(rc);
  count = device->slotNum;
  return count > 0 ? P11R_OK : P11R_NO_CARD;
}

// Zeroes both records first, so a failed call leaves no undefined bytes in them. The token record
// is read only if the slot record was. The result is the device's raw code, which the caller has
// to translate before its next device call.
int Pkcs11Utils::readSlot(int slotIndex, CK_SLOT_INFO& slotInfo, CK_TOKEN_INFO& tokenInfo)
{
  std::memset(&slotInfo, 0, sizeof slotInfo);
  std::memset(&tokenInfo, 0, sizeof tokenInfo);
  if (const int rc = device->getSlotInfo(slotIndex, &slotInfo))
    return rc;
  return device->getTokenInfo(slotIndex, &tokenInfo);
}

// Fills the strings and the index. The three flags only get a starting value of false here, and
// getTokenList sets them from the token data; libraryPath is not touched, so a description made by
// findTokenSlot comes without the module's path.
void Pkcs11Utils::buildTokenDescription(CK_TOKEN_INFO tokenInfo, CK_SLOT_INFO slotInfo, int slotIndex,
                                        TokenDescription& token)
{
  token.label = field(tokenInfo.label, sizeof tokenInfo.label);
  token.serialNumber = field(tokenInfo.serialNumber, sizeof tokenInfo.serialNumber);
  token.model = field(tokenInfo.model, sizeof tokenInfo.model);
  token.manufacturerId = field(tokenInfo.manufacturerID, sizeof tokenInfo.manufacturerID);
  token.slotDescription = field(slotInfo.slotDescription, sizeof slotInfo.slotDescription);
  token.notActivated = false;
  token.agentAuthenticated = false;
  token.cloudToken = false;
  token.slotIndex = slotIndex;
}

// Builds a 48-byte key without a terminator: the label in bytes 0 to 31 and the serial number in
// 32 to 47, both padded with blanks. Label "AB" and serial "123" give "AB", 30 blanks, "123" and
// 13 blanks. A null buffer or an overlong text leaves out untouched, so the caller should fill it
// beforehand if it reads it regardless.
void Pkcs11Utils::buildTokenSN(const QString& label, const QString& serialNumber, char* out)
{
  if (out == nullptr || label.size() > 32 || serialNumber.size() > 16)
    return;
  // The limits above count characters while the copies below count bytes, hence the second cap. A
  // label of 20 two-byte letters passes the check, becomes 40 bytes in UTF-8 and is cut at 32.
  const QByteArray l = label.toUtf8();
  const QByteArray s = serialNumber.toUtf8();
  std::memset(out, ' ', 48);
  std::memcpy(out, l.constData(), static_cast<std::size_t>(std::min(l.size(), 32)));
  std::memcpy(out + 32, s.constData(), static_cast<std::size_t>(std::min(s.size(), 16)));
}

// Appends to tokens without clearing it. Each readable slot gets a session of its own, because
// token data and object searches read through it. A slot that fails at some step is left out
// without an error, so P11R_OK with nothing appended means that tokens are present but none
// qualified.
Pkcs11Ret Pkcs11Utils::getTokenList(QList<TokenDescription>& tokens, bool requirePublicKey, bool requireNoCertificate)
{
  int count = 0;
  if (const Pkcs11Ret rc = listTokenSlots(count))
    return rc;
  for (int i = 0; i < count; ++i) {
    TokenDescription token;
    CK_SLOT_INFO slotInfo;
    CK_TOKEN_INFO tokenInfo;
    if (readSlot(i, slotInfo, tokenInfo) != 0)
      continue;
    buildTokenDescription(tokenInfo, slotInfo, i, token);
    if (device->openSession(i, 0) != 0)
      continue;
    Pkcs11Ret data = translateError(device->getTokenData(token.notActivated, token.agentAuthenticated,
                                                         token.cloudToken));
    // Only for modules of other makers is the missing vendor call acceptable; with the Karven
    // module the same answer stays a failure and drops the token.
    if (data == P11R_NOT_SUPPORTED && !karvenModule) {
      // Another maker's token: a new card shows as a user PIN to be changed.
      data = P11R_OK;
      token.cloudToken = false;
      token.notActivated = (tokenInfo.flags & kUserPinToBeChanged) != 0;
    }
    bool usable = data == P11R_OK;
    if (usable && requirePublicKey) {
      // A failed key search counts like an empty one: the token cannot be shown to hold a public
      // key and is left out.
      std::list<CK_OBJECT_HANDLE> keys;
      usable = device->getAllPublicKeyHandles(keys, nullptr, nullptr, 0, nullptr, 0) == 0 && !keys.empty();
    }
    if (usable && requireNoCertificate) {
      // Here the error has to be tested apart from the empty list. A failed search also leaves the
      // list empty, and the token would otherwise pass as one without certificates.
      std::vector<CK_OBJECT_HANDLE> certificates;
      usable = device->getAllKeyCertHandles(certificates, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                            false) == 0 &&
               certificates.empty();
    }
    // Recorded per token because selectToken may list several modules in turn and later has to
    // load the one the chosen token came from.
    token.libraryPath = QString::fromUtf8(device->libPath.data(), static_cast<int>(device->libPath.size()));
    (void)device->closeSession();
    if (usable)
      tokens.append(token);
  }
  return P11R_OK;
}

namespace {

// Identity rests on four strings of the token itself. The slot description is left out, so a token
// moved to another reader is still recognised, and so are the flags, which findTokenSlot's
// descriptions do not have filled in.
bool sameToken(const TokenDescription& a, const TokenDescription& b)
{
  return a.label == b.label && a.serialNumber == b.serialNumber && a.model == b.model &&
         a.manufacturerId == b.manufacturerId;
}

}  // namespace

// P11R_OK does not mean that the token was found: the caller has to check found.slotIndex, which
// stays -1 without a match. Slots that cannot be read are passed over, and of two tokens with
// equal strings the one with the lower index is returned. No session is opened.
Pkcs11Ret Pkcs11Utils::findTokenSlot(const TokenDescription& token, TokenDescription& found)
{
  found.slotIndex = -1;
  int count = 0;
  if (const Pkcs11Ret rc = listTokenSlots(count))
    return rc;
  for (int i = 0; i < count; ++i) {
    CK_SLOT_INFO slotInfo;
    CK_TOKEN_INFO tokenInfo;
    if (readSlot(i, slotInfo, tokenInfo) != 0)
      continue;
    TokenDescription seen;
    buildTokenDescription(tokenInfo, slotInfo, i, seen);
    if (sameToken(seen, token)) {
      found = seen;
      found.slotIndex = i;
      return P11R_OK;
    }
  }
  return P11R_OK;
}

// Brings the index and reader name up to date, as those from an earlier listing may no longer
// hold. Without a match the description keeps its old values and the result is still P11R_OK.
Pkcs11Ret Pkcs11Utils::setSlotInfoForTokenDescription(TokenDescription& token)
{
  TokenDescription found;
  const Pkcs11Ret rc = findTokenSlot(token, found);
  if (rc == P11R_OK && found.slotIndex >= 0) {
    token.slotIndex = found.slotIndex;
    token.slotDescription = found.slotDescription;
  }
  return rc;
}

// Changes selectedSlot only; the description passed in stays as it is. If the token is not found,
// the previous selection remains and the result is P11R_OK.
Pkcs11Ret Pkcs11Utils::setSelectedSlot(TokenDescription& token)
{
  TokenDescription found;
  const Pkcs11Ret rc = findTokenSlot(token, found);
  if (rc == P11R_OK && found.slotIndex >= 0)
    selectedSlot = found.slotIndex;
  return rc;
}

namespace {

// The search texts of getTokenInfo; an empty one matches anything.
struct TokenCriteria {
  QString label, serialNumber, slotDescription, model, manufacturerId;

  // With no criterion at all getTokenInfo takes the first readable token and counts the others,
  // instead of looking for a match.
  bool empty() const
  {
    return label.isEmpty() && serialNumber.isEmpty() && slotDescription.isEmpty() && model.isEmpty() &&
           manufacturerId.isEmpty();
  }
  // The criteria that are given must all hold, compared exactly and with regard to case. Label "A"
  // with the other four empty matches whichever token is labelled "A".
  bool matches(const TokenDescription& t) const
  {
    auto ok = [](const QString& want, const QString& have) { return want.isEmpty() || want == have; };
    return ok(label, t.label) && ok(serialNumber, t.serialNumber) && ok(manufacturerId, t.manufacturerId) &&
           ok(slotDescription, t.slotDescription) && ok(model, t.model);
  }
};

void fillStrings(const TokenDescription& t, QString& label, QString& serialNumber, QString& slotDescription,
                 QString& model, QString& manufacturerId)
{
  label = t.label;
  serialNumber = t.serialNumber;
  slotDescription = t.slotDescription;
  model = t.model;
  manufacturerId = t.manufacturerId;
}

}  // namespace

// The five strings carry the criteria in and the token's data out. With criteria the first match
// ends the search. Without them the first readable token is taken and its slot selected, yet a
// second readable token makes the result P11R_MORE_THAN_ONE_CARD, with the first one's strings
// still filled in.
Pkcs11Ret Pkcs11Utils::getTokenInfo(QString& label, QString& serialNumber, QString& slotDescription, QString& model,
                                    QString& manufacturerId)
{
  // The criteria have to be copied before the strings are cleared below; the clearing makes a
  // search without a match return empty strings, not the caller's own criteria.
  const TokenCriteria want{label, serialNumber, slotDescription, model, manufacturerId};
  label.clear();
  serialNumber.clear();
  slotDescription.clear();
  model.clear();
  manufacturerId.clear();
  return searchSlots([&](int slot, const CK_SLOT_INFO& slotInfo, const CK_TOKEN_INFO& tokenInfo, bool taken) {
    // Once a token has been taken, later slots matter only for the count, and their data must not
    // overwrite the strings already filled in.
    if (taken)
      return SlotVerdict::Counted;
    TokenDescription t;
    buildTokenDescription(tokenInfo, slotInfo, slot, t);
    const bool first = want.empty();
    if (!first && !want.matches(t))
      return SlotVerdict::Counted;
    fillStrings(t, label, serialNumber, slotDescription, model, manufacturerId);
    selectedSlot = slot;
    // Taken lets the search run on so that further tokens are noticed; Found stops it, since a
    // match by criteria needs no count.
    return first ? SlotVerdict::Taken : SlotVerdict::Found;
  });
}

// Calls visit for the readable slots in index order and turns the verdicts into one result. Found
// ends the search with P11R_OK, Taken notes a success and goes on, Counted only raises the number,
// and Ignored leaves no trace. If slot 0 is Taken and slot 1 Counted, counted is 2 and the result
// P11R_MORE_THAN_ONE_CARD; if slot 1 cannot be read, counted stays 1 and the result is P11R_OK.
Pkcs11Ret Pkcs11Utils::searchSlots(const SlotVisitor& visit)
{
  int count = 0;
  if (const Pkcs11Ret rc = listTokenSlots(count))
    return rc;
  // The first failure, translated when it happened (the device's last CK_RV
  // changes with every later call).
  Pkcs11Ret firstFailure = P11R_OK;
  bool taken = false;
  int counted = 0;
  for (int slot = 0; slot < count; ++slot) {
    CK_SLOT_INFO slotInfo;
    CK_TOKEN_INFO tokenInfo;
    if (const int rc = readSlot(slot, slotInfo, tokenInfo)) {
      if (firstFailure == P11R_OK)
        firstFailure = translateError(rc);
      continue;
    }
    const SlotVerdict verdict = visit(slot, slotInfo, tokenInfo, taken);
    if (verdict == SlotVerdict::Found)
      return P11R_OK;
    if (verdict == SlotVerdict::Ignored)
      continue;
    ++counted;
    taken = taken || verdict == SlotVerdict::Taken;
  }
  // A reading failure on some slot is reported only when no token was taken. P11R_NO_CARD
  // therefore means that every listed slot was read and none was accepted.
  if (taken)
    return counted >= 2 ? P11R_MORE_THAN_ONE_CARD : P11R_OK;
  return firstFailure != P11R_OK ? firstFailure : P11R_NO_CARD;
}

// Gives two answers: the return value tells whether the slot exists in a fresh listing,
// readFailure whether its records could be read. The two records are read independently, so a
// failed slot record still leaves the token's strings. Callers weigh this differently:
// checkLibraryForCard rejects such a slot, while getTokenInfo may accept it.
Pkcs11Ret Pkcs11Utils::describeSlot(int slotIndex, TokenDescription& token, Pkcs11Ret& readFailure)
{
  readFailure = P11R_OK;
  int count = 0;
  if (const Pkcs11Ret rc = listTokenSlots(count))
    return rc;
  if (slotIndex < 0 || slotIndex >= count)
    return P11R_NO_CARD;
  CK_SLOT_INFO slotInfo;
  CK_TOKEN_INFO tokenInfo;
  std::memset(&slotInfo, 0, sizeof slotInfo);
  std::memset(&tokenInfo, 0, sizeof tokenInfo);
  // A failed reading leaves its strings empty; the first failure is kept,
  // translated at once (the device's last CK_RV changes with the next call).
  if (const int rc = device->getSlotInfo(slotIndex, &slotInfo)) {
    readFailure = translateError(rc);
    // Cleared again because a failing call may already have written part of the record.
    std::memset(&slotInfo, 0, sizeof slotInfo);
  }
  if (const int rc = device->getTokenInfo(slotIndex, &tokenInfo)) {
    if (readFailure == P11R_OK)
      readFailure = translateError(rc);
    std::memset(&tokenInfo, 0, sizeof tokenInfo);
  }
  buildTokenDescription(tokenInfo, slotInfo, slotIndex, token);
  return P11R_OK;
}

// Checks a single slot against the criteria in the strings. Unlike the searching overload it
// leaves the strings as they were when the slot does not match. Without criteria a listed slot is
// accepted even if its records could not be read; with criteria a reading failure is returned in
// preference to P11R_NO_CARD.
Pkcs11Ret Pkcs11Utils::getTokenInfo(int slotIndex, QString& label, QString& serialNumber, QString& slotDescription,
                                    QString& model, QString& manufacturerId)
{
  TokenDescription t;
  Pkcs11Ret readFailure = P11R_OK;
  if (const Pkcs11Ret rc = describeSlot(slotIndex, t, readFailure))
    return rc;
  const TokenCriteria want{label, serialNumber, slotDescription, model, manufacturerId};
  if (want.empty() || want.matches(t)) {
    fillStrings(t, label, serialNumber, slotDescription, model, manufacturerId);
    selectedSlot = slotIndex;
    return P11R_OK;
  }
  return readFailure != P11R_OK ? readFailure : P11R_NO_CARD;
}

// The device tracks one session at a time, so one on another slot is closed first. A session
// already on the slot is reused whatever mode it was opened in: readOnly matters only when a new
// one is opened. Returns the device's raw code, 0 for success.
int Pkcs11Utils::sessionOn(int slotIndex, int readOnly)
{
  if (device->isSession == slotIndex)
    return 0;
  if (device->isSession != -1)
    (void)device->closeSession();
  return device->openSession(slotIndex, readOnly);
}

// ---------------------------------------------------------------- sessions

Pkcs11Ret Pkcs11Utils::setProxy(const QString& proxyAddress, int port, const QString& user, const QString& password)
{
  if (!loaded())
    return P11R_NOT_SUPPORTED;
  // A port the module cannot be given is refused before the call.
  if (port < 0 || port > 65535)
    return P11R_GENERAL_ERROR;
  // The password passes through two buffers, this one and the std::string the device takes, and
  // both are zeroed on return.
  const SecretBytes secret(password.toUtf8());
  const SecretString secretText(secret.data(), secret.size());
  return translateError(
      device->setProxy(proxyAddress.toUtf8().toStdString(), port, user.toUtf8().toStdString(), secretText.get()));
}

// Logs in on the selected slot in a new session, closing the previous one first. The session stays
// open afterwards, also when the login fails; the next login or changePin closes it.
Pkcs11Ret Pkcs11Utils::login(const QString& pin, unsigned long userType)
{
  if (!loaded())
    return P11R_LIBRARY_INIT_ERROR;
  if (device->isSession != -1)
    (void)device->closeSession();
  if (const int rc = device->openSession(selectedSlot, 0))
    return translateError(rc);
  {
    // Published before device->login, which may wait long for the user, so that endPendingLogin
    // can close the session from another thread meanwhile. The lock must not be held across the
    // login: endPendingLogin would then wait for the very call it has to end.
    std::lock_guard<std::mutex> lock(pendingMutex);
    pendingModule = device->module;
    pendingSession = device->hSession;
  }
  const SecretBytes bytes(pin.toLocal8Bit());
  const int rc = device->login(bytes.data(), bytes.size(), userType);
  {
    // Withdrawn as soon as the login returns, so that a late endPendingLogin finds nothing and
    // does not close a session already in use.
    std::lock_guard<std::mutex> lock(pendingMutex);
    pendingModule.reset();
    pendingSession = 0;
  }
  return translateError(rc);
}

// Ends the login that another thread is waiting in, and does nothing when none is pending. It
// calls the module's function table directly and leaves the device's own record of its session
// unchanged.
void Pkcs11Utils::endPendingLogin()
{
  std::shared_ptr<PKCS11LibInfo> module;
  CK_SESSION_HANDLE session = 0;
  {
    // The swap takes the pair out under the lock, so of two simultaneous calls only one gets the
    // handle and the session is closed once. The shared pointer keeps the module's record alive
    // for the close, which runs after the lock is released.
    std::lock_guard<std::mutex> lock(pendingMutex);
    module.swap(pendingModule);
    std::swap(session, pendingSession);
  }
  if (module && session != 0)
    (void)module->functions.C_CloseSession(session);
}

// Logs in on a session whose handle goes to the caller, who ends it with closeSession(session). It
// uses the given slot, not selectedSlot, and is not announced to endPendingLogin. Whenever the
// pointer is valid, *session is 0 after a failure.
Pkcs11Ret Pkcs11Utils::login(int slotIndex, const QString& pin, unsigned long userType, unsigned long* session)
{
  if (session == nullptr)
    return P11R_GENERAL_ERROR;
  *session = 0;
  if (!loaded())
    return P11R_LIBRARY_INIT_ERROR;
  CK_SESSION_HANDLE handle = 0;
  if (const int rc = device->openSession(slotIndex, &handle, 0))
    return translateError(rc);
  const SecretBytes bytes(pin.toLocal8Bit());
  const int rc = device->loginOnSession(bytes.data(), bytes.size(), &handle, userType);
  if (rc != 0) {
    // The caller gets no session to close after a failure.
    const Pkcs11Ret code = translateError(rc);
    (void)device->module->functions.C_CloseSession(handle);
    return code;
  }
  *session = handle;
  return P11R_OK;
}

Pkcs11Ret Pkcs11Utils::closeSession(unsigned long session)
{
  if (!loaded() || !device->module)
    return P11R_LIBRARY_INIT_ERROR;
  const CK_FUNCTION_LIST& f = device->module->functions;
  // Both calls are made before either result is looked at, so a failed logout does not leave the
  // session open.
  const CK_RV out = f.C_Logout(session);
  const CK_RV closed = f.C_CloseSession(session);
  // A session that was never logged in is no error here. When both calls fail, the logout's
  // failure is the one reported.
  if (out != CKR_OK && out != CKR_USER_NOT_LOGGED_IN) {
    // The module was called directly, past the device, so its answer has to be stored by hand for
    // translateError to find it in lastRv.
    device->lastRv = out;
    return translateError(E_P11D_PKCS);
  }
  if (closed != CKR_OK) {
    device->lastRv = closed;
    return translateError(E_P11D_PKCS);
  }
  return P11R_OK;
}

// Takes no slot and opens no session, unlike the PIN methods, which hand selectedSlot to the
// device. getTokenList opens a session on the slot before it asks the device for the same data.
Pkcs11Ret Pkcs11Utils::getTokenData(bool& notActivated, bool& agentAuthenticated, bool& cloudToken)
{
  if (!loaded())
    return P11R_LIBRARY_INIT_ERROR;
  return translateError(device->getTokenData(notActivated, agentAuthenticated, cloudToken));
}

// ---------------------------------------------------------------- PINs and cards

namespace {

const unsigned char* bytesOf(const SecretBytes& b) { return reinterpret_cast<const unsigned char*>(b.data()); }

// A PIN converted to UTF-8 for the vendor operations, in a std::string that
// is zeroed when it goes (its QByteArray source too).
class Utf8Secret {
public:
  explicit Utf8Secret(const QString& text) : bytes_(text.toUtf8()), text_(bytes_.data(), bytes_.size()) {}
  const std::string& get() const { return text_.get(); }

private:
  // bytes_ has to stay declared before text_: members are initialised in the order of declaration,
  // and text_ copies from bytes_.
  SecretBytes bytes_;
  SecretString text_;
};

void pinBox(QMessageBox::Icon icon, const QString& text)
{
  MorvelanMessageBox box(icon, QString(), text, QMessageBox::Ok);
  box.exec();
}

}  // namespace

// Works in a session of its own: one that is open is closed first, and the new one is closed at
// the end. A caller that was logged in has no session left and must log in again.
Pkcs11Ret Pkcs11Utils::changePin(const QString& oldPin, const QString& newPin)
{
  if (!loaded())
    return P11R_LIBRARY_INIT_ERROR;
  if (device->isSession != -1)
    (void)device->closeSession();
  if (const int rc = device->openSession(selectedSlot, 0))
    return translateError(rc);
  const SecretBytes oldBytes(oldPin.toUtf8());
  const SecretBytes newBytes(newPin.toUtf8());
  // Translated before the session closes: closing sets the last CK_RV anew.
  const Pkcs11Ret rc =
      translateError(device->changePIN(bytesOf(oldBytes), oldBytes.size(), bytesOf(newBytes), newBytes.size()));
  (void)device->closeSession();
  return rc;
}

// Same steps as the overload above, but userType tells the device whose PIN is meant instead of
// leaving that to its default.
Pkcs11Ret Pkcs11Utils::changePin(const QString& oldPin, const QString& newPin, unsigned int userType)
{
  if (!loaded())
    return P11R_LIBRARY_INIT_ERROR;
  if (device->isSession != -1)
    (void)device->closeSession();
  if (const int rc = device->openSession(selectedSlot, 0))
    return translateError(rc);
  const SecretBytes oldBytes(oldPin.toUtf8());
  const SecretBytes newBytes(newPin.toUtf8());
  const Pkcs11Ret rc = translateError(
      device->changePIN(bytesOf(oldBytes), oldBytes.size(), bytesOf(newBytes), newBytes.size(), userType));
  (void)device->closeSession();
  return rc;
}

// Without a module the outputs are not written, so callers give them starting values, as
// checkLibraryForCard does.
Pkcs11Ret Pkcs11Utils::getPinInfo(int& minLen, int& maxLen, PKCS11Device::PINState& state, int& triesLeft,
                                  bool& cannotUnblock)
{
  if (!loaded())
    return P11R_LIBRARY_INIT_ERROR;
  return translateError(device->getPinInfo(minLen, maxLen, state, triesLeft, cannotUnblock, selectedSlot));
}

Pkcs11Ret Pkcs11Utils::getPinState(PKCS11Device::PINState& state)
{
  if (!loaded())
    return P11R_LIBRARY_INIT_ERROR;
  return translateError(device->getPinState(state, selectedSlot));
}

// A bound of 0 means unknown. A token that reports 4 and CK_UNAVAILABLE_INFORMATION gives minLen 4
// and maxLen 0, because the two are judged separately. The cap of 0xFFFF also keeps the conversion
// to int in range.
Pkcs11Ret Pkcs11Utils::getTokenPinLengths(int& minLen, int& maxLen)
{
  if (!loaded())
    return P11R_LIBRARY_INIT_ERROR;
  CK_TOKEN_INFO tokenInfo;
  std::memset(&tokenInfo, 0, sizeof tokenInfo);
  if (const int rc = device->getTokenInfo(selectedSlot, &tokenInfo))
    return translateError(rc);
  // CK_UNAVAILABLE_INFORMATION and other values past any real PIN length
  // say nothing about the bounds.
  const auto length = [](CK_ULONG value) { return value > 0xFFFF ? 0 : static_cast<int>(value); };
  minLen = length(tokenInfo.ulMinPinLen);
  maxLen = length(tokenInfo.ulMaxPinLen);
  return P11R_OK;
}

Pkcs11Ret Pkcs11Utils::initCard(const QString& transportPin, const QString& newPin, const QString& newPuk)
{
  if (!loaded())
    return P11R_LIBRARY_INIT_ERROR;
  const Utf8Secret transport(transportPin), pin(newPin), puk(newPuk);
  unsigned long status = 0;
  bool expired = false;
  const int rc = device->initCard(transport.get(), pin.get(), puk.get(), selectedSlot, &status, &expired);
  // The module's status values are negative numbers carried in an unsigned type; with all bits set
  // the status reads as -1, unavailable.
  const long pinStatus = static_cast<long>(status);
  // The device refuses a user PIN that is in normal use (any status but not
  // initialised or unavailable, without the transport state) with
  // CKR_USER_PIN_NOT_INITIALIZED: for the caller the card is set up already.
  const bool initialised = rc == E_P11D_PKCS && device->lastRv == CKR_USER_PIN_NOT_INITIALIZED &&
                           !(expired && pinStatus >= CKS_KARVEN_PIN_LAST_TRY && pinStatus <= CKS_KARVEN_PIN_4_TRIES) &&
                           pinStatus != CKS_KARVEN_PIN_NOT_INITIALIZED &&
                           pinStatus != CKS_KARVEN_PIN_STATUS_UNAVAILABLE;
  // Has to be tested before translateError, which maps the same lastRv to
  // P11R_CARD_NOT_INITIALIZED, the opposite message. With three tries left and expired false the
  // card counts as set up already; with expired true it is still in the transport state, and the
  // ordinary translation applies.
  if (initialised)
    return P11R_CARD_ALREADY_INITIALIZED;
  return translateError(rc);
}

Pkcs11Ret Pkcs11Utils::activateCard(const QString& newAdminPin)
{
  if (!loaded())
    return P11R_LIBRARY_INIT_ERROR;
  const Utf8Secret pin(newAdminPin);
  return translateError(device->activateCard(pin.get(), selectedSlot));
}

Pkcs11Ret Pkcs11Utils::initPin(const QString& adminPin, const QString& newPin)
{
  if (!loaded())
    return P11R_LIBRARY_INIT_ERROR;
  const Utf8Secret admin(adminPin), pin(newPin);
  return translateError(device->initPin(admin.get(), pin.get(), selectedSlot));
}

// Explains one case to the user itself: result -14 with a non-zero status, meaning that the PIN
// was not in a state to be unblocked. Other results, success included, go back translated and
// without a message.
Pkcs11Ret Pkcs11Utils::unlockPin(const QString& puk, const QString& newPin)
{
  if (!loaded())
    return P11R_LIBRARY_INIT_ERROR;
  unsigned long status = 0;
  int rc = 0;
  {
    // The inner block ends the life of both secrets before a message box can open, so they are
    // already zeroed while the box waits for the user.
    const Utf8Secret pukText(puk), pin(newPin);
    rc = device->unlockPin(pukText.get(), pin.get(), selectedSlot, &status);
  }
  const long pinStatus = static_cast<long>(status);
  if (rc != -14 || pinStatus == 0)
    return translateError(rc);
  // Nothing was unblocked: the user is told why.
  Pkcs11Ret result = P11R_TOKEN_ACCESS_ERROR;
  // A status of 2 shows two tries left and returns P11R_OK, since the PIN works although the new
  // one was not set. A status that fits none of the branches, such as blocked (-3), shows no box
  // and returns P11R_TOKEN_ACCESS_ERROR.
  if (pinStatus == CKS_KARVEN_PIN_NOT_INITIALIZED) {
    pinBox(QMessageBox::Critical, tr("PIN użytkownika nie jest zainicjalizowany."));
  } else if (pinStatus == CKS_KARVEN_PIN_STATUS_UNAVAILABLE) {
    pinBox(QMessageBox::Critical, tr("Status PIN'u użytkownika jest nieznany."));
  } else if (pinStatus > 0) {
    pinBox(QMessageBox::Information, tr("PIN użytkownika nie jest zablokowany.") + QLatin1Char('\n') +
                                         tr("Liczba pozostałych prób : ") + QString::number(pinStatus));
    result = P11R_OK;
  }
  (void)device->closeSession();
  return result;
}

// ---------------------------------------------------------------- results

Pkcs11Ret Pkcs11Utils::translateError(int deviceResult)
{
  // E_P11D_PKCS says only that the module answered with an error, and which one is in lastRv,
  // which later device calls overwrite. Codes not listed become P11R_GENERAL_ERROR, so a new
  // device code needs a case here to be told apart.
  switch (deviceResult) {
  case 0: return P11R_OK;
  case E_P11D_PKCS:
    // Without a device there is no lastRv, and the general error is assumed. A PIN of the wrong
    // length and a wrong PIN both become P11R_WRONG_PIN, so callers cannot tell them apart by the
    // code.
    switch (device ? device->lastRv : CKR_GENERAL_ERROR) {
    case CKR_PIN_LOCKED: return P11R_PIN_BLOCKED;
    case CKR_PIN_INCORRECT:
    case CKR_PIN_INVALID:
    case CKR_PIN_LEN_RANGE: return P11R_WRONG_PIN;
    case CKR_FUNCTION_NOT_SUPPORTED: return P11R_NOT_SUPPORTED;
    case CKR_TOKEN_NOT_PRESENT:
    case CKR_TOKEN_NOT_RECOGNIZED: return P11R_NO_CARD;
    case CKR_USER_PIN_NOT_INITIALIZED: return P11R_CARD_NOT_INITIALIZED;
    default: return P11R_GENERAL_ERROR;
    }
  case E_P11D_MEMORY: return P11R_NO_MEMORY;
  case E_P11D_LOAD:
  case E_P11D_NO_INTERFACE: return P11R_LIBRARY_INIT_ERROR;
  case E_P11D_NO_ATTRIBUTE: return P11R_DATA_NOT_AVAILABLE;
  case E_P11D_NO_TOKEN: return P11R_NO_CARD;
  case -13: return P11R_NOT_SUPPORTED;
  case -14: return P11R_TOKEN_ACCESS_ERROR;
  default: return P11R_GENERAL_ERROR;
  }
}

QString Pkcs11Utils::octetsText(unsigned long value)
{
  if (value == CK_UNAVAILABLE_INFORMATION)
    return QStringLiteral("-");
  if (value <= static_cast<unsigned long>(INT_MAX))
    return tr("%n bajtów", nullptr, static_cast<int>(value));
  // Past int's range the form is that of the last two digits (which is all
  // the plural rules read), shown with the whole number.
  const int form = static_cast<int>(value % 100) + 100;
  // For 3000000001 the form is 1 + 100 = 101: the text is built with "101", and those digits are
  // then replaced by the whole number. Adding 100 keeps the form from being 1, which would select
  // the singular.
  return tr("%n bajtów", nullptr, form).replace(QString::number(form), QString::number(value));
}

// Only code 0 gives an empty text. Unlisted codes get the general message, so a caller can show
// the result for any failure.
QString Pkcs11Utils::getErrorText(int code)
{
  switch (code) {
  case 0: return QString();
  case 3: return tr("Wprowadzono niepoprawny PIN");
  case 5: return tr("PIN zablokowany.");
  case 6: return tr("Karta została już wcześniej zainicjowana.");
  case 7: return tr("Karta nie została zainicjowana.");
  case 8: return tr("Błąd podczas sprawdzania stanu karty. Nieznany status PIN'u użytkownika.");
  case 9: return tr("Nie znaleziono czytnika.");
  case 10: return tr("Nie znaleziono karty.");
  case 12: return tr("Brak pamięci.");
  case 13: return tr("Operacja nie jest dostępna dla danej biblioteki PKCS#11.");
  case 14: return tr("Błąd podczas inicjowania biblioteki PKCS#11.");
  case 15: return tr("Nie można wczytać certyfikatu użytkownika.");
  case 16: return tr("Znaleziono więcej niż jedną kartę.");
  case 18: return tr("Karta nie została aktywowana.");
  default: return tr("Błąd podczas wykonywania operacji na urządzeniu pkcs11.");
  }
}

// ---------------------------------------------------------------- card check

namespace {

QString tokenNotFoundText()
{
  return Pkcs11Utils::tr("Token PKCS#11 nie został odnaleziony. Sprawdź, czy urządzenie jest podłączone do komputera.");
}

// A failure of one slot's examination as the result of the check.
std::pair<int, QString> slotFailure(int code)
{
  // A missing reader and a missing card share one text here, in place of the separate ones
  // getErrorText has.
  if (code == Pkcs11Utils::P11R_NO_READER || code == Pkcs11Utils::P11R_NO_CARD)
    return {code, tokenNotFoundText()};
  return {code, Pkcs11Utils::getErrorText(code)};
}

// The maker's name as its cards carry it; compared upper-cased and never
// translated (the card does not change with the user's language).
const char kMakerName[] = "Novari TRELK Sp. z o.o.";

}  // namespace

// Examines the slots in order and returns a code with the text to show; an empty text means there
// is nothing to show. selectedSlot ends on the accepted slot or, after a failure, on the last slot
// that could be read.
std::pair<int, QString> Pkcs11Utils::checkLibraryForCard(const QString& modulePath)
{
  // The code is flattened to P11R_GENERAL_ERROR while the text keeps the cause. checkCard would
  // otherwise take a load failure translated to P11R_NO_CARD for a missing card and not name the
  // library.
  if (const Pkcs11Ret loadedRc = initLibrary(modulePath))
    return {P11R_GENERAL_ERROR, getErrorText(loadedRc)};
  int count = 0;
  switch (initSlots(count)) {
  case P11R_OK: break;
  case P11R_NO_READER: return {P11R_NO_READER, tr("Nie znaleziono czytnika.")};
  case P11R_NO_CARD: return {P11R_NO_CARD, tr("Nie znaleziono karty lub tokenu PKCS#11")};
  default: return {P11R_GENERAL_ERROR, QString()};
  }

  const QString maker = QString::fromUtf8(kMakerName).toUpper();
  // Only the last slot's failure can become the result; a usable card on
  // any slot ends the check at once.
  std::vector<PKCS11Device::PINState> remembered;
  for (int slot = 0; slot < count; ++slot) {
    const bool last = slot == count - 1;
    TokenDescription token;
    Pkcs11Ret readFailure = P11R_OK;
    Pkcs11Ret rc = describeSlot(slot, token, readFailure);
    // A token whose records cannot be read is no usable card.
    if (rc == P11R_OK)
      rc = readFailure;
    if (rc != P11R_OK) {
      if (last)
        return slotFailure(rc);
      continue;
    }
    // Must be set before getPinInfo below, which asks about the selected slot. A token of another
    // maker is accepted right after this, without a look at its PIN.
    selectedSlot = slot;
    if (token.manufacturerId.toUpper() != maker)
      return {P11R_OK, QString()};

    int minLen = 0, maxLen = 0, triesLeft = 0;
    bool cannotUnblock = false;
    PKCS11Device::PINState state = PKCS11Device::PINSTATE_UNKNOWN;
    if (const Pkcs11Ret info = getPinInfo(minLen, maxLen, state, triesLeft, cannotUnblock)) {
      if (last)
        return slotFailure(info);
      continue;
    }
    bool notActivated = false, agentAuthenticated = false, cloudToken = false;
    const Pkcs11Ret data = getTokenData(notActivated, agentAuthenticated, cloudToken);
    if (data == P11R_OK && notActivated) {
      if (last)
        return {P11R_CARD_NOT_ACTIVATED, tr("Karta nie została aktywowana.")};
      continue;
    }
    // Token data that the module or card does not offer is no failure: the PIN state alone then
    // decides.
    if (data == P11R_OK || data == P11R_NOT_SUPPORTED || data == P11R_DATA_NOT_AVAILABLE) {
      if (state == PKCS11Device::PINSTATE_OK)
        return {P11R_OK, QString()};
      // Remembered states count only if the loop runs to its end. With a blocked PIN on slot 0 and
      // a card not activated on slot 1, the last slot returns P11R_CARD_NOT_ACTIVATED and the
      // blocked state is not mentioned.
      remembered.push_back(state);
      continue;
    }
    if (last)
      return slotFailure(data);
  }

  // The tests that follow rank the remembered states regardless of slot order: blocked, then
  // expired or not initialised, then unknown. An expired PIN on slot 0 and a blocked one on slot 1
  // give the blocked message.
  auto any = [&remembered](std::initializer_list<PKCS11Device::PINState> states) {
    for (PKCS11Device::PINState r : remembered)
      for (PKCS11Device::PINState s : states)
        if (r == s)
          return true;
    return false;
  };
  if (any({PKCS11Device::PINSTATE_BLOCKED}))
    return {P11R_GENERAL_ERROR, tr("PIN zablokowany.")};
  if (any({PKCS11Device::PINSTATE_EXPIRED, PKCS11Device::PINSTATE_NOT_INITIALIZED}))
    return {P11R_GENERAL_ERROR,
            tr("PIN użytkownika nie został aktywowany!") + QLatin1Char('\n') +
                tr("Nie można użyć karty, dopóki nie zostanie przeprowadzona aktywacja za pomocą PINu "
                   "trasportowego.") +
                QLatin1Char('\n') +
                tr("W celu aktywacji karty wybierz przycisk \"Aktywuj kartę\" z zakładki \"Karta\".")};
  if (any({PKCS11Device::PINSTATE_UNKNOWN}))
    return {P11R_GENERAL_ERROR,
            tr("Błąd podczas sprawdzania stanu karty. Nieznany status PIN'u użytkownika.")};
  return {P11R_GENERAL_ERROR, QString()};
}

// Tries the modules of a list separated by semicolons; the first with a usable card ends the check
// and stays loaded. Its result is otherwise that of the last module tried.
Pkcs11Ret Pkcs11Utils::checkCard(const QString& modulePaths)
{
  std::pair<int, QString> result{P11R_GENERAL_ERROR, QString()};
  for (const QString& path : modulePaths.split(QLatin1Char(';'))) {
    result = checkLibraryForCard(path);
    if (result.first == P11R_OK)
      return P11R_OK;
    // Other problems are shown at once with the module's path. A missing reader or card waits
    // until after the loop, so two modules that both find no card lead to one box, not two.
    if (result.first != P11R_NO_READER && result.first != P11R_NO_CARD && !result.second.isEmpty())
      critical(tr("Dla biblioteki: ") + path + QLatin1Char(' ') + result.second);
  }
  if (result.first == P11R_NO_READER || result.first == P11R_NO_CARD)
    critical(result.second);
  return static_cast<Pkcs11Ret>(result.first);
}

// Looks up the slot whose description equals slotName and returns the time in its token record. An
// empty slotName takes the first slot with an open session instead: its description is returned
// and its slot selected, while validityTime stays empty.
Pkcs11Ret Pkcs11Utils::getTokenValidityTime(QString& validityTime, QString& slotName)
{
  validityTime.clear();
  if (!loaded())
    return P11R_GENERAL_ERROR;
  const QString wanted = slotName;
  slotName.clear();
  return searchSlots([&](int slot, const CK_SLOT_INFO& slotInfo, const CK_TOKEN_INFO& tokenInfo, bool taken) {
    // Without an open session the remote-signing session is not valid at all.
    if (tokenInfo.ulSessionCount == 0)
      return SlotVerdict::Ignored;
    if (taken)
      return SlotVerdict::Counted;
    // The description is trimmed here, so a name the caller passes matches only if it has no
    // surrounding blanks.
    const QString description = field(slotInfo.slotDescription, sizeof slotInfo.slotDescription);
    if (wanted.isEmpty()) {
      slotName = description;
      selectedSlot = slot;
      return SlotVerdict::Taken;
    }
    if (wanted != description)
      return SlotVerdict::Counted;
    validityTime = field(tokenInfo.utcTime, sizeof tokenInfo.utcTime);
    slotName = description;
    return SlotVerdict::Found;
  });
}

Pkcs11Ret Pkcs11Utils::getTokenValidityTime(QString& validityTime, const QString& slotName)
{
  // The other overload writes the name it found back into its argument; the copy takes that, and
  // the caller's text stays unchanged.
  QString name = slotName;
  return getTokenValidityTime(validityTime, name);
}

// ---------------------------------------------------------------- token selection

bool Pkcs11Utils::selectToken(TokenDescription& token, bool notActivated, bool anyActivationState,
                              bool includeTolvoTokens, bool requirePublicKey, bool requireNoCertificate,
                              bool idPrimeSignatureOnly, QList<QString> libraryPaths)
{
  // Cleared first, so that a false result (no candidate, a cancelled dialog, a failed listing)
  // leaves an empty description. A single candidate is taken without asking; several open a modal
  // dialog.
  token = TokenDescription();
  QList<TokenDescription> candidates;
  if (libraryPaths.isEmpty()) {
    if (getTokenList(candidates, requirePublicKey, requireNoCertificate) != P11R_OK)
      return false;
  } else {
    // Each initLibrary replaces the module before it, so after the loop the last one that loaded
    // is active, and the slot indexes collected belong to different modules. The path stored with
    // each token tells which.
    for (const QString& path : libraryPaths) {
      // A module that cannot be loaded or listed is skipped; a failed load
      // leaves no module behind, so a later call tries it again.
      if (initLibrary(path) != P11R_OK)
        continue;
      QList<TokenDescription> tokens;
      if (getTokenList(tokens, requirePublicKey, requireNoCertificate) == P11R_OK)
        candidates.append(tokens);
    }
  }
  TokenFilter filter;
  filter.notActivated = notActivated;
  filter.anyActivationState = anyActivationState;
  filter.includeTolvoTokens = includeTolvoTokens;
  filter.idPrimeSignatureOnly = idPrimeSignatureOnly;
  filter.activatorRule = kActivatorProgram;
  // Works on the list in place; the tests below see only the tokens that passed the filter.
  filterTokenCandidates(candidates, filter);

  TokenDescription chosen;
  if (candidates.isEmpty())
    return false;
  if (candidates.size() == 1) {
    chosen = candidates.first();
  } else {
    SelectTokenDialog dialog(nullptr);
    dialog.setTokens(candidates);
    if (dialog.exec() != QDialog::Accepted)
      return false;
    chosen = dialog.getSelectedToken();
  }
  token = chosen;
  // The loading step after this leaves selectedSlot alone, and does nothing if the chosen token's
  // module is the one still loaded.
  selectedSlot = chosen.slotIndex;
  (void)initLibrary(chosen.libraryPath);
  return true;
}

namespace {

bool sameTrimmed(const QString& a, const QString& b) { return a.trimmed() == b.trimmed(); }

}  // namespace

// Selects the first token whose three strings match with outer blanks ignored. A failed listing
// leaves the list empty and so ends in false, the same answer as no match; the previous selection
// then stays.
bool Pkcs11Utils::selectTokenBySerialNumberAndName(const QString& serialNumber, const QString& label,
                                                   const QString& slotDescription)
{
  QList<TokenDescription> tokens;
  (void)getTokenList(tokens, false, false);
  for (const TokenDescription& t : tokens) {
    if (sameTrimmed(t.serialNumber, serialNumber) && sameTrimmed(t.label, label) &&
        sameTrimmed(t.slotDescription, slotDescription)) {
      selectedSlot = t.slotIndex;
      return true;
    }
  }
  return false;
}

// Without the serial number, tokens of equal label and reader name cannot be told apart, and the
// first one listed is selected.
bool Pkcs11Utils::selectTokenByName(const QString& label, const QString& slotDescription)
{
  QList<TokenDescription> tokens;
  (void)getTokenList(tokens, false, false);
  for (const TokenDescription& t : tokens) {
    if (sameTrimmed(t.label, label) && sameTrimmed(t.slotDescription, slotDescription)) {
      selectedSlot = t.slotIndex;
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------- certificates on the token

namespace {

// RSA moduli above 16384 bits are not taken from a token.
constexpr unsigned long kMaxModulusBytes = 16384 / 8;

// The usage part of a certificate object's label: "SGN" for signing (bit 0
// or 1 of the key usage), "ENC" for encryption (bit 2 or 3), both joined by
// "_"; "UNKNOWN" without a key usage that decodes.
QString usageOfLabel(const SignedCertificate& certificate)
{
  const Extension* ext = certificate.tbsCertificate.extensions.inner.findExtension(OID_KEY_USAGE);
  if (ext == nullptr)
    return QStringLiteral("UNKNOWN");
  ASNbitstr usage;
  // The bit string has to fill the extension value exactly; leftover bytes count as a usage that
  // does not decode.
  const long read = usage.readFromOctStr(&ext->extnValue, 0);
  if (read <= 0 || read != ext->extnValue.lenOfBody())
    return QStringLiteral("UNKNOWN");
  QString text;
  // Bits 0 and 2 together give "SGN_ENC". A usage that decodes but has none of the first four
  // bits, such as certificate signing alone, gives an empty text, and installCert's label then
  // ends in the hyphen.
  if (usage[0] != 0 || usage[1] != 0)
    text = QStringLiteral("SGN");
  if (usage[2] != 0 || usage[3] != 0) {
    if (!text.isEmpty())
      text += QLatin1Char('_');
    text += QStringLiteral("ENC");
  }
  return text;
}

// One attribute of an object as bytes; false when it cannot be read or is
// empty.
bool readAttribute(PKCS11ExtDevice& device, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type, std::string& out)
{
  // The device allocates the buffer, and the guard takes charge of it before the first return, so
  // a failed read does not leak it. On failure out keeps its earlier content.
  char* value = nullptr;
  unsigned long length = 0;
  const int rc = device.getObjectAttribute(object, type, &value, length);
  HeapBufferGuard<char> guard(&value, true);
  if (rc != 0 || value == nullptr || length == 0)
    return false;
  out.assign(value, length);
  return true;
}

// A DER certificate that fills its buffer exactly.
bool parseCertificate(const std::string& der, SignedCertificate& certificate)
{
  const long length = static_cast<long>(der.size());
  // readFromBuff returns the number of bytes it used. A 1000-byte value whose certificate ends at
  // byte 990 is therefore refused, and an empty value is refused before parsing.
  return length > 0 && certificate.readFromBuff(der.data(), length, 0) == length;
}

// The CKA_VALUE of a certificate object, read and parsed.
bool readCertificateValue(PKCS11ExtDevice& device, CK_OBJECT_HANDLE object, std::string& der,
                          SignedCertificate& certificate)
{
  return readAttribute(device, object, CKA_VALUE, der) && parseCertificate(der, certificate);
}

}  // namespace

// Prepares everything taken from the certificate before the device is touched, so an unencodable
// certificate fails without a change on the token. The name "Work" with a signing certificate
// gives the label "Work-SGN"; an empty name passes no label at all.
Pkcs11Ret Pkcs11Utils::installCert(const SignedCertificate& certificate, const QString& name)
{
  QByteArray label;
  if (!name.isEmpty())
    label = (name + QLatin1Char('-') + usageOfLabel(certificate)).toLocal8Bit();
  // The object's identifier is the 20-byte SHA-1 hash of the public key, so it depends on the key
  // alone and a renewed certificate for the same key gets the same one.
  unsigned char keyId[20];
  if (!certificate.tbsCertificate.subjectPublicKeyInfo.computeKeyIdentifierSha1Hash(keyId))
    return P11R_GENERAL_ERROR;
  std::vector<char> der, subject;
  if (certificate.writeToVector(der) <= 0 || certificate.tbsCertificate.subject.writeToVector(subject) <= 0)
    return P11R_GENERAL_ERROR;
  if (!loaded())
    return P11R_TOKEN_ACCESS_ERROR;
  CK_OBJECT_HANDLE object = 0;
  const int rc = device->addKeyCertificate(
      object, reinterpret_cast<const unsigned char*>(der.data()), der.size(),
      reinterpret_cast<const unsigned char*>(subject.data()), subject.size(),
      name.isEmpty() ? nullptr : label.constData(), keyId, sizeof keyId, nullptr, 0, nullptr, 0);
  return rc == 0 ? P11R_OK : P11R_TOKEN_ACCESS_ERROR;
}

// Finds the objects by comparing the parsed certificates, not by label or identifier; values that
// cannot be read are passed over. A failed deletion stops the work at once, and copies deleted
// before it stay deleted. Without a match the result is P11R_GENERAL_ERROR.
Pkcs11Ret Pkcs11Utils::removeCert(const SignedCertificate& certificate)
{
  if (!loaded())
    return P11R_GENERAL_ERROR;
  std::vector<CK_OBJECT_HANDLE> handles;
  if (const int rc = device->getAllKeyCertHandles(handles, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                                  false))
    return translateError(rc);
  bool deleted = false;
  for (CK_OBJECT_HANDLE object : handles) {
    std::string der;
    SignedCertificate seen;
    if (!readCertificateValue(*device, object, der, seen) || !(seen == certificate))
      continue;
    // Every copy goes: the search goes on after a deletion.
    if (const int rc = device->deleteObject(object))
      return translateError(rc);
    deleted = true;
  }
  return deleted ? P11R_OK : P11R_GENERAL_ERROR;
}

// The answer is in found: P11R_OK with found false means that no searched token showed the
// certificate. The device's session moves from slot to slot and is closed after each one searched,
// so a session open on entry does not outlive the search.
Pkcs11Ret Pkcs11Utils::findUserQualCert(SignedCertificate* certificate, bool& found)
{
  found = false;
  if (certificate == nullptr)
    return P11R_GENERAL_ERROR;
  if (!loaded())
    return P11R_LIBRARY_INIT_ERROR;
  if (const int rc = device->initSlots(1))
    return translateError(rc);
  const int count = device->slotNum;
  if (count <= 0)
    return P11R_NO_CARD;
  // The selected slot's token first; the signing engine asks whether the
  // certificate is on any token of the module, so the others follow. Only
  // the selected token's failures are reported.
  std::vector<int> order;
  // With four slots and slot 2 selected the order is 2, 0, 1, 3. A selectedSlot outside the
  // listing adds nothing here; the slots then run from 0 up, and no slot's failure is reported.
  if (selectedSlot >= 0 && selectedSlot < count)
    order.push_back(selectedSlot);
  for (int slot = 0; slot < count; ++slot)
    if (slot != selectedSlot)
      order.push_back(slot);
  for (int slot : order) {
    const bool selected = slot == selectedSlot;
    if (const int rc = sessionOn(slot, 1)) {
      if (selected)
        return translateError(rc);
      continue;
    }
    std::vector<CK_OBJECT_HANDLE> handles;
    if (const int rc = device->getAllKeyCertHandles(handles, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                                                    0, false)) {
      if (selected)
        return translateError(rc);
      (void)device->closeSession();
      continue;
    }
    for (CK_OBJECT_HANDLE object : handles) {
      std::string der;
      SignedCertificate seen;
      if (!readCertificateValue(*device, object, der, seen))
        continue;
      long equal = 0;
      if (mrvAreZedesEqual(&seen, certificate, &equal) <= 10 && equal != 0) {
        found = true;
        break;
      }
    }
    (void)device->closeSession();
    if (found)
      break;
  }
  return P11R_OK;
}

// Expects exactly one certificate on the selected token. P11R_USER_CERT_NOT_LOADED with count 0
// means none, above 1 several, and with count 1 a value that could not be read. The session stays
// open for the caller.
Pkcs11Ret Pkcs11Utils::readCert(SignedCertificate* certificate, unsigned long& count)
{
  count = 0;
  if (!loaded())
    return P11R_LIBRARY_INIT_ERROR;
  int rc = device->openSession(selectedSlot, 0);
  if (rc == E_P11D_SESSION_EXISTS)
    rc = 0;  // the open session is used
  if (rc != 0)
    return translateError(rc);
  std::vector<CK_OBJECT_HANDLE> handles;
  if ((rc = device->getAllKeyCertHandles(handles, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, false)))
    return translateError(rc);
  count = handles.size();
  if (count != 1)
    return P11R_USER_CERT_NOT_LOADED;
  std::string der;
  SignedCertificate read;
  // A value that cannot be read or parsed is no certificate for the caller.
  if (!readCertificateValue(*device, handles.front(), der, read))
    return P11R_USER_CERT_NOT_LOADED;
  // Parsed a second time, now into the caller's object, which therefore stays untouched if the
  // value turned out unreadable above.
  if (certificate == nullptr || !parseCertificate(der, *certificate))
    return P11R_NO_MEMORY;
  return P11R_OK;
}

Pkcs11Ret Pkcs11Utils::getCertificateFromTokenByPublickKeyID(SignedCertificate* certificate, TokenDescription& token,
                                                             const std::string& keyId)
{
  // Also covers the case of no module: the listing inside fails then, and the method returns
  // before it uses the device.
  if (const Pkcs11Ret rc = setSlotInfoForTokenDescription(token))
    return rc;
  // An empty identifier would match every certificate.
  if (keyId.empty())
    return P11R_USER_CERT_NOT_LOADED;
  (void)device->openSession(token.slotIndex, 0);  // an open session is used instead
  std::vector<CK_OBJECT_HANDLE> handles;
  // The device's own result, untranslated, as the callers expect it.
  if (const int rc = device->getAllKeyCertHandles(handles, nullptr,
                                                  reinterpret_cast<const unsigned char*>(keyId.data()),
                                                  static_cast<int>(keyId.size()), nullptr, 0, nullptr, 0, nullptr, 0,
                                                  false))
    return static_cast<Pkcs11Ret>(rc);
  // Returns the first object whose value parses; an unreadable one with the same identifier does
  // not end the search.
  for (CK_OBJECT_HANDLE object : handles) {
    std::string der;
    SignedCertificate read;
    if (!readCertificateValue(*device, object, der, read))
      continue;
    if (certificate == nullptr || !parseCertificate(der, *certificate))
      return P11R_NO_MEMORY;
    return P11R_OK;
  }
  return P11R_USER_CERT_NOT_LOADED;
}

namespace {

// An RSA public key of the token: its CKA_ID, modulus without leading zero
// bytes, and the DER of its SubjectPublicKeyInfo.
struct TokenRsaKey {
  std::string id, modulus, spki;
};

// The bytes 00 C3 5A become C3 5A, so one modulus compares equal whether or not the module stores
// a leading zero. A number of zeros only becomes empty, which getKeysFromToken takes as a modulus
// not told.
std::string withoutLeadingZeros(const std::string& number)
{
  const std::size_t first = number.find_first_not_of('\0');
  return first == std::string::npos ? std::string() : number.substr(first);
}

// The RSA public keys of the open session's token, in the module's order;
// keys without a modulus and an exponent (not RSA) are passed over.
int readRsaPublicKeys(PKCS11ExtDevice& device, std::vector<TokenRsaKey>& out)
{
  std::list<CK_OBJECT_HANDLE> handles;
  if (const int rc = device.getAllPublicKeyHandles(handles, nullptr, nullptr, 0, nullptr, 0))
    return rc;
  for (CK_OBJECT_HANDLE object : handles) {
    std::string id, modulus, exponent;
    if (!readAttribute(device, object, CKA_ID, id) || !readAttribute(device, object, CKA_MODULUS, modulus) ||
        !readAttribute(device, object, CKA_PUBLIC_EXPONENT, exponent))
      continue;
    // Bounds the sizes before the key is built: at most 2048 bytes of modulus, and an exponent no
    // longer than the modulus. A key outside these limits is passed over without an error.
    if (modulus.size() > kMaxModulusBytes || exponent.size() > modulus.size())
      continue;
    SubPubKeyInfo info(0x30);
    if (!info.buildRSA(reinterpret_cast<const unsigned char*>(modulus.data()), modulus.size(),
                       reinterpret_cast<const unsigned char*>(exponent.data()), exponent.size()))
      continue;
    std::vector<char> der;
    if (info.writeToVector(der) <= 0)
      continue;
    out.push_back({id, withoutLeadingZeros(modulus), std::string(der.begin(), der.end())});
  }
  return 0;
}

// The RSA public keys of `token`, read in a fresh session on its slot.
Pkcs11Utils::Pkcs11Ret readTokenRsaKeys(Pkcs11Utils& utils, PKCS11ExtDevice& device, TokenDescription& token,
                                        std::vector<TokenRsaKey>& found)
{
  if (const Pkcs11Utils::Pkcs11Ret rc = utils.setSlotInfoForTokenDescription(token))
    return rc;
  // Any session is closed first, even one on the right slot, so a login tied to it is not carried
  // into the new session.
  if (device.isSession != -1)
    (void)device.closeSession();
  (void)device.openSession(token.slotIndex, 0);
  if (const int rc = readRsaPublicKeys(device, found))
    return static_cast<Pkcs11Utils::Pkcs11Ret>(rc);
  return Pkcs11Utils::P11R_OK;
}

}  // namespace

// Appends pairs of CKA_ID and SubjectPublicKeyInfo DER. Unlike getKeysFromToken it does not look
// for private keys, so public keys standing alone and repeated ones are included.
Pkcs11Ret Pkcs11Utils::getPublicKeysFromToken(std::list<std::pair<std::string, std::string>>& keys,
                                              TokenDescription& token)
{
  std::vector<TokenRsaKey> found;
  if (const Pkcs11Ret rc = readTokenRsaKeys(*this, *device, token, found))
    return rc;
  for (TokenRsaKey& k : found)
    keys.emplace_back(std::move(k.id), std::move(k.spki));
  return P11R_OK;
}

// Appends the same kind of pairs as getPublicKeysFromToken, but narrowed: a key that lacks a
// private partner is dropped when private keys are visible, the identifier comes from the private
// key where it has one, and repeated moduli appear once.
Pkcs11Ret Pkcs11Utils::getKeysFromToken(std::list<std::pair<std::string, std::string>>& keys,
                                        TokenDescription& token)
{
  std::vector<TokenRsaKey> found;
  if (const Pkcs11Ret rc = readTokenRsaKeys(*this, *device, token, found))
    return rc;
  // The private keys the session sees, with their identifiers and moduli
  // (none for keys of other kinds).
  std::vector<std::pair<std::string, std::string>> privateKeys;
  {
    CK_OBJECT_CLASS privateKey = CKO_PRIVATE_KEY;
    CK_BBOOL onToken = CK_TRUE;
    // Restricts the search to private keys stored on the token; session objects, which vanish with
    // their session, do not match.
    CK_ATTRIBUTE t[2] = {{CKA_CLASS, &privateKey, sizeof privateKey}, {CKA_TOKEN, &onToken, sizeof onToken}};
    std::list<CK_OBJECT_HANDLE> handles;
    if (const int rc = device->getAllHandlesInt(handles, t, 2))
      return static_cast<Pkcs11Ret>(rc);
    for (CK_OBJECT_HANDLE object : handles) {
      // A failed read leaves its string empty, and the matching below takes empty as not told by
      // the module; that is why both results may be ignored.
      std::string id, modulus;
      (void)readAttribute(*device, object, CKA_ID, id);
      (void)readAttribute(*device, object, CKA_MODULUS, modulus);
      privateKeys.emplace_back(id, withoutLeadingZeros(modulus));
    }
  }
  // The private key a public key belongs to, or null: by the modulus where
  // the private key tells it, by the identifier where it does not.
  auto pairOf = [&privateKeys](const TokenRsaKey& k) -> const std::pair<std::string, std::string>* {
    // A private key that tells its modulus is matched by that alone: with equal identifiers but
    // different moduli the two are no pair. Only when the modulus is missing does the identifier
    // decide, and an empty one matches nothing.
    for (const auto& p : privateKeys)
      if (!p.second.empty() ? p.second == k.modulus : (!p.first.empty() && p.first == k.id))
        return &p;
    return nullptr;
  };
  std::vector<TokenRsaKey> distinct;
  for (TokenRsaKey& k : found) {
    const auto* pair = pairOf(k);
    // When no private key is visible at all, as for a token that shows them only after login, the
    // filter is off and the public keys are kept.
    if (!privateKeys.empty() && pair == nullptr)
      continue;  // a public key alone, no key of the token's own
    // The private key's identifier replaces the public one's, so that a later search for the
    // private key by this identifier finds it even if the two objects differ.
    if (pair != nullptr && !pair->first.empty())
      k.id = pair->first;
    bool seen = false;
    // Repeats are judged by modulus, after the identifier was settled; of two objects for one key
    // the first in the module's order stays.
    for (const TokenRsaKey& d : distinct)
      seen = seen || d.modulus == k.modulus;
    if (!seen)
      distinct.push_back(std::move(k));
  }
  for (TokenRsaKey& k : distinct)
    keys.emplace_back(std::move(k.id), std::move(k.spki));
  return P11R_OK;
}
