#include "utf16.h"

namespace resweld {

std::optional<std::string> utf16_as_utf8(std::string_view bytes) {
    if (bytes.size() < 2) return std::nullopt;
    const std::string_view mark = bytes.substr(0, 2);
    if (mark != "\xFF\xFE" && mark != "\xFE\xFF") return std::nullopt;
    utf16_decoder decoder(mark[0] == '\xFF');
    std::string out;
    out.reserve(bytes.size() / 2);
    const auto put = [&out](char32_t c) { utf8_bytes(c, [&out](char b) { out += b; }); };
    for (char b : bytes.substr(2)) decoder.byte(static_cast<unsigned char>(b), put);
    decoder.finish(put);
    return out;
}

}  // namespace resweld
