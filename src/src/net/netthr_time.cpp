/*
 * Turns a time_t into fixed local-time text and back. Both directions use the process's local time
 * zone, so a text written under one zone setting names another moment when read under a different
 * one.
 */
#include "src/src/net/netthr.h"

#include <climits>
#include <cstdio>
#include <locale>
#include <sstream>

std::string time_t2string(time_t t)
{
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr)
    return std::string();
  char text[64];
  std::snprintf(text, sizeof text, "%04d.%02d.%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

time_t string2time_t(const char* text)
{
  if (text == nullptr)
    return 0;
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char dot1 = 0, dot2 = 0, colon1 = 0, colon2 = 0;
  in >> year >> dot1 >> month >> dot2 >> day >> hour >> colon1 >> minute >> colon2 >> second;
  if (in.fail() || dot1 != '.' || dot2 != '.' || colon1 != ':' || colon2 != ':')
    return 0;
  // The day is not checked against the month: 2024.02.31 passes and mktime carries it over to 2
  // March. Seconds up to 61 leave room for leap seconds.
  if (year == 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 61)
    return 0;
  // tm_year counts from 1900; a year the field cannot hold is no time.
  if (year < INT_MIN + 1900)
    return 0;
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // -1 makes mktime work out whether daylight saving applies; a fixed 0 would shift summer times
  // by an hour.
  local.tm_isdst = -1;
  const time_t t = mktime(&local);
  return t == static_cast<time_t>(-1) ? 0 : t;
}
