// PinAttributes: format, padding, length limits, card reference and file of a
// PIN object.
#ifndef LIBPKCS15_ASNPKCS15PINATTRIBUTES_H
#define LIBPKCS15_ASNPKCS15PINATTRIBUTES_H

#include "asnpkcs15path.h"
#include "libfmtasn/libasn/asnbitst.h"
#include "libfmtasn/libasn/asngent.h"
#include "libfmtasn/libasn/asnint.h"
#include "libfmtasn/libasn/asnocstr.h"
#include "libfmtasn/libasn/asnseql.h"

class ASNPkcs15PinAttributes : public ASNsequenceF {
public:
    enum PinType { bcd = 0, ascii_numeric = 1, utf8 = 2, half_nibble_bcd = 3, iso9564_1 = 4 };
    enum PinFlags {
        PIN_CASE_SENSITIVE = 0x001,
        PIN_LOCAL = 0x002,
        PIN_CHANGE_DISABLED = 0x004,
        PIN_UNBLOCK_DISABLED = 0x008,
        PIN_INITIALIZED = 0x010,
        PIN_NEEDS_PADDING = 0x020,
        PIN_UNBLOCKING_PIN = 0x040,
        PIN_SO_PIN = 0x080,
        PIN_DISABLE_ALLOWED = 0x100,
        PIN_INTEGRITY_PROTECTED = 0x200,
        PIN_CONFIDENTIALITY_PROTECTED = 0x400,
        PIN_EXCHANGE_REF_DATA = 0x800,
    };

    explicit ASNPkcs15PinAttributes(unsigned char tag = 0);
    ~ASNPkcs15PinAttributes() override;
    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    bool build(unsigned long flags, PinType pinType, const unsigned short* pathIds, unsigned long pathCount,
               int minLength, int storedLength, int maxLength, unsigned long pinReference,
               unsigned char padChar);
    ASNPkcs15PinAttributes& operator=(const ASNPkcs15PinAttributes& other);

    ASNbitstr pinFlags;
    ASNenum pinType;
    ASNinteger minLength;
    ASNinteger storedLength;
    ASNinteger maxLength;
    ASNinteger pinReference;
    ASNoctstr padChar;
    ASNgenTime lastPinChange;
    ASNPkcs15Path path;

    bool wasMaxLength;
    bool wasPinReference;
    bool wasPadChar;
    bool wasLastPinChange;
    bool wasPath;
};

#endif
