// Serving the synthetic table against bare Brotli decoding of the same streams, the policy step
// of "/index.html", a look-up, and what the table costs the program's size.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "noyau/politique/politique_page.hpp"
#include "noyau/politique/politique_securite.hpp"
#include "noyau/ressources/servir.hpp"
#include "noyau/ressources/table_ressources.hpp"

namespace velmar::ressources {
// Defined in generated source linked into this benchmark.
const TableRessources& table_synthetique();
}

namespace {

using namespace velmar;
constexpr std::string_view ORIGINE = "velmar://localhost";

struct Donnees {
    const ressources::TableRessources& table = ressources::table_synthetique();
    politique::PolitiqueSecurite politique = politique::politique_securite_compilee();
    std::vector<std::string> urls;
    // Each entry's size after lire_ressource, in the table's entry order, so index i matches
    // entrees[i].
    std::vector<std::size_t> tailles;  // plain, in entry order
    // Sum of the plain sizes. Each throughput below counts these bytes, so the results compare
    // directly.
    std::size_t clair = 0;
    // Sum of the compressed streams; main prints it against clair.
    std::size_t stocke = 0;
    ressources::Octets page;

    Donnees() {
        for (const auto& entree : table.ressources.entrees) {
            const auto octets = ressources::lire_ressource(table, entree.cle);
            tailles.push_back(octets->size());
            clair += octets->size();
            stocke += entree.octetsCompresses.size();
            urls.push_back(std::string(ORIGINE) + std::string(entree.cle));
        }
        page = *ressources::lire_ressource(table, "/index.html");
    }
};

// Function-local static. main calls it before any benchmark, so reading every resource is never
// timed.
const Donnees& donnees() {
    static const Donnees d;
    return d;
}

// Fills the given bytes with one constant value, so every serve and policy call gets the same
// input from it.
void remplir(std::span<std::uint8_t> octets) {
    for (auto& octet : octets) octet = 0x5A;
}

// One-shot decoding of every stream into a fresh buffer of the exact plain size: what any caller
// that hands the bytes on must at least do.
void BM_decodage_brut(benchmark::State& etat) {
    const Donnees& d = donnees();
    for (auto _ : etat) {
        for (std::size_t i = 0; i < d.tailles.size(); ++i) {
            const auto& flux = d.table.ressources.entrees[i].octetsCompresses;
            // One byte above the plain size. taille goes in as the buffer's capacity and comes
            // back as the decoded size.
            std::unique_ptr<std::uint8_t[]> sortie(new std::uint8_t[d.tailles[i] + 1]);
            std::size_t taille = d.tailles[i];
            BrotliDecoderDecompress(flux.size(), flux.data(), &taille, sortie.get());
            benchmark::DoNotOptimize(sortie.get());
        }
    }
    etat.SetBytesProcessed(static_cast<std::int64_t>(etat.iterations() * d.clair));
}
BENCHMARK(BM_decodage_brut)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same, into one buffer kept warm: the ceiling no real answer reaches.
void BM_decodage_brut_tampon_reutilise(benchmark::State& etat) {
    const Donnees& d = donnees();
    // One buffer, sized to the largest entry plus one, allocated once outside the timed loop.
    std::vector<std::uint8_t> sortie(*std::max_element(d.tailles.begin(), d.tailles.end()) + 1);
    for (auto _ : etat) {
        for (std::size_t i = 0; i < d.tailles.size(); ++i) {
            const auto& flux = d.table.ressources.entrees[i].octetsCompresses;
            std::size_t taille = d.tailles[i];
            BrotliDecoderDecompress(flux.size(), flux.data(), &taille, sortie.data());
            benchmark::DoNotOptimize(sortie.data());
        }
    }
    etat.SetBytesProcessed(static_cast<std::int64_t>(etat.iterations() * d.clair));
}
BENCHMARK(BM_decodage_brut_tampon_reutilise)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_servir_tout(benchmark::State& etat) {
    const Donnees& d = donnees();
    for (auto _ : etat) {
        for (const auto& url : d.urls) {
            auto reponse =
                ressources::servir_ressource(d.table, d.politique, url, ORIGINE, remplir);
            benchmark::DoNotOptimize(reponse.corps.data());
        }
    }
    // Plain bytes are counted, not stored ones, so this rate divides directly by the raw decoding
    // rates.
    etat.SetBytesProcessed(static_cast<std::int64_t>(etat.iterations() * d.clair));
}
BENCHMARK(BM_servir_tout)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Parse the policy, add 176 hashes, render: the whole policy step of one page answer.
void BM_politique_index(benchmark::State& etat) {
    const Donnees& d = donnees();
    for (auto _ : etat) {
        auto page =
            politique::politique_pour_page(d.politique, d.table, "/index.html", d.page, remplir);
        benchmark::DoNotOptimize(page.enTetePolitique->data());
    }
}
BENCHMARK(BM_politique_index)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(15)
    ->DisplayAggregatesOnly();

void BM_recherche(benchmark::State& etat) {
    const Donnees& d = donnees();
    std::vector<std::string> cles;
    for (const auto& entree : d.table.ressources.entrees) {
        cles.emplace_back(entree.cle);
        // Each hit is followed by one miss, so the timed loop alternates the two.
        cles.push_back(std::string(entree.cle) + ".html");  // misses cost the same
    }
    std::size_t i = 0;
    for (auto _ : etat) {
        benchmark::DoNotOptimize(d.table.ressources.trouver(cles[i]));
        // Cycles through the keys so every look-up meets a different key.
        if (++i == cles.size()) i = 0;
    }
}
BENCHMARK(BM_recherche)->Unit(benchmark::kNanosecond);

// Console reporter that also keeps each run by name, so main can read counters once all benchmarks
// have finished.
class Releve : public benchmark::ConsoleReporter {
  public:
    explicit Releve(OutputOptions options) : ConsoleReporter(options) {}
    std::map<std::string, Run> runs;
    void ReportRuns(const std::vector<Run>& liste) override {
        // A later run with the same name replaces an earlier one.
        for (const auto& run : liste) runs[run.benchmark_name()] = run;
        ConsoleReporter::ReportRuns(liste);
    }
};

// Bytes per second of the named run, or 0 when that run or its counter is missing.
double debit(const Releve& releve, const std::string& nom) {
    const auto trouve = releve.runs.find(nom);
    if (trouve == releve.runs.end()) return 0;
    const auto octets = trouve->second.counters.find("bytes_per_second");
    return octets == trouve->second.counters.end() ? 0 : octets->second.value;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const Donnees& d = donnees();
    std::printf("table: %zu entries, %zu bytes stored for %zu plain (%.1f %%)\n",
                d.table.ressources.entrees.size(), d.stocke, d.clair, 100.0 * d.stocke / d.clair);
    // Colours only on a terminal, so the ratios stay readable in a log.
    Releve releve(isatty(1) ? benchmark::ConsoleReporter::OO_Defaults
                            : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&releve);

    // MinTime(2.0) adds "/min_time:2.000" to the registered names, and these strings must match it
    // exactly.
    const double brut = debit(releve, "BM_decodage_brut/min_time:2.000");
    const double chaud = debit(releve, "BM_decodage_brut_tampon_reutilise/min_time:2.000");
    const double servi = debit(releve, "BM_servir_tout/min_time:2.000");
    // Both rates must be present, so that the ratios never divide by zero.
    if (brut > 0 && servi > 0) {
        std::printf(
            "serving every asset: %.0f MB/s; bare one-shot decoding: %.0f MB/s -> ratio %.3f (goal "
            ">= 0.9)\n",
            servi / 1e6, brut / 1e6, servi / brut);
        std::printf("  against decoding into a warm reused buffer (%.0f MB/s): ratio %.3f\n",
                    chaud / 1e6, servi / chaud);
    }
    for (const auto& [nom, run] : releve.runs) {
        // Repetitions with DisplayAggregatesOnly report aggregate runs; only the median one is
        // printed.
        if (nom.starts_with("BM_politique_index") && run.aggregate_name == "median")
            std::printf("policy step of /index.html: median %.2f us (goal <= 25 us)\n",
                        run.GetAdjustedRealTime());
        if (nom.starts_with("BM_recherche"))
            std::printf("look-up: %.1f ns (one hash, at most one key comparison)\n",
                        run.GetAdjustedRealTime());
    }

    std::error_code erreur;
    const auto avec = std::filesystem::file_size(VELMAR_TAILLE_AVEC, erreur);
    const auto sans = std::filesystem::file_size(VELMAR_TAILLE_SANS, erreur);
    if (!erreur)
        std::printf(
            "program size: +%lld bytes for %zu stored bytes -> %.2f %% over the stored bytes (goal "
            "<= 2 %%)\n",
            static_cast<long long>(avec - sans), d.stocke,
            100.0 * (static_cast<double>(avec - sans) / static_cast<double>(d.stocke) - 1.0));
    benchmark::Shutdown();
    return 0;
}
