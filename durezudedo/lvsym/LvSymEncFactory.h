// Cipher-mode objects by LvSymEncAlgo identifier.
#ifndef LV_SYM_ENC_FACTORY_H
#define LV_SYM_ENC_FACTORY_H

#include "LvSymEnc.h"

// A new mode object over AES with PKCS#7 padding (SC2: MGF1 over SHA-256) for
// the identifiers 0 to 6; the caller deletes it. GCM is not created here.
LvSymEnc *lvSymEncCreateObject(LvSymEncAlgo algo);

#endif
