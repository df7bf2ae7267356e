/*
 * Asks the RealtimeKit daemon to raise one thread, each public call over a bus connection of its
 * own that closes on return. Both calls run the same path: connect, read the daemon's limit as a
 * property, trim the request to it, then send the method call and take the arrival of a reply as
 * success. The real-time path also caps the process's real-time CPU time in between, as the daemon
 * refuses a process without that cap.
 */
#include "host/sdl/device/rtkit.h"

#include <dbus/dbus.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace host {
namespace {

constexpr const char* service = "org.freedesktop.RealtimeKit1";
constexpr const char* object = "/org/freedesktop/RealtimeKit1";
// The daemon answers at once or not at all.
constexpr int replyMs = 1000;

// One private connection to the system bus for a call or two.
struct Bus {
    Bus() {
        dbus_error_init(&error);
        connection = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
        // libdbus makes bus connections end the process when the bus goes away; a lost bus must
        // not take the program with it.
        if (connection != nullptr) dbus_connection_set_exit_on_disconnect(connection, false);
    }
    ~Bus() {
        if (connection != nullptr) {
            // A private connection has to be closed before its last reference is dropped; libdbus
            // forbids that only for shared ones.
            dbus_connection_close(connection);
            dbus_connection_unref(connection);
        }
        dbus_error_free(&error);
    }
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    // The reply to `message` (taken), or null with `problem` set.
    DBusMessage* call(DBusMessage* message, std::string& problem) {
        // Blocks for up to replyMs. An error sent back by the daemon also comes out as null, with
        // its text in `error`.
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, message, replyMs, &error);
        dbus_message_unref(message);
        if (reply == nullptr) {
            problem = error.message != nullptr ? error.message : "no answer";
            // Back to the unset state, which libdbus requires of the error passed to the next
            // call; `problem` already holds its own copy of the text.
            dbus_error_free(&error);
        }
        return reply;
    }

    // One of the daemon's integer properties, `fallback` when it says nothing.
    std::int64_t property(const char* name, std::int64_t fallback) {
        DBusMessage* ask = dbus_message_new_method_call(service, object, "org.freedesktop.DBus.Properties", "Get");
        // The argument list takes the address of a string pointer, so the constant needs a local
        // variable.
        const char* interface = service;
        dbus_message_append_args(ask, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
        std::string ignored;
        DBusMessage* reply = call(ask, ignored);
        if (reply == nullptr) return fallback;
        std::int64_t value = fallback;
        DBusMessageIter top, variant;
        // The value comes wrapped in a variant, as a 32-bit or a 64-bit integer; any other type
        // leaves `fallback` standing.
        if (dbus_message_iter_init(reply, &top) && dbus_message_iter_get_arg_type(&top) == DBUS_TYPE_VARIANT) {
            dbus_message_iter_recurse(&top, &variant);
            const int type = dbus_message_iter_get_arg_type(&variant);
            if (type == DBUS_TYPE_INT32) {
                dbus_int32_t v = 0;
                dbus_message_iter_get_basic(&variant, &v);
                value = v;
            } else if (type == DBUS_TYPE_INT64) {
                dbus_int64_t v = 0;
                dbus_message_iter_get_basic(&variant, &v);
                value = v;
            }
        }
        dbus_message_unref(reply);
        return value;
    }

    DBusError error;
    DBusConnection* connection = nullptr;
};

// The constructor cannot report a failed connection, so this must pass before `call` uses the
// pointer.
bool reached(Bus& bus, std::string& problem) {
    if (bus.connection != nullptr) return true;
    problem = bus.error.message != nullptr ? bus.error.message : "no system bus";
    return false;
}

// rtkit serves only processes that would be stopped by the kernel if a
// real-time thread ran away with a core.
bool limitRealTime(std::int64_t mostUsec, std::string& problem) {
    rlimit limit{};
    if (getrlimit(RLIMIT_RTTIME, &limit) != 0) return false;
    const auto most = static_cast<rlim_t>(mostUsec);
    // A finite hard limit no higher than `most` already satisfies the daemon and stays untouched.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= most) return true;
    limit.rlim_max = most;
    // The soft limit may not exceed the hard one, or setrlimit fails. With both unlimited and
    // `most` at 200000, both become 200000. An ordinary process cannot raise the hard limit again.
    limit.rlim_cur = std::min(limit.rlim_cur, most);
    if (setrlimit(RLIMIT_RTTIME, &limit) == 0) return true;
    problem = "cannot limit the real-time CPU time";
    return false;
}

// `value` must point to a basic value of exactly the D-Bus type `type`, since libdbus reads
// through it by that type alone.
bool answered(Bus& bus, const char* method, std::uint64_t thread, int type, const void* value, std::string& problem) {
    DBusMessage* ask = dbus_message_new_method_call(service, object, service, method);
    const dbus_uint64_t id = thread;
    dbus_message_append_args(ask, DBUS_TYPE_UINT64, &id, type, value, DBUS_TYPE_INVALID);
    DBusMessage* reply = bus.call(ask, problem);
    if (reply == nullptr) return false;
    dbus_message_unref(reply);
    return true;
}

}  // namespace

int rtkitRealTime(pid_t thread, int priority, std::string& problem) {
    Bus bus;
    if (!reached(bus, problem)) return 0;
    // The fallback of 0 doubles as the sign that the daemon is absent.
    const auto most = static_cast<int>(bus.property("MaxRealtimePriority", 0));
    if (most <= 0) {
        problem = "RealtimeKit does not answer on the system bus";
        return 0;
    }
    if (!limitRealTime(bus.property("RTTimeUSecMax", 200'000), problem)) return 0;
    // Asking above the daemon's maximum would be refused: a priority of 20 with a maximum of 15 is
    // sent as 15.
    const dbus_uint32_t given = static_cast<dbus_uint32_t>(std::min(priority, most));
    if (!answered(bus, "MakeThreadRealtime", static_cast<std::uint64_t>(thread), DBUS_TYPE_UINT32, &given, problem)) {
        return 0;
    }
    return static_cast<int>(given);
}

int rtkitBetterNice(pid_t thread, int nice, std::string& problem) {
    Bus bus;
    if (!reached(bus, problem)) return 0;
    // Lower is better for nice, so the larger value is the one within the limit: -10 against a
    // minimum of -5 sends -5, against -15 sends -10. Without an answer the request goes out as it
    // is.
    const dbus_int32_t given = static_cast<dbus_int32_t>(std::max<std::int64_t>(nice, bus.property("MinNiceLevel", nice)));
    if (!answered(bus, "MakeThreadHighPriority", static_cast<std::uint64_t>(thread), DBUS_TYPE_INT32, &given, problem)) {
        return 0;
    }
    return static_cast<int>(given);
}

}  // namespace host
