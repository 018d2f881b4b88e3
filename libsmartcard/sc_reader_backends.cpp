// Placeholders for the built-in back ends until their own units provide them:
// they list no reader and make no reader object.
#include "sc_reader_backends.h"

#include "sc_errors.h"

long scPcscGetReaderList(char*, unsigned int*, unsigned int) { return SC_E_NO_READER_SUBSYSTEM; }
SCReader* scPcscCreateReader(char const*) { return nullptr; }
void scPcscUnload() {}

long scNolbexGetReaderList(char*, unsigned int*, unsigned int) { return SC_E_NO_READER_SUBSYSTEM; }
SCReader* scNolbexCreateReader(char const*) { return nullptr; }
void scNolbexUnload() {}
