#pragma once
// MsgInfo: the verification result of a whole message: one SigInfo per
// signature (owned), the message status (the lowest of 4 and the statuses of
// its signatures), what the message was and the format it was read in.
// MsgInfoPkcs7 and MsgInfoXml add what the signatures of a CMS or an XML
// message refer to, held by shared ownership so that a result outlives the
// message context that made it. Header-only.
#include <cstdint>
#include <memory>

#include "PtrList.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/messages/siginfo.h"

class SMIMEctx;
class SignedDataReader;

class MsgInfo : public TypedPointerList<SigInfo>, public MRVObject {
public:
  // Callers hold the result by the address of the whole object.
  MsgInfo() : TypedPointerList<SigInfo>(true) { enterAlias(static_cast<const void*>(this)); }
  MsgInfo(const MsgInfo&) = delete;
  MsgInfo& operator=(const MsgInfo&) = delete;
  ~MsgInfo() override = default;

  // Appends a signature's result, taking it, and lowers the message status to
  // its status; false (nothing taken) when the list cannot grow.
  bool addSignature(SigInfo* sig)
  {
    if (sig == nullptr || AddTail(sig) == nullptr)
      return false;
    if (sig->status < status)
      status = sig->status;
    return true;
  }

  // Lower is worse; starts at 4.
  std::int64_t status = 4;
  // The MSG_* bits of what the message was (0 for an RFC 1421 message).
  std::int64_t messageType = 0;
  // The processing type of an RFC 1421 message (77, 69 or 83), else 0.
  std::int64_t messageType30 = 0;
  // The format the input was read in (5: an RFC 1421 message).
  std::int32_t fileFormat = 0;
};

// The result for CMS and S/MIME input: the message context whose decoded
// message the signatures' properties refer to, and the reader of a
// verification that read the signed data directly. Either may be null.
class MsgInfoPkcs7 : public MsgInfo {
public:
  MsgInfoPkcs7() = default;
  // The signatures go first: their properties point into the message the
  // context and the reader hold.
  ~MsgInfoPkcs7() override { Clean(); }

  std::shared_ptr<SMIMEctx> msgCtx;
  std::shared_ptr<SignedDataReader> reader;
};

// The result for XML input: the XML signature context of the operation, which
// keeps the parsed document that later counter-signing and saving work on.
// Its holder releases it with the XML engine's own release call.
class MsgInfoXml : public MsgInfo {
public:
  MsgInfoXml() = default;
  ~MsgInfoXml() override { Clean(); }

  std::shared_ptr<void> xmlCtx;
};
