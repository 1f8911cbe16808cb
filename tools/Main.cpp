// sphyr-adm-bwf: inspects, copies and writes ADM BWF masters through the
// storage plug-in, the way a host uses it.

#include "CommandLine.h"
#include "Commands.h"
#include "Interruption.h"
#include "PluginHost.h"

#include <sphyr_storage/AudioStorage.h>
#include <sphyr_storage/FileSystem.h>
#include <sphyr_storage/PrintmasterStorage.h>
#include <sphyr_storage/PrintmasterStorageDesc.h>

#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

using namespace sphyr_tool;

namespace {

// What an exception out of a storage operation means to the user; the
// storages log their own message before they throw.
// systemError names the path and the system's reason of a file failure, when known.
std::string failureText(const std::exception_ptr& failure, const std::string& systemError = "") {
    const std::string fileError = systemError.empty() ? "file error" : systemError;
    using sphyr_storage::PrintmasterStorage;
    using sphyr_storage::PrintmasterStorageDesc;
    try {
        std::rethrow_exception(failure);
    } catch (const ToolError& e) {
        return e.what();
    } catch (const PrintmasterStorageDesc::InvalidFormatException&) {
        return "not a valid ADM BWF master";
    } catch (const std::bad_alloc&) {
        return "out of memory";
    } catch (const PrintmasterStorage::FileIoException&) {
        return fileError;
    } catch (const PrintmasterStorageDesc::FileException&) {
        return fileError;
    } catch (const sphyr_storage::AudioStorage::FileException&) {
        return systemError.empty() ? "audio file error" : systemError;
    } catch (const FileSystem::FileSystemException& e) {
        return systemError.empty() ? "file error in " + e.where : systemError;
    } catch (const PrintmasterStorage::Exception&) {
        return "the request is not supported";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}

// What a run that a signal stopped leaves behind, to end the line that says so.
std::string interruptionOutcome(const std::exception_ptr& failure, const CommandLine& line) {
    try {
        std::rethrow_exception(failure);
    } catch (const Interrupted& e) {
        if (!e.completeOutput.empty()) return "; the master at " + e.completeOutput + " is complete";
    } catch (...) {
    }
    return line.command == "info" ? "" : "; the incomplete output is removed";
}

void printFailure(const CommandLine& line, const std::string& text) {
    std::cerr << "sphyr-adm-bwf: " << (line.command.empty() ? "" : line.command + " failed: ") << text << std::endl;
}

// This program's version, then the version record of the plug-in it loads.
int printVersions(const CommandLine& line) {
    std::cout << "sphyr-adm-bwf " << SPHYR_TOOL_VERSION << std::endl;
    PluginHost host(line.plugin, line.quiet);
    const sphyr_storage::PluginVersion* version = host.pluginVersion();
    if (!version) throw ToolError("the plug-in " + host.pluginPath() + " exports no version record");
    std::cout << "plug-in " << host.pluginPath() << ": version " << version->major << "." << version->minor << "."
              << version->patch << ", build " << (version->build ? version->build : "unknown") << " ("
              << (version->text ? version->text : "") << ")" << std::endl;
    return 0;
}

int run(const CommandLine& line) {
    PluginHost host(line.plugin, line.quiet);
    try {
        int status;
        if (line.command == "info")
            status = runInfo(host, line);
        else if (line.command == "copy")
            status = runCopy(host, line);
        else
            status = runDemo(host, line);
        host.reportSuppressedMessages();
        return status;
    } catch (...) {
        // The storages' exceptions are of types the plug-in library instantiates:
        // they are read and destroyed here, while the library is still loaded.
        const std::exception_ptr failure = std::current_exception();
        const std::string text = failureText(failure, host.systemError());
        host.reportSuppressedMessages();
        // A step that a signal cancelled may fail in its own way: the signal is the reason.
        if (const int signal = interruptingSignal()) {
            std::cerr << "sphyr-adm-bwf: " << line.command << " interrupted by " << signalName(signal)
                      << interruptionOutcome(failure, line) << std::endl;
            return 128 + signal;
        }
        printFailure(line, text);
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine line;
    try {
        line = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::cerr << "sphyr-adm-bwf: " << e.what() << "; try 'sphyr-adm-bwf --help'" << std::endl;
        return 2;
    }
    if (line.help) {
        std::cout << usageText();
        return 0;
    }
    catchInterruptions();
    try {
        return line.version ? printVersions(line) : run(line);
    } catch (...) {
        printFailure(line, failureText(std::current_exception()));
        return 1;
    }
}
