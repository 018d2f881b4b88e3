// ObjectValue: where an object's value is kept: a path to the card file that
// holds it, the value itself, a protected path, or a protected value (which
// this system does not handle). The card layer links its card-side object to
// the value through `indirectDataPointer`, which is no part of the encoding.
#ifndef LIBPKCS15_ASNPKCS15OBJECTVALUE_H
#define LIBPKCS15_ASNPKCS15OBJECTVALUE_H

#include <new>
#include <type_traits>

#include "asnpkcs15path.h"
#include "asnpkcs15util.h"
#include "asnunsupported.h"
#include "libfmtasn/libasn/asnany.h"
#include "libfmtasn/libasn/asnchoice.h"

enum ASNPkcs15ObjectValueType : int {
    ASNPkcs15ObjectValueNone = -1,
    ASNPkcs15ObjectValueIndirect = 0,
    ASNPkcs15ObjectValueDirect = 1,
    ASNPkcs15ObjectValueIndirectProtected = 2,
    ASNPkcs15ObjectValueDirectProtected = 3,
};

template <class T>
class ASNPkcs15ObjectValue : public ASNchoice {
public:
    // A context tag makes the CHOICE explicitly tagged (ASNchoice); owners
    // of key values use it untagged.
    explicit ASNPkcs15ObjectValue(unsigned char tag = 0)
        : ASNchoice(tag), indirect(0x30), direct(0x80), indirectProtected(0x81), directProtected(0x82, TAG_ANY),
          indirectDataPointer(nullptr)
    {
        // An opaque direct value may come primitive or constructed.
        if constexpr (std::is_same<T, ASNany>::value)
            direct.flags |= ASN_FLAG_CONSTRUCTED;
        direct.flags |= ASN_FLAG_TAGGED;
        indirectProtected.flags |= ASN_FLAG_TAGGED;
        directProtected.flags |= ASN_FLAG_TAGGED;
        list[0] = &indirect;
        list[1] = &direct;
        list[2] = &indirectProtected;
        list[3] = &directProtected;
        list[4] = nullptr;
        setChosen(&indirect);
    }
    ~ASNPkcs15ObjectValue() override = default;

    ASNobject** getAllowedList() const override { return const_cast<ASNobject**>(list); }

    void clean() override
    {
        ASNchoice::clean();
        setChosen(&indirect);
    }

    // Only an element whose tag names an alternative is tried: the URL forms
    // of a referenced value, and any other tag, leave nothing chosen. DER only.
    long read(GenericFile* file, long maxLen, unsigned char readFlags) override
    {
        return pkcs15ReadChoice(*this, file, maxLen, readFlags);
    }

    // Through the encoding; indirectDataPointer stays as it is.
    ASNPkcs15ObjectValue& operator=(const ASNPkcs15ObjectValue& other)
    {
        if (this == &other)
            return *this;
        if (other.getChosen() == nullptr) {
            ASNchoice::clean();
            return *this;
        }
        ASNchoice::clean();
        if (copyObject(&other, 0) != 1)
            throw std::bad_alloc();
        return *this;
    }
    bool operator==(const ASNPkcs15ObjectValue& other) const { return ASNchoice::operator==(other); }
    bool operator!=(const ASNPkcs15ObjectValue& other) const { return !(*this == other); }

    ASNPkcs15Path indirect;
    T direct;
    ASNPkcs15Path indirectProtected;
    ASNunsupported directProtected;

    // The card layer's object for this value; never encoded, copied or freed here.
    void* indirectDataPointer;

private:
    ASNobject* list[5];
};

#endif
