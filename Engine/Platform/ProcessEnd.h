#pragma once
// Ending the process from the middle of the engine.

namespace plat {

// Flushes standard output and standard error, then ends the process with exitCode at
// once: no static destructor and no atexit handler runs. For fatal errors, where the
// engine's state may be half built or half torn down and destructors would touch it.
[[noreturn]] void EndProcessNow(int exitCode);

}  // namespace plat
