#pragma once

#include <string>
#include <string_view>

namespace dispatch {

/// Text written so that it stays on one line and shows every byte, as the log writes its messages and
/// the owner's console its labels: "\n", "\r" and "\t" for line feed, carriage return and tab, "\xHH"
/// (two lower-case hex digits) for the other C0 controls and DEL. All else is kept byte for byte, UTF-8
/// included (its multi-byte sequences hold no byte below 0x80).
struct EscapedText {
    enum class Quoting {
        /// Backslashes and quotes are kept, so text without controls is written as it is: a log
        /// message stays as readable as it was written, and nothing reads it back.
        none,
        /// For text between double quotes: backslashes and double quotes are escaped too, so the text
        /// reads back exactly (bash's $'…' takes it as written).
        doubleQuotes,
    };

    static void append(std::string& into, std::string_view text, Quoting quoting = Quoting::none);
    static std::string of(std::string_view text, Quoting quoting = Quoting::none);
};

} // namespace dispatch
