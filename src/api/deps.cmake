# The interface asks the PDF signer which digests a PDF signature needs; the
# two static libraries resolve each other.
target_link_libraries(${target} PUBLIC mrvpdf)
# The XML signature interface verifies through the XML signature engine, which
# in turn uses the interface's context and results: the two static libraries
# resolve each other.
target_link_libraries(${target} PUBLIC xmlsignature)
set_property(TARGET ${target} PROPERTY LINK_INTERFACE_MULTIPLICITY 4)
# ASiC containers are zip archives, read and written through libzip.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
target_link_libraries(${target} PUBLIC PkgConfig::LIBZIP)
