#include "Quorvel/UI/MacModel.hpp"

namespace quorvel {

bool MacModel::hasT2() {
    // A function-local static is made once even when threads race for it; they wait for the run.
    static const bool answer = reportsT2(Shell::run(systemProfiler, {bridgeDataType}, profilerTimeout));
    return answer;
}

bool MacModel::reportsT2(const Shell::Result& result) {
    return result.status == 0 && result.output.find("T2") != std::string::npos;
}

} // namespace quorvel
