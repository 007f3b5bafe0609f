/*
 * Drives the desktop portal's screen-cast handshake over a private D-Bus connection.
 * CreateSession, SelectSources and Start each answer through a Request object whose Response
 * signal is awaited in the connection's own GMainContext, and OpenPipeWireRemote then returns the
 * PipeWire descriptor directly. start must run the steps in that order, because each later call
 * names the session path that CreateSession stored, and the version property read first decides
 * whether restore tokens are used. The restore token is read from a file and written back to it,
 * so a kept permission survives between runs.
 */
#include "platform/ScreenCastPortal.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

constexpr const char* kPortalBus = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kScreenCastInterface = "org.freedesktop.portal.ScreenCast";
// Each synchronous D-Bus call waits at most this long; time spent in a dialog is bounded by
// kAnswerTimeoutSeconds instead.
constexpr int kCallTimeoutMs = 10000;
// SelectSources and Start may wait for a person to choose in the desktop's dialog.
constexpr int kAnswerTimeoutSeconds = 120;
// Values sent to or compared with the portal: cursor modes are tested as a bit mask in
// selectSources, while persist_mode and the version threshold are plain numbers.
constexpr uint32_t kSourceMonitor = 1;
constexpr uint32_t kCursorEmbedded = 2;
constexpr uint32_t kPersistUntilRevoked = 2;
constexpr uint32_t kFirstVersionWithTokens = 4;

struct VariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// Falls back to a fixed text when GLib gave no error, so the caller still gets a reason.
std::string Describe(const char* what, GError* error) {
    return std::string(what) + ": " + (error ? error->message : "unknown error");
}

// A Request's Response signal: the code (0 granted, 1 refused by the user, 2 failed) and
// the results.
struct Answer {
    bool done = false;
    // code starts at the failure value, so an answer that is never filled in reads as a failure.
    uint32_t code = 2;
    VariantPtr results;
};

// Runs on the connection's context during waitFor; it takes ownership of the results dictionary,
// and resetting answer->results frees any earlier one.
void OnResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                GVariant* parameters, gpointer data) {
    auto* answer = static_cast<Answer*>(data);
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &answer->code, &results);
    answer->results.reset(results);
    answer->done = true;
}

// Fires once and removes itself; the flag it sets ends waitFor's loop.
gboolean OnTimeout(gpointer data) {
    *static_cast<bool*>(data) = true;
    return G_SOURCE_REMOVE;
}

const char* RefusalText(uint32_t code) {
    return code == 1 ? "the user did not allow sharing the screen"
                     : "the desktop could not share the screen";
}

std::string ReadToken(const std::string& file) {
    std::string token;
    // No configured file, or a missing or empty file, yields an empty token, which selectSources
    // treats as nothing to offer.
    if (file.empty()) return token;
    std::ifstream in(file);
    std::getline(in, token);
    return token;
}

// Into a temporary file beside it, renamed into place, so a crash leaves the old token.
// Readable by the user alone: the token lets the screen be cast without asking.
void KeepToken(const std::string& file, const std::string& token) {
    if (file.empty() || token.empty()) return;
    std::error_code ignored;
    // Errors are ignored here; a folder that cannot be made makes the open fail, and the flush
    // check then stops before the rename.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ignored);
    const std::string temporary = file + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        // The permissions are narrowed before the token is written into the file.
        std::filesystem::permissions(temporary, std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::owner_write,
                                     ignored);
        out << token << '\n';
        // A failed write returns without renaming, so the previous token file stays in place.
        if (!out.flush()) return;
    }
    std::filesystem::rename(temporary, file, ignored);
}

}  // namespace

// The session's own D-Bus connection and the main context its signals are delivered to.
struct ScreenCastSession::Connection {
    // Each session gets a fresh context, so signals for its requests are dispatched only where
    // waitFor iterates, not on any other loop in the program.
    GMainContext* context = g_main_context_new();
    GDBusConnection* bus = nullptr;
    std::string requestPrefix;  // the portal's request paths for this connection
    // Counter behind nextToken, which makes each request's handle token, and so its path, unique
    // within this connection.
    int requests = 0;

    ~Connection() {
        if (bus) g_object_unref(bus);
        g_main_context_unref(context);
    }

    bool connect(std::string* error) {
        GError* raw = nullptr;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
        if (!address) {
            *error = Describe("no session bus", raw);
            g_clear_error(&raw);
            return false;
        }
        // Its own connection to the session bus address; the message-bus flag makes it register
        // with the bus and receive a unique name, which requestPrefix below depends on.
        bus = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &raw);
        g_free(address);
        if (!bus) {
            *error = Describe("cannot reach the session bus", raw);
            g_clear_error(&raw);
            return false;
        }
        // ":1.42" → "1_42", as the portal names request objects after the sender.
        std::string sender = g_dbus_connection_get_unique_name(bus) + 1;
        for (char& c : sender)
            if (c == '.') c = '_';
        requestPrefix = std::string(kPortalPath) + "/request/" + sender + "/";
        return true;
    }

    std::string nextToken() {
        // Combines the process id with a running count, so in process 1234 the third request's
        // token ends in 1234_3; the path also holds the sender, which differs between connections.
        return "quillcast" + std::to_string(getpid()) + "_" + std::to_string(++requests);
    }

    // A property of the screen-cast interface; 0 when the portal lacks it.
    uint32_t property(const char* name) {
        // Read through the standard Properties interface; any failure, including a missing portal,
        // gives no reply and so 0.
        VariantPtr reply(g_dbus_connection_call_sync(
            bus, kPortalBus, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", kScreenCastInterface, name), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr));
        if (!reply) return 0;
        GVariant* value = nullptr;
        g_variant_get(reply.get(), "(v)", &value);
        VariantPtr owned(value);
        // A value of any other type also reads as 0.
        return g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32) ? g_variant_get_uint32(value) : 0;
    }

    // Calls a method that answers through a Request object named after token, and waits
    // for the Response in this connection's context (pushed by the caller). The results,
    // or null with the reason in *error.
    VariantPtr request(const char* method, GVariant* arguments, const std::string& token,
                       std::string* error) {
        Answer answer;
        // The path the portal will give the Request, predicted from the sender and the token so
        // that the subscription can come before the call.
        const std::string path = requestPrefix + token;
        // Subscribed before the call, so a quick answer is not missed.
        guint subscription = g_dbus_connection_signal_subscribe(
            bus, kPortalBus, "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, OnResponse, &answer, nullptr);
        GError* raw = nullptr;
        // The arguments variant is floating when it comes from g_variant_new, so this call
        // consumes it.
        VariantPtr handle(g_dbus_connection_call_sync(bus, kPortalBus, kPortalPath,
                                                      kScreenCastInterface, method, arguments,
                                                      G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
                                                      kCallTimeoutMs, nullptr, &raw));
        ErrorPtr callError(raw);
        // Waits only when the call succeeded, since a failed call gets no Response.
        if (handle) waitFor(&answer);
        // Unsubscribed on every path before returning, because answer lives in this stack frame
        // and OnResponse writes to it.
        g_dbus_connection_signal_unsubscribe(bus, subscription);
        if (!handle) {
            *error = Describe(method, callError.get());
            return nullptr;
        }
        // done is still false when waitFor's timer fired before the Response arrived.
        if (!answer.done) {
            *error = std::string(method) + ": no answer from the portal";
            return nullptr;
        }
        // Code 1 is the user's refusal and any other non-zero code is a desktop failure, as
        // RefusalText words them.
        if (answer.code != 0) {
            *error = std::string(method) + ": " + RefusalText(answer.code);
            return nullptr;
        }
        return std::move(answer.results);
    }

    void waitFor(const Answer* answer) {
        bool timedOut = false;
        // Attached to this connection's context, so it fires during the same iterations that
        // deliver the Response.
        GSource* timer = g_timeout_source_new_seconds(kAnswerTimeoutSeconds);
        g_source_set_callback(timer, OnTimeout, &timedOut, nullptr);
        g_source_attach(timer, context);
        while (!answer->done && !timedOut) g_main_context_iteration(context, TRUE);
        // Destroyed whether or not it fired, so a pending timer cannot write to timedOut after
        // this frame ends.
        g_source_destroy(timer);
        g_source_unref(timer);
    }
};

namespace {

// Makes a context the calling thread's default while it exists: GDBus delivers the signals
// subscribed meanwhile there.
class ThreadDefaultContext {
public:
    explicit ThreadDefaultContext(GMainContext* context) : context_(context) {
        g_main_context_push_thread_default(context_);
    }
    ~ThreadDefaultContext() { g_main_context_pop_thread_default(context_); }
    ThreadDefaultContext(const ThreadDefaultContext&) = delete;
    ThreadDefaultContext& operator=(const ThreadDefaultContext&) = delete;

private:
    GMainContext* context_;
};

// g_variant_new ends the builder when it is passed for a{sv}; the caller still drops this
// reference with g_variant_builder_unref.
GVariantBuilder* NewOptions(const std::string& token) {
    GVariantBuilder* options = g_variant_builder_new(G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    return options;
}

}  // namespace

ScreenCastSession::ScreenCastSession() = default;

ScreenCastSession::~ScreenCastSession() {
    // There is nothing to close when start never got as far as a session; Close is sent
    // synchronously and its reply is ignored.
    if (!connection_ || !connection_->bus || sessionPath_.empty()) return;
    VariantPtr ignored(g_dbus_connection_call_sync(
        connection_->bus, kPortalBus, sessionPath_.c_str(), "org.freedesktop.portal.Session",
        "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr));
}

bool ScreenCastSession::start(const std::string& tokenFile, ScreenCastStream* stream,
                              std::string* error) {
    // Each start call gets a fresh connection; the scope below keeps its context as the thread
    // default for every request and pops it on every return.
    connection_ = std::make_unique<Connection>();
    ThreadDefaultContext scope(connection_->context);
    if (!connection_->connect(error)) return false;
    // 0 also means the property could not be read, so an absent portal and an unreadable one are
    // reported alike.
    const uint32_t version = connection_->property("version");
    if (version == 0) {
        *error = "the desktop has no screen-cast portal";
        return false;
    }
    // Short-circuit order: each step runs only after the previous one succeeded and filled the
    // state it needs, first sessionPath_, then the stream's node and size.
    return createSession(error) && selectSources(version, tokenFile, error) &&
           startCast(tokenFile, stream, error) && openPipeWire(stream, error);
}

bool ScreenCastSession::createSession(std::string* error) {
    const std::string token = connection_->nextToken();
    GVariantBuilder* options = NewOptions(token);
    g_variant_builder_add(options, "{sv}", "session_handle_token",
                          g_variant_new_string(("quillcast_session" + token).c_str()));
    VariantPtr results =
        connection_->request("CreateSession", g_variant_new("(a{sv})", options), token, error);
    g_variant_builder_unref(options);
    const gchar* session = nullptr;
    // When request failed it has already set *error, so only a reply that lacks session_handle
    // needs a reason here; the borrowed string is copied before results is freed.
    if (!results || !g_variant_lookup(results.get(), "session_handle", "&s", &session)) {
        if (results) *error = "CreateSession: no session";
        return false;
    }
    sessionPath_ = session;
    return true;
}

// One monitor, the pointer in the picture, the permission kept (and a kept one offered).
bool ScreenCastSession::selectSources(uint32_t version, const std::string& tokenFile,
                                      std::string* error) {
    const std::string token = connection_->nextToken();
    GVariantBuilder* options = NewOptions(token);
    g_variant_builder_add(options, "{sv}", "types", g_variant_new_uint32(kSourceMonitor));
    g_variant_builder_add(options, "{sv}", "multiple", g_variant_new_boolean(FALSE));
    // The pointer is asked to be embedded only when the portal advertises that mode; otherwise the
    // option is left out.
    if (connection_->property("AvailableCursorModes") & kCursorEmbedded)
        g_variant_builder_add(options, "{sv}", "cursor_mode",
                              g_variant_new_uint32(kCursorEmbedded));
    // Older versions get neither persist_mode nor a restore token, and offeredToken_ then stays
    // false.
    if (version >= kFirstVersionWithTokens) {
        g_variant_builder_add(options, "{sv}", "persist_mode",
                              g_variant_new_uint32(kPersistUntilRevoked));
        const std::string kept = ReadToken(tokenFile);
        offeredToken_ = !kept.empty();
        if (offeredToken_)
            g_variant_builder_add(options, "{sv}", "restore_token",
                                  g_variant_new_string(kept.c_str()));
    }
    VariantPtr results = connection_->request(
        "SelectSources", g_variant_new("(oa{sv})", sessionPath_.c_str(), options), token, error);
    g_variant_builder_unref(options);
    return results != nullptr;
}

// The stream, and the token for the next cast (the same one when the desktop restored it).
bool ScreenCastSession::startCast(const std::string& tokenFile, ScreenCastStream* stream,
                                  std::string* error) {
    const std::string token = connection_->nextToken();
    GVariantBuilder* options = NewOptions(token);
    VariantPtr results = connection_->request(
        "Start", g_variant_new("(osa{sv})", sessionPath_.c_str(), "", options), token, error);
    g_variant_builder_unref(options);
    if (!results) return false;
    VariantPtr streams(
        g_variant_lookup_value(results.get(), "streams", G_VARIANT_TYPE("a(ua{sv})")));
    if (!streams || g_variant_n_children(streams.get()) == 0) {
        *error = "Start: the portal offered no stream";
        return false;
    }
    GVariant* properties = nullptr;
    // Only the first stream is used, matching the single-monitor request; its node id is what
    // PipeWireScreen::start connects to.
    g_variant_get_child(streams.get(), 0, "(u@a{sv})", &stream->nodeId, &properties);
    VariantPtr ownedProperties(properties);
    // size may be missing, in which case width and height keep their prior values, 0 by default.
    g_variant_lookup(properties, "size", "(ii)", &stream->width, &stream->height);
    const gchar* newToken = nullptr;
    // A token returned by Start replaces the kept one, so the next run offers the latest.
    if (g_variant_lookup(results.get(), "restore_token", "&s", &newToken))
        KeepToken(tokenFile, newToken);
    return true;
}

bool ScreenCastSession::openPipeWire(ScreenCastStream* stream, std::string* error) {
    GUnixFDList* fds = nullptr;
    GError* raw = nullptr;
    VariantPtr reply(g_dbus_connection_call_with_unix_fd_list_sync(
        connection_->bus, kPortalBus, kPortalPath, kScreenCastInterface, "OpenPipeWireRemote",
        g_variant_new("(oa{sv})", sessionPath_.c_str(), nullptr), G_VARIANT_TYPE("(h)"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &fds, nullptr, &raw));
    gint32 index = -1;
    if (reply) g_variant_get(reply.get(), "(h)", &index);
    // The handle in the reply is an index into the descriptor list; g_unix_fd_list_get returns a
    // duplicate, so releasing the list below leaves the caller's descriptor open.
    stream->pipeWireFd = fds ? g_unix_fd_list_get(fds, index, reply ? &raw : nullptr) : -1;
    if (fds) g_object_unref(fds);
    // Covers a failed call, a missing list and a failed lookup alike.
    if (stream->pipeWireFd < 0) {
        *error = Describe("OpenPipeWireRemote", raw);
        g_clear_error(&raw);
        return false;
    }
    return true;
}
