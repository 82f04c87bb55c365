/*
 * Lets the updater service run inside a test process without a real shell. HoteTest gives the
 * service a fixed package name and version, an executor and UI hook that both run work on the
 * calling thread, and a single recording channel. appeler wraps one command in an invocation whose
 * responder copies the reply into a Resultat. ClesMinisign runs the minisign command to create a
 * key pair and sign files, and hands back the files' contents in base64.
 */
#pragma once

// Test doubles of the shell for the updater service, and minisign keys made on the spot.
#include <sodium.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "noyau/configuration/configuration_hote.hpp"
#include "noyau/pont/hote.hpp"
#include "plateforme/posix/mise_a_jour/service_mise_a_jour.hpp"

namespace velmar::test {

using pont::Json;

class ExecuteurEnLigne final : public execution::Executeur {
  public:
    // Work runs on the caller's thread before poster returns, so anything the service queues
    // finishes before its own call does.
    void poster(std::function<void()> travail) override { travail(); }
};

class CanalEnregistreur final : public pont::Canal {
  public:
    void envoyer(const Json& message) override {
        // The same lock guards copie(), so a test reads a snapshot that later sends cannot change
        // under it.
        std::lock_guard v(verrou);
        messages.push_back(message);
    }
    // Byte payloads are dropped; only JSON messages are kept.
    void envoyer_octets(pont::Octets) override {}

    std::vector<Json> copie() {
        std::lock_guard v(verrou);
        return messages;
    }

    std::mutex verrou;
    std::vector<Json> messages;
};

class HoteTest final : public pont::Hote {
  public:
    HoteTest() {
        configuration_.paquet.nom = "Velmar";
        configuration_.paquet.version = *version::VersionSemantique::analyser("1.5.27");
    }

    const configuration::ConfigurationHote& configuration() const override {
        return configuration_;
    }
    execution::Executeur& executeur() override { return executeur_; }
    pont::TableObjets& objets() override { return objets_; }
    tl::expected<void, std::string> emettre(std::string_view, const Json&) override { return {}; }
    // Every channel id and name gets the same recorder, so all messages end up in one list.
    std::shared_ptr<pont::Canal> canal(pont::IdCanal, const std::string&) override {
        return canal_;
    }
    void sur_fil_ui(std::function<void()> travail) override { travail(); }
    void restaurer_fenetre(std::string_view) override {}
    // Counts quit requests instead of exiting, so a test can check how often the service asked to
    // quit.
    void quitter() override { ++quitte; }
    void redemarrer() override {}

    configuration::ConfigurationHote configuration_;
    ExecuteurEnLigne executeur_;
    // The mutable capture keeps the counter between calls, so successive ids are 1000, 1001, 1002
    // and so on.
    pont::TableObjets objets_{[n = std::uint32_t{1000}]() mutable { return n++; }};
    std::shared_ptr<CanalEnregistreur> canal_ = std::make_shared<CanalEnregistreur>();
    std::atomic<int> quitte{0};
};

struct Resultat {
    bool repondu = false;
    bool succes = false;
    Json valeur;
};

// Calls one command of the service; the inline executor has answered when this returns.
inline Resultat appeler(pont::Service& service, const std::string& commande, Json arguments) {
    // Shared with the responder's lambda, so the reply can be written whenever it runs; if it
    // never runs, the returned copy has repondu false.
    auto resultat = std::make_shared<Resultat>();
    pont::Invocation inv;
    inv.nom_complet = "plugin:updater|" + commande;
    inv.commande = commande;
    inv.arguments = std::move(arguments);
    inv.repondeur = std::make_shared<pont::Repondeur>([resultat](pont::ReponseCommande r) {
        resultat->repondu = true;
        resultat->succes = r.succes;
        // std::get throws if the reply body is not JSON.
        resultat->valeur = std::get<Json>(r.corps);
    });
    // A false return from traiter means the service does not know the command, and no reply will
    // come.
    if (!service.traiter(inv)) throw std::runtime_error("command not known: " + commande);
    return *resultat;
}

inline std::string base64(const std::string& octets) {
    // The encoded length counts the terminating NUL that bin2base64 writes, for example 5 for 3
    // input bytes, and the resize trims it back to 4.
    std::string sortie(sodium_base64_ENCODED_LEN(octets.size(), sodium_base64_VARIANT_ORIGINAL),
                       '\0');
    sodium_bin2base64(sortie.data(), sortie.size(),
                      reinterpret_cast<const unsigned char*>(octets.data()), octets.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    sortie.resize(sortie.size() - 1);
    return sortie;
}

inline std::string lire_fichier(const std::filesystem::path& chemin) {
    std::ifstream flux(chemin, std::ios::binary);
    // A missing or unreadable file gives an empty string, not an error.
    return {std::istreambuf_iterator<char>(flux), {}};
}

// A minisign key pair made by Debian's minisign in `dossier`.
class ClesMinisign {
  public:
    ClesMinisign(std::filesystem::path dossier, const std::string& nom)
        : publique_(dossier / (nom + ".pub")), secrete_(dossier / (nom + ".key")) {
        // -W leaves the secret key without a password and -f overwrites existing files; the paths
        // are single-quoted for the shell, so they must not contain a quote themselves.
        const std::string commande = "minisign -G -W -f -p '" + publique_.string() + "' -s '" +
                                     secrete_.string() + "' >/dev/null 2>&1";
        // All output is discarded, so the exit status is the only sign of failure.
        if (std::system(commande.c_str()) != 0) throw std::runtime_error("minisign -G failed");
    }

    // The "pubkey" setting: base64 of the public-key file.
    std::string pubkey() const { return base64(lire_fichier(publique_)); }

    // The manifest's "signature": base64 of the signature file of `fichier`.
    std::string signer(const std::filesystem::path& fichier, bool ancien_format = false) const {
        const auto sig = fichier.string() + ".minisig";
        const std::string commande = "minisign -S " + std::string(ancien_format ? "-l " : "") +
                                     "-s '" + secrete_.string() + "' -m '" + fichier.string() +
                                     "' -x '" + sig + "' -t 'velmar test' >/dev/null 2>&1";
        if (std::system(commande.c_str()) != 0) throw std::runtime_error("minisign -S failed");
        return base64(lire_fichier(sig));
    }

  private:
    std::filesystem::path publique_, secrete_;
};

}  // namespace velmar::test
