#include "src/src/keys/seskeyfailure.h"

#include "src/api/core/mrvctx.h"
#include "src/src/keys/keymgr.h"

int sessionKeyFailureCode(MRVctx* ctx, int keyManagerAnswer)
{
  switch (keyManagerAnswer) {
  case EKM_BAD_ARGS: return 20;
  case EKM_NO_KEY: return 113;
  case EKM_NO_DEVICE_OP: return 113;
  case EKM_MEMORY: return 100;
  case EKM_WRONG_PIN:
    // A PIN the token refused is not offered again.
    ctx->removePINs();
    return 46;
  case EKM_KEY_REFUSED: return 80;
  case EKM_BAD_SES_KEY: return 77;
  case EKM_CRD_NOTF: return 43;
  case EKM_CRD_COM: return 44;
  case EKM_PIN_LOCKED: return 45;
  case EKM_NO_P11_LIB: return 44;
  case EKM_KEY_NOT_FOUND:
  case EKM_NO_ENC_CRT: return 131;
  // No decryption key: on a context that is not authenticated (a key file
  // whose PIN was wiped) the answer of every operation that needs the key.
  case EKM_NO_DEC_CTX_KEY: return ctx != nullptr && ctx->authDone == 0 ? 22 : 131;
  case EKM_NO_DEC_PIN: return 36;
  case EKM_CANCELLED: return 165;
  // A key that cannot take the entry: the message is not for this key.
  case EKM_BAD_ALGO:
  case EKM_EC_KEY_UNUSABLE: return 80;
  default: return 0;
  }
}
