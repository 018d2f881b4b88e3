#pragma once
// The process-wide report text: what the core reports when a failure happens
// where no context exists (reading the profile files, for instance).
#include <string>

// Replaces the text; a null text changes nothing, an empty one clears it.
void mrvSetReportTextNoCtx(const char* text);
// Clears the text.
void mrvClearReportTextNoCtx();
// A copy of the text; empty when none was set.
std::string mrvGetReportTextNoCtx();
// Makes the profile file reader report into this text (done at start-up).
void connectProfileReaderReport();
