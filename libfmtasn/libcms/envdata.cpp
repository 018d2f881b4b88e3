// EnvelopedData: clearing, writing (whole and streaming), reading (definite,
// indefinite, chunk by chunk), the originator information, and the content
// cipher under the session key.
#define ASN_UNIT "libfmtasn/libcms/envdata"

#include "envdata.h"

#include <cstring>
#include <new>

#include "LvEcbCbc.h"
#include "LvException.h"
#include "LvRbgHashIso18031.h"
#include "StrUtils.h"
#include "ZirizException.h"
#include "algmap.h"
#include "asnassert.h"
#include "asnoids.h"
#include "cmsparts.h"
#include "seqparts.h"

using cmsparts::decodeResult;
using cmsparts::isContextConstructed;

// ---------------------------------------------------------------------------
// OriginatorInfoASN

OriginatorInfoASN::OriginatorInfoASN(unsigned char t)
    : ASNsequenceF(t), certs(0xA0), certsPresent(false), crls(0xA1), crlsPresent(false)
{
    flags |= ASN_FLAG_TAGGED;
}

OriginatorInfoASN::~OriginatorInfoASN() {}

OriginatorInfoASN& OriginatorInfoASN::operator=(const OriginatorInfoASN& other)
{
    if (this == &other)
        return *this;
    tag = other.tag;
    certs = other.certs;
    certs.tag = other.certs.tag;
    certsPresent = other.certsPresent;
    crls = other.crls;
    crls.tag = other.crls.tag;
    crlsPresent = other.crlsPresent;
    takeLengthForms(other);
    return *this;
}

void OriginatorInfoASN::clean()
{
    certs.clean();
    crls.clean();
    certsPresent = false;
    crlsPresent = false;
}

long OriginatorInfoASN::read_contents(GenericFile* file, long length)
{
    clean();
    if (length <= 0)
        return length == 0 ? 1 : EASN_NOMATCH;
    long used = 0;
    for (int i = 0; i < 2 && used < length; ++i) {
        ASNany element(TAG_ANY);
        long r = element.read(file, length - used, 0);
        if (r <= 0)
            return r;
        used += r;
        if (element.tag == 0xA0 && !certsPresent && !crlsPresent) {
            int p = certs.readAny(&element);
            if (p != 1)
                return p;
            certsPresent = true;
        } else if (element.tag == 0xA1 && !crlsPresent) {
            int p = crls.readAny(&element);
            if (p != 1)
                return p;
            crlsPresent = true;
        } else {
            return EASN_NOMATCH;
        }
    }
    return used == length ? 1 : EASN_NOMATCH;
}

long OriginatorInfoASN::write_contents(GenericFile* file) const
{
    return seqparts::write(file, {certsPresent ? &certs : nullptr, crlsPresent ? &crls : nullptr});
}

long OriginatorInfoASN::lenOfBody() const
{
    return (certsPresent ? certs.getLength() : 0) + (crlsPresent ? crls.getLength() : 0);
}

void OriginatorInfoASN::digestOfBody(LvHash* hash) const
{
    if (certsPresent)
        certs.computeDigest(hash);
    if (crlsPresent)
        crls.computeDigest(hash);
}

// ---------------------------------------------------------------------------
// EnvelopedData: construction, clearing, writing

EnvelopedDataStreamCtx::~EnvelopedDataStreamCtx() {}

EnvelopedData::EnvelopedData(unsigned char t)
    : ASNsequenceF(t), version(0), originatorInfo(0xA0), originatorInfoPresent(false), recipientInfos(0),
      unprotectedAttrs(0xA1), unprotectedAttrsPresent(false)
{
    unprotectedAttrs.flags |= ASN_FLAG_TAGGED;
}

EnvelopedData::~EnvelopedData() {}

void EnvelopedData::clean()
{
    originatorInfoPresent = false;
    unprotectedAttrsPresent = false;
    originatorInfo.clean();
    unprotectedAttrs.clean();
    version.clean();
    recipientInfos.clean();
    encryptedContentInfo.clean();
}

long EnvelopedData::write_contents(GenericFile* file) const
{
    return seqparts::write(file, {&version,
                                  originatorInfoPresent ? &originatorInfo : nullptr,
                                  &recipientInfos,
                                  &encryptedContentInfo,
                                  unprotectedAttrsPresent ? &unprotectedAttrs : nullptr});
}

long EnvelopedData::lenOfBody() const
{
    return seqparts::length({&version, &recipientInfos, &encryptedContentInfo}) +
           seqparts::lengthIf(originatorInfoPresent, originatorInfo) +
           seqparts::lengthIf(unprotectedAttrsPresent, unprotectedAttrs);
}

void EnvelopedData::digestOfBody(LvHash* hash) const
{
    version.computeDigest(hash);
    seqparts::digestIf(originatorInfoPresent, originatorInfo, hash);
    seqparts::digest(hash, {&recipientInfos, &encryptedContentInfo});
    seqparts::digestIf(unprotectedAttrsPresent, unprotectedAttrs, hash);
}

void EnvelopedData::allocateStreamCtx()
{
    if (streamCtx == nullptr)
        streamCtx = new EnvelopedDataStreamCtx();
}

long EnvelopedData::doWriteContents(GenericFile* in, bool isLast, GenericFile* out)
{
    ASN_ASSERT(streamCtx != NULL);
    EnvelopedDataStreamCtx* c = static_cast<EnvelopedDataStreamCtx*>(streamCtx);
    return cmsparts::runWritePhases(*c, 5, EASN_NOMATCH, [&](int phase) -> long {
        switch (phase) {
        case 0:
            return version.write(out);
        case 1:
            return cmsparts::writeIfPresent(originatorInfoPresent, originatorInfo, out);
        case 2:
            return recipientInfos.write(out);
        case 3:
            // The content passes through here, chunk by chunk.
            return encryptedContentInfo.doWriteData(*in, isLast, out);
        default:
            return cmsparts::writeIfPresent(unprotectedAttrsPresent, unprotectedAttrs, out);
        }
    });
}

// ---------------------------------------------------------------------------
// Reading whole

namespace {

// The element after the version: originatorInfo [0] (recipientInfos then
// follow in the input) or recipientInfos.
long takeHead(EnvelopedData& ed, const ASNany& element, GenericFile* file, long remaining, long* used,
              unsigned char f)
{
    if ((element.tag & 0xC0) != 0) {
        if (!isContextConstructed(element.tag, 0))
            return EASN_NOMATCH;
        long r = decodeResult(ed.originatorInfo.readAny(&element));
        if (r != 1)
            return r;
        ed.originatorInfoPresent = true;
        r = ed.recipientInfos.read(file, remaining, f);
        if (r <= 0)
            return r;
        *used += r;
        return 1;
    }
    if (element.tag != 0x31)
        return EASN_NOMATCH;
    return decodeResult(ed.recipientInfos.readAny(&element));
}

}  // namespace

long EnvelopedData::read_contents(GenericFile* file, long length)
{
    clean();
    const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
    long used = version.read(file, length, f);
    if (used <= 0)
        return used;
    ASNany element(TAG_ANY);
    long r = seqparts::readNext(element, file, length, used, 0);
    if (r <= 0)
        return r;
    if (used >= length)
        return EASN_NOMATCH;
    r = takeHead(*this, element, file, length - used, &used, f);
    if (r != 1)
        return r;
    r = seqparts::readNext(encryptedContentInfo, file, length, used, f);
    if (r <= 0)
        return r;
    if (used < length) {
        ASNany attrs(TAG_ANY);
        r = seqparts::readNext(attrs, file, length, used, 0);
        if (r <= 0)
            return r;
        if (!isContextConstructed(attrs.tag, 1))
            return EASN_NOMATCH;
        r = decodeResult(unprotectedAttrs.readAny(&attrs));
        if (r != 1)
            return r;
        unprotectedAttrsPresent = true;
    }
    return used == length ? 1 : EASN_NOMATCH;
}

long EnvelopedData::read_ndfl_contents(GenericFile* file, long maxLen)
{
    clean();
    const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
    // Every part leaves room for the end-of-contents octets.
    long used = 0;
    long r = cmsparts::readNdefNext(version, file, maxLen, used, f);
    if (r <= 0)
        return r;
    ASNany element(TAG_ANY);
    r = cmsparts::readNdefNext(element, file, maxLen, used, 0);
    if (r <= 0)
        return r;
    r = takeHead(*this, element, file, cmsparts::ndefLimit(maxLen, used), &used, f);
    if (r != 1)
        return r;
    if (!cmsparts::roomForEnd(used, maxLen))
        return EASN_NOMATCH;
    r = cmsparts::readNdefNext(encryptedContentInfo, file, maxLen, used, f);
    if (r <= 0)
        return r;
    int end = isNdefEnd(file);
    if (end < 0)
        return EASN_NOMATCH;
    if (end == 1)
        return cmsparts::passEndOfContents(file);
    ASNany attrs(TAG_ANY);
    r = cmsparts::readNdefNext(attrs, file, maxLen, used, 0);
    if (r <= 0)
        return r;
    if (!isContextConstructed(attrs.tag, 1))
        return EASN_NOMATCH;
    r = decodeResult(unprotectedAttrs.readAny(&attrs));
    if (r != 1)
        return r;
    unprotectedAttrsPresent = true;
    return cmsparts::expectEndOfContents(*this, file);
}

// ---------------------------------------------------------------------------
// Streaming read

long EnvelopedData::doReadContents(GenericFile* in, long len, GenericFile* out)
{
    ASN_ASSERT(streamCtx != NULL);
    EnvelopedDataStreamCtx* c = static_cast<EnvelopedDataStreamCtx*>(streamCtx);
    if (cmsparts::emptyContents(*c, len))
        return 1;
    auto step = [&](ASNobject& part, int next) -> long {
        return cmsparts::readStepTo(*c, part, *in, *out, c->total, len, next);
    };
    auto handOver = [&](ASNobject& part) -> long {
        return cmsparts::handOverHeader(*c, static_cast<long>(c->total), len, part, *out);
    };
    auto finish = [&]() -> long { return cmsparts::finishContents(*c, c->total, len, 7); };

    for (;;) {
        long r;
        switch (c->phase) {
        case 0:
            if ((r = step(version, 1)) != 1)
                return r;
            break;
        case 1: {
            if (len != -1 && c->total >= len)
                return EASN_NOMATCH;
            int h = c->readHeader(in);
            if (h <= 0)
                return h;
            const unsigned char id = c->headerBytes[0];
            ASNobject* part = &recipientInfos;
            if ((id & 0xC0) != 0) {
                if (!isContextConstructed(id, 0))
                    return EASN_NOMATCH;
                part = &originatorInfo;
                c->phase = 2;
            } else {
                if (id != 0x31)
                    return EASN_NOMATCH;
                c->phase = 3;
            }
            if ((r = handOver(*part)) != 1)
                return r;
            break;
        }
        case 2:
            if ((r = step(originatorInfo, 3)) != 1)
                return r;
            originatorInfoPresent = true;
            break;
        case 3:
            if ((r = step(recipientInfos, 4)) != 1)
                return r;
            break;
        case 4:
            if ((r = step(encryptedContentInfo, 5)) != 1)
                return r;
            break;
        case 5: {
            if (len != -1 && c->total >= len)
                return finish();
            int h = c->readHeader(in);
            if (h <= 0)
                return h;
            if (cmsparts::takesEndOfContents(*c, len))
                return finish();
            if (!isContextConstructed(c->headerBytes[0], 1))
                return EASN_NOMATCH;
            c->phase = 6;
            if ((r = handOver(unprotectedAttrs)) != 1)
                return r;
            break;
        }
        case 6:
            if ((r = step(unprotectedAttrs, 7)) != 1)
                return r;
            unprotectedAttrsPresent = true;
            return finish();
        default:
            return EASN_NOMATCH;
        }
    }
}

// ---------------------------------------------------------------------------
// Content under the session key

namespace {

struct CipherRow {
    const ASNobjectId* oid;
    LvBcAlgo cipher;
    unsigned int block;
    unsigned int key;
};

const CipherRow* cipherRow(const ASNobjectId& oid)
{
    static const CipherRow rows[] = {
        {&OID_AES128_CBC, LV_BC_ALGO_AES, 16, 16},
        {&OID_AES192_CBC, LV_BC_ALGO_AES, 16, 24},
        {&OID_AES256_CBC, LV_BC_ALGO_AES, 16, 32},
        {&OID_DES_EDE3_CBC, LV_BC_ALGO_TDES, 8, 24},
    };
    for (const CipherRow& r : rows)
        if (*r.oid == oid)
            return &r;
    return nullptr;
}

void wipe(std::vector<char>& v)
{
    if (!v.empty())
        ZeroizeMemory(v.data(), v.size());
    v.clear();
}

}  // namespace

ContentCipher::ContentCipher() : block(0) {}

ContentCipher::~ContentCipher() {}

bool ContentCipher::buildAlgorithm(const ASNobjectId& cipher, LvRbg& rbg, AlgorithmIdentifier& out)
{
    const CipherRow* row = cipherRow(cipher);
    if (row == nullptr)
        return false;
    unsigned char iv[16];
    rbg.fillOctets(iv, row->block);
    ASNoctstr params(0x04);
    bool ok = params.build(reinterpret_cast<const char*>(iv), row->block) == 1 && out.build(cipher, &params);
    ZeroizeMemory(iv, sizeof iv);
    return ok;
}

int ContentCipher::init(const AlgorithmIdentifier& algorithm, const std::vector<char>& key, bool encrypt)
{
    cbc.reset();
    const CipherRow* row = cipherRow(algorithm.algorithm);
    if (row == nullptr || !algorithm.parametersPresent || key.size() != row->key)
        return -2;
    // The IV is one block of the cipher, nothing else.
    if (algorithm.parameters.tag != 0x04)
        return -2;
    ASNoctstr iv(0x04);
    if (iv.readAny(&algorithm.parameters) != 1 || iv.getContentsLength() != static_cast<long>(row->block))
        return -2;
    try {
        std::unique_ptr<LvCbc> c(new LvCbc(row->cipher, LV_SYM_ENC_PAD_PKCS7));
        c->setKey(reinterpret_cast<const LvOctet*>(key.data()), static_cast<unsigned int>(key.size()));
        c->init(encrypt ? LV_SYM_ENC_DIR_ENCRYPT : LV_SYM_ENC_DIR_DECRYPT,
                reinterpret_cast<const LvOctet*>(iv.getMemory()), row->block);
        cbc = std::move(c);
    } catch (const LvException&) {
        return -2;
    }
    block = row->block;
    return 1;
}

void ContentCipher::update(const char* in, std::size_t length, std::vector<char>& out)
{
    ASN_ASSERT(cbc != nullptr);
    while (length > 0) {
        // Pieces small enough for the cipher's 32-bit counts.
        const unsigned int n = length > 0x10000000u ? 0x10000000u : static_cast<unsigned int>(length);
        const std::size_t at = out.size();
        out.resize(at + n + block);
        unsigned int m = cbc->step(reinterpret_cast<const LvOctet*>(in), n,
                                   reinterpret_cast<LvOctet*>(out.data() + at));
        out.resize(at + m);
        in += n;
        length -= n;
    }
}

int ContentCipher::finish(std::vector<char>& out)
{
    ASN_ASSERT(cbc != nullptr);
    const std::size_t at = out.size();
    out.resize(at + block);
    try {
        unsigned int m = cbc->finish(reinterpret_cast<LvOctet*>(out.data() + at));
        out.resize(at + m);
    } catch (const LvEncryptionDecryptionException&) {
        out.resize(at);
        cbc.reset();
        return 0;
    }
    cbc.reset();
    return 1;
}

int EnvelopedData::encryptContent(const ASNobjectId& cipher, const std::vector<char>& sessionKey, const char* data,
                                  long length)
{
    const CipherRow* row = cipherRow(cipher);
    if (row == nullptr || sessionKey.size() != row->key || length < 0 || (length > 0 && data == nullptr))
        return -2;
    try {
        LvRbgHashIso18031 rbg(256);
        LvOctet seed[32];
        lvRbgOsEntropy(seed, sizeof seed);
        rbg.init(seed, sizeof seed);
        ZeroizeMemory(seed, sizeof seed);
        AlgorithmIdentifier alg;
        if (!ContentCipher::buildAlgorithm(cipher, rbg, alg))
            return -1;
        ContentCipher c;
        if (c.init(alg, sessionKey, true) != 1)
            return -2;
        std::vector<char> out;
        c.update(data, static_cast<std::size_t>(length), out);
        c.finish(out);
        encryptedContentInfo.contentType = OID_PKCS7_DATA;
        encryptedContentInfo.contentEncryptionAlgorithm = alg;
        encryptedContentInfo.encryptedContentPresent = true;
        if (encryptedContentInfo.encryptedContent.build(out.data(), out.size()) != 1)
            return -1;
    } catch (const LvException&) {
        return -1;
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 1;
}

int EnvelopedData::decryptContent(const std::vector<char>& sessionKey, ASNoctstr& plain) const
{
    const EncryptedContentInfo& eci = encryptedContentInfo;
    if (!eci.encryptedContentPresent)
        return -2;
    std::vector<char> out;
    try {
        ContentCipher c;
        int r = c.init(eci.contentEncryptionAlgorithm, sessionKey, false);
        if (r != 1)
            return r;
        const long n = eci.encryptedContent.getContentsLength();
        out.reserve(static_cast<std::size_t>(n) + 16);
        if (n > 0)
            c.update(eci.encryptedContent.getMemory(), static_cast<std::size_t>(n), out);
        if (c.finish(out) != 1) {
            wipe(out);
            return 0;
        }
        r = plain.build(out.data(), out.size()) == 1 ? 1 : -1;
        wipe(out);
        return r;
    } catch (const LvException&) {
        wipe(out);
        return -1;
    } catch (const std::bad_alloc&) {
        wipe(out);
        return -1;
    }
}
