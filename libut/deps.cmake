# inih parses the INI files behind FileConfiguration.
pkg_check_modules(INIH REQUIRED IMPORTED_TARGET inih INIReader)
target_link_libraries(${target} PUBLIC PkgConfig::INIH)
