// Reads, writes and builds a secret-key entry whose layout is selected by its tag byte. Three
// members exist side by side: keyObject for 0x30 and 0xA0 to 0xAD, otherKey for 0xAE, and
// genericKey for 0xAF. m_chosen says which of them counts, and for keyObject the tag completes the
// choice. Reading sets that choice from the tag found, after which writing, length, digest and the
// part getters go through it. The build methods either take an identifier and fill otherKey, or
// take an algorithm number and let memberFor pick the member.
#define ASN_UNIT "libpkcs15/asnpkcs15secretkeytype"
#include "asnpkcs15secretkeytype.h"

#include <new>
#include <vector>

#include "MemFile.h"
#include "ZirizException.h"
#include "libfmtasn/libasn/asnany.h"
#include "libfmtasn/libasn/asnassert.h"

namespace {

// Identifier texts of the key types and the algorithm they name, in the
// order they are tested.
const struct {
    const char* oid;
    // Several identifiers lead to one number, so the table cannot be turned round: giveKeyType
    // names the one text it writes for an algorithm.
    int algo;
} kAlgoIds[] = {
    {"1.0.18033.3.2.1", 15},         {"2.16.840.1.101.3.4.1.2", 15},  {"2.16.840.1.101.3.4.1.22", 15},
    {"2.16.840.1.101.3.4.1.42", 15}, {"1.0.18033.3.1.1", 5},          {"1.2.840.113549.3.7", 5},
    {"1.2.840.113549.1.12.1.3", 5},  {"1.2.840.113549.3.3", 1},       {"1.2.840.113549.3.2", 1},
    {"1.2.840.113549.1.12.1.6", 1},  {"1.3.14.3.2.6", 3},             {"1.3.14.3.2.7", 3},
};

// Default key lengths of the algorithms 3 to 13.
const unsigned long kDefaultBits[] = {64, 128, 192, 0, 0, 0, 0, 128, 96, 320, 320};

// The algorithms that have an identifier and a tag of their own; they
// decide which members a build may use.
bool hasAlgoEntry(int algo) { return algo == 1 || algo == 3 || algo == 5 || algo == 15; }

[[noreturn]] void noneChosen() { throw ZirizException("Nie wybrano obiektu"); }

}  // namespace

// A tag with both class bits clear becomes 0x30, and another gets the constructed bit: 0 gives
// 0x30, 0x83 gives 0xA3. The raw value stays in m_ownTag, from which clean works out the tag and
// choice again.
ASNPkcs15SecretKeyType::ASNPkcs15SecretKeyType(unsigned char tag)
    : ASNobject(0x30), keyObject((tag & 0xC0) == 0 ? 0x30 : static_cast<unsigned char>(tag | 0x20)),
      otherKey(0xAE), genericKey(0xAF), m_ownTag(tag), m_chosen(KEY_OBJECT)
{
    this->tag = (tag & 0xC0) == 0 ? 0x30 : static_cast<unsigned char>(tag | 0x20);
    flags |= ASN_FLAG_CONSTRUCTED;
    if (tag == 0xAE)
        m_chosen = OTHER_KEY;
}

ASNPkcs15SecretKeyType::~ASNPkcs15SecretKeyType() = default;

ASNobject* ASNPkcs15SecretKeyType::member(int m) const
{
    auto* self = const_cast<ASNPkcs15SecretKeyType*>(this);
    switch (m) {
    case KEY_OBJECT: return &self->keyObject;
    case OTHER_KEY: return &self->otherKey;
    case GENERIC_KEY: return &self->genericKey;
    default: return nullptr;
    }
}

void ASNPkcs15SecretKeyType::chooseKeyObjectTag(unsigned char t)
{
    // Tag and ASN_FLAG_TAGGED have to move together: 0x30 is the one untagged form, and the others
    // count as tagged.
    keyObject.tag = t;
    if (t == 0x30)
        keyObject.flags &= ~ASN_FLAG_TAGGED;
    else
        keyObject.flags |= ASN_FLAG_TAGGED;
}

// ---- reading ----

long ASNPkcs15SecretKeyType::read(GenericFile* file, long maxLen, unsigned char readFlags)
{
    if (maxLen == 0 || maxLen == 1)
        return EASN_NOMATCH;
    long count = 0;
    long space = maxLen;
    const bool expl = (flags & ASN_FLAG_EXPLICIT) != 0;
    const bool ndef = expl && (flags & ASN_FLAG_NDEF) != 0;
    if (expl) {
        unsigned char outer = 0;
        std::uint64_t got = 0;
        if (file->read(1, &outer, &got) == -1 || got != 1)
            return EASN_FILE;
        if (!(outer & 0x20))
            return EASN_NOMATCH;
        long len = 0;
        const long l = read_length(file, &len);
        if (l <= 0)
            return l;
        count = 1 + l;
        // The header comes off the limit, but a definite inner length replaces the result: with
        // maxLen 100 and a two-byte header space is 98, and a length of 40 makes it 40. A negative
        // length leaves 98.
        if (maxLen > 0)
            space = maxLen - count;
        if (len >= 0)
            space = len;
    }
    // The tag is just peeked at; the position goes back so that the selected member can read its
    // own header.
    const std::int64_t pos = file->get_pos();
    unsigned char b = 0;
    std::uint64_t got = 0;
    if (file->read(1, &b, &got) == -1 || file->set_pos(pos) != 0)
        return EASN_FILE;
    if (got != 1)
        return EASN_FILE;

    long r;
    int chosen;
    if (b == 0x30 || (b >= 0xA0 && b <= 0xAD)) {
        const unsigned char savedTag = keyObject.tag;
        const unsigned int savedFlags = keyObject.flags;
        // keyObject must carry the found tag before it reads. On failure tag and flags go back
        // together, so getChosenIndex answers as it did before the call.
        chooseKeyObjectTag(b);
        r = keyObject.read(file, space, readFlags);
        if (r > 0 && keyObject.tag != b)
            r = EASN_NOMATCH;
        if (r <= 0) {
            keyObject.tag = savedTag;
            keyObject.flags = savedFlags;
            return r;
        }
        chosen = KEY_OBJECT;
    } else if (b == 0xAE) {
        // Two layouts occur under 0xAE, so the whole element is first taken into memory, where
        // readMember can try both on the same bytes. The size comes from this read, as readMember
        // answers 1 and not a count.
        ASNany any(TAG_ANY);
        r = any.read(file, space, readFlags);
        if (r <= 0)
            return r;
        const int before = m_chosen;
        const int rr = readMember(&any, b);
        if (rr != 1) {
            m_chosen = before;
            return rr;
        }
        chosen = m_chosen;
    } else if (b == 0xAF) {
        // An earlier element under 0xAE may have left that tag on genericKey.
        genericKey.tag = 0xAF;
        r = genericKey.read(file, space, readFlags);
        if (r <= 0)
            return r;
        chosen = GENERIC_KEY;
    } else {
        return EASN_NOMATCH;
    }
    m_chosen = chosen;
    count += r;
    if (ndef) {
        // An indefinite-length wrapper ends with a two-byte marker, which is counted as well. A
        // missing marker is a mismatch, while a file error keeps its own code.
        const long e = readEndOfContents(file, maxLen > 0 ? maxLen - count : -1);
        if (e != 2)
            return e == EASN_FILE ? EASN_FILE : EASN_NOMATCH;
        count += 2;
    }
    return count;
}

int ASNPkcs15SecretKeyType::readAny(const ASNany* any)
{
    unsigned char t = any->tag;
    const ASNany* element = any;
    ASNany inner(TAG_ANY);
    if (flags & ASN_FLAG_EXPLICIT) {
        // The comparison leaves out the constructed bit, which is then required on its own: for
        // tag 0xA1 a t of 0x81 passes the first test and fails the second. A body under two bytes
        // cannot hold an inner element.
        if (((t ^ tag) & ~0x20) != 0 || !(t & 0x20) || any->lenOfBody() < 2)
            return EASN_NOMATCH;
        const long n = any->lenOfBody();
        if (inner.readFromBuff(any->getMemory(), n, 0) != n)
            return EASN_NOMATCH;
        element = &inner;
        t = inner.tag;
    }
    // readMember records a choice for otherKey and genericKey but not for keyObject, so keyObject
    // must be chosen beforehand. It also stays chosen when the element is refused.
    m_chosen = KEY_OBJECT;
    return readMember(element, t);
}

// The member the tag byte t selects takes the element.
int ASNPkcs15SecretKeyType::readMember(const ASNany* element, unsigned char t)
{
    int r;
    if (t == 0x30 || (t >= 0xA0 && t <= 0xAD)) {
        const unsigned char savedTag = keyObject.tag;
        const unsigned int savedFlags = keyObject.flags;
        chooseKeyObjectTag(t);
        r = keyObject.readAny(element);
        if (r != 1) {
            keyObject.tag = savedTag;
            keyObject.flags = savedFlags;
        }
    } else if (t == 0xAE) {
        r = otherKey.readAny(element);
        if (r == 1) {
            m_chosen = OTHER_KEY;
        } else if (r == EASN_NOMATCH) {
            // Not an identifier first: the [15] object under the tag [14].
            genericKey.tag = 0xAE;
            // A success leaves 0xAE on genericKey, so the entry is written again under the tag it
            // came with.
            r = genericKey.readAny(element);
            if (r == 1)
                m_chosen = GENERIC_KEY;
            else
                genericKey.tag = 0xAF;
        }
    } else if (t == 0xAF) {
        genericKey.tag = 0xAF;
        r = genericKey.readAny(element);
        if (r == 1)
            m_chosen = GENERIC_KEY;
    } else {
        r = EASN_NOMATCH;
    }
    return r;
}

// ---- writing ----

long ASNPkcs15SecretKeyType::write(GenericFile* file) const
{
    const ASNobject* m = getChosen();
    if (m == nullptr)
        noneChosen();
    long total = 0;
    const bool expl = (flags & ASN_FLAG_EXPLICIT) != 0;
    const bool ndef = expl && (flags & ASN_FLAG_NDEF) != 0;
    if (expl) {
        if (file->write(1, &tag) != 0)
            return EASN_FILE;
        const long l = write_length(file, ndef ? -1 : m->getLength());
        if (l <= 0)
            return EASN_FILE;
        total += 1 + l;
    }
    const long r = m->write(file);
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

void ASNPkcs15SecretKeyType::computeDigest(LvHash* hash) const
{
    if (getChosen() == nullptr)
        noneChosen();
    // The hash covers the full encoding, explicit wrapper included, so the entry is first written
    // to memory. When writing fails the hash stays untouched.
    MemFile out;
    if (write(&out) <= 0)
        return;
    updateDigest(reinterpret_cast<const char*>(out[0]), static_cast<long>(out.length()), hash);
}

long ASNPkcs15SecretKeyType::getLength() const
{
    const ASNobject* m = getChosen();
    if (m == nullptr)
        noneChosen();
    const long n = m->getLength();
    if (!(flags & ASN_FLAG_EXPLICIT))
        return n;
    // Four extra bytes: tag, one length byte and the two-byte end marker.
    if (flags & ASN_FLAG_NDEF)
        return n + 4;
    return n + lenOfLen(n) + 1;
}

// The entry has no body apart from its member, so read, write and getLength are complete in
// themselves, and this method and the two after it throw when called.
long ASNPkcs15SecretKeyType::lenOfBody() const
{
    throw ZirizException("ASNPkcs15SecretKeyType::lenOfBody(): FUNKCJA NIE POWINNA BYĆ WYWOŁYWANA");
}

long ASNPkcs15SecretKeyType::read_contents(GenericFile*, long)
{
    throw ZirizException("ASNPkcs15SecretKeyType::read_contents(): FUNKCJA NIE POWINNA BYĆ WYWOŁYWANA");
}

long ASNPkcs15SecretKeyType::write_contents(GenericFile*) const
{
    throw ZirizException("ASNPkcs15SecretKeyType::write_contents(): FUNKCJA NIE POWINNA BYĆ WYWOŁYWANA");
}

// Empties the three members and not just the chosen one. The tags that reading can alter are reset
// too, genericKey's to 0xAF and keyObject's by the rule of the constructor.
void ASNPkcs15SecretKeyType::clean()
{
    keyObject.clean();
    otherKey.clean();
    genericKey.clean();
    genericKey.tag = 0xAF;
    chooseKeyObjectTag((m_ownTag & 0xC0) == 0 ? 0x30 : static_cast<unsigned char>(m_ownTag | 0x20));
    m_chosen = m_ownTag == 0xAF ? GENERIC_KEY : m_ownTag == 0xAE ? OTHER_KEY : KEY_OBJECT;
}

// Copies through the encoding, so just the chosen member of other is carried over and the
// remaining two end up empty. A source that cannot be encoded raises std::bad_alloc.
ASNPkcs15SecretKeyType& ASNPkcs15SecretKeyType::operator=(const ASNPkcs15SecretKeyType& other)
{
    if (this == &other)
        return *this;
    std::vector<char> der;
    try {
        if (other.writeToVector(der) <= 0)
            throw std::bad_alloc();
    } catch (const ZirizException&) {
        throw std::bad_alloc();
    }
    // A trial read into a scratch object shows that the bytes can be decoded before clean discards
    // the present content.
    ASNPkcs15SecretKeyType copy(m_ownTag);
    if (copy.readFromBuff(der.data(), static_cast<long>(der.size()), 0) != static_cast<long>(der.size()))
        throw std::bad_alloc();
    clean();
    if (readFromBuff(der.data(), static_cast<long>(der.size()), 0) != static_cast<long>(der.size()))
        throw std::bad_alloc();
    return *this;
}

// ---- choosing ----

void ASNPkcs15SecretKeyType::setChosen(unsigned char t)
{
    if (t == 0x30 || (t >= 0xA0 && t <= 0xAD)) {
        chooseKeyObjectTag(t);
        m_chosen = KEY_OBJECT;
    } else if (t == 0xAE) {
        m_chosen = OTHER_KEY;
    } else if (t == 0xAF) {
        m_chosen = GENERIC_KEY;
    } else {
        throw ZirizException("Niepoprawny tag obiektu");
    }
}

void ASNPkcs15SecretKeyType::setChosenIndex(int index)
{
    if (index == 0)
        setChosen(static_cast<unsigned char>(0x30));
    else if (index >= 1 && index <= 14)
        setChosen(static_cast<unsigned char>(0xA0 + index - 1));
    else if (index == 15)
        m_chosen = OTHER_KEY;
    else if (index == 16)
        m_chosen = GENERIC_KEY;
    else
        throw ZirizException("Niepoprawny indeks obiektu");
}

void ASNPkcs15SecretKeyType::setChosen(ASNobject* m)
{
    if (m == &keyObject)
        m_chosen = KEY_OBJECT;
    else if (m == &otherKey)
        m_chosen = OTHER_KEY;
    else if (m == &genericKey)
        m_chosen = GENERIC_KEY;
    else
        ASN_ASSERT(0);
}

ASNobject* ASNPkcs15SecretKeyType::getChosen() const { return member(m_chosen); }

unsigned char ASNPkcs15SecretKeyType::getChosenTag() const
{
    const ASNobject* m = getChosen();
    return m != nullptr ? m->tag : 0;
}

int ASNPkcs15SecretKeyType::getChosenIndex() const
{
    switch (m_chosen) {
    case KEY_OBJECT:
        if (keyObject.tag == 0x30)
            return 0;
        // The reverse of setChosenIndex: 0xA5 gives 6.
        if (keyObject.tag >= 0xA0 && keyObject.tag <= 0xAD)
            return keyObject.tag - 0xA0 + 1;
        return -1;
    case OTHER_KEY: return 15;
    case GENERIC_KEY: return 16;
    default: return -1;
    }
}

// ---- algorithm and length ----

int ASNPkcs15SecretKeyType::getKeyAlgoFromObjectId(const ASNobjectId& oid)
{
    if (oid.lenOfBody() <= 0)
        return ALGO_UNKNOWN;
    for (const auto& e : kAlgoIds)
        if (oid == e.oid)
            return e.algo;
    return ALGO_UNKNOWN;
}

int ASNPkcs15SecretKeyType::getKeyAlgoFromObjectId(const char* dottedText)
{
    ASNobjectId oid(static_cast<unsigned char>(0));
    // Text that cannot be parsed throws, whereas a valid identifier missing from the table gives
    // ALGO_UNKNOWN.
    if (dottedText == nullptr || oid.build(dottedText) != 1)
        throw std::bad_alloc();
    return getKeyAlgoFromObjectId(oid);
}

const ASNobjectId* ASNPkcs15SecretKeyType::getAlgoObjectId() const
{
    switch (m_chosen) {
    case OTHER_KEY: return &otherKey.keyType;
    case GENERIC_KEY: return &genericKey.typeAttributes.keyType;
    default: return nullptr;
    }
}

int ASNPkcs15SecretKeyType::getKeyAlgo() const
{
    if (m_chosen == KEY_OBJECT) {
        if (keyObject.tag == 0x30)
            return ALGO_GENERIC;
        if (keyObject.tag >= 0xA0 && keyObject.tag <= 0xAD)
            return keyObject.tag - 0xA0 + 1;
        return ALGO_UNKNOWN;
    }
    const ASNobjectId* oid = getAlgoObjectId();
    return oid != nullptr ? getKeyAlgoFromObjectId(*oid) : ALGO_UNKNOWN;
}

// Once common secret-key attributes are present, three sources are asked in turn: the recorded
// length, the size of a direct value and the algorithm's default. 0 means that no length is known.
unsigned long ASNPkcs15SecretKeyType::getKeyLength() const
{
    const ASNPkcs15CommonSecretKeyAttributes* c = getCommonSecretKeyAttributesPtr();
    if (c == nullptr)
        return 0;
    if (c->wasKeyLen) {
        // Beyond 32 bits no key length is meant.
        const long n = c->keyLen.lenOfBody();
        const unsigned char* b = reinterpret_cast<const unsigned char*>(c->keyLen.getMemory());
        if (n <= 0 || b == nullptr || (b[0] & 0x80) != 0)
            return 0;
        unsigned long long v = 0;
        for (long i = 0; i < n; ++i) {
            // Testing before the shift keeps v within 40 bits, so it cannot overflow. Bytes 01 00
            // give 256; 01 00 00 00 00 passes this test up to the last byte and is turned down
            // after the loop.
            if (v > 0xFFFFFFFFull)
                return 0;
            v = (v << 8) | b[i];
        }
        return v > 0xFFFFFFFFull ? 0 : static_cast<unsigned long>(v);
    }
    const ASNPkcs15ObjectValue<ASNoctstr>* v = getObjectValuePtr();
    if (v != nullptr && v->getChosen() == &v->direct)
        return 8ul * static_cast<unsigned long>(v->direct.lenOfBody());
    const int algo = getKeyAlgo();
    // The table starts at algorithm 3: 5 takes entry 2, which is 192. Entries of 0 mean no
    // default.
    if (algo >= 3 && algo <= 13)
        return kDefaultBits[algo - 3];
    return 0;
}

// ---- parts of the chosen object ----

ASNPkcs15CommonObjectAttributes* ASNPkcs15SecretKeyType::getCommonObjectAttributesPtr() const
{
    // For otherKey the object lies one level down in keyAttr. The pointer leads into the member
    // chosen now and does not follow a later change of choice.
    auto* self = const_cast<ASNPkcs15SecretKeyType*>(this);
    switch (m_chosen) {
    case KEY_OBJECT: return &self->keyObject.commonObjectAttributes;
    case OTHER_KEY: return &self->otherKey.keyAttr.commonObjectAttributes;
    case GENERIC_KEY: return &self->genericKey.commonObjectAttributes;
    default: return nullptr;
    }
}

ASNPkcs15CommonKeyAttributes* ASNPkcs15SecretKeyType::getCommonKeyAttributesPtr() const
{
    auto* self = const_cast<ASNPkcs15SecretKeyType*>(this);
    switch (m_chosen) {
    case KEY_OBJECT: return &self->keyObject.classAttributes;
    case OTHER_KEY: return &self->otherKey.keyAttr.classAttributes;
    case GENERIC_KEY: return &self->genericKey.classAttributes;
    default: return nullptr;
    }
}

ASNPkcs15CommonSecretKeyAttributes* ASNPkcs15SecretKeyType::getCommonSecretKeyAttributesPtr() const
{
    auto* self = const_cast<ASNPkcs15SecretKeyType*>(this);
    switch (m_chosen) {
    // The secret-key attributes are optional, so unlike the neighbouring getters this one can give
    // null for a valid choice.
    case KEY_OBJECT: return keyObject.wasSubClassAttributes ? &self->keyObject.subClassAttributes : nullptr;
    case OTHER_KEY:
        return otherKey.keyAttr.wasSubClassAttributes ? &self->otherKey.keyAttr.subClassAttributes : nullptr;
    case GENERIC_KEY: return genericKey.wasSubClassAttributes ? &self->genericKey.subClassAttributes : nullptr;
    default: return nullptr;
    }
}

ASNPkcs15ObjectValue<ASNoctstr>* ASNPkcs15SecretKeyType::getObjectValuePtr() const
{
    auto* self = const_cast<ASNPkcs15SecretKeyType*>(this);
    switch (m_chosen) {
    case KEY_OBJECT: return &self->keyObject.typeAttributes.value;
    case OTHER_KEY: return &self->otherKey.keyAttr.typeAttributes.value;
    case GENERIC_KEY: return &self->genericKey.typeAttributes.value;
    default: return nullptr;
    }
}

// ---- building ----

int ASNPkcs15SecretKeyType::memberFor(int algo, int storage)
{
    // Algorithm 5 goes to otherKey by default and may also use the other two members. Algorithm 8
    // has no entry, so it gets keyObject by default and NONE for STORAGE_GENERIC_KEY.
    if (hasAlgoEntry(algo)) {
        switch (storage) {
        case STORAGE_DEFAULT: return OTHER_KEY;
        case STORAGE_KEY_OBJECT: return algo == ALGO_AES ? NONE : KEY_OBJECT;
        case STORAGE_OTHER_KEY: return OTHER_KEY;
        case STORAGE_GENERIC_KEY: return GENERIC_KEY;
        default: return NONE;
        }
    }
    return storage == STORAGE_DEFAULT || storage == STORAGE_KEY_OBJECT ? KEY_OBJECT : NONE;
}

bool ASNPkcs15SecretKeyType::setValue(int m, const ASNPkcs15Path* path, const unsigned char* bytes,
                                      unsigned long count, bool direct)
{
    const int before = m_chosen;
    // getObjectValuePtr goes by m_chosen, so the choice has to change before the value can be
    // looked up.
    m_chosen = m;
    ASNPkcs15ObjectValue<ASNoctstr>* v = getObjectValuePtr();
    if (v == nullptr) {
        m_chosen = before;
        return false;
    }
    try {
        // From here on a failure returns false with m chosen and its old value gone.
        v->clean();
        if (direct) {
            if (v->direct.build(reinterpret_cast<const char*>(bytes), bytes != nullptr ? count : 0) != 1)
                return false;
            v->setChosen(&v->direct);
            return true;
        }
        if (path != nullptr) {
            if (v->indirect.copyObject(path, 0) != 1)
                return false;
        }
        // A null path still selects the indirect form, left empty by the clean above.
        v->setChosen(&v->indirect);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool ASNPkcs15SecretKeyType::buildIndirectValue(const ASNobjectId& keyType, const ASNPkcs15Path* path)
{
    try {
        otherKey.keyType = keyType;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return setValue(OTHER_KEY, path, nullptr, 0, false);
}

bool ASNPkcs15SecretKeyType::buildIndirectValue(const char* dottedText, const ASNPkcs15Path* path)
{
    ASNobjectId oid(static_cast<unsigned char>(0));
    // Parsing into a local identifier leaves this object unchanged when the text is bad.
    if (dottedText == nullptr || oid.build(dottedText) != 1)
        return false;
    return buildIndirectValue(oid, path);
}

bool ASNPkcs15SecretKeyType::buildIndirectValue(int algo, int storage, const ASNPkcs15Path* path)
{
    const int m = memberFor(algo, storage);
    // The order of the tests counts: a refused storage touches nothing, and the identifier is
    // given only after the value is in place.
    return m != NONE && setValue(m, path, nullptr, 0, false) && giveKeyType(m, algo);
}

bool ASNPkcs15SecretKeyType::buildDirectValue(const ASNobjectId& keyType, const unsigned char* bytes,
                                              unsigned long count)
{
    try {
        otherKey.keyType = keyType;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return setValue(OTHER_KEY, nullptr, bytes, count, true);
}

bool ASNPkcs15SecretKeyType::buildDirectValue(const char* dottedText, const unsigned char* bytes, unsigned long count)
{
    ASNobjectId oid(static_cast<unsigned char>(0));
    if (dottedText == nullptr || oid.build(dottedText) != 1)
        return false;
    return buildDirectValue(oid, bytes, count);
}

bool ASNPkcs15SecretKeyType::buildDirectValue(int algo, int storage, const unsigned char* bytes, unsigned long count)
{
    const int m = memberFor(algo, storage);
    return m != NONE && setValue(m, nullptr, bytes, count, true) && giveKeyType(m, algo);
}

// A member with a key-type identifier that has none yet gets the
// algorithm's own, so that the entry written can be read again; an
// identifier already set is kept.
bool ASNPkcs15SecretKeyType::giveKeyType(int m, int algo)
{
    ASNobjectId* keyType = m == OTHER_KEY     ? &otherKey.keyType
                           : m == GENERIC_KEY ? &genericKey.typeAttributes.keyType
                                              : nullptr;
    if (keyType == nullptr || keyType->lenOfBody() > 0)
        return true;
    // These four texts also stand in kAlgoIds, with the numbers 1, 3, 5 and 15; a text missing
    // there would make an entry read back as ALGO_UNKNOWN.
    const char* text = algo == ALGO_RC2    ? "1.2.840.113549.3.3"
                       : algo == ALGO_DES  ? "1.3.14.3.2.6"
                       : algo == ALGO_DES3 ? "1.0.18033.3.1.1"
                       : algo == ALGO_AES  ? "1.0.18033.3.2.1"
                                           : nullptr;
    try {
        return text != nullptr && keyType->build(text) == 1;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
