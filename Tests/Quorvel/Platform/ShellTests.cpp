/*
 * Runs real processes through Shell::run on a temporary simulated Mac. SetUp makes that Mac
 * current and TearDown clears it. Each test compares the returned {status, output} pair. The tests
 * check that stdout and stderr are merged and trimmed, that bad UTF-8 is replaced, that a launch
 * failure gives -1 with the error text, that timeouts name the program, that large or held-open
 * pipes do not hang, and that signal state is reset. After every test, TearDown checks that all
 * children were reaped.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <future>
#include <thread>

#include "MacSim/SimMac.hpp"
#include "Quorvel/Platform/Shell.hpp"

namespace quorvel {

// Lets gtest print a Result on failure as {status, "output"}, instead of raw bytes.
void PrintTo(const Shell::Result& result, std::ostream* out) {
    *out << "{" << result.status << ", \"" << result.output << "\"}";
}

namespace {

using Seconds = std::chrono::duration<double>;

// Real processes on a simulated Mac; the limits are generous, only hangs are caught.
class ShellRun : public ::testing::Test {
protected:
    void SetUp() override {
        mac = macsim::SimMac::makeTemporary();
        ASSERT_TRUE(mac);
        macsim::SimMac::setCurrent(mac);
    }
    void TearDown() override {
        macsim::SimMac::setCurrent(nullptr);
        // Every child was reaped: none is left, not even a zombie.
        int status = 0;
        // With WNOHANG, waitpid returns -1 only when this process has no child at all. A running
        // child gives 0 and an unreaped zombie gives its pid.
        EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    }

    // Runs the script through /bin/sh -c. The 30-second default only catches hangs.
    static Shell::Result sh(const std::string& script, double timeout = 30) {
        return Shell::run("/bin/sh", {"-c", script}, timeout);
    }

    std::shared_ptr<macsim::SimMac> mac;
};

TEST_F(ShellRun, MergesOutputAndTrimsIt) {
    EXPECT_EQ(sh("printf '\\nyes\\n' >&2; exit 3"), (Shell::Result{3, "yes"}));
    EXPECT_EQ(sh("echo out; echo err >&2"), (Shell::Result{0, "out\nerr"}));
    EXPECT_EQ(sh("true"), (Shell::Result{0, ""}));
    // Input is the null device: a reader sees its end at once.
    EXPECT_EQ(sh("cat; echo done"), (Shell::Result{0, "done"}));
}

TEST_F(ShellRun, DecodesUtf8WithReplacementAndTrimsUnicodeSpace) {
    EXPECT_EQ(sh("printf '\\302\\240 x\\377y \\342\\200\\250\\n'").output, "x\xEF\xBF\xBDy");
    EXPECT_EQ(sh("printf '\\342\\202'").output, "\xEF\xBF\xBD"); // a cut-off sequence is one replacement
    // What follows a cut-off sequence is kept: the byte that broke it starts afresh.
    EXPECT_EQ(sh("printf 'a\\303b\\342\\202c\\360\\237\\230d'").output, "a\xEF\xBF\xBD"
                                                                        "b\xEF\xBF\xBD"
                                                                        "c\xEF\xBF\xBD"
                                                                        "d");
}

TEST_F(ShellRun, MissingProgramIsALaunchFailure) {
    EXPECT_EQ(Shell::run("/usr/bin/no-such-tool", {}, 5), (Shell::Result{-1, "No such file or directory"}));
}

TEST_F(ShellRun, TimeOutEndsTheChildWithItsText) {
    const auto start = std::chrono::steady_clock::now();
    // The timeout is printed in whole seconds: 1.9 shows as "1 s", and below 0.5 shows as "0 s".
    EXPECT_EQ(Shell::run("/bin/sleep", {"30"}, 1.9), (Shell::Result{-1, "/bin/sleep did not finish in 1 s"}));
    // A child that ignores the terminate request is killed after the grace.
    EXPECT_EQ(sh("trap '' TERM; while :; do :; done", 0.5),
              (Shell::Result{-1, "/bin/sh did not finish in 0 s"}));
    // Both timeouts and the kill after the grace period must fit in 20 s. A child that was never
    // killed would keep the call running much longer.
    EXPECT_LT(Seconds(std::chrono::steady_clock::now() - start).count(), 20);
}

TEST_F(ShellRun, OutputLargerThanThePipeDoesNotHang) {
    // The 200000 bytes only arrive if the pipe is read while the child still runs. Otherwise the
    // writer blocks, the 60 s timeout fires, and the status is not 0.
    const auto result = sh("head -c 200000 /dev/zero | tr '\\0' x; echo; echo end", 60);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, std::string(200000, 'x') + "\nend");
}

TEST_F(ShellRun, GrandchildHoldingThePipeIsNotWaitedFor) {
    const auto start = std::chrono::steady_clock::now();
    // The background sleep inherits the output pipe and keeps it open for 20 s. The call must
    // return when the shell exits, which the 15 s bound checks.
    EXPECT_EQ(sh("sleep 20 & echo started"), (Shell::Result{0, "started"}));
    EXPECT_LT(Seconds(std::chrono::steady_clock::now() - start).count(), 15);
}

TEST_F(ShellRun, ConcurrentCallsKeepTheirOwnOutput) {
    auto call = [](const std::string& name) {
        return std::async(std::launch::async,
                          [name] { return sh("echo " + name + "; sleep 1; echo " + name); });
    };
    // Both calls are started before either is awaited, so their one-second sleeps overlap. The
    // output of each must stay its own.
    auto first = call("first");
    auto second = call("second");
    EXPECT_EQ(first.get(), (Shell::Result{0, "first\nfirst"}));
    EXPECT_EQ(second.get(), (Shell::Result{0, "second\nsecond"}));
}

TEST_F(ShellRun, ChildStartsWithDefaultSignalsAndNoneBlocked) {
    sigset_t blocked;
    sigset_t previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    // Blocks SIGTERM in this thread and ignores SIGINT before the run, so the child would inherit
    // both unless Shell::run resets them.
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);
    const auto oldInterrupt = ::signal(SIGINT, SIG_IGN);

    // Both are restored before checking, so a failure cannot leave the test process with altered
    // signals.
    const auto result = sh("grep -E '^(SigBlk|SigIgn)' /proc/self/status");

    ::signal(SIGINT, oldInterrupt);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    EXPECT_EQ(result, (Shell::Result{0, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000"}));
}

TEST_F(ShellRun, RunsTheSimulatedMacsTools) {
    EXPECT_EQ(Shell::run("/usr/bin/id", {"-un"}, 5), (Shell::Result{0, "owner"}));
    EXPECT_EQ(Shell::run("/usr/bin/sudo", {"-n", "/usr/bin/pmset", "-a", "disablesleep", "1"}, 5),
              (Shell::Result{1, "sudo: a password is required"}));
    // With this script set, dsmemberutil runs longer than the 1 s limit below, so the call ends as
    // a timeout.
    mac->state().setToolScript("dsmemberutil", macsim::ToolScript{0, "", 30});
    EXPECT_EQ(Shell::run("/usr/bin/dsmemberutil", {"checkmembership", "-U", "owner", "-G", "admin"}, 1),
              (Shell::Result{-1, "/usr/bin/dsmemberutil did not finish in 1 s"}));
}

} // namespace
} // namespace quorvel
