#include "OutputFile.h"

#include "Interruption.h"
#include "PluginHost.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

namespace sphyr_tool {

namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinks = 40;  // as many as the system follows
constexpr int kNameAttempts = 100;
// Of OUT's name in the temporary file's, so that the whole stays within 255 bytes.
constexpr std::size_t kMaxNameBytes = 200;

// The file a path names once its symbolic links are followed, also where the last one dangles.
fs::path followLinks(fs::path path) {
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error))) break;
        const fs::path link = fs::read_symlink(path, error);
        if (error) break;
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    return path;
}

// ".NAME.Ab12Cd.tmp": hidden, recognisable, and never cut within a character of NAME.
std::string temporaryName(const std::string& name, std::mt19937_64& random) {
    std::size_t length = std::min(name.size(), kMaxNameBytes);
    while (length < name.size() && length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string text = "." + name.substr(0, length) + ".";
    for (int i = 0; i < 6; ++i) text += kLetters[random() % (sizeof kLetters - 1)];
    return text + ".tmp";
}

}  // namespace

OutputFile::OutputFile(const std::string& out) : out(out), target(out), writtenPath(out) {
    // Refused before anything is made: "" or "dir/" would otherwise create
    // folders and write a whole master that no rename can put in place.
    if (fs::path(out).filename().empty()) throw ToolError("cannot write '" + out + "': it names no file");
    std::error_code error;
    const fs::path folder = fs::path(out).parent_path();
    if (!folder.empty()) fs::create_directories(folder, error);
    if (error) throw ToolError("cannot create the folder " + folder.string() + ": " + error.message());

    target = followLinks(out).string();
    struct stat existing;
    const bool replacing = ::lstat(target.c_str(), &existing) == 0;
    if (replacing && !S_ISREG(existing.st_mode)) return;

    // Created exclusively, so that no other run writes the same file, with
    // the mode a new OUT gets from the umask and the folder's default ACL.
    const fs::path targetPath(target);
    std::mt19937_64 random(std::random_device{}());
    for (int attempt = 0; descriptor < 0; ++attempt) {
        writtenPath = (targetPath.parent_path() / temporaryName(targetPath.filename().string(), random)).string();
        descriptor = ::open(writtenPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        const int openError = errno;
        if (descriptor < 0 && (openError != EEXIST || attempt == kNameAttempts))
            throw ToolError("cannot create a temporary file beside " + target + ": " + std::strerror(openError));
    }
    temporary = true;
    if (!removeOnSecondSignal(writtenPath)) {
        discard();
        throw ToolError("the path " + writtenPath + " is too long");
    }
    if (replacing && ::fchmod(descriptor, existing.st_mode & 0777) != 0) {
        const int modeError = errno;
        discard();
        throw ToolError("cannot give " + writtenPath + " the permissions of " + target + ": " +
                        std::strerror(modeError));
    }
}

OutputFile::~OutputFile() {
    discard();
}

void OutputFile::commit() {
    if (!temporary) return;
    // On the disk before it replaces anything: after a crash OUT holds the old
    // master or the new one, never a file whose blocks were not yet written.
    int error = ::fsync(descriptor) == 0 ? 0 : errno;
    if (::close(descriptor) != 0 && error == 0) error = errno;
    descriptor = -1;
    if (error) throw ToolError("cannot write " + out + ": " + std::strerror(error));
    if (::rename(writtenPath.c_str(), target.c_str()) != 0) {
        const int renameError = errno;
        throw ToolError("cannot replace " + out + ": " + std::strerror(renameError));
    }
    committed = true;
    keepOnSecondSignal();
}

void OutputFile::discard() {
    if (descriptor >= 0) ::close(descriptor);
    descriptor = -1;
    // Removed before the handler forgets it, so that a signal in between finds nothing left.
    if (temporary && !committed) ::unlink(writtenPath.c_str());
    keepOnSecondSignal();
}

}  // namespace sphyr_tool
