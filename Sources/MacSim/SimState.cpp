#include "MacSim/SimState.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <sstream>

#include "MacSim/UniqueFile.hpp"

namespace macsim {

namespace fs = std::filesystem;

namespace {

std::optional<long long> readNumber(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    long long value = 0;
    const char* begin = text->data();
    const char* end = begin + text->size();
    while (end > begin && (end[-1] == '\n' || end[-1] == ' '))
        --end;
    const auto [rest, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || rest != end)
        return std::nullopt;
    return value;
}

/// A count the Mac keeps; none or nonsense counts as none made.
int requestCount(const std::optional<std::string>& text) {
    const auto count = readNumber(text).value_or(0);
    return count < 0 || count > 1000000 ? 0 : static_cast<int>(count);
}

std::string trimmedLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

/// Labels and tool names become file names: keep them to one plain component.
bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::error_code lastError() {
    return {errno, std::generic_category()};
}

std::error_code writeAll(int fd, std::string_view text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const auto n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {n < 0 ? errno : ENOSPC, std::generic_category()};
        written += static_cast<std::size_t>(n);
    }
    return {};
}

int lockInterruptibly(int fd, int operation) {
    int result = 0;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/// ".<name>.XXXXXX": what a save of `name` writes before its rename.
bool isTemporaryOf(std::string_view candidate, std::string_view name) {
    constexpr std::size_t randomLength = 6;
    if (candidate.size() != name.size() + 2 + randomLength || !candidate.starts_with('.') ||
        candidate.substr(1, name.size()) != name || candidate[name.size() + 1] != '.')
        return false;
    return std::all_of(candidate.end() - randomLength, candidate.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

/// Removes the temporary files of `name` that saves cut short (a crash, a kill, a power cut) left in
/// `folder`. A save under way in another process holds its file locked until the rename, so only a
/// file nobody holds is taken.
void removeLeftovers(const fs::path& folder, std::string_view name) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (!isTemporaryOf(entry.path().filename().string(), name))
            continue;
        const UniqueFile file(::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened {};
        if (!file || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
            lockInterruptibly(file.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        struct stat named {};
        if (::lstat(entry.path().c_str(), &named) == 0 && sameFile(opened, named))
            ::unlink(entry.path().c_str());
    }
}

/// A new temporary file for `name` in `folder`, locked for as long as its descriptor (or a duplicate)
/// is open; none, with errno set, when none could be made. A cleanup of another process that took the
/// new file away before it was locked is met with a fresh one.
UniqueFile makeHeldTemporary(const fs::path& folder, std::string_view name, fs::path& made) {
    std::string pattern = (folder / ".").string();
    pattern.append(name).append(".XXXXXX");
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string path = pattern;
        UniqueFile file(::mkostemp(path.data(), O_CLOEXEC));
        if (!file)
            return file;
        made = path;
        // A file system without locks has no cleanup to fear: it takes no lock to remove a file.
        if (lockInterruptibly(file.get(), LOCK_EX) != 0)
            return file;
        struct stat opened {};
        struct stat named {};
        if (::fstat(file.get(), &opened) == 0 && opened.st_nlink > 0 && ::lstat(path.c_str(), &named) == 0 &&
            sameFile(opened, named))
            return file;
    }
    errno = ENOENT;
    return UniqueFile();
}

} // namespace

std::optional<fs::path> SimState::applicationFile(std::string_view folder,
                                                  const std::string& identifier) const {
    if (!isPlainName(identifier))
        return std::nullopt;
    return file(folder) / identifier;
}

std::optional<std::string> SimState::readFile(const fs::path& path) {
    std::error_code error;
    return readFile(path, error);
}

std::optional<std::string> SimState::readFile(const fs::path& path, std::error_code& error) {
    error.clear();
    // Not blocking: a pipe or a device in the file's place is refused below, not waited on.
    UniqueFile file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0) {
        error = lastError();
        // A link to nothing is there all the same.
        if (error == std::errc::no_such_file_or_directory && ::lstat(path.c_str(), &status) == 0)
            error = std::make_error_code(std::errc::no_link);
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        error = std::make_error_code(S_ISDIR(status.st_mode) ? std::errc::is_a_directory
                                                             : std::errc::invalid_argument);
        return std::nullopt;
    }
    std::string text;
    char buffer[16384];
    for (;;) {
        const auto n = ::read(file.get(), buffer, sizeof buffer);
        if (n == 0)
            return text;
        if (n < 0 && errno != EINTR) {
            error = lastError();
            return std::nullopt;
        }
        if (n > 0)
            text.append(buffer, static_cast<std::size_t>(n));
    }
}

bool SimState::writeFile(const fs::path& path, std::string_view text) {
    std::error_code error;
    return writeFile(path, text, error);
}

bool SimState::writeFile(const fs::path& path, std::string_view text, std::error_code& error) {
    error.clear();
    std::error_code folderError;
    const fs::path folder = path.parent_path();
    fs::create_directories(folder, folderError);
    const std::string name = path.filename().string();
    removeLeftovers(folder, name);
    fs::path temporary;
    UniqueFile file = makeHeldTemporary(folder, name, temporary);
    if (!file) {
        // Why the folder could not be made says more than the missing folder does.
        error = folderError ? folderError : lastError();
        return false;
    }
    // The lock lasts until the rename is done, beyond the close that reports write errors.
    const UniqueFile held(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
    error = writeAll(file.get(), text);
    if (!error && ::fchmod(file.get(), 0644) != 0)
        error = lastError();
    if (!error && ::fsync(file.get()) != 0)
        error = lastError();
    if (!error && !file.close())
        error = lastError();
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0)
        error = lastError();
    if (error) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename lasts only once the folder is on disk too; a folder that cannot be flushed still
    // holds the new file for every reader.
    if (const UniqueFile directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); directory)
        ::fsync(directory.get());
    return true;
}

std::optional<std::string> SimState::text(std::string_view name) const {
    return readFile(file(name));
}

std::optional<std::string> SimState::text(std::string_view name, bool& unreadable) const {
    std::error_code error;
    auto content = readFile(file(name), error);
    unreadable = !content && error != std::errc::no_such_file_or_directory;
    return content;
}

void SimState::setText(std::string_view name, const std::optional<std::string>& value) const {
    if (value) {
        writeFile(file(name), *value);
    } else {
        std::error_code error;
        fs::remove(file(name), error);
    }
}

std::string SimState::loginName() const {
    return trimmedLine(text("owner").value_or("owner"));
}
void SimState::setLoginName(const std::string& name) {
    setText("owner", name + "\n");
}

std::uint32_t SimState::uid() const {
    const auto value = readNumber(text("uid"));
    return value && *value >= 0 && *value <= 0xFFFFFFFFll ? static_cast<std::uint32_t>(*value) : 501;
}
void SimState::setUid(std::uint32_t uid) {
    setText("uid", std::to_string(uid) + "\n");
}

bool SimState::isAdmin() const {
    // Only a Mac that says nothing has an administrator owner: one whose answer cannot be read has none.
    bool unreadable = false;
    const auto content = text("admin", unreadable);
    if (!content)
        return !unreadable;
    return readNumber(content).value_or(0) != 0;
}
void SimState::setAdmin(bool admin) {
    setText("admin", admin ? "1\n" : "0\n");
}

std::optional<bool> SimState::sleepDisabled() const {
    bool unreadable = false;
    const auto content = text("sleep-disabled", unreadable);
    if (!content)
        return unreadable ? std::nullopt : std::optional(false);
    const auto value = readNumber(content);
    return value ? std::optional(*value != 0) : std::nullopt;
}
void SimState::setSleepDisabled(bool disabled) {
    setText("sleep-disabled", disabled ? "1\n" : "0\n");
}

int SimState::sleepRequests() const {
    return requestCount(text("sleep-requests"));
}
void SimState::addSleepRequest() {
    // A count that is there but cannot be read is not started again over it.
    bool unreadable = false;
    const int count = requestCount(text("sleep-requests", unreadable));
    if (!unreadable)
        setText("sleep-requests", std::to_string(count + 1) + "\n");
}

std::optional<std::string> SimState::bridgeChip() const {
    const auto name = text("bridge-chip");
    return name ? std::optional(trimmedLine(*name)) : std::nullopt;
}
void SimState::setBridgeChip(const std::optional<std::string>& modelName) {
    setText("bridge-chip", modelName ? std::optional(*modelName + "\n") : std::nullopt);
}

std::optional<std::string> SimState::sysctl(const std::string& name) const {
    if (!isPlainName(name))
        return std::nullopt;
    return text("sysctl/" + name);
}
void SimState::setSysctl(const std::string& name, const std::optional<std::string>& value) {
    if (isPlainName(name))
        setText("sysctl/" + name, value);
}

std::optional<std::string> SimState::processPath(int pid) const {
    const auto path = text("processes/" + std::to_string(pid));
    return path ? std::optional(trimmedLine(*path)) : std::nullopt;
}
void SimState::setProcessPath(int pid, const std::optional<std::string>& path) {
    setText("processes/" + std::to_string(pid), path ? std::optional(*path + "\n") : std::nullopt);
}

// An agent file holds the plist's path and the program arguments, each ended by a zero byte.
std::optional<LoadedAgent> SimState::agent(const std::string& label) const {
    if (!isPlainName(label))
        return std::nullopt;
    const auto content = text("agents/" + label);
    if (!content)
        return std::nullopt;
    LoadedAgent agent{label, {}, {}};
    std::size_t start = 0;
    bool first = true;
    for (std::size_t end = content->find('\0'); end != std::string::npos; end = content->find('\0', start)) {
        std::string piece = content->substr(start, end - start);
        if (first)
            agent.plist = std::move(piece);
        else
            agent.programArguments.push_back(std::move(piece));
        first = false;
        start = end + 1;
    }
    return agent;
}

std::vector<LoadedAgent> SimState::agents() const {
    std::vector<LoadedAgent> loaded;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(file("agents"), error)) {
        const auto name = entry.path().filename().string();
        if (name.starts_with("."))
            continue;
        if (auto found = agent(name))
            loaded.push_back(std::move(*found));
    }
    std::sort(loaded.begin(), loaded.end(), [](const auto& a, const auto& b) { return a.label < b.label; });
    return loaded;
}

void SimState::loadAgent(const LoadedAgent& agent) {
    if (!isPlainName(agent.label))
        return;
    std::string content = agent.plist + '\0';
    for (const auto& argument : agent.programArguments)
        content += argument + '\0';
    setText("agents/" + agent.label, content);
}

bool SimState::unloadAgent(const std::string& label) {
    std::error_code error;
    return isPlainName(label) && fs::remove(file("agents/" + label), error);
}

// A tool script file: "<status> <delay>" on the first line, the output after it.
std::optional<ToolScript> SimState::toolScript(const std::string& tool) const {
    if (!isPlainName(tool))
        return std::nullopt;
    const auto content = text("scripts/" + tool);
    if (!content)
        return std::nullopt;
    const auto lineEnd = content->find('\n');
    std::istringstream header(content->substr(0, lineEnd));
    ToolScript script;
    header >> script.status >> script.delaySeconds;
    if (lineEnd != std::string::npos)
        script.output = content->substr(lineEnd + 1);
    return script;
}

void SimState::setToolScript(const std::string& tool, const std::optional<ToolScript>& script) {
    if (!isPlainName(tool))
        return;
    if (!script) {
        setText("scripts/" + tool, std::nullopt);
        return;
    }
    std::ostringstream content;
    content << script->status << ' ' << script->delaySeconds << '\n' << script->output;
    setText("scripts/" + tool, content.str());
}

void SimState::noteCall(const std::string& tool, const std::vector<std::string>& arguments) const {
    std::string line = tool;
    for (const auto& argument : arguments)
        line.append(" ").append(box.macPath(argument));
    std::replace(line.begin(), line.end(), '\n', ' ');
    line += '\n';
    std::error_code error;
    fs::create_directories(box.stateFolder(), error);
    // One write of a short line with O_APPEND keeps concurrent tools' lines whole.
    const int fd = ::open(file("calls").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    [[maybe_unused]] const auto n = ::write(fd, line.data(), line.size());
    ::close(fd);
}

std::vector<std::string> SimState::calls() const {
    std::vector<std::string> lines;
    std::istringstream content(text("calls").value_or(""));
    for (std::string line; std::getline(content, line);)
        lines.push_back(line);
    return lines;
}

} // namespace macsim
