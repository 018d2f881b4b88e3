# The target's module answers from the input: a shared library under the suite's
# module's file name (libkarvenp11.so in a folder of its own), so that the
# utility service serves it with the suite's device class.
if(NOT TARGET qtgui_karven_pins_fake)
  add_library(qtgui_karven_pins_fake SHARED ${fdir}/fake/karven_pins_fake.cpp)
  target_include_directories(qtgui_karven_pins_fake PRIVATE ${CMAKE_SOURCE_DIR})
  set_target_properties(qtgui_karven_pins_fake PROPERTIES OUTPUT_NAME karvenp11 AUTOMOC OFF
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz/karven_pins)
endif()
add_dependencies(${ft} qtgui_karven_pins_fake)
# The replay program runs the target: the module must be there too.
add_dependencies(${replay} qtgui_karven_pins_fake)
target_compile_definitions(${ft} PRIVATE KARVEN_PINS_FAKE="$<TARGET_FILE:qtgui_karven_pins_fake>")
# The target holds no Qt object of its own (as engine/refname.cmake says).
set_target_properties(${ft} PROPERTIES AUTOMOC OFF)
