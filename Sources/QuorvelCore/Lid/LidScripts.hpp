#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "QuorvelCore/Support/Date.hpp"

namespace quorvel {

/// The texts lid mode hands to sudo, sudoers, launchd and the shell. Pure: no file, process or
/// system call, so every one of them can be built and compared anywhere.
struct LidScripts {
    /// The two commands the sudoers rule allows, in the rule's order and the order they are tested.
    static const std::array<std::string, 2>& ruleCommands();
    static const std::string& restoreCommand();
    static const std::string& bootSessionCommand();

    /// The sudoers line for an account, without a line feed; none for a name that sudo would not
    /// read as exactly that one account.
    static std::optional<std::string> ruleLine(std::string_view user);

    /// The crash marker (lid-session.json): fixed text that readers parse with sed, so its form is
    /// part of the contract. `boot` is empty when the boot session is unknown.
    static std::string marker(std::int32_t pid, Date until, std::string_view boot);
    /// The marker's value for a key: the text between quotes, or a run of numeric characters.
    static std::optional<std::string> value(std::string_view key, std::string_view marker);
    /// Whether the marker was left by another process or in another boot session.
    static bool isStale(std::string_view marker, std::int32_t pid, const std::optional<std::string>& boot);

    /// The one-line shell script the crash-guard agent runs: it puts sleep back on once the marked
    /// process is gone, the boot changed, or the session outlived its end by two minutes.
    static std::string guardScript(std::string_view marker, std::string_view plist, std::string_view label,
                                   std::string_view processName, std::string_view restore,
                                   std::string_view bootSession, const std::optional<std::string>& unload);

    /// A shell word that reads back as `value`: single quotes, with each inner one written '\''.
    static std::string shellQuoted(std::string_view value);
};

} // namespace quorvel
