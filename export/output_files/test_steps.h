// The steps of naming files, where a test build lets its tests stop, delay
// or kill the exporter (TWIN_EXPORT_STOP_AT=STEP raises SIGSTOP there,
// TWIN_EXPORT_DELAY_AT=STEP:MICROSECONDS sleeps, TWIN_EXPORT_KILL_AT=N
// raises SIGKILL at the Nth step reached). Other builds compile it to
// nothing.
#pragma once

namespace output_files {

#ifdef TWIN_EXPORT_TEST_HOOKS
void naming_step(const char* step);
#else
inline void naming_step(const char*) {}
#endif

}  // namespace output_files
