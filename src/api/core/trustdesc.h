#pragma once
// The entries of a context's trusted hierarchy (caList) and trusted roots
// (rootList), and the owner of the context's verification time. Header-only,
// like the context that holds them.
#include <cstdint>

#include "libfmtasn/libasn/asngent.h"
#include "libfmtasn/libx509/dname.h"
#include "libfmtasn/libx509/signcert.h"
#include "libut/PtrList.h"

// A CA of the trusted hierarchy.
struct CADescription {
  DistinguishedName name;
  // 1 for a trusted root, 0 for a subordinate CA.
  std::uint8_t rootFlag = 0;
  // The marker given when the entry was added.
  std::uint8_t marker = 0;
};

// A trusted root: a copy of its certificate, where it is kept (the key
// manager's location) and a second value.
struct RootDescription {
  SignedCertificate certificate;
  std::uint64_t location = 0;
  std::uint64_t second = 0;
};

// Deletes, when it ends, the object behind a pointer member of its owner; the
// owner may replace that object at any time (deleting the old one itself).
template <class T>
class PointerOwner {
public:
  explicit PointerOwner(T*& pointer) : m_pointer(pointer) {}
  ~PointerOwner()
  {
    delete m_pointer;
    m_pointer = nullptr;
  }
  PointerOwner(const PointerOwner&) = delete;
  PointerOwner& operator=(const PointerOwner&) = delete;

private:
  T*& m_pointer;
};
