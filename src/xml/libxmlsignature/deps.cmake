# libxml2 carries the trees, the push parser, XPath/XPointer and canonicalisation;
# libxslt the stylesheet transforms. Their headers appear in the engine's own.
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(LIBXSLT REQUIRED IMPORTED_TARGET libxslt)
target_link_libraries(${target} PUBLIC PkgConfig::LIBXML2 PkgConfig::LIBXSLT)
