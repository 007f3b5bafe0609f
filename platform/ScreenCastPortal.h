#pragma once
// The desktop portal's screen cast (xdg-desktop-portal over D-Bus): one monitor with the
// pointer drawn into the picture, delivered as a PipeWire stream. A desktop that asks the
// user shows its dialog on the first request; the permission is then kept with the
// portal's restore token, so later casts start without asking.
#include <cstdint>
#include <memory>
#include <string>

// What the portal hands over for the cast.
struct ScreenCastStream {
    int pipeWireFd = -1;  // connection to the PipeWire server; the caller owns and closes it
    uint32_t nodeId = 0;  // the stream's node on that server
    int width = 0;        // the monitor's size as the portal reports it; 0 when it does not
    int height = 0;
};

// One portal session, on a D-Bus connection of its own. The desktop casts until the
// session is destroyed. Used by one thread at a time.
class ScreenCastSession {
public:
    ScreenCastSession();
    ~ScreenCastSession();  // closes the portal session
    ScreenCastSession(const ScreenCastSession&) = delete;
    ScreenCastSession& operator=(const ScreenCastSession&) = delete;

    // Asks for the cast and waits for the answer (a person may be deciding). tokenFile is
    // where the restore token is read from and kept ("" keeps none); an unusable token
    // just makes the desktop ask again. False with the reason in *error when there is no
    // portal or screen-cast interface, or the user or the desktop refused.
    bool start(const std::string& tokenFile, ScreenCastStream* stream, std::string* error);

    // Whether start offered a restore token from tokenFile.
    bool offeredToken() const { return offeredToken_; }

private:
    struct Connection;
    bool createSession(std::string* error);
    bool selectSources(uint32_t version, const std::string& tokenFile, std::string* error);
    bool startCast(const std::string& tokenFile, ScreenCastStream* stream, std::string* error);
    bool openPipeWire(ScreenCastStream* stream, std::string* error);

    std::unique_ptr<Connection> connection_;
    std::string sessionPath_;  // the portal's session object; empty until created
    bool offeredToken_ = false;
};
