#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

namespace velmar::oauth::test {

// Connects to 127.0.0.1:port; -1 with errno set on failure.
inline int connecter(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in adresse{};
    adresse.sin_family = AF_INET;
    adresse.sin_port = htons(port);
    adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&adresse), sizeof adresse) != 0) {
        const int code = errno;
        ::close(fd);
        errno = code;
        return -1;
    }
    return fd;
}

inline void envoyer_tout(int fd, std::string_view octets) {
    while (!octets.empty()) {
        const ssize_t n = ::send(fd, octets.data(), octets.size(), MSG_NOSIGNAL);
        if (n <= 0) return;
        octets.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Everything the peer sends until it closes (or resets) the connection.
inline std::string lire_tout(int fd) {
    std::string recu;
    char tampon[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, tampon, sizeof tampon, 0);
        if (n <= 0) return recu;
        recu.append(tampon, static_cast<std::size_t>(n));
    }
}

// Sends one request and returns the whole answer.
inline std::string echanger(std::uint16_t port, std::string_view requete) {
    const int fd = connecter(port);
    if (fd < 0) return "<connect failed>";
    envoyer_tout(fd, requete);
    std::string reponse = lire_tout(fd);
    ::close(fd);
    return reponse;
}

// Closes with a reset instead of an orderly shutdown.
inline void fermer_brutalement(int fd) {
    const linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd);
}

inline bool connexion_refusee(std::uint16_t port) {
    const int fd = connecter(port);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return errno == ECONNREFUSED;
}

// For listeners whose thread nobody joins: waits until the port refuses connections.
inline bool attendre_refus(std::uint16_t port) {
    for (int i = 0; i < 200; ++i) {
        if (connexion_refusee(port)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

}  // namespace velmar::oauth::test
