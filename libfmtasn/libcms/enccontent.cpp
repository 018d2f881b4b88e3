// EncryptedContentInfo: the three readers, the streamed writer and the PKCS#12
// password-based encryption and decryption of its content.
#include "enccontent.h"

#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "LvEcbCbc.h"
#include "LvException.h"
#include "MemFile.h"
#include "StrUtils.h"
#include "ZirizException.h"
#include "asnoids.h"
#include "cmsparts.h"
#include "pbesha1.h"

void encContentAssertFailed(const char* expr, int line)
{
    throw ZirizException(std::string("Assertion ") + expr + " failed in libfmtasn/libcms/encntinf", line);
}

namespace {

// A byte buffer that is zeroed before its storage goes.
class WipedBuffer {
public:
    explicit WipedBuffer(std::size_t n) : v(n, 0) {}
    ~WipedBuffer() { wipe(); }
    WipedBuffer(const WipedBuffer&) = delete;
    WipedBuffer& operator=(const WipedBuffer&) = delete;
    void wipe()
    {
        if (!v.empty())
            ZeroizeMemory(v.data(), v.size());
    }
    unsigned char* data() { return v.data(); }
    char* chars() { return reinterpret_cast<char*>(v.data()); }
    unsigned int size() const { return static_cast<unsigned int>(v.size()); }

private:
    std::vector<unsigned char> v;
};

const unsigned int kPbeIvOctets = 8;

}  // namespace

EncryptedContentInfo::EncryptedContentInfo()
    : ASNsequenceF(0), contentType(0), contentEncryptionAlgorithm(0x30), encryptedContent(0x80),
      encryptedContentPresent(true)
{
}

EncryptedContentInfo::~EncryptedContentInfo() {}

EncryptedContentInfo& EncryptedContentInfo::operator=(const EncryptedContentInfo& other)
{
    if (this == &other)
        return *this;
    contentType = other.contentType;
    contentEncryptionAlgorithm = other.contentEncryptionAlgorithm;
    encryptedContent.clean();
    encryptedContent.tag = other.encryptedContent.tag & ~0x20;
    encryptedContent = other.encryptedContent;
    encryptedContentPresent = other.encryptedContentPresent;
    takeLengthForms(other);
    return *this;
}

void EncryptedContentInfo::clean()
{
    encryptedContent.clean();
    encryptedContentPresent = true;
}

long EncryptedContentInfo::read_contents(GenericFile* file, long length)
{
    const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
    long used = contentType.read(file, length, f);
    if (used <= 0)
        return used;
    if (used >= length)
        return EASN_NOMATCH;
    long r = contentEncryptionAlgorithm.read(file, length - used, f);
    if (r <= 0)
        return r;
    used += r;
    if (used == length) {
        encryptedContentPresent = false;
        return 1;
    }
    if (used > length)
        return EASN_NOMATCH;
    r = encryptedContent.read(file, length - used, f);
    if (r <= 0)
        return r;
    encryptedContentPresent = true;
    return used + r == length ? 1 : EASN_NOMATCH;
}

long EncryptedContentInfo::read_ndfl_contents(GenericFile* file, long limit)
{
    const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
    encryptedContentPresent = false;
    long used = contentType.read(file, limit, f);
    if (used <= 0)
        return used;
    if (!cmsparts::roomForEnd(used, limit))
        return EASN_NOMATCH;
    long r = contentEncryptionAlgorithm.read(file, limit > 0 ? limit - used : limit, f);
    if (r <= 0)
        return r;
    used += r;
    if (!cmsparts::roomForEnd(used, limit))
        return EASN_NOMATCH;
    int end = isNdefEnd(file);
    if (end < 0)
        return EASN_NOMATCH;
    if (end == 1)
        return cmsparts::passEndOfContents(file);
    r = encryptedContent.read(file, limit > 0 ? limit - used : limit, f);
    if (r <= 0)
        return r;
    encryptedContentPresent = true;
    used += r;
    if (!cmsparts::roomForEnd(used, limit))
        return EASN_NOMATCH;
    return cmsparts::expectEndOfContents(*this, file);
}

long EncryptedContentInfo::write_contents(GenericFile* file) const
{
    long r = contentType.write(file);
    if (r <= 0)
        return r;
    r = contentEncryptionAlgorithm.write(file);
    if (r <= 0)
        return r;
    if (encryptedContentPresent) {
        r = encryptedContent.write(file);
        if (r <= 0)
            return r;
    }
    return 1;
}

long EncryptedContentInfo::lenOfBody() const
{
    long n = contentType.getLength() + contentEncryptionAlgorithm.getLength();
    if (encryptedContentPresent)
        n += encryptedContent.getLength();
    return n;
}

void EncryptedContentInfo::digestOfBody(LvHash* hash) const
{
    contentType.computeDigest(hash);
    contentEncryptionAlgorithm.computeDigest(hash);
    if (encryptedContentPresent)
        encryptedContent.computeDigest(hash);
}

void EncryptedContentInfo::allocateStreamCtx()
{
    if (streamCtx == nullptr)
        streamCtx = new EncryptedContentInfoStreamCtx();
}

// Stages: 0 contentType, 1 algorithm, 2 look-ahead after the algorithm
// (indefinite length only), 3 encrypted content, 4 done.
long EncryptedContentInfo::doReadContents(GenericFile* in, long n, GenericFile* out)
{
    ENCCONTENT_ASSERT(streamCtx != nullptr, "streamCtx != NULL");
    EncryptedContentInfoStreamCtx* c = static_cast<EncryptedContentInfoStreamCtx*>(streamCtx);
    if (cmsparts::emptyContents(*c, n))
        return 1;
    if (c->stage == 0) {
        long r = contentType.doReadData(*in, false, *out);
        if (r <= 0)
            return r;
        c->total = r;
        if (n != -1 && c->total >= n)
            return EASN_NOMATCH;
        c->stage = 1;
    }
    if (c->stage == 1) {
        long r = contentEncryptionAlgorithm.doReadData(*in, false, *out);
        if (r <= 0)
            return r;
        c->total += r;
        if (n != -1) {
            if (c->total == n) {
                encryptedContentPresent = false;
                c->consumed = n;
                c->stage = 4;
                return 1;
            }
            if (c->total > n)
                return EASN_NOMATCH;
            c->stage = 3;
        } else {
            c->peekCount = 0;
            c->stage = 2;
        }
    }
    if (c->stage == 2) {
        while (c->peekCount < 2) {
            std::uint64_t got = 0;
            if (in->read(static_cast<std::uint64_t>(2 - c->peekCount), c->peekOctets + c->peekCount, &got) == -1)
                return EASN_FILE;
            if (got == 0)
                return EASN_INCOMPLETE;
            c->peekCount += static_cast<std::int32_t>(got);
        }
        if (c->peekOctets[0] == 0 && c->peekOctets[1] == 0) {
            encryptedContentPresent = false;
            c->eocCount = 2;
            c->consumed = static_cast<long>(c->total);
            c->stage = 4;
            return 1;
        }
        c->stage = 3;
        long r = encryptedContent.doReadData(reinterpret_cast<const char*>(c->peekOctets), 2, false, *out);
        c->peekCount = 0;
        if (r <= 0 && r != EASN_INCOMPLETE)
            return r;
    }
    if (c->stage == 3) {
        long r = encryptedContent.doReadData(*in, false, *out);
        if (r <= 0)
            return r;
        encryptedContentPresent = true;
        c->total += r;
        c->consumed = static_cast<long>(c->total);
        c->stage = 4;
        return (n == -1 || c->total == n) ? 1 : EASN_NOMATCH;
    }
    return EASN_NOMATCH;
}

// Stages in partsWritten: 0 contentType, 1 algorithm, 2 encrypted content, 3 done.
long EncryptedContentInfo::doWriteContents(GenericFile* in, bool isLast, GenericFile* out)
{
    ENCCONTENT_ASSERT(streamCtx != nullptr, "streamCtx != NULL");
    ASNStreamCtx* c = streamCtx;
    if (c->partsWritten == 0) {
        long r = contentType.doWriteData(*in, isLast, out);
        if (r <= 0)
            return r;
        c->bytesWritten += r;
        c->partsWritten = 1;
    }
    if (c->partsWritten == 1) {
        long r = contentEncryptionAlgorithm.doWriteData(*in, isLast, out);
        if (r <= 0)
            return r;
        c->bytesWritten += r;
        c->partsWritten = 2;
    }
    if (c->partsWritten == 2) {
        if (encryptedContentPresent) {
            long r = encryptedContent.doWriteData(*in, isLast, out);
            if (r <= 0)
                return r;
            c->bytesWritten += r;
        }
        c->partsWritten = 3;
        return 1;
    }
    return EASN_NOMATCH;
}

// ---------------------------------------------------------------------------

int EncryptedContentInfo::encryptBcWithSha1(LvBcAlgo algo, const char* password, int passwordLength,
                                            const char* salt, int saltLength, long iterations,
                                            const ASNobject& content)
{
    int keyLength = 0;
    if (algo == LV_BC_ALGO_TDES)
        keyLength = 24;
    else if (algo == LV_BC_ALGO_RC2)
        keyLength = 5;
    else
        ENCCONTENT_ASSERT(false, "0");
    return encryptBcWithSha1(algo, keyLength, password, passwordLength, salt, saltLength, iterations, content);
}

int EncryptedContentInfo::encryptBcWithSha1(LvBcAlgo algo, int keyLength, const char* password,
                                            int passwordLength, const char* salt, int saltLength, long iterations,
                                            const ASNobject& content)
{
    const ASNobjectId* oid = nullptr;
    if (algo == LV_BC_ALGO_TDES)
        oid = &OID_pbeWithSHAAnd3_KeyTripleDES_CBC;
    else if (algo == LV_BC_ALGO_RC2 && keyLength == 5)
        oid = &OID_pbeWithSHAAnd40BitRC2_CBC;
    else if (algo == LV_BC_ALGO_RC2 && keyLength == 16)
        oid = &OID_pbeWithSHAAnd128BitRC2;
    else
        ENCCONTENT_ASSERT(false, "0");
    if (algo == LV_BC_ALGO_TDES)
        keyLength = 24;
    // The count is written as given and used for the derivation: one that the
    // readers refuse would give a file that no reader opens.
    if (iterations < 0 || pbeIterationsAboveLimit(iterations) || saltLength < 0 || passwordLength < 0)
        return -1;

    PbeParameters params;
    if (params.salt.build(salt, static_cast<unsigned long>(saltLength)) != 1)
        return -1;
    params.iterations = static_cast<unsigned long long>(iterations);
    if (!contentEncryptionAlgorithm.build(*oid, &params))
        return -1;
    contentType = OID_PKCS7_DATA;

    MemFile der;
    if (content.write(&der) <= 0 || der.len <= 0)
        return -1;
    const long c = static_cast<long>(der.len);
    const long total = (c + 8) / 8 * 8;
    encryptedContentPresent = true;
    char* dst = encryptedContent.allocate(total);
    if (dst == nullptr)
        return -1;

    try {
        WipedBuffer key(static_cast<std::size_t>(keyLength));
        WipedBuffer iv(kPbeIvOctets);
        pbeWithSHA1(key.chars(), keyLength, 1, password, passwordLength, salt, saltLength,
                    static_cast<int>(iterations));
        pbeWithSHA1(iv.chars(), static_cast<int>(kPbeIvOctets), 2, password, passwordLength, salt, saltLength,
                    static_cast<int>(iterations));
        LvCbc cbc(algo, LV_SYM_ENC_PAD_PKCS7);
        cbc.setKey(key.data(), key.size());
        key.wipe();
        unsigned int m = cbc.process(LV_SYM_ENC_DIR_ENCRYPT, iv.data(), iv.size(),
                                     reinterpret_cast<const LvOctet*>(der.pBuf), static_cast<unsigned int>(c),
                                     reinterpret_cast<LvOctet*>(dst));
        iv.wipe();
        if (static_cast<long>(m) != total)
            return -1;
    } catch (const LvEncryptionDecryptionException&) {
        return -1;
    } catch (const LvException& e) {
        throw ZirizException(e.what());
    }
    return 1;
}

int EncryptedContentInfo::decryptBcWithSha1(LvBcAlgo algo, const char* password, int passwordLength,
                                            ASNoctstr& plain)
{
    const ASNobjectId* oid = nullptr;
    int keyLength = 0;
    if (algo == LV_BC_ALGO_TDES) {
        oid = &OID_pbeWithSHAAnd3_KeyTripleDES_CBC;
        keyLength = 24;
    } else if (algo == LV_BC_ALGO_RC2) {
        oid = &OID_pbeWithSHAAnd40BitRC2_CBC;
        keyLength = 5;
    } else {
        ENCCONTENT_ASSERT(false, "0");
    }
    if (contentEncryptionAlgorithm.algorithm != *oid || !contentEncryptionAlgorithm.parametersPresent)
        return -2;
    PbeParameters params;
    int pr = params.readAny(&contentEncryptionAlgorithm.parameters);
    if (pr == EASN_MEM)
        return -1;
    if (pr <= 0)
        return -2;
    // An empty salt or an iteration count beyond the limit is refused before
    // any derivation runs.
    int iterations = 0;
    const long saltLength = params.salt.getContentsLength();
    if (saltLength <= 0 || saltLength > INT_MAX || !pbeIterationsFromAsn(params.iterations, iterations))
        return -2;

    const long n = encryptedContent.getContentsLength();
    const char* src = encryptedContent.getMemory();
    try {
        WipedBuffer key(static_cast<std::size_t>(keyLength));
        WipedBuffer iv(kPbeIvOctets);
        pbeWithSHA1(key.chars(), keyLength, 1, password, passwordLength, params.salt.getMemory(),
                    static_cast<int>(saltLength), iterations);
        pbeWithSHA1(iv.chars(), static_cast<int>(kPbeIvOctets), 2, password, passwordLength,
                    params.salt.getMemory(), static_cast<int>(saltLength), iterations);
        LvCbc cbc(algo, LV_SYM_ENC_PAD_PKCS7);
        cbc.setKey(key.data(), key.size());
        key.wipe();
        WipedBuffer buf(static_cast<std::size_t>(n > 0 ? n : 0) + kPbeIvOctets);
        unsigned int m = cbc.process(LV_SYM_ENC_DIR_DECRYPT, iv.data(), iv.size(),
                                     reinterpret_cast<const LvOctet*>(src), static_cast<unsigned int>(n > 0 ? n : 0),
                                     buf.data());
        iv.wipe();
        if (plain.build(buf.chars(), m) != 1)
            return -1;
    } catch (const LvEncryptionDecryptionException&) {
        return 0;
    } catch (const LvException& e) {
        throw ZirizException(e.what());
    }
    return 1;
}
