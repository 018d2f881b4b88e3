#pragma once
// The core's internal result codes, shared by the database, the profiles and the
// network layer, with their Polish texts.

enum CommonError : int {
  CE_OK = 0,
  CE_MEM = 1,
  CE_DB = 2,
  CE_NET_CONN = 17,
};

// The text of a code, or null for a code outside 0..53. Not owned by the caller.
const char* getErrDesc(CommonError code);
