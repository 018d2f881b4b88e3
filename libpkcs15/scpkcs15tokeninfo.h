// EF.TokenInfo: the file that holds an application's token-information record.
#ifndef LIBPKCS15_SCPKCS15TOKENINFO_H
#define LIBPKCS15_SCPKCS15TOKENINFO_H

#include "asnpkcs15tokeninfo.h"
#include "scpkcs15pathobjectinfo.h"

class SCPkcs15TokenInfo : public SCPkcs15PathObjectInfo {
public:
    explicit SCPkcs15TokenInfo(SCCard* card);
    ~SCPkcs15TokenInfo() override;

    long ReadObjects(GenericFile* file, unsigned int size) override;
    long WriteObjects(GenericFile* file) const override;

    // The record, read first when it has not been; owned by this object.
    long GetPkcs15TokenInfo(ASNPkcs15TokenInfo** out);
    ASNPkcs15TokenInfo& Record() { return m_tokenInfo; }

private:
    ASNPkcs15TokenInfo m_tokenInfo;
};

#endif
