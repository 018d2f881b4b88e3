# Exception texts quote the throwing source file relative to the source root.
get_target_property(lv_target_type ${target} TYPE)
if(NOT lv_target_type STREQUAL "INTERFACE_LIBRARY")
  target_compile_options(${target} PRIVATE -fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=)
endif()
