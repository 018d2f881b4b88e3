#include "scpkcs15rsakeyobject.h"

#include <cstring>
#include <new>
#include <vector>

#include "MemFile.h"
#include "StrUtils.h"
#include "ZirizException.h"
#include "libfmtasn/libx509/rsapukey.h"
#include "scpkcs15app.h"

namespace {

constexpr int kClassICType = 4;
constexpr unsigned int kMaxModulusBytes = 16384 / 8;

// Leading zero octets of an integer dropped: its value bytes and their count.
const unsigned char* valueBytes(const ASNinteger& v, unsigned int& count)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(v.getMemory());
    long n = v.getContentsLength();
    if (p == nullptr || n <= 0) {
        count = 0;
        return nullptr;
    }
    while (n > 0 && *p == 0) {
        ++p;
        --n;
    }
    count = static_cast<unsigned int>(n);
    return p;
}

// A work buffer that is cleared before it is released.
struct WipedBuffer {
    explicit WipedBuffer(std::size_t n) : bytes(n, 0) {}
    ~WipedBuffer()
    {
        if (!bytes.empty())
            ZeroizeMemory(bytes.data(), bytes.size());
    }
    unsigned char* data() { return bytes.data(); }
    std::vector<unsigned char> bytes;
};

}  // namespace

SCPkcs15RsaKeyObject::SCPkcs15RsaKeyObject(SCCard* card) : SCPkcs15KeyObject(card, KEY_TYPE_RSA) {}

SCPkcs15RsaKeyObject::~SCPkcs15RsaKeyObject() = default;

void SCPkcs15RsaKeyObject::Clean(bool full) { SCPkcs15KeyObject::Clean(full); }

unsigned int SCPkcs15RsaKeyObject::SignificantLength(const ASNinteger& value)
{
    unsigned int n = 0;
    valueBytes(value, n);
    return n;
}

long SCPkcs15RsaKeyObject::TakeKeyPlace(std::uint32_t caps, KeyPlace& place)
{
    long r = TakeAbsolutePath(place.abs);
    if (r < 0)
        return r;
    const unsigned short count = place.abs.GetLength();
    if ((caps & CAP_BY_REFERENCE) != 0) {
        place.dirCount = count;
        place.fid = nullptr;
        place.fidGiven = 0;
    } else {
        place.dirCount = static_cast<unsigned short>(count - 1);
        place.fid = &place.abs.GetIds()[count - 1];
        place.fidGiven = 1;
    }
    return 0;
}

// ---- reading ------------------------------------------------------------------------------

long SCPkcs15RsaKeyObject::readOnce(const SCPath& abs, SCPath& tracker)
{
    long r = SelectFileByPath(abs.GetIds(), abs.GetLength(), &tracker, m_pFileHeader != nullptr ? nullptr : &m_pFileHeader);
    if (r < 0)
        return r;
    const int type = m_pFileHeader != nullptr ? m_pFileHeader->GetType() : 0;
    bool native;
    switch (type) {
    case 0:
    case 2:
        native = false;
        break;
    case 1:
        if (m_keyReference == NO_KEY_REFERENCE)
            return SC_E_NOT_FILE;
        native = true;
        break;
    case 4: {
        SCCardInfo_t info;
        r = m_pCard->GetCardInfo(&info);
        if (r < 0)
            return r;
        if (info.cardType != kClassICType)
            return SC_E_INVALID_FILE_TYPE;
        native = true;
        break;
    }
    default:
        if (type < 110 || type > 113)
            return SC_E_INVALID_FILE_TYPE;
        native = true;
        break;
    }
    if (native) {
        m_keyFormat = KEY_FORMAT_NATIVE;
        return ReadNativeKey();
    }
    ClearObjects();
    MemFile contents;
    r = ReadBinaryFile(&contents);
    if (r < 0)
        return r;
    contents.set_pos(0);
    const long parsed = ReadObjects(&contents, static_cast<unsigned int>(contents.length()));
    if (parsed > 0)
        return 0;
    if (parsed == 0)
        return type == 2 ? 0 : SC_E_INVALID_FILE_TYPE;
    ClearObjects();
    return m_pFileHeader == nullptr ? SC_E_INVALID_FILE_TYPE : parsed;
}

long SCPkcs15RsaKeyObject::ReadFromFile(bool force)
{
    m_stateFlags &= ~STATE_IN_STEP;
    if (m_pCard == nullptr)
        return SC_E_BAD_USAGE;
    SCPath abs;
    long r = TakeAbsolutePath(abs);
    if (r < 0)
        return r;
    if (!force && IsKnownMissing())
        return SC_E_FILE_NOT_FOUND;
    m_stateFlags |= STATE_READ_ATTEMPTED;
    m_local = false;
    m_keyFormat = KEY_FORMAT_UNKNOWN;
    try {
        SCTransactionGuard guard(*m_pCard, true);
        if (force) {
            SCFileHeader::Destroy(m_pFileHeader);
            m_pFileHeader = nullptr;
        }
        SCPath tracker;
        r = readOnce(abs, tracker);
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
    m_lastReadResult = r;
    return r;
}

long SCPkcs15RsaKeyObject::ReadPublicKeyInfo(ASNinteger& modulus, ASNinteger& exponent)
{
    ZIRIZ_ASSERT(m_pCard);
    long r;
    try {
        SCTransactionGuard guard(*m_pCard, true);
        std::vector<unsigned char> n(1024), e(1024);
        unsigned short nLen = 1024, eLen = 1024;
        SCRsaKeyOrigin origin = SC_RSA_KEY_ORIGIN_UNKNOWN;
        r = m_pCard->RsaGetPublicKey(&nLen, &eLen, n.data(), e.data(), &origin, m_keyReference);
        if (r == SC_E_INSUFFICIENT_BUFFER) {
            if (nLen > 1023)
                n.assign(nLen, 0);
            if (eLen > 1023)
                e.assign(eLen, 0);
            nLen = static_cast<unsigned short>(n.size());
            eLen = static_cast<unsigned short>(e.size());
            r = m_pCard->RsaGetPublicKey(&nLen, &eLen, n.data(), e.data(), &origin, m_keyReference);
            // The card's answer does not fit the lengths it reported: bad card data, not a fault here.
            if (r == SC_E_INSUFFICIENT_BUFFER)
                r = SC_E_INCONSISTENT_DATA;
        }
        if (r >= 0) {
            if (nLen == 0 || eLen == 0 || nLen > n.size() || eLen > e.size()) {
                r = SC_E_KEY_CONTAINS_NO_DATA;
            } else {
                m_local = origin == SC_RSA_KEY_ORIGIN_GENERATED;
                if (!modulus.buildNonNegative(n.data(), nLen) || !exponent.buildNonNegative(e.data(), eLen))
                    r = SC_E_NO_MEMORY;
                else
                    r = 0;
            }
        }
    } catch (const std::bad_alloc&) {
        r = SC_E_NO_MEMORY;
    }
    m_lastReadResult = r;
    return r;
}

// ---- public-key primitives ----------------------------------------------------------------

long SCPkcs15RsaKeyObject::RsaTransform(const ASNinteger& modulus, const ASNinteger& exponent, const unsigned char* in,
                                        unsigned char* out, bool)
{
    unsigned int k = 0, eLen = 0;
    const unsigned char* n = valueBytes(modulus, k);
    const unsigned char* e = valueBytes(exponent, eLen);
    // Moduli above 16384 bits are refused before any arithmetic.
    if (n == nullptr || e == nullptr || in == nullptr || out == nullptr || k > kMaxModulusBytes)
        return SC_E_PKCS15_KEY_UNSUPPORTED;
    try {
        RSAPublicKey key;
        if (!key.setModulus(n, k) || !key.setPublicExponent(e, eLen))
            return SC_E_NO_MEMORY;
        // A block not below the modulus has no RSA image: refused, not reduced.
        if (std::memcmp(in, n, k) >= 0)
            return SC_E_INVALID_DATA_VALUE;
        switch (key.encryptRaw(in, k, out, k)) {
        case 0:
            return 0;
        case 1:
            return SC_E_INVALID_DATA_VALUE;
        case 5:
            return SC_E_NO_MEMORY;
        default:
            return SC_E_PKCS15_KEY_UNSUPPORTED;
        }
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    } catch (const std::exception&) {
        return SC_E_PKCS15_KEY_UNSUPPORTED;
    }
}

long SCPkcs15RsaKeyObject::RsaCrtTransform(const ASNinteger&, const ASNinteger&, const ASNinteger&, const ASNinteger&,
                                           const ASNinteger&, const unsigned char*, unsigned char*)
{
    return SC_E_PKCS15_KEY_UNSUPPORTED;
}

long SCPkcs15RsaKeyObject::RsaVerifyRecover(SCRsaVerifyType type, SCHashAlgo hash, const ASNinteger& modulus,
                                            const ASNinteger& exponent, const unsigned char* signature,
                                            unsigned char* out)
{
    if (type != SC_RSA_VERIFY_RAW && type != SC_RSA_VERIFY_PKCS1 && type != SC_RSA_VERIFY_PKCS1_HASH)
        return SC_E_UNSUPPORTED_RSA_ALGO;
    const unsigned int k = SignificantLength(modulus);
    if (k == 0 || signature == nullptr || out == nullptr)
        return SC_E_PKCS15_DIFFERENT;
    WipedBuffer block(k);
    if (block.bytes.size() != k)
        return SC_E_NO_MEMORY;
    long r = RsaTransform(modulus, exponent, signature, block.data());
    if (r == SC_E_NO_MEMORY)
        return r;
    if (r < 0)
        return SC_E_PKCS15_DIFFERENT;
    const unsigned char* b = block.data();
    if (type == SC_RSA_VERIFY_RAW) {
        std::memcpy(out, b, k);
        return static_cast<long>(k);
    }
    if (k <= 10 || b[0] != 0x00 || b[1] != 0x01)
        return SC_E_PKCS15_DIFFERENT;
    unsigned int i = 2;
    while (i < k && b[i] == 0xFF)
        ++i;
    // At least eight FF octets before the separator.
    if (i >= k || b[i] != 0x00 || i - 2 < 8)
        return SC_E_PKCS15_DIFFERENT;
    ++i;
    const unsigned int rest = k - i;
    if (type == SC_RSA_VERIFY_PKCS1) {
        std::memcpy(out, b + i, rest);
        return static_cast<long>(rest);
    }
    const unsigned char* prefix = nullptr;
    int prefixLen = 0;
    const int hashLen = scGetDigestInfo(hash, &prefix, &prefixLen);
    if (hashLen <= 0 || prefix == nullptr || scRecognizeHashAlgo(b + i, static_cast<int>(rest)) != hash ||
        rest != static_cast<unsigned int>(prefixLen + hashLen) || std::memcmp(b + i, prefix, prefixLen) != 0)
        return SC_E_PKCS15_DIFFERENT;
    std::memcpy(out, b + i + prefixLen, static_cast<std::size_t>(hashLen));
    return hashLen;
}

long SCPkcs15RsaKeyObject::RsaVerify(SCRsaVerifyType type, SCHashAlgo hash, const ASNinteger& modulus,
                                     const ASNinteger& exponent, const unsigned char* signature,
                                     const unsigned char* data, unsigned int dataLen)
{
    const unsigned int k = SignificantLength(modulus);
    WipedBuffer recovered(k == 0 ? 1 : k);
    long r = RsaVerifyRecover(type, hash, modulus, exponent, signature, recovered.data());
    if (r < 0)
        return r;
    if (static_cast<unsigned long>(r) != dataLen || (dataLen != 0 && (data == nullptr ||
                                                                     std::memcmp(recovered.data(), data, dataLen) != 0)))
        return SC_E_PKCS15_DIFFERENT;
    return 0;
}

long SCPkcs15RsaKeyObject::RsaEncrypt(SCRsaEncryptType type, const ASNinteger& modulus, const ASNinteger& exponent,
                                      const unsigned char* data, unsigned int dataLen, const unsigned char* padding,
                                      unsigned char* out)
{
    const unsigned int k = SignificantLength(modulus);
    if (type == SC_RSA_ENCRYPT_RAW) {
        if (dataLen != k)
            return SC_E_INCONSISTENT_DATA;
        return RsaTransform(modulus, exponent, data, out);
    }
    if (type == SC_RSA_ENCRYPT_PKCS1) {
        // Only the caller's padding is checked; the padded form is not offered.
        if (k < dataLen + 3)
            return SC_E_INCONSISTENT_DATA;
        const unsigned int padLen = k - dataLen - 3;
        if (padLen != 0 && padding == nullptr)
            return SC_E_INCONSISTENT_DATA;
        for (unsigned int i = 0; i < padLen; ++i)
            if (padding[i] == 0)
                return SC_E_INCONSISTENT_DATA;
        return SC_E_UNSUPPORTED_RSA_ALGO;
    }
    return SC_E_UNSUPPORTED_RSA_ALGO;
}
