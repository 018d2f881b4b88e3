// Hash-pair lists from hostile texts: the input is cut at its first zero into
// the algorithm text and, after it, the digest text. Making the list answers
// 0 with a list or 161 with nothing handed out; a list holds no more pairs
// than either text has items, and each digest is an item of the digest text.
#include <cstdint>
#include <string>

#include "src/api/core/hashlistapi.h"
#include "tools/fuzz/roundtrip.h"

namespace {

std::size_t items(const std::string& text)
{
  if (text.empty())
    return 0;
  std::size_t n = 1;
  for (std::size_t i = 0; i + 1 < text.size(); ++i)
    n += text[i] == ';';
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > 8192)
    return 0;
  const std::string all(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = all.find('\0');
  const std::string keys = all.substr(0, cut);
  const std::string values = cut == std::string::npos ? std::string() : all.substr(cut + 1).c_str();
  HashPairList* list = nullptr;
  const int rc = mrvCreateHashPairListAPI(keys.c_str(), values.c_str(), &list);
  FUZZ_CHECK(rc == 0 || rc == 161);
  FUZZ_CHECK((rc == 0) == (list != nullptr));
  if (list == nullptr)
    return 0;
  FUZZ_CHECK(list->size() <= items(keys) && list->size() <= items(values));
  HashAlgo a;
  std::string digest;
  std::size_t n = 0;
  while (list->getNext(&a, digest)) {
    ++n;
    FUZZ_CHECK(digest.find(';') == std::string::npos);
    FUZZ_CHECK(digest.empty() || values.find(digest) != std::string::npos);
  }
  FUZZ_CHECK(n == list->size());
  FUZZ_CHECK(mrvDeleteObjectAPI(list) == 0);
  return 0;
}
