// Templates from the input through the object model: the template checks of
// every level and operation, setting, reading (buffers of exactly the given
// length), comparing and the all-attributes table, on storage and key objects.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "p11objectkey.h"
#include "p11objectstorage.h"

namespace {

// One byte picks an entry by remainder. The list is short, so a template often repeats a type and
// reads often ask for a type that was set before.
const CK_ATTRIBUTE_TYPE kTypes[] = {CKA_CLASS,  CKA_TOKEN,     CKA_PRIVATE, CKA_LABEL,  CKA_MODIFIABLE, 0x171,
                                    CKA_KEY_TYPE, CKA_ID,      CKA_START_DATE, CKA_END_DATE, CKA_DERIVE, CKA_LOCAL,
                                    0x166,      CKA_ALLOWED_MECHANISMS, CKA_VALUE, CKA_SENSITIVE, 0x80000001,
                                    CKA_CERTIFICATE_TYPE, CKA_SUBJECT, CKA_PRIME, CKA_SUBPRIME, CKA_BASE,
                                    CKA_PRIME_BITS, CKA_MODULUS, CKA_PRIVATE_EXPONENT, CKA_EC_PARAMS, CKA_EXTRACTABLE,
                                    0x160, 0x165, 0x89, 0x8A, 0x8B};
// The entry point picks from these with a fixed remainder of 6, so a change in their number has to
// be made there too.
const CK_ULONG kVersions[] = {0, 0x20A, 0x20C, 0x214, 0x21E, P11_VERSION_ALL};

class Reader {
public:
  Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  std::vector<uint8_t> bytes(size_t n)
  {
    // m_at never passes m_size, so the difference cannot wrap; a longer request is cut to what is
    // left.
    if (n > m_size - m_at) n = m_size - m_at;
    std::vector<uint8_t> out(m_data + m_at, m_data + m_at + n);
    m_at += n;
    return out;
  }

private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

// The entries in t point into the buffers of values, so a Built has to live as long as its
// template is in use.
struct Built {
  std::vector<CK_ATTRIBUTE> t;
  std::vector<std::unique_ptr<uint8_t[]>> values;
};

Built build(Reader& in, size_t n)
{
  Built b;
  for (size_t i = 0; i < n; ++i) {
    CK_ATTRIBUTE a;
    a.type = kTypes[in.byte() % (sizeof kTypes / sizeof kTypes[0])];
    const uint8_t form = in.byte();
    if (form == 0xFF) {
      a.pValue = nullptr;
      a.ulValueLen = ~0UL;
    } else if (form == 0xFE) {
      a.pValue = nullptr;
      a.ulValueLen = in.byte() % 9;
    } else if ((form & 0xC0) == 0xC0 &&
               (a.type == CKA_CLASS || a.type == CKA_KEY_TYPE || a.type == CKA_CERTIFICATE_TYPE)) {
      // A small class or type value, so that the checks of each class are reached.
      const CK_ULONG v = in.byte() % 8;
      // For example form 0xC0 and then 0x0B give 3, which is CKO_PRIVATE_KEY in a class entry and
      // CKK_EC in a key type entry.
      b.values.emplace_back(new uint8_t[sizeof v]);
      std::memcpy(b.values.back().get(), &v, sizeof v);
      a.pValue = b.values.back().get();
      a.ulValueLen = sizeof v;
    } else {
      // Lengths run from 0 to 16, so values shorter than, equal to and longer than a CK_ULONG all
      // occur; form 25 asks for 8 bytes.
      const std::vector<uint8_t> v = in.bytes(form % 17);
      b.values.emplace_back(new uint8_t[v.size() ? v.size() : 1]);
      if (!v.empty()) std::memcpy(b.values.back().get(), v.data(), v.size());
      a.pValue = b.values.back().get();
      a.ulValueLen = v.size();
    }
    b.t.push_back(a);
  }
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  Reader in(data, size);
  const CK_ULONG version = kVersions[in.byte() % 6];
  Built tpl = build(in, in.byte() % 10);
  // An empty template is passed on as a null pointer with a count of 0.
  const CK_ATTRIBUTE* t = tpl.t.empty() ? nullptr : tpl.t.data();
  const CK_ULONG n = tpl.t.size();
  const CK_OBJECT_CLASS classes[] = {CKO_UNKNOWN, CKO_ANY, CKO_DATA, CKO_SECRET_KEY, CKO_HW_FEATURE, 9};
  // The return values are ignored on purpose: any verdict on a random template will do, as long as
  // the checks return.
  for (int op = 1; op <= 3; ++op)
    for (CK_OBJECT_CLASS c : classes) {
      CPkcs11Object::CheckTemplate(t, n, op, c, CKK_UNKNOWN, version);
      CPkcs11ObjectStorage::CheckTemplate(t, n, op, c, CKK_UNKNOWN, version);
      CPkcs11ObjectKey::CheckTemplate(t, n, op, c, CKK_AES, version);
    }
  CPkcs11Object* created = nullptr;
  // On failure the pointer is cleared, whatever Create left in it, so that neither owner nor the
  // steps below touch it.
  if (CPkcs11Object::Create(t, n, &created, version) != CKR_OK) created = nullptr;
  std::unique_ptr<CPkcs11Object> owner(created);
  if (created) {
    CPkcs11Object* copy = nullptr;
    if (created->CopyObject(t, n, &copy) == CKR_OK) delete copy;
    for (int op = 1; op <= 3; ++op) created->CheckObjectTemplate(t, n, op);
  }

  CPkcs11ObjectStorage storage(CKO_DATA);
  CPkcs11ObjectKey key(CKO_SECRET_KEY, CKK_AES);
  // These pointers own nothing: two objects live on the stack and the third belongs to owner.
  std::vector<CPkcs11Object*> objects = {&storage, &key};
  if (created) objects.push_back(created);
  for (CPkcs11Object* o : objects) {
    o->SetVersion(version);
    o->SetObjectAttributes(t, n);
    // Flipping this bit moves a listed type off its usual number, CKA_LABEL 3 becoming 0x40000003.
    // A null value goes in with length 0, never with the length its entry claims.
    for (const CK_ATTRIBUTE& a : tpl.t) o->AddExtraAttribute(a.type ^ 0x40000000UL, 1, a.pValue, a.pValue ? a.ulValueLen : 0);
    o->CompareObject(t, n);
    // Reads into buffers of exactly the lengths the input gives.
    Built reads = build(in, in.byte() % 10);
    // The template is built anew for each object from the input that is left, so the objects are
    // asked for different things.
    if (!reads.t.empty()) o->GetObjectAttributes(reads.t.data(), reads.t.size());
    CK_ATTRIBUTE* table = nullptr;
    CK_ULONG count = 0;
    o->GetAllObjectAttributesTable(&table, &count, in.byte() & 1, true);
    o->AllocateAllObjectAttributesTableValues();
    o->UpdateAllObjectAttributes();
    o->IsTokenObject();
    o->IsCopyableObject();
    unsigned char label[8];
    o->GetObjectLabel(label, sizeof label);
    // Takes out the type added for the first entry; with an empty template nothing was added, and
    // type 0 is asked for instead.
    o->RemoveExtraAttribute(t ? t[0].type ^ 0x40000000UL : 0);
    o->SetDefaultObjectAttributeValues();
  }
  return 0;
}
