#pragma once

namespace sphyr_test {

// While it lives, the process's numeric locale has a comma for its decimal
// point, as a host's may. The locale is made once with localedef in a
// temporary folder; active() is false when it could not be made.
class CommaLocale {
public:
    CommaLocale();
    ~CommaLocale();
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool active() const { return active_; }

private:
    bool active_ = false;
};

}  // namespace sphyr_test
