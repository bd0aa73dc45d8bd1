#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

/// Installs the sudoers rule that lets the owner switch system sleep off and on without a
/// password, and runs shell commands with administrator rights through the system's scripting
/// service. Main thread only; every outcome reaches the completion once, on the main thread.
struct LidRule {
    /// None on success, else the error text.
    using Completion = std::function<void(const std::optional<std::string>& error)>;
    /// Runs work later on the main thread, in order (the application's main run loop).
    using MainQueue = std::function<void(std::function<void()>)>;

    static constexpr std::string_view installPrompt =
        "Quorvel needs your password once to keep the Mac awake with the lid closed.";
    static constexpr std::string_view removalPrompt =
        "Quorvel needs your password to remove its lid-mode rule.";
    static constexpr std::string_view removalCommand = "/bin/rm -f /etc/sudoers.d/quorvel";
    static constexpr std::string_view ruleFile = "/etc/sudoers.d/quorvel";
    static constexpr std::string_view refusedAccountText =
        "This account name cannot be used in a sudoers rule.";
    static constexpr std::string_view cancelledText = "Cancelled.";
    static constexpr std::string_view failedText = "The command with administrator rights failed.";

    /// The two commands the rule allows, in order.
    static const std::array<std::string, 2>& commands();

    /// The root shell command that writes the sudoers line to a temporary file, has visudo check
    /// it and only then installs it as the rule file; the temporary file is always deleted.
    static std::string installCommand(std::string_view ruleLine);
    /// The AppleScript source that runs a command as root behind the administrator prompt.
    static std::string scriptSource(std::string_view command, std::string_view prompt);

    /// Installs the rule for the current account behind the install prompt. Returns at once.
    static void install(const MainQueue& main, Completion completion);
    /// Runs a command as root behind a prompt, on a later turn of the main loop. Returns at once.
    static void runPrivileged(const std::string& command, const std::string& prompt, const MainQueue& main,
                              Completion completion);
};

} // namespace quorvel
