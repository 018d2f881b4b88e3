# The page-render program of the visible-signature placement (its source
# leaves the library's), built into the build tree as installed
# (data/pdftopng under the prefix) and installed there.
# Included from deps.cmake in the scope of suite_library(qtgui ...) (sees
# ${target}, ${dir} and ${srcs}), before the configuration program's build
# takes ${srcs}.
set(_pdftopng_main ${dir}/data/pdftopng/pdftopng.cpp)
list(REMOVE_ITEM srcs ${_pdftopng_main})
set_property(TARGET ${target} PROPERTY SOURCES ${srcs})
add_executable(pdftopng ${_pdftopng_main})
set_target_properties(pdftopng PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/data/pdftopng
  AUTOMOC OFF AUTOUIC OFF
  CROSSCOMPILING_EMULATOR "")
install(TARGETS pdftopng RUNTIME DESTINATION data/pdftopng)
# The signer cannot place a visible signature without it: building the signer
# builds the renderer.
add_dependencies(morvelan_signer pdftopng)
