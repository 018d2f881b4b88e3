/*
 * Provides a scoped reader lock, a record of references to a card's security objects, and lists of
 * access conditions that can be combined. The guard locks the reader and unlocks it at the latest
 * in its destructor. The record marks an absent object with SC_REF_NONE, and its getters choose
 * the reference that fits the objects present. In a condition list 0 means always and 0xFFFF
 * never, an empty list grants nothing, and the combining methods build their result aside before
 * storing it.
 */
#include "sc_buffer.h"

#include <cstring>
#include <new>

#include "ZirizException.h"
#include "sc_card.h"
#include "sc_reader.h"

// ---- transaction guard ------------------------------------------------------------

namespace {
// Runs in the initialiser of the guard, so a card without a reader throws before the guard exists
// and no destructor follows.
SCReader* readerOfCard(SCCard& card)
{
  SCReader* r = card.GetAttachedReader();
  if (r == nullptr)
    throw ZirizException("Karta powinna być podłączona z czytnikiem!!!");
  return r;
}
}  // namespace

SCTransactionGuard::SCTransactionGuard(SCCard& card, bool begin) : m_reader(readerOfCard(card))
{
  if (begin)
    BeginTransaction();
}

SCTransactionGuard::SCTransactionGuard(SCReader& reader, bool begin) : m_reader(&reader)
{
  if (begin)
    BeginTransaction();
}

SCTransactionGuard::~SCTransactionGuard()
{
  if (!m_held)
    return;
  // An exception leaving a destructor would end the program, so whatever the unlock throws stops
  // here.
  try {
    EndTransaction();
  } catch (...) {
    // A reader that lost its card cannot unlock; the guard still ends quietly.
  }
}

// Calls do not nest: a second one while the lock is held does nothing, and one EndTransaction
// releases it. A failed Lock is not reported; the guard just stays without the lock.
void SCTransactionGuard::BeginTransaction()
{
  if (m_reader != nullptr && !m_held && m_reader->Lock() == SC_OK)
    m_held = true;
}

// m_held is cleared only after a successful unlock, so the destructor tries again when an explicit
// call failed.
void SCTransactionGuard::EndTransaction()
{
  if (m_reader != nullptr && m_held && m_reader->Unlock(false) == SC_OK)
    m_held = false;
}

// ---- security profile -----------------------------------------------------------------

SCSecurityObjectInfo::SCSecurityObjectInfo() = default;

SCSecurityObjectInfo::SCSecurityObjectInfo(unsigned char userPin, unsigned char soPin, unsigned char otpPin)
    : soPinRef(soPin), userPinRef(userPin), otpPinRef(otpPin)
{
}

void SCSecurityObjectInfo::setSmDhParams(const SCDssParams& params)
{
  smDhParams.P = params.P;
  smDhParams.Q = params.Q;
  smDhParams.G = params.G;
}

// A null component keeps its stored value, so the three numbers may arrive over several calls. The
// result is true once P, Q and G are all non-zero.
bool SCSecurityObjectInfo::setSmDhParams(const unsigned char* p, unsigned int pLength, const unsigned char* q,
                                         unsigned int qLength, const unsigned char* g, unsigned int gLength)
{
  if (p != nullptr)
    smDhParams.P.setNumberNormalized(p, pLength);
  if (q != nullptr)
    smDhParams.Q.setNumberNormalized(q, qLength);
  if (g != nullptr)
    smDhParams.G.setNumberNormalized(g, gLength);
  return !smDhParams.P.isZero() && !smDhParams.Q.isZero() && !smDhParams.G.isZero();
}

// smDhParamsRef and smKeyRef are not in this list; cleanSmDhParams and cleanSmKeys reset them
// together with the data they belong to.
void SCSecurityObjectInfo::cleanRefs()
{
  for (unsigned char* r :
       {&soPinRef, &userPinRef, &otpPinRef, &soPukRef, &userPukRef, &otpPukRef, &extAuthKeyRef, &intAuthKeyRef,
        &libAuthKeyRef, &cryptKeyRef, &extAuthMacKeyRef, &extAuthEncKeyRef, &admObjectRef, &userOrAdmObjectRef,
        &userOrSoPinRef, &userOrSysObjectRef, &soPinOrUserPukObjectRef, &userPinAndOtpPinObjectRef,
        &userPinChangeObjectRef, &soPinChangeObjectRef, &defaultSecurityEnvironment, &admSecEnvRef})
    *r = SC_REF_NONE;
}

void SCSecurityObjectInfo::cleanSmDhParams()
{
  smDhParamsRef = SC_REF_NONE;
  smDhHashAlgo = SC_HASH_ALGO_NONE;
  smDhParams.clear();
}

void SCSecurityObjectInfo::clean()
{
  objects.Clean();
  objects2.Clean();
  cleanSmDhParams();
  cleanRefs();
  cleanSmKeys();
}

// A failed push_back leaves the vector as it was, so false means that the earlier descriptors are
// still intact.
bool SCSecurityObjectInfo::addSmKeyDescriptor(std::uint32_t keyId, std::uint32_t keyLength)
{
  try {
    smKeys.push_back(SmKeyDescriptor{keyId, keyLength});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void SCSecurityObjectInfo::cleanSmKeys()
{
  smKeyRef = SC_REF_NONE;
  smKeys.clear();
}

namespace {
// Either X or Y, through the combined object C.
unsigned char either(unsigned char x, unsigned char y, unsigned char c)
{
  // Without a combined object the first operand wins when both are present, so the order of
  // arguments at the callers is an order of preference.
  if (c == SC_REF_NONE)
    return x != SC_REF_NONE ? x : y;
  // The combined object is used only when both operands are present. With one present that one is
  // returned, and with neither the result is SC_REF_NONE even if c is set.
  if (x == SC_REF_NONE)
    return y;
  if (y == SC_REF_NONE)
    return x;
  return c;
}
}  // namespace

unsigned char SCSecurityObjectInfo::getAdmObjectRef() const { return either(soPinRef, extAuthKeyRef, admObjectRef); }

unsigned char SCSecurityObjectInfo::getUserOrSoPinRef() const { return either(soPinRef, userPinRef, userOrSoPinRef); }

unsigned char SCSecurityObjectInfo::getUserOrSysObjectRef() const
{
  return either(extAuthKeyRef, userPinRef, userOrSysObjectRef);
}

unsigned char SCSecurityObjectInfo::getSoPinOrUserPukObjectRef() const
{
  return either(soPinRef, userPukRef, soPinOrUserPukObjectRef);
}

unsigned char SCSecurityObjectInfo::getUserOrAdmObjectRef() const
{
  // Three objects are involved: SO PIN, external authentication key and user PIN. If either of the
  // first two is absent, the choice falls to the getter for the remaining pair. With both present,
  // their administrative reference is weighed against the user PIN.
  if (soPinRef == SC_REF_NONE)
    return getUserOrSysObjectRef();
  if (extAuthKeyRef == SC_REF_NONE)
    return getUserOrSoPinRef();
  return either(getAdmObjectRef(), userPinRef, userOrAdmObjectRef);
}

unsigned char SCSecurityObjectInfo::getUserPinAndOtpPinObjectRef() const
{
  // Here both PINs are required, not either one. Without a combined object the user PIN suffices
  // only if there is no OTP PIN; otherwise no single reference covers both, and the result is
  // SC_REF_NONE.
  if (userPinAndOtpPinObjectRef != SC_REF_NONE)
    return userPinAndOtpPinObjectRef;
  return otpPinRef == SC_REF_NONE ? userPinRef : SC_REF_NONE;
}

unsigned char SCSecurityObjectInfo::getUserPinChangeObjectRef() const
{
  // The change object counts only when a PUK is present too; otherwise the PIN itself is the
  // reference.
  return userPinChangeObjectRef != SC_REF_NONE && userPukRef != SC_REF_NONE ? userPinChangeObjectRef : userPinRef;
}

unsigned char SCSecurityObjectInfo::getSoPinChangeObjectRef() const
{
  return soPinChangeObjectRef != SC_REF_NONE && soPukRef != SC_REF_NONE ? soPinChangeObjectRef : soPinRef;
}

// ---- access conditions -------------------------------------------------------------------

SCAccessInfo::SCAccessInfo(const SCAccessInfo& other) : operation(other.operation)
{
  SetConditions(other.conditions, other.count);
}

SCAccessInfo& SCAccessInfo::operator=(const SCAccessInfo& other)
{
  if (this != &other) {
    operation = other.operation;
    SetConditions(other.conditions, other.count);
  }
  return *this;
}

SCAccessInfo::~SCAccessInfo() { delete[] conditions; }

bool SCAccessInfo::SetConditions(const std::uint16_t* values, int n)
{
  // Emptying the list keeps the array for later use.
  if (n <= 0) {
    count = 0;
    return true;
  }
  if (capacity < n) {
    // Capacity is rounded up to a multiple of 8: n = 8 gives 8 and n = 9 gives 16. If the
    // allocation fails, the old list stays in place.
    int fresh = (n + 7) / 8 * 8;
    std::uint16_t* p = new (std::nothrow) std::uint16_t[fresh];
    if (p == nullptr)
      return false;
    delete[] conditions;
    conditions = p;
    capacity = fresh;
  }
  // With null values only the length is set, and the entries are not written.
  if (values != nullptr && values != conditions)
    std::memmove(conditions, values, sizeof(std::uint16_t) * static_cast<size_t>(n));
  count = n;
  return true;
}

bool SCAccessInfo::AddCondition(std::uint16_t value)
{
  if (count >= capacity) {
    // Rounds to the next multiple of 8 above count, so 0 gives 8 and 8 gives 16, which leaves room
    // for the new entry.
    int fresh = (count + 8) / 8 * 8;
    std::uint16_t* p = new (std::nothrow) std::uint16_t[fresh];
    if (p == nullptr)
      return false;
    if (count > 0)
      std::memcpy(p, conditions, sizeof(std::uint16_t) * static_cast<size_t>(count));
    delete[] conditions;
    conditions = p;
    capacity = fresh;
  }
  conditions[count++] = value;
  return true;
}

bool SCAccessInfo::IsConditionPresent(std::uint16_t value) const
{
  for (int i = 0; i < count; ++i)
    if (conditions[i] == value)
      return true;
  return false;
}

// False for an empty list and for one that holds nothing but 0xFFFF.
bool SCAccessInfo::IsAnyAccessAllowed() const
{
  for (int i = 0; i < count; ++i)
    if (conditions[i] != 0xFFFF)
      return true;
  return false;
}

bool SCAccessInfo::SetConditionAlways()
{
  const std::uint16_t always = 0;
  return SetConditions(&always, 1);
}

bool SCAccessInfo::Intersection2(const SCAccessInfo& a, const SCAccessInfo& b)
{
  // Built aside: `a` or `b` may be this very record.
  SCAccessInfo out;
  // If either side denies everything, the result keeps an empty list, which also denies.
  if (!a.IsAnyAccessAllowed() || !b.IsAnyAccessAllowed()) {
    out.operation = a.operation;
  } else if (a.IsConditionPresent(0)) {
    // An unrestricted side adds no limit, so the other record is taken whole, its operation
    // included.
    out = b;
  } else if (b.IsConditionPresent(0)) {
    out = a;
  } else {
    // Both restrict: the operation stays the one of the left side.
    out.operation = a.operation;
    // Keeps the conditions common to both, without duplicates: {1, 2} and {2, 3} give {2}. Lists
    // with nothing in common give an empty one, so access is denied.
    for (int i = 0; i < a.count; ++i)
      if (b.IsConditionPresent(a.conditions[i]) && !out.IsConditionPresent(a.conditions[i]))
        out.AddCondition(a.conditions[i]);
  }
  *this = out;
  return true;
}

bool SCAccessInfo::Intersection3(const SCAccessInfo& a, const SCAccessInfo& b, const SCAccessInfo& c)
{
  // c may be this very record, which Intersection2 overwrites, so it is copied first.
  SCAccessInfo cc(c);
  Intersection2(a, b);
  return Intersection(cc);
}

bool SCAccessInfo::Alternative2(const SCAccessInfo& a, const SCAccessInfo& b)
{
  SCAccessInfo out;
  bool aa = a.IsAnyAccessAllowed(), ba = b.IsAnyAccessAllowed();
  if (!aa && !ba) {
    out.operation = a.operation;
  } else if (a.IsConditionPresent(0) || b.IsConditionPresent(0)) {
    // The operation comes from the side that is always allowed, the left one if both are.
    out.operation = a.IsConditionPresent(0) ? a.operation : b.operation;
    out.SetConditionAlways();
  } else {
    // Starts from b, so its operation is kept, and appends what only a has: {1, 2} and {2, 3} give
    // {2, 3, 1}.
    out = b;
    for (int i = 0; i < a.count; ++i)
      if (!out.IsConditionPresent(a.conditions[i]))
        out.AddCondition(a.conditions[i]);
  }
  *this = out;
  return true;
}

bool SCAccessInfo::Alternative3(const SCAccessInfo& a, const SCAccessInfo& b, const SCAccessInfo& c)
{
  // Copied for the same reason as in Intersection3: Alternative2 overwrites this record before c
  // is used.
  SCAccessInfo cc(c);
  Alternative2(a, b);
  return Alternative(cc);
}
