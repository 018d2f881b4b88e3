/*
 * Answers each device call with 0 and leaves the output buffers untouched, so waitForVorta returns
 * false at its first check, without sleeping.
 */
#include "vorta.h"

#include <chrono>
#include <thread>

int VtIsCompatible(int)
{
  return 0;
}

int VtGetVortaInfo(int, int, unsigned char*)
{
  return 0;
}

int VtGetTMRInfo(const unsigned char*, int, int, unsigned char*)
{
  return 0;
}

int VtGetLastError()
{
  return 0;
}

bool KeyManager::waitForVorta()
{
  constexpr int kInterfaceVersion = 0x0203;
  if (!VtIsCompatible(kInterfaceVersion))
    return false;
  unsigned char record[VORTA_DEVICE_RECORD_SIZE];
  // Polls once a second; five failed tries take about five seconds.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (VtGetVortaInfo(0, 0, record))
      return true;
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  return false;
}
