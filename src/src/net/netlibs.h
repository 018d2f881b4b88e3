// The network libraries the program loads on their first call (netlibs.cpp).
#ifndef SRC_SRC_NET_NETLIBS_H
#define SRC_SRC_NET_NETLIBS_H

enum class NetLibrary { Curl, Ldap };

// Whether the library is loaded in the process.
bool netLibraryLoaded(NetLibrary which);

#endif
