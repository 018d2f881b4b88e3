// ASNunsupported: a placeholder alternative that is recognised by its tag but
// whose value this system neither reads nor writes.
#ifndef LIBPKCS15_ASNUNSUPPORTED_H
#define LIBPKCS15_ASNUNSUPPORTED_H

#include "libfmtasn/libasn/asnbase.h"

class ASNunsupported : public ASNobject {
public:
    // `defaultTag` is what getDefaultTag() answers (owners pass 255).
    explicit ASNunsupported(unsigned char tag, unsigned char defaultTag = TAG_ANY);
    ~ASNunsupported() override;

    unsigned char getDefaultTag() const override { return defaultTag_; }
    long lenOfBody() const override { return 0; }
    void digestOfBody(LvHash*) const override {}
    // Each refuses with EASN_NDEF (-4); write too, which would otherwise put
    // out an empty element without asking for the contents.
    long write(GenericFile* file) const override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;

private:
    unsigned char defaultTag_;
};

#endif
