// Runs one case in a forked child and measures what it cost there: an abort
// or a crash fails only that case, and the peak memory and processor time
// are the case's own, not what the test process spent before it.
#pragma once

#include <cstddef>
#include <functional>
#include <type_traits>

struct ChildOptions {
    // Run as the ordinary user 65534 (root reads every file whatever its
    // mode); a child that cannot drop its privileges skips the case.
    bool drop_privileges = false;
    // A child that has not reported after this many milliseconds of wall
    // clock is taken to hang: it is killed and the run is not finished. The
    // default lies far beyond anything a case may cost, so that only a hang
    // reaches it; negative waits for ever.
    int give_up_ms = 120000;
};

template <class T>
struct ChildRun {
    bool finished = false;  // the case returned and the child ended normally
    bool skipped = false;   // it could not drop its privileges
    T value{};
    double cpu_seconds = 0;  // processor time of all the child's threads
    long peak_kb = 0;        // growth of the peak resident memory during the case
};

struct ChildCost {
    bool finished = false;
    bool skipped = false;
    double cpu_seconds = 0;
    long peak_kb = 0;
};

// The untyped core: body writes result_size bytes at the pointer it is
// given, which come back into result.
ChildCost run_forked(const std::function<void(void*)>& body, void* result, size_t result_size,
                     const ChildOptions& options);

template <class Fn>
auto run_in_child(Fn fn, const ChildOptions& options = {}) -> ChildRun<std::invoke_result_t<Fn&>> {
    using T = std::invoke_result_t<Fn&>;
    static_assert(std::is_trivially_copyable_v<T>, "the result crosses a pipe as bytes");
    ChildRun<T> run;
    const ChildCost cost = run_forked([&](void* out) { *static_cast<T*>(out) = fn(); }, &run.value, sizeof(T), options);
    run.finished = cost.finished;
    run.skipped = cost.skipped;
    run.cpu_seconds = cost.cpu_seconds;
    run.peak_kb = cost.peak_kb;
    if (!run.finished) run.value = T{};
    return run;
}
