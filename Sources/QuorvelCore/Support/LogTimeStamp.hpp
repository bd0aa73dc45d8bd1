#pragma once

#include <memory>
#include <string>

#include "QuorvelCore/Support/Date.hpp"

namespace quorvel {

/// The log's time stamp in one time zone: the date-format pattern "yyyy-MM-dd HH:mm:ss.SSS ZZZZZ" of
/// the en_US_POSIX locale ("2025-03-07 14:05:09.120 +01:00", "Z" at offset zero, milliseconds cut),
/// byte for byte as the platform's formatter writes it. The zone is looked up once and the common
/// dates are written directly; the rest (before 1900, after 9999, not finite) go through a formatter
/// made once. Not safe for use by two threads at once.
class LogTimeStamp {
public:
    explicit LogTimeStamp(const std::string& timeZoneId);
    ~LogTimeStamp();
    LogTimeStamp(const LogTimeStamp&) = delete;
    LogTimeStamp& operator=(const LogTimeStamp&) = delete;

    /// Appends the time stamp of date to text.
    void append(std::string& text, Date date);
    std::string format(Date date);

private:
    struct Zone;
    std::unique_ptr<Zone> zone;
};

} // namespace quorvel
