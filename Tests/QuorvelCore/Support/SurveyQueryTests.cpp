#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "QuorvelCore/Support/SurveyQuery.hpp"

namespace {

using quorvel::Date;
using quorvel::SurveyQuery;

TEST(SurveyQuery, CanonicalTagKeepsLanguageAndRegion) {
    struct Case {
        const char* tag;
        const char* canonical;
    };
    const Case cases[] = {
        {"en", "en"},
        {" \tEN_us\u3000", "en-US"}, // horizontal white space of any kind is trimmed
        {"en-US\n", "en"},           // a line break is not: "US\n" is no region and is skipped
        {"zh-Hant", "zh-TW"},
        {"zh_Hans_CN", "zh-CN"},
        {"zh-Hant-HK", "zh-HK"}, // a region wins over a script
        {"zh-Latn", "zh"},
        {"zh", "zh"},
        {"sr-Latn-RS", "sr-RS"},
        {"sr-Latn", "sr"}, // a script is only used for Chinese
        {"es-419", "es-419"},
        {"en-x-twain", "en"}, // the singleton ends the walk
        {"de--_AT", "de-AT"},
        {"de-1996-AT", "de-AT"},
        {"fil-PH", "fil-PH"},
        {"e", ""},
        {"1a", ""},
        {"engl", ""},
        {"", ""},
        {"-_", ""},
        {"\u00C9S-\u00E9\u00E9", "\u00E9s-\u00C9\u00C9"}, // letters beyond ASCII count by their properties
        {"e\u0301n", "e\u0301n"},                         // a combining mark belongs to its letter
        {"ar-\u0664\u0661\u0669", "ar-\u0664\u0661\u0669"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SurveyQuery::canonicalTag(c.tag), c.canonical) << c.tag;
}

TEST(SurveyQuery, MissingLanguageIsEmptyForEnglish) {
    EXPECT_EQ(SurveyQuery::missingLanguage("en-GB"), "");
    EXPECT_EQ(SurveyQuery::missingLanguage("de-AT"), "de-AT");
    EXPECT_EQ(SurveyQuery::missingLanguage("zh-Hant"), "zh-TW");
    EXPECT_EQ(SurveyQuery::missingLanguage("eng"), "eng");
    EXPECT_EQ(SurveyQuery::missingLanguage("x"), "");
    EXPECT_EQ(SurveyQuery::missingLanguage(std::nullopt), "");
}

TEST(SurveyQuery, DaysSinceInstallAreWholeDaysUpToNow) {
    const Date now{762000000};
    EXPECT_EQ(SurveyQuery::daysSinceInstall(now.addingSeconds(-47 * 3600), now), 1);
    EXPECT_EQ(SurveyQuery::daysSinceInstall(now, now), 0);
    EXPECT_EQ(SurveyQuery::daysSinceInstall(now.addingSeconds(1), now), std::nullopt);
    EXPECT_EQ(SurveyQuery::daysSinceInstall(std::nullopt, now), std::nullopt);
    // A hand-edited first-use date far in the past saturates.
    EXPECT_EQ(SurveyQuery::daysSinceInstall(Date{-1e300}, now), INT64_MAX);
}

TEST(SurveyQuery, QueryListsItsKeysInOrderAndOnlyWithValues) {
    struct Case {
        std::optional<std::string> version;
        std::optional<std::string> language;
        std::optional<std::int64_t> days;
        std::optional<std::int64_t> stars;
        std::optional<std::string> missing;
        const char* query;
    };
    const Case cases[] = {
        {"1.4.2", "en", 12, 2, "de-AT", "app=mac&v=1.4.2&hl=en&hlc=de-AT&d=12&s=2"},
        {"1.4.2", "en", 12, 4, "de-AT", "app=mac&v=1.4.2&hl=en&hlc=de-AT&d=12"},
        {"1.4.2", "en", -1, 1, "", "app=mac&v=1.4.2&hl=en&s=1"},
        {"", std::nullopt, 0, 0, std::nullopt, "app=mac&d=0"},
        {std::nullopt, "", std::nullopt, std::nullopt, std::nullopt, "app=mac"},
        // Nothing but unreserved characters stays as it is, so no value can add a key.
        {"1.0&s=1", "en#x", std::nullopt, 3, "a b+c/\u00E9~_",
         "app=mac&v=1.0%26s%3D1&hl=en%23x&hlc=a%20b%2Bc%2F%C3%A9~_&s=3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SurveyQuery::query(c.version, c.language, c.days, c.stars, c.missing), c.query);
}

TEST(SurveyQuery, UrlAppendsTheQueryToTheBase) {
    const std::string base = "https://example.com/feedback/";
    EXPECT_EQ(SurveyQuery::url(base, "app=mac&s=2"), "https://example.com/feedback/?app=mac&s=2");
    EXPECT_EQ(SurveyQuery::url(base + "?ref=app", "app=mac"),
              "https://example.com/feedback/?ref=app&app=mac");
    EXPECT_EQ(SurveyQuery::url(base, ""), base);
    // A result that is no URL leaves the base as it was.
    EXPECT_EQ(SurveyQuery::url("https://example.com/a b/", "app=mac"), "https://example.com/a b/");
    EXPECT_EQ(SurveyQuery::url("no scheme here", "app=mac"), "no scheme here");
}

} // namespace
