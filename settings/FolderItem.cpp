/*
 * Wraps std::filesystem calls on the stored path. Each query passes an error_code, so a failing
 * check reports false instead of throwing.
 */
#include "settings/FolderItem.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::shared_ptr<FolderItem> FolderItem::Child(const std::string& name) const {
    return std::make_shared<FolderItem>((fs::path(path_) / name).string());
}

bool FolderItem::Exists() const {
    std::error_code ec;
    return fs::exists(path_, ec);
}

bool FolderItem::Directory() const {
    std::error_code ec;
    return fs::is_directory(path_, ec);
}

bool FolderItem::CreateAsFolder() const {
    std::error_code ec;
    return fs::create_directory(path_, ec);
}

std::shared_ptr<FolderItem> FolderItem::FromSaveInfo(const std::string& info) {
    // Only a text that starts with '/' and has no NUL byte is taken; the item need not exist.
    if (info.empty() || info.front() != '/' || info.find('\0') != std::string::npos)
        return nullptr;
    return std::make_shared<FolderItem>(info);
}
