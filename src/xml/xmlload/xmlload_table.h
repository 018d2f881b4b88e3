// The forwarding stubs' table, written from xmlload.syms by
// tools/xmlload/xmlload_symbols.py: one entry per function, in the order of
// the stubs' slots.
#ifndef XMLLOAD_XMLLOAD_TABLE_H
#define XMLLOAD_XMLLOAD_TABLE_H

enum class XmlLibrary : unsigned char { libxml2, libxslt, libexslt };

struct XmlloadEntry {
  XmlLibrary library;
  const char* name;
};

extern const XmlloadEntry xmlloadEntries[];
extern const unsigned xmlloadEntryCount;

#endif
