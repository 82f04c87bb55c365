/*
 * Runs the Python HTTPS test server as a child process for the lifetime of one object and shares a
 * fresh temporary directory with it. The constructor creates the directory and its `www`
 * subdirectory, starts `python3` with the script and the directory as arguments, and reads the
 * port from the first line the child prints. `deposer` writes served files under `www`, while
 * `autorite` and `journal` read `ca.pem` and `journal.jsonl` from the directory itself. The
 * destructor stops and reaps the child before removing the directory.
 */
#pragma once

// The local HTTPS server of serveur_https.py, started for the tests of one suite.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

// Passed to `posix_spawnp` so the child inherits this process's environment, including any
// variables unset before the server is built.
extern char** environ;

namespace velmar::test {

class ServeurHttps {
  public:
    explicit ServeurHttps(const std::string& script) {
        // `mkdtemp` replaces the six X characters in place, so `modele` then holds the created
        // directory's path.
        char modele[] = "/tmp/velmar-maj-XXXXXX";
        if (!mkdtemp(modele)) throw std::runtime_error("mkdtemp");
        dossier_ = modele;
        std::filesystem::create_directories(dossier_ / "www");
        int tube[2];
        if (pipe(tube) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the pipe's write end, and the child closes its copy
        // of the read end.
        posix_spawn_file_actions_adddup2(&actions, tube[1], 1);
        posix_spawn_file_actions_addclose(&actions, tube[0]);
        const std::string d = dossier_.string();
        // argv for the child: program name, script path, shared directory, null terminator; the
        // const casts only satisfy the spawn signature.
        std::vector<char*> args = {const_cast<char*>("python3"), const_cast<char*>(script.c_str()),
                                   const_cast<char*>(d.c_str()), nullptr};
        if (posix_spawnp(&pid_, "python3", &actions, nullptr, args.data(), environ) != 0)
            throw std::runtime_error("python3 cannot start");
        posix_spawn_file_actions_destroy(&actions);
        // The parent must close its write end, or `fgets` would never see end of file if the child
        // died without printing and the constructor would block forever.
        close(tube[1]);
        FILE* sortie = fdopen(tube[0], "r");
        char ligne[64] = {};
        // The first line must read "PORT n"; anything else, or end of file, aborts the suite setup
        // with an exception.
        if (!std::fgets(ligne, sizeof ligne, sortie) || std::sscanf(ligne, "PORT %d", &port_) != 1)
            throw std::runtime_error("the test server did not start");
        // This also closes the pipe's read end, since the `FILE` owns the descriptor.
        std::fclose(sortie);
    }

    ~ServeurHttps() {
        // SIGTERM, then `waitpid`, so the child is gone before the directory it serves from is
        // removed.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        std::error_code ignore;
        // The `error_code` overload keeps a removal failure from throwing out of the destructor.
        std::filesystem::remove_all(dossier_, ignore);
    }

    int port() const { return port_; }
    std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
    std::string autorite() const { return (dossier_ / "ca.pem").string(); }
    const std::filesystem::path& dossier() const { return dossier_; }

    void deposer(const std::string& nom, const std::string& contenu) const {
        // Binary mode and truncation, so redepositing a name replaces its bytes exactly.
        std::ofstream(dossier_ / "www" / nom, std::ios::binary) << contenu;
    }

    // Requests seen so far, oldest first: {"chemin": ..., "entetes": {...}}.
    std::vector<nlohmann::json> journal() const {
        std::vector<nlohmann::json> lignes;
        std::ifstream flux(dossier_ / "journal.jsonl");
        // One JSON object per line; if the file does not exist yet, the stream fails at once and
        // the result is empty.
        for (std::string ligne; std::getline(flux, ligne);)
            lignes.push_back(nlohmann::json::parse(ligne));
        return lignes;
    }
    // Removing a missing file just returns false, so clearing twice is harmless.
    void vider_journal() const { std::filesystem::remove(dossier_ / "journal.jsonl"); }

  private:
    std::filesystem::path dossier_;
    // -1 until `posix_spawnp` fills it in.
    pid_t pid_ = -1;
    // Stays 0 until the "PORT" line is parsed.
    int port_ = 0;
};

}  // namespace velmar::test
