/*
 * Pins down the path helpers by comparing their results with literal strings, covering both slash
 * styles and non-ASCII names. Extension replacement edits a path in place, the string forms return
 * new text, and directory creation is tried on a real temporary folder that its test removes at
 * the end.
 */
#include "storage/PathUtils.h"
#include "support/TestData.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

using namespace FileSystem;

namespace {

TEST(PathUtils, ReplaceExtension) {
    struct Case {
        const char* path;
        const char* extension;
        const char* expected;
    };
    // Only the last extension is exchanged, so "dir/mix.final.wav" keeps ".final". A missing
    // leading dot is supplied, an empty extension just strips the old one, and dots in a folder
    // name don't count. The name ".." has no extension, hence "..." before "yml".
    const Case cases[] = {
        {"dir/mix.wav", ".vmet.yml", "dir/mix.vmet.yml"},
        {"dir/mix", ".vmet.yml", "dir/mix.vmet.yml"},
        {"dir/mix.final.wav", ".vmet.yml", "dir/mix.final.vmet.yml"},
        {"dir/.wav", ".vmet.yml", "dir/.vmet.yml"},
        {"dir/mix.wav", "yml", "dir/mix.yml"},
        {"dir/mix.wav", "", "dir/mix"},
        {"dir.d/mix", ".wav", "dir.d/mix.wav"},
        {"a\\b\\mix.wav", ".yml", "a\\b\\mix.yml"},
        {"dir/..", ".yml", "dir/...yml"},
        {"dir/ünïcode.wav", ".yml", "dir/ünïcode.yml"},
    };
    for (const Case& c : cases) {
        Path path(c.path);
        replaceExtension(path, c.extension);
        EXPECT_EQ(path.string(), c.expected) << c.path << " + " << c.extension;
    }
}

TEST(PathUtils, GenericParentAndAbsoluteForms) {
    EXPECT_EQ(pathString(Path("C:\\a\\b.wav")), "C:\\a\\b.wav");
    EXPECT_EQ(genericPathString(Path("C:\\a\\b.wav")), "C:/a/b.wav");
    EXPECT_EQ(parentPathString(Path("mix.wav")), "");
    // Unlike pathString, which keeps backslashes, the parent comes back with forward slashes.
    EXPECT_EQ(parentPathString(Path("dir\\sub\\mix.wav")), "dir/sub");
    EXPECT_EQ(parentPathString(Path("/abs/ünï/mix.wav")), "/abs/ünï");
    EXPECT_EQ(absolutePathString(Path("/x/y.wav")), "/x/y.wav");
    EXPECT_EQ(absolutePathString(Path("y.wav")), (boost::filesystem::current_path() / "y.wav").generic_string());
}

TEST(PathUtils, CreateDirectoriesMakesEveryMissingLevel) {
    sphyr_test::TempDir dir;
    const std::string nested = dir.file("a/b/ünï");
    EXPECT_TRUE(createDirectories(Path(nested)));
    EXPECT_TRUE(boost::filesystem::is_directory(nested));
    EXPECT_TRUE(createDirectories(Path(nested))) << "an existing directory is success";

    const std::string file = dir.file("plain");
    // A regular file now occupies a name that the next call needs as a directory.
    boost::filesystem::ofstream(file) << "x";
    EXPECT_FALSE(createDirectories(Path(file + "/below"))) << "a file in the way is a failure, not an exception";
}

}  // namespace
