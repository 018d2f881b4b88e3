# The constant-time checks: code compiled once more without sanitizers
# (valgrind cannot run them), run under memcheck with the secrets marked
# undefined. Only where valgrind is; without it the checks of the secret powers
# say so, and fail under CI.
if(SUITE_TESTS)
  find_program(VALGRIND_PROGRAM valgrind)
  set(ct_valgrind OFF)
  if(VALGRIND_PROGRAM AND EXISTS /usr/include/valgrind/memcheck.h)
    set(ct_valgrind ON)
  endif()

  # ML-DSA (module build only): the arithmetic and the sponge.
  if(SUITE_MODULE_BUILD AND ct_valgrind)
    file(GLOB ct_srcs CONFIGURE_DEPENDS
      ${CMAKE_SOURCE_DIR}/durezudedo/lvbasic/*.cpp ${CMAKE_SOURCE_DIR}/durezudedo/lvhash/*.cpp)
    add_executable(lvasym_mldsa_ct ${dir}/tests/ct/mldsa_ct.cpp ${dir}/lvml_dsa_core.cpp ${ct_srcs})
    target_include_directories(lvasym_mldsa_ct PRIVATE ${dir} ${CMAKE_SOURCE_DIR}/durezudedo/lvbasic
      ${CMAKE_SOURCE_DIR}/durezudedo/lvhash)
    # Replaces the tree-wide options (the sanitizers among them) for this one
    # program; DWARF 4, which this valgrind reads from clang too.
    set_property(TARGET lvasym_mldsa_ct PROPERTY COMPILE_OPTIONS -Wall -Wextra -O1 -g -gdwarf-4)
    set_property(TARGET lvasym_mldsa_ct PROPERTY LINK_OPTIONS "")
    add_test(NAME lvasym_mldsa_ct
      COMMAND ${VALGRIND_PROGRAM} --error-exitcode=1 --exit-on-first-error=no --track-origins=yes -q
              $<TARGET_FILE:lvasym_mldsa_ct>)
    set_tests_properties(lvasym_mldsa_ct PROPERTIES TIMEOUT 900)
  endif()

  # The secret powers (DSA nonce, Diffie-Hellman private value, RSA private
  # exponent without CRT data, RSA CRT data), ECDSA signing on the NIST and
  # brainpool prime curves (its key and nonce) and ECDH on the brainpool curves
  # (the private value), key generation on the prime curves, DSA and
  # Diffie-Hellman (the drawn private value): the crypto libraries up to this
  # one, once more.
  set(ct_ops dsa dh ecdsa ecdh rsa rsacrt rsafinish keygen)
  if(ct_valgrind)
    set(exp_ct_srcs)
    foreach(lib lvbasic lvhash lvsym lvrbg lvalgebra lvasym)
      file(GLOB_RECURSE lib_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/durezudedo/${lib}/*.cpp)
      list(FILTER lib_srcs EXCLUDE REGEX "/durezudedo/${lib}/(.*/)?(tests|fuzz|bench)/")
      list(APPEND exp_ct_srcs ${lib_srcs})
    endforeach()
    add_library(lvasym_ct_core STATIC ${exp_ct_srcs})
    add_executable(lvasym_exp_ct ${dir}/tests/ct/exp_ct.cpp)
    foreach(lib lvbasic lvhash lvsym lvrbg lvalgebra lvasym)
      target_include_directories(lvasym_ct_core PUBLIC ${CMAKE_SOURCE_DIR}/durezudedo/${lib})
    endforeach()
    target_include_directories(lvasym_ct_core PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(lvasym_exp_ct PRIVATE lvasym_ct_core Threads::Threads)
    foreach(t lvasym_ct_core lvasym_exp_ct)
      # Replaces the tree-wide options (the sanitizers among them); DWARF 4,
      # which this valgrind reads from clang too.
      set_property(TARGET ${t} PROPERTY COMPILE_OPTIONS -Wall -Wextra -O1 -g -gdwarf-4)
      set_property(TARGET ${t} PROPERTY LINK_OPTIONS "")
    endforeach()
    set_property(GLOBAL APPEND PROPERTY SUITE_TEST_TARGETS lvasym_exp_ct)
    foreach(op ${ct_ops})
      add_test(NAME lvasym_exp_ct_${op}
        COMMAND ${VALGRIND_PROGRAM} --error-exitcode=1 --exit-on-first-error=no --track-origins=yes -q
                $<TARGET_FILE:lvasym_exp_ct> ${op})
      set_tests_properties(lvasym_exp_ct_${op} PROPERTIES TIMEOUT 900)
    endforeach()
    # A check of the check: the variable-window power on a marked exponent is reported.
    add_test(NAME lvasym_exp_ct_leak_is_seen
      COMMAND ${VALGRIND_PROGRAM} -q $<TARGET_FILE:lvasym_exp_ct> leak)
    set_tests_properties(lvasym_exp_ct_leak_is_seen PROPERTIES TIMEOUT 900
      PASS_REGULAR_EXPRESSION "Conditional jump or move depends on uninitialised value")
    # The old end of the decryption (a normalised residue, octets without the
    # message's leading zeros) on a secret message is reported.
    add_test(NAME lvasym_exp_ct_rsafinish_leak_is_seen
      COMMAND ${VALGRIND_PROGRAM} -q $<TARGET_FILE:lvasym_exp_ct> rsafinishleak)
    set_tests_properties(lvasym_exp_ct_rsafinish_leak_is_seen PROPERTIES TIMEOUT 900
      PASS_REGULAR_EXPRESSION "Conditional jump or move depends on uninitialised value")
    add_test(NAME lvasym_exp_ct_crt_leak_is_seen
      COMMAND ${VALGRIND_PROGRAM} -q $<TARGET_FILE:lvasym_exp_ct> crtleak)
    set_tests_properties(lvasym_exp_ct_crt_leak_is_seen PROPERTIES TIMEOUT 900
      PASS_REGULAR_EXPRESSION "Conditional jump or move depends on uninitialised value")
  else()
    foreach(op ${ct_ops})
      add_test(NAME lvasym_exp_ct_${op} COMMAND sh -c
        "echo 'SKIP: valgrind with valgrind/memcheck.h (Debian package valgrind)'; if [ \"$CI\" = true ] || [ \"$SUITE_STRICT\" = 1 ]; then exit 1; fi; exit 77")
      set_tests_properties(lvasym_exp_ct_${op} PROPERTIES SKIP_RETURN_CODE 77)
    endforeach()
  endif()
endif()
