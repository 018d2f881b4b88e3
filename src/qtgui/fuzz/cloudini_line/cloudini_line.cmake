# The module configuration's "CloudIniName" rewrite of the configuration
# program (src/morvelan-tolvoConfiguration/ModuleConfPointer.cpp): a replay
# driver of its own and the CTest test qtgui_tolvoconf_fuzz_cloudini_line over
# the seed corpus, and with libFuzzer a program of its own listed for
# tools/fuzz.sh. Included from tolvoconf.cmake.
set(_cl_dir ${CMAKE_SOURCE_DIR}/src/qtgui/fuzz/cloudini_line)
set(_cl_src ${_cl_dir}/cloudini_line.cpp ${CMAKE_SOURCE_DIR}/src/morvelan-tolvoConfiguration/ModuleConfPointer.cpp)
if(SUITE_TESTS)
  # The target's code, its entry point renamed, serves the replay driver and,
  # with libFuzzer, the target's own program.
  add_library(qtgui_tolvoconf_fuzz_cloudini_line_code OBJECT ${_cl_src})
  set_source_files_properties(${_cl_dir}/cloudini_line.cpp PROPERTIES
                              COMPILE_DEFINITIONS LLVMFuzzerTestOneInput=suite_fuzz_cloudini_line)
  set_target_properties(qtgui_tolvoconf_fuzz_cloudini_line_code PROPERTIES AUTOMOC OFF)
  target_link_libraries(qtgui_tolvoconf_fuzz_cloudini_line_code PRIVATE Qt5::Core)
  target_include_directories(qtgui_tolvoconf_fuzz_cloudini_line_code PRIVATE
                             ${CMAKE_SOURCE_DIR}/src/morvelan-tolvoConfiguration ${CMAKE_SOURCE_DIR})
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
  add_executable(qtgui_tolvoconf_cloudini_replay ${CMAKE_SOURCE_DIR}/tools/fuzz/replay_main.cpp ${_cl_table})
  target_link_libraries(qtgui_tolvoconf_cloudini_replay PRIVATE qtgui_tolvoconf_fuzz_cloudini_line_code)
  target_include_directories(qtgui_tolvoconf_cloudini_replay PRIVATE ${CMAKE_SOURCE_DIR}/tools/fuzz)
  set_target_properties(qtgui_tolvoconf_cloudini_replay PROPERTIES AUTOMOC OFF CROSSCOMPILING_EMULATOR "")
  set_property(GLOBAL APPEND PROPERTY SUITE_TEST_TARGETS qtgui_tolvoconf_cloudini_replay)
  add_test(NAME qtgui_tolvoconf_fuzz_cloudini_line
           COMMAND qtgui_tolvoconf_cloudini_replay cloudini_line ${_cl_dir}/corpus/cloudini_line)
  set_tests_properties(qtgui_tolvoconf_fuzz_cloudini_line PROPERTIES TIMEOUT 600)
  if(SUITE_LIBFUZZER)
    suite_fuzz_program(qtgui_tolvoconf_fuzz_cloudini_line qtgui_tolvoconf_fuzz_cloudini_line_code
                       suite_fuzz_cloudini_line ${_cl_dir}/cloudini_line.cpp ${_cl_dir}/corpus/cloudini_line qtgui)
  endif()
  unset(_cl_table)
endif()
unset(_cl_src)
unset(_cl_dir)
