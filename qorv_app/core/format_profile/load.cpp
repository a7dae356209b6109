#include "qorv_app/core/format_profile/load.hpp"

#include <filesystem>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/fileio.hpp"
#include "qorv_app/core/common/text.hpp"

namespace qorv::format_profile {

std::string read_profile_text(const std::string& path) {
    std::error_code ec;
    auto size = std::filesystem::file_size(std::filesystem::u8path(path), ec);
    if (!ec && size > MAX_PROFILE_BYTES)
        throw ValueError("格式画像文件过大（超过 16 MiB），不是有效的画像：" + path);
    std::string data = fileio::read_all(path);
    if (data.size() > MAX_PROFILE_BYTES) throw ValueError("格式画像文件过大（超过 16 MiB），不是有效的画像：" + path);
    if (!text::valid_utf8(data)) throw DecodeError("格式画像文件不是 UTF-8 文本：" + path);
    return data;
}

Json load_profile_file(const std::string& path) {
    const std::string data = read_profile_text(path);
    try {
        return js::parse(data);
    } catch (const ParseError& e) {
        throw ParseError("格式画像文件不是有效的 JSON：" + path + "（" + e.what() + "）");
    }
}

}  // namespace qorv::format_profile
