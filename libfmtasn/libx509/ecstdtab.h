// The registry of standard elliptic curves: one row per named curve with its
// identifier, object identifier, names, naming standard, field kind and the
// crypto-library domain that implements it, and the lookups around it. The rows
// come from one data table (ecstdtab.def).
#ifndef LIBX509_ECSTDTAB_H
#define LIBX509_ECSTDTAB_H

#include <cstdint>
#include <string>

#include "asnobjid.h"
#include "lvgeneraldsakeydomain.h"

// The forward declaration is enough because this header uses the class by reference or pointer
// only; code that creates one needs its full definition.
class ECSpecifiedDomain;

typedef int32_t StdECId;

enum ECFieldType { EC_FIELD_PRIME = 0, EC_FIELD_BINARY = 1 };
// Values start at 1, so a zeroed norm matches none of these enumerators.
enum ECNormName : int { EC_NORM_SECG = 1, EC_NORM_NIST = 2, EC_NORM_BRAINPOOL = 3, EC_NORM_X962 = 4, EC_NORM_WTLS = 5 };

// Keep the three in step: the count is last - first + 1, here 100 - 1 + 1 = 100. With the rows in
// id order, id 1 sits at index 0 of ECStdTab() and id 100 at index 99.
#define STD_EC_FIRST_ID 1
#define STD_EC_LAST_ID 100
#define STD_EC_COUNT 100

// A row owns nothing: it stores bare pointers and has no destructor, so the names, identifier and
// domains must outlive it, and copies of a row share them.
struct StdECDesc {
    enum NameType { NAME_SHORT = 0, NAME_LONG = 1, NAME_ALT = 2 };
    enum Language : int { LANG_EN = 0, LANG_PL = 1 };

    // Three arguments are plain const char*, and longName comes before the domains while name and
    // altName come after them. Swapped names still compile, so check the order when adding a row.
    StdECDesc(StdECId id, ECFieldType fieldType, ECNormName normName, const ASNobjectId* oid, const char* longName,
              const LvEpDsaKeyDomain* epDomain, const LvE2nDsaKeyDomain* e2nDomain, const char* name,
              const char* altName)
        : id(id), fieldType(fieldType), normName(normName), oid(oid), longName(longName), epDomain(epDomain),
          e2nDomain(e2nDomain), name(name), altName(altName)
    {
    }

    StdECId id;
    ECFieldType fieldType;
    ECNormName normName;
    const ASNobjectId* oid;
    const char* longName;
    const LvEpDsaKeyDomain* epDomain;
    const LvE2nDsaKeyDomain* e2nDomain;
    const char* name;
    const char* altName;
};

// The 100 rows in id order, built on first use and only read afterwards.
const StdECDesc* ECStdTab();

const StdECDesc* getStdECDesc(StdECId id);
const StdECDesc* getStdECDescByOID(const ASNobjectId& oid);
const StdECDesc* getStdECDescByOID(const char* dotted);
const StdECDesc* getStdECDescByName(const char* name);
// An `after` of 0 lies below STD_EC_FIRST_ID, so it excludes no valid id; the eck_struct fuzz
// target passes it.
const StdECDesc* getStdECDescBySpecifiedDomain(const LvGeneralDsaKeyDomain& d, StdECId after);
StdECId findStdECIdBySpecifiedDomain(const LvGeneralDsaKeyDomain& d, StdECId after);
const StdECDesc* getStdECDescBySpecifiedDomain(const ECSpecifiedDomain& s, StdECId after);
StdECId findStdECIdBySpecifiedDomain(const ECSpecifiedDomain& s, StdECId after);
// Mind the overloads: with a pointer, the second argument is a bool, so an id such as 5 passed
// there silently becomes true. With a reference, a bool becomes id 0 or 1.
const StdECDesc* getStdECDescBySpecifiedDomain(const ECSpecifiedDomain* s, bool withOid);
const ASNobjectId* getStdECDomainOIDBySpecifiedDomain(const ECSpecifiedDomain& s, StdECId after);

StdECId findStdECIdByEqualValue(StdECId id, StdECId after, bool fixedClasses);
const StdECDesc* getStdECDescByEqualValue(StdECId id, StdECId after, bool fixedClasses);

// A literal 0 as the first argument selects the StdECId overload, not a null row.
const char* getStdECDomainName(const StdECDesc* row, StdECDesc::NameType type);
const char* getStdECDomainName(StdECId id, StdECDesc::NameType type);
const char* getStdECDomainName(const ASNobjectId& oid, StdECDesc::NameType type);
bool getStdECDomainNames(std::string& out, const StdECDesc* row, StdECDesc::NameType type);
bool getStdECDomainNames(std::string& out, StdECId id, StdECDesc::NameType type);
bool getStdECDomainNames(std::string& out, const ASNobjectId& oid, StdECDesc::NameType type);

const ASNobjectId* getStdECDomainOID(const StdECDesc* row);
// An untyped nullptr does not compile here, since the row and name overloads fit it equally well;
// pass a typed pointer.
const ASNobjectId* getStdECDomainOID(StdECId id);
const ASNobjectId* getStdECDomainOID(const char* name);
const char* getStdECDomainOID(std::string& out, const StdECDesc* row);
const char* getStdECDomainOID(std::string& out, StdECId id);
const char* getStdECDomainOID(std::string& out, const char* name);

const LvGeneralDsaKeyDomain* getStdECDomain(const StdECDesc* row);
const LvGeneralDsaKeyDomain* getStdECDomain(StdECId id);
const LvGeneralDsaKeyDomain* getStdECDomainByName(const char* name);
const LvGeneralDsaKeyDomain* getStdECDomainByOID(const ASNobjectId& oid);
const LvGeneralDsaKeyDomain* getStdECDomainByOID(const char* dotted);

// The argument's type decides the meaning: EC_NORM_BRAINPOOL asks for that standard's name, while
// a plain 3 selects the StdECId overload and asks about the curve with id 3.
const char* getStdECNormName(ECNormName norm);
const char* getStdECNormName(const StdECDesc* row);
const char* getStdECNormName(StdECId id);
const char* getStdECNormName(const ASNobjectId& oid);

unsigned long getStdECDomainKeyBits(const LvGeneralDsaKeyDomain* d);
unsigned long getStdECDomainKeyBits(const StdECDesc* row);
unsigned long getStdECDomainKeyBits(StdECId id);
unsigned long getStdECDomainKeyBytes(const StdECDesc* row);
unsigned long getStdECDomainKeyBytes(StdECId id);

unsigned int getStdECDomainStrength(const LvGeneralDsaKeyDomain* d);
unsigned int getStdECDomainStrength(StdECId id);
unsigned int getStdECDomainStrength(const StdECDesc* row);

bool getStdECDomainDescription(std::string& out, const StdECDesc* row, bool withEquivalents,
                               StdECDesc::Language language);
bool getStdECDomainDescription(std::string& out, StdECId id, bool withEquivalents, StdECDesc::Language language);

bool buildStdECSpecifiedDomain(StdECId id, ECSpecifiedDomain& s);
bool buildStdECSpecifiedDomain(const StdECDesc* row, ECSpecifiedDomain& s);
bool buildStdECSpecifiedDomain(const ASNobjectId& oid, ECSpecifiedDomain& s);
bool buildStdECSpecifiedDomain(const char* nameOrOid, ECSpecifiedDomain& s);

// Security strength in bits of a curve of the given size.
unsigned int stdECStrengthOfBits(unsigned long bits);

#endif
