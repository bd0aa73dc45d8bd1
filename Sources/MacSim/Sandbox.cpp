#include "MacSim/Sandbox.hpp"

#include <cstdint>
#include <cstdio>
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

/// The text as it stands inside single quotes: a single quote closes them, is escaped and reopens them.
std::string insideSingleQuotes(std::string_view text) {
    std::string result;
    for (char c : text) {
        if (c == '\'')
            result += "'\\''";
        else
            result += c;
    }
    return result;
}

/// The text as it stands inside double quotes, where \, ", $ and ` keep a special meaning.
std::string insideDoubleQuotes(std::string_view text) {
    std::string result;
    for (char c : text) {
        if (c == '\\' || c == '"' || c == '$' || c == '`')
            result += '\\';
        result += c;
    }
    return result;
}

/// The value of the shell word that starts at `at`, its quotes and escapes taken away, as far as it
/// can be known without running anything: up to its end or its first expansion.
std::string wordValue(std::string_view command, std::size_t at) {
    std::string value;
    char quote = 0;
    for (std::size_t i = at; i < command.size(); ++i) {
        const char c = command[i];
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                value += c;
        } else if (c == '$' || c == '`') {
            break;
        } else if (quote == '"') {
            if (c == '"')
                quote = 0;
            else if (c == '\\' && i + 1 < command.size() &&
                     std::string_view("\\\"$`").find(command[i + 1]) != std::string_view::npos)
                value += command[++i];
            else
                value += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '\\' && i + 1 < command.size()) {
            value += command[++i];
        } else if (endsWord(c) || c == ')') {
            break;
        } else {
            value += c;
        }
    }
    return value;
}

/// A stable 64-bit digest (FNV-1a), the same in every process and build.
std::uint64_t digest(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

} // namespace

Sandbox::Sandbox(std::filesystem::path root) : rootPath(root.lexically_normal()) {
    rootString = rootPath.string();
    while (rootString.size() > 1 && rootString.back() == '/')
        rootString.pop_back();
    rootPath = rootString;
    if (!isUsableRoot(rootPath))
        std::abort(); // a sandbox at "/" or at a relative path would let commands reach the real machine
}

std::optional<Sandbox> Sandbox::fromEnvironment() {
    const char* root = std::getenv("MACSIM_ROOT");
    if (!root || !isUsableRoot(root))
        return std::nullopt;
    return Sandbox(root);
}

bool Sandbox::isUsableRoot(const std::filesystem::path& root) {
    const std::string text = root.lexically_normal().string();
    return root.is_absolute() && text.find_first_not_of('/') != std::string::npos;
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
    // A word already inside the sandbox stays, however its quotes spell the root.
    auto beginsSystemPath = [&](std::size_t at) {
        if (isInside(wordValue(command, at)))
            return false;
        if (at < command.size() && (command[at] == '\'' || command[at] == '"'))
            ++at;
        return isSystemPath(command.substr(at));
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
        // The root is quoted as the place it goes needs, so its name can hold any character.
        if (c == '\'') {
            const auto close = command.find('\'', i + 1);
            const auto end = close == std::string_view::npos ? command.size() : close + 1;
            mapped += c;
            if (mapHere)
                mapped += insideSingleQuotes(rootString);
            mapped += command.substr(i + 1, end - i - 1);
            i = end;
            continue;
        }
        if (c == '"') {
            mapped += c;
            if (mapHere)
                mapped += insideDoubleQuotes(rootString);
            ++i;
            levels.push_back({Context::doubleQuoted});
            continue;
        }
        if (mapHere) {
            mapped += '\'';
            mapped += insideSingleQuotes(rootString);
            mapped += '\'';
        }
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
    const std::string base = searchLink() ? searchLink()->string() : rootString;
    return base + "/usr/bin:" + base + "/bin:" + base + "/usr/sbin:" + base + "/sbin";
}

std::optional<std::filesystem::path> Sandbox::searchLink() const {
    if (rootString.find(':') == std::string::npos)
        return std::nullopt;
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error || folder.string().find(':') != std::string::npos)
        folder = "/tmp";
    char name[32];
    std::snprintf(name, sizeof name, "macsim-%016llx", static_cast<unsigned long long>(digest(rootString)));
    return folder / name;
}

} // namespace macsim
