# inih parses the INI files behind FileConfiguration.
pkg_check_modules(INIH REQUIRED IMPORTED_TARGET inih INIReader)
target_link_libraries(${target} PUBLIC PkgConfig::INIH)
# Assertion texts name source files relative to the project root, in every library
# built on this one.
target_compile_options(${target} PUBLIC "-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=")
