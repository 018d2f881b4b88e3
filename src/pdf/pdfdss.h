#pragma once
// The validation data of one entry of a document security store.
#include <memory>
#include <string>

#include "pdfsigner.h"
#include "src/api/cades/sigvalues.h"

struct PdfDssData {
  SignatureCrtValues certificates;
  SignatureRevValues revocations;
  std::string time;
};
