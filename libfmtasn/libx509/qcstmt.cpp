/*
 * Encodes and decodes the qualified certificate statements of a certificate, answers questions
 * about them, and looks up currencies in a fixed table. Each SEQUENCE type supplies the same four
 * operations (read, write, length, digest), which must visit the same components in the same
 * order. QcStatements is the list on top: its getters find a statement by OID and decode the
 * statement's open-typed value into a specific type, in most cases through decode(). Their int
 * results follow decode(): 1 for success, 2 for no such statement, and zero or less for a value
 * that could not be used, except where a getter says otherwise. The currency functions are
 * independent of the rest and share only CurrencyTab.
 */
#include "qcstmt.h"

#include <memory>
#include <new>

#include "asnoids.h"
#include "seqparts.h"

namespace {

// A non-negative INTEGER of at most 64 significant bits.
bool fitsUnsigned64(const ASNinteger& v)
{
    // The length is tested first because an empty value has no first octet to look at. In two's
    // complement a set top bit there means a negative number.
    if (v.getContentsLength() <= 0 || (static_cast<unsigned char>(v.getMemory()[0]) & 0x80))
        return false;
    return v.significantBytes() <= 8;
}

// An INTEGER whose two's-complement value fits 64 bits.
bool fitsSigned64(const ASNinteger& v)
{
    long n = v.getContentsLength();
    if (n <= 0)
        return false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(v.getMemory());
    // Drops leading octets that only repeat the sign, so that a padded encoding is judged by its
    // value. 00 00 7F shrinks to 7F and FF 80 to 80, but 00 80 stays at two octets, since dropping
    // the 00 would make it negative. Thus 2^63, which is 00 80 followed by seven zero octets,
    // keeps nine octets and is refused. The test n > 1 keeps p[1] inside the value.
    while (n > 1 && ((p[0] == 0x00 && !(p[1] & 0x80)) || (p[0] == 0xFF && (p[1] & 0x80)))) {
        ++p;
        --n;
    }
    return n <= 8;
}

}  // namespace

// ---------------------------------------------------------------------------

QcStatement::QcStatement() : ASNsequenceF(0x30), statementId(0), statementInfo(TAG_ANY), statementInfoPresent(0) {}

QcStatement::~QcStatement() {}

// An absent statementInfo is cleaned instead of copied, so nothing from the previous value remains
// behind a cleared flag.
QcStatement& QcStatement::operator=(const QcStatement& other)
{
    if (this == &other)
        return *this;
    statementId = other.statementId;
    statementInfoPresent = other.statementInfoPresent;
    if (statementInfoPresent)
        statementInfo = other.statementInfo;
    else
        statementInfo.clean();
    // The length forms are carried over along with the components, so that the copy also takes on
    // how the source's lengths were encoded.
    takeLengthForms(other);
    return *this;
}

bool QcStatement::operator==(const QcStatement& other) const
{
    // The presence flag is an int, so both sides are reduced to zero or nonzero before they are
    // compared; flags of 1 and 2 would count as equal.
    if (!(statementId == other.statementId) || (statementInfoPresent != 0) != (other.statementInfoPresent != 0))
        return false;
    // Both flags agree by now, so looking at one is enough. With no info on either side, equal
    // identifiers decide the result.
    return !statementInfoPresent || statementInfo == other.statementInfo;
}

void QcStatement::clean()
{
    statementId.clean();
    statementInfo.clean();
    statementInfoPresent = 0;
}

long QcStatement::read_contents(GenericFile* file, long length)
{
    // Cleared before reading, so that a failed read into a reused object does not leave the flag
    // of the earlier value.
    statementInfoPresent = 0;
    return seqparts::readWithOptionalTail(file, length, seqparts::readFlags(*this), statementId, statementInfo,
                                          statementInfoPresent);
}

long QcStatement::write_contents(GenericFile* file) const
{
    // The null entry stands for an absent statementInfo. lenOfBody() and digestOfBody() make the
    // same choice from the same flag, which keeps the announced length, the written octets and the
    // digest in step.
    return seqparts::write(file, {&statementId, statementInfoPresent ? &statementInfo : nullptr});
}

long QcStatement::lenOfBody() const
{
    return statementId.getLength() + (statementInfoPresent ? statementInfo.getLength() : 0);
}

void QcStatement::digestOfBody(LvHash* hash) const
{
    statementId.computeDigest(hash);
    if (statementInfoPresent)
        statementInfo.computeDigest(hash);
}

// ---------------------------------------------------------------------------

MonetaryValue::MonetaryValue() : ASNsequenceF(0x30), currency(TAG_ANY), amount(0), exponent(0) {}

MonetaryValue::~MonetaryValue() {}

// No presence flags are needed here: the three components are mandatory and are copied as they
// are.
MonetaryValue& MonetaryValue::operator=(const MonetaryValue& other)
{
    if (this == &other)
        return *this;
    currency = other.currency;
    amount = other.amount;
    exponent = other.exponent;
    takeLengthForms(other);
    return *this;
}

long MonetaryValue::read_contents(GenericFile* file, long length)
{
    // The order currency, amount, exponent is the encoding order and is repeated in the three
    // methods below. A component added to one list has to be added to all four at the same place.
    return seqparts::read(file, length, seqparts::readFlags(*this), {&currency, &amount, &exponent});
}

long MonetaryValue::write_contents(GenericFile* file) const
{
    return seqparts::write(file, {&currency, &amount, &exponent});
}

long MonetaryValue::lenOfBody() const { return seqparts::length({&currency, &amount, &exponent}); }

void MonetaryValue::digestOfBody(LvHash* hash) const { seqparts::digest(hash, {&currency, &amount, &exponent}); }

// ---------------------------------------------------------------------------

PDSLocation::PDSLocation() : ASNsequenceF(0x30), url(TAG_ANY), language(TAG_ANY) {}

PDSLocation::~PDSLocation() {}

PDSLocation& PDSLocation::operator=(const PDSLocation& other)
{
    if (this == &other)
        return *this;
    url = other.url;
    language = other.language;
    takeLengthForms(other);
    return *this;
}

long PDSLocation::read_contents(GenericFile* file, long length)
{
    // Both components are held as open values, so this read does not check that they are strings;
    // whoever uses them has to look at their tags.
    return seqparts::read(file, length, seqparts::readFlags(*this), {&url, &language});
}

long PDSLocation::write_contents(GenericFile* file) const { return seqparts::write(file, {&url, &language}); }

long PDSLocation::lenOfBody() const { return seqparts::length({&url, &language}); }

void PDSLocation::digestOfBody(LvHash* hash) const { seqparts::digest(hash, {&url, &language}); }

// ---------------------------------------------------------------------------

PSD2QcType::RoleOfPSP::RoleOfPSP() : ASNsequenceF(0x30), roleOfPspOid(0), roleOfPspName(0) {}

PSD2QcType::RoleOfPSP::~RoleOfPSP() {}

PSD2QcType::RoleOfPSP& PSD2QcType::RoleOfPSP::operator=(const RoleOfPSP& other)
{
    if (this == &other)
        return *this;
    roleOfPspOid = other.roleOfPspOid;
    roleOfPspName = other.roleOfPspName;
    takeLengthForms(other);
    return *this;
}

// Reads one role as a pair, its identifier followed by its name; PSD2QcType holds a list of such
// pairs.
long PSD2QcType::RoleOfPSP::read_contents(GenericFile* file, long length)
{
    return seqparts::read(file, length, seqparts::readFlags(*this), {&roleOfPspOid, &roleOfPspName});
}

long PSD2QcType::RoleOfPSP::write_contents(GenericFile* file) const
{
    return seqparts::write(file, {&roleOfPspOid, &roleOfPspName});
}

long PSD2QcType::RoleOfPSP::lenOfBody() const { return seqparts::length({&roleOfPspOid, &roleOfPspName}); }

void PSD2QcType::RoleOfPSP::digestOfBody(LvHash* hash) const
{
    seqparts::digest(hash, {&roleOfPspOid, &roleOfPspName});
}

PSD2QcType::PSD2QcType() : ASNsequenceF(0x30), rolesOfPSP(0x30), nCAName(0), nCAId(0) {}

PSD2QcType::~PSD2QcType() {}

PSD2QcType& PSD2QcType::operator=(const PSD2QcType& other)
{
    if (this == &other)
        return *this;
    rolesOfPSP = other.rolesOfPSP;
    nCAName = other.nCAName;
    nCAId = other.nCAId;
    takeLengthForms(other);
    return *this;
}

long PSD2QcType::read_contents(GenericFile* file, long length)
{
    // The roles come first and are a SEQUENCE of their own, followed by the authority's name and
    // identifier. All three are mandatory.
    return seqparts::read(file, length, seqparts::readFlags(*this), {&rolesOfPSP, &nCAName, &nCAId});
}

long PSD2QcType::write_contents(GenericFile* file) const { return seqparts::write(file, {&rolesOfPSP, &nCAName, &nCAId}); }

long PSD2QcType::lenOfBody() const { return seqparts::length({&rolesOfPSP, &nCAName, &nCAId}); }

void PSD2QcType::digestOfBody(LvHash* hash) const { seqparts::digest(hash, {&rolesOfPSP, &nCAName, &nCAId}); }

// ---------------------------------------------------------------------------

SemanticsInformation::SemanticsInformation()
    : ASNsequenceF(0x30), semanticsIdentifier(0), nameRegistrationAuthorities(0x30), semanticsIdentifierPresent(false),
      nameRegistrationAuthoritiesPresent(false)
{
}

SemanticsInformation::~SemanticsInformation() {}

SemanticsInformation& SemanticsInformation::operator=(const SemanticsInformation& other)
{
    if (this == &other)
        return *this;
    semanticsIdentifierPresent = other.semanticsIdentifierPresent;
    if (semanticsIdentifierPresent)
        semanticsIdentifier = other.semanticsIdentifier;
    else
        semanticsIdentifier.clean();
    // The flag stays false while the list is copied. Should the copy throw, the object does not
    // claim a list that is only partly there.
    nameRegistrationAuthoritiesPresent = false;
    nameRegistrationAuthorities = other.nameRegistrationAuthorities;
    nameRegistrationAuthoritiesPresent = other.nameRegistrationAuthoritiesPresent;
    takeLengthForms(other);
    return *this;
}

// Both flags are cleared along with the values, after which lenOfBody() is 0 and write_contents()
// writes nothing.
void SemanticsInformation::clean()
{
    semanticsIdentifier.clean();
    nameRegistrationAuthorities.clean();
    semanticsIdentifierPresent = false;
    nameRegistrationAuthoritiesPresent = false;
}

// Both components are optional, so the first element is read as an open value and its tag decides
// what it is. An OBJECT IDENTIFIER may be followed by the list; anything else has to be the list
// itself and must be the last element.
long SemanticsInformation::read_contents(GenericFile* file, long length)
{
    semanticsIdentifierPresent = false;
    nameRegistrationAuthoritiesPresent = false;
    // At least one of the two components must be there (RFC 3739).
    if (length <= 0)
        return EASN_NOMATCH;
    const unsigned char f = seqparts::readFlags(*this);
    ASNany first(TAG_ANY);
    long done = first.read(file, length, f);
    if (done <= 0)
        return done;
    // Ensures that length - done below cannot go negative.
    if (done > length)
        return EASN_NOMATCH;
    if (first.tag == 0x06) {
        if (semanticsIdentifier.readAny(&first) != 1)
            return EASN_NOMATCH;
        semanticsIdentifierPresent = true;
        if (done < length) {
            // With a length of 30 and an identifier that took 10 octets, the list is offered the
            // remaining 20. `done` then grows by what was read, and the final comparison rejects
            // leftover octets.
            const long r = nameRegistrationAuthorities.read(file, length - done, f);
            if (r <= 0)
                return r;
            nameRegistrationAuthoritiesPresent = true;
            done += r;
        }
    } else {
        const int r = nameRegistrationAuthorities.readAny(&first);
        // Failure codes pass through unchanged. A positive result other than 1 is mapped to
        // EASN_NOMATCH, since returning it would look like success.
        if (r != 1)
            return r <= 0 ? r : EASN_NOMATCH;
        nameRegistrationAuthoritiesPresent = true;
    }
    // In the branch without an identifier this also refuses elements after the list, and so an
    // identifier placed behind it.
    return done == length ? 1 : EASN_NOMATCH;
}

long SemanticsInformation::write_contents(GenericFile* file) const
{
    // The identifier is written before the list, the one order that read_contents() accepts.
    if (semanticsIdentifierPresent) {
        const long r = semanticsIdentifier.write(file);
        if (r <= 0)
            return r;
    }
    if (nameRegistrationAuthoritiesPresent) {
        const long r = nameRegistrationAuthorities.write(file);
        if (r <= 0)
            return r;
    }
    return 1;
}

long SemanticsInformation::lenOfBody() const
{
    return (semanticsIdentifierPresent ? semanticsIdentifier.getLength() : 0) +
           (nameRegistrationAuthoritiesPresent ? nameRegistrationAuthorities.getLength() : 0);
}

void SemanticsInformation::digestOfBody(LvHash* hash) const
{
    if (semanticsIdentifierPresent)
        semanticsIdentifier.computeDigest(hash);
    if (nameRegistrationAuthoritiesPresent)
        nameRegistrationAuthorities.computeDigest(hash);
}

// ---------------------------------------------------------------------------

QcStatements::QcStatements() : ASNsequenceList<QcStatement>(0x30) {}

QcStatements::~QcStatements() {}

// Returns the first statement with this OID, or null. The list still owns it, so the pointer is
// good only as long as that element stays in the list.
const QcStatement* QcStatements::find(const ASNobjectId& id) const
{
    for (__ListPosition* p = GetHeadPosition(); p != nullptr;) {
        const QcStatement* s = GetNext(p);
        if (s->statementId == id)
            return s;
    }
    return nullptr;
}

// Common path of most getters. It returns 2 when no such statement exists, -1 when the statement
// has no value to decode, and otherwise the result of decoding, where 1 is success. Only the first
// statement with the OID is considered, even if a later duplicate would decode.
int QcStatements::decode(const ASNobjectId& id, ASNobject& out) const
{
    const QcStatement* s = find(id);
    if (s == nullptr)
        return 2;
    if (!s->statementInfoPresent)
        return -1;
    return out << s->statementInfo;
}

// Presence alone decides here and in isSSCD(); a statementInfo that came with the statement is not
// examined.
int QcStatements::isQualified() const { return find(OID_QC_STATEMENT_QC_COMPLIANCE) != nullptr ? 1 : 0; }

int QcStatements::isSSCD() const { return find(OID_QC_STATEMENT_QC_SSCD) != nullptr ? 1 : 0; }

// Returns 1 for electronic signatures, 2 for seals, 3 for web site authentication and 0 when
// nothing matches. Unlike decode(), it goes on to later statements with the same OID when one
// cannot be used.
int QcStatements::getETSICertificateType() const
{
    for (__ListPosition* p = GetHeadPosition(); p != nullptr;) {
        const QcStatement* s = GetNext(p);
        if (!(s->statementId == OID_QC_STATEMENT_QC_TYPE) || !s->statementInfoPresent)
            continue;
        ASNsequenceList<ASNobjectId> types(0x30);
        // The value is a list of types, and only a list of exactly one gives a clear answer. A
        // statement naming both signature and seal is passed over, so if it is the only one the
        // result is 0.
        if ((types << s->statementInfo) != 1 || types.GetCount() != 1)
            continue;
        const ASNobjectId& t = *types.GetAt(types.GetHeadPosition());
        if (t == OID_QC_STATEMENT_QC_TYPE_ELECTRONIC_SIGNATURE)
            return 1;
        if (t == OID_QC_STATEMENT_QC_TYPE_ELECTRONIC_SEALS)
            return 2;
        if (t == OID_QC_STATEMENT_QC_TYPE_WEB_SITE_AUTHENTICATION)
            return 3;
    }
    return 0;
}

// `years` has already been overwritten when the range check fails, so it is meaningful only when
// the result is 1.
int QcStatements::getRetentionPeriod(ASNinteger& years) const
{
    const int r = decode(OID_QC_STATEMENT_QC_RETENTION_PERIOD, years);
    if (r == 1 && !fitsUnsigned64(years))
        return -1;
    return r;
}

int QcStatements::getMonetaryValue(MonetaryValue& value) const
{
    const int r = decode(OID_QC_STATEMENT_QC_LIMIT_VALUE, value);
    // The value is amount times ten to the power of exponent, so the exponent may be negative
    // while the amount may not: 12345 with exponent -2 means 123.45. The limits let callers
    // convert both to 64-bit integers. The currency is not checked here.
    if (r == 1 && (!fitsUnsigned64(value.amount) || !fitsSigned64(value.exponent)))
        return -1;
    return r;
}

int QcStatements::getPSD2QcType(PSD2QcType& value) const { return decode(OID_QC_STATEMENT_PSD2, value); }

int QcStatements::getQualifiedCountriesOfCertificate(ASNsequenceList<CountryName>& countries) const
{
    return decode(OID_QC_STATEMENT_QC_CC_LEGISLATION, countries);
}

int QcStatements::getQualifiedCountriesOfSSCD(ASNsequenceList<CountryName>& countries) const
{
    return decode(OID_QC_STATEMENT_QC_QSCD_LEGISLATION, countries);
}

// Does not use decode() because the value is optional in this statement: one without it counts as
// absent and gives 2, where decode() would give -1. Decoding failures are all reported as -1.
int QcStatements::getLegalOrNaturalPersonStatement(SemanticsInformation& info) const
{
    const QcStatement* s = find(OID_QC_PKIX_QC_SYNTAX_V2);
    if (s == nullptr || !s->statementInfoPresent)
        return 2;
    return (info << s->statementInfo) == 1 ? 1 : -1;
}

int QcStatements::getIdentMethod(eIDASIdentificationMethod& method) const
{
    ASNobjectId oid(0);
    const int r = decode(OID_QC_STATEMENT_QC_IDENT_METHOD, oid);
    if (r != 1)
        return r;
    // The array index becomes the enum value below, so the order here must match the order of
    // eIDASIdentificationMethod, counted from 0.
    const ASNobjectId* const known[] = {&OID_QC_STATEMENT_QC_IDENT_METHOD_EIDAS1_AB, &OID_QC_STATEMENT_QC_IDENT_METHOD_EIDAS1_CD,
                                        &OID_QC_STATEMENT_QC_IDENT_METHOD_EIDAS2_ACD, &OID_QC_STATEMENT_QC_IDENT_METHOD_EIDAS2_B};
    for (int i = 0; i < 4; ++i) {
        if (oid == *known[i]) {
            method = static_cast<eIDASIdentificationMethod>(i);
            return 1;
        }
    }
    // The statement decoded properly but names a method that is not in the array. `method` is left
    // unchanged, as on every path that does not return 1.
    return -1;
}

int QcStatements::getRole(SubjectSignatureType& role) const
{
    // Set first, so that `role` has a defined value on failure as well.
    role = SubjectSignatureNone;
    for (__ListPosition* p = GetHeadPosition(); p != nullptr;) {
        const QcStatement* s = GetNext(p);
        if (!(s->statementId == OID_QC_STATEMENT_QC_SIGNATURE_TYPE) || !s->statementInfoPresent)
            continue;
        ASNenum value(0);
        // The first statement that carries a value settles the result: if it cannot be decoded or
        // is out of range, later ones are not tried.
        const int r = value << s->statementInfo;
        if (r < 1)
            return r;
        // Checked on the octets: a longer value is refused before any
        // conversion could overflow.
        if (value.getContentsLength() != 1)
            return -1;
        const unsigned char v = static_cast<unsigned char>(value.getMemory()[0]);
        // A content octet of 03 gives role 3, while 00 and 05 are refused. This keeps the cast
        // below within 1 to 4.
        if (v < 1 || v > 4)
            return -1;
        role = static_cast<SubjectSignatureType>(v);
        return 1;
    }
    // Having no such statement is a success with SubjectSignatureNone, not the 2 that getters
    // built on decode() return. Callers have to look at `role` to tell the cases apart.
    return 1;
}

// Appends a statement without looking for an existing one. Since find() returns the first match, a
// statement of this kind already in the list keeps precedence over the new one.
void QcStatements::addLegalOrNaturalPersonStatement(bool legalPerson, const ASNsequenceList<GeneralName>* authorities)
{
    SemanticsInformation info;
    info.semanticsIdentifier = legalPerson ? OID_QC_STATEMENT_LEGAL_PERSON : OID_QC_STATEMENT_NATURAL_PERSON;
    info.semanticsIdentifierPresent = true;
    // A null or empty list leaves the component out altogether, because an empty SEQUENCE is not a
    // valid value for it.
    if (authorities != nullptr && authorities->GetCount() > 0) {
        info.nameRegistrationAuthorities = *authorities;
        info.nameRegistrationAuthoritiesPresent = true;
    }
    // The smart pointer owns the statement until the list has taken it, so an exception while it
    // is filled or added does not leak it.
    std::unique_ptr<QcStatement> s(new QcStatement());
    s->statementId = OID_QC_PKIX_QC_SYNTAX_V2;
    s->statementInfo = info;
    s->statementInfoPresent = 1;
    try {
        AddTail(s.get());
    } catch (...) {
        throw std::bad_alloc();
    }
    // Reached only after AddTail() succeeded. From here on the list owns the statement; without
    // the release it would be deleted twice.
    s.release();
}

// ---------------------------------------------------------------------------

const CurrencyEntry CurrencyTab[157] = {
    {"PLN", "złoty polski", 985},
    {"EUR", "euro", 978},
    {"USD", "dolar amerykański", 787},
    {"AUD", "dolar australijski", 781},
    {"ATS", "szyling austriacki", 786},
    {"BEF", "frank belgijski", 791},
    {"CAD", "dolar kanadyjski", 788},
    {"CHF", "frank szwajcarski", 797},
    {"CZK", "korona czeska", 213},
    {"DEM", "marka niemiecka", 795},
    {"DKK", "korona duńska", 792},
    {"EEK", "korona estońska", 233},
    {"ESP", "peseta hiszpańska", 785},
    {"FIM", "marka fińska", 780},
    {"FRF", "frank francuski", 793},
    {"GBP", "funt szterling", 789},
    {"GRD", "drachma grecka", 724},
    {"HUF", "forint węgierski", 207},
    {"IEP", "funt irlandzki", 782},
    {"ITL", "lir włoski", 799},
    {"JPY", "jen japoński", 784},
    {"LUF", "frank luksemburski", 790},
    {"NLG", "gulden holenderski", 794},
    {"NOK", "korona norweska", 796},
    {"PTE", "escudo portugalskie", 779},
    {"SEK", "korona szwedzka", 798},
    {"XDR", "SDR MFW", 861},
    {"AED", "dirham - Zjednoczone Emiraty Arabskie", 772},
    {"AFA", "afgani - Afganistan", 622},
    {"ALL", "lek albański", 215},
    {"ANG", "gulden Antyli Holenderskich", 614},
    {"AON", "kwanza - Angola", 603},
    {"ARS", "peso argentyńskie", 604},
    {"BBD", "dolar barbadoski", 607},
    {"BDT", "taka - Bangladesz", 606},
    {"BGN", "lew bułgarski", 202},
    {"BHD", "dinar bahrajński", 605},
    {"BIF", "frank burundyjski", 611},
    {"BOB", "boliviano - Boliwia", 609},
    {"BRL", "real brazylijski", 634},
    {"BYR", "rubel białoruski", 231},
    {"CDF", "frank kongijski", 807},
    {"CLP", "peso chilijskie", 612},
    {"CNY", "juan chiński", 613},
    {"COP", "peso kolumbijskie", 647},
    {"CRC", "colon kostarykański", 648},
    {"CYP", "funt cypryjski", 615},
    {"DJF", "frank Dżibuti", 680},
    {"DOP", "peso dominikańskie", 617},
    {"DZD", "dinar algierski", 602},
    {"EGP", "funt egipski", 810},
    {"ETB", "birr etiopski", 619},
    {"FJD", "dolar Fidżi", 620},
    {"GEL", "lari - Gruzja", 245},
    {"GHC", "cedi - Ghana", 641},
    {"GIB", "funt gibraltarski", 447},
    {"GMD", "dalasi - Gambia", 623},
    {"GNF", "frank gwinejski", 629},
    {"GTQ", "quetzal - Gwatemala", 628},
    {"GYD", "dolar gujański", 626},
    {"HKD", "dolar hongkoński", 633},
    {"HNL", "lempira - Honduras", 632},
    {"HRK", "kuna chorwacka", 211},
    {"HTG", "gourde - Haiti", 631},
    {"IDR", "rupia indonezyjska", 635},
    {"ILS", "nowy szekel izraelski", 636},
    {"INR", "rupia indyjska", 643},
    {"IQD", "dinar iracki", 645},
    {"IRR", "rial irański", 646},
    {"ISK", "korona islandzka", 625},
    {"JMD", "dolar jamajski", 637},
    {"JOD", "dinar jordański", 624},
    {"KES", "szyling kenijski", 644},
    {"KRW", "won południowokoreański", 650},
    {"KWD", "dinar kuwejcki", 770},
    {"KZT", "tenge - Kazachstan", 239},
    {"LAK", "kip - Laos", 652},
    {"LBP", "funt libański", 752},
    {"LKR", "rupia lankijska", 692},
    {"LRD", "dolar liberyjski", 655},
    {"LSL", "loti - Lesotho", 653},
    {"LTL", "lit litewski", 234},
    {"LVL", "łat łotewski", 235},
    {"LYD", "dinar libijski", 651},
    {"MAD", "dirham marokański", 654},
    {"MDL", "lej mołdawski", 241},
    {"MGF", "frank malgaski", 681},
    {"MKD", "denar macedoński", 200},
    {"MMK", "kiat - Mjanma", 610},
    {"MOP", "pataca - Makau", 661},
    {"MRO", "ugija - Mauretania", 801},
    {"MTL", "lira maltańska", 660},
    {"MUR", "rupia Mauritiusu", 665},
    {"MVR", "rupia - Malediwy", 658},
    {"MXN", "peso meksykańskie", 666},
    {"MYR", "ringgit - Malezja", 656},
    {"MZM", "metical - Mozambik", 667},
    {"NGN", "naira - Nigeria", 670},
    {"NIO", "cordoba - Nikaragua", 671},
    {"NPR", "rupia nepalska", 668},
    {"NZD", "dolar nowozelandzki", 674},
    {"OMR", "rial omański", 675},
    {"PAB", "balboa - Panama", 676},
    {"PEN", "sol - Peru", 678},
    {"PGK", "kina - Papua-Nowa Gwinea", 673},
    {"PHP", "peso filipińskie", 621},
    {"PKR", "rupia pakistańska", 657},
    {"PYG", "guarani - Paragwaj", 677},
    {"QAR", "rial katarski", 684},
    {"ROL", "lej rumuński", 206},
    {"RUB", "rubel rosyjski", 201},
    {"SAR", "rial saudyjski", 771},
    {"SBD", "dolar Wysp Salomona", 811},
    {"SCR", "rupia seszelska", 689},
    {"SDD", "dinar sudański", 662},
    {"SGD", "dolar singapurski", 773},
    {"SIT", "tolar słoweński", 212},
    {"SKK", "korona słowacka", 214},
    {"SLL", "leone - Sierra Leone", 690},
    {"SOS", "szyling somalijski", 691},
    {"SRG", "gulden surinamski", 693},
    {"STD", "dobra - Wyspy Świętego Tomasza i Książęca", 687},
    {"SVC", "colon salwadorski", 685},
    {"SYP", "funt syryjski", 663},
    {"THB", "bat tajlandzki", 696},
    {"TND", "dinar tunezyjski", 664},
    {"TOP", "pa'anga - Tonga", 699},
    {"TRL", "lira turecka", 627},
    {"TTD", "dolar Trynidadu i Tobago", 802},
    {"TWD", "nowy dolar tajwański", 694},
    {"TZS", "szyling tanzański", 695},
    {"UAH", "hrywna ukraińska", 232},
    {"UGX", "szyling ugandyjski", 803},
    {"UYU", "peso urugwajskie", 804},
    {"UZS", "sum uzbecki", 244},
    {"VEB", "boliwar wenezuelski", 805},
    {"VUV", "vatu - Vanuatu", 698},
    {"WST", "tala - Samoa", 686},
    {"XAF", "frankCFA - Czad", 616},
    {"XAF", "frankCFA - Republika Środkowej Afryki", 683},
    {"XAF", "frankCFA - Kongo", 649},
    {"XAF", "frankCFA kameruński", 642},
    {"XAF", "frankCFA - Gabon", 601},
    {"XOF", "frankCFA - Burkina Faso", 630},
    {"XOF", "frankCFA - Mali", 669},
    {"XOF", "frankCFA - Niger", 806},
    {"XOF", "frankCFA - Benin", 608},
    {"XOF", "frankCFA - Senegal", 688},
    {"XOF", "frankCFA - Togo", 697},
    {"XOF", "frankCFA - Wybrzeże Kości Słoniowej", 659},
    {"XPF", "frankCFP polinezyjski", 679},
    {"XPF", "frankCFP - Nowa Kaledonia", 672},
    {"YER", "rial jemeński", 640},
    {"YUM", "dinar jugosłowiański", 209},
    {"ZAR", "rand - Republika Południowej Afryki", 682},
    {"ZMK", "kwacha zambijska", 808},
    {"ZWD", "dolar Zimbabwe", 809},
};

namespace {

// Computed from the array type, whose size is written out as 157. A row added without raising that
// number does not compile, and a row removed without lowering it leaves an entry with a null code,
// which sameCode() would dereference.
const int kCurrencyRows = static_cast<int>(sizeof CurrencyTab / sizeof CurrencyTab[0]);

// Changes A to Z only and ignores the locale, so the result for a currency code does not depend on
// the user's language settings.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares without regard to ASCII case. The loop ends at the shorter string and the last line
// then requires both to have ended, so "pln" matches "PLN" but "PL" does not.
bool sameCode(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (lowerAscii(*a) != lowerAscii(*b))
            return false;
    return *a == *b;
}

// Returns the first row with the code, or null, also for a null code. XAF, XOF and XPF occur in
// several rows, so "XAF" yields the row numbered 616 whichever country was meant.
const CurrencyEntry* byCode(const char* code)
{
    if (code == nullptr)
        return nullptr;
    for (const CurrencyEntry& e : CurrencyTab)
        if (sameCode(e.code, code))
            return &e;
    return nullptr;
}

// Finds the row by number, which tells apart rows with the same code. Going from number to code
// and back may change the number: 683 gives "XAF", and "XAF" gives 616.
const CurrencyEntry* byNumber(int number)
{
    for (const CurrencyEntry& e : CurrencyTab)
        if (e.number == number)
            return &e;
    return nullptr;
}

// Positions run from 0, which is PLN, to 156, which is ZWD; others give null. A caller can list
// the table by counting up until null comes back.
const CurrencyEntry* byPos(int pos) { return pos >= 0 && pos < kCurrencyRows ? &CurrencyTab[pos] : nullptr; }

}  // namespace

// The text belongs to the static table: it stays valid throughout the program and must not be
// freed. The same holds for the other functions below that return text.
const char* getCurrencyTxtId(int number)
{
    const CurrencyEntry* e = byNumber(number);
    return e != nullptr ? e->code : nullptr;
}

// Returns -1 for an unknown or null code, a value that no row uses as its number.
int getCurrencyNumId(const char* code)
{
    const CurrencyEntry* e = byCode(code);
    return e != nullptr ? e->number : -1;
}

const char* getCurrencyName(const char* code)
{
    const CurrencyEntry* e = byCode(code);
    return e != nullptr ? e->name : nullptr;
}

// Gives the name of the exact row, so 683 and 649 have different names although both rows are XAF;
// the overload that takes a code can reach only the first of them.
const char* getCurrencyName(int number)
{
    const CurrencyEntry* e = byNumber(number);
    return e != nullptr ? e->name : nullptr;
}

const char* getCurrencyTxtIdByPos(int pos)
{
    const CurrencyEntry* e = byPos(pos);
    return e != nullptr ? e->code : nullptr;
}

// Returns -1 for a position outside the table, where the two text functions beside it return null.
int getCurrencyNumIdByPos(int pos)
{
    const CurrencyEntry* e = byPos(pos);
    return e != nullptr ? e->number : -1;
}

const char* getCurrencyNameByPos(int pos)
{
    const CurrencyEntry* e = byPos(pos);
    return e != nullptr ? e->name : nullptr;
}
