// The PIN side of the application: verifying, changing, unblocking and
// forgetting PINs on the card, and the cache of verified values. Values
// never reach a log; every buffer that held one is wiped before release.
#include <cstring>
#include <new>
#include <vector>

#include "StrUtils.h"
#include "ZirizException.h"
#include "libsmartcard/sc_buffer.h"

#include "scpkcs15app.h"

namespace {

// The longest PIN a record may describe; a larger length in a card's record
// is refused before a buffer is sized by it.
constexpr unsigned long long kMaxPinLength = 256;

// Bytes that are wiped when they go.
class SecretBytes {
public:
    SecretBytes() = default;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    ~SecretBytes()
    {
        if (!m_b.empty())
            ZeroizeMemory(m_b.data(), m_b.size());
    }
    // Fails only when out of memory.
    bool assign(size_t n, char fill)
    {
        try {
            m_b.assign(n, fill);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    char* data() { return m_b.data(); }

private:
    std::vector<char> m_b;
};

bool integerValue(const ASNinteger& v, unsigned long long& out)
{
    try {
        out = static_cast<unsigned long long>(v);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

struct Padding {
    bool needed = false;
    int stored = 0;
    char pad = static_cast<char>(0xFF);
};

// The padding a PIN record asks for; SC_E_PKCS15_INVALID_ATTR_VALUE for
// lengths no PIN has.
long paddingOf(const SCPkcs15AuthObject* pin, Padding& p)
{
    const ASNPkcs15PinAttributes& a = pin->typeAttributes;
    unsigned long long stored = 0, maxLength = 0;
    if (!integerValue(a.storedLength, stored) || stored > kMaxPinLength)
        return SC_E_PKCS15_INVALID_ATTR_VALUE;
    if (a.wasMaxLength && (!integerValue(a.maxLength, maxLength) || maxLength > kMaxPinLength))
        return SC_E_PKCS15_INVALID_ATTR_VALUE;
    p.needed = (a.pinFlags.getBitFlags() & ASNPkcs15PinAttributes::PIN_NEEDS_PADDING) != 0;
    p.stored = static_cast<int>(stored);
    if (a.wasPadChar && a.padChar.getContentsLength() > 0)
        p.pad = a.padChar.getMemory()[0];
    return 0;
}

// Copies a value into `dst` (p.stored bytes, already filled with the pad
// byte). A value longer than the stored length is refused, not cut: a cut
// value would verify on a prefix, or set a PIN other than the one typed.
long padInto(const Padding& p, const char* value, char* dst)
{
    const size_t n = std::strlen(value);
    if (n > static_cast<size_t>(p.stored))
        return SC_E_BAD_PARAMS;
    std::memcpy(dst, value, n);
    return 0;
}

unsigned char referenceOf(const SCPkcs15AuthObject* pin)
{
    if (!pin->typeAttributes.wasPinReference)
        return 0;
    return static_cast<unsigned char>(SCPkcs15PathObjectInfo::GetPinReferenceFromPkcs15AuthObject(pin) & 0xFF);
}

}  // namespace

// ---- the cache ------------------------------------------------------------------------------

SCPkcs15App::VerifiedPin::~VerifiedPin()
{
    Set(nullptr, nullptr, 0);
}

bool SCPkcs15App::VerifiedPin::Set(SCPkcs15AuthObject* pin, const char* newValue, int newLength)
{
    char* copy = nullptr;
    if (newValue != nullptr) {
        const size_t n = newLength < 0 ? std::strlen(newValue) : static_cast<size_t>(newLength);
        copy = new (std::nothrow) char[n + 1];
        if (copy == nullptr)
            return false;
        std::memcpy(copy, newValue, n);
        copy[n] = '\0';
    }
    if (value != nullptr) {
        ZeroizeMemory(value, length < 0 ? std::strlen(value) : static_cast<size_t>(length));
        delete[] value;
    }
    value = copy;
    length = newValue == nullptr ? 0 : newLength;
    authObject = pin;
    return true;
}

SCPkcs15App::VerifiedPin* SCPkcs15App::VerifiedPinList::FindAuthObject(const SCPkcs15AuthObject* pin) const
{
    for (__ListPosition* p = GetHeadPosition(); p != nullptr;) {
        VerifiedPin* v = GetNext(p);
        if (v->authObject == pin)
            return v;
    }
    return nullptr;
}

SCPkcs15App::VerifiedPin* SCPkcs15App::VerifiedPinList::AddAuthObject(SCPkcs15AuthObject* pin, const char* value,
                                                                      int length)
{
    VerifiedPin* v = FindAuthObject(pin);
    if (v != nullptr)
        return v->Set(pin, value, length) ? v : nullptr;
    v = new (std::nothrow) VerifiedPin();
    if (v == nullptr)
        return nullptr;
    if (!v->Set(pin, value, length) || AddTail(v) == nullptr) {
        delete v;
        return nullptr;
    }
    return v;
}

SCPkcs15App::VerifiedPin* SCPkcs15App::VerifiedPinList::AddDefaultAuthObject(SCPkcs15AuthObject* pin,
                                                                             const char* value, int length)
{
    VerifiedPin* v = AddAuthObject(pin, value, length);
    if (v != nullptr)
        m_current = v;
    return v;
}

bool SCPkcs15App::VerifiedPinList::DeleteAuthObject(const SCPkcs15AuthObject* pin)
{
    VerifiedPin* v = FindAuthObject(pin);
    if (v == nullptr)
        return false;
    if (m_current == v)
        m_current = nullptr;
    Delete(v);
    return true;
}

void SCPkcs15App::VerifiedPinList::Clear()
{
    m_current = nullptr;
    while (!IsEmpty())
        delete static_cast<VerifiedPin*>(RemoveTail());
}

bool SCPkcs15App::RememberPin(SCPkcs15AuthObject* pin, const char* value, int length, bool makeCurrent)
{
    return (makeCurrent ? m_verifiedPins.AddDefaultAuthObject(pin, value, length)
                        : m_verifiedPins.AddAuthObject(pin, value, length)) != nullptr;
}

void SCPkcs15App::ForgetRememberedPin(const SCPkcs15AuthObject* pin)
{
    if (pin == nullptr) {
        if (VerifiedPin* v = m_verifiedPins.GetCurrent())
            m_verifiedPins.DeleteAuthObject(v->authObject);
        m_verifiedPins.SetCurrent(nullptr);
        return;
    }
    m_verifiedPins.DeleteAuthObject(pin);
}

SCPkcs15AuthObject* SCPkcs15App::GetCurrentAuthObject() const
{
    const VerifiedPin* v = m_verifiedPins.GetCurrent();
    return v == nullptr ? nullptr : v->authObject;
}

const char* SCPkcs15App::GetPinValueForAuthObject(const SCPkcs15AuthObject* pin) const
{
    const VerifiedPin* v = m_verifiedPins.FindAuthObject(pin);
    return v == nullptr ? nullptr : v->value;
}

int SCPkcs15App::GetPinLengthForAuthObject(const SCPkcs15AuthObject* pin) const
{
    const VerifiedPin* v = m_verifiedPins.FindAuthObject(pin);
    return v == nullptr ? 0 : v->length;
}

bool SCPkcs15App::IsPinRemembered(const SCPkcs15AuthObject* pin) const
{
    if (pin == nullptr)
        return m_verifiedPins.GetCurrent() != nullptr;
    return m_verifiedPins.FindAuthObject(pin) != nullptr;
}

bool SCPkcs15App::IsPinRemembered(void* handle) const
{
    // Checking a handle reads nothing: the lists are only walked.
    return const_cast<SCPkcs15App*>(this)->IsValidPinHandle(handle) &&
           IsPinRemembered(static_cast<const SCPkcs15AuthObject*>(handle));
}

const char* SCPkcs15App::GetCurrentAuthPinValue() const
{
    const VerifiedPin* v = m_verifiedPins.GetCurrent();
    return v == nullptr ? nullptr : v->value;
}

int SCPkcs15App::GetCurrentAuthPinLength() const
{
    const VerifiedPin* v = m_verifiedPins.GetCurrent();
    return v == nullptr ? 0 : v->length;
}

// ---- card operations ------------------------------------------------------------------------

// The absolute path of a PIN's DF (empty when it lives in the current DF).
long SCPkcs15App::selectPinDir(const SCPkcs15AuthObject* pin, SCPath& absolute, bool& hasPath)
{
    absolute.Set(nullptr, 0);
    hasPath = false;
    const ASNPkcs15PinAttributes& a = pin->typeAttributes;
    if (!a.wasPath)
        return 0;
    unsigned short ids[64];
    const int n = a.path.getPath(ids, 64);
    if (n == 0)
        return 0;
    if (n < 0)
        return SC_E_PKCS15_INVALID_ATTR_VALUE;
    hasPath = true;
    try {
        SCPath appPath;
        const long r = GetApplicationPath(appPath);
        if (r < 0)
            return r;
        SCPath pinPath(ids, static_cast<unsigned short>(n));
        if (!pinPath.GetAbsolute(appPath, absolute))
            return SC_E_NO_MEMORY;
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    return 0;
}

long SCPkcs15App::VerifyPin(void* handle, const char* value, bool remember, SCPath* usedPath)
{
    ZIRIZ_ASSERT(m_pCard);
    if (!IsValidPinHandle(handle))
        return SC_E_PKCS15_INVALID_HANDLE;
    SCPkcs15AuthObject* pin = static_cast<SCPkcs15AuthObject*>(handle);
    if (GetCurrentAuthObject() == pin)
        remember = true;
    const unsigned char reference = referenceOf(pin);
    Padding pad;
    long r = paddingOf(pin, pad);
    if (r < 0)
        return r;
    SCPath dir;
    bool hasPath = false;
    r = selectPinDir(pin, dir, hasPath);
    if (r < 0)
        return r;
    SecretBytes padded;
    const char* sent = value;
    int length = -1;
    if (value != nullptr && pad.needed) {
        if (!padded.assign(static_cast<size_t>(pad.stored) + 1, pad.pad))
            return SC_E_NO_MEMORY;
        r = padInto(pad, value, padded.data());
        if (r < 0)
            return r;
        padded.data()[pad.stored] = '\0';
        sent = padded.data();
        length = pad.stored;
    } else if (value != nullptr && *value == '\0') {
        return SC_E_VERIFY_FAILED;
    }
    {
        SCTransactionGuard guard(*m_pCard, true);
        if (dir.GetLength() != 0) {
            r = m_pCard->ChangeDirByPath(dir.GetIds(), dir.GetLength(), nullptr);
            if (r >= 0 && usedPath != nullptr && !usedPath->Set(dir))
                r = SC_E_NO_MEMORY;
        }
        if (r >= 0)
            r = m_pCard->VerifyPin(reference, sent, length);
    }
    if (value != nullptr && remember) {
        if (r == 0) {
            if (!RememberPin(pin, sent, length, true))
                r = SC_E_NO_MEMORY;
        } else {
            ForgetRememberedPin(pin);
        }
    }
    return r;
}

long SCPkcs15App::VerifyPinIfObjectMatch(SCPkcs15AuthObject* pin, SCPath* usedPath)
{
    const VerifiedPin* v = pin == nullptr ? nullptr : m_verifiedPins.FindAuthObject(pin);
    if (v == nullptr || v->value == nullptr)
        return GetCurrentAuthObject() != nullptr ? SC_E_PKCS15_PIN_UNKNOWN : SC_E_PKCS15_NOT_LOGGED_IN;
    // A copy: verifying the current PIN replaces the entry.
    const size_t n = v->length < 0 ? std::strlen(v->value) : static_cast<size_t>(v->length);
    SecretBytes copy;
    if (!copy.assign(n + 1, '\0'))
        return SC_E_NO_MEMORY;
    std::memcpy(copy.data(), v->value, n);
    return VerifyPin(pin, copy.data(), false, usedPath);
}

long SCPkcs15App::GetPinStatus(void* handle)
{
    return VerifyPin(handle, nullptr, false, nullptr);
}

long SCPkcs15App::ChangePin(void* handle, const char* oldValue, const char* newValue)
{
    if (m_pCard == nullptr)
        return SC_E_BAD_USAGE;
    if (!IsValidPinHandle(handle))
        return SC_E_PKCS15_INVALID_HANDLE;
    if (oldValue == nullptr || newValue == nullptr)
        return SC_E_BAD_PARAMS;
    SCPkcs15AuthObject* pin = static_cast<SCPkcs15AuthObject*>(handle);
    const unsigned char reference = referenceOf(pin);
    Padding pad;
    long r = paddingOf(pin, pad);
    if (r < 0)
        return r;
    SCPath dir;
    bool hasPath = false;
    r = selectPinDir(pin, dir, hasPath);
    if (r < 0)
        return r;
    SecretBytes buffer;
    const char* oldSent = oldValue;
    const char* newSent = newValue;
    int length = -1;
    if (pad.needed) {
        const size_t s = static_cast<size_t>(pad.stored);
        if (!buffer.assign(2 * s + 2, pad.pad))
            return SC_E_NO_MEMORY;
        if ((r = padInto(pad, oldValue, buffer.data())) < 0 || (r = padInto(pad, newValue, buffer.data() + s + 1)) < 0)
            return r;
        buffer.data()[s] = '\0';
        buffer.data()[2 * s + 1] = '\0';
        oldSent = buffer.data();
        newSent = buffer.data() + s + 1;
        length = pad.stored;
    }
    {
        SCTransactionGuard guard(*m_pCard, true);
        if (dir.GetLength() != 0)
            r = m_pCard->ChangeDirByPath(dir.GetIds(), dir.GetLength(), nullptr);
        if (r >= 0)
            r = m_pCard->ChangePin(reference, oldSent, newSent, length, length);
    }
    if (GetCurrentAuthObject() == pin) {
        if (r == 0) {
            if (!RememberPin(pin, newSent, length, true))
                r = SC_E_NO_MEMORY;
        } else if (r == SC_E_VERIFY_FAILED || r == SC_E_PIN_BLOCKED) {
            ForgetRememberedPin(pin);
        }
    }
    return r;
}

long SCPkcs15App::UnblockPin(void* handle, const char* unblockValue, const char* newValue)
{
    if (m_pCard == nullptr)
        return SC_E_BAD_USAGE;
    if (!IsValidPinHandle(handle))
        return SC_E_PKCS15_INVALID_HANDLE;
    if (unblockValue == nullptr)
        return SC_E_BAD_PARAMS;
    SCPkcs15AuthObject* pin = static_cast<SCPkcs15AuthObject*>(handle);
    const unsigned char reference = referenceOf(pin);
    SCPkcs15AuthObject* puk = nullptr;
    if (FindProtectingAuthObject(pin, &puk, true) < 0 || puk == nullptr)
        puk = pin;
    const unsigned char unblockReference = referenceOf(puk);
    Padding pinPad, pukPad;
    long r = paddingOf(pin, pinPad);
    if (r < 0 || (r = paddingOf(puk, pukPad)) < 0)
        return r;
    SCPath dir;
    bool hasPath = false;
    r = selectPinDir(pin, dir, hasPath);
    if (r < 0)
        return r;
    int unblockLength = static_cast<int>(std::strlen(unblockValue));
    int newLength = newValue == nullptr ? 0 : static_cast<int>(std::strlen(newValue));
    const char* unblockSent = unblockValue;
    const char* newSent = newValue;
    SecretBytes buffer;
    const size_t us = pukPad.needed ? static_cast<size_t>(pukPad.stored) : 0;
    const size_t ns = pinPad.needed && newValue != nullptr ? static_cast<size_t>(pinPad.stored) : 0;
    if (us != 0 || ns != 0 || pukPad.needed || (pinPad.needed && newValue != nullptr)) {
        if (!buffer.assign(us + ns + 2, '\0'))
            return SC_E_NO_MEMORY;
        if (pukPad.needed) {
            std::memset(buffer.data(), pukPad.pad, us);
            if ((r = padInto(pukPad, unblockValue, buffer.data())) < 0)
                return r;
            unblockSent = buffer.data();
            unblockLength = pukPad.stored;
        }
        if (pinPad.needed && newValue != nullptr) {
            char* dst = buffer.data() + us + 1;
            std::memset(dst, pinPad.pad, ns);
            if ((r = padInto(pinPad, newValue, dst)) < 0)
                return r;
            newSent = dst;
            newLength = pinPad.stored;
        }
    }
    int cardType = 0;
    {
        SCTransactionGuard guard(*m_pCard, true);
        cardType = static_cast<int>(m_pCard->GetCardType(nullptr));
        if (dir.GetLength() != 0)
            r = m_pCard->ChangeDirByPath(dir.GetIds(), dir.GetLength(), nullptr);
        if (r >= 0 && cardType == 4 && unblockReference != 0xFF) {
            r = m_pCard->UnblockPin(reference, unblockSent, nullptr, unblockLength, 0);
            if (r < 0)
                return r;
        }
        if (r >= 0) {
            r = m_pCard->UnblockPin(reference, unblockSent, newSent, unblockLength, newLength);
            if (cardType == 4)
                m_pCard->ForgetPin(unblockReference);
        }
    }
    if (newValue != nullptr && GetCurrentAuthObject() == pin) {
        if (r == 0) {
            if (!RememberPin(pin, newSent, pinPad.needed ? newLength : -1, true))
                r = SC_E_NO_MEMORY;
        } else if (r == SC_E_VERIFY_FAILED || r == SC_E_PIN_BLOCKED) {
            ForgetRememberedPin(pin);
        }
    }
    return r;
}

long SCPkcs15App::ForgetPin(void* handle, bool resetCard)
{
    SCPkcs15AuthObject* pin;
    if (handle == nullptr) {
        pin = GetCurrentAuthObject();
        ForgetRememberedPin(nullptr);
        if (pin == nullptr)
            return 0;
    } else {
        if (!IsValidPinHandle(handle))
            return SC_E_PKCS15_INVALID_HANDLE;
        pin = static_cast<SCPkcs15AuthObject*>(handle);
        ForgetRememberedPin(pin);
    }
    if (m_pCard == nullptr)
        return 0;
    SCPath dir;
    bool hasPath = false;
    long r = selectPinDir(pin, dir, hasPath);
    if (r < 0)
        return r;
    bool selected = !hasPath;
    if (hasPath)
        selected = m_pCard->ChangeDirByPath(dir.GetIds(), dir.GetLength(), nullptr) >= 0;
    const unsigned char reference = referenceOf(pin);
    r = SC_E_UNSUPPORTED_FEATURE;
    if (reference != 0 && selected)
        r = m_pCard->ForgetPin(reference);
    if (r == SC_E_UNSUPPORTED_FEATURE) {
        r = 0;
        if (resetCard) {
            const bool local = (pin->typeAttributes.pinFlags.getBitFlags() & ASNPkcs15PinAttributes::PIN_LOCAL) != 0;
            r = local ? m_pCard->ChangeDirToRoot(nullptr) : m_pCard->ResetCard();
        }
    }
    return r == SC_E_NO_SMARTCARD || r == SC_E_CARD_REMOVED ? r : 0;
}

long SCPkcs15App::ForgetAllPins(bool resetCard)
{
    long r = 0;
    if (resetCard && m_pCard != nullptr)
        r = m_pCard->ResetCard();
    m_verifiedPins.Clear();
    return r;
}
