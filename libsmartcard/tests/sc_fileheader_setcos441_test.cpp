// SetCOS 4.4.1 headers: types, key sizes, capacity, PIN and key lists, the rule
// writers and the analysis of rule bytes into access conditions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZirizException.h"
#include "scripted_reader.h"
#include "sc_buffer.h"
#include "sc_errors.h"
#include "sc_fileheader_setcos441.h"

namespace {

using scripted::Bytes;
using scripted::hex;
using scripted::toHex;

using Conditions = std::vector<std::uint16_t>;
const Conditions kAlways{0};
const Conditions kNever{};

// A header read from an FCI holding the given objects.
void load(SCFileHeader_SetCOS441& h, const std::string& objects)
{
  Bytes b = hex(objects);
  b.insert(b.begin(), {0x6F, static_cast<unsigned char>(b.size())});
  ASSERT_EQ(h.Read(b.data(), static_cast<unsigned int>(b.size())), SC_OK);
}

std::string value(const SCFileHeader& h, unsigned int tag)
{
  unsigned short n = 0;
  const unsigned char* p = h.GetDataObject(tag, &n);
  return p != nullptr ? toHex(p, n) : "none";
}

Conditions analyse(const SCFileHeader& h, std::uint32_t kind, long* result = nullptr)
{
  SCAccessInfo info;
  info.operation = kind;
  info.AddCondition(0x1234);  // analysis starts from an empty list
  long r = h.AnalyseAccessConditions(info, nullptr);
  if (result != nullptr)
    *result = r;
  return Conditions(info.conditions, info.conditions + info.count);
}

SCSecurityObjectInfo refs(unsigned char user, unsigned char so, unsigned char sys, unsigned char otp = SC_PD_UNUSED)
{
  SCSecurityObjectInfo info;
  info.userPinRef = user;
  info.soPinRef = so;
  info.extAuthKeyRef = sys;
  info.otpPinRef = otp;
  return info;
}

TEST(SetCos441Header, TypesAndKeySizes)
{
  struct Case {
    const char* objects;
    unsigned short type;
    unsigned int bits;
  };
  const Case cases[] = {
    {"82 01 38", SC_FT_DF, 0},
    {"82 01 01", SC_FT_TRANSPARENT, 0},
    {"82 05 02 41 00 1C 05", SC_FT_LINEAR_FIXED, 0},
    {"82 05 05 41 00 10 02", SC_FT_LINEAR_VARIABLE, 0},
    {"82 05 07 41 00 10 02", SC_FT_CYCLIC, 0},
    {"82 05 0A 41 00 1C 04", 300, 128},
    {"82 01 1E", 800, 0},
    {"82 01 11 81 02 01 8A", 111, 640},  // 394 bytes
    {"82 01 11 81 02 01 8B", 111, 768},  // 395
    {"82 01 11 81 02 01 2A", 111, 512},  // 298
    {"82 01 11 81 02 01 2B", 111, 640},  // 299
    {"82 01 11 81 02 01 9A", 111, 768},  // 410
    {"82 01 11 81 02 01 9B", 111, 864},  // 411
    {"82 01 11 81 02 01 F6", 111, 864},  // 502
    {"82 01 11 81 02 01 F7", 111, 1024}, // 503
    {"82 02 01 00", SC_FT_UNKNOWN, 0},
    {"82 03 01 41 00", SC_FT_UNKNOWN, 0},
    {"82 04 01 41 00 10", SC_FT_UNKNOWN, 0},
    {"82 01 09", SC_FT_UNKNOWN, 0},
    {"83 02 50 15", SC_FT_UNKNOWN, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.objects);
    SCFileHeader_SetCOS441 h;
    load(h, c.objects);
    EXPECT_EQ(h.GetType(), c.type);
    EXPECT_EQ(h.GetKeyBits(), c.bits);
    EXPECT_EQ(h.IsKeyFile(), c.type == 111 || c.type == 300);
  }
}

TEST(SetCos441Header, SetType)
{
  struct Case {
    const char* before;
    unsigned short type;
    bool ok;
    const char* descriptor;
  };
  const Case cases[] = {
    {"", SC_FT_DF, true, "38"},
    {"", 111, true, "11"},
    {"", SC_FT_LINEAR_FIXED, true, "02 41 00 00 00"},
    {"", 300, true, "0A 41 00 00 00"},
    {"82 04 01 00 00 1C", SC_FT_LINEAR_VARIABLE, true, "04 41 00 1C 00"},  // 1-4 bytes carried over
    {"82 05 02 41 00 1C 05", SC_FT_LINEAR_FIXED, true, "02 41 00 00 00"},  // five bytes are not
    {"82 05 02 41 00 1C 05", SC_FT_CYCLIC, true, "06 41 00 00 00"},
    {"82 05 02 41 00 1C 05", SC_FT_TRANSPARENT, true, "01"},
    {"82 01 01", 800, true, "1E 41 00 00 00"},
    {"82 01 01", SC_FT_BER_TLV, false, "01"},
    {"82 01 01", 201, false, "01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " -> " + std::to_string(c.type));
    SCFileHeader_SetCOS441 h;
    load(h, c.before);
    EXPECT_EQ(h.SetType(c.type), c.ok);
    EXPECT_EQ(value(h, 0x82), c.descriptor);
    if (c.ok) {
      EXPECT_EQ(h.GetType(), c.type);
    }
  }
  // Two to four descriptor bytes read as no type, and SetType keeps them.
  SCFileHeader_SetCOS441 h;
  load(h, "82 03 01 99 07");
  EXPECT_EQ(h.GetType(), SC_FT_UNKNOWN);
  EXPECT_TRUE(h.SetType(SC_FT_LINEAR_FIXED));
  EXPECT_EQ(value(h, 0x82), "02 41 07 00 00");
}

TEST(SetCos441Header, KeyFileSizesRoundTrip)
{
  const struct {
    unsigned int modulusBytes, size, bits;
  } cases[] = {{64, 298, 512}, {80, 394, 640}, {96, 410, 768}, {108, 502, 864}, {128, 522, 1024}};
  for (const auto& c : cases) {
    SCFileHeader_SetCOS441 h;
    load(h, "82 01 11");
    ASSERT_TRUE(h.SetKeyBits(c.modulusBytes));
    EXPECT_EQ(h.GetSize(), c.size) << c.modulusBytes;
    EXPECT_EQ(h.GetKeyBits(), c.bits) << c.modulusBytes;
  }
}

TEST(SetCos441Header, DirectoryCapacity)
{
  SCFileHeader_SetCOS441 df;
  load(df, "82 01 38 81 02 00 40");
  unsigned short out = 0;
  EXPECT_EQ(df.GetDirCapacity(&out), 32u);
  EXPECT_EQ(out, 0xFFFF);
  EXPECT_TRUE(df.SetDirCapacity(10));
  EXPECT_EQ(value(df, 0x81), "00 14");
  EXPECT_FALSE(df.SetDirCapacity(0x8000));  // would not fit the size

  SCFileHeader_SetCOS441 ef;
  load(ef, "82 01 01 81 02 00 40");
  EXPECT_EQ(ef.GetDirCapacity(&out), 0u);
  EXPECT_FALSE(ef.SetDirCapacity(10));
  EXPECT_EQ(value(ef, 0x81), "00 40");
}

TEST(SetCos441Header, PinAndKeyDefinitions)
{
  const struct {
    unsigned long long templ;
    long result;
    const char* a5;
  } writes[] = {
    {0x80000010, SC_OK, "C1 06 81 82 87 88 89 8A C2 04 83 84 85 86"},
    {0x8000001A, SC_OK, "C1 06 81 82 87 88 89 8A C2 04 83 84 85 86"},
    {0x80000022, SC_OK, "C1 02 81 82 C2 00"},
    {0x80000023, SC_OK, "C1 01 81 C2 00"},
    {0x80000025, SC_E_UNKNOWN_AC_TEMPLATE, "none"},
    {0x11, SC_E_UNKNOWN_AC_TEMPLATE, "none"},
  };
  for (const auto& w : writes) {
    SCFileHeader_SetCOS441 h;
    load(h, "82 01 38");
    EXPECT_EQ(h.SetPinDefinitions(w.templ), w.result) << std::hex << w.templ;
    EXPECT_EQ(value(h, 0xA5), w.a5) << std::hex << w.templ;
  }

  struct Case {
    const char* a5;
    unsigned char ref;
    bool pin, key;
  };
  const Case cases[] = {
    {"C1 06 81 82 87 88 89 8A C2 04 83 84 85 86", 0x82, true, true},
    {"C1 06 81 82 87 88 89 8A C2 04 83 84 85 86", 0x83, true, true},
    {"C1 06 81 82 87 88 89 8A C2 04 83 84 85 86", 0x85, true, false},
    {"C1 06 81 82 87 88 89 8A C2 04 83 84 85 86", 0x87, false, false},
    {"C2 04 83 84 85 86 C1 02 81 82", 0x82, true, true},  // either order
    {"C2 04 83 84 85 86 C1 02 81 82", 0x83, false, true},
    {"C1 02 81 82 C2 00", 0x81, true, false},
    {"C1 02 81 82", 0x00, true, false},                // no key list
    {"C1 02 81 82 00 C2 01 83", 0x01, true, false},    // key list not right after
    {"C1 09 81 82", 0x01, false, false},               // count past the object
    {"C1 02 81 82 C2 05 83", 0x01, true, false},       // second count past the object
    {"C1", 0x01, false, false},
    {"C1 FF", 0x01, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a5) + " ref " + std::to_string(c.ref));
    SCFileHeader_SetCOS441 h;
    Bytes a5 = hex(c.a5);
    ASSERT_TRUE(h.SetPinDefinitions(a5.data(), static_cast<unsigned short>(a5.size())));
    EXPECT_EQ(h.IsPinReferencePresent(c.ref), c.pin);
    EXPECT_EQ(h.IsKeyReferencePresent(c.ref), c.key);
  }
}

enum Writer { kAuto, kDir, kBinary, kIsf, kKey0, kKey1, kKey2, kKey3 };

long write(SCFileHeader_SetCOS441& h, Writer w, unsigned long long templ, const SCSecurityObjectInfo& info)
{
  switch (w) {
  case kAuto: return h.SetAccessConditions(templ, info);
  case kDir: return h.SetAccessConditionsForDir(templ, info);
  case kBinary: return h.SetAccessConditionsForBinaryFile(templ, info);
  case kIsf: return h.SetAccessConditionsForISF(templ, info);
  case kKey0: return h.SetAccessConditionsForRSAKeyFile(templ, info, 0);
  case kKey1: return h.SetAccessConditionsForRSAKeyFile(templ, info, 1);
  case kKey2: return h.SetAccessConditionsForRSAKeyFile(templ, info, 2);
  case kKey3: return h.SetAccessConditionsForRSAKeyFile(templ, info, 3);
  }
  return 0;
}

TEST(SetCos441Rules, Writers)
{
  const SCSecurityObjectInfo all = refs(0x01, 0x02, 0x03);
  const SCSecurityObjectInfo highUser = refs(0x81, 0x02, 0x03);
  const SCSecurityObjectInfo noSo = refs(0x01, SC_PD_UNUSED, 0x03);
  const SCSecurityObjectInfo userOnly = refs(0x01, SC_PD_UNUSED, SC_PD_UNUSED);
  struct Case {
    const char* name;
    const char* objects;
    Writer writer;
    unsigned long long templ;
    const SCSecurityObjectInfo* info;
    long result;
    const char* rules;  // "none": nothing stored
  };
  const Case cases[] = {
    {"DF 10", "82 01 38", kAuto, 0x80000010, &all, SC_OK, "01 5F"},
    {"DF 20", "82 01 38", kDir, 0x80000020, &all, SC_OK, "01 5F"},
    {"DF 11", "82 01 38", kDir, 0x80000011, &all, SC_OK, "22 40 23 22 07 23 02 07 02 02 20 01"},
    {"DF 11 without SO", "82 01 38", kDir, 0x80000011, &noSo, SC_OK, "22 40 23 22 07 23 02 20 01"},
    {"DF 12", "82 01 38", kDir, 0x80000012, &all, SC_OK, "22 40 23 22 07 23 02 20 01"},
    {"DF 13", "82 01 38", kDir, 0x80000013, &all, SC_OK, "22 07 23 02 07 02 02 20 01"},
    {"DF 13 high user", "82 01 38", kDir, 0x80000013, &highUser, SC_OK, "22 07 23 02 07 02"},
    {"DF 14", "82 01 38", kDir, 0x80000014, &all, SC_OK, "22 07 23 02 20 01"},
    {"DF 1A", "82 01 38", kDir, 0x8000001A, &all, SC_OK, "22 47 23 02 47 02"},
    {"DF 21", "82 01 38", kDir, 0x80000021, &all, SC_OK, "02 03 01 02 47 02 22 47 23"},
    {"DF 22", "82 01 38", kDir, 0x80000022, &all, SC_OK, "02 03 01 22 47 23"},
    {"DF 25", "82 01 38", kDir, 0x80000025, &all, SC_OK, "02 47 01 02 41 02 22 41 23"},
    {"DF 25 user only", "82 01 38", kDir, 0x80000025, &userOnly, SC_OK, "02 47 01"},
    {"DF unknown", "82 01 38", kDir, 0x80000015, &all, SC_E_UNKNOWN_AC_TEMPLATE, "none"},
    {"DF bit set", "82 01 38", kDir, 0x11, &all, SC_E_UNKNOWN_AC_TEMPLATE, "none"},
    // Binary: READ always, UPDATE by CHV, DELETE by SO, READ|UPDATE by SYS.
    {"EF rows", "82 01 01", kAuto, 0x0000 | 0x1 | 0x20 | 0x800 | 0x3000, &all, SC_OK,
     "01 01 02 02 01 02 40 02 22 03 23"},
    {"EF always all", "82 01 01", kBinary, 0xF, &all, SC_OK, "01 43"},
    {"EF nothing", "82 01 01", kBinary, 0, &all, SC_OK, ""},
    {"key psoMode 0", "82 01 11", kAuto, 0x40 | 0x1 | 0x200, &all, SC_OK,
     "01 01 02 04 02 88 32 2A 9E 9A 2A 80 86 01"},
    {"key psoMode 1", "82 01 11", kKey1, 0x40, &all, SC_OK, "8A 3A 2A 9E 9A 02 2A 9E 9A 12 01"},
    {"key psoMode 2", "82 01 11", kKey2, 0x40, &all, SC_OK, "85 31 2A 80 86 01"},
    {"key psoMode 3", "82 01 11", kKey3, 0x40, &all, SC_OK, "85 31 2A 80 86 01"},
    {"key template", "82 01 11", kKey0, 0x80000010, &all, SC_E_UNKNOWN_AC_TEMPLATE, "none"},
    {"ISF 10", "82 05 0A 41 00 1C 04", kIsf, 0x80000010, &all, SC_OK,
     "85 12 DA 02 DA 06 85 12 DA 01 DA 05 86 12 DA 09 DA 0D 02"},
    {"ISF 13 without SO", "82 05 0A 41 00 1C 04", kIsf, 0x80000013, &noSo, SC_OK,
     "85 12 DA 02 DA 06 85 12 DA 01 DA 05"},
    {"ISF 14", "82 05 0A 41 00 1C 04", kIsf, 0x80000014, &all, SC_OK, "85 12 DA 02 DA 06"},
    {"ISF 21", "82 05 0A 41 00 1C 04", kIsf, 0x80000021, &all, SC_OK, "85 12 DA 01 DA 05 86 12 DA 09 DA 0D 02"},
    {"ISF 22", "82 05 0A 41 00 1C 04", kIsf, 0x80000022, &all, SC_OK, "85 12 DA 01 DA 05"},
    {"ISF 25", "82 05 0A 41 00 1C 04", kIsf, 0x80000025, &all, SC_E_UNKNOWN_AC_TEMPLATE, "none"},
    {"linear file", "82 05 02 41 00 1C 05", kAuto, 0x1, &all, SC_E_UNIMPLEMENTED_FEATURE, "none"},
    {"ISF through dispatch", "82 05 0A 41 00 1C 04", kAuto, 0x80000010, &all, SC_E_UNIMPLEMENTED_FEATURE, "none"},
    {"no type", "83 02 50 15", kAuto, 0x1, &all, SC_E_INVALID_FILE_TYPE, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCFileHeader_SetCOS441 h;
    load(h, c.objects);
    EXPECT_EQ(write(h, c.writer, c.templ, *c.info), c.result);
    EXPECT_EQ(value(h, 0x86), c.rules);
  }
}

TEST(SetCos441Rules, WriterAssertions)
{
  const SCSecurityObjectInfo noSys = refs(0x01, 0x02, SC_PD_UNUSED);
  const SCSecurityObjectInfo none = refs(SC_PD_UNUSED, SC_PD_UNUSED, SC_PD_UNUSED);
  const SCSecurityObjectInfo otpOnly = refs(SC_PD_UNUSED, 0x02, 0x03, 0x05);
  const SCSecurityObjectInfo all = refs(0x01, 0x02, 0x03);
  struct Case {
    const char* objects;
    Writer writer;
    unsigned long long templ;
    const SCSecurityObjectInfo* info;
    const char* expression;
  };
  const Case cases[] = {
    {"82 01 38", kDir, 0x80000011, &noSys, "sysKeyRef != SC_PD_UNUSED"},
    {"82 01 38", kDir, 0x80000014, &noSys, "sysKeyRef != SC_PD_UNUSED"},
    {"82 01 38", kDir, 0x80000023, &all, "Nie ma możliwości tworzenia profilu kwalifikowanego"},
    {"82 01 38", kDir, 0x80000024, &all, "Nie ma możliwości tworzenia profilu kwalifikowanego"},
    {"82 01 01", kBinary, 0x10, &none, "userPinRef != SC_PD_UNUSED"},
    {"82 01 01", kBinary, 0x100, &none, "soPinRef != SC_PD_UNUSED"},
    {"82 01 01", kBinary, 0x1000, &noSys, "sysKeyRef != SC_PD_UNUSED"},
    {"82 01 01", kBinary, 0x80000010, &all, "Brak obsługi szablonów uprawnień do plików binarnych"},
    {"82 01 11", kKey0, 0x4, &all, "(SC_AC_EXEC_ALL & templ) == SC_AC_EXEC_CHV"},
    {"82 01 11", kKey0, 0x40 | 0x400, &all, "(SC_AC_EXEC_ALL & templ) == SC_AC_EXEC_CHV"},
    {"82 01 11", kKey0, 0x40, &none, "userPinRef != SC_PD_UNUSED || otPinRef != SC_PD_UNUSED"},
    {"82 01 11", kKey0, 0x40, &otpOnly, "userPinRef != SC_PD_UNUSED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    SCFileHeader_SetCOS441 h;
    load(h, c.objects);
    try {
      write(h, c.writer, c.templ, *c.info);
      ADD_FAILURE() << "no assertion";
    } catch (const ZirizException& e) {
      std::string what = e.what();
      EXPECT_EQ(what.rfind("Assertion ", 0), 0u) << what;
      EXPECT_NE(what.find(c.expression), std::string::npos) << what;
      EXPECT_NE(what.find(" failed in libsmartcard/sc_fileheader_setcos441"), std::string::npos) << what;
    }
    EXPECT_EQ(value(h, 0x86), "none");  // nothing stored
  }

  const SCSecurityObjectInfo noSo = refs(0x01, SC_PD_UNUSED, 0x03);
  const struct {
    unsigned long long templ;
    const char* expression;
  } isf[] = {{0x80000020, "soPinRef != SC_PD_UNUSED"},
             {0x80000021, "soPinRef != SC_PD_UNUSED"},
             {0x0F, "Niepoprawny szablon dla pliku ISF"}};
  for (const auto& c : isf) {
    SCFileHeader_SetCOS441 h;
    load(h, "82 05 0A 41 00 1C 04");
    try {
      h.SetAccessConditionsForISF(c.templ, noSo);
      ADD_FAILURE() << "no assertion for " << std::hex << c.templ;
    } catch (const ZirizException& e) {
      EXPECT_NE(std::string(e.what()).find(c.expression), std::string::npos) << e.what();
    }
  }
}

TEST(SetCos441Rules, GetAccessConditionsIsUnsupported)
{
  SCFileHeader_SetCOS441 h;
  load(h, "82 01 38 86 02 01 5F");
  unsigned long long t = 0x1234;
  EXPECT_EQ(h.GetAccessConditions(&t), SC_E_UNSUPPORTED_FEATURE);
  EXPECT_EQ(t, 0x1234u);
}

TEST(SetCos441Rules, Analysis)
{
  // Life status bytes of 8A: 01 creation, 03 initialisation, 05 operational.
  struct Case {
    const char* name;
    const char* objects;
    std::uint32_t kind;
    Conditions expected;
    long result;
  };
  const Case cases[] = {
    {"DF read without rules", "82 01 38 8A 01 05", SC_AK_READ, kAlways, SC_OK},
    {"EF read without rules", "82 01 01 8A 01 05", SC_AK_READ, kNever, SC_OK},
    {"empty rules", "82 01 01 8A 01 05 86 00", SC_AK_READ, kNever, SC_OK},
    {"plain always", "82 01 01 8A 01 05 86 02 01 01", SC_AK_READ, kAlways, SC_OK},
    {"plain PIN", "82 01 01 8A 01 05 86 03 02 02 81", SC_AK_UPDATE, {0xC081}, SC_OK},
    {"plain PIN masked", "82 01 01 8A 01 05 86 03 02 02 FF", SC_AK_WRITE, {0xC087}, SC_OK},
    {"plain key", "82 01 01 8A 01 05 86 03 22 02 FF", SC_AK_UPDATE, {0x809F}, SC_OK},
    {"AM bit missing", "82 01 01 8A 01 05 86 03 02 01 81", SC_AK_UPDATE, kNever, SC_OK},
    {"alternatives", "82 01 01 8A 01 05 86 06 02 41 01 22 40 23", SC_AK_DELETE, (Conditions{0xC001, 0x8003}),
     SC_OK},
    {"initialisation rule in operation", "82 01 01 8A 01 05 86 03 42 01 01", SC_AK_READ, kNever, SC_OK},
    {"initialisation rule honoured", "82 01 01 8A 01 03 86 03 42 01 01", SC_AK_READ, {0xC001}, SC_OK},
    {"operational rule in initialisation", "82 01 01 8A 01 03 86 03 02 01 01", SC_AK_READ, kNever, SC_OK},
    {"deactivated passes every rule", "82 01 01 8A 01 04 86 02 01 01", SC_AK_READ, kNever, SC_OK},
    {"one-byte rule passed over", "82 01 01 8A 01 05 86 03 00 01 01", SC_AK_READ, kAlways, SC_OK},
    {"rule past the object", "82 01 01 8A 01 05 86 03 01 01 05", SC_AK_READ, kAlways,
     SC_W_INVALID_FILEHDR_FORMAT},
    {"rule header alone past the end", "82 01 01 8A 01 05 86 01 03", SC_AK_READ, kNever,
     SC_W_INVALID_FILEHDR_FORMAT},
    {"append on linear", "82 05 02 41 00 1C 05 8A 01 05 86 03 02 04 01", SC_AK_APPEND, {0xC001}, SC_OK},
    {"append on transparent", "82 01 01 8A 01 05 86 03 02 04 01", SC_AK_APPEND, kNever, SC_OK},
    {"create EF on DF", "82 01 38 8A 01 05 86 03 02 02 01", SC_AK_CREATE_EF, {0xC001}, SC_OK},
    {"create DF on DF", "82 01 38 8A 01 05 86 03 02 04 01", SC_AK_CREATE_DF, {0xC001}, SC_OK},
    {"delete child", "82 01 38 8A 01 05 86 03 02 01 01", SC_AK_DELETE_CHILD, {0xC001}, SC_OK},
    {"terminate on MF", "82 01 38 83 02 3F 00 8A 01 05 86 03 02 20 01", SC_AK_TERMINATE, {0xC001}, SC_OK},
    {"terminate on other DF", "82 01 38 83 02 50 00 8A 01 05 86 03 02 20 01", SC_AK_TERMINATE, kNever, SC_OK},
    {"write key", "82 01 11 8A 01 05 86 03 02 04 01", SC_AK_WRITE_KEY, {0xC001}, SC_OK},
    {"plain rule never answers sign", "82 01 11 8A 01 05 86 03 02 FF 01", SC_AK_SIGN, kNever, SC_OK},
    {"extended 81 00 sign", "82 01 11 8A 01 05 86 02 81 00", SC_AK_SIGN, kAlways, SC_OK},
    {"extended 81 00 decipher", "82 01 11 8A 01 05 86 02 81 00", SC_AK_DECIPHER, kAlways, SC_OK},
    {"extended 81 00 PSO", "82 01 11 8A 01 05 86 02 81 00", SC_AK_PSO, kNever, SC_OK},
    {"extended never answers read", "82 01 11 8A 01 05 86 02 81 00", SC_AK_READ, kNever, SC_OK},
    {"sign-only rule sign", "82 01 11 8A 01 05 86 0B 8A 3A 2A 9E 9A 02 2A 9E 9A 12 01", SC_AK_SIGN, {0xC001},
     SC_OK},
    {"sign-only rule decipher", "82 01 11 8A 01 05 86 0B 8A 3A 2A 9E 9A 02 2A 9E 9A 12 01", SC_AK_DECIPHER, kNever,
     SC_OK},
    {"sign-only rule PSO", "82 01 11 8A 01 05 86 0B 8A 3A 2A 9E 9A 02 2A 9E 9A 12 01", SC_AK_PSO, {0xC001}, SC_OK},
    {"decipher by P2 only", "82 01 11 8A 01 05 86 04 83 11 2A 86", SC_AK_DECIPHER, kAlways, SC_OK},
    {"CLA before INS", "82 01 11 8A 01 05 86 06 85 61 00 2A 80 01", SC_AK_DECIPHER, {0xC001}, SC_OK},
    {"not PSO", "82 01 11 8A 01 05 86 05 84 21 88 9E 01", SC_AK_PSO, kNever, SC_OK},
    {"descriptors past the rule", "82 01 11 8A 01 05 86 04 83 32 2A 9E", SC_AK_SIGN, kNever,
     SC_W_INVALID_FILEHDR_FORMAT},
    // Creation state: fixed answers, rules not read.
    {"creation read EF", "82 01 01 8A 01 01 86 03 02 01 01", SC_AK_READ, kAlways, SC_OK},
    {"creation append EF", "82 01 01 8A 01 01", SC_AK_APPEND, kNever, SC_OK},
    {"creation append linear", "82 05 04 41 00 10 02 8A 01 01", SC_AK_APPEND, kAlways, SC_OK},
    {"creation sign key", "82 01 11 8A 01 01", SC_AK_SIGN, kAlways, SC_OK},
    {"creation sign EF", "82 01 01 8A 01 01", SC_AK_SIGN, kNever, SC_OK},
    {"creation delete anything", "83 02 50 15 8A 01 01", SC_AK_DELETE, kAlways, SC_OK},
    {"creation create DF", "82 01 38 8A 01 01", SC_AK_CREATE_DF, kAlways, SC_OK},
    {"creation terminate DF", "82 01 38 83 02 50 00 8A 01 01", SC_AK_TERMINATE, kNever, SC_OK},
    {"creation terminate MF", "82 01 38 83 02 3F 00 8A 01 01", SC_AK_TERMINATE, kAlways, SC_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCFileHeader_SetCOS441 h;
    load(h, c.objects);
    long r = 0;
    EXPECT_EQ(analyse(h, c.kind, &r), c.expected);
    EXPECT_EQ(r, c.result);
  }
}

// What the writers produce reads back as the conditions they were asked for.
TEST(SetCos441Rules, WrittenRulesAnalyseBack)
{
  const SCSecurityObjectInfo all = refs(0x01, 0x02, 0x03);
  SCFileHeader_SetCOS441 key;
  load(key, "82 01 11 8A 01 05");
  ASSERT_EQ(key.SetAccessConditionsForRSAKeyFile(0x40 | 0x1 | 0x200 | 0x8000, all, 0), SC_OK);
  EXPECT_EQ(analyse(key, SC_AK_READ), kAlways);
  EXPECT_EQ(analyse(key, SC_AK_WRITE_KEY), (Conditions{0xC002}));
  EXPECT_EQ(analyse(key, SC_AK_DELETE), (Conditions{0x8003}));
  for (std::uint32_t k : {SC_AK_SIGN, SC_AK_DECIPHER, SC_AK_PSO})
    EXPECT_EQ(analyse(key, k), (Conditions{0xC001})) << k;

  SCFileHeader_SetCOS441 decipherOnly;
  load(decipherOnly, "82 01 11 8A 01 05");
  ASSERT_EQ(decipherOnly.SetAccessConditionsForRSAKeyFile(0x40, all, 2), SC_OK);
  EXPECT_EQ(analyse(decipherOnly, SC_AK_SIGN), kNever);
  EXPECT_EQ(analyse(decipherOnly, SC_AK_DECIPHER), (Conditions{0xC001}));

  SCFileHeader_SetCOS441 df;
  load(df, "82 01 38 83 02 3F 00 8A 01 05");
  ASSERT_EQ(df.SetAccessConditionsForDir(0x80000021, all), SC_OK);
  EXPECT_EQ(analyse(df, SC_AK_CREATE_EF), (Conditions{0xC001, 0xC002, 0x8003}));
  EXPECT_EQ(analyse(df, SC_AK_DELETE), (Conditions{0xC002, 0x8003}));
  EXPECT_EQ(analyse(df, SC_AK_TERMINATE), kNever);
  EXPECT_EQ(analyse(df, SC_AK_READ), kAlways);

  SCFileHeader_SetCOS441 ef;
  load(ef, "82 01 01 8A 01 05");
  ASSERT_EQ(ef.SetAccessConditionsForBinaryFile(0x1 | 0x20 | 0x800, all), SC_OK);
  EXPECT_EQ(analyse(ef, SC_AK_READ), kAlways);
  EXPECT_EQ(analyse(ef, SC_AK_UPDATE), (Conditions{0xC001}));
  EXPECT_EQ(analyse(ef, SC_AK_DELETE), (Conditions{0xC002}));

  // DF template 0x80000010 makes every reference of its lists present.
  SCFileHeader_SetCOS441 pins;
  load(pins, "82 01 38");
  ASSERT_EQ(pins.SetPinDefinitions(0x80000010), SC_OK);
  EXPECT_TRUE(pins.IsKeyReferencePresent(0x83));
  EXPECT_TRUE(pins.IsPinReferencePresent(0x82));
}

}  // namespace
