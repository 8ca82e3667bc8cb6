#pragma once
// Runs a part of a test as an ordinary user: the super-user may write into any folder, so a test
// of what a user may not write turns to the unprivileged user nobody for its duration. For a
// test already run by an ordinary user it changes nothing.

#include <sys/types.h>
#include <unistd.h>

namespace lumbrevia::test {

class Unprivileged {
public:
    Unprivileged()
    {
        if (geteuid() != 0) {
            active_ = true;
            return;
        }
        active_ = seteuid(NobodyId) == 0;
        changed_ = active_;
    }
    ~Unprivileged()
    {
        if (changed_) (void)seteuid(0);
    }
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

    // False when the test could not become an ordinary user.
    bool Active() const { return active_; }

private:
    static constexpr uid_t NobodyId = 65534;
    bool active_ = false;
    bool changed_ = false;
};

}  // namespace lumbrevia::test
