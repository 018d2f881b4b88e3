// The registry's entry points of the two built-in back ends.
#include "sc_reader_backends.h"

#include "sc_pcsc.h"
#include "sc_sim.h"

long scPcscGetReaderList(char* buffer, unsigned int* size, unsigned int scope)
{
  return SCReaderPcsc::GetReaderList(buffer, size, scope);
}
SCReader* scPcscCreateReader(char const* readerName) { return SCReaderPcsc::CreateReaderClass(readerName); }
void scPcscUnload() { SCReaderPcsc::UnloadPcscFunctions(); }

long scNolbexGetReaderList(char* buffer, unsigned int* size, unsigned int scope)
{
  return SCReaderNolbex::GetReaderList(buffer, size, scope);
}
SCReader* scNolbexCreateReader(char const* readerName) { return SCReaderNolbex::CreateReaderClass(readerName); }
void scNolbexUnload() { SCReaderNolbex::UnloadNolbexFunctions(); }
