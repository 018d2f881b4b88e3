#pragma once
// The data a signature covers, as the format detection lists it: one
// Reference for each data object, in a ReferenceList the caller releases with
// mrvDeleteObject. Header-only.
#include <string>

#include "StlPointerList.h"
#include "src/api/core/mrvobject_int.h"

class Reference {
public:
  Reference() = default;
  virtual ~Reference() = default;

  // Empty for data inside the signed object; the file name inside a container;
  // the URI of an XML reference.
  std::string uri;
  // 1 inside the signed object (or a same-document XML fragment), 2 outside
  // it; for XML also 0 the whole document and 3 another URI scheme.
  int uriType = 0;
  // For XML references the class of the Type attribute (0 none or unknown,
  // 1 Object, 3 SignedProperties, 4 a counter-signed signature); else 0.
  int type = 0;
};

class ReferenceList : public StlPointerList<Reference>, public MRVObject {
public:
  // The list owns its records; callers hold it by the whole object's address.
  ReferenceList() : StlPointerList<Reference>(true) { enterAlias(static_cast<const void*>(this)); }
  ReferenceList(const ReferenceList&) = delete;
  ReferenceList& operator=(const ReferenceList&) = delete;
  ~ReferenceList() override = default;
};
