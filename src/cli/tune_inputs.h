// The tune files a command line names: files as given, folders searched.
//
// A folder argument is searched recursively, each folder's entries in sorted
// (byte) order, for regular files; whether each is a tune is decided when it
// is loaded. Symbolic links to folders are followed only when asked, and a
// folder reached twice (a link loop) is searched once. Entries that are not
// regular files (FIFOs, sockets, devices) are passed over unopened.
#pragma once

#include <string>
#include <vector>

namespace resonote {

struct TuneInput {
    std::string path;            // "-" is the standard input
    bool foundInFolder = false;  // found by searching a folder argument
    // For a file found in a folder: its folder relative to the argument
    // ("" for the argument's own files), to mirror the tree below -o.
    std::string treeFolder;
};

struct InputList {
    std::vector<TuneInput> inputs;
    std::vector<std::string> passedOver;  // entries that are not regular files
    std::vector<std::string> problems;    // "PATH: reason" of folders that could not be read
};

bool isFolder(const std::string& path);

InputList expandArguments(const std::vector<std::string>& arguments, bool followLinks);

}  // namespace resonote
