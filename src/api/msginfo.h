#pragma once
// MsgInfo: the verification result of a whole message: one SigInfo per
// signature (owned), the message status (the lowest of 4 and the statuses of
// its signatures), what the message was and the format it was read in.
// Header-only.
#include <cstdint>

#include "PtrList.h"
#include "src/api/mrvobject.h"
#include "src/api/siginfo.h"

class MsgInfo : public TypedPointerList<SigInfo>, public MRVObject {
public:
  MsgInfo() : TypedPointerList<SigInfo>(true) {}
  MsgInfo(const MsgInfo&) = delete;
  MsgInfo& operator=(const MsgInfo&) = delete;
  ~MsgInfo() override = default;

  // Lower is worse; starts at 4.
  std::int64_t status = 4;
  // The MSG_* bits of what the message was (0 for an RFC 1421 message).
  std::int64_t messageType = 0;
  // The processing type of an RFC 1421 message (77, 69 or 83), else 0.
  std::int64_t messageType30 = 0;
  // The format the input was read in (5: an RFC 1421 message).
  std::int32_t fileFormat = 0;
};
