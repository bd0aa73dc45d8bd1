/*
 * Tests MacModel's T2 detection: reportsT2 decides from one shell result, and a T2Check runs the
 * profiler on the current simulated Mac once, then gives that answer to every reader on any thread
 * and keeps it.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "MacSim/SimMac.hpp"
#include "Quorvel/UI/MacModel.hpp"

namespace {

using namespace quorvel;

TEST(MacModel, ATwoChipNeedsASuccessfulRunThatNamesIt) {
    struct Case {
        Shell::Result result;
        bool t2;
    };
    // The chip counts only when the status is 0 and the output names the T2. An empty output, or
    // one naming another chip, gives false.
    const std::vector<Case> cases{
        {{0, "iBridge:\n\n    Controller Information:\n\n      Model Name: Apple T2 Security Chip"}, true},
        {{0, ""}, false},
        {{0, "Model Name: Apple M2"}, false},
        // A failed or timed-out run says nothing about the chip, whatever it printed.
        {{1, "Model Name: Apple T2 Security Chip"}, false},
        {{-1, "/usr/sbin/system_profiler did not finish in 10 s"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MacModel::reportsT2(c.result), c.t2) << c.result.output;
}

TEST(MacModel, TheProfilerRunsOnceForAllReadersWhateverThreadTheyAreOn) {
    auto mac = macsim::SimMac::makeTemporary();
    ASSERT_TRUE(mac);
    mac->state().setBridgeChip("Apple T2 Security Chip");
    macsim::SimMac::setCurrent(mac);

    MacModel::T2Check check;
    std::vector<int> answers(4, -1);
    std::vector<std::thread> readers;
    for (std::size_t i = 0; i < answers.size(); ++i)
        readers.emplace_back([&answers, &check, i] { answers[i] = check.value() ? 1 : 0; });
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(answers, std::vector<int>(4, 1));
    // The machine changes, the kept answer does not.
    mac->state().setBridgeChip(std::nullopt);
    EXPECT_TRUE(check.value());
    // A single recorded profiler call proves that all five reads shared one run.
    EXPECT_EQ(mac->state().calls(), std::vector<std::string>{"system_profiler SPiBridgeDataType"});
    macsim::SimMac::setCurrent(nullptr);
}

} // namespace
