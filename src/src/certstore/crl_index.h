#pragma once
// The catalogue of the CRL store: one CrlIndex record holding the counter that
// numbers the CRL files and one CrlItem per stored CRL. An item copies the
// header of its CRL (version, issuer, thisUpdate, nextUpdate, extensions) so
// that CRLs are chosen from the index alone; the whole CRL stays in its file.
//
//   CrlIndex ::= SEQUENCE { nextFileNumber INTEGER, items SEQUENCE OF CrlItem }
//   CrlItem  ::= SEQUENCE { fileNumber INTEGER, version INTEGER DEFAULT 0,
//                           issuer Name, thisUpdate Time, nextUpdate Time OPTIONAL,
//                           crlExtensions [0] EXPLICIT Extensions OPTIONAL }
#include <cstdint>

#include "asnexpl.h"
#include "asnint.h"
#include "asnseql.h"
#include "dname.h"
#include "x509ext.h"
#include "x509time.h"

class SignedCertRevList;

class CrlItem : public ASNsequenceF {
public:
    // fileNumber 0, version 0, an empty issuer, empty UTCTime times, no
    // nextUpdate and no extensions.
    CrlItem();
    ~CrlItem() override;

    // Deep copy; throws std::bad_alloc when an element cannot be appended.
    CrlItem& operator=(const CrlItem& other);

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    bool isDefault_version() const;

    // Copies version, issuer, thisUpdate, nextUpdate and the extensions (with
    // the tagging of the CRL's wrapper) from the CRL; fileNumber is untouched.
    void copyHeader(const SignedCertRevList& crl);

    // fileNumber as an int: false when it is negative or does not fit.
    bool getFileNumber(int& out) const;

    ASNinteger fileNumber;
    ASNinteger version;
    DistinguishedName issuer;
    X509time thisUpdate;
    std::int32_t nextUpdatePresent;
    X509time nextUpdate;
    ASNexpl<Extensions> crlExtensions;
};

class CrlIndex : public ASNsequenceF {
public:
    // nextFileNumber 0 and no items; encodes as 30 05 02 01 00 30 00.
    CrlIndex();
    ~CrlIndex() override;

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    // nextFileNumber as an int: false when it is negative or does not fit.
    bool getNextFileNumber(int& out) const;

    ASNinteger nextFileNumber;
    ASNsequenceList<CrlItem> items;
};

// Non-negative value of an INTEGER that fits an int; false otherwise.
bool crlIndexIntValue(const ASNinteger& value, int& out);
