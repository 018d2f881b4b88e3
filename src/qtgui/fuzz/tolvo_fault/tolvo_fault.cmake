# The fault reading of the configuration program's SOAP clients. The clients
# belong to the program's build of the GUI library (qtgui_tolvoconf), so this
# target is declared here rather than among the library's own fuzz targets:
# with libFuzzer a program of its own listed for tools/fuzz.sh, otherwise a
# replay driver of its own and the CTest test qtgui_tolvoconf_fuzz_tolvo_fault
# over the seed corpus. Included from cardservice/soap/soapservices.cmake.
set(_tf_dir ${CMAKE_SOURCE_DIR}/src/qtgui/fuzz/tolvo_fault)
if(SUITE_LIBFUZZER)
  add_executable(qtgui_tolvoconf_fuzz_tolvo_fault ${_tf_dir}/tolvo_fault.cpp)
  target_link_options(qtgui_tolvoconf_fuzz_tolvo_fault PRIVATE -fsanitize=fuzzer)
  file(APPEND ${CMAKE_BINARY_DIR}/fuzz-targets.txt
       "qtgui_tolvoconf_fuzz_tolvo_fault ${_tf_dir}/corpus/tolvo_fault\n")
  set(_tf_target qtgui_tolvoconf_fuzz_tolvo_fault)
elseif(SUITE_TESTS)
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
  add_executable(qtgui_tolvoconf_fuzz_replay ${CMAKE_SOURCE_DIR}/tools/fuzz/replay_main.cpp ${_tf_table}
                 ${_tf_dir}/tolvo_fault.cpp)
  set_source_files_properties(${_tf_dir}/tolvo_fault.cpp PROPERTIES
                              COMPILE_DEFINITIONS LLVMFuzzerTestOneInput=suite_fuzz_tolvo_fault)
  target_include_directories(qtgui_tolvoconf_fuzz_replay PRIVATE ${CMAKE_SOURCE_DIR}/tools/fuzz)
  set_property(GLOBAL APPEND PROPERTY SUITE_TEST_TARGETS qtgui_tolvoconf_fuzz_replay)
  add_test(NAME qtgui_tolvoconf_fuzz_tolvo_fault
           COMMAND qtgui_tolvoconf_fuzz_replay tolvo_fault ${_tf_dir}/corpus/tolvo_fault)
  set_tests_properties(qtgui_tolvoconf_fuzz_tolvo_fault PROPERTIES TIMEOUT 600)
  set(_tf_target qtgui_tolvoconf_fuzz_replay)
endif()
if(DEFINED _tf_target)
  # No Qt object of its own (as the library's other fuzz targets).
  set_target_properties(${_tf_target} PROPERTIES AUTOMOC OFF)
  target_link_libraries(${_tf_target} PRIVATE qtgui_tolvoconf)
  target_include_directories(${_tf_target} PRIVATE ${CMAKE_SOURCE_DIR}/src/qtgui/fuzz/cardservice)
endif()
unset(_tf_dir)
unset(_tf_table)
unset(_tf_target)
