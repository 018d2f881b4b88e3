# libldap and liblber carry the LDAP client's protocol.
pkg_check_modules(LDAP REQUIRED IMPORTED_TARGET ldap lber)
target_link_libraries(${target} PUBLIC PkgConfig::LDAP)
