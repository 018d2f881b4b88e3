#define ASN_UNIT "libpkcs15/asnsiggdirrecord"
#include "asnsiggdirrecord.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "asnpkcs15util.h"

const unsigned char asnSigGAppName[] = {0xD2, 0x76, 0x00, 0x00, 0x66, 0x01};
const unsigned int asnSigGAppNameLength = sizeof asnSigGAppName;

namespace {

const unsigned short kSigGPath[] = {0x3F00, 0xDF01};

int pathFromOctets(const ASNoctstr& path, unsigned short* ids, int capacity)
{
    const long n = path.getContentsLength();
    if (n == 0)
        return 0;
    if (n % 2 != 0)
        return -1;
    if (ids == nullptr)
        return static_cast<int>(n / 2);
    if (static_cast<long>(capacity) * 2 < n)
        return -2;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(path.getMemory());
    for (long i = 0; i < n / 2; ++i)
        ids[i] = static_cast<unsigned short>((p[2 * i] << 8) | p[2 * i + 1]);
    return static_cast<int>(n / 2);
}

}  // namespace

ASNSigGDirRecord::ASNSigGDirRecord()
    : ASNsequenceF(0x61), aid(0x4F), label(0x50), path(0x51), discretionary(TAG_ANY), wasLabel(false),
      wasDiscretionary(false)
{
    flags |= ASN_FLAG_TAGGED;
}

ASNSigGDirRecord::~ASNSigGDirRecord() = default;

void ASNSigGDirRecord::clean()
{
    aid.clean();
    label.clean();
    path.clean();
    discretionary.clean();
    wasLabel = wasDiscretionary = false;
}

long ASNSigGDirRecord::read(GenericFile* file, long maxLen, unsigned char readFlags)
{
    const unsigned char own = tag;
    long r = ASNsequenceF::read(file, maxLen, readFlags);
    if (r > 0 && ((tag ^ own) & ~0x20) != 0) {
        // Another element: what was read of it is not kept.
        resetAfterFailedRead();
        tag = own;
        return EASN_NOMATCH;
    }
    return r;
}

long ASNSigGDirRecord::read_contents(GenericFile* file, long length)
{
    wasLabel = wasDiscretionary = false;
    Pkcs15Cursor cur(file, length);
    long r = cur.readMember(aid);
    if (r < 1)
        return r;
    if (aid.getContentsLength() != static_cast<long>(asnSigGAppNameLength) ||
        std::memcmp(aid.getMemory(), asnSigGAppName, asnSigGAppNameLength) != 0)
        return EASN_NDEF;
    bool wasPath = false;
    for (int n = 0; n < 3 && !cur.done(); ++n) {
        ASNany e(TAG_ANY);
        r = cur.readElement(e);
        if (r < 1)
            return r;
        int rr;
        if (e.tag == 0x50) {
            if (wasLabel || wasPath || wasDiscretionary)
                return EASN_NOMATCH;
            rr = pkcs15ReadAny(label, e, false);
            wasLabel = rr == 1;
        } else if (e.tag == 0x51) {
            if (wasPath || wasDiscretionary)
                return EASN_NOMATCH;
            rr = pkcs15ReadAny(path, e, false);
            wasPath = rr == 1;
        } else if ((e.tag & ~0x20) == 0x53) {
            if (wasDiscretionary)
                return EASN_NOMATCH;
            try {
                discretionary = e;
                rr = 1;
            } catch (const std::bad_alloc&) {
                rr = EASN_MEM;
            }
            wasDiscretionary = rr == 1;
        } else {
            // An element this record would not write back: the template stays
            // raw, so that rewriting EF.DIR loses nothing.
            return EASN_NOMATCH;
        }
        if (rr != 1)
            return rr;
    }
    return wasPath ? cur.result() : EASN_NOMATCH;
}

long ASNSigGDirRecord::write_contents(GenericFile* file) const
{
    long r;
    if ((r = pkcs15Write(aid, true, file)) <= 0 || (r = pkcs15Write(label, wasLabel, file)) <= 0 ||
        (r = pkcs15Write(path, true, file)) <= 0 || (r = pkcs15Write(discretionary, wasDiscretionary, file)) <= 0)
        return r;
    return 1;
}

long ASNSigGDirRecord::lenOfBody() const
{
    return aid.getLength() + pkcs15Len(label, wasLabel) + path.getLength() +
           pkcs15Len(discretionary, wasDiscretionary);
}

void ASNSigGDirRecord::digestOfBody(LvHash* hash) const
{
    aid.computeDigest(hash);
    if (wasLabel)
        label.computeDigest(hash);
    path.computeDigest(hash);
    if (wasDiscretionary)
        discretionary.computeDigest(hash);
}

bool ASNSigGDirRecord::build(const char* labelText)
{
    PKCS15_ASSERT_NOT_CONST();
    clean();
    try {
        if (aid.build(reinterpret_cast<const char*>(asnSigGAppName), asnSigGAppNameLength) != 1)
            return false;
        if (!setPath(kSigGPath, 2))
            return false;
        if (labelText != nullptr) {
            label = labelText;
            wasLabel = true;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

ASNSigGDirRecord* ASNSigGDirRecord::createNew(const char* labelText)
{
    std::unique_ptr<ASNSigGDirRecord> r(new (std::nothrow) ASNSigGDirRecord());
    if (!r || !r->build(labelText))
        return nullptr;
    return r.release();
}

int ASNSigGDirRecord::getPath(unsigned short* ids, int capacity) const
{
    return pathFromOctets(path, ids, capacity);
}

bool ASNSigGDirRecord::setPath(const unsigned short* ids, int count)
{
    PKCS15_ASSERT_NOT_CONST();
    path.clean();
    if (ids == nullptr || count <= 0)
        return true;
    try {
        std::vector<char> bytes(static_cast<std::size_t>(count) * 2);
        for (int i = 0; i < count; ++i) {
            bytes[2 * i] = static_cast<char>(ids[i] >> 8);
            bytes[2 * i + 1] = static_cast<char>(ids[i] & 0xFF);
        }
        return path.build(bytes.data(), bytes.size()) == 1;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

ASNSigGDirRecord& ASNSigGDirRecord::operator=(const ASNSigGDirRecord& other)
{
    PKCS15_ASSERT_NOT_CONST();
    if (this == &other)
        return *this;
    clean();
    aid = other.aid;
    path = other.path;
    wasLabel = other.wasLabel;
    wasDiscretionary = other.wasDiscretionary;
    if (wasLabel)
        label = other.label;
    if (wasDiscretionary)
        discretionary = other.discretionary;
    return *this;
}

ASNPkcs15DIRRecord_Cryptotech::~ASNPkcs15DIRRecord_Cryptotech() = default;

long ASNPkcs15DIRRecord_Cryptotech::read_contents(GenericFile* file, long length)
{
    wasLabel = wasPath = wasDdo = false;
    bool wasAid = false;
    if (length <= 0)
        return EASN_NOMATCH;
    Pkcs15Cursor cur(file, length);
    for (int n = 0; n < 4 && !cur.done(); ++n) {
        ASNany e(TAG_ANY);
        long r = cur.readElement(e);
        if (r < 1)
            return r;
        int rr;
        if (e.tag == 0x4F) {
            if (wasLabel || wasAid || wasPath || wasDdo)
                return EASN_NOMATCH;
            // The label arrives under the identifier's tag.
            ASNoctstr raw(0x4F);
            rr = pkcs15ReadAny(raw, e, false);
            if (rr == 1) {
                try {
                    const std::string text(raw.getMemory(), static_cast<std::size_t>(raw.getContentsLength()));
                    label = text.c_str();
                    wasLabel = true;
                } catch (const std::bad_alloc&) {
                    rr = EASN_MEM;
                }
            }
        } else if (e.tag == 0x50) {
            if (wasAid || wasPath || wasDdo)
                return EASN_NOMATCH;
            ASNoctstr raw(0x50);
            rr = pkcs15ReadAny(raw, e, false);
            if (rr == 1) {
                if (!isPkcs15Aid(reinterpret_cast<const unsigned char*>(raw.getMemory()),
                                 static_cast<unsigned int>(raw.getContentsLength())))
                    return EASN_NDEF;
                rr = aid.build(raw.getMemory(), raw.getContentsLength()) == 1 ? 1 : EASN_MEM;
                wasAid = rr == 1;
            }
        } else if (e.tag == 0x51) {
            if (wasPath || wasDdo)
                return EASN_NOMATCH;
            rr = pkcs15ReadAny(path, e, false);
            wasPath = rr == 1;
        } else if ((e.tag & ~0x20) == 0x53) {
            if (wasDdo)
                return EASN_NOMATCH;
            ddo.tag = e.tag;
            rr = pkcs15ReadAny(ddo, e, false);
            wasDdo = rr == 1;
        } else {
            return EASN_NOMATCH;
        }
        if (rr != 1)
            return rr;
    }
    return (wasAid && wasPath) ? cur.result() : EASN_NOMATCH;
}
