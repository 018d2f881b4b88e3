// Raw TLV holder.
#define ASN_UNIT "libfmtasn/libasn/asnany"

#include "asnany.h"

#include <cstring>
#include <new>

#include "asnassert.h"

// Holds the content octets of one element uninterpreted and writes them back under the identifier
// that was read. getMemory() finds them: in the owned buffer contents or, under ASN_FLAG_CONST,
// inside the encoding kept by the base class. Copies therefore go through getMemory() and end in a
// buffer of their own, with the bits that tie a value to an encoding cleared. build() and copy
// assignment assert that ASN_FLAG_CONST is not set.
ASNany::ASNany(unsigned char t)
    : ASNobject(t), contentsLength(0), contents(nullptr), expectedTag(t), defaultTag(t)
{
    // A holder for any tag, or for one outside the universal class, has no universal tag to fall
    // back on, so its default is TAG_ANY.
    if (t == TAG_ANY || (t & 0xC0)) {
        flags |= ASN_FLAG_TAGGED;
        defaultTag = TAG_ANY;
    }
}

namespace {

// Flag bits that tie a value to the encoding it was read from: a copy owns its
// contents and keeps none of them.
const unsigned int kKeptEncodingBits = ASN_FLAG_CONST | ASN_FLAG_COPY | ASN_FLAG_OWNCOPY;

}  // namespace

// The copy keeps the identifier and the length form too, so that it writes the
// same TLV.
ASNany::ASNany(const ASNany& other)
    : ASNobject(other.tag), contentsLength(0), contents(nullptr), expectedTag(other.expectedTag),
      defaultTag(other.defaultTag)
{
    flags = other.flags & ~kKeptEncodingBits;
    explTag = other.explTag;
    if (other.contentsLength > 0) {
        contents = new char[other.contentsLength];
        std::memcpy(contents, other.getMemory(), other.contentsLength);
        contentsLength = other.contentsLength;
    }
}

ASNany::ASNany(ASNany&& other) noexcept
    : ASNobject(other.tag), contentsLength(0), contents(nullptr), expectedTag(other.expectedTag),
      defaultTag(other.defaultTag)
{
    flags = other.flags & ~kKeptEncodingBits;
    explTag = other.explTag;
    if (other.flags & ASN_FLAG_CONST) {
        // The other holder's contents may only be in its kept encoding.
        try {
            if (other.contentsLength > 0) {
                contents = new char[other.contentsLength];
                std::memcpy(contents, other.getMemory(), other.contentsLength);
                contentsLength = other.contentsLength;
            }
        } catch (...) {
            // The constructor is noexcept, so a failed allocation leaves this holder empty; an
            // exception leaving it would end the program.
            contents = nullptr;
            contentsLength = 0;
        }
        return;
    }
    contents = other.contents;
    contentsLength = other.contentsLength;
    // The other holder gives up the buffer, or both destructors would free it.
    other.contents = nullptr;
    other.contentsLength = 0;
}

ASNany::~ASNany() { releaseContents(); }

void ASNany::releaseContents()
{
    // safe_free wipes as many octets as contentsLength says, so the length is reset after the
    // call.
    if (contents != nullptr)
        safe_free(contents, static_cast<unsigned long>(contentsLength));
    contents = nullptr;
    contentsLength = 0;
}

void ASNany::clean() { releaseContents(); }

long ASNany::read(GenericFile* file, long maxLen, unsigned char readFlags)
{
    // The last read left the identifier it found in tag. Going back to the expected one lets a
    // holder for any tag take a different identifier next time.
    tag = expectedTag;
    return ASNobject::read(file, maxLen, readFlags);
}

long ASNany::read_contents(GenericFile* file, long len)
{
    clean();
    // Length zero is a valid empty value and needs no buffer; a negative length is refused.
    if (len <= 0) {
        contentsLength = 0;
        return len == 0 ? 1 : EASN_NOMATCH;
    }
    char* buf = nullptr;
    int r = asnReadAlloc(file, len, 0, &buf);
    if (r != 1)
        return r;
    contents = buf;
    contentsLength = len;
    return 1;
}

// Reads element after element up to the end-of-contents octets. Without a kept encoding each
// element is written to collector, which becomes the contents; with one, the octets are merely
// counted, because getMemory() points into that encoding.
long ASNany::read_ndfl_contents(GenericFile* file, long maxLen)
{
    clean();
    const bool keep = (flags & ASN_FLAG_CONST) != 0;
    MemFile collector;
    long count = 0;
    for (;;) {
        int e = isNdefEnd(file);
        if (e == -1)
            return EASN_NOMATCH;
        if (e == 1)
            break;
        // An element or the end marker needs two octets: with maxLen 10 and count 9 a single one
        // is left.
        if (maxLen > 0 && count + 1 >= maxLen)
            return EASN_NOMATCH;
        // A nested indefinite element comes back into this method through read(), whose depth
        // guard bounds the recursion.
        ASNany element(TAG_ANY);
        long r = element.read(file, maxLen > 0 ? maxLen - count : maxLen,
                              static_cast<unsigned char>(flags & 0xFF));
        if (r <= 0)
            return r;
        if (!keep) {
            long w;
            try {
                w = element.write(&collector);
            } catch (const std::bad_alloc&) {
                return EASN_MEM;
            }
            if (w <= 0)
                return w;
        }
        count += r;
    }
    if (maxLen > 0 && count + 2 > maxLen)
        return EASN_NOMATCH;
    // isNdefEnd() leaves the position in front of the two octets, so they are skipped here.
    if (file->set_pos(file->get_pos() + 2) != 0)
        return EASN_FILE;
    if (keep) {
        // contents stays null here; the length describes octets inside the kept encoding.
        contentsLength = count;
    } else {
        contentsLength = static_cast<long>(collector.len);
        contents = reinterpret_cast<char*>(collector.detach());
    }
    return 1;
}

const char* ASNany::getMemory() const
{
    if (flags & ASN_FLAG_CONST)
        return keptContents();
    return contents;
}

long ASNany::write_contents(GenericFile* file) const
{
    if (contentsLength == 0)
        return 1;
    const char* p = getMemory();
    if (p == nullptr || file->write(static_cast<std::uint64_t>(contentsLength), p) != 0)
        return EASN_FILE;
    return 1;
}

void ASNany::digestOfBody(LvHash* hash) const { updateDigest(getMemory(), contentsLength, hash); }

int ASNany::build(const char* src, int len)
{
    // Under ASN_FLAG_CONST getMemory() and write() use the kept encoding, so new contents would go
    // unnoticed.
    ASN_ASSERT(!(flags & ASN_FLAG_CONST));
    clean();
    if (len > 0) {
        char* buf = new (std::nothrow) char[len];
        if (buf == nullptr)
            return 0;
        std::memcpy(buf, src, len);
        contents = buf;
        contentsLength = len;
    }
    return 1;
}

int ASNany::build(unsigned char t, const char* src, long len)
{
    ASN_ASSERT(!(flags & ASN_FLAG_CONST));
    tag = t;
    if (t & 0xC0)
        flags |= ASN_FLAG_TAGGED;
    if (t & 0x20)
        flags |= ASN_FLAG_CONSTRUCTED;
    else
        flags &= ~ASN_FLAG_CONSTRUCTED;
    // The length is kept whole: contents beyond 2 GiB are not truncated.
    clean();
    if (len > 0) {
        char* buf = new (std::nothrow) char[len];
        if (buf == nullptr)
            return 0;
        std::memcpy(buf, src, len);
        contents = buf;
        contentsLength = len;
    }
    return 1;
}

ASNany& ASNany::operator=(const ASNany& other)
{
    // clean() below would free the very contents that are to be copied.
    if (this == &other)
        return *this;
    ASN_ASSERT(!(flags & ASN_FLAG_CONST));
    tag = other.tag;
    // The length form goes with the value; whether this value has an explicit
    // outer header is its own declaration's.
    takeLengthForms(other);
    clean();
    if (other.contentsLength > 0) {
        char* buf = new char[other.contentsLength];
        std::memcpy(buf, other.getMemory(), other.contentsLength);
        contents = buf;
        contentsLength = other.contentsLength;
    }
    return *this;
}

// Takes over the encoding of another value by writing it to memory and reading it back as an
// element of any tag. expectedTag is widened for that one read.
ASNany& ASNany::operator=(const ASNobject& value)
{
    MemFile m;
    if (value.write(&m) <= 0)
        throw std::bad_alloc();
    m.set_pos(0);
    unsigned char savedExpected = expectedTag;
    unsigned int savedTagged = flags & ASN_FLAG_TAGGED;
    expectedTag = TAG_ANY;
    flags |= ASN_FLAG_TAGGED;
    long r = read(&m, static_cast<long>(m.len), 0);
    expectedTag = savedExpected;
    // A universal identifier gets the earlier tagged bit back; any other class keeps the bit set,
    // since read_header() demands it.
    if (!(tag & 0xC0))
        flags = (flags & ~ASN_FLAG_TAGGED) | savedTagged;
    if (r <= 0)
        throw std::bad_alloc();
    return *this;
}

bool ASNany::operator==(const ASNany& other) const
{
    // Identifier and contents decide. The length form is not compared, so definite and indefinite
    // encodings of the same contents are equal.
    if (contentsLength != other.contentsLength || tag != other.tag)
        return false;
    if (contentsLength == 0)
        return true;
    const char* a = getMemory();
    const char* b = other.getMemory();
    return a != nullptr && b != nullptr && std::memcmp(a, b, contentsLength) == 0;
}
