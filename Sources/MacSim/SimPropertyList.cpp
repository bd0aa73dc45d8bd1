/*
 * Writes a flat dictionary as an XML property list and reads one back in two passes. tokenize
 * splits the text into open, close and empty tags and unescaped text, dropping comments, the
 * declaration and the document type. Reader then walks those tokens as key and value pairs of the
 * top-level dictionary. Output keys follow the map's sorted order.
 */
#include "MacSim/SimPropertyList.hpp"

#include <charconv>
#include <cstdio>
#include <vector>

namespace macsim {

namespace {

// A tag or a run of text. Attributes are not kept.
struct Token {
    enum class Kind { open, close, empty, text };
    Kind kind = Kind::text;
    std::string value; // the element's name, or the text
};

// Only &, < and > are replaced, which is enough for text inside elements.
std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Only the five named entities are known. Any other "&" sequence, such as a numeric reference or a
// lone "&", fails the whole parse. Example: "a&amp;b" gives "a&b", while "a&#38;" gives none.
std::optional<std::string> unescaped(std::string_view text) {
    static const std::pair<std::string_view, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        bool known = false;
        for (auto [entity, c] : entities) {
            if (text.substr(i).starts_with(entity)) {
                out += c;
                i += entity.size();
                known = true;
                break;
            }
        }
        if (!known)
            return std::nullopt;
    }
    return out;
}

std::optional<std::vector<Token>> tokenize(std::string_view text) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '<') {
            std::size_t end = text.find('<', i);
            // When no "<" follows, npos as the length takes the rest of the text.
            std::string_view piece = text.substr(i, end == std::string_view::npos ? end : end - i);
            auto value = unescaped(piece);
            if (!value)
                return std::nullopt;
            tokens.push_back({Token::Kind::text, *value});
            i = end == std::string_view::npos ? text.size() : end;
            continue;
        }
        // Comments are handled before the search for ">", so a ">" inside a comment does not end
        // it early.
        if (text.substr(i).starts_with("<!--")) {
            std::size_t end = text.find("-->", i);
            if (end == std::string_view::npos)
                return std::nullopt;
            i = end + 3;
            continue;
        }
        std::size_t end = text.find('>', i);
        if (end == std::string_view::npos)
            return std::nullopt;
        std::string_view inside = text.substr(i + 1, end - i - 1);
        i = end + 1;
        if (inside.starts_with('?') || inside.starts_with('!'))
            continue; // the XML declaration and the document type
        Token token;
        if (inside.starts_with('/')) {
            token.kind = Token::Kind::close;
            inside.remove_prefix(1);
        } else if (inside.ends_with('/')) {
            token.kind = Token::Kind::empty;
            inside.remove_suffix(1);
        } else {
            token.kind = Token::Kind::open;
        }
        // The name ends at the first blank: `plist version="1.0"` gives "plist".
        token.value = std::string(inside.substr(0, inside.find_first_of(" \t\r\n")));
        tokens.push_back(std::move(token));
    }
    return tokens;
}

class Reader {
public:
    explicit Reader(std::vector<Token> tokens) : tokens(std::move(tokens)) {}

    // The plist wrapper is optional. Reading stops at the first closing dict, and later tokens are
    // ignored. If the tokens run out first, the key read fails and gives none.
    std::optional<PropertyDictionary> document() {
        if (at(Token::Kind::open, "plist"))
            ++position;
        if (!at(Token::Kind::open, "dict"))
            return std::nullopt;
        ++position;
        PropertyDictionary dictionary;
        while (!at(Token::Kind::close, "dict")) {
            // Each entry must begin with a key. Any other token there fails the document.
            auto key = simple("key");
            if (!key)
                return std::nullopt;
            skipBlank();
            if (position >= tokens.size())
                return std::nullopt;
            const Token& start = tokens[position];
            // Booleans are read only in the empty form. "<true></true>" is an open tag and is
            // skipped by skipElement.
            if (start.kind == Token::Kind::empty && (start.value == "true" || start.value == "false")) {
                // A key given twice keeps its last value.
                dictionary[*key] = start.value == "true";
                ++position;
            } else if (start.value == "string") {
                auto text = simple("string");
                if (!text)
                    return std::nullopt;
                dictionary[*key] = *text;
            } else if (start.value == "integer" || start.value == "real") {
                auto text = simple(start.value);
                // Integers go to int64 and reals to double. The whole text must be consumed, so "
                // 5", "+5" and "5x" all fail the document. An integer beyond int64's range fails
                // too.
                auto number = text ? this->number(*text, start.value == "integer") : std::nullopt;
                if (!number)
                    return std::nullopt;
                dictionary[*key] = *number;
            } else if (!skipElement()) {
                return std::nullopt;
            }
        }
        return dictionary;
    }

private:
    /// Blank text between elements is layout, not content.
    void skipBlank() {
        // Moves past text tokens that hold only spaces, tabs and line breaks.
        while (position < tokens.size() && tokens[position].kind == Token::Kind::text &&
               tokens[position].value.find_first_not_of(" \t\r\n") == std::string::npos)
            ++position;
    }

    // Skips blank text even when the answer is false, so the position may move.
    bool at(Token::Kind kind, std::string_view name) {
        skipBlank();
        return position < tokens.size() && tokens[position].kind == kind && tokens[position].value == name;
    }

    /// An element holding text only: <name>text</name>, <name></name> or <name/>.
    std::optional<std::string> simple(const std::string& name) {
        if (at(Token::Kind::empty, name)) {
            ++position;
            return std::string();
        }
        if (!at(Token::Kind::open, name))
            return std::nullopt;
        ++position;
        std::string text;
        // Takes at most one text token, so "<string></string>" gives an empty text.
        if (position < tokens.size() && tokens[position].kind == Token::Kind::text)
            text = tokens[position++].value;
        if (!at(Token::Kind::close, name))
            return std::nullopt;
        ++position;
        return text;
    }

    std::optional<PropertyValue> number(const std::string& text, bool integer) const {
        const char* first = text.data();
        const char* last = text.data() + text.size();
        if (integer) {
            std::int64_t value = 0;
            auto [end, error] = std::from_chars(first, last, value);
            if (error != std::errc() || end != last)
                return std::nullopt;
            return value;
        }
        double value = 0;
        auto [end, error] = std::from_chars(first, last, value);
        if (error != std::errc() || end != last)
            return std::nullopt;
        return value;
    }

    bool skipElement() {
        skipBlank();
        if (position >= tokens.size())
            return false;
        if (tokens[position].kind == Token::Kind::empty) {
            ++position;
            return true;
        }
        if (tokens[position].kind != Token::Kind::open)
            return false;
        // Opens and closes of any name move the depth; empty tags and text do not. Example:
        // "<array><string>a</string></array>" goes 1, 2, 1, 0 and stops after "</array>".
        int depth = 0;
        while (position < tokens.size()) {
            const Token& token = tokens[position++];
            if (token.kind == Token::Kind::open)
                ++depth;
            else if (token.kind == Token::Kind::close && --depth == 0)
                return true;
        }
        // The tokens ended before the element closed.
        return false;
    }

    std::vector<Token> tokens;
    std::size_t position = 0;
};

} // namespace

std::string SimPropertyList::xml(const PropertyDictionary& dictionary) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                      "<plist version=\"1.0\">\n<dict>\n";
    for (const auto& [key, value] : dictionary) {
        // Each entry is a tab-indented key line followed by a tab-indented value line.
        out += "\t<key>" + escaped(key) + "</key>\n\t";
        if (auto text = std::get_if<std::string>(&value)) {
            out += "<string>" + escaped(*text) + "</string>";
        } else if (auto integer = std::get_if<std::int64_t>(&value)) {
            out += "<integer>" + std::to_string(*integer) + "</integer>";
        } else if (auto real = std::get_if<double>(&value)) {
            char buffer[64];
            // to_chars writes the shortest text that reads back to the same double. Example: 1.0
            // becomes "1", which parse still returns as a double because it sits in a real
            // element.
            auto end = std::to_chars(buffer, buffer + sizeof buffer, *real).ptr;
            out += "<real>" + std::string(buffer, end) + "</real>";
        } else {
            // bool is the only alternative left in the variant.
            out += std::get<bool>(value) ? "<true/>" : "<false/>";
        }
        out += "\n";
    }
    out += "</dict>\n</plist>\n";
    return out;
}

std::optional<PropertyDictionary> SimPropertyList::parse(std::string_view text) {
    // A tokenizing failure, such as an unknown entity or an unclosed tag, gives none before any
    // reading.
    auto tokens = tokenize(text);
    if (!tokens)
        return std::nullopt;
    return Reader(std::move(*tokens)).document();
}

} // namespace macsim
