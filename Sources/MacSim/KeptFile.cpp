#include "MacSim/KeptFile.hpp"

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
    const auto status = fs::symlink_status(file, error);
    if (error || !fs::exists(status))
        return std::nullopt;
    auto text = fs::is_regular_file(file, error) ? SimState::readFile(file) : std::nullopt;
    if (!text) {
        unreadable = true;
        tell(reports.problem, name + " could not be read; " + fallback + " and the file is left as it is.");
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
    std::error_code error;
    // What could not be read or set aside is safe to write only once it is gone.
    const bool present = fs::exists(fs::symlink_status(file, error));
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
                                  ". Changes hold only until the application quits. (Further cases are "
                                  "not logged until it works again.)");
    return false;
}

} // namespace macsim
