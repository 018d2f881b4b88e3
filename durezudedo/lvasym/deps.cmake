# The ML-DSA constant-time check: the arithmetic and the sponge compiled once
# more without sanitizers (valgrind cannot run them), run under memcheck with
# the secrets marked undefined. Module build only, and only where valgrind is.
if(SUITE_TESTS AND SUITE_MODULE_BUILD)
  find_program(VALGRIND_PROGRAM valgrind)
  if(VALGRIND_PROGRAM AND EXISTS /usr/include/valgrind/memcheck.h)
    file(GLOB ct_srcs CONFIGURE_DEPENDS
      ${CMAKE_SOURCE_DIR}/durezudedo/lvbasic/*.cpp ${CMAKE_SOURCE_DIR}/durezudedo/lvhash/*.cpp)
    add_executable(lvasym_mldsa_ct ${dir}/tests/ct/mldsa_ct.cpp ${dir}/lvml_dsa_core.cpp ${ct_srcs})
    target_include_directories(lvasym_mldsa_ct PRIVATE ${dir} ${CMAKE_SOURCE_DIR}/durezudedo/lvbasic
      ${CMAKE_SOURCE_DIR}/durezudedo/lvhash)
    # Replaces the tree-wide options (the sanitizers among them) for this one program.
    set_property(TARGET lvasym_mldsa_ct PROPERTY COMPILE_OPTIONS -Wall -Wextra -O1 -g)
    set_property(TARGET lvasym_mldsa_ct PROPERTY LINK_OPTIONS "")
    add_test(NAME lvasym_mldsa_ct
      COMMAND ${VALGRIND_PROGRAM} --error-exitcode=1 --exit-on-first-error=no --track-origins=yes -q
              $<TARGET_FILE:lvasym_mldsa_ct>)
    set_tests_properties(lvasym_mldsa_ct PROPERTIES TIMEOUT 900)
  endif()
endif()
