#define ASN_UNIT "libpkcs15/asnpkcs15dirrecord"
#include "asnpkcs15dirrecord.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "asnpkcs15util.h"

const unsigned char asnPkcs15AppName[] = {0xA0, 0x00, 0x00, 0x00, 0x63, 0x50, 0x4B, 0x43, 0x53, 0x2D, 0x31, 0x35};
const unsigned int asnPkcs15AppNameLength = sizeof asnPkcs15AppName;
const unsigned char asnIso781615AppBaseName[] = {0xE8, 0x28, 0xBD, 0x08, 0x0F};
const unsigned int asnIso781615AppBaseNameLength = sizeof asnIso781615AppBaseName;

ASNPkcs15DIRRecord::ASNPkcs15DIRRecord(unsigned char tag)
    : ASNsequenceF(tag), aid(0x4F), label(0x50), path(0x51), ddo(0x73), wasLabel(false), wasPath(false),
      wasDdo(false)
{
    flags |= ASN_FLAG_TAGGED;
}

ASNPkcs15DIRRecord::ASNPkcs15DIRRecord(const ASNPkcs15DIRRecord& other, unsigned char tag)
    : ASNPkcs15DIRRecord(tag)
{
    *this = other;
}

ASNPkcs15DIRRecord::~ASNPkcs15DIRRecord() = default;

void ASNPkcs15DIRRecord::clean()
{
    aid.clean();
    label.clean();
    path.clean();
    ddo.clean();
    wasLabel = wasPath = wasDdo = false;
}

bool ASNPkcs15DIRRecord::isPkcs15Aid(const unsigned char* id, unsigned int length)
{
    return id != nullptr && length == asnPkcs15AppNameLength &&
           std::memcmp(id, asnPkcs15AppName, asnPkcs15AppNameLength) == 0;
}

bool ASNPkcs15DIRRecord::isIso781615Aid(const unsigned char* id, unsigned int length)
{
    return id != nullptr && length >= asnIso781615AppBaseNameLength &&
           std::memcmp(id, asnIso781615AppBaseName, asnIso781615AppBaseNameLength) == 0;
}

bool ASNPkcs15DIRRecord::isPkcs15Aid() const
{
    return isPkcs15Aid(reinterpret_cast<const unsigned char*>(aid.getMemory()),
                       static_cast<unsigned int>(aid.getContentsLength()));
}

bool ASNPkcs15DIRRecord::isIso781615Aid() const
{
    return isIso781615Aid(reinterpret_cast<const unsigned char*>(aid.getMemory()),
                          static_cast<unsigned int>(aid.getContentsLength()));
}

long ASNPkcs15DIRRecord::read(GenericFile* file, long maxLen, unsigned char readFlags)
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

long ASNPkcs15DIRRecord::read_contents(GenericFile* file, long length)
{
    wasLabel = wasPath = wasDdo = false;
    Pkcs15Cursor cur(file, length);
    long r = cur.readMember(aid);
    if (r < 1)
        return r;
    const bool pkcs15 = isPkcs15Aid();
    if (!pkcs15 && !isIso781615Aid())
        return EASN_NDEF;  // an application of neither kind
    if (cur.done())
        return pkcs15 ? EASN_NOMATCH : cur.result();
    Pkcs15Optional m[] = {
        {0x50, 0, &label, &wasLabel, false, nullptr, nullptr},
        {0x51, 0, &path, &wasPath, false, nullptr, nullptr},
        {0x73, 0, &ddo, &wasDdo, false, nullptr, nullptr},
    };
    r = pkcs15ReadOptionals(cur, m, 3, 3);
    if (r < 1)
        return r;
    if (pkcs15 && !wasPath)
        return EASN_NOMATCH;
    if (wasDdo && !(pkcs15 ? ddo.isValidPkcs15() : ddo.isValidIso781615()))
        return EASN_NOMATCH;
    return r;
}

long ASNPkcs15DIRRecord::write_contents(GenericFile* file) const
{
    long r;
    if ((r = pkcs15Write(aid, true, file)) <= 0 || (r = pkcs15Write(label, wasLabel, file)) <= 0 ||
        (r = pkcs15Write(path, wasPath, file)) <= 0 || (r = pkcs15Write(ddo, wasDdo, file)) <= 0)
        return r;
    return 1;
}

long ASNPkcs15DIRRecord::lenOfBody() const
{
    return aid.getLength() + pkcs15Len(label, wasLabel) + pkcs15Len(path, wasPath) + pkcs15Len(ddo, wasDdo);
}

void ASNPkcs15DIRRecord::digestOfBody(LvHash* hash) const
{
    aid.computeDigest(hash);
    if (wasLabel)
        label.computeDigest(hash);
    if (wasPath)
        path.computeDigest(hash);
    if (wasDdo)
        ddo.computeDigest(hash);
}

int ASNPkcs15DIRRecord::getPath(unsigned short* ids, int capacity) const
{
    const long n = path.getContentsLength();
    if (!wasPath || n == 0)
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

bool ASNPkcs15DIRRecord::setPath(const unsigned short* ids, int count)
{
    PKCS15_ASSERT_NOT_CONST();
    path.clean();
    if (ids == nullptr || count <= 0) {
        wasPath = false;
        return true;
    }
    try {
        std::vector<char> bytes(static_cast<std::size_t>(count) * 2);
        for (int i = 0; i < count; ++i) {
            bytes[2 * i] = static_cast<char>(ids[i] >> 8);
            bytes[2 * i + 1] = static_cast<char>(ids[i] & 0xFF);
        }
        wasPath = path.build(bytes.data(), bytes.size()) == 1;
    } catch (const std::bad_alloc&) {
        wasPath = false;
    }
    return wasPath;
}

int ASNPkcs15DIRRecord::setLabel(const char* text)
{
    label.clean();
    wasLabel = false;
    if (text == nullptr)
        return 1;
    try {
        label = text;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    wasLabel = true;
    return 1;
}

int ASNPkcs15DIRRecord::build(const unsigned short* pathIds, int pathCount, const char* labelText,
                              const unsigned char* aidBytes, unsigned int aidLength)
{
    PKCS15_ASSERT_NOT_CONST();
    aid.clean();
    if (aidBytes != nullptr && aidLength != 0 &&
        aid.build(reinterpret_cast<const char*>(aidBytes), aidLength) != 1)
        return 0;
    if (!setPath(pathIds, pathCount))
        return 0;
    return setLabel(labelText);
}

int ASNPkcs15DIRRecord::build(const unsigned short* pathIds, int pathCount, const char* labelText)
{
    return build(pathIds, pathCount, labelText, asnPkcs15AppName, asnPkcs15AppNameLength);
}

int ASNPkcs15DIRRecord::buildIso781615(const unsigned char* providerBytes, unsigned int length,
                                       const unsigned short* pathIds, int pathCount, const char* labelText)
{
    PKCS15_ASSERT_NOT_CONST();
    if (length > 0xFFFFU || (length != 0 && providerBytes == nullptr))
        return 0;
    try {
        std::vector<unsigned char> id(asnIso781615AppBaseName, asnIso781615AppBaseName + asnIso781615AppBaseNameLength);
        if (length != 0)
            id.insert(id.end(), providerBytes, providerBytes + length);
        return build(pathIds, pathCount, labelText, id.data(), static_cast<unsigned int>(id.size()));
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

ASNPkcs15DIRRecord* ASNPkcs15DIRRecord::createNew(const unsigned short* pathIds, int pathCount, const char* labelText,
                                                  const unsigned char* aidBytes, unsigned int aidLength)
{
    std::unique_ptr<ASNPkcs15DIRRecord> r(new (std::nothrow) ASNPkcs15DIRRecord(0x61));
    if (!r || r->build(pathIds, pathCount, labelText, aidBytes, aidLength) != 1)
        return nullptr;
    return r.release();
}

ASNPkcs15DIRRecord* ASNPkcs15DIRRecord::createNew(const unsigned short* pathIds, int pathCount, const char* labelText)
{
    return createNew(pathIds, pathCount, labelText, asnPkcs15AppName, asnPkcs15AppNameLength);
}

ASNPkcs15DIRRecord* ASNPkcs15DIRRecord::createNewIso781615(const unsigned char* providerBytes, unsigned int length,
                                                           const unsigned short* pathIds, int pathCount,
                                                           const char* labelText)
{
    std::unique_ptr<ASNPkcs15DIRRecord> r(new (std::nothrow) ASNPkcs15DIRRecord(0x61));
    if (!r || r->buildIso781615(providerBytes, length, pathIds, pathCount, labelText) != 1)
        return nullptr;
    return r.release();
}

ASNPkcs15DIRRecord& ASNPkcs15DIRRecord::operator=(const ASNPkcs15DIRRecord& other)
{
    PKCS15_ASSERT_NOT_CONST();
    if (this == &other)
        return *this;
    clean();
    aid = other.aid;
    wasLabel = other.wasLabel;
    wasPath = other.wasPath;
    wasDdo = other.wasDdo;
    if (wasLabel)
        label = other.label;
    if (wasPath)
        path = other.path;
    if (wasDdo)
        ddo = other.ddo;
    return *this;
}
