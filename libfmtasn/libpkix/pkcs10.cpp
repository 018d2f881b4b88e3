/*
 * Reads, writes, measures, digests, copies and compares a PKCS#10 request: an outer sequence of
 * request info, signature algorithm and signature, and the inner info whose last field is an
 * optional attribute set. The sequence methods of both classes walk their parts in one fixed
 * order, which has to stay the same in reading, writing, length and digest. In the info,
 * attributesPresent decides whether the set is part of the encoding; edits to the set go through
 * members that update the flag on success. Extension requests and the challenge password are
 * stored as attributes in that same set, so their members end in the shared attribute helpers.
 */
#include "pkcs10.h"

#include "asnoids.h"
#include "pkcs9attr.h"
#include "seqparts.h"

namespace {

// Turns a write result into the status that write_contents returns: a part that wrote 3 octets
// gives 1, while 0 or a negative code passes through unchanged and stops the caller's loop.
long writePart(const ASNobject& part, GenericFile* file)
{
    const long r = part.write(file);
    return r > 0 ? 1 : r;
}

}  // namespace

// --- CertificationRequestInfo -----------------------------------------------

CertificationRequestInfo::CertificationRequestInfo(unsigned char tag)
    : ASNsequenceF(tag), version(0), subject(), subjectPKInfo(), attributes(0xA0), attributesPresent(false)
{
}

// Only the tag goes to the base directly. The members start empty and are filled by operator=, so
// a copy follows the same rule for absent attributes as an assignment.
CertificationRequestInfo::CertificationRequestInfo(const CertificationRequestInfo& other)
    : ASNsequenceF(other.tag), version(0), subject(), subjectPKInfo(), attributes(0xA0), attributesPresent(false)
{
    *this = other;
}

CertificationRequestInfo::~CertificationRequestInfo() {}

CertificationRequestInfo& CertificationRequestInfo::operator=(const CertificationRequestInfo& other)
{
    if (this == &other)
        return *this;
    version = other.version;
    subject = other.subject;
    subjectPKInfo = other.subjectPKInfo;
    attributesPresent = other.attributesPresent;
    // Attributes left behind while the flag is clear would come back into
    // the encoding with the next addition, so they go too.
    if (attributesPresent)
        attributes = other.attributes;
    else
        attributes.clean();
    takeLengthForms(other);
    return *this;
}

// Attributes compare as a set, so order does not count: {a, b} equals {b, a}. The flag counts by
// itself: a request with an empty set present differs from one with no set.
bool CertificationRequestInfo::operator==(const CertificationRequestInfo& other) const
{
    if (!(version == other.version) || !(subject == other.subject) || !(subjectPKInfo == other.subjectPKInfo) ||
        attributesPresent != other.attributesPresent)
        return false;
    if (!attributesPresent)
        return true;
    if (attributes.GetCount() != other.attributes.GetCount())
        return false;
    // GetNext returns the element and moves the position on, which is why neither loop header has
    // a step. The inner search restarts at the other set's head for each attribute, so the cost
    // grows with the product of the two counts.
    for (__ListPosition* p = attributes.GetHeadPosition(); p != nullptr;) {
        const Attribute* mine = ASNsetList<Attribute>::GetNext(p);
        bool found = false;
        for (__ListPosition* q = other.attributes.GetHeadPosition(); q != nullptr && !found;)
            found = (*mine == *ASNsetList<Attribute>::GetNext(q));
        if (!found)
            return false;
    }
    return true;
}

// Returns 1 only when the parts fill the body exactly. With a length of 100, three parts using 100
// mean no attributes; if they use 90, the set must take the remaining 10, and taking 8 gives
// EASN_NOMATCH.
long CertificationRequestInfo::read_contents(GenericFile* file, long length)
{
    const unsigned char mode = seqparts::readFlags(*this);
    long used = 0;
    for (ASNobject* part : {static_cast<ASNobject*>(&version), static_cast<ASNobject*>(&subject),
                            static_cast<ASNobject*>(&subjectPKInfo)}) {
        const long r = seqparts::readNext(*part, file, length, used, mode);
        if (r <= 0)
            return r;
    }
    // The object may hold attributes from earlier use, so a body that ends here has to clear both
    // the flag and the set.
    if (used >= length) {
        attributesPresent = false;
        attributes.clean();
        return used == length ? 1 : EASN_NOMATCH;
    }
    const long r = attributes.read(file, length - used, mode);
    if (r <= 0)
        return r;
    used += r;
    attributesPresent = true;
    return used == length ? 1 : EASN_NOMATCH;
}

long CertificationRequestInfo::write_contents(GenericFile* file) const
{
    for (const ASNobject* part : {static_cast<const ASNobject*>(&version), static_cast<const ASNobject*>(&subject),
                                  static_cast<const ASNobject*>(&subjectPKInfo)}) {
        const long r = writePart(*part, file);
        if (r <= 0)
            return r;
    }
    // The flag decides here, not the count: a set that is present but empty is still written.
    // lenOfBody and digestOfBody test the same flag, and a change to one must be made in all
    // three.
    return attributesPresent ? writePart(attributes, file) : 1;
}

long CertificationRequestInfo::lenOfBody() const
{
    return version.getLength() + subject.getLength() + subjectPKInfo.getLength() +
           (attributesPresent ? attributes.getLength() : 0);
}

void CertificationRequestInfo::digestOfBody(LvHash* hash) const
{
    version.computeDigest(hash);
    subject.computeDigest(hash);
    subjectPKInfo.computeDigest(hash);
    if (attributesPresent)
        attributes.computeDigest(hash);
}

// The flag is raised only after the helper succeeds, so a failed addition does not make an absent
// field appear in the encoding.
bool CertificationRequestInfo::addAttribute(const ASNobjectId& type, const ASNobject& value, bool replace)
{
    // The leading :: is needed: without it the name would resolve to this member instead of the
    // helper that works on a bare attribute set.
    if (!::addAttribute(attributes, type, value, replace))
        return false;
    attributesPresent = true;
    return true;
}

bool CertificationRequestInfo::removeAttribute(const ASNobjectId& type)
{
    if (!::removeAttribute(attributes, type))
        return false;
    // Removing the last attribute drops the whole field, so the next write omits it instead of
    // writing an empty set.
    if (attributes.GetCount() == 0)
        attributesPresent = false;
    return true;
}

// The flag is not consulted. Lookups rely on the set being empty whenever the flag is clear, which
// assignment and removal maintain.
bool CertificationRequestInfo::getAttribute(const ASNobjectId& type, ASNobject& out, unsigned index) const
{
    return ::getAttribute(attributes, type, out, index);
}

const Attribute* CertificationRequestInfo::findAttribute(const ASNobjectId& type) const
{
    return ::findAttribute(attributes, type);
}

Attribute* CertificationRequestInfo::findAttribute(const ASNobjectId& type)
{
    return ::findAttribute(attributes, type);
}

bool CertificationRequestInfo::addExtensionRequestAttribute(const Extensions& extensions)
{
    return addAttribute(OID_PKCS10_CERT_EXT_REQUEST, extensions, true);
}

bool CertificationRequestInfo::isExtensionRequestAttributePresent() const
{
    return findAttribute(OID_PKCS10_CERT_EXT_REQUEST) != nullptr;
}

bool CertificationRequestInfo::getExtensionRequestAttribute(Extensions& out) const
{
    return getAttribute(OID_PKCS10_CERT_EXT_REQUEST, out, 0);
}

bool CertificationRequestInfo::removeExtensionRequestAttribute()
{
    return removeAttribute(OID_PKCS10_CERT_EXT_REQUEST);
}

// The helper edits the set directly, bypassing the addAttribute member, so the flag has to be
// raised here.
bool CertificationRequestInfo::addExtensionRequest(const ASNobjectId& extnID, const ASNobject& value, bool critical)
{
    if (!addAttributeExtensionRequest(attributes, extnID, value, critical))
        return false;
    attributesPresent = true;
    return true;
}

// Works on a local copy of the extension list and stores it back; returns false if there is no
// such list or the extension is not in it.
bool CertificationRequestInfo::removeExtensionRequest(const ASNobjectId& extnID)
{
    Extensions extensions;
    if (!getExtensionRequestAttribute(extensions))
        return false;
    Extension* ext = extensions.findExtension(extnID);
    if (ext == nullptr)
        return false;
    // The extension was found, so a count of 1 means it is the only one, and the whole attribute
    // goes rather than staying with an empty list. With 3 extensions, the remaining 2 are stored
    // again.
    if (extensions.GetCount() == 1)
        return removeExtensionRequestAttribute();
    extensions.Delete(ext);
    // This relies on addExtensionRequestAttribute passing replace as true, so that the shortened
    // list takes the place of the old one.
    return addExtensionRequestAttribute(extensions);
}

bool CertificationRequestInfo::getExtensionRequest(const ASNobjectId& extnID, ASNobject& value, bool* critical) const
{
    return getAttributeExtensionRequest(attributes, extnID, value, critical);
}

bool CertificationRequestInfo::isExtensionRequestPresent(const ASNobjectId& extnID) const
{
    Extensions extensions;
    return getExtensionRequestAttribute(extensions) && extensions.findExtension(extnID) != nullptr;
}

bool CertificationRequestInfo::addChallengePasswordAttribute(const char* text, int length)
{
    if (!addAttributeChallengePassword(attributes, text, length))
        return false;
    attributesPresent = true;
    return true;
}

bool CertificationRequestInfo::removeChallengePasswordAttribute()
{
    return removeAttribute(OID_CHALLENGE_PASSWORD);
}

bool CertificationRequestInfo::getChallengePasswordAttribute(std::string& out, unsigned long* tag) const
{
    return getAttributeChallengePassword(attributes, out, tag);
}

bool CertificationRequestInfo::isChallengePasswordAttributePresent() const
{
    return findAttribute(OID_CHALLENGE_PASSWORD) != nullptr;
}

// --- CertificationRequest ---------------------------------------------------

CertificationRequest::CertificationRequest(unsigned char tag)
    : ASNsequenceF(tag), certificationRequestInfo(), signatureAlgorithm(), signature()
{
}

CertificationRequest::CertificationRequest(const CertificationRequest& other)
    : ASNsequenceF(other.tag), certificationRequestInfo(), signatureAlgorithm(), signature()
{
    *this = other;
}

CertificationRequest::~CertificationRequest() {}

CertificationRequest& CertificationRequest::operator=(const CertificationRequest& other)
{
    if (this != &other) {
        certificationRequestInfo = other.certificationRequestInfo;
        signatureAlgorithm = other.signatureAlgorithm;
        signature = other.signature;
    }
    takeLengthForms(other);
    return *this;
}

// The signature is compared first, so requests that differ there are settled without the nested
// search through the attribute sets.
bool CertificationRequest::operator==(const CertificationRequest& other) const
{
    return signature == other.signature && signatureAlgorithm == other.signatureAlgorithm &&
           certificationRequestInfo == other.certificationRequestInfo;
}

long CertificationRequest::read_contents(GenericFile* file, long length)
{
    const unsigned char mode = seqparts::readFlags(*this);
    long used = 0;
    for (ASNobject* part : {static_cast<ASNobject*>(&certificationRequestInfo),
                            static_cast<ASNobject*>(&signatureAlgorithm), static_cast<ASNobject*>(&signature)}) {
        const long r = seqparts::readNext(*part, file, length, used, mode);
        if (r <= 0)
            return r;
    }
    // All three parts are mandatory, so there is no early end as in the info: parts that use 290
    // of 300 octets give EASN_NOMATCH.
    return used == length ? 1 : EASN_NOMATCH;
}

long CertificationRequest::write_contents(GenericFile* file) const
{
    for (const ASNobject* part :
         {static_cast<const ASNobject*>(&certificationRequestInfo), static_cast<const ASNobject*>(&signatureAlgorithm),
          static_cast<const ASNobject*>(&signature)}) {
        const long r = writePart(*part, file);
        if (r <= 0)
            return r;
    }
    return 1;
}

long CertificationRequest::lenOfBody() const
{
    return certificationRequestInfo.getLength() + signatureAlgorithm.getLength() + signature.getLength();
}

void CertificationRequest::digestOfBody(LvHash* hash) const
{
    certificationRequestInfo.computeDigest(hash);
    signatureAlgorithm.computeDigest(hash);
    signature.computeDigest(hash);
}
