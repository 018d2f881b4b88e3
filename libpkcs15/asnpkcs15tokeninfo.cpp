#define ASN_UNIT "libpkcs15/asnpkcs15tokeninfo"
#include "asnpkcs15tokeninfo.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include "asnpkcs15util.h"

namespace {

// Copies a present member through its encoding, in the tagging form it has.
void copyMember(ASNobject& dst, const ASNobject& src)
{
    if (src.getFlags() & ASN_FLAG_EXPLICIT)
        dst.setExplicitTagsOn();
    else
        dst.setExplicitTagsOff();
    pkcs15Assign(dst, src);
}

// Interprets `e` as `m` in `firstExplicit` form first, then in the other.
int readEitherForm(ASNobject& m, const ASNany& e, bool firstExplicit)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool expl = (attempt == 0) == firstExplicit;
        m.clean();
        if (expl)
            m.setExplicitTagsOn();
        else
            m.setExplicitTagsOff();
        int r = m.readAny(&e);
        if (r == 1 && expl && ((m.tag ^ m.getDefaultTag()) & ~0x20) != 0)
            r = EASN_NOMATCH;
        // Only a value that encodes back to the very element is taken.
        if (r == 1 && m.getLength() != e.getLength())
            r = EASN_NOMATCH;
        if (r != EASN_NOMATCH)
            return r;
    }
    m.clean();
    if (firstExplicit)
        m.setExplicitTagsOn();
    else
        m.setExplicitTagsOff();
    return EASN_NOMATCH;
}

}  // namespace

// ---- ASNPkcs15SecEnvInfo ------------------------------------------------------------

ASNPkcs15SecEnvInfo::ASNPkcs15SecEnvInfo(unsigned char tag)
    : ASNsequenceF(tag), se(0), owner(0), aid(0), wasOwner(false), wasAid(false)
{
}

ASNPkcs15SecEnvInfo::ASNPkcs15SecEnvInfo(const ASNPkcs15SecEnvInfo& other, unsigned char tag)
    : ASNPkcs15SecEnvInfo(tag)
{
    *this = other;
}

ASNPkcs15SecEnvInfo::~ASNPkcs15SecEnvInfo() = default;

void ASNPkcs15SecEnvInfo::clean()
{
    se.clean();
    owner.clean();
    aid.clean();
    wasOwner = wasAid = false;
}

long ASNPkcs15SecEnvInfo::read_contents(GenericFile* file, long len)
{
    clean();
    Pkcs15Cursor cur(file, len);
    long r = cur.readMember(se);
    if (r < 1)
        return r;
    if (cur.done())
        return cur.result();
    Pkcs15Optional m[] = {
        {0x06, 0, &owner, &wasOwner, false, nullptr, nullptr},
        {0x04, 0, &aid, &wasAid, false, nullptr, nullptr},
    };
    return pkcs15ReadOptionals(cur, m, 2, 2);
}

long ASNPkcs15SecEnvInfo::write_contents(GenericFile* file) const
{
    long r;
    if ((r = pkcs15Write(se, true, file)) <= 0 || (r = pkcs15Write(owner, wasOwner, file)) <= 0 ||
        (r = pkcs15Write(aid, wasAid, file)) <= 0)
        return r;
    return 1;
}

long ASNPkcs15SecEnvInfo::lenOfBody() const
{
    return se.getLength() + pkcs15Len(owner, wasOwner) + pkcs15Len(aid, wasAid);
}

void ASNPkcs15SecEnvInfo::digestOfBody(LvHash* hash) const
{
    se.computeDigest(hash);
    if (wasOwner)
        owner.computeDigest(hash);
    if (wasAid)
        aid.computeDigest(hash);
}

ASNPkcs15SecEnvInfo& ASNPkcs15SecEnvInfo::operator=(const ASNPkcs15SecEnvInfo& other)
{
    PKCS15_ASSERT_NOT_CONST();
    if (this == &other)
        return *this;
    clean();
    pkcs15Assign(se, other.se);
    if (other.wasOwner)
        pkcs15Assign(owner, other.owner);
    if (other.wasAid)
        pkcs15Assign(aid, other.aid);
    wasOwner = other.wasOwner;
    wasAid = other.wasAid;
    return *this;
}

bool ASNPkcs15SecEnvInfo::operator==(const ASNPkcs15SecEnvInfo& other) const
{
    if (wasOwner != other.wasOwner || wasAid != other.wasAid || !(se == other.se))
        return false;
    if (wasOwner && !(owner == other.owner))
        return false;
    if (wasAid && !(aid == other.aid))
        return false;
    return true;
}

// ---- ASNPkcs15RecordInfo ------------------------------------------------------------

ASNPkcs15RecordInfo::ASNPkcs15RecordInfo(unsigned char tag)
    : ASNsequenceF(tag),
      lengths{ASNinteger(0x80), ASNinteger(0x81), ASNinteger(0x82), ASNinteger(0x83), ASNinteger(0x84),
              ASNinteger(0x85), ASNinteger(0x86)},
      was{}
{
}

ASNPkcs15RecordInfo::~ASNPkcs15RecordInfo() = default;

void ASNPkcs15RecordInfo::clean()
{
    for (int i = 0; i < kFields; ++i) {
        lengths[i].clean();
        was[i] = false;
    }
}

long ASNPkcs15RecordInfo::read_contents(GenericFile* file, long len)
{
    clean();
    Pkcs15Cursor cur(file, len);
    if (cur.done())
        return cur.result();
    Pkcs15Optional m[kFields];
    for (int i = 0; i < kFields; ++i)
        m[i] = Pkcs15Optional{static_cast<unsigned char>(0x80 + i), 0, &lengths[i], &was[i], false, nullptr, nullptr};
    return pkcs15ReadOptionals(cur, m, kFields, kFields);
}

long ASNPkcs15RecordInfo::write_contents(GenericFile* file) const
{
    for (int i = 0; i < kFields; ++i) {
        long r = pkcs15Write(lengths[i], was[i], file);
        if (r <= 0)
            return r;
    }
    return 1;
}

long ASNPkcs15RecordInfo::lenOfBody() const
{
    long n = 0;
    for (int i = 0; i < kFields; ++i)
        n += pkcs15Len(lengths[i], was[i]);
    return n;
}

void ASNPkcs15RecordInfo::digestOfBody(LvHash* hash) const
{
    for (int i = 0; i < kFields; ++i)
        if (was[i])
            lengths[i].computeDigest(hash);
}

ASNPkcs15RecordInfo& ASNPkcs15RecordInfo::operator=(const ASNPkcs15RecordInfo& other)
{
    PKCS15_ASSERT_NOT_CONST();
    if (this == &other)
        return *this;
    clean();
    for (int i = 0; i < kFields; ++i) {
        if (other.was[i])
            pkcs15Assign(lengths[i], other.lengths[i]);
        was[i] = other.was[i];
    }
    return *this;
}

// ---- ASNPkcs15TokenInfo -------------------------------------------------------------

namespace {

enum Field {
    F_VERSION = 1,
    F_SERIAL,
    F_MANUFACTURER,
    F_LABEL,
    F_TOKENFLAGS,
    F_SEINFO,
    F_RECORDINFO,
    F_ALGORITHMS,
    F_ISSUER,
    F_HOLDER,
    F_LASTUPDATE,
    F_LANGUAGE,
    F_EXTENSIONS,
};

// Elements after the version that are looked at; more leave the contents unused.
constexpr int kMaxElements = 12;

}  // namespace

ASNPkcs15TokenInfo::ASNPkcs15TokenInfo(unsigned char tag)
    : ASNsequenceF(tag), version(0), serialNumber(0), manufacturerID(0), label(0x80), tokenflags(0), seInfo(0),
      recordInfo(0xA1), supportedAlgorithms(0xA2), issuerId(0x83), holderId(0x84), lastUpdate(0x85),
      preferredLanguage(0x13), extensions(0xA6), wasSerialNumber(false), wasManufacturerID(false), wasLabel(false),
      wasSeInfo(false), wasRecordInfo(false), wasSupportedAlgorithms(false), wasIssuerId(false), wasHolderId(false),
      wasLastUpdate(false), wasPreferredLanguage(false), wasExtensions(false), rawElements(true, 8),
      extensionsFirst(false)
{
    resetTagging();
}

ASNPkcs15TokenInfo::~ASNPkcs15TokenInfo() = default;

void ASNPkcs15TokenInfo::resetTagging()
{
    label.setExplicitTagsOff();
    recordInfo.setExplicitTagsOff();
    supportedAlgorithms.setExplicitTagsOff();
    issuerId.setExplicitTagsOff();
    holderId.setExplicitTagsOff();
    extensions.setExplicitTagsOff();
    lastUpdate.setExplicitTagsOn();
}

void ASNPkcs15TokenInfo::clean()
{
    version.clean();
    serialNumber.clean();
    manufacturerID.clean();
    label.clean();
    tokenflags.clean();
    seInfo.clean();
    recordInfo.clean();
    supportedAlgorithms.clean();
    issuerId.clean();
    holderId.clean();
    lastUpdate.clean();
    preferredLanguage.clean();
    extensions.clean();
    wasSerialNumber = wasManufacturerID = wasLabel = wasSeInfo = wasRecordInfo = wasSupportedAlgorithms = false;
    wasIssuerId = wasHolderId = wasLastUpdate = wasPreferredLanguage = wasExtensions = false;
    rawElements.Clean();
    rawAnchors.clear();
    extensionsFirst = false;
    resetTagging();
}

long ASNPkcs15TokenInfo::read_contents(GenericFile* file, long len)
{
    clean();
    Pkcs15Cursor cur(file, len);
    long r = cur.readMember(version);
    if (r < 1)
        return r;
    unsigned long long v = 0;
    try {
        v = static_cast<unsigned long long>(version);
    } catch (const std::overflow_error&) {
        return EASN_NOMATCH;
    }
    if (cur.done())
        return EASN_NOMATCH;

    bool seen[F_EXTENSIONS + 1] = {};
    bool tokenflagsRead = false;
    int anchor = F_VERSION;
    for (int n = 0; n < kMaxElements && !cur.done(); ++n) {
        ASNany e(TAG_ANY);
        r = cur.readElement(e);
        if (r < 1)
            return r;
        const unsigned char t = static_cast<unsigned char>(e.tag & ~0x20);
        int field = 0;
        if (e.tag == 0x30)
            field = F_SEINFO;
        else
            switch (t) {
            case 0x04: field = F_SERIAL; break;
            case 0x0C: field = F_MANUFACTURER; break;
            case 0x80: field = F_LABEL; break;
            case 0x03: field = F_TOKENFLAGS; break;
            case 0x13: field = F_LANGUAGE; break;
            case 0x81: field = F_RECORDINFO; break;
            case 0x82: field = F_ALGORITHMS; break;
            case 0x83: field = F_ISSUER; break;
            case 0x84: field = F_HOLDER; break;
            case 0x85: field = F_LASTUPDATE; break;
            case 0x86: field = F_EXTENSIONS; break;
            default: break;
            }
        if (field >= F_SERIAL && field <= F_LASTUPDATE) {
            for (int later = field; later <= F_EXTENSIONS; ++later)
                if (seen[later])
                    return EASN_NOMATCH;
        } else if (field != 0 && seen[field]) {
            return EASN_NOMATCH;
        }

        int rr = EASN_NOMATCH;
        bool* was = nullptr;
        switch (field) {
        case F_SERIAL: rr = readEitherForm(serialNumber, e, false); was = &wasSerialNumber; break;
        case F_MANUFACTURER: rr = readEitherForm(manufacturerID, e, false); was = &wasManufacturerID; break;
        case F_LABEL: rr = readEitherForm(label, e, false); was = &wasLabel; break;
        case F_TOKENFLAGS: rr = readEitherForm(tokenflags, e, false); was = &tokenflagsRead; break;
        case F_SEINFO: rr = readEitherForm(seInfo, e, false); was = &wasSeInfo; break;
        case F_RECORDINFO: rr = readEitherForm(recordInfo, e, false); was = &wasRecordInfo; break;
        case F_ALGORITHMS: rr = readEitherForm(supportedAlgorithms, e, false); was = &wasSupportedAlgorithms; break;
        case F_ISSUER: rr = readEitherForm(issuerId, e, false); was = &wasIssuerId; break;
        case F_HOLDER: rr = readEitherForm(holderId, e, false); was = &wasHolderId; break;
        case F_LASTUPDATE: rr = readEitherForm(lastUpdate, e, true); was = &wasLastUpdate; break;
        case F_LANGUAGE: rr = readEitherForm(preferredLanguage, e, false); was = &wasPreferredLanguage; break;
        case F_EXTENSIONS: rr = readEitherForm(extensions, e, false); was = &wasExtensions; break;
        default: break;
        }
        if (rr != 1 && rr != EASN_NOMATCH)
            return rr < 0 ? rr : EASN_NOMATCH;
        if (rr == 1) {
            *was = true;
            seen[field] = true;
            if (field == F_EXTENSIONS && !seen[F_LANGUAGE])
                extensionsFirst = true;
            anchor = field;
            continue;
        }
        // An unknown tag, or a known one whose contents do not decode: kept as
        // it came, in its place.
        ASNany* keep = new ASNany(e);
        if (rawElements.AddTail(keep) == nullptr) {
            delete keep;
            return EASN_MEM;
        }
        rawAnchors.push_back(anchor);
    }
    if (!extensionsFirst || !wasPreferredLanguage)
        extensionsFirst = false;
    if (!tokenflagsRead || (v == 0 && !wasSerialNumber))
        return EASN_NOMATCH;
    return cur.result();
}

template <class F, class R>
long ASNPkcs15TokenInfo::forEachPresent(F fn, R raw) const
{
    __ListPosition* rp = rawElements.GetHeadPosition();
    size_t ri = 0;
    auto rawAt = [&](int anchor) -> long {
        while (rp != nullptr && ri < rawAnchors.size() && rawAnchors[ri] == anchor) {
            long r = raw(*TypedPointerList<ASNany>::GetNext(rp));
            ++ri;
            if (r <= 0)
                return r;
        }
        return 1;
    };
    struct Entry {
        int field;
        const ASNobject* m;
        bool present;
    };
    const Entry order[] = {
        {F_VERSION, &version, true},
        {F_SERIAL, &serialNumber, wasSerialNumber},
        {F_MANUFACTURER, &manufacturerID, wasManufacturerID},
        {F_LABEL, &label, wasLabel},
        {F_TOKENFLAGS, &tokenflags, true},
        {F_SEINFO, &seInfo, wasSeInfo},
        {F_RECORDINFO, &recordInfo, wasRecordInfo},
        {F_ALGORITHMS, &supportedAlgorithms, wasSupportedAlgorithms},
        {F_ISSUER, &issuerId, wasIssuerId},
        {F_HOLDER, &holderId, wasHolderId},
        {F_LASTUPDATE, &lastUpdate, wasLastUpdate},
        {extensionsFirst ? F_EXTENSIONS : F_LANGUAGE,
         extensionsFirst ? static_cast<const ASNobject*>(&extensions) : &preferredLanguage,
         extensionsFirst ? wasExtensions : wasPreferredLanguage},
        {extensionsFirst ? F_LANGUAGE : F_EXTENSIONS,
         extensionsFirst ? static_cast<const ASNobject*>(&preferredLanguage) : &extensions,
         extensionsFirst ? wasPreferredLanguage : wasExtensions},
    };
    for (const Entry& en : order) {
        if (en.present) {
            long r = fn(*en.m);
            if (r <= 0)
                return r;
        }
        long r = rawAt(en.field);
        if (r <= 0)
            return r;
    }
    // Anchors are in reading order, which follows the field order; anything
    // left (a mended order) goes at the end.
    while (rp != nullptr) {
        long r = raw(*TypedPointerList<ASNany>::GetNext(rp));
        if (r <= 0)
            return r;
    }
    return 1;
}

long ASNPkcs15TokenInfo::write_contents(GenericFile* file) const
{
    auto w = [file](const ASNobject& m) -> long {
        long r = m.write(file);
        return r <= 0 ? r : 1;
    };
    return forEachPresent(w, w);
}

long ASNPkcs15TokenInfo::lenOfBody() const
{
    long n = 0;
    auto add = [&n](const ASNobject& m) -> long {
        n += m.getLength();
        return 1;
    };
    forEachPresent(add, add);
    return n;
}

void ASNPkcs15TokenInfo::digestOfBody(LvHash* hash) const
{
    auto d = [hash](const ASNobject& m) -> long {
        m.computeDigest(hash);
        return 1;
    };
    forEachPresent(d, d);
}

ASNPkcs15TokenInfo& ASNPkcs15TokenInfo::operator=(const ASNPkcs15TokenInfo& other)
{
    PKCS15_ASSERT_NOT_CONST();
    if (this == &other)
        return *this;
    clean();
    wasSerialNumber = other.wasSerialNumber;
    wasManufacturerID = other.wasManufacturerID;
    wasLabel = other.wasLabel;
    wasSeInfo = other.wasSeInfo;
    wasRecordInfo = other.wasRecordInfo;
    wasSupportedAlgorithms = other.wasSupportedAlgorithms;
    wasIssuerId = other.wasIssuerId;
    wasHolderId = other.wasHolderId;
    wasLastUpdate = other.wasLastUpdate;
    wasPreferredLanguage = other.wasPreferredLanguage;
    wasExtensions = other.wasExtensions;
    extensionsFirst = other.extensionsFirst;
    copyMember(version, other.version);
    copyMember(tokenflags, other.tokenflags);
    struct Pair {
        ASNobject& dst;
        const ASNobject& src;
        bool present;
    } members[] = {
        {serialNumber, other.serialNumber, wasSerialNumber},
        {manufacturerID, other.manufacturerID, wasManufacturerID},
        {label, other.label, wasLabel},
        {recordInfo, other.recordInfo, wasRecordInfo},
        {issuerId, other.issuerId, wasIssuerId},
        {holderId, other.holderId, wasHolderId},
        {lastUpdate, other.lastUpdate, wasLastUpdate},
        {preferredLanguage, other.preferredLanguage, wasPreferredLanguage},
    };
    for (Pair& p : members)
        if (p.present)
            copyMember(p.dst, p.src);
    // The lists: emptied and refilled; a failure leaves the list empty.
    struct ListPair {
        ASNobject& dst;
        const ASNobject& src;
        bool present;
    } lists[] = {
        {seInfo, other.seInfo, wasSeInfo},
        {supportedAlgorithms, other.supportedAlgorithms, wasSupportedAlgorithms},
        {extensions, other.extensions, wasExtensions},
    };
    for (ListPair& l : lists) {
        if (!l.present)
            continue;
        try {
            copyMember(l.dst, l.src);
        } catch (...) {
            l.dst.clean();
            throw std::bad_alloc();
        }
    }
    for (__ListPosition* p = other.rawElements.GetHeadPosition(); p != nullptr;) {
        ASNany* keep = new ASNany(*TypedPointerList<ASNany>::GetNext(p));
        if (rawElements.AddTail(keep) == nullptr) {
            delete keep;
            throw std::bad_alloc();
        }
    }
    rawAnchors = other.rawAnchors;
    return *this;
}

bool ASNPkcs15TokenInfo::setVersion(int v)
{
    PKCS15_ASSERT_NOT_CONST();
    try {
        version = static_cast<unsigned long long>(v < 0 ? 0 : v);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool ASNPkcs15TokenInfo::setTokenFlags(unsigned long word)
{
    PKCS15_ASSERT_NOT_CONST();
    try {
        return tokenflags.build(word) != 0;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool ASNPkcs15TokenInfo::setSerialNumber(const unsigned char* bytes, unsigned long length)
{
    PKCS15_ASSERT_NOT_CONST();
    if (bytes == nullptr) {
        wasSerialNumber = false;
        serialNumber.clean();
        return true;
    }
    try {
        if (serialNumber.build(reinterpret_cast<const char*>(bytes), length) != 1)
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    wasSerialNumber = true;
    return true;
}

namespace {

bool setText(ASNUtf8String& member, bool& was, const char* text)
{
    if (text == nullptr) {
        was = false;
        return true;
    }
    try {
        if (member.build(text, std::strlen(text)) != 1)
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    was = true;
    return true;
}

}  // namespace

bool ASNPkcs15TokenInfo::setLabel(const char* text)
{
    PKCS15_ASSERT_NOT_CONST();
    return setText(label, wasLabel, text);
}

bool ASNPkcs15TokenInfo::setManufacturer(const char* text)
{
    PKCS15_ASSERT_NOT_CONST();
    return setText(manufacturerID, wasManufacturerID, text);
}

bool ASNPkcs15TokenInfo::setIssuer(const char* text)
{
    PKCS15_ASSERT_NOT_CONST();
    return setText(issuerId, wasIssuerId, text);
}

bool ASNPkcs15TokenInfo::setHolder(const char* text)
{
    PKCS15_ASSERT_NOT_CONST();
    return setText(holderId, wasHolderId, text);
}

bool ASNPkcs15TokenInfo::build(const char* manufacturer, unsigned long tokenFlags, const char* labelText,
                               const unsigned char* serial, unsigned long serialLength, const char* issuer,
                               const char* holder)
{
    return setVersion(0) && setTokenFlags(tokenFlags) && setSerialNumber(serial, serialLength) &&
           setLabel(labelText) && setManufacturer(manufacturer) && setIssuer(issuer) && setHolder(holder);
}
