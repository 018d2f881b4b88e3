// EncryptedPrivateKeyInfo: encoding, and encryption and decryption of a
// PrivateKeyInfo under the PKCS#12 SHA-1 schemes (RFC 7292 appendix C):
// triple DES or RC2 in CBC mode with PKCS#7 padding, key and IV from the
// PKCS#12 key derivation.
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "LvDes.h"
#include "LvEcbCbc.h"
#include "LvException.h"
#include "LvOctMem.h"
#include "ZirizException.h"
#include "asnoids.h"
#include "pbesha1.h"
#include "pkcs8.h"

// Assertion texts name this unit.
#define ENCPKINF_UNIT "libfmtasn/libpkcs12/encpkinf"
// Being a macro, it makes __LINE__ the line of its use, so the exception tells which check failed.
// It always throws, so no code after it has to deal with the rejected case.
#define ENCPKINF_FAIL() throw ZirizException(std::string("Assertion 0 failed in " ENCPKINF_UNIT), __LINE__)

namespace {

// Both DES and RC2 work on blocks of 8 octets, so this is the IV length and also the block size
// used for the output buffer and the length check in decryption.
const int PBE_IV_OCTETS = 8;

// The block cipher of a scheme in CBC mode with PKCS#7 padding. A derived
// triple-DES key is used as it comes: other implementations do not refuse weak
// keys, so neither may this one.
LvCbc* newCipher(LvBcAlgo cipher)
{
    // The caller owns the returned object; runCipher puts it into a unique_ptr at once.
    if (cipher == LV_BC_ALGO_TDES) {
        const LvTdes tdes(false, false);
        return new LvCbc(&tdes, LV_SYM_ENC_PAD_PKCS7);
    }
    return new LvCbc(cipher, LV_SYM_ENC_PAD_PKCS7);
}

// One CBC pass over `in`: the octets produced go to `out`, sized for them.
// Raises the crypto library's exceptions.
void runCipher(LvBcAlgo cipher, LvSymEncDir dir, const LvOctMem& key, const LvOctMem& iv, const unsigned char* in,
               unsigned int inLength, LvOctMem& out)
{
    // Held by a unique_ptr so that the cipher object is released when setKey or process throws.
    std::unique_ptr<LvCbc> cbc(newCipher(cipher));
    cbc->setKey(key, key.length());
    // PKCS#7 padding adds 1 to 8 octets: 20 octets become 24, and 24 become 32. One extra block is
    // therefore enough for encryption, and decryption does not grow the data.
    LvOctMem buf(inLength + static_cast<unsigned int>(PBE_IV_OCTETS));
    const unsigned int n = cbc->process(dir, iv, iv.length(), in, inLength, buf);
    // Only the n octets really produced are handed on. The spare room of the buffer must not reach
    // the caller, who takes out.length() as the size of the result.
    out = LvOctMem(buf, n, true);
}

// Key (id 1) and IV (id 2) of the PKCS#12 derivation.
void deriveKeyAndIv(int keyLength, const char* password, int passwordLength, const char* salt, int saltLength,
                    int iterations, LvOctMem& key, LvOctMem& iv)
{
    // Both buffers get their final size first, because the derivation fills them in place.
    key = LvOctMem(static_cast<unsigned int>(keyLength));
    iv = LvOctMem(static_cast<unsigned int>(PBE_IV_OCTETS));
    // The id keeps the two outputs apart: password, salt and count are the same in both calls, so
    // with equal ids the IV would repeat the start of the key. The password octets are passed on
    // unchanged, so any conversion has to happen before.
    pbeWithSHA1(key, keyLength, 1, password, passwordLength, salt, saltLength, iterations);
    pbeWithSHA1(iv, PBE_IV_OCTETS, 2, password, passwordLength, salt, saltLength, iterations);
}

// The plaintext octets read as exactly one value: 1, -1 out of memory, -3 no
// match. Only a positive read that consumed everything counts as success.
int readPlaintext(ASNobject& out, const unsigned char* data, long length)
{
    long r;
    try {
        r = out.readFromBuff(reinterpret_cast<const char*>(data), length, 0);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // A positive result is the number of octets consumed. If the value takes 96 of 100 octets, the
    // 4 left over make it -3, so trailing data is never silently ignored.
    if (r > 0)
        return r == length ? 1 : -3;
    // Running out of memory is kept apart from malformed data, as it says nothing about the
    // plaintext.
    return r == EASN_MEM ? -1 : -3;
}

// Decrypts the envelope and reads the key inside it as `key`: -2 when the
// plaintext is not a version 0 key of `algorithm`, else as readPlaintext or
// the decryption tells.
int decryptTypedKey(const EncryptedPrivateKeyInfo& envelope, const char* password, int passwordLength,
                    const ASNobjectId& algorithm, ASNobject& key)
{
    // Holds the decrypted envelope contents between the two reads: first the PrivateKeyInfo, then
    // the typed key inside its OCTET STRING.
    PrivateKeyInfo info;
    const int r = envelope.decryptBcWithSha1(password, passwordLength, info);
    if (r != 1)
        return r;
    // Checked before the key octets are read, so that a key of another algorithm gets its own code
    // and is not parsed as the wrong structure. The algorithm's parameters are not examined: a DSA
    // key stored as a bare INTEGER x passes here and then fails in readPlaintext with -3.
    if (!info.isVersionZero() || info.privateKeyAlgorithm.algorithm != algorithm)
        return -2;
    return readPlaintext(key, reinterpret_cast<const unsigned char*>(info.privateKey.getMemory()),
                         info.privateKey.getContentsLength());
}

}  // namespace

EncryptedPrivateKeyInfo::EncryptedPrivateKeyInfo(unsigned char t)
    : ASNsequenceF(t), encryptionAlgorithm(0x30), encryptedData(0)
{
}

EncryptedPrivateKeyInfo::~EncryptedPrivateKeyInfo() {}

EncryptedPrivateKeyInfo& EncryptedPrivateKeyInfo::operator=(const EncryptedPrivateKeyInfo& other)
{
    // Self-assignment skips the member copies.
    if (this != &other) {
        encryptionAlgorithm = other.encryptionAlgorithm;
        encryptedData = other.encryptedData;
    }
    takeLengthForms(other);
    return *this;
}

void EncryptedPrivateKeyInfo::clean()
{
    encryptionAlgorithm.clean();
    encryptedData.clean();
}

// Both fields are mandatory and must fill `length` exactly: 28 octets of algorithm and 130 of data
// fit a length of 158 and no other.
long EncryptedPrivateKeyInfo::read_contents(GenericFile* file, long length)
{
    const unsigned char rf = static_cast<unsigned char>(flags & 0xFF);
    const long r = encryptionAlgorithm.read(file, length, rf);
    if (r <= 0)
        return r;
    // The algorithm has used up everything, so there is no room left for the encrypted data.
    if (r >= length)
        return EASN_NOMATCH;
    const long r2 = encryptedData.read(file, length - r, rf);
    if (r2 <= 0)
        return r2;
    return r + r2 == length ? 1 : EASN_NOMATCH;
}

// Any positive result of the two writes is turned into 1, while 0 or a negative code is returned
// as it came.
long EncryptedPrivateKeyInfo::write_contents(GenericFile* file) const
{
    const long r = encryptionAlgorithm.write(file);
    if (r <= 0)
        return r;
    const long r2 = encryptedData.write(file);
    return r2 <= 0 ? r2 : 1;
}

// Has to agree with write_contents, since the SEQUENCE header announces this number.
long EncryptedPrivateKeyInfo::lenOfBody() const { return encryptionAlgorithm.getLength() + encryptedData.getLength(); }

void EncryptedPrivateKeyInfo::digestOfBody(LvHash* hash) const
{
    encryptionAlgorithm.computeDigest(hash);
    encryptedData.computeDigest(hash);
}

// ---------------------------------------------------------------- encryption

int EncryptedPrivateKeyInfo::encryptBcWithSha1(LvBcAlgo cipher, int keyLength, const char* password,
                                               int passwordLength, const char* salt, int saltLength,
                                               long iterations, const PrivateKeyInfo& key)
{
    // For RC2 the key length selects the scheme: 5 octets are 40 bits, 16 octets are 128 bits. For
    // triple DES it does not take part in the choice and goes on to the derivation, where 24 is
    // the length that belongs to the scheme. The pointer refers to a shared OID constant and is
    // not owned.
    const ASNobjectId* scheme = nullptr;
    if (cipher == LV_BC_ALGO_TDES)
        scheme = &OID_pbeWithSHAAnd3_KeyTripleDES_CBC;
    else if (cipher == LV_BC_ALGO_RC2 && keyLength == 5)
        scheme = &OID_pbeWithSHAAnd40BitRC2_CBC;
    else if (cipher == LV_BC_ALGO_RC2 && keyLength == 16)
        scheme = &OID_pbeWithSHAAnd128BitRC2;
    else
        ENCPKINF_FAIL();
    // Parameters that the decryption would refuse are not written either.
    if (salt == nullptr || saltLength <= 0 || iterations < 0 || pbeIterationsAboveLimit(iterations))
        return -1;

    // Declared outside the try blocks so that the handlers can still reach it and wipe it.
    std::vector<char> plain;
    try {
        PbeParameters params;
        if (params.salt.build(salt, static_cast<unsigned long>(saltLength)) <= 0)
            return -1;
        // Negative counts were turned away above, so the conversion to unsigned keeps the value.
        params.iterations = static_cast<unsigned long long>(iterations);
        // From here on the envelope names the new scheme and salt, while encryptedData is replaced
        // only at the very end. After a result of -1 the two may not belong together, so the
        // envelope must not be written out.
        if (!encryptionAlgorithm.build(*scheme, &params))
            return -1;
        if (key.writeToVector(plain) <= 0 || plain.empty())
            return -1;
    } catch (const std::bad_alloc&) {
        // Memory may have run out in the middle of the encoding, with part of the private key
        // already in the vector.
        if (!plain.empty())
            ZeroizeMemory(plain.data(), plain.size());
        return -1;
    }

    // Stays -1 unless the ciphertext has been stored, so the expected failures below need no more
    // than to fall through to the common wipe.
    int result = -1;
    try {
        LvOctMem k, iv, out;
        deriveKeyAndIv(keyLength, password, passwordLength, salt, saltLength, static_cast<int>(iterations), k, iv);
        runCipher(cipher, LV_SYM_ENC_DIR_ENCRYPT, k, iv, reinterpret_cast<const unsigned char*>(plain.data()),
                  static_cast<unsigned int>(plain.size()), out);
        if (encryptedData.build(reinterpret_cast<const char*>(static_cast<unsigned char*>(out)), out.length()) > 0)
            result = 1;
    } catch (const LvEncryptionDecryptionException&) {
        // A handler that does not throw leads on to the wipe at the end. The specific types stand
        // before LvException because the first handler that matches is taken.
        result = -1;
    } catch (const std::bad_alloc&) {
        result = -1;
    } catch (const LvMemException&) {
        result = -1;
    } catch (const LvException& e) {
        // Throwing skips the wipe at the end of the function, so the plaintext has to be cleared
        // here first. The library's exception is then replaced by the one this library's callers
        // expect.
        ZeroizeMemory(plain.data(), plain.size());
        throw ZirizException(e.what());
    } catch (...) {
        // Any other exception passes through unchanged, but not before the plaintext is gone.
        ZeroizeMemory(plain.data(), plain.size());
        throw;
    }
    // The buffer holds the whole private key in unencrypted DER. Success and the failures reported
    // as -1 meet here.
    ZeroizeMemory(plain.data(), plain.size());
    return result;
}

int EncryptedPrivateKeyInfo::encryptBcWithSha1(LvBcAlgo cipher, const char* password, int passwordLength,
                                               const char* salt, int saltLength, long iterations,
                                               const PrivateKeyInfo& key)
{
    // Fills in the usual key length. RC2 means the 40-bit scheme here; a caller who wants 128 bits
    // must use the form with keyLength and pass 16.
    int keyLength = 0;
    if (cipher == LV_BC_ALGO_TDES)
        keyLength = 24;
    else if (cipher == LV_BC_ALGO_RC2)
        keyLength = 5;
    else
        ENCPKINF_FAIL();
    return encryptBcWithSha1(cipher, keyLength, password, passwordLength, salt, saltLength, iterations, key);
}

int EncryptedPrivateKeyInfo::encryptBcWithSha1(LvBcAlgo cipher, const char* password, int passwordLength,
                                               const char* salt, int saltLength, long iterations,
                                               const RSAPrivateKey& key)
{
    // The typed forms only wrap the key and leave all argument checks to the form for
    // PrivateKeyInfo. If the wrapping fails, the envelope has not been touched.
    PrivateKeyInfo info;
    if (!info.buildRSA(key))
        return -1;
    return encryptBcWithSha1(cipher, password, passwordLength, salt, saltLength, iterations, info);
}

int EncryptedPrivateKeyInfo::encryptBcWithSha1(LvBcAlgo cipher, const char* password, int passwordLength,
                                               const char* salt, int saltLength, long iterations,
                                               const DSAPrivateKey& key)
{
    PrivateKeyInfo info;
    // This form is chosen because decryptTypedKey reads the key octets back as a whole
    // DSAPrivateKey; one written by buildDSA, with x alone, could not be read that way.
    if (!info.buildDSAWithoutParams(key))
        return -1;
    return encryptBcWithSha1(cipher, password, passwordLength, salt, saltLength, iterations, info);
}

int EncryptedPrivateKeyInfo::encryptBcWithSha1(LvBcAlgo cipher, const char* password, int passwordLength,
                                               const char* salt, int saltLength, long iterations,
                                               const ECPrivateKey& key)
{
    PrivateKeyInfo info;
    // The public point is stored along with the scalar, so a key that cannot supply one gives -1.
    if (!info.buildECDSA(key))
        return -1;
    return encryptBcWithSha1(cipher, password, passwordLength, salt, saltLength, iterations, info);
}

// ---------------------------------------------------------------- decryption

int EncryptedPrivateKeyInfo::decryptBcWithSha1(const char* password, int passwordLength, PrivateKeyInfo& key) const
{
    // Set together with keyLength in each accepted branch; an unknown scheme returns before either
    // is used.
    LvBcAlgo cipher;
    int keyLength;
    if (encryptionAlgorithm.algorithm == OID_pbeWithSHAAnd40BitRC2_CBC) {
        cipher = LV_BC_ALGO_RC2;
        keyLength = 5;
    } else if (encryptionAlgorithm.algorithm == OID_pbeWithSHAAnd3_KeyTripleDES_CBC) {
        cipher = LV_BC_ALGO_TDES;
        keyLength = 24;
    } else {
        return -2;
    }
    // Salt and iteration count exist only in the parameters, so without them no key can be
    // derived.
    if (!encryptionAlgorithm.parametersPresent)
        return -2;
    PbeParameters params;
    int iterations = 0;
    try {
        // A structure of the wrong shape or a lack of memory gives -1; any other result than 1
        // gives -2.
        const int r = params.readAny(&encryptionAlgorithm.parameters);
        if (r == EASN_NOMATCH || r == EASN_MEM)
            return -1;
        if (r != 1)
            return -2;
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // The derivation needs a salt, and a hostile count must not stall the reader.
    if (params.salt.getContentsLength() <= 0 || !pbeIterationsFromAsn(params.iterations, iterations))
        return -2;

    // 24 octets are accepted, while 20 give 0, the same code as a failed decryption. The upper
    // bound keeps n plus the extra block of runCipher within 0x7FFFFFFF, so the narrowing to
    // unsigned int loses nothing.
    const long n = encryptedData.getContentsLength();
    // CBC with padding produces whole blocks: anything else cannot decrypt.
    if (n <= 0 || n % PBE_IV_OCTETS != 0 || n > 0x7FFFFFFFL - PBE_IV_OCTETS)
        return 0;
    LvOctMem plain;
    try {
        LvOctMem k, iv;
        deriveKeyAndIv(keyLength, password, passwordLength, params.salt.getMemory(),
                       static_cast<int>(params.salt.getContentsLength()), iterations, k, iv);
        runCipher(cipher, LV_SYM_ENC_DIR_DECRYPT, k, iv,
                  reinterpret_cast<const unsigned char*>(encryptedData.getMemory()), static_cast<unsigned int>(n),
                  plain);
    } catch (const LvEncryptionDecryptionException&) {
        // A wrong password normally yields bad padding and ends here. Now and then random octets
        // happen to form valid padding; the garbage then fails in readPlaintext, so -3 can also
        // come from a wrong password.
        return 0;
    } catch (const LvMemException&) {
        return -1;
    } catch (const std::bad_alloc&) {
        return -1;
    } catch (const LvException& e) {
        throw ZirizException(e.what());
    }
    // A ciphertext of one block can consist of padding alone: eight octets of value 08 leave no
    // plaintext, and there is nothing to parse.
    if (plain.length() == 0)
        return -3;
    return readPlaintext(key, plain, static_cast<long>(plain.length()));
}

int EncryptedPrivateKeyInfo::decryptBcWithSha1(const char* password, int passwordLength, RSAPrivateKey& key) const
{
    // Only the rsaEncryption OID is let through, so a key marked for PSS or OAEP gives -2.
    return decryptTypedKey(*this, password, passwordLength, OID_RSA_ENC, key);
}

int EncryptedPrivateKeyInfo::decryptBcWithSha1(const char* password, int passwordLength, DSAPrivateKey& key) const
{
    return decryptTypedKey(*this, password, passwordLength, OID_DSA, key);
}

int EncryptedPrivateKeyInfo::decryptBcWithSha1(const char* password, int passwordLength, ECPrivateKey& key) const
{
    // An EC key may have its parameters in the algorithm identifier and not in the key structure.
    // It is therefore fetched through getECDSA, which sees the whole PrivateKeyInfo, and not
    // through decryptTypedKey, which parses the key octets alone.
    PrivateKeyInfo info;
    const int r = decryptBcWithSha1(password, passwordLength, info);
    if (r != 1)
        return r;
    switch (info.getECDSA(key)) {
    case 0:
    // Code 4 means that parameters are absent, which buildEC itself produces for a key without
    // them. The key was still read, so this counts as success.
    case 4:
        return 1;
    // Code 3 covers exhausted memory, which is -1 in the codes of this class.
    case 3:
        return -1;
    default:
        return -3;
    }
}
