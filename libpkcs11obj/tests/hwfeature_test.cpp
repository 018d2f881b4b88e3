// Hardware-feature and mechanism objects: creation through the class
// dispatch by version, their cells and set rules.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "p11hwfeature.h"
#include "pkcs11karven.h"

namespace {

// Used in two roles: as a version it stands for all versions, and as a value it is the all-ones
// CK_ULONG that a fresh pixel cell reads.
constexpr CK_ULONG kAll = ~0UL;
// Templates hold pointers, so these values must be objects with an address. The literal length 8
// passed with them is the size of CK_ULONG where long has 64 bits; with a 4-byte long the rows
// would state wrong lengths.
const CK_ULONG kHw = CKO_HW_FEATURE, kMech = CKO_MECHANISM, kData = CKO_DATA, kClock = CKH_CLOCK,
               kCounter = CKH_MONOTONIC_COUNTER, kUi = CKH_USER_INTERFACE, kInfo = CKH_KARVEN_TOKEN_INFO,
               kOther = 0x12345, kSha = 0x220;
const CK_BBOOL kNo = 0, kYes = 1;
// Sixteen characters without a terminator, so the length has to be passed as 16 and cannot be
// taken with strlen.
const unsigned char kTime[16] = {'2', '0', '2', '6', '1', '2', '2', '8', '1', '2', '0', '0', '0', '0', '0', '0'};

// The cast is needed because pValue is not const. The same helper builds templates that are read
// and buffers that GetObjectAttributes fills, so an entry meant for reading back must point to a
// writable variable of at least len bytes. Nothing is copied here: the memory must outlive the
// entry.
CK_ATTRIBUTE A(CK_ATTRIBUTE_TYPE type, const void* p, CK_ULONG len) { return {type, const_cast<void*>(p), len}; }

// The object is null whenever rv is not CKR_OK, so a test has to look at one of them before it
// uses the pointer.
struct Created {
  CK_RV rv;
  std::unique_ptr<CPkcs11Object> object;
};

// Runs the dispatching Create and hands its result over as an owned object. The version has the
// major number in its high byte and the minor in its low byte: 0x20C is 2.12 and 0x214 is 2.20,
// while 0 selects the default.
Created create(std::vector<CK_ATTRIBUTE> t, CK_ULONG version)
{
  // A non-null marker that is never dereferenced. If it started as null, the check below could not
  // tell whether a failing Create really cleared the output.
  CPkcs11Object* out = reinterpret_cast<CPkcs11Object*>(1);
  const CK_RV rv = CPkcs11Object::Create(t.data(), t.size(), &out, version);
  if (rv != CKR_OK) {
    EXPECT_EQ(out, nullptr);
  }
  // On failure the pointer is dropped rather than wrapped, since deleting the marker value would
  // crash the test.
  return {rv, std::unique_ptr<CPkcs11Object>(rv == CKR_OK ? out : nullptr)};
}

TEST(P11HwFeature, CreateTable)
{
  struct Row {
    const char* what;
    std::vector<CK_ATTRIBUTE> t;
    CK_ULONG version;
    CK_RV rv;
    // The number depends on the kind of object and not on the template: the clock at 2.11 is given
    // two attributes and still counts 3. Failing rows hold 0, which is not compared.
    unsigned count;  // visible attributes of the created object
  };
  // The codes tell the stages apart. An absent type gives CKR_TEMPLATE_INCOMPLETE, a type of the
  // wrong length CKR_TEMPLATE_INCONSISTENT, a foreign attribute CKR_ATTRIBUTE_TYPE_INVALID, and an
  // ordinary cell of the wrong length CKR_ATTRIBUTE_VALUE_INVALID. Version limits are tried on
  // both sides, such as 0x213 and 0x214 for the user interface.
  const Row rows[] = {
      {"clock", {A(CKA_CLASS, &kHw, 8), A(CKA_HW_FEATURE_TYPE, &kClock, 8), A(CKA_VALUE, kTime, 16)}, 0x20C, CKR_OK, 3},
      {"clock with a storage attribute",
       {A(CKA_CLASS, &kHw, 8), A(CKA_HW_FEATURE_TYPE, &kClock, 8), A(CKA_VALUE, kTime, 16), A(CKA_TOKEN, &kNo, 1)},
       0x20C, CKR_ATTRIBUTE_TYPE_INVALID, 0},
      {"clock with a label", {A(CKA_CLASS, &kHw, 8), A(CKA_HW_FEATURE_TYPE, &kClock, 8), A(CKA_LABEL, "c", 1)}, 0x20C,
       CKR_ATTRIBUTE_TYPE_INVALID, 0},
      {"clock at 2.10", {A(CKA_CLASS, &kHw, 8), A(CKA_HW_FEATURE_TYPE, &kClock, 8)}, 0x20A, CKR_TEMPLATE_INCONSISTENT, 0},
      {"clock at 2.11", {A(CKA_CLASS, &kHw, 8), A(CKA_HW_FEATURE_TYPE, &kClock, 8)}, 0x20B, CKR_OK, 3},
      {"feature without type", {A(CKA_CLASS, &kHw, 8)}, 0x20C, CKR_TEMPLATE_INCOMPLETE, 0},
      {"feature type malformed", {A(CKA_CLASS, &kHw, 8), A(CKA_HW_FEATURE_TYPE, &kClock, 4)}, 0x20C,
       CKR_TEMPLATE_INCONSISTENT, 0},
      {"plain feature", {A(CKA_CLASS, &kHw, 8), A(CKA_HW_FEATURE_TYPE, &kOther, 8)}, 0x20C, CKR_OK, 2},
      {"plain feature at 2.10", {A(CKA_CLASS, &kHw, 8), A(CKA_HW_FEATURE_TYPE, &kOther, 8)}, 0x20A,
       CKR_TEMPLATE_INCONSISTENT, 0},
      {"counter", {A(CKA_CLASS, &kHw, 8), A(CKA_HW_FEATURE_TYPE, &kCounter, 8), A(CKA_RESET_ON_INIT, &kYes, 1)},
       0x20C, CKR_OK, 5},
      {"counter with clock-only type",
       {A(CKA_CLASS, &kHw, 8), A(CKA_HW_FEATURE_TYPE, &kCounter, 8), A(CKA_PIXEL_X, &kAll, 8)}, 0x20C,
       CKR_ATTRIBUTE_TYPE_INVALID, 0},
      {"user interface at default", {A(CKA_CLASS, &kHw, 8), A(CKA_HW_FEATURE_TYPE, &kUi, 8)}, 0, CKR_TEMPLATE_INCONSISTENT,
       0},
      {"user interface at 2.19", {A(CKA_CLASS, &kHw, 8), A(CKA_HW_FEATURE_TYPE, &kUi, 8)}, 0x213,
       CKR_TEMPLATE_INCONSISTENT, 0},
      {"user interface at 2.20", {A(CKA_CLASS, &kHw, 8), A(CKA_HW_FEATURE_TYPE, &kUi, 8)}, 0x214, CKR_OK, 12},
      {"user interface, pixel count of 4 bytes",
       {A(CKA_CLASS, &kHw, 8), A(CKA_HW_FEATURE_TYPE, &kUi, 8), A(CKA_PIXEL_X, "\1\0\0\0", 4)}, 0x214,
       CKR_ATTRIBUTE_VALUE_INVALID, 0},
      {"token information", {A(CKA_CLASS, &kHw, 8), A(CKA_HW_FEATURE_TYPE, &kInfo, 8)}, 0x20C, CKR_OK, 11},
      {"token information, derivation type of 1 byte",
       {A(CKA_CLASS, &kHw, 8), A(CKA_HW_FEATURE_TYPE, &kInfo, 8), A(CKA_KARVEN_SYSAUTH_KEY_DERIVATION_TYPE, "\1", 1)},
       0x20C, CKR_ATTRIBUTE_VALUE_INVALID, 0},
      {"mechanism at default", {A(CKA_CLASS, &kMech, 8), A(CKA_MECHANISM_TYPE, &kSha, 8)}, 0, CKR_TEMPLATE_INCONSISTENT,
       0},
      {"mechanism at 2.20", {A(CKA_CLASS, &kMech, 8), A(CKA_MECHANISM_TYPE, &kSha, 8)}, 0x214, CKR_OK, 2},
      {"mechanism for all versions", {A(CKA_CLASS, &kMech, 8), A(CKA_MECHANISM_TYPE, &kSha, 8)}, kAll, CKR_OK, 2},
      {"mechanism without type", {A(CKA_CLASS, &kMech, 8)}, 0x214, CKR_TEMPLATE_INCOMPLETE, 0},
      {"mechanism type malformed", {A(CKA_CLASS, &kMech, 8), A(CKA_MECHANISM_TYPE, &kSha, 2)}, 0x214,
       CKR_TEMPLATE_INCONSISTENT, 0},
      {"mechanism with a storage attribute",
       {A(CKA_CLASS, &kMech, 8), A(CKA_MECHANISM_TYPE, &kSha, 8), A(CKA_PRIVATE, &kNo, 1)}, 0x214,
       CKR_ATTRIBUTE_TYPE_INVALID, 0},
  };
  for (const Row& r : rows) {
    Created c = create(r.t, r.version);
    EXPECT_EQ(c.rv, r.rv) << r.what;
    // A row that fails has no object to count. EXPECT is used so that one bad row does not keep
    // the later ones from running.
    if (c.object) {
      EXPECT_EQ(c.object->GetAttributeCount(), r.count) << r.what;
    }
  }
}

// The concrete classes' own Create insists on their feature type and class.
TEST(P11HwFeature, ConcreteCreateChecksType)
{
  // Non-null at the start, so that the null seen after the first refusal must have been written by
  // Create.
  CPkcs11ObjectHwFeature* out = reinterpret_cast<CPkcs11ObjectHwFeature*>(1);
  const CK_ATTRIBUTE counter[] = {A(CKA_CLASS, &kHw, 8), A(CKA_HW_FEATURE_TYPE, &kCounter, 8)};
  EXPECT_EQ(CPkcs11ObjectHwClock::Create(counter, 2, &out, 0), CKR_TEMPLATE_INCONSISTENT);
  EXPECT_EQ(out, nullptr);
  const CK_ATTRIBUTE data[] = {A(CKA_CLASS, &kData, 8)};
  EXPECT_EQ(CPkcs11ObjectHwClock::Create(data, 1, &out, 0), CKR_TEMPLATE_INCONSISTENT);
  EXPECT_EQ(CPkcs11ObjectHwFeature::Create(data, 1, &out, 0), CKR_TEMPLATE_INCONSISTENT);
  // This template is wrong for a clock as well, so the result also shows that the null output
  // pointer is reported ahead of the template.
  EXPECT_EQ(CPkcs11ObjectHwClock::Create(counter, 2, nullptr, 0), CKR_ARGUMENTS_BAD);
  // Absent class and type count as the clock's own.
  ASSERT_EQ(CPkcs11ObjectHwClock::Create(nullptr, 0, &out, 0), CKR_OK);
  std::unique_ptr<CPkcs11ObjectHwFeature> clock(out);
  EXPECT_EQ(clock->GetFeatureType(), CKH_CLOCK);
  // Starts at 0, which is CKO_DATA, so a getter that returned true without writing would be
  // noticed.
  CK_ULONG cls = 0;
  ASSERT_TRUE(clock->GetObjectAttributeClass(&cls));
  EXPECT_EQ(cls, CKO_HW_FEATURE);
  CPkcs11ObjectMechanism* mech = nullptr;
  // The type is present and 0x214 admits mechanisms, so only the absent class can cause the
  // refusal. The clock's Create, in contrast, fills in its own class.
  const CK_ATTRIBUTE noClass[] = {A(CKA_MECHANISM_TYPE, &kSha, 8)};
  EXPECT_EQ(CPkcs11ObjectMechanism::Create(noClass, 1, &mech, 0x214), CKR_TEMPLATE_INCONSISTENT);
}

TEST(P11HwFeature, CellsReadAndSet)
{
  // Version 0 admits the counter here and refuses the user interface in CreateTable, so the
  // default behaves like a version from 2.11 to 2.19.
  Created c = create({A(CKA_CLASS, &kHw, 8), A(CKA_HW_FEATURE_TYPE, &kCounter, 8)}, 0);
  ASSERT_EQ(c.rv, CKR_OK);
  // The cast is unchecked and relies on Create having picked the class by feature type. The object
  // stays owned by c.
  auto* counter = static_cast<CPkcs11ObjectHwMonotonicCounter*>(c.object.get());
  // Starts as all ones so that a read filling only one byte would leave the other seven set and
  // fail the comparison with 0.
  CK_ULONG hasReset = kAll;
  CK_ATTRIBUTE read[] = {A(CKA_HAS_RESET, &hasReset, 8)};
  ASSERT_EQ(counter->GetObjectAttributes(read, 1), CKR_OK);
  EXPECT_EQ(read[0].ulValueLen, 8u);
  EXPECT_EQ(hasReset, 0u);
  // Set with one byte: the cell keeps that byte as its own copy.
  ASSERT_EQ(counter->SetAttributeValue(CKA_HAS_RESET, &kYes, 1), CKR_OK);
  EXPECT_TRUE(counter->GetHasReset());
  // Larger than the cell on purpose: the length must come back as 1, the size that was set, and
  // not as the 8 offered or the 8 of the default cell.
  unsigned char b[8] = {0};
  CK_ATTRIBUTE again[] = {A(CKA_HAS_RESET, b, 8)};
  ASSERT_EQ(counter->GetObjectAttributes(again, 1), CKR_OK);
  EXPECT_EQ(again[0].ulValueLen, 1u);
  EXPECT_EQ(b[0], 1);
  // A counter value is kept as given.
  ASSERT_EQ(counter->SetAttributeValue(CKA_VALUE, "\0\0\0\7", 4), CKR_OK);
  CK_ULONG len = 0;
  const void* v = counter->GetValue(&len);
  ASSERT_EQ(len, 4u);
  // Compared by length because the value begins with zero bytes, at which a string comparison
  // would stop.
  EXPECT_EQ(std::memcmp(v, "\0\0\0\7", 4), 0);
  // Reset brings the defaults back.
  counter->SetDefaultObjectAttributeValues();
  EXPECT_FALSE(counter->GetHasReset());
  EXPECT_EQ(counter->GetValueLen(), 0u);
  // The feature type is not wiped by the reset, so the object keeps its kind.
  EXPECT_EQ(counter->GetFeatureType(), CKH_MONOTONIC_COUNTER);

  // A fresh user interface reads all ones; the lists are empty.
  Created ui = create({A(CKA_CLASS, &kHw, 8), A(CKA_HW_FEATURE_TYPE, &kUi, 8)}, 0x214);
  ASSERT_EQ(ui.rv, CKR_OK);
  CK_ULONG px = 0;
  // A null pointer with length 0 asks only for the size, which is how the empty list is seen.
  CK_ATTRIBUTE pixel[] = {A(CKA_PIXEL_X, &px, 8), A(CKA_CHAR_SETS, nullptr, 0)};
  ASSERT_EQ(ui.object->GetObjectAttributes(pixel, 2), CKR_OK);
  EXPECT_EQ(px, kAll);
  EXPECT_EQ(pixel[1].ulValueLen, 0u);
  auto* face = static_cast<CPkcs11ObjectHwUserInterface*>(ui.object.get());
  ASSERT_EQ(face->SetAttributeValue(CKA_MIME_TYPES, "text/plain", 10), CKR_OK);
  EXPECT_EQ(face->GetMimeTypesLen(), 10u);
  CK_ULONG n = 0;
  EXPECT_EQ(std::memcmp(face->GetMimeTypes(&n), "text/plain", 10), 0);
  const CK_ULONG width = 320;
  ASSERT_EQ(face->SetAttributeValue(CKA_PIXEL_X, &width, 8), CKR_OK);
  // The entry can be reused because its length is still the 8 bytes of the first read; only the
  // pixel entry is asked for.
  ASSERT_EQ(face->GetObjectAttributes(pixel, 1), CKR_OK);
  EXPECT_EQ(px, 320u);
  // Unlike the flag cell of the counter, which took a single byte above, a numeric cell insists on
  // its full width.
  EXPECT_EQ(face->SetAttributeValue(CKA_BITS_PER_PIXEL, "\x08", 1), CKR_ATTRIBUTE_VALUE_INVALID);
}

TEST(P11HwFeature, TokenInfoKeyReadable)
{
  const unsigned char key[] = {0xDE, 0xAD, 0xBE, 0xEF};
  const CK_ULONG derivation = 3;
  Created c = create({A(CKA_CLASS, &kHw, 8), A(CKA_HW_FEATURE_TYPE, &kInfo, 8), A(CKA_KARVEN_SYSAUTH_KEY, key, 4),
                      A(CKA_KARVEN_SYSAUTH_KEY_DERIVATION_TYPE, &derivation, 8),
                      A(CKA_KARVEN_SECURE_MESSAGING_ENABLED, &kYes, 1)},
                     0);
  ASSERT_EQ(c.rv, CKR_OK);
  unsigned char buf[4] = {0};
  CK_ULONG type = 0;
  // Each flag starts as the opposite of what is expected, so a read that writes nothing fails for
  // both.
  CK_BBOOL enabled = 0, available = 1;
  CK_ATTRIBUTE read[] = {A(CKA_KARVEN_SYSAUTH_KEY, buf, 4), A(CKA_KARVEN_SYSAUTH_KEY_DERIVATION_TYPE, &type, 8),
                         A(CKA_KARVEN_SECURE_MESSAGING_ENABLED, &enabled, 1),
                         A(CKA_KARVEN_SECURE_MESSAGING_AVAILABLE, &available, 1)};
  ASSERT_EQ(c.object->GetObjectAttributes(read, 4), CKR_OK);
  EXPECT_EQ(std::memcmp(buf, key, 4), 0);
  EXPECT_EQ(type, 3u);
  EXPECT_EQ(enabled, 1);
  // This attribute was not in the template, so it reads its default; enabling secure messaging
  // does not make it report as available.
  EXPECT_EQ(available, 0);
  CK_ULONG feature = 0;
  ASSERT_TRUE(c.object->GetObjectAttributeHwFeatureType(&feature));
  EXPECT_EQ(feature, CKH_KARVEN_TOKEN_INFO);
}

// The set check passes any template; create and generate gate on version.
TEST(P11HwFeature, CheckTemplateByOperation)
{
  // CreateTable shows that a clock refuses CKA_TOKEN, yet this template passes below.
  // CheckTemplate therefore judges by operation and version, and foreign attributes are refused at
  // another step of Create.
  const CK_ATTRIBUTE junk[] = {A(CKA_MODULUS, "x", 1), A(CKA_TOKEN, &kYes, 1)};
  struct Row {
    const char* what;
    CK_RV (*check)(const CK_ATTRIBUTE*, CK_ULONG, int, CK_ULONG);
    // The last version that is refused: with 0x20A, version 2.10 fails and 2.11 passes.
    CK_ULONG limit;
  };
  const Row rows[] = {
      {"clock", CPkcs11ObjectHwClock::CheckTemplate, 0x20A},
      {"counter", CPkcs11ObjectHwMonotonicCounter::CheckTemplate, 0x20A},
      {"user interface", CPkcs11ObjectHwUserInterface::CheckTemplate, 0x213},
      {"token information", CPkcs11ObjectHwKarvenTokenInfo::CheckTemplate, 0x20A},
  };
  for (const Row& r : rows) {
    // A version well below the limit, the limit itself, the first one past it, and all ones, which
    // as the largest value passes each limit.
    for (CK_ULONG v : {0x200UL, r.limit, r.limit + 1, kAll}) {
      EXPECT_EQ(r.check(junk, 2, P11_TEMPLATE_CHECK_SET, v), CKR_OK) << r.what << v;
      const CK_RV want = v <= r.limit ? CKR_TEMPLATE_INCONSISTENT : CKR_OK;
      EXPECT_EQ(r.check(junk, 2, P11_TEMPLATE_CHECK_CREATE, v), want) << r.what << v;
      EXPECT_EQ(r.check(junk, 2, P11_TEMPLATE_CHECK_GENERATE, v), want) << r.what << v;
    }
  }
  // The mechanism and base feature checks take one more argument before the version, so they do
  // not fit the function pointer of the table and are called directly.
  EXPECT_EQ(CPkcs11ObjectMechanism::CheckTemplate(junk, 2, P11_TEMPLATE_CHECK_CREATE, 0, 0x213),
            CKR_TEMPLATE_INCONSISTENT);
  EXPECT_EQ(CPkcs11ObjectMechanism::CheckTemplate(junk, 2, P11_TEMPLATE_CHECK_CREATE, 0, 0x214), CKR_OK);
  EXPECT_EQ(CPkcs11ObjectHwFeature::CheckTemplate(junk, 2, P11_TEMPLATE_CHECK_SET, 0, 0x200), CKR_OK);
}

// Copies go through the all-attributes table and Create again.
TEST(P11HwFeature, CopyKeepsCells)
{
  // Both cells differ from their defaults of 0 and empty, so a copy that lost them would show.
  Created c = create({A(CKA_CLASS, &kHw, 8), A(CKA_HW_FEATURE_TYPE, &kCounter, 8), A(CKA_HAS_RESET, &kYes, 1),
                      A(CKA_VALUE, "\0\0\0\x2A", 4)},
                     0);
  ASSERT_EQ(c.rv, CKR_OK);
  CPkcs11Object* out = nullptr;
  ASSERT_EQ(c.object->CopyObject(nullptr, 0, &out), CKR_OK);
  // The copy is a separate object with its own owner, released independently of the source.
  std::unique_ptr<CPkcs11Object> copy(out);
  // Checked at run time here, since a copy of the wrong class has to give null instead of being
  // misread.
  auto* counter = dynamic_cast<CPkcs11ObjectHwMonotonicCounter*>(copy.get());
  ASSERT_NE(counter, nullptr);
  EXPECT_TRUE(counter->GetHasReset());
  CK_ULONG len = 0;
  const void* v = counter->GetValue(&len);
  ASSERT_EQ(len, 4u);
  EXPECT_EQ(std::memcmp(v, "\0\0\0\x2A", 4), 0);
  // A copy template is applied by the same rules.
  const CK_ATTRIBUTE bad[] = {A(CKA_TOKEN, &kYes, 1)};
  // The earlier copy is already owned, so overwriting the pointer loses nothing; the marker again
  // proves that the failing call writes null.
  out = reinterpret_cast<CPkcs11Object*>(1);
  EXPECT_EQ(c.object->CopyObject(bad, 1, &out), CKR_ATTRIBUTE_TYPE_INVALID);
  EXPECT_EQ(out, nullptr);

  // Create refuses a mechanism at version 0, and CopyObject is given no version, so the copy below
  // also shows that copying does not fall back to the default limit.
  Created m = create({A(CKA_CLASS, &kMech, 8), A(CKA_MECHANISM_TYPE, &kSha, 8)}, 0x214);
  ASSERT_EQ(m.rv, CKR_OK);
  ASSERT_EQ(m.object->CopyObject(nullptr, 0, &out), CKR_OK);
  std::unique_ptr<CPkcs11Object> mcopy(out);
  CK_ULONG type = 0;
  ASSERT_TRUE(mcopy->GetObjectAttributeMechanismType(&type));
  EXPECT_EQ(type, kSha);
}

}  // namespace
