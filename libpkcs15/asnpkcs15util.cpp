#include "asnpkcs15util.h"

#include <new>

long Pkcs15Cursor::readMember(ASNobject& m)
{
    if (remaining() <= 0)
        return EASN_NOMATCH;
    long r = m.read(file, remaining(), 0);
    if (r > 0)
        consumed += r;
    // Card data is DER: an element in another form (an indefinite or
    // non-minimal length) would not be written back as it came.
    if (r > 0 && m.getLength() != r)
        return EASN_NOMATCH;
    return r;
}

long Pkcs15Cursor::readElement(ASNany& e)
{
    if (remaining() <= 0)
        return EASN_NOMATCH;
    e.clean();
    e.tag = TAG_ANY;
    long r = e.read(file, remaining(), 0);
    if (r > 0)
        consumed += r;
    if (r > 0 && e.getLength() != r)
        return EASN_NOMATCH;
    return r;
}

int pkcs15ReadAny(ASNobject& m, const ASNany& e, bool tryExplicit)
{
    m.setExplicitTagsOff();
    int r = m.readAny(&e);
    if (r != EASN_NOMATCH || !tryExplicit)
        return r;
    m.clean();
    m.setExplicitTagsOn();
    r = m.readAny(&e);
    // Inside the wrapper the value must carry its own universal tag: any
    // other would not be written back as it came.
    if (r == 1 && ((m.tag ^ m.getDefaultTag()) & ~0x20) != 0)
        r = EASN_NOMATCH;
    if (r != 1) {
        m.clean();
        m.setExplicitTagsOff();
    }
    return r;
}

long pkcs15ReadOptionals(Pkcs15Cursor& cur, Pkcs15Optional* members, int count, int maxElements)
{
    int last = -1;
    for (int n = 0; n < maxElements && !cur.done(); ++n) {
        ASNany e(TAG_ANY);
        long r = cur.readElement(e);
        if (r < 1)
            return r;
        int idx = -1;
        for (int i = 0; i < count; ++i) {
            const Pkcs15Optional& m = members[i];
            if (e.tag == m.tag || (m.altTag != 0 && e.tag == m.altTag)) {
                // The same tag may name two members (INTEGERs): take the first
                // one not passed yet.
                if (i > last || (i == last && m.repeat)) {
                    idx = i;
                    break;
                }
            }
        }
        if (idx < 0)
            return EASN_NOMATCH;
        Pkcs15Optional& m = members[idx];
        if (idx == last) {
            int rr = m.repeat(e);
            if (rr != 1)
                return rr;
            continue;
        }
        int rr = m.interpret ? m.interpret(e) : pkcs15ReadAny(*m.object, e, m.tryExplicit);
        if (rr != 1)
            return rr;
        if (m.object->getLength() != r)
            return EASN_NOMATCH;  // not DER: see Pkcs15Cursor::readMember
        *m.was = true;
        last = idx;
    }
    return cur.result();
}

void pkcs15Assign(ASNobject& dst, const ASNobject& src)
{
    if (&dst == &src)
        return;
    dst.clean();
    if (dst.copyObject(&src, 0) != 1)
        throw std::bad_alloc();
}
