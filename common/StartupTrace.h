#pragma once

// Time marks of the start-up, for finding where the time goes. Switched on by
// the environment variable KIVO_STARTUP_TRACE (any value): each mark writes
// "startup <ms since the process began> <label>" to standard error. Off, a mark
// costs one test of a flag.

namespace Kivo::StartupTrace {

bool Enabled();
// Milliseconds since the process was started (from the kernel's start time of
// the process, so the time before main counts too).
double Elapsed();
void Mark(const char* label);

}  // namespace Kivo::StartupTrace
