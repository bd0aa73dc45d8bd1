#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace macsim {

class SimMac;

/// The error information of a failed script: its number (NSAppleScriptErrorNumber) and message
/// (NSAppleScriptErrorMessage), each of which may be missing.
struct AppleScriptError {
    std::optional<std::int64_t> number;
    std::optional<std::string> message;

    bool operator==(const AppleScriptError&) const = default;
};

/// The system's scripting service, for the one kind of script the application runs:
///   do shell script "<command>" [with prompt "<text>"] [with administrator privileges]
/// With administrator privileges the current Mac's administrator prompt answers as scripted:
/// accept runs the command as root under the Mac's /bin/sh, cancel is error -128, a wrong
/// password error -60005. A failing command is an error with its exit status and output.
class NSAppleScript {
public:
    /// None when no simulated Mac is current (the service is not there to compile it).
    static std::optional<NSAppleScript> withSource(std::string source);

    /// The script's result (the command's output) on success; otherwise none, with `error` set.
    std::optional<std::string> executeAndReturnError(std::optional<AppleScriptError>& error) const;

    const std::string& source() const { return text; }

private:
    NSAppleScript(std::string source, std::shared_ptr<SimMac> mac)
        : text(std::move(source)), mac(std::move(mac)) {}

    std::string text;
    std::shared_ptr<SimMac> mac;
};

} // namespace macsim
