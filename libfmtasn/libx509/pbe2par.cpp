// PBES2, PBKDF2 and RC2-CBC parameters. Every reader starts from a clean
// structure, and every read inside an indefinite-length value is bounded by
// what the enclosing value leaves.
#include "pbe2par.h"

#include "asnany.h"
#include "asnoids.h"

namespace {

// What is left of a bound after `used` octets (0 or less: no bound).
long leftOf(long limit, long used) { return limit > 0 ? limit - used : limit; }

// True when a bound exists and the octets used leave no room for 00 00.
bool noRoomForEnd(long limit, long used) { return limit > 0 && used + 1 >= limit; }

// Consumes the end-of-contents octets: 1, or 0 when they do not follow.
long finishNdef(const ASNobject& self, GenericFile* file, long limit, long used)
{
    // The bound is tested before the file is looked at, so the two end octets must fit inside the
    // enclosing value. With limit 10, used 8 passes because 8 + 2 is 10, while used 9 is refused.
    // A limit of 0 or less skips the test.
    if (limit > 0 && used + 2 > limit)
        return EASN_NOMATCH;
    if (self.isNdefEnd(file) != 1)
        return EASN_NOMATCH;
    // isNdefEnd is followed by an explicit move of two octets, so success leaves the file just
    // past the end marker.
    if (file->set_pos(file->get_pos() + 2) != 0)
        return EASN_FILE;
    return 1;
}

// Decodes an integer from a raw value into a new owned integer.
std::unique_ptr<ASNinteger> integerFrom(const ASNany& raw)
{
    // Ownership passes to the caller only after a full conversion; any result but 1 frees the
    // integer and gives null. Pbkdf2Params takes null as an error, Rc2CbcParameter as a sign that
    // the element is not the version.
    std::unique_ptr<ASNinteger> v(new ASNinteger());
    if ((*v << raw) != 1)
        return nullptr;
    return v;
}

}  // namespace

// ---------------------------------------------------------------------------

Pbe2Parameters::Pbe2Parameters(unsigned char t) : ASNsequenceF(t), keyDerivationFunc(0x30), encryptionScheme(0x30)
{
}

Pbe2Parameters::~Pbe2Parameters() {}

// Both elements are mandatory and must fill the body exactly. With length 30 and a first element
// of 18 octets, the second is read with a bound of 12 and must use all 12.
long Pbe2Parameters::read_contents(GenericFile* file, long length)
{
    keyDerivationFunc.clean();
    encryptionScheme.clean();
    long r = keyDerivationFunc.read(file, length, 0);
    if (r <= 0)
        return r;
    // A first element that takes the whole body leaves nothing for the scheme, so this stops
    // before a remainder of zero or less is passed on as a length.
    if (r >= length)
        return EASN_NOMATCH;
    long r2 = encryptionScheme.read(file, length - r, 0);
    if (r2 <= 0)
        return r2;
    return r + r2 == length ? 1 : EASN_NOMATCH;
}

long Pbe2Parameters::read_ndfl_contents(GenericFile* file, long limit)
{
    keyDerivationFunc.clean();
    encryptionScheme.clean();
    const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
    // Anything but 0 is refused: 1 means the end marker stands where the first element is
    // required, and a negative result means the check itself failed.
    if (isNdefEnd(file) != 0)
        return EASN_NOMATCH;
    long used = keyDerivationFunc.read(file, limit, f);
    if (used <= 0)
        return used;
    // The room test must come before leftOf. With limit 10 and used 10, leftOf would give 0, which
    // means no bound, and the next read could run past the enclosing value. Passing the test
    // guarantees a remainder of at least 2.
    if (noRoomForEnd(limit, used) || isNdefEnd(file) != 0)
        return EASN_NOMATCH;
    long r = encryptionScheme.read(file, leftOf(limit, used), f);
    if (r <= 0)
        return r;
    used += r;
    if (noRoomForEnd(limit, used))
        return EASN_NOMATCH;
    return finishNdef(*this, file, limit, used);
}

long Pbe2Parameters::write_contents(GenericFile* file) const
{
    long r = keyDerivationFunc.write(file);
    if (r <= 0)
        return r;
    r = encryptionScheme.write(file);
    return r <= 0 ? r : 1;
}

long Pbe2Parameters::lenOfBody() const { return keyDerivationFunc.getLength() + encryptionScheme.getLength(); }

void Pbe2Parameters::digestOfBody(LvHash* hash) const
{
    keyDerivationFunc.computeDigest(hash);
    encryptionScheme.computeDigest(hash);
}

// ---------------------------------------------------------------------------

_Salt::_Salt(unsigned char t) : ASNchoice(t), specified(0), otherSource(0x30)
{
    setExplicitTagsOff();
    // The list holds the addresses of this object's own two members and ends with null, so it is
    // valid only for this object.
    m_list[0] = &specified;
    m_list[1] = &otherSource;
    m_list[2] = nullptr;
}

_Salt::~_Salt() {}

ASNobject** _Salt::getAllowedList() const { return const_cast<ASNobject**>(m_list); }

_Salt& _Salt::operator=(const _Salt& other)
{
    // The pointers in m_list are left alone here, since they must go on naming this object's
    // members and not those of other.
    if (this != &other) {
        tag = other.tag;
        copyFrom(other);
    }
    takeLengthForms(other);
    return *this;
}

// ---------------------------------------------------------------------------

Pbkdf2Params::Pbkdf2Params(unsigned char t)
    : ASNsequenceF(t), salt(0xA0), iterationCount(0), prf(createDefaultPrfValue())
{
}

Pbkdf2Params::~Pbkdf2Params() {}

AlgorithmIdentifier Pbkdf2Params::createDefaultPrfValue()
{
    AlgorithmIdentifier id(0x30);
    id.build(OID_HMAC_WITH_SHA1, nullptr);
    return id;
}

// Both readers call this first, so an absent keyLength ends up null and an absent prf reads as its
// default. The readers also compare element tags with prf.value.tag, which therefore has to be in
// place before decoding.
void Pbkdf2Params::resetFields()
{
    salt.clean();
    iterationCount.clean();
    keyLength.reset();
    prf.value = prf.defaultValue;
}

// The two optional fields are told apart by tag. Take a body of 31 octets: a salt of 10 and a
// count of 4 bring used to 14, a key length of 3 to 17, and a prf of 14 to 31. A body of 17 octets
// would end after the key length, and one of 14 after the count.
long Pbkdf2Params::read_contents(GenericFile* file, long length)
{
    resetFields();
    long used = salt.read(file, length, 0);
    if (used <= 0)
        return used;
    if (used >= length)
        return EASN_NOMATCH;
    long r = iterationCount.read(file, length - used, 0);
    if (r <= 0)
        return r;
    used += r;
    // Ending exactly here means both optional fields are absent; going past the length is an
    // error.
    if (used >= length)
        return used == length ? 1 : EASN_NOMATCH;

    ASNany next(TAG_ANY);
    r = next.read(file, length - used, 0);
    if (r <= 0)
        return EASN_NOMATCH;
    used += r;
    if (next.tag == 0x02) {
        keyLength = integerFrom(next);
        if (!keyLength)
            return EASN_NOMATCH;
    } else if (next.tag == prf.value.tag) {
        // A failed decode may leave prf partly filled, so the default is put back before the error
        // is returned.
        if (prf.value.readAny(&next) != 1) {
            prf.value = prf.defaultValue;
            return EASN_NOMATCH;
        }
        // Nothing may follow the prf, so a key length placed after it fails this test.
        return used == length ? 1 : EASN_NOMATCH;
    } else {
        prf.value = prf.defaultValue;
        return EASN_NOMATCH;
    }
    if (used == length)
        return 1;

    // Only a universal identifier may follow the key length.
    ASNany last(TAG_ANY);
    last.flags &= ~ASN_FLAG_TAGGED;
    r = last.read(file, length - used, 0);
    if (r <= 0 || last.tag != prf.value.tag)
        return EASN_NOMATCH;
    if (prf.value.readAny(&last) != 1) {
        prf.value = prf.defaultValue;
        return EASN_NOMATCH;
    }
    used += r;
    return used == length ? 1 : EASN_NOMATCH;
}

// Here the end is found by the 00 00 marker and not by a length, so each optional element is
// tried, then kept or rewound. The count used grows only for kept elements and so stays in step
// with the file position.
long Pbkdf2Params::read_ndfl_contents(GenericFile* file, long limit)
{
    resetFields();
    const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
    if (isNdefEnd(file) != 0)
        return EASN_NOMATCH;
    // The salt is read without ASN_FLAG_NDEF; the elements after it are read with f unchanged.
    long used = salt.read(file, limit, static_cast<unsigned char>(f & ~ASN_FLAG_NDEF));
    if (used <= 0)
        return used;
    if (noRoomForEnd(limit, used) || isNdefEnd(file) != 0)
        return EASN_NOMATCH;
    long r = iterationCount.read(file, leftOf(limit, used), f);
    if (r <= 0)
        return r;
    used += r;
    if (noRoomForEnd(limit, used))
        return EASN_NOMATCH;
    // The marker is checked before trying an optional element: 1 ends the sequence with both
    // absent, 0 means something follows, and a negative value is an error.
    int end = isNdefEnd(file);
    if (end == 1)
        return finishNdef(*this, file, limit, used);
    if (end < 0)
        return EASN_NOMATCH;

    // keyLength: an INTEGER, or left in place for the prf.
    std::int64_t pos = file->get_pos();
    // Reading as ANY consumes the element whatever its type. If it fails or is no INTEGER, the
    // position saved above is restored and the same octets are tried again as the prf.
    ASNany next(TAG_ANY);
    r = next.read(file, leftOf(limit, used), f);
    if (r > 0 && next.tag == 0x02) {
        keyLength = integerFrom(next);
        if (!keyLength)
            return EASN_NOMATCH;
        used += r;
        if (noRoomForEnd(limit, used))
            return EASN_NOMATCH;
        end = isNdefEnd(file);
        if (end == 1)
            return finishNdef(*this, file, limit, used);
        if (end < 0)
            return EASN_NOMATCH;
    } else if (file->set_pos(pos) != 0) {
        return EASN_FILE;
    }

    // prf: a universal SEQUENCE, or left in place for the end-of-contents check.
    pos = file->get_pos();
    // An element that does not fit is not reported here. The rewind leaves it in the file, and
    // finishNdef then refuses because it finds no end marker at that place.
    ASNany last(TAG_ANY);
    last.flags &= ~ASN_FLAG_TAGGED;
    r = last.read(file, leftOf(limit, used), f);
    if (r > 0 && last.tag == prf.value.tag) {
        if (prf.value.readAny(&last) != 1) {
            prf.value = prf.defaultValue;
            return EASN_NOMATCH;
        }
        used += r;
    } else if (file->set_pos(pos) != 0) {
        return EASN_FILE;
    }
    return finishNdef(*this, file, limit, used);
}

// An absent key length and a prf equal to its default are left out of the encoding, and the
// readers fill in both cases through resetFields.
long Pbkdf2Params::write_contents(GenericFile* file) const
{
    long r = salt.write(file);
    if (r <= 0)
        return r;
    r = iterationCount.write(file);
    if (r <= 0)
        return r;
    if (keyLength && keyLength->write(file) <= 0)
        return EASN_NOMATCH;
    if (!prf.isDefault() && prf.value.write(file) <= 0)
        return EASN_NOMATCH;
    return 1;
}

// The conditions must stay the same as in write_contents; otherwise the length reported would
// differ from the octets written.
long Pbkdf2Params::lenOfBody() const
{
    long n = salt.getLength() + iterationCount.getLength();
    if (keyLength)
        n += keyLength->getLength();
    if (!prf.isDefault())
        n += prf.value.getLength();
    return n;
}

// Fields go into the hash in encoding order, and those that write_contents omits are skipped here
// too.
void Pbkdf2Params::digestOfBody(LvHash* hash) const
{
    salt.computeDigest(hash);
    iterationCount.computeDigest(hash);
    if (keyLength)
        keyLength->computeDigest(hash);
    if (!prf.isDefault())
        prf.value.computeDigest(hash);
}

// ---------------------------------------------------------------------------

Rc2CbcParameter::Rc2CbcParameter(unsigned char t) : ASNsequenceF(t), iv(0) {}

Rc2CbcParameter::~Rc2CbcParameter() {}

// The version is optional, so the first element decides the form. If it converts to an integer,
// the iv must follow and fill the rest: 3 octets of version and 10 of iv make 13. Otherwise that
// same element must itself be the iv and take up the whole body, 10 octets in this example.
long Rc2CbcParameter::read_contents(GenericFile* file, long length)
{
    rc2ParameterVersion.reset();
    iv.clean();
    if (length <= 0)
        return EASN_NOMATCH;
    ASNany first(TAG_ANY);
    long r = first.read(file, length, 0);
    if (r <= 0)
        return EASN_NOMATCH;
    // Null is not an error at this point; it selects the form without a version.
    rc2ParameterVersion = integerFrom(first);
    if (rc2ParameterVersion) {
        if (r >= length)
            return EASN_NOMATCH;
        long r2 = iv.read(file, length - r, 0);
        if (r2 <= 0)
            return r2;
        return r + r2 == length ? 1 : EASN_NOMATCH;
    }
    // The element has already been consumed from the file, so the iv is converted from the copy
    // held in first.
    if ((iv << first) != 1)
        return EASN_NOMATCH;
    return r == length ? 1 : EASN_NOMATCH;
}

// Unlike the definite-length reader, this one rewinds when the first element is no integer and
// reads the iv from the file again. In that case used stays 0 and the iv gets the full limit.
long Rc2CbcParameter::read_ndfl_contents(GenericFile* file, long limit)
{
    rc2ParameterVersion.reset();
    iv.clean();
    const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
    if (isNdefEnd(file) != 0)
        return EASN_NOMATCH;
    long used = 0;
    std::int64_t pos = file->get_pos();
    ASNany first(TAG_ANY);
    long r = first.read(file, limit, f);
    if (r <= 0)
        return EASN_NOMATCH;
    rc2ParameterVersion = integerFrom(first);
    if (rc2ParameterVersion) {
        used = r;
        if (noRoomForEnd(limit, used))
            return EASN_NOMATCH;
    } else if (file->set_pos(pos) != 0) {
        return EASN_FILE;
    }
    // The iv is mandatory, so an end marker directly after the version is refused.
    if (isNdefEnd(file) != 0)
        return EASN_NOMATCH;
    r = iv.read(file, leftOf(limit, used), f);
    if (r <= 0)
        return r;
    used += r;
    if (noRoomForEnd(limit, used))
        return EASN_NOMATCH;
    return finishNdef(*this, file, limit, used);
}

long Rc2CbcParameter::write_contents(GenericFile* file) const
{
    // The version is written only when the pointer is set; lenOfBody and digestOfBody make the
    // same test.
    if (rc2ParameterVersion && rc2ParameterVersion->write(file) <= 0)
        return EASN_NOMATCH;
    long r = iv.write(file);
    return r <= 0 ? r : 1;
}

long Rc2CbcParameter::lenOfBody() const
{
    long n = iv.getLength();
    if (rc2ParameterVersion)
        n += rc2ParameterVersion->getLength();
    return n;
}

void Rc2CbcParameter::digestOfBody(LvHash* hash) const
{
    if (rc2ParameterVersion)
        rc2ParameterVersion->computeDigest(hash);
    iv.computeDigest(hash);
}
