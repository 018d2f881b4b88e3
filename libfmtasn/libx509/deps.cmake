# The ASN.1 core's tests build GeneralizedTime values from X509time records,
# whose class lives here: link it into them once this library exists.
if(TARGET libasn_tests)
  target_link_libraries(libasn_tests PRIVATE ${target})
endif()
