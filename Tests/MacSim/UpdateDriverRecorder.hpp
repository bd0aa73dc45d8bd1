#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "MacSim/ServiceError.hpp"
#include "MacSim/SimUpdateFramework.hpp"

namespace simtest {

/// Stands in for the screen: what the update framework asked its user driver to show, one line a
/// call ("not found: Example 1.4", "found 2.0: Example 1.4", "failed: <the error's description>",
/// "dismissed"), and the replies it handed over.
struct UpdateDriverRecorder : macsim::UpdateUserDriver {
    void showUpdateNotFound(const macsim::UpdateHostApplication& application) override {
        shown.push_back("not found" + named(application));
    }
    void showUpdateFound(const macsim::UpdateHostApplication& application, const macsim::UpdateItem& item,
                         std::function<void(macsim::UpdateChoice)> reply) override {
        shown.push_back("found " + item.displayVersionString + named(application));
        replies.push_back(std::move(reply));
    }
    void showUpdaterError(const macsim::UpdateHostApplication&, const macsim::ServiceError& error) override {
        shown.push_back("failed: " + error.localizedDescription);
    }
    void dismissUpdateInstallation() override { shown.push_back("dismissed"); }

    std::vector<std::string> shown;
    std::vector<std::function<void(macsim::UpdateChoice)>> replies;

private:
    /// ": name version", or nothing for a bundle that names neither.
    static std::string named(const macsim::UpdateHostApplication& application) {
        if (application.name.empty() && application.version.empty())
            return {};
        std::string text = ": " + application.name;
        if (!application.name.empty() && !application.version.empty())
            text += " ";
        return text + application.version;
    }
};

} // namespace simtest
