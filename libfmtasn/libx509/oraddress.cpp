// O/R address components and the Name choice: reading, writing, lengths and
// digests of their ASN.1 structure.
#include "oraddress.h"

#include <memory>

#include "MemFile.h"

namespace {

// A tag with class bits (0xC0) is kept and gets the constructed bit, so 0x85 becomes 0xA5 and 0xA5
// stays as it is. A tag without class bits, the default 0 included, gives way to the universal
// one: 0 with 0x30 yields 0x30.
unsigned char universalOr(unsigned char t, unsigned char universal)
{
    return (t & 0xC0) ? static_cast<unsigned char>(t | 0x20) : universal;
}

// Reads one element of any tag within `limit` octets: its length, or 0.
long readElement(GenericFile* file, long limit, ASNany& out)
{
    out.setTag(TAG_ANY);
    long r = out.read(file, limit, ASN_FLAG_TAGGED);
    // Errors and an empty result both come back as 0, so callers test one value and answer with
    // their own EASN_NOMATCH.
    return r > 0 ? r : 0;
}

// Frees what the slot owned and takes ownership of fresh. A null slot is fine because delete
// ignores null, but fresh must not be the object already in the slot, which would be freed and
// then stored.
template <class T>
void replace(T*& slot, T* fresh)
{
    delete slot;
    slot = fresh;
}

}  // namespace

// ---------------------------------------------------------------- domain choices

ORDomainChoice::ORDomainChoice(unsigned char t) : ASNchoice(t), numeric(4), printable(19)
{
    setExplicitTagsOff();
    numeric.flags |= ASN_FLAG_TAGGED;
    printable.flags |= ASN_FLAG_TAGGED;
    m_list[0] = &numeric;
    m_list[1] = &printable;
    m_list[2] = nullptr;
}

ORDomainChoice::~ORDomainChoice() = default;
CountryName::~CountryName() = default;
AdministrationDomainName::~AdministrationDomainName() = default;
PrivateDomainName::~PrivateDomainName() = default;

ASNobject** ORDomainChoice::getAllowedList() const
{
    // The list holds addresses of this object's own members, ends with a null entry and is
    // refilled on each call. It is mutable so that this const method can fill it, and each call
    // hands out the same array.
    m_list[0] = const_cast<ASNoctstr*>(&numeric);
    m_list[1] = const_cast<ASNprintableString*>(&printable);
    m_list[2] = nullptr;
    return m_list;
}

int ORDomainChoice::readAny(const ASNany* any)
{
    int r = ASNchoice::readAny(any);
    // On a match (1) the choice takes over the element's own tag; with another result this method
    // leaves tag alone and passes the result on.
    if (r == 1)
        tag = any->tag;
    return r;
}

ORDomainChoice& ORDomainChoice::operator=(const ORDomainChoice& other)
{
    if (this != &other) {
        tag = other.tag;
        copyFrom(other);
    }
    // Outside the guard, so it runs for a self-assignment as well.
    takeLengthForms(other);
    return *this;
}

// ---------------------------------------------------------------- domain-defined attribute

BuiltInDomainDefinedAttribute::BuiltInDomainDefinedAttribute(unsigned char t)
    : ASNsequenceF(universalOr(t, 0x30)), type(0x13), value(0x13)
{
}

BuiltInDomainDefinedAttribute::~BuiltInDomainDefinedAttribute() = default;

BuiltInDomainDefinedAttribute& BuiltInDomainDefinedAttribute::operator=(const BuiltInDomainDefinedAttribute& other)
{
    if (this != &other) {
        type = other.type;
        value = other.value;
    }
    takeLengthForms(other);
    return *this;
}

long BuiltInDomainDefinedAttribute::read_contents(GenericFile* file, long length)
{
    // Of this object's flags, only ASN_FLAG_CONST is handed on to the two strings.
    const unsigned char rf = static_cast<unsigned char>(flags & ASN_FLAG_CONST);
    long r1 = type.read(file, length, rf);
    if (r1 <= 0)
        return r1;
    // value may use only what type left: in a body of 10 octets with a type of 4, its limit is 6.
    long r2 = value.read(file, length - r1, rf);
    if (r2 <= 0)
        return r2;
    // Both strings must use up the body: 4 + 6 of 10 gives 1, while 4 + 5 leaves an octet over and
    // gives EASN_NOMATCH.
    return r1 + r2 == length ? 1 : EASN_NOMATCH;
}

long BuiltInDomainDefinedAttribute::write_contents(GenericFile* file) const
{
    long r = type.write(file);
    if (r <= 0)
        return r;
    r = value.write(file);
    // Success is 1, not an octet count; a zero or negative result from either string is returned
    // unchanged.
    return r <= 0 ? r : 1;
}

// Has to count just what write_contents puts out, so a field added there is needed here and in
// digestOfBody too.
long BuiltInDomainDefinedAttribute::lenOfBody() const { return type.getLength() + value.getLength(); }

void BuiltInDomainDefinedAttribute::digestOfBody(LvHash* hash) const
{
    type.computeDigest(hash);
    value.computeDigest(hash);
}

// ---------------------------------------------------------------- standard attributes

BuiltInStandardAttributes::BuiltInStandardAttributes(unsigned char t)
    : ASNsequenceF(universalOr(t, 0x30)), countryName(nullptr), administrationDomainName(nullptr),
      networkAddress(nullptr), terminalIdentifier(nullptr), privateDomainName(nullptr), organizationName(nullptr),
      numericUserIdentifier(nullptr), personalName(nullptr), organizationalUnitNames(nullptr)
{
}

BuiltInStandardAttributes::~BuiltInStandardAttributes() { clean(); }

void BuiltInStandardAttributes::clean()
{
    // The casts give nullptr the slot's pointer type: replace deduces T from both arguments, and a
    // bare nullptr would not match T*.
    replace(countryName, static_cast<CountryName*>(nullptr));
    replace(administrationDomainName, static_cast<AdministrationDomainName*>(nullptr));
    replace(networkAddress, static_cast<ASNoctstr*>(nullptr));
    replace(terminalIdentifier, static_cast<ASNprintableString*>(nullptr));
    replace(privateDomainName, static_cast<PrivateDomainName*>(nullptr));
    replace(organizationName, static_cast<ASNprintableString*>(nullptr));
    replace(numericUserIdentifier, static_cast<ASNoctstr*>(nullptr));
    replace(personalName, static_cast<ASNany*>(nullptr));
    replace(organizationalUnitNames, static_cast<ASNsequenceList<ASNprintableString>*>(nullptr));
}

int BuiltInStandardAttributes::components(const ASNobject* out[9]) const
{
    // The array order is the encoding order, and write_contents, lenOfBody and digestOfBody take
    // their components from here, which keeps content, length and digest in step. Only the first n
    // entries of out are set: with just a country and an organization name, n is 2 and out[2] to
    // out[8] stay untouched.
    const ASNobject* all[9] = {countryName,       administrationDomainName, networkAddress,
                               terminalIdentifier, privateDomainName,        organizationName,
                               numericUserIdentifier, personalName,         organizationalUnitNames};
    int n = 0;
    for (const ASNobject* c : all)
        if (c != nullptr)
            out[n++] = c;
    return n;
}

namespace {

// Decodes the element into a new component of the context tag's class; null
// when it does not decode.
ASNobject* decodeTagged(int index, const ASNany& e)
{
    std::unique_ptr<ASNobject> obj;
    switch (index) {
    case 0: obj.reset(new ASNoctstr(0xA0)); break;
    case 1: obj.reset(new ASNprintableString(0xA1)); break;
    case 2: obj.reset(new PrivateDomainName(0)); break;
    case 3: obj.reset(new ASNprintableString(0xA3)); break;
    case 4: obj.reset(new ASNoctstr(0xA4)); break;
    // The personal name is not decoded further. The whole element is taken over as an ASNany,
    // which is why this case returns before the readAny and tag steps below.
    case 5: {
        std::unique_ptr<ASNany> a(new ASNany(TAG_ANY));
        *a = static_cast<const ASNobject&>(e);
        return a.release();
    }
    case 6: obj.reset(new ASNsequenceList<ASNprintableString>(0xA6)); break;
    default: return nullptr;
    }
    obj->flags |= ASN_FLAG_TAGGED;
    if (obj->readAny(&e) != 1)
        return nullptr;
    // Keeps the tag met in the input, which matters for PrivateDomainName, built with tag 0. On
    // success the caller owns the object; on the failure paths unique_ptr frees it.
    obj->tag = e.tag;
    return obj.release();
}

}  // namespace

long BuiltInStandardAttributes::read_contents(GenericFile* file, long length)
{
    // Drops the result of an earlier read. If a later element is refused, the components taken
    // before it stay set until the next clean or read, so they form a complete value only when the
    // result is 1.
    clean();
    // Each component may be absent, so an empty body is a valid value.
    if (length == 0)
        return 1;
    if (length < 0)
        return EASN_NOMATCH;
    long used = 0;
    int stage = 0;     // 0: country name next, 1: administration domain next, 2: tagged ones
    int nextTag = 0;   // first context tag index still allowed
    while (used < length) {
        ASNany e(TAG_ANY);
        long r = readElement(file, length - used, e);
        if (r <= 0)
            return EASN_NOMATCH;
        used += r;
        bool taken = false;
        // Country and administration domain are recognised by trial, in this order, and each gets
        // one chance. An element that is no country name falls through with the same e to the
        // administration domain and from there to the context tags, so one element may be tested
        // three ways in a single pass.
        if (stage == 0) {
            std::unique_ptr<CountryName> c(new CountryName(0));
            if (c->readAny(&e) == 1) {
                c->tag = e.tag;
                countryName = c.release();
                stage = 1;
                taken = true;
            } else {
                stage = 1;
            }
        }
        if (!taken && stage == 1) {
            stage = 2;
            std::unique_ptr<AdministrationDomainName> a(new AdministrationDomainName(0));
            if (a->readAny(&e) == 1) {
                a->tag = e.tag;
                administrationDomainName = a.release();
                taken = true;
            }
        }
        if (!taken) {
            stage = 2;
            int index = -1;
            // The search starts at nextTag, so tags must ascend without repeats, while gaps are
            // allowed. After 0xA3 nextTag is 4: 0xA6 may follow, but 0xA1 or a second 0xA3 finds
            // no index and the body is refused.
            for (int i = nextTag; i < 7; ++i)
                if (e.tag == 0xA0 + i) {
                    index = i;
                    break;
                }
            if (index < 0)
                return EASN_NOMATCH;
            ASNobject* obj = decodeTagged(index, e);
            if (obj == nullptr)
                return EASN_NOMATCH;
            // The static_casts rely on decodeTagged having made the class that belongs to this
            // index, so the two switches have to change together. Index 6 arrives at default.
            switch (index) {
            case 0: replace(networkAddress, static_cast<ASNoctstr*>(obj)); break;
            case 1: replace(terminalIdentifier, static_cast<ASNprintableString*>(obj)); break;
            case 2: replace(privateDomainName, static_cast<PrivateDomainName*>(obj)); break;
            case 3: replace(organizationName, static_cast<ASNprintableString*>(obj)); break;
            case 4: replace(numericUserIdentifier, static_cast<ASNoctstr*>(obj)); break;
            case 5: replace(personalName, static_cast<ASNany*>(obj)); break;
            default: replace(organizationalUnitNames, static_cast<ASNsequenceList<ASNprintableString>*>(obj)); break;
            }
            nextTag = index + 1;
            // No tag may follow 0xA6, so the body has to end with this element.
            if (index == 6)
                return used == length ? 1 : EASN_NOMATCH;
        }
    }
    return used == length ? 1 : EASN_NOMATCH;
}

long BuiltInStandardAttributes::write_contents(GenericFile* file) const
{
    const ASNobject* c[9];
    const int n = components(c);
    for (int i = 0; i < n; ++i) {
        long r = c[i]->write(file);
        if (r <= 0)
            return r;
    }
    return 1;
}

long BuiltInStandardAttributes::lenOfBody() const
{
    const ASNobject* c[9];
    const int n = components(c);
    long total = 0;
    for (int i = 0; i < n; ++i)
        total += c[i]->getLength();
    return total;
}

void BuiltInStandardAttributes::digestOfBody(LvHash* hash) const
{
    const ASNobject* c[9];
    const int n = components(c);
    for (int i = 0; i < n; ++i)
        c[i]->computeDigest(hash);
}

// ---------------------------------------------------------------- address

ORAddress::ORAddress(unsigned char t)
    : ASNsequenceF(universalOr(t, 0x30)), standardAttributes(0x30), domainDefinedAttributes(nullptr)
{
}

// Only the list is held by a raw pointer; standardAttributes frees its components in its own
// destructor.
ORAddress::~ORAddress() { delete domainDefinedAttributes; }

void ORAddress::clean()
{
    standardAttributes.clean();
    delete domainDefinedAttributes;
    domainDefinedAttributes = nullptr;
}

long ORAddress::read_contents(GenericFile* file, long length)
{
    clean();
    long r = standardAttributes.read(file, length, static_cast<unsigned char>(flags & ASN_FLAG_CONST));
    if (r <= 0)
        return r;
    // With nothing left after the standard attributes the address is complete and
    // domainDefinedAttributes stays null.
    if (r >= length)
        return r == length ? 1 : EASN_NOMATCH;
    ASNany e(TAG_ANY);
    long r2 = readElement(file, length - r, e);
    if (r2 <= 0)
        return EASN_NOMATCH;
    // The list belongs to unique_ptr until it has decoded, so a refused element leaves
    // domainDefinedAttributes null.
    std::unique_ptr<ASNsequenceList<BuiltInDomainDefinedAttribute>> list(
        new ASNsequenceList<BuiltInDomainDefinedAttribute>(0x30));
    if ((*list << e) != 1)
        return EASN_NOMATCH;
    list->tag = e.tag;
    domainDefinedAttributes = list.release();
    // One element may follow the standard attributes, no more: in a body of 30 octets 20 + 10
    // gives 1, and 20 + 8 is refused for the 2 octets left over.
    return r + r2 == length ? 1 : EASN_NOMATCH;
}

long ORAddress::write_contents(GenericFile* file) const
{
    long r = standardAttributes.write(file);
    if (r <= 0)
        return r;
    if (domainDefinedAttributes != nullptr) {
        r = domainDefinedAttributes->write(file);
        if (r <= 0)
            return r;
    }
    return 1;
}

long ORAddress::lenOfBody() const
{
    // An absent list adds 0, matching write_contents, which then writes nothing for it.
    return standardAttributes.getLength() + (domainDefinedAttributes != nullptr ? domainDefinedAttributes->getLength() : 0);
}

void ORAddress::digestOfBody(LvHash* hash) const
{
    standardAttributes.computeDigest(hash);
    if (domainDefinedAttributes != nullptr)
        domainDefinedAttributes->computeDigest(hash);
}

// ---------------------------------------------------------------- Name

Name::Name(unsigned char t) : ASNchoice(t), dn(0x30, nullptr, -1, true, false)
{
    setExplicitTagsOff();
    dn.flags |= ASN_FLAG_TAGGED;
    m_list[0] = &dn;
    m_list[1] = nullptr;
    // dn is the only alternative, so it is chosen from the start and not just after a read.
    setChosen(&dn);
}

Name::~Name() = default;

ASNobject** Name::getAllowedList() const
{
    m_list[0] = const_cast<DistinguishedName*>(&dn);
    m_list[1] = nullptr;
    return m_list;
}

void Name::clean()
{
    // The DN is emptied but stays the chosen alternative, the state the constructor sets up.
    dn.clean();
    setChosen(&dn);
}

Name& Name::operator=(const Name& other)
{
    if (this != &other) {
        tag = other.tag;
        dn = other.dn;
        // The DN keeps the tag it adopted when read, as the original writes it.
        dn.tag = other.dn.tag;
        // Points the choice at this object's own dn, not at the one in other.
        setChosen(&dn);
    }
    takeLengthForms(other);
    return *this;
}
