# morvelan_rezede, the recertification program. Included from
# src/qtgui/programs.cmake in the scope of suite_library(qtgui ...) (sees
# ${dir} and ${deps}).
#
# The program links a build of its own of the parts of the GUI library it
# uses: their sources compiled with MORVELAN_REZEDE, under which the display
# name, the settings root and the log file are the recertification
# program's. (The library's signing-program parts do not build that way.)
set(_rezede_gui_srcs)
foreach(_s cardservice/InformationDialog cardservice/PleaseWaitDialog cardservice/RezedeificationLogger
           mainwindow/GuiConstants mainwindow/ConfManager mainwindow/InstallPaths mainwindow/MVGuiUtils
           mainwindow/MorvelanMessageBox mainwindow/SystemViewer
           mainwindow/MVGuiUtilsUpdate mainwindow/MVUpdateAccess
           mainwindow/LimitSingleInstance documents/SelectProfileDialog engine/MVSecret tolvo/TolvoConfig
           cards/Pkcs11Utils cards/Pkcs11UtilsCardKind cards/Pkcs11UtilsDiagnostics cards/TokenCandidates
           cards/IdPrimePKCS11Device cards/KarvenPKCS11Device cards/PinDialog documents/pkcs11extdev
           documents/SelectTokenDialog
           documents/SelectTokenWidget documents/TokenTreeView documents/SelectUserCertificateDialog
           documents/SelectUserCertificateWidget documents/TokenListWidget documents/TokenDetailsWidget
           viewers/CertificateDesc viewers/CertificateListWidget viewers/CertificateDetailsWidget
           actions/CustomTreeWidget cardservice/CardServiceManager
           # The new card's activation and the logins of a renewal.
           cardservice/IdPrimeChangePinDialog mainwindow/PinValidationUtils cards/PinDialog
           tolvo/TolvoPinDialog tolvo/TolvoAcceptOnDeviceDialog actions/MVWorkerAction engine/MVWorkerThreads
           # The card activation window's code dialog, languages and certificate view.
           cardservice/ActivationCodeDialog settings/Languages viewers/CertificateTreeWidget
           viewers/CertExtensionsQTreeWidgetItem viewers/DnQTreeItem viewers/DnQTreeWidgetItem
           # What this program shares with the card activation program: the
           # application context, the null engine pointer and the card
           # activation that a renewal onto a new card runs.
           rezedeification/GuiCtx rezedeification/RezedeNoEngine
           activation/ActivateCardDialog activation/ActivationCode activation/PinEntryRules
           # The service client, over the proxies below.
           rezedeification/RezedeificationServiceConnector)
  list(APPEND _rezede_gui_srcs ${dir}/${_s}.cpp)
endforeach()
set(_rezede_dir ${CMAKE_SOURCE_DIR}/src/rezede)
# The proxies generated for the GUI library (cardservice/soap/soapservices.cmake
# declares their commands in this directory), compiled again for this program.
set(_rezede_soap_gen ${CMAKE_BINARY_DIR}/soapgen_gui)
foreach(_svc Card Rezede Certificate)
  list(APPEND _rezede_gui_srcs ${_rezede_soap_gen}/${_svc}ServiceC.cpp
       ${_rezede_soap_gen}/${_svc}Service${_svc}EndpointSoapBindingProxy.cpp)
endforeach()
foreach(_svc Card Rezede Certificate)
  set_source_files_properties(${_rezede_soap_gen}/${_svc}ServiceC.cpp
    ${_rezede_soap_gen}/${_svc}Service${_svc}EndpointSoapBindingProxy.cpp
    PROPERTIES GENERATED ON COMPILE_OPTIONS "-w" SKIP_AUTOMOC ON)
endforeach()
add_library(qtgui_rezede STATIC ${_rezede_gui_srcs})
target_include_directories(qtgui_rezede PUBLIC ${dir} ${CMAKE_SOURCE_DIR} ${_rezede_dir}
                           ${_rezede_soap_gen} ${CMAKE_BINARY_DIR}/soapgen_env)
target_link_libraries(qtgui_rezede PUBLIC ${deps} Qt5::Widgets Qt5::Svg Qt5::PrintSupport PkgConfig::GUISOAP_XML2)
target_compile_definitions(qtgui_rezede PUBLIC QT_NO_KEYWORDS MORVELAN_REZEDE)
set_target_properties(qtgui_rezede PROPERTIES AUTOMOC ON AUTOUIC ON)
# The catalogues and the pictures reach every link of the program (the
# objects are declared by deps.cmake after this file).
target_link_libraries(qtgui_rezede INTERFACE $<TARGET_OBJECTS:qtgui_trans> $<TARGET_OBJECTS:qtgui_images>)

# The program's own classes (the renewal engine, the main window), the
# entry apart so that the tests link the rest.
file(GLOB _rezede_srcs CONFIGURE_DEPENDS ${_rezede_dir}/*.cpp)
list(REMOVE_ITEM _rezede_srcs ${_rezede_dir}/main.cpp)
add_library(rezede_app STATIC ${_rezede_srcs})
target_include_directories(rezede_app PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(rezede_app PUBLIC qtgui_rezede)
set_target_properties(rezede_app PROPERTIES AUTOMOC ON)
# The remote-signing configuration program is looked for beside this one,
# then under the install prefix.
target_compile_definitions(rezede_app PRIVATE MORVELAN_INSTALL_PREFIX="${CMAKE_INSTALL_PREFIX}")

add_executable(morvelan_rezede ${_rezede_dir}/main.cpp)
target_link_libraries(morvelan_rezede PRIVATE rezede_app)
set_target_properties(morvelan_rezede PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin
  # Run directly, not through the test wrapper the library's tests get.
  CROSSCOMPILING_EMULATOR "")
install(TARGETS morvelan_rezede RUNTIME DESTINATION bin)

# Its tests: tests/rezede of the GUI library (no subsystem folder there, so the
# library's own test program does not take them), with the GUI test program's
# main, under the same wrapper (CMAKE_CROSSCOMPILING_EMULATOR, set before this
# file). They start the program by its path and drive the scripted PKCS#11
# module (declared after this file).
if(SUITE_TESTS)
  file(GLOB _rezede_tsrcs CONFIGURE_DEPENDS ${dir}/tests/rezede/*_test.cpp)
  if(_rezede_tsrcs)
    find_package(OpenSSL REQUIRED)
    add_executable(qtgui_rezede_tests ${dir}/tests/gui_main.cpp ${_rezede_tsrcs})
    set_property(GLOBAL APPEND PROPERTY SUITE_TEST_TARGETS qtgui_rezede_tests)
    target_link_libraries(qtgui_rezede_tests PRIVATE rezede_app Qt5::Test
      GTest::gtest GTest::gmock OpenSSL::Crypto Threads::Threads)
    target_include_directories(qtgui_rezede_tests PRIVATE ${dir}/tests ${CMAKE_SOURCE_DIR}/tools/testsupport)
    target_compile_definitions(qtgui_rezede_tests PRIVATE
      SUITE_SOURCE_DIR="${CMAKE_SOURCE_DIR}" SUITE_TESTDATA_DIR="${dir}/tests/data"
      MORVELAN_REZEDE_PATH="$<TARGET_FILE:morvelan_rezede>")
    add_dependencies(qtgui_rezede_tests morvelan_rezede)
    # The application context's tests stand between it and the core's
    # initialisation (rezede_guictx_test.cpp).
    target_link_options(qtgui_rezede_tests PRIVATE "LINKER:--wrap=mrvInitEx")
    suite_discover_tests(qtgui_rezede_tests PROPERTIES TIMEOUT 600 FIXTURES_REQUIRED qtgui_system_profiles)
    # The window walk on a low, the usual and two large desktops under a window
    # manager (openbox, frames and title bars measured), each window's picture
    # kept under gui-artifacts/ of the build tree.
    foreach(_screen 1024x768 1280x1024 1600x1000 2560x1440)
      add_test(NAME winwalk_rezede_${_screen} COMMAND qtgui_rezede_tests --gtest_filter=WindowWalk.*)
      set_tests_properties(winwalk_rezede_${_screen} PROPERTIES TIMEOUT 300 ENVIRONMENT "GUI_TEST_SCREEN=${_screen}x24;GUI_TEST_WM=openbox"
        FIXTURES_REQUIRED qtgui_system_profiles)
    endforeach()
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include ${CMAKE_SOURCE_DIR}/src/rezede/tests.cmake)
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include
                   ${CMAKE_SOURCE_DIR}/src/qtgui/tests/rezede/rezede_activation_pcscd.cmake)
  endif()
endif()
