/*
 * Signs and decrypts with one RSA private key, first on the card and, when the card answers
 * SC_E_INVALID_FILE_TYPE, in software with the components loaded into m_keyValue. RsaSign and
 * RsaDecrypt share PrepareOperation for the checks and look-ups, then SelectAndPrepare inside a
 * card transaction, before the card is asked. The software forms build or strip the padding
 * themselves and leave the arithmetic to RsaPrvTransform. ReadObjects and WriteObjects move
 * m_keyValue to and from a key file in either of two layouts, remembered in m_keyFormat.
 * SignChecked and DecryptChecked wrap any such operation passed as a callback and test results
 * that carry the unreliable-result warning against the public key.
 */
#include "scpkcs15rsaprvkeyobject.h"

#include <cstring>
#include <new>
#include <vector>

#include "Dud.h"
#include "MemFile.h"
#include "StrUtils.h"
#include "ZirizException.h"
#include "libfmtasn/libx509/rsaprkey.h"
#include "libsmartcard/sc_card_classic.h"
#include "scpkcs15app.h"

namespace {

constexpr int kSetCos441Type = 1;
constexpr int kClassICType = 4;
// The key's whole pair, as for EC keys: a public half left under the
// reference would keep the reference taken.
constexpr unsigned short kDeleteKindRsa = 110;
// The fixed octets 00 01 and 00 plus at least eight octets of filler: 3 + 8 = 11. A 256-octet
// modulus therefore leaves room for at most 245 octets of data.
constexpr unsigned int kMinPkcs1Padding = 11;

// A work block that is cleared before it is released, on every path.
struct WipedBlock {
    explicit WipedBlock(std::size_t n) : bytes(n, 0) {}
    ~WipedBlock()
    {
        // RsaDecrypt creates a block of size 0 when it needs no temporary, and there is nothing to
        // clear then.
        if (!bytes.empty())
            ZeroizeMemory(bytes.data(), bytes.size());
    }
    unsigned char* data() { return bytes.data(); }
    // Sized once by the constructor. Growing it later could move the contents and release the
    // earlier buffer without clearing it.
    std::vector<unsigned char> bytes;
};

// Points at the stored big-endian contents, which may begin with a zero octet that keeps the
// INTEGER positive. Code that needs exactly the modulus's length must skip count() minus
// SignificantLength() octets first.
const unsigned char* octets(const ASNinteger& v) { return reinterpret_cast<const unsigned char*>(v.getMemory()); }
unsigned long count(const ASNinteger& v) { return static_cast<unsigned long>(v.getContentsLength()); }

// Tells Pkcs1Retries which errors make a second attempt pointless: without a card, key data or
// memory, another form of the same request cannot succeed.
bool endsRetry(long r)
{
    return r == SC_E_KEY_CONTAINS_NO_DATA || r == SC_E_NO_SMARTCARD || r == SC_E_CARD_REMOVED || r == SC_E_NO_MEMORY;
}

// Constant-time helpers over octets: all ones when the condition holds.
inline unsigned int ctIsZero(unsigned int x) { return 0u - ((x - 1u) >> 31 & ~x >> 31 & 1u); }
// The XOR is 0 only for equal values. ctIsZero(0) then sees the top bit set in both 0 - 1 and ~0
// and returns 0xFFFFFFFF; for 1, the top bit of 1 - 1 is clear and the result is 0. The masks can
// be joined with & and | without a branch.
inline unsigned int ctEq(unsigned int a, unsigned int b) { return ctIsZero(a ^ b); }

}  // namespace

SCPkcs15PrivateRsaKeyObject::SCPkcs15PrivateRsaKeyObject(SCCard* card) : SCPkcs15RsaKeyObject(card), m_pEntry(nullptr)
{
}

// Only the key value is cleared here. The entry behind m_pEntry is not deleted by this class, so
// whoever sets it keeps ownership and must keep it alive while it is set.
SCPkcs15PrivateRsaKeyObject::~SCPkcs15PrivateRsaKeyObject() { m_keyValue.clean(); }

void SCPkcs15PrivateRsaKeyObject::ClearObjects() { m_keyValue.clean(); }

void SCPkcs15PrivateRsaKeyObject::Clean(bool full)
{
    // The pointer is dropped, not deleted. ClearObjects, by contrast, clears the key value and
    // leaves the entry in place.
    m_pEntry = nullptr;
    m_keyValue.clean();
    SCPkcs15RsaKeyObject::Clean(full);
}

// Fills in just the public half as reported by the card and marks components 0 (modulus) and 1
// (public exponent) as present. The private components stay absent, so WriteObjects refuses such a
// key in the PKCS#1 layout with SC_E_INSUFFICIENT_DATA.
long SCPkcs15PrivateRsaKeyObject::ReadNativeKey()
{
    m_keyValue.clean();
    long r = ReadPublicKeyInfo(m_keyValue.modulus, m_keyValue.publicExponent);
    if (r < 0) {
        // The read may have filled one of the two values before failing; clearing both avoids a
        // half-set key.
        m_keyValue.clean();
        return r;
    }
    m_keyValue.setPresent(0, true);
    m_keyValue.setPresent(1, true);
    return 0;
}

// ---- the key file ---------------------------------------------------------------------------

long SCPkcs15PrivateRsaKeyObject::ReadObjects(GenericFile* file, unsigned int size)
{
    // An empty file is not an error: nothing is read, and the key value and format stay as they
    // were.
    if (size == 0)
        return 0;
    // The position is kept because the first decoding attempt may consume octets, and the second
    // layout has to be tried from the same place.
    const std::int64_t start = file->get_pos();
    long r = ReadAsnObject(&m_keyValue, file, size);
    if (r >= 0) {
        m_keyFormat = KEY_FORMAT_PKCS15;
        return r;
    }
    // Only a format mismatch leads to the second layout. Other failures, such as a read error, are
    // returned as they are.
    if (r != SC_E_INVALID_DATA_FORMAT)
        return r;
    m_keyValue.clean();
    file->set_pos(start);
    try {
        RSAPrivateKey pkcs1;
        r = ReadAsnObject(&pkcs1, file, size);
        if (r >= 0 && pkcs1.version == 0) {
            m_keyValue.clean();
            // The order of this table is the component numbering: 0 modulus, 1 public exponent, 2
            // private exponent, 3 and 4 the primes, 5 and 6 their exponents, 7 the coefficient.
            // WriteObjects and RsaPrvTransform use the same order, so the three tables must change
            // together.
            const ASNinteger* from[8] = {&pkcs1.modulus, &pkcs1.publicExponent, &pkcs1.privateExponent,
                                         &pkcs1.prime1, &pkcs1.prime2, &pkcs1.exponent1, &pkcs1.exponent2,
                                         &pkcs1.coefficient};
            for (int i = 0; i < 8; ++i) {
                m_keyValue.component(i) = *from[i];
                m_keyValue.setPresent(i, true);
            }
            m_keyFormat = KEY_FORMAT_PKCS1;
        }
        // The decoded structure holds a second copy of the private components, so it is cleared
        // once they have been copied.
        pkcs1.clean();
    } catch (const std::bad_alloc&) {
        m_keyValue.clean();
        return SC_E_NO_MEMORY;
    }
    return r;
}

long SCPkcs15PrivateRsaKeyObject::WriteObjects(GenericFile* file) const
{
    long r;
    if (m_keyFormat == KEY_FORMAT_PKCS15) {
        r = WriteAsnObject(&m_keyValue, file);
    } else if (m_keyFormat == KEY_FORMAT_PKCS1) {
        // A PKCS#1 RSAPrivateKey has no optional fields among these eight, so a key with a gap
        // cannot be written in this layout.
        for (int i = 0; i < 8; ++i)
            if (!m_keyValue.isPresent(i))
                return SC_E_INSUFFICIENT_DATA;
        try {
            RSAPrivateKey pkcs1;
            pkcs1.version = 0ull;
            ASNinteger* to[8] = {&pkcs1.modulus, &pkcs1.publicExponent, &pkcs1.privateExponent, &pkcs1.prime1,
                                 &pkcs1.prime2, &pkcs1.exponent1, &pkcs1.exponent2, &pkcs1.coefficient};
            for (int i = 0; i < 8; ++i)
                *to[i] = m_keyValue.component(i);
            r = WriteAsnObject(&pkcs1, file);
            pkcs1.clean();
        } catch (const std::bad_alloc&) {
            return SC_E_NO_MEMORY;
        }
    } else {
        return SC_E_BAD_USAGE;
    }
    // A writer result of 0 is turned into an error, so the caller sees either a positive result or
    // a negative code.
    if (r == 0)
        return SC_E_NO_MEMORY;
    return r;
}

// Answers from what is already known where it can, and otherwise reads the file header. A missing
// file gives 0, a size that cannot be determined gives -1, and other read failures give their own
// code.
long SCPkcs15PrivateRsaKeyObject::GetFileSize()
{
    if (m_pFileHeader == nullptr) {
        // While STATE_IN_STEP is set, the length recorded with the path is used without starting
        // another read.
        if ((m_stateFlags & STATE_IN_STEP) != 0 && m_pathLength != 0)
            return static_cast<long>(m_pathLength);
        if (IsKnownMissing())
            return 0;
        long r = ReadFromFile(false);
        if (r == SC_E_FILE_NOT_FOUND)
            return 0;
        if (m_pFileHeader == nullptr)
            return r < 0 ? r : (m_pathLength != 0 ? static_cast<long>(m_pathLength) : -1);
    }
    if (m_pFileHeader->GetType() != 1)
        return static_cast<long>(m_pFileHeader->GetSize());
    SCCardInfo_t info;
    if (m_pEntry != nullptr && m_pCard != nullptr && m_pCard->GetCardInfo(&info) >= 0 &&
        info.cardType == kClassICType) {
        // The ClassIC card keeps the key components in the key's directory.
        const long m = static_cast<long>((m_pEntry->getKeyLength() + 7) / 8);
        return 2 * m + m / 2 + 40;
    }
    return m_pathLength != 0 ? static_cast<long>(m_pathLength) : -1;
}

// The card's information comes first because the capabilities passed to RemoveKey are derived from
// it; if it cannot be read, nothing is removed.
long SCPkcs15PrivateRsaKeyObject::RemoveFile()
{
    if (m_pCard == nullptr)
        return SC_E_BAD_USAGE;
    SCCardInfo_t info;
    long r = m_pCard->GetCardInfo(&info);
    if (r < 0)
        return r;
    return RemoveKey(GetRsaCaps(info), kDeleteKindRsa, DELETE_FILE_FIRST);
}

// ---- shared steps of the card operations --------------------------------------------------

long SCPkcs15PrivateRsaKeyObject::ModulusLength(bool significant, unsigned int& length)
{
    // The directory entry is preferred because it needs no access to the key. Bits are rounded up
    // to whole octets: 2048 gives 256 and 1025 gives 129. Without an entry, or with a length of 0,
    // the modulus in m_keyValue decides.
    if (m_pEntry != nullptr && m_pEntry->getRsaKeyAttributesPtr() != nullptr) {
        const std::uint64_t bits = m_pEntry->getKeyLength();
        if (bits != 0) {
            length = static_cast<unsigned int>((bits + 7) / 8);
            return 0;
        }
    }
    // Outside a step the key has to be loaded before its modulus can be measured. With
    // STATE_IN_STEP set, the value already held is used instead of starting a nested read.
    if ((m_stateFlags & STATE_IN_STEP) == 0) {
        long r = ReadFromFile(false);
        if (r < 0)
            return r;
    }
    // The significant length also for decryption: the stored INTEGER of a
    // 2048-bit modulus has 257 octets, and a raw result has 256.
    (void)significant;
    length = SignificantLength(m_keyValue.modulus);
    return 0;
}

long SCPkcs15PrivateRsaKeyObject::VerifyBeforeUse(SCPath* tracker)
{
    if (m_pPkcs15App == nullptr)
        return 0;
    long r = m_pPkcs15App->VerifyPinIfObjectMatch(m_pProtectingAuthObject, tracker);
    // An unknown PIN or a missing login does not stop the operation here. The card is still asked
    // and its own answer decides; any other verification error ends the call.
    if (r < 0 && r != SC_E_PKCS15_PIN_UNKNOWN && r != SC_E_PKCS15_NOT_LOGGED_IN)
        return r;
    return 0;
}

// Runs inside the caller's transaction: PIN verification, then selection of the key's directory,
// then the security environment. The same tracker goes through the first two steps, so the
// directory change starts from the path the verification recorded.
long SCPkcs15PrivateRsaKeyObject::SelectAndPrepare(const KeyPlace& place, SCPath& tracker, const SCCardInfo_t& info)
{
    long r = VerifyBeforeUse(&tracker);
    if (r < 0)
        return r;
    r = ChangeDirByPath(place.abs.GetIds(), place.dirCount, &tracker, nullptr);
    if (r < 0)
        return r;
    if (info.cardType == kClassICType) {
        const unsigned char se = m_creationSecurityInfo.getDefaultSecurityEnvironment();
        SCCard_ClassIC* classic = dynamic_cast<SCCard_ClassIC*>(m_pCard);
        // The environment is restored only if the key's creation settings name one and the card
        // object really is a SCCard_ClassIC; otherwise the step is skipped without an error.
        if (se != SC_REF_NONE && classic != nullptr) {
            r = classic->RestoreSeo(se);
            if (r < 0)
                return r;
        }
    }
    return 0;
}

// Makes sure m_keyValue can serve the software fallback. Outside a step it reads the file; within
// one it does not read again but reports the failure of an earlier attempt, if there was one.
long SCPkcs15PrivateRsaKeyObject::SoftwareKeyReady()
{
    if ((m_stateFlags & STATE_IN_STEP) == 0)
        return ReadFromFile(false);
    return m_lastReadResult < 0 && (m_stateFlags & STATE_READ_ATTEMPTED) != 0 ? m_lastReadResult : 0;
}

// A result longer than the reader's largest receivable APDU is treated as doubtful. With a limit
// of 255, say, a 256-octet signature qualifies and a 128-octet one does not. With no card or
// reader to ask, the answer is false.
bool SCPkcs15PrivateRsaKeyObject::Unreliable(unsigned int length) const
{
    const SCReader* reader = m_pCard != nullptr ? m_pCard->GetReader() : nullptr;
    return reader != nullptr && reader->GetMaxApduRecvBytes() < length;
}

long SCPkcs15PrivateRsaKeyObject::Pkcs1Retries(const KeyPlace& place, int cardType, SCHashAlgo hash,
                                               const unsigned char* data, unsigned int dataLen,
                                               unsigned int modulusLength, unsigned char* out, unsigned short* outLen)
{
    // A failed card call may overwrite the length, so the capacity is kept and put back before the
    // next attempt.
    const unsigned short given = *outLen;
    // A SHA-1 DigestInfo is a 15-octet prefix followed by the 20-octet digest, 35 in all. The bare
    // digest at data + 15 is handed over, and the card is asked to add the prefix and padding
    // itself.
    if (cardType == kSetCos441Type && dataLen == 35 &&
        scRecognizeHashAlgo(data, static_cast<int>(dataLen)) == SC_HASH_ALGO_SHA1) {
        long r = m_pCard->RsaSign(place.fid, place.fidGiven, m_keyReference, SC_RSA_SIGN_PKCS1_HASH,
                                  SC_HASH_ALGO_SHA1, static_cast<unsigned short>(modulusLength), data + 15, 20, out,
                                  outLen);
        if (r >= 0 || endsRetry(r))
            return r;
        *outLen = given;
    }
    (void)hash;
    // Padded here: 00 01, at least eight FF octets, 00, the data.
    if (dataLen == 0 || dataLen + kMinPkcs1Padding > modulusLength)
        return SC_E_INVALID_DATA_LENGTH;
    WipedBlock block(modulusLength);
    if (!mic_pad(block.data(), static_cast<int>(modulusLength), data, static_cast<int>(dataLen)))
        return SC_E_INVALID_DATA_LENGTH;
    // The block is already padded to the full modulus length, so a raw private operation on it
    // yields the ordinary PKCS#1 signature.
    return m_pCard->RsaSign(place.fid, place.fidGiven, m_keyReference, SC_RSA_SIGN_RAW, SC_HASH_ALGO_NONE,
                            static_cast<unsigned short>(modulusLength), block.data(),
                            static_cast<unsigned short>(modulusLength), out, outLen);
}

long SCPkcs15PrivateRsaKeyObject::PrepareOperation(bool significant, unsigned int dataLen, const unsigned int* outLen,
                                                   SCCardInfo_t& info, KeyPlace& place, unsigned int& modulusLength)
{
    if (m_pCard == nullptr)
        return SC_E_BAD_USAGE;
    if (outLen == nullptr)
        return SC_E_BAD_PARAMS;
    // The card calls take lengths as unsigned short. Larger values are refused here, and again for
    // the modulus below, so that the later casts cannot cut them off.
    if (dataLen > 0xFFFF)
        return SC_E_INVALID_DATA_LENGTH;
    long r = m_pCard->GetCardInfo(&info);
    if (r < 0)
        return r;
    try {
        r = TakeKeyPlace(GetRsaCaps(info), place);
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    if (r < 0)
        return r;
    r = ModulusLength(significant, modulusLength);
    if (r < 0)
        return r;
    return modulusLength > 0xFFFF ? SC_E_PKCS15_KEY_UNSUPPORTED : 0;
}

// ---- signing --------------------------------------------------------------------------------

long SCPkcs15PrivateRsaKeyObject::RsaSign(SCRsaSignType type, SCHashAlgo hash, const unsigned char* data,
                                          unsigned int dataLen, unsigned char* out, unsigned int* outLen)
{
    SCCardInfo_t info;
    KeyPlace place;
    unsigned int modulusLength = 0;
    long r = PrepareOperation(true, dataLen, outLen, info, place, modulusLength);
    if (r < 0)
        return r;
    // A length query is answered before the transaction starts, so it neither verifies a PIN nor
    // uses the key.
    if (out == nullptr) {
        *outLen = modulusLength;
        return 0;
    }
    if (*outLen < modulusLength) {
        *outLen = modulusLength;
        return SC_E_INSUFFICIENT_BUFFER;
    }
    try {
        SCTransactionGuard guard(*m_pCard, true);
        SCPath tracker;
        r = SelectAndPrepare(place, tracker, info);
        if (r < 0)
            return r;
        unsigned short length = static_cast<unsigned short>(*outLen > 0xFFFF ? 0xFFFF : *outLen);
        r = m_pCard->RsaSign(place.fid, place.fidGiven, m_keyReference, type, hash,
                             static_cast<unsigned short>(modulusLength), data, static_cast<unsigned short>(dataLen),
                             out, &length);
        // Some cards refuse the data length for this padding type, so the same signature is
        // requested in other forms. The length is reset first because the failed call may have
        // changed it.
        if (r == SC_E_INVALID_DATA_LENGTH && type == SC_RSA_SIGN_PKCS1) {
            length = static_cast<unsigned short>(*outLen > 0xFFFF ? 0xFFFF : *outLen);
            r = Pkcs1Retries(place, info.cardType, hash, data, dataLen, modulusLength, out, &length);
        }
        if (r >= 0) {
            *outLen = length;
        } else if (r == SC_E_INVALID_FILE_TYPE) {
            // The card reports that the key cannot be used by its own RSA command. The components
            // are then taken from the key file, and *outLen still holds the caller's capacity
            // because the card calls worked on a local length.
            r = SoftwareKeyReady();
            if (r < 0)
                return r;
            r = RsaSoftSign(type, hash, data, dataLen, out, outLen);
        }
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
    if (r < 0)
        return r;
    return Unreliable(*outLen) ? SC_W_PKCS15_OPERATION_NOT_RELIABLE : 0;
}

// ---- decryption -----------------------------------------------------------------------------

long SCPkcs15PrivateRsaKeyObject::RsaDecrypt(SCRsaDecryptType type, const unsigned char* data, unsigned int dataLen,
                                             unsigned char* out, unsigned int* outLen)
{
    SCCardInfo_t info;
    KeyPlace place;
    unsigned int modulusLength = 0;
    long r = PrepareOperation(false, dataLen, outLen, info, place, modulusLength);
    if (r < 0)
        return r;
    // Only a raw result has a length known beforehand. With PKCS#1 padding the plaintext length
    // appears after decryption, so a null or short buffer cannot be answered yet.
    if (type == SC_RSA_DECRYPT_RAW) {
        if (out == nullptr) {
            *outLen = modulusLength;
            return 0;
        }
        if (*outLen < modulusLength) {
            *outLen = modulusLength;
            return SC_E_INSUFFICIENT_BUFFER;
        }
    }
    const unsigned int callerLength = *outLen;
    // The card gets a buffer of the full modulus length even if the caller's is shorter. With a
    // 256-octet modulus, a 32-octet buffer and a 16-octet plaintext, the card writes to the
    // temporary block and 16 octets are copied out.
    const bool useTemporary = out == nullptr || callerLength < modulusLength;
    try {
        WipedBlock temporary(useTemporary ? modulusLength : 0);
        unsigned char* target = useTemporary ? temporary.data() : out;
        unsigned int capacity = useTemporary ? modulusLength : callerLength;
        SCTransactionGuard guard(*m_pCard, true);
        SCPath tracker;
        r = SelectAndPrepare(place, tracker, info);
        if (r < 0)
            return r;
        unsigned short length = static_cast<unsigned short>(capacity > 0xFFFF ? 0xFFFF : capacity);
        r = m_pCard->RsaDecrypt(place.fid, place.fidGiven, m_keyReference, type, data,
                                static_cast<unsigned short>(dataLen), target, &length);
        if (r == SC_E_INVALID_FILE_TYPE) {
            r = SoftwareKeyReady();
            if (r < 0)
                return r;
            // The software form receives the caller's own buffer and untouched length, not the
            // temporary block, and applies its own size checks.
            return RsaSoftDecrypt(type, data, dataLen, out, outLen);
        }
        if (r < 0)
            return r;
        *outLen = length;
        if (out == nullptr)
            return 0;
        // The real length has already been stored in *outLen, so the caller can allocate that much
        // and call again.
        if (callerLength < length)
            return SC_E_INSUFFICIENT_BUFFER;
        if (useTemporary)
            std::memcpy(out, temporary.data(), length);
        return Unreliable(length) ? SC_W_PKCS15_OPERATION_NOT_RELIABLE : 0;
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    }
}

// ---- software RSA ---------------------------------------------------------------------------

long SCPkcs15PrivateRsaKeyObject::RsaSoftSign(const ASNPkcs15RSAPrivateKeyObject& key, SCRsaSignType type,
                                              SCHashAlgo hash, const unsigned char* data, unsigned int dataLen,
                                              unsigned char* out, unsigned int* outputLen)
{
    ZIRIZ_ASSERT(outputLen);
    // The significant length is used because a stored modulus may carry a leading zero octet,
    // while the signature has the length without it.
    const unsigned int k = SignificantLength(key.modulus);
    if (out == nullptr) {
        *outputLen = k;
        return 0;
    }
    if (*outputLen < k) {
        *outputLen = k;
        return SC_E_INSUFFICIENT_BUFFER;
    }
    if (k == 0)
        return SC_E_PKCS15_KEY_UNSUPPORTED;
    if (dataLen != 0 && data == nullptr)
        return SC_E_BAD_PARAMS;
    WipedBlock block(k);
    unsigned char* b = block.data();
    if (type == SC_RSA_SIGN_PKCS1) {
        // RFC 8017, 9.2: at least eight FF octets.
        if (dataLen == 0 || dataLen + kMinPkcs1Padding > k)
            return SC_E_INVALID_DATA_LENGTH;
        if (!mic_pad(b, static_cast<int>(k), data, static_cast<int>(dataLen)))
            return SC_E_INVALID_DATA_LENGTH;
    } else if (type == SC_RSA_SIGN_PKCS1_HASH) {
        const unsigned char* prefix = nullptr;
        int prefixLen = 0;
        const int hashLen = scGetDigestInfo(hash, &prefix, &prefixLen);
        if (hashLen <= 0 || prefix == nullptr)
            return SC_E_UNSUPPORTED_HASH_ALGO;
        const unsigned int t = static_cast<unsigned int>(prefixLen + hashLen);
        // The caller passes the bare digest, so its length must match the algorithm exactly, and
        // the DigestInfo must still leave room for the minimum padding.
        if (t + kMinPkcs1Padding > k || dataLen != static_cast<unsigned int>(hashLen))
            return SC_E_INVALID_DATA_LENGTH;
        b[0] = 0x00;
        b[1] = 0x01;
        // With k = 256, a 19-octet prefix and a 32-octet digest, t is 51: 202 octets of FF fill
        // positions 2 to 203, the 00 stands at 204, the prefix at 205 and the digest at 224.
        std::memset(b + 2, 0xFF, k - t - 3);
        b[k - t - 1] = 0x00;
        std::memcpy(b + k - t, prefix, static_cast<std::size_t>(prefixLen));
        std::memcpy(b + k - hashLen, data, static_cast<std::size_t>(hashLen));
    } else if (type == SC_RSA_SIGN_RAW) {
        if (dataLen > k)
            return SC_E_BAD_PARAMS;
        // Short data is right-aligned. The block starts out zeroed, so the leading zeros keep its
        // big-endian value unchanged.
        if (dataLen != 0)
            std::memcpy(b + k - dataLen, data, dataLen);
    } else {
        return SC_E_UNSUPPORTED_RSA_ALGO;
    }
    long r = RsaPrvTransform(key, b, out);
    if (r < 0)
        return r;
    *outputLen = k;
    return 0;
}

long SCPkcs15PrivateRsaKeyObject::RsaSoftSign(SCRsaSignType type, SCHashAlgo hash, const unsigned char* data,
                                              unsigned int dataLen, unsigned char* out, unsigned int* outputLen)
{
    return RsaSoftSign(m_keyValue, type, hash, data, dataLen, out, outputLen);
}

long SCPkcs15PrivateRsaKeyObject::RsaSoftDecrypt(const ASNPkcs15RSAPrivateKeyObject& key, SCRsaDecryptType type,
                                                 const unsigned char* data, unsigned int dataLen, unsigned char* out,
                                                 unsigned int* outputLen)
{
    ZIRIZ_ASSERT(outputLen);
    const unsigned int k = SignificantLength(key.modulus);
    if (k == 0)
        return SC_E_PKCS15_KEY_UNSUPPORTED;
    // The ciphertext must have exactly the significant modulus length; a shorter one is not
    // extended with zeros.
    if (dataLen != k || data == nullptr)
        return SC_E_INVALID_DATA_LENGTH;
    if (type != SC_RSA_DECRYPT_RAW && type != SC_RSA_DECRYPT_PKCS1)
        return SC_E_UNSUPPORTED_RSA_ALGO;
    WipedBlock block(k);
    unsigned char* b = block.data();
    long r = RsaPrvTransform(key, data, b);
    if (r < 0)
        return r;
    unsigned int offset = 0;
    if (type == SC_RSA_DECRYPT_PKCS1) {
        // RFC 8017, 7.2.2, without branches on the block: 00 02, at least
        // eight non-zero octets, then the separator; one error for all.
        unsigned int good = ctIsZero(b[0]) & ctEq(b[1], 2);
        unsigned int found = 0, index = 0;
        for (unsigned int i = 2; i < k; ++i) {
            const unsigned int zero = ctIsZero(b[i]);
            // Nonzero only at the first zero octet, since found stays set from then on. The index
            // is thus ORed in once, and the loop runs to the end wherever the separator lies.
            const unsigned int first = zero & ~found;
            index |= first & i;
            found |= zero;
        }
        good &= found;
        // index >= 10: the separator follows at least eight padding octets.
        good &= ~(0u - ((index - 10u) >> 31 & 1u));
        if (good == 0)
            return SC_E_CRYPT_ERROR;
        // The message starts after the separator. With k = 256 and the separator at 223, the
        // offset is 224 and 32 octets remain; a separator in the last octet gives an empty
        // message.
        offset = index + 1;
    }
    const unsigned int resultLen = k - offset;
    // A null buffer still costs a full private operation, because the length depends on the
    // decrypted padding. The length is stored, and the return value tells whether the capacity
    // passed in would have been enough.
    if (out == nullptr) {
        const unsigned int before = *outputLen;
        *outputLen = resultLen;
        return before < resultLen ? SC_E_INSUFFICIENT_BUFFER : 0;
    }
    if (*outputLen < resultLen) {
        *outputLen = resultLen;
        return SC_E_INSUFFICIENT_BUFFER;
    }
    if (resultLen != 0)
        std::memcpy(out, b + offset, resultLen);
    *outputLen = resultLen;
    return 0;
}

long SCPkcs15PrivateRsaKeyObject::RsaSoftDecrypt(SCRsaDecryptType type, const unsigned char* data,
                                                 unsigned int dataLen, unsigned char* out, unsigned int* outputLen)
{
    return RsaSoftDecrypt(m_keyValue, type, data, dataLen, out, outputLen);
}

long SCPkcs15PrivateRsaKeyObject::RsaPrvTransform(const ASNPkcs15RSAPrivateKeyObject& key, const unsigned char* in,
                                                  unsigned char* out)
{
    const unsigned int k = SignificantLength(key.modulus);
    // Moduli above 16384 bits are refused before any arithmetic.
    if (k == 0 || k > 16384 / 8 || !key.isPresent(0) || in == nullptr || out == nullptr)
        return SC_E_PKCS15_KEY_UNSUPPORTED;
    // The modulus without its leading zeros: the block is compared with it.
    const unsigned char* n = octets(key.modulus) + (count(key.modulus) - k);
    // Both sides are big-endian and k octets long, so memcmp compares them as numbers. The RSA
    // operation is defined only for values below the modulus. The input must really hold k octets,
    // as no length is passed in.
    if (std::memcmp(in, n, k) >= 0)
        return SC_E_INVALID_DATA_VALUE;
    try {
        RSAPrivateKey prv;
        prv.version = 0ull;
        ASNinteger* to[8] = {&prv.modulus, &prv.publicExponent, &prv.privateExponent, &prv.prime1,
                             &prv.prime2, &prv.exponent1, &prv.exponent2, &prv.coefficient};
        // Absent or empty components are left unset, so that restoreComponents can try to derive
        // them from the others.
        for (int i = 0; i < 8; ++i)
            if (key.isPresent(i) && key.component(i).getContentsLength() > 0 &&
                !to[i]->buildNonNegative(octets(key.component(i)), count(key.component(i))))
                return SC_E_NO_MEMORY;
        // The blinding needs the public exponent, the check of the result too:
        // a key that cannot be completed is not used.
        if (prv.getKeyStatus() != 2 && !prv.restoreComponents()) {
            prv.clean();
            return SC_E_PKCS15_KEY_UNSUPPORTED;
        }
        if (SignificantLength(prv.publicExponent) == 0) {
            prv.clean();
            return SC_E_PKCS15_KEY_UNSUPPORTED;
        }
        const int r = prv.decryptRsaRaw(in, k, out);
        prv.clean();
        if (r == 0)
            return 0;
        return r == 1 ? SC_E_INVALID_DATA_VALUE : SC_E_PKCS15_KEY_UNSUPPORTED;
    } catch (const std::bad_alloc&) {
        return SC_E_NO_MEMORY;
    } catch (const std::exception&) {
        return SC_E_PKCS15_KEY_UNSUPPORTED;
    }
}

// ---- checking unreliable results ------------------------------------------------------------

long SCPkcs15PrivateRsaKeyObject::SignChecked(const SignOnce& sign, const PublicPart& publicPart,
                                              const UserConsent& consent, SCRsaSignType type, SCHashAlgo hash,
                                              const unsigned char* data, unsigned int dataLen, unsigned char* out,
                                              unsigned int* outLen)
{
    // Each attempt overwrites *outLen with its result length, so the original capacity is saved
    // and put back before the next one.
    const unsigned int given = outLen != nullptr ? *outLen : 0;
    const SCRsaVerifyType verifyType = type == SC_RSA_SIGN_PKCS1        ? SC_RSA_VERIFY_PKCS1
                                       : type == SC_RSA_SIGN_PKCS1_HASH ? SC_RSA_VERIFY_PKCS1_HASH
                                                                        : SC_RSA_VERIFY_RAW;
    ASNinteger modulus, exponent;
    bool havePublic = false, consentRead = false;
    long publicResult = 0;
    int limit = 1;
    long last = SC_E_CRYPT_ERROR;
    // One attempt is allowed at first. The limit can rise to 5 inside the loop, after the first
    // failed check, and the loop condition then picks up the new value.
    for (int attempt = 0; attempt < limit; ++attempt) {
        if (outLen != nullptr)
            *outLen = given;
        long r = sign(out, outLen);
        // Only the unreliable-result warning leads to a check. A plain success or any error goes
        // straight back to the caller without reading the public part or the consent value.
        if (r != SC_W_PKCS15_OPERATION_NOT_RELIABLE)
            return r;
        // The public part is fetched once and its outcome kept, even a failure. If it failed, no
        // signature can be verified, and that error is returned when the attempts run out.
        if (!havePublic) {
            publicResult = publicPart(modulus, exponent);
            havePublic = true;
        }
        if (publicResult < 0) {
            last = publicResult;
        } else if (RsaVerify(verifyType, hash, modulus, exponent, out, data, dataLen) == 0) {
            return 0;
        } else {
            last = SC_E_CRYPT_ERROR;
        }
        if (!consentRead) {
            consentRead = true;
            unsigned long long value = 0;
            const long c = consent(value);
            // An absent attribute leaves a single attempt, as do the values 0 and 0xFFFFFFFF. Any
            // other value, or an attribute that cannot be read, allows five.
            if (c == SC_E_PKCS15_ATTR_NOT_FOUND)
                limit = 1;
            else if (c < 0 || (value != 0 && value != 0xFFFFFFFFull))
                limit = 5;
        }
    }
    return last;
}

long SCPkcs15PrivateRsaKeyObject::DecryptChecked(const SignOnce& decrypt, const PublicPart& publicPart,
                                                 const UserConsent& consent, SCRsaDecryptType type,
                                                 const unsigned char* data, unsigned int dataLen,
                                                 unsigned char* out, unsigned int* outLen)
{
    const unsigned int given = outLen != nullptr ? *outLen : 0;
    ASNinteger modulus, exponent;
    bool havePublic = false, consentRead = false;
    long publicResult = 0;
    int limit = 1;
    long last = SC_E_CRYPT_ERROR;
    std::vector<unsigned char> scratch;
    // Declared after scratch and so destroyed before it: the octets are cleared while the vector
    // still owns them, on every way out of the function.
    struct Wipe {
        std::vector<unsigned char>& v;
        ~Wipe()
        {
            if (!v.empty())
                ZeroizeMemory(v.data(), v.size());
        }
    } wipe{scratch};
    for (int attempt = 0; attempt < limit; ++attempt) {
        if (outLen != nullptr)
            *outLen = given;
        long r = decrypt(out, outLen);
        if (r != SC_W_PKCS15_OPERATION_NOT_RELIABLE)
            return r;
        // The check below needs the whole block to encrypt it again. With the padding already
        // removed that block is gone, so such a result is returned after one call.
        if (type != SC_RSA_DECRYPT_RAW)
            return 0;
        if (!havePublic) {
            publicResult = publicPart(modulus, exponent);
            havePublic = true;
        }
        if (publicResult < 0) {
            last = publicResult;
        } else {
            const unsigned int n = SignificantLength(modulus);
            try {
                if (scratch.size() != n)
                    scratch.assign(n, 0);
            } catch (const std::bad_alloc&) {
                return SC_E_NO_MEMORY;
            }
            // Encrypting the plaintext with the public key must reproduce the ciphertext exactly.
            // The lengths are compared first, since RsaEncrypt and memcmp both work on n octets of
            // the caller's buffers.
            if (n != 0 && dataLen == n && out != nullptr &&
                RsaEncrypt(SC_RSA_ENCRYPT_RAW, modulus, exponent, out, n, nullptr, scratch.data()) == 0 &&
                std::memcmp(scratch.data(), data, n) == 0)
                return 0;
            last = SC_E_CRYPT_ERROR;
        }
        if (!consentRead) {
            consentRead = true;
            unsigned long long value = 0;
            const long c = consent(value);
            // The opposite of signing: a key that asks for consent every time
            // is not asked again.
            if (c == SC_E_PKCS15_ATTR_NOT_FOUND || (c >= 0 && (value == 0 || value == 0xFFFFFFFFull)))
                limit = 5;
        }
    }
    return last;
}
