// GeneralName, OtherName and EDIPartyName.
#include "gennames.h"

#include <cstring>
#include <string>

#include "MemFile.h"
#include "ZirizException.h"

// Encodes, decodes, copies and compares the GeneralName CHOICE and its two SEQUENCE alternatives.
// GeneralName holds one member per alternative, and a single number links the enum value, the slot
// in getAllowedList and the entry in kAlternativeIds, so these three orders must stay alike.
// Reading checks the identifier octet before ASNchoice tries the members. The build methods fill a
// member and mark it with setChosen; comparison, assignment and toSimpleString then switch on
// getChosenType. OtherName and EDIPartyName supply the body callbacks, whose write, length and
// digest forms must cover the same parts in the same order.
#define GENNAMES_UNIT "libfmtasn/libx509/gennames"

namespace {

// Both sequences are constructed, so a tag with a class bit gets the constructed bit added: 0x85
// becomes 0xA5 and 0xA0 stays as it is. A tag without class bits, such as the default 0, gives the
// universal SEQUENCE tag 0x30.
unsigned char constructedTag(unsigned char t)
{
    return (t & 0xC0) ? static_cast<unsigned char>(t | 0x20) : 0x30;
}

// The identifier octet of each alternative, in the order of the list: the
// strings, the address and the object identifier are IMPLICIT over primitive
// types; the others are constructed.
const unsigned char kAlternativeIds[9] = {0xA0, 0x81, 0x82, 0xA3, 0xA4, 0xA5, 0x86, 0x87, 0x88};

// Compares the whole octet, the constructed bit included: 0x82 is accepted, 0xA2 is not.
bool isAlternativeId(unsigned char b)
{
    for (unsigned char id : kAlternativeIds)
        if (b == id)
            return true;
    return false;
}

std::string notSimple(int code)
{
    return "Typ " + std::to_string(code) + " nie jest prostym typem znakowym";
}

// A std::string cannot be built from a null pointer, so a value without memory takes the empty
// literal. The explicit length keeps NUL octets inside the value.
std::string octets(const ASNoctstr& s)
{
    return std::string(s.getMemory() != nullptr ? s.getMemory() : "", static_cast<std::size_t>(s.getContentsLength()));
}

}  // namespace

// ---------------------------------------------------------------- OtherName

OtherName::OtherName(unsigned char t) : ASNsequenceF(constructedTag(t)), typeId(), value(0xA0) {}

OtherName::~OtherName() = default;

OtherName& OtherName::operator=(const OtherName& o)
{
    if (this != &o) {
        typeId = o.typeId;
        // Through the encoding, so an indefinite-length value stays one; the
        // [0] around it keeps its own length form too.
        value.inner = static_cast<const ASNobject&>(o.value.inner);
        value.takeLengthForms(o.value);
    }
    takeLengthForms(o);
    return *this;
}

bool OtherName::operator==(const OtherName& o) const { return value.inner == o.value.inner && typeId == o.typeId; }

// Splits the body into typeId and the wrapped value, which together must fill length exactly. With
// length 10 and a typeId of 5 octets, the wrapper has to take the other 5. Success is reported as
// 1, not as an octet count.
long OtherName::read_contents(GenericFile* file, long length)
{
    const unsigned char rf = static_cast<unsigned char>(flags & ASN_FLAG_CONST);
    long r1 = typeId.read(file, length, rf);
    if (r1 <= 0)
        return r1;
    // No octets are left for the value, which is mandatory.
    if (r1 >= length)
        return EASN_NOMATCH;
    // An earlier read may have left a specific tag on inner; TAG_ANY lets it take whatever type
    // comes now.
    value.inner.setTag(TAG_ANY);
    long r2 = value.read(file, length - r1, rf);
    if (r2 <= 0)
        return r2;
    // The wrapper takes any context tag on reading; only [0] is the value.
    if (value.tag != 0xA0) {
        // The refused tag is replaced, so a later write of this object does not emit it.
        value.tag = 0xA0;
        return EASN_NOMATCH;
    }
    return r1 + r2 == length ? 1 : EASN_NOMATCH;
}

long OtherName::write_contents(GenericFile* file) const
{
    long r = typeId.write(file);
    if (r <= 0)
        return r;
    r = value.write(file);
    return r <= 0 ? r : 1;
}

// Has to equal the octets write_contents emits, or the length in the header would not match the
// body.
long OtherName::lenOfBody() const { return typeId.getLength() + value.getLength(); }

void OtherName::digestOfBody(LvHash* hash) const
{
    typeId.computeDigest(hash);
    value.computeDigest(hash);
}

// ---------------------------------------------------------------- EDIPartyName

EDIPartyName::EDIPartyName(unsigned char t)
    : ASNsequenceF(constructedTag(t)), nameAssigner(TAG_ANY), partyName(TAG_ANY), nameAssignerPresent(false)
{
}

EDIPartyName::~EDIPartyName() = default;

// Returns both elements to the TAG_ANY state the constructor gives them and drops the flag that
// writing, length, digest and comparison test.
void EDIPartyName::clean()
{
    nameAssigner.clean();
    nameAssigner.setTag(TAG_ANY);
    partyName.clean();
    partyName.setTag(TAG_ANY);
    nameAssignerPresent = false;
}

EDIPartyName& EDIPartyName::operator=(const EDIPartyName& o)
{
    if (this != &o) {
        partyName = o.partyName;
        nameAssignerPresent = o.nameAssignerPresent;
        // An absent nameAssigner is not copied. Old contents may stay in this object, but the
        // cleared flag keeps them out of writing, length, digest and comparison.
        if (nameAssignerPresent)
            nameAssigner = o.nameAssigner;
    }
    takeLengthForms(o);
    return *this;
}

bool EDIPartyName::operator==(const EDIPartyName& o) const
{
    if (nameAssignerPresent != o.nameAssignerPresent)
        return false;
    if (nameAssignerPresent && !(nameAssigner == o.nameAssigner))
        return false;
    return partyName == o.partyName;
}

// Takes at most two elements and sorts them by identifier. With length 12, a 0xA0 element of 5
// octets and a 0xA1 element of 7 bring used to 12 and succeed; a 0xA0 element alone fails, because
// partyName is mandatory.
long EDIPartyName::read_contents(GenericFile* file, long length)
{
    clean();
    if (length <= 0)
        return EASN_NOMATCH;
    long used = 0;
    bool party = false;
    for (int i = 0; i < 2 && used < length; ++i) {
        ASNany e(TAG_ANY);
        long r = e.read(file, length - used, static_cast<unsigned char>(flags & ASN_FLAG_CONST));
        // A zero result means nothing was consumed and becomes EASN_NOMATCH; negative codes pass
        // through unchanged.
        if (r <= 0)
            return r < 0 ? r : EASN_NOMATCH;
        // [0] and [1] hold a DirectoryString, a CHOICE: explicitly tagged, so
        // only the constructed identifiers.
        const int number = e.tag == 0xA0 ? 0 : e.tag == 0xA1 ? 1 : -1;
        // The two presence tests send a repeated [0] or [1] to the EASN_NOMATCH branch.
        if (number == 0 && !nameAssignerPresent) {
            nameAssigner = e;
            nameAssignerPresent = true;
        } else if (number == 1 && !party) {
            partyName = e;
            party = true;
        } else {
            return EASN_NOMATCH;
        }
        used += r;
    }
    // When a third element follows, the loop stops after two and used stays below length.
    return (used == length && party) ? 1 : EASN_NOMATCH;
}

long EDIPartyName::write_contents(GenericFile* file) const
{
    if (nameAssignerPresent) {
        long r = nameAssigner.write(file);
        if (r <= 0)
            return r;
    }
    long r = partyName.write(file);
    return r <= 0 ? r : 1;
}

long EDIPartyName::lenOfBody() const
{
    return (nameAssignerPresent ? nameAssigner.getLength() : 0) + partyName.getLength();
}

void EDIPartyName::digestOfBody(LvHash* hash) const
{
    if (nameAssignerPresent)
        nameAssigner.computeDigest(hash);
    partyName.computeDigest(hash);
}

// ---------------------------------------------------------------- GeneralName

GeneralName::GeneralName(unsigned char)
    : ASNchoice(0), other(0xA0), rfc822(0x81), dns(0x82), x400(0xA3), directory(0xA4), edi(0xA5), uri(0x86),
      ip(0x87), registered(static_cast<unsigned char>(0x88))
{
    // The list holds addresses of this object's own members, so each object fills its own and
    // assignment leaves it alone.
    getAllowedList();
}

// Delegating first gives the members their tags; operator= then fills just the alternative the
// source has chosen.
GeneralName::GeneralName(const GeneralName& o) : GeneralName(static_cast<unsigned char>(0)) { *this = o; }

GeneralName::~GeneralName() = default;

// Refills m_list on each call although the method is const, hence the mutable array and the
// const_cast. Slot numbers equal the GeneralNameType values, and the null in slot 9 ends the list.
ASNobject** GeneralName::getAllowedList() const
{
    GeneralName* self = const_cast<GeneralName*>(this);
    m_list[0] = &self->other;
    m_list[1] = &self->rfc822;
    m_list[2] = &self->dns;
    m_list[3] = &self->x400;
    m_list[4] = &self->directory;
    m_list[5] = &self->edi;
    m_list[6] = &self->uri;
    m_list[7] = &self->ip;
    m_list[8] = &self->registered;
    m_list[9] = nullptr;
    return m_list;
}

// Peeks at one octet and rewinds, so the file must allow repositioning. At the end of the data got
// is 0 and the result stays EASN_NOMATCH; a failed read or seek gives EASN_FILE. Either way the
// object is reset before returning.
long GeneralName::read(GenericFile* file, long maxLen, unsigned char readFlags)
{
    const std::int64_t pos = file->get_pos();
    unsigned char b = 0;
    std::uint64_t got = 0;
    long r = EASN_NOMATCH;
    if (file->read(1, &b, &got) == -1 || file->set_pos(pos) != 0)
        r = EASN_FILE;
    // Only an alternative's own identifier octet: without this an alternative
    // that adopts any context tag, or a form it does not have, would take the
    // element.
    else if (got == 1 && isAlternativeId(b))
        return ASNchoice::read(file, maxLen, readFlags);
    resetAfterFailedRead();
    return r;
}

// Applies the identifier test of read to an element already decoded; null is refused like a
// foreign tag.
int GeneralName::readAny(const ASNany* any)
{
    if (any == nullptr || !isAlternativeId(any->tag))
        return EASN_NOMATCH;
    return ASNchoice::readAny(any);
}

// Gives null for a code outside 0 to 8, so a caller must have ruled those out before using the
// result.
ASNobject* GeneralName::alternative(int code)
{
    ASNobject** list = getAllowedList();
    return (code >= 0 && code < 9) ? list[code] : nullptr;
}

void GeneralName::build(const DistinguishedName& dn)
{
    directory.inner.dn = dn;
    // Name is a CHOICE inside the [4] wrapper, so a choice is set on two levels: dn within inner,
    // then directory within this object.
    directory.inner.setChosen(&directory.inner.dn);
    setChosen(&directory);
}

void GeneralName::build(GeneralNameType type, const char* text, int length)
{
    IA5String* target;
    const char* error;
    switch (type) {
    case rfc822Name:
        target = &rfc822;
        error = "Niepoprawna wartość GeneralName.rfc822Name";
        break;
    case dNSName:
        target = &dns;
        error = "Niepoprawna wartość GeneralName.DNSName";
        break;
    case uniformResourceIdentifier:
        target = &uri;
        error = "Niepoprawna wartość GeneralName.UniformResourceID";
        break;
    default:
        throw ASNexception("Wspierane są jedynie następujące typy GeneralName: rfc822Name, dNSName, "
                           "uniformResourceIdentifier");
    }
    // A negative length means NUL-terminated text, and null text counts as empty whatever length
    // says.
    const int n = text == nullptr ? 0 : (length < 0 ? static_cast<int>(std::strlen(text)) : length);
    if (!AttributeValue::isValidIA5String(text, n) || target->build(text, static_cast<unsigned long>(n)) != 1)
        throw ASNexception(error);
    // Chosen last, so text that is refused leaves the former alternative selected.
    setChosen(target);
}

void GeneralName::buildFromSimpleString(GeneralNameType type, const std::string& v)
{
    ASNobject* alt = alternative(type);
    const char* error = nullptr;
    switch (type) {
    case rfc822Name: error = "Niepoprawna wartość GeneralName.rfc822Name"; break;
    case dNSName: error = "Niepoprawny format atrybutu GeneralName.dNSName"; break;
    case uniformResourceIdentifier: error = "Niepoprawny format GeneralName.uniformResourceIdentifier"; break;
    case iPAddress: error = "Niepoprawny format zawartości GeneralName.IPAddress"; break;
    case registeredID: error = "Niepoprawny format zawartości GeneralName.RegisteredID"; break;
    default: throw ASNexception(notSimple(type));
    }
    // Types without a case have thrown by now, so alt is not null here.
    setChosen(alt);
    bool ok;
    // c_str() is read up to the first NUL, so build would see just the part before it; the find
    // refuses a string with a NUL inside.
    if (type == registeredID)
        ok = registered.build(v.c_str()) == 1 && v.find('\0') == std::string::npos;
    else if (type == iPAddress)
        ok = ip.build(v.data(), static_cast<unsigned long>(v.size())) != 0 || v.empty();
    else
        ok = AttributeValue::isValidIA5String(v.data(), static_cast<int>(v.size())) &&
             static_cast<IA5String*>(alt)->build(v.data(), static_cast<unsigned long>(v.size())) == 1;
    if (!ok)
        throw ASNexception(error);
}

// The form depends on the alternative. The IA5 strings and iPAddress give their raw octets, so an
// IPv4 address comes back as 4 octets and not as dotted text; registeredID and directoryName are
// converted to text. The remaining alternatives throw.
std::string GeneralName::toSimpleString() const
{
    const int code = getChosenType();
    switch (code) {
    case rfc822Name: return octets(rfc822);
    case dNSName: return octets(dns);
    case uniformResourceIdentifier: return octets(uri);
    case iPAddress: return octets(ip);
    case registeredID: {
        std::string s;
        registered.convToString(s);
        return s;
    }
    case directoryName: return directory.inner.dn.toString(DistinguishedName::RFC2253_FLAGS);
    default: throw ASNexception(notSimple(code));
    }
}

bool GeneralName::operator==(const GeneralName& o) const
{
    const int a = getChosenType();
    const int b = o.getChosenType();
    if (a != b)
        return false;
    switch (a) {
    case otherName: return other == o.other;
    case rfc822Name: return rfc822 == o.rfc822;
    case dNSName: return dns == o.dns;
    case directoryName: return directory.inner.dn == o.directory.inner.dn;
    case ediPartyName: return edi == o.edi;
    case uniformResourceIdentifier: return uri == o.uri;
    case iPAddress: return ip == o.ip;
    case registeredID: return registered == o.registered;
    // x400Address has no case above, so comparing two such names ends in this exception.
    default: throw ASNexception("Nieobsługiwany typ GeneralName: " + std::to_string(a));
    }
}

GeneralName& GeneralName::operator=(const GeneralName& o)
{
    if (this == &o)
        return *this;
    const int code = o.getChosenType();
    switch (code) {
    case otherName: other = o.other; break;
    case rfc822Name: rfc822 = static_cast<const ASNoctstr&>(o.rfc822); break;
    case dNSName: dns = static_cast<const ASNoctstr&>(o.dns); break;
    case x400Address: {
        // The address is copied through its encoding: written to memory, rewound and read back.
        // Without set_pos(0) the read would start behind the octets just written.
        MemFile m;
        if (o.x400.write(&m) <= 0)
            throw ASNexception("Nieobsługiwany typ GeneralName: 3");
        m.set_pos(0);
        if (x400.read(&m, static_cast<long>(m.length()), 0) <= 0)
            throw ASNexception("Nieobsługiwany typ GeneralName: 3");
        break;
    }
    case directoryName:
        if (directory.flags & ASN_FLAG_CONST)
            throw ZirizException(std::string("Assertion !( flags & ASN_FLAG_CONST ) failed in " GENNAMES_UNIT),
                                 __LINE__);
        directory.tag = o.directory.tag;
        // ASN_FLAG_CONST must not pass to the copy, or the next directoryName assigned to it would
        // throw at the check above.
        directory.flags = o.directory.flags & ~static_cast<unsigned int>(ASN_FLAG_CONST | ASN_FLAG_COPY);
        directory.inner = o.directory.inner;
        break;
    case ediPartyName: edi = o.edi; break;
    case uniformResourceIdentifier: uri = static_cast<const ASNoctstr&>(o.uri); break;
    case iPAddress: ip = o.ip; break;
    case registeredID: registered = o.registered; break;
    default:
        // A source with none of the known alternatives chosen empties this object.
        clean();
        return *this;
    }
    // The copy writes the identifier the source read.
    alternative(code)->tag = o.getAllowedList()[code]->tag;
    setChosen(alternative(code));
    takeLengthForms(o);
    return *this;
}
