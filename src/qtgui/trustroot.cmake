# The program that trusts a CA certificate in one profile's own trust points
# (the run command's demonstration profile trusts its demonstration CA with
# it). Its source leaves the library's; built into bin/ of the tree laid out
# as installed and installed there. Included from deps.cmake in the scope of
# suite_library(qtgui ...), before the configuration program's build takes
# ${srcs}.
set(_trustroot_main ${dir}/data/trustroot/trustroot.cpp)
list(REMOVE_ITEM srcs ${_trustroot_main})
set_property(TARGET ${target} PROPERTY SOURCES ${srcs})
add_executable(morvelan_trustroot ${_trustroot_main})
target_link_libraries(morvelan_trustroot PRIVATE mrvapi)
set_target_properties(morvelan_trustroot PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin
  AUTOMOC OFF AUTOUIC OFF
  CROSSCOMPILING_EMULATOR "")
install(TARGETS morvelan_trustroot RUNTIME DESTINATION bin)
