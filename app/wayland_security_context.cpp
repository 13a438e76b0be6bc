/*
 * Connects to the Wayland compositor just long enough to hand it a listening Unix socket and the
 * read end of a pipe. A first round trip lets the registry listener store the manager through its
 * data pointer; a second confirms that the compositor has handled the context's requests. On
 * success the pipe's write end goes to the caller and outlives the connection.
 */
#include "wayland_security_context.h"

#include "security-context-v1-client-protocol.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-client.h>

namespace quorvel {
namespace {

void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t /*version*/) {
    if (std::strcmp(interface, wp_security_context_manager_v1_interface.name) == 0) {
        *static_cast<wp_security_context_manager_v1**>(data) =
            static_cast<wp_security_context_manager_v1*>(
                wl_registry_bind(registry, name, &wp_security_context_manager_v1_interface, 1));
    }
}

void globalRemoved(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}

constexpr wl_registry_listener registryListener = {global, globalRemoved};

int listeningSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminator has to fit too: with the 108 bytes Linux gives sun_path, a path of 107
    // characters passes and one of 108 is refused.
    if (path.size() >= sizeof address.sun_path) {
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
                    listen(fd, 16) != 0)) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool makeSecurityContextSocket(const std::string& path, int& closeFd) {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        return false;
    }
    wp_security_context_manager_v1* manager = nullptr;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &manager);
    bool made = false;
    int pipeFds[2] = {-1, -1};
    // Without a manager no socket is created, so nothing appears at the path.
    const int listening =
        wl_display_roundtrip(display) >= 0 && manager != nullptr ? listeningSocket(path) : -1;
    // Close-on-exec keeps the write end out of programs executed later, where a stray copy would
    // hold the pipe open after the caller closes its own.
    if (listening >= 0 && pipe2(pipeFds, O_CLOEXEC) == 0) {
        wp_security_context_v1* context =
            wp_security_context_manager_v1_create_listener(manager, listening, pipeFds[0]);
        wp_security_context_v1_set_sandbox_engine(context, QUORVEL_APP_ID);
        wp_security_context_v1_set_app_id(context, QUORVEL_APP_ID);
        wp_security_context_v1_set_instance_id(context, std::to_string(getpid()).c_str());
        // Commit makes the metadata final, so the three strings have to be set before it.
        wp_security_context_v1_commit(context);
        wp_security_context_v1_destroy(context);
        // The compositor has its own copies of both descriptors once it
        // has answered.
        made = wl_display_roundtrip(display) >= 0;
        close(pipeFds[0]);
        // On failure closeFd keeps the value the caller gave it.
        if (made) {
            closeFd = pipeFds[1];
        } else {
            close(pipeFds[1]);
        }
    }
    if (listening >= 0) {
        close(listening);
    }
    if (manager != nullptr) {
        wp_security_context_manager_v1_destroy(manager);
    }
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return made;
}

} // namespace quorvel
