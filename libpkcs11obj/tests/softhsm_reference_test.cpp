// Reference: the same create and set templates given to SoftHSM as session
// objects (through python3-pykcs11) and to our object model. Where the
// PKCS#11 v2.40 object tables fix the answer, both must refuse or both accept.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "p11object.h"
#include "suite_cli.h"
#include "suite_need.h"

namespace {

struct Attr {
  CK_ATTRIBUTE_TYPE type;
  char kind;  // 'u' CK_ULONG, 'b' boolean, 'x' bytes
  std::vector<unsigned char> bytes;
  CK_ULONG number;
};

Attr U(CK_ATTRIBUTE_TYPE t, CK_ULONG v) { return {t, 'u', {}, v}; }
Attr B(CK_ATTRIBUTE_TYPE t, bool v) { return {t, 'b', {static_cast<unsigned char>(v)}, 0}; }
Attr X(CK_ATTRIBUTE_TYPE t, std::vector<unsigned char> v) { return {t, 'x', std::move(v), 0}; }

struct Row {
  const char* name;
  bool setTemplate;  // applied to an existing data object instead of created
  std::vector<Attr> attrs;
  bool differs = false;  // our object model decides otherwise: not compared
};

std::vector<CK_ATTRIBUTE> ours(const std::vector<Attr>& attrs)
{
  std::vector<CK_ATTRIBUTE> t;
  for (const Attr& a : attrs) {
    if (a.kind == 'u')
      t.push_back({a.type, const_cast<CK_ULONG*>(&a.number), sizeof(CK_ULONG)});
    else
      t.push_back({a.type, const_cast<unsigned char*>(a.bytes.data()), static_cast<CK_ULONG>(a.bytes.size())});
  }
  return t;
}

std::string hex(const std::vector<unsigned char>& b)
{
  static const char d[] = "0123456789abcdef";
  std::string s;
  for (unsigned char c : b) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

const char* kScript = R"PY(
import sys, PyKCS11
lib = PyKCS11.PyKCS11Lib()
lib.load(sys.argv[1])
slot = lib.getSlotList(tokenPresent=True)[0]
s = lib.openSession(slot, PyKCS11.CKF_SERIAL_SESSION | PyKCS11.CKF_RW_SESSION)
s.login("1234")
for line in open(sys.argv[2]):
    name, mode, attrs = line.rstrip("\n").split(";")
    t = []
    for item in filter(None, attrs.split(",")):
        typ, kind, val = item.split(":")
        typ = int(typ)
        if kind == "u": t.append((typ, int(val)))
        elif kind == "b": t.append((typ, val == "01"))
        else: t.append((typ, bytes.fromhex(val)))
    rv = 0
    try:
        if mode == "set":
            o = s.createObject([(PyKCS11.CKA_CLASS, PyKCS11.CKO_DATA), (PyKCS11.CKA_TOKEN, False)])
            s.setAttributeValue(o, t)
        else:
            s.createObject([(PyKCS11.CKA_TOKEN, False)] + t)
    except PyKCS11.PyKCS11Error as e:
        rv = e.value
    print(name, rv)
)PY";

TEST(P11SoftHsmReference, SameAnswersWhereTheTablesFixThem)
{
  const std::string module = "/usr/lib/softhsm/libsofthsm2.so";
  SUITE_NEED_PATH(module, "softhsm2");
  SUITE_NEED_PROGRAM("softhsm2-util", "softhsm2");
  SUITE_NEED_PROGRAM("/usr/bin/python3", "python3");
  suitetest::ScratchDir dir;
  SUITE_NEED(suitetest::run(dir, "/usr/bin/python3 -c 'import PyKCS11'"), "python module PyKCS11",
             "python3-pykcs11");
  suitetest::writeFile(dir.file("softhsm2.conf"),
                       "directories.tokendir = " + dir.file("tokens") + "\nobjectstore.backend = file\n");
  const std::string env = "SOFTHSM2_CONF='" + dir.file("softhsm2.conf") + "' ";
  ASSERT_TRUE(suitetest::run(dir, "mkdir tokens && " + env +
                                      "softhsm2-util --init-token --free --label ref --pin 1234 --so-pin 1234"));

  const std::vector<unsigned char> der = {0x30, 0x03, 0x02, 0x01, 0x01};
  const std::vector<unsigned char> name = {0x30, 0x00};
  std::vector<unsigned char> modulus(128, 0xC5);
  const std::vector<unsigned char> exponent = {0x01, 0x00, 0x01};
  const std::vector<unsigned char> p256 = {0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};
  const CK_ULONG cert = 1, pub = 2, data = 0, x509 = 0, rsa = 0, ec = 3;
  const Row rows[] = {
      {"data", false, {U(0x0, data), X(0x11, der)}},
      {"x509", false, {U(0x0, cert), U(0x80, x509), X(0x101, name), X(0x11, der)}},
      {"x509-no-subject", false, {U(0x0, cert), U(0x80, x509), X(0x11, der)}},
      {"x509-no-value", false, {U(0x0, cert), U(0x80, x509), X(0x101, name)}},
      {"rsa-public", false, {U(0x0, pub), U(0x100, rsa), X(0x120, modulus), X(0x122, exponent)}},
      {"rsa-public-no-modulus", false, {U(0x0, pub), U(0x100, rsa), X(0x122, exponent)}},
      {"ec-public-no-point", false, {U(0x0, pub), U(0x100, ec), X(0x180, p256)}},
      {"rsa-public-local", false, {U(0x0, pub), U(0x100, rsa), X(0x120, modulus), X(0x122, exponent), B(0x163, true)}},
      {"set-class", true, {U(0x0, cert)}},
      // A secret key created with its value takes the length from it;
      // CKA_VALUE_LEN may not be given on create.
      {"secret-with-value-len", false, {U(0x0, 4), U(0x100, 0x10), X(0x11, modulus), U(0x161, 128)}},
      {"secret-generic", false, {U(0x0, 4), U(0x100, 0x10), X(0x11, modulus)}},
      {"secret-aes", false, {U(0x0, 4), U(0x100, 0x1F), X(0x11, std::vector<unsigned char>(16, 0x4B))}},
      {"secret-aes-with-value-len", false,
       {U(0x0, 4), U(0x100, 0x1F), X(0x11, std::vector<unsigned char>(16, 0x4B)), U(0x161, 16)}},
  };
  std::ostringstream listing;
  for (const Row& r : rows) {
    listing << r.name << ';' << (r.setTemplate ? "set" : "create") << ';';
    for (const Attr& a : r.attrs)
      listing << a.type << ':' << a.kind << ':' << (a.kind == 'u' ? std::to_string(a.number) : hex(a.bytes)) << ',';
    listing << '\n';
  }
  suitetest::writeFile(dir.file("rows.txt"), listing.str());
  suitetest::writeFile(dir.file("ref.py"), std::string(kScript));
  std::string out;
  ASSERT_TRUE(suitetest::run(dir, env + "/usr/bin/python3 ref.py " + module + " rows.txt", out)) << out;
  std::map<std::string, unsigned long> theirs;
  std::istringstream lines(out);
  std::string n;
  unsigned long rv = 0;
  while (lines >> n >> rv) theirs[n] = rv;

  for (const Row& r : rows) {
    ASSERT_TRUE(theirs.count(r.name)) << r.name << "\n" << out;
    std::vector<CK_ATTRIBUTE> t = ours(r.attrs);
    CK_RV mine;
    CPkcs11Object* object = nullptr;
    if (r.setTemplate) {
      const CK_ULONG cls = CKO_DATA;
      CK_ATTRIBUTE d[] = {{0x0, const_cast<CK_ULONG*>(&cls), sizeof cls}};
      ASSERT_EQ(CPkcs11Object::Create(d, 1, &object, 0), CKR_OK);
      mine = object->CheckObjectTemplate(t.data(), t.size(), P11_TEMPLATE_CHECK_SET);
    } else {
      mine = CPkcs11Object::Create(t.data(), t.size(), &object, 0);
    }
    std::unique_ptr<CPkcs11Object> keep(object);
    const std::string what = r.name;
    if (r.differs) {
      EXPECT_EQ(mine, CKR_OK) << what;
      continue;
    }
    EXPECT_EQ(mine == CKR_OK, theirs[r.name] == 0)
        << r.name << ": ours 0x" << std::hex << mine << ", SoftHSM 0x" << theirs[r.name];
    // Only the complete templates are accepted.
    EXPECT_EQ(mine == CKR_OK, what == "data" || what == "x509" || what == "rsa-public" || what == "secret-generic" ||
                                  what == "secret-aes")
        << what;
  }
}

}  // namespace
