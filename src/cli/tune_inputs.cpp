// The tune files a command line names: see the header.
#include "cli/tune_inputs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

namespace resonote {

namespace {

namespace fs = std::filesystem;

using FolderId = std::pair<dev_t, ino_t>;

// Walks one folder argument depth first and appends what it finds to the caller's list. The set of
// visited folders lives as long as the object, so it covers a single argument.
class FolderSearch {
public:
    FolderSearch(bool followLinks, InputList& list) : followLinks_(followLinks), list_(list) {}

    void search(const fs::path& root) { searchFolder(root, root); }

private:
    void searchFolder(const fs::path& folder, const fs::path& root) {
        struct stat status {};
        if (::stat(folder.c_str(), &status) != 0) {
            list_.problems.push_back(folder.string() + ": " + std::strerror(errno));
            return;
        }
        // The stat above follows links, so a folder has the same device and inode pair by whatever
        // path it is reached. Inode numbers alone repeat across file systems.
        if (!visited_.insert({status.st_dev, status.st_ino}).second) return;  // a loop

        std::error_code error;
        std::vector<fs::directory_entry> entries;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            entries.push_back(*it);
        // A read error part way drops the entries already read from this folder; files listed from
        // other folders stay.
        if (error) {
            list_.problems.push_back(folder.string() + ": " + error.message());
            return;
        }
        std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
            return a.path().filename().native() < b.path().filename().native();
        });
        for (const fs::directory_entry& entry : entries) {
            std::error_code ignored;
            const bool link = entry.is_symlink(ignored);
            const fs::file_status target = entry.status(ignored);  // through a link
            if (fs::is_directory(target)) {
                // A link to a folder that is not followed is left out without an entry in any
                // list.
                if (!link || followLinks_) searchFolder(entry.path(), root);
            } else if (fs::is_regular_file(target)) {
                TuneInput input{entry.path().string(), true, {}};
                // With root "music", a file in "music/a/b" gets "a/b"; in the root itself the
                // result is ".", so treeFolder stays empty.
                const fs::path relative = folder.lexically_relative(root);
                if (relative != ".") input.treeFolder = relative.string();
                list_.inputs.push_back(std::move(input));
            } else {
                list_.passedOver.push_back(entry.path().string());
            }
        }
    }

    bool followLinks_;
    InputList& list_;
    std::set<FolderId> visited_;
};

}  // namespace

bool isFolder(const std::string& path) {
    std::error_code error;
    // A folder really named "-" can be given as "./-". The error overload yields false instead of
    // throwing, so a missing path counts as a file.
    return path != "-" && fs::is_directory(path, error);
}

InputList expandArguments(const std::vector<std::string>& arguments, bool followLinks) {
    InputList list;
    for (const std::string& argument : arguments) {
        // Each argument gets a fresh search, so a folder named twice is listed twice.
        if (isFolder(argument))
            FolderSearch(followLinks, list).search(argument);
        else
            list.inputs.push_back({argument, false, {}});
    }
    return list;
}

}  // namespace resonote
