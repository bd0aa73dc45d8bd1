#include <gtest/gtest.h>

#include "Quorvel/App/AppPaths.hpp"

namespace {

using namespace quorvel;
using macsim::PropertyDictionary;
using macsim::SimBundle;

TEST(AppPaths, VersionTextsFromTheBundlesEntries) {
    struct Case {
        const char* what;
        std::optional<PropertyDictionary> info;
        std::string version;
        std::string shortVersion;
    } cases[] = {
        {"short version and build",
         PropertyDictionary{{"CFBundleShortVersionString", std::string("2.1")},
                            {"CFBundleVersion", std::string("57")}},
         "2.1 (57)", "2.1"},
        {"no build number", PropertyDictionary{{"CFBundleShortVersionString", std::string("2.1")}}, "2.1",
         "2.1"},
        {"build only", PropertyDictionary{{"CFBundleVersion", std::string("57")}}, "0.0.0 (57)", ""},
        {"empty entries", PropertyDictionary{}, "0.0.0", ""},
        {"no information dictionary", std::nullopt, "0.0.0", ""},
        {"entries that are not text",
         PropertyDictionary{{"CFBundleShortVersionString", 2.1}, {"CFBundleVersion", std::int64_t{57}}},
         "0.0.0", ""},
        {"empty texts are texts",
         PropertyDictionary{{"CFBundleShortVersionString", std::string()},
                            {"CFBundleVersion", std::string()}},
         " ()", ""},
    };
    for (const auto& c : cases) {
        SimBundle bundle{"/Applications/Quorvel.app", "example.quorvel.Quorvel", c.info};
        EXPECT_EQ(AppPaths::version(bundle), c.version) << c.what;
        EXPECT_EQ(AppPaths::shortVersion(bundle), c.shortVersion) << c.what;
    }
}

} // namespace
