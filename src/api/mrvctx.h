#pragma once
// The context of the core: what one session of the API works with. It holds the
// database manager for now; later work adds the context's other managers.
// Header-only, so that every library above the database can include it without
// linking the API.
#include "src/db/dbmanager.h"

struct MRVctx {
  DbManager dbManager;
};
