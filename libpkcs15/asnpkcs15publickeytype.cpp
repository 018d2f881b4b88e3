// Implements a CHOICE between an RSA and an EC public key entry, where the index held by the base
// class decides which member object counts. The constructors fill the table of alternatives first
// and then choose one, by tag or by index. Accessors for the parts both kinds share go through one
// dispatcher, which hands the chosen object to a small function or returns a fallback when nothing
// is chosen. The reference forms turn that null fallback into an exception.
#define ASN_UNIT "libpkcs15/asnpkcs15publickeytype"
#include "asnpkcs15publickeytype.h"

#include <string>

#include "ZirizException.h"
#include "asnpkcs15util.h"

namespace {

[[noreturn]] void noneChosen()
{
    throw ZirizException(std::string("Assertion getChosen() != NULL failed in " ASN_UNIT), __LINE__);
}

}  // namespace

// The tags given to the members are what the choice is matched against: 0x30 selects rsaKey and
// 0xA0 selects ecKey.
ASNPkcs15PublicKeyType::ASNPkcs15PublicKeyType(unsigned char tag) : ASNchoice(tag), rsaKey(0x30), ecKey(0xA0)
{
    // The table must be filled before choosing, since the base finds the alternatives through it.
    // The base constructor cannot do this itself: the members and the override of getAllowedList()
    // are not yet in place while it runs.
    init();
    ASNchoice::setChosen(tag);
}

// Taken for the enumerators RSA and EC. A plain integer does not convert to KeyType, so it goes to
// the tag constructor instead.
ASNPkcs15PublicKeyType::ASNPkcs15PublicKeyType(KeyType type) : ASNchoice(0), rsaKey(0x30), ecKey(0xA0)
{
    init();
    setKeyType(type);
}

ASNPkcs15PublicKeyType::~ASNPkcs15PublicKeyType() = default;

// The enumerators double as table positions, so getKeyType() can be compared directly with RSA and
// EC. The null entry at index 2 ends the list.
void ASNPkcs15PublicKeyType::init()
{
    list[RSA] = &rsaKey;
    list[EC] = &ecKey;
    list[ALTERNATIVES] = nullptr;
}

ASNobject** ASNPkcs15PublicKeyType::getAllowedList() const { return const_cast<ASNobject**>(list); }

long ASNPkcs15PublicKeyType::read(GenericFile* file, long maxLen, unsigned char readFlags)
{
    return pkcs15ReadChoice(*this, file, maxLen, readFlags);
}

void ASNPkcs15PublicKeyType::setKeyType(KeyType type)
{
    // The base takes a negative index as the first alternative: such an
    // index meets the same refusal as one past the end.
    ASNchoice::setChosenIndex(type < 0 ? ALTERNATIVES : static_cast<int>(type));
}

// The function is compiled for both object types, so it may use only members they share, and its
// result must convert to R. An index other than RSA or EC, such as -1 after clean(), gives `none`
// without calling it. The const_cast lets const accessors hand out modifiable parts.
template <class R, class Fn>
R ASNPkcs15PublicKeyType::onChosen(R none, Fn fn) const
{
    auto* self = const_cast<ASNPkcs15PublicKeyType*>(this);
    switch (getKeyType()) {
    case RSA: return fn(self->rsaKey);
    case EC: return fn(self->ecKey);
    default: return none;
    }
}

ASNPkcs15PublicRSAKeyAttributes* ASNPkcs15PublicKeyType::getRsaKeyAttributesPtr() const
{
    return getKeyType() == RSA ? &const_cast<ASNPkcs15PublicKeyType*>(this)->rsaKey.typeAttributes : nullptr;
}

ASNPkcs15PublicECKeyAttributes* ASNPkcs15PublicKeyType::getEcKeyAttributesPtr() const
{
    return getKeyType() == EC ? &const_cast<ASNPkcs15PublicKeyType*>(this)->ecKey.typeAttributes : nullptr;
}

// No check of the choice is made, so this also works for an entry that is currently EC; the Ptr
// form gives null there.
ASNPkcs15PublicRSAKeyAttributes& ASNPkcs15PublicKeyType::getRsaKeyAttributes() const
{
    return const_cast<ASNPkcs15PublicKeyType*>(this)->rsaKey.typeAttributes;
}

ASNPkcs15PublicECKeyAttributes& ASNPkcs15PublicKeyType::getEcKeyAttributes() const
{
    return const_cast<ASNPkcs15PublicKeyType*>(this)->ecKey.typeAttributes;
}

ASNobject* ASNPkcs15PublicKeyType::getTypeAttributesPtr() const
{
    return onChosen<ASNobject*>(nullptr, [](auto& k) -> ASNobject* { return &k.typeAttributes; });
}

ASNPkcs15CommonObjectAttributes* ASNPkcs15PublicKeyType::getCommonObjectAttributesPtr() const
{
    return onChosen<ASNPkcs15CommonObjectAttributes*>(nullptr, [](auto& k) { return &k.commonObjectAttributes; });
}

ASNPkcs15CommonKeyAttributes* ASNPkcs15PublicKeyType::getCommonKeyAttributesPtr() const
{
    return onChosen<ASNPkcs15CommonKeyAttributes*>(nullptr, [](auto& k) { return &k.classAttributes; });
}

ASNPkcs15CommonPublicKeyAttributes* ASNPkcs15PublicKeyType::getCommonPublicKeyAttributesPtr() const
{
    return onChosen<ASNPkcs15CommonPublicKeyAttributes*>(nullptr, [](auto& k) { return &k.subClassAttributes; });
}

ASNPkcs15CommonObjectAttributes& ASNPkcs15PublicKeyType::getCommonObjectAttributes() const
{
    ASNPkcs15CommonObjectAttributes* p = getCommonObjectAttributesPtr();
    if (p == nullptr)
        noneChosen();
    return *p;
}

ASNPkcs15CommonKeyAttributes& ASNPkcs15PublicKeyType::getCommonKeyAttributes() const
{
    ASNPkcs15CommonKeyAttributes* p = getCommonKeyAttributesPtr();
    if (p == nullptr)
        noneChosen();
    return *p;
}

ASNPkcs15CommonPublicKeyAttributes& ASNPkcs15PublicKeyType::getCommonPublicKeyAttributes() const
{
    ASNPkcs15CommonPublicKeyAttributes* p = getCommonPublicKeyAttributesPtr();
    if (p == nullptr)
        noneChosen();
    return *p;
}

// Two conditions must hold: the entry is EC, and its keyInfo has paramsAndOps as the chosen
// alternative. The pointer refers into this object and lives no longer than it.
ECDomainParameters* ASNPkcs15PublicKeyType::getKeyParams() const
{
    ASNPkcs15PublicECKeyAttributes* ec = getEcKeyAttributesPtr();
    if (ec == nullptr || ec->keyInfo.getChosen() != &ec->keyInfo.paramsAndOps)
        return nullptr;
    return &ec->keyInfo.paramsAndOps.parameters;
}

bool ASNPkcs15PublicKeyType::wasSubClassAttributes() const
{
    return onChosen<bool>(false, [](auto& k) { return k.wasSubClassAttributes; });
}

// Changes only the presence flag; the attributes themselves keep their values, so setting it back
// to true exposes them again.
bool ASNPkcs15PublicKeyType::setWasSubClassAttributes(bool present)
{
    return onChosen<bool>(false, [present](auto& k) {
        k.wasSubClassAttributes = present;
        return true;
    });
}

// Memberwise assignment would also copy the table, whose pointers must keep referring to this
// object's own rsaKey and ecKey. Only the base assignment is therefore used.
ASNPkcs15PublicKeyType& ASNPkcs15PublicKeyType::operator=(const ASNPkcs15PublicKeyType& other)
{
    ASNchoice::operator=(other);
    return *this;
}

bool ASNPkcs15PublicKeyType::operator==(const ASNPkcs15PublicKeyType& other) const
{
    const int t = getKeyType();
    if (t != other.getKeyType())
        return false;
    // Both indexes are equal here, so neither side has a choice and the base decides.
    if (t < 0)
        return ASNchoice::operator==(other);
    // Common public key attributes count only when present. Two entries that both lack them are
    // equal even if leftover values in subClassAttributes differ.
    auto same = [](const auto& a, const auto& b) {
        return a.commonObjectAttributes == b.commonObjectAttributes && a.classAttributes == b.classAttributes &&
               a.wasSubClassAttributes == b.wasSubClassAttributes &&
               (!a.wasSubClassAttributes || a.subClassAttributes == b.subClassAttributes) &&
               a.typeAttributes == b.typeAttributes;
    };
    return t == RSA ? same(rsaKey, other.rsaKey) : same(ecKey, other.ecKey);
}
