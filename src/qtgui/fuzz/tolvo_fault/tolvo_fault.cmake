# The fault reading of the configuration program's SOAP clients. The clients
# belong to the program's build of the GUI library (qtgui_tolvoconf), so this
# target is declared here rather than among the library's own fuzz targets:
# a replay driver of its own and the CTest test qtgui_tolvoconf_fuzz_tolvo_fault
# over the seed corpus, and with libFuzzer a program of its own listed for
# tools/fuzz.sh. Included from cardservice/soap/soapservices.cmake.
set(_tf_dir ${CMAKE_SOURCE_DIR}/src/qtgui/fuzz/tolvo_fault)
if(SUITE_TESTS)
  # The target's code, its entry point renamed, serves the replay driver and,
  # with libFuzzer, the target's own program. No Qt object of its own (as the
  # library's other fuzz targets).
  add_library(qtgui_tolvoconf_fuzz_tolvo_fault_code OBJECT ${_tf_dir}/tolvo_fault.cpp)
  target_compile_definitions(qtgui_tolvoconf_fuzz_tolvo_fault_code PRIVATE
                             LLVMFuzzerTestOneInput=suite_fuzz_tolvo_fault)
  set_target_properties(qtgui_tolvoconf_fuzz_tolvo_fault_code PROPERTIES AUTOMOC OFF)
  target_link_libraries(qtgui_tolvoconf_fuzz_tolvo_fault_code PRIVATE qtgui_tolvoconf)
  target_include_directories(qtgui_tolvoconf_fuzz_tolvo_fault_code PRIVATE
                             ${CMAKE_SOURCE_DIR}/src/qtgui/fuzz/cardservice)
  set(_tf_table ${CMAKE_BINARY_DIR}/fuzz/qtgui_tolvoconf_fuzz_table.cpp)
  file(CONFIGURE OUTPUT ${_tf_table} CONTENT
"// Generated: the fuzz targets of qtgui_tolvoconf by name.
#include <cstddef>
#include <cstdint>
#include \"fuzz_table.h\"
extern \"C\" int suite_fuzz_tolvo_fault(const uint8_t*, size_t);
const FuzzTarget kFuzzTargets[] = {
  {\"tolvo_fault\", &suite_fuzz_tolvo_fault},
};
const size_t kFuzzTargetCount = sizeof(kFuzzTargets) / sizeof(kFuzzTargets[0]);
" @ONLY)
  add_executable(qtgui_tolvoconf_fuzz_replay ${CMAKE_SOURCE_DIR}/tools/fuzz/replay_main.cpp ${_tf_table})
  target_link_libraries(qtgui_tolvoconf_fuzz_replay PRIVATE qtgui_tolvoconf_fuzz_tolvo_fault_code)
  target_include_directories(qtgui_tolvoconf_fuzz_replay PRIVATE ${CMAKE_SOURCE_DIR}/tools/fuzz)
  set_target_properties(qtgui_tolvoconf_fuzz_replay PROPERTIES AUTOMOC OFF)
  set_property(GLOBAL APPEND PROPERTY SUITE_TEST_TARGETS qtgui_tolvoconf_fuzz_replay)
  add_test(NAME qtgui_tolvoconf_fuzz_tolvo_fault
           COMMAND qtgui_tolvoconf_fuzz_replay tolvo_fault ${_tf_dir}/corpus/tolvo_fault)
  set_tests_properties(qtgui_tolvoconf_fuzz_tolvo_fault PROPERTIES TIMEOUT 600)
  if(SUITE_LIBFUZZER)
    suite_fuzz_program(qtgui_tolvoconf_fuzz_tolvo_fault qtgui_tolvoconf_fuzz_tolvo_fault_code
                       suite_fuzz_tolvo_fault ${_tf_dir}/tolvo_fault.cpp ${_tf_dir}/corpus/tolvo_fault
                       qtgui_tolvoconf qtgui)
  endif()
  unset(_tf_table)
endif()
unset(_tf_dir)
