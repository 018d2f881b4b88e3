# The binary-level constant-time check of the kernels valgrind cannot run (the
# MULX/ADCX/ADOX Montgomery and P-256 products, the fixed-size Montgomery
# products of EC fields and group orders (brainpool, the orders of every
# curve) and the secret point kernel over them, the NIST prime reductions,
# the constant-time inverse of the RSA masking value, the DSA nonce's power
# and inverse, the end of the RSA private operation (unmasking, the check
# against the public key, the octets) and the masked PKCS#1 v1.5 unpadding
# with its stand-in,
# the P-256 point kernel's BMI2/ADX/AVX2 build, the AVX-512 IFMA
# exponentiation, the AES-NI, GHASH (carry-less and portable), GCM and
# stitched AES-CBC + HMAC-SHA1 code, with the AVX2 and the portable selections beside them, the
# latter because the compiler may turn its masks into branches): their
# objects are compiled once more as the product is -- by gcc with the optimised tree's
# options, and by clang -- without sanitizers, disassembled, and followed by
# tools/ctcheck/ctbin.py, which fails on any branch or memory index derived from
# a secret input (tests/ct/kernels.list names what each argument holds). The
# leaky controls of tests/ct/ct_controls.cpp are checked in the same run and
# must be reported.
if(SUITE_TESTS AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  set(ct_kernel_srcs ${dir}/lvnumbers/mont_x86adx.cpp ${dir}/lvnumbers/mont_ifma.cpp
    ${dir}/lvnumbers/mont_select_avx2.cpp ${dir}/lvnumbers/mont_select.cpp ${dir}/lvnumbers/p256_adx.cpp
    ${dir}/lvcryptoep/p256_kernel_bmi2.cpp ${dir}/lvnumbers/p521_fixed.cpp
    ${dir}/lvnumbers/fixed_primes.cpp ${dir}/lvnumbers/mont_fixed.cpp ${dir}/lvnumbers/mul_fixed.cpp
    ${dir}/lvep/ep_secret_kernel.cpp ${dir}/lvnumbers/inverse_ct.cpp ${dir}/lvnumbers/mont_secret_kernel.cpp
    ${CMAKE_SOURCE_DIR}/durezudedo/lvsym/aes_ni.cpp ${CMAKE_SOURCE_DIR}/durezudedo/lvsym/gcm_clmul.cpp
    ${CMAKE_SOURCE_DIR}/durezudedo/lvsym/cbc_sha1_ni.cpp ${CMAKE_SOURCE_DIR}/durezudedo/lvhash/ghash_clmul.cpp
    ${CMAKE_SOURCE_DIR}/durezudedo/lvhash/ghash_portable.cpp
    ${CMAKE_SOURCE_DIR}/durezudedo/lvasym/rsaunpad_ct.cpp
    ${dir}/tests/ct/ct_controls.cpp)
  set(ct_kernel_includes ${dir} ${dir}/lvnumbers ${CMAKE_SOURCE_DIR}/durezudedo/lvbasic
    ${CMAKE_SOURCE_DIR}/durezudedo/lvsym ${CMAKE_SOURCE_DIR}/durezudedo/lvhash ${CMAKE_SOURCE_DIR}/durezudedo/lvasym)
  set(ct_list ${dir}/tests/ct/kernels.list)
  set(ct_tool ${CMAKE_SOURCE_DIR}/tools/ctcheck/ctbin.py)
  # The same kernels with the modulus's top word secret too: the zero test of
  # that word in the Montgomery reduction and product must then be reported
  # (the check follows the kernels' C++ parts, not only their assembly).
  file(READ ${ct_list} ct_list_text)
  string(REPLACE "m=Stop mp=s n=len" "m=S mp=s n=len expect=branch" ct_list_text "${ct_list_text}")
  file(WRITE ${CMAKE_BINARY_DIR}/ct/kernels-topword.list "${ct_list_text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ct_list})

  # clang, at the optimisation of a release build.
  add_library(lvalgebra_ct_kernels_clang OBJECT ${ct_kernel_srcs})
  target_include_directories(lvalgebra_ct_kernels_clang PRIVATE ${ct_kernel_includes})
  # Replaces the tree-wide options (the sanitizers and the fuzzer's coverage,
  # whose checks would be branches of their own).
  set_property(TARGET lvalgebra_ct_kernels_clang PROPERTY COMPILE_OPTIONS
    -Wall -Wextra -O2 -fstack-protector-strong)
  set_property(GLOBAL APPEND PROPERTY SUITE_TEST_TARGETS lvalgebra_ct_kernels_clang)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/ct/kernels-clang.txt
    CONTENT "$<JOIN:$<TARGET_OBJECTS:lvalgebra_ct_kernels_clang>,\n>\n")
  add_test(NAME lvalgebra_ct_kernels_clang
    COMMAND /usr/bin/python3 ${ct_tool} ${ct_list} @${CMAKE_BINARY_DIR}/ct/kernels-clang.txt)
  set_tests_properties(lvalgebra_ct_kernels_clang PROPERTIES TIMEOUT 600)
  add_test(NAME lvalgebra_ct_kernels_clang_topword COMMAND /usr/bin/python3 ${ct_tool}
    ${CMAKE_BINARY_DIR}/ct/kernels-topword.list @${CMAKE_BINARY_DIR}/ct/kernels-clang.txt)
  set_tests_properties(lvalgebra_ct_kernels_clang_topword PROPERTIES TIMEOUT 600)

  # The checker's own rules, one small assembly function each (spills, the
  # carry flags of ADCX and DEC, cmov, jump tables, division, calls out, flags
  # known to the list, references to the caller's structs, memcpy, operator
  # new, functions public by contract, lost pointers, unused registers).
  set(ct_snippets ${CMAKE_SOURCE_DIR}/tools/ctcheck/tests/snippets)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/ct/snippets.o ${CMAKE_BINARY_DIR}/ct/snippets_other.o
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/ct
    COMMAND ${CMAKE_C_COMPILER} -c ${ct_snippets}.s -o ${CMAKE_BINARY_DIR}/ct/snippets.o
    COMMAND ${CMAKE_C_COMPILER} -c ${ct_snippets}_other.s -o ${CMAKE_BINARY_DIR}/ct/snippets_other.o
    DEPENDS ${ct_snippets}.s ${ct_snippets}_other.s COMMENT "Assembling the constant-time check's own cases" VERBATIM)
  add_custom_target(ctbin_snippets ALL DEPENDS ${CMAKE_BINARY_DIR}/ct/snippets.o ${CMAKE_BINARY_DIR}/ct/snippets_other.o)
  set_property(GLOBAL APPEND PROPERTY SUITE_TEST_TARGETS ctbin_snippets)
  add_test(NAME ctbin_rules COMMAND /usr/bin/python3 ${ct_tool} ${ct_snippets}.list ${CMAKE_BINARY_DIR}/ct/snippets.o
    ${CMAKE_BINARY_DIR}/ct/snippets_other.o)
  set_tests_properties(ctbin_rules PROPERTIES TIMEOUT 120)

  # gcc with the options of the optimised tree, which the product ships from.
  find_program(SUITE_GXX NAMES g++-12 g++)
  if(SUITE_GXX)
    set(ct_gcc_objs)
    set(ct_gcc_inc)
    foreach(i ${ct_kernel_includes})
      list(APPEND ct_gcc_inc -I${i})
    endforeach()
    foreach(src ${ct_kernel_srcs})
      get_filename_component(name ${src} NAME_WE)
      set(obj ${CMAKE_BINARY_DIR}/ct/gcc/${name}.o)
      add_custom_command(OUTPUT ${obj}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/ct/gcc
        COMMAND ${SUITE_GXX} -std=c++17 -O3 -DNDEBUG -fPIC -fstack-protector-strong -U_FORTIFY_SOURCE
                -D_FORTIFY_SOURCE=2 -Wall -Wextra -Werror ${ct_gcc_inc} -c ${src} -o ${obj}
        DEPENDS ${src} ${dir}/lvnumbers/lvaddmul_cpu.h ${dir}/lvnumbers/lvmontexp.h ${dir}/lvnumbers/lvlong.h
                ${dir}/lvnumbers/p256_reduce.h ${dir}/lvnumbers/p521_field.h
                ${dir}/lvnumbers/lvmulfixed_impl.h ${dir}/lvnumbers/lvwordops.h ${dir}/lvnumbers/lvmulfixed.h ${dir}/lvcryptoep/p256_kernel.h
                ${dir}/lvcryptoep/p256_kernel_impl.h ${dir}/lvep/ep_secret_impl.h ${dir}/lvep/ep_secret_kernel.h
                ${dir}/lvnumbers/lvctcheck.h ${dir}/lvnumbers/lvspecial.h ${dir}/lvnumbers/mont_secret_kernel.h ${CMAKE_SOURCE_DIR}/durezudedo/lvsym/LvAesNiKeys.h
                ${CMAKE_SOURCE_DIR}/durezudedo/lvsym/LvAesImpl.h ${CMAKE_SOURCE_DIR}/durezudedo/lvsym/LvCbcHmacSha1Impl.h
                ${CMAKE_SOURCE_DIR}/durezudedo/lvhash/LvSha1NiRounds.h ${CMAKE_SOURCE_DIR}/durezudedo/lvhash/LvGhashClmul.h
                ${CMAKE_SOURCE_DIR}/durezudedo/lvhash/LvGhash128Impl.h ${CMAKE_SOURCE_DIR}/durezudedo/lvasym/lvrsaunpad.h
        COMMENT "Compiling ${name}.cpp with gcc for the constant-time check" VERBATIM)
      list(APPEND ct_gcc_objs ${obj})
    endforeach()
    add_custom_target(lvalgebra_ct_kernels_gcc ALL DEPENDS ${ct_gcc_objs})
    set_property(GLOBAL APPEND PROPERTY SUITE_TEST_TARGETS lvalgebra_ct_kernels_gcc)
    add_test(NAME lvalgebra_ct_kernels_gcc COMMAND /usr/bin/python3 ${ct_tool} ${ct_list} ${ct_gcc_objs})
    set_tests_properties(lvalgebra_ct_kernels_gcc PROPERTIES TIMEOUT 600)
    add_test(NAME lvalgebra_ct_kernels_gcc_topword COMMAND /usr/bin/python3 ${ct_tool}
      ${CMAKE_BINARY_DIR}/ct/kernels-topword.list ${ct_gcc_objs})
    set_tests_properties(lvalgebra_ct_kernels_gcc_topword PROPERTIES TIMEOUT 600)
    # The P-256 kernel as gcc compiles it in a sanitizer tree (the frame
    # pointer kept, AddressSanitizer and UndefinedBehaviorSanitizer): every
    # asm block must fit the registers left. An asm that does not fit is
    # reported at once, and gcc then spends tens of minutes on the rest, so
    # it stops at its first error here.
    add_test(NAME lvalgebra_p256_kernel_gcc_sanitized COMMAND ${SUITE_GXX} -std=c++17 -O1 -g1 -fPIC
      -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined
      -fstack-protector-strong -fmax-errors=1 -Wall -Wextra -Werror ${ct_gcc_inc}
      -c ${dir}/lvcryptoep/p256_kernel_bmi2.cpp -o /dev/null)
    set_tests_properties(lvalgebra_p256_kernel_gcc_sanitized PROPERTIES TIMEOUT 300)
  else()
    add_test(NAME lvalgebra_ct_kernels_gcc COMMAND sh -c
      "echo 'SKIP: g++ (Debian package g++)'; if [ \"$CI\" = true ] || [ \"$SUITE_STRICT\" = 1 ]; then exit 1; fi; exit 77")
    set_tests_properties(lvalgebra_ct_kernels_gcc PROPERTIES SKIP_RETURN_CODE 77)
  endif()
endif()
