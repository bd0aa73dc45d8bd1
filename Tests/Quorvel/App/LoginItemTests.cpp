/*
 * Tests how LoginItem maps the system's login-item status onto the three states shown to the
 * owner, and how its set call registers or unregisters through a simulated service. set returns
 * nullopt on success. On a refused change it logs an ERROR line with domain, code and description
 * and returns that description. The service's status stays as it was.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MacSim/SimLoginItems.hpp"
#include "Quorvel/App/LoginItem.hpp"
#include "Tests/Quorvel/App/LogCapture.hpp"

namespace {

using namespace quorvel;
using macsim::SimLoginItems;

// requiresApproval shows as blockedBySystem; notRegistered and notFound both show as disabled.
TEST(LoginItem, MapsTheSystemStatusOntoWhatTheOwnerSees) {
    struct Case {
        SimLoginItems::Status system;
        LoginItem::Status shown;
    };
    for (auto [system, shown] : std::vector<Case>{
             {SimLoginItems::Status::enabled, LoginItem::Status::enabled},
             {SimLoginItems::Status::requiresApproval, LoginItem::Status::blockedBySystem},
             {SimLoginItems::Status::notRegistered, LoginItem::Status::disabled},
             {SimLoginItems::Status::notFound, LoginItem::Status::disabled},
         })
        EXPECT_EQ(LoginItem::status(system), shown) << static_cast<int>(system);
}

TEST(LoginItem, TurningOnAndOffFollowsTheSystemWithoutALogLine) {
    fixtures::LogCapture capture;
    SimLoginItems service;

    EXPECT_EQ(LoginItem::set(service, true, *capture.log), std::nullopt);
    EXPECT_EQ(LoginItem::status(service.status()), LoginItem::Status::enabled);
    EXPECT_EQ(LoginItem::set(service, false, *capture.log), std::nullopt);
    EXPECT_EQ(LoginItem::status(service.status()), LoginItem::Status::disabled);
    // One call each shows that set passes every change to the service exactly once.
    EXPECT_EQ(service.registerCalls(), 1);
    EXPECT_EQ(service.unregisterCalls(), 1);
    EXPECT_TRUE(capture.lines().empty());
}

TEST(LoginItem, RegistrationWaitingForApprovalIsBlockedUntilTheOwnerApproves) {
    fixtures::LogCapture capture;
    SimLoginItems service;
    // With approval required, a successful registration leaves the status waiting for approval.
    // This is not an error: set still returns nullopt and logs nothing.
    service.requireApproval(true);

    EXPECT_EQ(LoginItem::set(service, true, *capture.log), std::nullopt);
    EXPECT_EQ(LoginItem::status(service.status()), LoginItem::Status::blockedBySystem);

    service.setStatus(SimLoginItems::Status::enabled); // approved in the system settings
    EXPECT_EQ(LoginItem::status(service.status()), LoginItem::Status::enabled);
    service.setStatus(SimLoginItems::Status::notRegistered); // removed there again
    // The owner-facing status follows later changes made in the system alone, without any call to
    // set.
    EXPECT_EQ(LoginItem::status(service.status()), LoginItem::Status::disabled);
    EXPECT_TRUE(capture.lines().empty());
}

TEST(LoginItem, RefusedChangeIsLoggedWithTheErrorAndReturnsItsDescription) {
    const macsim::ServiceError refusal{"SMAppServiceErrorDomain", 1, "Operation not permitted"};
    struct Case {
        bool on;
        SimLoginItems::Status before;
        std::string line;
    };
    for (const auto& [on, before, line] : std::vector<Case>{
             {true, SimLoginItems::Status::notRegistered,
              "ERROR Could not turn on start at login. (SMAppServiceErrorDomain 1: Operation not permitted)"},
             {false, SimLoginItems::Status::enabled,
              "ERROR Could not turn off start at login. (SMAppServiceErrorDomain 1: Operation not "
              "permitted)"},
         }) {
        SCOPED_TRACE(on);
        fixtures::LogCapture capture;
        SimLoginItems service;
        service.setStatus(before);
        // Both directions are made to fail, so each row hits whichever call set makes for its on
        // value. Each starts from the status the opposite value would produce.
        service.failRegistering(refusal);
        service.failUnregistering(refusal);

        EXPECT_EQ(LoginItem::set(service, on, *capture.log), "Operation not permitted");
        // A refused change leaves the simulated status untouched.
        EXPECT_EQ(service.status(), before);
        EXPECT_EQ(capture.lines(), std::vector{line});
    }
}

} // namespace
