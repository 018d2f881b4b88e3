#include "src/src/pem/peminfo.h"

PEMinfo::PEMinfo() : procType(0), bodyStart(0), bodyLength(0) {}

PEMinfo::~PEMinfo() = default;
