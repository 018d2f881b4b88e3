// The token-information record of a PKCS#15 application (EF.TokenInfo), with
// its security-environment entries and record lengths. Elements of tags it
// does not know, and known elements that do not decode, are kept as they came
// and written back in their place, so that a record read from a card and
// written again loses nothing.
#ifndef LIBPKCS15_ASNPKCS15TOKENINFO_H
#define LIBPKCS15_ASNPKCS15TOKENINFO_H

#include <vector>

#include "libfmtasn/libasn/asnany.h"
#include "libfmtasn/libasn/asnbitst.h"
#include "libfmtasn/libasn/asngent.h"
#include "libfmtasn/libasn/asnint.h"
#include "libfmtasn/libasn/asnobjid.h"
#include "libfmtasn/libasn/asnocstr.h"
#include "libfmtasn/libasn/asnseql.h"
#include "libfmtasn/libasn/asnstr.h"

#include "asnpkcs15algorithminfo.h"

class ASNPkcs15SecEnvInfo : public ASNsequenceF {
public:
    explicit ASNPkcs15SecEnvInfo(unsigned char tag = 0);
    ASNPkcs15SecEnvInfo(const ASNPkcs15SecEnvInfo& other, unsigned char tag = 0);
    ~ASNPkcs15SecEnvInfo() override;
    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;
    ASNPkcs15SecEnvInfo& operator=(const ASNPkcs15SecEnvInfo& other);
    bool operator==(const ASNPkcs15SecEnvInfo& other) const;

    ASNinteger se;
    ASNobjectId owner;
    ASNoctstr aid;
    bool wasOwner;
    bool wasAid;
};

class ASNPkcs15RecordInfo : public ASNsequenceF {
public:
    explicit ASNPkcs15RecordInfo(unsigned char tag = 0);
    ~ASNPkcs15RecordInfo() override;
    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;
    ASNPkcs15RecordInfo& operator=(const ASNPkcs15RecordInfo& other);

    static const int kFields = 7;
    // oDF, prKDF, puKDF, sKDF, cDF, dODF, aODF record lengths, [0] to [6].
    ASNinteger lengths[kFields];
    bool was[kFields];
};

class ASNPkcs15TokenInfo : public ASNsequenceF {
public:
    explicit ASNPkcs15TokenInfo(unsigned char tag = 0);
    ~ASNPkcs15TokenInfo() override;
    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;
    ASNPkcs15TokenInfo& operator=(const ASNPkcs15TokenInfo& other);

    bool setVersion(int v);
    bool setTokenFlags(unsigned long flagsWord);
    bool setSerialNumber(const unsigned char* bytes, unsigned long length);
    bool setLabel(const char* text);
    bool setManufacturer(const char* text);
    bool setIssuer(const char* text);
    bool setHolder(const char* text);
    bool build(const char* manufacturer, unsigned long tokenFlags, const char* label, const unsigned char* serial,
               unsigned long serialLength, const char* issuer, const char* holder);

    ASNinteger version;
    ASNoctstr serialNumber;
    ASNUtf8String manufacturerID;
    ASNUtf8String label;
    ASNbitstr tokenflags;
    ASNsequenceList<ASNPkcs15SecEnvInfo> seInfo;
    ASNPkcs15RecordInfo recordInfo;
    ASNsequenceList<ASNPkcs15AlgorithmInfo> supportedAlgorithms;
    ASNUtf8String issuerId;
    ASNUtf8String holderId;
    ASNgenTime lastUpdate;
    ASNoctstr preferredLanguage;
    ASNsequenceList<ASNany> extensions;

    bool wasSerialNumber;
    bool wasManufacturerID;
    bool wasLabel;
    bool wasSeInfo;
    bool wasRecordInfo;
    bool wasSupportedAlgorithms;
    bool wasIssuerId;
    bool wasHolderId;
    bool wasLastUpdate;
    bool wasPreferredLanguage;
    bool wasExtensions;

    // Elements kept raw, each with the number (1 version ... 13 extensions) of
    // the field after which it stood; written back there.
    TypedPointerList<ASNany> rawElements;
    std::vector<int> rawAnchors;
    // Whether extensions stood before preferredLanguage in what was read.
    bool extensionsFirst;

private:
    void resetTagging();
    // Calls `fn(field number, member)` for every present field in writing order,
    // and `raw(element)` for every kept element at its place.
    template <class F, class R>
    long forEachPresent(F fn, R raw) const;
};

#endif
