#pragma once
// One running copy per user and display: the first start owns an X
// selection named after the user, "_VANU_S_<uid>", on the display; a later
// start that finds it owned leaves the running copy alone.
//
// The selection lives in the X server itself, so every name of the display
// that reaches the same server (":0", "unix:0", ":0.0", "localhost:0", a
// forwarded display) finds it, where a lock named after the display's
// spelling cannot tell. Only clients that the display admits can reach it,
// and those can end or control any program on the display anyway; a lock
// in /tmp or in the abstract socket namespace could be taken first by any
// user of the machine. The server gives the selection up when the owner's
// connection closes, however the process ends.

#include <cstdint>
#include <string>

struct xcb_connection_t;

namespace platform::x11 {

class InstanceLock {
  public:
    enum class Result { Acquired, HeldElsewhere, Unavailable };

    InstanceLock() = default;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    // Gives the selection up (closing the connection).
    ~InstanceLock();

    // The selection's name for this process's user.
    static std::string SelectionName();

    // Connects to the display and takes the selection, keeping the
    // connection open while this object lives. HeldElsewhere: another
    // client owns it. Unavailable: the display cannot be reached (*why says
    // why).
    Result Acquire(const std::string& display, std::string* why);

    // The connection's descriptor while the selection is held, else -1:
    // watch it for reading and call HandleEvents.
    int Descriptor() const;
    // Answers what other clients ask of the selection (it holds no data, so
    // every request is refused) and drops every other event. False once the
    // connection has broken (the server went away): stop watching then.
    bool HandleEvents();

  private:
    void close();

    xcb_connection_t* c_ = nullptr;
    std::uint32_t window_ = 0;
};

} // namespace platform::x11
