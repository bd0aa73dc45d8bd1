/*
 * Offers, when the running copy sits in a temporary place, to copy it into an Applications folder.
 * If the owner agrees, it starts the copy through a shell script and exits. offerIfNeeded drives
 * the sequence: it works out where the copy runs, finds the original bundle path, checks
 * offersMove, shows the alert, then calls move and relaunch. move picks the system folder or falls
 * back to the user's own, and trashes an older copy there after other instances of the application
 * have been asked to quit. Every path that does not move returns after logging, without ending the
 * process.
 */
#include "Quorvel/App/MoveToApplications.hpp"

#include <vector>

#include "QuorvelCore/Support/ProductName.hpp"

namespace quorvel {

namespace {

PlatformError platformError(const macsim::SimError& error) {
    return PlatformError{error.domain, error.code, error.description};
}

// Splits on '/' and drops empty pieces, so leading, trailing and doubled slashes vanish:
// "/Volumes/Disk//App.app/" gives ["Volumes", "Disk", "App.app"]. The loop runs while start is at
// most the size, so the last piece after the final slash is kept. An empty path gives no pieces.
std::vector<std::string> pieces(const std::string& path) {
    std::vector<std::string> found;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        if (slash > start)
            found.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return found;
}

} // namespace

AppLocation MoveToApplications::location(const macsim::SimBundle& mainBundle, const std::string& home) {
    return AppLocation::of(mainBundle.bundlePath, home);
}

AppLocation MoveToApplications::location(const ShellPlatform& platform) {
    return location(platform.mainBundle, platform.files->homeDirectoryForCurrentUser());
}

// For example, "/Volumes/Disk/App.app" gives "/Volumes/Disk", while "/Volumes" alone or
// "/home/u/App.app" give none.
std::optional<std::string> MoveToApplications::volume(const std::string& path) {
    auto parts = pieces(path);
    if (parts.size() < 2 || parts[0] != "Volumes")
        return std::nullopt;
    return "/Volumes/" + parts[1];
}

void MoveToApplications::offerIfNeeded(FileLog& log, const ShellPlatform& platform) {
    if (!platform.mainBundle.bundleIdentifier)
        return;
    AppLocation here = location(platform);
    // Anything but a temporary location returns here without logging.
    if (!here.isTemporary())
        return;
    const std::string& bundlePath = platform.mainBundle.bundlePath;
    // The running path may not be the original. The original is what offersMove judges and what
    // gets copied, so without it nothing is offered.
    auto source = originalBundlePath(platform, here);
    if (!source) {
        log.warn("Running from a temporary place (" + bundlePath +
                 ") whose original could not be found; not offering the move.");
        return;
    }
    const std::string& home = platform.files->homeDirectoryForCurrentUser();
    if (!here.offersMove(AppLocation::of(*source, home))) {
        log.info("Running translocated, but the original is already in Applications (" + *source +
                 "); not offering the move.");
        return;
    }

    // The application is activated before the modal alert runs. Only the first button, Move,
    // counts as agreement; any other answer counts as Not Now.
    platform.application->setActivationPolicy(macsim::SimSharedApplication::ActivationPolicy::accessory);
    platform.application->activate(true);
    int answer =
        platform.alerts->runModal(macsim::SimAlert{alertTitle, alertText, {moveButton, notNowButton}});
    if (answer != macsim::SimAlerts::firstButtonReturn) {
        log.info(
            "Running from the disk image; the owner chose not to move it now (start at login stays off).");
        return;
    }

    auto moved = move(*source, log, platform);
    if (auto error = std::get_if<PlatformError>(&moved)) {
        log.error("Could not move " + std::string(productDisplayName) + " to Applications.", *error);
        // The failure alert lists no buttons of its own.
        platform.alerts->runModal(macsim::SimAlert{failureTitle, failureText, {}});
        return;
    }
    const std::string& destination = std::get<std::string>(moved);
    // The volume to eject is derived from the source path, not the running path, and is passed
    // only when it is a disk image.
    relaunch(destination, diskImageVolume(*source, platform), platform);
    log.info("Moved to " + destination + "; starting from there.");
    // The process exits right after launching the shell. The script waits for this identifier to
    // disappear before opening the new copy.
    platform.exitProcess(0);
}

std::optional<std::string> MoveToApplications::originalBundlePath(const ShellPlatform& platform,
                                                                  AppLocation location) {
    const std::string& bundlePath = platform.mainBundle.bundlePath;
    // For a disk image the running path is the original. Otherwise the original-path function is
    // looked up at run time in the security library; a missing library or symbol gives none, and
    // the caller then declines with a warning.
    if (location == AppLocation::diskImage)
        return bundlePath;
    auto library = platform.security->dlopen(macsim::SimTranslocation::securityLibrary);
    if (!library)
        return std::nullopt;
    auto originalPath = platform.security->dlsym(*library, macsim::SimTranslocation::originalPathFunction);
    if (!originalPath)
        return std::nullopt;
    return originalPath(bundlePath);
}

std::variant<std::string, PlatformError> MoveToApplications::move(const std::string& source, FileLog& log,
                                                                  const ShellPlatform& platform) {
    auto& files = *platform.files;
    // Prefers the system Applications folder. When it is not writable, the user's own Applications
    // folder is used and created, and a creation error ends the move.
    std::string folder = systemApplications;
    if (!files.isWritableFile(folder)) {
        folder = files.homeDirectoryForCurrentUser() + "/Applications";
        if (auto error = files.createDirectory(folder, true))
            return platformError(*error);
    }
    // The bundle's name is the last piece of its path, also when the path ends in a slash: an empty
    // name would make the Applications folder itself the destination to trash.
    auto parts = pieces(source);
    if (parts.empty())
        return PlatformError{macsim::SimError::cocoaDomain, macsim::SimFiles::noSuchFileError,
                             "The file “" + source + "” doesn’t exist."};
    std::string destination = folder + "/" + parts.back();
    // Resolved paths catch a source that already is the destination, for example through a
    // symlink. That case succeeds without copying, so the source is never trashed as the older
    // copy.
    if (files.resolvingSymlinks(destination) == files.resolvingSymlinks(source))
        return destination;
    // Other instances are asked to quit before the older copy is trashed. A failure to trash
    // returns before anything is copied.
    if (files.fileExists(destination)) {
        quitOtherInstances(platform);
        auto trashed = files.trashItem(destination);
        if (auto error = std::get_if<macsim::SimError>(&trashed))
            return platformError(*error);
        log.info("Moved the older copy at " + destination + " to the Trash.");
    }
    if (auto error = files.copyItem(source, destination))
        return platformError(*error);
    return destination;
}

void MoveToApplications::quitOtherInstances(const ShellPlatform& platform) {
    const auto& identifier = platform.mainBundle.bundleIdentifier;
    if (!identifier)
        return;
    auto& apps = *platform.runningApps;
    std::vector<macsim::ProcessID> others;
    for (const auto& app : apps.runningApplications(*identifier)) {
        if (app.processIdentifier != apps.currentProcessIdentifier())
            others.push_back(app.processIdentifier);
    }
    for (auto pid : others)
        apps.terminate(pid);

    auto& loop = *platform.runLoop;
    dispatch::Date deadline = loop.wallNow().addingSeconds(quitWait);
    while (true) {
        bool waiting = false;
        for (auto pid : others) {
            if (!apps.isTerminated(pid)) {
                waiting = true;
                break;
            }
        }
        if (!waiting || loop.wallNow() >= deadline)
            return;
        // Running the loop between checks lets other work on it go on while waiting.
        loop.runUntil(loop.wallNow().addingSeconds(quitPoll));
    }
}

std::optional<std::string> MoveToApplications::diskImageVolume(const std::string& path,
                                                               const ShellPlatform& platform) {
    // Only a disk image is ours to eject; an external disk or a network volume stays mounted.
    auto mountPoint = volume(path);
    if (!mountPoint || platform.volumes->deviceModel(*mountPoint) != macsim::SimVolumes::diskImageModel)
        return std::nullopt;
    return mountPoint;
}

// The script receives the destination as $0, the volume or empty text as $1 and this process's
// identifier as $2; an empty $1 skips the detach.
void MoveToApplications::relaunch(const std::string& destination, const std::optional<std::string>& ejecting,
                                  const ShellPlatform& platform) {
    // A shell that cannot start changes nothing: the caller still logs and exits.
    platform.launcher->launch(relaunchProgram,
                              {"-c", relaunchScript, destination, ejecting.value_or(""),
                               std::to_string(platform.runningApps->currentProcessIdentifier())});
}

} // namespace quorvel
