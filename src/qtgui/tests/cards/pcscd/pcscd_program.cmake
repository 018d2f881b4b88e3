# A GUI test program over the suite's real module, pcscd, the virtual reader
# and the card simulator: its sources, the libraries and include folders the
# card tests share, the module's and simulator's paths, the sanitiser runtimes
# pkcs11-tool preloads (it is not sanitised and loads the sanitised module),
# an X server of its own per run, and a build dependency of the suite's test
# target. The tests themselves are declared by the caller.
#   qtgui_pcscd_program(TARGET SOURCES... [LIBRARY lib] [INCLUDES dirs...])
# LIBRARY replaces the GUI library (a program's own build of it), INCLUDES
# adds include folders.
include_guard(GLOBAL)

function(qtgui_pcscd_program target)
  cmake_parse_arguments(arg "" "LIBRARY" "INCLUDES" ${ARGN})
  if(NOT arg_LIBRARY)
    set(arg_LIBRARY qtgui)
  endif()
  find_package(Qt5 REQUIRED COMPONENTS Test)
  find_package(OpenSSL REQUIRED)
  add_executable(${target} ${arg_UNPARSED_ARGUMENTS} ${CMAKE_SOURCE_DIR}/src/qtgui/tests/gui_main.cpp)
  add_dependencies(${target} karvenp11 cardsim)
  target_link_libraries(${target} PRIVATE ${arg_LIBRARY} libpkcs15 sc_cardsim_core OpenSSL::Crypto Qt5::Test GTest::gtest
    Threads::Threads ${CMAKE_DL_LIBS})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src/qtgui/tests
    ${CMAKE_SOURCE_DIR}/src/qtgui/tests/cards ${CMAKE_SOURCE_DIR}/src/qtgui/tests/cards/pcscd
    ${CMAKE_SOURCE_DIR}/libsmartcard/tests/smoke ${CMAKE_SOURCE_DIR}/libsmartcard/tests/cardsim
    ${CMAKE_SOURCE_DIR}/src/pkcs11/pkcs11impl/tests/module ${CMAKE_SOURCE_DIR}/tools/testsupport ${arg_INCLUDES})
  set(preload "${SUITE_SANITIZER_PRELOAD}")
  target_compile_definitions(${target} PRIVATE KARVENP11_PATH="$<TARGET_FILE:karvenp11>"
    CARDSIM_PATH="$<TARGET_FILE:cardsim>" SMOKE_DIR="${CMAKE_SOURCE_DIR}/libsmartcard/tests/smoke"
    TOOL_PRELOAD="${preload}" SUITE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tools/testsupport/gui-test.sh)
  if(TARGET suite_tests)
    add_dependencies(suite_tests ${target})
  endif()
endfunction()
