// The constants of p11-kit's PKCS#11 header by name and value. This file
// alone sees that header (in its own namespace), so that its types never
// meet ours.
#include "p11kit_reference.h"

#ifdef P11OBJ_HAVE_P11KIT
#define CRYPTOKI_GNU 1
namespace p11kit_ref {
#include <p11-kit/pkcs11.h>
}
using namespace p11kit_ref;

namespace {
const P11KitConstant kConstants[] = {
#define P11KIT_CONSTANT(n) {#n, static_cast<unsigned long>(n)},
#include "p11kit_constants.inc"
#undef P11KIT_CONSTANT
};
}  // namespace

const P11KitConstant* P11KitConstants(std::size_t* count)
{
  *count = sizeof(kConstants) / sizeof(kConstants[0]);
  return kConstants;
}
#else
const P11KitConstant* P11KitConstants(std::size_t* count)
{
  *count = 0;
  return nullptr;
}
#endif
