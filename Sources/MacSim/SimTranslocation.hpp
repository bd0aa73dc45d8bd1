#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace macsim {

/// App Translocation: the system runs a freshly downloaded application from a randomised read-only
/// place, and a private function of the Security library names the original. The library is reached
/// as by dlopen and dlsym; the function answers from this object's table.
class SimTranslocation {
public:
    static constexpr const char* securityLibrary = "/System/Library/Frameworks/Security.framework/Security";
    static constexpr const char* originalPathFunction = "SecTranslocateCreateOriginalPathForURL";

    struct LibraryHandle {
        std::string path;
        bool operator==(const LibraryHandle&) const = default;
    };
    /// The private function: the original path for a translocated path, or none.
    using OriginalPathFunction = std::function<std::optional<std::string>(const std::string& path)>;

    // The platform's calls.

    /// dlopen with lazy binding: none when there is no such library.
    std::optional<LibraryHandle> dlopen(const std::string& path) const;
    /// dlsym: an empty function when the library has no such symbol.
    OriginalPathFunction dlsym(const LibraryHandle& library, const std::string& symbol) const;

    // The simulated machine.

    void translocate(const std::string& translocatedPath, const std::string& originalPath) {
        table[translocatedPath] = originalPath;
    }
    void setLibraryPresent(bool present) { libraryPresent = present; }
    void setFunctionPresent(bool present) { functionPresent = present; }

private:
    std::map<std::string, std::string> table;
    bool libraryPresent = true;
    bool functionPresent = true;
};

} // namespace macsim
