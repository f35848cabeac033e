/*
 * Runs a callback in a forked child process and reports what it cost. The child runs the body into
 * a scratch buffer, times it in CPU seconds, measures peak-memory growth, then writes a ChildCost
 * record followed by the result bytes down a pipe. The parent waits on the pipe for at most
 * give_up_ms, reads both parts and reaps the child. On any failure it returns a default ChildCost
 * and leaves the caller's result buffer untouched.
 */
#include "support/child_run.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "support/cpu_time.h"

namespace {

// Reads exactly n bytes unless the writer ends first.
bool read_all(int fd, void* to, size_t n) {
    auto* p = static_cast<char*>(to);
    while (n > 0) {
        const ssize_t got = read(fd, p, n);
        // A signal interrupting read is retried; end of file or any other error means the writer
        // stopped early.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

void write_all(int fd, const void* from, size_t n) {
    const auto* p = static_cast<const char*>(from);
    while (n > 0) {
        const ssize_t put = write(fd, p, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;
        p += put;
        n -= static_cast<size_t>(put);
    }
}

}  // namespace

ChildCost run_forked(const std::function<void(void*)>& body, void* result, size_t result_size,
                     const ChildOptions& options) {
    ChildCost cost;
    int fds[2];
    if (pipe(fds) != 0) return cost;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return cost;
    }
    if (pid == 0) {
        close(fds[0]);
        ChildCost c;
        std::vector<char> value(result_size);
        // The group is dropped before the user, because once root is given up the group can no
        // longer be changed. If the drop fails, the body is skipped but the report is still sent.
        if (options.drop_privileges && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            c.skipped = true;
        } else {
            rusage before{}, after{};
            getrusage(RUSAGE_SELF, &before);
            const double start = process_cpu_seconds();
            body(value.data());
            c.cpu_seconds = process_cpu_seconds() - start;
            getrusage(RUSAGE_SELF, &after);
            // ru_maxrss is a peak, so this is how far the peak grew, and 0 if the body stayed
            // under an earlier peak.
            c.peak_kb = after.ru_maxrss - before.ru_maxrss;
        }
        c.finished = true;
        write_all(fds[1], &c, sizeof c);
        write_all(fds[1], value.data(), value.size());
        // _exit keeps the forked copy from running exit handlers or flushing stdio buffers
        // inherited from the parent.
        _exit(0);
    }
    close(fds[1]);
    // The child's report, or the end of the pipe when it dies; the wall
    // clock only bounds a hang, far beyond what any case may cost.
    pollfd ready{fds[0], POLLIN, 0};
    int polled;
    do polled = poll(&ready, 1, options.give_up_ms);
    while (polled < 0 && errno == EINTR);
    if (polled == 0) {
        kill(pid, SIGKILL);
        close(fds[0]);
        waitpid(pid, nullptr, 0);
        return cost;
    }
    ChildCost got;
    std::vector<char> value(result_size);
    const bool complete = read_all(fds[0], &got, sizeof got) && read_all(fds[0], value.data(), value.size());
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // The result is copied out only if both parts arrived whole and the child exited with status
    // 0.
    if (complete && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        cost = got;
        std::copy(value.begin(), value.end(), static_cast<char*>(result));
    }
    return cost;
}
