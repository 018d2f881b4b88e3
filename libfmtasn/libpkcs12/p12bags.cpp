// SafeBag, CertBag and SecretBag encodings and the bag attribute operations.
#include "p12bags.h"

#include <new>

#include "MemFile.h"
#include "asnoids.h"
#include "pkcs9attr.h"

// The value tag is made constructed, so 0x80 becomes 0xA0. The attributes use 0x31, the
// constructed SET tag. The separate flag tells an absent set from an empty one: an empty set that
// was read is written back as such.
SafeBag::SafeBag(unsigned char valueTag)
    : ASNsequenceF(0), bagId(0), bagValue(static_cast<unsigned char>(valueTag | 0x20)), bagAttributes(0x31),
      bagAttributesPresent(false)
{
}

SafeBag::~SafeBag() {}

SafeBag& SafeBag::operator=(const SafeBag& other)
{
    if (this == &other)
        return *this;
    MemFile m;
    // Copies by encoding the source and reading it back, so the target gets values of its own. A
    // source that cannot be encoded, such as one with an unusable field, also ends in bad_alloc,
    // not only a lack of memory.
    if (other.write(&m) <= 0 || m.len <= 0)
        throw std::bad_alloc();
    // The write left the position at the end; reading starts from the first octet.
    m.set_pos(0);
    if (read(&m, static_cast<long>(m.len), 0) <= 0)
        throw std::bad_alloc();
    takeLengthForms(other);
    return *this;
}

long SafeBag::read_contents(GenericFile* file, long length)
{
    // Cleared first, because a bag without attributes returns before that field is read and would
    // otherwise keep those of an earlier read.
    bagAttributes.clean();
    bagAttributesPresent = false;
    const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
    long used = bagId.read(file, length, f);
    if (used <= 0)
        return used;
    if (used >= length)
        return EASN_NOMATCH;
    long r = bagValue.read(file, length - used, f);
    if (r <= 0)
        return r;
    used += r;
    // The attributes are optional, so a body may end here: with 40 octets, a 13-octet bagId and a
    // 27-octet value use it up and the flag stays false.
    if (used == length)
        return 1;
    if (used > length)
        return EASN_NOMATCH;
    r = bagAttributes.read(file, length - used, f);
    if (r <= 0)
        return r;
    bagAttributesPresent = true;
    return used + r == length ? 1 : EASN_NOMATCH;
}

long SafeBag::write_contents(GenericFile* file) const
{
    long r = bagId.write(file);
    if (r <= 0)
        return r;
    r = bagValue.write(file);
    if (r <= 0)
        return r;
    // The flag decides, not the number of attributes. lenOfBody and digestOfBody test the same
    // flag, so that length, digest and written octets agree.
    if (bagAttributesPresent) {
        r = bagAttributes.write(file);
        if (r <= 0)
            return r;
    }
    return 1;
}

long SafeBag::lenOfBody() const
{
    long n = bagId.getLength() + bagValue.getLength();
    if (bagAttributesPresent)
        n += bagAttributes.getLength();
    return n;
}

void SafeBag::digestOfBody(LvHash* hash) const
{
    bagId.computeDigest(hash);
    bagValue.computeDigest(hash);
    if (bagAttributesPresent)
        bagAttributes.computeDigest(hash);
}

bool SafeBag::addAttribute(const ASNobjectId& type, const ASNobject& value, bool replace)
{
    // The leading :: picks the free function that works on a list; without it the name would find
    // the member functions. The flag is set only after success, so a failed add does not make an
    // absent set appear in the encoding.
    if (!::addAttribute(bagAttributes, type, value, replace))
        return false;
    bagAttributesPresent = true;
    return true;
}

bool SafeBag::addAttribute(const ASNobjectId& type, ASNany* value)
{
    Attribute* a = new Attribute(0x30);
    try {
        a->attrType = type;
        // A value the attribute refuses is deleted here, so the caller must not free it after such
        // a failure.
        if (a->attrValues.Add(value) != 1) {
            delete value;
            delete a;
            return false;
        }
    } catch (...) {
        // The value was not taken by the attribute; the bag owns it now.
        delete value;
        delete a;
        throw;
    }
    if (bagAttributes.Add(a) != 1) {
        delete a;
        return false;
    }
    // Without this the new attribute would be in the list but left out of the encoding.
    bagAttributesPresent = true;
    return true;
}

bool SafeBag::removeAttribute(const ASNobjectId& type)
{
    if (!::removeAttribute(bagAttributes, type))
        return false;
    // When the last attribute goes, the whole field is dropped instead of being written as an
    // empty set.
    if (bagAttributes.GetCount() == 0)
        bagAttributesPresent = false;
    return true;
}

bool SafeBag::getAttribute(const ASNobjectId& type, ASNobject& out, unsigned index) const
{
    // Searches the list without looking at the flag; this works because reading a bag without
    // attributes leaves the list empty.
    return ::getAttribute(bagAttributes, type, out, index);
}

Attribute* SafeBag::findAttribute(const ASNobjectId& type) const { return ::findAttribute(bagAttributes, type); }

bool SafeBag::addFriendlyNameAttribute(const char* utf8, int length)
{
    if (!addAttributeFriendlyName(bagAttributes, utf8, length))
        return false;
    bagAttributesPresent = true;
    return true;
}

bool SafeBag::getFriendlyNameAttribute(std::string& utf8) const
{
    return getAttributeFriendlyName(bagAttributes, utf8);
}

// Goes through the member removeAttribute, which also clears the flag when this was the last
// attribute.
bool SafeBag::removeFriendlyNameAttribute() { return removeAttribute(OID_friendlyName); }

bool SafeBag::isFriendlyNameAttributePresent() const { return findAttribute(OID_friendlyName) != nullptr; }

bool SafeBag::addLocalKeyIdAttribute(const unsigned char* bytes, unsigned long length)
{
    if (!addAttributeLocalKeyId(bagAttributes, bytes, length))
        return false;
    bagAttributesPresent = true;
    return true;
}

bool SafeBag::getAttributeLocalKeyId(std::string& bytes) const
{
    return ::getAttributeLocalKeyId(bagAttributes, bytes);
}

bool SafeBag::removeLocalKeyIdAttribute() { return removeAttribute(OID_localKeyID); }

bool SafeBag::isLocalKeyIdAttributePresent() const { return findAttribute(OID_localKeyID) != nullptr; }

// ---------------------------------------------------------------------------

CertBag::CertBag() : ASNsequenceF(0), certId(0), certValue(0xA0) {}

CertBag::~CertBag() {}

long CertBag::read_contents(GenericFile* file, long length)
{
    const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
    long used = certId.read(file, length, f);
    if (used <= 0)
        return used;
    // The value is mandatory, so a body that holds only the identifier is refused.
    if (used >= length)
        return EASN_NOMATCH;
    long r = certValue.read(file, length - used, f);
    if (r <= 0)
        return r;
    // Both elements must fill the body exactly: 12 + 18 octets fit a length of 30, while a length
    // of 31 leaves one octet over and fails.
    return used + r == length ? 1 : EASN_NOMATCH;
}

long CertBag::write_contents(GenericFile* file) const
{
    long r = certId.write(file);
    if (r <= 0)
        return r;
    r = certValue.write(file);
    // Success is reported as 1, not as the number of octets written; a result of 0 or less is
    // passed on.
    return r <= 0 ? r : 1;
}

long CertBag::lenOfBody() const { return certId.getLength() + certValue.getLength(); }

void CertBag::digestOfBody(LvHash* hash) const
{
    certId.computeDigest(hash);
    certValue.computeDigest(hash);
}

// 0xA0 is the constructed context tag [0] around the value, the same layout as in CertBag.
SecretBag::SecretBag() : ASNsequenceF(0), secretTypeId(0), secretValue(0xA0) {}

SecretBag::~SecretBag() {}

long SecretBag::read_contents(GenericFile* file, long length)
{
    const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
    long used = secretTypeId.read(file, length, f);
    if (used <= 0)
        return used;
    if (used >= length)
        return EASN_NOMATCH;
    long r = secretValue.read(file, length - used, f);
    if (r <= 0)
        return r;
    // As in CertBag, octets left after the value fail the read.
    return used + r == length ? 1 : EASN_NOMATCH;
}

long SecretBag::write_contents(GenericFile* file) const
{
    long r = secretTypeId.write(file);
    if (r <= 0)
        return r;
    r = secretValue.write(file);
    return r <= 0 ? r : 1;
}

// Counts the same two fields that write_contents writes; a change to one needs the same change in
// the other and in the digest.
long SecretBag::lenOfBody() const { return secretTypeId.getLength() + secretValue.getLength(); }

void SecretBag::digestOfBody(LvHash* hash) const
{
    secretTypeId.computeDigest(hash);
    secretValue.computeDigest(hash);
}
