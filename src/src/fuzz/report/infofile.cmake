# The report's fuzz target checks what it writes with libxml2's parser (the
# library's own pkg-config target, src/src/deps.cmake).
target_link_libraries(${ft} PRIVATE PkgConfig::LIBXML2PC)
