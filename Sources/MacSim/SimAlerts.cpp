/*
 * Records each alert and answers it with the oldest scripted response, or the first button once
 * none remain.
 */
#include "MacSim/SimAlerts.hpp"

namespace macsim {

int SimAlerts::runModal(const SimAlert& alert) {
    alerts.push_back(alert);
    if (answers.empty())
        return firstButtonReturn;
    int answer = answers.front();
    answers.pop_front();
    return answer;
}

} // namespace macsim
