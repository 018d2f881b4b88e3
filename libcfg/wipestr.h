// Texts read from a configuration may be PINs or passwords: the parser and
// the getters keep them in buffers that are zeroed before they are emptied,
// dropped or replaced by a larger one.
#ifndef LIBCFG_WIPESTR_H
#define LIBCFG_WIPESTR_H

#include <cstddef>
#include <string>
#include <strings.h>

#include "StrUtils.h"

// Zeroes the text and empties the string; its capacity stays. Only the
// text is wiped (a line buffer is wiped once per line, whatever its capacity):
// a buffer is emptied through here every time, so what lies past its text
// holds no value.
inline void cfgWipe(std::string& s)
{
  if (!s.empty()) ZeroizeMemory(&s[0], s.size());
  s.clear();
}

// Appends `n` characters; a buffer too small is replaced by one at least
// twice as large and the old one is wiped, so growing leaves no copy in
// freed memory.
inline void cfgAppendWiping(std::string& out, const char* text, std::size_t n)
{
  if (n > out.capacity() - out.size()) {
    std::string larger;
    const std::size_t doubled = 2 * out.capacity();
    larger.reserve(out.size() + n > doubled ? out.size() + n : doubled);
    larger.append(out);
    cfgWipe(out);
    out.swap(larger);
  }
  out.append(text, n);
}

inline void cfgAppendWiping(std::string& out, char c) { cfgAppendWiping(out, &c, 1); }

// Wipes a local text on every way out of its scope.
class CfgWipeGuard {
public:
  explicit CfgWipeGuard(std::string& s) : m_s(s) {}
  ~CfgWipeGuard() { cfgWipe(m_s); }
  CfgWipeGuard(const CfgWipeGuard&) = delete;
  CfgWipeGuard& operator=(const CfgWipeGuard&) = delete;

private:
  std::string& m_s;
};

// Whether an option's name marks its value as a secret (a PIN, a PUK or a
// password): the messages about such an option show its value masked.
inline bool cfgIsSecretName(const char* name)
{
  static const char* const kMarks[] = {"pin", "puk", "password", "haslo"};
  if (!name) return false;
  for (const char* p = name; *p; ++p)
    for (const char* mark : kMarks)
      if (strncasecmp(p, mark, std::char_traits<char>::length(mark)) == 0) return true;
  return false;
}

// The text shown for a value in a message.
inline const char* cfgShownValue(const char* name, const char* value)
{
  return cfgIsSecretName(name) ? "***" : value;
}

#endif
