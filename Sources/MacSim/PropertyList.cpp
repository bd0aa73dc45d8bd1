#include "MacSim/PropertyList.hpp"

#include <algorithm>
#include <charconv>

namespace macsim {

namespace {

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

void appendUtf8(std::string& out, std::uint32_t scalar) {
    if (scalar < 0x80) {
        out += static_cast<char>(scalar);
    } else if (scalar < 0x800) {
        out += static_cast<char>(0xC0 | (scalar >> 6));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else if (scalar < 0x10000) {
        out += static_cast<char>(0xE0 | (scalar >> 12));
        out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (scalar >> 18));
        out += static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    }
}

std::optional<std::string> unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const auto end = text.find(';', i);
        if (end == std::string_view::npos)
            return std::nullopt;
        const auto entity = text.substr(i + 1, end - i - 1);
        if (entity == "amp")
            out += '&';
        else if (entity == "lt")
            out += '<';
        else if (entity == "gt")
            out += '>';
        else if (entity == "quot")
            out += '"';
        else if (entity == "apos")
            out += '\'';
        else if (entity.starts_with("#")) {
            const bool hex = entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X');
            const auto digits = entity.substr(hex ? 2 : 1);
            std::uint32_t scalar = 0;
            const auto [rest, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), scalar, hex ? 16 : 10);
            if (error != std::errc() || rest != digits.data() + digits.size() || scalar > 0x10FFFF ||
                (scalar >= 0xD800 && scalar <= 0xDFFF))
                return std::nullopt;
            appendUtf8(out, scalar);
        } else {
            return std::nullopt;
        }
        i = end;
    }
    return out;
}

void write(const PropertyList& value, int depth, std::string& out) {
    const std::string indent(static_cast<std::size_t>(depth), '\t');
    switch (value.kind) {
    case PropertyList::Kind::string:
        out += indent + "<string>" + escaped(value.string) + "</string>\n";
        break;
    case PropertyList::Kind::integer:
        out += indent + "<integer>" + std::to_string(value.integer) + "</integer>\n";
        break;
    case PropertyList::Kind::boolean:
        out += indent + (value.boolean ? "<true/>\n" : "<false/>\n");
        break;
    case PropertyList::Kind::array:
        if (value.array.empty()) {
            out += indent + "<array/>\n";
            break;
        }
        out += indent + "<array>\n";
        for (const auto& item : value.array)
            write(item, depth + 1, out);
        out += indent + "</array>\n";
        break;
    case PropertyList::Kind::dictionary: {
        if (value.dictionary.empty()) {
            out += indent + "<dict/>\n";
            break;
        }
        auto entries = value.dictionary;
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        out += indent + "<dict>\n";
        for (const auto& [key, item] : entries) {
            out += indent + "\t<key>" + escaped(key) + "</key>\n";
            write(item, depth + 1, out);
        }
        out += indent + "</dict>\n";
        break;
    }
    }
}

/// A reader of the XML subset the writer produces (any white space between elements).
class Reader {
public:
    explicit Reader(std::string_view xml) : text(xml) {}

    std::optional<PropertyList> document() {
        skipProlog();
        if (!consume("<plist"))
            return std::nullopt;
        const auto close = text.find('>', position);
        if (close == std::string_view::npos)
            return std::nullopt;
        position = close + 1;
        auto root = value();
        skipSpace();
        if (!root || !consume("</plist>"))
            return std::nullopt;
        skipSpace();
        return position == text.size() ? root : std::nullopt;
    }

private:
    void skipSpace() {
        while (position < text.size() && (text[position] == ' ' || text[position] == '\t' ||
                                          text[position] == '\n' || text[position] == '\r'))
            ++position;
    }
    bool consume(std::string_view token) {
        skipSpace();
        if (text.substr(position, token.size()) != token)
            return false;
        position += token.size();
        return true;
    }
    void skipProlog() {
        while (true) {
            skipSpace();
            const auto rest = text.substr(position);
            std::string_view end;
            if (rest.starts_with("<?"))
                end = "?>";
            else if (rest.starts_with("<!--"))
                end = "-->";
            else if (rest.starts_with("<!"))
                end = ">";
            else
                return;
            const auto found = text.find(end, position);
            if (found == std::string_view::npos)
                return;
            position = found + end.size();
        }
    }
    std::optional<std::string> textUntil(std::string_view closing) {
        const auto end = text.find(closing, position);
        if (end == std::string_view::npos)
            return std::nullopt;
        auto content = unescaped(text.substr(position, end - position));
        position = end + closing.size();
        return content;
    }

    std::optional<PropertyList> value() {
        if (consume("<string/>"))
            return PropertyList::text("");
        if (consume("<string>")) {
            auto content = textUntil("</string>");
            return content ? std::optional(PropertyList::text(*content)) : std::nullopt;
        }
        if (consume("<integer>")) {
            const auto content = textUntil("</integer>");
            std::int64_t number = 0;
            if (!content)
                return std::nullopt;
            const auto [rest, error] =
                std::from_chars(content->data(), content->data() + content->size(), number);
            if (error != std::errc() || rest != content->data() + content->size())
                return std::nullopt;
            return PropertyList::number(number);
        }
        if (consume("<true/>"))
            return PropertyList::flag(true);
        if (consume("<false/>"))
            return PropertyList::flag(false);
        if (consume("<array/>"))
            return PropertyList::list({});
        if (consume("<array>")) {
            std::vector<PropertyList> items;
            while (!consume("</array>")) {
                auto item = value();
                if (!item)
                    return std::nullopt;
                items.push_back(std::move(*item));
            }
            return PropertyList::list(std::move(items));
        }
        if (consume("<dict/>"))
            return PropertyList::dict({});
        if (consume("<dict>")) {
            std::vector<std::pair<std::string, PropertyList>> entries;
            while (!consume("</dict>")) {
                if (!consume("<key>"))
                    return std::nullopt;
                auto key = textUntil("</key>");
                auto item = key ? value() : std::nullopt;
                if (!item)
                    return std::nullopt;
                entries.emplace_back(std::move(*key), std::move(*item));
            }
            return PropertyList::dict(std::move(entries));
        }
        return std::nullopt;
    }

    std::string_view text;
    std::size_t position = 0;
};

} // namespace

PropertyList PropertyList::text(std::string value) {
    PropertyList item;
    item.string = std::move(value);
    return item;
}

PropertyList PropertyList::number(std::int64_t value) {
    PropertyList item;
    item.kind = Kind::integer;
    item.integer = value;
    return item;
}

PropertyList PropertyList::flag(bool value) {
    PropertyList item;
    item.kind = Kind::boolean;
    item.boolean = value;
    return item;
}

PropertyList PropertyList::list(std::vector<PropertyList> items) {
    PropertyList item;
    item.kind = Kind::array;
    item.array = std::move(items);
    return item;
}

PropertyList PropertyList::dict(std::vector<std::pair<std::string, PropertyList>> entries) {
    PropertyList item;
    item.kind = Kind::dictionary;
    item.dictionary = std::move(entries);
    return item;
}

const PropertyList* PropertyList::find(std::string_view key) const {
    if (kind != Kind::dictionary)
        return nullptr;
    for (const auto& [name, item] : dictionary) {
        if (name == key)
            return &item;
    }
    return nullptr;
}

std::string PropertyList::xml() const {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                      "<plist version=\"1.0\">\n";
    write(*this, 0, out);
    out += "</plist>\n";
    return out;
}

std::optional<PropertyList> PropertyList::fromXml(std::string_view xml) {
    return Reader(xml).document();
}

} // namespace macsim
