// The PIN side of the application: verifying, changing, unblocking and
// forgetting PINs on the card, and the cache of verified values. Values
// never reach a log; every buffer that held one is wiped before release.
#include <cstring>
#include <new>
#include <vector>

#include "StrUtils.h"
#include "ZirizException.h"
#include "libsmartcard/sc_buffer.h"
#include "libsmartcard/sc_fileheader_ias.h"

#include "scpkcs15app.h"

namespace {

// The longest PIN a record may describe; a larger length in a card's record
// is refused before a buffer is sized by it.
constexpr unsigned long long kMaxPinLength = 256;

// Bytes that are wiped when they go.
class SecretBytes {
public:
    // Copying is deleted so that a value has one owner and one buffer to wipe; a copy would leave
    // a second buffer holding the same bytes.
    SecretBytes() = default;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    ~SecretBytes()
    {
        // An empty vector may return a null data pointer, so the wipe runs only when there are
        // bytes.
        if (!m_b.empty())
            ZeroizeMemory(m_b.data(), m_b.size());
    }
    // Fails only when out of memory.
    bool assign(size_t n, char fill)
    {
        // Meant to be called once per object, as the functions below do. A second, larger assign
        // would make the vector release its first storage itself, without the wipe done in the
        // destructor.
        try {
            m_b.assign(n, fill);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    // The pointer lasts as long as the object and its storage. Callers keep it in variables such
    // as sent or newSent, so the SecretBytes has to be declared in a scope that outlives the card
    // call and the cache update.
    char* data() { return m_b.data(); }

private:
    std::vector<char> m_b;
};

// Turns the exception a failed conversion throws into false, so the length checks can treat a
// malformed INTEGER like an out-of-range one. On false, out keeps the value it had.
bool integerValue(const ASNinteger& v, unsigned long long& out)
{
    try {
        out = static_cast<unsigned long long>(v);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// What padInto needs to know about a PIN. The defaults hold for a record that names no pad
// character: the pad byte is then 0xFF. After paddingOf succeeds, stored lies between 0 and 256,
// so the cast to int and the buffer sizes built from it cannot overflow.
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
    // The stored length is checked even for a PIN that needs no padding, so a record with an
    // unusable length is refused before anything is sent to the card.
    if (!integerValue(a.storedLength, stored) || stored > kMaxPinLength)
        return SC_E_PKCS15_INVALID_ATTR_VALUE;
    // The maximum length is optional and does not go into the Padding. It is read here just to
    // refuse a record whose value does not convert or exceeds 256.
    if (a.wasMaxLength && (!integerValue(a.maxLength, maxLength) || maxLength > kMaxPinLength))
        return SC_E_PKCS15_INVALID_ATTR_VALUE;
    p.needed = (a.pinFlags.getBitFlags() & ASNPkcs15PinAttributes::PIN_NEEDS_PADDING) != 0;
    p.stored = static_cast<int>(stored);
    // Only the first content byte counts. A pad character that is present but empty leaves the
    // 0xFF default in place.
    if (a.wasPadChar && a.padChar.getContentsLength() > 0)
        p.pad = a.padChar.getMemory()[0];
    return 0;
}

// Copies a value into `dst` (p.stored bytes, already filled with the pad
// byte). A value longer than the stored length is refused, not cut: a cut
// value would verify on a prefix, or set a PIN other than the one typed.
long padInto(const Padding& p, const char* value, char* dst)
{
    // The value is zero-terminated text and its terminator is not copied. With stored 8 and pad
    // 0xFF, "1234" becomes 31 32 33 34 FF FF FF FF; a value of exactly 8 characters fills the
    // field and shows no padding.
    const size_t n = std::strlen(value);
    if (n > static_cast<size_t>(p.stored))
        return SC_E_BAD_PARAMS;
    std::memcpy(dst, value, n);
    return 0;
}

// Gives the one-byte reference sent to the card, or 0 when the record has none. ForgetPin,
// noteCardVerified and dropCardVerified read 0 as "no reference to work with", so that meaning has
// to be kept.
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
    // Setting the entry to nothing wipes and frees the held value, so deleting an entry is enough
    // to clear it from memory.
    Set(nullptr, nullptr, 0);
}

// Replaces the entry's value, length and record. A negative newLength means zero-terminated text
// and is stored as given; otherwise exactly newLength bytes are copied, pad bytes included. False
// means out of memory, and the old content is then untouched.
bool SCPkcs15App::VerifiedPin::Set(SCPkcs15AuthObject* pin, const char* newValue, int newLength)
{
    // The new copy is complete before the old value is wiped below. That keeps the entry intact
    // when the allocation fails, and allows newValue to point into the value being replaced.
    char* copy = nullptr;
    if (newValue != nullptr) {
        const size_t n = newLength < 0 ? std::strlen(newValue) : static_cast<size_t>(newLength);
        // One byte more than the value, for a terminating zero, so that a value stored with an
        // explicit length can still be read as text.
        copy = new (std::nothrow) char[n + 1];
        if (copy == nullptr)
            return false;
        std::memcpy(copy, newValue, n);
        copy[n] = '\0';
    }
    if (value != nullptr) {
        // The wipe measures the old value by the same rule the copy used, so length and value have
        // to change together.
        ZeroizeMemory(value, length < 0 ? std::strlen(value) : static_cast<size_t>(length));
        delete[] value;
    }
    value = copy;
    length = newValue == nullptr ? 0 : newLength;
    authObject = pin;
    return true;
}

// Entries are matched by the address of the record, not by its reference or ID. An entry therefore
// must not outlive its record: LogoutAllPins reads the record through this pointer.
SCPkcs15App::VerifiedPin* SCPkcs15App::VerifiedPinList::FindAuthObject(const SCPkcs15AuthObject* pin) const
{
    for (__ListPosition* p = GetHeadPosition(); p != nullptr;) {
        // GetNext also moves p to the following position, which is why the loop header has no step
        // of its own.
        VerifiedPin* v = GetNext(p);
        if (v->authObject == pin)
            return v;
    }
    return nullptr;
}

SCPkcs15App::VerifiedPin* SCPkcs15App::VerifiedPinList::AddAuthObject(SCPkcs15AuthObject* pin, const char* value,
                                                                      int length)
{
    // A PIN that is already cached has its entry updated in place. This keeps one entry per
    // record, and m_current stays valid when it points to that entry.
    VerifiedPin* v = FindAuthObject(pin);
    if (v != nullptr)
        return v->Set(pin, value, length) ? v : nullptr;
    v = new (std::nothrow) VerifiedPin();
    if (v == nullptr)
        return nullptr;
    // If the list does not take the entry, deleting it here also wipes the copy of the value
    // through the destructor.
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
    // The current entry changes only after the value is stored; on failure the PIN that was
    // current before stays current.
    if (v != nullptr)
        m_current = v;
    return v;
}

bool SCPkcs15App::VerifiedPinList::DeleteAuthObject(const SCPkcs15AuthObject* pin)
{
    VerifiedPin* v = FindAuthObject(pin);
    if (v == nullptr)
        return false;
    // The current pointer is dropped before the entry goes, since GetCurrent would otherwise hand
    // out an entry that is no longer in the list.
    if (m_current == v)
        m_current = nullptr;
    Delete(v);
    return true;
}

void SCPkcs15App::VerifiedPinList::Clear()
{
    // Cleared first, so that no current entry is visible while the entries are deleted from the
    // tail. The cast gives delete the entry's own type, whose destructor wipes the value.
    m_current = nullptr;
    while (!IsEmpty())
        delete static_cast<VerifiedPin*>(RemoveTail());
}

// With makeCurrent false the value is stored, but the PIN that counts as logged in stays the same.
// False is returned when the entry could not be stored.
bool SCPkcs15App::RememberPin(SCPkcs15AuthObject* pin, const char* value, int length, bool makeCurrent)
{
    return (makeCurrent ? m_verifiedPins.AddDefaultAuthObject(pin, value, length)
                        : m_verifiedPins.AddAuthObject(pin, value, length)) != nullptr;
}

void SCPkcs15App::ForgetRememberedPin(const SCPkcs15AuthObject* pin)
{
    // A null pin stands for the current PIN. With no current PIN, the call changes nothing.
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

// The pointer leads into the cache entry and dies when that entry is set again, deleted or
// cleared. Code that verifies a PIN with it has to take a copy first, as VerifyPinIfObjectMatch
// does.
const char* SCPkcs15App::GetPinValueForAuthObject(const SCPkcs15AuthObject* pin) const
{
    const VerifiedPin* v = m_verifiedPins.FindAuthObject(pin);
    return v == nullptr ? nullptr : v->value;
}

// To be read together with the value: a negative length means the value is zero-terminated text, 0
// means there is no entry or no value, and a positive length may include pad bytes.
int SCPkcs15App::GetPinLengthForAuthObject(const SCPkcs15AuthObject* pin) const
{
    const VerifiedPin* v = m_verifiedPins.FindAuthObject(pin);
    return v == nullptr ? 0 : v->length;
}

bool SCPkcs15App::IsPinRemembered(const SCPkcs15AuthObject* pin) const
{
    // Without a record the question becomes whether there is a current PIN at all.
    if (pin == nullptr)
        return m_verifiedPins.GetCurrent() != nullptr;
    return m_verifiedPins.FindAuthObject(pin) != nullptr;
}

// The handle is checked against the application's lists before it is treated as a record; the
// order of the two operands matters. The cast to a record pointer selects the other overload, so
// this does not call itself.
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
    // This function works out the path and leaves the selection to its callers, who pass the
    // result to ChangeDirByPath. Both outputs are reset first, so a PIN without a path yields
    // success, an empty path and hasPath false.
    absolute.Set(nullptr, 0);
    hasPath = false;
    const ASNPkcs15PinAttributes& a = pin->typeAttributes;
    if (!a.wasPath)
        return 0;
    unsigned short ids[64];
    // A path that is present but has no elements is treated like a missing one; a negative count
    // is an error in the record.
    const int n = a.path.getPath(ids, 64);
    if (n == 0)
        return 0;
    if (n < 0)
        return SC_E_PKCS15_INVALID_ATTR_VALUE;
    // Set before the path is resolved, so after an error hasPath may be true while absolute is not
    // usable. Callers look at the return value first.
    hasPath = true;
    try {
        SCPath appPath;
        const long r = GetApplicationPath(appPath);
        if (r < 0)
            return r;
        // The record's path may be relative to the application's directory, so it is resolved
        // against that directory before it can be selected from anywhere on the card.
        SCPath pinPath(ids, static_cast<unsigned short>(n));
        if (!pinPath.GetAbsolute(appPath, absolute))
            return SC_E_NO_MEMORY;
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    return 0;
}

// A null value makes this a status query: nothing is padded, the cache is left alone and the PIN
// is not noted as verified. usedPath is filled only when a directory was selected, so a caller
// that reuses a path object has to clear it first.
long SCPkcs15App::VerifyPin(void* handle, const char* value, bool remember, SCPath* usedPath)
{
    ZIRIZ_ASSERT(m_pCard);
    if (!IsValidPinHandle(handle))
        return SC_E_PKCS15_INVALID_HANDLE;
    SCPkcs15AuthObject* pin = static_cast<SCPkcs15AuthObject*>(handle);
    // Verifying the current PIN updates the cache even when the caller did not ask for it.
    // Otherwise a different value the card accepted, or a refusal, would leave an outdated value
    // behind as current.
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
    // Declared outside the transaction block because sent may point into it until RememberPin has
    // made its copy.
    SecretBytes padded;
    const char* sent = value;
    // A length of -1 tells the callee that the value is zero-terminated; with padding it becomes
    // the stored length.
    int length = -1;
    if (value != nullptr && pad.needed) {
        // For a stored length of 8 this makes 9 bytes of padding. The value goes over the front,
        // index 8 becomes the terminating zero, and length 8 is what the card call gets.
        if (!padded.assign(static_cast<size_t>(pad.stored) + 1, pad.pad))
            return SC_E_NO_MEMORY;
        r = padInto(pad, value, padded.data());
        if (r < 0)
            return r;
        padded.data()[pad.stored] = '\0';
        sent = padded.data();
        length = pad.stored;
    } else if (value != nullptr && *value == '\0') {
        // An empty value for an unpadded PIN is answered here without a card call, and the cache
        // stays as it is. With padding, an empty value is sent as a field of pad bytes instead.
        return SC_E_VERIFY_FAILED;
    }
    {
        // The transaction covers the directory selection and the verification together, because
        // the reference is meant for the directory selected just before it.
        SCTransactionGuard guard(*m_pCard, true);
        if (dir.GetLength() != 0) {
            r = m_pCard->ChangeDirByPath(dir.GetIds(), dir.GetLength(), nullptr);
            // When the path cannot be handed back, the error stops the sequence before the PIN is
            // sent, so no try is spent.
            if (r >= 0 && usedPath != nullptr && !usedPath->Set(dir))
                r = SC_E_NO_MEMORY;
        }
        if (r >= 0)
            r = m_pCard->VerifyPin(reference, sent, length);
        // Noted whether or not the value is remembered, since LogoutAllPins also has to undo
        // verifications that left nothing in the cache.
        if (r == 0 && value != nullptr)
            noteCardVerified(pin, dir);
        // A clean-up the card refused before this PIN was verified; the PIN's
        // directory is selected again afterwards, as the caller expects.
        if (r == 0 && value != nullptr && (m_journal.pending || m_odfTwinPending) && !m_journal.sweeping) {
            // The sweeping flag in the condition keeps a verification made during a sweep from
            // starting another one. Neither the sweep nor the selection after it changes r, so the
            // caller still sees the result of its own verification.
            SweepJournal();
            if (dir.GetLength() != 0)
                m_pCard->ChangeDirByPath(dir.GetIds(), dir.GetLength(), nullptr);
        }
    }
    if (value != nullptr && remember) {
        // The value is cached in the form it was sent, so a padded PIN is stored with its pad
        // bytes and full length. Any result other than 0 drops the entry, including errors that
        // say nothing about the value itself.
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
    // The two errors tell the caller what to do next: another PIN is current and this one has no
    // value, or no PIN is current at all.
    if (v == nullptr || v->value == nullptr)
        return GetCurrentAuthObject() != nullptr ? SC_E_PKCS15_PIN_UNKNOWN : SC_E_PKCS15_NOT_LOGGED_IN;
    // A copy: verifying the current PIN replaces the entry.
    const size_t n = v->length < 0 ? std::strlen(v->value) : static_cast<size_t>(v->length);
    SecretBytes copy;
    // Filled with zeros and one byte longer than the value, so the copy is terminated whatever
    // length the entry had.
    if (!copy.assign(n + 1, '\0'))
        return SC_E_NO_MEMORY;
    std::memcpy(copy.data(), v->value, n);
    // A cached padded value survives being padded again. "1234" stored as 8 bytes with pad 0xFF
    // measures 8 characters, fits the stored length of 8 and comes out unchanged; with a zero pad
    // byte it measures 4 and is filled up with the same zeros.
    return VerifyPin(pin, copy.data(), false, usedPath);
}

long SCPkcs15App::GetPinStatus(void* handle)
{
    // No try is spent, but the PIN's directory is selected on the way, so the card's current
    // directory may differ afterwards.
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
        // Two fields of s + 1 bytes in one buffer. For s = 8 that is 18 bytes: the old value at 0
        // to 7 with its zero at 8, the new value at 9 to 16 with its zero at 17.
        if (!buffer.assign(2 * s + 2, pad.pad))
            return SC_E_NO_MEMORY;
        // Both values are checked before the card is addressed, so a new value that is too long
        // does not cost a try on the old one.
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
        // A successful change counts as a verification for the logout, since the PIN was presented
        // to the card in the process.
        if (r == 0)
            noteCardVerified(pin, dir);
    }
    // Only the entry of the current PIN is updated. It is dropped when the card refused the old
    // value or the PIN is blocked; after other errors, such as a lost card, the cached value
    // stays.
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

// Resets a PIN with its unblocking value. The unblocking value is required, while a null newValue
// asks for the unblocking without setting a new PIN.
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
    // Without a separate record for the unblocking PIN, the PIN's own record supplies the padding
    // rules and the reference. The two records may ask for different padding, which is why each
    // has its own Padding.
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
    // The buffer is also needed when a stored length is 0 but padding is asked for: us or ns alone
    // would not show that, and padInto needs a destination.
    if (us != 0 || ns != 0 || pukPad.needed || (pinPad.needed && newValue != nullptr)) {
        // Zero-filled, so both terminators are in place from the start. With us = 8 and ns = 8 the
        // unblocking value takes 0 to 7 and the new value 9 to 16; with no padded unblocking value
        // us is 0 and the new value starts at 1.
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
        // Card type 4 gets the unblocking in two calls, first without a new value and then with
        // it. If the first fails, the function returns at once, so the new value is not sent and
        // the cache is not touched.
        if (r >= 0 && cardType == 4 && unblockReference != 0xFF) {
            r = m_pCard->UnblockPin(reference, unblockSent, nullptr, unblockLength, 0);
            if (r < 0)
                return r;
        }
        if (r >= 0) {
            r = m_pCard->UnblockPin(reference, unblockSent, newSent, unblockLength, newLength);
            // On card type 4 the unblocking value just presented is given up again on the card,
            // whatever the second call returned.
            if (cardType == 4)
                m_pCard->ForgetPin(unblockReference);
        }
    }
    if (newValue != nullptr && GetCurrentAuthObject() == pin) {
        if (r == 0) {
            // An unpadded value is stored as text with length -1, a padded one with its full
            // stored length, matching the forms VerifyPin stores.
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
        // The record is fetched before the cache entry goes, because afterwards there is no
        // current PIN left to take it from. With none to begin with, there is nothing to forget on
        // the card either.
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
    // Taken off the logout list as well; that list and the cache are cleared even when there is no
    // card to talk to.
    dropCardVerified(pin);
    if (m_pCard == nullptr)
        return 0;
    SCPath dir;
    bool hasPath = false;
    long r = selectPinDir(pin, dir, hasPath);
    if (r < 0)
        return r;
    // A PIN without a path needs no selection, so it counts as selected. If the selection fails,
    // the reference is not sent, since it could mean a different PIN in the directory that is
    // current.
    bool selected = !hasPath;
    if (hasPath)
        selected = m_pCard->ChangeDirByPath(dir.GetIds(), dir.GetLength(), nullptr) >= 0;
    const unsigned char reference = referenceOf(pin);
    // The starting value leads a PIN without a reference, or with an unreachable directory, into
    // the same fallback as a card that has no command for forgetting a PIN.
    r = SC_E_UNSUPPORTED_FEATURE;
    if (reference != 0 && selected)
        r = m_pCard->ForgetPin(reference);
    if (r == SC_E_UNSUPPORTED_FEATURE) {
        r = 0;
        // Without resetCard the fallback does nothing on the card and 0 is returned. With it, a
        // local PIN is given up by leaving its directory for the root, while a global one takes a
        // card reset.
        if (resetCard) {
            const bool local = (pin->typeAttributes.pinFlags.getBitFlags() & ASNPkcs15PinAttributes::PIN_LOCAL) != 0;
            r = local ? m_pCard->ChangeDirToRoot(nullptr) : m_pCard->ResetCard();
        }
    }
    // Only a missing or removed card is reported; other failures are turned into 0.
    return r == SC_E_NO_SMARTCARD || r == SC_E_CARD_REMOVED ? r : 0;
}

long SCPkcs15App::ForgetAllPins(bool resetCard)
{
    long r = 0;
    // The result of the reset is returned, but the cache and the list of verified PINs are cleared
    // whether it worked or not.
    if (resetCard && m_pCard != nullptr)
        r = m_pCard->ResetCard();
    m_verifiedPins.Clear();
    m_cardVerified.clear();
    return r;
}

void SCPkcs15App::noteCardVerified(const SCPkcs15AuthObject* pin, const SCPath& dir)
{
    CardVerifiedPin v;
    v.reference = referenceOf(pin);
    // Without a reference there is nothing LogoutAllPins could pass to the card's ForgetPin, so
    // the PIN is not listed.
    if (v.reference == 0)
        return;
    v.local = (pin->typeAttributes.pinFlags.getBitFlags() & ASNPkcs15PinAttributes::PIN_LOCAL) != 0;
    try {
        v.dir.assign(dir.GetIds(), dir.GetIds() + dir.GetLength());
        // A PIN is identified by its reference together with its directory. Verifying the same PIN
        // twice gives one entry, while the same reference in two directories gives two.
        for (const CardVerifiedPin& known : m_cardVerified)
            if (known.reference == v.reference && known.dir == v.dir)
                return;
        m_cardVerified.push_back(std::move(v));
    } catch (const std::bad_alloc&) {
        // Not noted: the logout then resets the card to be sure.
        m_cardVerifiedLost = true;
    }
}

void SCPkcs15App::dropCardVerified(const SCPkcs15AuthObject* pin)
{
    const unsigned char reference = pin != nullptr ? referenceOf(pin) : 0;
    SCPath dir;
    bool hasPath = false;
    // When the directory cannot be worked out the entries stay, and a later LogoutAllPins still
    // handles them.
    if (reference == 0 || selectPinDir(pin, dir, hasPath) < 0)
        return;
    const std::vector<unsigned short> ids(dir.GetIds(), dir.GetIds() + dir.GetLength());
    // erase returns the position after the removed entry, so the iterator moves on by itself only
    // when nothing was erased.
    for (auto it = m_cardVerified.begin(); it != m_cardVerified.end();) {
        if (it->reference == reference && it->dir == ids)
            it = m_cardVerified.erase(it);
        else
            ++it;
    }
}

long SCPkcs15App::LogoutAllPins()
{
    // The PINs of the cache are this application's too (a PIN it set or
    // changed is remembered without a verification of its own).
    for (__ListPosition* p = m_verifiedPins.GetHeadPosition(); p != nullptr;) {
        const VerifiedPin* v = m_verifiedPins.GetNext(p);
        if (v->authObject == nullptr)
            continue;
        SCPath dir;
        bool hasPath = false;
        // A PIN whose directory cannot be determined cannot be forgotten one by one, so the flag
        // asks for a card reset instead.
        if (selectPinDir(v->authObject, dir, hasPath) < 0)
            m_cardVerifiedLost = true;
        else
            noteCardVerified(v->authObject, dir);
    }
    // Cleared once the records have been read and before the card is used, so that no early return
    // below leaves a value in memory.
    m_verifiedPins.Clear();
    std::vector<CardVerifiedPin> pins;
    // The list and the flag are taken over into locals and emptied together. The flag is read
    // after the loop above because that loop, and noteCardVerified within it, may still set it.
    pins.swap(m_cardVerified);
    bool reset = m_cardVerifiedLost;
    m_cardVerifiedLost = false;
    if (m_pCard == nullptr)
        return 0;
    SCTransactionGuard guard(*m_pCard, true);
    for (const CardVerifiedPin& v : pins) {
        long r = 0;
        // An empty directory means the PIN's record gave no path; the reference is then sent in
        // whatever directory is current.
        if (!v.dir.empty())
            r = m_pCard->ChangeDirByPath(v.dir.data(), static_cast<unsigned short>(v.dir.size()), nullptr);
        if (r >= 0)
            r = m_pCard->ForgetPin(v.reference);
        // With the card gone there is nothing left to log out from, so the remaining PINs are
        // skipped.
        if (r == SC_E_NO_SMARTCARD || r == SC_E_CARD_REMOVED)
            return r;
        // A local PIN the card cannot forget by command is given up by selecting the root. If that
        // works, r is no longer an error and this PIN does not call for a reset.
        if (r == SC_E_UNSUPPORTED_FEATURE && v.local)
            r = m_pCard->ChangeDirToRoot(nullptr);
        // One failure is enough to ask for the reset, but the loop goes on and still tries the
        // remaining PINs.
        if (r < 0)
            reset = true;
    }
    if (!reset)
        return 0;
    // The reset comes last and once, because it ends the verified state of every PIN on the card
    // together.
    const long r = m_pCard->ResetCard();
    return r == SC_E_NO_SMARTCARD || r == SC_E_CARD_REMOVED ? r : (r < 0 ? r : 0);
}

// ---- PIN initialisation ---------------------------------------------------------------------

namespace {

// Flag bits of SCCard::PinInitParams.
constexpr std::uint32_t kInitChangeDisabled = 0x0001;
constexpr std::uint32_t kInitUnblockDisabled = 0x0002;
constexpr std::uint32_t kInitCaseInsensitive = 0x0004;
constexpr std::uint32_t kInitPadding = 0x0008;
// This bit has no partner in the flag table, and neither have the create-only and check-only bits.
// The conversion from a record therefore leaves them as the caller or InitPin set them.
constexpr std::uint32_t kInitNoValue = 0x0020;
constexpr std::uint32_t kInitUnblockingPin = 0x0100;
constexpr std::uint32_t kInitSoPin = 0x0200;
constexpr std::uint32_t kInitExchangeRefData = 0x1000;
constexpr std::uint32_t kInitCreateOnly = 0x10000;
// InitPin sets this for a trial call of InitializePin and takes it out again before the real one.
constexpr std::uint32_t kInitCheckOnly = 0x8000000;

// Padded values are prepared in buffers of this size.
constexpr int kPadBufferSize = 256;
// Stands in for the value of a PIN set up without one.
constexpr char kNoValueFiller = '0';

// One property as a bit in each of the two flag words. The same table serves both directions, so a
// new pair added to it is converted both ways.
struct FlagPair {
    std::uint32_t init;
    unsigned long pkcs15;
};
// Case sensitivity is mapped apart: the two words name it inversely.
constexpr FlagPair kFlagPairs[] = {
    {kInitChangeDisabled, ASNPkcs15PinAttributes::PIN_CHANGE_DISABLED},
    {kInitUnblockDisabled, ASNPkcs15PinAttributes::PIN_UNBLOCK_DISABLED},
    {kInitPadding, ASNPkcs15PinAttributes::PIN_NEEDS_PADDING},
    {kInitUnblockingPin, ASNPkcs15PinAttributes::PIN_UNBLOCKING_PIN},
    {kInitSoPin, ASNPkcs15PinAttributes::PIN_SO_PIN},
    {kInitExchangeRefData, ASNPkcs15PinAttributes::PIN_EXCHANGE_REF_DATA},
};

// An INTEGER as an int; -1 when it does not convert or does not fit.
int intOf(const ASNinteger& v)
{
    unsigned long long n = 0;
    // The bound is the largest 32-bit signed value: 0x7FFFFFFF passes, 0x80000000 gives -1.
    if (!integerValue(v, n) || n > 0x7FFFFFFFull)
        return -1;
    return static_cast<int>(n);
}

// The PinInitParams image of one PIN record: lengths, pad byte and flags.
void paramsOf(const SCPkcs15AuthObject* pin, std::int32_t& minLength, std::int32_t& maxLength,
              std::int32_t& padding, std::int32_t& flags)
{
    const ASNPkcs15PinAttributes& a = pin->typeAttributes;
    const unsigned long pf = static_cast<unsigned long>(a.pinFlags.getBitFlags());
    minLength = intOf(a.minLength);
    // A padded PIN is sent at its full stored length, so that length is the limit for a new value.
    // For an unpadded one the optional maximum applies, with -1 when the record has none.
    if (pf & ASNPkcs15PinAttributes::PIN_NEEDS_PADDING)
        maxLength = intOf(a.storedLength);
    else
        maxLength = a.wasMaxLength ? intOf(a.maxLength) : -1;
    // The cast to unsigned char keeps a pad byte of 0xFF apart from the marker for "none": it
    // gives 255 instead of -1.
    padding = a.wasPadChar && a.padChar.getContentsLength() > 0
                  ? static_cast<unsigned char>(a.padChar.getMemory()[0])
                  : -1;
    // flags is both input and output: the bits that have a PKCS#15 counterpart are replaced, the
    // others pass through.
    unsigned int f = static_cast<unsigned int>(flags);
    SCPkcs15App::BuildPinInitParamsFlags(pf, f);
    flags = static_cast<std::int32_t>(f);
}

// Writes lengths, pad byte and flags back into a PIN record.
bool attrsFrom(SCPkcs15AuthObject* pin, std::int32_t minLength, std::int32_t maxLength, std::int32_t padding,
               std::int32_t flags)
{
    ASNPkcs15PinAttributes& a = pin->typeAttributes;
    unsigned long pf = static_cast<unsigned long>(a.pinFlags.getBitFlags());
    // Starts from the record's present flags, so bits the table does not cover, such as
    // PIN_INITIALIZED and PIN_LOCAL, are kept.
    SCPkcs15App::BuildPkcs15PinFlags(static_cast<unsigned int>(flags), pf);
    try {
        a.pinFlags.clean();
        if (a.pinFlags.build(pf) != 1)
            return false;
        a.minLength = static_cast<unsigned long long>(minLength < 0 ? 0 : minLength);
        const unsigned long long maxValue = static_cast<unsigned long long>(maxLength < 0 ? 0 : maxLength);
        // The counterpart of the choice in paramsOf. With padding, a maximum of 8 and padding -1,
        // the record gets stored length 8, no maximum length and pad byte 0xFF; without padding it
        // gets stored length 0, maximum 8 and no pad byte.
        if (pf & ASNPkcs15PinAttributes::PIN_NEEDS_PADDING) {
            a.storedLength = maxValue;
            a.maxLength.clean();
            a.wasMaxLength = false;
            const char pad = static_cast<char>(padding < 0 ? 0xFF : padding & 0xFF);
            a.padChar.clean();
            if (a.padChar.build(&pad, 1) != 1)
                return false;
            a.wasPadChar = true;
        } else {
            a.storedLength = 0ull;
            a.maxLength = maxValue;
            a.wasMaxLength = true;
            a.padChar.clean();
            a.wasPadChar = false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// UpdatePkcs15PinAttrs takes the encoding before and after a change and compares the two, so a
// difference in any encoded field is noticed.
bool encodingOf(const ASNobject& o, std::vector<char>& out)
{
    try {
        return o.writeToVector(out) > 0;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

unsigned int cardInfoFlags(const SCCardInfo_t& info)
{
    // Four bytes read with the lowest first: 00 10 00 00 gives 0x1000. Each byte is widened to
    // unsigned before the shift, so a top byte of 0x80 or more does not run into the sign bit.
    return static_cast<unsigned int>(info.capabilities[8]) | (static_cast<unsigned int>(info.capabilities[9]) << 8) |
           (static_cast<unsigned int>(info.capabilities[10]) << 16) |
           (static_cast<unsigned int>(info.capabilities[11]) << 24);
}

// A value laid over `size` pad bytes; the buffer holds one more byte for a
// terminating zero. A value longer than the padded length is refused.
long padValue(SecretBytes& buffer, const char* value, int length, int size, int pad)
{
    if (size < 0 || size > kPadBufferSize)
        return SC_E_BAD_PARAMS;
    // The buffer has 257 bytes whatever the size, so the terminating zero has room even at size
    // 256. "1234" with size 8 and pad -1 becomes 31 32 33 34, four bytes FF and a zero at index 8.
    if (!buffer.assign(kPadBufferSize + 1, static_cast<char>(pad < 0 ? 0xFF : pad)))
        return SC_E_NO_MEMORY;
    if (length > size)
        return SC_E_BAD_PARAMS;
    if (value != nullptr && length > 0)
        std::memcpy(buffer.data(), value, static_cast<size_t>(length));
    buffer.data()[size] = '\0';
    return 0;
}

}  // namespace

bool SCPkcs15App::BuildPinInitParamsFlags(unsigned long pkcs15Flags, unsigned int& flags)
{
    const unsigned int before = flags;
    // Each mapped bit is set or cleared, so the result for it does not depend on what flags held
    // before. A record with just PIN_NEEDS_PADDING and flags 0 gives 0x0008, and the missing
    // case-sensitive bit adds 0x0004, for 0x000C.
    for (const FlagPair& p : kFlagPairs)
        flags = (pkcs15Flags & p.pkcs15) ? (flags | p.init) : (flags & ~p.init);
    flags = (pkcs15Flags & ASNPkcs15PinAttributes::PIN_CASE_SENSITIVE) ? (flags & ~kInitCaseInsensitive)
                                                                       : (flags | kInitCaseInsensitive);
    return flags != before;
}

bool SCPkcs15App::BuildPkcs15PinFlags(unsigned int flags, unsigned long& pkcs15Flags)
{
    const unsigned long before = pkcs15Flags;
    // The reverse of BuildPinInitParamsFlags. A clear case-insensitive bit sets
    // PIN_CASE_SENSITIVE, so flags of 0 do not give a PKCS#15 word of 0.
    for (const FlagPair& p : kFlagPairs)
        pkcs15Flags = (flags & p.init) ? (pkcs15Flags | p.pkcs15) : (pkcs15Flags & ~p.pkcs15);
    pkcs15Flags = (flags & kInitCaseInsensitive) ? (pkcs15Flags & ~ASNPkcs15PinAttributes::PIN_CASE_SENSITIVE)
                                                 : (pkcs15Flags | ASNPkcs15PinAttributes::PIN_CASE_SENSITIVE);
    return pkcs15Flags != before;
}

void SCPkcs15App::UpdatePinInitParams(SCCard::PinInitParams& params, const SCPkcs15AuthObject* pin,
                                      const SCPkcs15AuthObject* unblockingPin)
{
    // The record's lengths, pad byte and flags replace those in params; the try limits and the
    // unblocking value remain the caller's. This has to come before the test below, which reads
    // the flags just taken over.
    if (pin != nullptr)
        paramsOf(pin, params.pinMinLength, params.pinMaxLength, params.pinPadding, params.pinFlags);
    if (unblockingPin == nullptr || (static_cast<std::uint32_t>(params.pinFlags) & kInitUnblockDisabled) != 0) {
        params.pukReference = SC_REF_NONE;
        return;
    }
    paramsOf(unblockingPin, params.pukMinLength, params.pukMaxLength, params.pukPadding, params.pukFlags);
    // Without a reference in the record, or with one that does not fit a byte, the reference the
    // caller put into params stays.
    if (unblockingPin->typeAttributes.wasPinReference) {
        const unsigned long long ref = SCPkcs15PathObjectInfo::GetPinReferenceFromPkcs15AuthObject(unblockingPin);
        if (ref < 256)
            params.pukReference = static_cast<std::int32_t>(ref);
    }
}

bool SCPkcs15App::UpdatePkcs15PinAttrs(const SCCard::PinInitParams& params, SCPkcs15AuthObject* pin,
                                       SCPkcs15AuthObject* unblockingPin)
{
    bool changed = false;
    if (pin != nullptr) {
        std::vector<char> before, after;
        encodingOf(*pin, before);
        attrsFrom(pin, params.pinMinLength, params.pinMaxLength, params.pinPadding, params.pinFlags);
        encodingOf(*pin, after);
        changed = before != after;
    }
    // The same condition under which UpdatePinInitParams leaves the unblocking fields unfilled;
    // writing them back then would put values into the record that did not come from it.
    if (unblockingPin != nullptr && (static_cast<std::uint32_t>(params.pinFlags) & kInitUnblockDisabled) == 0) {
        std::vector<char> before, after;
        encodingOf(*unblockingPin, before);
        attrsFrom(unblockingPin, params.pukMinLength, params.pukMaxLength, params.pukPadding, params.pukFlags);
        ASNPkcs15PinAttributes& a = unblockingPin->typeAttributes;
        try {
            if (params.pukReference == SC_REF_NONE || params.pukReference < 0) {
                // The optional reference is taken out of the record. The emptied field is given
                // tag 0x80, in BER the context-specific number 0, with explicit tagging off.
                a.wasPinReference = false;
                a.pinReference.clean();
                a.pinReference.setExplicitTagsOff();
                a.pinReference.tag = 0x80;
            } else {
                a.pinReference = static_cast<unsigned long long>(params.pukReference);
                a.wasPinReference = true;
            }
        } catch (const std::bad_alloc&) {
        }
        encodingOf(*unblockingPin, after);
        changed = changed || before != after;
    }
    return changed;
}

long SCPkcs15App::CreatePinObject(const char* label, unsigned char reference, unsigned char authId,
                                  unsigned char protectingAuthId, int minLength, unsigned long flags,
                                  SCPkcs15AuthObject** out, const unsigned short* path, unsigned short pathLength,
                                  SCPkcs15AuthObjectList* list)
{
    // Cleared before the first check, so the caller sees a null record on every failure path.
    if (out != nullptr)
        *out = nullptr;
    if (m_pCard == nullptr)
        return SC_E_BAD_USAGE;
    // Prepares a PIN record in memory and marks its list as changed; the PIN itself is not set up
    // on the card here. Without a list from the caller, the record goes into the system file among
    // the authentication-object lists.
    if (list == nullptr) {
        // The system authentication-object file, or a new one.
        for (__ListPosition* p = m_lists[8].GetHeadPosition(); p != nullptr && list == nullptr;) {
            SCPkcs15PathObjectInfo* f = TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p);
            if (IsSystemDirectoryFile(f, nullptr, nullptr))
                list = dynamic_cast<SCPkcs15AuthObjectList*>(f);
        }
        if (list == nullptr) {
            list = new (std::nothrow) SCPkcs15AuthObjectList(m_pCard);
            if (list == nullptr)
                return SC_E_NO_MEMORY;
            // Until AddTail succeeds the new list belongs to this function; afterwards it belongs
            // to m_lists[8] and must not be deleted here.
            if (m_lists[8].AddTail(list) == nullptr) {
                delete list;
                return SC_E_NO_MEMORY;
            }
            list->SetPkcs15AppPointer(this);
            list->SetCreationParams(SC_FLS_ACTIVATED, m_securityInfo.getSoPinRef() == SC_REF_NONE ? 0xB001 : 0xBB01,
                                    m_securityInfo);
            // Marks the new list as matching the card, so that the check below does not try to
            // read a file that does not exist yet.
            list->SetStateFlags(list->GetStateFlags() | SCPkcs15PathObjectInfo::STATE_IN_STEP);
            SCPath appPath;
            if (GetApplicationPath(appPath) >= 0 && !list->SetCurrentPath(appPath))
                return SC_E_NO_MEMORY;
            const long r = list->FindUnusedIdAndSetPath(0x5200, appPath.GetIds(), appPath.GetLength());
            if (r < 0)
                return r;
        }
    }
    // The records already on the card have to be loaded before a new one is appended. A missing
    // file counts as an empty list.
    if ((list->GetStateFlags() & SCPkcs15PathObjectInfo::STATE_IN_STEP) == 0) {
        const long r = list->ReadFromFile(false);
        if (r < 0 && r != SC_E_FILE_NOT_FOUND)
            return r;
    }
    SCPkcs15AuthObject* record = new (std::nothrow) SCPkcs15AuthObject(0x30);
    if (record == nullptr)
        return SC_E_NO_MEMORY;
    PointerList* records = list->GetObjectList();
    if (records == nullptr || records->AddTail(record) == nullptr) {
        delete record;
        return SC_E_NO_MEMORY;
    }
    SCCardInfo_t info;
    // Zeroed because the result of GetCardInfo is not looked at: if it fills in nothing, the
    // lengths and format bits below are 0.
    std::memset(&info, 0, sizeof info);
    m_pCard->GetCardInfo(&info);
    const unsigned int format = cardInfoFlags(info);
    const bool classic = info.cardType == 4;

    unsigned long pf = 0;
    if (flags & 0x400)
        pf |= ASNPkcs15PinAttributes::PIN_INITIALIZED;
    if (flags & 0x200)
        pf |= ASNPkcs15PinAttributes::PIN_CHANGE_DISABLED;
    if (flags & 0x100)
        pf |= ASNPkcs15PinAttributes::PIN_UNBLOCK_DISABLED;
    // The two roles exclude each other, and the first wins: with both 0x1000 and 0x2000 set, the
    // record gets PIN_SO_PIN alone.
    if (flags & 0x1000)
        pf |= ASNPkcs15PinAttributes::PIN_SO_PIN;
    else if (flags & 0x2000)
        pf |= ASNPkcs15PinAttributes::PIN_UNBLOCKING_PIN;
    if (format & 0x1000)
        pf |= ASNPkcs15PinAttributes::PIN_NEEDS_PADDING;
    // This format bit works the other way round from its neighbours: when it is clear, the PIN is
    // case sensitive.
    if ((format & 0x8000) == 0)
        pf |= ASNPkcs15PinAttributes::PIN_CASE_SENSITIVE;
    if (format & 0x2000)
        pf |= ASNPkcs15PinAttributes::PIN_EXCHANGE_REF_DATA;
    if (format & 0x4000)
        pf |= ASNPkcs15PinAttributes::PIN_DISABLE_ALLOWED;
    // In ISO 7816-4 the top bit of a reference marks data that belongs to a specific directory, so
    // 0x81 gives a local PIN and 0x01 a global one.
    if (reference >= 0x80)
        pf |= ASNPkcs15PinAttributes::PIN_LOCAL;

    int maxLength = info.capabilities[1];
    // 0x3000 covers both the 0x1000 and the 0x2000 role, so on card type 3 either kind gets a
    // maximum of 16 whatever the card information says.
    if (info.cardType == 3 && (flags & 0x3000) != 0)
        maxLength = 16;
    if (classic) {
        // Card type 4 is limited to 64 and padded even when the format bits do not ask for it. A
        // reported maximum of 127 thus gives a stored length of 64.
        if (maxLength > 64)
            maxLength = 64;
        pf |= ASNPkcs15PinAttributes::PIN_NEEDS_PADDING;
    }
    // The stricter of the card's and the caller's minimum applies, but not beyond the maximum.
    // With a card minimum of 4 and a maximum of 8, a request for 6 gives 6 and a request for 12
    // gives 8. A maximum of 0 sets no limit.
    int minimum = info.capabilities[0] > minLength ? info.capabilities[0] : minLength;
    if (maxLength > 0 && minimum > maxLength)
        minimum = maxLength;
    const bool padded = (pf & ASNPkcs15PinAttributes::PIN_NEEDS_PADDING) != 0;
    const int stored = padded ? maxLength : 0;
    const unsigned char padChar = info.capabilities[2];

    SCPath appPath;
    const unsigned short* pinPath = path;
    unsigned long pinPathLength = pathLength;
    // A null path has two meanings: with length 0xFFFF the PIN is placed in the application's
    // directory, with any other length the record is built without a path.
    if (path == nullptr && pathLength == 0xFFFF) {
        const long r = GetApplicationPath(appPath);
        if (r < 0)
            return r;
        pinPath = appPath.GetIds();
        pinPathLength = appPath.GetLength();
    } else if (path == nullptr) {
        pinPathLength = 0;
    }
    // Authentication IDs are one byte long here. A protecting ID of 0 means that no other PIN
    // guards this one, and it is then left out of the record.
    const unsigned char guard[1] = {protectingAuthId};
    const unsigned char own[1] = {authId};
    try {
        if (!record->commonObjectAttributes.build(label, ASNPkcs15CommonObjectAttributes::FLAG_PRIVATE,
                                                   protectingAuthId != 0 ? guard : nullptr,
                                                   protectingAuthId != 0 ? 1 : 0, 0) ||
            !record->classAttributes.build(own, 1, static_cast<unsigned long>(-1), static_cast<unsigned long>(-1)) ||
            !record->typeAttributes.build(pf, ASNPkcs15PinAttributes::utf8, pinPath, pinPathLength, minimum, stored,
                                          maxLength, reference, padChar))
            return SC_E_NO_MEMORY;
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    record->wasSubClassAttributes = true;
    list->SetStateFlags(list->GetStateFlags() | SCPkcs15PathObjectInfo::STATE_CHANGED);
    if (out != nullptr)
        *out = record;
    return 0;
}

long SCPkcs15App::InitPin(void* handle, const char* authValue, const char* newValue, SCCard::PinInitParams& params,
                          SCPath* usedPath)
{
    SecretBytes scratch;
    if (!IsValidPinHandle(handle))
        return SC_E_PKCS15_INVALID_HANDLE;
    if (m_pCard == nullptr)
        return SC_E_BAD_USAGE;
    SCPkcs15AuthObject* pin = static_cast<SCPkcs15AuthObject*>(handle);
    // Held until the return, so the checks, the verification of the authority and the set-up
    // itself form one sequence on the card.
    SCTransactionGuard transaction(*m_pCard, true);

    SCPkcs15AuthObject* userPin = nullptr;
    SCPkcs15AuthObject* soPin = nullptr;
    SCPkcs15AuthObject* unblocking = nullptr;
    SCPkcs15AuthObject* protecting = nullptr;
    FindAuthObject(0, &userPin);
    FindAuthObject(1, &soPin);
    // The last argument chooses the relation: true looks for the PIN that unblocks this one, false
    // for the PIN that protects it. A failed search leaves a null pointer, which the code below
    // takes as "none".
    if (FindProtectingAuthObject(handle, &unblocking, true) != 0)
        unblocking = nullptr;
    if (FindProtectingAuthObject(handle, &protecting, false) != 0)
        protecting = nullptr;
    SCCardInfo_t info;
    std::memset(&info, 0, sizeof info);
    m_pCard->GetCardInfo(&info);
    const int cardType = info.cardType;
    // Asked before anything is changed. The later steps use this first status to choose a way of
    // recovery and to decide what the record should say.
    const long status = GetPinStatus(handle);
    const bool statusOk = status >= 0;
    long unblockStatus = SC_E_PKCS15_PIN_NOT_FOUND;
    bool remember = false;

    // The authority for the operation.
    SCPath directory;
    long r = 0;
    bool verified = false;
    if (cardType == 3) {
        SCPkcs15AuthObject* authority = protecting != nullptr ? protecting : soPin;
        if (authValue != nullptr && authority != nullptr) {
            // Without a value for the authority nothing is verified, and the set-up relies on the
            // rights the card has already granted.
            r = VerifyPin(authority, authValue, false, &directory);
            verified = true;
        }
    } else if (cardType == 4) {
        if (unblocking != nullptr) {
            // A query without a value, so no try is spent. Whether the unblocking PIN is set up
            // decides below which PIN may act as the authority.
            unblockStatus = VerifyPin(unblocking, nullptr, false, &directory);
            if (usedPath != nullptr && !usedPath->Set(directory))
                return SC_E_NO_MEMORY;
        }
        if (authValue != nullptr) {
            if (protecting != nullptr) {
                // VerifyPin leaves the path alone when it selects no directory, so the one from
                // the query above is cleared first.
                directory.Set(nullptr, 0);
                r = VerifyPin(protecting, authValue, false, &directory);
                verified = true;
            } else if (unblockStatus == SC_E_PIN_NOT_INITIALIZED && statusOk) {
                // With no protecting PIN and an unblocking PIN that is not set up yet, the PIN's
                // own present value is the authority. It is also remembered, so the cache has to
                // follow the new value at the end.
                directory.Set(nullptr, 0);
                r = VerifyPin(pin, authValue, true, &directory);
                verified = true;
                remember = true;
            }
        }
    } else if (authValue != nullptr && protecting != nullptr) {
        r = VerifyPin(protecting, authValue, false, &directory);
        verified = true;
    }
    if (verified) {
        if (usedPath != nullptr && !usedPath->Set(directory))
            return SC_E_NO_MEMORY;
        if (r != 0)
            return r;
    }
    if (GetCurrentAuthObject() == pin)
        remember = true;

    bool initialized = false;
    bool haveResult = false;
    const char* sentValue = newValue;
    int sentLength = -1;
    SecretBytes padded, paddedPuk, filler;
    const unsigned char reference = static_cast<unsigned char>(GetPinReference(handle));
    int newLength = newValue == nullptr ? 0 : static_cast<int>(std::strlen(newValue));
    const int authLength = authValue == nullptr ? 0 : static_cast<int>(std::strlen(authValue));
    std::uint32_t flags = 0;

    {
        // Selected again because verifying the authority may have moved the card to another
        // directory.
        SCPath pinDir;
        bool hasPath = false;
        r = selectPinDir(pin, pinDir, hasPath);
        if (r >= 0 && pinDir.GetLength() != 0) {
            r = m_pCard->ChangeDirByPath(pinDir.GetIds(), pinDir.GetLength(), nullptr);
            if (r >= 0 && usedPath != nullptr && !usedPath->Set(pinDir))
                return SC_E_NO_MEMORY;
        }
        // On failure the set-up below is skipped, but the cache handling at the end still runs
        // before the error is returned.
        haveResult = r < 0;
    }

    if (!haveResult) {
        // A negative length asks for the text to be measured. Afterwards the length is 0 or more
        // and can be compared with the padded length.
        if (params.pukValue != nullptr && params.pukValueLength < 0)
            params.pukValueLength = static_cast<std::int32_t>(std::strlen(params.pukValue));
        else if (params.pukValue == nullptr)
            params.pukValueLength = 0;
        UpdatePinInitParams(params, pin, unblocking);
        // On card type 3 the SO PIN is passed to the driver as an unblocking PIN too. The extra
        // bit is taken out again once the set-up succeeds, so that it does not get into the
        // record.
        if (cardType == 3 && (static_cast<std::uint32_t>(params.pinFlags) & kInitSoPin) != 0)
            params.pinFlags =
                static_cast<std::int32_t>(static_cast<std::uint32_t>(params.pinFlags) | kInitUnblockingPin);
        else if (cardType == 4 && params.pukReference != SC_REF_NONE)
            params.changeReference = m_securityInfo.getUserPinChangeObjectRef();
        else if (cardType == 7) {
            // In these two fields -2 asks for the reference to be looked up; any other value from
            // the caller is kept. For the change reference the lookup key is 0xC000 combined with
            // the PIN reference, so reference 0x01 gives 0xC001.
            if (params.adminReference == -2)
                params.adminReference = m_securityInfo.getAdmObjectRef();
            if (params.changeReference == -2)
                params.changeReference = SCFileHeader_IAS::GetSSERefFromSDORef(
                    static_cast<unsigned short>(0xC000 | reference), m_securityInfo.objects);
        }
        // A new value longer than the PIN may hold is refused, not cut; so
        // are lengths no padding buffer holds.
        if (params.pinMaxLength > kPadBufferSize || params.pukMaxLength > kPadBufferSize)
            return SC_E_BAD_PARAMS;
        if (params.pinMaxLength > 0 && newLength > params.pinMaxLength)
            return SC_E_BAD_PARAMS;

        // Check-only pass: the driver validates without touching the card.
        params.pinFlags = static_cast<std::int32_t>(static_cast<std::uint32_t>(params.pinFlags) | kInitCheckOnly);
        params.pukFlags = static_cast<std::int32_t>(static_cast<std::uint32_t>(params.pukFlags) | kInitCheckOnly);
        r = m_pCard->InitializePin(reference, params, newValue, -1, nullptr);
        // Both bits have to come out before the real call, or that call would be a check as well.
        // They would also stay in the caller's params.
        params.pinFlags = static_cast<std::int32_t>(static_cast<std::uint32_t>(params.pinFlags) & ~kInitCheckOnly);
        params.pukFlags = static_cast<std::int32_t>(static_cast<std::uint32_t>(params.pukFlags) & ~kInitCheckOnly);
        if (r < 0)
            return r;

        flags = static_cast<std::uint32_t>(params.pinFlags);
        // A try limit of 0 and an empty new value both mean a PIN without a usable value, and both
        // end with a try limit of 0 and the no-value flag.
        if (params.pinTryLimit == 0 || newLength == 0) {
            params.pinTryLimit = 0;
            flags |= kInitNoValue;
            if (newLength == 0 || newValue == nullptr) {
                // The call still gets a value of acceptable length: a card minimum of 6 gives
                // "000000", and without a minimum four characters are used. newLength follows,
                // because the padding below works with it.
                const int n = info.capabilities[0] > 0 ? info.capabilities[0] : 4;
                if (!filler.assign(static_cast<size_t>(n) + 1, kNoValueFiller))
                    return SC_E_NO_MEMORY;
                filler.data()[n] = '\0';
                sentValue = filler.data();
                newLength = n;
            }
        } else {
            flags &= ~kInitNoValue;
        }
        params.pinFlags = static_cast<std::int32_t>(flags);
        if (flags & kInitPadding) {
            // Without a maximum in the record the value is its own field size, so padding adds
            // nothing. With a maximum of 8, "123456" is sent as 8 bytes.
            const int size = params.pinMaxLength > 0 ? params.pinMaxLength : newLength;
            r = padValue(padded, sentValue, newLength, size, params.pinPadding);
            if (r < 0)
                return r;
            sentValue = padded.data();
            sentLength = size;
        }
        const char* pukSent = params.pukValue;
        int pukLength = -1;
        bool pukPadded = false;
        if ((flags & kInitUnblockDisabled) == 0 && (static_cast<std::uint32_t>(params.pukFlags) & kInitPadding) != 0 &&
            params.pukValue != nullptr) {
            // pukValueLength was made non-negative above, so it can serve both as the length to
            // copy and as the size when the record sets no maximum.
            int n = params.pukValueLength;
            if (params.pukMaxLength > 0 && n > params.pukMaxLength)
                return SC_E_BAD_PARAMS;
            const int size = params.pukMaxLength > 0 ? params.pukMaxLength : n;
            r = padValue(paddedPuk, params.pukValue, n, size, params.pukPadding);
            if (r < 0)
                return r;
            pukSent = paddedPuk.data();
            pukLength = size;
            pukPadded = true;
        }
        // The driver takes the unblocking value from the parameters.
        const char* const callerPuk = params.pukValue;
        const std::int32_t callerPukLength = params.pukValueLength;
        if (pukPadded) {
            params.pukValue = pukSent;
            params.pukValueLength = pukLength;
        }
        r = m_pCard->InitializePin(reference, params, sentValue, sentLength, nullptr);
        // params belongs to the caller, while the padded value sits in a local buffer that is
        // wiped on return. The caller's pointer and length are therefore put back whatever the
        // call returned.
        if (pukPadded) {
            params.pukValue = callerPuk;
            params.pukValueLength = callerPukLength;
        }
        const bool createOnly = (flags & kInitCreateOnly) != 0;
        const bool unblockDisabled = (flags & kInitUnblockDisabled) != 0;
        // For card type 4 when the PIN exists but its unblocking PIN does not. The unblocking PIN
        // is created first; then a usable PIN is changed from authValue to the new value, and a
        // blocked one is reset with the fresh unblocking value. When a condition is not met, the
        // "already initialized" error stands.
        auto recoveryA = [&]() -> long {
            const bool fits = pin == userPin && soPin == nullptr && authValue != nullptr &&
                              (unblockStatus == SC_E_PIN_NOT_INITIALIZED || unblockStatus == SC_E_NO_REFERENCED_DATA) &&
                              params.pukReference != SC_REF_NONE && params.pukReference >= 0 && !unblockDisabled &&
                              params.pukTryLimit != 0 && (statusOk || status == SC_E_PIN_BLOCKED);
            if (!fits)
                return SC_E_PIN_ALREADY_INITIALIZED;
            // The unblocking PIN is set up as a PIN of its own, so its puk fields move into the
            // pin fields. It gets no change or unblock reference.
            SCCard::PinInitParams fresh;
            fresh.pinTryLimit = params.pukTryLimit;
            fresh.pinMinLength = params.pukMinLength;
            fresh.pinMaxLength = params.pukMaxLength;
            fresh.pinPadding = params.pukPadding;
            fresh.pinFlags = params.pukFlags;
            fresh.adminReference = params.adminReference;
            fresh.changeReference = SC_REF_NONE;
            fresh.unblockReference = SC_REF_NONE;
            long a = m_pCard->InitializePin(static_cast<unsigned char>(params.pukReference), fresh, pukSent, pukLength,
                                            nullptr);
            // The refusal is reported as the state that matters to the caller: the PIN is blocked
            // and cannot be recovered this way.
            if (a == SC_E_ACCESS_DENIED && status == SC_E_PIN_BLOCKED) {
                if (remember) {
                    ForgetRememberedPin(pin);
                    if (usedPath != nullptr)
                        usedPath->Set(nullptr, 0);
                }
                return SC_E_PIN_BLOCKED;
            }
            if (a < 0)
                return a;
            if (statusOk) {
                // Old and new value have to have the same padded form, so authValue is padded to
                // the same length as the new one. A value longer than that is refused before the
                // unblocking PIN's counterpart is changed.
                if (flags & kInitPadding) {
                    SecretBytes oldPadded;
                    const long p = padValue(oldPadded, authValue, authLength, params.pinMaxLength, params.pinPadding);
                    if (p < 0)
                        return p;
                    a = m_pCard->ChangePin(reference, oldPadded.data(), sentValue, params.pinMaxLength,
                                           params.pinMaxLength);
                } else {
                    a = m_pCard->ChangePin(reference, authValue, sentValue, authLength, newLength);
                }
            } else {
                a = m_pCard->BlockPin(reference);
                // Already being blocked is the state wanted here, so it counts as success. For a
                // PIN without a value the work ends at this point; otherwise the unblocking sets
                // the new one.
                if (a == SC_E_PIN_BLOCKED)
                    a = 0;
                if (a >= 0 && (flags & kInitNoValue) == 0)
                    a = m_pCard->UnblockPin(reference, pukSent, sentValue, pukPadded ? pukLength : -1,
                                            (flags & kInitPadding) ? sentLength : -1);
            }
            return a;
        };
        // For card type 3 when the PIN already exists: it is blocked on purpose and then unblocked
        // with the protecting PIN's value, which sets the new value. Without a protecting PIN the
        // "already initialized" error stands.
        auto recoveryB = [&]() -> long {
            SCPkcs15AuthObject* guard = protecting;
            if (guard == nullptr && FindProtectingAuthObject(handle, &guard, false) != 0)
                guard = nullptr;
            if (guard == nullptr)
                return SC_E_PIN_ALREADY_INITIALIZED;
            const char* authority = authValue != nullptr ? authValue : GetPinValueForAuthObject(guard);
            // A remembered value is used from a copy: verifying the PIN again
            // replaces the cache entry it points into.
            SecretBytes remembered;
            if (authValue == nullptr && authority != nullptr) {
                const size_t n = std::strlen(authority);
                if (!remembered.assign(n + 1, '\0'))
                    return SC_E_NO_MEMORY;
                std::memcpy(remembered.data(), authority, n);
                authority = remembered.data();
            }
            // Only a protecting PIN with stored length 0 or 16 is accepted. An unreadable length
            // comes out of intOf as -1 and is refused too.
            const int stored = intOf(guard->typeAttributes.storedLength);
            if (stored != 0 && stored != 16)
                return SC_E_PIN_ALREADY_INITIALIZED;
            // Without the protecting PIN's value no new value could be set after the blocking, so
            // the PIN is left alone. A PIN meant to have no value needs just the blocking and may
            // go on.
            if (authority == nullptr && (flags & kInitNoValue) == 0)
                return SC_E_PIN_ALREADY_INITIALIZED;
            // A remembered value is checked before the PIN is blocked: one
            // the card no longer takes would leave the PIN blocked.
            if (authority != nullptr && authValue == nullptr && (flags & kInitNoValue) == 0) {
                SCPath checked;
                const long v = VerifyPin(guard, authority, false, &checked);
                if (v != 0)
                    return v;
            }
            long b = m_pCard->BlockPin(reference);
            if (b == SC_E_PIN_BLOCKED)
                b = 0;
            // For a PIN without a value, being blocked is the intended result.
            if (b < 0 || (flags & kInitNoValue) != 0)
                return b;
            b = m_pCard->UnblockPin(reference, authority, newValue, -1, -1);
            // A new value the card refuses leaves the PIN as it was, its
            // tries given back, not blocked.
            if (b < 0)
                m_pCard->UnblockPin(reference, authority, nullptr, -1, -1);
            return b;
        };
        if (cardType == 4 && r == SC_E_ACCESS_DENIED) {
            // After a refused access the recovery is tried only for a PIN whose status was good;
            // the "already initialized" branch below also lets a blocked one through to recoveryA.
            if (!createOnly && statusOk)
                r = recoveryA();
        } else if (cardType == 3 && r >= 0) {
            // Undoes the bit added for the driver before the call, in the local flags and in
            // params, since UpdatePkcs15PinAttrs later writes params into the record.
            const std::uint32_t both = kInitSoPin | kInitUnblockingPin;
            if ((flags & both) == both) {
                flags &= ~kInitUnblockingPin;
                params.pinFlags = static_cast<std::int32_t>(flags);
            }
        } else if (r == SC_E_PIN_ALREADY_INITIALIZED && !createOnly) {
            if (cardType == 3)
                r = recoveryB();
            else if (cardType == 4)
                r = recoveryA();
        }
    }

    // Outcome: the cache, then the record.
    if (remember) {
        // A PIN without a usable value cannot be verified, so nothing may stay in the cache for
        // it, even when the set-up succeeded.
        if ((flags & kInitNoValue) != 0 || newValue == nullptr) {
            ForgetRememberedPin(pin);
            if (usedPath != nullptr)
                usedPath->Set(nullptr, 0);
        } else if (r >= 0) {
            if (!RememberPin(pin, newValue, newLength, true))
                return SC_E_NO_MEMORY;
        } else if (r == SC_E_PIN_BLOCKED || r == SC_E_VERIFY_FAILED) {
            ForgetRememberedPin(pin);
            if (usedPath != nullptr)
                usedPath->Set(nullptr, 0);
        }
    }
    if (r >= 0) {
        // The error for an existing PIN on card type 4 does not end the function: the record is
        // still brought in line with the status seen at the start, and r carries the error back to
        // the caller.
        initialized = (flags & kInitNoValue) == 0;
    } else if (r == SC_E_PIN_ALREADY_INITIALIZED && cardType == 4 && !haveResult) {
        if (status == SC_E_PIN_NOT_INITIALIZED)
            initialized = false;
        else if (statusOk)
            initialized = true;
        else
            return r;
    } else {
        return r;
    }
    const bool changed = UpdatePkcs15PinAttrs(params, pin, unblocking);
    // Still the record's earlier state although the attributes were just rewritten:
    // PIN_INITIALIZED is not in the flag table, so UpdatePkcs15PinAttrs leaves it alone.
    const bool wasInitialized =
        (pin->typeAttributes.pinFlags.getBitFlags() & ASNPkcs15PinAttributes::PIN_INITIALIZED) != 0;
    // When neither the attributes nor the initialized bit differ, the list is not marked and no
    // file is written.
    if (changed || wasInitialized != initialized) {
        unsigned long pf = static_cast<unsigned long>(pin->typeAttributes.pinFlags.getBitFlags());
        pf = initialized ? (pf | ASNPkcs15PinAttributes::PIN_INITIALIZED)
                         : (pf & ~static_cast<unsigned long>(ASNPkcs15PinAttributes::PIN_INITIALIZED));
        try {
            pin->typeAttributes.pinFlags.clean();
            pin->typeAttributes.pinFlags.build(pf);
        } catch (const std::bad_alloc&) {
            return SC_E_NO_MEMORY;
        }
        SCPkcs15PathObjectInfo* list = FindListWithObject(handle);
        if (list != nullptr) {
            list->SetStateFlags(list->GetStateFlags() | SCPkcs15PathObjectInfo::STATE_CHANGED);
            // Only a PIN just set up is verified: a value the card did not
            // take would cost a try.
            if (r == 0 && ((pf & ASNPkcs15PinAttributes::PIN_SO_PIN) != 0 || IsUserDirectoryFile(list, nullptr))) {
                long life = 3;
                // Card types other than 7 keep the preset 3 and go on to the verification. On type
                // 7 a failed query is let through as well.
                if (cardType == 7)
                    life = m_pCard->GetCardLifeStatus();
                if (life == 3 || life < 0) {
                    SCPath dir;
                    // VerifyPin does its own padding, so a padded PIN is passed in its unpadded
                    // form. Its result is not used, and the update below is attempted either way.
                    const char* verifyValue = (flags & kInitPadding) ? newValue : sentValue;
                    if (verifyValue != nullptr && (flags & kInitNoValue) == 0)
                        VerifyPin(handle, verifyValue, false, &dir);
                }
            }
            // r keeps the result of the PIN set-up; the outcome of writing the file is not part of
            // the return value.
            list->UpdateFile(nullptr, 0, usedPath);
        }
    }
    return r;
}
