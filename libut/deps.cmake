# inih parses the INI files behind FileConfiguration.
pkg_check_modules(INIH REQUIRED IMPORTED_TARGET inih INIReader)
target_link_libraries(${target} PUBLIC PkgConfig::INIH)

# The constant-time check of the decoders of key text: the decoding units
# compiled once more without sanitizers (valgrind cannot run them), run under
# memcheck with the text marked undefined. Only where valgrind is; without it
# the check says so, and fails under CI.
if(SUITE_TESTS)
  find_program(VALGRIND_PROGRAM valgrind)
  if(VALGRIND_PROGRAM AND EXISTS /usr/include/valgrind/memcheck.h)
    add_executable(libut_decode_ct ${dir}/tests/ct/decode_ct.cpp ${dir}/Base64.cpp ${dir}/Base64File.cpp
      ${dir}/MemFile.cpp ${dir}/GenericFile.cpp ${dir}/StrUtils.cpp ${dir}/ZirizException.cpp
      # The marker decoder and what its unit calls besides.
      ${dir}/Dud.cpp ${dir}/Logger.cpp ${dir}/File.cpp ${dir}/FileConfiguration.cpp ${dir}/Charset.cpp
      ${dir}/EnvLocale.cpp)
    target_include_directories(libut_decode_ct PRIVATE ${dir})
    target_link_libraries(libut_decode_ct PRIVATE PkgConfig::INIH)
    # Replaces the tree-wide options (the sanitizers among them) for this one
    # program; DWARF 4, which this valgrind reads from clang too.
    set_property(TARGET libut_decode_ct PROPERTY COMPILE_OPTIONS -Wall -Wextra -O1 -g -gdwarf-4)
    set_property(TARGET libut_decode_ct PROPERTY LINK_OPTIONS "")
    set_property(GLOBAL APPEND PROPERTY SUITE_TEST_TARGETS libut_decode_ct)
    add_test(NAME libut_decode_ct_key
      COMMAND ${VALGRIND_PROGRAM} --error-exitcode=1 --exit-on-first-error=no --track-origins=yes -q
              $<TARGET_FILE:libut_decode_ct> key)
    set_tests_properties(libut_decode_ct_key PROPERTIES TIMEOUT 300)
    # Checks of the check: a table decoder and the character tests the text
    # decoders used before are reported on the marked key.
    foreach(_leak leak leak-text leak-space leak-lower)
      string(REPLACE "-" "_" _name "${_leak}")
      add_test(NAME libut_decode_ct_${_name}_is_seen
        COMMAND ${VALGRIND_PROGRAM} -q $<TARGET_FILE:libut_decode_ct> ${_leak})
      set_tests_properties(libut_decode_ct_${_name}_is_seen PROPERTIES TIMEOUT 300
        PASS_REGULAR_EXPRESSION "Conditional jump or move depends on uninitialised value|Use of uninitialised value")
    endforeach()
  else()
    add_test(NAME libut_decode_ct_key COMMAND sh -c
      "echo 'SKIP: valgrind with valgrind/memcheck.h (Debian package valgrind)'; if [ \"$CI\" = true ] || [ \"$SUITE_STRICT\" = 1 ]; then exit 1; fi; exit 77")
    set_tests_properties(libut_decode_ct_key PROPERTIES SKIP_RETURN_CODE 77)
  endif()
endif()
