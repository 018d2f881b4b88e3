# The card simulators: their core (also linked by the scripted PC/SC
# libraries and by tests that run a card in their own process) and the cardsim
# program behind the virtual reader. Included by the library's test doubles,
# and by the pcscd tests of other trees where the library's own tests are not
# built; declared once.
if(TARGET cardsim)
  return()
endif()
set(_sc ${CMAKE_SOURCE_DIR}/libsmartcard/tests)
find_package(OpenSSL REQUIRED)
add_library(sc_cardsim_core STATIC ${_sc}/cardsim/cardsim_card.cpp ${_sc}/cardsim/cardsim_scp02.cpp
  ${_sc}/cardsim/cardsim_gp.cpp ${_sc}/cardsim/cardsim_ias.cpp
  ${_sc}/cardsim/cardsim_classic.cpp)
target_include_directories(sc_cardsim_core PUBLIC ${_sc}/cardsim)
target_sources(sc_cardsim_core PRIVATE ${_sc}/cardsim/cardsim_setcos441.cpp ${_sc}/cardsim/cardsim_cosmopolic.cpp)
target_sources(sc_cardsim_core PRIVATE ${_sc}/cardsim/cardsim_switches.cpp)
target_sources(sc_cardsim_core PRIVATE ${_sc}/cardsim/cardsim_ias_dh.cpp)
target_sources(sc_cardsim_core PRIVATE ${_sc}/cardsim/cardsim_ias_gp.cpp)
target_sources(sc_cardsim_core PRIVATE ${_sc}/cardsim/cardsim_idprime.cpp)
target_link_libraries(sc_cardsim_core PRIVATE libsmartcard OpenSSL::Crypto)  # the AuthentIC card reads FCP headers

add_executable(cardsim ${_sc}/cardsim/cardsim_main.cpp)
target_link_libraries(cardsim PRIVATE sc_cardsim_core OpenSSL::Crypto)
