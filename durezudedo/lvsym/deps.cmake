# Exception texts quote the throwing source file relative to the source root.
target_compile_options(${target} PRIVATE -fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=)
