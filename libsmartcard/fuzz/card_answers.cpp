// Any answers to every generic card command: a reader hands the card object the
// answers the input holds (a length byte, then that many bytes), and a
// transmission failure once they run out. Every command must end, without
// touching memory it does not own.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sc_card.h"

namespace {

// The command bytes are ignored and answers come in input order, with m_pos as the only state that
// moves. Each transmission that finds input left uses up at least its length byte, so a command
// that keeps asking meets the failure after at most m_size answers.
class FuzzReader : public SCReader {
public:
  FuzzReader(const uint8_t* data, size_t size, unsigned long protocol)
      : SCReader("Fuzz"), m_data(data), m_size(size), m_protocol(protocol)
  {
  }

protected:
  long _Init(unsigned long*) override { return SC_OK; }
  long _Release() override { return SC_OK; }
  long _WaitForChange(unsigned int, bool) override { return SC_RS_PRESENT; }
  // flags is in-out: the protocol bits the caller asked for are replaced by the one protocol fixed
  // at construction.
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
  long _TransmitAPDU(const unsigned char*, unsigned int, unsigned char* resp, unsigned int* respLen) override
  {
    if (m_pos >= m_size)
      return SC_E_TRANSMISSION_FAILED;
    size_t n = m_data[m_pos++];
    // FF 01 02 announces 258 bytes. An FF with fewer than two bytes after it keeps its plain value
    // of 255 and is then cut to what is left.
    if (n == 0xFF && m_pos + 2 <= m_size) {  // a long answer
      n = (static_cast<size_t>(m_data[m_pos]) << 8) | m_data[m_pos + 1];
      m_pos += 2;
    }
    if (n > m_size - m_pos)
      n = m_size - m_pos;
    // On this return m_pos has passed the length but not the body, so the next call takes the
    // body's first byte as a length.
    if (n > *respLen)
      return SC_E_INSUFFICIENT_BUFFER;
    std::memcpy(resp, m_data + m_pos, n);
    m_pos += n;
    *respLen = static_cast<unsigned int>(n);
    return SC_OK;
  }

private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
  unsigned long m_protocol;
};

unsigned char g_out[4096];
const unsigned short kPath[] = {0x3F00, 0x5000, 0x5015};
const unsigned char kBytes[300] = {1, 2, 3};

long run(SCCard& c, unsigned int which)
{
  unsigned short n = 256;
  SCFileHeader* h = nullptr;
  long r = 0;
  // Values 0 to 30 pick their own case and 31 takes the default; a selector byte of 37 gives 5,
  // the 300-byte write.
  switch (which % 32) {
  case 0: r = c.SelectById(0x3F00, &h); break;
  case 1: r = c.SelectByPath(kPath, 3, &h); break;
  case 2: r = c.ChangeDirByName(kBytes, 5, 0, &h); break;
  case 3: r = c.ReadBinaryFilePart(0, g_out, 1000); break;
  case 4: r = c.ReadBinaryFilePart(0x7F00, g_out, 0x200); break;
  case 5: r = c.WriteBinaryFilePart(0, kBytes, 300); break;
  case 6: r = c.EraseBinaryFilePart(0x10, 0x20); break;
  case 7: n = 64; r = c.ReadRecord(1, g_out, &n); break;
  case 8: n = 4096; r = c.ReadRecord(2, g_out, &n); break;
  case 9: r = c.UpdateRecord(1, kBytes, 10); break;
  case 10: n = 8; r = c.GetData(0x9F7Fu, g_out, &n); break;
  case 11: r = c.PutData(0x5F20u, kBytes, 4); break;
  case 12: r = c.DeleteDir(0x5000); break;
  case 13: r = c.DeleteFileById(0x5015); break;
  case 14: r = c.DeleteDirWithContents(0x5000, SCSecurityObjectInfo(), kPath, 3, 0); break;
  case 15: r = c.FindUnusedFileIdentifier(kPath, 2, 0xEFF0); break;
  case 16: r = c.VerifyPin(0x81, nullptr, -1); break;
  case 17: r = c.VerifyPin(0x81, "1234", -1); break;
  case 18: r = c.ChangePin(0x81, "1234", "5678", -1, -1); break;
  case 19: r = c.UnblockPin(0x81, "9999", "1234", -1, -1); break;
  case 20: r = c.BlockPin(0x81); break;
  case 21: r = c.ManageSecurityEnvironment(0x41, 0xB6, kBytes, 300); break;
  case 22: r = c.GenerateRandomData(g_out, 100); break;
  case 23: r = c.GetCardLifeStatus(); break;
  case 24: r = c.ReadMFHeader(); break;
  case 25: {
    SCAccessInfo info;
    SCFileHeader* none[1] = {nullptr};
    r = c.AnalyseAccessConditions(kPath, 3, &info, 1, none, 1, true, nullptr);
    SCFileHeader::Destroy(none[0]);
    break;
  }
  case 26: r = c.ChangeDirToRoot(&h); break;
  case 27: r = c.SendCommand(0x00, 0x2A, 0x80, 0x86, kBytes, 128, g_out, &n); break;
  case 28: n = 4096; r = c.SendCommand(0x00, 0xB0, 0x00, 0x00, nullptr, 0, g_out, &n); break;
  case 29: r = c.GetChallenge(g_out, 8); break;
  case 30: r = c.SelectFileByPath(kPath, 2, 0x5015, &h); break;
  default: r = c.Activate(); break;
  }
  // h is still null unless the command filled it in. The header is released here whatever r says,
  // so a command that fails after setting h does not leak it.
  if (h != nullptr) {
    h->GetFid();
    h->GetLifeStatus();
    SCFileHeader::Destroy(h);
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 2 || size > 65536)
    return 0;
  // The first two bytes steer the run and the rest are answers: 00 16 02 90 00 means T0, a limit
  // of 256, case 22, and a first answer of 90 00.
  FuzzReader reader(data + 2, size - 2, (data[0] & 1) ? SC_RF_PROTO_T1 : SC_RF_PROTO_T0);
  reader.GetParams().maxT0Recv = static_cast<std::int16_t>((data[0] & 2) ? 64 : 256);
  if (reader.Init(0) != SC_OK || reader.Connect(SC_RF_SHARED | SC_RF_NO_CARD_OBJECT) != SC_OK)
    return 0;
  // The card is declared after the reader it points to, so it is destroyed first; it is also
  // detached before the reader disconnects.
  SCCard card(&reader, false);
  card.AttachToReader(&reader, false);
  // The result is dropped because any error code is an acceptable end for arbitrary answers.
  run(card, data[1]);
  card.DetachFromReader();
  reader.Disconnect(0);
  return 0;
}
