#pragma once

#include <sphyr_storage/PrintmasterStorageFactory.h>

#include <cstdint>

namespace sphyr_storage_adm {

// The ADM validation code of one file (0 = no finding), handed to the host in
// FactoryOptions::validationResult. Made with the description's code at that
// moment; nothing changes it afterwards.
class AdmValidationResult : public sphyr_storage::ValidationResult {
public:
    explicit AdmValidationResult(std::uint8_t code) : code(code) {}

    const std::uint8_t code;
};

}  // namespace sphyr_storage_adm
