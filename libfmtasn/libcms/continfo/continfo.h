// ContentInfo<T>: SEQUENCE { contentType OBJECT IDENTIFIER,
// content [0] EXPLICIT T OPTIONAL } for a content of a known type, with a
// streaming reader and writer so that a message of any size passes through in
// pieces. The holder sets and checks contentType; the template does neither.
#ifndef LIBCMS_CONTINFO_H
#define LIBCMS_CONTINFO_H

#include <cstdint>

#include "asnexpl.h"
#include "asnobjid.h"
#include "asnseql.h"

// Raises the assertion exception of the content-info unit for `expr` at `line`.
[[noreturn]] void contInfoAssertFailed(const char* expr, int line);
#define CONTINFO_ASSERT(cond, text)               \
    do {                                          \
        if (!(cond))                              \
            contInfoAssertFailed(text, __LINE__); \
    } while (0)

template <class T>
class ContentInfoStreamCtx : public ASNStreamCtx {
public:
    ContentInfoStreamCtx() : typeOctets(0), contentOctets(0), peekCount(0) { peekOctets[0] = peekOctets[1] = 0; }
    ~ContentInfoStreamCtx() override {}

    long typeOctets;
    long contentOctets;
    std::int32_t peekCount;
    unsigned char peekOctets[2];
};

template <class T>
class ContentInfo : public ASNsequenceF {
public:
    explicit ContentInfo(unsigned char tag = 0) : ASNsequenceF(tag), contentType(0), content(0xA0), contentPresent(0) {}
    ~ContentInfo() override {}

    // Forgets the content's presence and where a streamed read or write of
    // this value and of its parts stood, so that a re-used object takes the
    // next message from its start.
    void clean() override
    {
        contentPresent = 0;
        this->deleteStreamCtx();
        contentType.deleteStreamCtx();
        content.deleteStreamCtx();
        content.inner.deleteStreamCtx();
    }

    long read_contents(GenericFile* file, long len) override
    {
        this->clean();
        const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
        contentPresent = 0;
        long r = contentType.read(file, len, f);
        if (r <= 0)
            return r;
        if (r >= len)
            return r == len ? 1 : EASN_NOMATCH;
        long r2 = content.read(file, len - r, f);
        if (r2 <= 0)
            return r2;
        contentPresent = 1;
        return r + r2 == len ? 1 : EASN_NOMATCH;
    }

    long read_ndfl_contents(GenericFile* file, long limit) override
    {
        this->clean();
        const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
        // A re-read object must not keep claiming the content of an earlier read.
        contentPresent = 0;
        long r = contentType.read(file, limit, f);
        if (r <= 0)
            return r;
        if (limit > 0 && r + 1 >= limit)
            return EASN_NOMATCH;
        int end = isNdefEnd(file);
        if (end == 1) {
            file->set_pos(file->get_pos() + 2);
            return 1;
        }
        if (end < 0)
            return EASN_NOMATCH;
        long r2 = content.read(file, limit > 0 ? limit - r : limit, f);
        if (r2 <= 0)
            return r2;
        contentPresent = 1;
        if (limit > 0 && r + r2 + 1 >= limit)
            return EASN_NOMATCH;
        if (isNdefEnd(file) != 1)
            return EASN_NOMATCH;
        file->set_pos(file->get_pos() + 2);
        return 1;
    }

    long write_contents(GenericFile* file) const override
    {
        long r = contentType.write(file);
        if (r <= 0)
            return r;
        if (contentPresent) {
            r = content.write(file);
            if (r <= 0)
                return r;
        }
        return 1;
    }

    long lenOfBody() const override
    {
        long n = contentType.getLength();
        if (contentPresent)
            n += content.getLength();
        return n;
    }

    void digestOfBody(LvHash* hash) const override
    {
        contentType.computeDigest(hash);
        if (contentPresent)
            content.computeDigest(hash);
    }

    void allocateStreamCtx() override
    {
        if (streamCtx == nullptr)
            streamCtx = new ContentInfoStreamCtx<T>();
    }

    long doWriteContents(GenericFile* in, bool isLast, GenericFile* out) override
    {
        CONTINFO_ASSERT(streamCtx != nullptr, "streamCtx != NULL");
        ASNStreamCtx* c = streamCtx;
        if (c->partsWritten == 0) {
            long r = contentType.doWriteData(*in, isLast, out);
            if (r <= 0)
                return r;
            c->bytesWritten += r;
            c->partsWritten = 1;
        }
        if (contentPresent) {
            long r = content.doWriteData(*in, isLast, out);
            if (r <= 0)
                return r;
            c->bytesWritten += r;
        }
        ++c->partsWritten;
        return 1;
    }

    long doReadContents(GenericFile* in, long len, GenericFile* out) override
    {
        CONTINFO_ASSERT(streamCtx != nullptr, "streamCtx != NULL");
        ContentInfoStreamCtx<T>* c = static_cast<ContentInfoStreamCtx<T>*>(streamCtx);
        if (len == 0) {
            c->consumed = 0;
            return 1;
        }
        if (c->stage == 0) {
            long r = contentType.doReadData(*in, false, *out);
            c->typeOctets = r;
            if (r <= 0)
                return r;
            if (len == -1) {
                c->stage = 1;
            } else if (len == r) {
                contentPresent = 0;
                c->consumed = len;
                return 1;
            } else {
                c->stage = 2;
            }
        }
        if (c->stage == 1) {
            while (c->peekCount < 2) {
                std::uint64_t got = 0;
                if (in->read(static_cast<std::uint64_t>(2 - c->peekCount), c->peekOctets + c->peekCount, &got) == -1)
                    return EASN_FILE;
                if (got == 0)
                    return EASN_INCOMPLETE;
                c->peekCount += static_cast<std::int32_t>(got);
            }
            if (c->peekOctets[0] == 0 && c->peekOctets[1] == 0) {
                c->eocCount = 2;
                c->consumed = c->typeOctets;
                return 1;
            }
            c->stage = 2;
            long r = content.doReadData(reinterpret_cast<const char*>(c->peekOctets), 2, false, *out);
            c->contentOctets = r;
            c->peekCount = 0;
            if (r <= 0 && r != EASN_INCOMPLETE)
                return r;
        }
        if (c->stage == 2) {
            long r2 = content.doReadData(*in, false, *out);
            c->contentOctets = r2;
            if (r2 <= 0)
                return r2;
            c->stage = 3;
            contentPresent = 1;
            c->consumed = c->typeOctets + c->contentOctets;
            if (len == -1)
                return 1;
            return c->consumed == len ? 1 : EASN_NOMATCH;
        }
        return EASN_NOMATCH;
    }

    ASNobjectId contentType;
    ASNexpl<T> content;
    std::int32_t contentPresent;
};

#endif
