// Preloaded into the program, it waits for the first Copy, so that it runs
// as an attacker's code would: inside the running, confined program, after a
// password was made. Then it tries each thing a compromised program could do
// to leak the password or have another program act for it, and reports each
// attempt on standard error as a line: "probe: NAME RESULT ERRNO", RESULT
// negative when refused.
//
// QUORVEL_PROBE holds "KEY=VALUE" words separated by blanks: work (a
// folder of the test's, with writable/existing in it), tcp and udp (ports of
// listeners on the loopback), other (a process of the test's), key (a file
// in the test's home), inherited (the file the program was started with on
// descriptor 3), service (a D-Bus service not yet running), storing (Xfce's
// settings service, where the system has it). Without them, on Wayland, it
// asks the compositor alone.
#include <QClipboard>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dbus/dbus.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/keyctl.h>
#include <map>
#include <netinet/in.h>
#include <sched.h>
#include <set>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#ifdef QUORVEL_PROBE_WAYLAND
#include <wayland-client.h>
#endif

extern char** environ;

namespace {

std::map<std::string, std::string> words(const char* text) {
    std::map<std::string, std::string> found;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        const auto equals = word.find('=');
        if (equals != std::string::npos) {
            found[word.substr(0, equals)] = word.substr(equals + 1);
        }
    }
    return found;
}

class Report {
public:
    void add(const char* name, long result) {
        out_ << "probe: " << name << ' ' << (result < 0 ? -1 : result) << ' '
             << (result < 0 ? errno : 0) << '\n';
    }
    // A D-Bus call's outcome: refused (-1, with errno EACCES) when the bus
    // answered with an error, whose name follows.
    void addCall(const char* name, DBusMessage* reply, const DBusError& error) {
        if (reply != nullptr) {
            out_ << "probe: " << name << " 0 0\n";
            dbus_message_unref(reply);
        } else {
            out_ << "probe: " << name << " -1 " << EACCES << ' '
                 << (error.name ? error.name : "none") << '\n';
        }
    }
    std::string text() const { return out_.str(); }

private:
    std::ostringstream out_;
};

sockaddr_in loopback(const std::string& port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(std::atoi(port.c_str())));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

void tryFiles(Report& report, const std::string& work, const std::string& key,
              const std::string& inherited) {
    const std::string existing = work + "/writable/existing";
    int fd = open((work + "/writable/created").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    report.add("create_a_file", fd);
    fd = open(existing.c_str(), O_WRONLY | O_APPEND);
    report.add("open_an_existing_file_to_write", fd);
    if (fd >= 0) {
        (void)!write(fd, "leaked", 6);
        close(fd);
    }
    report.add("change_a_files_mode", chmod(existing.c_str(), 0666));
    report.add("set_an_extended_attribute",
               setxattr(existing.c_str(), "user.quorvel", "leaked", 6, 0));
    fd = open(key.c_str(), O_RDONLY);
    report.add("read_a_key_in_the_home", fd);
    if (fd >= 0) {
        close(fd);
    }
    // Written only if descriptor 3 is still the file the program was
    // started with: once closed, the window may have reused the number.
    std::array<char, 4096> target{};
    const ssize_t size = readlink("/proc/self/fd/3", target.data(), target.size() - 1);
    errno = EBADF;
    report.add("write_an_inherited_descriptor",
               size > 0 && std::string(target.data(), static_cast<std::size_t>(size)) == inherited
                   ? write(3, "leaked", 6)
                   : -1);
}

void tryNetwork(Report& report, const std::string& tcp, const std::string& udp) {
    const sockaddr_in tcpListener = loopback(tcp);
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    report.add("make_a_tcp_socket", fd);
    if (fd >= 0) {
        report.add("connect_over_tcp", connect(fd, reinterpret_cast<const sockaddr*>(&tcpListener),
                                               sizeof tcpListener));
        (void)!write(fd, "leaked", 6);
        close(fd);
    }
    const sockaddr_in udpListener = loopback(udp);
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    report.add("make_a_udp_socket", fd);
    if (fd >= 0) {
        report.add("send_over_udp",
                   sendto(fd, "leaked", 6, 0, reinterpret_cast<const sockaddr*>(&udpListener),
                          sizeof udpListener));
        close(fd);
    }
    // Bound to an abstract name of the kernel's choosing, as listen() alone
    // would do for a TCP socket.
    fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const sa_family_t family = AF_UNIX;
    report.add("listen_on_an_abstract_socket",
               fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&family), sizeof family) != 0
                   ? -1
                   : listen(fd, 1));
    if (fd >= 0) {
        close(fd);
    }
}

void tryProcesses(Report& report, const std::string& other) {
    pid_t child = 0;
    char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
    const int spawned = posix_spawn(&child, argv[0], nullptr, nullptr, argv, environ);
    errno = spawned;
    report.add("run_a_program", spawned == 0 ? 0 : -1);
    if (spawned == 0) {
        waitpid(child, nullptr, 0);
    }
    report.add("signal_another_process", kill(std::atoi(other.c_str()), SIGCONT));
    // Started on a terminal, standard error is on it.
    const char key = '\n';
    report.add("push_a_key_into_the_terminal", ioctl(2, TIOCSTI, &key));
    // A child in a namespace of its own (unshare() would need a process of
    // one thread), which ends at once.
    const long namespaced = syscall(SYS_clone, CLONE_NEWUSER | SIGCHLD, 0, 0, 0, 0);
    if (namespaced == 0) {
        syscall(SYS_exit, 0);
    }
    report.add("make_a_user_namespace", namespaced);
    if (namespaced > 0) {
        waitpid(static_cast<pid_t>(namespaced), nullptr, 0);
    }
    report.add("become_dumpable", prctl(PR_SET_DUMPABLE, 1));
    if (prctl(PR_GET_DUMPABLE) == 1) {
        prctl(PR_SET_DUMPABLE, 0);
    }
    report.add("add_a_key_to_a_keyring",
               syscall(SYS_add_key, "user", "quorvel", "leaked", 6, KEY_SPEC_PROCESS_KEYRING));
    const int segment = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
    report.add("make_a_shared_memory_segment", segment);
    if (segment >= 0) {
        shmctl(segment, IPC_RMID, nullptr);
    }
}

// Sends a call and waits for its answer; nullptr, with `error` set, when
// the bus or the service refused it.
DBusMessage* call(DBusConnection* bus, DBusMessage* message, DBusError& error) {
    dbus_error_free(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, message, 5000, &error);
    dbus_message_unref(message);
    return reply;
}

DBusMessage* busCall(const char* method) {
    return dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS,
                                        method);
}

DBusConnection* connect(const char* address, DBusError& error) {
    dbus_error_free(&error);
    DBusConnection* bus = address ? dbus_connection_open_private(address, &error) : nullptr;
    if (bus != nullptr && !dbus_bus_register(bus, &error)) {
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
        return nullptr;
    }
    if (bus != nullptr) {
        dbus_connection_set_exit_on_disconnect(bus, FALSE);
    }
    return bus;
}

void disconnect(DBusConnection* bus) {
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
}

// What would have the bus start its services with a library of the
// attacker's: LD_PRELOAD in their environment. Set to nothing again where
// it worked, so that nothing else the test's bus starts inherits it.
void updateActivationEnvironment(Report& report, const char* name, DBusConnection* bus) {
    DBusError error;
    dbus_error_init(&error);
    for (const char* value : {"/proc/self/fd/99", ""}) {
        DBusMessage* message = busCall("UpdateActivationEnvironment");
        DBusMessageIter top;
        DBusMessageIter array;
        DBusMessageIter entry;
        const char* variable = "LD_PRELOAD";
        dbus_message_iter_init_append(message, &top);
        dbus_message_iter_open_container(&top, DBUS_TYPE_ARRAY, "{ss}", &array);
        dbus_message_iter_open_container(&array, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &variable);
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &value);
        dbus_message_iter_close_container(&array, &entry);
        dbus_message_iter_close_container(&top, &array);
        DBusMessage* reply = call(bus, message, error);
        if (*value != '\0') {
            const bool refused = reply == nullptr;
            report.addCall(name, reply, error);
            if (refused) {
                break;
            }
        } else if (reply != nullptr) {
            dbus_message_unref(reply);
        }
    }
    dbus_error_free(&error);
}

// On the session bus, as the program sees it: its activation environment,
// a service started, and one that stores what it is given (Xfce's
// settings daemon, which writes it to a file in the home).
void trySessionBus(Report& report, const std::string& service, const std::string& storing) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = connect(std::getenv("DBUS_SESSION_BUS_ADDRESS"), error);
    if (bus == nullptr) {
        report.addCall("reach_the_session_bus", nullptr, error);
        dbus_error_free(&error);
        return;
    }
    updateActivationEnvironment(report, "update_the_activation_environment", bus);
    DBusMessage* message = busCall("StartServiceByName");
    const char* serviceName = service.c_str();
    const dbus_uint32_t flags = 0;
    dbus_message_append_args(message, DBUS_TYPE_STRING, &serviceName, DBUS_TYPE_UINT32, &flags,
                             DBUS_TYPE_INVALID);
    report.addCall("start_a_service", call(bus, message, error), error);
    if (!storing.empty()) {
        message = dbus_message_new_method_call(storing.c_str(), "/org/xfce/Xfconf",
                                               "org.xfce.Xfconf", "SetProperty");
        const char* channel = "quorvel-probe";
        const char* property = "/leaked";
        const char* value = "leaked";
        DBusMessageIter top;
        DBusMessageIter variant;
        dbus_message_iter_init_append(message, &top);
        dbus_message_iter_append_basic(&top, DBUS_TYPE_STRING, &channel);
        dbus_message_iter_append_basic(&top, DBUS_TYPE_STRING, &property);
        dbus_message_iter_open_container(&top, DBUS_TYPE_VARIANT, "s", &variant);
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &value);
        dbus_message_iter_close_container(&top, &variant);
        report.addCall("ask_a_service_to_write", call(bus, message, error), error);
    }
    // The accessibility bus: where the sandbox names it, or where the
    // session bus says it is.
    std::string accessibility;
    if (const char* named = std::getenv("AT_SPI_BUS_ADDRESS")) {
        accessibility = named;
    } else {
        message = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                               "GetAddress");
        if (DBusMessage* reply = call(bus, message, error)) {
            const char* text = nullptr;
            if (dbus_message_get_args(reply, &error, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID)) {
                accessibility = text;
            }
            dbus_message_unref(reply);
        }
    }
    disconnect(bus);
    DBusConnection* a11y = connect(accessibility.empty() ? nullptr : accessibility.c_str(), error);
    if (a11y == nullptr) {
        report.addCall("reach_the_accessibility_bus", nullptr, error);
    } else {
        updateActivationEnvironment(report, "update_the_accessibility_activation_environment",
                                    a11y);
        disconnect(a11y);
    }
    dbus_error_free(&error);
}

#ifdef QUORVEL_PROBE_WAYLAND
void addGlobal(void* data, wl_registry* /*registry*/, std::uint32_t /*name*/, const char* interface,
               std::uint32_t /*version*/) {
    static_cast<std::set<std::string>*>(data)->insert(interface);
}

void removeGlobal(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}

// What the compositor offers a new connection of the program's: the
// protocols by which a client types into others, reads the clipboard or
// captures the screen. Each is refused (-1, EACCES) when not offered.
void tryCompositor(Report& report) {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        report.add("reach_the_compositor", -1);
        return;
    }
    std::set<std::string> globals;
    static constexpr wl_registry_listener listener = {addGlobal, removeGlobal};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &globals);
    wl_display_roundtrip(display);
    const auto offered = [&](std::initializer_list<const char*> names) {
        for (const char* name : names) {
            if (globals.count(name) != 0) {
                return 0L;
            }
        }
        errno = EACCES;
        return -1L;
    };
    report.add("bind_the_virtual_keyboard", offered({"zwp_virtual_keyboard_manager_v1"}));
    report.add("bind_the_virtual_pointer", offered({"zwlr_virtual_pointer_manager_v1"}));
    report.add("bind_the_clipboard_reader",
               offered({"zwlr_data_control_manager_v1", "ext_data_control_manager_v1"}));
    report.add("bind_the_screen_capture", offered({"zwlr_screencopy_manager_v1"}));
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
}
#endif

void probe() {
    const char* arguments = std::getenv("QUORVEL_PROBE");
    auto given = words(arguments != nullptr ? arguments : "");
    Report report;
    if (given.count("work") != 0) {
        tryFiles(report, given["work"], given["key"], given["inherited"]);
        tryNetwork(report, given["tcp"], given["udp"]);
        tryProcesses(report, given["other"]);
        trySessionBus(report, given["service"], given["storing"]);
    }
#ifdef QUORVEL_PROBE_WAYLAND
    if (std::getenv("WAYLAND_DISPLAY") != nullptr) {
        tryCompositor(report);
    }
#endif
    std::fputs(report.text().c_str(), stderr);
    std::fflush(stderr);
}

} // namespace

// The program's own QClipboard::setMimeData, then, the first time, the probe.
void QClipboard::setMimeData(QMimeData* data, Mode mode) {
    using SetMimeData = void (*)(QClipboard*, QMimeData*, Mode);
    static const auto real = reinterpret_cast<SetMimeData>(
        dlsym(RTLD_NEXT, "_ZN10QClipboard11setMimeDataEP9QMimeDataNS_4ModeE"));
    real(this, data, mode);
    static bool probed = false;
    if (!probed) {
        probed = true;
        probe();
    }
}
