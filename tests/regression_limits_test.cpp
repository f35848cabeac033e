// Every input of tests/fuzz/regressions/ through its reader, in the build
// the game ships as: the sanitizers hide what memory and time an input costs,
// behind their own. Each input runs in a program of its own (the fuzz
// target's entry, tests/regression_replay.cpp), measured against the same
// program on no input: at most 256 MB more peak memory and 2 s more
// processor time (1 s for a picture). The folder is listed when the test
// runs, so that a new input needs no edit here; a name that the
// configuration did not give a reader fails the test.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "regression_readers.h"
#include "support/cpu_time.h"

namespace fs = std::filesystem;

namespace {

constexpr long MAX_EXTRA_KB = 256L * 1024;
constexpr double MAX_EXTRA_CPU_SECONDS = 2.0;
constexpr double MAX_EXTRA_PICTURE_CPU_SECONDS = 1.0;

// The fuzz target of an input by its name, as the configuration found it
// from tests/fuzz/regression_readers.txt; "" for a name it did not see.
std::string reader_of(const std::string& name) {
    for (const RegressionReader& r : REGRESSION_READERS)
        if (name == r.input) return r.reader;
    return "";
}

struct Replay {
    bool ended = false;  // exit code 0: no broken rule, no signal
    int status = 0;
    double cpu_seconds = 0;
    long peak_kb = 0;
};

std::string describe(const Replay& r) {
    if (WIFSIGNALED(r.status)) return "ended by signal " + std::to_string(WTERMSIG(r.status)) + " (" + strsignal(WTERMSIG(r.status)) + ")";
    return "exit code " + std::to_string(WEXITSTATUS(r.status));
}

// The reader's replay program on the input at path, or on no input for an
// empty path, with its temporary folder in scratch (a program that aborts
// leaves its folder behind). A runaway is stopped well past the limits
// (processor time, address space), so that it fails the test rather than
// hold it or the machine.
Replay replay(const std::string& reader, const std::string& path, const std::string& scratch) {
    const std::string program = std::string(TARVEL_REPLAY_DIR) + "/replay_" + reader;
    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit cpu{20, 20};
        const rlimit space{rlim_t{4} << 30, rlim_t{4} << 30};
        setrlimit(RLIMIT_CPU, &cpu);
        setrlimit(RLIMIT_AS, &space);
        setenv("TMPDIR", scratch.c_str(), 1);
        if (path.empty()) execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        else execl(program.c_str(), program.c_str(), path.c_str(), static_cast<char*>(nullptr));
        std::perror(program.c_str());
        _exit(127);
    }
    Replay r;
    rusage usage{};
    if (pid < 0 || wait4(pid, &r.status, 0, &usage) != pid) return r;
    r.ended = WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0;
    r.cpu_seconds = cpu_seconds_of(usage);
    r.peak_kb = usage.ru_maxrss;
    return r;
}

}  // namespace

TEST(RegressionLimits, EveryInputStaysWithinMemoryAndTimeOfItsReader) {
    std::vector<fs::path> inputs;
    for (const fs::directory_entry& e : fs::directory_iterator(TARVEL_SOURCE_DIR "/tests/fuzz/regressions"))
        if (e.path().filename() != "README.md") inputs.push_back(e.path());
    std::sort(inputs.begin(), inputs.end());
    ASSERT_FALSE(inputs.empty());

    std::string scratch = (fs::temp_directory_path() / "tarvel-limits-XXXXXX").string();
    ASSERT_NE(mkdtemp(scratch.data()), nullptr);
    struct RemoveAtEnd {
        std::string folder;
        ~RemoveAtEnd() { fs::remove_all(folder); }
    } remove_at_end{scratch};
    std::map<std::string, Replay> without_input;
    for (const fs::path& input : inputs) {
        const std::string name = input.filename().string();
        SCOPED_TRACE(name);
        const std::string reader = reader_of(name);
        if (reader.empty()) {
            ADD_FAILURE() << "no reader for this name: configure again (tests/fuzz/regression_readers.txt)";
            continue;
        }
        if (!without_input.count(reader)) {
            const Replay r = replay(reader, "", scratch);
            ASSERT_TRUE(r.ended) << "replay_" << reader << " on no input: " << describe(r);
            without_input[reader] = r;
        }
        const Replay& base = without_input[reader];
        const Replay r = replay(reader, input.string(), scratch);
        const long extra_kb = r.peak_kb - base.peak_kb;
        const double extra_cpu = r.cpu_seconds - base.cpu_seconds;
        std::printf("%-40s %-13s %s, %+ld KB peak, %+.2f s processor time\n", name.c_str(), reader.c_str(),
                    r.ended ? "ended" : describe(r).c_str(), extra_kb, extra_cpu);
        EXPECT_TRUE(r.ended) << describe(r);
        EXPECT_LE(extra_kb, MAX_EXTRA_KB);
        EXPECT_LE(extra_cpu, reader == "picture" ? MAX_EXTRA_PICTURE_CPU_SECONDS : MAX_EXTRA_CPU_SECONDS);
    }
}
