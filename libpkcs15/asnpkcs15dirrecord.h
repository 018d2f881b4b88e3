// DIRRecord: one application of the card's EF.DIR: its AID, an optional
// label, the path of its directory and optional discretionary data. A record
// describes a PKCS#15 application or an ISO/IEC 7816-15 one; reading refuses
// any other with EASN_NDEF (-4), so that the directory reader can go on.
#ifndef LIBPKCS15_ASNPKCS15DIRRECORD_H
#define LIBPKCS15_ASNPKCS15DIRRECORD_H

#include "asnpkcs15ddo.h"
#include "libfmtasn/libasn/asnstr.h"

extern const unsigned char asnPkcs15AppName[];
extern const unsigned int asnPkcs15AppNameLength;
extern const unsigned char asnIso781615AppBaseName[];
extern const unsigned int asnIso781615AppBaseNameLength;

class ASNPkcs15DIRRecord : public ASNsequenceF {
public:
    explicit ASNPkcs15DIRRecord(unsigned char tag = 0x61);
    ASNPkcs15DIRRecord(const ASNPkcs15DIRRecord& other, unsigned char tag);
    ~ASNPkcs15DIRRecord() override;
    void clean() override;
    // Only its own tag number: the ASN.1 layer takes any of the class.
    long read(GenericFile* file, long maxLen, unsigned char readFlags) override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    static bool isPkcs15Aid(const unsigned char* aid, unsigned int length);
    bool isPkcs15Aid() const;
    static bool isIso781615Aid(const unsigned char* aid, unsigned int length);
    bool isIso781615Aid() const;

    // 0 without a path; otherwise as ASNPkcs15Path::getPath.
    int getPath(unsigned short* ids, int capacity) const;
    bool setPath(const unsigned short* ids, int count);

    int build(const unsigned short* pathIds, int pathCount, const char* label, const unsigned char* aid,
              unsigned int aidLength);
    int build(const unsigned short* pathIds, int pathCount, const char* label);
    int buildIso781615(const unsigned char* providerBytes, unsigned int length, const unsigned short* pathIds,
                       int pathCount, const char* label);
    // New records with tag 0x61, owned by the caller; null on failure.
    static ASNPkcs15DIRRecord* createNew(const unsigned short* pathIds, int pathCount, const char* label,
                                         const unsigned char* aid, unsigned int aidLength);
    static ASNPkcs15DIRRecord* createNew(const unsigned short* pathIds, int pathCount, const char* label);
    static ASNPkcs15DIRRecord* createNewIso781615(const unsigned char* providerBytes, unsigned int length,
                                                  const unsigned short* pathIds, int pathCount, const char* label);

    ASNPkcs15DIRRecord& operator=(const ASNPkcs15DIRRecord& other);

    ASNoctstr aid;
    ASNUtf8String label;
    ASNoctstr path;
    ASNPkcs15DDO ddo;

    bool wasLabel;
    bool wasPath;
    bool wasDdo;

private:
    int setLabel(const char* text);
};

#endif
