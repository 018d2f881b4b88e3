// Cutting a remote-signing token's entry out of arbitrary cloud-token files.
// Input: the chosen certificate label (the 59-character SHA-1 text the
// module shows, or anything else) up to the first NUL, then the file. No
// input may crash or hang; when an entry is found, the cut keeps every byte
// outside it, the result parses as the old document less that one entry, and
// the file written holds exactly that text.
#include <QByteArray>
#include <QCryptographicHash>

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include <cpptoml.h>

#include "src/pkcs11/pkcs11impl/cloud/cloudconfig.h"
#include "tolvo/TolvoConfig.h"
#include "tolvo/TolvoConfigFile.h"
#include "scratch_file.h"


namespace {

const std::string& scratchFile() { return tolvofuzz::scratchFile("tolvo_delete_entry"); }

std::string labelOf(const std::string& devId)
{
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray(devId.data(), static_cast<int>(devId.size())), QCryptographicHash::Sha1);
  return digest.toHex(' ').toUpper().toStdString();
}

size_t tokenCount(const std::string& text)
{
  try {
    const auto root = novaricloud::parseCloudConfigText(text);
    const auto array = root->get_table_array("tolvoToken");
    return array ? array->get().size() : 0;
  } catch (const std::exception&) {
    return SIZE_MAX;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  const std::string label = nul == std::string::npos ? std::string() : input.substr(0, nul);
  const std::string text = nul == std::string::npos ? input : input.substr(nul + 1);

  tolvofile::TokenEntry entry;
  // Any device id matches an empty label, so that every file with an entry
  // is cut somewhere.
  const bool found = tolvofile::findTokenEntry(
      text, [&](const std::string& devId) { return label.empty() || labelOf(devId) == label; }, entry);
  if (!found)
    return 0;
  FUZZ_CHECK(entry.begin < entry.end && entry.end <= text.size());
  // The cut starts at the entry's header line.
  const size_t header = text.find_first_not_of(" \t", entry.begin);
  FUZZ_CHECK(header < entry.end && text.compare(header, 2, "[[") == 0);
  const std::string cut = tolvofile::withoutTokenEntry(text, entry);
  FUZZ_CHECK(cut.size() == text.size() - (entry.end - entry.begin));
  FUZZ_CHECK(cut.compare(0, entry.begin, text, 0, entry.begin) == 0);
  FUZZ_CHECK(cut.compare(entry.begin, std::string::npos, text, entry.end, std::string::npos) == 0);

  const std::string& path = scratchFile();
  FUZZ_CHECK(tolvofile::replaceFile(path, text));
  const size_t before = tokenCount(text);
  const bool removed = tolvofile::removeTokenEntry(path, text, entry);
  std::string now;
  bool exists = false;
  FUZZ_CHECK(tolvofile::readWhole(path, now, exists) && exists);
  if (removed) {
    FUZZ_CHECK(now == cut);
    FUZZ_CHECK(before != SIZE_MAX && tokenCount(now) == before - 1);
  } else {
    FUZZ_CHECK(now == text);
  }
  return 0;
}
