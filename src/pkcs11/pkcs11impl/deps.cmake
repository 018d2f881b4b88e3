# Hashes: the crypto library for SHA-1, SHA-2, RIPEMD and MD5, LibTomCrypt for
# MD2 and MD4, which the crypto library does not offer.
pkg_check_modules(P11IMPL_TOMCRYPT REQUIRED libtomcrypt)
target_include_directories(pkcs11impl PRIVATE ${P11IMPL_TOMCRYPT_INCLUDE_DIRS})
target_link_libraries(pkcs11impl PUBLIC lvsym lvhash lvbasic ${P11IMPL_TOMCRYPT_LINK_LIBRARIES})
# The envelope helpers read into and write ASN.1 objects.
target_link_libraries(pkcs11impl PUBLIC libasn)
