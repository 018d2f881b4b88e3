#include "src/pkcs11/pkcs11impl/card/tokeninfodump.h"

#include <cstdio>
#include <string>

#include "MemFile.h"
#include "StrUtils.h"
#include "libpkcs11obj/p11names.h"
#include "libpkcs15/asnpkcs15tokeninfo.h"

namespace {

const unsigned char* bytesOf(const ASNoctstr& s) { return reinterpret_cast<const unsigned char*>(s.getMemory()); }
std::size_t lengthOf(const ASNoctstr& s) { return s.getContentsLength() > 0 ? static_cast<std::size_t>(s.getContentsLength()) : 0; }

std::string integerText(const ASNinteger& v, int format) { return integerToString(bytesOf(v), lengthOf(v), format); }

std::string textOf(const ASNUtf8String& s)
{
  const std::size_t n = lengthOf(s);
  return n && s.getMemory() ? std::string(s.getMemory(), n) : std::string();
}

std::string dotted(const ASNobjectId& oid)
{
  std::string out;
  if (!oid.convToString(out, ".")) return "<invalid>";
  return out;
}

std::string bitsOf(const ASNbitstr& b)
{
  const long n = b.getContentsLength();
  return bitStringToString(reinterpret_cast<const unsigned char*>(b.getMemory()), n > 0 ? static_cast<std::size_t>(n) : 0);
}

}  // namespace

void binToHexStringAppend(std::string& out, const unsigned char* bytes, std::size_t length, const char* separator)
{
  static const char digits[] = "0123456789ABCDEF";
  if (!bytes) return;
  for (std::size_t i = 0; i < length; ++i) {
    if (i && separator) out += separator;
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 0xF];
  }
}

std::string integerToString(const unsigned char* bytes, std::size_t length, int format)
{
  std::size_t n = 0;
  const unsigned char* p = bytes ? NormalizeInt(bytes, length, &n) : nullptr;
  if (!p) n = 0;
  if (n > 4) {
    std::string out = "0x";
    binToHexStringAppend(out, p, n, nullptr);
    return out;
  }
  unsigned long v = 0;
  for (std::size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
  char buf[48];
  if (format == 1)
    std::snprintf(buf, sizeof buf, "%lu", v);
  else if (format == 2)
    std::snprintf(buf, sizeof buf, "0x%02lx", v);
  else
    std::snprintf(buf, sizeof buf, "%lu (0x%02lx)", v, v);
  return buf;
}

std::string bitStringToString(const unsigned char* bytes, std::size_t length)
{
  if (!bytes || length == 0) return "<empty>";
  const unsigned unused = bytes[0];
  if (length <= 4 && unused <= 7) {
    std::string out = "Flags: ";
    const std::size_t bits = (length - 1) * 8 >= unused ? (length - 1) * 8 - unused : 0;
    for (std::size_t i = 0; i < bits; ++i) out += (bytes[1 + i / 8] & (0x80u >> (i % 8))) ? '1' : '0';
    return out;
  }
  std::string out;
  if (length >= 5 && unused == 0) {
    binToHexStringAppend(out, bytes + 1, length - 1, nullptr);
    return out;
  }
  out = integerToString(bytes, 1, 1) + " unused bits: ";
  binToHexStringAppend(out, bytes + 1, length - 1, nullptr);
  return out;
}

std::string TokenInfoDump(const ASNPkcs15TokenInfo& info)
{
  std::string out = "Token info version: ";
  binToHexStringAppend(out, bytesOf(info.version), lengthOf(info.version), nullptr);
  out += "\nSerial number:   ";
  if (info.wasSerialNumber && lengthOf(info.serialNumber))
    binToHexStringAppend(out, bytesOf(info.serialNumber), lengthOf(info.serialNumber), nullptr);
  else
    out += "<none>";
  out += "\nManufacturer ID: ";
  const std::string maker = info.wasManufacturerID ? textOf(info.manufacturerID) : std::string();
  out += maker.empty() ? "<empty>" : maker;
  out += "\nToken label:     ";
  const std::string label = info.wasLabel ? textOf(info.label) : std::string();
  out += label.empty() ? "<empty>" : label;
  out += "\nToken flags:     ";
  out += bitsOf(info.tokenflags);

  if (info.wasSeInfo) {
    out += "\nSecurity Environment Info List:";
    if (info.seInfo.GetCount() == 0) out += " <empty list>";
    for (__ListPosition* p = info.seInfo.GetHeadPosition(); p;) {
      const ASNPkcs15SecEnvInfo* se = info.seInfo.GetNext(p);
      out += "\n  se: " + integerText(se->se, 3);
      if (se->wasOwner) out += ", owner: " + dotted(se->owner);
      if (se->wasAid) {
        out += ", aid: ";
        if (lengthOf(se->aid))
          binToHexStringAppend(out, bytesOf(se->aid), lengthOf(se->aid), nullptr);
        else
          out += "<empty>";
      }
    }
  }
  if (info.wasRecordInfo) {
    static const char* const names[ASNPkcs15RecordInfo::kFields] = {
        "\noDFRecordLength: ", "\nprKDFRecordLength: ", "\npuKDFRecordLength: ", "\nsKDFRecordLength: ",
        "\ncDFRecordLength: ", "\ndODFRecordLength: ",  "\naODFRecordLength: "};
    out += "\nRecord info:";
    for (int i = 0; i < ASNPkcs15RecordInfo::kFields; ++i)
      if (info.recordInfo.was[i]) out += names[i] + integerText(info.recordInfo.lengths[i], 1);
  }
  if (info.wasSupportedAlgorithms) {
    out += "\nSupported Algorithm List:";
    if (info.supportedAlgorithms.GetCount() == 0) out += " <empty list>";
    for (__ListPosition* p = info.supportedAlgorithms.GetHeadPosition(); p;) {
      const ASNPkcs15AlgorithmInfo* a = info.supportedAlgorithms.GetNext(p);
      out += "\n  Algo " + integerText(a->reference, 1) + ":\n    mechanism: ";
      std::size_t n = 0;
      const unsigned char* m = NormalizeInt(bytesOf(a->algorithm), lengthOf(a->algorithm), &n);
      if (m && n <= 4) {
        unsigned long v = 0;
        for (std::size_t i = 0; i < n; ++i) v = (v << 8) | m[i];
        char name[128];
        const char* text = GetPkcs11MechanismName(v, name, sizeof name);
        out += text ? text : integerText(a->algorithm, 3);
      } else {
        out += integerText(a->algorithm, 3);
      }
      out += "\n    parameters: ";
      MemFile der;
      if (a->parameters.write(&der) > 0 && der.length() > 0)
        binToHexStringAppend(out, reinterpret_cast<const unsigned char*>(der[0]), static_cast<std::size_t>(der.length()),
                             " ");
      out += "\n    operations: " + bitsOf(a->supportedOperations);
      if (a->wasAlgId) out += "\n    algo id: " + dotted(a->algId);
      if (a->wasAlgRef) out += "\n    card reference: " + integerText(a->algRef, 3);
    }
  }
  return out;
}
