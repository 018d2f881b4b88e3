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
#    target <target>_fuzz_<name> with LLVMFuzzerTestOneInput. Its code is the
#    object library <target>_fuzz_<name>_code, linked into the one replay driver
#    <target>_fuzz_replay, and the CTest test <target>_fuzz_<name> runs
#    "<target>_fuzz_replay <name>" over the seed corpus corpus/<name>/ beside the
#    target's source. <name>.cmake beside the source, when present, adds what that
#    target alone links (it sees the code's target as ${ft}). A target whose
#    source has the line "// Built in the module's build only." exists only in
#    the module's build.
#  - With SUITE_TEST_SCOPE (a list of library targets) only those libraries get
#    tests and fuzz replays; every test executable joins the target suite_tests.
#  - With SUITE_LIBFUZZER (clang), every fuzz target is also the libFuzzer
#    program <target>_fuzz_<name>, listed with its seed corpus in
#    <build>/fuzz-targets.txt ("program corpus-folder" a line) for tools/fuzz.sh.
#    The module's build makes the programs of the targets whose code differs
#    there only (suite_fuzz_program), its libraries in test scope or not.
# suite_discover_tests(<target> [PROPERTIES ...]): every test of a GoogleTest
# program as a CTest test of its own, run from the build tree. DISABLED_ tests
# are the halves that a test runs in a child process of its own (with
# --gtest_also_run_disabled_tests): they are not tests by themselves.
function(suite_discover_tests target)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    TEST_FILTER "-*DISABLED_*" ${ARGN})
endfunction()

# suite_sharded_test(NAME <name> SHARDS <n> [ROWS] COMMAND <command>... [PROPERTIES <property> <value>...])
# A long GoogleTest program as <n> CTest tests <name>_1 ... <name>_<n> that run
# side by side, each in a process of its own with the given properties. Each
# runs a share of the program's tests (GoogleTest's sharding by
# GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX; a program that runs itself again
# as a child must clear those two there), or with ROWS every test of the
# command and a share of each test's rows (SUITE_TEST_PART="I/N", read by
# suitetest::TestPart).
function(suite_sharded_test)
  # PARSE_ARGV keeps empty values (an empty RESOURCE_LOCK).
  cmake_parse_arguments(PARSE_ARGV 0 ST "ROWS" "NAME;SHARDS" "COMMAND;PROPERTIES")
  list(LENGTH ST_PROPERTIES nprops)
  foreach(i RANGE 1 ${ST_SHARDS})
    math(EXPR index "${i} - 1")
    add_test(NAME ${ST_NAME}_${i} COMMAND ${ST_COMMAND})
    set(k 0)
    while(k LESS nprops)
      math(EXPR v "${k} + 1")
      list(GET ST_PROPERTIES ${k} key)
      list(GET ST_PROPERTIES ${v} value)
      set_property(TEST ${ST_NAME}_${i} PROPERTY ${key} "${value}")
      math(EXPR k "${k} + 2")
    endwhile()
    if(ST_ROWS)
      set_property(TEST ${ST_NAME}_${i} APPEND PROPERTY ENVIRONMENT SUITE_TEST_PART=${index}/${ST_SHARDS})
    else()
      set_property(TEST ${ST_NAME}_${i} APPEND PROPERTY ENVIRONMENT
        GTEST_TOTAL_SHARDS=${ST_SHARDS} GTEST_SHARD_INDEX=${index})
    endif()
  endforeach()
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
  if(SUITE_MODULE_BUILD)
    # Every fuzz target of the module's build, "program code-target library
    # folder" a line (the folder: what it fuzzes, its subsystem folder, else
    # its library's). tools/fuzz/module_variants.py reads them with the tree's
    # compile commands and lists in fuzz-variants.txt the programs whose
    # code differs in this build; the next configure reads that list.
    file(WRITE ${CMAKE_BINARY_DIR}/fuzz-candidates.txt "")
    set(_variants_file ${CMAKE_BINARY_DIR}/fuzz-variants.txt)
    set(_variants)
    if(EXISTS ${_variants_file})
      file(STRINGS ${_variants_file} _variants)
      set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_variants_file})
    endif()
    set_property(GLOBAL PROPERTY SUITE_FUZZ_VARIANTS "${_variants}")
    unset(_variants)
    unset(_variants_file)
  endif()
endif()

# suite_fuzz_program(<program> <code> <entry> <source> <corpus> <library> [<deps>...])
# With SUITE_LIBFUZZER: the libFuzzer program of one fuzz target, listed with
# its seed corpus in <build>/fuzz-targets.txt for tools/fuzz.sh. In the
# module's build it is a candidate (fuzz-candidates.txt), made only when
# fuzz-variants.txt names it. It links the
# target's code (the object library <code>, whose entry point is <entry>)
# through a generated LLVMFuzzerTestOneInput. The library sources that test
# FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION (checks that mutated input could
# never pass) come in once more, compiled in that mode, ahead of their
# library; a target source that tests it is compiled again in that mode.
function(suite_fuzz_program program code entry source corpus library)
  if(SUITE_MODULE_BUILD)
    # <folder>/fuzz/<name>.cpp fuzzes <folder>, <folder>/fuzz/<sub>/<name>.cpp
    # the subsystem <folder>/<sub> where that exists, else <folder>.
    get_filename_component(codedir ${source} DIRECTORY)
    get_filename_component(_sub ${codedir} NAME)
    get_filename_component(codedir ${codedir} DIRECTORY)
    if(NOT _sub STREQUAL "fuzz")
      get_filename_component(codedir ${codedir} DIRECTORY)
      if(IS_DIRECTORY ${codedir}/${_sub})
        set(codedir ${codedir}/${_sub})
      endif()
    endif()
    file(APPEND ${CMAKE_BINARY_DIR}/fuzz-candidates.txt "${program} ${code} ${library} ${codedir}\n")
    get_property(variants GLOBAL PROPERTY SUITE_FUZZ_VARIANTS)
    if(NOT program IN_LIST variants)
      return()
    endif()
  endif()
  file(STRINGS ${source} _mode REGEX "FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION" LIMIT_COUNT 1)
  if(_mode)
    add_executable(${program} ${source})
    target_compile_definitions(${program} PRIVATE FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
    target_link_libraries(${program} PRIVATE ${library} ${SL_TEST_DEPS})
    get_filename_component(fdir ${source} DIRECTORY)
    get_filename_component(fname ${source} NAME_WE)
    if(EXISTS ${fdir}/${fname}.cmake)
      set(ft ${program})
      include(${fdir}/${fname}.cmake)
    endif()
  else()
    set(main ${CMAKE_BINARY_DIR}/fuzz/${program}_main.cpp)
    file(CONFIGURE OUTPUT ${main} CONTENT
"// Generated: the libFuzzer entry point of ${program}.
#include <cstddef>
#include <cstdint>
extern \"C\" int ${entry}(const uint8_t*, size_t);
extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return ${entry}(data, size); }
" @ONLY)
    add_executable(${program} ${main})
    target_link_libraries(${program} PRIVATE ${code})
  endif()
  get_property(modes GLOBAL PROPERTY SUITE_FUZZMODE_LIBRARIES)
  foreach(l ${modes})
    if(l STREQUAL library OR l IN_LIST ARGN)
      target_link_libraries(${program} PRIVATE ${l}_fuzzmode)
    endif()
  endforeach()
  set_target_properties(${program} PROPERTIES AUTOMOC OFF)
  # The C++ library linked last, by hand: the driver names it ahead of the
  # shared sanitizer runtime for libFuzzer, which that runtime refuses.
  target_link_options(${program} PRIVATE -fsanitize=fuzzer -nostdlib++)
  target_link_libraries(${program} PRIVATE stdc++)
  file(APPEND ${CMAKE_BINARY_DIR}/fuzz-targets.txt "${program} ${corpus}\n")
  set_property(GLOBAL APPEND PROPERTY SUITE_FUZZ_PROGRAMS ${program})
endfunction()

# suite_fuzzmode_sources(<target> <sources>...): with SUITE_LIBFUZZER, the
# sources of a library that test FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION once
# more in that mode, as the object library <target>_fuzzmode that the fuzz
# programs link (suite_fuzz_program); the library itself stays as it ships.
function(suite_fuzzmode_sources target)
  set(mode)
  foreach(f ${ARGN})
    file(STRINGS ${f} _uses REGEX "FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION" LIMIT_COUNT 1)
    if(_uses)
      list(APPEND mode ${f})
    endif()
  endforeach()
  if(NOT mode)
    return()
  endif()
  add_library(${target}_fuzzmode OBJECT ${mode})
  target_compile_definitions(${target}_fuzzmode PRIVATE FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
  target_compile_options(${target}_fuzzmode PRIVATE $<TARGET_PROPERTY:${target},COMPILE_OPTIONS>)
  target_include_directories(${target}_fuzzmode PRIVATE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
  target_link_libraries(${target}_fuzzmode PRIVATE ${target})
  set_property(GLOBAL APPEND PROPERTY SUITE_FUZZMODE_LIBRARIES ${target})
endfunction()

# suite_fuzz_replay(<driver> <what> <name>...): the corpus replay driver
# <driver> of the named fuzz targets, whose entry points are renamed
# suite_fuzz_<name>: a generated table (<what> names them in its comment) lets
# the driver pick a target by name. The caller links the targets' code.
function(suite_fuzz_replay driver what)
  set(decls "")
  set(rows "")
  foreach(n ${ARGN})
    string(MAKE_C_IDENTIFIER "suite_fuzz_${n}" entry)
    string(APPEND decls "extern \"C\" int ${entry}(const uint8_t*, size_t);\n")
    string(APPEND rows "  {\"${n}\", &${entry}},\n")
  endforeach()
  set(table ${CMAKE_BINARY_DIR}/fuzz/${driver}_table.cpp)
  file(CONFIGURE OUTPUT ${table} CONTENT
"// Generated: ${what} by name.
#include <cstddef>
#include <cstdint>
#include \"fuzz_table.h\"
${decls}
const FuzzTarget kFuzzTargets[] = {
${rows}};
const size_t kFuzzTargetCount = sizeof(kFuzzTargets) / sizeof(kFuzzTargets[0]);
" @ONLY)
  add_executable(${driver} ${CMAKE_SOURCE_DIR}/tools/fuzz/replay_main.cpp ${table})
  target_include_directories(${driver} PRIVATE ${CMAKE_SOURCE_DIR}/tools/fuzz)
  set_property(GLOBAL APPEND PROPERTY SUITE_TEST_TARGETS ${driver})
endfunction()

# suite_soname(<var> <library> [<hint dirs>...]): the soname of the shared
# library found for <library>, for code that loads it on its first call
# instead of linking it.
function(suite_soname var library)
  find_library(_path NAMES ${library} HINTS ${ARGN} NO_CACHE REQUIRED)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${_path} OUTPUT_VARIABLE _dump RESULT_VARIABLE _rc)
  string(REGEX MATCH "SONAME +([^ \n]+)" _match "${_dump}")
  if(NOT _rc EQUAL 0 OR NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "no soname read from ${_path}")
  endif()
  set(${var} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

function(suite_library target folder)
  cmake_parse_arguments(SL "" "" "DEPS;TEST_DEPS" ${ARGN})
  set(out_of_scope OFF)
  if(SUITE_TEST_SCOPE AND NOT target IN_LIST SUITE_TEST_SCOPE)
    # Seen by the library's deps.cmake too: no tests of its own here.
    set(SUITE_TESTS OFF)
    set(out_of_scope ON)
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
    if(SUITE_LIBFUZZER)
      suite_fuzzmode_sources(${target} ${srcs})
    endif()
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

  # The module's tree also fuzzes the targets of libraries outside its test
  # scope whose code differs in its build (their programs only; the choice is
  # suite_fuzz_program's).
  set(fuzz_programs OFF)
  if(SUITE_LIBFUZZER AND (SUITE_TESTS OR (out_of_scope AND SUITE_MODULE_BUILD)))
    set(fuzz_programs ON)
  endif()
  if(NOT SUITE_TESTS AND NOT fuzz_programs)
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
  set(tsrcs)
  if(SUITE_TESTS)
    file(GLOB tsrcs CONFIGURE_DEPENDS ${dir}/tests/*.cpp)
    foreach(s ${subsystems})
      file(GLOB ssrcs CONFIGURE_DEPENDS ${dir}/tests/${s}/*_test.cpp)
      list(APPEND tsrcs ${ssrcs})
    endforeach()
  endif()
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
  # A target whose code exists only in the module's build says so on a line of
  # its own; the other builds do not declare it at all.
  set(kept)
  foreach(f ${fsrcs})
    file(STRINGS ${f} _module_only REGEX "^// Built in the module's build only\\.$" LIMIT_COUNT 1)
    if(_module_only AND NOT SUITE_MODULE_BUILD)
      continue()
    endif()
    list(APPEND kept ${f})
  endforeach()
  set(fsrcs ${kept})
  if(NOT fsrcs)
    return()
  endif()
  # The targets of one library share one replay executable: each target's
  # entry point is renamed and listed in a table the driver picks from by
  # name, so the sanitizer build links a library once, not once a target.
  set(replay ${target}_fuzz_replay)
  set(names)
  foreach(f ${fsrcs})
    get_filename_component(fname ${f} NAME_WE)
    list(APPEND names ${fname})
  endforeach()
  if(SUITE_TESTS)
    suite_fuzz_replay(${replay} "the fuzz targets of ${target}" ${names})
  else()
    # Programs only: the per-target files still name a replay driver.
    add_custom_target(${replay})
  endif()
  foreach(f ${fsrcs})
    get_filename_component(fname ${f} NAME_WE)
    get_filename_component(fdir ${f} DIRECTORY)
    set(program ${target}_fuzz_${fname})
    string(MAKE_C_IDENTIFIER "suite_fuzz_${fname}" entry)
    # The target's code, compiled once: it serves the replay driver and, with
    # libFuzzer, the target's own program.
    set(ft ${program}_code)
    add_library(${ft} OBJECT ${f})
    if(NOT SUITE_TESTS)
      # Built with its program only.
      set_target_properties(${ft} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
    target_compile_definitions(${ft} PRIVATE LLVMFuzzerTestOneInput=${entry})
    target_link_libraries(${ft} PRIVATE ${target} ${SL_TEST_DEPS})
    if(EXISTS ${fdir}/${fname}.cmake)
      # What one fuzz target alone links (a reference parser, ...) lives beside it.
      include(${fdir}/${fname}.cmake)
    endif()
    if(SUITE_TESTS)
      add_test(NAME ${program} COMMAND ${replay} ${fname} ${fdir}/corpus/${fname})
      set_tests_properties(${program} PROPERTIES TIMEOUT 600)
      target_link_libraries(${replay} PRIVATE ${ft})
    endif()
    if(fuzz_programs)
      suite_fuzz_program(${program} ${ft} ${entry} ${f} ${fdir}/corpus/${fname} ${target} ${SL_DEPS})
    endif()
  endforeach()
endfunction()
