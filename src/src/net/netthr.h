#pragma once
// Background certificate and CRL downloads: the time text of the cache
// directories' time files.
#include <ctime>
#include <string>

// Local time as "2024.01.05 09:07:00" (year to four digits, the rest to two).
std::string time_t2string(time_t t);
// The time a time text names in local time, 0 when the text is no time text
// (0 always means "no time"). Anything after the seconds is ignored.
time_t string2time_t(const char* text);
