// The attribute types of distinguished names by one-letter code, short name
// and Polish caption (theOIDTbl), and the two text forms of identifiers held
// in lists of OCTET STRINGs.
#ifndef MISC_OIDTBL_H
#define MISC_OIDTBL_H

#include <map>
#include <string>

#include "asnobjid.h"
#include "asnocstr.h"
#include "asnseql.h"

struct OidTblRow {
    const char* caption;
    char code;
    int id;
    ASNobjectId* oid;
    const char* shortName;
};

extern const OidTblRow theOIDTbl[25];

const char* oidGetDescr(int id);
char oidGetCharID(int id);
ASNobjectId* oidGetOID(int id);
const char* oidGetDescr(ASNobjectId& oid);
int oidGetOIDid(ASNobjectId& oid);
char objidToCharType(const ASNobjectId& oid);
const char* objidToToDescr(ASNobjectId& oid);
const char* charTypeToDescr(char code);
const char* charTypeToShortDescr(char code);
int charTypeToObjId(char code, ASNobjectId& oid);
int charTypeToObjId(char code, std::string& text);
int shortDescrToOID(const char* name, ASNobjectId& oid);
char shortDescrToCharType(const char* name);

std::map<std::string, std::string> getDefinedOidMap();

// "4,1,2,840,113549" → "1.2.840.113549"; 0.
int convertTextOidToNewFormat(const ASNsequenceList<ASNoctstr>* from, ASNsequenceList<ASNoctstr>* to);
// "1.2.840.113549" → "4,1,2,840,113549"; -1 at the first element that is not
// an identifier (the elements converted before it stay in `to`), else 0.
int convertTextOidToOldFormat(ASNsequenceList<ASNoctstr>* to, const ASNsequenceList<ASNoctstr>* from);

#endif
