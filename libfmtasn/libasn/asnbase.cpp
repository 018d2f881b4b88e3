// ASN.1 object base: identifier and length octets, kept encodings, explicit
// tagging, digests, memory helpers.
#define ASN_UNIT "libfmtasn/libasn/asnbase"

#include "asnbase.h"

#include <cstring>
#include <memory>
#include <new>

#include "LvException.h"
#include "LvHashFactory.h"
#include "StrUtils.h"
#if defined(SUITE_MODULE_BUILD)
#include "Base64.h"
#include "asnbitst.h"
#endif
#include "asnany.h"
#include "asnassert.h"
#include "asnocstr.h"

namespace {

// Reads, writes and hashes encoded elements on behalf of the types derived from ASNobject. read()
// links the value to the one being read around it, readValue() parses the header and checks the
// lengths before the derived class gets the contents, and a failed read normally resets the value
// and those read beneath it. Under ASN_FLAG_CONST the original octets stay in encoding, and
// write(), getLength() and computeDigest() work from them; otherwise these build on lenOfBody()
// and the flags for indefinite and explicit forms. Nesting depth and the current value are kept
// per thread, so parallel reads do not mix.
thread_local int g_asnReadDepth = 0;
// The value whose read is in progress on this thread, innermost first.
thread_local ASNobject* g_asnReading = nullptr;

// The hash identifiers whose digest the ASN.1 layer computes.
bool isDigestAlgo(int a)
{
#ifdef SUITE_MODULE_BUILD
    if (a == 14 || a == 15)
        return true;
#endif
    // 9 is left out, and so is whatever exceeds 13 unless the block above takes it;
    // createHashCtx() answers a refusal with an assertion.
    return (a >= 1 && a <= 8) || (a >= 10 && a <= 13);
}

}  // namespace

// The count goes up even when the limit is passed, because the destructor lowers it in either
// case. The caller has to test ok().
ASNDepthGuard::ASNDepthGuard() : m_ok(++g_asnReadDepth <= ASN_MAX_DEPTH) {}

ASNDepthGuard::~ASNDepthGuard() { --g_asnReadDepth; }

// Makes self the current value and hangs it beneath the one that was current. An object entered
// twice in a row is not attached to itself.
ASNReadScope::ASNReadScope(ASNobject* self) : m_previous(g_asnReading)
{
    if (m_previous != nullptr && m_previous != self)
        self->attachTo(m_previous);
    g_asnReading = self;
}

ASNReadScope::~ASNReadScope() { g_asnReading = m_previous; }

void ASNobject::attachTo(ASNobject* parent)
{
    if (readParent == parent)
        return;
    // Never beneath one of its own descendants: the record stays a tree. A
    // chain longer than any accepted nesting is not followed; the value is then
    // left unrecorded.
    int steps = 0;
    for (const ASNobject* a = parent; a != nullptr; a = a->readParent) {
        if (a == this || ++steps > 4 * ASN_MAX_DEPTH)
            return;
    }
    detachFromParent();
    parent->readChildren.push_back(this);
    // Remembering the slot lets detachFromParent() work without a search.
    readIndex = parent->readChildren.size() - 1;
    readParent = parent;
}

void ASNobject::detachFromParent()
{
    if (readParent == nullptr)
        return;
    std::vector<ASNobject*>& siblings = readParent->readChildren;
    // The last sibling moves into the freed slot, so removal takes constant time but does not keep
    // the order. When this value is itself the last, it is copied onto itself and then dropped.
    ASNobject* last = siblings.back();
    siblings[readIndex] = last;
    last->readIndex = readIndex;
    siblings.pop_back();
    readParent = nullptr;
}

void ASNobject::resetReadChildren()
{
    // Cleaning a child may destroy values recorded here (the elements of a
    // list): each is taken off before it is reset, and the vector is read anew
    // every time.
    while (!readChildren.empty()) {
        ASNobject* c = readChildren.back();
        readChildren.pop_back();
        c->readParent = nullptr;
        c->resetAfterFailedRead();
    }
}

// Brings the value back to an empty state. The children go first, while the encoding that their
// views may point into still exists.
void ASNobject::resetAfterFailedRead()
{
    resetReadChildren();
    // clean() first: it still sees whether the contents are a view or owned.
    clean();
    encoding.free_mem();
    encodingOffset = 0;
    headerLength = 0;
    contentLength = 0;
    trailerLength = 0;
    flags &= ~static_cast<unsigned int>(ASN_FLAG_CONST | ASN_FLAG_COPY | ASN_FLAG_OWNCOPY);
}

// Returns -1 when the length or position is unknown or inconsistent, as distinct from 0 at the end
// of the input. asnReadAlloc() then reads piecemeal, while ndefContentsLength() refuses.
long asnRemainingInput(GenericFile* file)
{
    std::int64_t len = file->length();
    std::int64_t pos = file->get_pos();
    if (len < 0 || pos < 0 || pos > len)
        return -1;
    return static_cast<long>(len - pos);
}

// Loops because one read may deliver fewer octets than asked for. The result is 1 when all n
// arrived, 0 when the input ended early and -1 on a read error; got, when given, receives the
// count in all three cases.
int asnReadFully(GenericFile* file, unsigned long n, void* buf, unsigned long* got)
{
    unsigned long done = 0;
    unsigned char* p = static_cast<unsigned char*>(buf);
    while (done < n) {
        std::uint64_t r = 0;
        if (file->read(n - done, p + done, &r) == -1) {
            if (got)
                *got = done;
            return -1;
        }
        if (r == 0)
            break;
        done += static_cast<unsigned long>(r);
    }
    if (got)
        *got = done;
    return done == n ? 1 : 0;
}

// Returns in *out a buffer of len octets from the file followed by extra zero octets. On success
// the caller owns it and releases it with safe_free(); on failure *out stays null.
int asnReadAlloc(GenericFile* file, long len, long extra, char** out)
{
    *out = nullptr;
    if (len < 0 || extra < 0)
        return 0;
    long remaining = asnRemainingInput(file);
    // Checked before allocating, so a short input that claims a huge length costs no memory.
    if (remaining >= 0 && len > remaining)
        return 0;
    // With an unknown input size, 65536 octets is the most that a claimed length can make this
    // allocate before data arrives.
    if (remaining >= 0 || len <= 65536) {
        char* buf = new (std::nothrow) char[len + extra];
        if (buf == nullptr)
            return EASN_MEM;
        std::memset(buf + len, 0, extra);
        unsigned long got = 0;
        int r = asnReadFully(file, static_cast<unsigned long>(len), buf, &got);
        if (r != 1) {
            // Part of the contents may have arrived already, so the buffer is wiped, not just
            // deleted.
            ASNobject::safe_free(buf, static_cast<unsigned long>(len + extra));
            return r;
        }
        *out = buf;
        return 1;
    }
    // Unknown stream length: grow with the octets that actually arrive.
    MemFile collect;
    char piece[16384];
    long done = 0;
    try {
        while (done < len) {
            long want = len - done < static_cast<long>(sizeof piece) ? len - done : static_cast<long>(sizeof piece);
            unsigned long got = 0;
            int r = asnReadFully(file, static_cast<unsigned long>(want), piece, &got);
            if (r == -1) {
                ZeroizeMemory(piece, sizeof piece);
                return EASN_FILE;
            }
            if (got > 0 && collect.write(got, piece) != 0) {
                ZeroizeMemory(piece, sizeof piece);
                return EASN_MEM;
            }
            done += static_cast<long>(got);
            if (r == 0)
                break;
        }
        ZeroizeMemory(piece, sizeof piece);
        if (done < len)
            return 0;
        char* buf = new char[len + extra];
        std::memcpy(buf, collect.pBuf, len);
        std::memset(buf + len, 0, extra);
        *out = buf;
        return 1;
    } catch (const std::bad_alloc&) {
        return EASN_MEM;
    }
}

// ---------------------------------------------------------------------------

ASNobject::ASNobject(unsigned char t)
    : tag(t), flags(0), explTag(0), encodingOffset(0), contentLength(0), headerLength(0),
      streamCtx(nullptr), trailerLength(0), keepRefusedValue(false), hdrCount(0), explLength(0),
      explHeaderSize(0), readParent(nullptr), readIndex(0)
{
    // 0xC0 covers the class bits of the identifier and 0x20 the constructed bit: 0x30 sets the
    // constructed flag alone, 0xA0 sets both.
    if (t & 0xC0)
        flags |= ASN_FLAG_TAGGED;
    if (t & 0x20)
        flags |= ASN_FLAG_CONSTRUCTED;
    std::memset(hdrBytes, 0, sizeof hdrBytes);
}

ASNobject::~ASNobject()
{
    detachFromParent();
    // The children are not owned. They are merely unlinked, so that their destructors do not reach
    // into this object's vector later.
    for (ASNobject* c : readChildren)
        c->readParent = nullptr;
    deleteStreamCtxNonVirtual();
}

void ASNobject::deleteStreamCtxNonVirtual()
{
    delete streamCtx;
    streamCtx = nullptr;
}

void ASNobject::clean() {}

void ASNobject::fillDebugValue() {}

namespace {

// The length of indefinite contents that start at the position of `file`:
// the element headers are walked, nested at most ASN_MAX_DEPTH deep, up to
// the end-of-contents octets that close the contents (not counted). The walk
// stays inside `maxLen` (when positive, the contents with their
// end-of-contents octets) and inside the input; the position is left anywhere.
long ndefContentsLength(GenericFile* file, long maxLen, long* length)
{
    // used counts every octet passed, end markers included, and open the indefinite values not yet
    // closed, starting with the contents themselves. For 04 01 AA 00 00 used goes 2, 3, 5, open
    // drops to 0 and the length is 5 - 2 = 3.
    std::int64_t used = 0;
    int open = 1;
    for (;;) {
        unsigned char h[2] = {0, 0};
        unsigned long got = 0;
        int r = asnReadFully(file, 2, h, &got);
        if (r == -1)
            return EASN_FILE;
        if (r != 1)
            return EASN_NOMATCH;
        used += 2;
        if (h[0] == 0) {
            // End-of-contents: two zero octets and nothing else.
            if (h[1] != 0)
                return EASN_NOMATCH;
            if (--open == 0)
                break;
            continue;
        }
        // Tag number 31 announces an identifier of several octets, which read_header() refuses as
        // well.
        if ((h[0] & 0x1F) == 0x1F)
            return EASN_NOMATCH;
        if (h[1] == 0x80) {
            // Only constructed values take the indefinite form.
            if (!(h[0] & 0x20) || ++open > ASN_MAX_DEPTH)
                return EASN_NOMATCH;
            continue;
        }
        std::int64_t n = h[1];
        if (h[1] & 0x80) {
            const unsigned long k = h[1] & 0x7Fu;
            unsigned char o[4] = {0, 0, 0, 0};
            // Four octets cannot overflow the 64-bit n. k is not 0 here, because 0x80 was handled
            // above.
            if (k > 4)
                return EASN_NOMATCH;
            r = asnReadFully(file, k, o, &got);
            if (r == -1)
                return EASN_FILE;
            if (r != 1)
                return EASN_NOMATCH;
            used += static_cast<std::int64_t>(k);
            n = 0;
            for (unsigned long i = 0; i < k; ++i)
                n = (n << 8) | o[i];
        }
        // A definite element is skipped whole, without a look inside. That takes an input whose
        // length is known, so -1 is refused.
        const long remaining = asnRemainingInput(file);
        if (n > ASN_MAX_DEFINITE_LENGTH || remaining < 0 || n > remaining)
            return EASN_NOMATCH;
        used += n;
        if (used > ASN_MAX_DEFINITE_LENGTH || (maxLen > 0 && used > maxLen))
            return EASN_NOMATCH;
        if (file->set_pos(file->get_pos() + n) != 0)
            return EASN_FILE;
    }
    // The branches for end markers and indefinite headers add to used but go round the check
    // inside the loop.
    if (used > ASN_MAX_DEFINITE_LENGTH || (maxLen > 0 && used > maxLen))
        return EASN_NOMATCH;
    *length = static_cast<long>(used - 2);
    return 1;
}

}  // namespace

// A type that does not override this refuses indefinite contents.
long ASNobject::read_ndfl_contents(GenericFile*, long) { return EASN_NOMATCH; }

// Lets a type whose read_contents() needs a length take indefinite contents: the elements are
// walked once to measure them, the position goes back to the start, and the contents are read with
// the length found. The end marker is consumed last.
long ASNobject::readNdefAsDefinite(GenericFile* file, long maxLen)
{
    const std::int64_t start = file->get_pos();
    if (start < 0)
        return EASN_NOMATCH;
    long length = 0;
    long r = ndefContentsLength(file, maxLen, &length);
    if (file->set_pos(start) != 0)
        return EASN_FILE;
    if (r <= 0)
        return r;
    r = read_contents(file, length);
    if (r <= 0)
        return r;
    // The type must stop exactly where the walk did; reading less or more means that the two
    // disagree about the contents.
    if (file->get_pos() != start + length || isNdefEnd(file) != 1)
        return EASN_NOMATCH;
    return file->set_pos(start + length + 2) == 0 ? 1 : EASN_FILE;
}

// A derived type has to override this if it is to be hashed without a kept encoding; this version
// throws.
void ASNobject::digestOfBody(LvHash*) const { ASN_ASSERT(0); }

void ASNobject::digestOfNDefEndBytes(LvHash* hash) const
{
    static const char eoc[2] = {0, 0};
    updateDigest(eoc, 2, hash);
}

// Notes each header octet in hdrBytes so that readValue() can rebuild the header in a private
// copy. Octets beyond the array are still read but not counted, and the comparison of hdrCount
// with the header size notices that.
int ASNobject::readRecordedByte(GenericFile* file, unsigned char* b)
{
    std::uint64_t got = 0;
    if (file->read(1, b, &got) == -1)
        return -1;
    if (got != 1)
        return 0;
    if (hdrCount < static_cast<int>(sizeof hdrBytes))
        hdrBytes[hdrCount++] = *b;
    return 1;
}

// On entry *len is the space left, unbounded if not positive; on success it is the content length,
// or -1 for the indefinite form. The result is the number of octets the field took: 82 01 00 gives
// (1 << 8) | 0 = 256 and returns 3.
long ASNobject::read_length(GenericFile* file, long* len)
{
    long limit = *len;
    unsigned char a = 0;
    int r = readRecordedByte(file, &a);
    if (r <= 0)
        return r;
    // The bit may still be set from the header read before this one.
    flags &= ~ASN_FLAG_NDEF;
    if (a < 0x80) {
        *len = a;
        return 1;
    }
    int n = a & 0x7F;
    // The n octets and the one already read must both fit, so n has to stay below the limit.
    if (limit > 0 && n >= limit)
        return EASN_NOMATCH;
    *len = 0;
    if (n > 4)
        return EASN_NOMATCH;
    if (n == 0) {
        *len = -1;
        flags |= ASN_FLAG_NDEF;
        return 1;
    }
    unsigned long value = 0;
    for (int i = 0; i < n; ++i) {
        unsigned char o = 0;
        r = readRecordedByte(file, &o);
        if (r <= 0)
            return r;
        value = (value << 8) | o;
    }
    // Lengths beyond 2^31 - 1 are refused: no input of that size is accepted
    // in one piece, and the value would not fit the signed counters of callers.
    if (value > static_cast<unsigned long>(ASN_MAX_DEFINITE_LENGTH))
        return EASN_NOMATCH;
    *len = static_cast<long>(value);
    return n + 1;
}

long ASNobject::read_header(GenericFile* file, long* len)
{
    long limit = *len;
    hdrCount = 0;
    explLength = 0;
    explHeaderSize = 0;
    // An identifier and a length need two octets. A negative limit means unbounded and passes.
    if (limit == 0 || limit == 1)
        return EASN_NOMATCH;
    unsigned char b = 0;
    int r = readRecordedByte(file, &b);
    if (r <= 0)
        return r;
    long outerSize = 0;
    long innerSpace = limit;
    if (flags & ASN_FLAG_EXPLICIT) {
        // An explicit outer header must be constructed and outside the universal class.
        if ((b & 0x1F) == 0x1F || (b & 0xC0) == 0 || (b & 0x20) == 0)
            return EASN_NOMATCH;
        // The XOR leaves the bits in which the identifiers differ; the constructed bit is masked
        // out because setTag() and the check above deal with it.
        if (explTag != TAG_ANY && ((explTag ^ b) & ~0x20) != 0)
            return EASN_NOMATCH;
        explTag = b;
        long outerLen = limit;
        long lr = read_length(file, &outerLen);
        if (lr <= 0)
            return lr;
        // read_length() reports the indefinite form in ASN_FLAG_NDEF. For the outer header it is
        // moved to ASN_FLAG_EXPL_NDEF, which leaves the first bit free for the inner length.
        flags &= ~ASN_FLAG_EXPL_NDEF;
        if (outerLen == -1) {
            flags &= ~ASN_FLAG_NDEF;
            flags |= ASN_FLAG_EXPL_NDEF;
        }
        outerSize = lr + 1;
        if (limit > 0 && limit <= outerSize)
            return EASN_NOMATCH;
        // The inner value must fit its container: with a definite outer length
        // an inner header cannot be read from an empty or one-octet container.
        if (outerLen >= 0 && outerLen < 2)
            return EASN_NOMATCH;
        explLength = outerLen;
        explHeaderSize = outerSize;
        r = readRecordedByte(file, &b);
        if (r <= 0)
            return r;
        // A definite outer length bounds the inner header; otherwise the bound is what the outer
        // header left of the limit.
        innerSpace = outerLen;
        if (outerLen < 0)
            innerSpace = limit > 0 ? limit - outerSize : limit;
    }
    if ((b & 0x1F) == 0x1F)
        return EASN_NOMATCH;
    // Universal tag number 0 is reserved for the end-of-contents octets: a value
    // with it would be written as, or read back as, the end of its container.
    if ((b & 0xDF) == 0)
        return EASN_NOMATCH;
    if ((b & 0xC0) == 0) {
        // The constructed form of a universal type is taken if the type allows it or the tag is
        // still open.
        if ((b & 0x20) && !(flags & ASN_FLAG_CONSTRUCTED) && tag != TAG_ANY)
            return EASN_NOMATCH;
        if (tag == TAG_ANY) {
            tag = b;
        } else {
            // Class and number must both match: a tagged value never takes a
            // universal element that merely shares its tag number.
            if (((tag ^ b) & ~0x20) != 0)
                return EASN_NOMATCH;
            // A tag with the constructed bit refuses the primitive form. The other way round is
            // accepted, and the bit is then added to tag so that writing repeats the form read.
            if ((tag & 0x20) && !(b & 0x20))
                return EASN_NOMATCH;
            if (!(tag & 0x20) && (b & 0x20))
                tag |= 0x20;
        }
    } else {
        // Identifiers of the other classes need the tagged flag, which a plain universal type
        // lacks.
        if (!(flags & ASN_FLAG_TAGGED))
            return EASN_NOMATCH;
        if (!(!(b & 0x20) || (flags & ASN_FLAG_CONSTRUCTED) || tag == TAG_ANY))
            return EASN_NOMATCH;
        if (!acceptsIdentifier(b))
            return EASN_NOMATCH;
        tag = b;
    }
    long l = innerSpace;
    long lr = read_length(file, &l);
    if (lr <= 0)
        return lr;
    if (l == -1 && !(b & 0x20))
        return EASN_NOMATCH;
    *len = l;
    // Counts both headers: for A0 05 30 03 the outer one takes 2 octets, the inner identifier 1
    // and its length 1, which makes 4.
    return outerSize + 1 + lr;
}

// Surrounds readValue() with the parent record and the reset after failure. keepRefusedValue, if
// set while reading, saves the partial value from the reset, but just for EASN_NOMATCH and without
// ASN_FLAG_CONST. It is cleared before and after, so that one read's request does not reach the
// next.
long ASNobject::read(GenericFile* file, long maxLen, unsigned char readFlags)
{
    ASNReadScope scope(this);
    keepRefusedValue = false;
    const long r = readValue(file, maxLen, readFlags);
    const bool keep = keepRefusedValue && r == EASN_NOMATCH && (readFlags & ASN_FLAG_CONST) == 0;
    keepRefusedValue = false;
    if (r <= 0 && !keep)
        resetAfterFailedRead();
    return r;
}

long ASNobject::readValue(GenericFile* file, long maxLen, unsigned char readFlags)
{
    ASNDepthGuard depth;
    if (!depth.ok())
        return EASN_NOMATCH;
    trailerLength = 0;
    contentLength = maxLen;
    long len = maxLen;
    long h = read_header(file, &len);
    headerLength = h;
    if (h <= 0)
        return h;
    contentLength = len;
    const bool keep = (readFlags & ASN_FLAG_CONST) != 0;
    const bool copy = keep && (readFlags & ASN_FLAG_COPY) != 0;
    const bool ndef = len < 0;
    const bool explicitTag = (flags & ASN_FLAG_EXPLICIT) != 0;
    const bool explNdef = explicitTag && (flags & ASN_FLAG_EXPL_NDEF) != 0;
    // h includes the explicit outer header, so this is the inner one alone. For A0 05 30 03 it is
    // 4 - 2 = 2, and 2 + 3 matches the outer length of 5.
    const long innerHeader = h - explHeaderSize;

    if (maxLen > 0 && !ndef && h + len > maxLen)
        return EASN_NOMATCH;
    // A private copy needs its size in advance, which an indefinite header does not give.
    // copyObject() answers EASN_NDEF by reading again without a kept encoding.
    if (ndef && copy)
        return EASN_NDEF;
    // An explicit outer header of definite length encloses exactly the inner value.
    if (explicitTag && !explNdef && !ndef && innerHeader + len != explLength)
        return EASN_NOMATCH;
    if (!ndef) {
        long remaining = asnRemainingInput(file);
        if (remaining >= 0 && len > remaining)
            return EASN_NOMATCH;
    }

    // The values read last time may point into the encoding about to go.
    resetReadChildren();
    deleteStreamCtx();
    encoding.free_mem();
    encodingOffset = 0;
    flags = (flags & ~0x03u) | (readFlags & 0x03u);

    GenericFile* src = file;
    if (keep) {
        MemFile* mf = dynamic_cast<MemFile*>(file);
        // Without a request for a private copy, a memory stream is shared: encoding refers to the
        // stream's own buffer, which must then outlive this value.
        if (!copy && mf != nullptr && mf->pBuf != nullptr) {
            if (mf->bUnknLen)
                encoding.assign(mf->pBuf, 0, 0, 0), encoding.bUnknLen = true;
            else
                encoding.assign(mf->pBuf, static_cast<long>(mf->len), 0, 0);
            // The position is just past the header, so stepping back h octets finds the start of
            // the element.
            encodingOffset = static_cast<long>(mf->pos) - h;
            encoding.set_pos(encodingOffset);
        } else {
            // Another stream, or a private copy asked for: copy the whole TLV.
            if (ndef)
                return EASN_NDEF;
            // The header is rebuilt from hdrBytes, which works only if every octet of it was
            // recorded.
            if (hdrCount != h)
                return EASN_NOMATCH;
            try {
                // The two extra octets leave room for the end marker of an indefinite explicit
                // header, written further down.
                long total = h + len + (explNdef ? 2 : 0);
                encoding.reserve(total);
                if (encoding.write(h, hdrBytes) != 0)
                    return EASN_MEM;
                std::uint64_t got = 0;
                // The file already stands behind the header, so it supplies just the contents.
                short cr = file->copyTo(encoding, static_cast<std::uint64_t>(len), &got);
                if (cr == -1)
                    return EASN_FILE;
                if (cr != 0)
                    return EASN_MEM;
                if (static_cast<long>(got) != len)
                    return EASN_NOMATCH;
            } catch (const std::bad_alloc&) {
                return EASN_MEM;
            }
            encoding.set_pos(h);
            flags &= ~ASN_FLAG_COPY;
            flags |= ASN_FLAG_OWNCOPY;
            // The file's contents are used up by now, so the derived class reads them from the
            // copy.
            src = &encoding;
        }
    }

    if (ndef) {
        // The space left for the contents; 0 or less only when nothing bounds them.
        bool bounded = maxLen > 0;
        long space = bounded ? maxLen - h : -1;
        if (explicitTag && !explNdef) {
            long inner = explLength - innerHeader;
            // The tighter bound wins: the rest of the explicit container or the rest of maxLen.
            if (!bounded || inner < space)
                space = inner;
            bounded = true;
        }
        // Indefinite contents need room for at least their end-of-contents octets.
        if (bounded && space < 2)
            return EASN_NOMATCH;
        // read_ndfl_contents() reports success but no size, so the size comes from the positions
        // before and after, end marker included. If they are of no use, lenOfBody() + 2 takes
        // their place.
        std::int64_t before = src->get_pos();
        long r = read_ndfl_contents(src, space);
        if (r <= 0)
            return r;
        std::int64_t after = src->get_pos();
        if (before >= 0 && after >= before)
            contentLength = static_cast<long>(after - before);
        else
            contentLength = lenOfBody() + 2;
        if (bounded && contentLength > space)
            return EASN_NOMATCH;
        if (explicitTag && !explNdef && innerHeader + contentLength != explLength)
            return EASN_NOMATCH;
    } else {
        long r = read_contents(src, contentLength);
        if (r <= 0)
            return r;
    }

    if (explNdef) {
        long room = maxLen > 0 ? maxLen - h - contentLength : -1;
        if (maxLen > 0 && room < 2)
            return EASN_NOMATCH;
        // Read from the file even when src is the private copy, because that copy ends with the
        // contents; the marker is then appended to it.
        long r = readEndOfContents(file, room);
        if (r <= 0)
            return r;
        if (src == &encoding) {
            static const char eoc[2] = {0, 0};
            encoding.set_pos(h + contentLength);
            if (encoding.write(2, eoc) != 0)
                return EASN_MEM;
        }
        trailerLength = 2;
    }
    // The octets used up in all: A0 80 30 03 02 01 05 00 00 gives 4 for the headers, 3 for the
    // contents and 2 for the end marker, 9 together.
    return headerLength + contentLength + trailerLength;
}

// ---------------------------------------------------------------------------
// Writing

int ASNobject::lenOfLen(long n) const
{
    // The result includes the leading octet: 127 takes 1, 128 takes 2 (81 80) and 256 takes 3 (82
    // 01 00).
    if (n < 128)
        return 1;
    if (n < 256)
        return 2;
    if (n < 65536)
        return 3;
    if (n < 16777216)
        return 4;
    if (n <= 0xFFFFFFFFL)
        return 5;
    // Contents of 4 GiB or more need more length octets (DER allows up to 127).
    int k = 1;
    for (unsigned long v = static_cast<unsigned long>(n); v != 0; v >>= 8)
        ++k;
    return k;
}

long ASNobject::write_length(char* buf, long n) const
{
    // -1 asks for the indefinite form, the single octet 0x80.
    if (n == -1) {
        buf[0] = static_cast<char>(0x80);
        return 1;
    }
    int k = lenOfLen(n);
    if (k == 1) {
        buf[0] = static_cast<char>(n);
        return 1;
    }
    // The leading octet says how many follow, most significant first. For 256, k is 3: first 82,
    // then a shift by 8 gives 01 and a shift by 0 gives 00.
    buf[0] = static_cast<char>(0x80 + (k - 1));
    for (int i = 1; i < k; ++i)
        buf[i] = static_cast<char>((static_cast<unsigned long>(n) >> (8 * (k - 1 - i))) & 0xFF);
    return k;
}

long ASNobject::write_length(GenericFile* file, long n) const
{
    // Enough for a 64-bit length, which takes one leading octet and at most eight more.
    char buf[10];
    long k = write_length(buf, n);
    if (file->write(k, buf) != 0)
        return EASN_FILE;
    return k;
}

long ASNobject::write_header(GenericFile* file, long contentLen) const
{
    long written = 0;
    if (flags & ASN_FLAG_EXPLICIT) {
        // A value still open to any explicit tag has no outer identifier to write, so one must be
        // set or read first.
        ASN_ASSERT(explTag != TAG_ANY);
        if (file->write(1, &explTag) != 0)
            return EASN_FILE;
        // Stays -1 for an indefinite outer header. Otherwise it is the size of the whole inner
        // element: 200 octets of contents make 200 + 2 + 1 = 203, and an indefinite inner form
        // adds 4 for the identifier, 0x80 and the end marker.
        long outer = -1;
        if (!(flags & ASN_FLAG_EXPL_NDEF))
            outer = (flags & ASN_FLAG_NDEF) ? contentLen + 4 : contentLen + lenOfLen(contentLen) + 1;
        long r = write_length(file, outer);
        if (r <= 0)
            return r;
        written += 1 + r;
    }
    if (file->write(1, &tag) != 0)
        return EASN_FILE;
    long r = write_length(file, (flags & ASN_FLAG_NDEF) ? -1 : contentLen);
    if (r <= 0)
        return r;
    return written + 1 + r;
}

long ASNobject::write_header(char* buf, long bufSize, long contentLen) const
{
    MemFile m(buf, bufSize, 0, 0);
    long r = write_header(&m, contentLen);
    return r > 0 ? r : 0;
}

long ASNobject::write(GenericFile* file) const
{
    // A kept encoding is written octet for octet, which preserves its length forms. Changes made
    // to the decoded members do not show while the flag is set.
    if (flags & ASN_FLAG_CONST) {
        long n = headerLength + contentLength + trailerLength;
        if (n > keptAvailable())
            return EASN_FILE;
        if (file->write(static_cast<std::uint64_t>(n), encoding.pBuf + encodingOffset) != 0)
            return EASN_FILE;
        return n;
    }
    // The header goes out first, so lenOfBody() must equal exactly what write_contents() writes
    // afterwards.
    long n = lenOfBody();
    long h = write_header(file, n);
    if (h <= 0)
        return h;
    if (n > 0) {
        long r = write_contents(file);
        if (r <= 0)
            return r;
    }
    long total = h + n;
    if (flags & ASN_FLAG_NDEF) {
        if (writeEndOfContents(file) != 2)
            return EASN_FILE;
        total += 2;
    }
    // The inner end marker came first, as the inner element closes before its explicit container.
    if ((flags & ASN_FLAG_EXPLICIT) && (flags & ASN_FLAG_EXPL_NDEF)) {
        if (writeEndOfContents(file) != 2)
            return EASN_FILE;
        total += 2;
    }
    return total;
}

long ASNobject::getLength() const
{
    if (flags & ASN_FLAG_CONST)
        return headerLength + contentLength + trailerLength;
    long n = lenOfBody();
    // Must agree with write(), because buffers are sized from it. The 4 stands for the identifier,
    // 0x80 and two end octets; an indefinite outer header below adds the same.
    long inner = (flags & ASN_FLAG_NDEF) ? n + 4 : n + lenOfLen(n) + 1;
    if (flags & ASN_FLAG_EXPLICIT) {
        if (flags & ASN_FLAG_EXPL_NDEF)
            return inner + 4;
        return inner + lenOfLen(inner) + 1;
    }
    return inner;
}

long ASNobject::doGetLen(long) const
{
    // Gives the size in definite form and without an outer header, whatever the flags say.
    long n = lenOfBody();
    return n + lenOfLen(n) + 1;
}

long ASNobject::keptAvailable() const
{
    if (encoding.pBuf == nullptr)
        return 0;
    // The end of such a buffer is unknown, so the largest value makes the callers' bounds checks
    // pass.
    if (encoding.bUnknLen)
        return 0x7FFFFFFFFFFFFFFFL;
    return static_cast<long>(encoding.len) - encodingOffset;
}

const char* ASNobject::keptContents() const
{
    if (encoding.pBuf == nullptr)
        return nullptr;
    // headerLength includes an explicit outer header, so this lands on the inner contents.
    return reinterpret_cast<const char*>(encoding.pBuf) + encodingOffset + headerLength;
}

// ---------------------------------------------------------------------------
// Explicit tagging

void ASNobject::setExplicitTagsOn()
{
    // A second call would move the inner tag outward and lose the explicit one.
    if (flags & ASN_FLAG_EXPLICIT)
        return;
    flags |= ASN_FLAG_EXPLICIT;
    unsigned char def = getDefaultTag() & ~0x20;
    if (tag == TAG_ANY) {
        explTag = TAG_ANY;
        tag = def;
    } else {
        // The present tag becomes the outer one and the type's default goes inside, keeping the
        // constructed bit: 0xA1 with default 0x30 gives explTag 0xA1 and tag 0x10 | 0x20 = 0x30.
        explTag = tag | 0x20;
        tag = def | (tag & 0x20);
    }
}

// Reverses setExplicitTagsOn(): explTag 0xA1 with tag 0x30 gives 0x81 | 0x20 = 0xA1 again.
void ASNobject::setExplicitTagsOff()
{
    if (!(flags & ASN_FLAG_EXPLICIT))
        return;
    flags &= ~ASN_FLAG_EXPLICIT;
    if (explTag == TAG_ANY)
        tag = TAG_ANY;
    else
        tag = (explTag & ~0x20) | (tag & 0x20);
}

void ASNobject::setTag(unsigned long t)
{
    // On an explicitly tagged value the new tag goes to the outer header, which is constructed,
    // and the inner one returns to the type's default.
    if (flags & ASN_FLAG_EXPLICIT) {
        explTag = static_cast<unsigned char>(t | 0x20);
        tag = (getDefaultTag() & ~0x20) | (tag & 0x20);
        return;
    }
    if (t == 255) {
        tag = TAG_ANY;
        flags |= ASN_FLAG_TAGGED;
        return;
    }
    // The constructed bit of the argument is dropped: 0xA3 is stored as 0x83.
    tag = static_cast<unsigned char>(t & ~0x20UL);
    if (t & 0xC0)
        flags |= ASN_FLAG_TAGGED;
    else
        flags &= ~ASN_FLAG_TAGGED;
}

unsigned char ASNobject::getTag() const
{
    return (flags & ASN_FLAG_EXPLICIT) ? explTag : tag;
}

// Decides whether this value may take identifier b, without changing anything. read_header() asks
// it about non-universal identifiers and readAny() about the one a holder carries.
bool ASNobject::acceptsIdentifier(unsigned char b) const
{
    if (tag == TAG_ANY)
        return true;
    if ((b & 0x20) && !(flags & ASN_FLAG_CONSTRUCTED))
        return false;
    if ((b & 0xC0) == 0) {
        if (((tag ^ b) & ~0x20) != 0)
            return false;
    } else {
        if (!(flags & ASN_FLAG_TAGGED))
            return false;
        // A tagged type takes its own tag only: class and number.
        if ((tag & 0xC0) != 0 && ((tag ^ b) & ~0x20) != 0)
            return false;
    }
    // Left over is a primitive b against a tag with the constructed bit. That passes if the type
    // is primitive by default, as the bit may stem from an earlier read: tag 0x24 with default
    // 0x04 takes 0x04.
    if ((b & 0x20) || !(tag & 0x20))
        return true;
    const unsigned char def = getDefaultTag();
    return def != TAG_ANY && !(def & 0x20);
}

// ---------------------------------------------------------------------------
// Raw holders and memory helpers

int ASNobject::readAny(const ASNany* any)
{
    long n = any->lenOfBody();
    MemFile m(const_cast<char*>(any->getMemory()), n, 0, 0);
    unsigned char t = any->tag;
    // A holder without the explicit flag has taken the outer header for its own, so its contents
    // are the complete inner element.
    if ((flags & ASN_FLAG_EXPLICIT) && !(any->flags & ASN_FLAG_EXPLICIT)) {
        if ((t & 0xC0) == 0 || !(t & 0x20))
            return EASN_NOMATCH;
        if (explTag != TAG_ANY && ((explTag ^ t) & ~0x20) != 0)
            return EASN_NOMATCH;
        explTag = t;
        // Turned off so that read() expects the inner header alone, and turned on again before the
        // result is looked at.
        flags &= ~ASN_FLAG_EXPLICIT;
        tag = getDefaultTag();
        // Decoded without a kept encoding: the holder's contents lack the outer
        // header that a kept encoding would have to reproduce.
        long r = read(&m, n, 0);
        flags |= ASN_FLAG_EXPLICIT;
        if (r <= 0)
            return static_cast<int>(r);
        // The inner value must fill the holder's contents.
        if (r != n)
            return EASN_NOMATCH;
        // The holder's length form was that of the outer header, so it goes to the explicit flag
        // here.
        if (any->flags & ASN_FLAG_NDEF)
            flags |= ASN_FLAG_EXPL_NDEF;
        else
            flags &= ~ASN_FLAG_EXPL_NDEF;
        return 1;
    }
    // The holder's identifier must be one that reading this value accepts, so
    // that what it writes reads back.
    if (!acceptsIdentifier(t))
        return EASN_NOMATCH;
    tag = t;
    explTag = any->explTag;
    // The value decodes its own copy of the holder's contents: it keeps no
    // encoding from an earlier read that would no longer match.
    flags &= ~(ASN_FLAG_CONST | ASN_FLAG_COPY | ASN_FLAG_OWNCOPY);
    encoding.free_mem();
    trailerLength = 0;
    // The holder has already consumed the header, so just the contents are decoded.
    long r = read_contents(&m, n);
    if (r == 1) {
        // Taking the holder's length forms makes this value write the same kind of header that was
        // read.
        const unsigned int bits = ASN_FLAG_NDEF | ASN_FLAG_EXPLICIT | ASN_FLAG_EXPL_NDEF;
        flags = (flags & ~bits) | (any->flags & bits);
    }
    return static_cast<int>(r);
}

int ASNobject::operator<<(const ASNany& any)
{
    // Three outcomes reach the caller: 1 for success, 0 for lack of memory and -1 for every other
    // refusal.
    int r = readAny(&any);
    if (r == 1)
        return 1;
    if (r == EASN_MEM)
        return 0;
    return -1;
}

void ASNobject::takeLengthForms(const ASNobject& other)
{
    unsigned int form = other.flags & ASN_FLAG_NDEF;
    // The outer form and tag are taken over when both values are explicit; otherwise this value
    // has no outer header or the other has none to give.
    if ((flags & ASN_FLAG_EXPLICIT) && (other.flags & ASN_FLAG_EXPLICIT)) {
        form |= other.flags & ASN_FLAG_EXPL_NDEF;
        explTag = other.explTag;
    }
    flags = (flags & ~static_cast<unsigned int>(ASN_FLAG_NDEF | ASN_FLAG_EXPL_NDEF)) | form;
}

// Copies by way of the encoding: the other value is written to memory and read back here, so its
// encoding must be one this type accepts.
int ASNobject::copyObject(const ASNobject* other, unsigned int readFlags)
{
    MemFile m;
    try {
        long n = other->getLength();
        if (n > 0)
            m.reserve(n);
    } catch (const std::bad_alloc&) {
        return EASN_MEM;
    }
    long w;
    try {
        w = other->write(&m);
    } catch (const std::bad_alloc&) {
        return EASN_MEM;
    }
    if (w == EASN_FILE)
        return EASN_MEM;
    if (w <= 0)
        return static_cast<int>(w);
    m.set_pos(0);
    // A kept view would point into the temporary buffer: keep a private copy.
    unsigned char rf = static_cast<unsigned char>(readFlags);
    if (rf & ASN_FLAG_CONST)
        rf |= ASN_FLAG_COPY;
    long r = read(&m, static_cast<long>(m.len), rf);
    if (r == EASN_NDEF) {
        // An indefinite encoding cannot be copied privately; hold it decoded.
        m.set_pos(0);
        r = read(&m, static_cast<long>(m.len), 0);
    }
    return r > 0 ? 1 : static_cast<int>(r);
}

// With ASN_FLAG_CONST and without ASN_FLAG_COPY the value goes on pointing into buf, which must
// then outlive it.
long ASNobject::readFromBuff(const char* buf, long len, unsigned char readFlags)
{
    // -1 means that the size is unknown: the lengths inside the encoding are then the bounds of
    // the read.
    if (len == -1) {
        MemFile m(const_cast<char*>(buf));
        return read(&m, -1, readFlags);
    }
    MemFile m(const_cast<char*>(buf), len, 0, 0);
    return read(&m, len, readFlags);
}

// The octet string's memory is viewed, not copied first, so a kept encoding depends on it just as
// in readFromBuff().
long ASNobject::readFromOctStr(const ASNoctstr* oct, unsigned char readFlags)
{
    long n = oct->lenOfBody();
    MemFile m(const_cast<char*>(oct->getMemory()), n, 0, 0);
    return read(&m, n, readFlags);
}

long ASNobject::readFromVector(const std::vector<char>& v, unsigned char readFlags)
{
    if (v.empty())
        return EASN_FILE;
    MemFile m(const_cast<char*>(v.data()), static_cast<long>(v.size()), 0, 0);
    return read(&m, static_cast<long>(v.size()), readFlags);
}

long ASNobject::writeToVector(std::vector<char>& v) const
{
    // The vector gets its full size first because the stream writes straight into its storage.
    long n = getLength();
    v.resize(static_cast<std::size_t>(n));
    MemFile m(v.data(), n, 0, 0);
    return write(&m);
}

long ASNobject::writeToOctStr(ASNoctstr* oct) const
{
    long n = getLength();
    char* p = oct->allocate(n);
    MemFile m(p, n, 0, 0);
    return write(&m);
}

#if defined(SUITE_MODULE_BUILD)
long ASNobject::readFromBitStr(const ASNbitstr& bits, unsigned char readFlags)
{
    // The first content octet of a bit string gives the number of unused bits, so the encoding
    // starts one octet later and is one shorter.
    long n = bits.getContentsLength() - 1;
    if (n <= 0 || bits.getMemory() == nullptr)
        return EASN_FILE;
    MemFile m(const_cast<char*>(bits.getMemory()) + 1, n, 0, 0);
    return read(&m, n, readFlags);
}

long ASNobject::writeToBitStr(ASNbitstr& bits) const
{
    std::vector<char> der;
    long n = writeToVector(der);
    if (n <= 0)
        return n;
    if (bits.build(der.data(), n, 0) != 1)
        return EASN_MEM;
    return n;
}

std::string ASNobject::dumpB64() const
{
    std::vector<char> der;
    if (getLength() <= 0 || writeToVector(der) <= 0)
        return std::string();
    // Base64 takes four characters for each started group of three octets: 4 octets need 8.
    std::string text(4 * ((der.size() + 2) / 3), '\0');
    long n = base64_encode_buffer(der.data(), static_cast<long>(der.size()), &text[0]);
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return text;
}
#endif

// ---------------------------------------------------------------------------
// Digests

LvHash* ASNobject::createHashCtx(LvHashAlgo algo) const
{
    if (!isDigestAlgo(static_cast<int>(algo)))
        ASN_ASSERT(false);
    try {
        // The caller owns the returned object. Errors of the hash layer are turned into
        // ZirizException here and in the methods below.
        return lvHashCreateObject(algo);
    } catch (const LvException& e) {
        throw ZirizException(e.what());
    }
}

void ASNobject::updateDigest(const char* buf, long len, LvHash* hash) const
{
    // Empty contents add nothing to a digest, so a null buffer or a length of zero is no error.
    if (buf == nullptr || hash == nullptr || len <= 0)
        return;
    try {
        // The hash takes 32-bit counts: feed large buffers in pieces.
        const unsigned char* p = reinterpret_cast<const unsigned char*>(buf);
        while (len > 0) {
            // A buffer of 2.5 GiB goes in as two steps of 2^30 octets and one of 2^29.
            unsigned int n = len > (1L << 30) ? (1U << 30) : static_cast<unsigned int>(len);
            hash->step(p, n);
            p += n;
            len -= n;
        }
    } catch (const LvException& e) {
        throw ZirizException(e.what());
    }
}

void ASNobject::digestOfHeader(LvHash* hash) const
{
    // Two headers at their largest fit exactly: twice one identifier octet and nine length octets.
    char buf[20];
    long n = write_header(buf, sizeof buf, lenOfBody());
    updateDigest(buf, n, hash);
}

// Feeds the hash the octets that write() would produce, without building the encoding in memory.
// The caller does init() before and finish() after.
void ASNobject::computeDigest(LvHash* hash) const
{
    if (flags & ASN_FLAG_CONST) {
        long n = getLength();
        ASN_ASSERT(n <= keptAvailable());
        updateDigest(reinterpret_cast<const char*>(encoding.pBuf) + encodingOffset, n, hash);
        return;
    }
    digestOfHeader(hash);
    digestOfBody(hash);
    // End markers follow in the order of write(), the inner one first; another order of parts
    // would change the digest of nested forms.
    if (flags & ASN_FLAG_NDEF)
        digestOfNDefEndBytes(hash);
    if ((flags & ASN_FLAG_EXPLICIT) && (flags & ASN_FLAG_EXPL_NDEF))
        digestOfNDefEndBytes(hash);
}

int ASNobject::computeDigest(LvHashAlgo algo, unsigned char* digestBuff, long digestBuffLen) const
{
    ASN_ASSERT(digestBuff != NULL && digestBuffLen > 0);
    LvHash* dhfCtx = createHashCtx(algo);
    // Deletes the hash object on every way out, including the exceptions thrown below.
    struct Del {
        LvHash* p;
        ~Del() { delete p; }
    } del{dhfCtx};
    try {
        // The whole digest is written, so a shorter buffer is refused before any hashing starts.
        ASN_ASSERT((unsigned int)digestBuffLen >= dhfCtx->getHashOctets());
        dhfCtx->init();
        computeDigest(dhfCtx);
        dhfCtx->finish();
        dhfCtx->getHash(dhfCtx->getHashOctets(), digestBuff);
    } catch (const LvException& e) {
        throw ZirizException(e.what());
    }
    return 1;
}

#if defined(SUITE_MODULE_BUILD)
void ASNobject::computeDigest(LvHashAlgo algo, std::vector<char>& out) const
{
    std::unique_ptr<LvHash> h(createHashCtx(algo));
    try {
        // The vector is set to the digest size of the chosen algorithm, whatever it held before.
        out.resize(h->getHashOctets());
        h->init();
        computeDigest(h.get());
        h->finish();
        if (!out.empty())
            h->getHash(static_cast<unsigned int>(out.size()), reinterpret_cast<unsigned char*>(out.data()));
    } catch (const LvException& e) {
        throw ZirizException(e.what());
    }
}
#endif

// Wipes the buffer before releasing it. It must come from new[], and len should cover the whole
// allocation, since octets beyond it are freed as they are.
void ASNobject::safe_free(char* buf, unsigned long len)
{
    if (buf == nullptr)
        return;
    ZeroizeMemory(buf, len);
    delete[] buf;
}
