# suite_library(<target> <folder> [DEPS <targets>...] [TEST_DEPS <targets>...])
#
# Declares one static library from every .c/.cpp below <folder> (tests/, fuzz/ and
# bench/ excluded). A folder that does not exist yet declares nothing, so the layout
# can be listed before its code is written.
#  - <folder>/tests/*.cpp form one GoogleTest executable <target>_tests, run by CTest;
#    tests link libcrypto as an independent oracle and get SUITE_SOURCE_DIR and
#    SUITE_TESTDATA_DIR (<folder>/tests/data) as definitions. A library whose code
#    lies in one subfolder per subsystem keeps each subsystem's tests in the same
#    subfolder of tests/ (<folder>/tests/<sub>/*_test.cpp join the executable; other
#    folders of tests/ are programs and data of their own) and its fuzz targets in
#    the same subfolder of fuzz/.
#  - <folder>/fuzz/<name>.cpp (or <folder>/fuzz/<sub>/<name>.cpp) each form a fuzz
#    target <target>_fuzz_<name> with LLVMFuzzerTestOneInput. Without SUITE_LIBFUZZER
#    the target is an object library linked into the one replay driver
#    <target>_fuzz_replay, and the CTest test <target>_fuzz_<name> runs
#    "<target>_fuzz_replay <name>" over the seed corpus corpus/<name>/ beside the
#    target's source. <name>.cmake beside the source, when present, adds what that
#    target alone links (it sees the target's name as ${ft}).
#  - With SUITE_TEST_SCOPE (a list of library targets) only those libraries get
#    tests and fuzz replays; every test executable joins the target suite_tests.
#  - With SUITE_LIBFUZZER, every fuzz target is listed with its seed corpus in
#    <build>/fuzz-targets.txt ("target corpus-folder" a line) for tools/fuzz.sh.
# suite_discover_tests(<target> [PROPERTIES ...]): every test of a GoogleTest
# program as a CTest test of its own, run from the build tree. DISABLED_ tests
# are the halves that a test runs in a child process of its own (with
# --gtest_also_run_disabled_tests): they are not tests by themselves.
function(suite_discover_tests target)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    TEST_FILTER "-*DISABLED_*" ${ARGN})
endfunction()

# suite_test_support(<target>...): a test program declared by hand gets the
# test-support helpers (tools/testsupport, SUITE_SOURCE_DIR), as the libraries'
# test programs do; targets not declared in this tree are passed over.
function(suite_test_support)
  foreach(t ${ARGN})
    if(TARGET ${t})
      target_include_directories(${t} PRIVATE ${CMAKE_SOURCE_DIR}/tools/testsupport)
      target_compile_definitions(${t} PRIVATE SUITE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    endif()
  endforeach()
endfunction()

if(SUITE_LIBFUZZER)
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz-targets.txt "")
endif()

function(suite_library target folder)
  cmake_parse_arguments(SL "" "" "DEPS;TEST_DEPS" ${ARGN})
  if(SUITE_TEST_SCOPE AND NOT target IN_LIST SUITE_TEST_SCOPE)
    # Seen by the library's deps.cmake too: no tests of its own here.
    set(SUITE_TESTS OFF)
  endif()
  set(dir ${CMAKE_SOURCE_DIR}/${folder})
  if(NOT EXISTS ${dir})
    return()
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  list(FILTER srcs EXCLUDE REGEX "^${dir}/(.*/)?(tests|fuzz|bench)/")
  set(deps)
  foreach(d ${SL_DEPS})
    if(TARGET ${d} OR d MATCHES "::")
      list(APPEND deps ${d})
    endif()
  endforeach()
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${dir} ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${deps})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${dir} ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${deps})
  endif()
  set(extra ${CMAKE_SOURCE_DIR}/${folder}/deps.cmake)
  if(EXISTS ${extra})
    # Per-library external packages (pkg-config modules etc.) live beside the code.
    include(${extra})
  endif()

  if(NOT SUITE_TESTS)
    return()
  endif()
  # The subsystem folders of the library (its subfolders other than tests,
  # fuzz and bench).
  file(GLOB subs LIST_DIRECTORIES true RELATIVE ${dir} ${dir}/*)
  set(subsystems)
  foreach(s ${subs})
    if(IS_DIRECTORY ${dir}/${s} AND NOT s MATCHES "^(tests|fuzz|bench)$")
      list(APPEND subsystems ${s})
    endif()
  endforeach()
  file(GLOB tsrcs CONFIGURE_DEPENDS ${dir}/tests/*.cpp)
  foreach(s ${subsystems})
    file(GLOB ssrcs CONFIGURE_DEPENDS ${dir}/tests/${s}/*_test.cpp)
    list(APPEND tsrcs ${ssrcs})
  endforeach()
  if(tsrcs)
    find_package(OpenSSL REQUIRED)
    add_executable(${target}_tests ${tsrcs})
    set_property(GLOBAL APPEND PROPERTY SUITE_TEST_TARGETS ${target}_tests)
    target_link_libraries(${target}_tests PRIVATE ${target} ${SL_TEST_DEPS}
      GTest::gtest GTest::gmock GTest::gtest_main OpenSSL::Crypto Threads::Threads)
    target_include_directories(${target}_tests PRIVATE ${dir}/tests ${CMAKE_SOURCE_DIR}/tools/testsupport)
    target_compile_definitions(${target}_tests PRIVATE
      SUITE_SOURCE_DIR="${CMAKE_SOURCE_DIR}" SUITE_TESTDATA_DIR="${dir}/tests/data")
    # tests/discovery.cmake of a library may add properties to all its tests
    # (SUITE_TEST_PROPERTIES) and name tests that run alone (SUITE_SERIAL_TESTS,
    # a GoogleTest filter, with SUITE_SERIAL_PROPERTIES), e.g. those that write
    # fixed system paths.
    set(SUITE_TEST_PROPERTIES)
    set(SUITE_SERIAL_TESTS)
    set(SUITE_SERIAL_PROPERTIES)
    if(EXISTS ${dir}/tests/discovery.cmake)
      include(${dir}/tests/discovery.cmake)
    endif()
    if(SUITE_SERIAL_TESTS)
      gtest_discover_tests(${target}_tests DISCOVERY_MODE PRE_TEST WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
        TEST_FILTER "-*DISABLED_*:${SUITE_SERIAL_TESTS}" PROPERTIES TIMEOUT 600 ${SUITE_TEST_PROPERTIES})
      gtest_discover_tests(${target}_tests DISCOVERY_MODE PRE_TEST WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
        TEST_FILTER "${SUITE_SERIAL_TESTS}-*DISABLED_*" PROPERTIES TIMEOUT 600 RUN_SERIAL TRUE ${SUITE_TEST_PROPERTIES}
        ${SUITE_SERIAL_PROPERTIES})
    else()
      suite_discover_tests(${target}_tests PROPERTIES TIMEOUT 600 ${SUITE_TEST_PROPERTIES})
    endif()
    if(folder MATCHES "^durezudedo/")
      # The crypto tests once more with every instruction-set path switched off,
      # so that the portable kernels stay tested on any machine.
      add_test(NAME ${target}_tests_portable COMMAND ${target}_tests --gtest_brief=1
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
      set_tests_properties(${target}_tests_portable PROPERTIES ENVIRONMENT LV_CRYPTO_PORTABLE=1 TIMEOUT 1800)
    endif()
  endif()

  file(GLOB fsrcs CONFIGURE_DEPENDS ${dir}/fuzz/*.cpp)
  foreach(s ${subsystems})
    file(GLOB ssrcs CONFIGURE_DEPENDS ${dir}/fuzz/${s}/*.cpp)
    list(APPEND fsrcs ${ssrcs})
  endforeach()
  if(NOT fsrcs)
    return()
  endif()
  if(NOT SUITE_LIBFUZZER)
    # Without libFuzzer the targets of one library share one replay executable:
    # each target's entry point is renamed and listed in a table the driver picks
    # from by name, so the sanitizer build links a library once, not once a target.
    set(replay ${target}_fuzz_replay)
    set(table ${CMAKE_BINARY_DIR}/fuzz/${target}_fuzz_table.cpp)
    set(decls "")
    set(rows "")
    add_executable(${replay} ${CMAKE_SOURCE_DIR}/tools/fuzz/replay_main.cpp ${table})
    set_property(GLOBAL APPEND PROPERTY SUITE_TEST_TARGETS ${replay})
    target_include_directories(${replay} PRIVATE ${CMAKE_SOURCE_DIR}/tools/fuzz)
  endif()
  foreach(f ${fsrcs})
    get_filename_component(fname ${f} NAME_WE)
    get_filename_component(fdir ${f} DIRECTORY)
    set(ft ${target}_fuzz_${fname})
    if(SUITE_LIBFUZZER)
      add_executable(${ft} ${f})
      target_link_options(${ft} PRIVATE -fsanitize=fuzzer)
      file(APPEND ${CMAKE_BINARY_DIR}/fuzz-targets.txt "${ft} ${fdir}/corpus/${fname}\n")
    else()
      string(MAKE_C_IDENTIFIER "suite_fuzz_${fname}" entry)
      add_library(${ft} OBJECT ${f})
      target_compile_definitions(${ft} PRIVATE LLVMFuzzerTestOneInput=${entry})
      string(APPEND decls "extern \"C\" int ${entry}(const uint8_t*, size_t);\n")
      string(APPEND rows "  {\"${fname}\", &${entry}},\n")
      add_test(NAME ${ft} COMMAND ${replay} ${fname} ${fdir}/corpus/${fname})
      set_tests_properties(${ft} PROPERTIES TIMEOUT 600)
    endif()
    target_link_libraries(${ft} PRIVATE ${target} ${SL_TEST_DEPS})
    if(EXISTS ${fdir}/${fname}.cmake)
      # What one fuzz target alone links (a reference parser, ...) lives beside it.
      include(${fdir}/${fname}.cmake)
    endif()
    if(NOT SUITE_LIBFUZZER)
      target_link_libraries(${replay} PRIVATE ${ft})
    endif()
  endforeach()
  if(NOT SUITE_LIBFUZZER)
    file(CONFIGURE OUTPUT ${table} CONTENT
"// Generated: the fuzz targets of ${target} by name.
#include <cstddef>
#include <cstdint>
#include \"fuzz_table.h\"
${decls}
const FuzzTarget kFuzzTargets[] = {
${rows}};
const size_t kFuzzTargetCount = sizeof(kFuzzTargets) / sizeof(kFuzzTargets[0]);
" @ONLY)
  endif()
endfunction()
