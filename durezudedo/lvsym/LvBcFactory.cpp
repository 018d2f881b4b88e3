/*
 * Maps a cipher identifier to a new, still keyless cipher object that the caller owns and must
 * delete.
 */
#include "LvBcFactory.h"

#include "LvDes.h"
#include "LvException.h"
#include "LvRc2.h"
#include "LvRijndael.h"

LvBc *lvBcCreateObject(LvBcAlgo algo) {
    switch (algo) {
        case LV_BC_ALGO_AES: return new LvAes();
        case LV_BC_ALGO_RIJNDAEL: return new LvRijndael(4);
        case LV_BC_ALGO_DES: return new LvDes();
        case LV_BC_ALGO_TDES: return new LvTdes();
        case LV_BC_ALGO_DES_EEE: return new LvDesEee();
        case LV_BC_ALGO_DES_XEEEX: return new LvDesXeeex();
        case LV_BC_ALGO_RC2: return new LvRc2();
    }
    // Reached when a number outside the enumerators was cast to LvBcAlgo, such as 0 or 8.
    LV_THROW(LvLibNotImplementedException, "Nieznany identyfikator.", "lvBcCreateObject");
}
