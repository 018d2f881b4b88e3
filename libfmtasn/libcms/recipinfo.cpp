// Recipient structures of an enveloped message: reading, writing, measuring,
// digesting and copying.
#define ASN_UNIT "libfmtasn/libcms/recipinf"

#include "recipinfo.h"

#include <memory>
#include <new>

#include "asnassert.h"
#include "seqparts.h"

namespace {

const unsigned int kReadStateFlags = ASN_FLAG_CONST | ASN_FLAG_COPY | ASN_FLAG_OWNCOPY;

// A failed read of an optional part: the object model's negative codes pass,
// anything else is a mismatch.
long failure(long r) { return r < 0 ? r : EASN_NOMATCH; }

// Deep copy of an owned optional part through its encoding.
template <class T, class Make>
void copyOptional(T*& dst, const T* src, Make make)
{
    delete dst;
    dst = nullptr;
    if (src == nullptr)
        return;
    std::unique_ptr<T> copy(make());
    copy->tag = src->tag;
    int r = copy->copyObject(src, 0);
    if (r != 1)
        throw std::bad_alloc();
    dst = copy.release();
}

// Reads the element after `used` octets of `length` as a raw value of any
// identifier.
long readElement(ASNany& el, GenericFile* file, long remaining)
{
    el.flags |= ASN_FLAG_TAGGED;
    return el.read(file, remaining, 0);
}

}  // namespace

// ---------------------------------------------------------------------------
// OtherKeyAttribute

OtherKeyAttribute::OtherKeyAttribute(unsigned char t) : ASNsequenceF(t), keyAttrId(0), keyAttr(nullptr) {}

OtherKeyAttribute::~OtherKeyAttribute() { delete keyAttr; }

OtherKeyAttribute& OtherKeyAttribute::operator=(const OtherKeyAttribute& other)
{
    if (this == &other)
        return *this;
    keyAttrId = other.keyAttrId;
    delete keyAttr;
    keyAttr = nullptr;
    if (other.keyAttr != nullptr) {
        std::unique_ptr<ASNany> copy(new ASNany(TAG_ANY));
        *copy = *other.keyAttr;
        keyAttr = copy.release();
    }
    takeLengthForms(other);
    return *this;
}

long OtherKeyAttribute::read_contents(GenericFile* file, long length)
{
    long used = keyAttrId.read(file, length, 0);
    if (used <= 0)
        return used;
    if (used >= length)
        return used == length ? 1 : EASN_NOMATCH;
    ASNany element(TAG_ANY);
    long r = element.read(file, length - used, 0);
    if (r <= 0)
        return EASN_NOMATCH;
    delete keyAttr;
    keyAttr = new (std::nothrow) ASNany(TAG_ANY);
    if (keyAttr == nullptr)
        return EASN_NOMATCH;
    try {
        *keyAttr = element;
    } catch (const std::bad_alloc&) {
        delete keyAttr;
        keyAttr = nullptr;
        return EASN_NOMATCH;
    }
    return used + r == length ? 1 : EASN_NOMATCH;
}

long OtherKeyAttribute::write_contents(GenericFile* file) const
{
    long r = keyAttrId.write(file);
    if (r <= 0)
        return r;
    if (keyAttr != nullptr && keyAttr->write(file) <= 0)
        return EASN_NOMATCH;
    return 1;
}

long OtherKeyAttribute::lenOfBody() const
{
    return keyAttrId.getLength() + (keyAttr != nullptr ? keyAttr->getLength() : 0);
}

void OtherKeyAttribute::digestOfBody(LvHash* hash) const
{
    keyAttrId.computeDigest(hash);
    if (keyAttr != nullptr)
        keyAttr->computeDigest(hash);
}

// ---------------------------------------------------------------------------
// RecipientKeyIdentifier

RecipientKeyIdentifier::RecipientKeyIdentifier(unsigned char t)
    : ASNsequenceF(t), subjectKeyIdentifier(0), date(nullptr), other(nullptr)
{
}

RecipientKeyIdentifier::~RecipientKeyIdentifier()
{
    delete date;
    delete other;
}

RecipientKeyIdentifier& RecipientKeyIdentifier::operator=(const RecipientKeyIdentifier& src)
{
    if (this == &src)
        return *this;
    subjectKeyIdentifier = src.subjectKeyIdentifier;
    copyOptional(date, src.date, [] { return new ASNgenTime(); });
    copyOptional(other, src.other, [] { return new OtherKeyAttribute(); });
    takeLengthForms(src);
    return *this;
}

long RecipientKeyIdentifier::read_contents(GenericFile* file, long length)
{
    long used = subjectKeyIdentifier.read(file, length, 0);
    if (used <= 0)
        return used;
    if (used >= length)
        return used == length ? 1 : EASN_NOMATCH;
    ASNany element(TAG_ANY);
    long r = readElement(element, file, length - used);
    if (r <= 0)
        return failure(r);
    used += r;
    std::unique_ptr<ASNgenTime> time(new ASNgenTime());
    const ASNany* otherElement = &element;
    ASNany next(TAG_ANY);
    if (time->readAny(&element) == 1) {
        delete date;
        date = time.release();
        otherElement = nullptr;
        if (used < length) {
            r = readElement(next, file, length - used);
            if (r <= 0)
                return failure(r);
            used += r;
            otherElement = &next;
        }
    }
    if (otherElement != nullptr) {
        std::unique_ptr<OtherKeyAttribute> attr(new OtherKeyAttribute());
        if (attr->readAny(otherElement) != 1)
            return EASN_NOMATCH;
        delete other;
        other = attr.release();
    }
    return used == length ? 1 : EASN_NOMATCH;
}

long RecipientKeyIdentifier::write_contents(GenericFile* file) const
{
    long r = subjectKeyIdentifier.write(file);
    if (r <= 0)
        return r;
    if (date != nullptr && date->write(file) <= 0)
        return EASN_NOMATCH;
    if (other != nullptr && other->write(file) <= 0)
        return EASN_NOMATCH;
    return 1;
}

long RecipientKeyIdentifier::lenOfBody() const
{
    long n = subjectKeyIdentifier.getLength();
    if (date != nullptr)
        n += date->getLength();
    if (other != nullptr)
        n += other->getLength();
    return n;
}

void RecipientKeyIdentifier::digestOfBody(LvHash* hash) const
{
    subjectKeyIdentifier.computeDigest(hash);
    if (date != nullptr)
        date->computeDigest(hash);
    if (other != nullptr)
        other->computeDigest(hash);
}

// ---------------------------------------------------------------------------
// KeyAgreeRecipientIdentifier

KeyAgreeRecipientIdentifier::KeyAgreeRecipientIdentifier(unsigned char t) : ASNchoice(t), rKeyId(0xA0)
{
    m_list[0] = &issuerAndSerialNumber;
    m_list[1] = &rKeyId;
    m_list[2] = nullptr;
}

KeyAgreeRecipientIdentifier::~KeyAgreeRecipientIdentifier() {}

KeyAgreeRecipientIdentifier& KeyAgreeRecipientIdentifier::operator=(const KeyAgreeRecipientIdentifier& other)
{
    ASNchoice::operator=(other);
    return *this;
}

ASNobject** KeyAgreeRecipientIdentifier::getAllowedList() const { return const_cast<ASNobject**>(m_list); }

// ---------------------------------------------------------------------------
// RecipientEncryptedKey

RecipientEncryptedKey::RecipientEncryptedKey(unsigned char t) : ASNsequenceF(t), rid(0), encryptedKey(0) {}

RecipientEncryptedKey::~RecipientEncryptedKey() {}

RecipientEncryptedKey& RecipientEncryptedKey::operator=(const RecipientEncryptedKey& other)
{
    if (this == &other)
        return *this;
    rid = other.rid;
    encryptedKey = other.encryptedKey;
    takeLengthForms(other);
    return *this;
}

long RecipientEncryptedKey::read_contents(GenericFile* file, long length)
{
    long used = rid.read(file, length, 0);
    if (used <= 0)
        return used;
    if (used >= length)
        return EASN_NOMATCH;
    long r = encryptedKey.read(file, length - used, 0);
    if (r <= 0)
        return r;
    return used + r == length ? 1 : EASN_NOMATCH;
}

long RecipientEncryptedKey::write_contents(GenericFile* file) const
{
    long r = rid.write(file);
    if (r <= 0)
        return r;
    r = encryptedKey.write(file);
    return r <= 0 ? r : 1;
}

long RecipientEncryptedKey::lenOfBody() const { return rid.getLength() + encryptedKey.getLength(); }

void RecipientEncryptedKey::digestOfBody(LvHash* hash) const
{
    rid.computeDigest(hash);
    encryptedKey.computeDigest(hash);
}

// ---------------------------------------------------------------------------
// OriginatorPublicKey

OriginatorPublicKey::OriginatorPublicKey(unsigned char t) : ASNsequenceF(t), algorithm(0x30), publicKey(0) {}

OriginatorPublicKey::~OriginatorPublicKey() {}

OriginatorPublicKey& OriginatorPublicKey::operator=(const OriginatorPublicKey& other)
{
    if (this == &other)
        return *this;
    algorithm = other.algorithm;
    publicKey = other.publicKey;
    takeLengthForms(other);
    return *this;
}

long OriginatorPublicKey::read_contents(GenericFile* file, long length)
{
    long used = algorithm.read(file, length, 0);
    if (used <= 0)
        return used;
    if (used >= length)
        return EASN_NOMATCH;
    long r = publicKey.read(file, length - used, 0);
    if (r <= 0)
        return r;
    return used + r == length ? 1 : EASN_NOMATCH;
}

long OriginatorPublicKey::write_contents(GenericFile* file) const
{
    long r = algorithm.write(file);
    if (r <= 0)
        return r;
    r = publicKey.write(file);
    return r <= 0 ? r : 1;
}

long OriginatorPublicKey::lenOfBody() const { return algorithm.getLength() + publicKey.getLength(); }

void OriginatorPublicKey::digestOfBody(LvHash* hash) const
{
    algorithm.computeDigest(hash);
    publicKey.computeDigest(hash);
}

// ---------------------------------------------------------------------------
// OriginatorIdentifierOrKey

OriginatorIdentifierOrKey::OriginatorIdentifierOrKey(unsigned char t)
    : ASNchoice(t), subjectKeyIdentifier(0xA0), originatorKey(0xA1)
{
    subjectKeyIdentifier.flags |= ASN_FLAG_TAGGED;
    originatorKey.flags |= ASN_FLAG_TAGGED;
    m_list[0] = &issuerAndSerialNumber;
    m_list[1] = &subjectKeyIdentifier;
    m_list[2] = &originatorKey;
    m_list[3] = nullptr;
}

OriginatorIdentifierOrKey::~OriginatorIdentifierOrKey() {}

OriginatorIdentifierOrKey& OriginatorIdentifierOrKey::operator=(const OriginatorIdentifierOrKey& other)
{
    ASNchoice::operator=(other);
    return *this;
}

ASNobject** OriginatorIdentifierOrKey::getAllowedList() const { return const_cast<ASNobject**>(m_list); }

// ---------------------------------------------------------------------------
// KeyTransRecipientInfo

KeyTransRecipientInfo::KeyTransRecipientInfo(unsigned char)
    : ASNsequenceF(0), version(0), keyEncryptionAlgorithm(0x30), encryptedKey(0)
{
    version = 0ULL;
}

KeyTransRecipientInfo::~KeyTransRecipientInfo() {}

KeyTransRecipientInfo& KeyTransRecipientInfo::operator=(const KeyTransRecipientInfo& other)
{
    if (this == &other)
        return *this;
    version = other.version;
    rid = other.rid;
    keyEncryptionAlgorithm = other.keyEncryptionAlgorithm;
    encryptedKey = other.encryptedKey;
    takeLengthForms(other);
    return *this;
}

long KeyTransRecipientInfo::read_contents(GenericFile* file, long length)
{
    const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
    long used = version.read(file, length, f);
    if (used <= 0)
        return used;
    if (used >= length)
        return EASN_NOMATCH;
    const std::int64_t pos = file->get_pos();
    long r = rid.read(file, length - used, f);
    if (r > 0) {
        used += r;
        r = seqparts::readNext(keyEncryptionAlgorithm, file, length, used, f);
    } else {
        // The algorithm may come before the identifier.
        if (pos < 0 || file->set_pos(pos) != 0)
            return EASN_FILE;
        r = seqparts::readNext(keyEncryptionAlgorithm, file, length, used, f);
        if (r > 0)
            r = seqparts::readNext(rid, file, length, used, f);
    }
    if (r <= 0)
        return r;
    r = seqparts::readNext(encryptedKey, file, length, used, f);
    if (r <= 0)
        return r;
    return used == length ? 1 : EASN_NOMATCH;
}

long KeyTransRecipientInfo::write_contents(GenericFile* file) const
{
    return seqparts::write(file, {&version, &rid, &keyEncryptionAlgorithm, &encryptedKey});
}

long KeyTransRecipientInfo::lenOfBody() const
{
    return version.getLength() + rid.getLength() + keyEncryptionAlgorithm.getLength() + encryptedKey.getLength();
}

void KeyTransRecipientInfo::digestOfBody(LvHash* hash) const
{
    version.computeDigest(hash);
    rid.computeDigest(hash);
    keyEncryptionAlgorithm.computeDigest(hash);
    encryptedKey.computeDigest(hash);
}

// ---------------------------------------------------------------------------
// KeyAgreeRecipientInfo

KeyAgreeRecipientInfo::KeyAgreeRecipientInfo(unsigned char t)
    : ASNsequenceF(t), version(0), originator(0xA0), ukm(nullptr), keyEncryptionAlgorithm(0x30),
      recipientEncryptedKeys(0)
{
}

KeyAgreeRecipientInfo::~KeyAgreeRecipientInfo() { delete ukm; }

KeyAgreeRecipientInfo& KeyAgreeRecipientInfo::operator=(const KeyAgreeRecipientInfo& other)
{
    if (this == &other)
        return *this;
    version = other.version;
    originator.tag = other.originator.tag;
    originator.inner = other.originator.inner;
    copyOptional(ukm, other.ukm, [] { return new ASNexpl<ASNoctstr>(0xA1); });
    keyEncryptionAlgorithm = other.keyEncryptionAlgorithm;
    recipientEncryptedKeys = other.recipientEncryptedKeys;
    takeLengthForms(other);
    return *this;
}

long KeyAgreeRecipientInfo::read_contents(GenericFile* file, long length)
{
    long used = version.read(file, length, 0);
    if (used <= 0)
        return used;
    if (used >= length)
        return EASN_NOMATCH;
    long r = originator.read(file, length - used, 0);
    if (r <= 0)
        return r;
    used += r;
    if (used >= length)
        return EASN_NOMATCH;
    ASNany element(TAG_ANY);
    r = readElement(element, file, length - used);
    if (r <= 0)
        return EASN_NOMATCH;
    used += r;
    if (element.tag == 0xA1) {
        std::unique_ptr<ASNexpl<ASNoctstr>> material(new ASNexpl<ASNoctstr>(0xA1));
        if (material->readAny(&element) != 1)
            return EASN_NOMATCH;
        material->tag = element.tag;
        delete ukm;
        ukm = material.release();
        if (used >= length)
            return EASN_NOMATCH;
        r = keyEncryptionAlgorithm.read(file, length - used, 0);
        if (r <= 0)
            return r;
        used += r;
    } else if (keyEncryptionAlgorithm.readAny(&element) != 1) {
        return EASN_NOMATCH;
    }
    if (used >= length)
        return EASN_NOMATCH;
    r = recipientEncryptedKeys.read(file, length - used, 0);
    if (r <= 0)
        return r;
    return used + r == length ? 1 : EASN_NOMATCH;
}

long KeyAgreeRecipientInfo::write_contents(GenericFile* file) const
{
    long r = version.write(file);
    if (r <= 0)
        return r;
    r = originator.write(file);
    if (r <= 0)
        return r;
    if (ukm != nullptr && ukm->write(file) <= 0)
        return EASN_NOMATCH;
    r = keyEncryptionAlgorithm.write(file);
    if (r <= 0)
        return r;
    r = recipientEncryptedKeys.write(file);
    return r <= 0 ? r : 1;
}

long KeyAgreeRecipientInfo::lenOfBody() const
{
    long n = version.getLength() + originator.getLength() + keyEncryptionAlgorithm.getLength() +
             recipientEncryptedKeys.getLength();
    if (ukm != nullptr)
        n += ukm->getLength();
    return n;
}

void KeyAgreeRecipientInfo::digestOfBody(LvHash* hash) const
{
    version.computeDigest(hash);
    originator.computeDigest(hash);
    if (ukm != nullptr)
        ukm->computeDigest(hash);
    keyEncryptionAlgorithm.computeDigest(hash);
    recipientEncryptedKeys.computeDigest(hash);
}

// ---------------------------------------------------------------------------
// KEKIdentifier, KEKRecipientInfo, PasswordRecipientInfo


KEKIdentifier::KEKIdentifier() : ASNsequenceF(0), keyIdentifier(0) {}

KEKIdentifier::~KEKIdentifier() {}

long KEKIdentifier::read_contents(GenericFile* file, long length)
{
    return seqparts::read(file, length, seqparts::readFlags(*this), {&keyIdentifier});
}

long KEKIdentifier::write_contents(GenericFile* file) const
{
    long r = keyIdentifier.write(file);
    return r <= 0 ? r : 1;
}

long KEKIdentifier::lenOfBody() const { return keyIdentifier.getLength(); }

void KEKIdentifier::digestOfBody(LvHash* hash) const { keyIdentifier.computeDigest(hash); }

KEKRecipientInfo::KEKRecipientInfo(unsigned char t)
    : ASNsequenceF(t), version(0), keyEncryptionAlgorithm(0x30), encryptedKey(0)
{
    version = 4ULL;
}

KEKRecipientInfo::~KEKRecipientInfo() {}

long KEKRecipientInfo::read_contents(GenericFile* file, long length)
{
    return seqparts::read(file, length, seqparts::readFlags(*this),
                          {&version, &kekid, &keyEncryptionAlgorithm, &encryptedKey});
}

long KEKRecipientInfo::write_contents(GenericFile* file) const
{
    return seqparts::write(file, {&version, &kekid, &keyEncryptionAlgorithm, &encryptedKey});
}

long KEKRecipientInfo::lenOfBody() const
{
    return version.getLength() + kekid.getLength() + keyEncryptionAlgorithm.getLength() + encryptedKey.getLength();
}

void KEKRecipientInfo::digestOfBody(LvHash* hash) const
{
    version.computeDigest(hash);
    kekid.computeDigest(hash);
    keyEncryptionAlgorithm.computeDigest(hash);
    encryptedKey.computeDigest(hash);
}

PasswordRecipientInfo::PasswordRecipientInfo(unsigned char t)
    : ASNsequenceF(t), version(0), keyEncryptionAlgorithm(0x30), encryptedKey(0)
{
}

PasswordRecipientInfo::~PasswordRecipientInfo() {}

long PasswordRecipientInfo::read_contents(GenericFile* file, long length)
{
    return seqparts::read(file, length, seqparts::readFlags(*this),
                          {&version, &keyEncryptionAlgorithm, &encryptedKey});
}

long PasswordRecipientInfo::write_contents(GenericFile* file) const
{
    return seqparts::write(file, {&version, &keyEncryptionAlgorithm, &encryptedKey});
}

long PasswordRecipientInfo::lenOfBody() const
{
    return version.getLength() + keyEncryptionAlgorithm.getLength() + encryptedKey.getLength();
}

void PasswordRecipientInfo::digestOfBody(LvHash* hash) const
{
    version.computeDigest(hash);
    keyEncryptionAlgorithm.computeDigest(hash);
    encryptedKey.computeDigest(hash);
}

// ---------------------------------------------------------------------------
// RecipientInfo

RecipientInfo::RecipientInfo(unsigned char t)
    : ASNchoice(t), ktri(0), kari(0xA1), kekri(0xA2), pwri(0xA3), unhandled(TAG_ANY)
{
    m_list[0] = &ktri;
    m_list[1] = &kari;
    m_list[2] = &kekri;
    m_list[3] = &pwri;
    m_list[4] = nullptr;
    setChosen(&ktri);
}

RecipientInfo::~RecipientInfo() {}

ASNobject** RecipientInfo::getAllowedList() const { return const_cast<ASNobject**>(m_list); }

ASNobject* RecipientInfo::alternativeFor(unsigned char id)
{
    switch (id) {
    case 0x30:
        return &ktri;
    case 0xA1:
        return &kari;
    case 0xA2:
        return &kekri;
    case 0xA3:
        return &pwri;
    default:
        return nullptr;
    }
}

RecipientInfo& RecipientInfo::operator=(const RecipientInfo& other)
{
    if (this == &other)
        return *this;
    if (other.isUnhandled()) {
        ASNchoice::clean();
        unhandled.flags &= ~kReadStateFlags;
        unhandled = other.unhandled;
        setChosen(&unhandled);
        return *this;
    }
    unhandled.clean();
    ASNchoice::operator=(other);
    if (m_chosenObject == nullptr)
        setChosen(&ktri);
    return *this;
}

void RecipientInfo::clean()
{
    ASNchoice::clean();
    unhandled.clean();
    setChosen(&ktri);
}

long RecipientInfo::read(GenericFile* file, long maxLen, unsigned char readFlags)
{
    if (maxLen == 0 || maxLen == 1)
        return EASN_NOMATCH;
    ASNDepthGuard depth;
    if (!depth.ok())
        return EASN_NOMATCH;
    const std::int64_t pos = file->get_pos();
    if (pos < 0)
        return EASN_FILE;
    unsigned char b = 0;
    std::uint64_t got = 0;
    if (file->read(1, &b, &got) == -1 || file->set_pos(pos) != 0)
        return EASN_FILE;
    if (got != 1)
        return EASN_NOMATCH;
    ASNchoice::clean();
    unhandled.clean();
    m_chosenObject = nullptr;
    ASNobject* alt = alternativeFor(b);
    if (alt != nullptr) {
        long r = alt->read(file, maxLen, readFlags);
        if (r > 0) {
            setChosen(alt);
            return r;
        }
        if (r < 0)
            return r;
        // A recipient of a form not handled here is kept as it came.
        alt->clean();
        if (file->set_pos(pos) != 0)
            return EASN_FILE;
    }
    unhandled.flags &= ~kReadStateFlags;
    long r = unhandled.read(file, maxLen, readFlags);
    if (r <= 0)
        return r;
    setChosen(&unhandled);
    return r;
}

long RecipientInfo::doReadHeader(GenericFile* in, long* len)
{
    ASN_ASSERT(streamCtx != NULL);
    if (streamCtx->headerState == 0) {
        unsigned char b = 0;
        std::uint64_t got = 0;
        if (in->read(1, &b, &got) == -1)
            return EASN_FILE;
        if (got != 1)
            return EASN_INCOMPLETE;
        // Identifiers of more than one octet and the end-of-contents octet
        // start no value.
        if ((b & 0x1F) == 0x1F || b == 0)
            return EASN_NOMATCH;
        ASNchoice::clean();
        unhandled.clean();
        unhandled.flags &= ~kReadStateFlags;
        ASNobject* alt = alternativeFor(b);
        if (alt == nullptr) {
            unhandled.tag = b;
            alt = &unhandled;
        }
        setChosen(alt);
        streamCtx->idConstructed = (b & 0x20) != 0;
        streamCtx->headerState = 1;
    }
    return doReadLength(in, len);
}

long RecipientInfo::read_contents(GenericFile* file, long length)
{
    ASN_ASSERT(m_chosenObject != NULL);
    if (m_chosenObject == &unhandled)
        return unhandled.read_contents(file, length);
    const std::int64_t pos = file->get_pos();
    long r = m_chosenObject->read_contents(file, length);
    if (r != EASN_NOMATCH)
        return r;
    if (pos < 0 || file->set_pos(pos) != 0)
        return EASN_FILE;
    const unsigned char id = m_chosenObject->tag;
    m_chosenObject->clean();
    unhandled.tag = id;
    r = unhandled.read_contents(file, length);
    if (r > 0)
        setChosen(&unhandled);
    return r;
}

// Indefinite contents of the alternative chosen by the header (a streamed
// read), kept as they came when that alternative does not read them.
long RecipientInfo::read_ndfl_contents(GenericFile* file, long maxLen)
{
    ASN_ASSERT(m_chosenObject != NULL);
    if (m_chosenObject != &unhandled) {
        const std::int64_t pos = file->get_pos();
        long r = m_chosenObject->read_ndfl_contents(file, maxLen);
        if (r != EASN_NOMATCH) {
            if (r > 0)
                m_chosenObject->flags |= ASN_FLAG_NDEF;
            return r;
        }
        if (pos < 0 || file->set_pos(pos) != 0)
            return EASN_FILE;
        const unsigned char id = m_chosenObject->tag;
        m_chosenObject->clean();
        unhandled.tag = id;
    }
    long r = unhandled.read_ndfl_contents(file, maxLen);
    if (r > 0) {
        unhandled.flags |= ASN_FLAG_NDEF;
        setChosen(&unhandled);
    }
    return r;
}

int RecipientInfo::readAny(const ASNany* any)
{
    MemFile m;
    if (any->write(&m) <= 0)
        return EASN_MEM;
    m.set_pos(0);
    long r = read(&m, static_cast<long>(m.len), 0);
    if (r <= 0)
        return static_cast<int>(r);
    return r == static_cast<long>(m.len) ? 1 : EASN_NOMATCH;
}
