#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "QuorvelCore/Support/Date.hpp"

namespace quorvel {

/// The query of the feedback page ("/feedback/" on the product's web site).
struct SurveyQuery {
    /// The fixed value of the key "app".
    static constexpr const char* app = "mac";

    /// Whole days since the first use (0 on the first day); none without a first-use date or when
    /// it lies after now.
    static std::optional<std::int64_t> daysSinceInstall(std::optional<Date> installedAt, Date now);
    /// The owner's language when the interface lacks it: empty for English or an unusable tag.
    static std::string missingLanguage(const std::optional<std::string>& tag);
    /// "language" or "language-REGION" ("EN_us" gives "en-US", "zh-Hant" gives "zh-TW"); empty text
    /// when the tag has no usable language.
    static std::string canonicalTag(std::string_view tag);
    /// "app=mac&v=…&hl=…&hlc=…&d=…&s=…", each item only when it has a value to give; every value is
    /// percent-encoded outside RFC 3986's unreserved characters, so none can add a key.
    static std::string query(const std::optional<std::string>& version,
                             const std::optional<std::string>& language, std::optional<std::int64_t> days,
                             std::optional<std::int64_t> stars, const std::optional<std::string>& missing);
    /// The base with the query appended after "?" (or "&" when the base already has a query); the
    /// base unchanged when the query is empty or the result is no URL.
    static std::string url(const std::string& base, const std::string& query);
};

} // namespace quorvel
