# The Flate filter of PDF streams.
find_package(ZLIB REQUIRED)
target_link_libraries(${target} PUBLIC ZLIB::ZLIB)
# The signer works through the interface's message contexts, and the interface
# asks the signer (the two static libraries resolve each other).
target_link_libraries(${target} PUBLIC mrvapi)
