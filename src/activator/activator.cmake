# morvelan_activator, the card activation program. Included from
# src/qtgui/programs.cmake after rezede.cmake, in the scope of
# suite_library(qtgui ...) (sees ${dir}, ${deps} and that file's source list).
#
# Like the recertification program it links a build of its own of the GUI
# library's parts it uses, compiled with MORVELAN_ACTIVATOR: the display name
# and the settings root are the activation program's. It talks to no service,
# so the SOAP clients and the update check stay out.
set(_activator_gui_srcs ${_rezede_gui_srcs})
list(FILTER _activator_gui_srcs EXCLUDE REGEX "soapgen_gui|RezedeificationServiceConnector|CardServiceManager|MVGuiUtilsUpdate|MVUpdateAccess")
set(_activator_dir ${CMAKE_SOURCE_DIR}/src/activator)
file(GLOB _activator_srcs CONFIGURE_DEPENDS ${_activator_dir}/*.cpp)
list(REMOVE_ITEM _activator_srcs ${_activator_dir}/main.cpp)
add_library(activator_app STATIC ${_activator_gui_srcs} ${_activator_srcs})
target_include_directories(activator_app PUBLIC ${dir} ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(activator_app PUBLIC ${deps} Qt5::Widgets Qt5::Svg Qt5::PrintSupport)
target_compile_definitions(activator_app PUBLIC QT_NO_KEYWORDS MORVELAN_ACTIVATOR)
set_target_properties(activator_app PROPERTIES AUTOMOC ON AUTOUIC ON)
target_link_libraries(activator_app INTERFACE $<TARGET_OBJECTS:qtgui_trans> $<TARGET_OBJECTS:qtgui_images>)

add_executable(morvelan_activator ${_activator_dir}/main.cpp)
target_link_libraries(morvelan_activator PRIVATE activator_app)
set_target_properties(morvelan_activator PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin
  CROSSCOMPILING_EMULATOR "")
install(TARGETS morvelan_activator RUNTIME DESTINATION bin)

# Its tests: tests/activator of the GUI library, with the GUI test program's
# main, under the test wrapper; the pcscd program is declared once every
# target of the tree exists.
if(SUITE_TESTS)
  file(GLOB _activator_tsrcs CONFIGURE_DEPENDS ${dir}/tests/activator/*_test.cpp)
  if(_activator_tsrcs)
    find_package(OpenSSL REQUIRED)
    add_executable(qtgui_activator_tests ${dir}/tests/gui_main.cpp ${_activator_tsrcs})
    set_property(GLOBAL APPEND PROPERTY SUITE_TEST_TARGETS qtgui_activator_tests)
    target_link_libraries(qtgui_activator_tests PRIVATE activator_app Qt5::Test
      GTest::gtest GTest::gmock OpenSSL::Crypto Threads::Threads ${CMAKE_DL_LIBS})
    target_include_directories(qtgui_activator_tests PRIVATE ${dir}/tests ${CMAKE_SOURCE_DIR}/tools/testsupport)
    target_compile_definitions(qtgui_activator_tests PRIVATE
      SUITE_SOURCE_DIR="${CMAKE_SOURCE_DIR}" SUITE_TESTDATA_DIR="${dir}/tests/data"
      MORVELAN_ACTIVATOR_PATH="$<TARGET_FILE:morvelan_activator>")
    add_dependencies(qtgui_activator_tests morvelan_activator)
    suite_discover_tests(qtgui_activator_tests PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED qtgui_system_profiles)
    # The window walk on a low, the usual and two large desktops under a window
    # manager (openbox, frames and title bars measured), each window's picture
    # kept under gui-artifacts/ of the build tree.
    foreach(_screen 1024x768 1280x1024 1600x1000 2560x1440)
      add_test(NAME winwalk_activator_${_screen} COMMAND qtgui_activator_tests --gtest_filter=WindowWalk.*)
      set_tests_properties(winwalk_activator_${_screen} PROPERTIES TIMEOUT 300 ENVIRONMENT "GUI_TEST_SCREEN=${_screen}x24;GUI_TEST_WM=openbox"
        FIXTURES_REQUIRED qtgui_system_profiles)
    endforeach()
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include ${CMAKE_SOURCE_DIR}/src/activator/tests.cmake)
  endif()
endif()
