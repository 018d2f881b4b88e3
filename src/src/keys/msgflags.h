#ifndef SRC_SRC_KEYS_MSGFLAGS_H
#define SRC_SRC_KEYS_MSGFLAGS_H
// The MSG_* flags that choose what a message operation does (mrvProtectMessage*,
// mrvProcessMsgInit); C and C++.
#include "src/api/core/mrvcapi.h"

// Message flags of a processing mode, as the key manager reads them.
MRV_ANON_ENUM(int){
  MSG_ENCRYPT = 0x1,
  MSG_SIGN = 0x2,
  MSG_VER_SIGN = 0x4,
  MSG_DECRYPT = 0x8,
  MSG_IS_TIME_STAMP = 0x20,
  MSG_ADD_TIME_STAMP = 0x40,
  MSG_TIME_STAMP_REQ = 0x80,
  MSG_SIGN_SIG_ONLY = 0x100,
  MSG_VER_SIG_ONLY = 0x1000,
  MSG_ADD_LONG = 0x2000,
  MSG_ADD_ARCHIVE = 0x4000,
};

#endif
