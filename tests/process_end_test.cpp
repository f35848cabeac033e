// The real program's ends that come from outside the game: each must write
// its line on stderr and end the process with its code, whichever thread
// meets it. Every case runs in a child process that sets the ends up as the
// program does.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "media/process_end.h"

namespace {

constexpr char MEMORY_LINE[] = "The game could not get the memory it needs\\.";

// Far longer than any end here takes; a child still alive then ends with a
// code that no case expects.
[[noreturn]] void wait_then_exit() {
    for (int i = 0; i < 120; ++i) usleep(500000);
    std::_Exit(5);
}

struct ThreadCase {
    const char* name;
    bool caught_at_top;  // caught by the thread's own top, or by nobody
    bool memory;         // std::bad_alloc, or another error
    const char* line;
};

[[noreturn]] void throw_case(const ThreadCase& c) {
    if (c.memory) throw std::bad_alloc();
    throw std::runtime_error("a table ran over");
}

TEST(ProcessEnd, ExceptionOnAnyThreadEndsWithItsLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ThreadCase cases[] = {
        {"bad_alloc caught at the thread's top", true, true, MEMORY_LINE},
        {"bad_alloc nobody caught", false, true, MEMORY_LINE},
        {"error caught at the thread's top", true, false,
         "The game stopped on an unexpected error: a table ran over\\."},
        {"error nobody caught", false, false, "The game stopped on an unexpected error: a table ran over\\."},
    };
    for (const ThreadCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                prepare_process_ends();
                std::thread worker([&c] {
                    if (!c.caught_at_top) throw_case(c);
                    try {
                        throw_case(c);
                    } catch (...) {
                        end_on_exception();
                    }
                });
                worker.join();
                std::_Exit(0);
            },
            testing::ExitedWithCode(1), c.line);
    }
}

TEST(ProcessEnd, StopSignalEndsWithItsLineAndCode) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    const char* names[] = {"SIGTERM", "SIGINT", "SIGHUP"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EXIT(
            {
                prepare_process_ends();
                // As from a terminal or the session: to the process, not to
                // one thread; the game's threads go on meanwhile.
                kill(getpid(), signals[i]);
                wait_then_exit();
            },
            testing::ExitedWithCode(128 + signals[i]), std::string("The game was stopped by ") + names[i] + "\\.");
    }
}

#if !defined(__SANITIZE_ADDRESS__)
TEST(ProcessEnd, FaultOnAnyThreadEndsWithItsLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            prepare_process_ends();
            std::thread worker([] { raise(SIGSEGV); });
            worker.join();
            std::_Exit(0);
        },
        testing::ExitedWithCode(1), "The game stopped on a fault \\(SIGSEGV\\)\\.");
    // A library's assertion.
    EXPECT_EXIT(
        {
            prepare_process_ends();
            std::abort();
        },
        testing::ExitedWithCode(1), "The game stopped on a fault \\(SIGABRT\\)\\.");
}
#endif

TEST(ProcessEnd, LibraryExitEndsWithALine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            prepare_process_ends();
            std::exit(1);
        },
        testing::ExitedWithCode(1), "The game was ended by one of its libraries\\.");
}

// A window loop that stops (its thread waits in a library for a helper
// thread that never started) ends the game; one that keeps coming round,
// however long, does not.
TEST(ProcessEnd, StoppedWindowLoopEndsTheGame) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            prepare_process_ends();
            window_heartbeat();
            wait_then_exit();
        },
        testing::ExitedWithCode(1), "The window stopped responding\\.");
    EXPECT_EXIT(
        {
            prepare_process_ends();
            // Twice the time after which a stopped loop is reported.
            for (int i = 0; i < 30 * 60; ++i) {
                window_heartbeat();
                usleep(16000);
            }
            std::_Exit(7);
        },
        testing::ExitedWithCode(7), "");
}

#if !defined(__SANITIZE_ADDRESS__)
// Less address space left than one more thread needs, for long: the
// libraries fail one after the other, mostly without a word, so the game
// says so and ends. (The sanitizers reserve their shadow memory and cannot
// run under a limit.)
// Leaves 2 MB of address space above what the process has.
[[noreturn]] void spend_address_space() {
    long pages = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm || std::fscanf(statm, "%ld", &pages) != 1) std::_Exit(3);
    std::fclose(statm);
    const rlim_t used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = used + (rlim_t{2} << 20);
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(4);
    wait_then_exit();
}

TEST(ProcessEnd, AddressSpaceThatStaysSpentEndsTheGame) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            prepare_process_ends();
            spend_address_space();
        },
        testing::ExitedWithCode(1), MEMORY_LINE);
}
#endif

}  // namespace
