#pragma once
// An item of the file system, named by its absolute path; the item need not
// exist.

#include <memory>
#include <string>

class FolderItem {
  public:
    explicit FolderItem(std::string path) : path_(std::move(path)) {}

    const std::string& NativePath() const { return path_; }
    // The item of that name inside this folder, also when it does not exist.
    std::shared_ptr<FolderItem> Child(const std::string& name) const;
    bool Exists() const;
    bool Directory() const;
    // Creates the item as a folder; false when it could not be created.
    bool CreateAsFolder() const;

    // The persistent reference: the absolute path's bytes.
    std::string GetSaveInfo() const { return path_; }
    // The item a persistent reference refers to; null for anything that is not
    // an absolute path.
    static std::shared_ptr<FolderItem> FromSaveInfo(const std::string& info);

    bool operator==(const FolderItem& o) const { return path_ == o.path_; }

  private:
    std::string path_;
};
