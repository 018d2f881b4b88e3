/*
 * Holds the domain parameters and the value of a DSA, Diffie-Hellman, KEA or EC key, and fills the
 * value from a file on the card. The key type comes first, because it decides the class of the
 * parameters and, for public keys, of the value holder. ReadFromFile selects the file inside a
 * card transaction, readOnce judges its type and ReadObjects parses the contents into m_value.
 * SignHash and VerifyHash stand apart: they are static and compute in software from their
 * arguments alone.
 */
#include "scpkcs15dsakeyobject.h"

#include <new>

#include "MemFile.h"
#include "libfmtasn/libasn/asnany.h"
#include "libfmtasn/libasn/asnint.h"
#include "libfmtasn/libasn/asnocstr.h"
#include "libfmtasn/libx509/dhparam.h"
#include "libfmtasn/libx509/dsapukey.h"
#include "libfmtasn/libx509/ecdomain.h"
#include "libfmtasn/libx509/ecprvkey.h"
#include "libfmtasn/libx509/ecpubkey.h"
#include "scpkcs15app.h"

namespace {

constexpr unsigned short kDeleteKindDsa = 100;

// The range test leans on the order of the enumerators, with EC lowest and KEA highest. A type
// added between DSA and KEA would pass here and be given X9.42 parameters by makeParameters.
bool knownType(SCPkcs15KeyObject::KeyType t) { return t >= SCPkcs15KeyObject::KEY_TYPE_EC && t <= SCPkcs15KeyObject::KEY_TYPE_KEA; }

// The class chosen here is what GetEcKeyParameters and GetDsaKeyParameters later hand out. A type
// outside the family gives null, which callers turn into false; a failed allocation leaves as
// bad_alloc for them to catch.
std::unique_ptr<ASNobject> makeParameters(SCPkcs15KeyObject::KeyType t)
{
    if (t == SCPkcs15KeyObject::KEY_TYPE_EC)
        return std::unique_ptr<ASNobject>(new ECDomainParameters());
    if (t >= SCPkcs15KeyObject::KEY_TYPE_DSA && t <= SCPkcs15KeyObject::KEY_TYPE_KEA)
        return std::unique_ptr<ASNobject>(new X942DomainParameters());
    return nullptr;
}

// The file type of a native key of each key type: 120 DSA, 130 EC, 140 DH, 150 KEA.
int nativeBase(SCPkcs15KeyObject::KeyType t)
{
    switch (t) {
    case SCPkcs15KeyObject::KEY_TYPE_DSA: return 120;
    case SCPkcs15KeyObject::KEY_TYPE_EC: return 130;
    case SCPkcs15KeyObject::KEY_TYPE_DH: return 140;
    case SCPkcs15KeyObject::KEY_TYPE_KEA: return 150;
    // The negative base makes readOnce refuse the file, whatever its type.
    default: return -1;
    }
}

bool copyInto(ASNobject& to, const ASNobject& from) { return to.copyObject(&from, 0) == 1; }

}  // namespace

// ---- base -------------------------------------------------------------------------------------

SCPkcs15DsaKeyObject::SCPkcs15DsaKeyObject(SCCard* card, KeyType type) : SCPkcs15KeyObject(card, type) {}

SCPkcs15DsaKeyObject::~SCPkcs15DsaKeyObject() = default;

// The overrides narrow this generic holder to the ASN.1 type that the key file has to contain.
std::unique_ptr<ASNobject> SCPkcs15DsaKeyObject::MakeValue() const { return std::unique_ptr<ASNobject>(new ASNany(0)); }

// Parameters and value both go, since their classes depend on the key type: a public EC value is
// an octet string, a public DSA value an integer. No new value holder is made here; the SetKeyType
// overrides add it afterwards.
bool SCPkcs15DsaKeyObject::ResetKeyType(KeyType type)
{
    // Cleaning comes before the resets, while the holders still exist, so a private value is not
    // freed with its contents in place.
    ClearObjects();
    m_parameters.reset();
    m_value.reset();
    m_keyType = type;
    if (type == KEY_TYPE_NONE)
        return true;
    if (!knownType(type))
        return false;
    try {
        m_parameters = makeParameters(type);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return m_parameters != nullptr;
}

bool SCPkcs15DsaKeyObject::SetKeyType(KeyType type)
{
    if (type == m_keyType)
        return true;
    return ResetKeyType(type);
}

bool SCPkcs15DsaKeyObject::SetKeyParameters(const ASNobject* parameters)
{
    if (parameters == nullptr) {
        m_parameters.reset();
        return true;
    }
    // Without a key type there is no class to copy into, so the call succeeds and stores nothing.
    if (m_keyType == KEY_TYPE_NONE)
        return true;
    if (!knownType(m_keyType))
        return false;
    try {
        // The copy is built aside and moved in after it has succeeded, so a failure leaves the
        // former parameters in place.
        std::unique_ptr<ASNobject> p = makeParameters(m_keyType);
        if (!p || !copyInto(*p, *parameters))
            return false;
        m_parameters = std::move(p);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool SCPkcs15DsaKeyObject::SetKeyValue(const ASNobject* value)
{
    if (value == nullptr) {
        m_value.reset();
        return true;
    }
    try {
        // MakeValue is virtual, so a missing holder is created to fit both the derived class and
        // the current key type.
        if (!m_value)
            m_value = MakeValue();
        return m_value && copyInto(*m_value, *value);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool SCPkcs15DsaKeyObject::GetKeyValue(ASNobject& out) const { return m_value && copyInto(out, *m_value); }

bool SCPkcs15DsaKeyObject::GetKeyParameters(ASNobject& out) const
{
    return m_parameters && copyInto(out, *m_parameters);
}

const ASNobject* SCPkcs15DsaKeyObject::GetEcKeyParameters() const
{
    // The type check lets a caller treat a non-null result as ECDomainParameters. The key keeps
    // ownership, and the pointer ends with the next change of type or parameters.
    return m_keyType == KEY_TYPE_EC ? m_parameters.get() : nullptr;
}

const ASNobject* SCPkcs15DsaKeyObject::GetDsaKeyParameters() const
{
    return m_keyType >= KEY_TYPE_DSA && m_keyType <= KEY_TYPE_KEA ? m_parameters.get() : nullptr;
}

long SCPkcs15DsaKeyObject::ReadObjects(GenericFile* file, unsigned int size)
{
    // The holder must exist beforehand, because its class decides which ASN.1 type is parsed.
    if (!m_value)
        return SC_E_BAD_USAGE;
    // Empty content is not an error at this level; readOnce decides from the file type what the 0
    // means.
    if (size == 0)
        return 0;
    return ReadAsnObject(m_value.get(), file, size);
}

long SCPkcs15DsaKeyObject::WriteObjects(GenericFile* file) const
{
    if (!m_value)
        return SC_E_BAD_USAGE;
    const long r = WriteAsnObject(m_value.get(), file);
    // Zero bytes written would look like success to a caller testing for negative codes, so it
    // becomes an error.
    return r == 0 ? SC_E_NO_MEMORY : r;
}

void SCPkcs15DsaKeyObject::ClearObjects()
{
    if (m_parameters)
        m_parameters->clean();
    if (m_value)
        m_value->clean();
}

void SCPkcs15DsaKeyObject::Clean(bool full)
{
    // The type is saved across the base class's Clean. A partial clean thus leaves an empty key of
    // the same type that can be read again, while after a full one SetKeyType has to run before
    // ReadObjects.
    const KeyType type = m_keyType;
    SCPkcs15KeyObject::Clean(full);
    if (full) {
        m_parameters.reset();
        m_value.reset();
        m_keyType = KEY_TYPE_NONE;
    } else {
        ClearObjects();
        m_keyType = type;
    }
}

long SCPkcs15DsaKeyObject::ReadNativeKey() { return SC_E_INVALID_FILE_TYPE; }

long SCPkcs15DsaKeyObject::readOnce(const SCPath& abs, SCPath& tracker)
{
    // The header is requested when none is held yet, so a second attempt reuses one that the first
    // obtained.
    long r = SelectFileByPath(abs.GetIds(), abs.GetLength(), &tracker, m_pFileHeader != nullptr ? nullptr : &m_pFileHeader);
    if (r < 0)
        return r;
    const int type = m_pFileHeader != nullptr ? m_pFileHeader->GetType() : 0;
    if (type == 1)
        return SC_E_NOT_FILE;
    // Type 0 is also what a missing header gives, and it is tried as plain contents like type 2.
    // Other types must lie within three values from the base: for EC, 130 to 132 pass and 133 is
    // refused.
    if (type != 0 && type != 2) {
        const int base = nativeBase(m_keyType);
        if (base < 0 || type < base || type > base + 2)
            return SC_E_INVALID_FILE_TYPE;
        m_keyFormat = KEY_FORMAT_NATIVE;
        return ReadNativeKey();
    }
    ClearObjects();
    MemFile contents;
    r = ReadBinaryFile(&contents);
    if (r < 0)
        return r;
    // The position goes back to the start, since parsing has to begin at the first byte read from
    // the card.
    contents.set_pos(0);
    const long parsed = ReadObjects(&contents, static_cast<unsigned int>(contents.length()));
    if (parsed > 0)
        return 0;
    // An empty file of type 2 counts as a successful read of an empty value. With type 0 nothing
    // confirms that this is a key file, so the same result is an error.
    if (parsed == 0)
        return type == 2 ? 0 : SC_E_INVALID_FILE_TYPE;
    ClearObjects();
    // Without a header the parse error says little about the key, so the file type is blamed
    // instead.
    return m_pFileHeader == nullptr ? SC_E_INVALID_FILE_TYPE : parsed;
}

long SCPkcs15DsaKeyObject::ReadFromFile(bool force)
{
    // The mark is dropped before the first check, so a failed read does not leave the key looking
    // in step with the card.
    m_stateFlags &= ~STATE_IN_STEP;
    if (m_pCard == nullptr)
        return SC_E_BAD_USAGE;
    SCPath abs;
    long r = TakeAbsolutePath(abs);
    if (r < 0)
        return r;
    // A file known to be missing is not looked for again unless the caller forces it.
    if (!force && IsKnownMissing())
        return SC_E_FILE_NOT_FOUND;
    m_stateFlags |= STATE_READ_ATTEMPTED;
    m_local = false;
    try {
        SCTransactionGuard guard(*m_pCard, true);
        if (force) {
            // Destroying the old header makes readOnce ask the card for a new one.
            SCFileHeader::Destroy(m_pFileHeader);
            m_pFileHeader = nullptr;
        }
        SCPath tracker;
        r = readOnce(abs, tracker);
        // Denied access gets one retry, after the PIN protecting this object has been verified.
        // The second result stands, even if it is another denial.
        if (r == SC_E_ACCESS_DENIED && m_pPkcs15App != nullptr &&
            m_pPkcs15App->VerifyPinIfObjectMatch(m_pProtectingAuthObject, nullptr) >= 0)
            r = readOnce(abs, tracker);
    } catch (const std::bad_alloc&) {
        r = SC_E_NO_MEMORY;
    }
    if (r >= 0) {
        r = 0;
        m_stateFlags |= STATE_IN_STEP;
        m_stateFlags &= ~STATE_CHANGED;
    }
    // Early returns above do not reach this line, so the stored result belongs to a read that was
    // really tried.
    m_lastReadResult = r;
    return r;
}

long SCPkcs15DsaKeyObject::RemoveFile()
{
    if (m_pCard == nullptr)
        return SC_E_BAD_USAGE;
    SCCardInfo_t info;
    long r = m_pCard->GetCardInfo(&info);
    if (r < 0)
        return r;
    return RemoveKey(GetEcCaps(info), kDeleteKindDsa, DELETE_FILE_FIRST);
}

// ---- private and public ---------------------------------------------------------------------

SCPkcs15PrivateDsaKeyObject::SCPkcs15PrivateDsaKeyObject(SCCard* card, KeyType type, const ASNobject* parameters)
    : SCPkcs15DsaKeyObject(card, KEY_TYPE_NONE)
{
    // The base was built with KEY_TYPE_NONE on purpose: given the real type, SetKeyType would see
    // no change and create no parameters. Within a constructor the call runs this class's own
    // version, which also makes the value holder.
    SetKeyType(type);
    // Without given parameters the empty ones of the key type stay.
    if (parameters != nullptr)
        SetKeyParameters(parameters);
}

SCPkcs15PrivateDsaKeyObject::~SCPkcs15PrivateDsaKeyObject()
{
    // The private value is wiped as its holder is freed.
    if (m_value)
        m_value->clean();
}

std::unique_ptr<ASNobject> SCPkcs15PrivateDsaKeyObject::MakeValue() const
{
    return std::unique_ptr<ASNobject>(new ASNinteger());
}

bool SCPkcs15PrivateDsaKeyObject::SetKeyType(KeyType type)
{
    if (type == m_keyType && m_value)
        return true;
    // With an unchanged type but no value, as after SetKeyValue(nullptr), the parameters are kept
    // and the holder alone is made again.
    const bool ok = type == m_keyType ? true : ResetKeyType(type);
    try {
        if (!m_value)
            m_value = MakeValue();
    } catch (const std::bad_alloc&) {
        return false;
    }
    return ok;
}

bool SCPkcs15PrivateDsaKeyObject::SetKeyValue(const ASNobject* value) { return SCPkcs15DsaKeyObject::SetKeyValue(value); }

SCPkcs15PublicDsaKeyObject::SCPkcs15PublicDsaKeyObject(SCCard* card, KeyType type, const ASNobject* parameters)
    : SCPkcs15DsaKeyObject(card, KEY_TYPE_NONE)
{
    SetKeyType(type);
    // Without given parameters the empty ones of the key type stay.
    if (parameters != nullptr)
        SetKeyParameters(parameters);
}

SCPkcs15PublicDsaKeyObject::~SCPkcs15PublicDsaKeyObject() = default;

std::unique_ptr<ASNobject> SCPkcs15PublicDsaKeyObject::MakeValue() const
{
    if (m_keyType == KEY_TYPE_NONE)
        return std::unique_ptr<ASNobject>(new ASNany(0));
    // An EC public key is an encoded point and so an octet string; the other types have a single
    // integer.
    if (m_keyType == KEY_TYPE_EC)
        return std::unique_ptr<ASNobject>(new ASNoctstr());
    return std::unique_ptr<ASNobject>(new ASNinteger());
}

bool SCPkcs15PublicDsaKeyObject::SetKeyType(KeyType type)
{
    if (type == m_keyType && m_value)
        return true;
    const bool ok = type == m_keyType ? true : ResetKeyType(type);
    try {
        if (!m_value)
            m_value = MakeValue();
    } catch (const std::bad_alloc&) {
        return false;
    }
    return ok;
}

bool SCPkcs15PublicDsaKeyObject::SetKeyValue(const ASNobject* value) { return SCPkcs15DsaKeyObject::SetKeyValue(value); }

// ---- software signatures of a hash -------------------------------------------------------------

long SCPkcs15DsaKeyObject::SignHash(KeyType type, const ASNinteger& privateValue, const ASNobject& parameters,
                                    const unsigned char* hash, unsigned int hashLength, DSASignature& signature,
                                    LvRbg& rng)
{
    if (hash == nullptr || hashLength == 0)
        return SC_E_BAD_PARAMS;
    try {
        if (type == KEY_TYPE_EC) {
            ECDomainParameters domain;
            // The parameters arrive as a general ASNobject, so copying into the typed class also
            // checks that they fit the key type.
            if (domain.copyObject(&parameters, 0) != 1)
                return SC_E_BAD_PARAMS;
            ECPrivateKey key;
            if (!key.build(privateValue, &domain))
                return SC_E_PKCS15_KEY_UNSUPPORTED;
            const int r = key.createSignature(hash, static_cast<int>(hashLength), &rng, signature);
            // Here 1 is success and 0 is lack of memory, while dsaSign below gives 0 for success.
            // The two mappings cannot be shared.
            switch (r) {
            case 1: return 0;
            case 0: return SC_E_NO_MEMORY;
            case -1: return SC_E_BAD_PARAMS;
            case -3:
            case -4:
            case -5: return SC_E_PKCS15_KEY_UNSUPPORTED;
            default: return SC_E_CRYPT_ERROR;
            }
        }
        if (type == KEY_TYPE_DSA) {
            X942DomainParameters domain;
            DSAParameters group;
            if (domain.copyObject(&parameters, 0) != 1 || !domain.groupExport(group))
                return SC_E_BAD_PARAMS;
            DSAPrivateKey key;
            if (!key.build(privateValue, group, nullptr))
                return SC_E_PKCS15_KEY_UNSUPPORTED;
            switch (key.dsaSign(hash, hashLength, signature, rng)) {
            case 0: return 0;
            case 2: return SC_E_PKCS15_KEY_UNSUPPORTED;
            case 3: return SC_E_BAD_PARAMS;
            case 5: return SC_E_NO_MEMORY;
            default: return SC_E_CRYPT_ERROR;
            }
        }
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so it has to be caught first to keep its own
        // code.
        return SC_E_NO_MEMORY;
    } catch (const std::exception&) {
        return SC_E_BAD_PARAMS;
    }
    // DH and KEA keys end here, as they have no signature operation in this function.
    return SC_E_PKCS15_KEY_UNSUPPORTED;
}

long SCPkcs15DsaKeyObject::VerifyHash(KeyType type, const ASNobject& publicValue, const ASNobject& parameters,
                                      const unsigned char* hash, unsigned int hashLength,
                                      const DSASignature& signature)
{
    if (hash == nullptr || hashLength == 0)
        return SC_E_BAD_PARAMS;
    try {
        if (type == KEY_TYPE_EC) {
            ECDomainParameters domain;
            if (domain.copyObject(&parameters, 0) != 1)
                return SC_E_BAD_PARAMS;
            ASNoctstr point(0x04);
            if (point.copyObject(&publicValue, 0) != 1)
                return SC_E_PKCS15_KEY_UNSUPPORTED;
            ECPublicKey key;
            if (!key.buildEC(point, &domain))
                return SC_E_PKCS15_KEY_UNSUPPORTED;
            // The codes differ from those of createSignature: -1 is a signature that does not
            // match, not a bad parameter, and -3 is a bad parameter, not an unsupported key.
            switch (key.verifySignatureDigest(hash, static_cast<int>(hashLength), signature)) {
            case 1: return 0;
            case 0: return SC_E_NO_MEMORY;
            case -1: return SC_E_PKCS15_DIFFERENT;
            case -2:
            case -4: return SC_E_PKCS15_KEY_UNSUPPORTED;
            case -3: return SC_E_BAD_PARAMS;
            default: return SC_E_CRYPT_ERROR;
            }
        }
        if (type == KEY_TYPE_DSA) {
            X942DomainParameters domain;
            DSAParameters group;
            if (domain.copyObject(&parameters, 0) != 1 || !domain.groupExport(group))
                return SC_E_BAD_PARAMS;
            DSAPublicKey y;
            if (y.copyObject(&publicValue, 0) != 1)
                return SC_E_PKCS15_KEY_UNSUPPORTED;
            switch (y.dsaVerify(hash, hashLength, group, signature)) {
            case 0: return 0;
            // A mismatch keeps its own code, so callers can tell a wrong signature from a check
            // that could not be carried out.
            case 1: return SC_E_PKCS15_DIFFERENT;
            case 2: return SC_E_PKCS15_KEY_UNSUPPORTED;
            case 3: return SC_E_BAD_PARAMS;
            default: return SC_E_CRYPT_ERROR;
            }
        }
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    } catch (const std::exception&) {
        return SC_E_BAD_PARAMS;
    }
    return SC_E_PKCS15_KEY_UNSUPPORTED;
}
