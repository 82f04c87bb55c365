// A 200 MB package downloaded and verified by the updater's own `download` command, the path a
// page's call takes (arguments, found update, progress messages, streamed digest, buffer, bytes
// kept under a resource id), and `curl -o /dev/null` fetching the same file from the same local
// HTTPS server, the two taking turns in one run. Prints the throughput ratio and the peak memory
// the download adds over the program's baseline; then what four checks at once take from a
// server that sends a 1 GiB manifest.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <memory>
#include <string>

#include "noyau/mise_a_jour/signature.hpp"
#include "noyau/mise_a_jour/telechargement.hpp"
#include "plateforme/posix/http/client_curl.hpp"
#include "plateforme/posix/mise_a_jour/pages_tampon.hpp"
#include "plateforme/posix/mise_a_jour/service_mise_a_jour.hpp"
#include "serveur_test.hpp"
#include "soutien.hpp"

// Passed to posix_spawnp so that curl starts with this program's environment.
extern char** environ;

namespace {

using namespace velmar;

// 200,000,000 bytes, counted in decimal so that bytes per second divided by 1e6 reads as MB/s. The
// file is written in 1 MiB blocks: 190 full blocks make 199,229,440 bytes, and the 191st block is
// cut to 770,560.
constexpr std::size_t TAILLE = 200u * 1000u * 1000u;

// Fixture shared by every benchmark in this file. The throughput and peak fields are written by
// BM_CommandeEtCurlAlternes and read by BM_Rapport, so the order in which benchmarks are
// registered matters.
struct Banc {
    Banc() {
        serveur = std::make_unique<test::ServeurHttps>(VELMAR_SCRIPT_SERVEUR);
        const auto chemin = serveur->dossier() / "www" / "paquet.bin";
        {
            std::ofstream flux(chemin, std::ios::binary);
            std::string bloc(1 << 20, '\0');
            // Fixed seed for the xorshift generator, so each run writes the same package bytes.
            std::uint64_t x = 0x9e3779b97f4a7c15ull;
            for (std::size_t ecrit = 0; ecrit < TAILLE; ecrit += bloc.size()) {
                for (auto& c : bloc) {
                    // One xorshift step per byte; only the low byte of x is stored.
                    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
                    c = static_cast<char>(x);
                }
                // min trims the last block so that the file is exactly TAILLE bytes long.
                flux.write(bloc.data(),
                           static_cast<std::streamsize>(std::min(bloc.size(), TAILLE - ecrit)));
            }
        }
        // The keys live in the server's folder. The signature over the written file is what both
        // trouvee and the published manifest carry.
        cles = std::make_unique<test::ClesMinisign>(serveur->dossier(), "banc");
        adresse = serveur->base() + "/www/paquet.bin";
        // trouvee is used directly by BM_TelechargerSeul and BM_VerifierSeul, which bypass the
        // service.
        trouvee.url_paquet = adresse;
        trouvee.signature = cles->signer(chemin);
        auto reglages = std::make_shared<mise_a_jour::ReglagesMiseAJour>();
        reglages->pubkey = cles->pubkey();
        trouvee.reglages = reglages;
        http::OptionsClientCurl options;
        options.fichier_autorite_test = serveur->autorite();
        client = std::make_unique<http::ClientCurl>(options);

        // The service as the host builds it, but for the test authority; its commands run on
        // the calling thread so each iteration is timed whole.
        serveur->deposer(
            "latest.json",
            pont::Json{{"version", "1.6.0"},
                       {"platforms",
                        {{"windows-x86_64", {{"url", adresse}, {"signature", trouvee.signature}}}}}}
                .dump());
        // Identity 1.5.27 on windows/x86_64 is set against the manifest's 1.6.0 entry for
        // "windows-x86_64", from which check is expected to return an offer with a rid.
        mise_a_jour::DependancesMiseAJour d;
        d.executeur = std::make_shared<test::ExecuteurEnLigne>();
        d.client = std::make_shared<http::ClientCurl>(options);
        d.identite = mise_a_jour::IdentiteExecution{*version::VersionSemantique::analyser("1.5.27"),
                                                    "Velmar", "windows", "x86_64", "nsis"};
        service = std::make_unique<mise_a_jour::ServiceMiseAJour>(std::move(d));
        const pont::Json reglages_service = {{"endpoints", {serveur->base() + "/www/latest.json"}},
                                             {"pubkey", cles->pubkey()}};
        // Without an initialised service and an offer, no command benchmark can run, so
        // construction aborts.
        if (!service->initialiser(hote, &reglages_service)) std::abort();
        // The check runs once. The rid it returns names the found update in every later download
        // command.
        const auto offre = test::appeler(*service, "check", pont::Json::object());
        if (!offre.succes) std::abort();
        rid = offre.valeur.at("rid");
    }

    std::unique_ptr<test::ServeurHttps> serveur;
    std::unique_ptr<test::ClesMinisign> cles;
    std::string adresse;
    mise_a_jour::MiseAJourTrouvee trouvee;
    std::unique_ptr<http::ClientCurl> client;
    test::HoteTest hote;
    std::unique_ptr<mise_a_jour::ServiceMiseAJour> service;
    pont::Json rid;
    // Best throughputs in bytes per second. They stay 0 if the alternating benchmark stopped on an
    // error.
    double debit_maj = 0, debit_curl = 0;
    // Largest VmHWM growth over VmRSS seen in any command round, in kB.
    long pic_ko = 0;
};

// Function-local static: it is built by the first benchmark that calls banc(), before that
// benchmark's timed loop. The build includes writing the 200 MB file and running the check.
Banc& banc() {
    static Banc b;
    return b;
}

// Reads one /proc/self/status field. For example, "VmRSS:   51234 kB" gives 51234, because stol
// skips the blanks and stops at the space. It returns 0 when no line starts with cle.
long statut_ko(const char* cle) {
    std::ifstream flux("/proc/self/status");
    for (std::string ligne; std::getline(flux, ligne);)
        if (ligne.rfind(cle, 0) == 0) return std::stol(ligne.substr(std::string(cle).size()));
    return 0;
}

// One `download` command, timed whole; false (and the error) when it did not bring the package.
bool telecharger_par_la_commande(Banc& b, double& secondes, std::string& erreur) {
    // Progress messages from earlier rounds are dropped so that they do not pile up in the channel
    // across iterations.
    b.hote.canal_->messages.clear();
    // Peak resident size starts again from the present one.
    std::ofstream("/proc/self/clear_refs") << "5";
    // Baseline is taken after the peak reset, so VmHWM minus this is what the download added.
    const long base = statut_ko("VmRSS:");
    const auto debut = std::chrono::steady_clock::now();
    // onEvent names channel 1, so progress messages reach the test host's channel as they would
    // reach a page.
    const auto r =
        test::appeler(*b.service, "download", {{"rid", b.rid}, {"onEvent", "__CHANNEL__:1"}});
    secondes = std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
    if (!r.succes) {
        erreur = r.valeur.dump();
        return false;
    }
    // On success the command answers with the id under which the downloaded bytes are kept in the
    // host's object table.
    const auto id = r.valeur.get<std::uint32_t>();
    const auto octets = b.hote.objets().obtenir<mise_a_jour::OctetsTelecharges>(id);
    // A missing object or a size other than TAILLE counts as a failed round, even though the
    // command reported success.
    if (!octets || (*octets)->octets.size() != TAILLE) {
        erreur = "short body";
        return false;
    }
    b.pic_ko = std::max(b.pic_ko, statut_ko("VmHWM:") - base);
    (void)b.hote.objets().fermer(id);
    return true;
}

// `curl -o /dev/null` on the same file, timed from its start to its end.
bool telecharger_par_curl(Banc& b, double& secondes, std::string& erreur) {
    // Held in a local so that the c_str pointer placed in args stays valid until the spawn.
    const std::string autorite = b.serveur->autorite();
    std::vector<char*> args = {const_cast<char*>("curl"),
                               const_cast<char*>("-s"),
                               const_cast<char*>("-o"),
                               const_cast<char*>("/dev/null"),
                               const_cast<char*>("--cacert"),
                               const_cast<char*>(autorite.c_str()),
                               const_cast<char*>(b.adresse.c_str()),
                               nullptr};
    // The clock starts before the spawn, so curl's process start and handshake count, just as the
    // command's own setup counts.
    const auto debut = std::chrono::steady_clock::now();
    pid_t pid;
    // Searches PATH for curl. A non-zero return means no child was started.
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, args.data(), environ) != 0) {
        erreur = "curl cannot start";
        return false;
    }
    int statut = 0;
    // Blocks until curl exits; the time is taken only after that.
    waitpid(pid, &statut, 0);
    secondes = std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
    // Exit by signal or a non-zero exit code is a failure.
    if (!WIFEXITED(statut) || WEXITSTATUS(statut) != 0) {
        erreur = "curl failed";
        return false;
    }
    return true;
}

// The two sides take turns, each going first every other round, so both see the same server,
// page cache and load of the machine; each keeps its best round.
void BM_CommandeEtCurlAlternes(benchmark::State& etat) {
    auto& b = banc();
    double meilleur_maj = 0, meilleur_curl = 0;
    bool curl_d_abord = true;
    for (auto _ : etat) {
        for (int cote = 0; cote < 2; ++cote) {
            // cote 0 is curl when curl_d_abord is true. Round 1 runs curl then the command, round
            // 2 the command then curl, and so on.
            const bool curl = (cote == 0) == curl_d_abord;
            double secondes = 0;
            std::string erreur;
            const bool ok = curl ? telecharger_par_curl(b, secondes, erreur)
                                 : telecharger_par_la_commande(b, secondes, erreur);
            if (!ok) {
                etat.SkipWithError(erreur.c_str());
                // Returning here leaves debit_maj and debit_curl at 0, so BM_Rapport then prints a
                // ratio of 0.
                return;
            }
            double& meilleur = curl ? meilleur_curl : meilleur_maj;
            // Best round in bytes per second. For example, 200e6 bytes in 0.5 s gives 400e6, which
            // shows as 400 in the Mo/s counter.
            meilleur = std::max(meilleur, TAILLE / secondes);
        }
        curl_d_abord = !curl_d_abord;
    }
    // Kept for BM_Rapport, which is registered right after this benchmark.
    b.debit_maj = meilleur_maj;
    b.debit_curl = meilleur_curl;
    etat.counters["maj_Mo/s"] = meilleur_maj / 1e6;
    etat.counters["curl_Mo/s"] = meilleur_curl / 1e6;
    // kB divided by 1000 gives MB.
    etat.counters["pic_Mo"] = static_cast<double>(b.pic_ko) / 1000.0;
}

// Calls the download function directly on the fixture's found update, with a no-op progress
// callback and projeter_pages for the buffer. The service, its messages and its resource table are
// left out.
void BM_TelechargerSeul(benchmark::State& etat) {
    auto& b = banc();
    for (auto _ : etat) {
        auto octets = mise_a_jour::telecharger(
            b.trouvee, {}, *b.client, [&](const auto&) {},
            [](auto, auto, auto) { return tl::expected<void, std::string>{}; }, {},
            mise_a_jour::projeter_pages);
        // Keeps the result's data pointer live so the download is not discarded.
        benchmark::DoNotOptimize(octets->data());
    }
    // Bytes per second over all iterations, TAILLE per iteration.
    etat.SetBytesProcessed(static_cast<std::int64_t>(etat.iterations() * TAILLE));
}

// The package is read once before the loop, so only the signature check is timed.
void BM_VerifierSeul(benchmark::State& etat) {
    auto& b = banc();
    const std::string contenu = test::lire_fichier(b.serveur->dossier() / "www" / "paquet.bin");
    const std::span<const std::uint8_t> octets(
        reinterpret_cast<const std::uint8_t*>(contenu.data()), contenu.size());
    for (auto _ : etat) {
        auto ok = mise_a_jour::verifier_signature(octets, b.trouvee.signature,
                                                  b.trouvee.reglages->pubkey);
        if (!ok) etat.SkipWithError(ok.error().c_str());
    }
    etat.SetBytesProcessed(static_cast<std::int64_t>(etat.iterations() * TAILLE));
}

// A server announcing 1 GiB and sending 3 kB: what the download takes follows the bytes.
void BM_AnnonceMensongere(benchmark::State& etat) {
    auto& b = banc();
    // The body is 3,000 bytes, while the URL's query below has the server announce 1 GiB.
    const std::string petit(3000, 'p');
    b.serveur->deposer("petit.bin", petit);
    // A copy of the fixture's update with the URL changed. It is added to the host's objects under
    // its own rid, so the service's download finds it as it would one from check.
    auto trouvee = std::make_shared<mise_a_jour::MiseAJourTrouvee>(b.trouvee);
    trouvee->url_paquet = b.serveur->base() + "/www/petit.bin?annonce=1073741824";
    const auto rid = b.hote.objets().ajouter(trouvee);
    long pic = 0, virtuel = 0;
    for (auto _ : etat) {
        std::ofstream("/proc/self/clear_refs") << "5";
        const long base = statut_ko("VmRSS:");
        // VmPeak never decreases, so its growth since this reading is the address space the
        // download reserved.
        const long pic_virtuel = statut_ko("VmPeak:");
        const auto r =
            test::appeler(*b.service, "download", {{"rid", rid}, {"onEvent", "__CHANNEL__:1"}});
        // The command must refuse the short body. Success here ends the benchmark with an error.
        if (r.succes) {
            etat.SkipWithError("a body shorter than announced was accepted");
            return;
        }
        pic = std::max(pic, statut_ko("VmHWM:") - base);
        virtuel = std::max(virtuel, statut_ko("VmPeak:") - pic_virtuel);
    }
    etat.counters["pic_Ko"] = static_cast<double>(pic);
    etat.counters["virtuel_Ko"] = static_cast<double>(virtuel);
    std::printf(
        "\n1 GiB announced, 3 kB sent: peak resident +%ld kB, peak address space +%ld kB\n\n", pic,
        virtuel);
}

// Four checks at once against a server that sends 1 GiB of spaces as its manifest.
void BM_ManifesteGeant(benchmark::State& etat) {
    auto& b = banc();
    // No executor is set here, unlike in the fixture, so the service runs commands on threads of
    // its own, and the four checks overlap.
    mise_a_jour::DependancesMiseAJour d;
    http::OptionsClientCurl options;
    options.fichier_autorite_test = b.serveur->autorite();
    d.client = std::make_shared<http::ClientCurl>(options);
    d.identite = mise_a_jour::IdentiteExecution{*version::VersionSemantique::analyser("1.5.27"),
                                                "Velmar", "windows", "x86_64", "nsis"};
    mise_a_jour::ServiceMiseAJour service(std::move(d));  // its commands on threads of their own
    const pont::Json reglages = {
        {"endpoints", {b.serveur->base() + "/espaces/" + std::to_string(std::size_t{1} << 30)}},
        {"pubkey", b.cles->pubkey()}};
    if (!service.initialiser(b.hote, &reglages)) std::abort();
    long pic = 0;
    std::string texte;
    for (auto _ : etat) {
        std::ofstream("/proc/self/clear_refs") << "5";
        const long base = statut_ko("VmRSS:");
        std::vector<std::future<std::string>> reponses;
        for (int i = 0; i < 4; ++i) {
            // The promise is shared and captured by the responder, because the answer arrives on
            // the service's thread after traiter has returned.
            auto promesse = std::make_shared<std::promise<std::string>>();
            reponses.push_back(promesse->get_future());
            pont::Invocation inv;
            inv.nom_complet = "plugin:updater|check";
            inv.commande = "check";
            inv.arguments = pont::Json::object();
            inv.repondeur = std::make_shared<pont::Repondeur>([promesse](pont::ReponseCommande r) {
                promesse->set_value(std::get<pont::Json>(r.corps).dump());
            });
            service.traiter(inv);
        }
        // Waits for all four answers. texte keeps the last one for the printed line.
        for (auto& r : reponses) texte = r.get();
        // Growth of peak resident size over the baseline taken at the start of this iteration.
        pic = std::max(pic, statut_ko("VmHWM:") - base);
    }
    etat.counters["pic_Ko"] = static_cast<double>(pic);
    std::printf("\nfour checks of a 1 GiB manifest at once: peak resident +%ld kB, answer %s\n\n",
                pic, texte.c_str());
}

// Only reports. Its single iteration does no work; it relies on BM_CommandeEtCurlAlternes having
// run before it.
void BM_Rapport(benchmark::State& etat) {
    auto& b = banc();
    for (auto _ : etat) benchmark::ClobberMemory();
    // The ratio is 0 when curl never completed a round, which also avoids dividing by zero.
    const double rapport = b.debit_curl > 0 ? b.debit_maj / b.debit_curl : 0;
    // Peak bytes over package bytes. For example, 210,000 kB gives 210e6 / 200e6 = 1.05.
    const double memoire = static_cast<double>(b.pic_ko) * 1000.0 / TAILLE;
    etat.counters["debit_rapport"] = rapport;
    etat.counters["memoire_rapport"] = memoire;
    std::printf(
        "\nupdater download command (download+verify): %.0f MB/s, curl -o /dev/null: %.0f MB/s, "
        "ratio %.3f (target >= "
        "0.9)\n",
        b.debit_maj / 1e6, b.debit_curl / 1e6, rapport);
    std::printf(
        "peak memory over baseline: %.1f MB for a %.0f MB package, %.3f x (target <= 1.15)\n\n",
        b.pic_ko / 1000.0, TAILLE / 1e6, memoire);
}

// First, while the address space has not yet grown for the large package.
BENCHMARK(BM_AnnonceMensongere)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
// Runs second, after the lying announcement and before any 200 MB download has raised the peaks.
BENCHMARK(BM_ManifesteGeant)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CommandeEtCurlAlternes)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();
// Must follow BM_CommandeEtCurlAlternes, whose results it reads from the fixture.
BENCHMARK(BM_Rapport)->Iterations(1);
// Run after the report, so its own downloads do not change the peak reported in the summary.
BENCHMARK(BM_TelechargerSeul)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VerifierSeul)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
