# pcsc-lite is loaded at run time, never linked: only its headers are used,
# for the library's own types.
pkg_check_modules(SC_PCSCLITE REQUIRED libpcsclite)
target_include_directories(libsmartcard PUBLIC ${SC_PCSCLITE_INCLUDE_DIRS})
target_link_libraries(libsmartcard PUBLIC ${CMAKE_DL_LIBS})
if(SUITE_TESTS)
  # The test doubles (PC/SC-style libraries, the card simulator) and the
  # pcscd smoke test need the test targets, which exist only after this file.
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include ${CMAKE_SOURCE_DIR}/libsmartcard/tests/doubles.cmake)
endif()
# Card crypto (hashes, ciphers, MACs, random generators, DH) comes from the
# crypto library.
target_link_libraries(libsmartcard PUBLIC lvasym lvalgebra lvrbg lvsym lvhash lvbasic)
# The EC key objects take their curve parameters from the standard-curve table.
target_link_libraries(libsmartcard PUBLIC libx509)
