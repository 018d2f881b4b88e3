// The in-process ClassIC card simulator behind the scripted reader, with
// our ClassIC driver attached to it: the base of the PKCS#15 tests that
// work on that card.
#ifndef LIBPKCS15_TESTS_CLASSIC_SIM_FIXTURE_H
#define LIBPKCS15_TESTS_CLASSIC_SIM_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>

#include "cardsim_classic.h"
#include "libsmartcard/sc_card_classic.h"
#include "libsmartcard/sc_errors.h"
#include "libsmartcard/tests/scripted_reader.h"

class ClassicSimFixture : public scripted::ReaderFixture {
protected:
    // A new simulated card (its applet not yet installed) in the reader and
    // the driver attached to it.
    void AttachClassicSim()
    {
        sim = std::make_shared<cardsim::ClassicCard>(false);
        scripted::script().atr = sim->Atr();
        connect(SC_RF_PROTO_T1, false);
        auto s = sim;
        scripted::script().fallback = [s](const scripted::Bytes& c) { return s->Process(c); };
        SCCard* made = nullptr;
        ASSERT_EQ(SCCard_ClassIC::CreateClassIfRecognizedCard(m_reader, &made), SC_OK);
        card.reset(dynamic_cast<SCCard_ClassIC*>(made));
        ASSERT_NE(card, nullptr);
        ASSERT_EQ(card->AttachToReader(m_reader, false), SC_OK);
    }

    std::shared_ptr<cardsim::ClassicCard> sim;
    std::unique_ptr<SCCard_ClassIC> card;
};

#endif
