// UTCTime as separate numeric fields: YYMMDDhhmm[ss](Z|+hhmm|-hhmm).
#ifndef LIBASN_ASNUTCT_H
#define LIBASN_ASNUTCT_H

#include <cstddef>
#include <cstdint>

#include "asnbase.h"

class ASNutct : public ASNobject {
public:
    explicit ASNutct(unsigned char tag = 0);
    ASNutct(const ASNutct& other);
    ASNutct& operator=(const ASNutct& other);
    ~ASNutct() override;

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    unsigned char getDefaultTag() const override { return 0x17; }
    void digestOfBody(LvHash* hash) const override;

    // Sets the fields (year with four digits, 1950 to 2049); 1, or 0 when they
    // do not form a time UTCTime can hold.
    int build(int year, int month, int day, int hour, int minute, int second, bool withSeconds);
    // Parses contents text into the fields: 1 accepted, 0 refused.
    int decodeBody(const char* text, long count);
    // Writes the contents text with its NUL into `out` of `size` octets; the
    // text length, or -1 when it does not fit or the fields cannot be written.
    long encodeBody(char* out, std::size_t size) const;
    int isTimeValid() const;

    bool operator==(const ASNutct& other) const;
    bool operator!=(const ASNutct& other) const { return !(*this == other); }

    std::int32_t year;    // four digits: YY of 50..99 is 19YY, 00..49 is 20YY
    std::int32_t month;
    std::int32_t day;
    std::int32_t hour;
    std::int32_t minute;
    std::int32_t second;
    std::int32_t secondsPresent;
    std::int32_t offsetHours;    // 0 and 0 for UTC ("Z")
    std::int32_t offsetMinutes;

private:
    void assign(const ASNutct& other);
};

#endif
