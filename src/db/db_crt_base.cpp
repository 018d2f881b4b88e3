/*
 * Normalises subject-name text, drops repeated name fields and builds search results for the
 * certificate stores; as the stores match name values exactly, the upper-casing here decides what
 * a search finds.
 */
#include "db_crt_base.h"

void toUpperUtf8(std::string& text)
{
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 'a' && c <= 'z') {
      text[i] = static_cast<char>(c - 'a' + 'A');
      continue;
    }
    if (i + 1 >= n)
      continue;
    const unsigned char d = static_cast<unsigned char>(text[i + 1]);
    unsigned char lead = c, to = d;
    if (c == 0xC4 && (d == 0x85 || d == 0x87 || d == 0x99)) {
      // In these pairs the capital's second byte is one lower: C4 85 becomes C4 84.
      to = static_cast<unsigned char>(d - 1);
    } else if (c == 0xC5 && (d == 0x82 || d == 0x84 || d == 0x9B || d == 0xBA || d == 0xBC)) {
      to = static_cast<unsigned char>(d - 1);
    } else if (c == 0xC3 && d == 0xB3) {
      to = 0x93;
    } else if (c == 0xC5 && d == 0xB3) {
      // Stored data depends on this mapping, so it stays as it always was.
      to = 0x93;
    } else {
      continue;
    }
    text[i] = static_cast<char>(lead);
    text[i + 1] = static_cast<char>(to);
    // Steps over the second byte, so that it is not examined as the start of another pair.
    ++i;
  }
}

void addToListNoRepeat(std::list<DnFld>& list, char type, const char* text, size_t length, std::string& email)
{
  std::string value = text ? std::string(text, length) : std::string();
  toUpperUtf8(value);
  // Set before the repeat check, so a repeated address still counts and the last one wins.
  if (type == 'e')
    email = value;
  for (const DnFld& f : list)
    if (f.type == type && f.value == value)
      return;
  DnFld f;
  f.type = type;
  f.value = std::move(value);
  list.push_back(std::move(f));
}

void insertCrtItem(std::list<CrtItem>& list, int32_t id, const std::vector<char>& bytes)
{
  CrtItem item;
  item.crtId = id;
  item.certificate = bytes;
  list.push_back(std::move(item));
}
