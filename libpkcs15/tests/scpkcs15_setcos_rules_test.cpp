// Files of an application without a system key (as the module reads many
// SetCOS 4.4.1 cards) on the SetCOS 4.4.1 driver: the template's system-key
// row is left out of the card's rules instead of raising in the driver's
// rule writer; with the key the row is there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libsmartcard/sc_buffer.h"
#include "libsmartcard/sc_card_setcos441.h"
#include "libsmartcard/sc_errors.h"
#include "libsmartcard/sc_fileheader_setcos441.h"
#include "libsmartcard/tests/scripted_reader.h"
#include "libsmartcard/tests/setcos441_cardside.h"
#include "scpkcs15pathobjectinfo.h"

namespace {

using scripted::Bytes;
using scripted::hex;
using scripted::script;
using scripted::toHex;

using setcos441sim::kAtr;

class SetcosCardTemplate : public scripted::ReaderFixture {
protected:
    void SetUp() override
    {
        ReaderFixture::SetUp();
        sim.answersFreeMemory = true;
        script().atr = hex(kAtr);
        script().fallback = [this](const Bytes& c) { return sim.handle(c); };
        connect(SC_RF_PROTO_T1, false);
        SCReaderCardLink* link = nullptr;
        ASSERT_EQ(SCCard::CreateCard(m_reader, &link, false, false), SC_OK);
        card = dynamic_cast<SCCard_SetCOS441*>(link);
        ASSERT_NE(card, nullptr);
    }
    // The rules of the n-th created file, read back by the driver's header.
    std::string rules(size_t n)
    {
        if (n >= sim.created.size())
            return "<not created>";
        SCFileHeader_SetCOS441 h;
        EXPECT_EQ(h.Read(sim.created[n].data(), static_cast<unsigned int>(sim.created[n].size())), SC_OK);
        unsigned short length = 0;
        const unsigned char* p = h.GetAccessConditions(&length);
        return p != nullptr ? toHex(p, length) : "";
    }

    setcos441sim::Card sim;
    SCCard_SetCOS441* card = nullptr;  // owned by the reader
};

// A public object's file (0x88F1: anybody reads, the user PIN does all, the
// SO PIN and the system key delete) on the SetCOS 4.4.1 driver.
TEST_F(SetcosCardTemplate, FileOfAnApplicationWithoutSystemKeyIsCreated)
{
    struct Case {
        const char* what;
        unsigned char sysKey;
        unsigned short fid;
        const char* rules;
    } cases[] = {
        {"with the system key 3", 0x03, 0x4405, "01 01 02 43 01 02 40 02 22 40 23"},
        {"without a system key", SC_REF_NONE, 0x4406, "01 01 02 43 01 02 40 02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SCSecurityObjectInfo info(0x01, 0x02, SC_REF_NONE);
        info.extAuthKeyRef = c.sysKey;
        SCPkcs15PathObjectInfo file(card);
        file.SetCreationParams(SC_FLS_ACTIVATED, 0x88F1, info);
        const unsigned short path[] = {0x3F00, c.fid};
        ASSERT_TRUE(file.SetPath(path, 2, 0, 0));
        const unsigned char data[] = {0x30, 0x03, 0x02, 0x01, 0x05};
        const size_t before = sim.created.size();
        long r = -1;
        EXPECT_NO_THROW(r = file.UpdateFile(data, sizeof data, nullptr));
        EXPECT_EQ(r, 0);
        ASSERT_EQ(sim.created.size(), before + 1);
        EXPECT_EQ(rules(before), c.rules);
    }
}

}  // namespace
