/*
 * Switches the process to a numeric locale with a decimal comma and back to "C" on destruction,
 * compiling that locale once with localedef and finding it through LOCPATH.
 */
#include "CommaLocale.h"

#include "support/TestData.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace sphyr_test {

namespace {

constexpr const char* kLocaleName = "xx_XX";

// The folder holding the compiled locale; empty when localedef failed.
const std::string& localeFolder() {
    // Declared before made, whose initializer writes into it.
    static TempDir folder;
    static const std::string made = [] {
        std::ofstream(folder.file("comma")) << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\n"
                                               "grouping 3;3\nEND LC_NUMERIC\n";
        std::string command = "localedef -c -i '" + folder.file("comma") + "' -f ANSI_X3.4-1968 '" +
                              folder.file(kLocaleName) + "' >/dev/null 2>&1";
        // The exit status is ignored; the compiled LC_NUMERIC file decides below.
        std::system(command.c_str());
        return std::ifstream(folder.file(kLocaleName) + "/LC_NUMERIC").good() ? folder.path() : std::string();
    }();
    return made;
}

}  // namespace

CommaLocale::CommaLocale() {
    if (localeFolder().empty()) return;
    ::setenv("LOCPATH", localeFolder().c_str(), 1);
    char text[16];
    // Loading the locale is not enough: 1.5 must really print as 1,5.
    active_ = std::setlocale(LC_NUMERIC, kLocaleName) != nullptr &&
              std::snprintf(text, sizeof text, "%.1f", 1.5) > 0 && std::string(text) == "1,5";
}

CommaLocale::~CommaLocale() {
    std::setlocale(LC_NUMERIC, "C");
    ::unsetenv("LOCPATH");
}

}  // namespace sphyr_test
