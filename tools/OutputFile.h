#pragma once

#include <string>

namespace sphyr_tool {

// A master the program writes at OUT without ever destroying the file there:
// it is written to a new temporary file beside the file OUT names (the target
// of a symbolic link, which stays) and renamed over that file only once it is
// complete. Until then a failure, an exception or a second signal removes the
// temporary file and leaves OUT as it was. An OUT that exists and is not a
// plain file (a device, a folder) is written in place and never removed.
class OutputFile {
public:
    // Creates the missing folders of OUT and the temporary file: readable and
    // writable as a new OUT would be, or with the permissions of the file it
    // replaces. Throws ToolError.
    explicit OutputFile(const std::string& out);
    // Removes the temporary file unless it was committed.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The path to write the master to.
    const std::string& path() const { return writtenPath; }
    // Call once the master is complete and its file closed: puts the file on
    // the disk and renames it over OUT's file. Throws ToolError.
    void commit();

private:
    // Closes the temporary file and removes it unless it was committed.
    void discard();

    std::string out;
    std::string target;       // the file OUT names, past its links
    std::string writtenPath;  // the temporary file, or OUT when written in place
    int descriptor = -1;      // open on the temporary file until it is committed
    bool temporary = false;
    bool committed = false;
};

}  // namespace sphyr_tool
