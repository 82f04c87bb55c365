/*
 * Finds this process's live children that run given program files by scanning /proc: each
 * all-digit entry's stat file gives its parent and state, and its exe link is compared with the
 * resolved path of each requested program. Two thin Linux system calls then open a pidfd for such
 * a child and send SIGKILL through that descriptor rather than through the numeric id.
 */
#include "plateforme/posix/processus/enfants.hpp"

#include <dirent.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace velmar::processus {
namespace {

// When realpath fails, for instance on a missing file, the text is kept as given and compared
// literally with the exe links.
std::string chemin_reel(const std::string& chemin) {
    char reel[PATH_MAX];
    return realpath(chemin.c_str(), reel) ? std::string(reel) : chemin;
}

// Parent and state from /proc/<pid>/stat. The command name sits in parentheses and may itself
// hold spaces or parentheses: the fields start after the last ')'.
bool lire_etat(const std::string& pid, pid_t& parent, char& etat) {
    std::ifstream fichier("/proc/" + pid + "/stat");
    std::string ligne;
    if (!std::getline(fichier, ligne)) return false;
    // For "12 (a) b) S 1 …" the last ')' is the one before " S", so the stream reads state 'S' and
    // then parent 1.
    const auto fin_nom = ligne.rfind(')');
    if (fin_nom == std::string::npos) return false;
    std::istringstream champs(ligne.substr(fin_nom + 1));
    // False when either field cannot be read; an entry whose process ended before the open already
    // fails at getline.
    return static_cast<bool>(champs >> etat >> parent);
}

}  // namespace

std::vector<pid_t> enfants_executant(const std::vector<std::string>& programmes) {
    std::vector<std::string> reels;
    for (const auto& p : programmes) reels.push_back(chemin_reel(p));
    std::vector<pid_t> trouves;
    std::unique_ptr<DIR, int (*)(DIR*)> proc(opendir("/proc"), closedir);
    if (!proc) return trouves;
    const pid_t moi = getpid();
    while (const dirent* entree = readdir(proc.get())) {
        const std::string nom = entree->d_name;
        // Non-numeric entries such as "self" are not processes and are skipped.
        if (nom.empty() || nom.find_first_not_of("0123456789") != std::string::npos) continue;
        pid_t parent = 0;
        char etat = 0;
        // Zombie ('Z') and dead ('X') children are left out, as the header promises.
        if (!lire_etat(nom, parent, etat) || parent != moi || etat == 'Z' || etat == 'X') continue;
        char exe[PATH_MAX];
        // readlink writes no terminator; one byte is kept free for the one added below. Unreadable
        // links are skipped.
        const auto n = readlink(("/proc/" + nom + "/exe").c_str(), exe, sizeof exe - 1);
        if (n <= 0) continue;
        exe[n] = '\0';
        for (const auto& r : reels) {
            if (r == exe) {
                trouves.push_back(static_cast<pid_t>(std::atol(nom.c_str())));
                break;
            }
        }
    }
    return trouves;
}

// Gives -1 when the kernel refuses, for instance when no process has that id any more.
int descripteur_fin(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// The result is ignored: signalling a process that has already ended simply fails.
void tuer(int descripteur) { syscall(SYS_pidfd_send_signal, descripteur, SIGKILL, nullptr, 0); }

}  // namespace velmar::processus
