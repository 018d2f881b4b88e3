// Patches, guards and the SET OF order of the message engine.
#include "src/api/cms/smimeguards.h"

#include <algorithm>

void smimeWipe(void* p, std::size_t n)
{
  volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
  while (n-- > 0)
    *v++ = 0;
}

ReplaceItem::ReplaceItem(const unsigned char* p, const unsigned char* r, std::size_t n) : length(n)
{
  pattern = new unsigned char[n > 0 ? n : 1];
  replacement = new unsigned char[n > 0 ? n : 1];
  if (n > 0) {
    std::memcpy(pattern, p, n);
    std::memcpy(replacement, r, n);
  }
}

void ReplaceItem::wipe()
{
  smimeWipe(pattern, length);
  smimeWipe(replacement, length);
}

ReplaceItem::~ReplaceItem()
{
  wipe();
  delete[] pattern;
  delete[] replacement;
}

void ReplaceItemListGuard::add(const unsigned char* pattern, const unsigned char* replacement, std::size_t length)
{
  list_.push_back(std::make_unique<ReplaceItem>(pattern, replacement, length));
}

bool ReplaceItemListGuard::allDone() const
{
  return std::all_of(list_.begin(), list_.end(), [](const std::unique_ptr<ReplaceItem>& i) { return i->done; });
}

void ReplaceItemListGuard::release() { list_.clear(); }

int smimeReplaceInStream(GenericFile& file, std::int64_t from, std::int64_t to, ReplaceItemListGuard& items)
{
  std::size_t longest = 0;
  for (auto& i : items.items())
    longest = std::max(longest, i->length);
  if (longest == 0 || to - from < static_cast<std::int64_t>(longest))
    return 0;
  // Each piece overlaps the previous one by longest - 1 bytes.
  const std::size_t piece = std::max<std::size_t>(65536, 2 * longest);
  std::vector<unsigned char> buf(piece);
  std::int64_t pos = from;
  while (pos < to) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(to - pos, static_cast<std::int64_t>(piece)));
    std::uint64_t got = 0;
    if (file.set_pos(pos) != 0 || file.read(want, buf.data(), &got) != 0 || got != want)
      return 59;
    for (auto& i : items.items()) {
      if (i->done || want < i->length)
        continue;
      for (std::size_t k = 0; k + i->length <= want; ++k) {
        if (std::memcmp(buf.data() + k, i->pattern, i->length) != 0)
          continue;
        if (file.set_pos(pos + static_cast<std::int64_t>(k)) != 0 || file.write(i->length, i->replacement) != 0)
          return 62;
        std::memcpy(buf.data() + k, i->replacement, i->length);
        i->done = true;
        break;
      }
    }
    if (pos + static_cast<std::int64_t>(want) >= to)
      break;
    pos += static_cast<std::int64_t>(want - (longest - 1));
  }
  smimeWipe(buf.data(), buf.size());
  (void)file.set_pos(to);
  return 0;
}

int smimeDerSetOrder(const unsigned char* a, std::size_t an, const unsigned char* b, std::size_t bn)
{
  const std::size_t n = std::min(an, bn);
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i])
      return a[i] < b[i] ? -1 : 1;
  const unsigned char* rest = an > bn ? a : b;
  for (std::size_t i = n; i < std::max(an, bn); ++i)
    if (rest[i] != 0)
      return an > bn ? 1 : -1;
  return 0;
}
