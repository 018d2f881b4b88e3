#include "asnpkcs15util.h"

#include <new>

#include "MemFile.h"

namespace {

// Whether `n` octets are a run of whole TLVs with definite, minimal lengths,
// at every level of constructed values (inside constructed strings too).
bool definiteTlvs(const unsigned char* p, long n, int depth)
{
    if (depth > ASN_MAX_DEPTH)
        return false;
    long i = 0;
    while (i < n) {
        const unsigned char id = p[i++];
        if ((id & 0x1F) == 0x1F) {
            // High tag number: continuation octets, the first not 0x80.
            if (i >= n || p[i] == 0x80)
                return false;
            int k = 0;
            while (i < n && (p[i] & 0x80) != 0) {
                if (++k > 4)
                    return false;
                ++i;
            }
            if (i >= n)
                return false;
            ++i;
        }
        if (i >= n)
            return false;
        const unsigned char l0 = p[i++];
        long len = 0;
        if (l0 < 0x80) {
            len = l0;
        } else {
            const int octets = l0 & 0x7F;
            // 0x80 is the indefinite form; more than four octets never fits.
            if (octets == 0 || octets > 4 || n - i < octets || p[i] == 0)
                return false;
            for (int k = 0; k < octets; ++k)
                len = (len << 8) | p[i++];
            if (len < 0x80 || (octets > 1 && len < (1L << (8 * (octets - 1)))))
                return false;
        }
        if (len > n - i)
            return false;
        if ((id & 0x20) != 0 && !definiteTlvs(p + i, len, depth + 1))
            return false;
        i += len;
    }
    return true;
}

// Card data is DER: a value that keeps an indefinite or non-minimal length
// anywhere inside (as constructed strings and opaque elements do) would not
// be copied or rebuilt in the form it came in, so it is refused.
}  // namespace

bool pkcs15KeepsDerForm(const ASNobject& m)
{
    if (m.getFlags() & (ASN_FLAG_NDEF | ASN_FLAG_EXPL_NDEF))
        return false;
    MemFile out;
    try {
        if (m.write(&out) <= 0)
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    const long n = static_cast<long>(out.length());
    return n == m.getLength() && definiteTlvs(n > 0 ? out[0] : nullptr, n, 0);
}

long Pkcs15Cursor::readMember(ASNobject& m)
{
    if (remaining() <= 0)
        return EASN_NOMATCH;
    // A tagged member takes any tag number of its class on reading: the
    // number is checked here (a CHOICE checks its alternatives itself).
    const unsigned char want = m.getTag();
    const bool checkTag = want != TAG_ANY && dynamic_cast<ASNchoice*>(&m) == nullptr;
    long r = m.read(file, remaining(), 0);
    if (r > 0)
        consumed += r;
    if (r > 0 && checkTag && ((m.getTag() ^ want) & ~0x20) != 0)
        return EASN_NOMATCH;
    // An element in another form than DER would not be written back as it came.
    if (r > 0 && (m.getLength() != r || !pkcs15KeepsDerForm(m)))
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
    if (r > 0 && (e.getLength() != r || !pkcs15KeepsDerForm(e)))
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

bool pkcs15ChoicePeekMatches(const ASNchoice& choice, GenericFile* file)
{
    if (choice.getFlags() & ASN_FLAG_EXPLICIT)
        return true;
    const std::int64_t pos = file->get_pos();
    unsigned char b = 0;
    std::uint64_t got = 0;
    const int r = file->read(1, &b, &got);
    // A stream failure is left to the base to report.
    if (file->set_pos(pos) != 0 || r == -1)
        return true;
    if (got != 1)
        return false;
    ASNobject** list = choice.getAllowedList();
    for (int i = 0; list != nullptr && list[i] != nullptr; ++i)
        if (((b ^ list[i]->getTag()) & ~0x20) == 0)
            return true;
    return false;
}

long pkcs15ReadChoice(ASNchoice& choice, GenericFile* file, long maxLen, unsigned char readFlags)
{
    if (!pkcs15ChoicePeekMatches(choice, file)) {
        choice.setChosen(static_cast<ASNobject*>(nullptr));
        return EASN_NOMATCH;
    }
    long r = choice.ASNchoice::read(file, maxLen, readFlags);
    if (r > 0 && (choice.getLength() != r || !pkcs15KeepsDerForm(choice)))
        return EASN_NOMATCH;
    return r;
}
