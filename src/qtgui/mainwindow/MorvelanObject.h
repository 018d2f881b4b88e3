#pragma once
// A core object carried in a QVariant (tree item data): the pointer and its
// kind. It neither copies nor frees what it wraps; the owner of the object
// keeps it alive as long as the item that holds the wrapper.
#include <QMetaType>

class SigInfo;
class DistinguishedName;
class SignedCertificate;

struct MorvelanObject {
  enum Kind : int { None = 0, SignatureInfo = 1, Name = 2, Certificate = 3 };

  MorvelanObject() = default;
  explicit MorvelanObject(SigInfo* p) : object(p), kind(SignatureInfo) {}
  explicit MorvelanObject(DistinguishedName* p) : object(p), kind(Name) {}
  explicit MorvelanObject(SignedCertificate* p) : object(p), kind(Certificate) {}

  // Set `*out` to the wrapped object when it is of the overload's kind, else
  // to null.
  void getObject(SigInfo** out) const { *out = sigInfo(); }
  void getObject(DistinguishedName** out) const { *out = name(); }
  void getObject(SignedCertificate** out) const { *out = certificate(); }

  // The wrapped object when it is of the asked kind, else null.
  SigInfo* sigInfo() const { return kind == SignatureInfo ? static_cast<SigInfo*>(object) : nullptr; }
  DistinguishedName* name() const { return kind == Name ? static_cast<DistinguishedName*>(object) : nullptr; }
  SignedCertificate* certificate() const
  {
    return kind == Certificate ? static_cast<SignedCertificate*>(object) : nullptr;
  }

  void* object = nullptr;
  int kind = None;
};
Q_DECLARE_METATYPE(MorvelanObject)

// The meta-type id of MorvelanObject, registered under its name.
int morvelanObjectTypeId();
