#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/data_model.h"
#include "core/progress_file.h"
#include "media/backend.h"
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

// The entries of the current folder, sorted, separated by blanks.
std::string folder_entries() {
    std::vector<std::string> names;
    if (DIR* dir = opendir(".")) {
        while (const dirent* e = readdir(dir))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& n : names) joined += (joined.empty() ? "" : " ") + n;
    return joined;
}

// The bytes of a file whatever its mode (a test that is not run as root
// owns the file and lends itself read permission for the moment).
std::string bytes_of(const std::string& name) {
    struct stat st {};
    if (stat(name.c_str(), &st) != 0) return "";
    chmod(name.c_str(), st.st_mode | S_IRUSR);
    std::string bytes = read_file(name);
    chmod(name.c_str(), st.st_mode & 07777);
    return bytes;
}

// The permission bits of a plain file (not a link), or -1.
int mode_of(const std::string& name) {
    struct stat st {};
    if (lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int>(st.st_mode & 07777);
}

// The table with entry i set to value, as the game writes it.
std::string table_with(const std::string& table, int entry, const std::string& line) {
    std::string lines = table;
    size_t at = 0;
    for (int i = 0; i < entry; ++i) at = lines.find('\n', at) + 1;
    return lines.replace(at, lines.find('\n', at) + 1 - at, line);
}

std::vector<int> joined(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const std::vector<int>& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// An open that fails, then each of the 101 reads or writes on it.
std::vector<int> refused(int open_error) { return joined({{open_error}, std::vector<int>(101, 52)}); }

// Root passes every permission check, so the permission cases run as an
// ordinary user: when the tests run as root, the child processes drop to
// "nobody" and the folders they use are given to it.
bool running_as_root() { return geteuid() == 0; }

uid_t player_uid() {
    const passwd* pw = getpwnam("nobody");
    return pw ? pw->pw_uid : 65534;
}

gid_t player_gid() {
    const passwd* pw = getpwnam("nobody");
    return pw ? pw->pw_gid : 65534;
}

// A fresh folder under /tmp, owned by the player, that is the current
// folder while it lives. With make_current false it is only created.
struct PlayerFolder {
    std::string path;
    std::string previous;
    explicit PlayerFolder(bool make_current = true) {
        char tmpl[] = "/tmp/tarvel-save-XXXXXX";
        if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
        path = tmpl;
        if (running_as_root() && chown(path.c_str(), player_uid(), player_gid()) != 0)
            throw std::runtime_error("chown failed");
        if (make_current) {
            char here[4096];
            previous = getcwd(here, sizeof here) ? here : "/";
            if (chdir(path.c_str()) != 0) throw std::runtime_error("chdir failed");
        }
    }
    ~PlayerFolder() {
        if (!previous.empty() && chdir(previous.c_str()) != 0) return;
        chmod(path.c_str(), 0700);
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    PlayerFolder(const PlayerFolder&) = delete;
    PlayerFolder& operator=(const PlayerFolder&) = delete;
};

// What a child's steps did: the error numbers reported, in order, and any
// fault the steps found themselves.
struct ChildResult {
    std::vector<int> reports;
    std::string faults;
};

struct Child {
    pid_t pid;
    int from_child;
};

// Starts steps in a child process as the player, with a simulated machine
// of its own. With gate >= 0 the child waits for a byte from the gate, so
// that several children start together.
Child start_child(const std::function<std::string()>& steps, int gate = -1) {
    int channel[2];
    if (pipe(channel) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid > 0) {
        close(channel[1]);
        return {pid, channel[0]};
    }
    close(channel[0]);
    if (running_as_root() && (setgroups(0, nullptr) != 0 || setgid(player_gid()) != 0 || setuid(player_uid()) != 0))
        _exit(70);
    char go;
    if (gate >= 0 && read(gate, &go, 1) != 1) _exit(72);
    std::string message;
    try {
        SimScope s;
        const std::string faults = steps();
        for (int e : s.sim.errors) message += std::to_string(e) + " ";
        message += "\n" + faults;
    } catch (...) {
        message = "\nthe steps ended with an exception";
    }
    for (size_t done = 0; done < message.size();) {
        const ssize_t n = write(channel[1], message.data() + done, message.size() - done);
        if (n <= 0) _exit(71);
        done += static_cast<size_t>(n);
    }
    _exit(0);
}

ChildResult finish_child(const Child& child) {
    std::string message;
    char buffer[4096];
    ssize_t n;
    while ((n = read(child.from_child, buffer, sizeof buffer)) > 0) message.append(buffer, static_cast<size_t>(n));
    close(child.from_child);
    int status = 0;
    waitpid(child.pid, &status, 0);
    ChildResult result;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        result.faults = "the child ended with status " + std::to_string(status);
        return result;
    }
    const size_t line_end = message.find('\n');
    std::istringstream numbers(message.substr(0, line_end));
    for (int e; numbers >> e;) result.reports.push_back(e);
    result.faults = line_end == std::string::npos ? "no message from the child" : message.substr(line_end + 1);
    return result;
}

ChildResult run_as_player(const std::function<std::string()>& steps) { return finish_child(start_child(steps)); }

}  // namespace

TEST(ProgressFile, MissingFileIsCreatedWith101ZerosAndReadsBack) {
    SimScope s;
    WorkFolder folder;
    ensure_progress_file();
    const std::string bytes = read_file("comp.dat");
    EXPECT_EQ(bytes.size(), 505u);
    EXPECT_EQ(bytes, repeat(" 0 \r\n", 101));
    EXPECT_EQ(folder_entries(), "comp.dat");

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

// Whatever the player's set-up, a save either puts the new table into
// "comp.dat" or is reported with the old bytes kept, never neither; and it
// writes nowhere but "comp.dat".
TEST(ProgressFile, EverySaveLandsOrIsReportedWithTheOldFileKept) {
    const std::string zeros = repeat(" 0 \r\n", 101);
    const std::string old_table = table_with(zeros, 1, " 3 \r\n");
    const std::string outside_bytes = "another program's file\n";
    struct Case {
        const char* what;
        mode_t mask;
        int old_mode;  // of the old "comp.dat" (holding old_table); -1: none
        mode_t folder_mode;
        bool leftover_link;  // "comp.dat.tmp" links to a file outside
        std::vector<int> reports;
        std::string after;  // the bytes of "comp.dat" afterwards
        int mode_after;
    };
    const std::vector<int> none;
    const Case cases[] = {
        {"mask 022, fresh folder", 022, -1, 0755, false, none, table_with(zeros, 2, " 6 \r\n"), 0644},
        // The mask makes the new file read-only, so the player's next save
        // is refused like any save into a read-only "comp.dat".
        {"mask 0222, fresh folder", 0222, -1, 0755, false, refused(75), zeros, 0444},
        {"mask 0222, writable comp.dat", 0222, 0644, 0755, false, none, table_with(old_table, 2, " 6 \r\n"), 0644},
        {"comp.dat of mode 0444", 022, 0444, 0755, false, refused(75), old_table, 0444},
        // Reading fails, so the table in memory is zeros: it must not
        // replace the player's codes.
        {"comp.dat of mode 0000", 022, 0000, 0755, false, joined({refused(75), refused(75)}), old_table, 0000},
        {"read-only folder, writable comp.dat", 022, 0644, 0555, false, none, table_with(old_table, 2, " 6 \r\n"),
         0644},
        {"read-only folder, no comp.dat", 022, -1, 0555, false, joined({refused(75), refused(53), refused(75)}), "",
         -1},
        {"leftover comp.dat.tmp linked outside", 022, 0644, 0755, true, none, table_with(old_table, 2, " 6 \r\n"),
         0644},
    };
    for (const Case& c : cases) {
        PlayerFolder outside(false);
        const std::string target = outside.path + "/target";
        write_file(target, outside_bytes);
        if (running_as_root()) {
            ASSERT_EQ(chown(target.c_str(), player_uid(), player_gid()), 0);
        }
        PlayerFolder folder;

        const ChildResult r = run_as_player([&] {
            umask(c.mask);
            if (c.old_mode >= 0) {
                write_file("comp.dat", old_table);
                if (chmod("comp.dat", c.old_mode) != 0) return std::string("chmod failed");
            }
            if (c.leftover_link && symlink(target.c_str(), "comp.dat.tmp") != 0) return std::string("symlink failed");
            if (chmod(".", c.folder_mode) != 0) return std::string("chmod of the folder failed");
            // Start-up, then a graded stage saves.
            ensure_progress_file();
            read_progress_file();
            progress(2) = 6;
            save_progress();
            return std::string();
        });
        chmod(".", 0755);
        EXPECT_EQ(r.faults, "") << c.what;
        EXPECT_EQ(r.reports, c.reports) << c.what;
        EXPECT_EQ(bytes_of("comp.dat"), c.after) << c.what;
        EXPECT_EQ(mode_of("comp.dat"), c.mode_after) << c.what;
        EXPECT_EQ(read_file(target), outside_bytes) << c.what;
        // No temporary file is left, and the leftover link stays a link.
        std::string entries = c.mode_after >= 0 ? "comp.dat" : "";
        if (c.leftover_link) entries += " comp.dat.tmp";
        EXPECT_EQ(folder_entries(), entries) << c.what;
        if (c.leftover_link) {
            char to[4096] = {};
            EXPECT_GT(readlink("comp.dat.tmp", to, sizeof to - 1), 0) << c.what;
            EXPECT_EQ(std::string(to), target) << c.what;
        }
    }
}

// A save that fails once its temporary file exists, or cannot even open
// one, keeps the old file and is reported, and leaves no temporary file.
TEST(ProgressFile, ASaveThatCannotBeWrittenKeepsTheOldFileAndIsReported) {
    struct Case {
        const char* what;
        void (*block)();
        std::vector<int> reports;
    };
    const Case cases[] = {
        // No descriptor left: the open fails, so it and every line's write
        // are reported.
        {"no descriptors left",
         [] {
             // The sanitizers' check of a virtual call needs descriptors the
             // first time it meets the backend: let it meet it now.
             backend().stop_requested();
             const int lowest = dup(0);
             close(lowest);
             rlimit limit {};
             getrlimit(RLIMIT_NOFILE, &limit);
             limit.rlim_cur = static_cast<rlim_t>(lowest);
             setrlimit(RLIMIT_NOFILE, &limit);
         },
         refused(75)},
        // The temporary file takes only part of the table.
        {"file size limit",
         [] {
             signal(SIGXFSZ, SIG_IGN);
             rlimit limit {};
             getrlimit(RLIMIT_FSIZE, &limit);
             limit.rlim_cur = 100;
             setrlimit(RLIMIT_FSIZE, &limit);
         },
         {75}},
    };
    for (const Case& c : cases) {
        PlayerFolder folder;
        const ChildResult r = run_as_player([&] {
            progress(1) = 6;
            save_progress();
            c.block();
            progress(1) = 10;
            save_progress();
            return std::string();
        });
        EXPECT_EQ(r.faults, "") << c.what;
        EXPECT_EQ(r.reports, c.reports) << c.what;
        EXPECT_EQ(read_file("comp.dat"), table_with(repeat(" 0 \r\n", 101), 1, " 6 \r\n")) << c.what;
        EXPECT_EQ(folder_entries(), "comp.dat") << c.what;
    }
}

// Two copies of the game on one folder: they start together on a folder
// without "comp.dat", then save different tables in a tight loop. Every
// save lands (is renamed into place) or is reported, and "comp.dat" is
// always one of the two tables, whole.
TEST(ProgressFile, TwoCopiesSavingIntoOneFolder) {
    PlayerFolder folder;
    constexpr int saves = 150;
    auto fill = [](int copy) {
        for (long i = 0; i <= 100; ++i) progress.at(i) = (copy == 0 ? 1 : 1000.5f) + static_cast<float>(i % 7);
    };
    std::string tables[2];
    {
        SimScope s;
        WorkFolder scratch;
        for (int copy = 0; copy < 2; ++copy) {
            fill(copy);
            save_progress();
            tables[copy] = read_file("comp.dat");
        }
    }
    ASSERT_NE(tables[0].size(), tables[1].size());

    auto run_together = [](const std::function<std::string(int)>& steps) {
        int gate[2];
        EXPECT_EQ(pipe(gate), 0);
        Child children[2];
        for (int copy = 0; copy < 2; ++copy) children[copy] = start_child([&, copy] { return steps(copy); }, gate[0]);
        EXPECT_EQ(write(gate[1], "go", 2), 2);
        close(gate[0]);
        close(gate[1]);
        std::vector<ChildResult> results;
        for (const Child& child : children) results.push_back(finish_child(child));
        return results;
    };

    for (const ChildResult& r : run_together([](int) {
             ensure_progress_file();
             return std::string();
         })) {
        EXPECT_EQ(r.faults, "");
        EXPECT_EQ(r.reports, std::vector<int>{});
    }
    EXPECT_EQ(read_file("comp.dat"), repeat(" 0 \r\n", 101));

    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // With the moves away watched too, no two moves into "comp.dat" in a
    // row are merged into one event.
    ASSERT_GE(inotify_add_watch(watch, folder.path.c_str(), IN_MOVED_FROM | IN_MOVED_TO), 0);
    size_t reported = 0;
    for (const ChildResult& r : run_together([&](int copy) {
             fill(copy);
             std::string faults;
             for (int n = 0; n < saves; ++n) {
                 save_progress();
                 const std::string bytes = read_file("comp.dat");
                 if (bytes != tables[0] && bytes != tables[1])
                     faults += "after save " + std::to_string(n) + " comp.dat holds " + std::to_string(bytes.size()) +
                               " bytes\n";
             }
             return faults;
         })) {
        EXPECT_EQ(r.faults, "");
        // Nothing keeps these saves from landing.
        EXPECT_EQ(r.reports, std::vector<int>{});
        reported += r.reports.size();
    }

    int landed = 0;
    bool overflow = false;
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (event->mask & IN_Q_OVERFLOW) overflow = true;
            if ((event->mask & IN_MOVED_TO) && event->len > 0 && std::strcmp(event->name, "comp.dat") == 0) ++landed;
            at += sizeof(inotify_event) + event->len;
        }
    }
    close(watch);
    ASSERT_FALSE(overflow);
    EXPECT_EQ(static_cast<size_t>(landed) + reported, 2u * saves);
    const std::string last = read_file("comp.dat");
    EXPECT_TRUE(last == tables[0] || last == tables[1]);
    EXPECT_EQ(folder_entries(), "comp.dat");
}

// Start-up clears away the temporary files of saves that were cut off long
// ago, and nothing else.
TEST(ProgressFile, StartUpRemovesOnlyOldTemporaryFilesOfItsOwn) {
    enum Kind { FILE_ENTRY, LINK_ENTRY, FOLDER_ENTRY };
    struct Case {
        const char* name;
        Kind kind;
        bool old;
        bool removed;
    };
    const Case cases[] = {
        {"comp.dat.tmp-4242-7", FILE_ENTRY, true, true},
        // Another copy's save may be under way.
        {"comp.dat.tmp-4242-8", FILE_ENTRY, false, false},
        {"comp.dat.tmp", LINK_ENTRY, true, true},
        {"comp.dat.tmp-4242-9", FOLDER_ENTRY, true, false},
        {"comp.dat.tmp-notes", FILE_ENTRY, true, false},
        {"comp.dat.tmp-1-2.bak", FILE_ENTRY, true, false},
        {"comp.dat.tmp-1-", FILE_ENTRY, true, false},
    };
    SimScope s;
    WorkFolder folder;
    write_file("elsewhere/target", "kept\n");
    const timespec two_hours_ago[2] = {{time(nullptr) - 7200, 0}, {time(nullptr) - 7200, 0}};
    for (const Case& c : cases) {
        if (c.kind == FILE_ENTRY) write_file(c.name, "x");
        const int made = c.kind == LINK_ENTRY     ? symlink("elsewhere/target", c.name)
                         : c.kind == FOLDER_ENTRY ? mkdir(c.name, 0755)
                                                  : 0;
        EXPECT_EQ(made, 0) << c.name;
        const int aged = c.old ? utimensat(AT_FDCWD, c.name, two_hours_ago, AT_SYMLINK_NOFOLLOW) : 0;
        EXPECT_EQ(aged, 0) << c.name;
    }
    ensure_progress_file();
    for (const Case& c : cases) {
        struct stat st {};
        EXPECT_EQ(lstat(c.name, &st) != 0, c.removed) << c.name;
    }
    EXPECT_EQ(read_file("elsewhere/target"), "kept\n");
    EXPECT_EQ(read_file("comp.dat"), repeat(" 0 \r\n", 101));
    EXPECT_TRUE(s.sim.errors.empty());
}
