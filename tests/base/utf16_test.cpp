/*
 * Checks the way from UTF-16 bytes to UTF-8 at three levels: utf16_as_utf8 for a whole text,
 * utf16_decoder for bytes that arrive singly, and utf8_bytes for one code point. The whole text
 * must begin with a byte order mark, which sets the byte order and is left out of the result. The
 * decoder is told the order when it is made and passes code points to a callback; finish comes
 * last, to report a unit or pair left incomplete.
 */
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "utf16.h"

namespace resweld {
namespace {

// Texts with zero bytes are built with an explicit length, as a plain literal would end at the
// first zero. A mark with nothing after it is an empty text, while bytes without a mark give
// std::nullopt.
TEST(utf16, a_text_with_its_mark_reads_as_utf8) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {std::string("\xFF\xFE" "1\0 \0I\0", 8), "1 I"},
        {std::string("\xFE\xFF" "\0" "1\0 ", 6), "1 "},
        // e acute, the euro sign, and U+1F600 from a surrogate pair.
        {std::string("\xFF\xFE\xE9\0\xAC\x20\x3D\xD8\x00\xDE", 10), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        // Half a pair, and an odd last byte.
        {std::string("\xFF\xFE\x3D\xD8" "a\0" "b", 7), "\xEF\xBF\xBD" "a" "\xEF\xBF\xBD"},
        {"\xFF\xFE", ""},
        {"\xEF\xBB\xBF#include", std::nullopt},
        {"1 ICON", std::nullopt},
        {"\xFF", std::nullopt},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(utf16_as_utf8(bytes), text) << bytes.size();
}

// The units big endian, each row fed a byte at a time.
TEST(utf16, the_decoder_pairs_surrogates_and_replaces_what_is_no_character) {
    constexpr char32_t bad = replacement_character;
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The bytes D8 3D 41 give two
    // replacements, one for the high surrogate still waiting and one for the half unit.
    const std::pair<std::string, std::vector<char32_t>> cases[] = {
        {std::string("\xD7\xFF\xE0\x00\xFF\xFF", 6), {0xD7FF, 0xE000, 0xFFFF}},
        {std::string("\xD8\x00\xDC\x00\xDB\xFF\xDF\xFF", 8), {0x10000, 0x10FFFF}},
        // A high surrogate that another high one, a character or the end follows.
        {std::string("\xD8\x3D\xD8\x3D\xDE\x00", 6), {bad, 0x1F600}},
        {std::string("\xD8\x3D\x00\x41", 4), {bad, 'A'}},
        {std::string("\xD8\x3D", 2), {bad}},
        {std::string("\xD8\x3D\x41", 3), {bad, bad}},
        // A low surrogate alone, and one after a pair.
        {std::string("\xDC\x00\x00\x41", 4), {bad, 'A'}},
        {std::string("\xD8\x3D\xDE\x00\xDE\x00", 6), {0x1F600, bad}},
        {std::string("\x41", 1), {bad}},
        {"", {}},
    };
    for (const auto& [bytes, points] : cases) {
        for (bool little : {false, true}) {
            std::string ordered = bytes;
            if (little) {
                // Turns each unit round for the little-endian run; an odd last byte has no partner
                // and stays. Written as i + 1 < size(), the test also holds for the empty row,
                // where size() - 1 would wrap.
                for (std::size_t i = 0; i + 1 < ordered.size(); i += 2) std::swap(ordered[i], ordered[i + 1]);
            }
            utf16_decoder decoder(little);
            std::vector<char32_t> seen;
            const auto put = [&seen](char32_t c) { seen.push_back(c); };
            for (char b : ordered) decoder.byte(static_cast<unsigned char>(b), put);
            decoder.finish(put);
            EXPECT_EQ(seen, points) << bytes.size() << (little ? " little endian" : " big endian");
        }
    }
}

// Each row of the table holds the lowest and the highest code point of one length, from one byte
// to four. U+0000 uses the count constructor because "\0" alone would make an empty string.
TEST(utf16, code_points_at_the_edges_of_each_utf8_length) {
    const std::pair<char32_t, std::string> cases[] = {
        {0x00, std::string(1, '\0')},   {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},             {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},  {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& [c, utf8] : cases) {
        std::string out;
        utf8_bytes(c, [&out](char b) { out += b; });
        EXPECT_EQ(out, utf8) << std::hex << static_cast<unsigned long>(c);
    }
}

}  // namespace
}  // namespace resweld
