/*
 * Validates the custom area size and the output file in a fixed order, returning the first problem
 * as a message to show and an empty string on success.
 */
#include "record/RecordChecks.h"

#include <cstdlib>
#include <filesystem>

#include "app/PathUtil.h"
#include "media/MediaHelpers.h"

namespace {

// A whole number made of digits only; -1 otherwise.
int ParseSize(const std::string& text) {
    // More than six characters is refused before atoi, so the value cannot overflow int; a sign,
    // space or empty text gives -1, below kMinAreaSize.
    if (text.empty() || text.size() > 6) return -1;
    for (char c : text)
        if (c < '0' || c > '9') return -1;
    return std::atoi(text.c_str());
}

}  // namespace

std::string CheckAreaSize(const std::string& widthText, const std::string& heightText) {
    if (widthText.empty() || heightText.empty()) return "自定义录制区域宽高不得为空";
    if (ParseSize(widthText) < kMinAreaSize || ParseSize(heightText) < kMinAreaSize)
        return "自定义录制区域宽度需不小于" + std::to_string(kMinAreaSize) + "，高度不小于" +
               std::to_string(kMinAreaSize);
    return {};
}

std::string CheckOutputFile(const std::string& fileName, const std::string& folder,
                            std::string* outputPath) {
    if (fileName.empty() || folder.empty()) return "文件名或保存位置不得为空";
    if (!IsValidFileName(fileName)) return "文件名不得包含下列字符：\n / : * ? \" < > |";
    if (!IsValidPath(folder)) return "文件保存位置不得包含下列字符：\n / * ? \" < > |";
    std::string path = folder;
    // folder is non-empty here, so back() has a character to test.
    if (path.back() != '/') path += '/';
    path += fileName + ".mp4";
    std::error_code ec;
    // A directory bearing the file's name is not reported as an existing file.
    if (std::filesystem::exists(path, ec) && !std::filesystem::is_directory(path, ec))
        return path + "已存在，请重新命名";
    // Created only after the name checks pass, so a clash returns before anything is made on disk.
    if (!CreateDirectories(folder)) return "创建" + folder + "文件夹失败";
    if (!CanWriteToFolder(folder)) return folder + " 没有写权限";
    *outputPath = path;
    return {};
}
