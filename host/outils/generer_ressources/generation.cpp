#include "generation.hpp"

#include <brotli/encode.h>
#include <sodium.h>
#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <numeric>
#include <sstream>
#include <system_error>
#include <thread>

namespace velmar::generation {

namespace fs = std::filesystem;
using ressources::Deplacement;
using ressources::HachageCle;

namespace {

tl::expected<Octets, std::string> lire_fichier(const fs::path& chemin) {
    std::ifstream flux(chemin, std::ios::binary);
    if (!flux) return tl::make_unexpected("cannot read " + chemin.string());
    Octets octets((std::istreambuf_iterator<char>(flux)), std::istreambuf_iterator<char>());
    if (flux.bad()) return tl::make_unexpected("cannot read " + chemin.string());
    return octets;
}

bool ecrire_fichier(const fs::path& chemin, std::span<const std::uint8_t> octets) {
    // Written beside and renamed, so a build stopped half-way never leaves a short cache entry.
    const fs::path provisoire = chemin.string() + ".tmp";
    {
        std::ofstream flux(provisoire, std::ios::binary | std::ios::trunc);
        if (!flux) return false;
        flux.write(reinterpret_cast<const char*>(octets.data()),
                   static_cast<std::streamsize>(octets.size()));
        if (!flux) return false;
    }
    std::error_code erreur;
    fs::rename(provisoire, chemin, erreur);
    return !erreur;
}

std::string hex128(XXH128_hash_t h) {
    char texte[33];
    std::snprintf(texte, sizeof texte, "%016llx%016llx", static_cast<unsigned long long>(h.high64),
                  static_cast<unsigned long long>(h.low64));
    return texte;
}

char minuscule(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool commence_sans_casse(std::string_view texte, std::size_t position, std::string_view motif) {
    if (texte.size() - position < motif.size()) return false;
    for (std::size_t i = 0; i < motif.size(); ++i)
        if (minuscule(texte[position + i]) != motif[i]) return false;
    return true;
}

bool espace_html(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::size_t chercher_sans_casse(std::string_view texte, std::size_t position,
                                std::string_view motif) {
    for (; position + motif.size() <= texte.size(); ++position)
        if (commence_sans_casse(texte, position, motif)) return position;
    return std::string_view::npos;
}

}  // namespace

tl::expected<std::vector<FichierSource>, std::string> lister_dossier(const fs::path& dossier) {
    std::error_code erreur;
    if (!fs::is_directory(dossier, erreur))
        return tl::make_unexpected("front-end folder not found: " + dossier.string());
    std::vector<FichierSource> fichiers;
    for (fs::recursive_directory_iterator it(dossier, erreur), fin; !erreur && it != fin;
         it.increment(erreur)) {
        if (!it->is_regular_file(erreur)) continue;
        const fs::path relatif = it->path().lexically_relative(dossier);
        std::string cle;
        for (const auto& segment : relatif) cle += "/" + segment.string();
        auto octets = lire_fichier(it->path());
        if (!octets) return tl::make_unexpected(octets.error());
        fichiers.push_back({std::move(cle), std::move(*octets)});
    }
    if (erreur)
        return tl::make_unexpected("cannot list " + dossier.string() + ": " + erreur.message());
    std::sort(fichiers.begin(), fichiers.end(),
              [](const FichierSource& a, const FichierSource& b) { return a.cle < b.cle; });
    return fichiers;
}

Octets compresser(std::span<const std::uint8_t> octets) {
    std::size_t taille = BrotliEncoderMaxCompressedSize(octets.size());
    if (taille == 0) taille = octets.size() + 1024;  // no bound is given for very large inputs
    Octets sortie(taille);
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                               octets.size(), octets.data(), &taille, sortie.data()))
        return {};
    sortie.resize(taille);
    return sortie;
}

BilanCompression compresser_fichiers(const std::vector<FichierSource>& fichiers,
                                     const std::optional<fs::path>& cache, unsigned fils) {
    BilanCompression bilan;
    bilan.flux.resize(fichiers.size());
    std::vector<fs::path> chemins_cache(fichiers.size());
    std::vector<std::size_t> a_faire;
    std::error_code erreur;
    if (cache) fs::create_directories(*cache, erreur);

    for (std::size_t i = 0; i < fichiers.size(); ++i) {
        if (cache) {
            // Keyed by content: renaming or touching a file costs nothing, changing it costs one.
            const auto& octets = fichiers[i].octets;
            chemins_cache[i] =
                *cache / (hex128(XXH3_128bits(octets.data(), octets.size())) + ".br");
            if (auto lu = lire_fichier(chemins_cache[i]); lu && !lu->empty()) {
                bilan.flux[i] = std::move(*lu);
                continue;
            }
        }
        a_faire.push_back(i);
    }
    // Largest first, so one big file does not start last and hold the build up alone.
    std::sort(a_faire.begin(), a_faire.end(), [&](std::size_t a, std::size_t b) {
        return fichiers[a].octets.size() > fichiers[b].octets.size();
    });

    std::atomic<std::size_t> suivant{0};
    const auto travailler = [&] {
        for (std::size_t k = suivant++; k < a_faire.size(); k = suivant++) {
            const std::size_t i = a_faire[k];
            bilan.flux[i] = compresser(fichiers[i].octets);
            if (cache) ecrire_fichier(chemins_cache[i], bilan.flux[i]);
        }
    };
    std::vector<std::thread> travailleurs;
    const unsigned nombre = std::max(1u, std::min<unsigned>(fils, a_faire.size()));
    for (unsigned t = 1; t < nombre; ++t) travailleurs.emplace_back(travailler);
    travailler();
    for (auto& travailleur : travailleurs) travailleur.join();
    bilan.recompresses = a_faire.size();

    if (cache) {
        // Entries no file uses any more would pile up build after build.
        std::vector<fs::path> gardes(chemins_cache.begin(), chemins_cache.end());
        std::sort(gardes.begin(), gardes.end());
        for (fs::directory_iterator it(*cache, erreur), fin; !erreur && it != fin;
             it.increment(erreur))
            if (!std::binary_search(gardes.begin(), gardes.end(), it->path()))
                fs::remove(it->path(), erreur);
    }
    return bilan;
}

std::string empreinte_sha256(std::span<const std::uint8_t> octets) {
    unsigned char condense[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(condense, octets.data(), octets.size());
    char
        base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(base64, sizeof base64, condense, sizeof condense,
                      sodium_base64_VARIANT_ORIGINAL);
    return "'sha256-" + std::string(base64) + "'";
}

std::vector<std::string_view> scripts_en_ligne(std::string_view html) {
    std::vector<std::string_view> scripts;
    std::size_t position = 0;
    while (position < html.size()) {
        const std::size_t ouvrant = html.find('<', position);
        if (ouvrant == std::string_view::npos) break;
        if (html.compare(ouvrant, 4, "<!--") == 0) {
            const std::size_t fin = html.find("-->", ouvrant + 4);
            if (fin == std::string_view::npos) break;
            position = fin + 3;
            continue;
        }
        std::size_t i = ouvrant + 7;
        if (!commence_sans_casse(html, ouvrant, "<script") || i >= html.size() ||
            !(espace_html(html[i]) || html[i] == '>' || html[i] == '/')) {
            position = ouvrant + 1;
            continue;
        }

        // Attributes up to the tag's ">", quoted values skipped whole.
        bool source_externe = false;
        while (i < html.size() && html[i] != '>') {
            if (espace_html(html[i]) || html[i] == '/') {
                ++i;
                continue;
            }
            const std::size_t debut_nom = i;
            while (i < html.size() && !espace_html(html[i]) && html[i] != '=' && html[i] != '>' &&
                   html[i] != '/')
                ++i;
            const std::string_view nom = html.substr(debut_nom, i - debut_nom);
            if (nom.size() == 3 && commence_sans_casse(nom, 0, "src")) source_externe = true;
            while (i < html.size() && espace_html(html[i])) ++i;
            if (i < html.size() && html[i] == '=') {
                ++i;
                while (i < html.size() && espace_html(html[i])) ++i;
                if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
                    const std::size_t fin = html.find(html[i], i + 1);
                    i = fin == std::string_view::npos ? html.size() : fin + 1;
                } else {
                    while (i < html.size() && !espace_html(html[i]) && html[i] != '>') ++i;
                }
            }
        }
        if (i >= html.size()) break;
        const std::size_t debut = i + 1;
        const std::size_t fin = chercher_sans_casse(html, debut, "</script");
        if (fin == std::string_view::npos) break;
        if (!source_externe) scripts.push_back(html.substr(debut, fin - debut));
        position = fin + 8;
    }
    return scripts;
}

std::string texte_execute(std::string_view script) {
    std::string texte;
    texte.reserve(script.size());
    for (std::size_t i = 0; i < script.size(); ++i) {
        if (script[i] != '\r') {
            texte += script[i];
            continue;
        }
        texte += '\n';
        if (i + 1 < script.size() && script[i + 1] == '\n') ++i;
    }
    return texte;
}

std::optional<CarteConstruite> construire_carte(std::span<const std::string> cles,
                                                std::uint64_t graine) {
    const std::size_t n = cles.size();
    CarteConstruite carte{.graine = graine, .deplacements = {}, .ordre = {}};
    if (n == 0) return carte;
    const std::size_t nombre_paires = (n + 4) / 5;
    const auto nombre = static_cast<std::uint32_t>(n);

    std::vector<HachageCle> hachages(n);
    std::vector<std::vector<std::size_t>> seaux(nombre_paires);
    for (std::size_t i = 0; i < n; ++i) {
        hachages[i] = ressources::hacher_cle(graine, cles[i]);
        seaux[hachages[i].g % nombre_paires].push_back(i);
    }
    std::vector<std::size_t> ordre_seaux(nombre_paires);
    std::iota(ordre_seaux.begin(), ordre_seaux.end(), 0);
    std::stable_sort(ordre_seaux.begin(), ordre_seaux.end(), [&](std::size_t a, std::size_t b) {
        return seaux[a].size() > seaux[b].size();
    });

    constexpr std::size_t LIBRE = static_cast<std::size_t>(-1);
    carte.deplacements.assign(nombre_paires, Deplacement{});
    carte.ordre.assign(n, LIBRE);
    std::vector<std::uint32_t> places;
    const std::uint32_t limite_d1 = std::max<std::uint32_t>(nombre, 64);
    for (const std::size_t s : ordre_seaux) {
        const auto& seau = seaux[s];
        if (seau.empty()) break;  // sorted by size: the rest are empty too
        bool place = false;
        for (std::uint32_t d1 = 0; d1 < limite_d1 && !place; ++d1) {
            for (std::uint32_t d2 = 0; d2 < nombre && !place; ++d2) {
                places.clear();
                bool libre = true;
                for (const std::size_t i : seau) {
                    const std::uint32_t p =
                        ressources::emplacement_avec(hachages[i], {d1, d2}, nombre);
                    if (carte.ordre[p] != LIBRE ||
                        std::find(places.begin(), places.end(), p) != places.end()) {
                        libre = false;
                        break;
                    }
                    places.push_back(p);
                }
                if (!libre) continue;
                for (std::size_t k = 0; k < seau.size(); ++k) carte.ordre[places[k]] = seau[k];
                carte.deplacements[s] = {d1, d2};
                place = true;
            }
        }
        if (!place) return std::nullopt;
    }
    return carte;
}

void TableConstruite::lier() {
    entrees_.clear();
    for (std::size_t i = 0; i < cles.size(); ++i) entrees_.push_back({cles[i], flux[i]});
    scripts_.clear();
    for (const auto& source : empreintesScripts)
        scripts_.push_back({politique::TypeEmpreinte::script, source});
    empreintesDePage_.clear();
    entreesPages_.clear();
    for (const auto& [cle, sources] : pages) {
        auto& liste = empreintesDePage_.emplace_back();
        for (const auto& source : sources)
            liste.push_back({politique::TypeEmpreinte::script, source});
    }
    for (std::size_t i = 0; i < pages.size(); ++i)
        entreesPages_.push_back({pages[i].first, empreintesDePage_[i]});
    vue_ = ressources::TableRessources{
        .ressources = {graine, deplacementsRessources, entrees_},
        .empreintesScripts = scripts_,
        .empreintesPages = {graine, deplacementsPages, entreesPages_},
    };
}

tl::expected<TableConstruite, std::string> construire_table(
    const std::vector<FichierSource>& fichiers, std::vector<Octets> flux) {
    if (flux.size() != fichiers.size())
        return tl::make_unexpected(std::string("one stream per file is needed"));
    std::vector<std::string> cles;
    std::vector<std::string> cles_pages;
    std::vector<std::size_t> index_pages;
    for (std::size_t i = 0; i < fichiers.size(); ++i) {
        cles.push_back(fichiers[i].cle);
        if (fichiers[i].cle.ends_with(".html")) {
            cles_pages.push_back(fichiers[i].cle);
            index_pages.push_back(i);
        }
    }
    std::vector<std::string> triees = cles;
    std::sort(triees.begin(), triees.end());
    if (std::adjacent_find(triees.begin(), triees.end()) != triees.end())
        return tl::make_unexpected(std::string("two files give the same key"));

    constexpr std::uint64_t GRAINE_DEPART = 0x76656c6d6172ULL;
    constexpr std::uint64_t ESSAIS = 4096;
    std::optional<CarteConstruite> ressources_, pages_;
    std::uint64_t graine = GRAINE_DEPART;
    for (; graine < GRAINE_DEPART + ESSAIS; ++graine) {
        ressources_ = construire_carte(cles, graine);
        if (!ressources_) continue;
        pages_ = construire_carte(cles_pages, graine);
        if (pages_) break;
    }
    if (!ressources_ || !pages_)
        return tl::make_unexpected(std::string("no seed places every key in a slot of its own"));

    TableConstruite table;
    table.graine = graine;
    table.deplacementsRessources = ressources_->deplacements;
    table.deplacementsPages = pages_->deplacements;
    for (const std::size_t i : ressources_->ordre) {
        table.cles.push_back(fichiers[i].cle);
        table.flux.push_back(std::move(flux[i]));
    }
    for (const auto& fichier : fichiers)
        if (fichier.cle.ends_with(".js") || fichier.cle.ends_with(".mjs"))
            table.empreintesScripts.push_back(empreinte_sha256(fichier.octets));
    for (const std::size_t p : pages_->ordre) {
        const FichierSource& page = fichiers[index_pages[p]];
        std::vector<std::string> sources;
        const std::string_view texte(reinterpret_cast<const char*>(page.octets.data()),
                                     page.octets.size());
        for (const std::string_view script : scripts_en_ligne(texte)) {
            // The browser hashes what it runs, not what is stored: a page saved with Windows
            // line endings would otherwise have its own inline script refused.
            const std::string execute = texte_execute(script);
            sources.push_back(empreinte_sha256(
                std::span(reinterpret_cast<const std::uint8_t*>(execute.data()), execute.size())));
        }
        table.pages.emplace_back(page.cle, std::move(sources));
    }
    table.lier();
    return table;
}

namespace {

// A C++ string literal for any bytes: octal escapes never run into the next character.
std::string litteral(std::string_view texte) {
    std::string sortie = "std::string_view(\"";
    for (const char c : texte) {
        const auto octet = static_cast<unsigned char>(c);
        if (octet >= 0x20 && octet < 0x7F && c != '"' && c != '\\' && c != '?') {
            sortie += c;
        } else {
            char echappe[8];
            std::snprintf(echappe, sizeof echappe, "\\%03o", octet);
            sortie += echappe;
        }
    }
    sortie += "\", " + std::to_string(texte.size()) + ")";
    return sortie;
}

std::string deplacements_cpp(std::string_view nom, const std::vector<Deplacement>& deplacements) {
    if (deplacements.empty())
        return "constexpr std::span<const Deplacement> " + std::string(nom) + "{};\n";
    std::string sortie = "constexpr Deplacement " + std::string(nom) + "[] = {\n";
    for (const auto& d : deplacements)
        sortie += "    {" + std::to_string(d.d1) + "u, " + std::to_string(d.d2) + "u},\n";
    return sortie + "};\n";
}

std::string empreintes_cpp(std::string_view nom, const std::vector<std::string>& sources) {
    if (sources.empty())
        return "constexpr std::span<const EmpreintePolitique> " + std::string(nom) + "{};\n";
    std::string sortie = "constexpr EmpreintePolitique " + std::string(nom) + "[] = {\n";
    for (const auto& source : sources)
        sortie += "    {TypeEmpreinte::script, " + litteral(source) + "},\n";
    return sortie + "};\n";
}

std::string chemin_assembleur(const fs::path& chemin) {
    std::string sortie;
    for (const char c : chemin.string()) {
        if (c == '"' || c == '\\') sortie += '\\';
        sortie += c;
    }
    return sortie;
}

}  // namespace

SourcesGenerees emettre_sources(const TableConstruite& table, std::string_view fonction,
                                const fs::path& chemin_blob) {
    SourcesGenerees sources;
    std::vector<std::size_t> decalages;
    for (const auto& flux : table.flux) {
        decalages.push_back(sources.blob.size());
        sources.blob.insert(sources.blob.end(), flux.begin(), flux.end());
    }
    const std::string symbole = "velmar_octets_" + std::string(fonction);
    const std::size_t taille_symbole = std::max<std::size_t>(sources.blob.size(), 1);

    sources.assembleur = "    .section .rodata." + symbole + ",\"a\"\n" + "    .global " + symbole +
                         "\n" + "    .type " + symbole + ", @object\n" + "    .balign 16\n" +
                         symbole + ":\n" + "    .incbin \"" + chemin_assembleur(chemin_blob) +
                         "\"\n" + (sources.blob.empty() ? "    .byte 0\n" : "") + "    .size " +
                         symbole + ", .-" + symbole + "\n" +
                         "    .section .note.GNU-stack,\"\",@progbits\n";

    std::ostringstream cpp;
    cpp << "// Generated by generer_ressources from the front-end folder. Do not edit.\n"
        << "#include <cstdint>\n#include <span>\n#include <string_view>\n\n"
        << "#include \"noyau/ressources/table_ressources.hpp\"\n\n"
        << "extern \"C\" const std::uint8_t " << symbole << "[" << taille_symbole << "];\n\n"
        << "namespace {\n\n"
        << "using velmar::politique::EmpreintePolitique;\n"
        << "using velmar::politique::TypeEmpreinte;\n"
        << "using velmar::ressources::Deplacement;\n"
        << "using velmar::ressources::EntreeEmpreintesPage;\n"
        << "using velmar::ressources::EntreeRessource;\n\n"
        << "constexpr std::uint64_t graine = " << table.graine << "ULL;\n\n"
        << deplacements_cpp("deplacements_ressources", table.deplacementsRessources) << "\n";
    if (table.cles.empty()) {
        cpp << "constexpr std::span<const EntreeRessource> entrees_ressources{};\n\n";
    } else {
        cpp << "const EntreeRessource entrees_ressources[] = {\n";
        for (std::size_t i = 0; i < table.cles.size(); ++i)
            cpp << "    {" << litteral(table.cles[i]) << ", {" << symbole << " + " << decalages[i]
                << ", " << table.flux[i].size() << "}},\n";
        cpp << "};\n\n";
    }
    cpp << empreintes_cpp("empreintes_scripts", table.empreintesScripts) << "\n";
    for (std::size_t p = 0; p < table.pages.size(); ++p)
        cpp << empreintes_cpp("empreintes_page_" + std::to_string(p), table.pages[p].second);
    if (table.pages.empty()) {
        cpp << "constexpr std::span<const EntreeEmpreintesPage> entrees_pages{};\n\n";
    } else {
        cpp << "\nconst EntreeEmpreintesPage entrees_pages[] = {\n";
        for (std::size_t p = 0; p < table.pages.size(); ++p)
            cpp << "    {" << litteral(table.pages[p].first) << ", empreintes_page_" << p << "},\n";
        cpp << "};\n\n";
    }
    cpp << deplacements_cpp("deplacements_pages", table.deplacementsPages) << "\n"
        << "}  // namespace\n\n"
        << "namespace velmar::ressources {\n\n"
        << "const TableRessources& " << fonction << "() {\n"
        << "    static const TableRessources table{\n"
        << "        .ressources = {graine, deplacements_ressources, entrees_ressources},\n"
        << "        .empreintesScripts = empreintes_scripts,\n"
        << "        .empreintesPages = {graine, deplacements_pages, entrees_pages},\n"
        << "    };\n"
        << "    return table;\n"
        << "}\n\n"
        << "}  // namespace velmar::ressources\n";
    sources.cpp = cpp.str();
    return sources;
}

}  // namespace velmar::generation
