// Accuracy of the time-stamp token information (RFC 3161): seconds, millis
// [0] and micros [1], each optional. Values are held as read, without range
// checks.
#ifndef LIBX509_ACCURACY_H
#define LIBX509_ACCURACY_H

#include "asnseql.h"
#include "asnint.h"

class Accuracy : public ASNsequenceF {
public:
    Accuracy();
    ~Accuracy() override;

    Accuracy& operator=(const Accuracy& other);

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    ASNinteger seconds;
    ASNinteger millis;
    ASNinteger micros;
    bool secondsPresent;
    bool millisPresent;
    bool microsPresent;
};

#endif
