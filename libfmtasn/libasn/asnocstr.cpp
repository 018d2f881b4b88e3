// OCTET STRING: primitive and constructed BER forms, building, comparing and
// streaming of contents.
#define ASN_UNIT "libfmtasn/libasn/asnocstr"

#include "asnocstr.h"

#include <cstring>
#include <new>

#include "StrUtils.h"
#include "asnassert.h"

namespace {

// Contents pass between streams in pieces of at most this size.
const long kStreamPiece = 10000;

// Flag bits that describe the last read rather than the type: building resets them.
const unsigned int kReadStateBits =
    ASN_FLAG_CONST | ASN_FLAG_COPY | ASN_FLAG_NDEF | ASN_FLAG_OWNCOPY | ASN_FLAG_EXPL_NDEF | ASN_FLAG_READ_CONTENTS;

}  // namespace

// Holds what must survive between the steps of a streamed read or write. contentSeen counts
// contents octets only, inputConsumed counts finished segments with their headers, and
// currentSegment is an owned, half-read segment or null.
ASNOctStrStreamCtx::ASNOctStrStreamCtx()
    : moveBodyToOut(false), contentSeen(0), inputConsumed(0), currentSegment(nullptr),
      needSegment(true), zeroCount(0)
{
}

ASNOctStrStreamCtx::~ASNOctStrStreamCtx() { clean(); }

// moveBodyToOut is left alone: it is a mode chosen through setMoveBodyToOut(), not the progress of
// one value.
void ASNOctStrStreamCtx::clean()
{
    delete currentSegment;
    currentSegment = nullptr;
    contentSeen = 0;
    inputConsumed = 0;
    needSegment = true;
    zeroCount = 0;
}

// ---------------------------------------------------------------------------

ASNoctstr::ASNoctstr(unsigned char t) : ASNobject(t == 0 ? 4 : t), memory(nullptr), length(0), defaultTag(4)
{
    // Only a universal tag becomes the default: 0x0C gives 12, while a context tag such as 0x80
    // leaves it at 4.
    if (t != 0 && (t & 0xC0) == 0)
        defaultTag = t & 0x1F;
    flags |= ASN_FLAG_CONSTRUCTED;
}

ASNoctstr::~ASNoctstr() { releaseMemory(); }

void ASNoctstr::releaseMemory()
{
    // Buffers are allocated two octets longer than length, for the closing zeros, so the size
    // given back has to include them.
    if (memory != nullptr)
        safe_free(memory, static_cast<unsigned long>(length) + 2);
    memory = nullptr;
    length = 0;
}

void ASNoctstr::deleteSegments() { segments.clear(); }

void ASNoctstr::clean()
{
    releaseMemory();
    deleteSegments();
}

ASNOctStrStreamCtx* ASNoctstr::octCtx() const
{
    ASN_ASSERT(streamCtx != NULL);
    // The cast holds because allocateStreamCtx() creates the context with this type.
    return static_cast<ASNOctStrStreamCtx*>(streamCtx);
}

void ASNoctstr::allocateStreamCtx()
{
    if (streamCtx == nullptr)
        streamCtx = new ASNOctStrStreamCtx();
}

const char* ASNoctstr::getMemory() const
{
    // A constructed value is left out even under the CONST bit: its kept encoding has segment
    // headers between the contents, so the joined copy in memory serves instead.
    if ((flags & ASN_FLAG_CONST) && !(tag & 0x20))
        return keptContents();
    return memory;
}

// Collects the bare contents octets, descending into nested segments and leaving out their
// headers, whereas write_contents() writes the segments whole. A constructed value without
// segments falls through to its own contents.
int ASNoctstr::write_content_data(MemFile* out) const
{
    try {
        if ((tag & 0x20) && !segments.empty()) {
            for (const auto& s : segments) {
                int r = s->write_content_data(out);
                if (r != 1)
                    return r;
            }
            return 1;
        }
        if (length > 0) {
            const char* p = getMemory();
            if (p == nullptr || out->write(static_cast<std::uint64_t>(length), p) != 0)
                return EASN_MEM;
        }
    } catch (const std::bad_alloc&) {
        return EASN_MEM;
    }
    return 1;
}

// Makes one contiguous copy of the contents in memory, while the segments stay for writing and
// comparing. It overwrites memory without freeing it, so clean() must have run before. Even an
// empty join allocates the two closing zeros, which leaves memory non-null.
int ASNoctstr::joinSegments()
{
    MemFile joined;
    for (const auto& s : segments) {
        int r = s->write_content_data(&joined);
        if (r != 1)
            return EASN_MEM;
    }
    long n = static_cast<long>(joined.len);
    char* buf = new (std::nothrow) char[n + 2];
    if (buf == nullptr)
        return EASN_MEM;
    if (n > 0)
        std::memcpy(buf, joined.pBuf, n);
    buf[n] = 0;
    buf[n + 1] = 0;
    memory = buf;
    length = n;
    return 1;
}

// One segment of a constructed value: an OCTET STRING of its own (primitive or
// constructed), read with the parent's CONST bit.
long ASNoctstr::readSegment(GenericFile* file, long maxLen)
{
    std::unique_ptr<ASNoctstr> seg(new (std::nothrow) ASNoctstr(0));
    if (!seg)
        return EASN_MEM;
    // r counts all octets the segment took, header included, which is what the callers add up
    // against their limit.
    long r = seg->read(file, maxLen, static_cast<unsigned char>(flags & ASN_FLAG_CONST));
    if (r < 1)
        return r;
    try {
        segments.push_back(std::move(seg));
    } catch (const std::bad_alloc&) {
        return EASN_MEM;
    }
    return r;
}

long ASNoctstr::read_contents(GenericFile* file, long len)
{
    clean();
    if (len < 0)
        return EASN_NOMATCH;
    if (tag & 0x20) {
        long sum = 0;
        // The segments must fill len exactly. With len 10, two segments of 2 header and 3 contents
        // octets each bring sum to 10, and joinSegments() then sets length to 6.
        while (sum < len) {
            long r = readSegment(file, len - sum);
            if (r < 1)
                return r;
            sum += r;
        }
        if (sum != len)
            return EASN_NOMATCH;
        return joinSegments();
    }
    if (flags & ASN_FLAG_CONST) {
        // Nothing is copied: getMemory() later finds the contents in the kept encoding, so only
        // the file position and length have to be set.
        if (file->set_pos(file->get_pos() + len) != 0)
            return EASN_NOMATCH;
        length = len;
        return 1;
    }
    if (len == 0) {
        length = 0;
        return 1;
    }
    char* buf = nullptr;
    // The 2 asks for the extra octets that releaseMemory() counts on.
    int r = asnReadAlloc(file, len, 2, &buf);
    if (r != 1)
        return r;
    memory = buf;
    length = len;
    return 1;
}

long ASNoctstr::read_ndfl_contents(GenericFile* file, long maxLen)
{
    // A positive maxLen limits the segments and the two end-of-contents octets together; zero or a
    // negative value sets no limit.
    clean();
    long count = 0;
    for (;;) {
        int e = isNdefEnd(file);
        if (e == -1)
            return EASN_NOMATCH;
        if (e == 1)
            break;
        // With at most one octet left no segment fits, as the shortest has a tag and a length
        // octet.
        if (maxLen > 0 && count + 1 >= maxLen)
            return EASN_NOMATCH;
        long r = readSegment(file, maxLen > 0 ? maxLen - count : maxLen);
        if (r < 1)
            return r;
        count += r;
    }
    // The end-of-contents octets have only been looked at so far: they are checked against the
    // limit here and skipped below. With maxLen 12, segments of 10 octets in all just fit.
    if (maxLen > 0 && count + 2 > maxLen)
        return EASN_NOMATCH;
    if (file->set_pos(file->get_pos() + 2) != 0)
        return EASN_FILE;
    return joinSegments();
}

long ASNoctstr::lenOfBody() const
{
    // The segments' own lengths are added up here, because the length member of a constructed
    // value holds the count of its joined contents.
    if (tag & 0x20) {
        long sum = 0;
        for (const auto& s : segments)
            sum += s->getLength();
        return sum;
    }
    return length;
}

long ASNoctstr::write_contents(GenericFile* file) const
{
    // Has to come before getMemory(), whose null for an empty value would be reported as a file
    // error.
    if (lenOfBody() == 0)
        return 1;
    if (tag & 0x20) {
        // The segments are written one by one and not from the joined copy, so the value keeps its
        // division into segments.
        for (const auto& s : segments) {
            long r = s->write(file);
            if (r < 1)
                return r;
        }
        return 1;
    }
    const char* p = getMemory();
    if (p == nullptr || file->write(static_cast<std::uint64_t>(length), p) != 0)
        return EASN_FILE;
    return 1;
}

void ASNoctstr::digestOfBody(LvHash* hash) const
{
    if (tag & 0x20) {
        for (const auto& s : segments)
            s->computeDigest(hash);
        return;
    }
    updateDigest(getMemory(), length, hash);
}

// ---------------------------------------------------------------------------
// Building

char* ASNoctstr::allocate(long count)
{
    ASN_ASSERT(!( flags & ASN_FLAG_CONST ));
    // The old value is gone from here on, even if the allocation below fails. The buffer returned
    // stays owned by this object and the caller fills exactly count octets; null stands for a
    // failure and for a count of zero or less.
    clean();
    // The kept encoding describes the old value and must not outlive it.
    encoding.free_mem();
    // The value becomes primitive and of definite length; the permissions of
    // the type (tagged, constructed form allowed, explicit) stay.
    flags &= ~kReadStateBits;
    tag &= ~0x20;
    if (count <= 0)
        return nullptr;
    char* buf = new (std::nothrow) char[count + 2];
    if (buf == nullptr)
        return nullptr;
    buf[count] = 0;
    buf[count + 1] = 0;
    memory = buf;
    length = count;
    return buf;
}

int ASNoctstr::build(const char* src, unsigned long count)
{
    ASN_ASSERT(!( flags & ASN_FLAG_CONST ));
    // Handled before allocate(), whose null for a zero count would look like a failure. src is not
    // read, so it may be null here.
    if (count == 0) {
        clean();
        return 1;
    }
    // allocate() adds 2 to the count: 0x7FFFFFFFFFFFFFFD + 2 is just the largest signed 64-bit
    // value, and one more would overflow.
    if (count > static_cast<unsigned long>(0x7FFFFFFFFFFFFFFDL))
        return 0;
    // Frees the old contents before the copy is made, so src must not point into this object's own
    // memory.
    char* p = allocate(static_cast<long>(count));
    if (p == nullptr)
        return 0;
    std::memcpy(p, src, count);
    return 1;
}

int ASNoctstr::build(const std::string& s) { return build(s.data(), s.size()); }

ASNoctstr& ASNoctstr::operator=(const std::string& s)
{
    build(s);
    return *this;
}

#if defined(SUITE_MODULE_BUILD)
ASNoctstr& ASNoctstr::operator=(const std::vector<char>& bytes)
{
    // A string type whose build() refuses the octets (a character set it does
    // not hold) must not silently keep its old contents.
    if (build(bytes.data(), static_cast<unsigned long>(bytes.size())) <= 0)
        throw ASNexception("ASNoctstr::operator=: contents refused");
    return *this;
}
#endif

ASNoctstr& ASNoctstr::operator=(const ASNoctstr& other)
{
    if (this == &other)
        return *this;
    // A primitive value, or a constructed one that holds nothing, is copied as plain contents. The
    // result has its own buffer even when other reads from its kept encoding.
    if (!(other.tag & 0x20) || (other.segments.empty() && other.memory == nullptr)) {
        if (build(other.getMemory(), static_cast<unsigned long>(other.lenOfBody())) <= 0)
            throw std::bad_alloc();
        return *this;
    }
    ASN_ASSERT(!( flags & ASN_FLAG_CONST ));
    clean();
    encoding.free_mem();
    tag |= 0x20;
    for (const auto& s : other.segments) {
        // The assignment below runs this same operator for the segment, so nested constructed
        // segments keep their structure.
        std::unique_ptr<ASNoctstr> copy(new ASNoctstr(0));
        *copy = *s;
        segments.push_back(std::move(copy));
    }
    // Of the read state only the indefinite-length bit is taken over. The CONST bit must stay off,
    // since the copy owns its octets.
    flags = (flags & ~kReadStateBits) | (other.flags & ASN_FLAG_NDEF);
    // The copy also holds the joined contents, as a constructed read does.
    if (joinSegments() != 1)
        throw std::bad_alloc();
    return *this;
}

bool ASNoctstr::operator==(const ASNoctstr& other) const
{
    // Kept values compare by their contents octets, in whichever form they came.
    const bool meWhole = !(tag & 0x20) || (flags & ASN_FLAG_CONST);
    const bool otherWhole = !(other.tag & 0x20) || (other.flags & ASN_FLAG_CONST);
    if (meWhole && otherWhole) {
        if (length != other.length)
            return false;
        if (length == 0)
            return true;
        const char* a = getMemory();
        const char* b = other.getMemory();
        return a != nullptr && b != nullptr && std::memcmp(a, b, length) == 0;
    }
    // From here on the form counts: a primitive value does not equal a constructed one without the
    // CONST bit, and segments must match pairwise, so "ab" + "c" differs from "a" + "bc".
    if (meWhole != otherWhole)
        return false;
    if (segments.size() != other.segments.size())
        return false;
    for (std::size_t i = 0; i < segments.size(); ++i)
        if (!(*segments[i] == *other.segments[i]))
            return false;
    return true;
}

// Orders by length first and by octets only at equal length, so "b" comes before "aa". The result
// is brought to -1, 0 or 1, because memcmp promises only a sign.
int ASNoctstr::compare(const ASNoctstr& other) const
{
    if (length > other.length)
        return 1;
    if (length < other.length)
        return -1;
    if (length == 0)
        return 0;
    const char* a = getMemory();
    const char* b = other.getMemory();
    if (a == nullptr || b == nullptr)
        return a == b ? 0 : (a == nullptr ? -1 : 1);
    int c = std::memcmp(a, b, length);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int ASNoctstr::setMoveBodyToOut(bool move, long len)
{
    allocateStreamCtx();
    octCtx()->moveBodyToOut = move;
    // This becomes the number of octets that doWriteContents() has to deliver in the definite
    // form; -1 leaves the present length.
    if (len != -1)
        length = len;
    return 1;
}

bool ASNoctstr::getMoveBodyToOut() const
{
    if (streamCtx == nullptr)
        return false;
    return static_cast<ASNOctStrStreamCtx*>(streamCtx)->moveBodyToOut;
}

// ---------------------------------------------------------------------------
// Streaming

long ASNoctstr::streamPrimitive(GenericFile* in, long contentLength, GenericFile* out)
{
    // May be entered again after EASN_INCOMPLETE: contentSeen, or the fill of scratch, tells where
    // to go on.
    ASNOctStrStreamCtx* c = octCtx();
    if (contentLength < 0)
        return EASN_NOMATCH;
    if (c->moveBodyToOut) {
        // For 25000 octets the pieces are 10000, 10000 and 5000. If the input runs dry after
        // 12000, the step ends as incomplete, and the next call asks for 10000 and then 3000.
        while (c->contentSeen < contentLength) {
            long want = contentLength - c->contentSeen;
            if (want > kStreamPiece)
                want = kStreamPiece;
            std::uint64_t got = 0;
            short r = in->copyTo(*out, static_cast<std::uint64_t>(want), &got);
            // Counted before r is looked at, so that octets already passed on are not forgotten.
            c->contentSeen += static_cast<long>(got);
            if (r == -1)
                return EASN_FILE;
            if (r != 0)
                return EASN_FILE;
            if (got == 0)
                return EASN_INCOMPLETE;
        }
        length = contentLength;
        return 1;
    }
    // Gather in the scratch buffer, which grows only as octets arrive.
    long have = static_cast<long>(c->scratch.len);
    long missing = contentLength - have;
    if (missing > 0) {
        long got = 0;
        const long r = ASNStreamCtx::appendFrom(in, c->scratch, have, missing, &got);
        if (r == EASN_INCOMPLETE || r == 1)
            c->contentSeen += got;
        if (r != 1)
            return r;
    }
    // The earlier value is dropped, and the full size allocated, only when all the contents have
    // arrived; an announced length alone costs no memory.
    releaseMemory();
    char* buf = new (std::nothrow) char[contentLength + 2];
    if (buf == nullptr)
        return EASN_MEM;
    if (contentLength > 0)
        std::memcpy(buf, c->scratch.pBuf, contentLength);
    buf[contentLength] = 0;
    buf[contentLength + 1] = 0;
    memory = buf;
    length = contentLength;
    c->scratch.free_mem();
    c->contentSeen = contentLength;
    return 1;
}

// A segment finished: count it, keep it unless the contents pass through.
long ASNoctstr::finishSegment(ASNOctStrStreamCtx* c, long total)
{
    // Takes over the raw pointer, so the segment is freed on every path that does not move it into
    // segments.
    std::unique_ptr<ASNoctstr> seg(c->currentSegment);
    c->currentSegment = nullptr;
    c->inputConsumed += total;
    long seen = 0;
    // Has to be read before deleteStreamCtx() below discards the segment's counters.
    if (seg->streamCtx != nullptr)
        seen = static_cast<ASNOctStrStreamCtx*>(seg->streamCtx)->contentSeen;
    c->contentSeen += seen;
    // Empty segments are counted as input but not kept, so they do not reappear when the value is
    // written.
    if (!c->moveBodyToOut && seg->lenOfBody() > 0) {
        seg->deleteStreamCtx();
        try {
            segments.push_back(std::move(seg));
        } catch (const std::bad_alloc&) {
            return EASN_MEM;
        }
    }
    return 1;
}

// Works as a loop that can stop anywhere with EASN_INCOMPLETE: a half-read currentSegment stays in
// the context and the next call resumes it directly, without looking for a segment boundary. A
// negative contentLength means the indefinite form, which ends at the end-of-contents octets and
// not at a count.
long ASNoctstr::streamConstructed(GenericFile* in, long contentLength, GenericFile* out)
{
    ASNOctStrStreamCtx* c = octCtx();
    const bool ndef = contentLength < 0;
    for (;;) {
        if (c->currentSegment == nullptr) {
            if (!ndef && c->inputConsumed >= contentLength)
                break;
            unsigned char first = 0;
            bool haveFirst = false;
            if (ndef) {
                // Look for the end-of-contents octets at each segment boundary.
                for (;;) {
                    std::uint64_t got = 0;
                    if (in->read(1, &first, &got) == -1)
                        return EASN_FILE;
                    if (got != 1)
                        return EASN_INCOMPLETE;
                    if (first != 0)
                        break;
                    // zeroCount lives in the context, so the two zero octets are recognised even
                    // when they arrive in different steps.
                    if (++c->zeroCount == 2)
                        break;
                }
                if (c->zeroCount == 2) {
                    // These two octets are recorded apart, as consumed below covers only the
                    // segments.
                    streamCtx->eocCount = 2;
                    break;
                }
                // A lone zero octet cannot begin an OCTET STRING segment.
                if (c->zeroCount != 0)
                    return EASN_NOMATCH;
                // This octet has already left the input, so the new segment must be given it
                // before it reads on from there.
                haveFirst = true;
            }
            c->currentSegment = new (std::nothrow) ASNoctstr(0);
            if (c->currentSegment == nullptr)
                return EASN_MEM;
            // The segment inherits the mode, so in pass-through its contents go straight to the
            // same output, however deeply it is nested.
            c->currentSegment->setMoveBodyToOut(c->moveBodyToOut, -1);
            if (haveFirst) {
                long r = c->currentSegment->doReadData(reinterpret_cast<const char*>(&first), 1, false, *out);
                // One octet cannot complete a segment, so anything but EASN_INCOMPLETE is an
                // error, even a positive result.
                if (r != EASN_INCOMPLETE) {
                    delete c->currentSegment;
                    c->currentSegment = nullptr;
                    return r <= 0 ? r : EASN_NOMATCH;
                }
            }
        }
        long r = c->currentSegment->doReadData(*in, false, *out);
        if (r == EASN_INCOMPLETE) {
            // A segment that announces more than its container holds is refused
            // as soon as its header is known, before its contents pass.
            const ASNStreamCtx* sc = c->currentSegment->streamCtx;
            // With contentLength 10 and 5 octets consumed, a header of 2 and a length of 4 make 6,
            // more than the 5 left. A negative lengthValue gives no size to test yet.
            if (!ndef && sc != nullptr && sc->headerDone && sc->lengthValue >= 0 &&
                sc->headerSize + sc->lengthValue > contentLength - c->inputConsumed) {
                delete c->currentSegment;
                c->currentSegment = nullptr;
                return EASN_NOMATCH;
            }
            return r;
        }
        if (r <= 0) {
            delete c->currentSegment;
            c->currentSegment = nullptr;
            return r;
        }
        long fr = finishSegment(c, r);
        if (fr != 1)
            return fr;
        // Catches what the header test did not see: a segment that finished within a single step,
        // or one whose length was not known beforehand.
        if (!ndef && c->inputConsumed > contentLength)
            return EASN_NOMATCH;
    }
    streamCtx->consumed = c->inputConsumed;
    if (!c->moveBodyToOut) {
        // The held form gets its contiguous copy only now, when the last segment is in; in
        // pass-through there is nothing to join and only the count of contents octets remains.
        if (joinSegments() != 1)
            return EASN_MEM;
    } else {
        length = c->contentSeen;
    }
    return 1;
}

long ASNoctstr::doReadContents(GenericFile* in, long contentLength, GenericFile* out)
{
    ASNOctStrStreamCtx* c = octCtx();
    if (contentLength == 0) {
        if (!(tag & 0x20))
            releaseMemory();
        c->contentSeen = 0;
        length = 0;
        return 1;
    }
    if (!(tag & 0x20)) {
        // The indefinite form exists only for constructed values, since a primitive one has no
        // segment boundaries at which to look for the end.
        if (flags & ASN_FLAG_NDEF)
            return EASN_NOMATCH;
        return streamPrimitive(in, contentLength, out);
    }
    if (c->needSegment) {
        // First step of this value's contents: drop what an earlier read left.
        clean();
        // Later steps must not run clean() again, or they would throw away the segments collected
        // so far.
        c->needSegment = false;
    }
    return streamConstructed(in, contentLength, out);
}

long ASNoctstr::doWriteContents(GenericFile* in, bool isLast, GenericFile* out)
{
    ASNOctStrStreamCtx* c = octCtx();
    if (!c->moveBodyToOut) {
        // The held contents are written once, at the first step.
        if (c->partsWritten == 0) {
            long n = lenOfBody();
            if (n > 0) {
                long r = write_contents(out);
                if (r <= 0)
                    return r;
            }
            c->bytesWritten = n;
            c->partsWritten = 1;
        }
        return isLast ? 1 : EASN_INCOMPLETE;
    }
    if (flags & ASN_FLAG_NDEF) {
        // Segments can be written only inside a constructed value.
        if (!(tag & 0x20))
            return EASN_NOMATCH;
        // Everything the input holds now becomes one primitive segment.
        MemFile piece;
        std::uint64_t got = 0;
        short r;
        try {
            // Gathered in memory first, because the segment header needs the length before the
            // contents go out.
            r = in->copyTo(piece, ~std::uint64_t(0), &got);
        } catch (const std::bad_alloc&) {
            return EASN_MEM;
        }
        if (r == -1)
            return EASN_FILE;
        if (r != 0)
            return EASN_MEM;
        // A step without input writes no segment, so an empty last step merely closes the value.
        // The end-of-contents octets are not written here.
        if (got > 0) {
            // Serves only to call write_length(); the header and the contents are written
            // directly.
            ASNoctstr seg(0);
            char hdr[12];
            long contentLen = static_cast<long>(got);
            hdr[0] = 0x04;
            long hl = 1 + seg.write_length(hdr + 1, contentLen);
            if (out->write(hl, hdr) != 0 || out->write(got, piece.pBuf) != 0)
                return EASN_FILE;
            c->bytesWritten += hl + contentLen;
            c->contentSeen += contentLen;
        }
        return isLast ? 1 : EASN_INCOMPLETE;
    }
    // Definite length: pass the announced number of octets, no more, no fewer.
    while (c->bytesWritten < length) {
        long want = length - c->bytesWritten;
        if (want > kStreamPiece)
            want = kStreamPiece;
        std::uint64_t got = 0;
        short r = in->copyTo(*out, static_cast<std::uint64_t>(want), &got);
        c->bytesWritten += static_cast<long>(got);
        if (r == -1)
            return EASN_FILE;
        if (r != 0)
            return EASN_FILE;
        // The input is empty for now, which is an error only if this is the last step.
        if (got == 0)
            break;
    }
    if (!isLast)
        return EASN_INCOMPLETE;
    // The header has already announced length, so a shortfall at the last step cannot be made good
    // and the value is refused.
    if (c->bytesWritten != length)
        return EASN_NOMATCH;
    return 1;
}
