# cmake -DMODE=setup|cleanup -DMARKER=FILE -DPROGRAM=FILE [-DROOT=DIR] -P pdftopng.cmake
# The placement dialog runs the page-render program from its installed path
# (under ROOT, the tree's system folder SUITE_SYSTEM_ROOT).
# Setup copies PROGRAM there when none is installed (and notes what it made in
# MARKER); cleanup removes exactly that, once no other test run of the tree
# holds the fixture (fixture_runs.cmake). Included without MODE it declares the
# fixture qtgui_pdftopng, whose setup and cleanup also belong to the fixture
# qtgui_system_profiles that every test of the library requires.
if(NOT DEFINED MODE)
  if(NOT TEST qtgui_pdftopng_setup)
    set(_pdftopng_marker ${CMAKE_BINARY_DIR}/qtgui_pdftopng.made)
    add_test(NAME qtgui_pdftopng_setup COMMAND ${CMAKE_COMMAND} -DMODE=setup -DMARKER=${_pdftopng_marker}
      -DPROGRAM=${CMAKE_BINARY_DIR}/data/pdftopng/pdftopng "-DROOT=${SUITE_SYSTEM_ROOT}" -P ${CMAKE_CURRENT_LIST_FILE})
    add_test(NAME qtgui_pdftopng_cleanup COMMAND ${CMAKE_COMMAND} -DMODE=cleanup -DMARKER=${_pdftopng_marker}
      -P ${CMAKE_CURRENT_LIST_FILE})
    set_tests_properties(qtgui_pdftopng_setup PROPERTIES
      FIXTURES_SETUP "qtgui_pdftopng;qtgui_system_profiles" RESOURCE_LOCK morvelan_pdftopng)
    set_tests_properties(qtgui_pdftopng_cleanup PROPERTIES
      FIXTURES_CLEANUP "qtgui_pdftopng;qtgui_system_profiles" RESOURCE_LOCK morvelan_pdftopng)
  endif()
  return()
endif()
set(dir ${ROOT}/opt/morvelan_signer/data/pdftopng)
set(file ${dir}/pdftopng)
include(${CMAKE_CURRENT_LIST_DIR}/fixture_runs.cmake)
file(LOCK ${MARKER}.lock TIMEOUT 120)
if(MODE STREQUAL "setup")
  fixture_hold(${MARKER})
  # One installed before (by an earlier build) is replaced by the program
  # under test, and left in place afterwards.
  if(EXISTS ${file})
    file(SHA256 ${file} _installed)
    file(SHA256 ${PROGRAM} _built)
    if(NOT _installed STREQUAL _built)
      file(COPY ${PROGRAM} DESTINATION ${dir}
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
  else()
    set(made "")
    foreach(d ${ROOT}/opt ${ROOT}/opt/morvelan_signer ${ROOT}/opt/morvelan_signer/data ${dir})
      if(NOT EXISTS ${d})
        list(APPEND made ${d})
      endif()
    endforeach()
    file(MAKE_DIRECTORY ${dir})
    file(COPY ${PROGRAM} DESTINATION ${dir}
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    file(WRITE ${MARKER} "${file};${made}")
  endif()
elseif(MODE STREQUAL "cleanup")
  # Another run of the tree that still holds the fixture keeps it.
  fixture_release(${MARKER} last)
  if(last AND EXISTS ${MARKER})
    file(READ ${MARKER} made)
    list(GET made 0 f)
    file(REMOVE ${f})
    list(REMOVE_AT made 0)
    list(REVERSE made)
    foreach(d ${made})
      file(GLOB left ${d}/*)
      if(NOT left)
        file(REMOVE_RECURSE ${d})
      endif()
    endforeach()
    file(REMOVE ${MARKER})
  endif()
else()
  message(FATAL_ERROR "MODE must be setup or cleanup")
endif()
