# The MIME pipe and readers are driven by the message engine's context and call
# back into it; the two static libraries refer to each other.
get_target_property(_mime_type ${target} TYPE)
if(_mime_type STREQUAL "STATIC_LIBRARY")
  target_link_libraries(${target} PUBLIC mrvapi)
  set_property(TARGET ${target} PROPERTY LINK_INTERFACE_MULTIPLICITY 4)
endif()
