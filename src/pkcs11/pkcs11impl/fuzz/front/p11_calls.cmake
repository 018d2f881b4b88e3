# The card with PINs and keys of the application-object tests signs with libcrypto.
find_package(OpenSSL REQUIRED)
target_link_libraries(${ft} PRIVATE OpenSSL::Crypto)
target_include_directories(${ft} PRIVATE ${dir}/tests)
