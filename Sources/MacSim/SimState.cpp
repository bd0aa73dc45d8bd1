#include "MacSim/SimState.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>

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

} // namespace

std::optional<fs::path> SimState::applicationFile(std::string_view folder,
                                                  const std::string& identifier) const {
    if (!isPlainName(identifier))
        return std::nullopt;
    return file(folder) / identifier;
}

std::optional<std::string> SimState::readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

bool SimState::writeFile(const fs::path& path, std::string_view text) {
    std::error_code error;
    return writeFile(path, text, error);
}

bool SimState::writeFile(const fs::path& path, std::string_view text, std::error_code& error) {
    error.clear();
    std::error_code folderError;
    fs::create_directories(path.parent_path(), folderError);
    std::string name = ".";
    name.append(path.filename().string()).append(".XXXXXX");
    std::string temporary = (path.parent_path() / name).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        // Why the folder could not be made says more than the missing folder does.
        error = folderError ? folderError : std::error_code(errno, std::generic_category());
        return false;
    }
    std::size_t written = 0;
    while (written < text.size()) {
        const auto n = ::write(fd, text.data() + written, text.size() - written);
        if (n <= 0) {
            error = std::error_code(n < 0 ? errno : ENOSPC, std::generic_category());
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    if (!error && ::fchmod(fd, 0644) != 0)
        error = std::error_code(errno, std::generic_category());
    ::close(fd);
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0)
        error = std::error_code(errno, std::generic_category());
    if (error) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::optional<std::string> SimState::text(std::string_view name) const {
    return readFile(file(name));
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
    return readNumber(text("admin")).value_or(1) != 0;
}
void SimState::setAdmin(bool admin) {
    setText("admin", admin ? "1\n" : "0\n");
}

bool SimState::sleepDisabled() const {
    return readNumber(text("sleep-disabled")).value_or(0) != 0;
}
void SimState::setSleepDisabled(bool disabled) {
    setText("sleep-disabled", disabled ? "1\n" : "0\n");
}

int SimState::sleepRequests() const {
    const auto count = readNumber(text("sleep-requests")).value_or(0);
    return count < 0 || count > 1000000 ? 0 : static_cast<int>(count);
}
void SimState::addSleepRequest() {
    setText("sleep-requests", std::to_string(sleepRequests() + 1) + "\n");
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
