// CommonObjectAttributes: label, flags and protecting PIN of every PKCS#15 object.
#ifndef LIBPKCS15_ASNPKCS15COMMONOBJECTATTRIBUTES_H
#define LIBPKCS15_ASNPKCS15COMMONOBJECTATTRIBUTES_H

#include <string>

#include "libfmtasn/libasn/asnany.h"
#include "libfmtasn/libasn/asnbitst.h"
#include "libfmtasn/libasn/asnint.h"
#include "libfmtasn/libasn/asnocstr.h"
#include "libfmtasn/libasn/asnseql.h"
#include "libfmtasn/libasn/asnstr.h"

// Object flags as a BIT STRING that also keeps the malformed forms cards are
// known to write (no contents at all, or only an unused-bits octet): those are
// held as received, with no named bit set, and written back unchanged.
class ASNPkcs15ObjectFlags : public ASNbitstr {
public:
    explicit ASNPkcs15ObjectFlags(unsigned char tag = 0) : ASNbitstr(tag) {}
    void clean() override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;
    // Takes contents the BIT STRING refused; false when they are not one of
    // the tolerated forms.
    bool keepRaw(const char* contents, long length);
    bool isRaw() const { return raw; }
    ASNPkcs15ObjectFlags& operator=(const ASNPkcs15ObjectFlags& other);
    bool operator==(const ASNPkcs15ObjectFlags& other) const;

private:
    bool raw = false;
    std::string rawContents;
};

class ASNPkcs15CommonObjectAttributes : public ASNsequenceF {
public:
    enum { FLAG_PRIVATE = 0x01, FLAG_MODIFIABLE = 0x02 };

    explicit ASNPkcs15CommonObjectAttributes(unsigned char tag = 0);
    ~ASNPkcs15CommonObjectAttributes() override;
    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    int build(const char* label, unsigned long flags, const unsigned char* authId,
              unsigned long authIdLength, int userConsent);
    ASNPkcs15CommonObjectAttributes& operator=(const ASNPkcs15CommonObjectAttributes& other);
    bool operator==(const ASNPkcs15CommonObjectAttributes& other) const;
    bool operator!=(const ASNPkcs15CommonObjectAttributes& other) const { return !(*this == other); }

    ASNUtf8String label;
    ASNPkcs15ObjectFlags flags_;
    ASNoctstr authId;
    ASNinteger userConsent;
    ASNany accessControlRules;

    bool wasLabel;
    bool wasFlags;
    bool wasAuthId;
    bool wasUserConsent;
    bool wasAccessControlRules;
};

#endif
