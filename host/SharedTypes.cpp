// Out-of-line members of the types shared with plug-ins, so that their
// virtual tables and type information live once, in the host library.

#include <sphyr_storage/AudioStorage.h>
#include <sphyr_storage/Host.h>
#include <sphyr_storage/Master.h>
#include <sphyr_storage/PrintmasterStorage.h>
#include <sphyr_storage/PrintmasterStorageDesc.h>
#include <sphyr_storage/PrintmasterStorageFactory.h>

// Copies the two pointers, not the name's characters, so copying allocates nothing and both
// loggers report the same name address.
Logger::Logger(const Logger& other) : sys_(other.sys_), name_(other.name_) {}

// Assigning a logger to itself is harmless, because nothing is released before the pointers are
// copied.
Logger& Logger::operator=(const Logger& other) {
    sys_ = other.sys_;
    name_ = other.name_;
    return *this;
}

// Frees nothing: the context and the name are both borrowed.
Logger::~Logger() = default;

sphyr_storage_master_i::~sphyr_storage_master_i() = default;

namespace sphyr_storage {

PrintmasterStorage::~PrintmasterStorage() = default;
// Handlers match a thrown object by its type information, so these destructors stay out of line to
// keep one definition for host and plug-ins.
PrintmasterStorage::Exception::~Exception() noexcept = default;
PrintmasterStorage::FileIoException::~FileIoException() noexcept = default;
PrintmasterStorage::InvalidPunchPointException::~InvalidPunchPointException() noexcept = default;
PrintmasterStorage::InvalidSampleFormatException::~InvalidSampleFormatException() noexcept = default;
PrintmasterStorage::InvalidVersionException::~InvalidVersionException() noexcept = default;
PrintmasterStorage::RuntimeException::~RuntimeException() noexcept = default;

PrintmasterStorageDesc::~PrintmasterStorageDesc() = default;
PrintmasterStorageDesc::BedChannel::~BedChannel() = default;
PrintmasterStorageDesc::Bed::~Bed() = default;
PrintmasterStorageDesc::Object::~Object() = default;
PrintmasterStorageDesc::Exception::~Exception() noexcept = default;
PrintmasterStorageDesc::InvalidFormatException::~InvalidFormatException() noexcept = default;
PrintmasterStorageDesc::FileException::~FileException() noexcept = default;

PrintmasterStorageFactory::~PrintmasterStorageFactory() = default;
ValidationResult::~ValidationResult() = default;

// The destructor is the only virtual member here that is not pure, so its definition decides where
// the virtual table is emitted. Making it inline would put a copy in each library that uses the
// class.
AudioStorage::~AudioStorage() = default;
AudioStorage::FileException::~FileException() noexcept = default;

}  // namespace sphyr_storage
