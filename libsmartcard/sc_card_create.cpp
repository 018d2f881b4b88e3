// The card factory of the reader. Until card recognition offers the drivers of
// the card operating systems, every connected card is the generic card.
#include <new>

#include "sc_card.h"

long SCCard::CreateCard(SCReader*, SCReaderCardLink** card, bool, bool)
{
  if (card == nullptr)
    return SC_E_BAD_PARAMS;
  *card = new (std::nothrow) SCCard();
  return *card != nullptr ? SC_OK : SC_E_NO_MEMORY;
}
