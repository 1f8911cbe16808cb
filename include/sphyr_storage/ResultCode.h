#pragma once

#include <cstdint>
#include <string>

namespace sphyr_storage {

// The one-byte results of the host's master operations, of metadata
// pre-buffering, of loading a plug-in and of a plug-in's exports, which return
// a code of their own or, unchanged, the one of the master operation they ran.
enum ResultCode : std::uint8_t {
    kResultOk = 0,
    kResultInvalidFormat = 1,  // the file is not a valid master
    // The caller's progress callback asked an open or a pre-buffering to stop;
    // the code is the one of a refused file.
    kResultCancelled = 1,
    kResultNoMemory = 2,           // an allocation failed, or no master or storage could be made
    kResultFileError = 3,          // a file that is missing, cannot be read or cannot be written
    kResultInvalidRequest = 4,     // a version, sample format or description that is not supported
    kResultOtherFailure = 16,      // any other exception
    kResultPluginNotLoaded = 255,  // the plug-in library or its registration export was not found
};

// What a result means in words; "failure code N" for a code without a meaning
// of its own.
inline std::string resultCodeMeaning(std::uint8_t code) {
    switch (code) {
        case kResultOk:
            return "success";
        case kResultInvalidFormat:
            return "not a valid ADM BWF master";
        case kResultNoMemory:
            return "out of memory, or no storage could be made";
        case kResultFileError:
            return "the file is missing, unreadable or cannot be written";
        case kResultInvalidRequest:
            return "the request is not supported (version, sample format or description)";
        case kResultOtherFailure:
            return "unexpected failure";
        case kResultPluginNotLoaded:
            return "the plug-in library could not be loaded";
        default:
            return "failure code " + std::to_string(code);
    }
}

}  // namespace sphyr_storage
