// Fuzz target for reader listing over a back end that answers anything: the
// first byte picks how it reports (0 plain, 1 asks for the size in bytes 1-2,
// 2 claims the size in bytes 1-2, 3 fails), the rest is what it writes.
#include "sc_reader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The list callback has no context argument, so the input reaches it through these globals. They
// borrow the fuzzer's buffer and must be set before GetReaderList is called.
const uint8_t* g_data = nullptr;
size_t g_size = 0;

void check(bool ok)
{
  if (!ok) std::abort();
}

// The overrides do nothing and leave their output arguments untouched; only the name passed to the
// base class matters here.
class FuzzReader : public SCReader {
public:
  explicit FuzzReader(const char* name) : SCReader(name) {}

protected:
  long _Init(unsigned long*) override { return SC_OK; }
  long _Release() override { return SC_OK; }
  long _WaitForChange(unsigned int, bool) override { return 0; }
  long _Connect(unsigned long*) override { return SC_OK; }
  long _Disconnect(unsigned long*) override { return SC_OK; }
  long _CardState(unsigned char*, unsigned int*) override { return SC_OK; }
  long _Lock() override { return SC_OK; }
  long _Unlock() override { return SC_OK; }
  long _TransmitAPDU(unsigned char const*, unsigned int, unsigned char*, unsigned int*) override { return SC_OK; }
};

// On entry *size is the room in buffer, on return the size reported.
long fuzzList(char* buffer, unsigned int* size, unsigned int)
{
  if (g_size < 3)
    return SC_E_NO_READER_SUBSYSTEM;
  const unsigned int mode = g_data[0] & 3;
  // High byte first: 01 00 claims 256.
  const unsigned int claimed = (static_cast<unsigned int>(g_data[1]) << 8) | g_data[2];
  const unsigned int payload = static_cast<unsigned int>(g_size - 3);
  if (mode == 3)
    return SC_E_COMM_FAILED;
  if (mode == 1) {
    *size = claimed;
    return SC_E_INSUFFICIENT_BUFFER;
  }
  // The copy stays within the caller's room in every mode. Mode 2 then reports the claimed size
  // instead, which may be more or less than what was written.
  const unsigned int n = payload < *size ? payload : *size;
  std::memcpy(buffer, g_data + 3, n);
  *size = mode == 2 ? claimed : n;
  return SC_OK;
}

SCReader* fuzzCreate(const char* name) { return new FuzzReader(name); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  // Registration is process-wide, so it happens on the first input only. PC/SC is removed first so
  // that its readers do not mix with the fuzzed list.
  static bool registered = [] {
    SCReader::DeleteDriverSubsystem("PC/SC");
    return SCReader::AddExternalDriverSubsystem("FUZZ", fuzzList, fuzzCreate, nullptr);
  }();
  check(registered);
  g_data = data;
  g_size = size;
  char* list = nullptr;
  // Listing must succeed and return a list even when the back end reports failure.
  check(SCReader::GetReaderList(&list, 0) == SC_OK && list != nullptr);
  // Names follow one another, each ended by a zero, and an empty name ends the list: "A", "B", ""
  // takes two rounds.
  for (const char* p = list; *p != '\0'; p += std::strlen(p) + 1) {
    SCReader* reader = nullptr;
    check(SCReader::CreateReaderContext(p, &reader, 0) == SC_OK && reader != nullptr);
    check(std::strcmp(reader->GetName(), p) == 0);
    delete reader;
  }
  SCReader::FreeReaderList(list);
  return 0;
}
