// The call trace's tests, compiled as the module's build compiles the
// interface.
#include "src/api/tests/core/mrvlog_trace_test.cpp"
