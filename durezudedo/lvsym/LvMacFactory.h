// MAC objects by LvMacAlgo identifier and by copy.
#ifndef LV_MAC_FACTORY_H
#define LV_MAC_FACTORY_H

#include "LvMac.h"

// A new MAC without a key: HMAC over SHA-256, CBC-MAC over AES with padding 1,
// EMAC and the retail MAC over AES with padding 0, AES-CMAC; the caller deletes it.
LvMac *lvMacCreateObject(LvMacAlgo algo);
// A new copy of mac of the class its identifier names; the caller deletes it.
LvMac *lvMacCopyObject(const LvMac *mac);

#endif
