// libxml2, libxslt and libexslt, loaded on their first call (xmlload.cpp).
#ifndef XMLLOAD_XMLLOAD_H
#define XMLLOAD_XMLLOAD_H

#include "src/xml/xmlload/xmlload_table.h"

// Whether the library is mapped in this process (loaded by a call or by
// anything else), without loading it.
bool xmlLibraryLoaded(XmlLibrary which);

#endif
