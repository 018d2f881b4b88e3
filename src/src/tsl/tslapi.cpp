/*
 * Exposes the single TSLManager instance through plain C functions that answer with integer codes.
 * Null pointers and bad lengths are turned away with 20 before a guard is entered; the manager's
 * work then runs as a lambda inside the guard, and the lambda's return value is the result code.
 * State lives in the manager, so calls affect one another: lists loaded or signers set through one
 * function are what the others see.
 */
#include "src/src/tsl/tslapi.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "src/api/core/callframe.h"
#include "src/api/core/mrvexception.h"
#include "src/src/tsl/tslmanager.h"

namespace {

// Keeps the text for the caller and yields 20 in one expression, so that a parameter check can
// simply return it.
int invalid(const char* text)
{
  mrvframe::keepText(text);
  return 20;
}

}  // namespace

int mrvInitTSLManagerAPI(const void* seed, long seedLength, const char* dbDir)
{
  // Cast to size_t below, a negative length would become a huge one.
  if (seedLength < 0)
    return 20;
  return mrvGuardFamily([&]() {
    TSLManager* m = TSLManager::getInstance();
    m->initSeed(seed, static_cast<std::size_t>(seedLength));
    // The directory must be set before loadSettings, which reads the configuration store found
    // there.
    m->setMrvDbDir(dbDir);
    m->loadSettings();
    return 0;
  });
}

int mrvGetTSLFilenameExAPI(const char* countryCode, char* filename, long filenameLen)
{
  if (countryCode == nullptr)
    return invalid("countryCode == NULL");
  if (filename == nullptr)
    return invalid("filename == NULL");
  if (filenameLen < 1)
    return invalid("filenameLen < 1");
  return mrvGuardFamily([&]() {
    const std::string path = TSLManager::getInstance()->storagePathOf(countryCode);
    // size() leaves out the zero: a path of 10 characters needs a buffer of 11, and with 10 the
    // test 10 >= 10 answers 120.
    if (path.size() >= static_cast<unsigned long>(filenameLen))
      return 120;
    std::memcpy(filename, path.c_str(), path.size() + 1);
    return 0;
  });
}

// The unsized form trusts the caller for the documented maximum only.
int mrvGetTSLFilenameAPI(const char* countryCode, char* filename)
{
  return mrvGetTSLFilenameExAPI(countryCode, filename, MRV_TSL_FILENAME_MAX);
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
    // The EU bit is tested first, so 189 is the answer when both bits are set.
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
  // Unlike its neighbours this passes on the manager's own code, since downloadTSL reports
  // failures as a return value.
  return mrvGuardPrepared([&]() { return TSLManager::getInstance()->downloadTSL(countryCode); });
}

int mrvDownloadTSLAPI()
{
  return mrvGuardFamily([&]() {
    TSLManager* m = TSLManager::getInstance();
    // The download results are dropped in there, so success is judged by which lists are loaded
    // afterwards.
    m->downloadEUAndPLTsl();
    if (!m->isLoaded(TSL::euTerritoryCode))
      return 189;
    if (!m->isLoaded(TSL::plTerritoryCode))
      return 191;
    return 0;
  });
}

int mrvStopDownloadingTSLAPI() { return 0; }

int mrvSetEuTSLSignersAPI(const char* sha256Digests)
{
  if (sha256Digests == nullptr)
    return invalid("sha256Digests == NULL");
  return mrvGuardFamily([&]() {
    // Digests gather here and reach the manager only after the whole text has parsed, which is why
    // a bad item changes nothing.
    std::vector<std::string> digests;
    const std::string text = sha256Digests;
    std::size_t from = 0;
    while (from <= text.size()) {
      std::size_t to = text.find(';', from);
      if (to == std::string::npos)
        to = text.size();
      const std::size_t first = text.find_first_not_of(" \t", from);
      // Blank items are passed over, so an empty or blank text is the empty set.
      if (first < to) {
        // For " ab ;" the separator is at 4, first is 1 and the last non-blank is 2, giving length
        // 2 + 1 - 1 = 2, "ab". A blank item never gets here: its search stops at the separator or
        // finds nothing.
        const std::string item = text.substr(first, text.find_last_not_of(" \t", to - 1) + 1 - first);
        std::string raw;
        if (!TSLManager::sha256FromHex(item, raw))
          throw MrvApiException(20, "Niepoprawny skrót SHA-256 certyfikatu: " +
                                        (item.size() <= 80 ? item : item.substr(0, 80) + "..."));
        digests.push_back(raw);
      }
      from = to + 1;
    }
    TSLManager::getInstance()->setEuListSigners(digests);
    return 0;
  });
}

int mrvGetEuTSLSignersAPI(char** sha256Digests, long* length)
{
  if (sha256Digests == nullptr)
    return invalid("sha256Digests == NULL");
  if (length == nullptr)
    return invalid("length == NULL");
  return mrvGuardFamily([&]() {
    std::string text;
    for (const std::string& d : TSLManager::getInstance()->getEuListSigners())
      text += (text.empty() ? "" : ";") + TSLManager::sha256ToHex(d);
    // The unique_ptr owns the buffer until both outputs are written.
    std::unique_ptr<char[]> copy(new char[text.size() + 1]);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    *sha256Digests = copy.release();
    *length = static_cast<long>(text.size());
    return 0;
  });
}

// The logged entry points are made in the interface library (src/api/core/mrvlog.cpp).
