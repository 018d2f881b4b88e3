# The interface asks the PDF signer which digests a PDF signature needs; the
# two static libraries resolve each other.
target_link_libraries(${target} PUBLIC mrvpdf)
# The XML signature interface verifies through the XML signature engine, which
# in turn uses the interface's context and results: the two static libraries
# resolve each other.
target_link_libraries(${target} PUBLIC xmlsignature)
set_property(TARGET ${target} PROPERTY LINK_INTERFACE_MULTIPLICITY 4)
# ASiC containers are zip archives, read and written through libzip. It is
# not linked: asic/ziploader.cpp loads it on its first call (by its soname,
# read here), so that a process that opens no container does not load it and
# its dependencies.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBZIP REQUIRED libzip)
target_include_directories(${target} SYSTEM PUBLIC ${LIBZIP_INCLUDE_DIRS})
suite_soname(_zip_soname zip ${LIBZIP_LIBRARY_DIRS})
target_compile_definitions(${target} PRIVATE SUITE_LIBZIP_SONAME="${_zip_soname}")
target_link_libraries(${target} PUBLIC ${CMAKE_DL_LIBS})
