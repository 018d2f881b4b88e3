// X509time: the X.509 Time (UTCTime or GeneralizedTime) as separate fields.
// Only the record is here so far; the ASN.1 type grows around it.
#ifndef LIBX509_X509TIME_H
#define LIBX509_X509TIME_H

#include <cstdint>

class X509time {
public:
    // Greatest number of fraction-of-second digits accepted in a generalized time.
    static inline std::int32_t MAX_PARTIAL_SEC_DIGITS = 10;

    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;
    std::int32_t fraction = 0;
    std::int32_t fractionDigits = 0;
    bool hasFraction = false;
    std::int32_t offsetHours = 0;
    std::int32_t offsetMinutes = 0;
};

#endif
