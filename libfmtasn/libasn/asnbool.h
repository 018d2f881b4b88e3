// BOOLEAN and NULL.
#ifndef LIBASN_ASNBOOL_H
#define LIBASN_ASNBOOL_H

#include "asnbase.h"

class ASNbool : public ASNobject {
public:
    explicit ASNbool(unsigned char tag = 0);
    ~ASNbool() override;

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override { return 1; }
    unsigned char getDefaultTag() const override { return 0x01; }
    void digestOfBody(LvHash* hash) const override;

    // The octet as a signed value: 0 FALSE, -1 TRUE as assigned, others as read.
    operator int() const { return value; }
    bool operator==(const ASNbool& other) const { return value == other.value; }
    bool operator==(int v) const { return value == v; }
#if defined(SUITE_MODULE_BUILD)
    bool operator!=(const ASNbool& other) const { return !(*this == other); }
    // A TRUE built here holds -1, so "is true" is `!= 0`, not `!= 1`.
    bool operator!=(int v) const { return value != v; }
#endif
    ASNbool& operator=(int v);
    ASNbool& operator=(const ASNbool& other);

protected:
    signed char value;
};

class ASNnull : public ASNobject {
public:
    explicit ASNnull(unsigned char tag = 0);
    ~ASNnull() override;

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override { (void)file; return 1; }
    long lenOfBody() const override { return 0; }
    unsigned char getDefaultTag() const override { return 0x05; }
    void digestOfBody(LvHash* hash) const override { (void)hash; }
};

#endif
