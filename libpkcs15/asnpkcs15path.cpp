#define ASN_UNIT "libpkcs15/asnpkcs15path"
#include "asnpkcs15path.h"

#include <new>
#include <vector>

#include "asnpkcs15util.h"

ASNPkcs15Path::ASNPkcs15Path(unsigned char tag)
    : ASNsequenceF(tag), path(0), index(0), length(0x80), wasIndex(false), wasLength(false)
{
}

ASNPkcs15Path::~ASNPkcs15Path() = default;

void ASNPkcs15Path::clean()
{
    path.clean();
    index.clean();
    length.clean();
    length.setExplicitTagsOff();
    length.tag = 0x80;
    wasIndex = wasLength = false;
}

long ASNPkcs15Path::read_contents(GenericFile* file, long len)
{
    Pkcs15Cursor cur(file, len);
    long r = cur.readMember(path);
    if (r < 1)
        return r;
    if (path.getContentsLength() % 2 != 0)
        return EASN_NOMATCH;
    wasIndex = wasLength = false;
    length.setExplicitTagsOff();
    if (cur.done())
        return cur.result();
    Pkcs15Optional m[] = {
        {0x02, 0, &index, &wasIndex, false, nullptr, nullptr},
        {0x80, 0xA0, &length, &wasLength, true, nullptr, nullptr},
    };
    return pkcs15ReadOptionals(cur, m, 2, 2);
}

long ASNPkcs15Path::write_contents(GenericFile* file) const
{
    long r;
    if ((r = pkcs15Write(path, true, file)) <= 0 || (r = pkcs15Write(index, wasIndex, file)) <= 0 ||
        (r = pkcs15Write(length, wasLength, file)) <= 0)
        return r;
    return 1;
}

long ASNPkcs15Path::lenOfBody() const
{
    return path.getLength() + pkcs15Len(index, wasIndex) + pkcs15Len(length, wasLength);
}

void ASNPkcs15Path::digestOfBody(LvHash* hash) const
{
    path.computeDigest(hash);
    if (wasIndex)
        index.computeDigest(hash);
    if (wasLength)
        length.computeDigest(hash);
}

int ASNPkcs15Path::getPath(unsigned short* ids, int capacity) const
{
    const long n = path.getContentsLength();
    if (n % 2 != 0)
        return -1;
    if (ids == nullptr)
        return static_cast<int>(n / 2);
    if (static_cast<long>(capacity) * 2 < n)
        return -2;
    if (n == 0)
        return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(path.getMemory());
    for (long i = 0; i < n / 2; ++i)
        ids[i] = static_cast<unsigned short>((p[2 * i] << 8) | p[2 * i + 1]);
    return static_cast<int>(n / 2);
}

bool ASNPkcs15Path::setPath(const unsigned short* ids, int count)
{
    PKCS15_ASSERT_NOT_CONST();
    if (ids == nullptr || count <= 0) {
        path.clean();
        return true;
    }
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

int ASNPkcs15Path::setIndexAndLength(unsigned long idx, unsigned long len)
{
    PKCS15_ASSERT_NOT_CONST();
    try {
        index = static_cast<unsigned long long>(idx);
        length = static_cast<unsigned long long>(len);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    wasIndex = wasLength = true;
    return 1;
}

bool ASNPkcs15Path::build(const unsigned short* ids, int count, unsigned long idx, unsigned long len)
{
    PKCS15_ASSERT_NOT_CONST();
    if (!setPath(ids, count))
        return false;
    if (idx != 0 || len != 0)
        return setIndexAndLength(idx, len) == 1;
    index.clean();
    length.clean();
    wasIndex = wasLength = false;
    return true;
}

ASNPkcs15Path& ASNPkcs15Path::operator=(const ASNPkcs15Path& other)
{
    PKCS15_ASSERT_NOT_CONST();
    if (this == &other)
        return *this;
    clean();
    path = other.path;
    wasIndex = other.wasIndex;
    wasLength = other.wasLength;
    if (wasIndex)
        index = other.index;
    if (wasLength) {
        // Keep the tag form the source was read with.
        if (other.length.getFlags() & ASN_FLAG_EXPLICIT)
            length.setExplicitTagsOn();
        length = other.length;
    }
    return *this;
}
