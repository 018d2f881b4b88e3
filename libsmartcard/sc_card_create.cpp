// The card factory of the reader: a fixed table of recognizers, one per card
// operating-system driver, asked in order; the first that claims the card makes
// its driver. The GlobalPlatform recognizer stands last, after the drivers of
// GlobalPlatform applets.
#include <new>

#include "ZirizException.h"
#include "sc_card.h"
#include "sc_card_classic.h"
#include "sc_card_cosmopolic.h"
#include "sc_card_globalplatform.h"
#include "sc_card_ias.h"
#include "sc_card_setcos43.h"
#include "sc_card_setcos441.h"
#include "sc_card_tmr.h"

namespace {

typedef long (*Recognizer)(SCReader* reader, SCCard** pNewCard);

const Recognizer recognizeFunctions[7] = {
    SCCard_SetCOS441::CreateClassIfRecognizedCard,        // SetCOS 4.4.1
    SCCard_SetCOS43::CreateClassIfRecognizedCard,         // SetCOS 4.3
    SCCard_IAS::CreateClassIfRecognizedCard,              // IAS-ECC
    SCCard_ClassIC::CreateClassIfRecognizedCard,          // ClassIC applet
    SCCard_CosmopolIC::CreateClassIfRecognizedCard,       // CosmopolIC
    SCCard_TMR::CreateClassIfRecognizedCard,              // TMR 4.0
    SCCard_GlobalPlatform::CreateClassIfRecognizedCard,   // GlobalPlatform card manager
};

long attach(SCReader* reader, SCCard* card, SCReaderCardLink** out)
{
  long r = card->AttachToReader(reader, true);
  if (r < 0) {
    delete card;
    *out = nullptr;
    return r;
  }
  *out = card;
  return r;
}

}  // namespace

long SCCard::CreateCard(SCReader* reader, SCReaderCardLink** pNewCard, bool genericOnly, bool allowGeneric)
{
  ZIRIZ_ASSERT(reader && pNewCard);
  *pNewCard = nullptr;
  if (!genericOnly) {
    for (Recognizer recognize : recognizeFunctions) {
      SCCard* card = nullptr;
      long r = recognize(reader, &card);
      if (r == SC_E_CARD_UNSUPPORTED || SC_IsCardStatus(r)) {
        delete card;
        continue;
      }
      if (r != 0) {
        // The attempt itself failed (the card went away, the reader broke).
        delete card;
        return r;
      }
      if (card == nullptr)
        return SC_E_BAD_USAGE;
      return attach(reader, card, pNewCard);
    }
    if (!allowGeneric)
      return SC_E_CARD_UNSUPPORTED;
  }
  SCCard* generic = new (std::nothrow) SCCard();
  if (generic == nullptr)
    return SC_E_NO_MEMORY;
  return attach(reader, generic, pNewCard);
}
