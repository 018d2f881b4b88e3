// Objects compared as the values they denote, not as the bytes they were
// written with: 612 and 612.0 are one number, a name or a string read from
// its escaped form is its bytes, a dictionary is its set of entries whatever
// their order or spacing, a stream its dictionary (less the derived /Length)
// and its data. References are equal when they name the same object.
#ifndef MRVPDF_PDFVALUE_H
#define MRVPDF_PDFVALUE_H

#include "pdfobject.h"

#include <memory>

bool pdfSameValue(const PdfObject* a, const PdfObject* b);
inline bool pdfSameValue(const std::shared_ptr<PdfObject>& a, const std::shared_ptr<PdfObject>& b)
{
  return pdfSameValue(a.get(), b.get());
}

#endif
