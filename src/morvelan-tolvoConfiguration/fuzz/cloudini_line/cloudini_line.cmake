# The module configuration's "CloudIniName" rewrite of the configuration
# program (ModuleConfPointer.cpp): a replay
# driver of its own and the CTest test qtgui_tolvoconf_fuzz_cloudini_line over
# the seed corpus, and with libFuzzer a program of its own listed for
# tools/fuzz.sh. Included from tolvoconf.cmake.
set(_cl_dir ${_tolvo_dir}/fuzz/cloudini_line)
set(_cl_src ${_cl_dir}/cloudini_line.cpp ${_tolvo_dir}/ModuleConfPointer.cpp)
if(SUITE_TESTS)
  # The target's code, its entry point renamed, serves the replay driver and,
  # with libFuzzer, the target's own program.
  add_library(qtgui_tolvoconf_fuzz_cloudini_line_code OBJECT ${_cl_src})
  set_source_files_properties(${_cl_dir}/cloudini_line.cpp PROPERTIES
                              COMPILE_DEFINITIONS LLVMFuzzerTestOneInput=suite_fuzz_cloudini_line)
  set_target_properties(qtgui_tolvoconf_fuzz_cloudini_line_code PROPERTIES AUTOMOC OFF)
  # The rewrite replaces the file through the GUI's atomic writer (libut's
  # OutputFile).
  target_link_libraries(qtgui_tolvoconf_fuzz_cloudini_line_code PRIVATE Qt5::Core libut)
  target_include_directories(qtgui_tolvoconf_fuzz_cloudini_line_code PRIVATE
                             ${_tolvo_dir} ${CMAKE_SOURCE_DIR}/src/qtgui
                             ${CMAKE_SOURCE_DIR})
  suite_fuzz_replay(qtgui_tolvoconf_cloudini_replay "the module configuration rewrite's fuzz target" cloudini_line)
  target_link_libraries(qtgui_tolvoconf_cloudini_replay PRIVATE qtgui_tolvoconf_fuzz_cloudini_line_code)
  set_target_properties(qtgui_tolvoconf_cloudini_replay PROPERTIES AUTOMOC OFF CROSSCOMPILING_EMULATOR "")
  add_test(NAME qtgui_tolvoconf_fuzz_cloudini_line
           COMMAND qtgui_tolvoconf_cloudini_replay cloudini_line ${_cl_dir}/corpus/cloudini_line)
  set_tests_properties(qtgui_tolvoconf_fuzz_cloudini_line PROPERTIES TIMEOUT 600)
  if(SUITE_LIBFUZZER)
    suite_fuzz_program(qtgui_tolvoconf_fuzz_cloudini_line qtgui_tolvoconf_fuzz_cloudini_line_code
                       suite_fuzz_cloudini_line ${_cl_dir}/cloudini_line.cpp ${_cl_dir}/corpus/cloudini_line qtgui)
  endif()
endif()
unset(_cl_src)
unset(_cl_dir)
