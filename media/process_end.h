// How the real program ends when it does not end by itself: a signal from
// its surroundings, an exception or a fault on one of its threads, memory
// that cannot be had, or a window thread that has stopped. Each way writes
// one line on stderr and ends the process with a non-zero code.
#pragma once

#include <cstddef>

// Called first on the main thread, before any other thread exists: keeps
// the allocator from reserving address space per thread, ignores SIGPIPE
// (a write to a lost display then fails and is reported as such), routes
// the stop signals and fatal faults to their lines and starts the thread
// that waits for the stop signals and watches the window thread. Ends the
// process itself when that thread cannot be started.
void prepare_process_ends();

// Ends the process once, from whichever thread gets here first: the audio
// device is closed and the C streams flushed; no static destructors run,
// since another thread may still be inside the game or the window loop.
[[noreturn]] void finish_process(int exit_code);

// Inside a catch block at the top of one of the program's threads: writes
// what went wrong (for memory, that memory could not be had) and ends the
// process with exit code 1.
[[noreturn]] void end_on_exception();

// Whether the address space has no room left for a block of the given
// size. Safe in a signal handler.
bool memory_is_short(size_t bytes = size_t{16} << 20);

// Writes that memory could not be had and ends the process with exit code 1.
[[noreturn]] void end_out_of_memory();

// Gives the calling thread a stack of its own for the fault handler, so that
// a fault from a spent stack is reported too.
void give_thread_fault_stack();

// The window thread's redraw loop is alive. Once it has been called, a loop
// that stops for long is reported and ends the process.
void window_heartbeat();
