#include "platform/ini_text.h"

#include <algorithm>
#include <limits>

namespace platform::ini
{

namespace
{

constexpr std::string_view utf8Signature = "\xEF\xBB\xBF";
constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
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

bool hasBlankEdge(std::string_view s)
{
    return !s.empty() && (isBlank(s.front()) || isBlank(s.back()));
}

bool hasLineBreakOrNul(std::string_view s)
{
    return s.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos;
}

} // namespace

void Scanner::TrimmedPrefix::add(char c)
{
    if (isBlank(c)) {
        // Leading blanks go; the others count once a non-blank follows them.
        if (m_started && m_kept.size() + m_blanks.size() < m_cap)
            m_blanks += c;
        return;
    }
    m_started = true;
    m_kept += m_blanks;
    m_blanks.clear();
    if (m_kept.size() < m_cap)
        m_kept += c;
}

Scanner::Scanner(std::string_view section, std::string_view key, std::size_t maxValueLength,
                 bool listKeys)
    : m_section(section), m_key(key), m_maxValueLength(maxValueLength), m_listKeys(listKeys)
{
}

void Scanner::feed(std::string_view bytes)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        // Once the key is found nothing further changes an answer but the list of keys.
        if (m_found && !m_listKeys)
            return;
        if (!m_signatureDone) {
            holdSignature(bytes[at++]);
            continue;
        }
        const bool skipping = m_state == State::Rest || (m_state == State::Value && !m_takingValue);
        if (skipping && !m_carriageReturn) {
            // Nothing up to the line's end matters: go there at once.
            std::size_t end = at;
            while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
                ++end;
            if (end > at) {
                m_offset += end - at;
                m_lineOpen = true;
                at = end;
                continue;
            }
        }
        take(bytes[at++]);
    }
}

void Scanner::finish()
{
    if (m_found && !m_listKeys)
        return;
    if (!m_signatureDone)
        endSignature();
    if (m_carriageReturn) {
        m_carriageReturn = false;
        endLine(m_contentEnd, m_contentEnd + 1, "\r");
    } else if (m_lineOpen) {
        endLine(m_offset, m_offset, {});
    }
}

void Scanner::holdSignature(char c)
{
    if (c == utf8Signature[m_signature]) {
        if (++m_signature == utf8Signature.size()) {
            m_signatureDone = true;
            m_offset = utf8Signature.size();
        }
        return;
    }
    endSignature();
    take(c);
}

void Scanner::endSignature()
{
    // Not a signature after all: the bytes held back are text.
    m_signatureDone = true;
    for (std::size_t i = 0; i < m_signature; ++i)
        take(utf8Signature[i]);
}

void Scanner::take(char c)
{
    const std::uint64_t at = m_offset++;
    if (m_carriageReturn) {
        m_carriageReturn = false;
        if (c == '\n') {
            endLine(m_contentEnd, at + 1, "\r\n");
            return;
        }
        endLine(m_contentEnd, at, "\r");
    }
    if (c == '\n') {
        endLine(at, at + 1, "\n");
        return;
    }
    if (c == '\r') {
        m_carriageReturn = true;
        m_contentEnd = at;
        return;
    }
    m_lineOpen = true;
    switch (m_state) {
    case State::LineStart:
        if (isBlank(c))
            return;
        if (c == ';' || c == '#' || c == '=') { // a comment, or a key without a name
            m_state = State::Rest;
        } else if (c == '[') {
            m_state = State::SectionName;
            m_kind = Kind::UnnamedSection; // until its ']'
            m_name = TrimmedPrefix(m_section.size() + 1);
        } else {
            m_state = State::KeyName;
            // One byte more than the name looked for tells a longer name from it.
            m_name = TrimmedPrefix(m_listKeys && m_inSection ? unlimited : m_key.size() + 1);
            m_name.add(c);
        }
        return;
    case State::SectionName:
        if (c == ']') {
            m_kind = Kind::NamedSection;
            m_state = State::Rest;
        } else {
            m_name.add(c);
        }
        return;
    case State::KeyName:
        if (c != '=') {
            m_name.add(c);
            return;
        }
        m_kind = Kind::Key;
        m_state = State::Value;
        m_takingValue = m_inSection && !m_found && sameName(m_name.text(), m_key);
        if (m_takingValue)
            m_valuePrefix = TrimmedPrefix(m_maxValueLength);
        return;
    case State::Value:
        if (!m_valueStarted && !isBlank(c)) {
            m_valueStarted = true;
            m_valueBegin = at;
        }
        if (m_takingValue)
            m_valuePrefix.add(c);
        return;
    case State::Rest:
        return;
    }
}

void Scanner::endLine(std::uint64_t contentEnd, std::uint64_t next, std::string_view lineEnd)
{
    m_anyLine = true;
    m_lastLineEnded = next > contentEnd;
    if (m_lineEnd.empty())
        m_lineEnd = lineEnd;
    switch (m_kind) {
    case Kind::NamedSection:
    case Kind::UnnamedSection:
        m_inSection = m_kind == Kind::NamedSection && sameName(m_name.text(), m_section);
        if (m_sectionSeen) {
            m_insertClosed = true;
        } else if (m_inSection) {
            m_sectionSeen = true;
            m_insertAt = next;
        }
        break;
    case Kind::Key:
        if (m_inSection && !m_insertClosed)
            m_insertAt = next;
        if (m_takingValue) {
            m_found = true;
            // The blanks between '=' and the value stay; the old value and what trails it go.
            m_foundFrom = m_valueStarted ? m_valueBegin : contentEnd;
            m_foundTo = contentEnd;
            m_value = m_valuePrefix.text();
        }
        if (m_listKeys && m_inSection &&
            std::none_of(m_keys.begin(), m_keys.end(),
                         [&](const std::string &n) { return sameName(n, m_name.text()); }))
            m_keys.push_back(m_name.text());
        break;
    case Kind::Other:
        break;
    }
    m_state = State::LineStart;
    m_kind = Kind::Other;
    m_lineOpen = false;
    m_valueStarted = false;
    m_takingValue = false;
}

Edit Scanner::edit(std::string_view value) const
{
    if (m_found)
        return {m_foundFrom, m_foundTo, std::string(value)};
    const std::string_view lineEnd = m_lineEnd.empty() ? std::string_view("\n") : m_lineEnd;
    Edit edit;
    edit.from = m_sectionSeen ? m_insertAt : m_offset;
    edit.to = edit.from;
    if (edit.from == m_offset && m_anyLine && !m_lastLineEnded)
        edit.insert += lineEnd; // the last line had none
    if (!m_sectionSeen) {
        edit.insert += '[';
        edit.insert += m_section;
        edit.insert += ']';
        edit.insert += lineEnd;
    }
    edit.insert += m_key;
    edit.insert += '=';
    edit.insert += value;
    edit.insert += lineEnd;
    return edit;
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

} // namespace platform::ini
