#pragma once

#include <stdexcept>
#include <string>

namespace sphyr_storage_adm {

// The exceptions of the ADM code. Each carries its text in what() and nothing
// else. The two structural failures do not derive from InvalidDocumentFormat,
// so a handler for malformed documents does not see them.
class AdmException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class InvalidDocumentFormat : public AdmException {
public:
    using AdmException::AdmException;
};

class InvalidDocumentFormatMissingAudioBlockFormat : public AdmException {
public:
    using AdmException::AdmException;
};

class AudioContentMismatchAudioObject : public AdmException {
public:
    using AdmException::AdmException;
};

class InvalidTimecodeFormat : public AdmException {
public:
    using AdmException::AdmException;
};

}  // namespace sphyr_storage_adm
