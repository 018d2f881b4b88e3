// Small steps shared by the readers of this library's structures: result
// mapping of readAny, and the header bookkeeping of the streaming readers.
// Used inside this library only.
#ifndef LIBCMS_CMSPARTS_H
#define LIBCMS_CMSPARTS_H

#include <cstddef>
#include <vector>

#include "asnbase.h"

namespace cmsparts {

// readAny results mapped to the read results: a mismatch is 0, memory -2.
inline long decodeResult(int r)
{
    if (r == 1)
        return 1;
    return r == EASN_MEM ? EASN_MEM : EASN_NOMATCH;
}

// A constructed context-specific identifier [number].
inline bool isContextConstructed(unsigned char id, unsigned number)
{
    return (id & 0xE0) == 0xA0 && (id & 0x1F) == number;
}

// Contents length announced by a complete header collected by readHeader, -1
// for an indefinite length.
inline long announcedLength(const std::vector<unsigned char>& h)
{
    if (h.size() < 2 || h[1] == 0x80)
        return -1;
    if (h[1] < 0x80)
        return h[1];
    // More length octets than a readable value has: more than any container holds.
    if (h.size() > 6)
        return 0x7FFFFFFFFFFFL;
    unsigned long v = 0;
    for (std::size_t i = 2; i < h.size(); ++i)
        v = (v << 8) | h[i];
    return static_cast<long>(v);
}

inline bool isEndOfContents(const std::vector<unsigned char>& h)
{
    return h.size() == 2 && h[0] == 0 && h[1] == 0;
}

// Drops the collected header as the end-of-contents octets of the value.
inline void takeEndOfContents(ASNStreamCtx& c)
{
    c.headerBytes.clear();
    c.expectedHeaderSize = 1;
    c.eocCount = 2;
}

// Ends the contents after `used` octets: the reader moves to `endPhase` and
// reports them consumed. A definite `len` must be filled exactly.
template <class Ctx, class Count>
long finishContents(Ctx& c, Count used, long len, int endPhase)
{
    c.phase = endPhase;
    c.consumed = static_cast<long>(used);
    return (len == -1 || len == used) ? 1 : EASN_NOMATCH;
}

// True when the header collected in `c` is the end-of-contents octets of
// indefinite contents (`len` -1); they are taken then.
inline bool takesEndOfContents(ASNStreamCtx& c, long len)
{
    if (len != -1 || !isEndOfContents(c.headerBytes))
        return false;
    takeEndOfContents(c);
    return true;
}

// Whole reads of indefinite contents bounded by `maxLen` (no bound when not
// positive), of which `used` octets are read.

// The limit for the next component's read: -1 when unbounded.
inline long ndefLimit(long maxLen, long used) { return maxLen > 0 ? maxLen - used : -1; }

// Whether room is left for the end-of-contents octets.
inline bool roomForEnd(long used, long maxLen) { return maxLen <= 0 || used + 2 <= maxLen; }

// Reads the next component and counts it into `used`: its length, or the
// read's failure; a component leaving no room for the end-of-contents octets
// is refused.
inline long readNdefNext(ASNobject& part, GenericFile* file, long maxLen, long& used, unsigned char f)
{
    const long r = part.read(file, ndefLimit(maxLen, used), f);
    if (r <= 0)
        return r;
    used += r;
    return roomForEnd(used, maxLen) ? r : EASN_NOMATCH;
}

// Passes over the end-of-contents octets found next: 1, or EASN_FILE when
// the file does not move.
inline long passEndOfContents(GenericFile* file)
{
    return file->set_pos(file->get_pos() + 2) == 0 ? 1 : EASN_FILE;
}

// Requires the end-of-contents octets next (`o` is the value read) and passes
// over them.
inline long expectEndOfContents(const ASNobject& o, GenericFile* file)
{
    if (o.isNdefEnd(file) != 1)
        return EASN_NOMATCH;
    return passEndOfContents(file);
}

// Reads the next chunk of a component whose header has passed, counting its
// octets into `used`; a component that ran past a definite `len` is refused.
template <class Count>
long readStep(ASNobject& part, GenericFile& in, GenericFile& out, Count& used, long len)
{
    long r = part.doReadData(in, false, out);
    if (r <= 0)
        return r;
    used += r;
    return (len != -1 && used > len) ? EASN_NOMATCH : 1;
}

// readStep, moving the reader `c` to phase `next` once the component is complete.
template <class Ctx, class Count>
long readStepTo(Ctx& c, ASNobject& part, GenericFile& in, GenericFile& out, Count& used, long len, int next)
{
    const long r = readStep(part, in, out, used, len);
    if (r == 1)
        c.phase = next;
    return r;
}

// True for empty contents (`len` 0): nothing is read, and none consumed.
inline bool emptyContents(ASNStreamCtx& c, long len)
{
    if (len != 0)
        return false;
    c.consumed = 0;
    return true;
}

// Hands the header collected in `c` to the component that it selects, after
// `used` octets of contents of length `len` (-1: indefinite). A header
// announcing more than the contents leave is refused before the component's
// octets pass. 1 when handed over (the component may want more), else the
// component's failure.
inline long handOverHeader(ASNStreamCtx& c, long used, long len, ASNobject& part, GenericFile& out)
{
    const long headerSize = static_cast<long>(c.headerBytes.size());
    const long announced = announcedLength(c.headerBytes);
    if (len != -1 && (used + headerSize > len || (announced >= 0 && used + headerSize + announced > len)))
        return EASN_NOMATCH;
    long r = part.doReadData(reinterpret_cast<const char*>(c.headerBytes.data()), headerSize, false, out);
    c.headerBytes.clear();
    c.expectedHeaderSize = 1;
    if (r <= 0 && r != EASN_INCOMPLETE)
        return r;
    return 1;
}

// The result of a streamed write phase whose optional component is absent:
// it writes no octets.
const long kNothingWritten = 0x7FFFFFFF;

inline long writeIfPresent(bool present, const ASNobject& o, GenericFile* out)
{
    return present ? o.write(out) : kNothingWritten;
}

// Runs the phases of a streamed write from `c.writePhase` on, counting the
// octets written into `c.bytesWritten`. `writePhase(n)` writes phase n and
// gives its octets, kNothingWritten, or a non-positive result that is passed
// on. 1 once all `count` phases are written; `afterEnd` for a call made after
// that.
template <class Ctx, class Phase>
long runWritePhases(Ctx& c, int count, long afterEnd, Phase writePhase)
{
    for (;;) {
        if (c.writePhase < 0 || c.writePhase >= count)
            return afterEnd;
        const long r = writePhase(c.writePhase);
        if (r <= 0)
            return r;
        if (r != kNothingWritten)
            c.bytesWritten += r;
        if (++c.writePhase == count)
            return 1;
    }
}

}  // namespace cmsparts

#endif
