#pragma once
// A .toc's CD_TEXT blocks: read from the lexer, and made the disc's titles.
//
// A block holds a LANGUAGE_MAP (block number to language: a code such as EN, or its number, 9
// for English) and LANGUAGE n { ... } blocks of items, each a string or a { binary } block.
// Only TITLE and PERFORMER are kept, with the block's character code: an ENCODING_ word in the
// block, or else the first byte of its SIZE_INFO (0 ISO 8859-1, 1 ASCII, 0x80 MS-JIS).

#include "cdaudio/disc/disc.h"
#include "cdaudio/disc/disc_toc_lexer.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace cdaudio
{

enum class TocEncoding { Latin1, Ascii, MsJis, Korean, Mandarin, Unknown };

struct TocLanguage {
    std::string title; // bytes as the block holds them
    std::string performer;
    std::optional<TocEncoding> encoding;
};

struct TocCdText {
    std::map<int, std::string> languageMap; // block number -> language, upper case
    std::map<int, TocLanguage> languages;
    std::vector<int> order; // block numbers as they first appear
};

// Reads a CD_TEXT block from its '{' on, into `text` (a block may come more than once).
// Throws TocError.
void readTocCdText(TocLexer &lexer, TocCdText &text);

// The titles of the disc and of `tracks` (one block per track, empty where it has none), from
// the language block mapped to English, else the first one the disc's block names; decoded
// from the block's character code to UTF-8 (disc.h: Titles).
DiscTitles tocTitles(const TocCdText &disc, const std::vector<TocCdText> &tracks);

} // namespace cdaudio
