#pragma once
// The background downloads of a profile's certificates and CRLs and their
// hand-over to the databases. No download thread exists yet: the network
// cache holds only what the context's own queries fetched, which reaches the
// databases through the context's net store, so both calls have nothing to do
// and return at once.
struct MRVctx;
class MrvProfile;

// Moves what the background downloads left in the process-wide network cache
// into the context's databases.
void cache2Db(MRVctx* ctx);
// Starts the background downloads for the servers of the profile.
void runNetThreadsForProfile(const MrvProfile* profile, MRVctx* ctx);
