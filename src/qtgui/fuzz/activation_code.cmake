# The parse lives with the card activation window, outside this library: the
# target compiles it in. No Qt object of its own (as engine/refname.cmake says).
target_sources(${ft} PRIVATE ${CMAKE_SOURCE_DIR}/src/activator/ActivationCode.cpp)
target_include_directories(${ft} PRIVATE ${CMAKE_SOURCE_DIR}/src)
set_target_properties(${ft} PROPERTIES AUTOMOC OFF)
set_target_properties(${replay} PROPERTIES AUTOMOC OFF)
