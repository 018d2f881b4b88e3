// Indefinite lengths and streaming: end-of-contents helpers, the resumable
// header reader and the streaming read and write steps of ASNobject.
#define ASN_UNIT "libfmtasn/libasn/asnbase"

#include <new>

#include "asnassert.h"
#include "asnbase.h"

ASNStreamCtx::ASNStreamCtx()
    : consumed(0), stage(0), partsWritten(0), eocCount(0), bytesWritten(0), eocDone(false),
      lengthValue(0), lengthOctets(0), contentsDone(false), headerWritten(false), headerDone(false),
      headerState(0), headerSize(0), contentsSize(0), expectedHeaderSize(1), ndefScan(0), ndefOpen(1), idConstructed(false)
{
}

ASNStreamCtx::~ASNStreamCtx() {}

void ASNStreamCtx::clean()
{
    consumed = 0;
    stage = 0;
    partsWritten = 0;
    eocCount = 0;
    bytesWritten = 0;
    eocDone = false;
    lengthValue = 0;
    lengthOctets = 0;
    contentsDone = false;
    headerWritten = false;
    headerDone = false;
    headerState = 0;
    headerSize = 0;
    contentsSize = 0;
    expectedHeaderSize = 1;
    headerBytes.clear();
    ndefScan = 0;
    ndefOpen = 1;
    idConstructed = false;
}

long ASNStreamCtx::appendFrom(GenericFile* in, MemFile& to, long at, long missing, long* got)
{
    to.set_pos(at);
    std::uint64_t n = 0;
    short r;
    try {
        r = in->copyTo(to, static_cast<std::uint64_t>(missing), &n);
    } catch (const std::bad_alloc&) {
        return EASN_MEM;
    }
    *got = static_cast<long>(n);
    if (r == -1)
        return EASN_FILE;
    if (r != 0)
        return EASN_MEM;
    return static_cast<long>(n) < missing ? EASN_INCOMPLETE : 1;
}

int ASNStreamCtx::readHeader(GenericFile* in)
{
    for (;;) {
        unsigned char b = 0;
        std::uint64_t got = 0;
        if (in->read(1, &b, &got) == -1)
            return EASN_FILE;
        if (got != 1)
            return EASN_INCOMPLETE;
        headerBytes.push_back(b);
        if (headerBytes.size() == 1) {
            expectedHeaderSize = 2;
        } else if (headerBytes.size() == 2 && (b & 0x80)) {
            expectedHeaderSize += b & 0x7F;
        }
        if (headerBytes.size() >= 2 && static_cast<int>(headerBytes.size()) >= expectedHeaderSize)
            return static_cast<int>(headerBytes.size());
    }
}

// ---------------------------------------------------------------------------

void ASNobject::allocateStreamCtx()
{
    if (streamCtx == nullptr)
        streamCtx = new ASNStreamCtx();
}

void ASNobject::deleteStreamCtx()
{
    delete streamCtx;
    streamCtx = nullptr;
}

void ASNobject::cleanStreamCtx()
{
    if (streamCtx != nullptr)
        streamCtx->clean();
}

int ASNobject::isNdefEnd(GenericFile* file) const
{
    std::int64_t pos = file->get_pos();
    if (pos < 0)
        return -1;
    unsigned char two[2] = {1, 1};
    unsigned long got = 0;
    int r = asnReadFully(file, 2, two, &got);
    if (file->set_pos(pos) != 0)
        return -1;
    if (r != 1)
        return -1;
    return (two[0] == 0 && two[1] == 0) ? 1 : 0;
}

long ASNobject::readEndOfContents(GenericFile* file, long maxLen)
{
    if (maxLen == 1)
        return EASN_NOMATCH;
    unsigned char two[2] = {1, 1};
    unsigned long got = 0;
    int r = asnReadFully(file, 2, two, &got);
    if (r == -1)
        return EASN_FILE;
    if (r == 0 || two[0] != 0 || two[1] != 0)
        return EASN_NOMATCH;
    return 2;
}

long ASNobject::writeEndOfContents(GenericFile* file) const
{
    static const unsigned char eoc[2] = {0, 0};
    if (file->write(2, eoc) != 0)
        return EASN_FILE;
    return 2;
}

namespace {

// One octet of streamed input: 1 read, -3 none available, -1 failure.
int streamByte(GenericFile* in, unsigned char* b)
{
    std::uint64_t got = 0;
    if (in->read(1, b, &got) == -1)
        return EASN_FILE;
    if (got != 1)
        return EASN_INCOMPLETE;
    return 1;
}

}  // namespace

long ASNobject::doReadHeader(GenericFile* in, long* len)
{
    ASNStreamCtx* c = streamCtx;
    ASN_ASSERT(streamCtx != NULL);
    if (c->headerState == 0) {
        unsigned char b = 0;
        int r = streamByte(in, &b);
        if (r != 1)
            return r;
        if ((b & 0x1F) == 0x1F || (b & 0xDF) == 0)
            return EASN_NOMATCH;
        if (b & 0xC0) {
            if (!(flags & ASN_FLAG_TAGGED))
                return EASN_NOMATCH;
            if ((b & 0x20) && !(flags & ASN_FLAG_CONSTRUCTED) && tag != TAG_ANY)
                return EASN_NOMATCH;
            if (!acceptsIdentifier(b))
                return EASN_NOMATCH;
            tag = b;
        } else if ((b & 0x20) && !(flags & ASN_FLAG_CONSTRUCTED)) {
            if (tag != TAG_ANY)
                return EASN_NOMATCH;
            tag = b;
        } else if (tag == TAG_ANY) {
            tag = b;
        } else {
            // Class and number both: a tagged value never takes a universal element.
            if (((tag ^ b) & ~0x20) != 0)
                return EASN_NOMATCH;
            if ((tag & 0x20) && !(b & 0x20))
                return EASN_NOMATCH;
        }
        if ((b & ~0xC0) == 0x24)
            tag |= 0x20;
        c->idConstructed = (b & 0x20) != 0;
        c->headerState = 1;
    }
    return doReadLength(in, len);
}

long ASNobject::doReadLength(GenericFile* in, long* len)
{
    ASNStreamCtx* c = streamCtx;
    ASN_ASSERT(streamCtx != NULL);
    if (c->headerState == 1) {
        c->lengthValue = 0;
        unsigned char a = 0;
        int r = streamByte(in, &a);
        if (r != 1)
            return r;
        c->headerState = 2;
        if (a < 0x80) {
            flags &= ~ASN_FLAG_NDEF;
            c->lengthValue = a;
            c->lengthOctets = 0;
            if (len)
                *len = a;
            return 2;
        }
        c->lengthOctets = a & 0x7F;
        if (c->lengthOctets > 4)
            return EASN_NOMATCH;
        if (a == 0x80) {
            c->lengthValue = -1;
            flags |= ASN_FLAG_NDEF;
            if (len)
                *len = -1;
            return 2;
        }
        flags &= ~ASN_FLAG_NDEF;
    }
    if (c->headerState - 1 > c->lengthOctets)
        return EASN_NOMATCH;
    while (c->headerState - 1 <= c->lengthOctets) {
        unsigned char o = 0;
        int r = streamByte(in, &o);
        if (r != 1)
            return r;
        c->lengthValue = (c->lengthValue << 8) | o;
        ++c->headerState;
    }
    if (c->lengthValue > ASN_MAX_DEFINITE_LENGTH)
        return EASN_NOMATCH;
    if (len)
        *len = c->lengthValue;
    return c->lengthOctets + 2;
}

// Collects indefinite contents into the scratch buffer as they arrive, up to
// and with the end-of-contents octets that close them, then reads them whole.
// Only the octets of the value are taken from the input: headers one octet at
// a time, definite contents by their length. The end-of-contents octets of
// the value itself count as read (eocCount), so doReadData asks for no more.
long ASNobject::doReadNdefContents(GenericFile* in)
{
    ASNStreamCtx* c = streamCtx;
    // A primitive encoding never takes the indefinite length: the header
    // reader lets it pass, its contents are refused here.
    if (!c->idConstructed)
        return EASN_NOMATCH;
    MemFile& s = c->scratch;
    for (;;) {
        const long have = static_cast<long>(s.len);
        const long avail = have - c->ndefScan;
        const unsigned char* p =
            avail > 0 ? reinterpret_cast<const unsigned char*>(s.pBuf) + c->ndefScan : nullptr;
        long headerSize = 2;
        if (avail >= 2 && (p[1] & 0x80) && p[1] != 0x80) {
            if ((p[1] & 0x7F) > 4)
                return EASN_NOMATCH;
            headerSize += p[1] & 0x7F;
        }
        if (avail < headerSize) {
            unsigned char b = 0;
            int r = streamByte(in, &b);
            if (r != 1)
                return r;
            s.set_pos(have);
            try {
                if (s.write(1, &b) != 0)
                    return EASN_MEM;
            } catch (const std::bad_alloc&) {
                return EASN_MEM;
            }
            continue;
        }
        if ((p[0] & 0x1F) == 0x1F)
            return EASN_NOMATCH;
        if (p[0] == 0) {
            // End-of-contents: two zero octets and nothing else.
            if (p[1] != 0)
                return EASN_NOMATCH;
            c->ndefScan += 2;
            if (--c->ndefOpen == 0)
                break;
            continue;
        }
        if (p[1] == 0x80) {
            // Only constructed values take the indefinite form.
            if (!(p[0] & 0x20) || ++c->ndefOpen > ASN_MAX_DEPTH)
                return EASN_NOMATCH;
            c->ndefScan += 2;
            continue;
        }
        unsigned long n = p[1] & 0x7F;
        if (p[1] & 0x80) {
            n = 0;
            for (long i = 2; i < headerSize; ++i)
                n = (n << 8) | p[i];
        }
        if (n > static_cast<unsigned long>(ASN_MAX_DEFINITE_LENGTH))
            return EASN_NOMATCH;
        const long end = c->ndefScan + headerSize + static_cast<long>(n);
        if (end > ASN_MAX_DEFINITE_LENGTH)
            return EASN_NOMATCH;
        if (end > have) {
            long got = 0;
            const long r = ASNStreamCtx::appendFrom(in, s, have, end - have, &got);
            if (r != 1)
                return r;
        }
        c->ndefScan = end;
    }
    const long total = c->ndefScan;
    s.set_pos(0);
    const long r = read_ndfl_contents(&s, total);
    if (r <= 0)
        return r;
    if (s.get_pos() != total)
        return EASN_NOMATCH;
    flags |= ASN_FLAG_NDEF;
    c->consumed = total - 2;
    c->eocCount = 2;
    return 1;
}

long ASNobject::doReadContents(GenericFile* in, long, GenericFile*)
{
    ASNStreamCtx* c = streamCtx;
    ASN_ASSERT(streamCtx != NULL);
    if (flags & ASN_FLAG_NDEF)
        return doReadNdefContents(in);
    long have = static_cast<long>(c->scratch.len);
    long missing = c->lengthValue - have;
    if (missing > 0) {
        // The scratch buffer grows only with the octets that actually arrive.
        long got = 0;
        const long r = ASNStreamCtx::appendFrom(in, c->scratch, have, missing, &got);
        if (r != 1)
            return r;
    }
    c->scratch.set_pos(0);
    return read_contents(&c->scratch, c->lengthValue);
}

long ASNobject::doReadData(GenericFile& in, bool, GenericFile& out)
{
    ASNDepthGuard depth;
    if (!depth.ok())
        return EASN_NOMATCH;
    if (streamCtx == nullptr)
        allocateStreamCtx();
    ASNStreamCtx* c = streamCtx;
    if (!c->headerDone && c->headerState == 0) {
        // A streamed value holds its own data; it keeps no view of the input.
        flags &= ~(ASN_FLAG_CONST | ASN_FLAG_COPY);
        encoding.free_mem();
    }
    if (!c->headerDone) {
        long len = 0;
        long r = doReadHeader(&in, &len);
        c->headerSize = r;
        if (r <= 0)
            return r;
        c->headerDone = true;
    }
    if (!c->contentsDone) {
        long r = doReadContents(&in, c->lengthValue, &out);
        if (r <= 0)
            return r;
        c->contentsSize = c->lengthValue == -1 ? c->consumed : c->lengthValue;
        c->contentsDone = true;
    }
    if (!(flags & ASN_FLAG_NDEF))
        return c->headerSize + c->contentsSize;
    if (c->eocDone || c->eocCount > 2)
        return EASN_NOMATCH;
    while (c->eocCount < 2) {
        unsigned char o = 0;
        int r = streamByte(&in, &o);
        if (r != 1)
            return r;
        if (o != 0)
            return EASN_NOMATCH;
        ++c->eocCount;
    }
    c->eocDone = true;
    return c->headerSize + c->contentsSize + 2;
}

long ASNobject::doReadData(const char* buf, long len, bool last, GenericFile& out)
{
    MemFile m(const_cast<char*>(buf), len, 0, 0);
    return doReadData(m, last, out);
}

long ASNobject::doWriteContents(GenericFile*, bool, GenericFile* out)
{
    long n = lenOfBody();
    if (n > 0) {
        long r = write_contents(out);
        if (r <= 0)
            return r;
    }
    streamCtx->bytesWritten = n;
    return 1;
}

long ASNobject::doWriteData(GenericFile& in, bool isLast, GenericFile* out)
{
    if (streamCtx == nullptr)
        allocateStreamCtx();
    ASNStreamCtx* c = streamCtx;
    if (!c->headerWritten) {
        long r = write_header(out, lenOfBody());
        c->headerSize = r;
        if (r <= 0)
            return r;
        c->headerWritten = true;
        c->bytesWritten = 0;
    }
    long r = doWriteContents(&in, isLast, out);
    if (r <= 0)
        return r;
    long total = c->headerSize + c->bytesWritten;
    if (flags & ASN_FLAG_NDEF) {
        if (writeEndOfContents(out) != 2)
            return EASN_FILE;
        total += 2;
    }
    return total;
}
