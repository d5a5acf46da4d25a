/*
 * Starts a child over and over, kills it after a random delay and has the caller check what is
 * left. The general KillAtRandomMoments works through plans of rounds with the functions of a
 * KillLoop; the overload for plain work wraps it with a single plan timed by a whole run, and
 * KillMoveAtRandom uses that overload on a generated tree. A failed ASSERT returns from the
 * general function, so the rounds and plans after it do not run.
 */
#include "support/kill_moments.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/fork_child.h"
#include "support/processes.h"
#include "support/wait.h"

namespace testsupport {

namespace {

// Every file of the manifest with its bytes under root. The sizes are looked
// at first: a tree that a kill cut short is told apart without reading its
// megabytes.
bool Whole(const std::map<std::string, std::string> &manifest, const std::string &root) {
    for (const auto &[rel, data] : manifest) {
        struct stat st {};
        if (stat((root + "/" + rel).c_str(), &st) != 0 ||
            static_cast<size_t>(st.st_size) != data.size())
            return false;
    }
    for (const auto &[rel, data] : manifest)
        if (ReadFile(root + "/" + rel) != data) return false;
    // Files under root that the manifest does not name go unnoticed.
    return true;
}

// Every process of the sandbox.
std::set<pid_t> Processes() {
    const std::vector<pid_t> all = ProcessesWith({}, true);
    return {all.begin(), all.end()};
}

}  // namespace

void KillAtRandomMoments(const std::vector<KillPlan> &plans, std::mt19937 &rng,
                         const KillLoop &loop) {
    // Counts on across the plans, so that each round has a name of its own, while r starts again
    // with every plan.
    int n = 0;
    for (const KillPlan &plan : plans) {
        long long whole = 0;  // microseconds
        if (plan.fromWholeRun) {
            if (loop.prepare) loop.prepare();
            const auto t0 = std::chrono::steady_clock::now();
            const pid_t pid = loop.start();
            ASSERT_GT(pid, 0);
            const int status = CollectChild(pid);
            ASSERT_NE(status, -1);
            whole = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - t0)
                        .count();
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "the whole run ended with status " << status;
            if (loop.afterWhole) loop.afterWhole();
        }
        // A whole run of 40000 us gives moments from 0 to 50000 us, so about one in five lies
        // beyond the measured span and may find the child already ended. Without a whole run the
        // range is just 0 and moment is not used.
        std::uniform_int_distribution<long long> moment(0, whole + whole / 4);
        std::uniform_real_distribution<double> delay(plan.fromMs, plan.toMs);
        for (int r = 0; r < plan.rounds; ++r, ++n) {
            // The range is in milliseconds: a draw of 2.5 becomes 2500 us.
            const long long us =
                plan.fromWholeRun ? moment(rng) : static_cast<long long>(delay(rng) * 1000);
            if (loop.prepare) loop.prepare();
            KilledRound round{
                .name = "round " + std::to_string(n) + " (kill at " + std::to_string(us) + " us" +
                        (plan.anchor.empty() ? "" : " after " + plan.anchor) +
                        (plan.fromWholeRun ? " of " + std::to_string(whole) + " us" : "") + ")",
                .killed = false};
            SCOPED_TRACE(round.name);
            const pid_t pid = loop.start();
            ASSERT_GT(pid, 0);
            if (!plan.anchor.empty()) (void)loop.awaitAnchor(pid, plan.anchor);
            std::this_thread::sleep_for(std::chrono::microseconds(us));
            (void)kill(loop.group ? -pid : pid, SIGKILL);
            // Collecting comes after the kill because an ended child keeps its pid until it is
            // collected; the other way round, the signal could reach a stranger that was given the
            // same pid.
            const int status = CollectChild(pid);
            ASSERT_NE(status, -1);
            round.killed = WIFSIGNALED(status);
            if (!loop.afterKill(round)) return;
        }
    }
}

void KillAtRandomMoments(int rounds, std::mt19937 &rng, const std::function<void()> &prepare,
                         const std::function<int()> &work, const std::function<void()> &afterWhole,
                         const std::function<void()> &afterKill) {
    // Every failure becomes exit status 1. An exit status keeps only the low eight bits, so a
    // result of 256 passed on as it is would look like success.
    const std::function<int()> run = [&work] { return work() == 0 ? 0 : 1; };
    KillAtRandomMoments({{.rounds = rounds, .fromWholeRun = true}}, rng,
                        {.prepare = prepare,
                         .start = [&run] { return StartChild(run); },
                         .afterWhole = afterWhole,
                         .afterKill =
                             [&afterKill](const KilledRound &) {
                                 // afterKill gives no result, so the rounds go on even after a
                                 // failed expectation in it.
                                 afterKill();
                                 return true;
                             }});
}

void KillMoveAtRandom(const std::string &src, const std::string &dst, const std::string &keep,
                      const std::function<int()> &move) {
    std::map<std::string, std::string> manifest;
    // With a fixed seed the tree is the same in every run. The moments are drawn from the same
    // generator after the file bytes, but still vary with the length of the whole run.
    std::mt19937 rng(20261216);
    for (int i = 0; i < 24; ++i) {
        std::string rel = "d" + std::to_string(i % 3) + "/f" + std::to_string(i);
        // The six files with i = 0, 4, ... 20 are a little over 1 MiB, each of a different size (i
        // = 4 gives 1048576 + 68 = 1048644 bytes); the other eighteen have 4096.
        std::string data(i % 4 == 0 ? (1 << 20) + 17 * i : 4096, '\0');
        for (auto &c : data) c = static_cast<char>(rng());
        manifest[rel] = data;
    }
    WriteFile(keep, "unrelated");
    std::set<pid_t> before;
    auto plant = [&] {
        std::filesystem::remove_all(src);
        std::filesystem::remove_all(dst);
        for (const auto &[rel, data] : manifest) WriteFile(src + "/" + rel, data);
        // Taken once the trees are planted and before the move starts, so that settle can tell
        // what the move started from what was there already.
        before = Processes();
    };
    // What a move started and left running (a removal run detached) may still
    // change the trees: wait until every process of the round has ended. A kill
    // may leave a tree cut short for good, so the trees are no sign of the end.
    auto settle = [&] {
        // Holds once every process now running was there before; one that has ended since does not
        // matter. Both sets are sorted, as includes requires.
        EXPECT_TRUE(WaitUntil([&] { return std::ranges::includes(before, Processes()); }))
            << "a process of the move still runs";
    };
    int atOld = 0;
    KillAtRandomMoments(
        30, rng, plant, move,
        [&] {
            settle();
            EXPECT_TRUE(Whole(manifest, dst));
            EXPECT_FALSE(Exists(src));
        },
        [&] {
            settle();
            bool old = Whole(manifest, src), now = Whole(manifest, dst);
            EXPECT_TRUE(old || now);
            // Both trees may be whole at once, which passes but is not counted. Only rounds that
            // left the tree whole at src alone count, and at least one is needed, else the kills
            // would have shown little about an unfinished move.
            atOld += old && !now;
            EXPECT_EQ(ReadFile(keep), "unrelated");
        });
    EXPECT_GT(atOld, 0) << "no kill fell inside a copy";
}

}  // namespace testsupport
