// The qcStatements extension (RFC 3739) with the statement contents of the
// ETSI qualified-certificate profiles, the PSD2 roles and the national
// signature-type statement; the queries that tell whether a certificate is
// qualified, where its key is and what it states; and the table of currencies
// with their Polish names for showing a transaction limit.
#ifndef LIBX509_QCSTMT_H
#define LIBX509_QCSTMT_H

#include <cstdint>

#include "asnany.h"
#include "asnint.h"
#include "asnobjid.h"
#include "asnseql.h"
#include "asnstr.h"
#include "gennames.h"
#include "oraddress.h"

// SEQUENCE { statementId OBJECT IDENTIFIER, statementInfo ANY OPTIONAL }; the
// statementInfo stays undecoded.
class QcStatement : public ASNsequenceF {
public:
    QcStatement();
    ~QcStatement() override;

    QcStatement& operator=(const QcStatement& other);
    bool operator==(const QcStatement& other) const;

    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNobjectId statementId;
    ASNany statementInfo;
    std::int32_t statementInfoPresent;
};

// SEQUENCE { currency Iso4217CurrencyCode, amount INTEGER, exponent INTEGER }:
// amount x 10^exponent. The currency is the alphabetic PrintableString or the
// numeric INTEGER as received.
class MonetaryValue : public ASNsequenceF {
public:
    MonetaryValue();
    ~MonetaryValue() override;

    MonetaryValue& operator=(const MonetaryValue& other);

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNany currency;
    ASNinteger amount;
    ASNinteger exponent;
};

// SEQUENCE { url IA5String, language PrintableString }, both as received.
class PDSLocation : public ASNsequenceF {
public:
    PDSLocation();
    ~PDSLocation() override;

    PDSLocation& operator=(const PDSLocation& other);

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNany url;
    ASNany language;
};

// The PSD2 statement: the roles of the payment service provider and the
// competent authority's name and identifier.
class PSD2QcType : public ASNsequenceF {
public:
    class RoleOfPSP : public ASNsequenceF {
    public:
        RoleOfPSP();
        ~RoleOfPSP() override;

        RoleOfPSP& operator=(const RoleOfPSP& other);

        long read_contents(GenericFile* file, long length) override;
        long write_contents(GenericFile* file) const override;
        long lenOfBody() const override;
        void digestOfBody(LvHash* hash) const override;

        ASNobjectId roleOfPspOid;
        ASNUtf8String roleOfPspName;
    };

    PSD2QcType();
    ~PSD2QcType() override;

    PSD2QcType& operator=(const PSD2QcType& other);

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNsequenceList<RoleOfPSP> rolesOfPSP;
    ASNUtf8String nCAName;
    ASNUtf8String nCAId;
};

// SEQUENCE { semanticsIdentifier OBJECT IDENTIFIER OPTIONAL,
// nameRegistrationAuthorities GeneralNames OPTIONAL } (RFC 3739).
class SemanticsInformation : public ASNsequenceF {
public:
    SemanticsInformation();
    ~SemanticsInformation() override;

    // Throws std::bad_alloc, leaving no authorities, when a name cannot be
    // appended.
    SemanticsInformation& operator=(const SemanticsInformation& other);

    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNobjectId semanticsIdentifier;
    ASNsequenceList<GeneralName> nameRegistrationAuthorities;
    bool semanticsIdentifierPresent;
    bool nameRegistrationAuthoritiesPresent;
};

// On whose behalf the subject signs, from the national signature-type
// statement.
enum SubjectSignatureType {
    SubjectSignatureNone = 0,
    SubjectSignatureOwnBehalf = 1,
    SubjectSignatureRepresentative = 2,
    SubjectSignatureOrganMember = 3,
    SubjectSignaturePublicAuthority = 4
};

// The extension value: SEQUENCE OF QcStatement in encoding order. Each query
// uses the first statement with its identifier. The decoding queries answer
// 1 decoded, 2 no such statement, -1 no statementInfo or a value that does
// not decode or does not fit, 0 out of memory.
class QcStatements : public ASNsequenceList<QcStatement> {
public:
    enum eIDASIdentificationMethod { eIDAS1_AB = 0, eIDAS1_CD = 1, eIDAS2_ACD = 2, eIDAS2_B = 3 };

    QcStatements();
    ~QcStatements() override;

    int isQualified() const;
    int isSSCD() const;
    // 1 electronic signature, 2 electronic seal, 3 web-site authentication:
    // the first QcType statement that names exactly one of them; else 0.
    int getETSICertificateType() const;
    // Also -1 for a negative period or one beyond 64 bits.
    int getRetentionPeriod(ASNinteger& years) const;
    // Also -1 for an amount that is negative or beyond 64 bits, or an exponent
    // beyond 64 bits.
    int getMonetaryValue(MonetaryValue& value) const;
    int getPSD2QcType(PSD2QcType& value) const;
    int getQualifiedCountriesOfCertificate(ASNsequenceList<CountryName>& countries) const;
    int getQualifiedCountriesOfSSCD(ASNsequenceList<CountryName>& countries) const;
    // 1 decoded, -1 not decodable, 2 no such statement or no statementInfo.
    int getLegalOrNaturalPersonStatement(SemanticsInformation& info) const;
    // 1 with the method set; -1 no statementInfo or an unknown method.
    int getIdentMethod(eIDASIdentificationMethod& method) const;
    // The role stated (0 first); 1 also when there is no such statement; -1
    // for a value that is not a single octet from 1 to 4.
    int getRole(SubjectSignatureType& role) const;

    // Appends a pkixQCSyntax-v2 statement naming a legal or a natural person,
    // with the registration authorities when given and not empty. Throws
    // std::bad_alloc when memory runs out.
    void addLegalOrNaturalPersonStatement(bool legalPerson, const ASNsequenceList<GeneralName>* authorities);

private:
    const QcStatement* find(const ASNobjectId& id) const;
    int decode(const ASNobjectId& id, ASNobject& out) const;
};

struct CurrencyEntry {
    char code[4];
    const char* name;
    std::int32_t number;
};

// The rows in their fixed order; the numbers are this table's own.
extern const CurrencyEntry CurrencyTab[157];

const char* getCurrencyTxtId(int number);
// Code compared ignoring letter case; -1 when unknown.
int getCurrencyNumId(const char* code);
const char* getCurrencyName(const char* code);
const char* getCurrencyName(int number);
const char* getCurrencyTxtIdByPos(int pos);
int getCurrencyNumIdByPos(int pos);
const char* getCurrencyNameByPos(int pos);

#endif
