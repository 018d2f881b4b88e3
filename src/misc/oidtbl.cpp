// Name attribute table and identifier text forms.
#include "oidtbl.h"

#include <strings.h>

#include "asnoids.h"

// The rows hold the addresses of the constants, so the table is right whichever
// start-up unit runs first.
const OidTblRow theOIDTbl[25] = {
    {"Kraj", 'c', 0, &OID_DN_COUNTRY, "C"},
    {"Miejscowość", 'l', 1, &OID_DN_LOCALITY, "L"},
    {"Województwo", 's', 2, &OID_DN_STATE, "ST"},
    {"Organizacja", 'o', 3, &OID_DN_ORGANIZATION, "O"},
    {"Jednostka organizacyjna", 'u', 4, &OID_DN_ORGANIZATIONAL_UNIT, "OU"},
    {"Nazwa powszechna", 'n', 5, &OID_DN_COMMON, "CN"},
    {"Tytuł", 't', 6, &OID_DN_TITLE, "T"},
    {"Adres", 'a', 7, &OID_DN_POSTAL_ADDRESS, "A"},
    {"E-mail", 'e', 8, &OID_EMAIL_ADDRESS, "Email"},
    {"Nazwisko", 'w', 9, &OID_DN_SURNAME, "SN"},
    {"Imię", 'i', 10, &OID_DN_GIVEN_NAME, "G"},
    {"Unikalny identyfikator", 'k', 11, &OID_DN_UNIQUE_IDENTIFIER, "UID"},
    {"Numer seryjny", 'r', 12, &OID_DN_SERIAL_NUMBER, "SER_NUM"},
    {"Opis", 'd', 13, &OID_DN_DESCRIPTION, "DESCR"},
    {"Numer telefonu", 'f', 14, &OID_DN_PHONE_NUMBER, "PHONE"},
    {"Numer telefonu ISDN", 'm', 15, &OID_DN_ISDN_PHONE_NUMBER, "PHONE_ISDN"},
    {"Nazwa domeny", 'z', 16, &OID_DOMAIN_COMPONENT, "DC"},
    {"Pseudonim", 'y', 17, &OID_DN_PSEUDONYM, "PS"},
    {"Adres ulicy", 'p', 18, &OID_DN_STREET_ADDRESS, "STREET"},
    {"Nazwa niestrukturalna", 'x', 19, &OID_UNSTRUCTURED_NAME, "UNSTR_NAME"},
    {"Adres niestrukturalny", 'q', 20, &OID_UNSTRUCTURED_ADDRESS, "UNSTR_ADDR"},
    {"Kod pocztowy", 'b', 21, &OID_DN_POSTAL_CODE, "postalCode"},
    {"Kwalifikator DN", 'g', 22, &OID_DN_QUALIFIER, "DN_QUAL"},
    {"Identyfikator użytkownika", 'h', 23, &OID_DN_UID, "USER_ID"},
    {"Identyfikator organizacji", 'j', 24, &OID_DN_ORGANIZATION_IDENTIFIER, "2.5.4.97"},
};

namespace {

// Scans in table order and stops at the first match. The result points into the static table, so
// it stays valid until exit and nobody frees it.
template <class Pred>
const OidTblRow* find(Pred p)
{
    for (const OidTblRow& r : theOIDTbl)
        if (p(r))
            return &r;
    return nullptr;
}

// Compares the id field instead of indexing by it, so an id outside 0 to 24, such as -1, gives
// nullptr and not a read past the table.
const OidTblRow* byId(int id)
{
    return find([&](const OidTblRow& r) { return r.id == id; });
}

const OidTblRow* byOid(const ASNobjectId& oid)
{
    // The row holds an address, so it is dereferenced to compare the identifiers by value; the
    // caller's object need not be the constant itself.
    return find([&](const OidTblRow& r) { return *r.oid == oid; });
}

const OidTblRow* byCode(char code)
{
    // Case matters here: 'c' finds the country row, 'C' finds nothing.
    return find([&](const OidTblRow& r) { return r.code == code; });
}

const OidTblRow* byShortName(const char* name)
{
    // strcasecmp must not get a null pointer; a null name counts as not found.
    if (name == nullptr)
        return nullptr;
    // Case is ignored, so "cn" and "CN" find the same row.
    return find([&](const OidTblRow& r) { return strcasecmp(r.shortName, name) == 0; });
}

std::string textOf(const ASNoctstr& o)
{
    const char* p = o.getMemory();
    // The length comes from the object, not from a terminator; without memory the text is empty.
    return p ? std::string(p, static_cast<std::size_t>(o.getContentsLength())) : std::string();
}

void append(ASNsequenceList<ASNoctstr>* to, const std::string& text)
{
    ASNoctstr* e = to->AddNewTail();
    e->build(text);
}

}  // namespace

const char* oidGetDescr(int id)
{
    const OidTblRow* r = byId(id);
    return r ? r->caption : nullptr;
}

char oidGetCharID(int id)
{
    const OidTblRow* r = byId(id);
    // No row has the code 0, so 0 can only mean an unknown id.
    return r ? r->code : 0;
}

// Returns the address of the shared constant, not a copy: a write through it would change the
// identifier for the whole table.
ASNobjectId* oidGetOID(int id)
{
    const OidTblRow* r = byId(id);
    return r ? r->oid : nullptr;
}

const char* oidGetDescr(ASNobjectId& oid)
{
    const OidTblRow* r = byOid(oid);
    return r ? r->caption : nullptr;
}

int oidGetOIDid(ASNobjectId& oid)
{
    const OidTblRow* r = byOid(oid);
    // The answer for "not found" is -1 because 0 is a real id, that of the country row.
    return r ? r->id : -1;
}

char objidToCharType(const ASNobjectId& oid)
{
    const OidTblRow* r = byOid(oid);
    return r ? r->code : 0;
}

const char* objidToToDescr(ASNobjectId& oid) { return oidGetDescr(oid); }

const char* charTypeToDescr(char code)
{
    const OidTblRow* r = byCode(code);
    return r ? r->caption : nullptr;
}

const char* charTypeToShortDescr(char code)
{
    const OidTblRow* r = byCode(code);
    return r ? r->shortName : nullptr;
}

// An unknown code answers 0 and leaves `oid` as it was.
int charTypeToObjId(char code, ASNobjectId& oid)
{
    const OidTblRow* r = byCode(code);
    if (r == nullptr)
        return 0;
    oid = *r->oid;
    return 1;
}

int charTypeToObjId(char code, std::string& text)
{
    const OidTblRow* r = byCode(code);
    if (r == nullptr)
        return 0;
    // A 0 can also mean that the conversion to dotted text failed, not just that the code is
    // unknown.
    return r->oid->convToString(text, ".") ? 1 : 0;
}

int shortDescrToOID(const char* name, ASNobjectId& oid)
{
    const OidTblRow* r = byShortName(name);
    if (r == nullptr)
        return 0;
    oid = *r->oid;
    return 1;
}

char shortDescrToCharType(const char* name)
{
    const OidTblRow* r = byShortName(name);
    return r ? r->code : 0;
}

std::map<std::string, std::string> getDefinedOidMap()
{
    std::map<std::string, std::string> m;
    // The codes are all different, so no row overwrites another. The map sorts by code, so its
    // first entry is "a" and not the first row's "c".
    for (const OidTblRow& r : theOIDTbl)
        m[std::string(1, r.code)] = r.caption;
    return m;
}

int convertTextOidToNewFormat(const ASNsequenceList<ASNoctstr>* from, ASNsequenceList<ASNoctstr>* to)
{
    for (__ListPosition* p = from->GetHeadPosition(); p != nullptr;) {
        // GetNext also moves p on, which is why the loop header has no step.
        std::string text = textOf(*ASNsequenceList<ASNoctstr>::GetNext(p));
        // The count is cut off without being checked against the arcs. In "4,1,2,840,113549" the
        // first comma is at index 1, which leaves "1,2,840,113549" for the loop below to dot.
        std::size_t comma = text.find(',');
        // Without a count prefix the first character is dropped as the count.
        std::string arcs = comma == std::string::npos ? (text.empty() ? text : text.substr(1)) : text.substr(comma + 1);
        for (char& c : arcs)
            if (c == ',')
                c = '.';
        append(to, arcs);
    }
    return 0;
}

// The destination comes first here but second in convertTextOidToNewFormat; two non-const lists
// passed the wrong way round still compile.
int convertTextOidToOldFormat(ASNsequenceList<ASNoctstr>* to, const ASNsequenceList<ASNoctstr>* from)
{
    for (__ListPosition* p = from->GetHeadPosition(); p != nullptr;) {
        std::string text = textOf(*ASNsequenceList<ASNoctstr>::GetNext(p));
        ASNobjectId oid;
        if (oid.build(text.c_str(), ".") != 1)
            return -1;
        // The count is taken from the parsed identifier, so it agrees with the arcs written after
        // it: 4 for "1.2.840.113549".
        long count = oid.getNumberCount();
        std::string arcs;
        if (count <= 0 || !oid.convToString(arcs, ","))
            return -1;
        append(to, std::to_string(count) + "," + arcs);
    }
    return 0;
}
