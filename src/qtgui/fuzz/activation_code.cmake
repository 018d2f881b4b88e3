# The parse lives with the card activation window, which only the programs
# that activate cards compile: the target compiles it in. No Qt object of its
# own (as engine/refname.cmake says).
target_sources(${ft} PRIVATE ${CMAKE_SOURCE_DIR}/src/qtgui/activation/ActivationCode.cpp)
set_target_properties(${ft} PROPERTIES AUTOMOC OFF)
set_target_properties(${replay} PROPERTIES AUTOMOC OFF)
