#define ASN_UNIT "libpkcs15/asnpkcs15privatekeytype"
#include "asnpkcs15privatekeytype.h"

#include <new>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "ZirizException.h"
#include "asnpkcs15util.h"

namespace {

// RSA moduli above this are refused before any arithmetic.
const std::uint64_t kMaxRsaBits = 16384;
// The operations of a key without parameters: all.
const std::uint64_t kAllOperations = ~std::uint64_t(0);

std::uint64_t bitsOfValue(const ASNinteger& v) { return 8u * static_cast<std::uint64_t>(v.significantBytes()); }

// Copies `src` into the implicitly tagged `dst` through its encoding: a value
// given with its universal tag takes the tag of `dst`. 1 on success.
int copyImplicit(ASNobject& dst, const ASNobject& src)
{
    std::vector<char> der;
    try {
        if (src.writeToVector(der) <= 0)
            return EASN_MEM;
    } catch (const std::bad_alloc&) {
        return EASN_MEM;
    }
    ASNany any(TAG_ANY);
    long r = any.readFromBuff(der.data(), static_cast<long>(der.size()), 0);
    if (r <= 0)
        return static_cast<int>(r);
    if (r != static_cast<long>(der.size()))
        return EASN_NOMATCH;
    if ((any.tag & 0xC0) == 0 && ((any.tag ^ dst.getDefaultTag()) & ~0x20) == 0)
        any.tag = static_cast<unsigned char>((dst.tag & ~0x20) | (any.tag & 0x20));
    dst.clean();
    return dst.readAny(&any);
}

template <class Key>
std::uint64_t directBits(const Key& key)
{
    const auto& v = key.typeAttributes.value;
    return v.getChosen() == &v.direct ? bitsOfValue(v.direct) : 0;
}

}  // namespace

ASNPkcs15PrivateKeyType::ASNPkcs15PrivateKeyType(unsigned char tag)
    : ASNchoice(tag), rsaKey(0x30), ecKey(0xA0), dhKey(0xA1), dsaKey(0xA2), keaKey(0xA3)
{
    init();
    ASNchoice::setChosen(tag);
}

ASNPkcs15PrivateKeyType::ASNPkcs15PrivateKeyType(KeyType type)
    : ASNchoice(0), rsaKey(0x30), ecKey(0xA0), dhKey(0xA1), dsaKey(0xA2), keaKey(0xA3)
{
    init();
    setKeyType(type);
}

void ASNPkcs15PrivateKeyType::init()
{
    list[RSA] = &rsaKey;
    list[EC] = &ecKey;
    list[DH] = &dhKey;
    list[DSA] = &dsaKey;
    list[KEA] = &keaKey;
    list[ALTERNATIVES] = nullptr;
}

ASNPkcs15PrivateKeyType::~ASNPkcs15PrivateKeyType() = default;

ASNobject** ASNPkcs15PrivateKeyType::getAllowedList() const { return const_cast<ASNobject**>(list); }

void ASNPkcs15PrivateKeyType::clean()
{
    ASNchoice::clean();
    ASNchoice::setChosen(&rsaKey);
}

long ASNPkcs15PrivateKeyType::read(GenericFile* file, long maxLen, unsigned char readFlags)
{
    return pkcs15ReadChoice(*this, file, maxLen, readFlags);
}

void ASNPkcs15PrivateKeyType::setKeyType(KeyType type)
{
    // The base takes a negative index as the first alternative: such an
    // index meets the same refusal as one past the end.
    ASNchoice::setChosenIndex(type < 0 ? ALTERNATIVES : static_cast<int>(type));
}

template <class R, class Fn>
R ASNPkcs15PrivateKeyType::onChosen(R none, Fn fn) const
{
    auto* self = const_cast<ASNPkcs15PrivateKeyType*>(this);
    switch (getKeyType()) {
    case RSA:
        return fn(self->rsaKey);
    case EC:
        return fn(self->ecKey);
    case DH:
        return fn(self->dhKey);
    case DSA:
        return fn(self->dsaKey);
    case KEA:
        return fn(self->keaKey);
    default:
        return none;
    }
}

ASNPkcs15PrivateKeyType& ASNPkcs15PrivateKeyType::operator=(const ASNPkcs15PrivateKeyType& other)
{
    ASNchoice::operator=(other);
    return *this;
}

bool ASNPkcs15PrivateKeyType::operator==(const ASNPkcs15PrivateKeyType& other) const
{
    const int t = getKeyType();
    if (t != other.getKeyType())
        return false;
    if (t < 0)
        return ASNchoice::operator==(other);
    auto same = [](const auto& a, const auto& b) {
        return a.commonObjectAttributes == b.commonObjectAttributes && a.classAttributes == b.classAttributes &&
               a.wasSubClassAttributes == b.wasSubClassAttributes &&
               (!a.wasSubClassAttributes || a.subClassAttributes == b.subClassAttributes) &&
               a.typeAttributes == b.typeAttributes;
    };
    switch (t) {
    case RSA:
        return same(rsaKey, other.rsaKey);
    case EC:
        return same(ecKey, other.ecKey);
    case DH:
        return same(dhKey, other.dhKey);
    case DSA:
        return same(dsaKey, other.dsaKey);
    default:
        return same(keaKey, other.keaKey);
    }
}

ASNPkcs15CommonObjectAttributes* ASNPkcs15PrivateKeyType::getCommonObjectAttributesPtr() const
{
    return onChosen<ASNPkcs15CommonObjectAttributes*>(nullptr,
                                                      [](auto& k) { return &k.commonObjectAttributes; });
}

ASNPkcs15CommonObjectAttributes& ASNPkcs15PrivateKeyType::getCommonObjectAttributes() const
{
    ASNPkcs15CommonObjectAttributes* p = getCommonObjectAttributesPtr();
    if (p == nullptr)
        throw ZirizException("ASNPkcs15PrivateKeyType::getCommonObjectAttributes(): nie wybrano obiektu!!!");
    return *p;
}

ASNPkcs15CommonKeyAttributes* ASNPkcs15PrivateKeyType::getCommonKeyAttributesPtr() const
{
    return onChosen<ASNPkcs15CommonKeyAttributes*>(nullptr, [](auto& k) { return &k.classAttributes; });
}

ASNPkcs15CommonKeyAttributes& ASNPkcs15PrivateKeyType::getCommonKeyAttributes() const
{
    ASNPkcs15CommonKeyAttributes* p = getCommonKeyAttributesPtr();
    if (p == nullptr)
        throw ZirizException("ASNPkcs15PrivateKeyType::getCommonKeyAttributes(): nie wybrano obiektu!!!");
    return *p;
}

ASNPkcs15CommonPrivateKeyAttributes* ASNPkcs15PrivateKeyType::getCommonPrivateKeyAttributesPtr() const
{
    return onChosen<ASNPkcs15CommonPrivateKeyAttributes*>(nullptr, [](auto& k) { return &k.subClassAttributes; });
}

ASNPkcs15CommonPrivateKeyAttributes& ASNPkcs15PrivateKeyType::getCommonPrivateKeyAttributes() const
{
    ASNPkcs15CommonPrivateKeyAttributes* p = getCommonPrivateKeyAttributesPtr();
    if (p == nullptr)
        throw ZirizException("ASNPkcs15PrivateKeyType::getCommonPrivateKeyAttributes(): nie wybrano obiektu!!!");
    return *p;
}

bool ASNPkcs15PrivateKeyType::wasSubClassAttributes() const
{
    return onChosen<bool>(false, [](auto& k) { return k.wasSubClassAttributes; });
}

bool ASNPkcs15PrivateKeyType::setWasSubClassAttributes(bool present)
{
    return onChosen<bool>(false, [present](auto& k) {
        k.wasSubClassAttributes = present;
        return true;
    });
}

ASNobject* ASNPkcs15PrivateKeyType::getTypeAttributesPtr() const
{
    return onChosen<ASNobject*>(nullptr, [](auto& k) { return static_cast<ASNobject*>(&k.typeAttributes); });
}

ASNPkcs15PrivateRSAKeyAttributes* ASNPkcs15PrivateKeyType::getRsaKeyAttributesPtr() const
{
    return getKeyType() == RSA ? &getRsaKeyAttributes() : nullptr;
}
ASNPkcs15PrivateECKeyAttributes* ASNPkcs15PrivateKeyType::getEcKeyAttributesPtr() const
{
    return getKeyType() == EC ? &getEcKeyAttributes() : nullptr;
}
ASNPkcs15PrivateDHKeyAttributes* ASNPkcs15PrivateKeyType::getDhKeyAttributesPtr() const
{
    return getKeyType() == DH ? &getDhKeyAttributes() : nullptr;
}
ASNPkcs15PrivateDSAKeyAttributes* ASNPkcs15PrivateKeyType::getDsaKeyAttributesPtr() const
{
    return getKeyType() == DSA ? &getDsaKeyAttributes() : nullptr;
}
ASNPkcs15PrivateKEAKeyAttributes* ASNPkcs15PrivateKeyType::getKeaKeyAttributesPtr() const
{
    return getKeyType() == KEA ? &getKeaKeyAttributes() : nullptr;
}

ASNPkcs15PrivateRSAKeyAttributes& ASNPkcs15PrivateKeyType::getRsaKeyAttributes() const
{
    return const_cast<ASNPkcs15PrivateKeyType*>(this)->rsaKey.typeAttributes;
}
ASNPkcs15PrivateECKeyAttributes& ASNPkcs15PrivateKeyType::getEcKeyAttributes() const
{
    return const_cast<ASNPkcs15PrivateKeyType*>(this)->ecKey.typeAttributes;
}
ASNPkcs15PrivateDHKeyAttributes& ASNPkcs15PrivateKeyType::getDhKeyAttributes() const
{
    return const_cast<ASNPkcs15PrivateKeyType*>(this)->dhKey.typeAttributes;
}
ASNPkcs15PrivateDSAKeyAttributes& ASNPkcs15PrivateKeyType::getDsaKeyAttributes() const
{
    return const_cast<ASNPkcs15PrivateKeyType*>(this)->dsaKey.typeAttributes;
}
ASNPkcs15PrivateKEAKeyAttributes& ASNPkcs15PrivateKeyType::getKeaKeyAttributes() const
{
    return const_cast<ASNPkcs15PrivateKeyType*>(this)->keaKey.typeAttributes;
}

int ASNPkcs15PrivateKeyType::getKeyReference() const { return getCommonKeyAttributes().getKeyReference(); }

bool ASNPkcs15PrivateKeyType::setKeyReference(int reference)
{
    return getCommonKeyAttributes().setKeyReference(reference);
}

int ASNPkcs15PrivateKeyType::getKeyObjectValueType() const
{
    return onChosen<int>(-1, [](auto& k) { return k.typeAttributes.value.getChosenIndex(); });
}

void ASNPkcs15PrivateKeyType::setKeyObjectValueType(ASNPkcs15ObjectValueType type)
{
    onChosen<int>(0, [type](auto& k) {
        auto& v = k.typeAttributes.value;
        if (type == ASNPkcs15ObjectValueNone)
            v.setChosen(static_cast<ASNobject*>(nullptr));
        else
            // A negative index other than none meets the refusal of one past the end.
            v.setChosenIndex(type < 0 ? 4 : static_cast<int>(type));
        return 0;
    });
}

ASNPkcs15Path* ASNPkcs15PrivateKeyType::getObjectValuePath() const
{
    return onChosen<ASNPkcs15Path*>(nullptr, [](auto& k) -> ASNPkcs15Path* {
        auto& v = k.typeAttributes.value;
        if (v.getChosen() == &v.indirect)
            return &v.indirect;
        if (v.getChosen() == &v.indirectProtected)
            return &v.indirectProtected;
        return nullptr;
    });
}

bool ASNPkcs15PrivateKeyType::setObjectValuePath(const ASNPkcs15Path& path)
{
    return onChosen<bool>(false, [&path](auto& k) {
        auto& v = k.typeAttributes.value;
        v.setChosen(&v.indirect);
        v.indirect = path;
        return true;
    });
}

bool ASNPkcs15PrivateKeyType::setObjectValuePath(const unsigned short* fileIds, int count)
{
    return onChosen<bool>(false, [fileIds, count](auto& k) {
        auto& v = k.typeAttributes.value;
        v.setChosen(&v.indirect);
        v.indirect.build(fileIds, count, 0, 0);
        return true;
    });
}

ASNPkcs15RSAPrivateKeyObject* ASNPkcs15PrivateKeyType::getRsaKeyValue() const
{
    auto& v = getRsaKeyAttributes().value;
    return getKeyType() == RSA && v.getChosen() == &v.direct ? &v.direct : nullptr;
}

ASNinteger* ASNPkcs15PrivateKeyType::getEcKeyValue() const
{
    auto& v = getEcKeyAttributes().value;
    return getKeyType() == EC && v.getChosen() == &v.direct ? &v.direct : nullptr;
}

ASNinteger* ASNPkcs15PrivateKeyType::getDhKeyValue() const
{
    auto& v = getDhKeyAttributes().value;
    return getKeyType() == DH && v.getChosen() == &v.direct ? &v.direct : nullptr;
}

ASNinteger* ASNPkcs15PrivateKeyType::getDsaKeyValue() const
{
    auto& v = getDsaKeyAttributes().value;
    return getKeyType() == DSA && v.getChosen() == &v.direct ? &v.direct : nullptr;
}

ASNinteger* ASNPkcs15PrivateKeyType::getKeaKeyValue() const
{
    auto& v = getKeaKeyAttributes().value;
    return getKeyType() == KEA && v.getChosen() == &v.direct ? &v.direct : nullptr;
}

ASNobject* ASNPkcs15PrivateKeyType::getKeyValue() const
{
    switch (getKeyType()) {
    case RSA:
        return getRsaKeyValue();
    case EC:
        return getEcKeyValue();
    case DH:
        return getDhKeyValue();
    case DSA:
        return getDsaKeyValue();
    case KEA:
        return getKeaKeyValue();
    default:
        return nullptr;
    }
}

void* ASNPkcs15PrivateKeyType::getIndirectDataPointer() const
{
    return onChosen<void*>(nullptr, [](auto& k) { return k.typeAttributes.value.indirectDataPointer; });
}

void ASNPkcs15PrivateKeyType::setIndirectDataPointer(void* object)
{
    onChosen<int>(0, [object](auto& k) {
        k.typeAttributes.value.indirectDataPointer = object;
        return 0;
    });
}

int ASNPkcs15PrivateKeyType::getAlgorithmInfoReference() const
{
    return onChosen<int>(-1, [](auto& k) {
        auto& info = k.typeAttributes.keyInfo;
        if (info.getChosen() != &info.reference)
            return -1;
        try {
            const unsigned long long v = static_cast<unsigned long long>(info.reference);
            // Not its low 32 bits: a reference beyond int is no reference.
            return v > 0x7FFFFFFFULL ? -1 : static_cast<int>(v);
        } catch (const std::overflow_error&) {
            return -1;
        }
    });
}

bool ASNPkcs15PrivateKeyType::areKeyParamsAvailable() const
{
    return onChosen<bool>(false, [](auto& k) {
        auto& info = k.typeAttributes.keyInfo;
        return info.getChosen() == &info.paramsAndOps;
    });
}

ASNobject* ASNPkcs15PrivateKeyType::getKeyParams() const
{
    switch (getKeyType()) {
    case EC:
        return getEcKeyParams();
    case DH:
        return getDhKeyParams();
    case DSA:
        return getDsaKeyParams();
    case KEA:
        return getKeaKeyParams();
    default:
        return nullptr;
    }
}

namespace {
template <class Attrs>
auto paramsOf(Attrs& a) -> decltype(&a.keyInfo.paramsAndOps.parameters)
{
    return a.keyInfo.getChosen() == &a.keyInfo.paramsAndOps ? &a.keyInfo.paramsAndOps.parameters : nullptr;
}
}  // namespace

ECDomainParameters* ASNPkcs15PrivateKeyType::getEcKeyParams() const
{
    return getKeyType() == EC ? paramsOf(getEcKeyAttributes()) : nullptr;
}

X942DomainParameters* ASNPkcs15PrivateKeyType::getDhKeyParams() const
{
    return getKeyType() == DH ? paramsOf(getDhKeyAttributes()) : nullptr;
}

X942DomainParameters* ASNPkcs15PrivateKeyType::getDsaKeyParams() const
{
    return getKeyType() == DSA ? paramsOf(getDsaKeyAttributes()) : nullptr;
}

X942DomainParameters* ASNPkcs15PrivateKeyType::getKeaKeyParams() const
{
    return getKeyType() == KEA ? paramsOf(getKeaKeyAttributes()) : nullptr;
}

std::uint64_t ASNPkcs15PrivateKeyType::getKeyLength() const
{
    switch (getKeyType()) {
    case RSA: {
        std::uint64_t bits;
        try {
            bits = static_cast<unsigned long long>(rsaKey.typeAttributes.modulusLength);
        } catch (const std::overflow_error&) {
            return 0;  // beyond 64 bits: unknown
        }
        if (bits > kMaxRsaBits)
            return 0;
        if (bits != 0)
            return bits;
        const auto& v = rsaKey.typeAttributes.value;
        if (v.getChosen() != &v.direct)
            return 0;
        bits = bitsOfValue(v.direct.modulus);
        return bits > kMaxRsaBits ? 0 : bits;
    }
    case EC: {
        const ECDomainParameters* p = getEcKeyParams();
        if (p != nullptr && p->keyBits() > 0)
            return static_cast<std::uint64_t>(p->keyBits());
        return directBits(ecKey);
    }
    case DH:
    case DSA: {
        const X942DomainParameters* p = getKeyType() == DH ? getDhKeyParams() : getDsaKeyParams();
        if (p != nullptr)
            return static_cast<std::uint64_t>(p->prvKeyBits());
        return getKeyType() == DH ? directBits(dhKey) : directBits(dsaKey);
    }
    case KEA:
        return directBits(keaKey);
    default:
        return 0;
    }
}

std::uint64_t ASNPkcs15PrivateKeyType::getPublicKeyOperations() const
{
    return onChosen<std::uint64_t>(kAllOperations, [](auto& k) -> std::uint64_t {
        const std::uint64_t all = kAllOperations;
        const auto& a = k.typeAttributes;
        if (!a.wasKeyInfo || a.keyInfo.getChosenTag() != 0x30)
            return all;
        const auto& po = a.keyInfo.paramsAndOps;
        return po.wasSupportedOperations ? static_cast<unsigned long>(po.supportedOperations) : 0;
    });
}

bool ASNPkcs15PrivateKeyType::buildIndirectValue(KeyType type, const ASNPkcs15Path* path, unsigned long reference)
{
    if (type <= RSA)
        return false;
    setKeyType(type);
    if (path != nullptr)
        setObjectValuePath(*path);
    else
        setObjectValuePath(nullptr, 0);
    return onChosen<bool>(false, [reference](auto& k) {
        auto& a = k.typeAttributes;
        a.keyInfo.setChosen(&a.keyInfo.reference);
        a.wasKeyInfo = true;
        a.keyInfo.reference = static_cast<unsigned long long>(reference);
        return true;
    });
}

bool ASNPkcs15PrivateKeyType::buildIndirectValue(KeyType type, const ASNPkcs15Path* path, unsigned long reference,
                                                 void* object)
{
    if (!buildIndirectValue(type, path, reference))
        return false;
    setIndirectDataPointer(object);
    return true;
}

bool ASNPkcs15PrivateKeyType::setParams(const ASNobject* params, unsigned long operations)
{
    return onChosen<bool>(false, [params, operations](auto& k) {
        auto& a = k.typeAttributes;
        if (params == nullptr) {
            a.wasKeyInfo = false;
            return true;
        }
        using Params = std::decay_t<decltype(a.keyInfo.paramsAndOps.parameters)>;
        if constexpr (std::is_same<Params, ASNnull>::value) {
            return false;  // RSA entries are not built here
        } else {
            Params temp(0x30);
            if (temp.copyObject(params, 0) != 1)
                return false;
            a.keyInfo.setChosen(&a.keyInfo.paramsAndOps);
            a.wasKeyInfo = true;
            auto& po = a.keyInfo.paramsAndOps;
            po.parameters = temp;
            if (operations == ~0UL) {
                po.supportedOperations.clean();
                po.wasSupportedOperations = false;
            } else {
                po.supportedOperations = operations;
                po.wasSupportedOperations = true;
            }
            return true;
        }
    });
}

bool ASNPkcs15PrivateKeyType::buildIndirectValue(KeyType type, const ASNPkcs15Path* path, const ASNobject* params,
                                                 unsigned long operations)
{
    if (type <= RSA)
        return false;
    setKeyType(type);
    if (path != nullptr)
        setObjectValuePath(*path);
    else
        setObjectValuePath(nullptr, 0);
    return setParams(params, operations);
}

bool ASNPkcs15PrivateKeyType::buildIndirectValue(KeyType type, const ASNPkcs15Path* path, const ASNobject* params,
                                                 unsigned long operations, void* object)
{
    if (!buildIndirectValue(type, path, params, operations))
        return false;
    setIndirectDataPointer(object);
    return true;
}

bool ASNPkcs15PrivateKeyType::buildDirectValue(KeyType type, const ASNobject& value, const ASNobject* params,
                                               unsigned long operations)
{
    if (type <= RSA)
        return false;
    setKeyType(type);
    const bool copied = onChosen<bool>(false, [&value](auto& k) {
        auto& v = k.typeAttributes.value;
        if (copyImplicit(v.direct, value) != 1)
            return false;
        v.setChosen(&v.direct);
        return true;
    });
    return copied && setParams(params, operations);
}

bool ASNPkcs15PrivateKeyType::buildDirectValue(KeyType type, const unsigned char* der, unsigned long length,
                                               const ASNobject* params, unsigned long operations)
{
    if (der == nullptr || length == 0 || length > 0x7FFFFFFFUL)
        return false;
    ASNany any(TAG_ANY);
    if (any.readFromBuff(reinterpret_cast<const char*>(der), static_cast<long>(length), 0) <= 0)
        return false;
    return buildDirectValue(type, any, params, operations);
}
