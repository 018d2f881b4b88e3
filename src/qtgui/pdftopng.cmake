# The page-render program of the visible-signature placement, in the build
# tree as installed (data/pdftopng under the prefix) and installed there.
# Included from deps.cmake in the scope of suite_library(qtgui ...).
file(COPY ${dir}/data/pdftopng/pdftopng DESTINATION ${CMAKE_BINARY_DIR}/data/pdftopng
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dir}/data/pdftopng/pdftopng)
install(PROGRAMS ${dir}/data/pdftopng/pdftopng DESTINATION data/pdftopng)
