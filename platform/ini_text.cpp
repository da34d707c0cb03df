#include "platform/ini_text.h"

#include <algorithm>
#include <cstddef>

namespace platform::ini
{

namespace
{

constexpr std::string_view utf8Signature = "\xEF\xBB\xBF";

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lowerAscii(x) == lowerAscii(y);
           });
}

// Offsets into the whole text.
struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
};

Span trimmed(std::string_view text, Span s)
{
    while (s.begin < s.end && isBlank(text[s.begin]))
        ++s.begin;
    while (s.end > s.begin && isBlank(text[s.end - 1]))
        --s.end;
    return s;
}

std::string_view of(std::string_view text, Span s)
{
    return text.substr(s.begin, s.end - s.begin);
}

enum class Kind { Other, Section, Key };

struct Line {
    Span content;         // the line without its line end
    std::size_t next = 0; // where the next line starts
    Kind kind = Kind::Other;
    bool namedSection = false; // a section header with its ']'
    Span name;                 // section or key name
    Span value;                // a key's value
};

Line classify(std::string_view text, Span content, std::size_t next)
{
    Line line;
    line.content = content;
    line.next = next;
    const Span body = trimmed(text, content);
    if (body.begin == body.end)
        return line;
    const char first = text[body.begin];
    if (first == ';' || first == '#')
        return line;
    if (first == '[') {
        line.kind = Kind::Section;
        const std::size_t close = of(text, body).find(']');
        if (close != std::string_view::npos) {
            line.namedSection = true;
            line.name = trimmed(text, {body.begin + 1, body.begin + close});
        }
        return line;
    }
    const std::size_t equals = of(text, content).find('=');
    if (equals == std::string_view::npos)
        return line;
    line.name = trimmed(text, {content.begin, content.begin + equals});
    if (line.name.begin == line.name.end)
        return line;
    line.kind = Kind::Key;
    line.value = trimmed(text, {content.begin + equals + 1, content.end});
    return line;
}

std::vector<Line> linesOf(std::string_view text)
{
    std::vector<Line> lines;
    std::size_t begin =
        text.substr(0, utf8Signature.size()) == utf8Signature ? utf8Signature.size() : 0;
    while (begin < text.size()) {
        std::size_t end = begin;
        while (end < text.size() && !isLineEnd(text[end]))
            ++end;
        std::size_t next = end;
        if (next < text.size())
            next += text.compare(next, 2, "\r\n") == 0 ? 2 : 1;
        lines.push_back(classify(text, {begin, end}, next));
        begin = next;
    }
    return lines;
}

// Calls `f(line, inSection)` for every line, inSection telling whether the line lies in a
// section named `section` (its header included); stops when f returns true.
template <class F>
void walk(std::string_view text, const std::vector<Line> &lines, std::string_view section, F &&f)
{
    bool inSection = false;
    for (const Line &line : lines) {
        if (line.kind == Kind::Section)
            inSection = line.namedSection && sameName(of(text, line.name), section);
        if (f(line, inSection))
            return;
    }
}

const Line *findKey(std::string_view text, const std::vector<Line> &lines, std::string_view section,
                    std::string_view key)
{
    const Line *found = nullptr;
    walk(text, lines, section, [&](const Line &line, bool inSection) {
        if (inSection && line.kind == Kind::Key && sameName(of(text, line.name), key))
            found = &line;
        return found != nullptr;
    });
    return found;
}

std::string_view lineEndOf(std::string_view text, const std::vector<Line> &lines)
{
    for (const Line &line : lines) {
        if (line.next > line.content.end)
            return text.substr(line.content.end, line.next - line.content.end);
    }
    return "\n";
}

bool hasBlankEdge(std::string_view s)
{
    return !s.empty() && (isBlank(s.front()) || isBlank(s.back()));
}

bool hasLineBreakOrNul(std::string_view s)
{
    return s.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos;
}

} // namespace

std::optional<std::string> value(std::string_view text, std::string_view section,
                                 std::string_view key)
{
    const std::vector<Line> lines = linesOf(text);
    if (const Line *line = findKey(text, lines, section, key))
        return std::string(of(text, line->value));
    return std::nullopt;
}

std::vector<std::string> keys(std::string_view text, std::string_view section)
{
    std::vector<std::string> names;
    walk(text, linesOf(text), section, [&](const Line &line, bool inSection) {
        const std::string_view name = of(text, line.name);
        if (inSection && line.kind == Kind::Key &&
            std::none_of(names.begin(), names.end(),
                         [&](const std::string &n) { return sameName(n, name); }))
            names.emplace_back(name);
        return false;
    });
    return names;
}

bool storable(std::string_view section, std::string_view key, std::string_view value)
{
    if (hasLineBreakOrNul(section) || hasLineBreakOrNul(key) || hasLineBreakOrNul(value))
        return false;
    if (section.find(']') != std::string_view::npos || hasBlankEdge(section))
        return false;
    if (key.empty() || key.find('=') != std::string_view::npos || hasBlankEdge(key) ||
        key.front() == '[' || key.front() == ';' || key.front() == '#')
        return false;
    return !hasBlankEdge(value);
}

std::string withValue(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value)
{
    const std::vector<Line> lines = linesOf(text);
    std::string result(text);
    if (const Line *line = findKey(text, lines, section, key)) {
        // The blanks between '=' and the value stay; the old value and what trails it go.
        const std::size_t from = line->value.begin;
        result.replace(from, line->content.end - from, value);
        return result;
    }

    const std::string_view lineEnd = lineEndOf(text, lines);
    const Line *after = nullptr; // the line the new key follows
    bool sectionSeen = false;
    walk(text, lines, section, [&](const Line &line, bool inSection) {
        if (line.kind == Kind::Section && sectionSeen)
            return true; // past the first section of that name
        if (inSection && (line.kind == Kind::Key || !sectionSeen)) {
            after = &line;
            sectionSeen = true;
        }
        return false;
    });

    std::string added;
    std::size_t at = text.size();
    if (after)
        at = after->next;
    if (at == text.size() && !lines.empty() && lines.back().next == lines.back().content.end)
        added += lineEnd; // the last line had none
    if (!after) {
        added += '[';
        added += section;
        added += ']';
        added += lineEnd;
    }
    added += key;
    added += '=';
    added += value;
    added += lineEnd;
    result.insert(at, added);
    return result;
}

} // namespace platform::ini
