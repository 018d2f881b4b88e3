// CHOICE base: choosing, reading, writing, measuring and digesting the chosen
// alternative, with the choice's own explicit outer identifier when tagged.
#define ASN_UNIT "libfmtasn/libasn/asnchoice"

#include "asnchoice.h"

#include <cstring>
#include <new>

#include "asnany.h"
#include "asnassert.h"

ASNchoice::ASNchoice(unsigned char t) : ASNobject(t), m_chosenObject(nullptr)
{
    tag = t;
    if (t & 0xC0) {
        flags |= ASN_FLAG_EXPLICIT;
        // getTag() of a tagged choice answers its outer identifier, `tag`.
        explTag = t;
    }
    else
        flags &= ~ASN_FLAG_EXPLICIT;
}

ASNchoice::~ASNchoice() {}

ASNobject** ASNchoice::checkedList() const
{
    ASNobject** objectList = getAllowedList();
    ASN_ASSERT(objectList != NULL);
    ASN_ASSERT(objectList[0] != NULL);
    return objectList;
}

void ASNchoice::copyFlags(ASNobject* p)
{
    const unsigned int bits = ASN_FLAG_CONST | ASN_FLAG_COPY | ASN_FLAG_CONSTRUCTED;
    flags = (flags & ~bits) | (p->flags & bits);
}

void ASNchoice::setChosen(ASNobject* p)
{
    m_chosenObject = p;
    if (p != nullptr)
        copyFlags(p);
}

void ASNchoice::setChosen(unsigned char t)
{
    ASNobject** list = checkedList();
    for (int i = 0; list[i] != nullptr; ++i) {
        if (list[i]->getTag() == t) {
            setChosen(list[i]);
            return;
        }
    }
    ASN_ASSERT(0);
}

void ASNchoice::setChosenIndex(int i)
{
    ASNobject** list = checkedList();
    if (i <= 0) {
        setChosen(list[0]);
        return;
    }
    for (int k = 0; list[k] != nullptr; ++k) {
        if (k == i) {
            setChosen(list[k]);
            return;
        }
    }
    ASN_ASSERT(0);
}

int ASNchoice::getChosenIndex() const
{
    ASNobject** list = getAllowedList();
    if (list == nullptr || list[0] == nullptr || m_chosenObject == nullptr)
        return -1;
    for (int i = 0; list[i] != nullptr; ++i)
        if (list[i] == m_chosenObject)
            return i;
    return -1;
}

int ASNchoice::getChosenTag() const
{
    ASN_ASSERT(m_chosenObject != NULL);
    return m_chosenObject->getTag();
}

unsigned char ASNchoice::getDefaultTag() const
{
    return m_chosenObject != nullptr ? m_chosenObject->getDefaultTag() : TAG_ANY;
}

// An alternative is identified by its outer identifier (getTag()), whether it is
// explicitly tagged or not.
bool ASNchoice::tagMatches(char t, const ASNobject& a) const
{
    return ((static_cast<unsigned char>(t) ^ a.getTag()) & ~0x20) == 0;
}

ASNobject* ASNchoice::findCandidate(ASNobject** list, std::function<bool(const ASNobject*)> pred) const
{
    if (list == nullptr)
        return nullptr;
    for (int i = 0; list[i] != nullptr; ++i)
        if (pred(list[i]))
            return list[i];
    return nullptr;
}

ASNobject* ASNchoice::findChosenByTag(char t, ASNobject** list) const
{
    ASNobject* p = findCandidate(list, [&](const ASNobject* a) {
        return (a->flags & ASN_FLAG_EXPLICIT) && tagMatches(t, *a);
    });
    if (p != nullptr)
        return p;
    return findCandidate(list, [&](const ASNobject* a) { return tagMatches(t, *a); });
}

ASNobject* ASNchoice::findChosenByReadingAll(GenericFile& file, ASNobject** list, long maxLen,
                                             unsigned char readFlags, long* result)
{
    *result = 0;
    if (list == nullptr)
        return nullptr;
    std::int64_t pos = file.get_pos();
    for (int i = 0; list[i] != nullptr; ++i) {
        if (file.set_pos(pos) != 0)
            break;
        long r = list[i]->read(&file, maxLen, readFlags);
        if (r > 0) {
            *result = r;
            return list[i];
        }
    }
    return nullptr;
}

long ASNchoice::read(GenericFile* file, long maxLen, unsigned char readFlags)
{
    ASNReadScope scope(this);
    const long r = readChoice(file, maxLen, readFlags);
    if (r <= 0)
        resetAfterFailedRead();
    return r;
}

long ASNchoice::readChoice(GenericFile* file, long maxLen, unsigned char readFlags)
{
    ASNobject** list = checkedList();
    if (maxLen == 0 || maxLen == 1)
        return EASN_NOMATCH;
    ASNDepthGuard depth;
    if (!depth.ok())
        return EASN_NOMATCH;
    long space = maxLen;
    long count = 0;
    long innerLen = -1;
    // The choice's own flags decide whether it has an outer header, never the
    // holder's read flags.
    const bool expl = (flags & ASN_FLAG_EXPLICIT) != 0;
    if (expl) {
        // The outer header of a tagged CHOICE is always constructed.
        const unsigned int saved = flags & ASN_FLAG_CONSTRUCTED;
        flags = (flags & ~ASN_FLAG_EXPLICIT) | ASN_FLAG_CONSTRUCTED;
        long len = maxLen;
        long h = read_header(file, &len);
        flags = (flags & ~ASN_FLAG_CONSTRUCTED) | saved | ASN_FLAG_EXPLICIT;
        if (h <= 0)
            return h;
        explTag = tag;
        if (!(tag & 0x20))
            return EASN_NOMATCH;
        count = h;
        if (len >= 0) {
            if (maxLen > 0 && h + len > maxLen)
                return EASN_NOMATCH;
            innerLen = len;
            space = len;
            if (space < 2)
                return EASN_NOMATCH;
        } else {
            space = maxLen > 0 ? maxLen - h : -1;
            if (maxLen > 0 && space < 4)
                return EASN_NOMATCH;
        }
    } else {
        flags &= ~ASN_FLAG_NDEF;
    }
    std::int64_t pos = file->get_pos();
    unsigned char b = 0;
    std::uint64_t got = 0;
    if (file->read(1, &b, &got) == -1)
        return EASN_FILE;
    if (file->set_pos(pos) != 0)
        return EASN_FILE;
    if (got != 1)
        return EASN_NOMATCH;

    // An alternative chosen last time may hold a view of an input now gone.
    resetReadChildren();
    m_chosenObject = nullptr;
    long r = 0;
    ASNobject* alt = findChosenByTag(static_cast<char>(b), list);
    if (alt != nullptr) {
        r = alt->read(file, space, readFlags);
    } else {
        alt = findChosenByReadingAll(*file, list, space, readFlags, &r);
        if (alt == nullptr)
            return EASN_NOMATCH;
    }
    setChosen(alt);
    if (r <= 0)
        return r < 0 ? r : EASN_NOMATCH;
    count += r;
    if (expl && innerLen >= 0 && r != innerLen)
        return EASN_NOMATCH;
    if (expl && (flags & ASN_FLAG_NDEF)) {
        if (maxLen > 0 && maxLen - count < 2)
            return EASN_NOMATCH;
        long e = readEndOfContents(file, maxLen > 0 ? maxLen - count : -1);
        if (e == EASN_FILE)
            return EASN_FILE;
        if (e != 2)
            return EASN_NOMATCH;
        count += 2;
    }
    return count;
}

long ASNchoice::write(GenericFile* file) const
{
    ASN_ASSERT(m_chosenObject != NULL);
    long total = 0;
    const bool expl = (flags & ASN_FLAG_EXPLICIT) != 0;
    const bool ndef = expl && (flags & ASN_FLAG_NDEF);
    if (expl) {
        if (file->write(1, &tag) != 0)
            return EASN_FILE;
        long l = write_length(file, ndef ? -1 : m_chosenObject->getLength());
        if (l <= 0)
            return EASN_FILE;
        total += 1 + l;
    }
    long r = m_chosenObject->write(file);
    if (r <= 0)
        return r;
    total += r;
    if (ndef) {
        if (writeEndOfContents(file) != 2)
            return EASN_FILE;
        total += 2;
    }
    return total;
}

long ASNchoice::getLength() const
{
    ASN_ASSERT(m_chosenObject != NULL);
    long n = m_chosenObject->getLength();
    if (!(flags & ASN_FLAG_EXPLICIT))
        return n;
    if (flags & ASN_FLAG_NDEF)
        return n + 4;
    return n + lenOfLen(n) + 1;
}

long ASNchoice::lenOfBody() const
{
    ASN_ASSERT(m_chosenObject != NULL);
    if (flags & ASN_FLAG_EXPLICIT)
        return m_chosenObject->getLength();
    return m_chosenObject->lenOfBody();
}

void ASNchoice::computeDigest(LvHash* hash) const
{
    ASN_ASSERT(m_chosenObject != NULL);
    const bool expl = (flags & ASN_FLAG_EXPLICIT) != 0;
    const bool ndef = expl && (flags & ASN_FLAG_NDEF);
    if (expl) {
        char hdr[12];
        hdr[0] = static_cast<char>(tag);
        long l = write_length(hdr + 1, ndef ? -1 : lenOfBody());
        updateDigest(hdr, l + 1, hash);
    }
    m_chosenObject->computeDigest(hash);
    if (ndef)
        digestOfNDefEndBytes(hash);
}

void ASNchoice::digestOfBody(LvHash* hash) const
{
    ASN_ASSERT(m_chosenObject != NULL);
    if (flags & ASN_FLAG_EXPLICIT)
        m_chosenObject->computeDigest(hash);
    else
        m_chosenObject->digestOfBody(hash);
}

long ASNchoice::read_contents(GenericFile* file, long len)
{
    ASN_ASSERT(m_chosenObject != NULL);
    if (flags & ASN_FLAG_EXPLICIT) {
        long r = m_chosenObject->read(file, len, static_cast<unsigned char>(flags & 0xFF));
        if (r > 0 && r != len)
            return EASN_NOMATCH;
        return r > 0 ? 1 : r;
    }
    return m_chosenObject->read_contents(file, len);
}

long ASNchoice::write_contents(GenericFile* file) const
{
    ASN_ASSERT(m_chosenObject != NULL);
    if (flags & ASN_FLAG_EXPLICIT) {
        long r = m_chosenObject->write(file);
        return r > 0 ? 1 : r;
    }
    return m_chosenObject->write_contents(file);
}

int ASNchoice::readAny(const ASNany* any)
{
    ASNobject** list = checkedList();
    unsigned char t = any->tag;
    const bool expl = (flags & ASN_FLAG_EXPLICIT) != 0;
    if (expl) {
        if (((t ^ tag) & ~0x20) != 0 || !(t & 0x20))
            return EASN_NOMATCH;
        tag |= 0x20;
        explTag = tag;
        if (any->lenOfBody() < 2)
            return EASN_NOMATCH;
        t = static_cast<unsigned char>(any->getMemory()[0]);
    }
    m_chosenObject = nullptr;
    for (int i = 0; list[i] != nullptr; ++i) {
        if (((t ^ list[i]->getTag()) & ~0x20) != 0)
            continue;
        if (expl) {
            long n = any->lenOfBody();
            MemFile m(const_cast<char*>(any->getMemory()), n, 0, 0);
            // A view is kept only when the holder's contents are themselves kept
            // in place; a holder's own copy may not outlive this call.
            long r = list[i]->read(&m, n, static_cast<unsigned char>(any->flags & ASN_FLAG_CONST));
            if (r <= 0)
                return static_cast<int>(r);
            if (r != n)
                return EASN_NOMATCH;
            setChosen(list[i]);
            return 1;
        }
        if (list[i]->readAny(any) == 1) {
            setChosen(list[i]);
            return 1;
        }
    }
    return EASN_NOMATCH;
}

long ASNchoice::doReadHeader(GenericFile* in, long* len)
{
    ASNobject** list = checkedList();
    ASN_ASSERT(streamCtx != NULL);
    if (streamCtx->headerState == 0) {
        unsigned char b = 0;
        std::uint64_t got = 0;
        if (in->read(1, &b, &got) == -1)
            return EASN_FILE;
        if (got != 1)
            return EASN_INCOMPLETE;
        ASNobject* alt = nullptr;
        for (int i = 0; list[i] != nullptr && alt == nullptr; ++i)
            if (((b ^ list[i]->getTag()) & ~0x20) == 0)
                alt = list[i];
        if (alt == nullptr)
            return EASN_NOMATCH;
        if (!(flags & ASN_FLAG_EXPLICIT) && !(alt->flags & ASN_FLAG_EXPLICIT)) {
            // The alternative's own form rules apply, as when it reads itself.
            if (!alt->acceptsIdentifier(b))
                return EASN_NOMATCH;
        }
        setChosen(alt);
        if (!(flags & ASN_FLAG_EXPLICIT))
            alt->tag = b;
        streamCtx->idConstructed = (b & 0x20) != 0;
        streamCtx->headerState = 1;
    }
    return doReadLength(in, len);
}

// Cleaning keeps the choice's own tagging as constructed: only the
// alternatives and the selection are reset.
void ASNchoice::clean()
{
    ASNobject** list = checkedList();
    for (int i = 0; list[i] != nullptr; ++i)
        list[i]->clean();
    m_chosenObject = nullptr;
}

void ASNchoice::copyFrom(const ASNchoice& other)
{
    ASNobject** list = checkedList();
    int i = other.getChosenIndex();
    for (int k = 0; list[k] != nullptr; ++k)
        if (k != i)
            list[k]->clean();
    m_chosenObject = nullptr;
    if (i < 0)
        return;
    ASNobject* target = nullptr;
    for (int k = 0; list[k] != nullptr; ++k)
        if (k == i)
            target = list[k];
    ASN_ASSERT(target != NULL);
    // copyObject takes a private copy when the flags ask to keep the encoding.
    int asnret = target->copyObject(other.getChosen(), flags & 0xFF);
    if (asnret == 1) {
        m_chosenObject = target;
        return;
    }
    if (asnret == EASN_FILE || asnret == EASN_MEM)
        throw std::bad_alloc();
    ASN_ASSERT(asnret == EASN_FILE || asnret == EASN_MEM);
}

ASNchoice& ASNchoice::operator=(const ASNchoice& other)
{
    if (this != &other)
        copyFrom(other);
    takeLengthForms(other);
    return *this;
}

bool ASNchoice::operator==(const ASNchoice& other) const
{
    int a = getChosenIndex();
    int b = other.getChosenIndex();
    if (a != b)
        return false;
    if (a < 0)
        return true;
    MemFile ma, mb;
    if (write_contents(&ma) <= 0 || other.write_contents(&mb) <= 0)
        return false;
    return ma.len == mb.len && (ma.len == 0 || std::memcmp(ma.pBuf, mb.pBuf, ma.len) == 0);
}
