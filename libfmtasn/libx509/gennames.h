// GeneralName of RFC 5280 with its OtherName and EDIPartyName alternatives:
// reading and writing as a CHOICE, copying, comparison and the plain-string
// forms of the simple alternatives.
#ifndef LIBX509_GENNAMES_H
#define LIBX509_GENNAMES_H

#include <string>

#include "libfmtasn/libasn/asnexpl.h"
#include "libfmtasn/libasn/asnobjid.h"
#include "libfmtasn/libasn/asnstr.h"
#include "oraddress.h"

// Declares the name CHOICE and the two structured alternatives it embeds by value. OtherName and
// EDIPartyName derive from ASNsequenceF and override its body callbacks, while GeneralName derives
// from ASNchoice and offers its members through getAllowedList. Code that fills a member directly
// must also call setChosen, because the chosen alternative decides what is compared and copied.
class OtherName : public ASNsequenceF {
public:
    explicit OtherName(unsigned char tag = 0);
    ~OtherName() override;
    OtherName& operator=(const OtherName& other);
    bool operator==(const OtherName& other) const;
#if defined(SUITE_MODULE_BUILD)
    bool operator!=(const OtherName& other) const { return !(*this == other); }
#endif

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNobjectId typeId;
    // [0] EXPLICIT ANY: the value's complete encoding.
    ASNexpl<ASNanyItem> value;
};

class EDIPartyName : public ASNsequenceF {
public:
    explicit EDIPartyName(unsigned char tag = 0);
    ~EDIPartyName() override;
    EDIPartyName& operator=(const EDIPartyName& other);
    bool operator==(const EDIPartyName& other) const;

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;
    void clean() override;

    // The [0] and [1] elements as they were read.
    ASNany nameAssigner;
    ASNany partyName;
    // When false, nameAssigner is not part of the value and its contents must be ignored.
    bool nameAssignerPresent;
};

class GeneralName : public ASNchoice {
public:
    // Each value is both the context tag number and the index into getAllowedList, so the numbers
    // cannot be rearranged.
    enum GeneralNameType {
        otherName = 0, rfc822Name = 1, dNSName = 2, x400Address = 3, directoryName = 4, ediPartyName = 5,
        uniformResourceIdentifier = 6, iPAddress = 7, registeredID = 8
    };

    // The tag argument is ignored; the identifier comes from the chosen alternative.
    explicit GeneralName(unsigned char tag = 0);
    GeneralName(const GeneralName& other);
    ~GeneralName() override;
    GeneralName& operator=(const GeneralName& other);
    bool operator==(const GeneralName& other) const;
    bool operator!=(const GeneralName& other) const { return !(*this == other); }

    ASNobject** getAllowedList() const override;
    // Only an element whose tag is one of the alternatives' is read.
    long read(GenericFile* file, long maxLen, unsigned char readFlags) override;
    int readAny(const ASNany* any) override;
    int getChosenType() const { return getChosenIndex(); }

    void build(const DistinguishedName& dn);
    // Accepts the three IA5String alternatives and throws ASNexception for other types or for text
    // that is refused; a length of -1 means up to the NUL.
    void build(GeneralNameType type, const char* text, int length);
    void buildFromSimpleString(GeneralNameType type, const std::string& value);
    std::string toSimpleString() const;

    // These members exist side by side; the one selected by setChosen is the value, and the others
    // may hold leftovers.
    OtherName other;
    IA5String rfc822;
    IA5String dns;
    ORAddress x400;
    ASNexpl<Name> directory;
    EDIPartyName edi;
    IA5String uri;
    ASNoctstr ip;
    ASNobjectId registered;

private:
    ASNobject* alternative(int code);
    // Nine pointers into this same object and a closing null.
    mutable ASNobject* m_list[10];
};

#endif
