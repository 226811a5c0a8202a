#pragma once

// From here on, a fault or an exception nobody catches in any thread of the process (one that
// would end the real host with the user's work) prints one line, "host crashed: exception
// 0x…, at dll+0x…" (the address as an offset into the module given, for addr2line on its
// symbols), and ends the process at once with exit code 3, instead of waiting for a debugger.
void reportCrashes(void* module);
