/*
 * Checks that AppPaths builds its two version texts from a simulated bundle's information
 * dictionary, with one table row for each shape that dictionary can take.
 */
#include <gtest/gtest.h>

#include "Quorvel/App/AppPaths.hpp"

namespace {

using namespace quorvel;
using macsim::PropertyList;
using macsim::SimBundle;

TEST(AppPaths, VersionTextsFromTheBundlesEntries) {
    auto text = PropertyList::text;
    struct Case {
        const char* what;
        std::optional<PropertyList> info;
        std::string version;
        std::string shortVersion;
    } cases[] = {
        {"short version and build",
         PropertyList::dict({{"CFBundleShortVersionString", text("2.1")}, {"CFBundleVersion", text("57")}}),
         "2.1 (57)", "2.1"},
        {"no build number", PropertyList::dict({{"CFBundleShortVersionString", text("2.1")}}), "2.1", "2.1"},
        {"build only", PropertyList::dict({{"CFBundleVersion", text("57")}}), "0.0.0 (57)", ""},
        {"empty entries", PropertyList::dict({}), "0.0.0", ""},
        {"no information dictionary", std::nullopt, "0.0.0", ""},
        {"entries that are not text",
         PropertyList::dict({{"CFBundleShortVersionString", PropertyList::number(2)},
                             {"CFBundleVersion", PropertyList::number(57)}}),
         "0.0.0", ""},
        {"empty texts are texts",
         PropertyList::dict({{"CFBundleShortVersionString", text("")}, {"CFBundleVersion", text("")}}), " ()",
         ""},
    };
    for (const auto& c : cases) {
        // Path and identifier stay fixed, so each row varies only the information dictionary.
        SimBundle bundle{"/Applications/Quorvel.app", "example.quorvel.Quorvel", c.info};
        EXPECT_EQ(AppPaths::version(bundle), c.version) << c.what;
        EXPECT_EQ(AppPaths::shortVersion(bundle), c.shortVersion) << c.what;
    }
}

} // namespace
