// The fuzzer's bytes become the settings file. Every key of section Form is read, then Left is
// written, and the write's promise is checked: either the new value reads back, every other
// key of Form keeps its text and at most one line of the old bytes changed, or the write
// throws and the file keeps its bytes.

#include "../platform/settings_folder.h"
#include "platform/tinifile.h"
#include "promise.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace
{

bool sameNameIgnoringCase(const std::string &a, const std::string &b)
{
    auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Whether `after` is `before` with at most the text of one line replaced or lines inserted:
// what lies between their common start and common end holds no line end of `before`.
bool atMostOneLineChanged(const std::string &before, const std::string &after)
{
    std::size_t head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head])
        ++head;
    std::size_t tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    const std::string changed = before.substr(head, before.size() - head - tail);
    return changed.find_first_of("\r\n") == std::string::npos;
}

} // namespace

using fuzzcheck::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const settings_test::SettingsFolder folder; // removed when the fuzzer exits
    const std::string path = folder.path("vinor1qx.INI");
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    settings_test::SettingsFolder::writeBytes(path, bytes);

    platform::TIniFile ini(path);
    std::vector<std::pair<std::string, std::string>> form;
    for (const std::string &key : ini.readSection("Form")) {
        std::string text = ini.readString("Form", key, "\x01 missing");
        check(text.size() <= platform::TIniFile::maxTextLength, "a read is at most 2047 long");
        check(ini.readInteger("Form", key, 5) == platform::profileInteger(text, 5),
              "readInteger is the integer rule on readString");
        form.emplace_back(key, std::move(text));
    }

    const long left = static_cast<long>(size) - 2048; // negative positions are valid too
    try {
        ini.writeInteger("Form", "Left", left);
    } catch (const platform::TIniFileError &) {
        check(settings_test::SettingsFolder::readBytes(path) == bytes,
              "a failed write leaves the file as it was");
        return 0;
    }
    check(ini.readInteger("Form", "Left", left + 1) == left, "the written value reads back");
    check(atMostOneLineChanged(bytes, settings_test::SettingsFolder::readBytes(path)),
          "every other line keeps its bytes");
    for (const auto &[key, text] : form) {
        if (!sameNameIgnoringCase(key, "Left"))
            check(ini.readString("Form", key, "\x01 missing") == text, "other keys are kept");
    }
    return 0;
}
