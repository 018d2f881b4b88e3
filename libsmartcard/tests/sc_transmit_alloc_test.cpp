// Once the reader's buffers have grown, sending commands allocates nothing: not
// in the reader, not in T=0 response chaining, not in the card object's exchange.
#include <gtest/gtest.h>

#include <cstring>

#include "sc_card.h"

long scTestAllocationCount();  // counting operator new of this test binary

namespace {

// Answers from a fixed table, without touching the heap.
class FixedReader : public SCReader {
public:
  explicit FixedReader(unsigned long protocol) : SCReader("Fixed"), m_protocol(protocol) {}
  int transmissions = 0;

protected:
  long _Init(unsigned long*) override { return SC_OK; }
  long _Release() override { return SC_OK; }
  long _WaitForChange(unsigned int, bool) override { return SC_RS_PRESENT; }
  long _Connect(unsigned long* flags) override
  {
    *flags = (*flags & ~(0x30ul | SC_RF_PROTO_MASK)) | SC_RF_SHARED | m_protocol;
    return SC_OK;
  }
  long _Disconnect(unsigned long*) override { return SC_OK; }
  long _CardState(unsigned char*, unsigned int* atrLen) override
  {
    if (atrLen != nullptr)
      *atrLen = 0;
    return SC_OK;
  }
  long _Lock() override { return SC_OK; }
  long _Unlock() override { return SC_OK; }
  long _TransmitAPDU(const unsigned char* cmd, unsigned int, unsigned char* resp, unsigned int* respLen) override
  {
    ++transmissions;
    // A first answer of 61 40 is followed by 64 bytes and 9000.
    unsigned int n;
    if (cmd[1] == 0xC0) {
      std::memset(resp, 0x5A, 64);
      resp[64] = 0x90;
      resp[65] = 0x00;
      n = 66;
    } else if (cmd[1] == 0xA4) {
      resp[0] = 0x61;
      resp[1] = 0x40;
      n = 2;
    } else {
      resp[0] = 0x90;
      resp[1] = 0x00;
      n = 2;
    }
    if (n > *respLen)
      return SC_E_INSUFFICIENT_BUFFER;
    *respLen = n;
    return SC_OK;
  }

private:
  unsigned long m_protocol;
};

TEST(TransmitAllocation, NoneOnceGrown)
{
  for (unsigned long protocol : {SC_RF_PROTO_T0, SC_RF_PROTO_T1}) {
    SCOPED_TRACE(protocol == SC_RF_PROTO_T0 ? "T=0" : "T=1");
    FixedReader reader(protocol);
    ASSERT_EQ(reader.Init(0), SC_OK);
    ASSERT_EQ(reader.Connect(SC_RF_SHARED | SC_RF_NO_CARD_OBJECT), SC_OK);
    SCCard card(&reader, false);
    card.AttachToReader(&reader, false);

    unsigned char data[255];
    std::memset(data, 0x11, sizeof data);
    unsigned char resp[256];
    auto round = [&]() {
      unsigned short length = sizeof resp;
      EXPECT_EQ(reader.SendCommand(0x00, 0xA4, 0x04, 0x00, data, 7, resp, &length), SC_OK);
      length = sizeof resp;
      EXPECT_EQ(card.SendCommand(0x00, 0xA4, 0x04, 0x00, data, 7, resp, &length), SC_OK);
      EXPECT_EQ(card.SendCommand(0x00, 0xD6, 0x00, 0x00, data, sizeof data, nullptr, nullptr), SC_OK);
      EXPECT_EQ(card.GetLastSW(), 0x9000);
    };
    round();  // grows the buffers
    const long before = scTestAllocationCount();
    for (int i = 0; i < 50; ++i)
      round();
    EXPECT_EQ(scTestAllocationCount(), before);
    EXPECT_GT(reader.transmissions, 100);
    card.DetachFromReader();
    reader.Disconnect(0);
  }
}

}  // namespace
