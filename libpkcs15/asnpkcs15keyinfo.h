// KeyInfo: a key's information, either the reference of an algorithm entry
// of the token information or the key's parameters and operations.
#ifndef LIBPKCS15_ASNPKCS15KEYINFO_H
#define LIBPKCS15_ASNPKCS15KEYINFO_H

#include "asnpkcs15paramsandops.h"
#include "libfmtasn/libasn/asnint.h"

template <class ParamType, class OpsType>
class ASNPkcs15KeyInfoT : public ASNchoice {
public:
    enum { REFERENCE = 0, PARAMS_AND_OPS = 1 };

    ASNPkcs15KeyInfoT() : ASNchoice(0), reference(0), paramsAndOps(0x30)
    {
        list[0] = &reference;
        list[1] = &paramsAndOps;
        list[2] = nullptr;
        ASNchoice::setChosen(static_cast<unsigned char>(0x30));
    }
    ~ASNPkcs15KeyInfoT() override = default;

    ASNobject** getAllowedList() const override { return const_cast<ASNobject**>(list); }

    // Only the two alternatives' tags are tried.
    long read(GenericFile* file, long maxLen, unsigned char readFlags) override
    {
        return pkcs15ReadChoice(*this, file, maxLen, readFlags);
    }

    // Through the encoding of the chosen alternative (ASNchoice).
    ASNPkcs15KeyInfoT& operator=(const ASNPkcs15KeyInfoT& other)
    {
        ASNchoice::operator=(other);
        return *this;
    }
    using ASNchoice::operator==;

    ASNinteger reference;
    ASNPkcs15ParamsAndOps<ParamType, OpsType> paramsAndOps;

private:
    ASNobject* list[3];
};

template <class ParamType>
class ASNPkcs15KeyInfo : public ASNPkcs15KeyInfoT<ParamType, ASNPkcs15Operations> {
public:
    ASNPkcs15KeyInfo() = default;
    ~ASNPkcs15KeyInfo() override = default;
    ASNPkcs15KeyInfo& operator=(const ASNPkcs15KeyInfo& other)
    {
        ASNPkcs15KeyInfoT<ParamType, ASNPkcs15Operations>::operator=(other);
        return *this;
    }
};

#endif
