#include "accuracy.h"

#include "asnany.h"

Accuracy::Accuracy()
    : ASNsequenceF(0x30), seconds(0), millis(0x80), micros(0x81), secondsPresent(false), millisPresent(false),
      microsPresent(false)
{
}

Accuracy::~Accuracy() {}

Accuracy& Accuracy::operator=(const Accuracy& other)
{
    if (this == &other)
        return *this;
    secondsPresent = other.secondsPresent;
    millisPresent = other.millisPresent;
    microsPresent = other.microsPresent;
    if (secondsPresent)
        seconds = other.seconds;
    if (millisPresent)
        millis = other.millis;
    if (microsPresent)
        micros = other.micros;
    takeLengthForms(other);
    return *this;
}

long Accuracy::read_contents(GenericFile* file, long length)
{
    if (length == 0)
        return 1;
    const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
    long used = 0;
    for (int i = 0; i < 3 && used < length; ++i) {
        ASNany element(TAG_ANY);
        const long r = element.read(file, length - used, f);
        if (r <= 0)
            return r;
        used += r;
        const unsigned char t = element.tag;
        ASNinteger* part;
        bool* present;
        if (t == 0x02) {
            part = &seconds;
            present = &secondsPresent;
        } else if (t == 0x80) {  // [0] and [1] IMPLICIT INTEGER: primitive
            part = &millis;
            present = &millisPresent;
        } else if (t == 0x81) {
            part = &micros;
            present = &microsPresent;
        } else {
            return EASN_NOMATCH;
        }
        const int c = (*part << element);
        if (c != 1)
            return c == 0 ? EASN_MEM : EASN_NOMATCH;
        *present = true;
    }
    return used == length ? 1 : EASN_NOMATCH;
}

long Accuracy::write_contents(GenericFile* file) const
{
    const ASNinteger* parts[3] = {&seconds, &millis, &micros};
    const bool present[3] = {secondsPresent, millisPresent, microsPresent};
    for (int i = 0; i < 3; ++i) {
        if (!present[i])
            continue;
        const long r = parts[i]->write(file);
        if (r <= 0)
            return r;
    }
    return 1;
}

long Accuracy::lenOfBody() const
{
    return (secondsPresent ? seconds.getLength() : 0) + (millisPresent ? millis.getLength() : 0) +
           (microsPresent ? micros.getLength() : 0);
}

void Accuracy::digestOfBody(LvHash* hash) const
{
    if (secondsPresent)
        seconds.computeDigest(hash);
    if (millisPresent)
        millis.computeDigest(hash);
    if (microsPresent)
        micros.computeDigest(hash);
}
