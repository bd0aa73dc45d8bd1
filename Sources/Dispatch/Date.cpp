/*
 * Reads the system clock as a Date and converts between days since 1970-01-01 and a year, month
 * and day. Both directions count years from March, so the leap day ends a year, and split the
 * count into 400-year eras with floorDivide, so days before 1970 fall in earlier eras.
 */
#include "Dispatch/Date.hpp"

#include <chrono>
#include <cstdint>

namespace dispatch {

Date Date::now() {
    using namespace std::chrono;
    auto sinceEpoch = duration_cast<std::chrono::duration<double>>(system_clock::now().time_since_epoch());
    return fromUnix(sinceEpoch.count());
}

namespace {

// The calendar repeats every 400 years (146097 days); its eras count from 0000-03-01, 719468 days
// before 1970-01-01, so that a leap day ends each year of an era.
constexpr std::int64_t daysPerEra = 146097;
constexpr std::int64_t eraStartTo1970 = 719468;

} // namespace

CivilDay CivilDay::fromDaysSince1970(std::int64_t days) {
    days += eraStartTo1970;
    const std::int64_t era = floorDivide(days, daysPerEra);
    const std::int64_t dayOfEra = days - era * daysPerEra;
    // Takes out the era's leap days before dividing by 365; for 1970-01-01, dayOfEra 135080 gives
    // year 369 of era 4, day 306, month index 10.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    const int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    // January and February end the March-based year, so they belong to the next calendar year.
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

std::int64_t CivilDay::daysSince1970() const {
    const std::int64_t shiftedYear = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = floorDivide(shiftedYear, 400);
    const std::int64_t yearOfEra = shiftedYear - era * 400;
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * daysPerEra + dayOfEra - eraStartTo1970;
}

} // namespace dispatch
