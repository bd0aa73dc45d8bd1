#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

/// The name under which the running system's settings list the Accessibility privacy pane. Newer
/// systems call it something else; start-up reads their string table once and stores the name here so
/// the interface names the pane the owner will actually see.
struct SystemNames {
    /// The English string table of the privacy settings: each key with its value, or with none when
    /// the value is not text.
    using EnglishTable = std::map<std::string, std::optional<std::string>>;

    static constexpr std::string_view olderAccessibility = "Accessibility";

    /// The pane's current name; "Accessibility" until start-up sets it.
    static std::string accessibility();
    static void setAccessibility(std::string name);
    static bool accessibilityRenamed();

    /// The pane's name in the table's "ACCESSIBILITY" entry, trimmed; "Accessibility" when the table,
    /// the entry or its text is missing, blank, or longer than 60 characters.
    static std::string accessibility(const std::optional<EnglishTable>& fromEnglishTable);
};

} // namespace quorvel
