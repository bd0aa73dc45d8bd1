/*
 * Runs the single kind of script the simulated scripting service accepts. Parser walks the source
 * once with a cursor, matching keywords and quoted strings into a ShellScript.
 * executeAndReturnError turns that ShellScript into a prompt on the current SimMac, for
 * administrator scripts only, and then a shell command. The command's exit status and output
 * become either the result or an AppleScriptError. Trailing line feeds are trimmed from the output
 * in both cases.
 */
#include "MacSim/AppleScript.hpp"

#include <cctype>
#include <string_view>

#include "MacSim/SimMac.hpp"

namespace macsim {

namespace {

struct ShellScript {
    std::string command;
    std::optional<std::string> prompt;
    bool administrator = false;
};

class Parser {
public:
    explicit Parser(std::string_view source) : text(source) {}

    // The "with" clauses may come in any order and may repeat, and a later prompt replaces an
    // earlier one. Anything left after them other than whitespace, such as a trailing semicolon,
    // fails the whole parse.
    std::optional<ShellScript> shellScript() {
        ShellScript script;
        if (!word("do") || !word("shell") || !word("script"))
            return std::nullopt;
        auto command = string();
        if (!command)
            return std::nullopt;
        script.command = std::move(*command);
        while (word("with")) {
            if (word("prompt")) {
                script.prompt = string();
                if (!script.prompt)
                    return std::nullopt;
            } else if (word("administrator") && word("privileges")) {
                script.administrator = true;
            } else {
                return std::nullopt;
            }
        }
        skipSpace();
        return position == text.size() ? std::optional(script) : std::nullopt;
    }

private:
    void skipSpace() {
        while (position < text.size() && (text[position] == ' ' || text[position] == '\t' ||
                                          text[position] == '\n' || text[position] == '\r'))
            ++position;
    }
    // A match must end at a word boundary: "dos" does not match "do", because the character after
    // the keyword is alphanumeric. On a failed match the cursor stays after the skipped
    // whitespace.
    bool word(std::string_view expected) {
        skipSpace();
        if (text.substr(position, expected.size()) != expected)
            return false;
        const auto after = position + expected.size();
        if (after < text.size() && std::isalnum(static_cast<unsigned char>(text[after])))
            return false;
        position = after;
        return true;
    }
    /// A string literal: backslash escapes a quote, a backslash, and n, r, t.
    std::optional<std::string> string() {
        skipSpace();
        if (position >= text.size() || text[position] != '"')
            return std::nullopt;
        std::string value;
        for (++position; position < text.size(); ++position) {
            const char c = text[position];
            if (c == '"') {
                ++position;
                return value;
            }
            // A backslash as the last character is kept as it is, and the loop then ends without a
            // closing quote. Any other escaped character stands for itself, so \q gives q.
            if (c == '\\' && position + 1 < text.size()) {
                const char next = text[++position];
                value += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next;
            } else {
                value += c;
            }
        }
        // The source ended before a closing quote.
        return std::nullopt;
    }

    std::string_view text;
    std::size_t position = 0;
};

// Strips every trailing CR and LF, so "ok\r\n\n" becomes "ok"; other trailing whitespace stays.
std::string withoutTrailingLineFeeds(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

} // namespace

std::optional<NSAppleScript> NSAppleScript::withSource(std::string source) {
    auto mac = SimMac::current();
    if (!mac)
        return std::nullopt;
    return NSAppleScript(std::move(source), std::move(mac));
}

std::optional<std::string>
NSAppleScript::executeAndReturnError(std::optional<AppleScriptError>& error) const {
    // Cleared first, so a success leaves no earlier error behind.
    error.reset();
    const auto script = Parser(text).shellScript();
    if (!script) {
        error = AppleScriptError{-2741, "Expected “do shell script” but found something else."};
        return std::nullopt;
    }
    if (script->administrator) {
        // The prompt is recorded before its scripted answer is read, with empty text when the
        // script gave none. Commands without administrator privileges never prompt.
        mac->notePrompt({script->prompt.value_or(""), script->command});
        switch (mac->promptAnswer()) {
        case PromptAnswer::cancel:
            error = AppleScriptError{-128, "User canceled."};
            return std::nullopt;
        case PromptAnswer::wrongPassword:
            error =
                AppleScriptError{-60005, "The administrator user name or password was incorrect. (-60005)"};
            return std::nullopt;
        case PromptAnswer::accept:
            break;
        }
    }
    const auto result = mac->runShellCommand(script->command, script->administrator);
    if (result.status != 0) {
        // A failing command's message is its trimmed output, or a fixed sentence when that output
        // is empty; the error number is the exit status.
        const auto output = withoutTrailingLineFeeds(result.output);
        error = AppleScriptError{result.status,
                                 output.empty() ? "The command exited with a non-zero status." : output};
        return std::nullopt;
    }
    return withoutTrailingLineFeeds(result.output);
}

} // namespace macsim
