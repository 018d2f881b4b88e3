#pragma once
// The verification record of one time stamp as the result tree keeps it
// (stored in a QVariant under the meta-type name "TimeStampStatus").
#include <QMetaType>

struct TimeStampStatus {
  TimeStampStatus() = default;
  TimeStampStatus(long v, long s, long q, long r) : verified(v), status(s), qualified(q), reason(r) {}

  long verified = 0;   // 1 when the core verified the time stamp
  long status = 0;     // 1 unverifiable, 2 invalid, 3 not fully verified, 4 correct
  long qualified = 0;  // 1 when the authority is qualified
  long reason = 0;     // a code of the core's verification reason table
};
Q_DECLARE_METATYPE(TimeStampStatus)

// The meta-type id of TimeStampStatus, registered under its name.
int timeStampStatusTypeId();
