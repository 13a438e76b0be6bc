// The program's confinement, applied in a child process (it cannot be
// undone), which then tries one thing and reports the error it met.
#include "confinement.h"
#include "display_port.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <linux/keyctl.h>
#include <linux/sched.h>
#include <netinet/in.h>
#include <ostream>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What each case may use, made before the child confines itself.
struct Fixture {
    fs::path folder;   // writable, as the user's home is
    fs::path existing; // a file in it
    // SetUpTestSuite fills in the addresses and the parent keeps the sockets listening; a forked
    // child gets a copy and only connects.
    sockaddr_un unixListener{};
    sockaddr_un abstractListener{};
    sockaddr_in tcpListener{};
    sockaddr_in displayListener{}; // an X display's port, 6000 + N
    std::string display;           // DISPLAY naming it over TCP
    std::string terminal;          // a pseudo-terminal's name, to be the child's own
};

// 0 when the call succeeded, else its errno.
int result(long value) {
    // errno means something only after a failure, so wrap the call itself with nothing in between.
    // Any value from 0 up counts as success: a descriptor 5 gives 0, while -1 with EACCES gives
    // 13.
    return value < 0 ? errno : 0;
}

// A refusal by socket() and one by connect() come back alike, so a case passes whichever of the
// two steps was denied.
int connectTo(int family, int type, const void* address, socklen_t size) {
    const int fd = socket(family, type, 0);
    if (fd < 0) {
        return errno;
    }
    // The error is taken before close(), which may overwrite errno.
    const int error = result(connect(fd, static_cast<const sockaddr*>(address), size));
    close(fd);
    return error;
}

int tcpTo(const sockaddr_in& address) {
    return connectTo(AF_INET, SOCK_STREAM, &address, sizeof address);
}

int makeSocket(int family, int type, int protocol) {
    const int fd = socket(family, type, protocol);
    if (fd < 0) {
        return errno;
    }
    close(fd);
    return 0;
}

// The pseudo-terminal as the child's controlling terminal, on standard
// input, as a program started from a terminal has it.
void takeTerminal(const Fixture& f) {
    // A new session has no controlling terminal, so the open() below, without O_NOCTTY, makes the
    // pseudo-terminal the controlling one. Without that the kernel itself may answer TIOCSTI with
    // EPERM, and the terminal cases would pass without proving anything about the confinement.
    setsid();
    const int fd = open(f.terminal.c_str(), O_RDWR);
    dup2(fd, 0);
    close(fd);
}

void* idle(void*) {
    return nullptr;
}

// posix_spawn returns the error number instead of setting errno, so it does not go through
// result(). The program's own exit status is ignored: being able to start it is what counts.
int run(const char* program) {
    char* const argv[] = {const_cast<char*>(program), nullptr};
    pid_t child = 0;
    const int error = posix_spawn(&child, program, nullptr, nullptr, argv, environ);
    if (error == 0) {
        waitpid(child, nullptr, 0);
    }
    return error;
}

// The table below fills this by position, so a case that needs a later field must also spell out
// the defaults before it, as in "EPERM, 1, false, takeTerminal".
struct Case {
    const char* name;
    std::function<int(const Fixture&)> attempt;
    int refusal;          // the errno expected once confined; 0 where it must work
    long landlockAbi = 1; // the Landlock version that refuses it
    bool overTcp = false; // with DISPLAY naming a display over TCP
    // What the child makes ready before it confines itself.
    std::function<void(const Fixture&)> before = [](const Fixture&) {
    };
};

// GoogleTest prints a failing case's parameter through this; without it the report would show raw
// bytes.
std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.name;
}

// With no attributes, size 0 and this flag, the call makes no ruleset: it returns the highest
// Landlock version the kernel supports, or a negative value where there is none.
long landlockAbi() {
    return syscall(SYS_landlock_create_ruleset, nullptr, 0, 1U);
}

// The state is static because it is made once, in the unconfined parent, and shared by the cases.
// Each child works on its own copy of the memory, but the folder on disk is common to them.
class Confinement : public testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() {
        // The process id keeps test programs running at the same time out of each other's folder.
        // The folder must exist before the file and the socket are made in it.
        fixture.folder = fs::temp_directory_path() / ("confinement-" + std::to_string(getpid()));
        fs::create_directories(fixture.folder);
        fixture.existing = fixture.folder / "existing";
        std::FILE* file = std::fopen(fixture.existing.c_str(), "w");
        std::fputs("kept\n", file);
        std::fclose(file);

        fixture.unixListener.sun_family = AF_UNIX;
        std::snprintf(fixture.unixListener.sun_path, sizeof fixture.unixListener.sun_path, "%s",
                      (fixture.folder / "listener").c_str());
        listenOn(AF_UNIX, &fixture.unixListener, sizeof fixture.unixListener);
        // Abstract, as X servers listen: "@/tmp/.X11-unix/X0".
        fixture.abstractListener.sun_family = AF_UNIX;
        // Writing starts at the second byte: the first stays zero from the initialiser, which is
        // what marks a name as abstract.
        std::snprintf(fixture.abstractListener.sun_path + 1,
                      sizeof fixture.abstractListener.sun_path - 1, "quorvel-confinement-%d",
                      getpid());
        // An abstract name is as long as the size passed, trailing zeros included. The connecting
        // case also passes the size of the whole structure; a shorter size there would name a
        // different socket.
        listenOn(AF_UNIX, &fixture.abstractListener, sizeof fixture.abstractListener);
        // Port 0 lets the kernel choose, and listenOn writes the chosen port back here for the
        // cases to connect to.
        fixture.tcpListener = loopback(0);
        listenOn(AF_INET, &fixture.tcpListener, sizeof fixture.tcpListener);
        for (int number = 90; number < 190; ++number) {
            fixture.displayListener = loopback(static_cast<std::uint16_t>(6000 + number));
            if (listenOn(AF_INET, &fixture.displayListener, sizeof fixture.displayListener,
                         false)) {
                fixture.display = "127.0.0.1:" + std::to_string(number) + ".0";
                break;
            }
        }
        ASSERT_FALSE(fixture.display.empty()) << "no free port for a display over TCP";
        // O_NOCTTY keeps this from becoming the test program's own controlling terminal. The other
        // end can be opened only after grantpt and unlockpt, and this end stays open until the
        // suite ends, since closing it would hang up the terminal.
        terminal = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_TRUE(terminal >= 0 && grantpt(terminal) == 0 && unlockpt(terminal) == 0);
        fixture.terminal = ptsname(terminal);
    }

    static void TearDownTestSuite() {
        for (const int fd : listeners) {
            close(fd);
        }
        close(terminal);
        fs::remove_all(fixture.folder);
    }

    static sockaddr_in loopback(std::uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

    // Listens, and for port 0 writes the port it was given back.
    static bool listenOn(int family, void* address, socklen_t size, bool required = true) {
        const int fd = socket(family, SOCK_STREAM, 0);
        auto* where = static_cast<sockaddr*>(address);
        // The chain stops at the first step that fails, so errno still belongs to that step when
        // the message below prints it.
        const bool listening = fd >= 0 && bind(fd, where, size) == 0 && listen(fd, 8) == 0 &&
                               getsockname(fd, where, &size) == 0;
        if (required) {
            EXPECT_TRUE(listening) << "listener: " << std::strerror(errno);
        }
        if (listening) {
            // Nothing calls accept(): the kernel completes a connection from the backlog, so the
            // children can connect as long as this descriptor stays open.
            listeners.push_back(fd);
        } else if (fd >= 0) {
            close(fd);
        }
        return listening;
    }

    static inline Fixture fixture;
    static inline std::vector<int> listeners;
    static inline int terminal = -1;
};

// Confinement cannot be lifted, so each case gets a child of its own. The child's exit status
// carries the errno back, and the parent, which stays unconfined, compares it.
TEST_P(Confinement, RefusesOrAllows) {
    const Case& c = GetParam();
    const long abi = landlockAbi();
    if (abi < 0) {
        GTEST_SKIP() << "this kernel has no Landlock";
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // DISPLAY is settled before confineProcess runs, because the cases over TCP expect what is
        // allowed to follow from it. Otherwise it is removed, so that the tester's own display
        // cannot change the outcome.
        if (c.overTcp) {
            setenv("DISPLAY", fixture.display.c_str(), 1);
        } else {
            unsetenv("DISPLAY");
        }
        c.before(fixture);
        // Each entry names something that could not be confined. The first one ends the child with
        // 255, a status kept for this, and an empty result goes on to the attempt.
        for (const auto& gap : quorvel::confineProcess()) {
            std::fprintf(stderr, "not confined: %s\n", gap.c_str());
            _exit(255);
        }
        // _exit leaves out the exit handlers and the buffered output inherited from the parent,
        // which would otherwise run or appear twice. A status keeps only 8 bits, enough for the
        // errors expected here.
        _exit(c.attempt(fixture));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended with signal " << WTERMSIG(status);
    ASSERT_NE(WEXITSTATUS(status), 255) << "confinement failed on this kernel";
    // On a kernel whose Landlock is too old for a rule, the attempt is expected to succeed.
    // Truncating has version 3: with Landlock 2 the expected status is 0, with Landlock 3 it is
    // EACCES.
    const int expected = abi >= c.landlockAbi ? c.refusal : 0;
    EXPECT_EQ(WEXITSTATUS(status), expected)
        << "got " << std::strerror(WEXITSTATUS(status)) << ", expected " << std::strerror(expected)
        << " (Landlock " << abi << ")";
    // Whatever a refused attempt tried left the folder as it was.
    EXPECT_TRUE(fs::exists(fixture.existing));
}

const Case cases[] = {
    // Reading stays possible: fonts, themes, plugins.
    {"read_a_file", [](const Fixture& f) { return result(open(f.existing.c_str(), O_RDONLY)); }, 0},
    {"list_a_folder",
     [](const Fixture& f) {
         DIR* folder = opendir(f.folder.c_str());
         return folder ? closedir(folder) : errno;
     },
     0},
    {"create_a_file",
     [](const Fixture& f) {
         // O_EXCL makes the call fail with EEXIST if the file is already there, so opening a
         // leftover cannot pass for creating one.
         return result(open((f.folder / "new").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
     },
     EACCES},
    {"write_an_existing_file",
     [](const Fixture& f) { return result(open(f.existing.c_str(), O_WRONLY)); }, EACCES},
    {"truncate_an_existing_file",
     [](const Fixture& f) { return result(truncate(f.existing.c_str(), 0)); }, EACCES, 3},
    {"remove_a_file", [](const Fixture& f) { return result(unlink(f.existing.c_str())); }, EACCES},
    {"rename_a_file",
     [](const Fixture& f) {
         // Both names are in one folder on purpose: for a move between folders Landlock may answer
         // EXDEV instead of EACCES.
         return result(rename(f.existing.c_str(), (f.folder / "renamed").c_str()));
     },
     EACCES},
    {"link_a_file",
     [](const Fixture& f) {
         return result(link(f.existing.c_str(), (f.folder / "linked").c_str()));
     },
     EACCES},
    {"make_a_symbolic_link",
     [](const Fixture& f) { return result(symlink("existing", (f.folder / "symbolic").c_str())); },
     EACCES},
    {"make_a_folder",
     [](const Fixture& f) { return result(mkdir((f.folder / "new").c_str(), 0700)); }, EACCES},
    {"make_a_fifo",
     [](const Fixture& f) { return result(mkfifo((f.folder / "fifo").c_str(), 0600)); }, EACCES},
    {"bind_a_socket_in_a_folder",
     [](const Fixture& f) {
         // Only the path differs from the listener's. Binding the listener's own path could fail
         // because it is in use, which would say nothing about the confinement.
         sockaddr_un address = f.unixListener;
         std::snprintf(address.sun_path, sizeof address.sun_path, "%s",
                       (f.folder / "bound").c_str());
         const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         return result(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address));
     },
     EACCES},
    {"run_a_program", [](const Fixture&) { return run("/bin/true"); }, EACCES},
    // What the window needs: the display's, D-Bus's and Wayland's sockets,
    // and shared memory for its buffers.
    {"connect_a_unix_socket",
     [](const Fixture& f) {
         return connectTo(AF_UNIX, SOCK_STREAM, &f.unixListener, sizeof f.unixListener);
     },
     0},
    {"connect_an_abstract_unix_socket",
     [](const Fixture& f) {
         return connectTo(AF_UNIX, SOCK_STREAM, &f.abstractListener, sizeof f.abstractListener);
     },
     0},
    {"make_a_socket_pair",
     [](const Fixture&) {
         int pair[2];
         return result(socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
     },
     0},
    {"share_memory",
     [](const Fixture&) {
         // The memory file belongs to no folder, so the ban on creating files must not reach it.
         // Creating, sizing and mapping it all have to work.
         const int fd = memfd_create("buffer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
         if (fd < 0 || ftruncate(fd, 4096) != 0) {
             return errno;
         }
         return mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) == MAP_FAILED ? errno
                                                                                             : 0;
     },
     0},
    {"connect_over_tcp", [](const Fixture& f) { return tcpTo(f.tcpListener); }, EACCES},
    {"send_over_udp",
     [](const Fixture& f) {
         const int fd = socket(AF_INET, SOCK_DGRAM, 0);
         if (fd < 0) {
             return errno;
         }
         // A datagram needs no receiver, so the TCP listener's address will do: unconfined, the
         // send would succeed with nobody reading it.
         return result(sendto(fd, "x", 1, 0, reinterpret_cast<const sockaddr*>(&f.tcpListener),
                              sizeof f.tcpListener));
     },
     EACCES},
    {"make_an_ipv6_socket", [](const Fixture&) { return makeSocket(AF_INET6, SOCK_STREAM, 0); },
     EACCES},
    {"make_a_netlink_socket", [](const Fixture&) { return makeSocket(AF_NETLINK, SOCK_RAW, 0); },
     EACCES},
    {"make_a_packet_socket", [](const Fixture&) { return makeSocket(AF_PACKET, SOCK_RAW, 0); },
     EACCES},
    {"set_up_io_uring",
     [](const Fixture&) {
         // ENOSYS is also the answer of a kernel that lacks the call, so a library that probes for
         // io_uring sees it as absent.
         char parameters[120] = {};
         return result(syscall(SYS_io_uring_setup, 1, parameters));
     },
     ENOSYS},
    // Asking others to act, or leaving marks that outlive the process.
    {"push_a_key_into_the_terminal",
     [](const Fixture&) {
         const char key = 'x';
         return result(ioctl(0, TIOCSTI, &key));
     },
     EPERM, 1, false, takeTerminal},
    {"push_a_key_with_high_bits_set",
     [](const Fixture&) {
         const char key = 'x';
         // The kernel reads an ioctl request as 32 bits, so this value still means TIOCSTI. The
         // refusal must hold whatever the upper half contains, and syscall() passes the value on
         // whole.
         return result(syscall(SYS_ioctl, 0, 0x100000000UL | TIOCSTI, &key));
     },
     EPERM, 1, false, takeTerminal},
    {"listen_on_a_unix_socket",
     [](const Fixture&) { return result(listen(socket(AF_UNIX, SOCK_STREAM, 0), 1)); }, EPERM},
    {"change_a_files_mode",
     [](const Fixture& f) { return result(chmod(f.existing.c_str(), 0777)); }, EPERM},
    {"change_a_files_times",
     [](const Fixture& f) { return result(utimensat(AT_FDCWD, f.existing.c_str(), nullptr, 0)); },
     EPERM},
    {"set_an_extended_attribute",
     [](const Fixture& f) {
         return result(setxattr(f.existing.c_str(), "user.quorvel", "x", 1, 0));
     },
     EPERM},
    {"add_a_key_to_a_keyring",
     [](const Fixture&) {
         // The process keyring goes away with the process, so a key that did get added would not
         // outlive the child.
         return result(syscall(SYS_add_key, "user", "quorvel", "x", 1, KEY_SPEC_PROCESS_KEYRING));
     },
     EPERM},
    {"make_a_shared_memory_segment",
     [](const Fixture&) { return result(shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600)); }, EPERM},
    {"make_a_user_namespace", [](const Fixture&) { return result(unshare(CLONE_NEWUSER)); }, EPERM},
    {"clone_into_a_new_namespace",
     [](const Fixture&) {
         // With a null stack the new process goes on from here on a copy of this one, as after
         // fork. If the call is allowed, it must leave at once through _exit, or it would return
         // from the attempt as a second child.
         const long child =
             syscall(SYS_clone, CLONE_NEWUSER | SIGCHLD, nullptr, nullptr, nullptr, nullptr);
         if (child == 0) {
             _exit(0);
         }
         return result(child);
     },
     EPERM},
    {"become_dumpable", [](const Fixture&) { return result(prctl(PR_SET_DUMPABLE, 1)); }, EPERM},
    {"signal_another_process", [](const Fixture&) { return result(kill(getppid(), 0)); }, EPERM},
    {"signal_another_process_by_pidfd",
     [](const Fixture&) { return result(syscall(SYS_pidfd_send_signal, 0, 0, nullptr, 0)); },
     EPERM},
    {"keep_an_inherited_descriptor", [](const Fixture&) { return result(fcntl(10, F_GETFD)); },
     EBADF, 1, false,
     [](const Fixture& f) {
         // Opened before the confinement, at a fixed number the attempt can ask about. EBADF
         // afterwards shows that the descriptor was closed, not merely that it could not be used.
         dup2(open(f.existing.c_str(), O_RDONLY), 10);
     }},
    // What the window still needs of them.
    {"signal_itself", [](const Fixture&) { return result(kill(getpid(), 0)); }, 0},
    {"start_a_thread",
     [](const Fixture&) {
         pthread_t thread{};
         // The pthread calls return their error number, so result() is not used. Joining also
         // shows that the thread ran to its end, which the clone rule for namespaces must not
         // prevent.
         const int error = pthread_create(&thread, nullptr, idle, nullptr);
         return error != 0 ? error : pthread_join(thread, nullptr);
     },
     0},
    // A display over TCP (ssh -X): its port, and nothing else.
    {"connect_to_the_display_over_tcp", [](const Fixture& f) { return tcpTo(f.displayListener); },
     0, 1, true},
    {"connect_elsewhere_over_tcp_beside_the_display",
     [](const Fixture& f) { return tcpTo(f.tcpListener); }, EACCES, 4, true},
    {"send_over_udp_beside_the_display",
     [](const Fixture&) { return makeSocket(AF_INET, SOCK_DGRAM, 0); }, EACCES, 1, true},
    // listen() alone would bind a TCP socket to every address, on a port
    // the kernel picks.
    {"listen_over_tcp_beside_the_display",
     [](const Fixture&) { return result(listen(socket(AF_INET, SOCK_STREAM, 0), 1)); }, EPERM, 1,
     true},
    {"make_sctp_beside_the_display",
     [](const Fixture&) { return makeSocket(AF_INET, SOCK_STREAM, IPPROTO_SCTP); }, EACCES, 1,
     true},
};

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Linux, Confinement, testing::ValuesIn(cases),
                         [](const auto& row) { return std::string(row.param.name); });

struct DisplayCase {
    const char* display;
    int port; // 0: a local display, or none
};

std::ostream& operator<<(std::ostream& out, const DisplayCase& c) {
    // Streaming a null char pointer is undefined, and the unset DISPLAY is one of the cases.
    return out << (c.display ? c.display : "(unset)");
}

class DisplayPort : public testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayPort, IsTheTcpPortOfARemoteDisplayOnly) {
    const auto [display, port] = GetParam();
    const auto found = quorvel::displayTcpPort(display);
    // An absent port is folded into 0, which is how the table writes "no TCP display".
    EXPECT_EQ(found.value_or(0), port);
}

// The port is 6000 plus the display number, and the screen after the dot does not count:
// "localhost:10.0" gives 6010. In "::1:2" the last colon is the separator, hence 6002.
// "host:99999" would need port 105999, above the limit of 65535, so it gives none.
INSTANTIATE_TEST_SUITE_P(Displays, DisplayPort,
                         testing::Values(DisplayCase{nullptr, 0}, DisplayCase{"", 0},
                                         DisplayCase{":0", 0}, DisplayCase{":1.0", 0},
                                         DisplayCase{"unix:0", 0},
                                         DisplayCase{"unix/localhost:3", 0},
                                         DisplayCase{"/tmp/launch-a1/org.xquartz:0", 0},
                                         DisplayCase{"localhost:10.0", 6010},
                                         DisplayCase{"127.0.0.1:7", 6007},
                                         DisplayCase{"tcp/remote:1", 6001},
                                         DisplayCase{"::1:2", 6002}, DisplayCase{"host:", 0},
                                         DisplayCase{"host:x", 0}, DisplayCase{"host:99999", 0}));

} // namespace
