#pragma once

#include <deque>
#include <string>
#include <vector>

namespace macsim {

/// One modal alert as the application built it. No buttons means the platform's single default one.
struct SimAlert {
    std::string messageText;
    std::string informativeText;
    std::vector<std::string> buttons;

    bool operator==(const SimAlert&) const = default;
};

/// Modal alerts with scripted answers: each alert shown takes the next scripted answer; with none
/// left it gets what a press of Return gives, the first button.
class SimAlerts {
public:
    static constexpr int firstButtonReturn = 1000;
    static constexpr int secondButtonReturn = 1001;

    // The platform's call.

    /// Shows the alert and returns the button's response code.
    int runModal(const SimAlert& alert);

    // The simulated machine.

    void scriptAnswer(int response) { answers.push_back(response); }
    const std::vector<SimAlert>& shown() const { return alerts; }

private:
    std::deque<int> answers;
    std::vector<SimAlert> alerts;
};

} // namespace macsim
