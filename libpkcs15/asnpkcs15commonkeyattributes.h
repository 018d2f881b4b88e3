// CommonKeyAttributes: iD, usage, nativeness, access flags, card reference,
// validity and algorithm references of every key object.
#ifndef LIBPKCS15_ASNPKCS15COMMONKEYATTRIBUTES_H
#define LIBPKCS15_ASNPKCS15COMMONKEYATTRIBUTES_H

#include "libfmtasn/libasn/asnbitst.h"
#include "libfmtasn/libasn/asnbool.h"
#include "libfmtasn/libasn/asnint.h"
#include "libfmtasn/libasn/asnocstr.h"
#include "asnpkcs15util.h"
#include "libfmtasn/libasn/asnseql.h"
#include "libfmtasn/libx509/x509time.h"

// Declares the attribute sequence a key object carries, with its read, write, length and digest
// operations and typed access to the flag words and the key reference. Optional members are paired
// with a was... flag that records presence, while iD and usage have none. Members and flags are
// public and nothing here links them, so code that fills an optional member directly must set its
// flag as well.
class ASNPkcs15CommonKeyAttributes : public ASNsequenceF {
public:
    // One bit per operation, to be combined with OR: USAGE_DECRYPT | USAGE_SIGN gives 0x006.
    enum KeyUsage {
        USAGE_ENCRYPT = 0x001,
        USAGE_DECRYPT = 0x002,
        USAGE_SIGN = 0x004,
        USAGE_SIGN_RECOVER = 0x008,
        USAGE_WRAP = 0x010,
        USAGE_UNWRAP = 0x020,
        USAGE_VERIFY = 0x040,
        USAGE_VERIFY_RECOVER = 0x080,
        USAGE_DERIVE = 0x100,
        USAGE_NON_REPUDIATION = 0x200,
    };
    // All five bits together give 0x1F. Since absent flags are reported as all ones, a test of a
    // single bit also succeeds on an absent value, so rule that case out first.
    enum KeyAccess {
        ACCESS_SENSITIVE = 0x01,
        ACCESS_EXTRACTABLE = 0x02,
        ACCESS_ALWAYS_SENSITIVE = 0x04,
        ACCESS_NEVER_EXTRACTABLE = 0x08,
        ACCESS_LOCAL = 0x10,
    };

    explicit ASNPkcs15CommonKeyAttributes(unsigned char tag = 0);
    ~ASNPkcs15CommonKeyAttributes() override;
    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    // -1 when absent or above 0x7FFFFFFE.
    int getKeyReference() const;
    bool setKeyReference(int reference);
    bool isNative() const;
    unsigned long getKeyUsageFlags() const;
    int setKeyUsageFlags(unsigned long flags);
    // All ones when absent.
    unsigned long getKeyAccessFlags() const;
    bool setKeyAccessFlags(unsigned long flags);

    ASNPkcs15CommonKeyAttributes& operator=(const ASNPkcs15CommonKeyAttributes& other);
    bool operator==(const ASNPkcs15CommonKeyAttributes& other) const;
    // Negates operator==, so the two cannot disagree when a member is added to the comparison.
    bool operator!=(const ASNPkcs15CommonKeyAttributes& other) const { return !(*this == other); }

    ASNoctstr iD;
    ASNbitstr usage;
    ASNbool native;
    ASNbitstr accessFlags;
    ASNinteger keyReference;
    X509time startDate;
    X509time endDate;
    ASNPkcs15DerList<ASNinteger> algReference;

    bool wasNative;
    bool wasAccessFlags;
    bool wasKeyReference;
    bool wasStartDate;
    bool wasEndDate;
    bool wasAlgReference;

private:
    void resetTimeForms();
};

#endif
