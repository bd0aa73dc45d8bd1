#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace quorvel {

/// Where the application bundle runs from, told from its path alone.
class AppLocation {
public:
    enum class Kind { applications, diskImage, translocated, elsewhere };
    using enum Kind;

    constexpr AppLocation(Kind kind) : kind(kind) {}
    constexpr operator Kind() const { return kind; }

    /// Plain, case-sensitive tests of the path; a translocated copy counts as translocated even when
    /// it lies on a disk image.
    static AppLocation of(std::string_view bundlePath, std::string_view home);

    /// A disk image or a translocated copy: a place the application is not meant to stay in.
    constexpr bool isTemporary() const { return kind == diskImage || kind == translocated; }
    /// Whether to offer the move, given where the running copy came from: never again for a bundle
    /// whose source already lies in an Applications folder.
    constexpr bool offersMove(AppLocation original) const {
        return isTemporary() && original != applications;
    }

private:
    Kind kind;
};

} // namespace quorvel

template <> struct std::hash<quorvel::AppLocation> {
    std::size_t operator()(quorvel::AppLocation location) const noexcept {
        return std::hash<quorvel::AppLocation::Kind>{}(location);
    }
};
