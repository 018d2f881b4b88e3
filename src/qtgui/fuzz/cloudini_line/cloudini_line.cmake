# The module configuration's "CloudIniName" rewrite of the configuration
# program (src/morvelan-tolvoConfiguration/ModuleConfPointer.cpp): with
# libFuzzer a program of its own listed for tools/fuzz.sh, otherwise a replay
# driver of its own and the CTest test qtgui_tolvoconf_fuzz_cloudini_line over
# the seed corpus. Included from tolvoconf.cmake.
set(_cl_dir ${CMAKE_SOURCE_DIR}/src/qtgui/fuzz/cloudini_line)
set(_cl_src ${_cl_dir}/cloudini_line.cpp ${CMAKE_SOURCE_DIR}/src/morvelan-tolvoConfiguration/ModuleConfPointer.cpp)
if(SUITE_LIBFUZZER)
  add_executable(qtgui_tolvoconf_fuzz_cloudini_line ${_cl_src})
  target_link_options(qtgui_tolvoconf_fuzz_cloudini_line PRIVATE -fsanitize=fuzzer)
  file(APPEND ${CMAKE_BINARY_DIR}/fuzz-targets.txt
       "qtgui_tolvoconf_fuzz_cloudini_line ${_cl_dir}/corpus/cloudini_line\n")
  set(_cl_target qtgui_tolvoconf_fuzz_cloudini_line)
elseif(SUITE_TESTS)
  set(_cl_table ${CMAKE_BINARY_DIR}/fuzz/qtgui_tolvoconf_cloudini_table.cpp)
  file(CONFIGURE OUTPUT ${_cl_table} CONTENT
"// Generated: the module configuration rewrite's fuzz target by name.
#include <cstddef>
#include <cstdint>
#include \"fuzz_table.h\"
extern \"C\" int suite_fuzz_cloudini_line(const uint8_t*, size_t);
const FuzzTarget kFuzzTargets[] = {
  {\"cloudini_line\", &suite_fuzz_cloudini_line},
};
const size_t kFuzzTargetCount = sizeof(kFuzzTargets) / sizeof(kFuzzTargets[0]);
" @ONLY)
  add_executable(qtgui_tolvoconf_cloudini_replay ${CMAKE_SOURCE_DIR}/tools/fuzz/replay_main.cpp ${_cl_table}
                 ${_cl_src})
  set_source_files_properties(${_cl_dir}/cloudini_line.cpp PROPERTIES
                              COMPILE_DEFINITIONS LLVMFuzzerTestOneInput=suite_fuzz_cloudini_line)
  target_include_directories(qtgui_tolvoconf_cloudini_replay PRIVATE ${CMAKE_SOURCE_DIR}/tools/fuzz)
  set_property(GLOBAL APPEND PROPERTY SUITE_TEST_TARGETS qtgui_tolvoconf_cloudini_replay)
  add_test(NAME qtgui_tolvoconf_fuzz_cloudini_line
           COMMAND qtgui_tolvoconf_cloudini_replay cloudini_line ${_cl_dir}/corpus/cloudini_line)
  set_tests_properties(qtgui_tolvoconf_fuzz_cloudini_line PROPERTIES TIMEOUT 600)
  set(_cl_target qtgui_tolvoconf_cloudini_replay)
endif()
if(DEFINED _cl_target)
  set_target_properties(${_cl_target} PROPERTIES AUTOMOC OFF CROSSCOMPILING_EMULATOR "")
  target_link_libraries(${_cl_target} PRIVATE Qt5::Core)
  target_include_directories(${_cl_target} PRIVATE ${CMAKE_SOURCE_DIR}/src/morvelan-tolvoConfiguration
                             ${CMAKE_SOURCE_DIR})
endif()
unset(_cl_dir)
unset(_cl_src)
unset(_cl_table)
unset(_cl_target)
