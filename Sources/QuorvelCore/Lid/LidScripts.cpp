/*
 * Builds the command strings, sudoers line, crash marker and guard script for lid mode, and reads
 * values back from a marker. `marker` writes a fixed JSON-like text, `value` and `isStale` parse
 * it back, and `guardScript` joins fixed pieces and quoted values into one shell line that reads
 * the same marker with sed. `ruleLine` rejects any account name that sudoers would parse as
 * something other than that account.
 */
#include "QuorvelCore/Lid/LidScripts.hpp"

#include <limits>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "QuorvelCore/Support/Numeric.hpp"

namespace quorvel {

namespace {

constexpr std::string_view accountCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-";

bool isCapital(char c) {
    return c >= 'A' && c <= 'Z';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

/// sudoers reads a word of capitals, digits and underscores that starts with a capital as an alias
/// (and ALL as everyone), never as the account of that name.
bool readsAsAlias(std::string_view name) {
    // ADMIN_2 reads as an alias and is refused; Admin passes because a lowercase letter follows
    // the capital.
    if (name.empty() || !isCapital(name.front()))
        return false;
    for (char c : name) {
        if (!isCapital(c) && !isDigit(c) && c != '_')
            return false;
    }
    return true;
}

/// sudoers reads these words at the start of a line as a setting or an alias definition, so a rule
/// for an account of that name is a syntax error.
bool isLineKeyword(std::string_view name) {
    // Compared case-sensitively, so defaults passes while Defaults is refused.
    for (std::string_view keyword :
         {"Defaults", "Host_Alias", "User_Alias", "Runas_Alias", "Cmnd_Alias", "Cmd_Alias"}) {
        if (name == keyword)
            return true;
    }
    return false;
}

/// A decimal Int32: an optional sign, then ASCII digits only, nothing else, no overflow.
std::optional<std::int32_t> readInt32(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    // Checked on each digit, so a long run of digits stops before the int64 could overflow. The
    // magnitude may reach one past the Int32 maximum so that -2147483648 fits.
    std::int64_t magnitude = 0;
    for (char c : text) {
        if (!isDigit(c))
            return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1)
            return std::nullopt;
    }
    std::int64_t value = negative ? -magnitude : magnitude;
    // +2147483648 passes the loop bound but is refused here.
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// The pieces of the guard script between the values it is built from.
constexpr std::string_view guardRead =
    R"TXT(; [ -f "$m" ] || exit 0; pid=$(/usr/bin/sed -n 's/.*"pid": *\([0-9]*\).*/\1/p' "$m"); )TXT"
    R"TXT(end=$(/usr/bin/sed -n 's/.*"until": *\([0-9]*\).*/\1/p' "$m"); )TXT"
    R"TXT(boot=$(/usr/bin/sed -n 's/.*"boot": *"\([^"]*\)".*/\1/p' "$m"); now=$(/bin/date +%s); )TXT"
    R"TXT(if [ -n "$pid" ] && [ "$boot" = "$()TXT";
constexpr std::string_view guardAlive =
    R"TXT()" ] && [ "$now" -le "$((${end:-0} + 120))" ] &&    /bin/ps -p "$pid" -o comm= 2>/dev/null | /usr/bin/grep -q )TXT";
constexpr std::string_view guardKeep = "; then exit 0; fi; ";
constexpr std::string_view guardRemove = R"TXT( && /bin/rm -f "$m" && /bin/rm -f )TXT";
constexpr std::string_view guardUnload = " && ";
constexpr std::string_view defaultUnload = "/bin/launchctl bootout gui/$(/usr/bin/id -u)/";

} // namespace

const std::array<std::string, 2>& LidScripts::ruleCommands() {
    static const std::array<std::string, 2> commands{"/usr/bin/pmset -a disablesleep 1",
                                                     "/usr/bin/pmset -a disablesleep 0"};
    return commands;
}

const std::string& LidScripts::restoreCommand() {
    // -n makes sudo fail rather than prompt, so this works only through the NOPASSWD rule.
    static const std::string command = "/usr/bin/sudo -n /usr/bin/pmset -a disablesleep 0";
    return command;
}

const std::string& LidScripts::bootSessionCommand() {
    static const std::string command = "/usr/sbin/sysctl -n kern.bootsessionuuid";
    return command;
}

std::optional<std::string> LidScripts::ruleLine(std::string_view user) {
    if (user.empty())
        return std::nullopt;
    // Bytes of a non-ASCII scalar are all outside the set, so a byte test covers every scalar.
    if (user.find_first_not_of(accountCharacters) != std::string_view::npos)
        return std::nullopt;
    if (readsAsAlias(user) || isLineKeyword(user))
        return std::nullopt;
    const auto& commands = ruleCommands();
    // For alice: alice ALL=(root) NOPASSWD: followed by both pmset commands, joined by a comma and
    // a space.
    return std::string(user) + " ALL=(root) NOPASSWD: " + commands[0] + ", " + commands[1];
}

std::string LidScripts::marker(std::int32_t pid, Date until, std::string_view boot) {
    const std::int64_t seconds = saturatingInt64(until.unixSeconds());
    // The guard script reads this with sed patterns, so pid and until must stay bare digits and
    // boot must stay in double quotes.
    return "{ \"pid\": " + std::to_string(pid) + ", \"until\": " + std::to_string(seconds) +
           ", \"boot\": \"" + std::string(boot) + "\" }\n";
}

std::optional<std::string> LidScripts::value(std::string_view key, std::string_view marker) {
    std::string needle = "\"";
    needle.append(key).append("\":");
    const auto found = marker.find(needle);
    if (found == std::string_view::npos)
        return std::nullopt;
    std::size_t position = found + needle.size();
    // Spaces after the colon are skipped, just as the sed patterns allow.
    while (position < marker.size() && marker[position] == ' ')
        ++position;
    // A quoted value runs to the next quote, or to the end of the text when none closes it; an
    // empty boot gives an empty string, not none.
    if (position < marker.size() && marker[position] == '"') {
        const std::size_t start = position + 1;
        const auto end = marker.find('"', start);
        return std::string(
            marker.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    }
    // The longest run of characters Unicode calls numeric; a sign ends it.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(marker.data());
    const auto length = static_cast<std::int32_t>(marker.size());
    auto offset = static_cast<std::int32_t>(position);
    std::int32_t runEnd = offset;
    while (offset < length) {
        UChar32 scalar = 0;
        // U8_NEXT advances offset over one scalar and gives a negative scalar on a malformed
        // sequence, which ends the run. For "pid": 123, the result is 123.
        U8_NEXT(bytes, offset, length, scalar);
        if (scalar < 0 || u_getIntPropertyValue(scalar, UCHAR_NUMERIC_TYPE) == U_NT_NONE)
            break;
        runEnd = offset;
    }
    // No numeric character right after the key, as with a value of -5, gives none.
    if (runEnd == static_cast<std::int32_t>(position))
        return std::nullopt;
    return std::string(marker.substr(position, static_cast<std::size_t>(runEnd) - position));
}

bool LidScripts::isStale(std::string_view marker, std::int32_t pid, const std::optional<std::string>& boot) {
    const auto pidText = value("pid", marker);
    // A missing or unreadable pid reads as 0, so the marker is stale unless pid is also 0.
    const std::int32_t markedPid = pidText ? readInt32(*pidText).value_or(0) : 0;
    if (markedPid != pid)
        return true;
    // With the current boot unknown, only the pid decides; a known boot needs an equal marked
    // boot.
    if (!boot)
        return false;
    const auto markedBoot = value("boot", marker);
    return !markedBoot || *markedBoot != *boot;
}

std::string LidScripts::shellQuoted(std::string_view value) {
    std::string quoted = "'";
    // it's becomes 'it'\''s': the quote closes, an escaped quote follows, and a new quote opens.
    for (char c : value) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

// The script sets m to the marker path and exits when there is no marker. It reads pid, until and
// boot with sed and exits untouched while the boot matches, now is at most 120 seconds past the
// end, and ps shows the marked pid running processName. Otherwise it runs restore, removes the
// marker and the plist, then unloads the agent. bootSession runs inside a command substitution.
std::string LidScripts::guardScript(std::string_view marker, std::string_view plist, std::string_view label,
                                    std::string_view processName, std::string_view restore,
                                    std::string_view bootSession, const std::optional<std::string>& unload) {
    std::string script = "m=";
    script += shellQuoted(marker);
    script += guardRead;
    script += bootSession;
    script += guardAlive;
    // The trailing $ makes grep match only command names that end in processName.
    script += shellQuoted(std::string(processName) + "$");
    script += guardKeep;
    script += restore;
    script += guardRemove;
    script += shellQuoted(plist);
    script += guardUnload;
    // Without an explicit unload, the agent boots itself out of the current user's GUI domain by
    // its label.
    if (unload)
        script += *unload;
    else
        script += std::string(defaultUnload) + std::string(label);
    return script;
}

} // namespace quorvel
