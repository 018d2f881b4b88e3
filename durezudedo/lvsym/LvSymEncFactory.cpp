#include "LvSymEncFactory.h"

#include "LvEcbCbc.h"
#include "LvException.h"
#include "LvFeedbackModes.h"
#include "LvSc.h"

LvSymEnc *lvSymEncCreateObject(LvSymEncAlgo algo) {
    switch (algo) {
        case LV_SYM_ENC_ALGO_CBC: return new LvCbc();
        case LV_SYM_ENC_ALGO_CTR: return new LvCtr();
        case LV_SYM_ENC_ALGO_ECB: return new LvEcb();
        case LV_SYM_ENC_ALGO_OFB: return new LvOfb();
        case LV_SYM_ENC_ALGO_CFB: return new LvCfb();
        case LV_SYM_ENC_ALGO_SC1: return new LvSc1();
        case LV_SYM_ENC_ALGO_SC2: return new LvSc2();
        default: break;
    }
    LV_THROW(LvLibNotImplementedException, "Nieznany algorytm.", "lvSymEncCreateObject");
}
