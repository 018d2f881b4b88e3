# The fuzz gate's own tests (tools/fuzz/tests/fuzz_gate_test.py), in the
# test tree (clang, with the libFuzzer programs). Included from the top level,
# after every target is declared.
if(NOT SUITE_TESTS OR NOT SUITE_LIBFUZZER OR SUITE_TEST_SCOPE)
  return()
endif()
set(_fg_dir ${CMAKE_SOURCE_DIR}/tools/fuzz/tests)
set(_fg_test ${_fg_dir}/fuzz_gate_test.py)

# tools/fuzz.sh's rules over a probe program with a fault for each.
add_executable(fuzz_gate_probe ${_fg_dir}/fuzz_gate_probe.cpp)
set_target_properties(fuzz_gate_probe PROPERTIES AUTOMOC OFF)
target_link_options(fuzz_gate_probe PRIVATE -fsanitize=fuzzer -nostdlib++)
target_link_libraries(fuzz_gate_probe PRIVATE stdc++)
set_property(GLOBAL APPEND PROPERTY SUITE_TEST_TARGETS fuzz_gate_probe)
add_test(NAME fuzz_gate_rules COMMAND /usr/bin/python3 ${_fg_test} GateRules)
set_tests_properties(fuzz_gate_rules PROPERTIES TIMEOUT 300
  ENVIRONMENT "FUZZ_GATE_PROBE=$<TARGET_FILE:fuzz_gate_probe>")

# The module tree's choice of targets.
add_test(NAME fuzz_module_variants COMMAND /usr/bin/python3 ${_fg_test} ModuleVariants)
set_tests_properties(fuzz_module_variants PROPERTIES TIMEOUT 120
  ENVIRONMENT "FUZZ_GATE_CXX=${CMAKE_CXX_COMPILER}")

# What the fuzz programs load at run time is built with them.
set(_fg_loads)
if(TARGET mrvpkcs11_fuzz_fakemodule AND TARGET fakep11)
  string(APPEND _fg_loads "mrvpkcs11_fuzz_fakemodule $<TARGET_FILE:fakep11> $<TARGET_FILE:fakep11_nolist>|")
endif()
if(TARGET qtgui_fuzz_karven_pins AND TARGET qtgui_karven_pins_fake)
  string(APPEND _fg_loads "qtgui_fuzz_karven_pins $<TARGET_FILE:qtgui_karven_pins_fake>|")
endif()
if(_fg_loads)
  add_test(NAME fuzz_programs_load COMMAND /usr/bin/python3 ${_fg_test} ProgramsLoad)
  set_tests_properties(fuzz_programs_load PROPERTIES TIMEOUT 120
    ENVIRONMENT "FUZZ_GATE_TREE=${CMAKE_BINARY_DIR};FUZZ_GATE_LOADS=${_fg_loads}")
endif()
unset(_fg_loads)
unset(_fg_test)
unset(_fg_dir)
