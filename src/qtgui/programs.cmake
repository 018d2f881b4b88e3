# The programs built from this library. Included from deps.cmake in the scope
# of suite_library(qtgui ...) (sees ${target}, ${dir} and ${srcs}), before the
# configuration program's build takes ${srcs}.
#
# morvelan_signer: its entry (mainwindow/main.cpp) is the program's alone, so
# it leaves the library's sources. The build tree is laid out as installed:
# the program lands in ${CMAKE_BINARY_DIR}/bin, and `cmake --install` puts it
# in bin/ under the install prefix (default /opt/morvelan_signer). The
# catalogues' object reaches its link through the library's interface.
set(_signer_main ${dir}/mainwindow/main.cpp)
list(REMOVE_ITEM srcs ${_signer_main})
# The parts that the recertification and card activation programs share and
# the signing program does not use (the two programs' application context,
# the card activation window): each of those programs compiles them in its
# own build, with its own definitions.
list(FILTER srcs EXCLUDE REGEX "^${dir}/(rezedeification|activation)/")
set_property(TARGET ${target} PROPERTY SOURCES ${srcs})

add_executable(morvelan_signer ${_signer_main})
target_link_libraries(morvelan_signer PRIVATE ${target})
set_target_properties(morvelan_signer PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin
  # Run directly, not through the test wrapper the library's tests get.
  CROSSCOMPILING_EMULATOR "")
install(TARGETS morvelan_signer RUNTIME DESTINATION bin)

# The library's tests start the program: it is built with them, and they find
# it by its path (the test program is declared after this file).
if(SUITE_TESTS)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include ${CMAKE_SOURCE_DIR}/src/qtgui/tests/programs.cmake)
endif()

# morvelan_rezede, the recertification program, with its own build of the
# parts of this library it uses.
include(${CMAKE_SOURCE_DIR}/src/rezede/rezede.cmake)

# morvelan_activator, the card activation program, likewise.
include(${CMAKE_SOURCE_DIR}/src/activator/activator.cmake)
