#include "Dispatch/Date.hpp"

#include <chrono>

namespace dispatch {

Date Date::now() {
    using namespace std::chrono;
    auto sinceEpoch = duration_cast<std::chrono::duration<double>>(system_clock::now().time_since_epoch());
    return fromUnix(sinceEpoch.count());
}

} // namespace dispatch
