# The module front in pkcs11impl/ is a library of its own (registered in the
# top-level CMakeLists.txt); its sources stay out of the client layer.
get_target_property(_p11_sources ${target} SOURCES)
list(FILTER _p11_sources EXCLUDE REGEX "/pkcs11impl/")
set_property(TARGET ${target} PROPERTY SOURCES ${_p11_sources})
unset(_p11_sources)
