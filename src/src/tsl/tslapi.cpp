#include "src/src/tsl/tslapi.h"

#include <cstring>

#include "src/api/core/callframe.h"
#include "src/api/core/mrvexception.h"
#include "src/src/tsl/tslmanager.h"

namespace {

int invalid(const char* text)
{
  mrvframe::keepText(text);
  return 20;
}

}  // namespace

int mrvInitTSLManagerAPI(const void* seed, long seedLength, const char* dbDir)
{
  if (seedLength < 0)
    return 20;
  return mrvGuardFamily([&]() {
    TSLManager* m = TSLManager::getInstance();
    m->initSeed(seed, static_cast<std::size_t>(seedLength));
    m->setMrvDbDir(dbDir);
    return 0;
  });
}

int mrvGetTSLFilenameAPI(const char* countryCode, char* filename)
{
  if (countryCode == nullptr)
    return invalid("countryCode == NULL");
  if (filename == nullptr)
    return invalid("filename == NULL");
  return mrvGuardFamily([&]() {
    const std::string path = TSLManager::getInstance()->storagePathOf(countryCode);
    std::memcpy(filename, path.c_str(), path.size() + 1);
    return 0;
  });
}

int mrvEnumerateTSLAPI(const char** countryCode, const char** url, int* state, long* age)
{
  if (countryCode == nullptr)
    return invalid("countryCode == NULL");
  return mrvGuardFamily([&]() {
    TSLManager::getInstance()->enumerateTSL(countryCode, url, state, age);
    return 0;
  });
}

int mrvRemoveTSLAPI(const char* countryCode)
{
  if (countryCode == nullptr)
    return invalid("countryCode == NULL");
  return mrvGuardFamily([&]() {
    TSLManager::getInstance()->removeTSL(countryCode);
    return 0;
  });
}

int mrvLoadAllTSLAPI()
{
  return mrvGuardFamily([&]() {
    const int flags = TSLManager::getInstance()->loadAllTSL();
    if (flags & 0x20000)
      return 189;
    if (flags & 0x40000)
      return 191;
    return 0;
  });
}

int mrvInstallTSLAPI(const char* path)
{
  if (path == nullptr)
    return invalid("path == NULL");
  return mrvGuardFamily([&]() {
    TSLManager::getInstance()->installTSL(std::string(path));
    return 0;
  });
}

int mrvNetGetTSLAPI(const char* countryCode)
{
  if (countryCode == nullptr)
    return invalid("countryCode == NULL");
  return mrvGuardPrepared([&]() { return TSLManager::getInstance()->downloadTSL(countryCode); });
}

int mrvDownloadTSLAPI()
{
  return mrvGuardFamily([&]() {
    TSLManager* m = TSLManager::getInstance();
    m->downloadEUAndPLTsl();
    if (!m->isLoaded(TSL::euTerritoryCode))
      return 189;
    if (!m->isLoaded(TSL::plTerritoryCode))
      return 191;
    return 0;
  });
}

int mrvStopDownloadingTSLAPI() { return 0; }

// The logged entry points are made in the interface library (src/api/core/mrvlog.cpp).
