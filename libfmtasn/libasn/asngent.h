// GeneralizedTime as separate numeric fields.
#ifndef LIBASN_ASNGENT_H
#define LIBASN_ASNGENT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "asnbase.h"
#include "libfmtasn/libx509/x509time.h"

class ASNgenTime : public ASNobject {
public:
    enum TimeFormat : int { TF_DEFAULT = 0 };

    explicit ASNgenTime(unsigned char tag = 0);
    ASNgenTime(int year, int month, int day, int hour, int minute, int second, long fraction,
               long fractionDigits, unsigned char tag = 0);
    ASNgenTime(const ASNgenTime& other);
    explicit ASNgenTime(const X509time& t) : ASNgenTime(static_cast<unsigned char>(0)) { assign(t); }
    ~ASNgenTime() override;

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    unsigned char getDefaultTag() const override { return 0x18; }
    void digestOfBody(LvHash* hash) const override;

    void assign(const ASNgenTime& other);
    ASNgenTime& operator=(const ASNgenTime& other);
    // Inline: the X.509 time type lives in a library above this one.
    void assign(const X509time& t)
    {
        year = t.year;
        month = t.month;
        day = t.day;
        hour = t.hour;
        minute = t.minute;
        second = t.second;
        fraction = t.fraction;
        fractionDigits = t.fractionDigits;
        hasFraction = t.hasFraction ? 1 : 0;
        offsetHours = t.offsetHours;
        offsetMinutes = t.offsetMinutes;
    }
    ASNgenTime& operator=(const X509time& t)
    {
        assign(t);
        return *this;
    }

    int build(int year, int month, int day, int hour, int minute, int second, long fraction,
              long fractionDigits);
    int build(long time, bool utc);
    void gmtTime();

    // Parses contents text into the fields: 1 accepted, 0 refused.
    int decodeBody(const char* text, long count);
    // Writes the contents text with its NUL into `out` of `size` octets; the
    // text length, or -1 when it does not fit or the fields cannot be written.
    long encodeBody(char* out, std::size_t size) const;
    int isTimeValid() const;
    long yearToLong(int year) const;
    bool isLeapYear(int year) const;

    bool operator<(const ASNgenTime& other) const;
    bool operator>(const ASNgenTime& other) const;
    bool operator==(const ASNgenTime& other) const;
    bool operator!=(const ASNgenTime& other) const { return !(*this == other); }
    std::string toString(TimeFormat format = TF_DEFAULT) const;

    std::int32_t year;
    std::int32_t month;
    std::int32_t day;
    std::int32_t hour;
    std::int32_t minute;
    std::int32_t second;
    std::int64_t fraction;
    std::int64_t fractionDigits;
    std::int32_t hasFraction;
    std::int32_t offsetHours;
    std::int32_t offsetMinutes;

private:
    int compareFields(const ASNgenTime& other) const;
};

#endif
