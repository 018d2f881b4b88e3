#pragma once
// Shared material of the cloud-token configuration tests: a scratch folder
// with the file, Python's tomllib as the independent reader (values at dotted
// paths, and a line diff against the old text that must show exactly the
// expected added and removed lines), certificates made by openssl, and a way
// to make file modes bind a test that runs as root.
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "suite_cli.h"
#include "suite_need.h"
#include "tolvo/TolvoConfig.h"

namespace tolvocfgtest {

// argv: new file, old file, expectations (JSON: "values" a list of [path,
// value] with the path a list of keys and indices, "missing" a list of paths,
// "added" and "removed" lists of lines, or "any" to skip the diff).
inline const char kChecker[] = R"PY(
import difflib, json, sys, tomllib
new = open(sys.argv[1], 'rb').read().decode('utf-8')
old = open(sys.argv[2], 'rb').read().decode('utf-8')
want = json.load(open(sys.argv[3], encoding='utf-8'))
doc = tomllib.loads(new)
def at(path):
    v = doc
    for k in path:
        v = v[k]
    return v
errors = []
for path, value in want.get('values', []):
    try:
        got = at(path)
    except (KeyError, IndexError, TypeError):
        got = '<missing>'
    if got != value:
        errors.append('%r is %r, expected %r' % (path, got, value))
for path in want.get('missing', []):
    try:
        errors.append('%r is %r, expected nothing' % (path, at(path)))
    except (KeyError, IndexError, TypeError):
        pass
if want.get('added', 'any') != 'any':
    a, b = old.split('\n'), new.split('\n')
    added, removed = [], []
    for op, i1, i2, j1, j2 in difflib.SequenceMatcher(None, a, b, autojunk=False).get_opcodes():
        if op in ('replace', 'delete'):
            removed += a[i1:i2]
        if op in ('replace', 'insert'):
            added += b[j1:j2]
    if sorted(added) != sorted(want['added']) or sorted(removed) != sorted(want.get('removed', [])):
        errors.append('diff: added %r removed %r' % (added, removed))
if errors:
    sys.exit('\n'.join(errors))
print('ok')
)PY";

// Runs `call` on a thread of its own without CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH, so that file modes bind a root test as they bind a
// user. The capabilities end with the thread.
inline void withoutDacOverride(const std::function<void()>& call, std::string& error)
{
  std::thread thread([&] {
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) {
      error = std::string("capget: ") + std::strerror(errno);
      return;
    }
    for (const unsigned cap : {unsigned(CAP_DAC_OVERRIDE), unsigned(CAP_DAC_READ_SEARCH)}) {
      data[cap / 32].effective &= ~(1u << (cap % 32));
      data[cap / 32].permitted &= ~(1u << (cap % 32));
      data[cap / 32].inheritable &= ~(1u << (cap % 32));
    }
    if (::syscall(SYS_capset, &header, data) != 0) {
      error = std::string("capset: ") + std::strerror(errno);
      return;
    }
    call();
  });
  thread.join();
}

// Certificates of the whole test program: keys A and B; A1 and A2 two
// certificates of key A (serials 1 and 2, authority 1), B1 of key B
// (serial 3), C1 of a third key with serial 1 from authority 2. Each as DER
// (x.der), one-line Base64 (x.b64) and PEM (x.pem).
struct Certs {
  suitetest::ScratchDir dir;
  bool ok = false;
  static const Certs& get()
  {
    static Certs* c = new Certs();
    return *c;
  }
  std::string b64(const char* name) const
  {
    return suitetest::readFile<std::string>(dir.file(name + std::string(".b64")));
  }
  std::string pem(const char* name) const
  {
    return suitetest::readFile<std::string>(dir.file(name + std::string(".pem")));
  }

private:
  Certs()
  {
    std::string script =
        "set -e; for ca in ca1 ca2; do openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes "
        "-keyout $ca.key -subj /CN=$ca -days 30 -out $ca.pem; done; "
        "for k in a b c; do openssl genrsa -out $k.key 2048; "
        "openssl req -new -key $k.key -subj /CN=user-$k -out $k.csr; done; "
        "issue() { openssl x509 -req -in $2.csr -CA $3.pem -CAkey $3.key -set_serial $4 -days 30 -out $1.pem; "
        "openssl x509 -in $1.pem -outform DER -out $1.der; openssl base64 -A -in $1.der | tr -d '\\n' > $1.b64; }; "
        "issue A1 a ca1 1; issue A2 a ca1 2; issue B1 b ca1 3; issue C1 c ca2 1";
    std::string out;
    ok = suitetest::run(dir, script, out);
    if (!ok)
      ADD_FAILURE() << out;
  }
};

// `s` as a JSON string, quotes included.
inline std::string js(const std::string& s)
{
  std::string out = "\"";
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

inline std::string tokenEntry(const std::string& devId, const std::string& crt)
{
  return "[[tolvoToken]]\nDEV_ID = \"" + devId + "\"\nCRT = \"" + crt + "\"\n";
}

class ConfigFile : public ::testing::Test {
protected:
  void SetUp() override { SUITE_NEED_PATH("/usr/bin/python3", "python3"); }

  std::string path() const { return dir.file("novariCloud.ini"); }
  std::string text() const { return suitetest::readFile<std::string>(path()); }
  void write(const std::string& t) const { suitetest::writeFile(path(), t); }

  // tomllib's verdict on the file against the old text: empty when it agrees.
  std::string check(const std::string& old, const std::string& expectations) const
  {
    suitetest::writeFile(dir.file("old.ini"), old);
    suitetest::writeFile(dir.file("want.json"), expectations);
    suitetest::writeFile(dir.file("check.py"), std::string(kChecker));
    std::string out;
    const bool ok = suitetest::run(dir, "python3 check.py novariCloud.ini old.ini want.json", out);
    return ok ? std::string() : out.empty() ? "checker failed" : out;
  }

  static mode_t modeOf(const std::string& p)
  {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
  }

  // The names in the scratch folder: a temporary file left over shows here.
  std::string listing() const
  {
    std::string out;
    EXPECT_TRUE(suitetest::run(dir, "ls -A", out));
    return out;
  }

  suitetest::ScratchDir dir;
};

}  // namespace tolvocfgtest
