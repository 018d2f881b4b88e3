#pragma once
// The C++ side of the process-wide report text (reporttext.h).
#include <string>

#include "src/api/core/reporttext.h"

// A copy of the text; empty when none was set.
std::string reportTextNoCtx();
// Makes the profile file reader report into this text (done at start-up).
void connectProfileReaderReport();
