// Handles a SEQUENCE of three optional members that must normally carry an application name or an
// application OID. Reading refuses a body with neither, and checkWritable() asserts the same rule
// before writing, measuring or digesting. The switch bAllowEmptyContents lifts the rule on both
// sides and has to be set before those calls.
#define ASN_UNIT "libpkcs15/asnpkcs15commondataobjectattributes"
#include "asnpkcs15commondataobjectattributes.h"

#include "asnpkcs15util.h"

ASNPkcs15CommonDataObjectAttributes::ASNPkcs15CommonDataObjectAttributes(unsigned char tag)
    : ASNsequenceF(tag), applicationName(0), applicationOID(0), iD(0), wasApplicationName(false),
      wasApplicationOID(false), wasID(false), bAllowEmptyContents(false)
{
}

ASNPkcs15CommonDataObjectAttributes::~ASNPkcs15CommonDataObjectAttributes() = default;

// Leaves bAllowEmptyContents alone: it is a setting of the owner and not part of the value, so it
// survives from one read to the next.
void ASNPkcs15CommonDataObjectAttributes::clean()
{
    applicationName.clean();
    applicationOID.clean();
    iD.clean();
    wasApplicationName = wasApplicationOID = wasID = false;
}

long ASNPkcs15CommonDataObjectAttributes::read_contents(GenericFile* file, long length)
{
    wasApplicationName = wasApplicationOID = wasID = false;
    // An empty body never reaches the cursor; the setting alone decides between 1 and 0.
    if (length == 0)
        return bAllowEmptyContents ? 1 : 0;
    Pkcs15Cursor cur(file, length);
    Pkcs15Optional m[] = {
        {0x0C, 0, &applicationName, &wasApplicationName, false, nullptr, nullptr},
        {0x06, 0, &applicationOID, &wasApplicationOID, false, nullptr, nullptr},
        {0x04, 0x24, &iD, &wasID, false, nullptr, nullptr},
    };
    long r = pkcs15ReadOptionals(cur, m, 3, 3);
    if (r != 1)
        return r;
    // An iD by itself does not satisfy the rule: a body holding just 04 01 05 gives 0 unless empty
    // contents are allowed, even though the iD was read.
    return (bAllowEmptyContents || wasApplicationName || wasApplicationOID) ? 1 : 0;
}

// Shared by the three output paths, so a value that lacks both names is caught at the first length
// calculation already.
void ASNPkcs15CommonDataObjectAttributes::checkWritable() const
{
    ASN_ASSERT(bAllowEmptyContents || wasApplicationName || wasApplicationOID);
}

long ASNPkcs15CommonDataObjectAttributes::write_contents(GenericFile* file) const
{
    checkWritable();
    long r;
    if ((r = pkcs15Write(applicationName, wasApplicationName, file)) <= 0 ||
        (r = pkcs15Write(applicationOID, wasApplicationOID, file)) <= 0 ||
        (r = pkcs15Write(iD, wasID, file)) <= 0)
        return r;
    return 1;
}

long ASNPkcs15CommonDataObjectAttributes::lenOfBody() const
{
    checkWritable();
    return pkcs15Len(applicationName, wasApplicationName) + pkcs15Len(applicationOID, wasApplicationOID) +
           pkcs15Len(iD, wasID);
}

void ASNPkcs15CommonDataObjectAttributes::digestOfBody(LvHash* hash) const
{
    checkWritable();
    if (wasApplicationName)
        applicationName.computeDigest(hash);
    if (wasApplicationOID)
        applicationOID.computeDigest(hash);
    if (wasID)
        iD.computeDigest(hash);
}

ASNPkcs15CommonDataObjectAttributes& ASNPkcs15CommonDataObjectAttributes::operator=(
    const ASNPkcs15CommonDataObjectAttributes& other)
{
    PKCS15_ASSERT_NOT_CONST();
    if (this == &other)
        return *this;
    clean();
    wasApplicationName = other.wasApplicationName;
    wasApplicationOID = other.wasApplicationOID;
    wasID = other.wasID;
    // The setting travels with the value; otherwise a copy of a permitted value without names
    // would fail the assertion when written.
    bAllowEmptyContents = other.bAllowEmptyContents;
    if (wasApplicationName)
        applicationName = other.applicationName;
    if (wasApplicationOID)
        applicationOID = other.applicationOID;
    if (wasID)
        iD = other.iD;
    return *this;
}
