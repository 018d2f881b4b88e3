// Entry points of the two built-in reader back ends, as the registry knows them.
#ifndef LIBSMARTCARD_SC_READER_BACKENDS_H
#define LIBSMARTCARD_SC_READER_BACKENDS_H

class SCReader;

long scPcscGetReaderList(char* buffer, unsigned int* size, unsigned int scope);
SCReader* scPcscCreateReader(char const* readerName);
void scPcscUnload();

long scNolbexGetReaderList(char* buffer, unsigned int* size, unsigned int scope);
SCReader* scNolbexCreateReader(char const* readerName);
void scNolbexUnload();

#endif
