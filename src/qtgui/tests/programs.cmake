# The library's tests start morvelan_signer (tests/mainwindow/signer_entry_test.cpp,
# signer_e2e_test.cpp and signer_e2e_ops_test.cpp, which alone get its path).
if(TARGET qtgui_tests AND TARGET morvelan_signer)
  add_dependencies(qtgui_tests morvelan_signer)
  set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/qtgui/tests/mainwindow/signer_entry_test.cpp
                      ${CMAKE_SOURCE_DIR}/src/qtgui/tests/mainwindow/signer_e2e_test.cpp
                      ${CMAKE_SOURCE_DIR}/src/qtgui/tests/mainwindow/signer_e2e_ops_test.cpp
    TARGET_DIRECTORY qtgui_tests
    APPEND PROPERTY COMPILE_DEFINITIONS MORVELAN_SIGNER_PATH="$<TARGET_FILE:morvelan_signer>")
endif()
# The placement's tests install the page-render program from the build tree
# (tests/pdftopng.cmake).
if(TARGET qtgui_tests AND TARGET pdftopng)
  add_dependencies(qtgui_tests pdftopng)
endif()
# The certificate choice's tests stand between the search and the token
# iterator of the C interface, and the encoding of a certificate
# (tests/documents/cert_choice_test.cpp), for failures no module brings about
# through the real core.
if(TARGET qtgui_tests)
  target_link_options(qtgui_tests PRIVATE "LINKER:--wrap=mrvPkcs11GetTokenIterator"
    "LINKER:--wrap=_ZNK9ASNobject13writeToVectorERSt6vectorIcSaIcEE")
endif()
# The command line help of the four programs (tests/program_usage_test.cpp),
# run as built.
if(TARGET qtgui_tests AND TARGET morvelan_signer AND TARGET morvelan_rezede AND TARGET morvelan_activator
   AND TARGET morvelan_tolvoconfiguration)
  add_dependencies(qtgui_tests morvelan_rezede morvelan_activator morvelan_tolvoconfiguration)
  set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/qtgui/tests/program_usage_test.cpp
    TARGET_DIRECTORY qtgui_tests
    APPEND PROPERTY COMPILE_DEFINITIONS MORVELAN_SIGNER_PATH="$<TARGET_FILE:morvelan_signer>"
    MORVELAN_REZEDE_PATH="$<TARGET_FILE:morvelan_rezede>" MORVELAN_ACTIVATOR_PATH="$<TARGET_FILE:morvelan_activator>"
    MORVELAN_TOLVOCONFIGURATION_PATH="$<TARGET_FILE:morvelan_tolvoconfiguration>")
endif()
# The window walk of the signer on a low, the usual and two large desktops
# under a window manager (openbox, frames and title bars measured), each
# window's picture kept under gui-artifacts/ of the build tree.
if(TARGET qtgui_tests)
  foreach(_screen 1024x768 1280x1024 1600x1000 2560x1440)
    add_test(NAME winwalk_signer_${_screen} COMMAND qtgui_tests --gtest_filter=WindowWalk.*:WindowWalkSign.*
             WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set_tests_properties(winwalk_signer_${_screen} PROPERTIES TIMEOUT 300 ENVIRONMENT "GUI_TEST_SCREEN=${_screen}x24;GUI_TEST_WM=openbox"
      FIXTURES_REQUIRED qtgui_system_profiles)
  endforeach()
endif()
# The copied install tree's test (tests/mainwindow/system_folders_test.cpp)
# installs every program of the tree.
if(TARGET qtgui_tests AND TARGET morvelan_trustroot)
  add_dependencies(qtgui_tests morvelan_trustroot)
endif()
