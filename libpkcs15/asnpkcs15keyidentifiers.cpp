#define ASN_UNIT "libpkcs15/asnpkcs15keyidentifiers"
#include "asnpkcs15keyidentifiers.h"

#include <memory>
#include <new>

ASNPkcs15KeyIdentifiers::ASNPkcs15KeyIdentifiers(unsigned char tag)
    : ASNsequenceList<ASNPkcs15KeyIdentifier>(tag)
{
}

ASNPkcs15KeyIdentifiers::~ASNPkcs15KeyIdentifiers() = default;

long ASNPkcs15KeyIdentifiers::read_ndfl_contents(GenericFile*, long) { return EASN_NOMATCH; }

const ASNPkcs15KeyIdentifier* ASNPkcs15KeyIdentifiers::FindKeyIdentifier(IdType type,
                                                                         __ListPosition*& position) const
{
    if (position == nullptr)
        position = GetHeadPosition();
    while (position != nullptr) {
        const ASNPkcs15KeyIdentifier* id = GetNext(position);
        // An idType beyond 64 bits reads as 0, which names no type.
        const unsigned long long t = id->get_type();
        if (t != 0 && t == static_cast<unsigned long long>(type))
            return id;
    }
    return nullptr;
}

ASNPkcs15KeyIdentifier* ASNPkcs15KeyIdentifiers::FindKeyIdentifier(IdType type, __ListPosition*& position)
{
    return const_cast<ASNPkcs15KeyIdentifier*>(
        static_cast<const ASNPkcs15KeyIdentifiers*>(this)->FindKeyIdentifier(type, position));
}

ASNPkcs15KeyIdentifier* ASNPkcs15KeyIdentifiers::FindKeyIdentifier(IdType type)
{
    __ListPosition* p = nullptr;
    return FindKeyIdentifier(type, p);
}

const ASNPkcs15KeyIdentifier* ASNPkcs15KeyIdentifiers::FindKeyIdentifier(IdType type) const
{
    __ListPosition* p = nullptr;
    return FindKeyIdentifier(type, p);
}

ASNobject* ASNPkcs15KeyIdentifiers::GetKeyIdentifierValue(IdType type, __ListPosition*& position)
{
    ASNPkcs15KeyIdentifier* id = FindKeyIdentifier(type, position);
    return id != nullptr ? id->getValue() : nullptr;
}

ASNobject* ASNPkcs15KeyIdentifiers::GetKeyIdentifierValue(IdType type)
{
    __ListPosition* p = nullptr;
    return GetKeyIdentifierValue(type, p);
}

int ASNPkcs15KeyIdentifiers::append(ASNPkcs15KeyIdentifier* id)
{
    try {
        AddTail(id);
    } catch (const std::bad_alloc&) {
        delete id;
        return 0;
    }
    return 1;
}

int ASNPkcs15KeyIdentifiers::AddKeyIdentifier(IdType type, const unsigned char* bytes, unsigned long length)
{
    std::unique_ptr<ASNPkcs15KeyIdentifier> id(new (std::nothrow) ASNPkcs15KeyIdentifier(0x30));
    if (!id || id->build(type, bytes, length) != 1)
        return 0;
    return append(id.release());
}

int ASNPkcs15KeyIdentifiers::AddKeyIdentifier(IdType type, const ASNobject& value)
{
    std::unique_ptr<ASNPkcs15KeyIdentifier> id(new (std::nothrow) ASNPkcs15KeyIdentifier(0x30));
    if (!id || id->build(type, value) != 1)
        return 0;
    return append(id.release());
}

bool ASNPkcs15KeyIdentifiers::DeleteKeyIdentifier(IdType type, bool)
{
    bool removed = false;
    for (__ListPosition* p = GetHeadPosition(); p != nullptr;) {
        __ListPosition* here = p;
        ASNPkcs15KeyIdentifier* id = GetNext(p);
        if (id->get_type() == static_cast<unsigned long long>(type)) {
            RemoveAt(here);
            delete id;
            removed = true;
        }
    }
    return removed;
}

ASNPkcs15KeyIdentifiers& ASNPkcs15KeyIdentifiers::operator=(const ASNPkcs15KeyIdentifiers& other)
{
    if (this == &other)
        return *this;
    Clean();
    for (__ListPosition* p = other.GetHeadPosition(); p != nullptr;) {
        const ASNPkcs15KeyIdentifier* src = GetNext(p);
        ASNPkcs15KeyIdentifier* dst = new ASNPkcs15KeyIdentifier(0x30);
        try {
            *dst = *src;
            AddTail(dst);
        } catch (...) {
            delete dst;
            Clean();
            throw std::bad_alloc();
        }
    }
    return *this;
}

bool ASNPkcs15KeyIdentifiers::operator==(const ASNPkcs15KeyIdentifiers& other) const
{
    if (GetCount() != other.GetCount())
        return false;
    for (__ListPosition *a = GetHeadPosition(), *b = other.GetHeadPosition(); a != nullptr;)
        if (!(*GetNext(a) == *GetNext(b)))
            return false;
    return true;
}
