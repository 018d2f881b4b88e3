#pragma once
// The background downloads of a profile's certificates and CRLs and their
// hand-over to the databases (src/src/net/netthreads.cpp).
struct MRVctx;
class MrvProfile;

// Moves what the background downloads left in their cache directories into
// the context's databases.
void cache2Db(MRVctx* ctx);
// Starts the background downloads for the servers of the profile.
void runNetThreadsForProfile(const MrvProfile* profile, MRVctx* ctx);
