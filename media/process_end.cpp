#include "media/process_end.h"

#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>
#include <thread>

#include "media/sound.h"

namespace {

constexpr char MEMORY_LINE[] = "The game could not get the memory it needs.\n";

// Signals that would end the process quietly; each ends it with its line.
constexpr int STOP_SIGNALS[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                                SIGALRM, SIGXCPU, SIGXFSZ, SIGPWR};
constexpr int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP};

// The redraw loop runs every 16 ms; a loop that has not come round in this
// many watcher ticks of a second is stuck, not slow.
constexpr int STALL_TICKS = 15;
// A tick that comes this much late means the watcher itself was held up
// (the process stopped, the machine suspended or starved): the count of a
// stall starts again.
constexpr auto LATE_TICK = std::chrono::seconds(3);
// The stack of a thread started with the default size.
constexpr size_t THREAD_STACK_BYTES = size_t{8} << 20;

std::atomic<unsigned long> window_beats{0};

}  // namespace

// The allocation failures that end in a fault inside a library leave the
// address space spent, or nearly.
bool memory_is_short(size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return true;
    munmap(p, bytes);
    return false;
}

namespace {

void write_line(const char* line) {
    size_t left = std::strlen(line);
    while (left > 0) {
        ssize_t n = write(STDERR_FILENO, line, left);
        if (n <= 0) return;
        line += n;
        left -= static_cast<size_t>(n);
    }
}

const char* fault_line(int sig) {
    switch (sig) {
        case SIGSEGV: return "The game stopped on a fault (SIGSEGV).\n";
        case SIGBUS: return "The game stopped on a fault (SIGBUS).\n";
        case SIGILL: return "The game stopped on a fault (SIGILL).\n";
        case SIGFPE: return "The game stopped on a fault (SIGFPE).\n";
        case SIGABRT: return "The game stopped on a fault (SIGABRT).\n";
        case SIGSYS: return "The game stopped on a fault (SIGSYS).\n";
        default: return "The game stopped on a fault.\n";
    }
}

// A fault, most often a library that did not check an allocation. Only
// calls that are safe in a signal handler; the other threads are left as
// they are.
void on_fault(int sig) {
    write_line(memory_is_short() ? MEMORY_LINE : fault_line(sig));
    _exit(1);
}

// Writes the line for the exception being handled.
void write_exception_line() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        write_line(MEMORY_LINE);
    } catch (const std::system_error& e) {
        // A thread that could not be started: its stack could not be had.
        if (e.code() == std::errc::resource_unavailable_try_again || e.code() == std::errc::not_enough_memory)
            write_line(MEMORY_LINE);
        else
            std::fprintf(stderr, "The game stopped on an unexpected error: %s.\n", e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "The game stopped on an unexpected error: %s.\n", e.what());
    } catch (...) {
        write_line("The game stopped on an unexpected error.\n");
    }
}

// An exception that no thread caught, or one thrown where none may be.
[[noreturn]] void on_terminate() {
    if (std::current_exception()) {
        write_exception_line();
    } else {
        write_line("The game stopped on an unexpected error.\n");
    }
    std::fflush(nullptr);
    _exit(1);
}

// The program's own ends never run the exit handlers: a library has ended
// the process with exit() (LLVM when it cannot place compiled code, Xlib on
// an error it does not leave to the program). The static destructors that
// would follow must not run under the other threads' feet.
void on_library_exit() {
    // The renderer needs far more than this to go on; a limit this close is
    // the reason, whatever the library said.
    if (memory_is_short(size_t{256} << 20)) {
        write_line(MEMORY_LINE);
    } else {
        write_line("The game was ended by one of its libraries.\n");
    }
    _exit(1);
}

const char* signal_name(int sig) {
    switch (sig) {
        case SIGHUP: return "SIGHUP";
        case SIGINT: return "SIGINT";
        case SIGQUIT: return "SIGQUIT";
        case SIGTERM: return "SIGTERM";
        case SIGUSR1: return "SIGUSR1";
        case SIGUSR2: return "SIGUSR2";
        case SIGALRM: return "SIGALRM";
        case SIGXCPU: return "SIGXCPU";
        case SIGXFSZ: return "SIGXFSZ";
        case SIGPWR: return "SIGPWR";
        default: return "a signal";
    }
}

sigset_t stop_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : STOP_SIGNALS) sigaddset(&set, s);
    return set;
}

// Waits for the stop signals, which every other thread holds back, and
// watches the window thread between them.
void watch() {
    give_thread_fault_stack();
    const sigset_t set = stop_set();
    const timespec tick{1, 0};
    unsigned long seen = 0;
    int stalled = 0;
    int spent = 0;
    auto last = std::chrono::steady_clock::now();
    for (;;) {
        const int sig = sigtimedwait(&set, nullptr, &tick);
        if (sig > 0) {
            // Asked to stop: the game ends as when its window is closed,
            // with a code that says why.
            std::fprintf(stderr, "The game was stopped by %s.\n", signal_name(sig));
            finish_process(128 + sig);
        }
        const auto now = std::chrono::steady_clock::now();
        const bool late = now - last > LATE_TICK;
        last = now;
        // An address space with no room left for one more thread's stack:
        // the libraries have started to fail, most of them without a word
        // (the renderer goes on drawing frames that never reach the
        // window). Room that stays spent is not a passing peak.
        spent = memory_is_short(THREAD_STACK_BYTES) && !late ? spent + 1 : 0;
        if (spent >= STALL_TICKS) end_out_of_memory();
        const unsigned long beats = window_beats.load();
        if (beats == 0 || beats != seen || late) {
            seen = beats;
            stalled = 0;
            continue;
        }
        if (++stalled < STALL_TICKS) continue;
        // The window thread waits inside a library for something that will
        // not come (a helper thread that could not be started, most often).
        if (memory_is_short()) {
            write_line(MEMORY_LINE);
        } else {
            write_line("The window stopped responding.\n");
        }
        finish_process(1);
    }
}

void* watcher_body(void*) {
    try {
        watch();
    } catch (...) {
        end_on_exception();
    }
    return nullptr;
}

constexpr size_t WATCHER_STACK_BYTES = size_t{2} << 20;

bool start_watcher() {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_t thread;
    const bool started = pthread_attr_setstacksize(&attr, WATCHER_STACK_BYTES) == 0 &&
                         pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0 &&
                         pthread_create(&thread, &attr, watcher_body, nullptr) == 0;
    pthread_attr_destroy(&attr);
    return started;
}

}  // namespace

void give_thread_fault_stack() {
    const size_t bytes = std::max<size_t>(size_t{64} << 10, static_cast<size_t>(SIGSTKSZ));
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    stack_t st{};
    st.ss_sp = p;
    st.ss_size = bytes;
    if (sigaltstack(&st, nullptr) != 0) munmap(p, bytes);
}

void prepare_process_ends() {
    // glibc gives each new thread an arena that reserves 64 MB of address
    // space; with the renderer's and the mixer's threads that is over a
    // gigabyte reserved for a game that uses a few hundred MB, and a user's
    // address-space limit then fails allocations the game never needed.
    mallopt(M_ARENA_MAX, 2);
    signal(SIGPIPE, SIG_IGN);
    std::set_terminate(on_terminate);
    std::atexit(on_library_exit);
#if !defined(__SANITIZE_ADDRESS__)
    // The sanitizers report faults themselves, with more to say.
    give_thread_fault_stack();
    struct sigaction fault {};
    fault.sa_handler = on_fault;
    fault.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&fault.sa_mask);
    for (int s : FAULT_SIGNALS) sigaction(s, &fault, nullptr);
#endif
    // Threads take the signal mask of the thread that starts them: from here
    // on every thread, the libraries' included, holds the stop signals back
    // for the watcher.
    const sigset_t set = stop_set();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    if (!start_watcher()) {
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        end_out_of_memory();
    }
}

[[noreturn]] void finish_process(int exit_code) {
    static std::atomic_flag finishing = ATOMIC_FLAG_INIT;
    if (finishing.test_and_set()) {
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    sound_system_stop();
    std::fflush(nullptr);
    std::_Exit(exit_code);
}

[[noreturn]] void end_on_exception() {
    write_exception_line();
    finish_process(1);
}

[[noreturn]] void end_out_of_memory() {
    write_line(MEMORY_LINE);
    finish_process(1);
}

void window_heartbeat() { window_beats.fetch_add(1, std::memory_order_relaxed); }
