#include <gtest/gtest.h>

#include "MacSim/SimLoginItems.hpp"

namespace {

using namespace macsim;

TEST(SimLoginItems, RegistrationEnablesOrWaitsForApproval) {
    SimLoginItems service;
    EXPECT_EQ(service.status(), SimLoginItems::Status::notRegistered);
    EXPECT_EQ(service.registerMainApp(), std::nullopt);
    EXPECT_EQ(service.status(), SimLoginItems::Status::enabled);
    EXPECT_EQ(service.unregisterMainApp(), std::nullopt);

    service.requireApproval(true);
    EXPECT_EQ(service.registerMainApp(), std::nullopt);
    EXPECT_EQ(service.status(), SimLoginItems::Status::requiresApproval);
}

TEST(SimLoginItems, ScriptedFailureLeavesTheStatusAlone) {
    SimLoginItems service;
    ServiceError refusal{"SMAppServiceErrorDomain", 1, "Operation not permitted"};
    service.failRegistering(refusal);
    EXPECT_EQ(service.registerMainApp(), refusal);
    EXPECT_EQ(service.status(), SimLoginItems::Status::notRegistered);

    service.failRegistering(std::nullopt);
    EXPECT_EQ(service.registerMainApp(), std::nullopt);
    EXPECT_EQ(service.registerCalls(), 2);
}

} // namespace
