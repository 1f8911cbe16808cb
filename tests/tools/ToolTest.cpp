// sphyr-adm-bwf run as a program, on masters it wrote and on a file of another tool.

#include "storage/VmetRecord.h"
#include "support/TestData.h"
#include "tools/BlockWalk.h"
#include "tools/CommandLine.h"
#include "tools/PluginHost.h"

#include <sphyr_storage/InputControlEvent.h>
#include <sphyr_storage/MasterDesc.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using nlohmann::json;
using sphyr_test::TempDir;
using namespace sphyr_storage;

namespace {

// What one run left behind. The status is the exit code, or -1 when the shell did not exit
// normally.
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// Reads the bytes unchanged, so that whole WAV files can be compared. A file that cannot be opened
// gives an empty string.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ToolTest : public ::testing::Test {
protected:
    // Runs the program with the arguments (no shell quoting needed for the paths
    // used here), after the shell commands of the prefix.
    ToolRun run(const std::string& arguments, const std::string& shellPrefix = "") {
        const std::string out = dir.file("stdout.txt");
        const std::string err = dir.file("stderr.txt");
        const std::string command =
            shellPrefix + std::string(SPHYR_TOOL_PATH) + " " + arguments + " >" + out + " 2>" + err;
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readText(out), readText(err)};
    }
    json infoJson(const std::string& path) {
        ToolRun info = run("info --json --events " + path);
        EXPECT_EQ(info.status, 0) << info.err;
        return json::parse(info.out);
    }
    // Starts the program with the arguments, its stderr into the file err; 0 when it cannot start.
    static pid_t start(std::vector<std::string> arguments, const std::string& err) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const pid_t child = spawn(std::move(arguments), actions);
        posix_spawn_file_actions_destroy(&actions);
        return child;
    }
    // Starts the program with the arguments and the file actions; 0 when it cannot start.
    static pid_t spawn(std::vector<std::string> arguments, const posix_spawn_file_actions_t& actions) {
        arguments.insert(arguments.begin(), SPHYR_TOOL_PATH);
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t child = 0;
        return posix_spawn(&child, SPHYR_TOOL_PATH, &actions, nullptr, argv.data(), environ) == 0 ? child : 0;
    }
    static int waitFor(pid_t child) {
        int status = 0;
        return waitpid(child, &status, 0) == child ? status : -1;
    }
    // Runs the program with stderr on a pseudo-terminal, in raw mode, and
    // stdout into a file; err is what the terminal showed.
    ToolRun runOnTerminal(const std::vector<std::string>& arguments) {
        ToolRun result{-1, "", ""};
        const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(terminal, 0);
        if (terminal < 0) return result;
        const int screen =
            grantpt(terminal) == 0 && unlockpt(terminal) == 0 ? ::open(ptsname(terminal), O_RDWR | O_NOCTTY) : -1;
        termios raw;
        if (screen >= 0 && tcgetattr(screen, &raw) == 0) {
            cfmakeraw(&raw);
            tcsetattr(screen, TCSANOW, &raw);
        }
        const std::string out = dir.file("stdout.txt");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, screen, STDERR_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addclose(&actions, screen);
        posix_spawn_file_actions_addclose(&actions, terminal);
        const pid_t child = screen >= 0 ? spawn(arguments, actions) : 0;
        const bool started = child != 0;
        posix_spawn_file_actions_destroy(&actions);
        if (screen >= 0) ::close(screen);
        EXPECT_TRUE(started);
        // The terminal reads as ended once the program has closed it.
        char buffer[4096];
        for (ssize_t got; started && (got = ::read(terminal, buffer, sizeof buffer)) > 0;)
            result.err.append(buffer, static_cast<std::size_t>(got));
        ::close(terminal);
        if (started) {
            const int status = waitFor(child);
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        result.out = readText(out);
        return result;
    }

    // GoogleTest builds a new fixture for each test, so tests cannot see one another's files.
    TempDir dir;
};

std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// Waits until the folder holds a file of at least a megabyte other than those
// named: the master a running program is writing. False after 20 seconds.
bool waitForOutput(const std::string& folder, const std::set<std::string>& others) {
    auto written = [&] {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            if (!others.count(entry.path().filename()) && entry.file_size(error) >= 1000000 && !error) return true;
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!written()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Waits until the signal sent to the process is no longer pending: its
// handler has run or is running. Two signals of one kind sent closer than
// that would count as one.
void waitUntilDelivered(pid_t child, int signal) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream status("/proc/" + std::to_string(child) + "/status");
        std::string line;
        bool pending = false;
        while (std::getline(status, line))
            if (line.compare(0, 7, "ShdPnd:") == 0)
                pending = (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
        if (!pending) return;
    }
}

// The options stand on both sides of the command and file name here. The expected numbers follow
// from them: 6 bed channels and 2 objects make 8 channels, and 1 second at 48000 Hz makes 48000
// frames.
TEST_F(ToolTest, ADemoMasterReadsBackCleanWithEveryEvent) {
    const std::string demo = dir.file("demo.wav");
    ToolRun made = run("--objects 2 demo " + demo + " --seconds 1");
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_NE(made.out.find("Validation:     0 (no finding)"), std::string::npos) << made.out;

    const json info = infoJson(demo);
    EXPECT_EQ(info["result"], 0);
    EXPECT_EQ(info["validation"], 0);
    EXPECT_EQ(info["sampleRate"], 48000);
    EXPECT_EQ(info["sampleFormat"], 3);
    EXPECT_EQ(info["channels"], 8);
    EXPECT_EQ(info["length"], 48000);
    EXPECT_EQ(info["frameRate"], "24");
    EXPECT_EQ(info["start"], 0.0);
    ASSERT_EQ(info["beds"].size(), 1u);
    const json& channels = info["beds"][0]["channels"];
    const char* labels[] = {"L", "R", "C", "LFE", "Ls", "Rs"};
    ASSERT_EQ(channels.size(), 6u);
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(channels[c]["label"], labels[c]);
        EXPECT_EQ(channels[c]["track"], c);
    }
    ASSERT_EQ(info["objects"].size(), 2u);
    for (int o = 0; o < 2; ++o) {
        EXPECT_EQ(info["objects"][o]["name"], "Demo object " + std::to_string(o + 1));
        // Objects take the tracks after the six bed channels, so the first is on track 6 and the
        // second on track 7.
        EXPECT_EQ(info["objects"][o]["track"], 6 + o);
        // One event every 1024 frames from frame 0: 47 in 48000 frames.
        EXPECT_EQ(info["objects"][o]["events"], 47);
    }
}

TEST_F(ToolTest, ACopyReadsBackAsTheOriginal) {
    const std::string demo = dir.file("demo.wav");
    // The folder "copies" does not exist yet, so the copy succeeds only if the program creates it.
    const std::string copy = dir.file("copies/copy.wav");
    ASSERT_EQ(run("demo " + demo + " --seconds 0.5 --objects 3").status, 0);
    ToolRun copied = run("copy " + demo + " " + copy);
    ASSERT_EQ(copied.status, 0) << copied.err;
    // The JSON comparison names the field that differs, while the byte comparison also covers what
    // info does not print.
    EXPECT_EQ(infoJson(copy), infoJson(demo));
    EXPECT_EQ(readText(copy), readText(demo));
}

// A float master with its own trims and vendor fields, written through the
// host layer, copies to the same bytes: nothing of it is lost on the way.
TEST_F(ToolTest, ACopyKeepsFloatSamplesTrimsAndVendorMetadata) {
    const std::string original = dir.file("float.wav");
    {
        // The inner block ends the life of the master before the program reads the file. Locals
        // are destroyed in reverse order, so the master handle goes before the host that created
        // it.
        sphyr_tool::PluginHost host(SPHYR_PLUGIN_PATH);
        sphyr_storage_master_desc desc;
        desc.setSampleFormat(1);
        desc.setFirstActionTime(0.25);
        auto& bed = desc.addBed("Stereo", "Music");
        bed.channels.push_back(std::make_shared<PrintmasterStorageDesc::BedChannel>(0, 0, 0));
        bed.channels.push_back(std::make_shared<PrintmasterStorageDesc::BedChannel>(1, 1, 1));
        desc.addObject(2, 2, "Voice", "Dialogue");
        sphyr_tool::MasterHandle master = host.create(original, desc);
        PrintmasterStorage& storage = sphyr_tool::storageOf(master);
        // The trims and vendor fields are set on the description the storage hands back, after
        // create, and before any samples are written.
        std::shared_ptr<PrintmasterStorageDesc> own = storage.getDesc();
        TrimRecord trim;
        trim.flag = 0;
        trim.centerTrim = -3.0f;
        trim.surroundTrim = -1.5f;
        trim.overheadFloorBalance = 1.0f;  // balances are kept in steps of 1/127
        // The record shows up again in the info text as "3: 0, -3, -1.5, 0, 1, 0", which is its
        // index, then the flag, the centre and surround trims, an untouched zero, the balance of 1
        // and another untouched zero.
        own->setTrimRecord(3, trim);
        ASSERT_NE(own->getVmetMetadata(), nullptr);
        own->getVmetMetadata()->sphyr.dialog_normalization = 27;
        own->getVmetMetadata()->sphyr.content_type = SPHYR_VMET_CONTENT_TYPE_CINEMA;

        storage.setArmed(true);
        sphyr_tool::BlockBuffer<float> block(3, 4800);
        // The pattern runs from -0.4 to about 0.377, so nothing reaches full scale. The channels
        // are offset from one another: frame 0 holds -0.4 in channel 0 and 13/256 - 0.4, about
        // -0.349, in channel 1. Swapped channels would therefore change the bytes.
        for (int c = 0; c < 3; ++c)
            for (int f = 0; f < 4800; ++f)
                block.channel(c)[f] = static_cast<float>((f * 7 + c * 13) % 200) / 256.0f - 0.4f;
        // The event falls inside the block, at frame 1200 of 4800, and is handed over together
        // with the samples.
        InputControlEvent moved;
        moved.time = 1200;
        moved.objectId = 2;
        moved.fieldMask = kMaskFullState;
        moved.state.x = 0.9f;
        ASSERT_EQ(storage.writeData(0, 4800, block.get(), {moved}), 4800u);
        storage.writeSync(nullptr, nullptr);
    }
    const std::string copy = dir.file("copy.wav");
    ToolRun copied = run("copy " + original + " " + copy);
    ASSERT_EQ(copied.status, 0) << copied.err;
    EXPECT_EQ(readText(copy), readText(original));

    // Equal bytes would also result if a field had been lost when the master was first written, so
    // the text is checked for the values set above.
    ToolRun info = run("info " + copy);
    EXPECT_NE(info.out.find("Sample format:  1 (32-bit float)"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("dialog normalization: 27"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("3: 0, -3, -1.5, 0, 1, 0"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("First action:   0.25 s"), std::string::npos) << info.out;
}

TEST_F(ToolTest, CopyingAFileOntoItselfIsRefusedAndLeavesItWhole) {
    const std::string demo = dir.file("demo.wav");
    ASSERT_EQ(run("demo " + demo + " --seconds 0.2 --objects 1").status, 0);
    const std::string before = readText(demo);
    // The extra "/./" spells the same file another way, so comparing the two path strings would
    // not notice it.
    ToolRun copied = run("copy " + demo + " " + dir.path() + "/./demo.wav");
    EXPECT_EQ(copied.status, 1);
    EXPECT_NE(copied.err.find("same file"), std::string::npos) << copied.err;
    EXPECT_EQ(readText(demo), before);
}

// The storage's exception comes from inside the plug-in library; the program
// reports it as a failure and leaves alone what it did not make.
TEST_F(ToolTest, AMasterThatCannotBeWrittenIsAFailureNotACrash) {
    const std::string demo = dir.file("demo.wav");
    ASSERT_EQ(run("demo " + demo + " --seconds 0.1 --objects 1").status, 0);
    const std::string folder = dir.file("folder");
    std::filesystem::create_directory(folder);
    for (const std::string command : {"copy", "demo"}) {
        SCOPED_TRACE(command);
        ToolRun failed = run(command + (command == "copy" ? " " + demo : std::string()) + " " + folder);
        EXPECT_EQ(failed.status, 1);
        // The path and the system's reason, not a bare "file error".
        EXPECT_EQ(failed.err, "[VltWavFile] error: Failed to create " + folder +
                                  "\n[AdmFileStorage] error: Failed to create RIFF file: " + folder +
                                  "\nsphyr-adm-bwf: " + command + " failed: cannot open " + folder +
                                  ": Is a directory\n");
        EXPECT_TRUE(std::filesystem::is_directory(folder));
    }
    // A device is written in place, and a link to it stays.
    const std::string full = dir.file("full.wav");
    std::filesystem::create_symlink("/dev/full", full);
    ToolRun noSpace = run("copy " + demo + " " + full);
    EXPECT_EQ(noSpace.status, 1);
    EXPECT_NE(noSpace.err.find("\nsphyr-adm-bwf: copy failed: cannot write " + full + ": No space left on device\n"),
              std::string::npos)
        << noSpace.err;
    EXPECT_TRUE(std::filesystem::is_symlink(full));
}

// A write that fails part-way, here at a file-size limit (whose signal would
// otherwise end the program), is a failure in words and leaves OUT as it was:
// absent, or the master that was there. No temporary file stays behind.
TEST_F(ToolTest, AWriteThatFailsPartWayLeavesOutAsItWas) {
    const std::string masters = dir.file("masters");
    const std::string in = masters + "/in.wav";
    const std::string out = masters + "/out.wav";
    ASSERT_EQ(run("demo " + in + " --seconds 0.5 --objects 2").status, 0);
    struct Case {
        const char* command;
        bool outExists;
    };
    const Case cases[] = {{"copy", false}, {"copy", true}, {"demo", false}, {"demo", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.outExists ? " over a master" : ""));
        std::filesystem::remove(out);
        if (c.outExists) {
            ASSERT_EQ(run("demo " + out + " --seconds 0.01 --objects 1").status, 0);
        }
        const std::string before = readText(out);
        const std::string command = c.command;
        const std::string arguments = command == "copy" ? "copy " + in + " " + out : "demo " + out;
        ToolRun failed = run(arguments, "ulimit -f 64; ");
        EXPECT_EQ(failed.status, 1);
        EXPECT_NE(
            failed.err.find("\nsphyr-adm-bwf: " + command + " failed: cannot write " + out + ": File too large\n"),
            std::string::npos)
            << failed.err;
        const std::set<std::string> left =
            c.outExists ? std::set<std::string>{"in.wav", "out.wav"} : std::set<std::string>{"in.wav"};
        EXPECT_EQ(namesIn(masters), left);
        EXPECT_TRUE(readText(out) == before) << "OUT changed";
    }
}

// A new master replaces the file OUT names whole: through a link, which stays,
// with the permissions of the file it replaces, or those a new file gets.
TEST_F(ToolTest, ACopyReplacesTheFileOutNames) {
    const std::string in = dir.file("in.wav");
    ASSERT_EQ(run("demo " + in + " --seconds 0.1 --objects 1").status, 0);
    const std::string masters = dir.file("masters");
    std::filesystem::create_directories(masters + "/real");
    using std::filesystem::perms;
    struct Case {
        const char* out;
        const char* linkTarget;  // relative to the link's folder; empty: OUT is no link
        bool fileExists;         // the file OUT names
        perms before;
        perms after;
    };
    const Case cases[] = {
        {"new.wav", "", false, perms::none, perms::owner_read | perms::owner_write | perms::group_read},
        {"old.wav", "", true, perms::owner_read | perms::owner_write | perms::others_read,
         perms::owner_read | perms::owner_write | perms::others_read},
        {"link.wav", "real/linked.wav", true, perms::owner_read | perms::owner_write,
         perms::owner_read | perms::owner_write},
        {"dangling.wav", "real/missing.wav", false, perms::none,
         perms::owner_read | perms::owner_write | perms::group_read},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        const std::string out = masters + "/" + c.out;
        const std::string linkTarget = c.linkTarget;
        const std::string file = linkTarget.empty() ? out : masters + "/" + linkTarget;
        if (!linkTarget.empty()) std::filesystem::create_symlink(linkTarget, out);
        if (c.fileExists) {
            std::ofstream(file) << "an older master";
            std::filesystem::permissions(file, c.before);
        }
        ToolRun copied = run("copy " + in + " " + out, "umask 027; ");
        ASSERT_EQ(copied.status, 0) << copied.err;
        EXPECT_TRUE(readText(file) == readText(in)) << "not a copy of IN";
        EXPECT_EQ(std::filesystem::status(file).permissions(), c.after);
        if (!linkTarget.empty()) {
            EXPECT_TRUE(std::filesystem::is_symlink(out));
            EXPECT_EQ(std::filesystem::read_symlink(out), linkTarget);
        }
    }
    EXPECT_EQ(namesIn(masters), (std::set<std::string>{"dangling.wav", "link.wav", "new.wav", "old.wav", "real"}));
    EXPECT_EQ(namesIn(masters + "/real"), (std::set<std::string>{"linked.wav", "missing.wav"}));
}

// An OUT that names no file ("" or a folder with its slash) is refused before
// anything is made: no folder, no temporary file, no master written for nothing.
TEST_F(ToolTest, AnOutThatNamesNoFileIsRefusedBeforeAnythingIsMade) {
    const std::string in = dir.file("in.wav");
    ASSERT_EQ(run("demo " + in + " --seconds 0.1 --objects 1").status, 0);
    const std::string work = dir.file("work");
    std::filesystem::create_directory(work);
    for (const std::string& command : {"copy " + in, std::string("demo")}) {
        for (const std::string out : {"''", "new/"}) {
            SCOPED_TRACE(command + " " + out);
            ToolRun refused = run(command + " " + out, "cd " + work + " && ");
            EXPECT_EQ(refused.status, 1);
            const std::string shown = out == "''" ? "" : out;
            EXPECT_NE(refused.err.find("failed: cannot write '" + shown + "': it names no file\n"), std::string::npos)
                << refused.err;
            EXPECT_EQ(namesIn(work), std::set<std::string>{});
        }
    }
}

// Two copies onto one OUT at once each write a master of their own: both
// succeed, and OUT is the one renamed last, whole. The first is held still
// part-way while the second runs from start to end.
TEST_F(ToolTest, TwoCopiesOntoOneOutAtOnceLeaveOneWholeMaster) {
    const std::string masters = dir.file("masters");
    const std::string first = masters + "/first.wav";
    const std::string second = masters + "/second.wav";
    const std::string out = masters + "/out.wav";
    ASSERT_EQ(run("demo " + first + " --seconds 2 --objects 122").status, 0);
    ASSERT_EQ(run("demo " + second + " --seconds 1 --objects 60").status, 0);
    const pid_t firstCopy = start({"copy", first, out}, dir.file("first-stderr.txt"));
    ASSERT_NE(firstCopy, 0);
    EXPECT_TRUE(waitForOutput(masters, {"first.wav", "second.wav"}));
    kill(firstCopy, SIGSTOP);
    int status = 0;
    ASSERT_EQ(waitpid(firstCopy, &status, WUNTRACED), firstCopy);
    ToolRun secondCopy = run("copy " + second + " " + out);
    kill(firstCopy, SIGCONT);
    EXPECT_EQ(secondCopy.status, 0) << secondCopy.err;
    EXPECT_EQ(waitFor(firstCopy), 0) << readText(dir.file("first-stderr.txt"));
    EXPECT_TRUE(readText(out) == readText(first)) << "not a copy of the master copied last";
    EXPECT_EQ(namesIn(masters), (std::set<std::string>{"first.wav", "out.wav", "second.wav"}));
}

// A signal sent while a large master is being written stops the run: the
// incomplete output goes and OUT stays as it was, and the status tells which
// signal it was. A second signal right after the first ends the program by
// that signal at once, but it too removes the incomplete output first.
TEST_F(ToolTest, ASignalStopsAWriteAndLeavesOutAsItWas) {
    const std::string masters = dir.file("masters");
    const std::string large = masters + "/large.wav";
    const std::string out = masters + "/out.wav";
    ASSERT_EQ(run("demo " + large + " --seconds 2 --objects 122").status, 0);
    const std::string input = readText(large);
    struct Case {
        const char* command;
        int signal;
        bool twice;
        bool outExists;
    };
    const Case cases[] = {
        {"copy", SIGINT, false, false}, {"copy", SIGTERM, false, true}, {"demo", SIGINT, false, true},
        {"copy", SIGINT, true, true},   {"copy", SIGTERM, true, false}, {"demo", SIGINT, true, false},
        {"demo", SIGTERM, true, true},
    };
    for (const Case& c : cases) {
        const std::string command = c.command;
        SCOPED_TRACE(command + " " + strsignal(c.signal) + (c.twice ? " twice" : "") +
                     (c.outExists ? " over a master" : ""));
        std::filesystem::remove(out);
        if (c.outExists) {
            ASSERT_EQ(run("demo " + out + " --seconds 0.1 --objects 1").status, 0);
        }
        const std::string before = readText(out);
        const std::string err = dir.file("stderr.txt");
        const pid_t child = command == "copy" ? start({"copy", large, out}, err)
                                              : start({"demo", out, "--seconds", "10", "--objects", "122"}, err);
        ASSERT_NE(child, 0);
        // Signal once the run has written samples, well before it can end.
        EXPECT_TRUE(waitForOutput(masters, {"large.wav"}));
        kill(child, c.signal);
        if (c.twice) {
            waitUntilDelivered(child, c.signal);
            kill(child, c.signal);
        }
        const int status = waitFor(child);
        const std::string messages = readText(err);
        // The second signal may come only after the program has removed its output and ended.
        if (c.twice && WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), c.signal);
            EXPECT_NE(messages.find("sphyr-adm-bwf: interrupted again"), std::string::npos) << messages;
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
            EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal);
            const std::string message = "sphyr-adm-bwf: " + command + " interrupted by " +
                                        (c.signal == SIGINT ? "SIGINT" : "SIGTERM") +
                                        "; the incomplete output is removed\n";
            ASSERT_GE(messages.size(), message.size());
            EXPECT_EQ(messages.substr(messages.size() - message.size()), message) << messages;
        }
        const std::set<std::string> left =
            c.outExists ? std::set<std::string>{"large.wav", "out.wav"} : std::set<std::string>{"large.wav"};
        EXPECT_EQ(namesIn(masters), left) << messages;
        EXPECT_TRUE(readText(out) == before) << "OUT changed";
    }
    EXPECT_TRUE(readText(large) == input) << "IN changed";
}

// A demo reads its master back once it has renamed it over OUT: a signal
// then stops the reading back, and the master at OUT is complete and stays.
TEST_F(ToolTest, ASignalDuringTheDemosReadBackLeavesTheCompleteMaster) {
    const std::string masters = dir.file("masters");
    const std::string out = masters + "/out.wav";
    std::filesystem::create_directory(masters);
    const std::string err = dir.file("stderr.txt");
    // The signal may come only after the read-back, in a slow moment of the machine: then the run is tried again.
    int status = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::filesystem::remove(out);
        const pid_t child = start({"demo", out, "--seconds", "3", "--objects", "122"}, err);
        ASSERT_NE(child, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!std::filesystem::exists(out) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        kill(child, SIGINT);
        status = waitFor(child);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) break;
    }
    const std::string messages = readText(err);
    ASSERT_TRUE(WIFEXITED(status)) << messages;
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT) << messages;
    // The last line; the plug-in's messages, if any, before it.
    const std::string message = "sphyr-adm-bwf: demo interrupted by SIGINT; the master at " + out + " is complete\n";
    const std::size_t last = messages.rfind('\n', messages.size() - 2);
    EXPECT_EQ(last == std::string::npos ? messages : messages.substr(last + 1), message) << messages;
    EXPECT_EQ(namesIn(masters), std::set<std::string>{"out.wav"});
    const json info = infoJson(out);
    EXPECT_EQ(info["validation"], 0);
    EXPECT_EQ(info["length"], 144000);
}

// test_bwf.wav, written by another tool, with its 'chna' made consistent: four
// tracks of one UID each, the fifth UID left out. Its ADM then loads as far
// as its objects, which have no start (the first finding, code 3), and its
// track UIDs, which have no sample rate: that refuses the file with code 20.
void writeForeignMaster(const std::string& path) {
    std::string bytes = readText(sphyr_test::testDataPath("adm-bwf/test_bwf.wav"));
    const std::size_t table = bytes.find("chna") + 8;
    constexpr std::size_t kEntryBytes = 40;
    ASSERT_EQ(bytes.compare(table, 4, std::string("\x04\0\x05\0", 4)), 0) << "four tracks, five UIDs";
    bytes[table + 2] = 4;
    bytes[table + 4 + 3 * kEntryBytes] = 4;
    bytes.replace(table + 4 + 4 * kEntryBytes, kEntryBytes, kEntryBytes, '\0');
    std::ofstream(path, std::ios::binary) << bytes;
}

// The JSON of a failed open; the values as JSON texts.
std::string failedOpenJson(const std::string& result, const std::string& validation, const std::string& code,
                           const std::string& meaning, const std::string& reason) {
    return "{\n  \"result\": " + result + ",\n  \"validation\": " + validation +
           ",\n  \"refused\": {\n    \"code\": " + code + ",\n    \"meaning\": " + meaning + ",\n    \"reason\": \"" +
           reason + "\"\n  }\n}\n";
}

// A file that does not open fails with status 1. Both outputs name the
// validation code that refused it and, where validation found another code
// first, that first finding; where no validation took place there is no finding.
TEST_F(ToolTest, AFailedOpenNamesTheRefusingCodeAndTheFirstFinding) {
    const std::string foreign = dir.file("foreign.wav");
    writeForeignMaster(foreign);
    const std::string chnaTwice = sphyr_test::testDataPath("adm-bwf/test_bwf.wav");
    const std::string plainWave = sphyr_test::testDataPath("wave/rect_24bit.wav");
    const std::string notWave = dir.file("notes.wav");
    std::ofstream(notWave) << "not audio\n";
    const std::string missing = dir.file("missing.wav");
    const std::string rateMeaning = "the ADM sample rate differs from the 'fmt ' chunk's";
    const std::string chnaMeaning = "no chna chunk, or one that cannot be read";
    const std::string twiceMeaning = "a 'chna' track referenced more than once";
    struct Case {
        std::string path;
        std::string error;  // the tool's own lines, after the plug-in's messages
        std::string json;
    };
    const Case cases[] = {
        {foreign,
         "sphyr-adm-bwf: cannot open " + foreign + ": not a valid ADM BWF master: ADM track " + foreign +
             " sample rate 0.000000 does not match 'fmt ' chunk sample rate 48000.000000\n"
             "  refused: code 20 (" +
             rateMeaning +
             ")\n"
             "  first finding: code 3 (an audioObject that does not start at 00:00:00.00000)\n",
         failedOpenJson("1", "3", "20", "\"" + rateMeaning + "\"",
                        "not a valid ADM BWF master: ADM track " + foreign +
                            " sample rate 0.000000 does not match 'fmt ' chunk sample rate 48000.000000")},
        {chnaTwice,
         "sphyr-adm-bwf: cannot open " + chnaTwice +
             ": not a valid ADM BWF master: Invalid ADM BWF file: invalid 'chna' track table.\n"
             "  refused: code 35 (" +
             twiceMeaning + ")\n",
         failedOpenJson("1", "35", "35", "\"" + twiceMeaning + "\"",
                        "not a valid ADM BWF master: Invalid ADM BWF file: invalid 'chna' track table.")},
        {plainWave,
         "sphyr-adm-bwf: cannot open " + plainWave +
             ": not a valid ADM BWF master: File does not have a required 'chna' chunk\n"
             "  refused: code 25 (" +
             chnaMeaning + ")\n",
         failedOpenJson("1", "25", "25", "\"" + chnaMeaning + "\"",
                        "not a valid ADM BWF master: File does not have a required 'chna' chunk")},
        {notWave,
         "sphyr-adm-bwf: cannot open " + notWave + ": not a valid ADM BWF master: Cannot open WAV file: " + notWave +
             "\n",
         failedOpenJson("1", "null", "null", "null", "not a valid ADM BWF master: Cannot open WAV file: " + notWave)},
        {missing, "sphyr-adm-bwf: cannot open " + missing + ": file error: Cannot find file: " + missing + "\n",
         failedOpenJson("3", "null", "null", "null", "file error: Cannot find file: " + missing)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Quiet leaves the same lines: they are errors.
        for (const std::string options : {"", " --json", " -q", " --json --quiet"}) {
            ToolRun info = run("info " + c.path + options);
            EXPECT_EQ(info.status, 1);
            EXPECT_EQ(info.out, options.find("--json") == std::string::npos ? "" : c.json);
            const std::size_t own = info.err.rfind("\nsphyr-adm-bwf: ");
            EXPECT_EQ(own == std::string::npos ? info.err : info.err.substr(own + 1), c.error) << info.err;
        }
    }
    // A copy opens without validation: it names the refusing code alone.
    ToolRun copy = run("copy " + foreign + " " + dir.file("copy.wav"));
    EXPECT_EQ(copy.status, 1);
    const std::string copyError = "\nsphyr-adm-bwf: copy failed: cannot open " + foreign +
                                  ": not a valid ADM BWF master: Mismatched track sample rate between ADM and "
                                  "WAV.\n  refused: code 20 (" +
                                  rateMeaning + ")\n";
    ASSERT_GE(copy.err.size(), copyError.size());
    EXPECT_EQ(copy.err.substr(copy.err.size() - copyError.size()), copyError) << copy.err;
}

// The chunks after the audio are lost with the end of the file; the reason
// says why they are missing.
TEST_F(ToolTest, AMasterCutInsideItsAudioSaysSoInTheReason) {
    const std::string demo = dir.file("demo.wav");
    ASSERT_EQ(run("demo " + demo + " --seconds 0.1 --objects 1").status, 0);
    // A 5.1 bed and one object of 24-bit samples: 7 * 3 * 4800 bytes after a
    // data header at 108.
    std::filesystem::resize_file(demo, 20000);
    const std::string reason =
        "cannot open " + demo +
        ": not a valid ADM BWF master: the file ends inside its 'data' chunk (19884 of "
        "100800 bytes present)\n  refused: code 25 (no chna chunk, or one that cannot be read)\n";
    for (const std::string command : {"info", "copy"}) {
        SCOPED_TRACE(command);
        ToolRun failed = run(command + " " + demo + (command == "copy" ? " " + dir.file("copy.wav") : ""));
        EXPECT_EQ(failed.status, 1);
        const std::string last = "sphyr-adm-bwf: " + (command == "copy" ? std::string("copy failed: ") : "") + reason;
        ASSERT_GE(failed.err.size(), last.size());
        EXPECT_EQ(failed.err.substr(failed.err.size() - last.size()), last) << failed.err;
    }
}

// A wrong call says in one line what is wrong, wherever an unknown option
// stands, and points to --help, which prints the whole usage.
TEST_F(ToolTest, AWrongCallSaysWhatIsWrongInOneLine) {
    const std::string master = dir.file("master.wav");
    const std::string hint = "; try 'sphyr-adm-bwf --help'\n";
    struct Case {
        std::string arguments;
        int status;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {"info " + master + " -x", 2, "", "sphyr-adm-bwf: unknown option -x" + hint},
        {"--verbose info " + master, 2, "", "sphyr-adm-bwf: unknown option --verbose" + hint},
        {"info -qq " + master, 2, "", "sphyr-adm-bwf: unknown option -qq" + hint},
        {"info " + master + " --quiet=yes", 2, "", "sphyr-adm-bwf: --quiet takes no value" + hint},
        {"copy " + master + " out.wav --json", 2, "", "sphyr-adm-bwf: copy takes no option --json" + hint},
        {"demo out.wav --seconds -1", 2, "",
         "sphyr-adm-bwf: --seconds needs a number of seconds above 0 and below 86400, not \"-1\"" + hint},
        {"info", 2, "", "sphyr-adm-bwf: info takes 1 file, not 0" + hint},
        {"", 2, "", "sphyr-adm-bwf: no command given" + hint},
        {"frobnicate " + master, 2, "", "sphyr-adm-bwf: unknown command \"frobnicate\"" + hint},
        {"--help", 0, sphyr_tool::usageText(), ""},
        {"-h", 0, sphyr_tool::usageText(), ""},
        {"info " + master + " -q --help", 0, sphyr_tool::usageText(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        ToolRun result = run(c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
    }
}

// The percentages a bar of this label drew, in order.
std::vector<int> percentsDrawn(const std::string& terminal, const std::string& label) {
    std::vector<int> percents;
    const std::string start = "\r" + label + std::string(27 - label.size(), ' ') + " [";
    constexpr std::size_t kBar = 40;
    for (std::size_t at = terminal.find(start); at != std::string::npos; at = terminal.find(start, at + 1)) {
        const std::size_t percent = at + start.size() + kBar + 2;
        if (terminal.compare(percent - 2, 2, "] ") == 0 && terminal.compare(percent + 3, 1, "%") == 0)
            percents.push_back(std::stoi(terminal.substr(percent, 3)));
    }
    return percents;
}

// On a terminal an open shows its progress as a bar rising to 100%, as the
// writing of samples and metadata does; the plug-in's messages stand on lines
// of their own. Quiet, or not on a terminal, nothing is drawn.
TEST_F(ToolTest, OpensShowTheirProgressOnATerminal) {
    const std::string master = dir.file("master.wav");
    ASSERT_EQ(run("demo " + master + " --seconds 1 --objects 4").status, 0);
    const std::string foreign = dir.file("foreign.wav");
    writeForeignMaster(foreign);
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::vector<std::string> bars;  // empty: nothing is drawn
    };
    const Case cases[] = {
        {{"info", master}, 0, {"Opening the master"}},
        {{"info", master, "--json"}, 0, {"Opening the master"}},
        {{"copy", master, dir.file("copy.wav")},
         0,
         {"Opening the master", "Copying samples and events", "Writing ADM metadata"}},
        {{"info", master, "-q"}, 0, {}},
        {{"--quiet", "copy", master, dir.file("copy.wav")}, 0, {}},
        {{"info", foreign}, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back());
        const ToolRun shown = runOnTerminal(c.arguments);
        EXPECT_EQ(shown.status, c.status) << shown.err;
        std::size_t drawn = 0;
        for (const std::string& label : c.bars) {
            SCOPED_TRACE(label);
            const std::vector<int> percents = percentsDrawn(shown.err, label);
            ASSERT_FALSE(percents.empty()) << shown.err;
            EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << shown.err;
            EXPECT_EQ(percents.back(), 100);
            drawn += percents.size();
        }
        // Nothing else than the bars, each line ended; a failure's messages each start a line.
        if (c.status == 0) {
            EXPECT_EQ(std::count(shown.err.begin(), shown.err.end(), '\r'), drawn) << shown.err;
            EXPECT_EQ(std::count(shown.err.begin(), shown.err.end(), '\n'), c.bars.size()) << shown.err;
        } else {
            EXPECT_EQ(shown.err.find("%["), std::string::npos) << shown.err;
            EXPECT_NE(shown.err.find("\n[ADM validation] error: "), std::string::npos) << shown.err;
        }
    }
    ToolRun notOnATerminal = run("info " + master);
    EXPECT_EQ(notOnATerminal.status, 0);
    EXPECT_EQ(notOnATerminal.err, "");
}

TEST_F(ToolTest, VersionNamesTheProgramAndThePluginsRecord) {
    // The whole output is compared, so a change of the program's version or of the plug-in's
    // version record has to be repeated here.
    ToolRun version = run("--version --plugin " + std::string(SPHYR_PLUGIN_PATH));
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, "sphyr-adm-bwf 1.0.0\nplug-in " + std::string(SPHYR_PLUGIN_PATH) +
                               ": version 2.0.0, build 5935457 (2.0.0_5935457)\n");
    EXPECT_EQ(version.err, "");
}

// After -- a file name may look like an option; a length of one sample is said so.
TEST_F(ToolTest, AFileNamedLikeAnOptionFollowsTheEndOfOptions) {
    // At 48000 Hz, 0.00002 s is 0.96 of a sample and becomes one sample. One sample lasts about
    // 0.0000208 s, which the timecode shows as 2 units. One object with one event brings out the
    // other singular forms.
    ToolRun made = run("demo --objects 1 --seconds 0.00002 -- " + dir.file("--odd.wav"));
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_NE(made.out.find("Length:         1 sample (00:00:00.00002)\n"), std::string::npos) << made.out;
    EXPECT_NE(made.out.find("1 object)\n"), std::string::npos) << made.out;
    EXPECT_NE(made.out.find("\"), 1 event\n"), std::string::npos) << made.out;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.file("--odd.wav")));
}

TEST_F(ToolTest, FailuresExitWithOne) {
    ToolRun missing = run("info " + dir.file("missing.wav"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot open"), std::string::npos);

    // The plug-in and the master are both missing, and the message is about the plug-in, so that
    // is loaded before the master is opened.
    ToolRun noPlugin = run("--plugin " + dir.file("none.so") + " info " + dir.file("missing.wav"));
    EXPECT_EQ(noPlugin.status, 1);
    EXPECT_NE(noPlugin.err.find("cannot load the plug-in"), std::string::npos) << noPlugin.err;

    ToolRun badCopy = run("copy " + dir.file("missing.wav") + " " + dir.file("out.wav"));
    EXPECT_EQ(badCopy.status, 1);
    // A copy whose input cannot be opened must not leave an output file behind.
    EXPECT_FALSE(std::ifstream(dir.file("out.wav")).good());
}

}  // namespace
