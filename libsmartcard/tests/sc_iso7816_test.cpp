// The generic ISO 7816-4 commands over the scripted reader, as tables of the
// APDUs each operation sends and the result it makes of the card's answers:
// selection, transparent and record files, data objects, creation and deletion,
// PINs, the security environment, random data and the generic key forms.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "scripted_reader.h"

namespace {

using scripted::Bytes;
using scripted::hex;
using scripted::script;
using scripted::Step;
using scripted::toHex;

// A driver with its own card information and verify-recover, as subsystem 10's
// drivers have.
class DriverCard : public SCCard {
public:
  unsigned char minPin = 0, maxPin = 0;
  Bytes recovered;
  long recoverResult = SC_OK;
  long GetCardInfo(SCCardInfo_t* info) const override
  {
    SCCard::GetCardInfo(info);
    info->capabilities[0] = minPin;
    info->capabilities[1] = maxPin;
    return SC_OK;
  }
  long RsaVerifyRecover(const unsigned short*, unsigned short, unsigned char, SCRsaVerifyType, SCHashAlgo,
                        const unsigned char*, unsigned short, unsigned char* out, unsigned short* outLen) override
  {
    if (recoverResult < 0)
      return recoverResult;
    std::memcpy(out, recovered.data(), recovered.size());
    *outLen = static_cast<unsigned short>(recovered.size());
    return SC_OK;
  }
};

struct CommandCase {
  const char* name;
  unsigned long protocol;
  std::function<long(SCCard&)> op;
  std::vector<Step> steps;
  long result;
};

const unsigned short kPathMF[] = {0x3F00, 0x5000, 0x5015};
const unsigned short kPathRel[] = {0x5000, 0x5015};
unsigned char g_buffer[2048];
unsigned short g_length;

long readPart(SCCard& c, unsigned short offset, unsigned short size)
{
  std::memset(g_buffer, 0xEE, sizeof g_buffer);
  return c.ReadBinaryFilePart(offset, g_buffer, size);
}

long readRecord(SCCard& c, unsigned short capacity)
{
  g_length = capacity;
  return c.ReadRecord(1, g_buffer, &g_length);
}

const unsigned char kData[] = {0xAA, 0xBB, 0xCC};
const CommandCase kCommands[] = {
  // selection
  {"SelectById MF", SC_RF_PROTO_T0, [](SCCard& c) { return c.SelectById(0x3F00, nullptr); },
   {{"00 A4 00 0C 02 3F 00", "90 00"}}, SC_OK},
  {"SelectById 0 is the MF", SC_RF_PROTO_T0, [](SCCard& c) { return c.SelectById(0, nullptr); },
   {{"00 A4 00 0C 02 3F 00", "90 00"}}, SC_OK},
  {"SelectById FFFF", SC_RF_PROTO_T0, [](SCCard& c) { return c.SelectById(0xFFFF, nullptr); },
   {{"00 A4 09 0C", "90 00"}}, SC_OK},
  {"SelectById a DF", SC_RF_PROTO_T0, [](SCCard& c) { return c.ChangeDirById(0x5000, nullptr); },
   {{"00 A4 00 0C 02 50 00", "61 10"}}, SC_OK},
  {"MF refused with 6A86 is selected without data", SC_RF_PROTO_T0,
   [](SCCard& c) { return c.ChangeDirToRoot(nullptr); },
   {{"00 A4 00 0C 02 3F 00", "6A 86"}, {"00 A4 00 0C", "90 00"}}, SC_OK},
  {"MF not found is not asked again", SC_RF_PROTO_T0, [](SCCard& c) { return c.ChangeDirToRoot(nullptr); },
   {{"00 A4 00 0C 02 3F 00", "6A 82"}}, SC_E_FILE_NOT_FOUND},
  {"MF second try fails", SC_RF_PROTO_T0, [](SCCard& c) { return c.ChangeDirToRoot(nullptr); },
   {{"00 A4 00 0C 02 3F 00", "6A 86"}, {"00 A4 00 0C", "69 82"}}, SC_E_ACCESS_DENIED},
  {"SelectFileById", SC_RF_PROTO_T0, [](SCCard& c) { return c.CheckFileExistence(0x5015); },
   {{"00 A4 02 0C 02 50 15", "6A 82"}}, SC_E_FILE_NOT_FOUND},
  {"SelectByPath from the MF", SC_RF_PROTO_T0, [](SCCard& c) { return c.SelectByPath(kPathMF, 3, nullptr); },
   {{"00 A4 08 0C 04 50 00 50 15", "90 00"}}, SC_OK},
  {"SelectByPath relative", SC_RF_PROTO_T0, [](SCCard& c) { return c.SelectFileByPath(kPathRel, 2, nullptr); },
   {{"00 A4 09 0C 04 50 00 50 15", "90 00"}}, SC_OK},
  {"SelectByPath of the MF alone", SC_RF_PROTO_T0, [](SCCard& c) { return c.ChangeDirByPath(kPathMF, 1, nullptr); },
   {{"00 A4 00 0C 02 3F 00", "90 00"}}, SC_OK},
  {"SelectFileByPath with a file", SC_RF_PROTO_T0,
   [](SCCard& c) { return c.SelectFileByPath(kPathMF, 2, 0x5015, nullptr); },
   {{"00 A4 08 0C 04 50 00 50 15", "90 00"}}, SC_OK},
  {"ChangeDirUp", SC_RF_PROTO_T0, [](SCCard& c) { return c.ChangeDirUp(nullptr); }, {{"00 A4 03 0C", "90 00"}},
   SC_OK},
  {"ChangeDirByName", SC_RF_PROTO_T0,
   [](SCCard& c) { return c.ChangeDirByName(hex("A0 00 00 00 63").data(), 5, 0x0C, nullptr); },
   {{"00 A4 04 0C 05 A0 00 00 00 63", "62 83"}}, SC_CardStatus(0x6283)},
  {"path too long", SC_RF_PROTO_T0,
   [](SCCard& c) {
     std::vector<unsigned short> path(200, 0x1000);
     return c.SelectByPath(path.data(), 200, nullptr);
   },
   {}, SC_E_BAD_PARAMS},
  // transparent files
  {"read 300 in pieces of 128", SC_RF_PROTO_T1, [](SCCard& c) { return readPart(c, 0, 300); },
   {{"00 B0 00 00 80", "*128 90 00"}, {"00 B0 00 80 80", "*128@128 90 00"}, {"00 B0 01 00 2C", "*44 90 00"}}, 300},
  {"6700 halves the piece", SC_RF_PROTO_T1, [](SCCard& c) { return readPart(c, 0, 100); },
   {{"00 B0 00 00 64", "67 00"}, {"00 B0 00 00 40", "*64 90 00"}, {"00 B0 00 40 24", "*36 90 00"}}, 100},
  {"6700 without end", SC_RF_PROTO_T1, [](SCCard& c) { return readPart(c, 0, 128); },
   {{"00 B0 00 00 80", "67 00"}, {"00 B0 00 00 40", "67 00"}, {"00 B0 00 00 20", "67 00"}, {"00 B0 00 00 10", "67 00"},
    {"00 B0 00 00 08", "67 00"}, {"00 B0 00 00 04", "67 00"}, {"00 B0 00 00 02", "67 00"}, {"00 B0 00 00 01", "67 00"}},
   SC_E_UNSUPPORTED_FEATURE},
  {"short file ends the read", SC_RF_PROTO_T1, [](SCCard& c) { return readPart(c, 0, 100); },
   {{"00 B0 00 00 64", "*40 90 00"}}, 40},
  {"offset beyond the file", SC_RF_PROTO_T1, [](SCCard& c) { return readPart(c, 0x200, 10); },
   {{"00 B0 02 00 0A", "6B 00"}}, SC_E_INVALID_FILE_OFFSET},
  {"end of file met later", SC_RF_PROTO_T1, [](SCCard& c) { return readPart(c, 0, 200); },
   {{"00 B0 00 00 80", "*128 90 00"}, {"00 B0 00 80 48", "94 02"}}, 128},
  {"offset 128 for 256", SC_RF_PROTO_T1, [](SCCard& c) { return readPart(c, 128, 256); },
   {{"00 B0 00 80 80", "*128 90 00"}, {"00 B0 01 00 80", "*128 90 00"}}, 256},
  {"read stops below 0x8000", SC_RF_PROTO_T1, [](SCCard& c) { return readPart(c, 0x7FF0, 32); },
   {{"00 B0 7F F0 10", "*16 90 00"}}, 16},
  {"read at 0x8000", SC_RF_PROTO_T1, [](SCCard& c) { return readPart(c, 0x8000, 4); }, {}, SC_E_INVALID_FILE_OFFSET},
  {"read refused", SC_RF_PROTO_T1, [](SCCard& c) { return readPart(c, 0, 4); }, {{"00 B0 00 00 04", "69 82"}},
   SC_E_ACCESS_DENIED},
  {"read of a selected file", SC_RF_PROTO_T0,
   [](SCCard& c) { return c.ReadBinaryFile(0x5015, g_buffer, 4, nullptr); },
   {{"00 A4 02 0C 02 50 15", "90 00"}, {"00 B0 00 00 04", "*4 90 00"}}, 4},
  {"write 200 from the end", SC_RF_PROTO_T0,
   [](SCCard& c) { return c.WriteBinaryFile(hex("*200").data(), 200); },
   {{"00 D6 00 48 80 *128@72", "90 00"}, {"00 D6 00 00 48 *72", "90 00"}}, SC_OK},
  {"write at 10 leaves 0 to 9", SC_RF_PROTO_T0,
   [](SCCard& c) { return c.WriteBinaryFilePart(10, hex("*20").data(), 20); }, {{"00 D6 00 0A 14 *20", "90 00"}},
   SC_OK},
  {"write too long for the file", SC_RF_PROTO_T0, [](SCCard& c) { return c.WriteBinaryFilePart(0, kData, 3); },
   {{"00 D6 00 00 03 AA BB CC", "67 00"}}, SC_E_FILE_TOO_SMALL},
  {"write reaching 0x8000", SC_RF_PROTO_T0, [](SCCard& c) { return c.WriteBinaryFilePart(0x7FF0, kData, 17); }, {},
   SC_E_BAD_PARAMS},
  {"write just below 0x8000", SC_RF_PROTO_T0,
   [](SCCard& c) { return c.WriteBinaryFilePart(0x7FFD, kData, 3); }, {{"00 D6 7F FD 03 AA BB CC", "90 00"}}, SC_OK},
  {"erase a range", SC_RF_PROTO_T0, [](SCCard& c) { return c.EraseBinaryFilePart(0x10, 0x20); },
   {{"00 0E 00 10 02 00 30", "90 00"}}, SC_OK},
  {"erase all", SC_RF_PROTO_T0, [](SCCard& c) { return c.EraseBinaryFile(); }, {{"00 0E 00 00", "67 00"}},
   SC_E_UNSUPPORTED_FEATURE},
  {"erase at 0x8000", SC_RF_PROTO_T0, [](SCCard& c) { return c.EraseBinaryFilePart(0x8000, 0); }, {},
   SC_E_BAD_PARAMS},
  // records
  {"record larger than the buffer", SC_RF_PROTO_T1, [](SCCard& c) { return readRecord(c, 2); },
   {{"00 B2 01 04 00", "*10 90 00"}}, SC_E_INSUFFICIENT_BUFFER},
  {"6310 is followed while data arrives", SC_RF_PROTO_T1, [](SCCard& c) { return readRecord(c, 64); },
   {{"00 B2 01 04 00", "*4 63 10"}, {"00 B2 01 04 00", "*4@4 62 82"}}, SC_OK},
  {"6310 without data ends", SC_RF_PROTO_T1, [](SCCard& c) { return readRecord(c, 64); },
   {{"00 B2 01 04 00", "63 10"}}, SC_OK},
  {"record not found", SC_RF_PROTO_T1, [](SCCard& c) { return readRecord(c, 64); }, {{"00 B2 01 04 00", "6A 83"}},
   SC_E_NO_REFERENCED_DATA},
  {"record on a T=0 reader", SC_RF_PROTO_T0, [](SCCard& c) { return readRecord(c, 64); },
   {{"00 B2 01 04 00", "*5 90 00"}}, SC_OK},
  {"update record", SC_RF_PROTO_T0, [](SCCard& c) { return c.UpdateRecord(3, kData, 3); },
   {{"00 DC 03 04 03 AA BB CC", "90 00"}}, SC_OK},
  {"append record", SC_RF_PROTO_T0, [](SCCard& c) { return c.AppendRecord(kData, 3); },
   {{"00 E2 00 00 03 AA BB CC", "6A 84"}}, SC_CardStatus(0x6A84)},
  // data objects
  {"get data by tag", SC_RF_PROTO_T1,
   [](SCCard& c) {
     g_length = 8;
     return c.GetData(0x9F7Fu, g_buffer, &g_length);
   },
   {{"00 CA 9F 7F 00", "01 02 03 04 90 00"}}, SC_OK},
  {"get data into a small buffer", SC_RF_PROTO_T1,
   [](SCCard& c) {
     g_length = 2;
     return c.GetData(0x9F7Fu, g_buffer, &g_length);
   },
   {{"00 CA 9F 7F 00", "01 02 03 04 90 00"}}, SC_E_INSUFFICIENT_BUFFER},
  {"get data refused", SC_RF_PROTO_T1, [](SCCard& c) { return c.GetData(0x9F7Fu, nullptr, nullptr); },
   {{"00 CA 9F 7F 00", "6A 88"}}, SC_E_NO_REFERENCED_DATA},
  {"get data tag too large", SC_RF_PROTO_T1, [](SCCard& c) { return c.GetData(0x10000u, nullptr, nullptr); }, {},
   SC_E_BAD_PARAMS},
  {"put data", SC_RF_PROTO_T0, [](SCCard& c) { return c.PutData(0x5F20u, kData, 3); },
   {{"00 DA 5F 20 03 AA BB CC", "90 00"}}, SC_OK},
  {"put data tag too large", SC_RF_PROTO_T0, [](SCCard& c) { return c.PutData(0x123456u, kData, 3); }, {},
   SC_E_BAD_PARAMS},
  // creation, life cycle, deletion
  {"create file", SC_RF_PROTO_T0, [](SCCard& c) { return c.CreateFile(hex("62 04 83 02 50 15").data(), 6); },
   {{"00 E0 00 00 06 62 04 83 02 50 15", "6A 89"}}, SC_CardStatus(0x6A89)},
  {"activate", SC_RF_PROTO_T0, [](SCCard& c) { return c.Activate(); }, {{"00 44 00 00", "90 00"}}, SC_OK},
  {"deactivate", SC_RF_PROTO_T0, [](SCCard& c) { return c.Deactivate(); }, {{"00 04 00 00", "90 00"}}, SC_OK},
  {"delete dir retried with P1 01", SC_RF_PROTO_T0, [](SCCard& c) { return c.DeleteDir(0x5000); },
   {{"00 E4 00 00 02 50 00", "6B 00"}, {"00 E4 01 00 02 50 00", "90 00"}}, SC_OK},
  {"delete file retried with P1 02", SC_RF_PROTO_T0, [](SCCard& c) { return c.DeleteFileById(0x5015); },
   {{"00 E4 00 00 02 50 15", "6B 00"}, {"00 E4 02 00 02 50 15", "6A 82"}}, SC_E_FILE_NOT_FOUND},
  {"delete file unsupported", SC_RF_PROTO_T0, [](SCCard& c) { return c.DeleteFileById(0x5015); },
   {{"00 E4 00 00 02 50 15", "67 00"}}, SC_E_UNSUPPORTED_FEATURE},
  {"delete the current file", SC_RF_PROTO_T0, [](SCCard& c) { return c.DeleteFileById(0xFFFF); },
   {{"00 E4 00 00", "90 00"}}, SC_OK},
  {"create and write needs the driver", SC_RF_PROTO_T0,
   [](SCCard& c) {
     return c.CreateAndWriteBinaryFile(kData, 3, 0x5015, SC_FLS_ACTIVATED, 0, SCSecurityObjectInfo(), nullptr);
   },
   {}, SC_E_UNIMPLEMENTED_FEATURE},
  {"unused FID after 2F00", SC_RF_PROTO_T0,
   [](SCCard& c) { return c.FindUnusedFileIdentifier(kPathMF, 2, 0x2EFF); },
   {{"00 A4 08 0C 02 50 00", "90 00"},
    {"00 A4 00 0C 02 2E FF", "90 00"},
    {"00 A4 08 0C 02 50 00", "90 00"},
    {"00 A4 00 0C 02 2F 01", "6A 82"}},
   0x2F01},
  {"unused FID in a missing dir", SC_RF_PROTO_T0,
   [](SCCard& c) { return c.FindUnusedFileIdentifier(kPathMF, 2, 0x0010); }, {{"00 A4 08 0C 02 50 00", "6A 82"}},
   0x0100},
  {"unused FID, dir refused", SC_RF_PROTO_T0, [](SCCard& c) { return c.FindUnusedFileIdentifier(kPathMF, 2, 0x4000); },
   {{"00 A4 08 0C 02 50 00", "69 82"}}, SC_E_FILE_NOT_FOUND},
  {"card life status", SC_RF_PROTO_T0, [](SCCard& c) { return c.GetCardLifeStatus(); },
   {{"00 A4 00 00 02 3F 00", "61 05"}, {"00 C0 00 00 05", "62 03 8A 01 05 90 00"}}, SC_FLS_ACTIVATED},
  {"card life status without MF", SC_RF_PROTO_T0, [](SCCard& c) { return c.GetCardLifeStatus(); },
   {{"00 A4 00 00 02 3F 00", "6A 82"}}, SC_E_CARD_INCORRECTLY_INITIALIZED},
  {"card life status without a header", SC_RF_PROTO_T0, [](SCCard& c) { return c.GetCardLifeStatus(); },
   {{"00 A4 00 00 02 3F 00", "90 00"}}, -1},
  // PINs
  {"retry counter query", SC_RF_PROTO_T0, [](SCCard& c) { return c.VerifyPin(0x81, nullptr, -1); },
   {{"00 20 00 81", "63 C2"}}, 2},
  {"retry counter 0 is blocked", SC_RF_PROTO_T0, [](SCCard& c) { return c.VerifyPin(0x81, nullptr, -1); },
   {{"00 20 00 81", "63 C0"}}, SC_E_PIN_BLOCKED},
  {"old form counter", SC_RF_PROTO_T0, [](SCCard& c) { return c.VerifyPin(0x81, nullptr, -1); },
   {{"00 20 00 81", "63 03"}}, 3},
  {"wrong PIN", SC_RF_PROTO_T0, [](SCCard& c) { return c.VerifyPin(0x81, "1234", -1); },
   {{"00 20 00 81 04 31 32 33 34", "63 C2"}}, SC_E_VERIFY_FAILED},
  {"PIN verified", SC_RF_PROTO_T0, [](SCCard& c) { return c.VerifyPin(0x01, "12345", 4); },
   {{"00 20 00 01 04 31 32 33 34", "90 00"}}, SC_OK},
  {"PIN blocked", SC_RF_PROTO_T0, [](SCCard& c) { return c.VerifyPin(0x01, "1234", 4); },
   {{"00 20 00 01 04 31 32 33 34", "69 83"}}, SC_E_PIN_BLOCKED},
  {"change PIN", SC_RF_PROTO_T0, [](SCCard& c) { return c.ChangePin(0x81, "1234", "5678", -1, -1); },
   {{"00 24 00 81 08 31 32 33 34 35 36 37 38", "90 00"}}, SC_OK},
  {"change PIN without the old one", SC_RF_PROTO_T0,
   [](SCCard& c) { return c.ChangePin(0x81, nullptr, "5678", -1, -1); }, {{"00 24 01 81 04 35 36 37 38", "63 C1"}},
   SC_E_VERIFY_FAILED},
  {"change PIN to nothing", SC_RF_PROTO_T0, [](SCCard& c) { return c.ChangePin(0x81, "1234", nullptr, -1, -1); },
   {}, SC_E_BAD_PARAMS},
  {"unblock with PUK and PIN", SC_RF_PROTO_T0, [](SCCard& c) { return c.UnblockPin(0x81, "99", "12", -1, -1); },
   {{"00 2C 00 81 04 39 39 31 32", "90 00"}}, SC_OK},
  {"unblock with PUK only", SC_RF_PROTO_T0, [](SCCard& c) { return c.UnblockPin(0x81, "99", nullptr, -1, -1); },
   {{"00 2C 01 81 02 39 39", "63 C1"}}, SC_E_VERIFY_FAILED},
  {"unblock with an empty PUK", SC_RF_PROTO_T0, [](SCCard& c) { return c.UnblockPin(0x81, "", "12", -1, -1); },
   {{"00 2C 02 81 02 31 32", "90 00"}}, SC_OK},
  {"unblock query", SC_RF_PROTO_T0, [](SCCard& c) { return c.UnblockPin(0x81, nullptr, nullptr, -1, -1); },
   {{"00 2C 03 81", "63 C4"}}, 4},
  {"block at once", SC_RF_PROTO_T0, [](SCCard& c) { return c.BlockPin(0x81); }, {{"00 20 00 81", "69 83"}}, SC_OK},
  {"block after a counter query", SC_RF_PROTO_T0, [](SCCard& c) { return c.BlockPin(0x81); },
   {{"00 20 00 81", "63 C2"},
    {"00 20 00 81 04 20 20 20 20", "63 C1"},
    {"00 20 00 81 04 20 20 20 20", "63 C0"},
    {"00 20 00 81 04 20 20 20 20", "69 83"}},
   SC_OK},
  {"block: value accepted twice", SC_RF_PROTO_T0, [](SCCard& c) { return c.BlockPin(0x81); },
   {{"00 20 00 81", "63 C2"}, {"00 20 00 81 04 20 20 20 20", "90 00"}, {"00 20 00 81 04 21 20 20 20", "90 00"}},
   SC_E_PIN_NOT_BLOCKED},
  {"block: other status", SC_RF_PROTO_T0, [](SCCard& c) { return c.BlockPin(0x81); }, {{"00 20 00 81", "6A 88"}},
   SC_E_NO_REFERENCED_DATA},
  // security environment, random data
  {"MSE in one command", SC_RF_PROTO_T1, [](SCCard& c) { return c.ManageSecurityEnvironment(0x41, 0xB6, hex("*255").data(), 255); },
   {{"00 22 41 B6 FF *255", "90 00"}}, SC_OK},
  {"MSE chained", SC_RF_PROTO_T1,
   [](SCCard& c) { return c.ManageSecurityEnvironment(0x41, 0xB6, hex("*300").data(), 300); },
   {{"10 22 41 B6 FF *255", "90 00"}, {"00 22 41 B6 2D *45@255", "90 00"}}, SC_OK},
  {"MSE chain refused", SC_RF_PROTO_T1,
   [](SCCard& c) { return c.ManageSecurityEnvironment(0x41, 0xB6, hex("*300").data(), 300); },
   {{"10 22 41 B6 FF *255", "6A 80"}}, SC_CardStatus(0x6A80)},
  {"random data in challenges of 8", SC_RF_PROTO_T0, [](SCCard& c) { return c.GenerateRandomData(g_buffer, 20); },
   {{"00 84 00 00 08", "*8 90 00"}, {"00 84 00 00 08", "*8@8 90 00"}, {"00 84 00 00 08", "*8@16 90 00"}}, SC_OK},
  {"random data from a card that gives none", SC_RF_PROTO_T0,
   [](SCCard& c) { return c.GenerateRandomData(g_buffer, 20); }, {{"00 84 00 00 08", "90 00"}},
   SC_E_UNSUPPORTED_FEATURE},
  {"random data refused", SC_RF_PROTO_T0, [](SCCard& c) { return c.GenerateRandomData(g_buffer, 20); },
   {{"00 84 00 00 08", "6D 00"}}, SC_CardStatus(0x6D00)},
  {"no random data asked", SC_RF_PROTO_T0, [](SCCard& c) { return c.GenerateRandomData(g_buffer, 0); }, {}, 0},
  {"transport failure comes back", SC_RF_PROTO_T0, [](SCCard& c) { return c.Activate(); },
   {{"00 44 00 00", "", SC_E_CARD_REMOVED}}, SC_E_CARD_REMOVED},
};

class Commands : public scripted::ReaderFixture, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(Commands, ApdusAndResult)
{
  const CommandCase& c = GetParam();
  connect(c.protocol, true);
  expect(c.steps);
  long r = c.op(*m_card);
  EXPECT_EQ(r, c.result) << SC_GetSymbolicErrorCode(r, nullptr, 0);
  allUsed();
}

INSTANTIATE_TEST_SUITE_P(Cases, Commands, ::testing::ValuesIn(kCommands),
                         [](const ::testing::TestParamInfo<CommandCase>& i) {
                           std::string n;
                           for (const char* p = i.param.name; *p; ++p)
                             n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return n + "_" + std::to_string(i.index);
                         });

// ---- outputs beyond the result --------------------------------------------------------

class CommandOutputs : public scripted::ReaderFixture {
protected:
  DriverCard* attachDriver()
  {
    DriverCard* d = new DriverCard;
    d->AttachToReader(m_reader, true);  // the generic card goes
    m_card = d;
    return d;
  }
};

TEST_F(CommandOutputs, ReadDataLandsInPlace)
{
  connect(SC_RF_PROTO_T1, true);
  expect({{"00 B0 00 00 80", "*128 90 00"}, {"00 B0 00 80 80", "*128@128 90 00"}, {"00 B0 01 00 2C", "*44 90 00"}});
  ASSERT_EQ(readPart(*m_card, 0, 300), 300);
  EXPECT_EQ(toHex(g_buffer, 300), toHex(hex("*300")));
  EXPECT_EQ(g_buffer[300], 0xEE);
  expect({{"00 B2 01 04 00", "*10 90 00"}});
  std::memset(g_buffer, 0xEE, sizeof g_buffer);
  EXPECT_EQ(readRecord(*m_card, 2), SC_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(g_length, 10);
  EXPECT_EQ(toHex(g_buffer, 3), "00 01 EE");
  expect({{"00 CA 9F 7F 00", "01 02 03 04 90 00"}});
  g_length = 2;
  EXPECT_EQ(m_card->GetData(0x9F7Fu, g_buffer, &g_length), SC_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(g_length, 4);
  expect({{"00 84 00 00 08", "*8 90 00"}, {"00 84 00 00 08", "*8@8 90 00"}, {"00 84 00 00 08", "*8@16 90 00"}});
  std::memset(g_buffer, 0xEE, 32);
  ASSERT_EQ(m_card->GenerateRandomData(g_buffer, 20), SC_OK);
  EXPECT_EQ(toHex(g_buffer, 21), toHex(hex("*20 EE")));
}

TEST_F(CommandOutputs, SelectionFillsHeadersAndTheMfCache)
{
  connect(SC_RF_PROTO_T1, true);
  EXPECT_FALSE(m_card->WasMFHeaderRead());
  expect({{"00 A4 00 00 02 3F 00 00", "62 07 83 02 3F 00 8A 01 05 90 00"}});
  SCFileHeader* h = nullptr;
  ASSERT_EQ(m_card->SelectById(0x3F00, &h), SC_OK);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->GetFid(), 0x3F00);
  ASSERT_NE(m_card->GetMFHeader(), nullptr);
  EXPECT_NE(m_card->GetMFHeader(), h);  // the cache holds its own copy
  EXPECT_TRUE(m_card->GetMFHeader()->CompareTo(h));
  SCFileHeader::Destroy(h);

  expect({{"00 A4 08 00 02 50 00 00", "62 04 83 02 50 00 90 00"}});
  const unsigned short path[] = {0x3F00, 0x5000};
  ASSERT_EQ(m_card->SelectByPath(path, 2, &h), SC_OK);
  EXPECT_EQ(h->GetFid(), 0x5000);
  EXPECT_EQ(m_card->GetMFHeader()->GetFid(), 0x3F00);
  EXPECT_EQ(m_card->GetSelectSupport(), 0x9888u);
  SCFileHeader::Destroy(h);

  // A card that returns no header for the MF: the earlier header is kept.
  expect({{"00 A4 00 00 02 3F 00 00", "90 00"}});
  EXPECT_EQ(m_card->ReadMFHeader(), SC_OK);
  ASSERT_NE(m_card->GetMFHeader(), nullptr);
  m_card->DestroyMFHeader();
  expect({{"00 A4 00 00 02 3F 00 00", "90 00"}});
  EXPECT_EQ(m_card->ReadMFHeader(), SC_OK);
  EXPECT_TRUE(m_card->WasMFHeaderRead());
  EXPECT_EQ(m_card->GetMFHeader(), nullptr);
  EXPECT_TRUE(m_card->UpdateMFHeader(hex("62 04 83 02 3F 00").data(), 6));
  EXPECT_EQ(m_card->GetMFHeader()->GetFid(), 0x3F00);
  m_card->UpdateMFHeader(static_cast<SCFileHeader*>(nullptr));
  EXPECT_FALSE(m_card->WasMFHeaderRead());
  allUsed();
}

TEST_F(CommandOutputs, BlockPinWalksTheCommonLengthsWithinBounds)
{
  connect(SC_RF_PROTO_T0, true);
  DriverCard* d = attachDriver();
  d->minPin = 6;
  d->maxPin = 12;
  expect({});
  script().checkCommands = false;
  script().fallback = [](const Bytes&) { return hex("67 00"); };
  EXPECT_EQ(d->BlockPin(0x01), SC_E_PIN_NOT_BLOCKED);
  std::vector<size_t> lengths;
  for (const Bytes& c : script().sent)
    lengths.push_back(c.size() > 5 ? c[4] : 0);
  EXPECT_EQ(lengths, (std::vector<size_t>{6, 8, 6, 7, 9, 10, 11, 12}));

  // A card that only ever counts down is given up on.
  script().sent.clear();
  script().fallback = [](const Bytes&) { return hex("63 C5"); };
  EXPECT_EQ(d->BlockPin(0x01), SC_E_PIN_NOT_BLOCKED);
  EXPECT_EQ(script().sent.size(), 64u);
}

TEST_F(CommandOutputs, EndlessAnswersEndBounded)
{
  connect(SC_RF_PROTO_T1, true);
  expect({});
  script().checkCommands = false;
  script().fallback = [](const Bytes&) { return hex("*4 63 10"); };
  unsigned char big[2048];
  unsigned short length = sizeof big;
  EXPECT_EQ(m_card->ReadRecord(1, big, &length), SC_OK);
  EXPECT_EQ(script().sent.size(), 256u);
  EXPECT_EQ(length, 1024);

  script().sent.clear();
  script().fallback = [](const Bytes&) { return hex("6C 10"); };
  length = sizeof big;
  EXPECT_EQ(m_card->ReadRecord(1, big, &length), SC_CardStatus(0x6C10));
  EXPECT_LE(script().sent.size(), 4u);

  script().sent.clear();
  script().fallback = [](const Bytes&) { return hex("90 00"); };  // every FID exists
  EXPECT_EQ(m_card->FindUnusedFileIdentifier(nullptr, 0, 0xEFF0), SC_E_FILE_NOT_FOUND);
  EXPECT_LT(script().sent.size(), 2u * 0xEF00u + 4u);
}

TEST_F(CommandOutputs, GenericKeyForms)
{
  connect(SC_RF_PROTO_T1, true);
  expect({});
  EXPECT_EQ(m_card->RsaVerify(nullptr, 0, 1, SC_RSA_VERIFY_PKCS1, SC_HASH_ALGO_SHA256, kData, 3, kData, 3),
            SC_E_UNIMPLEMENTED_FEATURE);
  SCBigNum key;
  EXPECT_EQ(m_card->DhGetPublicKey(key, 1, nullptr), SC_E_UNIMPLEMENTED_FEATURE);
  EXPECT_EQ(m_card->DhSetPublicKey(key, 1, SC_HASH_ALGO_NONE), SC_E_UNIMPLEMENTED_FEATURE);
  SCDssParams dss;
  EXPECT_EQ(m_card->DhGroupRead(dss, 1, nullptr), SC_E_UNIMPLEMENTED_FEATURE);
  EXPECT_EQ(m_card->DhGroupImport(dss, 1, 1, 0, 0, nullptr), SC_E_UNIMPLEMENTED_FEATURE);
  EXPECT_EQ(m_card->RsaSign(nullptr, 0, 1, SC_RSA_SIGN_PKCS1, SC_HASH_ALGO_NONE, 0, kData, 3, g_buffer, &g_length),
            SC_E_UNIMPLEMENTED_FEATURE);
  EXPECT_EQ(m_card->GetCardFreeSpace(), SC_E_UNSUPPORTED_FEATURE);
  EXPECT_EQ(m_card->DeleteCard(), SC_E_UNIMPLEMENTED_FEATURE);
  EXPECT_EQ(m_card->ListFiles(nullptr, 0), SC_E_UNSUPPORTED_FEATURE);
  EXPECT_EQ(m_card->GetCardSerialNumber(g_buffer, 16), SC_E_UNSUPPORTED_FEATURE);
  unsigned short k = 0, c = 0;
  EXPECT_EQ(m_card->GetAuthParams(&k, &c), SC_OK);
  EXPECT_EQ(k, 16);
  EXPECT_EQ(c, 8);
  EXPECT_TRUE(script().sent.empty());

  DriverCard* d = attachDriver();
  d->recovered = hex("01 02 03");
  EXPECT_EQ(d->RsaVerify(nullptr, 0, 1, SC_RSA_VERIFY_PKCS1, SC_HASH_ALGO_NONE, kData, 3, hex("01 02 03").data(), 3),
            SC_OK);
  EXPECT_EQ(d->RsaVerify(nullptr, 0, 1, SC_RSA_VERIFY_PKCS1, SC_HASH_ALGO_NONE, kData, 3, hex("01 02").data(), 2),
            SC_E_CRYPT_ERROR);
  EXPECT_EQ(d->RsaVerify(nullptr, 0, 1, SC_RSA_VERIFY_PKCS1, SC_HASH_ALGO_NONE, kData, 3, hex("01 02 04").data(), 3),
            SC_E_CRYPT_ERROR);
  d->recoverResult = SC_E_INSUFFICIENT_BUFFER;
  EXPECT_EQ(d->RsaVerify(nullptr, 0, 1, SC_RSA_VERIFY_PKCS1, SC_HASH_ALGO_NONE, kData, 3, kData, 3),
            SC_E_UNSUPPORTED_KEY_LENGTH);
}

TEST_F(CommandOutputs, AccessConditionsAlongAPath)
{
  connect(SC_RF_PROTO_T1, true);
  expect({});
  const unsigned short relative[] = {0x5000};
  SCAccessInfo info;
  EXPECT_EQ(m_card->AnalyseAccessConditions(relative, 1, &info, 1, nullptr, 0, false, nullptr), SC_E_BAD_USAGE);
  const unsigned short path[] = {0x3F00, 0x5000, 0x5015};
  SCFileHeader file(SC_FH_FCP), parent(SC_FH_FCP);
  file.SetFid(0x5015);
  parent.SetFid(0x4000);
  SCFileHeader* headers[2] = {&file, &parent};
  EXPECT_EQ(m_card->AnalyseAccessConditions(path, 3, &info, 1, headers, 2, false, nullptr), SC_E_MISMATCHED_HEADER);
  parent.SetFid(0x5000);
  // The generic header encodes no access rules.
  EXPECT_EQ(m_card->AnalyseAccessConditions(path, 3, &info, 1, headers, 2, false, nullptr), SC_E_UNSUPPORTED_FEATURE);
  EXPECT_TRUE(script().sent.empty());
  // Without a header the file is selected, and the header handed over when asked.
  SCFileHeader* none[1] = {nullptr};
  expect({{"00 A4 08 00 04 50 00 50 15 00", "62 04 83 02 50 15 90 00"}});
  EXPECT_EQ(m_card->AnalyseAccessConditions(path, 3, nullptr, 0, none, 1, true, nullptr), SC_OK);
  ASSERT_NE(none[0], nullptr);
  EXPECT_EQ(none[0]->GetFid(), 0x5015);
  SCFileHeader::Destroy(none[0]);
  expect({{"00 A4 08 00 04 50 00 50 15 00", "90 00"}});
  EXPECT_EQ(m_card->AnalyseAccessConditions(path, 3, &info, 1, nullptr, 0, false, nullptr), SC_E_UNSUPPORTED_FEATURE);
  allUsed();
}

}  // namespace
