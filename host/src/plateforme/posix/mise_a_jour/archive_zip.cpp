/*
 * Reads a zip package held whole in memory through libzip and unpacks it into a folder.
 * parcourir_zip opens the archive over the caller's bytes and checks every entry's name and kind
 * in a first pass. It then hands each entry in turn to a visitor, together with a reader bound to
 * that entry. extraire_zip is one such visitor: it makes the folders and streams each file through
 * one reused buffer into a new file. libzip codes become the fixed texts the header lists, with
 * libzip's own wording added for invalid or unsupported archives.
 */
#include "plateforme/posix/mise_a_jour/archive_zip.hpp"

#include <array>
#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "noyau/mise_a_jour/installation.hpp"
#include "plateforme/posix/processus/fil.hpp"

namespace velmar::mise_a_jour {

namespace {

// Asks libzip for its own wording of a code; the error struct is set up and torn down around this
// one lookup.
std::string message_libzip(int code) {
    zip_error_t erreur;
    zip_error_init_with_code(&erreur, code);
    std::string message = zip_error_strerror(&erreur);
    zip_error_fini(&erreur);
    return message;
}

// Sorts libzip codes into the texts callers see; any code not named here, system-level failures
// included, reads as "i/o error".
std::string texte_erreur_zip(int code) {
    switch (code) {
        case ZIP_ER_NOENT:
            return "specified file not found in archive";
        case ZIP_ER_WRONGPASSWD:
            return "provided password is incorrect";
        case ZIP_ER_MULTIDISK:
        case ZIP_ER_COMPNOTSUPP:
        case ZIP_ER_ENCRNOTSUPP:
        case ZIP_ER_NOPASSWD:
        case ZIP_ER_OPNOTSUPP:
            return "unsupported Zip archive: " + message_libzip(code);
        case ZIP_ER_CRC:
        case ZIP_ER_ZLIB:
        case ZIP_ER_EOF:
        case ZIP_ER_INVAL:
        case ZIP_ER_NOZIP:
        case ZIP_ER_INCONS:
        case ZIP_ER_COMPRESSED_DATA:
            return "invalid Zip archive: " + message_libzip(code);
        default:
            return "i/o error";
    }
}

struct FermerArchive {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct FermerFichier {
    void operator()(zip_file_t* fichier) const { zip_fclose(fichier); }
};
using Archive = std::unique_ptr<zip_t, FermerArchive>;
using FichierZip = std::unique_ptr<zip_file_t, FermerFichier>;

// The source does not own the bytes (last flag 0), so the span must outlive the returned archive.
// Once the archive opens it owns the source; after a failed open the source is still held here and
// is freed.
tl::expected<Archive, std::string> ouvrir(std::span<const std::uint8_t> octets) {
    zip_error_t erreur;
    zip_error_init(&erreur);
    zip_source_t* source = zip_source_buffer_create(octets.data(), octets.size(), 0, &erreur);
    if (source == nullptr) {
        const int code = zip_error_code_zip(&erreur);
        zip_error_fini(&erreur);
        return tl::unexpected(texte_erreur_zip(code));
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &erreur);
    if (archive == nullptr) {
        zip_source_free(source);
        const int code = zip_error_code_zip(&erreur);
        zip_error_fini(&erreur);
        return tl::unexpected(texte_erreur_zip(code));
    }
    zip_error_fini(&erreur);
    return Archive(archive);
}

// When the creator system is Unix, the Unix mode sits in the upper 16 bits of the external
// attributes: 0xA1FF0000 gives mode 0120777, whose type bits equal S_IFLNK. Entries from other
// systems, or with unreadable attributes, count as not links.
bool est_lien(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t systeme = 0;
    zip_uint32_t attributs = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &systeme, &attributs) != 0) {
        return false;
    }
    return systeme == ZIP_OPSYS_UNIX && ((attributs >> 16) & S_IFMT) == S_IFLNK;
}

std::string texte_systeme(const std::error_code& code) {
    return processus::texte_erreur_systeme(code.value());
}

}  // namespace

tl::expected<void, std::string> parcourir_zip(std::span<const std::uint8_t> octets,
                                              const VisiteurZip& visiteur) {
    auto archive = ouvrir(octets);
    if (!archive) return tl::unexpected(std::move(archive.error()));
    zip_t* za = archive->get();

    // A negative count means libzip could not read the entry list.
    const zip_int64_t nombre = zip_get_num_entries(za, 0);
    if (nombre < 0) return tl::unexpected(std::string("i/o error"));

    // Everything is judged before the first byte is written, so a refused archive leaves
    // nothing behind.
    std::vector<EntreeZip> entrees;
    entrees.reserve(static_cast<std::size_t>(nombre));
    for (zip_int64_t i = 0; i < nombre; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* nom = zip_get_name(za, index, ZIP_FL_ENC_GUESS);
        if (nom == nullptr)
            return tl::unexpected(texte_erreur_zip(zip_error_code_zip(zip_get_error(za))));
        EntreeZip entree;
        entree.nom = nom;
        // composants_entree_zip decides whether the name stays under the folder; its refusal text
        // is returned unchanged.
        auto composants = composants_entree_zip(entree.nom);
        if (!composants) return tl::unexpected(std::move(composants.error()));
        // A link could point anywhere, and a later entry written through it would follow.
        if (est_lien(za, index)) return tl::unexpected(std::string(TEXTE_LIEN_ZIP));
        entree.composants = std::move(*composants);
        // A trailing slash or backslash marks a folder; a file must still keep at least one
        // component.
        entree.dossier = entree.nom.back() == '/' || entree.nom.back() == '\\';
        if (!entree.dossier && entree.composants.empty()) {
            return tl::unexpected(std::string(TEXTE_CHEMIN_ZIP_INVALIDE));
        }
        entrees.push_back(std::move(entree));
    }

    for (std::size_t i = 0; i < entrees.size(); ++i) {
        const auto& entree = entrees[i];
        if (entree.dossier) {
            // Folders carry no bytes: their reader reports the end at once.
            const LecteurEntreeZip rien = [](std::span<std::uint8_t>) {
                return tl::expected<std::size_t, std::string>(0);
            };
            if (auto fait = visiteur(entree, rien); !fait) return fait;
            continue;
        }
        FichierZip fichier(zip_fopen_index(za, i, 0));
        if (!fichier)
            return tl::unexpected(texte_erreur_zip(zip_error_code_zip(zip_get_error(za))));
        // The reader borrows this entry's open file and is good only during this visitor call; the
        // file closes when the loop moves on.
        const LecteurEntreeZip lire =
            [&fichier](std::span<std::uint8_t> tampon) -> tl::expected<std::size_t, std::string> {
            const zip_int64_t lus = zip_fread(fichier.get(), tampon.data(), tampon.size());
            if (lus < 0) {
                return tl::unexpected(
                    texte_erreur_zip(zip_error_code_zip(zip_file_get_error(fichier.get()))));
            }
            return static_cast<std::size_t>(lus);
        };
        if (auto fait = visiteur(entree, lire); !fait) return fait;
    }
    return {};
}

tl::expected<void, std::string> extraire_zip(std::span<const std::uint8_t> archive,
                                             const std::filesystem::path& dossier) {
    // One 64 KiB (1 << 16) buffer serves every entry in turn.
    std::vector<std::uint8_t> tampon(1 << 16);
    return parcourir_zip(
        archive,
        [&](const EntreeZip& entree,
            const LecteurEntreeZip& lire) -> tl::expected<void, std::string> {
            std::filesystem::path chemin = dossier;
            for (const auto& c : entree.composants) chemin /= c;
            std::error_code erreur;
            // A folder entry makes itself; a file entry makes its parent, so a file may come
            // before its folder's entry.
            std::filesystem::create_directories(entree.dossier ? chemin : chemin.parent_path(),
                                                erreur);
            if (erreur) return tl::unexpected(texte_systeme(erreur));
            if (entree.dossier) return {};

            // The folder is new and private, and nothing extracted is a link; O_NOFOLLOW keeps it
            // so.
            const int fd =
                ::open(chemin.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
            // O_TRUNC means a second entry with the same name replaces the first one's bytes.
            if (fd < 0) return tl::unexpected(processus::texte_erreur_systeme(errno));
            tl::expected<void, std::string> resultat;
            // Each chunk is written out whole: 65536 bytes read and 40000 written leaves 25536 for
            // the next write, and an interrupted write is retried.
            while (resultat) {
                auto lus = lire(tampon);
                if (!lus) {
                    resultat = tl::unexpected(std::move(lus.error()));
                    break;
                }
                if (*lus == 0) break;
                std::size_t ecrits = 0;
                while (ecrits < *lus) {
                    const auto n = ::write(fd, tampon.data() + ecrits, *lus - ecrits);
                    if (n < 0) {
                        if (errno == EINTR) continue;
                        resultat = tl::unexpected(processus::texte_erreur_systeme(errno));
                        break;
                    }
                    ecrits += static_cast<std::size_t>(n);
                }
            }
            // A close failure is reported only when nothing failed before it, so the first error
            // is the one returned.
            if (::close(fd) != 0 && resultat) {
                resultat = tl::unexpected(processus::texte_erreur_systeme(errno));
            }
            return resultat;
        });
}

}  // namespace velmar::mise_a_jour
