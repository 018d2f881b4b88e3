// Mapping of MIME results onto API result codes.
#include "src/mime/mimeerr.h"

namespace mime {

namespace {
constexpr int kMrvInvMrvMsg = 89;  // EMRV_INV_MRV_MSG
constexpr int kMrvMsgSign = 94;    // EMRV_MSGSIGN
constexpr int kMrvRdInfile = 59;   // EMRV_RD_INFILE
constexpr int kMrvWrOutfile = 62;  // EMRV_WR_OUTFILE
constexpr int kMrvMem = 100;       // EMRV_MEM
constexpr int kMrvDigalg = 92;     // EMRV_DIGALG
}  // namespace

int mimeErrToMrvErr(int& kind, int code)
{
  kind = 0;
  switch (code) {
  case MIME_OK:
  case MIME_NEED_MORE:
    return 0;
  case MIME_OK_KIND1:
  case MIME_OK_KIND2:
  case MIME_OK_KIND3:
    kind = code;
    return 0;
  case MIME_ERR_SIGNATURE:
    return kMrvMsgSign;
  case MIME_ERR_READ_INPUT:
  case MIME_ERR_READ:
    return kMrvRdInfile;
  case MIME_ERR_WRITE:
    return kMrvWrOutfile;
  case MIME_ERR_MEMORY:
    return kMrvMem;
  case MIME_ERR_DIGEST_ALGO:
    return kMrvDigalg;
  default:
    // 5 to 99, the header and encoding faults and anything unknown.
    return kMrvInvMrvMsg;
  }
}

}  // namespace mime
