#include "LvMacFactory.h"

#include "LvBcMac.h"
#include "LvException.h"
#include "LvHmac.h"

LvMac *lvMacCreateObject(LvMacAlgo algo) {
    switch (algo) {
        case LV_MAC_ALGO_HMAC: return new LvHmac();
        case LV_MAC_ALGO_CBC_MAC: return new LvCbcMac(LV_BC_ALGO_AES, LV_MAC_PAD_MSG_ONE_ZERO);
        case LV_MAC_ALGO_EMAC: return new LvEMac(LV_BC_ALGO_AES, LV_MAC_PAD_MSG_ZERO);
        case LV_MAC_ALGO_ANSI_MAC: return new LvAnsiMac(LV_BC_ALGO_AES, LV_MAC_PAD_MSG_ZERO);
        case LV_MAC_ALGO_AES_CMAC: return new LvAesCmac();
    }
    LV_THROW(LvLibNotImplementedException, "Nieznany algorytm.", "lvMacCreateObject");
}

LvMac *lvMacCopyObject(const LvMac *mac) {
    if (mac) {
        // The identifier decides the class: a subclass of LvAnsiMac gives a plain LvAnsiMac.
        switch (mac->getId()) {
            case LV_MAC_ALGO_HMAC:
                if (auto m = dynamic_cast<const LvHmac *>(mac)) return new LvHmac(*m);
                break;
            case LV_MAC_ALGO_CBC_MAC:
                if (auto m = dynamic_cast<const LvCbcMac *>(mac)) return new LvCbcMac(*m);
                break;
            case LV_MAC_ALGO_EMAC:
                if (auto m = dynamic_cast<const LvEMac *>(mac)) return new LvEMac(*m);
                break;
            case LV_MAC_ALGO_ANSI_MAC:
                if (auto m = dynamic_cast<const LvAnsiMac *>(mac)) return new LvAnsiMac(*m);
                break;
            case LV_MAC_ALGO_AES_CMAC:
                if (auto m = dynamic_cast<const LvAesCmac *>(mac)) return new LvAesCmac(*m);
                break;
        }
    }
    LV_THROW(LvLibNotImplementedException, "Nieznany algorytm.", "lvMacCopyObject");
}
