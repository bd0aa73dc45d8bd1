#include "MacSim/Sandbox.hpp"

#include <cstdlib>

namespace macsim {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/// Characters after which a shell word begins.
bool endsWord(char c) {
    return isBlank(c) || c == ';' || c == '|' || c == '&' || c == '(' || c == '<' || c == '>' || c == '=';
}

} // namespace

Sandbox::Sandbox(std::filesystem::path root) : rootPath(root.lexically_normal()) {
    rootString = rootPath.string();
    while (rootString.size() > 1 && rootString.back() == '/')
        rootString.pop_back();
    rootPath = rootString;
    if (!isUsableRoot(rootPath))
        std::abort(); // a sandbox at "/" or in an unquotable folder would let commands reach the real machine
}

std::optional<Sandbox> Sandbox::fromEnvironment() {
    const char* root = std::getenv("MACSIM_ROOT");
    if (!root || !isUsableRoot(root))
        return std::nullopt;
    return Sandbox(root);
}

bool Sandbox::isUsableRoot(const std::filesystem::path& root) {
    const std::string text = root.lexically_normal().string();
    if (!root.is_absolute() || text.find_first_not_of("/") == std::string::npos)
        return false;
    for (char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '_' || c == '-' || c == '/';
        if (!plain)
            return false;
    }
    return true;
}

const std::vector<std::string_view>& Sandbox::systemRoots() {
    static const std::vector<std::string_view> roots{"Applications", "Library", "System", "Users", "Volumes",
                                                     "bin",          "cores",   "etc",    "opt",   "private",
                                                     "sbin",         "tmp",     "usr",    "var"};
    return roots;
}

bool Sandbox::isSystemPath(std::string_view path) {
    if (path.size() < 2 || path.front() != '/')
        return false;
    std::string_view first = path.substr(1);
    first = first.substr(0, first.find('/'));
    for (auto root : systemRoots()) {
        if (first == root)
            return true;
    }
    return false;
}

bool Sandbox::isInside(std::string_view path) const {
    if (!path.starts_with(rootString))
        return false;
    return path.size() == rootString.size() || path[rootString.size()] == '/';
}

std::string Sandbox::hostPath(std::string_view path) const {
    if (isInside(path) || !isSystemPath(path))
        return std::string(path);
    return rootString + std::string(path);
}

std::string Sandbox::macPath(std::string_view path) const {
    if (!isInside(path))
        return std::string(path);
    const auto rest = path.substr(rootString.size());
    return rest.empty() ? "/" : std::string(rest);
}

std::string Sandbox::mapCommand(std::string_view command) const {
    // A small shell lexer: it only needs to know where words begin and what is quoted.
    enum class Context { plain, doubleQuoted };
    struct Level {
        Context context;
        int parentheses = 0; // open "(" inside a $( … ) level
    };
    std::vector<Level> levels{{Context::plain}};
    std::string mapped;
    mapped.reserve(command.size());
    bool wordStart = true;

    // Whether the word starting here, read behind an opening quote, begins with a Mac system path.
    auto beginsSystemPath = [&](std::size_t at) {
        if (at < command.size() && (command[at] == '\'' || command[at] == '"'))
            ++at;
        const auto rest = command.substr(at);
        return !isInside(rest) && isSystemPath(rest);
    };

    std::size_t i = 0;
    while (i < command.size()) {
        Level& level = levels.back();
        const char c = command[i];
        bool mapHere = false;
        if (level.context == Context::plain && wordStart) {
            mapHere = beginsSystemPath(i);
            wordStart = false;
        }
        if (c == '\\' && i + 1 < command.size()) {
            mapped += command.substr(i, 2);
            i += 2;
            continue;
        }
        if (level.context == Context::doubleQuoted) {
            mapped += c;
            ++i;
            if (c == '"') {
                levels.pop_back();
            } else if (c == '$' && i < command.size() && command[i] == '(' &&
                       !(i + 1 < command.size() && command[i + 1] == '(')) {
                mapped += '(';
                ++i;
                levels.push_back({Context::plain});
                wordStart = true;
            }
            continue;
        }
        if (c == '\'') {
            const auto close = command.find('\'', i + 1);
            const auto end = close == std::string_view::npos ? command.size() : close + 1;
            mapped += c;
            if (mapHere)
                mapped += rootString;
            mapped += command.substr(i + 1, end - i - 1);
            i = end;
            continue;
        }
        if (c == '"') {
            mapped += c;
            if (mapHere)
                mapped += rootString;
            ++i;
            levels.push_back({Context::doubleQuoted});
            continue;
        }
        if (mapHere)
            mapped += rootString;
        if (c == '$' && i + 2 < command.size() && command[i + 1] == '(' && command[i + 2] == '(') {
            // Arithmetic holds no paths: copy it through to its matching "))".
            int depth = 0;
            std::size_t j = i + 1;
            for (; j < command.size(); ++j) {
                if (command[j] == '(')
                    ++depth;
                else if (command[j] == ')' && --depth == 0)
                    break;
            }
            const auto end = j < command.size() ? j + 1 : command.size();
            mapped += command.substr(i, end - i);
            i = end;
            continue;
        }
        if (c == '$' && i + 1 < command.size() && command[i + 1] == '(') {
            mapped += "$(";
            i += 2;
            levels.push_back({Context::plain});
            wordStart = true;
            continue;
        }
        if (c == '(') {
            ++level.parentheses;
        } else if (c == ')') {
            if (level.parentheses > 0) {
                --level.parentheses;
            } else if (levels.size() > 1) {
                levels.pop_back();
            }
        }
        mapped += c;
        ++i;
        wordStart = endsWord(c);
    }
    return mapped;
}

std::string Sandbox::searchPath() const {
    return rootString + "/usr/bin:" + rootString + "/bin:" + rootString + "/usr/sbin:" + rootString + "/sbin";
}

} // namespace macsim
