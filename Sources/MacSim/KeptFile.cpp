#include "MacSim/KeptFile.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "MacSim/SimState.hpp"

namespace macsim {

namespace fs = std::filesystem;

namespace {

void tell(const std::function<void(const std::string&)>& report, const std::string& message) {
    if (report)
        report(message);
}

} // namespace

KeptFile::KeptFile(fs::path file, std::string name, std::string fallback, StoreReports reports)
    : file(std::move(file)), name(std::move(name)), fallback(std::move(fallback)),
      reports(std::move(reports)) {}

fs::path KeptFile::damagedFile() const {
    return fs::path(file).concat(".bad");
}

std::optional<std::string> KeptFile::read() {
    std::error_code error;
    auto text = SimState::readFile(file, error);
    // Only a file that is not there is absent; anything else that keeps it from being read is told.
    if (!text && error != std::errc::no_such_file_or_directory) {
        unreadable = true;
        tell(reports.problem, name + " could not be read (" + error.message() + "); " + fallback +
                                  " and the file is left as it is.");
    }
    return text;
}

void KeptFile::setAside() {
    // Set aside first, so that the report says where the damaged file really is.
    if (!moveAside()) {
        tell(reports.problem, name + " is damaged; it is kept as " + damagedFile().filename().string() +
                                  " and " + fallback + ".");
    } else {
        damagedInPlace = true;
        tell(reports.problem, name + " is damaged; it is left in place and " + fallback + ".");
    }
}

bool KeptFile::save(std::string_view bytes) {
    // What could not be read or set aside is safe to write only once it is gone, and it is gone only
    // when looking for it finds nothing, not when the looking fails.
    struct stat status {};
    const bool present = ::lstat(file.c_str(), &status) == 0 || errno != ENOENT;
    if (unreadable) {
        if (present)
            return fail("it could not be read, so it is left as it is");
        unreadable = false;
    }
    if (damagedInPlace) {
        if (present) {
            if (const auto failure = moveAside())
                return fail("the damaged file could not be set aside (" + failure.message() + ")");
        }
        damagedInPlace = false;
    }
    std::error_code error;
    if (!SimState::writeFile(file, bytes, error))
        return fail(error.message());
    if (std::exchange(failing, false))
        tell(reports.recovery, "Saved " + name + " again.");
    return true;
}

std::error_code KeptFile::moveAside() {
    std::error_code error;
    fs::rename(file, damagedFile(), error);
    return error;
}

bool KeptFile::fail(const std::string& reason) {
    if (!std::exchange(failing, true))
        tell(reports.problem, "Could not save " + name + ": " + reason +
                                  ". What changed is not kept for the next start. (Further cases are "
                                  "not logged until it works again.)");
    return false;
}

} // namespace macsim
