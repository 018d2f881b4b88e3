// Card headers in every dialect: the first byte picks the dialect and the header
// type, the rest is what the card sent. Every accessor, every access kind and
// the rule writers run on it, and what is written reads back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "ZirizException.h"
#include "fh_common.h"
#include "sc_buffer.h"
#include "sc_errors.h"
#include "sc_fileheader_classic.h"
#include "sc_fileheader_cosmopolic.h"
#include "sc_fileheader_globalplatform.h"
#include "sc_fileheader_ias.h"
#include "sc_fileheader_setcos43.h"
#include "sc_fileheader_setcos441.h"
#include "sc_fileheader_tmr.h"

namespace {

// Unlike assert, the expression runs in builds with NDEBUG too, so calls with effects may stand
// inside it. The do/while wrapper makes the macro a single statement that fits under an unbraced
// if.
#define check(expr)                                                                         \
  do {                                                                                      \
    if (!(expr)) {                                                                          \
      std::fprintf(stderr, "fileheader_dialects: %s failed at line %d\n", #expr, __LINE__); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (0)

const unsigned int kGpTypes[] = {SC_FH_FCI, SC_FH_FCP, SC_FH_GP_REGISTRY, SC_FH_GP_CARD_DATA, SC_FH_GP_CRD,
                                 SC_FH_RAW, SC_FH_SEQUENCE};

// Takes a const header, so it can run before and after the setters without changing what they work
// on. Most results are dropped: the call itself is the test, and only pointer/length pairs and the
// access counts are checked.
void exercise(const SCFileHeader& h)
{
  // n is shared by the getters below. A getter that returns null must therefore set n to 0 itself,
  // or the length left by an earlier call would fail the check.
  unsigned short n = 0, a = 0, b = 0;
  h.GetFid();
  h.GetType();
  h.GetSize();
  h.GetShortFid();
  h.GetContentType();
  h.GetRecordInformation(&a, &b);
  h.GetLifeStatus();
  const unsigned char* p = h.GetAid(&n);
  check(p != nullptr || n == 0);
  p = h.GetAccessConditions(&n);
  check(p != nullptr || n == 0);
  h.GetDirCapacity(&n);
  h.GetKeyBits();
  h.IsKeyFile();
  h.IsDirFile();
  h.IsRecordFile();
  unsigned long long t = 0;
  h.GetAccessConditions(&t);
  // Steps through 0x00, 0x11, 0x22 up to 0xFF, sixteen references. The counter is wider than a
  // byte because an unsigned char would wrap from 0xFF to 0x10 and the loop would not end.
  for (unsigned int r = 0; r < 0x100; r += 0x11) {
    h.IsPinReferencePresent(static_cast<unsigned char>(r));
    h.IsKeyReferencePresent(static_cast<unsigned char>(r));
  }
  // The range includes SC_AK_PSO. A new SCAccessInfo for each kind keeps the count of one analysis
  // out of the next.
  for (std::uint32_t kind = SC_AK_READ; kind <= SC_AK_PSO; ++kind) {
    SCAccessInfo info;
    info.operation = kind;
    h.AnalyseAccessConditions(info, nullptr);
    check(info.count >= 0 && info.count <= info.capacity);
  }
}

void exerciseGp(const SCFileHeader_GlobalPlatform& h)
{
  unsigned short n = 0;
  unsigned int u = 0;
  h.GetGPLifeCycleState();
  h.GetGPPrivileges(true);
  h.GetGPPrivileges(false);
  // The index may run past the modules the entry holds; null with length 0 is then the accepted
  // answer.
  for (unsigned int i = 0; i < 4; ++i) {
    const unsigned char* m = h.GetGPExeModuleAid(&n, i);
    check(m != nullptr || n == 0);
  }
  h.GetGPApplicationsLoadFileAid(&n);
  h.GetGPApplicationLoadFileVersion(&n);
  h.GetGPAssociatedSecurityDomainAid(&n);
  const unsigned char* body = h.GetCardRecognitionDataBody(u);
  check(body != nullptr || u == 0);
  h.IsCRDGlobalPlatformHeader();
  h.GetCRDGlobalPlatformVersion();
  unsigned char protocol = 0, option = 0;
  h.GetCRDSecureChannelProtocol(protocol, option);
  // Sorted output has the same length and the same bytes, in another order.
  long plain = h.SCFileHeader::Write(nullptr, 0);
  // Both lengths are measured with a null buffer first. A negative result from either writer skips
  // the comparison.
  long sorted = h.WriteSorted(nullptr, 0);
  if (plain >= 0 && sorted >= 0) {
    check(plain == sorted);
    // The extra byte gives data() a real element to point at even when plain is 0.
    std::vector<unsigned char> x(static_cast<size_t>(plain) + 1), y(static_cast<size_t>(plain) + 1);
    // The qualified name calls the base class writer directly, whatever an override of Write would
    // do.
    check(h.SCFileHeader::Write(x.data(), static_cast<unsigned int>(plain)) == plain);
    check(h.WriteSorted(y.data(), static_cast<unsigned int>(plain)) == plain);
    // One writer's bytes count up and the other's count down, so equal contents leave 0 in all 256
    // slots. A slot may pass below zero on the way: a byte that comes first in y goes to
    // 0xFFFFFFFF and returns to 0 when x reaches it. Unsigned wrap-around makes that well defined.
    unsigned int hist[256] = {0};
    for (long i = 0; i < plain; ++i) {
      hist[x[static_cast<size_t>(i)]]++;
      hist[y[static_cast<size_t>(i)]]--;
    }
    for (unsigned int v : hist)
      check(v == 0);
  }
}

const unsigned int kIasTypes[] = {SC_FH_FCP, 0x70, 0x4D, 0xBF9001, 0xBF8101, 0xBFA001, 0xBFA101, 0xBFFB01, 0xA0, 0x7F48,
                                  SC_FH_RAW, SC_FH_SEQUENCE};

// bytes is the same input the header was filled from, so the edit parameters and the header
// contents overlap. The caller runs exercise again afterwards, because h is changed here.
void exerciseIas(SCFileHeader_IAS& h, const unsigned char* bytes, unsigned int length, unsigned char pick)
{
  unsigned int n = 0, tag = 0;
  h.GetHeaderObjectTag();
  const unsigned char* p = h.GetSdoData(&tag, &n);
  check(p != nullptr || n == 0);
  p = h.GetSdoDocpData(&n);
  check(p != nullptr || n == 0);
  p = h.GetSdoDoupData(&n);
  check(p != nullptr || n == 0);
  for (unsigned int t : {0x80u, 0x84u, 0x9Au, 0xA1u, 0x81u, 0x98u})
    h.GetSdoDocpDataObject(t, &n), h.GetSdoDoupDataObject(t, &n);
  // Edits at positions and lengths from the input: the result always parses.
  unsigned int pos = length > 1 ? bytes[length - 1] : 0xFFFFFFFFu;
  // Position and replace length come from the last two input bytes, so they reach at most 255.
  // 0xFFFFFFFF stands in when the input is too short to supply them.
  unsigned int repl = length > 2 ? bytes[length - 2] : 0xFFFFFFFFu;
  // Bit 0x40 forces the value that no single input byte can give, also on long inputs.
  if ((pick & 0x40) != 0)
    repl = 0xFFFFFFFFu;
  const unsigned char* data = length > 3 ? bytes + 3 : nullptr;
  // At most 39 bytes, and never more than the length - 3 bytes that follow data. With length 50
  // this is 47 % 40 = 7. When data is null the length is 0.
  unsigned int dataLength = length > 3 ? (length - 3) % 40 : 0;
  unsigned int tags[] = {0, 0x80, 0xA0, 0xBF9001, 0x7F48};
  unsigned int editTag = tags[pick % 5];
  unsigned int hdr = 0;
  // Points at the header's own data, so both static calls below must come before the member edit
  // changes h.
  const unsigned char* before = h.GetHeaderData(&hdr);
  // With no output buffer the call only measures. The second call gets the same arguments and a
  // buffer of exactly that size, and must report the same length.
  unsigned int full = SCFileHeader_IAS::UpdateObjectData(nullptr, 0, before, hdr, pos, repl, editTag, data, dataLength);
  if (full != 0) {
    std::vector<unsigned char> out(full);
    check(SCFileHeader_IAS::UpdateObjectData(out.data(), full, before, hdr, pos, repl, editTag, data, dataLength) ==
          full);
  }
  h.UpdateObjectData(pos, repl, editTag, data, dataLength);
  // Tag 0 is replaced by 0xA0, so the container tag is never 0: pick 4 gives index 0 and thus
  // 0xA0, pick 9 gives index 1 and thus 0x80.
  h.SetSdoDataObject(tags[(pick >> 3) % 5] == 0 ? 0xA0 : tags[(pick >> 3) % 5], 0x84, data, dataLength);
  h.SetSdoDocpDataObject(0x80, data, dataLength > 2 ? 2 : dataLength);
  h.SetSdoDoupDataObject(0x81, data, dataLength);
  // The same input goes in once as characters and once as bytes. Both come with an explicit
  // length, since the input has no terminating zero.
  h.InitSdoDocpParameters(pos, 3, 0, -1, 2, 0, reinterpret_cast<const char*>(data), static_cast<int>(dataLength),
                          data, dataLength, bytes, length > 8 ? 8 : length);
  h.SetType(static_cast<unsigned short>(repl));
  unsigned char list[16];
  SCFileHeader_IAS::asnBerTlvWriteExtendedHeaderList(list, sizeof list, h.GetHeaderObjectTag(), 0xA0, 0x70);
  SCFileHeader_IAS::asnBerTlvGetObjectValue(bytes, length, 0x80);
}

// The first writer that throws skips the ones after it. The caller goes on to use h in the state
// this leaves.
void writers441(SCFileHeader_SetCOS441& h, unsigned long long templ)
{
  SCSecurityObjectInfo info(0x01, 0x02, 0x05);
  info.extAuthKeyRef = 0x03;
  try {
    h.SetAccessConditions(templ, info);
    h.SetAccessConditionsForISF(templ, info);
    h.SetAccessConditionsForRSAKeyFile(templ, info, static_cast<unsigned short>(templ & 3));
    h.SetPinDefinitions(templ);
  } catch (const ZirizException&) {
    // a template the caller may not ask for: reported, nothing broken
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  // The selector byte must exist before size - 1 is taken, or the subtraction would wrap.
  if (size < 1 || size > 4096)
    return 0;
  const unsigned char pick = data[0];
  const unsigned char* bytes = data + 1;
  const unsigned int length = static_cast<unsigned int>(size - 1);
  // Up to four bytes after the selector, high byte first: 12 34 alone gives 0x1234. They are also
  // the start of the header bytes, so template and header vary together.
  unsigned long long templ = 0;
  for (size_t i = 1; i < size && i < 5; ++i)
    templ = (templ << 8) | data[i];

  switch (pick % 5) {
  case 0: {
    SCFileHeader_TMR h;
    long r = h.Read(bytes, length);
    // The error is accepted only below four bytes. From four bytes on the result must be 4,
    // however long the input is.
    check(r == 4 || (r == SC_E_INVALID_DATA_FORMAT && length < 4));
    exercise(h);
    fhRoundTrip(h, h.Create(false));
    h.SetAccessConditions(bytes, static_cast<unsigned short>(length > 2 ? 2 : length));
    SCFileHeader_TMR::TmrFileList list;
    // Whole four-byte records only, at most sixteen. With length 10 the records at 0 and 4 are
    // used and the last two bytes are left out.
    for (unsigned int at = 0; at + 4 <= length && at < 64; at += 4) {
      list.UpdateOrAddNewTail(bytes + at);
      list.AddNewTail(bytes + at);
    }
    SCFileHeader_TMR::TmrFileList copy;
    copy.AppendListCopy(list);
    if (length > 0)
      copy.DeleteById(bytes[0]);
    // No entry with the deleted id may remain, even if the list held it more than once. Empty
    // input deletes nothing, so the check is waived there.
    check(copy.FindById(length > 0 ? bytes[0] : 0) == nullptr || length == 0);
    break;
  }
  case 1: {
    SCFileHeader_SetCOS43 h;
    // The result is not checked: the accessors must also cope with a header whose read failed.
    h.Read(bytes, length);
    exercise(h);
    fhRoundTrip(h, h.Create(false));
    // The same bytes as a ClassIC header, its analysis against a full set of
    // references and its writers.
    SCFileHeader_ClassIC c(SC_FH_FCP);
    c.Read(bytes, length);
    exercise(c);
    SCSecurityObjectInfo info(0x01, 0x02, 0x04);
    info.extAuthKeyRef = 0x03;
    info.admObjectRef = 0x10;
    info.userOrAdmObjectRef = 0x12;
    for (std::uint32_t kind = SC_AK_READ; kind <= SC_AK_PSO; ++kind) {
      SCAccessInfo access;
      access.operation = kind;
      c.AnalyseAccessConditions(access, &info);
    }
    c.SetAccessConditions(templ, info);
    c.SetType(static_cast<unsigned short>(templ & 7));
    // Nine bits, so record lengths up to 511 are tried, beyond what one byte holds.
    c.SetRecordInformation(static_cast<unsigned short>(templ & 0x1FF), 0);
    c.SetDirCapacity(static_cast<unsigned short>(templ));
    exercise(c);
    fhRoundTrip(c, c.Create(true));
    break;
  }
  case 2: {
    SCFileHeader_SetCOS441 h;
    h.Read(bytes, length);
    exercise(h);
    fhRoundTrip(h, h.Create(false));
    writers441(h, templ);
    h.SetKeyBits(templ & 0x1FF);
    h.SetType(static_cast<unsigned short>(templ & 0x3FF));
    h.SetDirCapacity(static_cast<unsigned short>(templ));
    // Second pass, now over the values the setters stored and not just what the card sent.
    exercise(h);
    fhRoundTrip(h, h.Create(false));
    break;
  }
  case 4: {
    // pick % 5 is already fixed at 4 here, so the type comes from the quotient: pick 4 gives entry
    // 0, pick 9 entry 1. Quotients run up to 50, which reaches the whole table.
    SCFileHeader_IAS h(kIasTypes[(pick / 5) % (sizeof kIasTypes / sizeof kIasTypes[0])]);
    check(h.SetHeaderData(bytes, length));
    exercise(h);
    exerciseIas(h, bytes, length, pick);
    exercise(h);
    fhRoundTrip(h, h.Create(false));
    break;
  }
  default: {
    SCFileHeader_GlobalPlatform h(kGpTypes[(pick >> 2) % (sizeof kGpTypes / sizeof kGpTypes[0])]);
    check(h.SetHeaderData(bytes, length));
    exercise(h);
    exerciseGp(h);
    // Switched on only after exerciseGp, which calls the two writers by name to compare them.
    h.SetSortedWrite(true);
    long need = h.Write(nullptr, 0);
    if (need >= 0) {
      std::vector<unsigned char> out(static_cast<size_t>(need) + 1);
      check(h.Write(out.data(), static_cast<unsigned int>(need)) == need);
    }
    const unsigned char* aid = nullptr;
    unsigned int aidLength = 0, count = 0, modulesLength = 0;
    const unsigned char* modules = nullptr;
    unsigned char life = 0, privileges = 0;
    unsigned int used = SCFileHeader_GlobalPlatform::ParseRawGPRegistryData(
      bytes, length, aid, aidLength, life, privileges, &count, &modules, &modulesLength);
    check(used <= length);
    // Zero means no entry was taken, so the output pointers are tested only otherwise. They must
    // lie inside the input, which therefore has to outlive them.
    if (used != 0)
      check(aid >= bytes && aid + aidLength <= bytes + length && modules + modulesLength <= bytes + length);
    // The same bytes as a CosmopolIC header, read and written sorted.
    SCFileHeader_CosmopolIC c((pick & 0x40) != 0);
    c.Read(bytes, length);
    exercise(c);
    SCSecurityObjectInfo info(0x01, 0x04, 0x02);
    info.extAuthKeyRef = 0x03;
    c.SetAccessConditions(templ, info);
    c.SetAccessConditionsForKeyFile(templ, info, pick & 3);
    c.SetType(static_cast<unsigned short>(templ & 0xFF));
    c.SetDirCapacity(static_cast<unsigned short>(templ & 0xFF));
    // Seventeen bits, so values above 0xFFFF reach the setter as well.
    c.SetKeyBits(static_cast<unsigned int>(templ & 0x1FFFF));
    exercise(c);
    // Uses the same selector bit as the construction of c, so both headers are made with the same
    // flag.
    fhRoundTrip(c, c.Create((pick & 0x40) != 0));
    SCFileHeader_GlobalPlatformList list;
    list.AddTail(h.CreateNew(false));
    // The key is cut to 16 bytes, the longest AID that ISO 7816 allows.
    list.FindByAid(bytes, static_cast<unsigned short>(length > 16 ? 16 : length), (pick & 0x80) != 0, nullptr);
    list.FindByTag(0x4F, bytes, static_cast<unsigned short>(length > 16 ? 16 : length), true, nullptr);
    break;
  }
  }
  return 0;
}
