# The name tests compare our tables with the constants of p11-kit's PKCS#11
# header, an independent source: the list of its constant names is taken from
# the header when the build is configured, their values by compiling it.
if(NOT SUITE_TESTS)
  return()
endif()
pkg_check_modules(P11OBJ_P11KIT QUIET p11-kit-1)
find_file(P11OBJ_P11KIT_HEADER p11-kit/pkcs11.h HINTS ${P11OBJ_P11KIT_INCLUDE_DIRS} PATH_SUFFIXES p11-kit-1)
if(P11OBJ_P11KIT_HEADER)
  file(STRINGS ${P11OBJ_P11KIT_HEADER} _p11obj_lines
       REGEX "^#[ \t]*define[ \t]+(CK[RMAKOCHSUGDZFN]|CK_OTP)_[A-Za-z0-9_]+[ \t]+[(0-9A-Za-z]")
  set(_p11obj_inc "// Generated from ${P11OBJ_P11KIT_HEADER}: its constant names.\n")
  foreach(_l ${_p11obj_lines})
    string(REGEX REPLACE "^#[ \t]*define[ \t]+([A-Za-z0-9_]+).*" "\\1" _n "${_l}")
    string(APPEND _p11obj_inc "P11KIT_CONSTANT(${_n})\n")
  endforeach()
  set(_p11obj_dir ${CMAKE_BINARY_DIR}/generated/libpkcs11obj)
  file(CONFIGURE OUTPUT ${_p11obj_dir}/p11kit_constants.inc CONTENT "${_p11obj_inc}" @ONLY)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL
                 target_include_directories libpkcs11obj_tests PRIVATE
                 ${CMAKE_BINARY_DIR}/generated/libpkcs11obj ${P11OBJ_P11KIT_INCLUDE_DIRS})
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL
                 target_compile_definitions libpkcs11obj_tests PRIVATE P11OBJ_HAVE_P11KIT=1)
  unset(_p11obj_lines)
  unset(_p11obj_inc)
endif()
