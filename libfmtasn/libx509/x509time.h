// X509time: the Time of RFC 5280 (UTCTime or GeneralizedTime) and the core's
// general date-time value. It keeps the fields exactly as a text gave them
// (fractions, seconds presence, zone offsets), prints them back unchanged,
// converts to and from time_t, tm and the Windows time records, does calendar
// arithmetic and compares two times as instants.
#ifndef LIBX509_X509TIME_H
#define LIBX509_X509TIME_H

#include <cstdint>
#include <ctime>

#include "libfmtasn/libasn/asnbase.h"

class ASNgenTime;
class ASNutct;

#ifndef TAG_UTCT_TIME
#define TAG_UTCT_TIME 23
#endif
#ifndef TAG_GENERAL_TIME
#define TAG_GENERAL_TIME 24
#endif

class X509time : public ASNobject {
public:
    // -1 (either) is accepted where a type is looked for or not yet known.
    enum Type { TYPE_ANY = -1, UTC_TIME = 0, GENERALIZED_TIME = 1 };

    struct X509_SYSTEMTIME {
        std::uint16_t wYear;
        std::uint16_t wMonth;
        std::uint16_t wDayOfWeek;
        std::uint16_t wDay;
        std::uint16_t wHour;
        std::uint16_t wMinute;
        std::uint16_t wSecond;
        std::uint16_t wMilliseconds;
    };
    // 100-nanosecond intervals since 1601-01-01 UTC.
    struct X509_FILETIME {
        std::uint32_t dwLowDateTime;
        std::uint32_t dwHighDateTime;
    };

    // Greatest number of fraction-of-second digits accepted in a generalized time.
    static constexpr std::int32_t MAX_PARTIAL_SEC_DIGITS = 10;
    // Last year whose instants an unsigned 32-bit time_t still counts.
    static constexpr int MAX_YEAR_TIME_T = 2106;
    // Error value of the time_t and day-count conversions.
    static constexpr long long TIME_ERROR = INT64_MIN;
    static const int daysInMonths[12];
    static const int daysFromNewYear[12];

    explicit X509time(unsigned char tag = 0);
    X509time(const X509time& other);
    X509time& operator=(const X509time& other);
    ~X509time() override;

    // ASN.1 object.
    long read(GenericFile* file, long maxLen, unsigned char readFlags) override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    unsigned char getDefaultTag() const override { return defaultTag; }
    void digestOfBody(LvHash* hash) const override;
    void clean() override;
    void fillDebugValue() override;

    // Type: 0 UTCTime, 1 GeneralizedTime, -1 neither.
    void setType(int type);
    int getType() const;

    // Text forms. The decoders return the length accepted (the whole text) or 0;
    // a negative length means the text ends at its NUL; a null target only validates.
    static int decodeUTCTime(X509time* target, const char* text, int length);
    static int decodeGeneralTime(X509time* target, const char* text, int length);
    static int decode(X509time* target, const char* text, int length, int* type);
    static int decode(X509time* target, const char* text, int length, int type);
    int decodeUTCTime(const char* text, int length) { return decodeUTCTime(this, text, length); }
    int decodeGeneralTime(const char* text, int length) { return decodeGeneralTime(this, text, length); }
    int decode(const char* text, int length, int type = TYPE_ANY) { return decode(this, text, length, type); }
    static int analyzeType(const char* text, int length);
    // Text by type: its length; with a null buffer only the length; minus the
    // length when the buffer is smaller. A NUL follows when there is room.
    int encode(char* buffer, int size) const;
    int encodeUTCTime(char* buffer, int size) const;
    int encodeGeneralTime(char* buffer, int size) const;

    // Building.
    void build(int year, int month, int day, int hour, int minute, int second, int fraction, bool utc);
    void build(long t, bool utc);
    void build(const std::tm& t, bool utc);
    void buildNow(bool utc);
    void buildLocal(int year, int month, int day, int hour, int minute, int second, int offsetHours,
                    int offsetMinutes);
    void buildGMTime(unsigned long seconds);
    void build(const ASNgenTime& g);
    void copyTime(ASNgenTime& g) const;
    void build(const ASNutct& u);
    void copyTime(ASNutct& u) const;
    static int yearToLong(int year);

    // Export and inspection.
    long long exportTime(bool normalize) const;
    bool exportTime(unsigned long& out, bool normalize) const;
    bool exportTime(int* year, int* month, int* day, int* hour, int* minute, int* second, int* dayOfWeek,
                    int* dayOfYear, bool inUtc, bool skipCheck) const;
    bool exportTime(std::tm& out, bool inUtc, bool skipCheck) const;
    bool exportTime(int& year, int& month, int& day, long* secondsOfDay, bool inUtc, bool skipCheck) const;
    bool copyTime(int* year, int* month, int* day, int* hour, int* minute, int* second, bool normalize) const;
    bool copyTime(std::tm& out, bool normalize) const;
    int getDayOfWeek(bool normalize) const;
    int getDayOfYear(bool normalize) const;
    bool isGMTime() const { return utc; }
    bool isGmtOffsetValid() const { return offsetPresent && !utc; }
    bool isGMTimeAvailable() const { return utc || offsetPresent; }
    // Seconds east of UTC.
    long getTimezoneOffset() const;

    // Calendar.
    static bool isLeapYear(long long year);
    static bool isDateValid(long long year, int month, int day, bool checkYear);
    static bool isTimeValid(long long year, int month, int day, int hour, int minute, int second,
                            bool checkYear);
    bool isTimeValid(bool checkYear) const;
    // Carries seconds of the day into 0..86399 (days moving into the day), the
    // month into 1..12 and the day into its month; false when the year leaves the
    // range the calendar covers.
    static bool normalizeValues(int& year, int& month, int& day, long long& secondsOfDay);
    bool normalizeValues();
    void normalize();
    // Days since 1970-01-01, or TIME_ERROR.
    static long long getTotalDays(long long year, int month, int day, int* dayOfWeek = nullptr,
                                  int* dayOfYear = nullptr, bool normalize = false);
    // Breaks a time_t down into the date; returns the seconds of the day.
    static long getDate(long long t, int* year, int* month, int* day);
    static long getDate(unsigned long t, int* year, int* month, int* day);
    void addYears(int n);
    void addMonths(int n);
    void addDays(int n);

    // Zones (seconds east of UTC, from the machine's zone rules).
    static long getTimezoneOffsetForCurrentTime();
    static long getTimezoneOffsetForTime(long t);
    static long getTimezoneOffsetForTime(int year, int month, int day, long secondsOfDay, bool givenInUtc);
    static long getTimezoneOffsetForTime(int year, int month, int day, int hour, int minute, int second,
                                         bool givenInUtc);
    static long getTimezoneOffsetForTime(const std::tm& t, bool givenInUtc);
    // For this time's fields: -1 takes them as given in UTC when the time is UTC.
    long getTimezoneOffsetForTime(int givenInUtc = -1) const;
    void toGMTime();
    void toLocalTime();
    void toLocalTime(long offset);

    // Comparison of instants: positive when a is later.
    static int compare_times(const X509time& a, const X509time& b, bool withFractions);
    int compare(const X509time& other, bool withFractions) const;
    int compare(long t) const;
    int compare(const std::tm& t, bool utc) const;
    int compare(int year, int month, int day, int hour, int minute, int second, bool utc) const;
    bool operator<(const X509time& o) const { return compare_times(*this, o, true) < 0; }
    bool operator>(const X509time& o) const { return compare_times(*this, o, true) > 0; }
    bool operator<=(const X509time& o) const { return compare_times(*this, o, true) <= 0; }
    bool operator>=(const X509time& o) const { return compare_times(*this, o, true) >= 0; }
    bool operator==(const X509time& o) const { return compare_times(*this, o, true) == 0; }
    bool operator!=(const X509time& o) const { return compare_times(*this, o, true) != 0; }
    bool operator<(long t) const { return compare(t) < 0; }
    bool operator>(long t) const { return compare(t) > 0; }
    bool operator<=(long t) const { return compare(t) <= 0; }
    bool operator>=(long t) const { return compare(t) >= 0; }
    bool operator==(long t) const { return compare(t) == 0; }
    bool operator!=(long t) const { return compare(t) != 0; }

    // Windows-style records.
    static bool fromSYSTEMTIME(const X509_SYSTEMTIME& st, int& year, int& month, int& day, int& hour,
                               int& minute, int& second);
    static bool fromSYSTEMTIME(const X509_SYSTEMTIME& st, int& year, int& month, int& day,
                               long& secondsOfDay);
    static bool toSYSTEMTIME(X509_SYSTEMTIME& st, int year, int month, int day, int hour, int minute,
                             int second);
    static bool toSYSTEMTIME(X509_SYSTEMTIME& st, int year, int month, int day, long secondsOfDay);
    static bool fromFILETIME(const X509_FILETIME& ft, long long& t);
    static bool fromFILETIME(const X509_FILETIME& ft, unsigned long& t);
    static bool toFILETIME(long long t, X509_FILETIME& ft);

    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;
    // The fraction digits as a decimal number; -1 for digits beyond its range
    // (the time is then not valid; the digits are kept for printing).
    std::int32_t fraction = 0;
    std::int32_t fractionDigits = 0;
    bool hasFraction = false;
    // Zone offset east of UTC; both carry the sign of the offset.
    std::int32_t offsetHours = 0;
    std::int32_t offsetMinutes = 0;
    bool secondsPresent = true;
    bool utc = true;
    bool offsetPresent = false;

private:
    unsigned char defaultTag = TAG_UTCT_TIME;
    // Fraction digits whose value does not fit `fraction`.
    long long wideFraction = 0;

    void copyFields(const X509time& other);
    long storedOffset() const { return offsetHours * 3600L + offsetMinutes * 60L; }
    // Seconds since 1970 of the instant, TIME_ERROR when the date is out of range.
    long long instant() const;
};

#endif
