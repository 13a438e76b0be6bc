#include "display_port.h"
#include "sandbox.h"
#ifdef QUORVEL_WAYLAND_SECURITY_CONTEXT
#include "wayland_security_context.h"
#endif

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dbus/dbus.h>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quorvel {
namespace {

// Debian's own packages: called by their full paths, never found on a PATH
// that whoever starts the program could choose.
constexpr const char* bubblewrap = "/usr/bin/bwrap";
constexpr const char* dbusProxy = "/usr/bin/xdg-dbus-proxy";
// Set by bubblewrap for the window's program: the descriptor on which it
// says that it runs (app/confinement_linux.cpp).
constexpr const char* insideMark = "QUORVEL_SANDBOXED";
// A bus that does not answer in this time is left out of the sandbox.
constexpr int busTimeoutMs = 5000;

// The calls a program makes on the accessibility bus to be seen by screen
// readers, as Flatpak allows them; everything else there is refused.
constexpr std::array accessibilityCalls = {
    "org.a11y.atspi.Socket.Embed@/org/a11y/atspi/accessible/root",
    "org.a11y.atspi.Socket.Unembed@/org/a11y/atspi/accessible/root",
    "org.a11y.atspi.Registry.GetRegisteredEvents@/org/a11y/atspi/registry",
    "org.a11y.atspi.DeviceEventController.GetKeystrokeListeners@"
    "/org/a11y/atspi/registry/deviceeventcontroller",
    "org.a11y.atspi.DeviceEventController.GetDeviceEventListeners@"
    "/org/a11y/atspi/registry/deviceeventcontroller",
    "org.a11y.atspi.DeviceEventController.NotifyListenersSync@"
    "/org/a11y/atspi/registry/deviceeventcontroller",
    "org.a11y.atspi.DeviceEventController.NotifyListenersAsync@"
    "/org/a11y/atspi/registry/deviceeventcontroller",
};

// What the window reads of the user's files for its look: font and theme
// settings, fonts and their caches, cursor themes. All read-only.
constexpr std::array configFiles = {"fontconfig",     "kdeglobals",     "gtk-3.0",
                                    "Trolltech.conf", "QtProject.conf", "qt6ct"};
constexpr std::array dataFiles = {"fonts", "icons"};
constexpr std::array homeFiles = {".fonts", ".fonts.conf", ".fonts.conf.d", ".icons"};
// What the window reads of /etc: the loader's cache, fonts, locale, the
// toolkits' own settings, the user database and the D-Bus machine id.
constexpr std::array etcFiles = {"/etc/ld.so.cache", "/etc/fonts",         "/etc/alternatives",
                                 "/etc/localtime",   "/etc/machine-id",    "/etc/xdg",
                                 "/etc/gtk-3.0",     "/etc/X11",           "/etc/passwd",
                                 "/etc/group",       "/etc/nsswitch.conf", "/etc/locale.alias",
                                 "/etc/locale.conf", "/etc/default/locale"};
// A display over the network needs its name resolved.
constexpr std::array resolverFiles = {"/etc/hosts", "/etc/resolv.conf", "/etc/host.conf",
                                      "/etc/gai.conf"};

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// A link counts only if what it names is there: bubblewrap binds that.
bool exists(const std::string& path) {
    return !path.empty() && access(path.c_str(), F_OK) == 0;
}

std::string withReason(const std::string& what) {
    return what + " (" + std::strerror(errno) + ")";
}

// The session bus as libdbus would find it, but never one started on demand
// (D-Bus's autolaunch would run a program to make one).
std::string sessionBusAddress() {
    const std::string address = environment("DBUS_SESSION_BUS_ADDRESS");
    if (!address.empty()) {
        return address;
    }
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    if (!runtime.empty() && exists(runtime + "/bus")) {
        return "unix:path=" + runtime + "/bus";
    }
    return {};
}

// Where the accessibility bus is, asked of the session bus; it starts the
// bus if none runs yet, as a screen reader may start after the window.
std::string accessibilityBusAddress(const std::string& sessionBus) {
    DBusError error;
    dbus_error_init(&error);
    std::string address;
    DBusConnection* bus = dbus_connection_open_private(sessionBus.c_str(), &error);
    if (bus != nullptr) {
        dbus_connection_set_exit_on_disconnect(bus, FALSE);
        DBusMessage* call = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus",
                                                         "org.a11y.Bus", "GetAddress");
        DBusMessage* reply = nullptr;
        if (call != nullptr && dbus_bus_register(bus, &error)) {
            reply = dbus_connection_send_with_reply_and_block(bus, call, busTimeoutMs, &error);
        }
        const char* text = nullptr;
        if (reply != nullptr &&
            dbus_message_get_args(reply, &error, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID)) {
            address = text;
        }
        if (reply != nullptr) {
            dbus_message_unref(reply);
        }
        if (call != nullptr) {
            dbus_message_unref(call);
        }
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
    }
    dbus_error_free(&error);
    return address;
}

// The socket file of a local X display, ":N" or "unix:N"; empty for any other.
std::string localDisplaySocket() {
    const std::string display = environment("DISPLAY");
    const auto colon = display.find(':');
    if (colon == std::string::npos || (colon != 0 && display.compare(0, colon, "unix") != 0)) {
        return {};
    }
    const std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        return {};
    }
    return "/tmp/.X11-unix/X" + number;
}

// The file of a D-Bus address "unix:path=FILE[,…]"; empty for any other.
std::string socketPath(const std::string& address) {
    const std::string prefix = "unix:path=";
    if (address.rfind(prefix, 0) != 0) {
        return {};
    }
    return address.substr(prefix.size(), address.find_first_of(",;") - prefix.size());
}

// Whether a path another program names is one a socket of the user's may
// take in the sandbox: under the user's runtime folder, home or /tmp, never
// over the system's files the window runs from.
bool isUsersOwnPlace(const std::string& path) {
    if (path.find("/../") != std::string::npos || path.find("/./") != std::string::npos) {
        return false;
    }
    for (const std::string& folder :
         {environment("XDG_RUNTIME_DIR"), environment("HOME"), std::string("/tmp")}) {
        if (folder.size() > 1 && path.rfind(folder + "/", 0) == 0) {
            return true;
        }
    }
    return false;
}

// A descriptor at 10 or above, so that placing it at 3 or 4 in a child never
// meets itself.
int highDescriptor(int fd) {
    const int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    close(fd);
    return high;
}

// Starts a program with standard input and output on /dev/null, standard
// error shared, and `passed` as descriptors 3, 4…; nothing else inherited.
pid_t spawn(const std::vector<std::string>& arguments, const std::vector<int>& passed) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    int target = 3;
    for (const int fd : passed) {
        posix_spawn_file_actions_adddup2(&actions, fd, target++);
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, target);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return pid;
}

class Sandbox {
public:
    ~Sandbox() {
        for (const int fd : {proxyReady_, securityContextClose_}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        if (!sockets_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(sockets_, ignored);
        }
        if (proxy_ > 0) {
            waitpid(proxy_, nullptr, 0);
        }
    }

    std::optional<int> run(const std::string& program, char* argv[],
                           std::vector<std::string>& gaps);

private:
    void bind(const char* how, const std::string& path) {
        arguments_.insert(arguments_.end(), {how, path, path});
    }
    void bindIfThere(const std::string& path) {
        if (exists(path)) {
            bind("--ro-bind", path);
        }
    }
    void setEnvironment(const std::string& name, const std::string& value) {
        arguments_.insert(arguments_.end(), {"--setenv", name, value});
    }
    void unsetEnvironment(const std::string& name) {
        arguments_.insert(arguments_.end(), {"--unsetenv", name});
    }
    void showSystem(bool network);
    void showUsersLook();
    void showDisplays(const std::string& runtime);
    void proxyBuses(const std::string& runtime, std::vector<std::string>& gaps);

    std::vector<std::string> arguments_{bubblewrap};
    std::filesystem::path sockets_;
    pid_t proxy_ = -1;
    int proxyReady_ = -1;
    int securityContextClose_ = -1; // the compositor's listener ends with it
};

void Sandbox::showSystem(bool network) {
    bind("--ro-bind", "/usr");
    // Debian's merged /usr: the top-level folders are links into it.
    for (const char* top : {"/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"}) {
        std::array<char, PATH_MAX> target{};
        const ssize_t size = readlink(top, target.data(), target.size() - 1);
        if (size > 0) {
            arguments_.insert(arguments_.end(),
                              {"--symlink", std::string(target.data(), size), top});
        } else {
            bindIfThere(top);
        }
    }
    for (const char* path : etcFiles) {
        bindIfThere(path);
    }
    if (network) {
        for (const char* path : resolverFiles) {
            bindIfThere(path);
        }
    }
    bindIfThere("/var/cache/fontconfig");
    bindIfThere("/var/lib/dbus/machine-id");
    arguments_.insert(arguments_.end(), {"--proc", "/proc", "--dev", "/dev", "--tmpfs", "/tmp"});
}

void Sandbox::showUsersLook() {
    const std::string home = environment("HOME");
    if (home.empty() || home == "/") {
        return;
    }
    // The home itself stays hidden: an empty folder of the same name.
    arguments_.insert(arguments_.end(), {"--dir", home});
    const auto under = [&](const char* variable, const char* fallback) {
        const std::string set = environment(variable);
        return set.empty() ? home + fallback : set;
    };
    const std::string config = under("XDG_CONFIG_HOME", "/.config");
    for (const char* name : configFiles) {
        bindIfThere(config + "/" + name);
    }
    const std::string data = under("XDG_DATA_HOME", "/.local/share");
    for (const char* name : dataFiles) {
        bindIfThere(data + "/" + name);
    }
    // fontconfig's cache of the user's fonts; where there is none, an empty
    // folder, or fontconfig says at each start that it has nowhere to write.
    const std::string fontCache = under("XDG_CACHE_HOME", "/.cache") + "/fontconfig";
    if (exists(fontCache)) {
        bind("--ro-bind", fontCache);
    } else {
        arguments_.insert(arguments_.end(), {"--dir", fontCache});
    }
    for (const char* name : homeFiles) {
        bindIfThere(home + "/" + name);
    }
}

void Sandbox::showDisplays(const std::string& runtime) {
    bindIfThere(localDisplaySocket());
    const std::string authority = environment("XAUTHORITY");
    bindIfThere(authority.empty() ? environment("HOME") + "/.Xauthority" : authority);
    const std::string wayland = environment("WAYLAND_DISPLAY");
    if (wayland.empty()) {
        return;
    }
    const std::string socket = wayland.front() == '/' ? wayland : runtime + "/" + wayland;
#ifdef QUORVEL_WAYLAND_SECURITY_CONTEXT
    // The compositor's own socket for sandboxed clients, where it has them.
    if (!sockets_.empty() && exists(socket) &&
        makeSecurityContextSocket(sockets_.string() + "/wayland", securityContextClose_)) {
        arguments_.insert(arguments_.end(), {"--ro-bind", sockets_.string() + "/wayland", socket});
        return;
    }
#endif
    bindIfThere(socket);
}

// One xdg-dbus-proxy for both buses. On the session bus the window may talk
// to IBus's portal and ask the accessibility bus's launcher where its bus
// is; on the accessibility bus it may make the calls that show it to screen
// readers.
void Sandbox::proxyBuses(const std::string& runtime, std::vector<std::string>& gaps) {
    const std::string session = sessionBusAddress();
    if (session.empty() || access(dbusProxy, X_OK) != 0) {
        unsetEnvironment("DBUS_SESSION_BUS_ADDRESS");
        if (!session.empty()) {
            gaps.push_back("xdg-dbus-proxy is not installed: the window runs without the "
                           "session bus, and screen readers do not see it");
        }
        return;
    }
    if (sockets_.empty()) {
        gaps.push_back("no folder for the bus proxy's sockets: the window runs without the "
                       "session bus, and screen readers do not see it");
        unsetEnvironment("DBUS_SESSION_BUS_ADDRESS");
        return;
    }
    const std::string folder = sockets_;
    int sync[2];
    if (pipe2(sync, O_CLOEXEC) != 0) {
        gaps.push_back(withReason("no pipe for the bus proxy"));
        unsetEnvironment("DBUS_SESSION_BUS_ADDRESS");
        return;
    }
    proxyReady_ = highDescriptor(sync[0]);
    const int proxyEnd = highDescriptor(sync[1]);
    // On the session bus: IBus's portal, and of the accessibility bus's
    // launcher whether a screen reader runs and where its bus is.
    std::vector<std::string> proxy = {
        dbusProxy,
        "--fd=3",
        session,
        folder + "/bus",
        "--filter",
        "--talk=org.freedesktop.portal.IBus",
        "--call=org.a11y.Bus=org.a11y.Bus.GetAddress@/org/a11y/bus",
        "--call=org.a11y.Bus=org.freedesktop.DBus.Properties.Get@/org/a11y/bus",
        "--call=org.a11y.Bus=org.freedesktop.DBus.Properties.GetAll@/org/a11y/bus",
        "--broadcast=org.a11y.Bus=org.freedesktop.DBus.Properties.PropertiesChanged@/org/a11y/bus",
    };
    const std::string accessibility = accessibilityBusAddress(session);
    if (!accessibility.empty()) {
        proxy.insert(proxy.end(), {accessibility, folder + "/a11y", "--filter", "--sloppy-names"});
        for (const char* call : accessibilityCalls) {
            proxy.push_back(std::string("--call=org.a11y.atspi.Registry=") + call);
        }
        // Which events screen readers listen for, which Qt sends only then:
        // else a screen reader started after the window hears none.
        for (const char* signal : {"EventListenerRegistered", "EventListenerDeregistered"}) {
            proxy.push_back(
                std::string("--broadcast=org.a11y.atspi.Registry=org.a11y.atspi.Registry.") +
                signal + "@/org/a11y/atspi/registry");
        }
    }
    proxy_ = spawn(proxy, {proxyEnd});
    close(proxyEnd);
    // One byte once every socket listens; the pipe closes if it fails.
    char ready = 0;
    pollfd readable{proxyReady_, POLLIN, 0};
    if (proxy_ < 0 || poll(&readable, 1, busTimeoutMs) != 1 || read(proxyReady_, &ready, 1) != 1) {
        gaps.push_back("the bus proxy did not start: the window runs without the session bus, "
                       "and screen readers do not see it");
        unsetEnvironment("DBUS_SESSION_BUS_ADDRESS");
        return;
    }
    // The proxy ends when this end closes: when this process ends.
    const std::string inside = runtime.empty() ? "/run/user/quorvel" : runtime;
    arguments_.insert(arguments_.end(), {"--ro-bind", folder + "/bus", inside + "/bus"});
    setEnvironment("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + inside + "/bus");
    if (!accessibility.empty()) {
        // Where the session bus says the accessibility bus is, the window
        // finds its proxy. Qt 6.4 given the address in the environment
        // connects but never registers with the bus.
        const std::string path = socketPath(accessibility);
        if (isUsersOwnPlace(path)) {
            arguments_.insert(arguments_.end(), {"--ro-bind", folder + "/a11y", path});
        } else {
            arguments_.insert(arguments_.end(),
                              {"--ro-bind", folder + "/a11y", inside + "/at-spi/bus"});
            setEnvironment("AT_SPI_BUS_ADDRESS", "unix:path=" + inside + "/at-spi/bus");
        }
    }
    // Qt's IBus input context goes through the portal when asked to.
    setEnvironment("IBUS_USE_PORTAL", "1");
}

std::optional<int> Sandbox::run(const std::string& program, char* argv[],
                                std::vector<std::string>& gaps) {
    if (access(bubblewrap, X_OK) != 0) {
        gaps.push_back("bubblewrap is not installed: the program runs outside a sandbox, "
                       "confined by the kernel alone");
        return std::nullopt;
    }
    // A display over the network (ssh -X) needs the network, and so does an
    // X server that listens on its abstract socket alone (one that could
    // not make /tmp/.X11-unix): abstract sockets belong to the network
    // namespace. Then the program's filter holds its sockets.
    const std::string displaySocket = localDisplaySocket();
    const bool network = displayTcpPort(std::getenv("DISPLAY")).has_value() ||
                         (!displaySocket.empty() && !exists(displaySocket));
    arguments_.insert(arguments_.end(),
                      {"--unshare-user", "--disable-userns", "--unshare-pid", "--unshare-ipc",
                       "--unshare-uts", "--unshare-cgroup-try", "--cap-drop", "ALL",
                       "--new-session", "--die-with-parent"});
    if (!network) {
        arguments_.push_back("--unshare-net");
    }
#ifdef QUORVEL_SANITIZER_SUPPRESSIONS
    // The sanitizers' build alone: LeakSanitizer stops the program's threads
    // with ptrace, which a process that is not dumpable allows only with
    // the capability, and reads the tests' suppressions, where this user
    // may (the Wayland tests run as another).
    arguments_.insert(arguments_.end(), {"--cap-add", "CAP_SYS_PTRACE"});
    if (access(QUORVEL_SANITIZER_SUPPRESSIONS, R_OK) == 0) {
        bind("--ro-bind", QUORVEL_SANITIZER_SUPPRESSIONS);
    }
#endif
    showSystem(network);
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    if (!runtime.empty()) {
        arguments_.insert(arguments_.end(), {"--perms", "0700", "--dir", runtime});
    }
    // The proxy's and the compositor's sockets for the sandbox, bound into it.
    std::string folder = (runtime.empty() ? std::string("/tmp") : runtime) + "/quorvel-XXXXXX";
    if (mkdtemp(folder.data()) != nullptr) {
        sockets_ = folder;
    }
    showUsersLook();
    showDisplays(runtime);
    // The environment passes on, but for what names the buses kept out.
    unsetEnvironment("DBUS_SYSTEM_BUS_ADDRESS");
    unsetEnvironment("AT_SPI_BUS_ADDRESS");
    proxyBuses(runtime, gaps);
    if (program.rfind("/usr/", 0) != 0) {
        bind("--ro-bind", program);
    }
    // The program inside says on descriptor 3 that it runs; bubblewrap
    // closes it without a word if it could not make the sandbox.
    int started[2];
    if (pipe2(started, O_CLOEXEC) != 0) {
        gaps.push_back(withReason("no pipe to bubblewrap, so the program runs outside a sandbox"));
        return std::nullopt;
    }
    const int startedRead = highDescriptor(started[0]);
    const int startedWrite = highDescriptor(started[1]);
    setEnvironment(insideMark, "3");
    arguments_.push_back("--");
    arguments_.push_back(program);
    for (char** argument = argv + 1; *argument != nullptr; ++argument) {
        arguments_.emplace_back(*argument);
    }
    const pid_t child = spawn(arguments_, {startedWrite});
    close(startedWrite);
    if (child < 0) {
        close(startedRead);
        gaps.push_back(withReason("bubblewrap could not be started, so the program runs outside "
                                  "a sandbox, confined by the kernel alone"));
        return std::nullopt;
    }
    char word = 0;
    ssize_t got = 0;
    while ((got = read(startedRead, &word, 1)) < 0 && errno == EINTR) {
    }
    close(startedRead);
    const bool inside = got == 1;
    if (inside) {
        // Bound into the sandbox by now: nothing is left behind, whatever
        // ends this process.
        std::error_code ignored;
        std::filesystem::remove_all(sockets_, ignored);
        sockets_.clear();
    }
    int waited = 0;
    while (waitpid(child, &waited, 0) < 0 && errno == EINTR) {
    }
    if (!inside) {
        gaps.push_back("bubblewrap could not make the sandbox (it says why above), so the "
                       "program runs outside it, confined by the kernel alone");
        return std::nullopt;
    }
    if (WIFSIGNALED(waited)) {
        return 128 + WTERMSIG(waited);
    }
    return WEXITSTATUS(waited);
}

} // namespace

std::optional<int> runSandboxed(const std::string& program, char* argv[],
                                std::vector<std::string>& gaps) {
    return Sandbox().run(program, argv, gaps);
}

} // namespace quorvel
