#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <unicode/locid.h>

#include "QuorvelCore/Activity/ScrollPolicy.hpp"

namespace quorvel {
namespace {

constexpr std::optional<std::string_view> none;

TEST(ScrollPolicy, AllowsDocumentsAndBrowserPagesButNotChatOrMail) {
    struct Case {
        std::optional<std::string_view> bundleID;
        std::optional<std::string_view> title;
        bool allowed;
    };
    const Case cases[] = {
        // Documents scroll whatever the title; anything unknown never does.
        {"com.apple.Preview", none, true},
        {"com.microsoft.Word", "Inbox rules.docx", true},
        {none, "Weather forecast", false},
        {"com.apple.Terminal", "Weather forecast", false},
        {"com.tinyspeck.slackmacgap", "general", false},
        // A browser needs a title to judge.
        {"com.apple.Safari", none, false},
        {"com.apple.Safari", "", false},
        {"com.apple.Safari", "Weather forecast", true},
        {"com.apple.Safari", "Inbox (3) - Mail", false},
        {"org.mozilla.firefox", "Slack | general", false},
        {"com.google.Chrome", "VK Music", false},
        {"com.google.Chrome", "VKontakte", true},
        {"com.kagi.kagimacOS", "rocket.chat – Team", false},
        {"app.zen-browser.zen", "Element | Matrix", false},
        // Identifiers are compared exactly.
        {"com.google.chrome", "Weather forecast", false},
        {"com.apple.Safari ", "Weather forecast", false},
        // Titles are lower-cased in full Unicode before the search.
        {"ru.yandex.desktop.yandex-browser", "Входящие — Яндекс", false},
        {"ru.yandex.desktop.yandex-browser", "ВХОДЯЩИЕ (12)", false},
        {"ru.yandex.desktop.yandex-browser", "ПОЧТА Mail.ru", false},
        {"ru.yandex.desktop.yandex-browser", "Новости дня", true},
        {"com.operasoftware.Opera", "ЧАТ поддержки", false},
        {"com.operasoftware.Opera", "Сообщения", false},
        {"com.vivaldi.Vivaldi", "ΟΔΗΓΟΣ ΤΟΥ SIGNAL", false},
        {"com.vivaldi.Vivaldi", "ΕΙΔΗΣΕΙΣ ΣΗΜΕΡΑ", true},
        {"com.brave.Browser", "GROẞE NACHRICHTEN", true},
        {"com.brave.Browser", "Grüße per E-MAIL", false},
        // The dotted capital I lower-cases to i and a combining dot, so the fragment is not found.
        {"com.microsoft.edgemac", "İNBOX", true},
        {"com.microsoft.edgemac", "INBOX", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScrollPolicy::allows(c.bundleID, c.title), c.allowed)
            << c.bundleID.value_or("(none)") << " / " << c.title.value_or("(none)");
    }
}

TEST(ScrollPolicy, LowerCasingDoesNotFollowTheMachinesLanguage) {
    // A Turkish default would turn I into a dotless ı and miss "inbox".
    icu::Locale previous = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("tr", "TR"), status);
    ASSERT_TRUE(U_SUCCESS(status));
    bool allowed = ScrollPolicy::allows("com.apple.Safari", "INBOX");
    icu::Locale::setDefault(previous, status);
    EXPECT_FALSE(allowed);
}

TEST(ScrollPolicy, KnowsExactlyTheListedBrowsers) {
    for (std::string_view id :
         {"com.apple.Safari", "com.google.Chrome.canary", "org.mozilla.nightly", "company.thebrowser.Browser",
          "com.microsoft.edgemac.Dev", "app.zen-browser.zen"})
        EXPECT_TRUE(ScrollPolicy::isBrowser(id)) << id;
    for (std::optional<std::string_view> id :
         {none, std::optional<std::string_view>{"com.apple.Preview"},
          std::optional<std::string_view>{"com.google.chrome"}, std::optional<std::string_view>{""}})
        EXPECT_FALSE(ScrollPolicy::isBrowser(id)) << id.value_or("(none)");
}

} // namespace
} // namespace quorvel
