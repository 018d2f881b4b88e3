# The report's fuzz target checks what it writes with libxml2's parser.
find_package(LibXml2 REQUIRED)
target_link_libraries(${ft} PRIVATE LibXml2::LibXml2)
