#pragma once

#include "adm/Parser.h"
#include "adm/XmlInputSources.h"

#include <memory>
#include <utility>

namespace sphyr_storage_adm {

// Gives the parser its input for one scope. The factory reads an open file
// that its owner closes later, so the parser must not keep it past the pass:
// the input is cleared when the scope ends, however it ends.
class ScopedInputSource {
public:
    ScopedInputSource(Parser& parser, std::unique_ptr<CancellableInputSourceFactory> factory) : parser(parser) {
        parser.setInputSourceFactory(std::move(factory));
    }
    ~ScopedInputSource() { parser.setInputSourceFactory(nullptr); }
    ScopedInputSource(const ScopedInputSource&) = delete;
    ScopedInputSource& operator=(const ScopedInputSource&) = delete;

private:
    Parser& parser;
};

}  // namespace sphyr_storage_adm
