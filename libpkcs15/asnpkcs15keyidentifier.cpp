#define ASN_UNIT "libpkcs15/asnpkcs15keyidentifier"
#include "asnpkcs15keyidentifier.h"

#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "asnpkcs15util.h"
#include "libfmtasn/libasn/asnany.h"
#include "libfmtasn/libasn/asnocstr.h"
#include "libfmtasn/libx509/rsapukey.h"

namespace {
bool isHashType(unsigned long long t) { return t >= 2 && t <= 7; }

std::unique_ptr<ASNobject> newValueFor(unsigned long long type)
{
    if (isHashType(type))
        return std::unique_ptr<ASNobject>(new ASNoctstr(0));
    return std::unique_ptr<ASNobject>(new ASNany(TAG_ANY));
}
}  // namespace

ASNPkcs15KeyIdentifier::ASNPkcs15KeyIdentifier(unsigned char tag) : ASNsequenceF(tag), idType(0), value(nullptr) {}

ASNPkcs15KeyIdentifier::~ASNPkcs15KeyIdentifier() { dropValue(); }

void ASNPkcs15KeyIdentifier::dropValue()
{
    delete value;
    value = nullptr;
}

void ASNPkcs15KeyIdentifier::clean()
{
    dropValue();
    idType.clean();
}

unsigned long long ASNPkcs15KeyIdentifier::get_type() const
{
    try {
        return static_cast<unsigned long long>(idType);
    } catch (const std::overflow_error&) {
        return 0;
    }
}

long ASNPkcs15KeyIdentifier::read_contents(GenericFile* file, long length)
{
    dropValue();
    Pkcs15Cursor cur(file, length);
    long r = cur.readMember(idType);
    if (r < 1)
        return r;
    std::unique_ptr<ASNany> raw(new (std::nothrow) ASNany(TAG_ANY));
    if (!raw)
        return EASN_MEM;
    r = cur.readElement(*raw);
    if (r < 1)
        return r;
    const long elementLength = r;
    const unsigned long long type = get_type();
    if (isHashType(type)) {
        std::unique_ptr<ASNoctstr> oct(new (std::nothrow) ASNoctstr(0));
        if (!oct)
            return EASN_MEM;
        int rr = oct->readAny(raw.get());
        if (rr != 1)
            return rr;
        value = oct.release();
    } else if (type == publicKeyValue &&
               (raw->tag == 0x30 || raw->tag == 0x02 || raw->tag == 0x04)) {
        std::unique_ptr<ASNobject> key;
        if (raw->tag == 0x30)
            key.reset(new (std::nothrow) RSAPublicKey(0));
        else if (raw->tag == 0x02)
            key.reset(new (std::nothrow) ASNinteger(0));
        else
            key.reset(new (std::nothrow) ASNoctstr(0));
        if (!key)
            return EASN_MEM;
        int rr = key->readAny(raw.get());
        if (rr == 1)
            value = key.release();
        else if (rr == EASN_NOMATCH || rr == EASN_NDEF)
            value = raw.release();  // not the expected key form: kept as it came
        else
            return rr;
    } else {
        value = raw.release();
    }
    if (value->getLength() != elementLength)
        return EASN_NOMATCH;  // not DER
    return cur.result();
}

long ASNPkcs15KeyIdentifier::write_contents(GenericFile* file) const
{
    ASN_ASSERT(value);
    long r = idType.write(file);
    if (r < 1)
        return r;
    r = value->write(file);
    return r < 1 ? r : 1;
}

long ASNPkcs15KeyIdentifier::lenOfBody() const
{
    return idType.getLength() + (value != nullptr ? value->getLength() : 0);
}

void ASNPkcs15KeyIdentifier::digestOfBody(LvHash* hash) const
{
    idType.computeDigest(hash);
    if (value != nullptr)
        value->computeDigest(hash);
}

int ASNPkcs15KeyIdentifier::build(IdType type, const unsigned char* bytes, unsigned long length)
{
    PKCS15_ASSERT_NOT_CONST();
    try {
        std::unique_ptr<ASNobject> v = newValueFor(type);
        if (isHashType(type)) {
            if (static_cast<ASNoctstr*>(v.get())->build(reinterpret_cast<const char*>(bytes), length) != 1)
                return 0;
        } else {
            if (bytes == nullptr || length == 0 || length > 0x7FFFFFFFUL)
                return 0;
            // Exactly one complete element of the given length.
            if (v->readFromBuff(reinterpret_cast<const char*>(bytes), static_cast<long>(length), 0) !=
                static_cast<long>(length))
                return 0;
        }
        dropValue();
        value = v.release();
        idType = static_cast<unsigned long long>(type);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

int ASNPkcs15KeyIdentifier::build(IdType type, const ASNobject& source)
{
    PKCS15_ASSERT_NOT_CONST();
    try {
        std::unique_ptr<ASNobject> v = newValueFor(type);
        if (v->copyObject(&source, 0) != 1)
            return 0;
        dropValue();
        value = v.release();
        idType = static_cast<unsigned long long>(type);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

ASNPkcs15KeyIdentifier& ASNPkcs15KeyIdentifier::operator=(const ASNPkcs15KeyIdentifier& other)
{
    PKCS15_ASSERT_NOT_CONST();
    if (this == &other)
        return *this;
    // Through the encoding, so the copy's value takes the form reading gives.
    MemFile m;
    if (other.write_contents(&m) != 1)
        throw std::bad_alloc();
    const long n = static_cast<long>(m.length());
    m.set_pos(0);
    clean();
    if (read_contents(&m, n) != 1)
        throw std::bad_alloc();
    return *this;
}

bool ASNPkcs15KeyIdentifier::operator==(const ASNPkcs15KeyIdentifier& other) const
{
    std::vector<char> a, b;
    if (writeToVector(a) <= 0 || other.writeToVector(b) <= 0)
        return false;
    return a == b;
}
