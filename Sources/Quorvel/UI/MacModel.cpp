/*
 * Finds out once per process whether the Mac has a T2 chip, by running the system profiler for its
 * bridge data and searching the output.
 */
#include "Quorvel/UI/MacModel.hpp"

#include <string>

namespace quorvel {

bool MacModel::T2Check::value() {
    std::call_once(
        once, [this] { answer = reportsT2(Shell::run(systemProfiler, {bridgeDataType}, profilerTimeout)); });
    return answer;
}

bool MacModel::hasT2() {
    // A function-local static is initialised once even when the first calls are concurrent, so
    // every caller shares one T2Check.
    static T2Check check;
    return check.value();
}

bool MacModel::reportsT2(const Shell::Result& result) {
    // Any occurrence of "T2" in the output counts. A nonzero status gives false whatever the
    // output says.
    return result.status == 0 && result.output.find("T2") != std::string::npos;
}

} // namespace quorvel
