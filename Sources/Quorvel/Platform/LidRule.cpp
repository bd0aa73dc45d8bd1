/*
 * Builds AppleScript sources that run shell commands with administrator rights and hands them to
 * the main queue. There the script runs and its outcome becomes the completion's error text.
 * install first builds the sudoers line for the current account name. If that line cannot be
 * built, it reports the refusal through the main queue instead of prompting.
 */
#include "Quorvel/Platform/LidRule.hpp"

#include "MacSim/AppleScript.hpp"
#include "MacSim/Foundation.hpp"
#include "QuorvelCore/Lid/LidScripts.hpp"

namespace quorvel {

namespace {

/// The command as the inside of an AppleScript string literal.
std::string escapedForAppleScript(std::string_view command) {
    // Each character is handled once, so a quote in the command becomes \" and a backslash becomes
    // \\, and neither can end the AppleScript string literal early.
    std::string escaped;
    for (char c : command) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '"')
            escaped += "\\\"";
        else
            escaped += c;
    }
    return escaped;
}

/// The scripting service's outcome as the completion's error text.
std::optional<std::string> runScript(const std::string& source) {
    const auto script = macsim::NSAppleScript::withSource(source);
    if (!script)
        return std::string(LidRule::failedText);
    std::optional<macsim::AppleScriptError> error;
    if (script->executeAndReturnError(error))
        return std::nullopt;
    // An error numbered -128 yields the cancelled text. Other errors use their message when they
    // have one, else the generic failure text.
    if (error && error->number == -128)
        return std::string(LidRule::cancelledText);
    if (error && error->message)
        return error->message;
    return std::string(LidRule::failedText);
}

} // namespace

const std::array<std::string, 2>& LidRule::commands() {
    return LidScripts::ruleCommands();
}

std::string LidRule::installCommand(std::string_view ruleLine) {
    return "t=$(/usr/bin/mktemp /tmp/quorvel-sudoers.XXXXXX) && /bin/echo '" + std::string(ruleLine) +
           "' > \"$t\" && /usr/sbin/visudo -cf \"$t\" >/dev/null && /usr/bin/install -m 0440 -o root -g "
           "wheel \"$t\" " +
           std::string(ruleFile) + "; s=$?; /bin/rm -f \"$t\"; exit $s";
}

std::string LidRule::scriptSource(std::string_view command, std::string_view prompt) {
    return "do shell script \"" + escapedForAppleScript(command) + "\" with prompt \"" + std::string(prompt) +
           "\" with administrator privileges";
}

void LidRule::install(const MainQueue& main, Completion completion) {
    const auto line = LidScripts::ruleLine(macsim::NSUserName());
    // The refusal also goes through the main queue, so the completion is never called before
    // install returns.
    if (!line) {
        main([completion = std::move(completion)] {
            if (completion)
                completion(std::string(refusedAccountText));
        });
        return;
    }
    runPrivileged(installCommand(*line), std::string(installPrompt), main, std::move(completion));
}

void LidRule::runPrivileged(const std::string& command, const std::string& prompt, const MainQueue& main,
                            Completion completion) {
    main([source = scriptSource(command, prompt), completion = std::move(completion)] {
        // The prompt is modal: the main thread waits here until the owner answers.
        const auto error = runScript(source);
        if (completion)
            completion(error);
    });
}

} // namespace quorvel
