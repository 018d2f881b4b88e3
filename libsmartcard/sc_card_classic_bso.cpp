// The ClassIC applet's security objects (PINs, keys, combination objects),
// security environments and PIN commands.
#include <cstring>

#include "StrUtils.h"
#include "sc_buffer.h"
#include "sc_card_classic.h"
#include "sc_fileheader_classic.h"

namespace {

constexpr unsigned int kMaxPin = 127;
constexpr unsigned int kMaxChunk = 128;

struct ObjectInfo {
  unsigned char options;
  unsigned char tryLimit;
  unsigned char tryCounter;
  unsigned char type;
  unsigned char usage;
  unsigned char minimum;
};

// The object information of a component code, with the caller's arguments
// where the kind takes them (0xFF: the kind's default). False for an unknown
// code.
bool objectInfo(unsigned int component, unsigned char type, unsigned char tries, unsigned char minimum,
                unsigned char usage, ObjectInfo& out)
{
  auto pick = [](unsigned char given, unsigned char fallback) { return given == 0xFF ? fallback : given; };
  const unsigned int high = component & ~0xFFu;
  if (high == 0x0000) {
    const unsigned char t = pick(tries, 3);
    out = {0x02, t, t, 0x87, usage, pick(minimum, 4)};
  } else if (component == 0x1000) {
    out = {0x02, 0x00, 0x0F, 0x7F, 0x00, 0x00};
  } else if (component == 0x12001 || high == 0x2000) {
    const unsigned char options = component == 0x2000 ? 0x83 : component == 0x2001 ? 0x02
                                                           : component == 0x12001  ? 0x01
                                                                                   : 0x00;
    const unsigned char t = pick(tries, 0);
    out = {options, t, t, 0x87, usage, pick(minimum, 8)};
  } else if (high == 0x3000) {
    const unsigned char t = pick(tries, 0x0F);
    out = {0x83, t, t, pick(type, 3), 0x00, pick(minimum, 8)};
  } else if (high == 0x4000 || high == 0x5000) {
    unsigned char options = 0x00, defType = type;
    if (component == 0x4020) {
      options = 0x22;
      defType = pick(type, 0x0C);
    } else if (component == 0x4021) {
      options = 0x02;
      defType = pick(type, 0x0C);
    } else if (component >= 0x4030 && component <= 0x4034) {
      options = 0x22;
      defType = pick(type, 0x0D);
    } else if (component == 0x4035) {
      options = 0x21;
      defType = pick(type, 0x0D);
    } else if (component == 0x4036) {
      options = 0x01;
      defType = pick(type, 0x0D);
    } else if (component == 0x5020) {
      options = 0x83;
      defType = pick(type, 3);
    }
    out = {options, 0x00, 0xFF, defType, 0xFF, 0x00};
  } else {
    return false;
  }
  return true;
}

unsigned int pinLength(const char* pin, int length)
{
  if (pin == nullptr)
    return 0;
  size_t n = length < 0 ? std::strlen(pin) : static_cast<size_t>(length);
  return n > kMaxPin ? kMaxPin : static_cast<unsigned int>(n);
}

const unsigned char* bytesOf(const char* p) { return reinterpret_cast<const unsigned char*>(p); }

}  // namespace

bool canDeleteBso(const SCSecurityObjectInfo& info, unsigned char object, unsigned char guard)
{
  if (guard == 0xFF)
    return false;
  if (guard == 0x00)
    return true;
  if (object == guard)
    return false;
  const bool sys = object == info.getSysKeyRef();
  const bool so = object == info.soPinRef;
  const bool user = object == info.userPinRef;
  if (guard == info.admObjectRef)
    return !(sys || so);
  if (guard == info.userOrSysObjectRef)
    return !(sys || user);
  if (guard == info.userOrSoPinRef)
    return !(so || user);
  if (guard == info.userOrAdmObjectRef)
    return !(sys || so || user);
  return true;
}

long SCCard_ClassIC::BuildAccessConditionsForBSO(unsigned char ac[7], unsigned int component,
                                                 unsigned long long permissions, const SCSecurityObjectInfo& info)
{
  if (ac == nullptr || (permissions & 0x80000000ull) != 0)
    return SC_E_BAD_PARAMS;
  const unsigned long long p = permissions & ~(1ull << 27);
  const unsigned char update = SCFileHeader_ClassIC::GetObjRefFromPermissionTempl(SCFileHeader_ClassIC::PERM_UPDATE, p, info);
  const unsigned char exec = SCFileHeader_ClassIC::GetObjRefFromPermissionTempl(SCFileHeader_ClassIC::PERM_EXEC, p, info);
  const unsigned char del = SCFileHeader_ClassIC::GetObjRefFromPermissionTempl(SCFileHeader_ClassIC::PERM_DELETE, p, info);
  unsigned char out[7] = {exec, update, 0xFF, 0xFF, 0xFF, del, 0xFF};
  switch (component) {
  case 0x0000:
  case 0x2000:
  case 0x2001:
  case 0x3010: break;
  case 0x1000:
  case 0x5020:
  case 0x12001: out[0] = 0x00; break;
  case 0x4020:
  case 0x4021:
  case 0x4030:
  case 0x4031:
  case 0x4032:
  case 0x4033:
  case 0x4034:
  case 0x4035:
  case 0x4036: out[6] = update; break;
  default: return SC_E_BAD_PARAMS;
  }
  std::memcpy(ac, out, 7);
  return SC_OK;
}

long SCCard_ClassIC::PutBsoComponent(unsigned char id, unsigned int component, const unsigned char* value,
                                     unsigned int valueLength, const unsigned char* accessConditions,
                                     unsigned char typeByte, unsigned char tryLimit, unsigned char minimumLength,
                                     unsigned char usageLimit, const unsigned char* smConditions, int smMode)
{
  return PutBsoComponent(id, component, value, valueLength, accessConditions, typeByte, tryLimit, minimumLength,
                         usageLimit, smConditions, nullptr, smMode);
}

long SCCard_ClassIC::PutBsoComponent(unsigned char id, unsigned int component, const unsigned char* value,
                                     unsigned int valueLength, const unsigned char* accessConditions,
                                     unsigned char typeByte, unsigned char tryLimit, unsigned char minimumLength,
                                     unsigned char usageLimit, const unsigned char* smConditions,
                                     SCFileHeader* header, int smMode)
{
  if (reader == nullptr)
    return SC_E_CARD_NOT_CONNECTED;
  ObjectInfo oi;
  if (!objectInfo(component, typeByte, tryLimit, minimumLength, usageLimit, oi))
    return SC_E_BAD_PARAMS;
  if (component == 0x1000 && valueLength != 3)
    return SC_E_BAD_PARAMS;
  const bool prefixed = (component & ~0xFFu) == 0x4000;
  const unsigned int extra = prefixed ? 2 : 0;
  if (valueLength > 0xFFFF)
    return SC_E_BAD_PARAMS;

  unsigned char head[45];
  unsigned int hl = 0;
  head[hl++] = 0x83;
  head[hl++] = 0x02;
  head[hl++] = static_cast<unsigned char>(component & 0xFF);
  head[hl++] = id;
  head[hl++] = 0x85;
  head[hl++] = 0x08;
  head[hl++] = oi.options;
  head[hl++] = oi.tryLimit;
  head[hl++] = oi.type;
  head[hl++] = oi.tryCounter;
  head[hl++] = 0xFF;
  head[hl++] = 0xFF;
  head[hl++] = oi.usage;
  head[hl++] = oi.minimum;
  head[hl++] = 0x86;
  head[hl++] = 0x07;
  if (accessConditions != nullptr)
    std::memcpy(head + hl, accessConditions, 7);
  else
    std::memset(head + hl, 0, 7);
  hl += 7;
  if (smConditions != nullptr) {
    head[hl++] = 0xCB;
    head[hl++] = 0x10;
    std::memcpy(head + hl, smConditions, 16);
    hl += 16;
  }
  if (header != nullptr) {
    if (header->Read(head, hl) < 0)
      return SC_E_NO_MEMORY;
    header->SetHeaderType(SC_FH_SEQUENCE);
  }

  unsigned int limit = reader->GetMaxApduSendBytes();
  if (limit > 256 || limit == 0)
    limit = 256;
  if (hl + 23 >= limit)
    limit = hl + 24;
  if (IsSmActive())
    limit -= 24;
  const unsigned int total = hl + 2 + extra + valueLength;
  unsigned int first = valueLength;
  if (total > limit) {
    const unsigned int room = limit > hl + 2 + 2 * extra ? limit - hl - 2 - 2 * extra : 0;
    first = room < kMaxChunk ? room : kMaxChunk;
  }
  if (first + extra > 0xFF)
    return SC_E_BAD_PARAMS;

  SCBytes cmd(static_cast<std::uint64_t>(hl + 2 + extra + first), 0);
  if (cmd.getData() == nullptr)
    return SC_E_NO_MEMORY;
  unsigned char* c = cmd.getData();
  std::memcpy(c, head, hl);
  unsigned int at = hl;
  c[at++] = 0x8F;
  c[at++] = static_cast<unsigned char>(first + extra);
  if (prefixed) {
    c[at++] = static_cast<unsigned char>(first + 1);
    c[at++] = 0x00;
  }
  if (first != 0 && value != nullptr)
    std::memcpy(c + at, value, first);
  at += first;

  SCTransactionGuard guard(*this, true);
  SCSmCtx::SMOperationModeGuard smGuard(
      smContext, smMode == SM_MODE_PLAIN ? SCSmCtx::SMOperationModeGuard::op_sm_off
                                         : SCSmCtx::SMOperationModeGuard::op_keep);
  InvalidateFreeSpace();
  const bool chained = first < valueLength;
  long r = SendCommand(chained ? 0x10 : 0x00, 0xDA, 0x01, 0x6E, c, static_cast<unsigned short>(at), nullptr, nullptr);
  cmd.clear();
  unsigned int sent = first;
  while (r >= 0 && lastSW == 0x9000 && sent < valueLength) {
    const unsigned int remaining = valueLength - sent;
    const unsigned int part = remaining < limit ? remaining : limit;
    const bool last = sent + part == valueLength;
    SCBytes chunk(part, 0);
    if (chunk.getData() == nullptr)
      return SC_E_NO_MEMORY;
    if (value != nullptr)
      std::memcpy(chunk.getData(), value + sent, part);
    r = SendCommand(last ? 0x00 : 0x10, 0xDA, 0x01, 0x6E, chunk.getData(), static_cast<unsigned short>(part),
                    nullptr, nullptr);
    chunk.clear();
    sent += part;
  }
  if (r == SC_CardStatus(0x6F00))
    return SC_E_NO_SPACE_ON_CARD;
  if (r < 0)
    return r;
  if (lastSW == 0x6F00)
    return SC_E_NO_SPACE_ON_CARD;
  return lastSW == 0x9000 ? SC_OK : StatusCode();
}

long SCCard_ClassIC::DeleteBso(unsigned short objectId, int smMode)
{
  const unsigned char data[2] = {static_cast<unsigned char>(objectId >> 8), static_cast<unsigned char>(objectId)};
  SCTransactionGuard guard(*this, true);
  SCSmCtx::SMOperationModeGuard smGuard(
      smContext, smMode == SM_MODE_PLAIN ? SCSmCtx::SMOperationModeGuard::op_sm_off
                                         : SCSmCtx::SMOperationModeGuard::op_keep);
  InvalidateFreeSpace();
  long r = SendCommand(0x80, 0xE4, 0x01, 0x6E, data, 2, nullptr, nullptr);
  if (r < 0)
    return r;
  if (lastSW == 0x9000)
    return SC_OK;
  return lastSW == 0x6984 ? SC_E_NO_REFERENCED_DATA : StatusCode();
}

long SCCard_ClassIC::DeleteBso(BsoType kind, unsigned char id, int smMode)
{
  unsigned char cls;
  switch (kind) {
  case BSO_PIN:
  case BSO_COMBINATION:
  case BSO_AUTH_KEY: cls = 0x00; break;
  case BSO_SM_KEY: cls = 0x10; break;
  case BSO_RSA_KEY: cls = 0x30; break;
  case BSO_SYMMETRIC_KEY: cls = 0x20; break;
  case BSO_KEY_OPTIONS_01: cls = 0x01; break;
  default: return SC_E_BAD_PARAMS;
  }
  SCTransactionGuard guard(*this, true);
  long r = DeleteBso(static_cast<unsigned short>(cls << 8 | id), smMode);
  if (kind == BSO_RSA_KEY && r == SC_E_NO_REFERENCED_DATA)
    r = DeleteBso(static_cast<unsigned short>(0x20 << 8 | id), smMode);
  return r;
}

long SCCard_ClassIC::ChangeKeyData(unsigned char id, unsigned int component, const unsigned char* data,
                                   unsigned short length, int smMode)
{
  SCSmCtx::SMOperationModeGuard smGuard(
      smContext, smMode == SM_MODE_PLAIN ? SCSmCtx::SMOperationModeGuard::op_sm_off
                                         : SCSmCtx::SMOperationModeGuard::op_keep);
  long r = SendCommand(0x80, 0x24, static_cast<unsigned char>(component & 0xFF), id, data, length, nullptr, nullptr);
  if (r < 0)
    return r;
  return lastSW == 0x9000 ? SC_OK : StatusCode();
}

long SCCard_ClassIC::CreateSeo(unsigned char id, unsigned char byte1, unsigned char byte2, unsigned char byte3,
                               unsigned char byte4, int smMode)
{
  const unsigned char data[15] = {0x83, 0x01, id,   0x86, 0x02,  byte4, 0x00, 0x8F,
                                  0x06, 0x00, byte1, 0x00, byte2, byte3, 0x00};
  SCTransactionGuard guard(*this, true);
  SCSmCtx::SMOperationModeGuard smGuard(
      smContext, smMode == SM_MODE_PLAIN ? SCSmCtx::SMOperationModeGuard::op_sm_off
                                         : SCSmCtx::SMOperationModeGuard::op_keep);
  InvalidateFreeSpace();
  long r = SendCommand(0x00, 0xDA, 0x01, 0x6D, data, sizeof data, nullptr, nullptr);
  if (r < 0)
    return r;
  if (lastSW == 0x6F00)
    return SC_E_NO_SPACE_ON_CARD;
  return lastSW == 0x9000 ? SC_OK : StatusCode();
}

long SCCard_ClassIC::DeleteSeo(unsigned char id, int smMode)
{
  SCTransactionGuard guard(*this, true);
  SCSmCtx::SMOperationModeGuard smGuard(
      smContext, smMode == SM_MODE_PLAIN ? SCSmCtx::SMOperationModeGuard::op_sm_off
                                         : SCSmCtx::SMOperationModeGuard::op_keep);
  InvalidateFreeSpace();
  long r = SendCommand(0x80, 0xE4, 0x01, 0x6D, &id, 1, nullptr, nullptr);
  if (r < 0)
    return r;
  if (lastSW == 0x9000)
    return SC_OK;
  return lastSW == 0x6984 ? SC_E_NO_REFERENCED_DATA : StatusCode();
}

long SCCard_ClassIC::RestoreSeo(unsigned char id)
{
  SCSmCtx::SMOperationModeGuard smGuard(smContext, SCSmCtx::SMOperationModeGuard::op_sm_off);
  long r = SendCommand(0x00, 0x22, 0xF3, id, nullptr, 0, nullptr, nullptr);
  if (r < 0)
    return r;
  if (lastSW == 0x9000)
    return SC_OK;
  return lastSW == 0x6984 ? SC_E_NO_REFERENCED_DATA : StatusCode();
}

long SCCard_ClassIC::InitializeAuthKey(unsigned char id, const unsigned char* key, unsigned short length,
                                       unsigned int keyKind)
{
  if (keyKind != 2)
    return SC_E_UNSUPPORTED_FEATURE;
  const unsigned char ac[7] = {0x00, id, 0xFF, 0xFF, 0xFF, id, 0xFF};
  return PutBsoComponent(id, 0x2000, key, length, ac, 0xFF, 0xFF, 0x00, 0xFF, nullptr, SM_MODE_DEFAULT);
}

long SCCard_ClassIC::DeleteKeyById(unsigned char reference, unsigned short)
{
  SCTransactionGuard guard(*this, true);
  long r = DeleteBso(static_cast<unsigned short>(0x3000 | reference), SM_MODE_DEFAULT);
  if (r == SC_E_NO_REFERENCED_DATA)
    r = DeleteBso(static_cast<unsigned short>(0x2000 | reference), SM_MODE_DEFAULT);
  return r;
}

namespace {

bool isLocalRef(unsigned char r) { return r >= 0x80 && r != 0xFF; }
bool defined(unsigned char r) { return r != SC_REF_NONE; }
unsigned char low5(unsigned char r) { return static_cast<unsigned char>(r & 0x1F); }
unsigned char orNone(unsigned char r) { return defined(r) ? low5(r) : 0xFF; }

}  // namespace

long SCCard_ClassIC::CreateProfileDfBSObjects(const SCSecurityObjectInfo& info, SCFileHeader*, const char* pin,
                                              int pinLength, PinInitParams* params, unsigned long long templ)
{
  const unsigned char user = info.userPinRef;
  if (!isLocalRef(user))
    return SC_OK;
  unsigned long long mask;
  switch (templ) {
  case 0x80000022: mask = 0x8000; break;
  case 0x80000023:
  case 0x80000024:
  case 0x80000026: mask = 0; break;
  case 0x80000025: mask = 0x8880; break;
  default: mask = 0x8800; break;
  }
  unsigned char ac[7];
  long r = BuildAccessConditionsForBSO(ac, 0x1000, mask, info);
  if (r < 0)
    return r;
  SCTransactionGuard guard(*this, true);
  if (pin != nullptr && (pinLength != 0) && !(pinLength < 0 && pin[0] == 0)) {
    PinInitParams defaults;
    r = InitializePin(user, params != nullptr ? *params : defaults, pin, pinLength, &info);
    if (r < 0)
      return r;
  }
  struct Combo {
    unsigned char id, a, b, how;
    bool wanted;
  } combos[] = {
      {info.userOrAdmObjectRef, low5(user), orNone(info.admObjectRef), 0xFF, defined(info.userOrAdmObjectRef)},
      {info.userPinAndOtpPinObjectRef, low5(user), orNone(info.otpPinRef), 0x00,
       defined(info.userPinAndOtpPinObjectRef)},
      {info.userOrSoPinRef, orNone(info.soPinRef), low5(user), 0xFF,
       defined(info.soPinRef) && defined(info.userOrSoPinRef)},
      {info.soPinOrUserPukObjectRef, orNone(info.soPinRef), orNone(info.userPukRef), 0xFF,
       defined(info.soPinRef) && defined(info.soPinOrUserPukObjectRef)},
  };
  for (const Combo& c : combos) {
    if (!c.wanted)
      continue;
    const unsigned char value[3] = {c.a, c.b, c.how};
    r = PutBsoComponent(low5(c.id), 0x1000, value, 3, ac, 0xFF, 0xFF, 0xFF, 0xFF, nullptr, SM_MODE_DEFAULT);
    if (r < 0)
      return r;
  }
  return SC_OK;
}

long SCCard_ClassIC::CreateUserDfBSObjects(const SCSecurityObjectInfo& info, SCFileHeader*, const char* pin,
                                           int pinLength, PinInitParams* params, unsigned long long)
{
  if (!isLocalRef(info.otpPinRef) || pin == nullptr || pinLength == 0 || (pinLength < 0 && pin[0] == 0))
    return SC_OK;
  PinInitParams defaults;
  return InitializePin(info.otpPinRef, params != nullptr ? *params : defaults, pin, pinLength, &info);
}

// ---- PIN objects ---------------------------------------------------------------

namespace {

struct PinLimits {
  unsigned char padding;
  unsigned int minimum;
  unsigned int stored;
  unsigned int tries;
  unsigned int usage;
};

// Step 3 of the PIN object rules, for a PIN or a PUK. False for a minimum
// length above the card's maximum.
bool pinLimits(std::int32_t padding, std::int32_t minimum, std::int32_t maximum, std::int32_t tries,
               std::int32_t usage, std::int32_t flags, unsigned char cardPadding, PinLimits& out)
{
  out.padding = padding >= 0 ? static_cast<unsigned char>(padding) : cardPadding;
  if (minimum > static_cast<std::int32_t>(kMaxPin))
    return false;
  out.minimum = minimum == -1 ? 4u : minimum < 1 ? 1u : static_cast<unsigned int>(minimum);
  if (maximum < 0)
    out.stored = (flags & 0x08) != 0 ? 64u : kMaxPin;
  else
    out.stored = maximum <= static_cast<std::int32_t>(kMaxPin) && maximum != 0 ? static_cast<unsigned int>(maximum)
                                                                                 : kMaxPin;
  out.tries = tries == -2 || tries > 15 ? 15u : tries < 0 ? 3u : static_cast<unsigned int>(tries);
  out.usage = usage == -2 || usage > 254 ? 254u : usage < 0 ? 0u : static_cast<unsigned int>(usage);
  return true;
}

}  // namespace

long SCCard_ClassIC::WritePinObject(unsigned char reference, std::int32_t flags, const unsigned char* value,
                                    unsigned int length, const unsigned char* ac, unsigned char tries,
                                    unsigned char minimum, unsigned char usage, bool checkMf, int smMode)
{
  const unsigned char id = reference & 0x1F;
  bool exists = false;
  if ((flags & 0x08000000) == 0) {
    long v = VerifyPin(reference, nullptr, 0);
    exists = v >= 0 || v == SC_E_PIN_BLOCKED;
    if (v < 0 && !exists && v != SC_E_NO_REFERENCED_DATA && v != SC_E_PIN_NOT_INITIALIZED)
      return v;
    if ((flags & 0x20000) != 0 && !exists)
      return SC_E_PIN_NOT_INITIALIZED;
    if ((flags & 0x10000) != 0 && exists)
      return SC_E_PIN_ALREADY_INITIALIZED;
  }
  long r = PutBsoComponent(id, 0x0000, value, length, ac, 0xFF, tries == 0 ? 1 : tries, minimum, usage, nullptr,
                           smMode);
  if (r != SC_E_ACCESS_DENIED || !exists)
    return r;
  bool rewrite = !checkMf;
  if (checkMf && (reference & 0x80) == 0) {
    const SCFileHeader* mf = GetMFHeader();
    unsigned short n = 0;
    const unsigned char* b = mf != nullptr ? mf->GetAccessConditions(&n) : nullptr;
    rewrite = b != nullptr && n == 9 && (b[2] == 0x00 || (b[2] != reference && b[2] != 0xFF));
  }
  if (!rewrite)
    return SC_E_PIN_ALREADY_INITIALIZED;
  r = DeleteBso(static_cast<unsigned short>(id), smMode);
  if (r < 0 && r != SC_E_NO_REFERENCED_DATA)
    return r;
  return PutBsoComponent(id, 0x0000, value, length, ac, 0xFF, tries == 0 ? 1 : tries, minimum, usage, nullptr,
                         smMode);
}

long SCCard_ClassIC::InitializePin(unsigned char reference, PinInitParams& params, const char* pin, int pinLength,
                                   const SCSecurityObjectInfo*)
{
  return InitializePinBso(reference, params, pin, pinLength, SM_MODE_DEFAULT);
}

long SCCard_ClassIC::InitializePinBso(unsigned char reference, PinInitParams& p, const char* pin, int pinLen,
                                      int smMode)
{
  if (reference == 0 || (reference & 0x60) != 0)
    return SC_E_NO_REFERENCED_DATA;
  SCCardInfo_t info;
  long r = GetCardInfo(&info);
  if (r < 0)
    return r;
  const unsigned char cardPadding = info.capabilities[2];
  std::int32_t flags = p.pinFlags;
  PinLimits pl;
  if (!pinLimits(p.pinPadding, p.pinMinLength, p.pinMaxLength, p.pinTryLimit, p.pinUsageLimit, flags, cardPadding,
                 pl))
    return SC_E_BAD_PARAMS;
  const unsigned int n = pinLength(pin, pinLen);
  const bool noValue = n == 0 || (flags & 0x20) != 0 || pl.tries == 0;
  if (noValue) {
    flags |= 0x20;
    pl.tries = 0;
  } else if (n < pl.minimum) {
    return SC_E_PIN_TOO_SHORT;
  } else if (n > pl.stored) {
    return SC_E_BAD_PARAMS;
  }
  unsigned char puk = 0xFF;
  if (p.pukReference >= 0 && p.pukReference != 0xFF && (flags & 0x02) == 0)
    puk = static_cast<unsigned char>(p.pukReference);
  else
    flags |= 0x02;
  unsigned char ac[7] = {0x00, 0xFF, puk, 0xFF, 0xFF, 0xFF, 0xFF};
  if (p.changeReference >= 0 && p.changeReference != 0xFF)
    ac[1] = static_cast<unsigned char>(p.changeReference);
  else
    ac[1] = (flags & 0x01) != 0 ? 0xFF : static_cast<unsigned char>(reference & 0x1F);
  if (p.unblockReference >= 0)
    ac[2] = static_cast<unsigned char>(p.unblockReference);
  if (p.adminReference >= 0)
    ac[5] = static_cast<unsigned char>(p.adminReference);

  SCBytes value(pl.stored, pl.padding);
  if (value.getData() == nullptr)
    return SC_E_NO_MEMORY;
  if (!noValue)
    std::memcpy(value.getData(), pin, n);

  SCTransactionGuard guard(*this, true);
  r = WritePinObject(reference, flags, value.getData(), pl.stored, ac, static_cast<unsigned char>(pl.tries),
                     static_cast<unsigned char>(pl.minimum), static_cast<unsigned char>(pl.usage), true, smMode);
  value.clear();
  if (r < 0)
    return r;
  p.pinTryLimit = static_cast<std::int32_t>(pl.tries);
  p.pinMinLength = static_cast<std::int32_t>(pl.minimum);
  p.pinMaxLength = static_cast<std::int32_t>(pl.stored);
  p.pinUsageLimit = static_cast<std::int32_t>(pl.usage);
  p.pinFlags = flags;
  p.pinPadding = pl.padding;
  p.pukReference = puk == 0xFF ? -2 : puk;
  p.adminReference = ac[5] == 0xFF ? p.adminReference : ac[5];
  if (noValue) {
    r = BlockPin(reference);
    if (r < 0)
      return r;
  }
  if (puk == 0xFF)
    return SC_OK;

  // The PUK object.
  std::int32_t pukFlags = p.pukFlags | 0x02;
  PinLimits kl;
  const std::int32_t pukPadding = p.pukPadding == -1 || p.pinPadding < 0 ? -1 : p.pukPadding;
  if (!pinLimits(pukPadding, p.pukMinLength, p.pukMaxLength, p.pukTryLimit, p.pukUsageLimit, pukFlags, cardPadding,
                 kl))
    return SC_E_BAD_PARAMS;
  const unsigned int k = pinLength(p.pukValue, p.pukValueLength);
  if (k != 0 && k < kl.minimum)
    return SC_E_PUK_TOO_SHORT;
  if (k > kl.stored)
    return SC_E_BAD_PARAMS;
  unsigned char pac[7] = {0x00, (pukFlags & 0x01) != 0 ? static_cast<unsigned char>(0xFF)
                                                       : static_cast<unsigned char>(puk & 0x1F),
                          0xFF, 0xFF, 0xFF, ac[5], 0xFF};
  if (k != 0 && (pukFlags & 0x08000000) == 0) {
    SCBytes pv(kl.stored, kl.padding);
    if (pv.getData() == nullptr)
      return SC_E_NO_MEMORY;
    std::memcpy(pv.getData(), p.pukValue, k);
    r = WritePinObject(puk, pukFlags, pv.getData(), kl.stored, pac, static_cast<unsigned char>(kl.tries),
                       static_cast<unsigned char>(kl.minimum), 0xFF, false, smMode);
    pv.clear();
    if (r < 0)
      return r;
  }
  p.pukTryLimit = static_cast<std::int32_t>(kl.tries);
  p.pukMinLength = static_cast<std::int32_t>(kl.minimum);
  p.pukMaxLength = static_cast<std::int32_t>(kl.stored);
  p.pukUsageLimit = 0xFF;
  p.pukFlags = pukFlags;
  p.pukPadding = kl.padding;
  if ((pukFlags & 0x20) != 0 && (pukFlags & 0x08000000) == 0)
    return BlockPin(puk);
  return SC_OK;
}

// ---- PIN commands ------------------------------------------------------------------

long SCCard_ClassIC::VerifyPin(unsigned char reference, const char* pin, int length)
{
  const unsigned int n = pinLength(pin, length);
  long r = SendCommand(0x00, 0x20, 0x00, reference, n != 0 ? bytesOf(pin) : nullptr, static_cast<unsigned short>(n),
                       nullptr, nullptr);
  if (r < 0)
    return r;
  const unsigned short sw = lastSW;
  if (sw == 0x9000)
    return SC_OK;
  if (sw == 0x6A86)
    return SC_E_NO_REFERENCED_DATA;
  if (sw == 0x6984)
    return SC_E_PIN_NOT_INITIALIZED;
  if (sw == 0x6300 || (sw & 0xFFF0) == 0x63C0) {
    if (n != 0)
      return SC_E_VERIFY_FAILED;
    const unsigned int left = sw == 0x6300 ? 0 : sw & 0x0F;
    return left != 0 ? static_cast<long>(left) : SC_E_PIN_BLOCKED;
  }
  return StatusCode();
}

long SCCard_ClassIC::ChangePin(unsigned char reference, const char* oldPin, const char* newPin, int oldLength,
                               int newLength)
{
  const unsigned int n = pinLength(newPin, newLength);
  if (n == 0)
    return SC_E_BAD_PARAMS;
  SCTransactionGuard guard(*this, true);
  if (pinLength(oldPin, oldLength) != 0) {
    long v = VerifyPin(reference, oldPin, oldLength);
    if (v != SC_OK)
      return v < 0 ? v : SC_E_VERIFY_FAILED;
  }
  long r = SendCommand(0x00, 0x24, 0x01, reference, bytesOf(newPin), static_cast<unsigned short>(n), nullptr, nullptr);
  if (r < 0)
    return r;
  const unsigned short sw = lastSW;
  if (sw == 0x9000)
    return SC_OK;
  if (sw == 0x6A86 && (reference & 0x60) != 0)
    return SC_E_NO_REFERENCED_DATA;
  if (sw == 0x6A80)
    return SC_E_PIN_TOO_SHORT;
  if (sw == 0x6984)
    return SC_E_PIN_NOT_INITIALIZED;
  if (sw == 0x6300 || (sw & 0xFFF0) == 0x63C0)
    return SC_E_VERIFY_FAILED;
  return StatusCode();
}

long SCCard_ClassIC::UnblockPin(unsigned char reference, const char* puk, const char* newPin, int pukLength,
                                int newPinLength)
{
  const bool hasPuk = pinLength(puk, pukLength) != 0;
  const bool hasPin = pinLength(newPin, newPinLength) != 0;
  if (hasPin && !hasPuk)
    return SC_E_UNSUPPORTED_FEATURE;
  long r = SCCard_GlobalPlatform::UnblockPin(reference, puk, newPin, pukLength, newPinLength);
  if (r == SC_CardStatus(0x6A86) && (reference & 0x60) != 0)
    return SC_E_NO_REFERENCED_DATA;
  if (r == SC_CardStatus(0x6984))
    return SC_E_PIN_NOT_INITIALIZED;
  return r;
}

long SCCard_ClassIC::ForgetPin(unsigned char reference)
{
  long r = SendCommand(0x80, 0x2E, 0x00, reference, nullptr, 0, nullptr, nullptr);
  if (r < 0)
    return r;
  return lastSW == 0x9000 ? SC_OK : StatusCode();
}
