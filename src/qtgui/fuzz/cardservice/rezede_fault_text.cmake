# The target holds no Qt object of its own (as engine/refname.cmake says).
set_target_properties(${ft} PROPERTIES AUTOMOC OFF)
target_include_directories(${ft} PRIVATE ${CMAKE_SOURCE_DIR}/src/qtgui/fuzz/cardservice)
