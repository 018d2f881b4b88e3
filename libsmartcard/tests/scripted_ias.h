// The IAS-ECC card simulator behind the scripted reader, with the driver the
// recognizer makes for it.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "cardsim_ias.h"
#include "sc_card_ias.h"
#include "scripted_reader.h"

namespace scripted {

class IasSimFixture : public ReaderFixture {
protected:
  // `sim` (the caller's, or a model-0 card when none is made yet) in the
  // reader, answering every command the script does not; the driver attached
  // and, with `selectApplet`, the IAS applet selected.
  void InsertIas(bool selectApplet = true)
  {
    if (!sim)
      sim.reset(new cardsim::IasCard(0));
    script().atr = sim->Atr();
    script().fallback = [this](const Bytes& c) { return sim->Process(c); };
    connect(SC_RF_PROTO_T1, false);
    SCCard* made = nullptr;
    ASSERT_EQ(SCCard_IAS::CreateClassIfRecognizedCard(m_reader, &made), SC_OK);
    card.reset(static_cast<SCCard_IAS*>(made));
    ASSERT_EQ(card->AttachToReader(m_reader, false), SC_OK);
    if (selectApplet) {
      ASSERT_EQ(card->SelectIASApplet(nullptr), SC_OK);
    }
  }
  void TearDown() override
  {
    card.reset();
    ReaderFixture::TearDown();
  }
  std::unique_ptr<cardsim::IasCard> sim;
  std::unique_ptr<SCCard_IAS> card;
};

}  // namespace scripted
