/*
 * Lays out and runs a simulated Mac inside a sandbox folder. makeTemporary and open pick the
 * folder and then call install, which holds a file lock while it creates the Mac's folders, writes
 * first-run state into the shared SimState and links each tool to the one tool program; a machine
 * whose install fails is dropped. launch builds the host executable and environment that
 * runShellCommand and runAgent pass to runProcess. Hardware, display and region settings, the
 * prompt answer and the shown prompts stay in memory behind one mutex. The owner, the sleep flag
 * and the boot session go through the SimState, and a process-wide current Mac sits behind its own
 * mutex.
 */
#include "MacSim/SimMac.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <utility>

#include "MacSim/FileLock.hpp"
#include "MacSim/ToolCatalog.hpp"

namespace macsim {

namespace fs = std::filesystem;

namespace {

// Guards currentMac only; the per-machine `lock` member is separate, so current() never waits on a
// machine's hardware calls.
std::mutex currentLock;
std::shared_ptr<SimMac> currentMac;

/// Makes `link` a symbolic link to `target`. A link that is right already stays; any other is
/// replaced in one step, by a link made under a name of its own and renamed over it.
bool placeLink(const fs::path& link, const fs::path& target) {
    std::error_code error;
    // A missing link or a plain file gives an error or a different path, and both fall through to
    // the replacement below.
    if (fs::read_symlink(link, error) == target && !error)
        return true;
    // Appended piece by piece: GCC 12 warns falsely about a literal added to a temporary string.
    std::string name = ".";
    name += link.filename().string();
    name += ".partial-";
    name += std::to_string(::getpid());
    // For example, the link "bin/ls" built by process 1234 uses "bin/.ls.partial-1234". Including
    // the pid keeps two processes laying out the same sandbox from using the same temporary name.
    const fs::path partial = link.parent_path() / name;
    // Clears a temporary link left by an earlier failed run. A missing file is not an error here,
    // and the error is overwritten by the next call anyway.
    fs::remove(partial, error);
    fs::create_symlink(target, partial, error);
    if (!error)
        fs::rename(partial, link, error);
    if (error) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        return false;
    }
    return true;
}

// Builds 32 uppercase hex digits with dashes in front of digits 8, 12, 16 and 20, which gives the
// 8-4-4-4-12 form of 36 characters.
std::string randomBootSession() {
    std::random_device device;
    std::uniform_int_distribution<int> digit(0, 15);
    std::string uuid;
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20)
            uuid += '-';
        uuid += "0123456789ABCDEF"[digit(device)];
    }
    return uuid;
}

} // namespace

Hardware Hardware::macBook() {
    return Hardware{};
}

// A desktop has no lid, no power sources, and one display that is not built in (id 2, full
// brightness); providingPowerType keeps its "AC Power" default.
Hardware Hardware::desktop() {
    Hardware hardware;
    hardware.clamshellClosed = std::nullopt;
    hardware.powerSources.clear();
    hardware.displays = {Display{2, false, 1.0f}};
    return hardware;
}

SimMac::SimMac(Sandbox sandbox, bool temporary) : box(sandbox), shared(sandbox), temporary(temporary) {}

SimMac::~SimMac() {
    if (temporary) {
        std::error_code error;
        // Errors are ignored, because a destructor has no way to report them.
        fs::remove_all(box.root(), error);
    }
}

std::shared_ptr<SimMac> SimMac::makeTemporary(const Owner& owner) {
    std::error_code error;
    auto folder = fs::temp_directory_path(error);
    if (error)
        folder = "/tmp";
    std::string pattern = (folder / "macsim-XXXXXX").string();
    // mkdtemp replaces the trailing X's inside `pattern` itself, so afterwards `pattern` holds the
    // folder that was created.
    if (!::mkdtemp(pattern.data()))
        return nullptr;
    if (!Sandbox::isUsableRoot(pattern)) {
        fs::remove(pattern, error);
        return nullptr;
    }
    // The constructor is private, so make_shared cannot reach it. If install fails, the returned
    // null drops this pointer, and because the machine is temporary its destructor deletes the new
    // folder.
    std::shared_ptr<SimMac> mac(new SimMac(Sandbox(pattern), true));
    return mac->install(owner) ? mac : nullptr;
}

std::shared_ptr<SimMac> SimMac::open(const fs::path& root, const Owner& owner) {
    if (!Sandbox::isUsableRoot(root))
        return nullptr;
    std::error_code error;
    // A failure here is not checked; install then fails when it creates the state folder, and the
    // root is not deleted because the machine is not temporary.
    fs::create_directories(root, error);
    std::shared_ptr<SimMac> mac(new SimMac(Sandbox(root), false));
    return mac->install(owner) ? mac : nullptr;
}

bool SimMac::install(const Owner& owner) {
    std::error_code error;
    fs::create_directories(box.stateFolder(), error);
    if (error)
        return false;
    // Copies that start together lay the machine out one after the other; each step leaves what is
    // already right alone, so a running copy never sees a folder, a value or a tool go missing.
    FileLock layout(box.stateFolder() / "layout.lock");
    // When the lock cannot be taken the machine counts as not installed, rather than being laid
    // out alongside another copy.
    if (!layout.held())
        return false;
    for (const char* folder :
         {"/Applications", "/Library", "/System/Library", "/Volumes", "/bin", "/sbin", "/usr/bin",
          "/usr/sbin", "/etc/sudoers.d", "/tmp", "/var/root", "/private/tmp"}) {
        fs::create_directories(box.hostPath(folder), error);
        if (error)
            return false;
    }
    // The owner's name goes in last, so a first set-up cut short is done again in full.
    if (!fs::exists(box.stateFolder() / "owner")) {
        shared.setUid(owner.uid);
        shared.setAdmin(owner.isAdmin);
        shared.setSleepDisabled(false);
        shared.setSysctl("kern.bootsessionuuid", randomBootSession() + "\n");
        shared.setSysctl("hw.optional.arm64", "1\n");
        shared.setLoginName(owner.loginName);
    }
    // These folders come after the first-run step because libraryFolder() is built from the login
    // name that step stores.
    for (const char* folder : {"Application Support", "LaunchAgents", "Logs", "Preferences"}) {
        fs::create_directories(libraryFolder() / folder, error);
        if (error)
            return false;
    }
    // Every tool is a link to the one tool program, which acts by the name it was started under.
    for (const auto& entry : ToolCatalog::entries()) {
        // "/usr/bin/pmset" gives "pmset". A path without '/' makes rfind return npos, and npos + 1
        // wraps to 0, so the whole path is used as the name.
        const auto name = entry.macPath.substr(entry.macPath.rfind('/') + 1);
        if (entry.kind == ToolCatalog::Kind::host && !ToolCatalog::hostProgram(name))
            continue;
        if (!placeLink(box.hostPath(entry.macPath), MACSIM_TOOL_PATH))
            return false;
    }
    // When the sandbox has a search link, it must point at the sandbox root.
    if (const auto link = box.searchLink(); link && !placeLink(*link, box.root()))
        return false;
    return true;
}

std::shared_ptr<SimMac> SimMac::current() {
    std::lock_guard guard(currentLock);
    // Returns a copy of the shared pointer, so the caller keeps this Mac alive even if setCurrent
    // replaces it.
    return currentMac;
}

void SimMac::setCurrent(std::shared_ptr<SimMac> mac) {
    std::lock_guard guard(currentLock);
    currentMac = std::move(mac);
}

fs::path SimMac::homeFolder() const {
    // With the default owner this gives the host path for "/Users/owner"; the path follows any
    // later change to the stored login name.
    return box.hostPath("/Users/" + loginName());
}
fs::path SimMac::libraryFolder() const {
    return homeFolder() / "Library";
}
fs::path SimMac::applicationSupportFolder() const {
    return libraryFolder() / "Application Support";
}

SimMac::Launch SimMac::launch(std::string_view macPath, bool asRoot) const {
    Launch launch{box.hostPath(macPath), {}};
    // Passes on the process's own environment except the four variables set below, so values
    // inherited from outside cannot override the machine's. MACSIM_USER is absent entirely for a
    // non-root launch.
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text = *entry;
        if (!text.starts_with("PATH=") && !text.starts_with("HOME=") && !text.starts_with("MACSIM_ROOT=") &&
            !text.starts_with("MACSIM_USER="))
            launch.environment.emplace_back(text);
    }
    launch.environment.push_back("PATH=" + box.searchPath());
    launch.environment.push_back("HOME=" + (asRoot ? box.hostPath("/var/root") : homeFolder().string()));
    launch.environment.push_back("MACSIM_ROOT=" + box.rootText());
    if (asRoot)
        launch.environment.push_back("MACSIM_USER=root");
    return launch;
}

ProcessResult SimMac::runShellCommand(const std::string& command, bool asRoot) const {
    const auto shell = launch("/bin/sh", asRoot);
    // argv[0] is the Mac path "/bin/sh", while the file that actually runs is its host path.
    return runProcess(shell.executable, {"/bin/sh", "-c", command}, shell.environment, box.root());
}

std::optional<ProcessResult> SimMac::runAgent(const std::string& label) const {
    const auto agent = shared.agent(label);
    // An agent with no program arguments is treated the same as a missing agent.
    if (!agent || agent->programArguments.empty())
        return std::nullopt;
    // The first program argument is the program's Mac path; the full list becomes its argv.
    const auto program = launch(agent->programArguments.front());
    return runProcess(program.executable, agent->programArguments, program.environment, box.root());
}

std::optional<std::string> SimMac::bootSession() const {
    auto session = shared.sysctl("kern.bootsessionuuid");
    // Strips the newline(s) that install and setBootSession store, so "ABC\n" is read back as
    // "ABC".
    while (session && !session->empty() && session->back() == '\n')
        session->pop_back();
    return session;
}

void SimMac::setBootSession(const std::optional<std::string>& session) {
    // A null session is passed on as null, not as an empty value.
    shared.setSysctl("kern.bootsessionuuid", session ? std::optional(*session + "\n") : std::nullopt);
}

Hardware SimMac::hardware() const {
    std::lock_guard guard(lock);
    return machine;
}

void SimMac::setHardware(const Hardware& hardware) {
    updateHardware([&](Hardware& current) { current = hardware; });
}

void SimMac::updateHardware(const std::function<void(Hardware&)>& change) {
    std::function<void()> observer;
    {
        std::lock_guard guard(lock);
        // `change` runs while the non-recursive mutex is held, so it must not call hardware() or
        // any other locked accessor of this Mac.
        change(machine);
        // The observer is copied under the lock, so it can be called after the lock is released
        // even if setHardwareObserver runs meanwhile.
        observer = hardwareObserver;
    }
    // Outside the lock: the observer may read the hardware.
    if (observer)
        observer();
}

void SimMac::setHardwareObserver(std::function<void()> observer) {
    std::lock_guard guard(lock);
    hardwareObserver = std::move(observer);
}

DisplaySettings SimMac::displaySettings() const {
    std::lock_guard guard(lock);
    return display;
}

void SimMac::setDisplaySettings(const DisplaySettings& settings) {
    std::lock_guard guard(lock);
    display = settings;
}

RegionSettings SimMac::regionSettings() const {
    std::lock_guard guard(lock);
    return region;
}

void SimMac::setRegionSettings(const RegionSettings& settings) {
    std::lock_guard guard(lock);
    region = settings;
}

void SimMac::setPromptAnswer(PromptAnswer value) {
    std::lock_guard guard(lock);
    answer = value;
}

PromptAnswer SimMac::promptAnswer() const {
    std::lock_guard guard(lock);
    return answer;
}

std::vector<PromptRecord> SimMac::prompts() const {
    std::lock_guard guard(lock);
    return shownPrompts;
}

void SimMac::notePrompt(const PromptRecord& record) {
    std::lock_guard guard(lock);
    shownPrompts.push_back(record);
}

} // namespace macsim
