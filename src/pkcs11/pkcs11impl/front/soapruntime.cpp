// The SOAP runtime inside the module comes from the runtime's archive, built
// for programs: its one reference to data of the C++ library, std::nothrow,
// is PC-relative, which a shared library cannot resolve outside itself. The
// module's copy of the archive names that object karven_soap_nothrow
// (src/src/soap/soapgen.cmake); it is defined here, inside the module. The
// object only selects the non-throwing operator new: its contents are never
// read.
#include <new>

extern "C" {
extern const std::nothrow_t karven_soap_nothrow __attribute__((visibility("hidden")));
const std::nothrow_t karven_soap_nothrow{};
}
