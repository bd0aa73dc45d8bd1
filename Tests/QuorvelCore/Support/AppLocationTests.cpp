/*
 * Checks that AppLocation::of sorts an app path, given the home folder, into one of four kinds,
 * and that the questions asked of a kind follow from it. The classification table checks
 * translocation before disk images, and it shows that all text tests are case-sensitive.
 * isTemporary and offersMove are then checked over every kind, and over every pair of kinds for
 * offersMove. The last test checks that locations compare and hash by kind alone, so two paths of
 * the same kind count as one set element.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "QuorvelCore/Support/AppLocation.hpp"

namespace {

using quorvel::AppLocation;

// The home folder for every classification. Its Applications folder counts only with something
// after "/Applications/", and only for this exact folder: a home that is merely a text prefix of
// another user's folder does not match.
const char* const home = "/Users/ada";

// Each row is checked on its own, so row order doesn't matter. "First match" refers to the order
// of checks inside of(), which the translocated disk-image row exposes.
TEST(AppLocation, ClassifiesPathsFirstMatchWins) {
    struct Case {
        const char* path;
        AppLocation expected;
    };
    // Rows cover each kind, the precedence case, wrong-case spellings, other homes and the empty
    // path. Every row that matches no rule lands on elsewhere.
    const Case cases[] = {
        {"/Applications/Quorvel.app", AppLocation::applications},
        {"/Applications/Tools/X.app", AppLocation::applications},
        {"/Users/ada/Applications/X.app", AppLocation::applications},
        {"/Users/Shared/X.app", AppLocation::elsewhere},
        {"/Volumes/Disk/X.app", AppLocation::diskImage},
        // Translocation is tested first, so a translocated copy from a disk image is translocated.
        {"/Volumes/Disk/AppTranslocation/ABC/d/X.app", AppLocation::translocated},
        {"/private/var/folders/xy/AppTranslocation/1234/d/X.app", AppLocation::translocated},
        // Plain, case-sensitive text tests.
        {"/applications/X.app", AppLocation::elsewhere},
        {"/volumes/Disk/X.app", AppLocation::elsewhere},
        {"/private/apptranslocation/X.app", AppLocation::elsewhere},
        // Another user's Applications folder, and the home folder's Applications folder itself.
        {"/Users/bob/Applications/X.app", AppLocation::elsewhere},
        {"/Users/ada/Applications", AppLocation::elsewhere},
        {"/Users/adam/Applications/X.app", AppLocation::elsewhere},
        {"", AppLocation::elsewhere},
    };
    // Streaming the path names the failing row, because a bare kind mismatch would not say which
    // input caused it.
    for (const auto& c : cases)
        EXPECT_EQ(AppLocation::of(c.path, home), c.expected) << c.path;
}

// Only diskImage and translocated are temporary; applications and elsewhere are not.
TEST(AppLocation, OnlyDiskImagesAndTranslocatedCopiesAreTemporary) {
    EXPECT_FALSE(AppLocation(AppLocation::applications).isTemporary());
    EXPECT_TRUE(AppLocation(AppLocation::diskImage).isTemporary());
    EXPECT_TRUE(AppLocation(AppLocation::translocated).isTemporary());
    EXPECT_FALSE(AppLocation(AppLocation::elsewhere).isTemporary());
}

// All 16 running/original pairs are checked against the rule computed here. The three explicit
// checks after the loop restate it for a translocated copy.
TEST(AppLocation, OffersTheMoveOnlyFromATemporaryPlaceWhoseSourceIsNotInApplications) {
    const AppLocation all[] = {AppLocation::applications, AppLocation::diskImage, AppLocation::translocated,
                               AppLocation::elsewhere};
    for (AppLocation running : all) {
        for (AppLocation original : all) {
            // Example: running from diskImage with the original elsewhere gives true && true =
            // true. Running translocated with the original in applications gives true && false =
            // false.
            bool expected = (running == AppLocation::diskImage || running == AppLocation::translocated) &&
                            original != AppLocation::applications;
            // Kinds are printed as ints because the message needs something streamable.
            EXPECT_EQ(running.offersMove(original), expected)
                << static_cast<int>(AppLocation::Kind(running)) << " from "
                << static_cast<int>(AppLocation::Kind(original));
        }
    }
    // A plain Kind converts to an AppLocation here, as it does in the array and set initialisers.
    AppLocation translocated = AppLocation::translocated;
    EXPECT_FALSE(translocated.offersMove(AppLocation::applications));
    EXPECT_TRUE(translocated.offersMove(AppLocation::elsewhere));
    EXPECT_TRUE(translocated.offersMove(AppLocation::diskImage));
}

TEST(AppLocation, IsAHashableValue) {
    // The two /Volumes paths both classify as diskImage and are equal, so the set keeps two
    // elements: diskImage and elsewhere.
    std::unordered_set<AppLocation> seen{AppLocation::of("/Volumes/A/X.app", home),
                                         AppLocation::of("/Volumes/B/Y.app", home), AppLocation::elsewhere};
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen.contains(AppLocation::diskImage));
}

} // namespace
