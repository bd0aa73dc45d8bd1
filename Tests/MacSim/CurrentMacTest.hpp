#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "MacSim/SimMac.hpp"

namespace simtest {

/// A fixture whose fresh temporary Mac is the current one for the test's length.
class CurrentMacTest : public ::testing::Test {
protected:
    void SetUp() override {
        mac = macsim::SimMac::makeTemporary();
        ASSERT_TRUE(mac);
        macsim::SimMac::setCurrent(mac);
    }
    void TearDown() override { macsim::SimMac::setCurrent(nullptr); }

    std::shared_ptr<macsim::SimMac> mac;
};

} // namespace simtest
