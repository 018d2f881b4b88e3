/*
 * Reads certificates from PKCS#11 tokens into a fixed set of records, hands them out one at a
 * time, and checks a profile against its tokens. A listing is done up front: init walks modules,
 * then slots, then object handles, and getNext only copies finished records, so no token is read
 * while the caller iterates. The exported functions check the handle, run the work and turn
 * exceptions into interface codes, keeping the message text aside. The profile check goes through
 * the context's key manager instead and rebinds the context to each module it tries.
 */
#include "src/api/tokens/tokenapi.h"

#include <cstring>
#include <string>

#include "Logger.h"
#include "MemFile.h"
#include "libut/ZirizException.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/callframe.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvctx.h"
#include "src/pkcs11/pkcs11ErrorTranslations.h"
#include "src/src/profiles/mrvprofile_int.h"

namespace {

constexpr int kPkcsNotInit = 130;   // EMRV_PKCS_NOT_INIT
constexpr int kPkcs11Error = 186;   // EMRV_PKCS11_ERR

void log(ILogger::Severity s, const std::string& text)
{
  Logger& l = Logger::get();
  if (l.enabled && l.level >= s)
    l.log(s, text.c_str());
}

// The profile's module paths: attribute 45, or (when `fallback`) attribute 3
// while 45 is empty.
std::vector<std::string> modulePaths(const MrvProfile* profile, bool fallback)
{
  // A context without a profile gives no paths, so init then ends with an empty listing.
  if (profile == nullptr)
    return {};
  std::string list;
  profile->getAttr(MRVPROFILE_ATTR_PKCS11_LIB_LIST, list);
  if (list.empty() && fallback)
    profile->getAttr(MRVPROFILE_ATTR_PKCS11_LIB, list);
  std::vector<std::string> paths;
  // Empty pieces of the split list are dropped, so no caller hands an empty path to a module.
  for (std::string& p : MrvProfile::splitLibs(list))
    if (!p.empty())
      paths.push_back(p);
  return paths;
}

// Copies `n` bytes of a blank-padded field (no terminator).
template <std::size_t N>
void copyField(char (&to)[N], const unsigned char* from)
{
  // N comes from the destination array, so the source must be at least that long: label takes 32
  // bytes, slotDescription 64.
  std::memcpy(to, from, N);
}

// initProfile's refusals and their interface codes.
int profileCheckCode(long km, MRVctx* ctx)
{
  // Several refusals share one code: 12, 19, 44 and 47 all give 84, so the caller cannot tell them
  // apart. Results 13 and 52 also call removePINs on the context before their code is returned.
  switch (km) {
  case 4: return 100;
  case 6: return 83;
  case 7: return 86;
  case 8: return 85;
  case 12:
  case 19:
  case 44:
  case 47: return 84;
  case 13:
    ctx->removePINs();
    return 46;
  case 24: return 43;
  case 25: return 44;
  case 27: return 45;
  case 31: return 130;
  case 35: return 41;
  case 36: return 42;
  case 37: return 131;
  case 40: return 129;
  case 41: return 33;
  case 42: return 147;
  case 43: return 34;
  case 46: return 31;
  case 48: return 35;
  case 49: return 36;
  case 50: return 144;
  case 52:
    ctx->removePINs();
    return 146;
  case 58: return 154;
  case 60: return 165;
  case 62: return 182;
  case 63: return 192;
  case 64: return 181;
  // An unlisted number throws; mrvCheckIfCardMatchesProfileAPI catches it and returns
  // kInternalError with this text kept. A new initProfile result therefore needs a case here.
  default:
    throw ZirizException(("Assertion initProfile() result " + std::to_string(km) + " known failed in src/api/tokenapi")
                             .c_str());
  }
}

}  // namespace

// All 255 records are allocated once here and reused by each init.
Pkcs11TokenIterator::Pkcs11TokenIterator() : records(new TokenInfo[kCapacity]) {}

Pkcs11TokenIterator::~Pkcs11TokenIterator() = default;

void Pkcs11TokenIterator::init(MRVctx* ctx, bool tokenPresentOnly)
{
  // Both counters restart, so a second init on the same iterator replaces the earlier listing.
  cursor = 0;
  count = 0;
  const std::vector<std::string> paths = modulePaths(ctx->cfgManager.getProfile(), true);
  devices.clear();
  const bool osLocking = ctx->cfgManager.getSyncByLib();
  for (const std::string& path : paths) {
    devices.emplace_back(new PKCS11Device);
    PKCS11Device& dev = *devices.back();
    dev.report = &ctx->report;
    // A module that does not load, or whose slots cannot be read, is passed over and the next path
    // is tried.
    if (dev.initLib(path.c_str(), osLocking) != 0)
      continue;
    if (dev.initSlots(tokenPresentOnly ? 1 : 0) != 0)
      continue;
    const int slots = static_cast<int>(dev.slotList.size());
    for (int i = 0; i < slots; ++i) {
      CK_SLOT_INFO slot{};
      CK_TOKEN_INFO token{};
      std::vector<CK_OBJECT_HANDLE> handles;
      // The chain stops at the first failure, so getTokenInfo runs only on an open session. A slot
      // that fails adds no record, yet still reaches closeSession below.
      const bool read = dev.openSession(i, true) == 0 && dev.getSlotInfo(i, &slot) == 0 &&
                        dev.getTokenInfo(i, &token) == 0 &&
                        dev.getAllKeyCertHandles(handles, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0) == 0;
      if (read) {
        for (CK_OBJECT_HANDLE h : handles) {
          // Past 255 records further objects are left out without an error; the bound keeps the
          // index inside the array.
          if (count >= kCapacity)
            break;
          // The record is filled in place before the object is known to be a certificate. The
          // count moves on only after a good parse, so a rejected object leaves a slot that the
          // next handle overwrites, and its fields must be set anew each time.
          TokenInfo& r = records[count];
          copyField(r.slotDescription, slot.slotDescription);
          copyField(r.manufacturer, token.manufacturerID);
          copyField(r.label, token.label);
          copyField(r.model, token.model);
          copyField(r.serialNumber, token.serialNumber);
          r.modulePath.assign(path.begin(), path.end());
          // The zero byte is part of the stored length: a 10-character path gives a
          // modulePathLength of 11.
          r.modulePath.push_back(0);
          r.keyId.clear();
          // An id that cannot be read is tolerated: the record is kept with an empty keyId.
          try {
            CK_ULONG n = 0;
            std::unique_ptr<unsigned char[]> id(dev.getObjectAttribute(h, CKA_ID, n));
            if (id)
              r.keyId.assign(id.get(), id.get() + n);
          } catch (const P11DeviceException&) {
            r.keyId.clear();
          }
          std::unique_ptr<unsigned char[]> value;
          CK_ULONG n = 0;
          try {
            value.reset(dev.getObjectAttribute(h, CKA_VALUE, n));
          } catch (const P11DeviceException& e) {
            // The throw skips the closeSession at the end of the slot, so the session is closed
            // here. Unlike the id, a failed value read ends the whole listing.
            dev.closeSession();
            throw MrvApiException(kPkcs11Error, getP11DErrTxt(e.code, ml::PL));
          }
          if (!value || n == 0)
            continue;
          // The slot may still hold a certificate from an earlier init or from a rejected object.
          r.certificate = SignedCertificate();
          MemFile view(value.get(), static_cast<long>(n), 0);
          if (r.certificate.read(&view, static_cast<long>(n), 0) > 0)
            ++count;
        }
      }
      dev.closeSession();
    }
    dev.initLib(nullptr);
  }
}

// The buffers and the certificate copy are allocated before an output is written or the cursor
// moves, so a failed allocation leaves the same record to be asked for again. The id and path
// buffers pass to the caller through release.
bool Pkcs11TokenIterator::getNext(char* slotDescription, char* manufacturer, char* label, char** keyId,
                                  long* keyIdLength, SignedCertificate** certificate, char** modulePath,
                                  long* modulePathLength, char* model, char* serialNumber)
{
  if (cursor >= count)
    return false;
  const TokenInfo& r = records[cursor];
  // A record without an id still yields a non-null pointer with length 0, which sets it apart from
  // the end of the list.
  std::unique_ptr<char[]> id(new char[r.keyId.size() > 0 ? r.keyId.size() : 1]);
  std::unique_ptr<char[]> path(new char[r.modulePath.size()]);
  std::unique_ptr<SignedCertificate> cert(certificate != nullptr ? new SignedCertificate(r.certificate) : nullptr);
  // Fixed fields are copied whole, with their padding and no terminator, so the caller's buffers
  // need the full size: 64 bytes for slotDescription, 32 for manufacturer and label, 16 for model
  // and serialNumber.
  if (slotDescription != nullptr)
    std::memcpy(slotDescription, r.slotDescription, sizeof r.slotDescription);
  if (manufacturer != nullptr)
    std::memcpy(manufacturer, r.manufacturer, sizeof r.manufacturer);
  if (label != nullptr)
    std::memcpy(label, r.label, sizeof r.label);
  if (model != nullptr)
    std::memcpy(model, r.model, sizeof r.model);
  if (serialNumber != nullptr)
    std::memcpy(serialNumber, r.serialNumber, sizeof r.serialNumber);
  if (keyId != nullptr) {
    if (!r.keyId.empty())
      std::memcpy(id.get(), r.keyId.data(), r.keyId.size());
    *keyId = id.release();
  }
  if (keyIdLength != nullptr)
    *keyIdLength = static_cast<long>(r.keyId.size());
  if (modulePath != nullptr) {
    std::memcpy(path.get(), r.modulePath.data(), r.modulePath.size());
    *modulePath = path.release();
  }
  if (modulePathLength != nullptr)
    *modulePathLength = static_cast<long>(r.modulePath.size());
  if (certificate != nullptr) {
    *certificate = cert.release();
    mrvHandOutInt(0, certificate);
  }
  ++cursor;
  return true;
}

int mrvPkcs11GetTokenIteratorAPI(MRVctx* ctx, Pkcs11TokenIterator** iterator)
{
  try {
    // Thrown rather than returned, so that the handler below keeps the text for the caller.
    if (ctx == nullptr)
      throw MrvApiException(mrvrc::kInternalError, "mrvCtx == NULL");
    // Another kind of handle is not read as a context.
    if (const int rc = checkMRVctx(ctx))
      return rc;
    if (iterator == nullptr)
      throw MrvApiException(mrvrc::kInternalError, "it == NULL");
    *iterator = new Pkcs11TokenIterator;
    (*iterator)->init(ctx, true);
    return mrvrc::kOk;
  } catch (const ZirizException& e) {
    mrvframe::keepText(e.what());
    return mrvrc::kInternalError;
  } catch (const MrvApiException& e) {
    mrvframe::keepText(e.what());
    // Only 130 passes through. A 186 from init comes back as kInternalError, with its text kept.
    return e.getCode() == kPkcsNotInit ? kPkcsNotInit : mrvrc::kInternalError;
  } catch (...) {
    return mrvrc::kUnknownException;
  }
}

// A record and the end of the list share one code. A caller can tell the end by a null
// *modulePath, because a real record always supplies a path buffer.
int mrvPkcs11GetTokenInfoAPI(Pkcs11TokenIterator* iterator, char* slotDescription, char* manufacturer, char* label,
                             char** keyId, long* keyIdLength, SignedCertificate** certificate, char** modulePath,
                             long* modulePathLength, char* model, char* serialNumber)
{
  // Another kind of live handle is no iterator either.
  if (mrvLiveAsInt<Pkcs11TokenIterator>(iterator) == nullptr)
    return mrvrc::kInvPar;
  return mrvGuardBasic([&]() -> int {
    if (iterator->getNext(slotDescription, manufacturer, label, keyId, keyIdLength, certificate, modulePath,
                          modulePathLength, model, serialNumber))
      return mrvrc::kOk;
    for (char* field : {slotDescription, manufacturer, label, model, serialNumber})
      if (field != nullptr)
        field[0] = 0;
    if (keyId != nullptr)
      *keyId = nullptr;
    if (keyIdLength != nullptr)
      *keyIdLength = 0;
    if (certificate != nullptr)
      *certificate = nullptr;
    if (modulePath != nullptr)
      *modulePath = nullptr;
    if (modulePathLength != nullptr)
      *modulePathLength = 0;
    return mrvrc::kOk;
  });
}

int mrvCheckIfCardMatchesProfileAPI(MRVctx* ctx)
{
  static const char* const kEnd = "mrvCheckIfCardMatchesProfileAPI END return:";
  log(ILogger::Debug, "mrvCheckIfCardMatchesProfileAPI START");
  try {
    if (const int rc = checkMRVctx(ctx)) {
      log(ILogger::Debug, std::string(kEnd) + std::to_string(rc));
      return rc;
    }
    const MrvProfile* profile = ctx->cfgManager.getProfile();
    if (profile == nullptr || profile->getType() != MRVPROFILE_TYPE_PKCS11) {
      mrvframe::keepText("Profil nie jest profilem PKCS#11");
      log(ILogger::Debug, std::string(kEnd) + "21");
      return mrvrc::kInvCtx;
    }
    int result = 0;
    for (const std::string& path : modulePaths(profile, false)) {
      ctx->cfgManager.setPkcs11Lib(path);
      const long rc = ctx->keyManager.deviceInit();
      // These three device results have codes of their own and end the search; another non-zero
      // result throws and becomes kInternalError.
      if (rc == 31 || rc == 66 || rc == 67) {
        result = rc == 31 ? 130 : rc == 66 ? 184 : 185;
        break;
      }
      if (rc != 0)
        throw ZirizException(("Assertion deviceInit() == 0 failed in src/api/tokenapi (" + std::to_string(rc) + ")")
                                 .c_str());
      if (result != 0)
        break;
      const long check = ctx->keyManager.initProfile(false);
      // The first module that passes ends the search and leaves the context bound to it.
      if (check == 0)
        return mrvrc::kOk;
      result = profileCheckCode(check, ctx);
    }
    log(ILogger::Debug, std::string(kEnd) + std::to_string(result));
    return result;
  } catch (const ZirizException& e) {
    log(ILogger::Error, std::string("mrvCheckIfCardMatchesProfileAPI END return error:") + e.what());
    mrvframe::keepText(e.what());
    return mrvrc::kInternalError;
  } catch (...) {
    log(ILogger::Error, "mrvCheckIfCardMatchesProfileAPI END return EMRV_UNKNOWN_EXCEPTION");
    return mrvrc::kUnknownException;
  }
}

int mrvSignTokenIsTolvoAPI(MRVctx* ctx, bool* isTolvo)
{
  if (const int rc = checkMRVctx(ctx))
    return rc;
  if (isTolvo == nullptr)
    return mrvrc::kInvPar;
  // isTolvo is written only once the key manager has answered; if that call throws, it keeps its
  // value.
  return mrvGuardBasic([&]() -> int {
    *isTolvo = ctx->keyManager.signTokenIsTolvoToken();
    return mrvrc::kOk;
  });
}

int mrvUnloadPkcs11LibrariesAPI()
{
  return mrvGuardBasic([]() -> int {
    // The call names no context or profile, so it cannot be aimed at one iterator's modules.
    // Records already read stay available, because getNext does not use the devices.
    PKCS11Device::unloadHandles();
    return mrvrc::kOk;
  });
}
