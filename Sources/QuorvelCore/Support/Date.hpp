#pragma once

#include "Dispatch/Date.hpp"

namespace quorvel {

using dispatch::Date;

} // namespace quorvel
