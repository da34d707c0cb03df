/*
 * Reads CD_TEXT blocks into TocCdText and later makes one language's titles from them.
 * readTocCdText() hands each item to readMap() or readLanguage(), which consume it through its own
 * closing brace, so the caller goes on at the next item. Strings stay raw bytes while reading,
 * because the character code may follow them in the block or come from the disc's block.
 * tocTitles() therefore runs last, once the disc's and the tracks' blocks are read; it picks one
 * block number for all of them and decodes there.
 */
#include "cdaudio/disc/disc_toc_text.h"

#include "cdaudio/disc/disc_text.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>

namespace cdaudio
{

namespace
{

std::string upper(std::string text)
{
    // The cast to unsigned char matters: toupper is undefined for negative values, which bytes
    // above 127 are where char is signed.
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The whole word must be a decimal number that fits an int: "12" passes, while "12x", "+1", "-1"
// and an overflowing value give nullopt.
std::optional<int> number(std::string_view word)
{
    int value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size() || value < 0)
        return std::nullopt;
    return value;
}

// Consumes the token it checks. The end of the text comes as an End token, so a block cut short is
// refused here too.
TocToken expect(TocLexer &lexer, TocToken::Kind kind, const char *what)
{
    TocToken token = lexer.next();
    if (token.kind != kind)
        throw TocError(token.line, std::string("CD_TEXT needs ") + what + " here");
    return token;
}

// A { binary } block's numbers, read to its '}'.
std::vector<int> binaryBlock(TocLexer &lexer)
{
    std::vector<int> values;
    while (true) {
        const TocToken token = lexer.next();
        if (token.kind == TocToken::Close)
            return values;
        // Commas never arrive here, since the lexer drops them. An End token is no word and
        // throws, which ends the loop on an unclosed block.
        const std::optional<int> value =
            token.kind == TocToken::Word ? number(token.text) : std::nullopt;
        if (!value || *value > 255)
            throw TocError(token.line, "a CD_TEXT binary block holds something not a byte");
        values.push_back(*value);
    }
}

std::optional<TocEncoding> encodingNamed(const std::string &word)
{
    if (word == "ENCODING_ISO_8859_1")
        return TocEncoding::Latin1;
    if (word == "ENCODING_ASCII")
        return TocEncoding::Ascii;
    if (word == "ENCODING_MS_JIS")
        return TocEncoding::MsJis;
    if (word == "ENCODING_KOREAN")
        return TocEncoding::Korean;
    if (word == "ENCODING_MANDARIN")
        return TocEncoding::Mandarin;
    return std::nullopt;
}

TocEncoding encodingCoded(int code)
{
    switch (code) {
    case 0x00:
        return TocEncoding::Latin1;
    case 0x01:
        return TocEncoding::Ascii;
    case 0x80:
        return TocEncoding::MsJis;
    case 0x81:
        return TocEncoding::Korean;
    case 0x82:
        return TocEncoding::Mandarin;
    // Unknown still counts as a code that was given, so fieldsOf() does not replace it with the
    // disc's.
    default:
        return TocEncoding::Unknown;
    }
}

void readLanguage(TocLexer &lexer, TocLanguage &language)
{
    expect(lexer, TocToken::Open, "a '{'");
    while (true) {
        const TocToken item = lexer.next();
        if (item.kind == TocToken::Close)
            return;
        if (item.kind != TocToken::Word)
            throw TocError(item.line, "CD_TEXT needs an item's name here");
        const std::string name = upper(item.text);
        // An ENCODING_ word stands alone, so the loop goes on before the next token is taken as
        // its value. It overwrites a code from SIZE_INFO, which below only fills an empty one; the
        // word wins in either order.
        if (const auto encoding = encodingNamed(name)) {
            language.encoding = encoding;
            continue;
        }
        const TocToken value = lexer.next();
        // Read whatever the item's name, or the binary block's '}' would be taken for the end of
        // the language.
        if (value.kind == TocToken::Open) {
            const std::vector<int> bytes = binaryBlock(lexer);
            if (name == "SIZE_INFO" && !bytes.empty() && !language.encoding)
                language.encoding = encodingCoded(bytes.front());
        } else if (value.kind == TocToken::String) {
            // Other string items are consumed and dropped; a repeated TITLE or PERFORMER replaces
            // the one before.
            if (name == "TITLE")
                language.title = value.text;
            else if (name == "PERFORMER")
                language.performer = value.text;
        } else {
            throw TocError(value.line, "the CD_TEXT item " + item.text + " has no value");
        }
    }
}

void readMap(TocLexer &lexer, TocCdText &text)
{
    expect(lexer, TocToken::Open, "a '{'");
    // "0 : EN", "0: EN" and "0:EN" are all written; the colons only separate.
    std::vector<std::pair<std::string, int>> words;
    while (true) {
        const TocToken token = lexer.next();
        if (token.kind == TocToken::Close)
            break;
        if (token.kind != TocToken::Word)
            throw TocError(token.line, "a LANGUAGE_MAP holds something not a language");
        // Splits the word at its colons: "0:EN" gives "0", then "EN"; "0:" gives only "0", and a
        // lone ":" nothing. The pieces are paired up after the loop, so an entry may be spread
        // over several tokens.
        std::string_view rest = token.text;
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            if (colon != 0)
                words.emplace_back(std::string(rest.substr(0, colon)), token.line);
            rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon + 1);
        }
    }
    // An odd count is at least one, so back() has an element.
    if (words.size() % 2 != 0)
        throw TocError(words.back().second, "a LANGUAGE_MAP entry has no language");
    for (std::size_t i = 0; i < words.size(); i += 2) {
        const std::optional<int> block = number(words[i].first);
        if (!block || *block > 7)
            throw TocError(words[i].second, "a LANGUAGE_MAP names no block 0 to 7");
        text.languageMap[*block] = upper(words[i + 1].first);
    }
}

// The bytes of a CD-Text string in MS-JIS (Shift JIS as Windows has it), as UTF-8.
std::optional<std::string> fromMsJis(const std::string &bytes)
{
    const iconv_t converter = ::iconv_open("UTF-8", "CP932");
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    // Closes the converter on each return below.
    const std::unique_ptr<void, int (*)(iconv_t)> closer(converter, ::iconv_close);
    std::string in = bytes;
    // A character takes at least one byte in and at most four in UTF-8, so the output cannot run
    // out of room.
    std::string out(bytes.size() * 4 + 4, '\0');
    char *from = in.data();
    std::size_t left = in.size();
    char *to = out.data();
    std::size_t room = out.size();
    // Fails on bytes that are invalid or cut off in CP932; decoded() then falls back to
    // textAsUtf8().
    if (::iconv(converter, &from, &left, &to, &room) == static_cast<std::size_t>(-1))
        return std::nullopt;
    // iconv counts `room` down to the bytes left unused: 2 bytes in make a buffer of 12, and 3
    // written leave 9, so 12 - 9 = 3 are kept.
    out.resize(out.size() - room);
    return out;
}

std::string decoded(const std::string &bytes, std::optional<TocEncoding> encoding)
{
    // Only MS-JIS is converted here; other codes, or none, go through textAsUtf8() alike.
    if (encoding == TocEncoding::MsJis) {
        if (const auto text = fromMsJis(bytes))
            return *text;
    }
    return textAsUtf8(bytes);
}

TitleFields fieldsOf(const TocCdText &text, int block, std::optional<TocEncoding> encoding)
{
    const auto found = text.languages.find(block);
    if (found == text.languages.end())
        return {};
    const TocLanguage &language = found->second;
    // The block's own code goes before the one passed in, which tocTitles() takes from the disc's
    // block.
    const std::optional<TocEncoding> own = language.encoding ? language.encoding : encoding;
    return {decoded(language.title, own), decoded(language.performer, own)};
}

} // namespace

void readTocCdText(TocLexer &lexer, TocCdText &text)
{
    expect(lexer, TocToken::Open, "a '{'");
    while (true) {
        const TocToken token = lexer.next();
        if (token.kind == TocToken::Close)
            return;
        const std::string word = token.kind == TocToken::Word ? upper(token.text) : "";
        if (word == "LANGUAGE_MAP") {
            readMap(lexer, text);
        } else if (word == "LANGUAGE") {
            const TocToken which = lexer.next();
            const std::optional<int> block =
                which.kind == TocToken::Word ? number(which.text) : std::nullopt;
            if (!block || *block > 7)
                throw TocError(which.line, "a LANGUAGE needs a block number 0 to 7");
            // Listed once, at its first appearance, since tocTitles() falls back on the front of
            // this list.
            if (std::find(text.order.begin(), text.order.end(), *block) == text.order.end())
                text.order.push_back(*block);
            // A block number that comes again adds to the same entry, so earlier items stay unless
            // they are given anew.
            readLanguage(lexer, text.languages[*block]);
        } else {
            throw TocError(token.line, "CD_TEXT holds neither LANGUAGE_MAP nor LANGUAGE here");
        }
    }
}

DiscTitles tocTitles(const TocCdText &disc, const std::vector<TocCdText> &tracks)
{
    std::optional<int> block;
    // The map runs in ascending block number, so the lowest English block wins: with 0 as DE and 1
    // as EN, block 1 is taken.
    for (const auto &[number, language] : disc.languageMap) {
        if (!block && (language == "EN" || language == "9"))
            block = number;
    }
    if (!block && !disc.order.empty())
        block = disc.order.front();
    // Reached without a block only when the disc's text has no English mapping and no LANGUAGE;
    // the first track that has one then decides for all.
    for (const TocCdText &track : tracks) {
        if (!block && !track.order.empty())
            block = track.order.front();
    }
    if (!block)
        return {};
    // Looked up with find(), as the chosen block may be only in the map or in a track.
    const auto discLanguage = disc.languages.find(*block);
    const std::optional<TocEncoding> encoding =
        discLanguage == disc.languages.end() ? std::nullopt : discLanguage->second.encoding;
    DiscTitles titles;
    titles.disc = fieldsOf(disc, *block, encoding);
    // One entry is added per track, blank where it lacks the block, so that positions match
    // `tracks`.
    for (const TocCdText &track : tracks)
        titles.tracks.push_back(fieldsOf(track, *block, encoding));
    if (titles.empty())
        return {};
    return titles;
}

} // namespace cdaudio
