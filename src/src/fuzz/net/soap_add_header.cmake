# The envelope is parsed with libxml2 before the header goes in.
target_link_libraries(${ft} PRIVATE PkgConfig::LIBXML2PC)
