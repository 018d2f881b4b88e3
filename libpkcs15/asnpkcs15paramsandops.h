// ParamsAndOps: a key's domain parameters with the public-key operations the
// key supports.
#ifndef LIBPKCS15_ASNPKCS15PARAMSANDOPS_H
#define LIBPKCS15_ASNPKCS15PARAMSANDOPS_H

#include <type_traits>

#include "asnpkcs15operations.h"
#include "libfmtasn/libasn/asnbool.h"
#include "asnpkcs15util.h"

template <class ParamType, class OpsType>
class ASNPkcs15ParamsAndOps : public ASNsequenceF {
public:
    explicit ASNPkcs15ParamsAndOps(unsigned char tag = 0)
        : ASNsequenceF(tag), parameters(paramTag()), supportedOperations(0), wasSupportedOperations(false)
    {
    }
    ~ASNPkcs15ParamsAndOps() override = default;

    void clean() override
    {
        parameters.clean();
        supportedOperations.clean();
        wasSupportedOperations = false;
    }

    long read_contents(GenericFile* file, long length) override
    {
        clean();
        Pkcs15Cursor cur(file, length);
        long r = cur.readMember(parameters);
        if (r < 1)
            return r;
        if (cur.done())
            return cur.result();
        if ((r = cur.readMember(supportedOperations)) < 1)
            return r;
        wasSupportedOperations = true;
        return cur.result();
    }

    long write_contents(GenericFile* file) const override
    {
        long r;
        if ((r = pkcs15Write(parameters, true, file)) <= 0 ||
            (r = pkcs15Write(supportedOperations, wasSupportedOperations, file)) <= 0)
            return r;
        return 1;
    }

    long lenOfBody() const override
    {
        return parameters.getLength() + pkcs15Len(supportedOperations, wasSupportedOperations);
    }

    void digestOfBody(LvHash* hash) const override
    {
        parameters.computeDigest(hash);
        if (wasSupportedOperations)
            supportedOperations.computeDigest(hash);
    }

    ParamType parameters;
    OpsType supportedOperations;
    bool wasSupportedOperations;

private:
    // NULL keeps its universal tag; the SEQUENCE and CHOICE parameter types
    // are built with 0x30.
    static unsigned char paramTag() { return std::is_same<ParamType, ASNnull>::value ? 0x05 : 0x30; }
};

#endif
