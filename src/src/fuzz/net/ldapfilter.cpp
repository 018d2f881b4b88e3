// LDAP filter templates and value escaping over arbitrary bytes. The first byte
// splits the rest into a template and a value; the value becomes the common
// name, organisation, unit and e-mail address of a name (or, when it reads as
// DER, the name itself). Escaping must stay within three bytes per input byte,
// leave no metacharacter unescaped and decode back to its input; filling a
// template without variables must leave it unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "src/src/names/dnutils.h"
#include "src/src/net/ldapclient.h"

namespace {

[[noreturn]] void fail(const char* what)
{
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

int hexDigit(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

void checkEscaping(const std::string& in)
{
  std::vector<char> out(3 * in.size() + 1, 0);
  const int n = convSpecChars(out.data(), in.data(), static_cast<int>(in.size()));
  if (n < 0 || static_cast<size_t>(n) > 3 * in.size())
    fail("escaped text longer than three bytes per byte");
  std::string back;
  for (int i = 0; i < n; ++i) {
    const char c = out[static_cast<size_t>(i)];
    if (c == 0 || c == '(' || c == ')' || c == '*')
      fail("a metacharacter left unescaped");
    if (c != '\\') {
      back += c;
      continue;
    }
    if (i + 2 >= n)
      fail("a cut escape");
    const int hi = hexDigit(out[static_cast<size_t>(i) + 1]);
    const int lo = hexDigit(out[static_cast<size_t>(i) + 2]);
    if (hi < 0 || lo < 0)
      fail("an escape without two hexadecimal digits");
    back += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  if (back != in)
    fail("escaping does not decode to its input");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0 || size > 4096)
    return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t split = rest.empty() ? 0 : data[0] % (rest.size() + 1);
  const std::string tmpl = rest.substr(0, split);
  const std::string value = rest.substr(split);
  checkEscaping(rest);

  DistinguishedName name;
  if (name.readFromBuff(value.data(), static_cast<long>(value.size()), 0) <= 0) {
    name = DistinguishedName();
    for (char code : {'n', 'o', 'u', 'e'})
      addFieldToDN(name, code, value.data(), static_cast<long>(value.size()), 1, 0);
  }
  const std::string filled = fillFilterWithDnFields(tmpl, name);
  if (tmpl.find('$') == std::string::npos && filled != tmpl)
    fail("a template without variables changed");
  for (const LdapDnFilterItem& item : ldapDnFiltersRef)
    (void)findDnField(name, item.oid.c_str());
  return 0;
}
