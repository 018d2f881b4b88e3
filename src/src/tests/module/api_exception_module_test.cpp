// The exception mapping's tests compiled as the module's build compiles the
// interface, where the family's guard is the shared mapping.
#include "src/api/tests/core/api_exception_test.cpp"
