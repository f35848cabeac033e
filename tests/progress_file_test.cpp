#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "core/data_model.h"
#include "core/progress_file.h"
#include "media/sim_backend.h"
#include "support/work_folder.h"

namespace {

std::string repeat(const std::string& line, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += line;
    return s;
}

int count(const std::vector<int>& errors, int number) {
    int n = 0;
    for (int e : errors) n += e == number;
    return n;
}

}  // namespace

TEST(ProgressFile, MissingFileIsCreatedWith101ZerosAndReadsBack) {
    SimScope s;
    WorkFolder folder;
    ensure_progress_file();
    const std::string bytes = read_file("comp.dat");
    EXPECT_EQ(bytes.size(), 505u);
    EXPECT_EQ(bytes, repeat(" 0 \r\n", 101));
    EXPECT_FALSE(path_exists("comp.dat.tmp"));

    for (long i = 0; i <= 100; ++i) progress.at(i) = 99;
    read_progress_file();
    for (long i = 0; i <= 100; ++i) EXPECT_EQ(progress.at(i), 0) << i;
    EXPECT_TRUE(s.sim.errors.empty());
}

TEST(ProgressFile, ExistingFileIsLeftAlone) {
    SimScope s;
    WorkFolder folder;
    write_file("comp.dat", "7\r\n");
    progress(0) = 3;
    ensure_progress_file();
    EXPECT_EQ(read_file("comp.dat"), "7\r\n");
}

TEST(ProgressFile, ValuesAreWrittenInTheNumberTextWithOneBlankAndCrLf) {
    struct Case {
        float value;
        std::string line;
    };
    const Case cases[] = {
        {6, " 6 \r\n"},        {12.5f, " 12.5 \r\n"},  {10000000, " 1E+07 \r\n"},
        {17, " 17 \r\n"},      {9999999, " 9999999 \r\n"}, {0.5f, " .5 \r\n"},
        {-3, "-3 \r\n"},       {0, " 0 \r\n"},
    };
    for (const Case& c : cases) {
        SimScope s;
        WorkFolder folder;
        progress(2) = c.value;
        save_progress();
        const std::string expected = repeat(" 0 \r\n", 2) + c.line + repeat(" 0 \r\n", 98);
        EXPECT_EQ(read_file("comp.dat"), expected) << c.value;

        // And the written text reads back as the same value.
        progress(2) = 12345;
        read_progress_file();
        EXPECT_EQ(progress(2), c.value);
        EXPECT_TRUE(s.sim.errors.empty());
    }
}

TEST(ProgressFile, AStage2ClearIsKeptAndWrittenBackUnchanged) {
    SimScope s;
    WorkFolder folder;
    const std::string original = repeat(" 0 \r\n", 2) + " 6 \r\n" + repeat(" 0 \r\n", 98);
    write_file("comp.dat", original);
    read_progress_file();
    EXPECT_EQ(progress(2), 6);
    save_progress();
    EXPECT_EQ(read_file("comp.dat"), original);
}

TEST(ProgressFile, ReadingRules) {
    struct Case {
        const char* what;
        std::string file;
        float p0, p1, p2;
    };
    const std::string rest = repeat("0\r\n", 98);
    const Case cases[] = {
        {"CR LF", " 1 \r\n 6 \r\n 10 \r\n" + rest, 1, 6, 10},
        {"LF only", " 1 \n 6 \n 10 \n" + repeat("0\n", 98), 1, 6, 10},
        {"no blanks", "1\r\n6\r\n10\r\n" + rest, 1, 6, 10},
        {"a tab ends the number at once", "\t7\r\n6\r\n10\r\n" + rest, 0, 6, 10},
        {"two items on one line", "1,6\r\n10\r\n" + rest, 1, 6, 10},
        {"hand-edited fraction", " 12.5 \r\n6\r\n10\r\n" + rest, 12.5f, 6, 10},
    };
    for (const Case& c : cases) {
        SimScope s;
        WorkFolder folder;
        write_file("comp.dat", c.file);
        read_progress_file();
        EXPECT_EQ(progress(0), c.p0) << c.what;
        EXPECT_EQ(progress(1), c.p1) << c.what;
        EXPECT_EQ(progress(2), c.p2) << c.what;
        EXPECT_TRUE(s.sim.errors.empty()) << c.what;
    }
}

TEST(ProgressFile, FewerThan101ItemsReportEachMissingOneAndLeaveItZero) {
    SimScope s;
    WorkFolder folder;
    write_file("comp.dat", " 6 \r\n 5 \r\n 17 \r\n");
    for (long i = 0; i <= 100; ++i) progress.at(i) = 4;
    read_progress_file();
    EXPECT_EQ(progress(0), 6);
    EXPECT_EQ(progress(1), 5);
    EXPECT_EQ(progress(2), 17);
    for (long i = 3; i <= 100; ++i) EXPECT_EQ(progress.at(i), 0) << i;
    EXPECT_EQ(count(s.sim.errors, 62), 98);
    EXPECT_EQ(s.sim.errors.size(), 98u);
}

TEST(ProgressFile, AMissingFileAtReadingReportsTheOpenAndEveryRead) {
    SimScope s;
    WorkFolder folder;
    read_progress_file();
    ASSERT_FALSE(s.sim.errors.empty());
    EXPECT_EQ(s.sim.errors[0], 53);
    EXPECT_EQ(count(s.sim.errors, 52), 101);
    for (long i = 0; i <= 100; ++i) EXPECT_EQ(progress.at(i), 0);
}

// A save that is cut off by a kill at any moment must leave either the old
// file or the new one, whole.
TEST(ProgressFile, KillingASaveAtAnyMomentLeavesAWholeFile) {
    SimScope s;
    WorkFolder folder;

    auto fill = [](float base) {
        for (long i = 0; i <= 100; ++i) progress.at(i) = base + static_cast<float>(i % 7);
    };
    fill(1);
    save_progress();
    const std::string old_bytes = read_file("comp.dat");
    fill(1000.5f);
    save_progress();
    const std::string new_bytes = read_file("comp.dat");
    ASSERT_NE(old_bytes.size(), new_bytes.size());

    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> wait_us(0, 4000);
    int seen_old = 0, seen_new = 0;
    constexpr int kills = 150;
    for (int k = 0; k < kills; ++k) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The saver: alternates the two tables until it is killed.
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            for (int n = 0; std::chrono::steady_clock::now() < give_up; ++n) {
                fill(n % 2 == 0 ? 1 : 1000.5f);
                save_progress();
            }
            _exit(0);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(wait_us(rng)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saver ended by itself";

        const std::string bytes = read_file("comp.dat");
        ASSERT_TRUE(bytes == old_bytes || bytes == new_bytes)
            << "after kill " << k << " the file holds " << bytes.size() << " bytes";
        (bytes == old_bytes ? seen_old : seen_new)++;
    }
    // The kills landed at different points of the saving loop.
    EXPECT_GT(seen_old, 0);
    EXPECT_GT(seen_new, 0);

    // The survivor reads back whole, without an error.
    read_progress_file();
    EXPECT_TRUE(s.sim.errors.empty());
    const float base = read_file("comp.dat") == old_bytes ? 1 : 1000.5f;
    for (long i = 0; i <= 100; ++i) EXPECT_EQ(progress.at(i), base + static_cast<float>(i % 7));
}

// Whatever keeps the new file from being written, the old one stays and the
// failure is reported.
TEST(ProgressFile, ASaveThatCannotBeWrittenKeepsTheOldFileAndIsReported) {
    struct Case {
        const char* what;
        void (*block)();
        size_t reports;
    };
    const Case cases[] = {
        // The open fails (a folder lies where the temporary file belongs):
        // the open and each of the 101 writes are reported.
        {"open refused", [] { ASSERT_EQ(mkdir("comp.dat.tmp", 0755), 0); }, 102},
        // The writes fail: the disk refuses every byte.
        {"disk full", [] { ASSERT_EQ(symlink("/dev/full", "comp.dat.tmp"), 0); }, 1},
    };
    for (const Case& c : cases) {
        SimScope s;
        WorkFolder folder;
        progress(1) = 6;
        save_progress();
        const std::string before = read_file("comp.dat");
        ASSERT_TRUE(s.sim.errors.empty());

        c.block();
        progress(1) = 10;
        save_progress();
        EXPECT_EQ(read_file("comp.dat"), before) << c.what;
        EXPECT_EQ(s.sim.errors.size(), c.reports) << c.what;

        // Once the obstacle is gone (the failed save cleared it), saving works.
        s.sim.errors.clear();
        save_progress();
        EXPECT_EQ(read_file("comp.dat"), std::string(" 0 \r\n 10 \r\n") + repeat(" 0 \r\n", 99)) << c.what;
        EXPECT_TRUE(s.sim.errors.empty()) << c.what;
    }
}

TEST(ProgressFile, AFileNamedInOtherLetterCaseIsTheOneReplaced) {
    SimScope s;
    WorkFolder folder;
    write_file("COMP.DAT", " 6 \r\n");
    ensure_progress_file();
    EXPECT_EQ(read_file("COMP.DAT"), " 6 \r\n");
    progress(0) = 13;
    save_progress();
    EXPECT_EQ(read_file("COMP.DAT"), " 13 \r\n" + repeat(" 0 \r\n", 100));
    EXPECT_FALSE(path_exists("comp.dat"));
    EXPECT_TRUE(s.sim.errors.empty());
}
