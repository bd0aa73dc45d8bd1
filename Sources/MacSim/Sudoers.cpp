/*
 * Parses sudoers text into rules and answers whether a user may run a command as root. parse goes
 * line by line: it skips blanks and comments, checks Defaults and alias lines only for their form,
 * and splits each other line at its first '=' into a head of users and hosts and a list of
 * commands. The first bad line clears every rule read so far and records its number and reason.
 * check and hasPasswordlessEntry then walk the parsed rules with the matchers below. Hosts match
 * only ALL or localhost, and run-as lists only ALL, root or #0.
 */
#include "MacSim/Sudoers.hpp"

#include <fnmatch.h>

#include <sstream>

namespace macsim {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    // A trailing '\r' is dropped too, so a file with CRLF line ends reads like one with LF; a
    // leading '\r' is kept.
    while (!text.empty() && (isBlank(text.back()) || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// A capital letter, then only capitals, digits and '_': "ALL", "NOPASSWD" and "ADMINS_2" pass,
// while "Admin" fails at 'd'.
bool readsAsAlias(std::string_view word) {
    if (word.empty() || word.front() < 'A' || word.front() > 'Z')
        return false;
    for (char c : word) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

constexpr const char* syntaxError = "syntax error";

// Unlike isNameCharacter, '.' and '-' are excluded, so a setting's name ends at them.
bool isWordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

/// The keyword that opens a line (a setting or an alias definition), when the line's first word is
/// one. A keyword is a whole word, in this letter case: "Defaultsx" and "defaults" are names.
std::optional<std::string_view> leadingKeyword(std::string_view line) {
    for (std::string_view keyword :
         {"Defaults", "Host_Alias", "User_Alias", "Runas_Alias", "Cmnd_Alias", "Cmd_Alias"}) {
        // The keyword must end the line or be followed by something other than a name character or
        // backslash: "Defaults:alice" and "Defaults env_reset" match, "Defaults_x" does not.
        if (line.starts_with(keyword) &&
            (line.size() == keyword.size() ||
             (!isNameCharacter(line[keyword.size()]) && line[keyword.size()] != '\\')))
            return keyword;
    }
    return std::nullopt;
}

std::size_t skipBlanks(std::string_view text, std::size_t at) {
    while (at < text.size() && isBlank(text[at]))
        ++at;
    return at;
}

/// One setting of a Defaults line, "[!…]name" or "name[+-]=value", read from `at`; false when it is none.
bool readSetting(std::string_view text, std::size_t& at) {
    // Any number of '!' negations may come before the name.
    while (at < text.size() && text[at] == '!')
        ++at;
    const std::size_t nameStart = at;
    while (at < text.size() && isWordCharacter(text[at]))
        ++at;
    // ALL and every other word that reads as an alias are no setting's name.
    if (at == nameStart || readsAsAlias(text.substr(nameStart, at - nameStart)))
        return false;
    std::size_t next = skipBlanks(text, at);
    if (next < text.size() && (text[next] == '+' || text[next] == '-'))
        ++next;
    // A name with no '=' after it is a boolean flag; `at` stays just past the name.
    if (next >= text.size() || text[next] != '=')
        return true;
    at = skipBlanks(text, next + 1);
    // In a quoted value a backslash skips the next character, so \" does not end it; a quote left
    // open makes the setting invalid.
    if (at < text.size() && text[at] == '"') {
        for (++at; at < text.size() && text[at] != '"'; ++at) {
            if (text[at] == '\\')
                ++at;
        }
        if (at >= text.size())
            return false;
        ++at;
        return true;
    }
    const std::size_t valueStart = at;
    // An unquoted value ends at a blank or comma, and must not be empty: "x=," fails.
    while (at < text.size() && !isBlank(text[at]) && text[at] != ',')
        ++at;
    return at > valueStart;
}

/// The rest of a Defaults line: an optional binding (":users", "@hosts", ">run-as", "!commands"),
/// then settings separated by commas, then at most a comment.
std::optional<std::string> readDefaults(std::string_view text) {
    std::size_t at = 0;
    // A binding is comma-separated items, each running up to a blank or comma: in "Defaults:alice,
    // bob env_reset" the items are alice and bob, then env_reset is read as a setting.
    if (!text.empty() && (text[0] == ':' || text[0] == '@' || text[0] == '>' || text[0] == '!')) {
        at = skipBlanks(text, 1);
        while (true) {
            const std::size_t itemStart = at;
            while (at < text.size() && !isBlank(text[at]) && text[at] != ',')
                ++at;
            if (at == itemStart)
                return syntaxError;
            at = skipBlanks(text, at);
            if (at >= text.size() || text[at] != ',')
                break;
            at = skipBlanks(text, at + 1);
        }
    } else if (text.empty() || !isBlank(text[0])) {
        // With no binding the rest must start with a blank, so "Defaults=x" is a syntax error.
        return syntaxError;
    }
    while (true) {
        at = skipBlanks(text, at);
        if (!readSetting(text, at))
            return syntaxError;
        at = skipBlanks(text, at);
        // Settings end at the line's end or at a '#' comment. A trailing comma fails, because
        // readSetting then finds no name.
        if (at >= text.size() || text[at] == '#')
            return std::nullopt;
        if (text[at] != ',')
            return syntaxError;
        ++at;
    }
}

/// The rest of an alias definition, " NAME = items". The definition is checked, not kept.
std::optional<std::string> readAliasDefinition(std::string_view text) {
    // The keyword must be followed by a blank before the alias name.
    if (text.empty() || !isBlank(text[0]))
        return syntaxError;
    std::size_t at = skipBlanks(text, 0);
    const std::size_t nameStart = at;
    while (at < text.size() && isWordCharacter(text[at]))
        ++at;
    const auto name = text.substr(nameStart, at - nameStart);
    // Checked before readsAsAlias, which would accept ALL, so this case gets its own message.
    if (name == "ALL")
        return "syntax error, reserved word ALL used as an alias name";
    at = skipBlanks(text, at);
    if (!readsAsAlias(name) || at >= text.size() || text[at] != '=' || trimmed(text.substr(at + 1)).empty())
        return syntaxError;
    return std::nullopt;
}

/// Splits at unescaped separators; backslash escapes stay in the pieces.
std::vector<std::string> splitUnescaped(std::string_view text, char separator) {
    // Starting with one empty piece means empty text yields one empty piece, which readList
    // reports as empty. "a\,b,c" splits into "a\,b" and "c".
    std::vector<std::string> pieces(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            pieces.back() += text.substr(i, 2);
            ++i;
        } else if (text[i] == separator) {
            pieces.emplace_back();
        } else {
            pieces.back() += text[i];
        }
    }
    return pieces;
}

/// A list of users or hosts; the reason when an item is not one sudoers reads.
std::optional<std::string> readList(std::string_view text, const char* kind,
                                    std::vector<std::string>& items) {
    for (const auto& piece : splitUnescaped(text, ',')) {
        const auto item = trimmed(piece);
        if (item.empty())
            return std::string("empty ") + kind;
        // ALL is accepted here first; every other word that reads as an alias is an error, since
        // no alias is kept.
        if (item == "ALL") {
            items.emplace_back(item);
            continue;
        }
        if (readsAsAlias(item))
            return std::string(kind == std::string("user") ? "User_Alias" : "Host_Alias") + " \"" +
                   std::string(item) + "\" referenced but not defined";
        std::string_view name = item;
        // '%' marks a group in either kind of list, '#' a uid only in user lists. The kept item
        // retains its prefix, so "%admin" is stored as "%admin".
        if (name.front() == '%' || (name.front() == '#' && kind == std::string("user")))
            name.remove_prefix(1);
        if (name.empty())
            return std::string("empty ") + kind;
        for (char c : name) {
            // A backslash is no name character, so an escaped comma left in the item is rejected
            // here.
            if (!isNameCharacter(c))
                return std::string("unexpected character in ") + kind + " \"" + std::string(item) + "\"";
        }
        items.emplace_back(item);
    }
    return std::nullopt;
}

/// Arguments of a command, split at blanks, with the escapes \, \: \= \\ and "\ " resolved.
std::vector<std::string> readArguments(std::string_view text) {
    std::vector<std::string> arguments;
    std::string current;
    bool inWord = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            current += text[++i];
            inWord = true;
        } else if (isBlank(c)) {
            if (inWord)
                arguments.push_back(current);
            current.clear();
            inWord = false;
        } else {
            current += c;
            inWord = true;
        }
    }
    if (inWord)
        arguments.push_back(current);
    return arguments;
}

// The run-as list and the password tag carry over from one comma-separated entry to the next: in
// "(admin) NOPASSWD: /bin/ls, /bin/cat" both commands run as admin without a password.
std::optional<std::string> readCommands(std::string_view text, std::vector<SudoersCommand>& commands) {
    std::vector<std::string> runAs{"root"};
    bool needsPassword = true;
    for (const auto& piece : splitUnescaped(text, ',')) {
        std::string_view entry = trimmed(piece);
        if (entry.starts_with("(")) {
            const auto close = entry.find(')');
            if (close == std::string_view::npos)
                return "unclosed run-as list";
            runAs.clear();
            const auto users = entry.substr(1, close - 1);
            // Only the users before ':' count, and the group part is dropped. An empty user part,
            // as in "()" or "(:staff)", means root.
            const auto userPart = users.substr(0, users.find(':'));
            if (auto reason = readList(trimmed(userPart).empty() ? "root" : userPart, "user", runAs))
                return reason;
            entry = trimmed(entry.substr(close + 1));
        }
        // Tags: capital words ending in a colon, before the command.
        while (true) {
            const auto colon = entry.find(':');
            // The tag loop stops at the first colon whose preceding text is not a capital word, so
            // "/bin/x:y" stays a command.
            if (colon == std::string_view::npos || !readsAsAlias(entry.substr(0, colon)))
                break;
            const auto tag = entry.substr(0, colon);
            if (tag == "NOPASSWD")
                needsPassword = false;
            else if (tag == "PASSWD")
                needsPassword = true;
            else if (tag != "SETENV" && tag != "NOSETENV" && tag != "EXEC" && tag != "NOEXEC" &&
                     tag != "LOG_INPUT" && tag != "NOLOG_INPUT" && tag != "LOG_OUTPUT" &&
                     tag != "NOLOG_OUTPUT")
                return "unknown tag " + std::string(tag);
            entry = trimmed(entry.substr(colon + 1));
        }
        if (entry.empty())
            return "missing command";
        SudoersCommand command;
        command.runAs = runAs;
        command.needsPassword = needsPassword;
        const auto pathEnd = entry.find_first_of(" \t");
        command.path = std::string(entry.substr(0, pathEnd));
        // front() is safe because entry is not empty at this point; the path must be absolute or
        // ALL.
        if (command.path != "ALL" && command.path.front() != '/')
            return "expected a fully-qualified path name";
        if (pathEnd != std::string_view::npos) {
            const auto rest = trimmed(entry.substr(pathEnd));
            if (command.path == "ALL")
                return "unexpected text after ALL";
            // A literal "" allows no arguments. With nothing after the path, arguments stays
            // unset, which allows any.
            if (rest == "\"\"")
                command.arguments = std::vector<std::string>{};
            else
                command.arguments = readArguments(rest);
        }
        commands.push_back(std::move(command));
    }
    return std::nullopt;
}

bool matchesUser(const std::vector<std::string>& items, const SudoUser& user) {
    for (const auto& item : items) {
        if (item == "ALL" || item == user.name)
            return true;
        // A '#' item compares the uid's decimal text, so "#501" matches uid 501.
        if (item.starts_with("#") && item.substr(1) == std::to_string(user.uid))
            return true;
        if (item.starts_with("%")) {
            for (const auto& group : user.groups) {
                if (item.substr(1) == group)
                    return true;
            }
        }
    }
    return false;
}

// The host is taken to be localhost; no other host name matches.
bool matchesHost(const std::vector<std::string>& items) {
    for (const auto& item : items) {
        if (item == "ALL" || item == "localhost")
            return true;
    }
    return false;
}

// check always asks about running as root, so only these items match.
bool matchesRunAs(const std::vector<std::string>& items) {
    for (const auto& item : items) {
        if (item == "ALL" || item == "root" || item == "#0")
            return true;
    }
    return false;
}

bool matchesCommand(const SudoersCommand& command, std::string_view path,
                    const std::vector<std::string>& arguments) {
    if (command.path == "ALL")
        return true;
    if (::fnmatch(command.path.c_str(), std::string(path).c_str(), FNM_PATHNAME) != 0)
        return false;
    if (!command.arguments)
        return true;
    if (command.arguments->empty())
        return arguments.empty();
    auto join = [](const std::vector<std::string>& words) {
        std::string joined;
        for (const auto& word : words)
            joined += (joined.empty() ? "" : " ") + word;
        return joined;
    };
    // Both argument lists are joined with single spaces and matched as one pattern, so '*' can
    // span several words: the allowed "-l *" matches the given "-l a b".
    return ::fnmatch(join(*command.arguments).c_str(), join(arguments).c_str(), 0) == 0;
}

} // namespace

Sudoers::Parsed Sudoers::parse(std::string_view text) {
    Parsed parsed;
    // Line numbers count from 1 and include skipped lines, so an error's number points into the
    // file as written.
    std::istringstream lines{std::string(text)};
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        const auto content = trimmed(line);
        // '#' followed by a digit starts a uid user such as "#501 ALL = ALL", not a comment.
        if (content.empty() ||
            (content.front() == '#' && !(content.size() > 1 && content[1] >= '0' && content[1] <= '9')))
            continue;
        auto fail = [&](std::string reason) {
            parsed.rules.clear();
            parsed.error = SudoersError{number, std::move(reason)};
            return parsed;
        };
        // Settings and alias definitions are checked for their form and change nothing here.
        if (const auto keyword = leadingKeyword(content)) {
            const auto rest = content.substr(keyword->size());
            if (auto reason = *keyword == "Defaults" ? readDefaults(rest) : readAliasDefinition(rest))
                return fail(*reason);
            continue;
        }
        // The split is at the first '=', so an '=' later on the line stays with the commands.
        const auto equals = content.find('=');
        if (equals == std::string_view::npos)
            return fail(syntaxError);
        const auto head = trimmed(content.substr(0, equals));
        // The last blank in the head separates the host list from the users: in "alice, bob ALL",
        // the users are "alice, bob" and the host is ALL.
        const auto split = head.find_last_of(" \t");
        if (split == std::string_view::npos)
            return fail(syntaxError);
        SudoersRule rule;
        rule.text = std::string(content);
        rule.line = number;
        if (auto reason = readList(trimmed(head.substr(0, split)), "user", rule.users))
            return fail(*reason);
        if (auto reason = readList(trimmed(head.substr(split + 1)), "host", rule.hosts))
            return fail(*reason);
        if (auto reason = readCommands(content.substr(equals + 1), rule.commands))
            return fail(*reason);
        parsed.rules.push_back(std::move(rule));
    }
    return parsed;
}

Sudoers::Verdict Sudoers::check(const std::vector<SudoersRule>& rules, const SudoUser& user,
                                std::string_view path, const std::vector<std::string>& arguments) {
    // Later matches overwrite earlier ones, and no match leaves notAllowed. After "alice ALL =
    // (ALL) ALL" and then "alice ALL = NOPASSWD: /bin/ls", /bin/ls is allowed and everything else
    // needsPassword.
    Verdict verdict = Verdict::notAllowed;
    for (const auto& rule : rules) {
        if (!matchesUser(rule.users, user) || !matchesHost(rule.hosts))
            continue;
        for (const auto& command : rule.commands) {
            if (matchesRunAs(command.runAs) && matchesCommand(command, path, arguments))
                verdict = command.needsPassword ? Verdict::needsPassword : Verdict::allowed;
        }
    }
    return verdict;
}

// The run-as list and the command are ignored; any NOPASSWD command in a rule that matches the
// user and host is enough.
bool Sudoers::hasPasswordlessEntry(const std::vector<SudoersRule>& rules, const SudoUser& user) {
    for (const auto& rule : rules) {
        if (!matchesUser(rule.users, user) || !matchesHost(rule.hosts))
            continue;
        for (const auto& command : rule.commands) {
            if (!command.needsPassword)
                return true;
        }
    }
    return false;
}

} // namespace macsim
