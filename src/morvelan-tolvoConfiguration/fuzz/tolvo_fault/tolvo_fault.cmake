# The fault reading of the configuration program's SOAP clients. The clients
# belong to the program's build of the GUI library (qtgui_tolvoconf), so this
# target is declared here rather than among the library's own fuzz targets:
# a replay driver of its own and the CTest test qtgui_tolvoconf_fuzz_tolvo_fault
# over the seed corpus, and with libFuzzer a program of its own listed for
# tools/fuzz.sh. Included from the program's tolvoconf.cmake.
set(_tf_dir ${_tolvo_dir}/fuzz/tolvo_fault)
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
  suite_fuzz_replay(qtgui_tolvoconf_fuzz_replay "the fuzz targets of qtgui_tolvoconf" tolvo_fault)
  target_link_libraries(qtgui_tolvoconf_fuzz_replay PRIVATE qtgui_tolvoconf_fuzz_tolvo_fault_code)
  set_target_properties(qtgui_tolvoconf_fuzz_replay PROPERTIES AUTOMOC OFF)
  add_test(NAME qtgui_tolvoconf_fuzz_tolvo_fault
           COMMAND qtgui_tolvoconf_fuzz_replay tolvo_fault ${_tf_dir}/corpus/tolvo_fault)
  set_tests_properties(qtgui_tolvoconf_fuzz_tolvo_fault PROPERTIES TIMEOUT 600)
  if(SUITE_LIBFUZZER)
    suite_fuzz_program(qtgui_tolvoconf_fuzz_tolvo_fault qtgui_tolvoconf_fuzz_tolvo_fault_code
                       suite_fuzz_tolvo_fault ${_tf_dir}/tolvo_fault.cpp ${_tf_dir}/corpus/tolvo_fault
                       qtgui_tolvoconf qtgui)
  endif()
endif()
unset(_tf_dir)
